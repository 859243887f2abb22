#pragma once

// Opening add-on modules. Inside the host only; not part of the SDK.
#include "addon/addonBase.h"

#include <QString>

namespace molvi {

// The file name of add-on `id`'s module: <id>.so, <id>.dll on Windows.
QString addonModuleFileName(const QString &id);

// Whether this host serves a module built against SDK `version`: same major
// and minor version (patch releases keep the binary interface).
bool sdkVersionServed(const QString &version);

// Opens the module file and returns its root object. Its metadata is read
// first, before any of its code runs: a module built for another interface
// id or an SDK this host cannot serve is refused. Never unloaded. Throws
// molvi::Error with the reason in the program's words.
AddonInterface *openAddonModule(const QString &path);

} // namespace molvi

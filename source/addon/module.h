#pragma once

#include "host/export.h"

#include "addon/addonBase.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace molvi {

// The folders in which an add-on module <id>/<id>.so (.dll on Windows) is
// looked up, in order: the add-on folder, then the module search path, which
// holds the program's own folder once the interface is in use.
MOLVI_HOST_EXPORT QStringList addonSearchPath();

// The module file of add-on `id` in the first folder of the search path that
// has one, or nothing.
MOLVI_HOST_EXPORT std::optional<QString> findAddonModule(const QString &id);

// Loads the module of add-on `id` and returns its root object. The module's
// metadata is checked before any of its code runs: a module built for another
// interface version is refused. A module loaded once in this run is handed
// out again, with its old code; modules are never unloaded. Throws
// molvi::Error with the reason (in the program's words) on any failure.
MOLVI_HOST_EXPORT AddonInterface *loadAddonModule(const QString &id);

} // namespace molvi

#pragma once

// Opening add-on modules. Inside the host only; not part of the SDK.
#include "addon/addonBase.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace molvi {

// Major and minor number of an SDK version "major.minor[.patch]" whose parts
// are plain decimal numbers, or nothing for any other text.
inline std::optional<std::pair<int, int>> sdkMajorMinor(const QString &version) {
    const QStringList parts = version.split(QLatin1Char('.'));
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    int numbers[3] = {0, 0, 0};
    for (int i = 0; i < parts.size(); ++i) {
        // toInt alone would take signs and surrounding blanks.
        if (parts[i].isEmpty())
            return std::nullopt;
        for (const QChar c : parts[i])
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        bool ok = false;
        numbers[i] = parts[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    return std::pair{numbers[0], numbers[1]};
}

// Whether a host of SDK `host` serves a module built against SDK `built`:
// same major and minor version (patch releases keep the binary interface).
inline bool sdkVersionServes(const QString &host, const QString &built) {
    const auto hostVersion = sdkMajorMinor(host);
    return hostVersion && hostVersion == sdkMajorMinor(built);
}

// The file name of add-on `id`'s module: <id>.so, <id>.dll on Windows.
QString addonModuleFileName(const QString &id);

// Whether this host serves a module built against SDK `version`.
inline bool sdkVersionServed(const QString &version) {
    return sdkVersionServes(QStringLiteral(MOLVI_SDK_VERSION), version);
}

// Opens the module file and returns its root object. Its metadata is read
// first, before any of its code runs: a module built for another interface
// id or an SDK this host cannot serve is refused. Never unloaded. Throws
// molvi::Error with the reason in the program's words.
AddonInterface *openAddonModule(const QString &path);

} // namespace molvi

#pragma once

// Opening add-on modules. Inside the host only; not part of the SDK.
#include "addon/addonBase.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace molvi {

// The numbers of a version "n.n[.n...]" of `minParts` to `maxParts` plain
// decimal parts, or nothing for any other text.
inline std::optional<QList<int>> versionNumbers(const QString &version, int minParts, int maxParts) {
    const QStringList parts = version.split(QLatin1Char('.'));
    if (parts.size() < minParts || parts.size() > maxParts)
        return std::nullopt;
    QList<int> numbers;
    for (const QString &part : parts) {
        // toInt alone would take signs and surrounding blanks.
        if (part.isEmpty())
            return std::nullopt;
        for (const QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        bool ok = false;
        numbers.append(part.toInt(&ok));
        if (!ok)
            return std::nullopt;
    }
    return numbers;
}

// Major and minor number of an SDK version "major.minor[.patch]", or nothing.
inline std::optional<std::pair<int, int>> sdkMajorMinor(const QString &version) {
    const auto numbers = versionNumbers(version, 2, 3);
    if (!numbers)
        return std::nullopt;
    return std::pair{numbers->at(0), numbers->at(1)};
}

// Whether SDK `host` is of the same major and minor version as SDK `built`.
inline bool sdkVersionServes(const QString &host, const QString &built) {
    const auto hostVersion = sdkMajorMinor(host);
    return hostVersion && hostVersion == sdkMajorMinor(built);
}

// Whether a host of binary interface `host` ("major.minor") serves a module
// built against interface `built`: the same major, a minor no newer.
inline bool interfaceVersionServes(const QString &host, const QString &built) {
    const auto hostVersion = versionNumbers(host, 2, 2);
    const auto builtVersion = versionNumbers(built, 2, 2);
    return hostVersion && builtVersion && hostVersion->at(0) == builtVersion->at(0) &&
           builtVersion->at(1) <= hostVersion->at(1);
}

// The file name of add-on `id`'s module: <id>.so, <id>.dll on Windows.
QString addonModuleFileName(const QString &id);

// Why this host refuses a module whose metadata names SDK `sdk` and binary
// interface `interfaceVersion` (either may be empty: not named), or nothing when it
// serves it. Modules of the SDK releases before interface versions name only
// their SDK; those of 5.1.x were built against interface 1.0.
inline std::optional<QString> addonVersionRefusal(const QString &sdk, const QString &interfaceVersion) {
    const QString host = QStringLiteral(MOLVI_SDK_INTERFACE_VERSION);
    if (!interfaceVersion.isEmpty()) {
        if (!versionNumbers(interfaceVersion, 2, 2))
            return QStringLiteral("插件模块注明的SDK接口版本“%1”无法识别，程序支持SDK接口%2")
                .arg(interfaceVersion, host);
        if (!interfaceVersionServes(host, interfaceVersion))
            return QStringLiteral(
                       "插件使用SDK接口%1构建，程序支持SDK接口%2（主版本号须相同，次版本号不高于程序）")
                .arg(interfaceVersion, host);
        return std::nullopt;
    }
    if (sdk.isEmpty())
        return QStringLiteral("插件模块没有注明所用SDK版本，程序支持SDK接口%1").arg(host);
    if (!sdkMajorMinor(sdk))
        return QStringLiteral("插件模块注明的SDK版本“%1”无法识别，程序支持SDK接口%2").arg(sdk, host);
    // Modules of the 5.1.x SDK name no interface: theirs is 1.0. Older ones
    // came before interface versions.
    if (!sdkVersionServes(QStringLiteral("5.1.0"), sdk))
        return QStringLiteral("插件使用SDK %1构建，早于SDK接口版本，程序支持SDK接口%2").arg(sdk, host);
    if (!interfaceVersionServes(host, QStringLiteral("1.0")))
        return QStringLiteral("插件使用SDK "
                              "%1构建（SDK接口1.0），程序支持SDK接口%2（主版本号须相同，次版本号不高于程序）")
            .arg(sdk, host);
    return std::nullopt;
}

// Opens the module file and returns its root object. Its metadata is read
// first, before any of its code runs: a module built for another interface
// id or an SDK this host cannot serve is refused. Never unloaded. Throws
// molvi::Error with the reason in the program's words.
AddonInterface *openAddonModule(const QString &path);

} // namespace molvi

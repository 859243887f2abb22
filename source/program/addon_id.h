#pragma once

#include "molviToolLib/data.h"
#include "molviToolLib/json.h"

#include <QString>

#include <optional>

namespace molvi {

// The one rule for add-on ids, used wherever an id names a folder or module:
// the id must be usable as exactly one folder name. Not empty, not "." or "..",
// and no slash, backslash, colon or NUL character.
inline bool isValidAddonId(const QString &id) {
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String("..")) {
        return false;
    }
    for (const QChar c : id) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c == QChar(0)) {
            return false;
        }
    }
    return true;
}

// The valid "id" of a record, or nullopt when the record is not an object or
// its "id" is missing, not a text, or not a valid id.
inline std::optional<QString> addonIdOf(const Json &record) {
    if (!record.is_object()) {
        return std::nullopt;
    }
    const auto it = record.find("id");
    if (it == record.end() || !it->is_string()) {
        return std::nullopt;
    }
    const QString id = json::toQString(it->get_ref<const std::string &>());
    if (!isValidAddonId(id)) {
        return std::nullopt;
    }
    return id;
}

// Whether a record's optional host range ("minHostVersion", "maxHostVersion",
// both inclusive, dotted versions) admits the host version. A bound that is
// not a version text cannot be checked and counts as not admitting.
enum class HostFit { Fits, NeedsNewerHost, TooOld };

inline HostFit addonHostFit(const Json &record, const QString &hostVersion, QString *reason = nullptr) {
    auto bound = [&](const char *name) -> std::optional<QString> {
        if (!record.is_object()) {
            return std::nullopt;
        }
        const auto it = record.find(name);
        if (it == record.end() || it->is_null()) {
            return std::nullopt;
        }
        return it->is_string() ? json::toQString(it->get<std::string>()) : json::valueText(*it);
    };
    auto atLeast = [](const QString &a, const QString &b) {
        // compareVersionCode returns its first argument on a tie.
        try {
            return Data::compareVersionCode(a, b) == a;
        } catch (const std::exception &) {
            return false;
        }
    };
    if (const auto min = bound("minHostVersion"); min && !atLeast(hostVersion, *min)) {
        if (reason) {
            *reason = QStringLiteral("需要程序版本%1或更新，当前为%2").arg(*min, hostVersion);
        }
        return HostFit::NeedsNewerHost;
    }
    if (const auto max = bound("maxHostVersion"); max && !atLeast(*max, hostVersion)) {
        if (reason) {
            *reason = QStringLiteral("只支持到程序版本%1，当前为%2").arg(*max, hostVersion);
        }
        return HostFit::TooOld;
    }
    return HostFit::Fits;
}

} // namespace molvi

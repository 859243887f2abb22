#pragma once

#include "molviToolLib/data.h"
#include "molviToolLib/json.h"

#include <QString>

#include <optional>

namespace molvi {

// Names Windows keeps for devices, whatever follows a dot: an add-on folder
// named so could not be made there, so no system accepts them as ids.
inline bool isReservedDeviceName(const QString &name) {
    QString stem = name.section(QLatin1Char('.'), 0, 0);
    while (stem.endsWith(QLatin1Char(' ')))
        stem.chop(1);
    stem = stem.toUpper();
    if (stem == QLatin1String("CON") || stem == QLatin1String("PRN") || stem == QLatin1String("AUX") ||
        stem == QLatin1String("NUL") || stem == QLatin1String("CONIN$") || stem == QLatin1String("CONOUT$"))
        return true;
    if (stem.size() == 4 &&
        (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT")))) {
        const QChar n = stem.at(3);
        // Windows counts the superscript digits too.
        return (n >= QLatin1Char('1') && n <= QLatin1Char('9')) || n == QChar(0x00B9) || n == QChar(0x00B2) ||
               n == QChar(0x00B3);
    }
    return false;
}

// Characters that change how the text around them is shown (so an id could
// pose as another) or that Windows cannot hold in a name.
inline bool isForbiddenIdChar(QChar c) {
    const char16_t u = c.unicode();
    if (u < 0x20 || u == 0x7F)
        return true;
    switch (u) {
    case '/':
    case '\\':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
        return true;
    case 0x061C:
    case 0x200E:
    case 0x200F:
        return true;
    default:
        return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
    }
}

// The one rule for add-on ids, used wherever an id names a folder or module:
// the id must be usable as exactly one folder name on every system the
// program runs on, so a catalogue behaves the same everywhere. Not empty, not
// "." or "..", no separator, colon, control or direction character nor any
// other character Windows refuses in names, not ending in a dot or blank, and
// not a device name.
inline bool isValidAddonId(const QString &id) {
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String("..")) {
        return false;
    }
    for (const QChar c : id) {
        if (isForbiddenIdChar(c)) {
            return false;
        }
    }
    if (id.endsWith(QLatin1Char('.')) || id.endsWith(QLatin1Char(' ')))
        return false;
    return !isReservedDeviceName(id);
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

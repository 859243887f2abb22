#pragma once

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

} // namespace molvi

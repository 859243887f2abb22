#pragma once

#include "molviToolLib/export.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace molvi {

// JSON documents keep their member order everywhere in the program.
using Json = nlohmann::ordered_json;

namespace json {

// Line ends of the house format: settings files always use CR LF, other
// documents the platform's text line end.
inline constexpr std::string_view kCrLf = "\r\n";
#ifdef _WIN32
inline constexpr std::string_view kPlatformLineEnd = "\r\n";
#else
inline constexpr std::string_view kPlatformLineEnd = "\n";
#endif

// The one writer of the house format: two blanks per level, `"name": value`,
// non-ASCII characters as themselves (UTF-8), a backslash doubled, `lineEnd`
// between lines and none after the last. Throws molvi::Error when a text
// inside `value` is not valid UTF-8.
MOLVI_TOOL_EXPORT std::string dump(const Json &value, std::string_view lineEnd);

// Deepest nesting of lists and objects that parse accepts. Walks over parsed
// documents (compare, copy, write) recurse, so this also bounds their stack.
inline constexpr std::size_t kMaxDepth = 512;

// Parses UTF-8 JSON text in time linear in its length. A leading byte-order
// mark is refused (the files are BOM-free by definition), and so is nesting
// deeper than kMaxDepth. A repeated member name keeps its first place and
// takes the last value. Throws molvi::Error with the failure's description.
MOLVI_TOOL_EXPORT Json parse(const QByteArray &utf8);

// Largest file readFile takes unless told otherwise.
inline constexpr qint64 kFileLimit = 16 * 1024 * 1024;

// Reads a whole file and parses it (see parse). Only a regular file (a link
// to one is followed) of at most `limit` bytes is read; a pipe, device or
// folder is refused without waiting on it. Throws molvi::Error.
MOLVI_TOOL_EXPORT Json readFile(const QString &path, qint64 limit = kFileLimit);

// Writes `value` in the house format to `path` atomically: a temporary file in
// the same folder is written and then replaces `path`, so a failed or
// interrupted write never leaves a truncated file. Throws molvi::Error.
MOLVI_TOOL_EXPORT void writeFile(const QString &path, const Json &value, std::string_view lineEnd);

// Deep equality of two JSON values; object members compare regardless of their
// order, numbers by value (1 equals 1.0), and booleans never equal numbers.
MOLVI_TOOL_EXPORT bool equal(const Json &a, const Json &b);

// Names whose values differ between two objects: in both with unequal values,
// or in only one of them. Sorted ascending by code point, no duplicates.
MOLVI_TOOL_EXPORT QStringList changedNames(const Json &a, const Json &b);

// The value's text form for log lines: texts as themselves, booleans True and
// False, null None, lists and objects with quoted texts inside.
MOLVI_TOOL_EXPORT QString valueText(const Json &value);

// Boundary helpers between QString and the UTF-8 texts inside Json.
inline std::string toStd(const QString &text) {
    return text.toStdString();
}
inline QString toQString(const std::string &text) {
    return QString::fromStdString(text);
}
// A text member of an object, or an empty QString when it is missing or not a text.
MOLVI_TOOL_EXPORT QString text(const Json &object, std::string_view name);

} // namespace json
} // namespace molvi

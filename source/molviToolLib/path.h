#pragma once

#include "molviToolLib/export.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace molvi {

// The two path grammars. Windows: drive letters, "\" separator, UNC roots.
// Posix: "/" separator. Both accept the other one's separator when reading.
enum class PathStyle { Windows, Posix };

// The style of the running system; the public File operations use it.
constexpr PathStyle nativePathStyle() {
#ifdef _WIN32
    return PathStyle::Windows;
#else
    return PathStyle::Posix;
#endif
}

// Pure path rules: text in, text out, the file system is never consulted.
namespace path {

MOLVI_TOOL_EXPORT QChar separator(PathStyle style);

// Normalises separators, "." and ".." without touching letter case or making
// relative paths absolute; an empty path becomes ".".
MOLVI_TOOL_EXPORT QString format(const QString &path, PathStyle style);

// Joins parts left to right (an absolute part restarts, a rooted part keeps
// only the drive), then normalises. No parts give ".".
MOLVI_TOOL_EXPORT QString join(const QStringList &parts, PathStyle style);

// Mode 0 base name, 1 stem, 2 extension with its dot, 3 folder part; other modes nullopt.
MOLVI_TOOL_EXPORT std::optional<QString> split(const QString &path, int mode, PathStyle style);

// True for a path that names its root: "C:\x", "\\server\share\x" or "/x" (Posix).
MOLVI_TOOL_EXPORT bool isAbsolute(const QString &path, PathStyle style);

// The components of an archive entry name that stay inside the target folder:
// drive, leading separators, empty, "." and ".." components removed.
MOLVI_TOOL_EXPORT QStringList safeRelativeParts(const QString &entryName);

// `folder` followed by the single entry `name`, taken literally: unlike join,
// a drive in `name` ("D:x" on Windows) never leads out of `folder`.
MOLVI_TOOL_EXPORT QString appendName(const QString &folder, const QString &name, PathStyle style);

} // namespace path
} // namespace molvi

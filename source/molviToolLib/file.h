#pragma once

#include "molviToolLib/export.h"

#include "molviToolLib/path.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace molvi {

// File-system operations. No state: every member is static and works on its
// arguments only, so they are safe from any thread. Paths are in the native
// style (path.h). Most operations log their own failure and return a plain
// result; those documented as throwing raise molvi::Error.
class MOLVI_TOOL_EXPORT File {
public:
    // Size with a 1024-based unit and two decimals: 0.00B, 1.00KB, ...
    static QString fileSizeAddUnit(double value);

    static QString formatPathString(const QString &path);
    // Any number of parts (texts or one QStringList); none gives ".".
    static QString joinPath(const QStringList &parts);
    template <typename... Parts> static QString joinPath(const Parts &...parts) {
        return joinPath(QStringList{QString(parts)...});
    }
    // Mode as a number, or as text holding one (Error when it is not a number).
    static std::optional<QString> splitPath(const QString &path, int mode = 0);
    static std::optional<QString> splitPath(const QString &path, const QString &mode);

    // Both exist and are the same file-system object.
    static bool isSamePath(const QString &path1, const QString &path2);
    static bool existPath(const QString &path);
    static bool isFile(const QString &path);
    static bool isDir(const QString &path);

    // One rename call; throws Error when it fails (also when `newPath` exists).
    // Returns whether `newPath` exists afterwards.
    static bool renamePath(const QString &oldPath, const QString &newPath);

    static void deleteFile(const QString &path, bool trash = false, bool force = false);
    // Returns whether the folder still exists afterwards (not a success flag).
    static bool deleteDir(const QString &path, bool trash = false, bool force = false);
    // A file or a folder with the same flags; anything else: nothing, silently.
    static void deletePath(const QString &path, bool trash = false, bool force = false);

    // Creates the folder and its parents when nothing exists there; throws Error on failure.
    static void createDir(const QString &path);

    // A file's size, or the sum over a folder's files; nullopt for anything else.
    static std::optional<qint64> fileSize(const QString &path);
    // Lower-case hex digest; mode "md5", "sha1" or "sha256", else nullopt.
    static std::optional<QString> fileHash(const QString &path, const QString &mode = QStringLiteral("md5"));

    // Mode 0 the whole tree, 1 direct children (throws Error when `path` is not
    // a folder), other modes an empty list. Sorted by code point.
    static QStringList walkFile(const QString &path, int mode = 0);
    static QStringList walkDir(const QString &path, int mode = 0);
    static QStringList walkPath(const QString &path, int mode = 0);

    // Sets or clears a file's read-only state; nothing for anything else.
    static void setOnlyRead(const QString &path, bool enable);

    // The first free "name (n).ext" of an existing path; the path itself when free.
    static QString addRepeatSuffix(const QString &path);
    // Where a copy or move of `oldPath` to `newPath` lands (internal rule).
    static QString _dirPathToSelfPath(const QString &oldPath, const QString &newPath);

    // The destination, or nullopt on failure (logged). Without `replace` a taken
    // destination gives the first free numbered name.
    static std::optional<QString> copyPath(const QString &oldPath, const QString &newPath,
                                           bool replace = false);
    static std::optional<QString> movePath(const QString &oldPath, const QString &newPath,
                                           bool replace = false);

    // Deletes every direct entry of a folder, skipping what cannot be deleted.
    static void clearDir(const QString &path);

    // A file: the file manager with it selected; otherwise the default handler.
    // Throws Error when nothing exists there.
    static void showFile(const QString &path);

    // Extracts every entry below `goal`, never outside it; with `deleteArchive`
    // the archive is deleted afterwards. Failures are logged; false after one.
    static bool extractZip(const QString &path, const QString &goal, bool deleteArchive = false);
};

} // namespace molvi

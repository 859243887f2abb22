/*
 * Carries out the library's file work: path questions, listing, copying, moving, deleting, hashing
 * and unpacking zip archives. Copying goes from File::copyPath through copyTree to copyOneFile,
 * and movePath is a copy followed by a deletion. Helpers report trouble by throwing Error; the
 * copy, delete and extract calls turn that into a log entry and a plain result, while renamePath,
 * createDir and listing with mode 1 let it reach the caller. extractArchive first plans the whole
 * archive from its directory, checks the declared sizes, and then writes entry by entry through a
 * temporary file.
 */
#include "molviToolLib/file.h"

#include "molviToolLib/archive.h"
#include "molviToolLib/error.h"
#include "molviToolLib/log.h"
#include "platform/disk.h"
#include "platform/platform.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>

namespace molvi {

namespace fs = std::filesystem;

namespace {

// Formatting, joining and splitting all use this one style, so a path built by one call can be
// taken apart by another.
constexpr PathStyle kStyle = nativePathStyle();

// std::filesystem needs the native spelling: UTF-16 on Windows, and elsewhere the bytes Qt itself
// uses for file names, so both libraries name the same file.
fs::path fsPath(const QString &path) {
#ifdef _WIN32
    return fs::path(path.toStdWString());
#else
    return fs::path(QFile::encodeName(path).toStdString());
#endif
}

QString flag(bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// The message of a system error code comes in the local encoding, not necessarily UTF-8.
QString systemText(const std::error_code &code) {
    return QString::fromLocal8Bit(code.message().c_str());
}

// Something is there, or a link that points nowhere: a name that is not free.
bool occupied(const QString &path) {
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

// Code-point order of whole paths (QString's own order compares UTF-16 units).
void sortPaths(QStringList &paths) {
    // The keys are computed once per path instead of in each comparison. U+FF5E sorts before
    // U+1F600 here, although the latter's first UTF-16 unit, 0xD83D, is smaller than 0xFF5E.
    std::vector<std::pair<QVector<uint>, QString>> keyed;
    keyed.reserve(paths.size());
    for (const QString &p : paths)
        keyed.emplace_back(p.toUcs4(), p);
    std::sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    paths.clear();
    for (auto &entry : keyed)
        paths << entry.second;
}

// Returns bare names in no particular order; callers that need an order sort them. The System flag
// brings in dangling links and, on POSIX, pipes and devices, which the copy then refuses instead
// of silently leaving out.
QStringList children(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::NoSort);
}

enum class Kind { Files, Dirs, All };

// Top-down walk that skips unreadable folders silently and never follows links to folders.
void walkTree(const QString &folder, Kind kind, QStringList &out) {
    const QDir dir(folder);
    if (!dir.isReadable())
        return;
    for (const QString &name : children(folder)) {
        const QString entry = File::joinPath(folder, name);
        const QFileInfo info(entry);
        const bool isDir = info.isDir();
        // For Files the test reads false == isDir and for Dirs true == isDir, so what is not a
        // folder counts as a file here, dangling links included. A link to a folder is listed as a
        // folder but not entered.
        if (kind == Kind::All || (kind == Kind::Dirs) == isDir)
            out << entry;
        if (isDir && !info.isSymLink())
            walkTree(entry, kind, out);
    }
}

// Mode 0 goes through the whole tree and passes over what it cannot read; mode 1 lists direct
// children and throws for a non-folder or an unreadable folder. A missing path or another mode
// gives an empty list. With Files, mode 1 asks isFile, so it leaves out dangling links and pipes
// that mode 0 would list.
QStringList walk(const QString &path, int mode, Kind kind) {
    QStringList out;
    if (!QFileInfo::exists(path))
        return out;
    if (mode == 0) {
        if (QFileInfo(path).isDir())
            walkTree(path, kind, out);
    } else if (mode == 1) {
        const QFileInfo info(path);
        if (!info.isDir())
            throw Error(QStringLiteral("%1不是文件夹，无法列出其内容").arg(path));
        if (!info.isReadable())
            throw Error(QStringLiteral("文件夹%1无法读取").arg(path));
        for (const QString &name : children(path)) {
            const QString entry = File::joinPath(path, name);
            if (kind == Kind::All || (kind == Kind::Files && File::isFile(entry)) ||
                (kind == Kind::Dirs && File::isDir(entry)))
                out << entry;
        }
    } else {
        return out;
    }
    // Sorting the complete paths makes the result independent of the order in which the file
    // system returns names.
    sortPaths(out);
    return out;
}

// Mode bits only: Qt's "User" permission flags describe the caller's access
// (everything for root) and must not be written back as mode bits.
void makeWritable(const QString &path) {
    // The error code is dropped on purpose of the call: this is a preparation, and the deletion
    // that follows reports its own failure if the entry is still protected.
    std::error_code code;
    fs::permissions(fsPath(path), fs::perms::owner_write, fs::perm_options::add, code);
}

// Copies one file's content, its modification and access times and its
// permission bits (the read-only state), overwriting what is at `to`.
void copyOneFile(const QString &from, const QString &to) {
    // Opening the target truncates it, so with both names leading to one file the content would be
    // gone before the first read.
    if (platform::isSameFile(from.toStdString(), to.toStdString()))
        throw Error(QStringLiteral("%1与%2是同一个文件").arg(from, to));
    // Taken before reading, which may move the access time.
    const QFileInfo source(from);
    const QDateTime accessed = source.lastRead();
    const QDateTime modified = source.lastModified();
    std::error_code code;
    // The status follows links, so these are the bits of the file whose content is copied, not
    // those of a link.
    const fs::perms permissions = fs::status(fsPath(from), code).permissions();
    if (code)
        throw Error(QStringLiteral("%1：%2").arg(from, systemText(code)));
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("%1：%2").arg(from, in.errorString()));
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Error(QStringLiteral("%1：%2").arg(to, out.errorString()));
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0)
            throw Error(QStringLiteral("%1：%2").arg(from, in.errorString()));
        if (n == 0)
            break;
        // A short write counts as a failure. What was written so far stays at the target; this
        // function does not remove it.
        if (out.write(buffer.constData(), n) != n)
            throw Error(QStringLiteral("%1：%2").arg(to, out.errorString()));
    }
    // QFile buffers writes, so a full volume may show up only when the buffer is emptied. The
    // times are set after this flush, because a later write would move the modification time
    // again. close() returns nothing, which is why the error state is asked after it.
    if (!out.flush())
        throw Error(QStringLiteral("%1：%2").arg(to, out.errorString()));
    out.setFileTime(accessed, QFileDevice::FileAccessTime);
    out.setFileTime(modified, QFileDevice::FileModificationTime);
    out.close();
    if (out.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("%1：%2").arg(to, out.errorString()));
    fs::permissions(fsPath(to), permissions, code);
    if (code)
        throw Error(QStringLiteral("%1：%2").arg(to, systemText(code)));
}

// visited holds the canonical folders on the way from the top to the current one, not everything
// seen so far. If a/x links back to a, the second arrival at a finds it in the set and throws.
// Throwing leaves the parts already copied in place.
void copyTree(const QString &from, const QString &to, QSet<QString> &visited) {
    // A link back up the tree would otherwise copy without end.
    const QString canonical = QFileInfo(from).canonicalFilePath();
    if (visited.contains(canonical))
        throw Error(QStringLiteral("%1形成了循环链接").arg(from));
    visited.insert(canonical);
    if (!QDir().mkpath(to))
        throw Error(QStringLiteral("无法创建文件夹%1").arg(to));
    const QDir dir(from);
    if (!dir.isReadable())
        throw Error(QStringLiteral("文件夹%1无法读取").arg(from));
    // The fixed order makes a copy that fails part way stop at the same entry each time the tree
    // is the same.
    QStringList names = children(from);
    sortPaths(names);
    for (const QString &name : names) {
        const QString source = File::joinPath(from, name);
        const QString target = File::joinPath(to, name);
        const QFileInfo info(source);
        if (info.isDir())
            copyTree(source, target, visited);
        else if (info.isFile())
            copyOneFile(source, target);
        else // a pipe would block the copy, a dangling link has nothing to copy
            throw Error(QStringLiteral("%1不是普通文件").arg(source));
    }
    // Taken out again when the folder is done, so two sibling links to one folder are both copied
    // and not mistaken for a loop.
    visited.remove(canonical);
}

// Tells whether a folder copy would land in its own source, where the walk could keep finding what
// it has just written. Links in the existing part of the path are resolved before comparing.
bool isInside(const QString &inner, const QString &outer) {
    const QString a = QFileInfo(inner).absoluteFilePath();
    const QString b = QFileInfo(outer).canonicalFilePath();
    if (b.isEmpty())
        return false;
    // The destination does not exist yet: resolve its nearest existing folder.
    QString probe = a;
    QString tail;
    while (!probe.isEmpty() && !QFileInfo::exists(probe)) {
        const QString parent = QFileInfo(probe).path();
        // The missing names are collected in front of tail. For inner /a/b/c/d with only /a/b
        // existing, probe ends at /a/b and tail is "c/d/", giving /a/b/c/d/.
        tail = QFileInfo(probe).fileName() + QLatin1Char('/') + tail;
        if (parent == probe)
            break;
        probe = parent;
    }
    const QString resolved = QFileInfo(probe).canonicalFilePath() + QLatin1Char('/') + tail;
    // Both sides carry a slash after the folder name, so /a/bc/ is not taken to lie inside /a/b.
    return resolved.startsWith(b + QLatin1Char('/'));
}

// The archives are opened for reading, so there are no changes to save and discarding is enough;
// unlike zip_close it has no failure to report.
struct ZipCloser {
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};

// The text belongs to the archive handle, so it is copied into a QString before the handle can go
// away.
QString zipError(zip_t *archive) {
    return QString::fromUtf8(zip_strerror(archive));
}

// Opens an archive for reading; throws Error with libzip's text when it cannot.
zip_t *openZip(const QString &path) {
    zip_error_t error;
    zip_error_init(&error);
#ifdef _WIN32
    // By its wide-character name: the ANSI code page cannot spell every profile folder.
    zip_t *archive = nullptr;
    if (zip_source_t *source =
            zip_source_win32w_create(reinterpret_cast<const wchar_t *>(path.utf16()), 0, 0, &error)) {
        archive = zip_open_from_source(source, ZIP_RDONLY, &error);
        // A successful open takes over the source, which is then released with the archive. After
        // a failed open it still belongs to this function.
        if (!archive)
            zip_source_free(source);
    }
#else
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!archive)
        zip_error_init_with_code(&error, code);
#endif
    if (!archive) {
        // The text lives inside the error object, so it is copied out before zip_error_fini
        // releases it.
        const QString text = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw Error(text);
    }
    zip_error_fini(&error);
    return archive;
}

} // namespace

QString File::fileSizeAddUnit(double value) {
    static const char *const units[] = {"B", "KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB", "BB"};
    constexpr int last = 9;
    int unit = 0;
    // Divides by 1024 until the value is below 1024 or the last unit is reached, which also bounds
    // the loop. 1023 gives "1023.00B", 1024 gives "1.00KB" and 1536 gives "1.50KB".
    while (unit < last && !(value / 1024 < 1)) {
        value /= 1024;
        ++unit;
    }
    return QString::number(value, 'f', 2) + QLatin1String(units[unit]);
}

QString File::formatPathString(const QString &path) {
    return path::format(path, kStyle);
}

QString File::joinPath(const QStringList &parts) {
    return path::join(parts, kStyle);
}

std::optional<QString> File::splitPath(const QString &path, int mode) {
    return path::split(path, mode, kStyle);
}

std::optional<QString> File::splitPath(const QString &path, const QString &mode) {
    bool ok = false;
    // Blanks around the number are accepted, so " 3 " works as mode 3. Text that is no integer
    // throws instead of falling back to some mode.
    const int number = mode.trimmed().toInt(&ok);
    if (!ok)
        throw Error(QStringLiteral("拆分模式%1不是整数").arg(mode));
    return splitPath(path, number);
}

bool File::isSamePath(const QString &path1, const QString &path2) {
    return platform::isSameFile(path1.toStdString(), path2.toStdString());
}

// Links are followed, so a dangling link does not exist by this test. Code that needs a free name
// asks occupied() instead.
bool File::existPath(const QString &path) {
    return !path.isEmpty() && QFileInfo::exists(path);
}

bool File::isFile(const QString &path) {
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool File::isDir(const QString &path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

bool File::renamePath(const QString &oldPath, const QString &newPath) {
    // On POSIX a rename silently replaces an existing file, so a taken name is refused first. A
    // dangling link also counts as taken.
    if (occupied(newPath))
        throw Error(QStringLiteral("无法将%1重命名为%2：目标已存在").arg(oldPath, newPath));
    std::error_code code;
    fs::rename(fsPath(oldPath), fsPath(newPath), code);
    if (code)
        throw Error(QStringLiteral("无法将%1重命名为%2：%3").arg(oldPath, newPath, systemText(code)));
    return existPath(newPath);
}

// Failures are logged and not returned; a caller that must know asks existPath afterwards, as
// movePath does. A folder is refused here. force matters for direct removal and has no effect when
// the file goes to the trash.
void File::deleteFile(const QString &path, bool trash, bool force) {
    if (!existPath(path)) {
        log.warning(QStringLiteral("文件%1不存在，无法删除！").arg(path));
        return;
    }
    QString error;
    if (QFileInfo(path).isDir()) {
        error = systemText(std::make_error_code(std::errc::is_a_directory));
    } else {
        QFile file(path);
        if (trash) {
            if (const platform::Status status = platform::moveToTrash(path.toStdString()); !status)
                error = QString::fromStdString(status.error);
        } else {
            if (force)
                makeWritable(path);
            if (!file.remove())
                error = file.errorString();
        }
    }
    if (!error.isNull())
        log.error(QStringLiteral("删除文件%1失败，错误信息为%2，回收站删除模式为%3，强制删除模式为%4。")
                      .arg(path, error, flag(trash), flag(force)));
}

// Returns whether the path still exists afterwards, so false means the folder is gone or was not
// there to begin with, and true means the deletion failed.
bool File::deleteDir(const QString &path, bool trash, bool force) {
    if (!existPath(path)) {
        log.warning(QStringLiteral("文件夹%1不存在，无法删除！").arg(path));
        return false;
    }
    QString error;
    if (!QFileInfo(path).isDir()) {
        error = systemText(std::make_error_code(std::errc::not_a_directory));
    } else if (trash) {
        if (const platform::Status status = platform::moveToTrash(path.toStdString()); !status)
            error = QString::fromStdString(status.error);
    } else {
        // A link to a folder is left as it is: adding write permission would follow it and change
        // the folder it points to. The removal below takes away the link itself, not the target's
        // content.
        if (force && !QFileInfo(path).isSymLink()) {
            // Read-only entries (and on POSIX read-only folders) would block removal.
            makeWritable(path);
            // The folder is made writable before its entries, and links among them are skipped for
            // the same reason as above.
            for (const QString &entry : walkPath(path, 0)) {
                if (!QFileInfo(entry).isSymLink())
                    makeWritable(entry);
            }
        }
        std::error_code code;
        fs::remove_all(fsPath(path), code);
        if (code)
            error = systemText(code);
    }
    if (!error.isNull())
        log.error(QStringLiteral("删除文件夹%1失败，错误信息为%2，回收站删除模式为%3，强制删除模式为%4。")
                      .arg(path, error, flag(trash), flag(force)));
    return existPath(path);
}

// A path that is neither a file nor a folder, such as a missing one or a dangling link, is passed
// over without a log entry.
void File::deletePath(const QString &path, bool trash, bool force) {
    if (isFile(path))
        deleteFile(path, trash, force);
    else if (isDir(path))
        deleteDir(path, trash, force);
}

// Does nothing when the name is taken, whatever holds it; missing parents are created too.
void File::createDir(const QString &path) {
    if (occupied(path))
        return;
    std::error_code code;
    fs::create_directories(fsPath(path), code);
    if (code)
        throw Error(QStringLiteral("创建文件夹%1失败：%2").arg(path, systemText(code)));
}

// A folder's size is the sum over its whole tree, with unreadable folders left out. nullopt means
// neither a file nor a folder, which differs from 0 for an empty one.
std::optional<qint64> File::fileSize(const QString &path) {
    if (isFile(path))
        return QFileInfo(path).size();
    if (!isDir(path))
        return std::nullopt;
    qint64 total = 0;
    for (const QString &file : walkFile(path, 0))
        total += QFileInfo(file).size();
    return total;
}

std::optional<QString> File::fileHash(const QString &path, const QString &mode) {
    if (!isFile(path)) {
        log.warning(QStringLiteral("文件%1不存在，无法获取哈希值。").arg(path));
        return std::nullopt;
    }
    QCryptographicHash::Algorithm algorithm;
    // The names are compared exactly, so "MD5" gives nullopt, and without a log entry, unlike a
    // missing or unreadable file.
    if (mode == QLatin1String("md5"))
        algorithm = QCryptographicHash::Md5;
    else if (mode == QLatin1String("sha1"))
        algorithm = QCryptographicHash::Sha1;
    else if (mode == QLatin1String("sha256"))
        algorithm = QCryptographicHash::Sha256;
    else
        return std::nullopt;
    QFile file(path);
    QCryptographicHash hash(algorithm);
    // addData reads the open file to its end in pieces, so a large file need not fit in memory.
    // The digest comes back as lower-case hex.
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) {
        log.warning(QStringLiteral("文件%1读取失败，无法获取哈希值：%2。").arg(path, file.errorString()));
        return std::nullopt;
    }
    return QString::fromLatin1(hash.result().toHex());
}

QStringList File::walkFile(const QString &path, int mode) {
    return walk(path, mode, Kind::Files);
}
QStringList File::walkDir(const QString &path, int mode) {
    return walk(path, mode, Kind::Dirs);
}
QStringList File::walkPath(const QString &path, int mode) {
    return walk(path, mode, Kind::All);
}

// The two directions are not mirror images: switching on removes write permission from owner,
// group and others, switching off gives it back to the owner alone. Folders are ignored and errors
// are not reported.
void File::setOnlyRead(const QString &path, bool enable) {
    if (!isFile(path))
        return;
    std::error_code code;
    if (enable)
        fs::permissions(fsPath(path),
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove, code);
    else
        fs::permissions(fsPath(path), fs::perms::owner_write, fs::perm_options::add, code);
}

// Looks for the first free numbered name and creates nothing. For a file the number goes before
// the extension: with "a.txt" and "a (1).txt" present the result is "a (2).txt". A folder gets it
// at the very end, since a dot in its name starts no extension. A path that is neither comes back
// unchanged.
QString File::addRepeatSuffix(const QString &path) {
    if (isFile(path)) {
        const QString folder = splitPath(path, 3).value_or(QString());
        const QString stem = splitPath(path, 1).value_or(QString());
        const QString extension = splitPath(path, 2).value_or(QString());
        for (qint64 n = 1;; ++n) {
            const QString candidate = joinPath(folder, stem + QStringLiteral(" (") + QString::number(n) +
                                                           QLatin1Char(')') + extension);
            if (!occupied(candidate))
                return candidate;
        }
    }
    if (isDir(path)) {
        for (qint64 n = 1;; ++n) {
            const QString candidate = path + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
            if (!occupied(candidate))
                return candidate;
        }
    }
    return path;
}

QString File::_dirPathToSelfPath(const QString &oldPath, const QString &newPath) {
    // Decides whether newPath is the destination itself or the folder to put it in. An existing
    // file, or a last name with a dot, is taken as it stands; otherwise the old name is appended,
    // so copying /a/b.txt to /c aims at /c/b.txt.
    if (isFile(newPath) || splitPath(newPath, 0).value_or(QString()).contains(QLatin1Char('.')))
        return newPath;
    return joinPath(newPath, splitPath(oldPath, 0).value_or(QString()));
}

// Returns the path really written, which can differ from newPath by the appended name or a number,
// so callers should go on with the result. nullopt means failure, with the reason in the log.
std::optional<QString> File::copyPath(const QString &oldPath, const QString &newPath, bool replace) {
    if (!existPath(oldPath)) {
        log.error(QStringLiteral("文件%1不存在，无法复制！").arg(oldPath));
        return std::nullopt;
    }
    QString destination = _dirPathToSelfPath(oldPath, newPath);
    if (replace && existPath(destination))
        log.warning(QStringLiteral("文件%1已存在，将尝试以%2替换！").arg(destination, oldPath));
    // Without replace a taken name is sidestepped by numbering. With replace a file is overwritten
    // in place.
    if (!replace)
        destination = addRepeatSuffix(destination);

    if (isFile(oldPath)) {
        try {
            const QString folder = splitPath(destination, 3).value_or(QString());
            if (!folder.isEmpty())
                createDir(folder);
            copyOneFile(oldPath, destination);
        } catch (const std::exception &e) {
            log.error(QStringLiteral("复制文件失败，错误信息：%1。").arg(QString::fromStdString(e.what())));
            return std::nullopt;
        }
    } else if (!isDir(oldPath)) {
        log.error(QStringLiteral("复制文件失败，错误信息：%1。")
                      .arg(QStringLiteral("%1不是普通文件").arg(oldPath)));
        return std::nullopt;
    } else {
        try {
            // A folder copy does not merge: even with replace an existing destination is refused.
            // This test also gives isInside the missing destination it expects, and both run
            // before copyTree creates anything.
            if (occupied(destination))
                throw Error(QStringLiteral("%1已存在").arg(destination));
            if (isInside(destination, oldPath))
                throw Error(QStringLiteral("无法将文件夹%1复制到它自身之内").arg(oldPath));
            QSet<QString> visited;
            copyTree(oldPath, destination, visited);
        } catch (const std::exception &e) {
            log.error(QStringLiteral("复制文件夹失败，错误信息：%1。").arg(QString::fromStdString(e.what())));
            return std::nullopt;
        }
    }
    if (existPath(destination))
        return destination;
    return std::nullopt;
}

std::optional<QString> File::movePath(const QString &oldPath, const QString &newPath, bool replace) {
    if (!existPath(oldPath)) {
        log.error(QStringLiteral("文件%1不存在，无法移动！").arg(oldPath));
        return std::nullopt;
    }
    const std::optional<QString> destination = copyPath(oldPath, newPath, replace);
    // The source is deleted after a successful copy and not before, so a failed copy leaves it
    // untouched. Moving a file onto itself with replace ends in copyOneFile's same-file error and
    // deletes nothing.
    if (destination)
        deletePath(oldPath);
    // Deletion reports through the log alone, so the outcome is checked on disk. nullopt can
    // therefore also mean that the copy is there but the source could not be removed.
    if (destination && existPath(*destination) && !existPath(oldPath))
        return destination;
    return std::nullopt;
}

void File::clearDir(const QString &path) {
    if (!isDir(path))
        return;
    QStringList entries;
    try {
        // Mode 1 lists the direct children and throws when the folder cannot be read; that becomes
        // a warning here. The list is complete before the first deletion, so removing entries does
        // not disturb the listing.
        entries = walkPath(path, 1);
    } catch (const Error &e) {
        log.warning(QStringLiteral("清空文件夹%1失败，错误信息：%2。").arg(path, e.message()));
        return;
    }
    for (const QString &entry : entries)
        deletePath(entry);
}

// The two cases fail differently: a file that cannot be shown leaves a warning, while any other
// path is opened with the default program and throws when that fails.
void File::showFile(const QString &path) {
    if (isFile(path)) {
        const platform::Status shown = platform::showInFileManager(path.toStdString());
        if (!shown)
            log.warning(QStringLiteral("无法在文件管理器中显示%1，错误信息：%2。")
                            .arg(path, QString::fromStdString(shown.error)));
        return;
    }
    const platform::Status opened = platform::openWithDefault(path.toStdString());
    if (!opened)
        throw Error(QStringLiteral("无法打开%1：%2").arg(path, QString::fromStdString(opened.error)));
}

namespace {

// Entries up to this size are never refused for their ratio: small files of
// one repeated byte compress that well in real packages too.
constexpr qint64 kRatioFloor = 1 << 20;

// A failure with the short reason the caller shows and the detail the log keeps.
class ExtractFailure : public Error {
public:
    // The detail becomes the exception's message for the log, and reason is what extractArchive
    // hands back in its Outcome.
    ExtractFailure(QString why, const QString &detail)
        : Error(detail)
        , reason(std::move(why)) {}
    QString reason;
};

// The reason for a failed write: a full volume, or anything else.
QString writeReason(const QFileDevice &file) {
    return file.error() == QFileDevice::ResourceError ? kDiskFull : kCannotWrite;
}

// The nearest folder at or above `path` that exists, for asking about its volume.
QString existingFolder(QString path) {
    // The walk up also ends when a path is its own parent, as the root is, so a path without any
    // existing folder does not loop forever.
    while (!QFileInfo(path).isDir()) {
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            break;
        path = parent;
    }
    return path;
}

void ownerOnly(const QString &path, bool enabled) {
    if (enabled)
        platform::makeOwnerOnly(path.toStdString());
}

// Creates `folder` and its missing parents below `goal`, each owner-only when asked.
void createFolders(const QString &goal, const QString &folder, bool owner) {
    if (QFileInfo(folder).isDir())
        return;
    // For goal /g and folder /g/a/b the recursion creates /g/a first and stops there, because its
    // parent is goal. goal itself must exist already; extractArchive sees to that.
    const QString parent = QFileInfo(folder).path();
    if (parent != folder && parent != goal && folder.startsWith(goal))
        createFolders(goal, parent, owner);
    // A failed mkdir is accepted when the folder is there all the same, for instance because
    // another process made it in the meantime.
    if (!QDir().mkdir(folder) && !QFileInfo(folder).isDir())
        throw ExtractFailure(kCannotWrite, QStringLiteral("无法创建文件夹%1").arg(folder));
    ownerOnly(folder, owner);
}

struct Entry {
    zip_uint64_t index = 0;
    QString name;
    QStringList parts;
    bool folder = false;
    qint64 size = 0; // as the archive declares it
};

// Every entry that will be written, with its declared size.
struct Plan {
    std::vector<Entry> entries;
    qint64 total = 0;
    QString bomb; // the first entry of an absurd ratio, described; empty when none
};

// Reads the archive's directory without unpacking anything. A broken entry fails the whole
// archive, so it is found before files are touched.
Plan plannedEntries(zip_t *archive, const ZipLimits &limits) {
    Plan plan;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        Entry entry;
        entry.index = static_cast<zip_uint64_t>(i);
        const char *rawName = zip_get_name(archive, entry.index, ZIP_FL_ENC_GUESS);
        if (!rawName)
            throw ExtractFailure(kPackageBroken, zipError(archive));
        entry.name = QString::fromUtf8(rawName);
        entry.parts = path::safeRelativeParts(entry.name);
        // An entry whose name yields no usable parts is left out without failing the archive, and
        // its size does not count in the total.
        if (entry.parts.isEmpty())
            continue;
        entry.folder = entry.name.endsWith(QLatin1Char('/')) || entry.name.endsWith(QLatin1Char('\\'));
        if (!entry.folder) {
            zip_stat_t stat;
            zip_stat_init(&stat);
            if (zip_stat_index(archive, entry.index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
                throw ExtractFailure(kPackageBroken,
                                     QStringLiteral("%1：%2").arg(entry.name, zipError(archive)));
            if (stat.size > zip_uint64_t(std::numeric_limits<qint64>::max() / 2))
                throw ExtractFailure(kPackageTooLarge,
                                     QStringLiteral("%1声明的大小无法处理").arg(entry.name));
            entry.size = qint64(stat.size);
            const qint64 stored = (stat.valid & ZIP_STAT_COMP_SIZE) ? qint64(stat.comp_size) : 0;
            // The ratio uses whole-number division, and a missing or zero stored size counts as 1
            // byte. With a limit of 100, 2097152 bytes stored in 20000 give 104 and are marked.
            // The finding is kept and not thrown, so that the caller's size and disk checks can
            // give their own reasons first.
            if (plan.bomb.isEmpty() && limits.ratio > 0 && entry.size > kRatioFloor &&
                entry.size / std::max<qint64>(stored, 1) > limits.ratio)
                plan.bomb = QStringLiteral("%1以%2字节存放%3字节，压缩比不合常理")
                                .arg(entry.name)
                                .arg(stored)
                                .arg(entry.size);
            plan.total += entry.size;
        }
        plan.entries.push_back(std::move(entry));
    }
    return plan;
}

} // namespace

// Unpacks in two stages: a plan with all checks on declared sizes, then the writing. Entries are
// put in place one at a time, so a failure half way leaves the earlier ones under goal. The caller
// gets a short reason, and the log gets the detail.
Outcome<> extractArchive(const QString &path, const QString &goal, const ZipLimits &limits) {
    if (!File::existPath(path))
        return Outcome<>::failure(kPackageBroken);
    try {
        std::unique_ptr<zip_t, ZipCloser> archive;
        try {
            archive.reset(openZip(path));
        } catch (const Error &e) {
            throw ExtractFailure(kPackageBroken, e.message());
        }
        const Plan plan = plannedEntries(archive.get(), limits);
        // Checked before the first byte lands on disk: the declared total
        // against the bound and the volume, then each entry's ratio.
        if (limits.totalBytes >= 0 && plan.total > limits.totalBytes)
            throw ExtractFailure(
                kPackageTooLarge,
                QStringLiteral("解压后共%1字节，超过%2字节的上限").arg(plan.total).arg(limits.totalBytes));
        const QString base = File::formatPathString(goal);
        // Files replaced in place free their old space only at the end, so
        // the whole declared size must fit.
        if (const auto free = platform::freeDiskSpace(existingFolder(base).toStdString());
            free && *free < plan.total)
            throw ExtractFailure(kDiskFull,
                                 QStringLiteral("解压需要%1字节，磁盘只余%2字节").arg(plan.total).arg(*free));
        if (!plan.bomb.isEmpty())
            throw ExtractFailure(kPackageBroken, plan.bomb);

        try {
            // Owner-only access is set on goal when it is created here; an existing folder keeps
            // the access it has.
            if (!QFileInfo(base).isDir()) {
                File::createDir(base);
                ownerOnly(base, limits.ownerOnly);
            }
        } catch (const std::exception &e) {
            throw ExtractFailure(kCannotWrite, QString::fromUtf8(e.what()));
        }
        QByteArray buffer(1 << 16, Qt::Uninitialized);
        for (const Entry &item : plan.entries) {
            // Every step below goal must be a real folder, never a link that leads elsewhere.
            QString target = base;
            for (int k = 0; k < item.parts.size(); ++k) {
                target = path::appendName(target, item.parts[k], kStyle);
                const QFileInfo step(target);
                if (step.isSymLink()) {
                    // A link on the way to the entry, or in place of a folder entry, stops the
                    // extraction. A link where a file belongs is removed instead, and the new file
                    // takes its name.
                    if (k + 1 < item.parts.size() || item.folder)
                        throw ExtractFailure(kCannotWrite,
                                             QStringLiteral("%1是链接，拒绝经由它写入").arg(target));
                    if (!QFile::remove(target))
                        throw ExtractFailure(kCannotWrite, QStringLiteral("无法替换链接%1").arg(target));
                }
            }
            if (item.folder) {
                createFolders(base, target, limits.ownerOnly);
                continue;
            }
            createFolders(base, File::splitPath(target, 3).value_or(base), limits.ownerOnly);

            // Entries are written as plain files: a link entry becomes a file holding its target text.
            std::unique_ptr<zip_file_t, ZipFileCloser> entry(zip_fopen_index(archive.get(), item.index, 0));
            if (!entry)
                throw ExtractFailure(kPackageBroken,
                                     QStringLiteral("%1：%2").arg(item.name, zipError(archive.get())));
            // A new file put in place of the old one: a module the program has
            // loaded from `target` keeps its mapped copy intact while it is replaced.
            QFile out(target + QStringLiteral(".molvi-part"));
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw ExtractFailure(writeReason(out),
                                     QStringLiteral("%1：%2").arg(target, out.errorString()));
            // Declared after out, so it runs while out still exists, on success and on each throw
            // below. Once the file has been moved, its temporary name is gone and the removal
            // finds nothing.
            struct PartRemover {
                QFile &file;
                ~PartRemover() { file.remove(); } // nothing left once it was moved
            } partRemover{out};
            // Access is narrowed while the file is still empty, before any content could be read
            // by others.
            ownerOnly(out.fileName(), limits.ownerOnly);
            qint64 entryWritten = 0;
            for (;;) {
                // One byte more than declared is enough to know the header lied.
                const qint64 room = std::min<qint64>(buffer.size(), item.size - entryWritten + 1);
                const zip_int64_t n = zip_fread(entry.get(), buffer.data(), static_cast<zip_uint64_t>(room));
                if (n < 0)
                    throw ExtractFailure(kPackageBroken,
                                         QStringLiteral("%1：%2").arg(
                                             item.name, QString::fromUtf8(zip_file_strerror(entry.get()))));
                if (n == 0)
                    break;
                entryWritten += n;
                // Checked before the write, so the surplus does not reach the disk.
                if (entryWritten > item.size)
                    throw ExtractFailure(
                        kPackageBroken,
                        QStringLiteral("%1解出的数据多于声明的%2字节").arg(item.name).arg(item.size));
                if (out.write(buffer.constData(), n) != n)
                    throw ExtractFailure(writeReason(out),
                                         QStringLiteral("%1：%2").arg(target, out.errorString()));
            }
            // Data that ends early is a broken archive too; together with the check in the loop, a
            // file is placed only with exactly its declared length.
            if (entryWritten != item.size)
                throw ExtractFailure(kPackageBroken, QStringLiteral("%1解出%2字节，声明为%3字节")
                                                         .arg(item.name)
                                                         .arg(entryWritten)
                                                         .arg(item.size));
            if (!out.flush())
                throw ExtractFailure(writeReason(out),
                                     QStringLiteral("%1：%2").arg(target, out.errorString()));
            // Closed before the replacement, since Windows may refuse to move a file that is still
            // open, and so that a late write error is seen while the old target is intact.
            out.close();
            if (out.error() != QFileDevice::NoError)
                throw ExtractFailure(writeReason(out),
                                     QStringLiteral("%1：%2").arg(target, out.errorString()));
            const platform::Status placed =
                platform::replaceFile(out.fileName().toStdString(), target.toStdString());
            if (!placed)
                throw ExtractFailure(
                    kCannotWrite, QStringLiteral("%1：%2").arg(target, QString::fromStdString(placed.error)));
        }
        log.debug(QStringLiteral("%1解压成功！").arg(path));
        return Outcome<>::success();
    } catch (const ExtractFailure &e) {
        log.warning(QStringLiteral("%1解压失败%2！").arg(path, e.message()));
        return Outcome<>::failure(e.reason);
    } catch (const std::exception &e) {
        log.warning(QStringLiteral("%1解压失败%2！").arg(path, QString::fromUtf8(e.what())));
        return Outcome<>::failure(kCannotWrite);
    }
}

bool File::extractZip(const QString &path, const QString &goal, bool deleteArchive) {
    if (!existPath(path))
        return false;
    if (!extractArchive(path, goal, ZipLimits{}))
        return false;
    // The archive handle was released when extractArchive returned, so the file can be deleted on
    // Windows as well. A failed deletion is logged and does not change the result: the content has
    // been unpacked.
    if (deleteArchive)
        deleteFile(path);
    return true;
}

} // namespace molvi

// Add-on records and the online catalogue: fetch, install and listing.
// Every operation is stateless and blocking, so several workers may run them
// at once; records are values, copied in and out.

#include "addon/module.h"
#include "molviToolLib/archive.h"
#include "molviToolLib/error.h"
#include "molviToolLib/json.h"
#include "molviToolLib/log.h"
#include "molviToolLib/molviToolLib.h"
#include "molviToolLib/single_download.h"
#include "platform/platform.h"
#include "program/addon_id.h"
#include "program/program.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

namespace molvi {

namespace {

const Timeout kServerTimeout(15, 30);

// Deflate packs a run of one byte about 1000:1; real files stay far below
// this, zip bombs far above.
constexpr qint64 kBombRatio = 200;

QString describe(const std::exception &e) {
    return QString::fromUtf8(e.what());
}

// The record's "name" for messages; empty when it has none.
QString nameOf(const Json &record) {
    if (!record.is_object()) {
        return {};
    }
    const auto it = record.find("name");
    return it == record.end() ? QString() : json::valueText(*it);
}

// GETs `url` with the program's header and parses the body, whatever its status.
Json fetchJson(const QString &url) {
    const std::optional<Response> response = f.getUrl(url, f.REQUEST_HEADER(), kServerTimeout);
    if (!response) {
        throw Error(QStringLiteral("无法连接到%1").arg(url));
    }
    return json::parse(response->body);
}

} // namespace

Outcome<Json> fetchAddonCatalogue(const Program &record) {
    QString reason = QStringLiteral("服务器无法连接");
    try {
        const Outcome<Response> response =
            getUrlOutcome(record.ADDON_URL, f.REQUEST_HEADER(), kServerTimeout);
        if (!response) {
            if (response.reason() == downloadReason::tooLarge()) {
                reason = QStringLiteral("插件目录过大");
                throw Error(QStringLiteral("插件目录超过%1字节的上限").arg(Web::kBodyLimit));
            }
            throw Error(QStringLiteral("无法连接到%1").arg(record.ADDON_URL));
        }
        reason = QStringLiteral("插件目录不是JSON对象");
        Json catalogue = json::parse(response->body);
        if (!catalogue.is_object()) {
            throw Error(QStringLiteral("插件目录不是JSON对象"));
        }
        log.info(QStringLiteral("插件信息获取成功！"));
        return catalogue;
    } catch (const std::exception &e) {
        log.warning(QStringLiteral("插件信息获取失败，报错信息：%1！").arg(describe(e)));
        return Outcome<Json>::failure(reason);
    }
}

std::optional<Json> Program::getOnlineAddonDict() const {
    Outcome<Json> catalogue = fetchAddonCatalogue(*this);
    if (!catalogue)
        return std::nullopt;
    return std::move(catalogue.value());
}

std::optional<Json> Program::getAddonInfoFromUrl(const QString &url) const {
    try {
        Json record = fetchJson(url);
        if (!record.is_object()) {
            throw Error(QStringLiteral("插件信息不是JSON对象"));
        }
        if (!addonIdOf(record)) {
            throw Error(QStringLiteral("插件信息的id无效"));
        }
        if (!record.contains("name")) {
            throw Error(QStringLiteral("插件信息缺少name"));
        }
        // Replaces a "url" sent by the server in place, else goes last.
        record["url"] = json::toStd(url);
        log.info(QStringLiteral("插件%1信息获取成功").arg(nameOf(record)));
        return record;
    } catch (const std::exception &e) {
        log.error(QStringLiteral("插件%1信息获取失败，报错信息：%2！").arg(url, describe(e)));
        return std::nullopt;
    }
}

namespace {

// Copies a folder tree (regular files and folders; links are not followed).
void copyTree(const QString &from, const QString &to) {
    QDir().mkpath(to);
    const QFileInfoList entries =
        QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        const QString target = QDir(to).filePath(entry.fileName());
        if (entry.isSymLink()) {
            continue;
        }
        if (entry.isDir()) {
            copyTree(entry.filePath(), target);
        } else if (!QFile::copy(entry.filePath(), target)) {
            throw Error(QStringLiteral("无法复制%1").arg(entry.filePath()));
        }
    }
}

// A package that is not the one its record describes.
struct PackageMismatch : Error {
    PackageMismatch(const QString &details, QString why)
        : Error(details)
        , reason(std::move(why)) {}
    QString reason;
};

// Checks the downloaded package against the record's "sha256" and "size"
// when it has them; throws with both values on a mismatch.
void checkPackage(const Json &data, const QString &package, const QString &name) {
    const auto sha = data.find("sha256");
    const auto size = data.find("size");
    const bool hasSha = sha != data.end() && !sha->is_null();
    const bool hasSize = size != data.end() && !size->is_null();
    if (!hasSha && !hasSize) {
        return;
    }
    const QString expectedSha =
        hasSha && sha->is_string() ? json::toQString(sha->get<std::string>()).toLower() : QString();
    const qint64 expectedSize =
        hasSize && size->is_number_integer() ? size->get<qint64>() : (hasSize ? -2 : -1);
    const QString actualSha = f.fileHash(package, QStringLiteral("sha256")).value_or(QString());
    const qint64 actualSize = QFileInfo(package).size();
    const bool shaOk = !hasSha || (!expectedSha.isEmpty() && expectedSha == actualSha);
    const bool sizeOk = !hasSize || expectedSize == actualSize;
    if (shaOk && sizeOk) {
        return;
    }
    const QString expectedShaText = hasSha ? json::valueText(*sha) : QStringLiteral("无");
    const QString expectedSizeText = hasSize ? json::valueText(*size) : QStringLiteral("无");
    throw PackageMismatch(
        QStringLiteral("插件%1的安装包校验失败，期望SHA-256为%2、大小为%3字节，实际SHA-256为%4、大小为%5字节")
            .arg(name, expectedShaText, expectedSizeText, actualSha, QString::number(actualSize)),
        shaOk ? QStringLiteral("安装包大小不符") : QStringLiteral("安装包校验失败（SHA-256不符）"));
}

// The record's "size" bounds its package; a record without one (or with one
// that is no byte count) gets the build's default.
qint64 sizeLimit(const Json &data, qint64 fallback) {
    const auto size = data.find("size");
    if (size != data.end() && size->is_number_integer() && size->get<qint64>() >= 0)
        return size->get<qint64>();
    return fallback;
}

// Installs put the new version together here, beside the add-on folder so
// that the swap is a rename on one file system.
QString stagingRoot(const Program &record) {
    return f.formatPathString(record.ADDON_PATH) + QStringLiteral(".staging");
}

// An install cut off between its two renames leaves the add-on's folder
// missing and the earlier version in its staging folder: that goes back.
// Whatever else the install left there is removed. False when the earlier
// version could not be put back (its staging folder then stays).
bool recoverInstall(const Program &record, const QString &id) {
    const QString root = stagingRoot(record);
    const QString staging = f.joinPath(root, id);
    if (!QFileInfo::exists(staging))
        return true;
    const QString folder = f.joinPath(record.ADDON_PATH, id);
    const QString old = f.joinPath(staging, QStringLiteral("old"));
    if (!QFileInfo::exists(folder) && QFileInfo(old).isDir()) {
        if (!QDir().rename(old, folder)) {
            log.error(QStringLiteral("插件%1的安装曾被中断，先前的版本无法放回插件文件夹！").arg(id));
            return false;
        }
        log.warning(QStringLiteral("插件%1的安装曾被中断，已恢复先前的版本。").arg(id));
    }
    QDir(staging).removeRecursively();
    QDir().rmdir(root); // only when empty
    return true;
}

// Owner-only modes for a whole add-on tree, whatever the umask: other users
// must not plant code in a folder modules are loaded from.
void makeTreeOwnerOnly(const QString &folder, const QString &module) {
    platform::makeOwnerOnly(folder.toStdString());
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        platform::makeOwnerOnly(path.toStdString(), it.fileInfo().isFile() && it.fileName() == module);
    }
}

// Moves every file of `from` into `to` one by one, replacing what is there
// (a loaded module is set aside), and `last` (a name directly in `from`)
// after everything else.
void moveFilesInto(const QString &from, const QString &to, const QString &last) {
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext())
        files << QDir(from).relativeFilePath(it.next());
    files.removeAll(last);
    files << last;
    for (const QString &relative : files) {
        const QString source = QDir(from).filePath(relative);
        if (!QFileInfo(source).isFile())
            continue;
        const QString target = QDir(to).filePath(relative);
        QDir().mkpath(QFileInfo(target).path());
        const platform::Status moved = platform::replaceFile(source.toStdString(), target.toStdString());
        if (!moved)
            throw Error(QStringLiteral("无法把%1放入插件文件夹：%2")
                            .arg(target, QString::fromStdString(moved.error)));
    }
}

// A failure with the short reason for the user; the detail goes to the log.
struct InstallFailure : Error {
    InstallFailure(QString why, const QString &detail)
        : Error(detail)
        , reason(std::move(why)) {}
    QString reason;
};

// The install. The add-on's folder is not touched until the new version is
// complete beside it: the new record, the earlier files and the package's
// over them. Then one rename swaps it in, so after any interruption the
// folder holds the earlier version exactly or the new one exactly.
Outcome<> install(const Program &record, const Json &data) {
    const QString name = nameOf(data);
    QString staging;
    try {
        const std::optional<QString> id = addonIdOf(data);
        if (!id)
            throw InstallFailure(QStringLiteral("插件信息无效"), QStringLiteral("插件id无效"));
        const QString folder = f.joinPath(record.ADDON_PATH, *id);
        if (!recoverInstall(record, *id))
            throw InstallFailure(kCannotWrite, QStringLiteral("插件%1先前的版本还在暂存文件夹中").arg(*id));
        const QFileInfo existing(folder);
        if (existing.exists() && !existing.isDir())
            throw InstallFailure(kCannotWrite, QStringLiteral("%1不是文件夹").arg(folder));

        const auto file = data.find("file");
        if (file == data.end() || !file->is_string())
            throw InstallFailure(QStringLiteral("插件信息无效"), QStringLiteral("插件信息缺少file"));
        const QString url = json::toQString(file->get_ref<const std::string &>());
        // The package is saved under this name inside the folder, so it must be
        // one plain entry name there, by the same rule as an id: "..", or a drive
        // such as "C:" on Windows, would put it outside the folder.
        const QString fileName = f.getFileNameFromUrl(url);
        if (!isValidAddonId(fileName))
            throw InstallFailure(QStringLiteral("插件信息无效"),
                                 QStringLiteral("插件包地址%1没有可用的文件名").arg(url));

        const QString root = stagingRoot(record);
        staging = f.joinPath(root, *id);
        QDir(staging).removeRecursively();
        const QString packageFolder = f.joinPath(staging, QStringLiteral("package"));
        f.createDir(packageFolder);
        f.createDir(record.ADDON_PATH);
        for (const QString &made : {f.formatPathString(record.ADDON_PATH), root, staging, packageFolder})
            platform::makeOwnerOnly(made.toStdString());

        const Outcome<QString> downloaded = singleDownloadOutcome(
            url, packageFolder, true, true, f.REQUEST_HEADER(), sizeLimit(data, record.PACKAGE_SIZE_LIMIT));
        if (!downloaded) {
            QDir(staging).removeRecursively();
            QDir().rmdir(root); // only when empty
            log.error(QStringLiteral("插件%1下载失败！").arg(name));
            // The download's own reason ("磁盘空间不足", "服务器返回404"...).
            return Outcome<>::failure(downloaded.reason() == downloadReason::tooLarge()
                                          ? QStringLiteral("安装包大小超过上限")
                                          : downloaded.reason());
        }
        const std::optional<QString> package = downloaded.value();
        try {
            checkPackage(data, *package, name);
        } catch (const PackageMismatch &e) {
            QDir(staging).removeRecursively();
            QDir().rmdir(root);
            log.error(QStringLiteral("%1！").arg(describe(e)));
            return Outcome<>::failure(e.reason);
        }

        // The new folder: the earlier files, the new record, the package's files over them.
        const QString merged = f.joinPath(staging, QStringLiteral("new"));
        if (existing.isDir())
            copyTree(folder, merged);
        else
            f.createDir(merged);
        const QString recordFile = QStringLiteral("addon.json");
        json::writeFile(f.joinPath(merged, recordFile), data, json::kPlatformLineEnd);
        ZipLimits limits;
        // Unpacked, a package may hold no more than a package may weigh.
        limits.totalBytes = std::max(record.PACKAGE_SIZE_LIMIT, sizeLimit(data, record.PACKAGE_SIZE_LIMIT));
        limits.ratio = kBombRatio;
        limits.ownerOnly = true;
        if (const Outcome<> extracted = extractArchive(*package, merged, limits); !extracted)
            throw InstallFailure(extracted.reason(), QStringLiteral("插件包%1解压失败").arg(*package));
        makeTreeOwnerOnly(merged, addonModuleFileName(*id));

        const QString old = f.joinPath(staging, QStringLiteral("old"));
        if (!existing.isDir()) {
            if (!QDir().rename(merged, folder))
                throw InstallFailure(kCannotWrite,
                                     QStringLiteral("无法把新版本放入插件文件夹%1").arg(folder));
        } else if (QDir().rename(folder, old)) {
            // Ended here, recoverInstall puts the earlier version back.
            if (!QDir().rename(merged, folder)) {
                QDir().rename(old, folder);
                throw InstallFailure(kCannotWrite,
                                     QStringLiteral("无法把新版本放入插件文件夹%1").arg(folder));
            }
        } else {
            // A folder whose module is in use cannot be renamed on every
            // system: the files then go in one by one, loaded modules aside,
            // and the record last, so it never names files that are not there.
            moveFilesInto(merged, folder, recordFile);
        }
        QDir(staging).removeRecursively();
        QDir().rmdir(root); // only when empty
        log.info(QStringLiteral("插件%1下载成功！").arg(name));
        return Outcome<>::success();
    } catch (const std::exception &e) {
        if (!staging.isEmpty()) {
            QDir(staging).removeRecursively();
            QDir().rmdir(stagingRoot(record));
        }
        log.error(QStringLiteral("插件%1在下载与解压过程中发生错误，报错信息：%2！").arg(name, describe(e)));
        const auto *failure = dynamic_cast<const InstallFailure *>(&e);
        return Outcome<>::failure(failure ? failure->reason : kCannotWrite);
    }
}

} // namespace

void recoverAddonInstalls() {
    // What earlier installs cut off inside an add-on's folder left there.
    const QStringList folders =
        f.isDir(program.ADDON_PATH) ? f.walkDir(program.ADDON_PATH, 1) : QStringList();
    for (const QString &folder : folders) {
        removeStaleTemporaries(folder, QStringLiteral("addon.json"));
        QDirIterator parts(folder, {QStringLiteral("*.molvi-part")}, QDir::Files | QDir::Hidden,
                           QDirIterator::Subdirectories);
        while (parts.hasNext())
            QFile::remove(parts.next());
    }
    const QString root = stagingRoot(program);
    const QFileInfoList entries =
        QDir(root).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir() && !entry.isSymLink())
            recoverInstall(program, entry.fileName());
        else
            QFile::remove(entry.filePath());
    }
    QDir().rmdir(root);
}

Outcome<> installAddonFromInfo(const Json &data) {
    return install(program, data);
}

bool Program::downloadAddonFromInfo(const Json &data) const {
    return install(*this, data).ok();
}

std::optional<Json> Program::getInstalledAddonInfo() const {
    try {
        Json installed = Json::object();
        for (const QString &folder : f.walkDir(ADDON_PATH, 1)) {
            const QString file = f.joinPath(folder, QStringLiteral("addon.json"));
            if (!f.isFile(file)) {
                continue;
            }
            Json record = json::readFile(file);
            const std::optional<QString> id = addonIdOf(record);
            if (!id) {
                throw Error(QStringLiteral("插件信息文件%1的id无效").arg(file));
            }
            // A repeated id: the record read last wins.
            installed[json::toStd(*id)] = std::move(record);
        }
        return installed;
    } catch (const std::exception &e) {
        log.error(QStringLiteral("获取本地插件信息失败，报错信息：%1！").arg(describe(e)));
        return std::nullopt;
    }
}

} // namespace molvi

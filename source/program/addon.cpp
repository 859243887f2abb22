// Add-on records and the online catalogue: fetch, install and listing.
// Every operation is stateless and blocking, so several workers may run them
// at once; records are values, copied in and out.

#include "molviToolLib/error.h"
#include "molviToolLib/json.h"
#include "molviToolLib/log.h"
#include "molviToolLib/molviToolLib.h"
#include "program/addon_id.h"
#include "program/program.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace molvi {

namespace {

const Timeout kServerTimeout(15, 30);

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

std::optional<Json> Program::getOnlineAddonDict() const {
    try {
        Json catalogue = fetchJson(ADDON_URL);
        if (!catalogue.is_object()) {
            throw Error(QStringLiteral("插件目录不是JSON对象"));
        }
        log.info(QStringLiteral("插件信息获取成功！"));
        return catalogue;
    } catch (const std::exception &e) {
        log.warning(QStringLiteral("插件信息获取失败，报错信息：%1！").arg(describe(e)));
        return std::nullopt;
    }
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
    throw Error(
        QStringLiteral("插件%1的安装包校验失败，期望SHA-256为%2、大小为%3字节，实际SHA-256为%4、大小为%5字节")
            .arg(name, expectedShaText, expectedSizeText, actualSha, QString::number(actualSize)));
}

// The record's "size" bounds its package; a record without one (or with one
// that is no byte count) gets the build's default.
qint64 sizeLimit(const Json &data, qint64 fallback) {
    const auto size = data.find("size");
    if (size != data.end() && size->is_number_integer() && size->get<qint64>() >= 0)
        return size->get<qint64>();
    return fallback;
}

// What the add-on's folder held before the install touched it, so a refused
// or broken package can put it back exactly.
struct FolderBefore {
    bool existed = false;
    std::optional<QByteArray> record; // the old "addon.json", if any

    void restore(const QString &folder) const {
        const QString file = QDir(folder).filePath(QStringLiteral("addon.json"));
        if (!existed) {
            QDir(folder).removeRecursively();
            return;
        }
        if (!record) {
            QFile::remove(file);
            return;
        }
        QSaveFile out(file);
        if (out.open(QIODevice::WriteOnly)) {
            out.write(*record);
            out.commit();
        }
    }
};

QString stagingRoot(const Program &record) {
    return f.joinPath(record.DATA_PATH, QStringLiteral("addon.staging"));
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

} // namespace

void recoverAddonInstalls() {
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

bool Program::downloadAddonFromInfo(const Json &data) const {
    const QString name = nameOf(data);
    std::optional<FolderBefore> before;
    QString folder;
    QString staging;
    bool restoreOnFailure = false;
    try {
        const std::optional<QString> id = addonIdOf(data);
        if (!id) {
            throw Error(QStringLiteral("插件id无效"));
        }
        folder = f.joinPath(ADDON_PATH, *id);
        if (!recoverInstall(*this, *id)) {
            throw Error(QStringLiteral("插件%1先前的版本还在暂存文件夹中").arg(*id));
        }
        FolderBefore was;
        was.existed = QFileInfo(folder).isDir();
        {
            // Closed before the new record is renamed over it: Windows refuses
            // to replace a file that is still open.
            QFile oldRecord(f.joinPath(folder, QStringLiteral("addon.json")));
            if (oldRecord.open(QIODevice::ReadOnly)) {
                was.record = oldRecord.readAll();
            }
        }
        f.createDir(folder);
        // Written before the package is fetched, so the record stays even when the download fails.
        json::writeFile(f.joinPath(folder, QStringLiteral("addon.json")), data, json::kPlatformLineEnd);
        before = was;

        const auto file = data.find("file");
        if (file == data.end() || !file->is_string()) {
            throw Error(QStringLiteral("插件信息缺少file"));
        }
        const QString url = json::toQString(file->get_ref<const std::string &>());
        // The package is saved under this name inside the folder, so it must be
        // one plain entry name there, by the same rule as an id: "..", or a drive
        // such as "C:" on Windows, would put it outside the folder.
        const QString fileName = f.getFileNameFromUrl(url);
        if (!isValidAddonId(fileName)) {
            throw Error(QStringLiteral("插件包地址%1没有可用的文件名").arg(url));
        }

        // From here on a failure other than the download's own puts the
        // folder back as it was, so an earlier version stays whole.
        restoreOnFailure = true;
        // Everything new is put together beside the add-on folder (same file
        // system, so the swap is a rename) and only swapped in when complete.
        staging = f.joinPath(DATA_PATH, QStringLiteral("addon.staging"), *id);
        QDir(staging).removeRecursively();
        f.createDir(f.joinPath(staging, QStringLiteral("package")));

        const std::optional<QString> package =
            f.singleDownload(url, f.joinPath(staging, QStringLiteral("package")), true, true,
                             f.REQUEST_HEADER(), sizeLimit(data, PACKAGE_SIZE_LIMIT));
        if (!package) {
            // As documented: the new record stays, the package is missing.
            QDir(staging).removeRecursively();
            log.error(QStringLiteral("插件%1下载失败！").arg(name));
            return false;
        }
        try {
            checkPackage(data, *package, name);
        } catch (const std::exception &e) {
            QDir(staging).removeRecursively();
            before->restore(folder);
            log.error(QStringLiteral("%1！").arg(describe(e)));
            return false;
        }

        // The new folder: the old one's files, the package's over them.
        const QString merged = f.joinPath(staging, QStringLiteral("new"));
        copyTree(folder, merged);
        if (!f.extractZip(*package, merged, false)) {
            throw Error(QStringLiteral("插件包%1解压失败").arg(*package));
        }
        const QString old = f.joinPath(staging, QStringLiteral("old"));
        // Set aside with its own record, so a program ended between the
        // renames leaves the earlier version whole for recoverInstall.
        if (before->existed) {
            before->restore(folder);
        }
        if (QDir().rename(folder, old)) {
            if (!QDir().rename(merged, folder)) {
                QDir().rename(old, folder);
                throw Error(QStringLiteral("无法把新版本放入插件文件夹%1").arg(folder));
            }
        } else {
            // A folder whose module is in use cannot be renamed on every
            // system: the files then go in one by one, loaded modules aside.
            json::writeFile(f.joinPath(folder, QStringLiteral("addon.json")), data, json::kPlatformLineEnd);
            if (!f.extractZip(*package, folder, false)) {
                throw Error(QStringLiteral("插件包%1解压失败").arg(*package));
            }
        }
        QDir(staging).removeRecursively();
        QDir().rmdir(f.joinPath(DATA_PATH, QStringLiteral("addon.staging"))); // only when empty
        log.info(QStringLiteral("插件%1下载成功！").arg(name));
        return true;
    } catch (const std::exception &e) {
        if (!staging.isEmpty()) {
            QDir(staging).removeRecursively();
        }
        if (before && restoreOnFailure) {
            before->restore(folder);
        }
        log.error(QStringLiteral("插件%1在下载与解压过程中发生错误，报错信息：%2！").arg(name, describe(e)));
        return false;
    }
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

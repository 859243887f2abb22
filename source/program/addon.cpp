// Add-on records and the online catalogue: fetch, install and listing.
// Every operation is stateless and blocking, so several workers may run them
// at once; records are values, copied in and out.

#include "molviToolLib/error.h"
#include "molviToolLib/json.h"
#include "molviToolLib/log.h"
#include "molviToolLib/molviToolLib.h"
#include "program/addon_id.h"
#include "program/program.h"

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

bool Program::downloadAddonFromInfo(const Json &data) const {
    const QString name = nameOf(data);
    try {
        const std::optional<QString> id = addonIdOf(data);
        if (!id) {
            throw Error(QStringLiteral("插件id无效"));
        }
        const QString folder = f.joinPath(ADDON_PATH, *id);
        f.createDir(folder);
        // Written before the package is fetched, so the record stays even when the download fails.
        json::writeFile(f.joinPath(folder, QStringLiteral("addon.json")), data, json::kPlatformLineEnd);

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

        const std::optional<QString> package = f.singleDownload(url, folder, true, true, f.REQUEST_HEADER());
        if (!package) {
            log.error(QStringLiteral("插件%1下载失败！").arg(name));
            return false;
        }
        // A package that does not extract leaves no usable add-on behind.
        if (!f.extractZip(*package, folder, true)) {
            throw Error(QStringLiteral("插件包%1解压失败").arg(*package));
        }
        log.info(QStringLiteral("插件%1下载成功！").arg(name));
        return true;
    } catch (const std::exception &e) {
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

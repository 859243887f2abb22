/*
 * Serves environment facts and the request header: what stays fixed sits in function-local
 * statics, which C++ initialises once even when threads race, while the folder lookups ask the
 * platform layer at each call.
 */
#include "molviToolLib/info.h"

#include "molviToolLib/error.h"
#include "platform/platform.h"

namespace molvi {

const QString &Info::USER_PATH() {
    static const QString path = QString::fromStdString(platform::homeFolder());
    return path;
}

const QMap<QString, QString> &Info::REQUEST_HEADER() {
    static const QMap<QString, QString> header{
        {QStringLiteral("User-Agent"),
         QStringLiteral("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                        "Chrome/130.0.0.0 Safari/537.36 Edg/130.0.0.0")}};
    return header;
}

const std::array<int, 3> &Info::WINDOWS_VERSION() {
    static const std::array<int, 3> version = platform::osVersion();
    return version;
}

// An empty optional from the platform becomes an Error, so callers need no check for a missing
// folder.
QString Info::DESKTOP_PATH() {
    if (auto path = platform::desktopFolder())
        return QString::fromStdString(*path);
    throw Error(QStringLiteral("系统没有登记桌面文件夹"));
}

QString Info::DOWNLOAD_PATH() {
    if (auto path = platform::downloadFolder())
        return QString::fromStdString(*path);
    throw Error(QStringLiteral("系统没有登记下载文件夹"));
}

} // namespace molvi

#pragma once

// GET and the one-stream download with the reason of a failure, for callers
// that tell the user why (add-on installs, the catalogue). Not part of the SDK.
#include "molviToolLib/export.h"
#include "molviToolLib/outcome.h"
#include "molviToolLib/web.h"

namespace molvi {

// The reasons a download ends without a file, in the user's words.
namespace downloadReason {
inline QString tooLarge() {
    return QStringLiteral("文件大小超过上限");
}
inline QString diskFull() {
    return QStringLiteral("磁盘空间不足");
}
inline QString notWritable() {
    return QStringLiteral("无法写入文件");
}
inline QString unreachable() {
    return QStringLiteral("服务器无法连接");
}
inline QString status(int code) {
    return QStringLiteral("服务器返回%1").arg(code);
}
inline QString interrupted() {
    return QStringLiteral("下载中断");
}
inline QString noFileName() {
    return QStringLiteral("链接中没有文件名");
}
inline QString exists() {
    return QStringLiteral("文件已存在");
}
inline QString failed() {
    return QStringLiteral("下载失败");
}
} // namespace downloadReason

// Web::getUrl, with the reason when no answer came: too large, unreachable
// or cut off (the last attempt's).
MOLVI_TOOL_EXPORT Outcome<Response> getUrlOutcome(const QString &url,
                                                  const std::optional<HeaderMap> &header = std::nullopt,
                                                  Timeout timeout = Timeout(5, 10), int times = 5,
                                                  qint64 bodyLimit = Web::kBodyLimit);

// Web::singleDownload, with the reason when it fails (still logged there).
MOLVI_TOOL_EXPORT Outcome<QString>
singleDownloadOutcome(const QString &url, const QString &path, bool exist = true, bool force = false,
                      const std::optional<HeaderMap> &header = Info::REQUEST_HEADER(),
                      std::optional<qint64> sizeLimit = std::nullopt);

} // namespace molvi

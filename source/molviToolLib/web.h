#pragma once

#include "molviToolLib/export.h"

#include "molviToolLib/http_header.h"
#include "molviToolLib/info.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

namespace molvi {

// Connect and read time-outs in seconds; one number stands for both. The read
// time-out bounds each wait for data, not the whole transfer.
struct MOLVI_TOOL_EXPORT Timeout {
    double connect = 5;
    double read = 10;
    Timeout(double both)
        : connect(both)
        , read(both) {}
    Timeout(double connectSeconds, double readSeconds)
        : connect(connectSeconds)
        , read(readSeconds) {}
};

// A received HTTP response: status code, headers in arrival order, the whole body.
struct MOLVI_TOOL_EXPORT Response {
    int statusCode = 0;
    QList<QPair<QString, QString>> headers;
    QByteArray body;
    // The address that answered, after redirects.
    QString url;

    // First header of that name (case-insensitive); empty when absent.
    QString header(const QString &name) const;
    // The body as UTF-8 text.
    QString text() const;
    // The body parsed as JSON (member order kept); throws Error when it is not JSON.
    nlohmann::ordered_json json() const;
};

// HTTP helpers: link texts, GET and POST with retries, one-stream download.
// Stateless; every call opens its own connections, follows redirects,
// verifies certificates on HTTPS and honours the proxy environment. Calls
// block, so use them from worker threads.
class MOLVI_TOOL_EXPORT Web {
public:
    // Starts with "http://" or "https://" (exact, case-sensitive).
    static bool isUrl(const QString &url);

    // Each part resolved as an RFC 3986 reference against the result so far,
    // on the text: nothing is decoded, encoded or re-cased. Empty parts change
    // nothing, no parts give "". A part that is no valid reference (such as
    // "http://[") makes the whole result "" (logged).
    static QString joinUrl(const QStringList &parts);
    template <typename... Parts> static QString joinUrl(const Parts &...parts) {
        return joinUrl(QStringList{QString(parts)...});
    }

    // The last segment of the link's path (no query, fragment or ";params"),
    // not percent-decoded; empty when the path is empty or ends in "/".
    static QString getFileNameFromUrl(const QString &url);

    // Largest body getUrl and postUrl keep unless told otherwise: room for
    // any JSON document of the program, never a run-away download.
    static constexpr qint64 kBodyLimit = 16 * 1024 * 1024;

    // Up to `times` attempts without pause; the first response of any status
    // is the result, nullopt when every attempt failed. A link without scheme
    // goes over http. The body is read within the attempt; one that grows past
    // `bodyLimit` bytes (after decoding) ends the attempt as failed.
    static std::optional<Response> getUrl(const QString &url,
                                          const std::optional<HeaderMap> &header = std::nullopt,
                                          Timeout timeout = Timeout(5, 10), int times = 5,
                                          qint64 bodyLimit = kBodyLimit);
    // Like getUrl, as a POST of `json` (application/json).
    static std::optional<Response> postUrl(const QString &url, const nlohmann::ordered_json &json,
                                           const std::optional<HeaderMap> &header = std::nullopt,
                                           Timeout timeout = Timeout(5, 10), int times = 5,
                                           qint64 bodyLimit = kBodyLimit);

    // Downloads over one connection into `path` (a file, or an existing folder
    // that receives the link's file name; a link naming no file, or "." or
    // "..", then fails without traffic). With `exist` false an existing
    // target is left alone and nothing is fetched; with `exist` and not
    // `force` a taken name gives the first free numbered one; with both it is
    // overwritten. Returns the target, or nullopt on failure (logged; an
    // error status or a stall of 60 s without data counts as failure and the
    // partial file is removed). Throws Error only when the missing parent
    // folder of `path` cannot be created. A body longer than `sizeLimit`
    // bytes fails, and so does one whose announced length, or what is still
    // to come of it, does not fit on the target's volume (looked at before
    // the first byte is written and every few MiB after).
    static std::optional<QString>
    singleDownload(const QString &url, const QString &path, bool exist = true, bool force = false,
                   const std::optional<HeaderMap> &header = Info::REQUEST_HEADER(),
                   std::optional<qint64> sizeLimit = std::nullopt);
};

} // namespace molvi

// The segmented download task belongs to this unit as well.
#include "molviToolLib/download.h"

#include "molviToolLib/web.h"
#include "molviToolLib/single_download.h"

#include "molviToolLib/error.h"
#include "molviToolLib/file.h"
#include "molviToolLib/http_common.h"
#include "molviToolLib/json.h"
#include "molviToolLib/link.h"
#include "molviToolLib/log.h"
#include "platform/disk.h"
#include "platform/platform.h"

#include <QFile>
#include <QFileInfo>

#include <curl/curl.h>

#include <cmath>
#include <mutex>

namespace molvi {

namespace http {

void initClient() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void useSystemSettings(void *handle, const QByteArray &url) {
    CURL *easy = handle;
#if defined(_WIN32) && defined(CURLSSLOPT_NATIVE_CA)
    // Trust what Windows trusts; TLS backends without a native store ignore it.
    curl_easy_setopt(easy, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif
    // libcurl reads the proxy variables itself; the system's choice comes second.
    for (const char *name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        if (!qEnvironmentVariableIsEmpty(name))
            return;
    }
    if (const auto proxy = platform::systemProxy(url.toStdString()))
        curl_easy_setopt(easy, CURLOPT_PROXY, proxy->c_str());
}

QList<QByteArray> headerLines(const HeaderMap &header) {
    QList<QByteArray> lines;
    for (auto it = header.cbegin(); it != header.cend(); ++it) {
        // "Name;" is how libcurl sends a header with an empty value.
        if (it.value().isEmpty())
            lines.append(it.key().toUtf8() + ';');
        else
            lines.append(it.key().toUtf8() + ": " + it.value().toUtf8());
    }
    return lines;
}

QString withScheme(const QString &url) {
    if (url.startsWith(QLatin1String("https://")) || url.startsWith(QLatin1String("http://")))
        return url;
    return QStringLiteral("http://") + url;
}

bool isPlainFileName(const QString &name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
#ifdef _WIN32
    if (name.contains(':'))
        return false;
#endif
    return true;
}

} // namespace http

namespace {

// The client is ready as soon as the library is loaded.
const bool clientReady = (http::initClient(), true);

// One easy handle with the settings every call shares.
class Easy {
public:
    Easy()
        : m_handle(curl_easy_init()) {
        if (!m_handle)
            throw Error("curl_easy_init failed");
        m_error[0] = '\0';
        curl_easy_setopt(m_handle, CURLOPT_ERRORBUFFER, m_error);
        curl_easy_setopt(m_handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(m_handle, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(m_handle, CURLOPT_MAXREDIRS, 30L);
        curl_easy_setopt(m_handle, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(m_handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(m_handle, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(m_handle, CURLOPT_SSL_VERIFYHOST, 2L);
        // Every encoding the client knows is accepted and undone.
        curl_easy_setopt(m_handle, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(m_handle, CURLOPT_HEADERFUNCTION, &Easy::onHeader);
        curl_easy_setopt(m_handle, CURLOPT_HEADERDATA, this);
    }
    ~Easy() {
        curl_slist_free_all(m_headers);
        curl_easy_cleanup(m_handle);
    }
    Easy(const Easy &) = delete;
    Easy &operator=(const Easy &) = delete;

    CURL *handle() const { return m_handle; }

    void setUrl(const QString &url) {
        m_url = url.toUtf8();
        curl_easy_setopt(m_handle, CURLOPT_URL, m_url.constData());
        http::useSystemSettings(m_handle, m_url);
    }
    void setHeader(const std::optional<HeaderMap> &header) {
        if (!header)
            return;
        for (const QByteArray &line : http::headerLines(*header))
            m_headers = curl_slist_append(m_headers, line.constData());
    }
    void addHeaderLine(const QByteArray &line) { m_headers = curl_slist_append(m_headers, line.constData()); }
    void setTimeout(double connect, double read) {
        curl_easy_setopt(m_handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::ceil(connect * 1000)));
        // Fewer than one byte per second over that many seconds counts as a stall.
        curl_easy_setopt(m_handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(m_handle, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(std::ceil(read))));
    }

    // Runs the transfer; the client's description of the failure, or nullopt.
    std::optional<QString> perform() {
        curl_easy_setopt(m_handle, CURLOPT_HTTPHEADER, m_headers);
        m_error[0] = '\0';
        m_received.clear();
        const CURLcode code = curl_easy_perform(m_handle);
        if (code == CURLE_OK)
            return std::nullopt;
        return m_error[0] ? QString::fromUtf8(m_error) : QString::fromUtf8(curl_easy_strerror(code));
    }

    // Headers of the last response (those of redirects are dropped).
    const QList<QPair<QString, QString>> &receivedHeaders() const { return m_received; }
    int status() const {
        long code = 0;
        curl_easy_getinfo(m_handle, CURLINFO_RESPONSE_CODE, &code);
        return static_cast<int>(code);
    }
    QString effectiveUrl() const {
        char *url = nullptr;
        curl_easy_getinfo(m_handle, CURLINFO_EFFECTIVE_URL, &url);
        return url ? QString::fromUtf8(url) : QString();
    }

private:
    // No exception may cross the C library; a failure here ends the transfer.
    static size_t onHeader(char *data, size_t size, size_t count, void *self) noexcept {
        auto *easy = static_cast<Easy *>(self);
        try {
            const QByteArray line = QByteArray(data, static_cast<int>(size * count)).trimmed();
            if (line.startsWith("HTTP/")) {
                easy->m_received.clear();
            } else if (const int colon = line.indexOf(':'); colon > 0) {
                easy->m_received.append({QString::fromLatin1(line.left(colon).trimmed()),
                                         QString::fromUtf8(line.mid(colon + 1).trimmed())});
            }
            return size * count;
        } catch (...) {
            return 0;
        }
    }

    CURL *m_handle;
    curl_slist *m_headers = nullptr;
    QByteArray m_url;
    char m_error[CURL_ERROR_SIZE];
    QList<QPair<QString, QString>> m_received;
};

// Collects a response body in memory up to a limit; past it, or when memory
// runs out, the transfer ends with `error` set.
struct BodySink {
    QByteArray body;
    qint64 limit = 0;
    QString error;
    bool tooLarge = false;

    static size_t write(char *data, size_t size, size_t count, void *self) noexcept {
        auto *sink = static_cast<BodySink *>(self);
        const qint64 length = static_cast<qint64>(size * count);
        if (length > sink->limit - sink->body.size()) {
            sink->error = QStringLiteral("响应内容超过%1字节的上限").arg(sink->limit);
            sink->tooLarge = true;
            return 0;
        }
        try {
            sink->body.append(data, static_cast<int>(length));
        } catch (...) {
            sink->error = QStringLiteral("内存不足，无法接收响应内容");
            return 0;
        }
        return size * count;
    }
};

// Shared body of getUrl and postUrl: `method` is "Get" or "Post" as the log lines write it.
Outcome<Response> request(const QString &method, const QString &url, const QByteArray *postBody,
                          const std::optional<HeaderMap> &header, Timeout timeout, int times,
                          qint64 bodyLimit) {
    log.info(QStringLiteral("正在%1请求%2的信息！").arg(method, url));
    const QString link = http::withScheme(url);
    QString reason = downloadReason::unreachable();
    for (int attempt = 1; attempt <= times; ++attempt) {
        QString failure;
        try {
            Easy easy;
            Response response;
            easy.setUrl(link);
            easy.setHeader(header);
            easy.setTimeout(timeout.connect, timeout.read);
            if (postBody) {
                easy.addHeaderLine("Content-Type: application/json");
                curl_easy_setopt(easy.handle(), CURLOPT_POSTFIELDSIZE_LARGE,
                                 static_cast<curl_off_t>(postBody->size()));
                curl_easy_setopt(easy.handle(), CURLOPT_POSTFIELDS, postBody->constData());
            }
            BodySink sink;
            sink.limit = std::max<qint64>(0, bodyLimit);
            curl_easy_setopt(easy.handle(), CURLOPT_WRITEFUNCTION, &BodySink::write);
            curl_easy_setopt(easy.handle(), CURLOPT_WRITEDATA, &sink);
            if (const auto error = easy.perform()) {
                failure = sink.error.isEmpty() ? *error : sink.error;
                reason = sink.tooLarge        ? downloadReason::tooLarge()
                         : easy.status() == 0 ? downloadReason::unreachable()
                                              : downloadReason::interrupted();
            } else {
                response.body = std::move(sink.body);
                response.statusCode = easy.status();
                response.headers = easy.receivedHeaders();
                response.url = easy.effectiveUrl();
                return response;
            }
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        log.warning(QStringLiteral("第%1次%2请求%3失败，错误信息为%4，正在重试中！")
                        .arg(attempt)
                        .arg(method, link, failure));
    }
    log.error(QStringLiteral("%1请求%2失败！").arg(method, link));
    return Outcome<Response>::failure(reason);
}

std::optional<Response> valueOf(Outcome<Response> outcome) {
    if (!outcome)
        return std::nullopt;
    return std::move(outcome.value());
}

// Free space is looked at again after this many bytes; without a known
// length at least this much room must stay for the next step.
constexpr qint64 kSpaceCheckStep = 4 * 1024 * 1024;

// Receives the body of a single-stream download straight into the target file,
// which is created at the first byte, unless the announced length is over the
// limit or does not fit on the volume. Past the limit, or when the volume runs
// short of what is still to come, the transfer ends with `error` set.
struct FileSink {
    QFile file;
    QString error;
    QString reason; // the failure in the user's words, when the sink ended it
    CURL *handle = nullptr;
    QString folder;              // holds the target; its volume is checked
    std::optional<qint64> limit; // most bytes written, nullopt: no cap
    qint64 written = 0;
    qint64 announced = -1;                // Content-Length of the answer, -1 when unknown
    std::optional<qint64> nextSpaceCheck; // nullopt before the first byte

    static size_t write(char *data, size_t size, size_t count, void *self) noexcept {
        auto *sink = static_cast<FileSink *>(self);
        const qint64 length = static_cast<qint64>(size * count);
        try {
            if (!sink->nextSpaceCheck && !sink->beforeFirstByte())
                return 0;
            if (sink->limit && length > *sink->limit - sink->written) {
                sink->error = QStringLiteral("文件超过%1字节的上限").arg(*sink->limit);
                sink->reason = downloadReason::tooLarge();
                return 0;
            }
            if (sink->written >= *sink->nextSpaceCheck) {
                if (!sink->roomLeft())
                    return 0;
                sink->nextSpaceCheck = sink->written + kSpaceCheckStep;
            }
            if (!sink->open())
                return 0;
            if (sink->file.write(data, length) != length) {
                sink->error = sink->file.errorString();
                sink->reason = sink->file.error() == QFileDevice::ResourceError
                                   ? downloadReason::diskFull()
                                   : downloadReason::notWritable();
                return 0;
            }
            sink->written += length;
            return size * count;
        } catch (...) {
            return 0;
        }
    }
    bool open() {
        if (file.isOpen())
            return true;
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            return true;
        error = file.errorString();
        reason = downloadReason::notWritable();
        return false;
    }

private:
    bool beforeFirstByte() {
        nextSpaceCheck = 0;
        curl_off_t length = -1;
        if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
            announced = length;
        // A decoded body may be longer than the length on the wire, so only
        // the write itself can tell for an encoded one.
        if (limit && announced > *limit && !encoded()) {
            error = QStringLiteral("文件大小%1字节超过%2字节的上限").arg(announced).arg(*limit);
            reason = downloadReason::tooLarge();
            return false;
        }
        return true;
    }
    bool encoded() const {
        curl_header *header = nullptr;
        if (curl_easy_header(handle, "Content-Encoding", 0, CURLH_HEADER, -1, &header) != CURLHE_OK)
            return false;
        return qstricmp(header->value, "identity") != 0;
    }
    // The volume must hold what is still announced, or one more step.
    bool roomLeft() {
        const std::optional<long long> free = platform::freeDiskSpace(folder.toStdString());
        const qint64 needed = announced >= 0 ? std::max<qint64>(announced - written, 0) : kSpaceCheckStep;
        if (!free || *free >= needed)
            return true;
        error = written == 0 && announced >= 0
                    ? QStringLiteral("%1所在磁盘的可用空间只有%2字节，放不下%3字节的文件")
                          .arg(folder, QString::number(*free), QString::number(announced))
                    : QStringLiteral("%1所在磁盘的可用空间只剩%2字节，下载已停止")
                          .arg(folder, QString::number(*free));
        reason = downloadReason::diskFull();
        return false;
    }
};

// No byte for this long ends a single-stream download as failed.
constexpr long kStallSeconds = 60;

} // namespace

QString Response::header(const QString &name) const {
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return QString();
}

QString Response::text() const {
    return QString::fromUtf8(body);
}

nlohmann::ordered_json Response::json() const {
    // A server may lead with a byte-order mark; the nesting limit holds all the same.
    return json::parse(body.startsWith("\xEF\xBB\xBF") ? body.mid(3) : body);
}

bool Web::isUrl(const QString &url) {
    return url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://"));
}

QString Web::joinUrl(const QStringList &parts) {
    std::optional<link::Parts> result;
    for (const QString &part : parts) {
        if (part.isEmpty())
            continue;
        const std::optional<link::Parts> reference = link::parse(part);
        if (!reference) {
            // Going on without the part would give a different link, not a shorter one.
            log.error(QStringLiteral("拼接链接失败，%1不是有效的链接！").arg(part));
            return QString();
        }
        // The first part is the base as written.
        result = result ? link::resolve(*result, *reference) : *reference;
    }
    return result ? link::compose(*result) : QString();
}

QString Web::getFileNameFromUrl(const QString &url) {
    const QString path = link::split(url).path;
    const qsizetype slash = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    QString name = path.mid(slash + 1);
    const int semicolon = name.indexOf(';');
    if (semicolon >= 0)
        name.truncate(semicolon);
    return name;
}

std::optional<Response> Web::getUrl(const QString &url, const std::optional<HeaderMap> &header,
                                    Timeout timeout, int times, qint64 bodyLimit) {
    return valueOf(request(QStringLiteral("Get"), url, nullptr, header, timeout, times, bodyLimit));
}

Outcome<Response> getUrlOutcome(const QString &url, const std::optional<HeaderMap> &header, Timeout timeout,
                                int times, qint64 bodyLimit) {
    return request(QStringLiteral("Get"), url, nullptr, header, timeout, times, bodyLimit);
}

std::optional<Response> Web::postUrl(const QString &url, const nlohmann::ordered_json &json,
                                     const std::optional<HeaderMap> &header, Timeout timeout, int times,
                                     qint64 bodyLimit) {
    const QByteArray body =
        QByteArray::fromStdString(json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    return valueOf(request(QStringLiteral("Post"), url, &body, header, timeout, times, bodyLimit));
}

std::optional<QString> Web::singleDownload(const QString &url, const QString &path, bool exist, bool force,
                                           const std::optional<HeaderMap> &header,
                                           std::optional<qint64> sizeLimit) {
    Outcome<QString> outcome = singleDownloadOutcome(url, path, exist, force, header, sizeLimit);
    if (!outcome)
        return std::nullopt;
    return outcome.value();
}

Outcome<QString> singleDownloadOutcome(const QString &url, const QString &path, bool exist, bool force,
                                       const std::optional<HeaderMap> &header,
                                       std::optional<qint64> sizeLimit) {
    if (!File::existPath(path)) {
        const QString parent = File::splitPath(path, 3).value_or(QString());
        if (!parent.isEmpty())
            File::createDir(parent);
    }
    QString target = path;
    QString reason = downloadReason::failed();
    try {
        if (File::isDir(path)) {
            const QString name = Web::getFileNameFromUrl(url);
            if (!http::isPlainFileName(name)) {
                reason = downloadReason::noFileName();
                throw Error(QStringLiteral("链接中没有可用的文件名"));
            }
            target = File::joinPath(path, name);
        }
        if (File::isFile(target) && !exist) {
            log.warning(QStringLiteral("由于文件%1已存在，自动跳过单线程下载！").arg(target));
            return Outcome<QString>::failure(downloadReason::exists());
        }
        if (exist && !force)
            target = File::addRepeatSuffix(target);
        log.info(QStringLiteral("正在单线程下载文件%1到%2！").arg(url, target));

        Easy easy;
        FileSink sink;
        sink.file.setFileName(target);
        sink.handle = easy.handle();
        sink.folder = QFileInfo(target).absolutePath();
        sink.limit = sizeLimit;
        easy.setUrl(http::withScheme(url));
        easy.setHeader(header);
        easy.setTimeout(kStallSeconds, kStallSeconds);
        // An error status is a failed download, not a file.
        curl_easy_setopt(easy.handle(), CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(easy.handle(), CURLOPT_BUFFERSIZE, 512L * 1024);
        curl_easy_setopt(easy.handle(), CURLOPT_WRITEFUNCTION, &FileSink::write);
        curl_easy_setopt(easy.handle(), CURLOPT_WRITEDATA, &sink);
        auto failure = easy.perform();
        if (!failure && !sink.open())
            failure = sink.error; // an empty body still gives an empty file
        if (failure && !sink.error.isEmpty())
            failure = sink.error;
        if (failure) {
            // A cut-off file under the final name would pass for a finished one.
            if (sink.file.isOpen()) {
                sink.file.close();
                sink.file.remove();
            }
            const int status = easy.status();
            if (!sink.reason.isEmpty())
                reason = sink.reason;
            else if (status >= 400)
                reason = downloadReason::status(status);
            else if (status == 0)
                reason = downloadReason::unreachable();
            else
                reason = downloadReason::interrupted();
            throw Error(*failure);
        }
        sink.file.close();
        log.info(QStringLiteral("已将文件%1单线程下载到到%2！").arg(url, target));
        return target;
    } catch (const std::exception &e) {
        log.error(QStringLiteral("单线程下载文件%1到%2失败，报错信息：%3！")
                      .arg(url, target, QString::fromUtf8(e.what())));
        return Outcome<QString>::failure(reason);
    }
}

} // namespace molvi

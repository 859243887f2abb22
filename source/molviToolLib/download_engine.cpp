#include "molviToolLib/download_engine.h"

#include "molviToolLib/download_name.h"
#include "molviToolLib/download_writer.h"
#include "molviToolLib/http_common.h"
#include "molviToolLib/json.h"
#include "molviToolLib/log.h"
#include "platform/disk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <curl/curl.h>

#ifndef _WIN32 // curl.h brings Winsock on Windows
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace molvi {

namespace {

using Clock = std::chrono::steady_clock;

// Connections one mission opens at most.
constexpr int kConnectionsPerMission = 16;
// Smallest range a file is first cut into.
constexpr qint64 kMinSegment = 1 << 20;
// The least a split leaves on either side, so that near the end a connection
// that is done still takes over part of the slowest range.
constexpr qint64 kMinSplit = 256 * 1024;
// Tries of one range after the first, with a back-off growing by this step.
constexpr int kMaxRetries = 4;
// A try of a range that brought at least this much counts as progress and
// gives the range its tries afresh, so a server that cuts every connection
// after a while still gets the whole file.
constexpr qint64 kProgressStep = 64 * 1024;
constexpr int kBackoffStepMs = 200;
// After the quick tries, a server that has sent data before is waited for:
// tries at growing intervals up to this one, for the engine's patience.
constexpr int kFirstLongDelayMs = 1000;
constexpr int kMaxLongDelayMs = 15000;
constexpr int kDefaultPatienceMs = 60000;
// A running ranged transfer records what of its file is done this often, so
// a crash or a lost connection costs at most this much work.
constexpr auto kControlEvery = std::chrono::seconds(2);
// Socket reads; libcurl hands the body on in pieces of at most 16 KiB whatever
// this says. Smaller reads measured slower, larger ones only cost memory.
constexpr long kBufferSize = 384 * 1024;
// Each connection gathers what it receives and hands it to the writer in
// pieces, since the kernel charges most for small writes. The pieces of all
// open connections share this budget (which, with the receive buffers, keeps
// one large download under 40 MB), each between the two bounds.
constexpr qint64 kGatherBudget = 6 << 20;
constexpr qint64 kMinPiece = 256 * 1024;

struct Transfer;

struct Segment {
    qint64 start = 0;
    qint64 end = -1; // exclusive; -1 while unknown
    qint64 pos = 0;  // next byte to write
    int failures = 0;
    Clock::time_point notBefore{};
    struct Connection *connection = nullptr;
    // A second connection racing the first for the last bytes; whichever brings a byte first gives it.
    struct Connection *rival = nullptr;
    bool done() const { return end >= 0 && pos >= end; }
    qint64 remaining() const { return end < 0 ? -1 : end - pos; }
};

// What a refused response asks the engine to do.
// Fresh: the file a resume continues has changed on the server; start from zero.
enum class Refusal { None, Retry, Restart, Fatal, Fresh };

struct Connection {
    Transfer *transfer = nullptr;
    Segment *segment = nullptr;
    CURL *easy = nullptr;
    curl_slist *headers = nullptr;
    QByteArray url;
    bool probe = false;
    qint64 askedStart = 0;
    qint64 askedEnd = -1; // exclusive end of the asked range; the segment's end may shrink later
    qint64 next = 0;      // file offset of the next body byte of this answer
    qint64 accepted = 0;  // bytes of this answer the range took (a rival may have brought the others)
    bool checked = false;
    bool reachedEnd = false;
    Refusal refusal = Refusal::None;
    QString failure;
    QString reason; // the failure in the user's words
    char error[CURL_ERROR_SIZE] = {};
    // Headers of the final response (redirects' are dropped).
    QByteArray contentRange, etag, lastModified, contentEncoding, disposition;
    qint64 contentLength = -1;
    // Received bytes not yet handed to the writer.
    DownloadPiece piece;
};

struct Transfer {
    std::shared_ptr<DownloadMission> mission;
    QByteArray url;    // after the first response's redirects
    bool split = true; // ranges may be asked for
    bool ranged = false;
    bool probing = true;
    qint64 total = -1;
    std::shared_ptr<WriteTarget> target;
    DownloadWriter *writer = nullptr;
    const int *open = nullptr; // the engine's open connections, which share the gather budget
    QByteArray etag, lastModified;
    int restarts = 0;
    std::vector<std::unique_ptr<Segment>> segments;
    std::set<Connection *> connections;
    // Continues a file from its control file: the first answer must confirm it.
    bool resuming = false;
    // Body bytes came from this server once, so an outage is waited out.
    bool answered = false;
    bool inOutage = false;
    qint64 best = 0; // most bytes held at one time
    Clock::time_point outageSince{};
    int longRetries = 0;
    Clock::time_point nextControl{};
    QString reason; // of the last failure
};

struct Ending {
    std::shared_ptr<DownloadMission> mission;
    MissionResult result;
    QString info;
    bool keep = false; // the partial file and its control file stay
};

// "1.5 GB", "300 MB", "12 KB", "100 B".
QString sizeText(qint64 bytes) {
    static const char *const units[] = {"B", "KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    while (unit < 4 && value >= 1024) {
        value /= 1024;
        ++unit;
    }
    return QString::number(value, 'f', unit >= 3 ? 1 : 0) + ' ' + QLatin1String(units[unit]);
}

// A transfer failure in the user's words.
QString reasonFor(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("无法连接服务器");
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("找不到服务器");
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("连接超时");
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_CACERT_BADFILE:
        return QStringLiteral("服务器证书无效");
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("无法建立安全连接");
    case CURLE_TOO_MANY_REDIRECTS:
        return QStringLiteral("重定向次数过多");
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return QStringLiteral("链接无效");
    default:
        return QStringLiteral("连接中断");
    }
}

// A write failure in the user's words.
QString writeReason(const QString &error) {
    if (error.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
        return QStringLiteral("磁盘空间不足");
    return QStringLiteral("无法写入文件");
}

// Set by setRetryPatience; -1: the environment's value or the default.
std::atomic<int> g_patienceMs{-1};

int patienceMs() {
    if (const int set = g_patienceMs.load(); set >= 0)
        return set;
    static const int fromEnvironment = [] {
        bool ok = false;
        const int ms = qEnvironmentVariableIntValue("MOLVI_DOWNLOAD_PATIENCE_MS", &ok);
        return ok && ms >= 0 ? ms : kDefaultPatienceMs;
    }();
    return fromEnvironment;
}

bool parseContentRange(const QByteArray &value, qint64 &first, qint64 &last, qint64 &total) {
    // "bytes a-b/N"
    const QByteArray text = value.trimmed();
    if (!text.startsWith("bytes "))
        return false;
    const QByteArray bounds = text.mid(6).trimmed();
    const int dash = bounds.indexOf('-'), slash = bounds.indexOf('/');
    if (dash <= 0 || slash <= dash)
        return false;
    bool ok1 = false, ok2 = false, ok3 = false;
    first = bounds.left(dash).toLongLong(&ok1);
    last = bounds.mid(dash + 1, slash - dash - 1).toLongLong(&ok2);
    total = bounds.mid(slash + 1).toLongLong(&ok3);
    return ok1 && ok2 && ok3 && first >= 0 && last >= first && total > last;
}

bool retryableStatus(long status) {
    return status >= 500 || status == 408 || status == 429;
}

// Failures that another try cannot mend.
bool hopeless(CURLcode code) {
    switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_TOO_MANY_REDIRECTS:
        return true;
    default:
        return false;
    }
}

} // namespace

struct DownloadEngine::Impl {
    enum class Kind { Add, Cancel, Close };
    struct Command {
        Kind kind;
        std::shared_ptr<DownloadMission> mission;
    };

    // Shared with other threads, under `mutex`.
    std::mutex mutex;
    std::deque<Command> commands;
    bool started = false;
    CURLM *multi = nullptr;
    std::atomic<int> inFlight{0};
    // Sockets the engine's connections hold open, and the most at one time since
    // the last reset; written by the engine thread only.
    std::atomic<int> sockets{0};
    std::atomic<int> mostSockets{0};

    std::mutex endMutex;
    std::condition_variable endReady;
    std::deque<Ending> endings;

    // A failed write wakes the transfer loop, which then ends the mission.
    DownloadWriter writer{[this] { curl_multi_wakeup(multi); }};

    // Engine thread only.
    std::list<std::unique_ptr<Transfer>> transfers;
    int open = 0;

    void post(Command command) {
        std::lock_guard lock(mutex);
        if (!started)
            return; // nothing was ever added, so there is nothing to act on
        commands.push_back(std::move(command));
        curl_multi_wakeup(multi);
    }

    void startThreads() {
        http::initClient();
        multi = curl_multi_init();
        curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, static_cast<long>(kMaxConnections));
        std::thread([this] { run(); }).detach();
        std::thread([this] { finish(); }).detach();
        writer.start();
        started = true;
    }

    // ---- the end-step thread ----
    void finish() {
        for (;;) {
            Ending ending;
            {
                std::unique_lock lock(endMutex);
                endReady.wait(lock, [this] { return !endings.empty(); });
                ending = std::move(endings.front());
                endings.pop_front();
            }
            try {
                // A partial file is of use only to a resume.
                if (ending.result != MissionResult::Success && !ending.keep)
                    ending.mission->deleteFile();
                ending.mission->m_kept.store(ending.keep);
                ending.mission->_set_done(ending.result, ending.info);
            } catch (...) {
                ending.mission->setState(MissionResult::Failed, QStringLiteral("下载失败"));
            }
            --inFlight;
        }
    }

    // ---- the transfer thread ----
    void run() {
        for (;;) {
            std::deque<Command> pending;
            {
                std::lock_guard lock(mutex);
                pending.swap(commands);
            }
            for (Command &command : pending)
                handle(command);
            endFailedWrites();
            saveControls();
            schedule();
            int running = 0;
            curl_multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg *message = curl_multi_info_read(multi, &left)) {
                if (message->msg != CURLMSG_DONE)
                    continue;
                Connection *connection = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &connection);
                if (connection)
                    finished(connection, message->data.result);
            }
            const int wait = schedule();
            curl_multi_poll(multi, nullptr, 0, wait, nullptr);
        }
    }

    void handle(Command &command) {
        switch (command.kind) {
        case Kind::Add:
            begin(std::move(command.mission));
            return;
        case Kind::Cancel:
            if (Transfer *t = find(command.mission.get()))
                end(t, MissionResult::Canceled, QStringLiteral("已取消"));
            return;
        case Kind::Close:
            if (Transfer *t = find(command.mission.get()))
                interrupt(t);
            return;
        }
    }

    // Every running ranged transfer records its progress now and then.
    void saveControls() {
        const auto now = Clock::now();
        for (auto &transfer : transfers) {
            Transfer *t = transfer.get();
            if (t->probing || now < t->nextControl)
                continue;
            t->nextControl = now + kControlEvery;
            saveControl(t);
        }
    }

    // Missions whose file the writer could not write end here.
    void endFailedWrites() {
        for (auto it = transfers.begin(); it != transfers.end();) {
            Transfer *t = (it++)->get();
            if (t->target->failed.load()) {
                t->reason = writeReason(t->target->error);
                end(t, MissionResult::Failed, t->target->error);
            }
        }
    }

    Transfer *find(DownloadMission *mission) {
        for (auto &t : transfers) {
            if (t->mission.get() == mission)
                return t.get();
        }
        return nullptr;
    }

    void begin(std::shared_ptr<DownloadMission> mission) {
        auto transfer = std::make_unique<Transfer>();
        Transfer *t = transfer.get();
        t->mission = std::move(mission);
        const MissionRequest &request = t->mission->request();
        t->url = http::withScheme(request.url).toUtf8();
        t->split = request.split;
        t->target = std::make_shared<WriteTarget>();
        t->target->file = &t->mission->m_file;
        t->target->path = t->mission->filePath();
        t->target->owner = t->mission;
        t->writer = &writer;
        t->open = &open;
        transfers.push_back(std::move(transfer));
        if (t->mission->isCanceled()) {
            end(t, MissionResult::Canceled, QStringLiteral("已取消"));
            return;
        }
        QDir().mkpath(request.folder);
        const bool resumed = request.resume && loadControl(t);
        if (!resumed)
            QFile::remove(t->mission->controlPath());
        if (!t->mission->m_file.open(t->mission->filePath(), resumed)) {
            t->reason = writeReason(t->mission->m_file.error());
            end(t, MissionResult::Failed, t->mission->m_file.error());
            return;
        }
        if (!resumed)
            resetToProbe(t);
        else
            endIfComplete(t);
    }

    void resetToProbe(Transfer *t) {
        t->segments.clear();
        t->segments.push_back(std::make_unique<Segment>());
        t->probing = true;
        t->ranged = false;
        t->total = -1;
        t->mission->m_received = 0;
        t->mission->m_expected = 0;
    }

    // Starts connections for the ranges that wait, as far as the limits allow;
    // returns how long the loop may sleep.
    //
    // The connections are shared fairly: every transfer that wants one may hold
    // an equal share of them (at least one), handed out one at a time in turn;
    // a transfer that holds none while all are taken gets one from the
    // transfer that holds the most, whose range waits to resume.
    int schedule() {
        const auto now = Clock::now();
        auto wait = std::chrono::milliseconds(1000);
        // The first range of each transfer that may connect now.
        auto ready = [&](Transfer *t) -> Segment * {
            if (t->mission->isCanceled() || (t->probing && !t->connections.empty()))
                return nullptr;
            for (auto &segment : t->segments) {
                Segment *s = segment.get();
                if (s->connection || s->done())
                    continue;
                if (s->notBefore > now) {
                    wait = std::min(
                        wait, std::chrono::duration_cast<std::chrono::milliseconds>(s->notBefore - now));
                    continue;
                }
                return s;
            }
            return nullptr;
        };
        int wanting = 0;
        for (auto &transfer : transfers) {
            Transfer *t = transfer.get();
            if (!t->mission->isCanceled() && (!t->connections.empty() || ready(t)))
                ++wanting;
        }
        const int share = std::clamp(kMaxConnections / std::max(1, wanting), 1, kConnectionsPerMission);
        for (bool more = true; more;) {
            more = false;
            for (auto &transfer : transfers) {
                Transfer *t = transfer.get();
                if (static_cast<int>(t->connections.size()) >= share)
                    continue;
                Segment *s = ready(t);
                if (!s)
                    continue;
                if (open >= kMaxConnections && (!t->connections.empty() || !yieldConnection(t, share)))
                    continue;
                connect(t, s);
                more = true;
            }
        }
        return static_cast<int>(std::max<long long>(1, wait.count()));
    }

    // Closes one ranged connection of the transfer that holds the most beyond
    // its share, so that `starving` can start; false when none can give one.
    bool yieldConnection(const Transfer *starving, int share) {
        Transfer *richest = nullptr;
        for (auto &transfer : transfers) {
            Transfer *t = transfer.get();
            if (t != starving && t->ranged && !t->probing &&
                static_cast<int>(t->connections.size()) > share &&
                (!richest || t->connections.size() > richest->connections.size()))
                richest = t;
        }
        if (!richest)
            return false;
        Connection *victim = nullptr;
        for (Connection *c : richest->connections) {
            if (!victim || c->segment->remaining() > victim->segment->remaining())
                victim = c;
        }
        drop(victim); // its range resumes from where it stopped
        return true;
    }

    // Opens a connection for the range; a rival joins the one it already has.
    void connect(Transfer *t, Segment *s, bool rival = false) {
        const MissionRequest &request = t->mission->request();
        auto *c = new Connection;
        c->transfer = t;
        c->segment = s;
        c->probe = t->probing;
        c->url = t->url;
        c->askedStart = c->next = s->pos;
        c->easy = curl_easy_init();
        if (!c->easy) {
            delete c;
            if (!rival)
                s->notBefore = Clock::now() + std::chrono::seconds(1);
            return;
        }
        CURL *e = c->easy;
        curl_easy_setopt(e, CURLOPT_PRIVATE, c);
        curl_easy_setopt(e, CURLOPT_URL, c->url.constData());
        http::useSystemSettings(e, c->url);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, c->error);
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, 30L);
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, request.verifyCertificate ? 1L : 0L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, request.verifyCertificate ? 2L : 0L);
        const long seconds = std::max(1L, static_cast<long>(request.timeout + 0.999));
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, seconds);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, seconds);
        curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kBufferSize);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::onData);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, c);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, c);
        curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &Impl::onOpenSocket);
        curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, this);
        curl_easy_setopt(e, CURLOPT_CLOSESOCKETFUNCTION, &Impl::onCloseSocket);
        curl_easy_setopt(e, CURLOPT_CLOSESOCKETDATA, this);
        if (request.header) {
            for (const QByteArray &line : http::headerLines(*request.header)) {
                if (!line.toLower().startsWith("range:") && !line.toLower().startsWith("if-range:"))
                    c->headers = curl_slist_append(c->headers, line.constData());
            }
        }
        if (c->probe && !t->resuming) {
            if (t->split)
                c->headers = curl_slist_append(c->headers, "Range: bytes=0-");
        } else if (t->ranged) {
            c->askedEnd = s->end;
            const QByteArray range =
                "Range: bytes=" + QByteArray::number(s->pos) + '-' + QByteArray::number(s->end - 1);
            c->headers = curl_slist_append(c->headers, range.constData());
            const QByteArray &validator = t->etag.isEmpty() ? t->lastModified : t->etag;
            if (!validator.isEmpty())
                c->headers = curl_slist_append(c->headers, QByteArray("If-Range: " + validator).constData());
        }
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, c->headers);
        (rival ? s->rival : s->connection) = c;
        t->connections.insert(c);
        ++open;
        curl_multi_add_handle(multi, e);
    }

    // Removes a connection after handing on what it gathered; its range keeps
    // its rival, or waits for the next connection.
    void drop(Connection *c) {
        flush(c);
        curl_multi_remove_handle(multi, c->easy);
        curl_easy_cleanup(c->easy);
        curl_slist_free_all(c->headers);
        if (Segment *s = c->segment) {
            if (s->rival == c) {
                s->rival = nullptr;
            } else {
                s->connection = s->rival;
                s->rival = nullptr;
            }
        }
        c->transfer->connections.erase(c);
        --open;
        delete c;
    }

    // libcurl 7.88 closes a socket whose connect was abandoned without the
    // close callback, so each socket is remembered with its identity and one
    // that has silently gone is forgotten at the next open.
    struct OpenSocket {
        curl_socket_t fd;
        quint64 identity;
    };
    std::vector<OpenSocket> openSockets; // engine thread only

    static quint64 socketIdentity(curl_socket_t fd) {
#ifdef _WIN32
        return static_cast<quint64>(fd);
#else
        struct stat st {};
        return ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode) ? static_cast<quint64>(st.st_ino) : 0;
#endif
    }

    static curl_socket_t onOpenSocket(void *self, curlsocktype, curl_sockaddr *address) {
        auto *impl = static_cast<Impl *>(self);
        const curl_socket_t fd = ::socket(address->family, address->socktype, address->protocol);
        if (fd == CURL_SOCKET_BAD)
            return fd;
        auto &open = impl->openSockets;
        open.erase(std::remove_if(open.begin(), open.end(),
                                  [](const OpenSocket &s) { return socketIdentity(s.fd) != s.identity; }),
                   open.end());
        open.push_back({fd, socketIdentity(fd)});
        const int now = static_cast<int>(open.size());
        impl->sockets.store(now);
        if (now > impl->mostSockets.load())
            impl->mostSockets.store(now);
        return fd;
    }

    static int onCloseSocket(void *self, curl_socket_t fd) {
        auto *impl = static_cast<Impl *>(self);
        auto &open = impl->openSockets;
        open.erase(std::remove_if(open.begin(), open.end(), [fd](const OpenSocket &s) { return s.fd == fd; }),
                   open.end());
        impl->sockets.store(static_cast<int>(open.size()));
#ifdef _WIN32
        return ::closesocket(fd);
#else
        return ::close(fd);
#endif
    }

    static size_t onHeader(char *data, size_t size, size_t count, void *self) {
        auto *c = static_cast<Connection *>(self);
        const QByteArray line = QByteArray(data, static_cast<int>(size * count)).trimmed();
        if (line.startsWith("HTTP/")) {
            c->contentRange.clear();
            c->etag.clear();
            c->lastModified.clear();
            c->contentEncoding.clear();
            c->disposition.clear();
            c->contentLength = -1;
            return size * count;
        }
        const int colon = line.indexOf(':');
        if (colon <= 0)
            return size * count;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-range")
            c->contentRange = value;
        else if (name == "etag")
            c->etag = value;
        else if (name == "last-modified")
            c->lastModified = value;
        else if (name == "content-encoding")
            c->contentEncoding = value.toLower();
        else if (name == "content-disposition")
            c->disposition = value;
        else if (name == "content-length") {
            bool ok = false;
            const qint64 length = value.toLongLong(&ok);
            c->contentLength = ok ? length : -1;
        }
        return size * count;
    }

    static size_t onData(char *data, size_t size, size_t count, void *self) {
        auto *c = static_cast<Connection *>(self);
        const qint64 length = static_cast<qint64>(size * count);
        if (!c->checked) {
            c->checked = true;
            accept(c);
        }
        Transfer *t = c->transfer;
        if (c->refusal != Refusal::None || t->mission->isCanceled() || t->target->failed.load())
            return 0;
        Segment *s = c->segment;
        // The range takes the bytes it does not have yet; with a rival some may have come already.
        const qint64 from = c->next, to = from + length;
        c->next = to;
        const qint64 first = std::max(from, s->pos);
        const qint64 last = s->end < 0 ? to : std::min(to, s->end);
        if (last > first) {
            gather(c, data + (first - from), first, last - first);
            c->accepted += last - first;
            s->pos = last;
            t->mission->m_received += last - first;
            // Only bytes never had before end an outage: one stream that
            // starts over and is cut again makes no progress.
            if (t->mission->m_received > t->best) {
                t->best = t->mission->m_received;
                t->answered = true;
                if (t->inOutage) {
                    t->inOutage = false;
                    t->longRetries = 0;
                    t->mission->m_retrying.store(false);
                }
            }
        } else if (s->done()) {
            c->reachedEnd = true; // its rival brought the rest
            return 0;
        }
        if (s->end >= 0 && to > s->end) {
            // The range ends here (it was split off); the rest belongs to another connection.
            c->reachedEnd = true;
            return 0;
        }
        return size * count;
    }

    // The bytes at `offset` onwards join the connection's piece; a full piece goes to the writer.
    static void gather(Connection *c, const char *data, qint64 offset, qint64 length) {
        DownloadPiece &piece = c->piece;
        if (piece.size > 0 && piece.offset + piece.size != offset)
            flush(c); // a rival filled the gap between
        const qint64 limit = std::clamp<qint64>(kGatherBudget / std::max(1, *c->transfer->open), kMinPiece,
                                                DownloadWriter::kPieceCapacity);
        while (length > 0) {
            if (!piece.data)
                piece = c->transfer->writer->take();
            if (piece.size == 0)
                piece.offset = offset;
            const qint64 n = std::min(length, std::max<qint64>(0, limit - piece.size));
            std::memcpy(piece.data.get() + piece.size, data, static_cast<size_t>(n));
            piece.size += n;
            data += n;
            offset += n;
            length -= n;
            if (piece.size >= limit)
                flush(c);
        }
    }

    // Hands what the connection has gathered to the writer.
    static void flush(Connection *c) {
        if (c->piece.size == 0)
            return;
        c->transfer->writer->write(c->transfer->target, std::move(c->piece));
        c->piece = DownloadPiece();
    }

    // A known length must fit on the volume; the space is then reserved, so
    // the disk cannot fill up half-way. False with the failure set when not.
    static bool makeRoom(Connection *c, qint64 total) {
        Transfer *t = c->transfer;
        const QString folder = t->mission->request().folder;
        const std::optional<long long> free = platform::freeDiskSpace(folder.toStdString());
        // What a resumed file already holds needs no new room.
        qint64 need = total;
        for (const auto &s : t->segments)
            need -= s->pos - s->start;
        if (free && *free < need) {
            c->refusal = Refusal::Fatal;
            c->failure = QStringLiteral("%1所在磁盘的可用空间只有%2字节，放不下%3字节的文件")
                             .arg(folder, QString::number(*free), QString::number(need));
            c->reason = QStringLiteral("磁盘空间不足：需要%1，可用%2").arg(sizeText(need), sizeText(*free));
            return false;
        }
        t->writer->reserve(t->target, total);
        return true;
    }

    // Checks the final response before its body is written.
    static void accept(Connection *c) {
        Transfer *t = c->transfer;
        Segment *s = c->segment;
        long status = 0;
        curl_easy_getinfo(c->easy, CURLINFO_RESPONSE_CODE, &status);
        if (status == 416 && c->probe) {
            // An empty file has no byte 0 to range over; a resumed one has shrunk.
            c->refusal = t->resuming ? Refusal::Fresh : Refusal::Restart;
            c->failure = QStringLiteral("HTTP 416");
            return;
        }
        if (status < 200 || status >= 300) {
            c->refusal =
                retryableStatus(status) ? Refusal::Retry : (c->probe ? Refusal::Fatal : Refusal::Restart);
            c->failure = QStringLiteral("HTTP %1").arg(status);
            c->reason = QStringLiteral("服务器返回%1").arg(status);
            return;
        }
        const bool encoded = !c->contentEncoding.isEmpty() && c->contentEncoding != "identity";
        qint64 first = 0, last = 0, total = 0;
        const bool hasRange = status == 206 && parseContentRange(c->contentRange, first, last, total);
        if (c->probe && !c->disposition.isEmpty())
            t->mission->setServerName(download::nameFromDisposition(c->disposition));
        if (c->probe && t->mission->request().needsName &&
            download::safeFileName(t->mission->serverName()).isEmpty()) {
            c->refusal = Refusal::Fatal;
            c->failure = QStringLiteral("链接和服务器都没有给出文件名");
            c->reason = QStringLiteral("链接中没有文件名");
            return;
        }
        if (c->probe && t->resuming) {
            // The same file of the same size, exactly the asked range: go on from there.
            const bool same = hasRange && first == c->askedStart && last < c->askedEnd && total == t->total &&
                              !encoded && (t->etag.isEmpty() || c->etag == t->etag) &&
                              (!t->etag.isEmpty() || c->lastModified == t->lastModified);
            if (!same) {
                c->refusal = Refusal::Fresh;
                c->failure = QStringLiteral("服务器上的文件已变化");
                return;
            }
            t->probing = false;
            t->resuming = false;
            if (makeRoom(c, total))
                planGaps(t);
            return;
        }
        if (c->probe) {
            char *url = nullptr;
            curl_easy_getinfo(c->easy, CURLINFO_EFFECTIVE_URL, &url);
            if (url)
                t->url = url;
            t->probing = false;
            if (status == 206) {
                if (!hasRange || first != 0 || encoded) {
                    c->refusal = Refusal::Restart;
                    c->failure = QStringLiteral("服务器返回的范围无效");
                    return;
                }
                t->ranged = true;
                t->total = total;
                t->mission->m_expected = total;
                if (!c->etag.startsWith("W/"))
                    t->etag = c->etag;
                t->lastModified = c->lastModified;
                if (makeRoom(c, total))
                    plan(t);
                return;
            }
            // One stream: the whole body as it comes.
            t->ranged = false;
            // An encoding nobody asked for is kept as sent, so the announced length holds.
            t->total = c->contentLength;
            s->end = t->total;
            t->mission->m_expected = std::max<qint64>(0, t->total);
            if (t->total > 0)
                makeRoom(c, t->total);
            return;
        }
        // A later range: exactly what was asked, of the same file.
        const bool sameFile =
            (t->etag.isEmpty() || c->etag == t->etag) &&
            (!t->etag.isEmpty() || t->lastModified.isEmpty() || c->lastModified == t->lastModified);
        if (!hasRange || first != c->askedStart || last >= c->askedEnd || total != t->total || !sameFile ||
            encoded) {
            c->refusal = Refusal::Restart;
            c->failure = status == 206 ? QStringLiteral("服务器返回的范围与请求不符")
                                       : QStringLiteral("服务器忽略了范围请求");
        }
    }

    // Cuts a ranged file into its first segments; the probe keeps the first.
    static void plan(Transfer *t) {
        const qint64 total = t->total;
        const int parts =
            static_cast<int>(std::clamp<qint64>(total / kMinSegment, 1, kConnectionsPerMission));
        Segment *first = t->segments.front().get();
        first->end = total / parts;
        for (int i = 1; i < parts; ++i) {
            auto s = std::make_unique<Segment>();
            s->start = s->pos = total * i / parts;
            s->end = total * (i + 1) / parts;
            t->segments.push_back(std::move(s));
        }
    }

    // Cuts the missing ranges of a resumed file so that they use as many
    // connections as a new file would.
    static void planGaps(Transfer *t) {
        while (static_cast<int>(t->segments.size()) < kConnectionsPerMission * 2) {
            Segment *largest = nullptr;
            for (const auto &s : t->segments) {
                if (!s->done() && (!largest || s->remaining() > largest->remaining()))
                    largest = s.get();
            }
            int waiting = 0;
            for (const auto &s : t->segments)
                waiting += s->done() ? 0 : 1;
            if (!largest || largest->remaining() < 2 * kMinSegment || waiting >= kConnectionsPerMission)
                return;
            auto piece = std::make_unique<Segment>();
            piece->start = piece->pos = largest->pos + largest->remaining() / 2;
            piece->end = largest->end;
            largest->end = piece->start;
            t->segments.push_back(std::move(piece));
        }
    }

    // A connection that has nothing left takes half of the largest remaining
    // range; when every range is too small to cut, it races the largest.
    void split(Transfer *t) {
        for (const auto &s : t->segments) {
            if (!s->connection && !s->done())
                return; // a waiting range gets the connection first
        }
        Segment *largest = nullptr;
        for (const auto &s : t->segments) {
            if (s->connection && !s->rival && (!largest || s->remaining() > largest->remaining()))
                largest = s.get();
        }
        if (!largest || largest->remaining() <= 0)
            return;
        if (largest->remaining() >= 2 * kMinSplit) {
            auto piece = std::make_unique<Segment>();
            piece->start = piece->pos = largest->pos + largest->remaining() / 2;
            piece->end = largest->end;
            largest->end = piece->start;
            t->segments.push_back(std::move(piece));
            return;
        }
        if (t->ranged && !othersWait(t) && open < kMaxConnections &&
            static_cast<int>(t->connections.size()) < kConnectionsPerMission)
            connect(t, largest, true);
    }

    // Whether another mission has a range waiting for a connection.
    bool othersWait(const Transfer *self) const {
        for (const auto &t : transfers) {
            if (t.get() == self || t->mission->isCanceled())
                continue;
            for (const auto &s : t->segments) {
                if (!s->connection && !s->done())
                    return true;
            }
        }
        return false;
    }

    void finished(Connection *c, CURLcode code) {
        Transfer *t = c->transfer;
        Segment *s = c->segment;
        if (code == CURLE_OK && !c->checked) {
            c->checked = true; // an empty body
            accept(c);
        }
        const Refusal refusal = c->refusal;
        QString failure = c->failure;
        QString reason = c->reason;
        // A range whose bytes are all in is done, however its connection ended
        // afterwards; nothing would ever ask for it again.
        const bool ok = code == CURLE_OK || c->reachedEnd || s->done();
        const bool progressed = c->accepted >= kProgressStep;
        if (refusal == Refusal::None && !ok) {
            failure = c->error[0] ? QString::fromUtf8(c->error) : QString::fromUtf8(curl_easy_strerror(code));
            reason = reasonFor(code);
        }
        // What arrived before any failure is good and kept.
        drop(c);
        if (t->mission->isCanceled())
            return; // the cancel command ends it
        if (t->target->failed.load()) {
            t->reason = writeReason(t->target->error);
            end(t, MissionResult::Failed, t->target->error);
            return;
        }
        if (refusal == Refusal::Fatal || (refusal == Refusal::None && !ok && hopeless(code))) {
            t->reason = reason;
            end(t, MissionResult::Failed, failure);
            return;
        }
        if (refusal == Refusal::Restart) {
            restart(t, failure);
            return;
        }
        if (refusal == Refusal::Fresh) {
            fresh(t);
            return;
        }
        if (refusal == Refusal::None && ok) {
            if (!t->ranged && s->end < 0) {
                s->end = s->pos; // no length announced: whatever arrived is the file
                t->mission->m_expected = 0;
            }
            if (s->done()) {
                // The loser of a race has nothing more to bring.
                if (s->connection)
                    drop(s->connection);
                if (!endIfComplete(t))
                    split(t);
                return;
            }
            failure = QStringLiteral("连接提前结束");
            reason = QStringLiteral("连接中断");
        }
        if (s->connection)
            return; // its rival goes on with the range
        // One stream starts again from the first byte, so only ranges keep their progress.
        if (progressed && t->ranged)
            s->failures = 0;
        retry(t, s, failure, reason);
    }

    void retry(Transfer *t, Segment *s, const QString &failure, const QString &reason) {
        t->reason = reason;
        if (++s->failures > kMaxRetries) {
            // A server that has answered before is waited for a while: it may
            // be restarting, or the network may be gone for a moment.
            const auto now = Clock::now();
            if (!t->answered) {
                end(t, MissionResult::Failed, failure);
                return;
            }
            if (!t->inOutage) {
                t->inOutage = true;
                t->outageSince = now;
                t->longRetries = 0;
                log.warning(QStringLiteral("下载%1时连接服务器失败，错误信息为%2，稍后重试！")
                                .arg(QString::fromUtf8(t->url), failure));
            }
            if (now - t->outageSince >= std::chrono::milliseconds(patienceMs())) {
                end(t, MissionResult::Failed, failure);
                return;
            }
            t->mission->m_retrying.store(true);
            const int delay = std::min(kMaxLongDelayMs, kFirstLongDelayMs << std::min(t->longRetries++, 4));
            if (!t->ranged) {
                writer.truncate(t->target, 0);
                resetToProbe(t);
                s = t->segments.front().get();
                s->failures = kMaxRetries + 1;
            }
            s->notBefore = now + std::chrono::milliseconds(delay);
            return;
        }
        log.debug(QStringLiteral("下载%1的第%2次尝试失败，错误信息为%3，正在重试中！")
                      .arg(QString::fromUtf8(t->url), QString::number(s->failures), failure));
        const int failures = s->failures;
        if (!t->ranged) {
            // One stream starts again from the first byte.
            writer.truncate(t->target, 0);
            resetToProbe(t);
            s = t->segments.front().get();
            s->failures = failures;
        }
        s->notBefore = Clock::now() + std::chrono::milliseconds(kBackoffStepMs * failures);
    }

    // Ends the transfer as a success when every range is in; true when it did.
    bool endIfComplete(Transfer *t) {
        if (t->probing ||
            !std::all_of(t->segments.begin(), t->segments.end(), [](const auto &x) { return x->done(); }))
            return false;
        end(t, MissionResult::Success, QStringLiteral("下载完成"));
        return true;
    }

    // Closes every connection; ranges resume where they stopped, one stream starts again.
    void interrupt(Transfer *t) {
        while (!t->connections.empty())
            drop(*t->connections.begin());
        // The last bytes may be in while their connection was still open.
        if (endIfComplete(t))
            return;
        if (!t->ranged) {
            writer.truncate(t->target, 0);
            resetToProbe(t);
        }
    }

    // The file a resume was to continue is not the server's any more: the
    // transfer starts again from the first byte, as a new one.
    void fresh(Transfer *t) {
        log.info(QStringLiteral("服务器上的文件%1已变化，将从头重新下载！").arg(QString::fromUtf8(t->url)));
        while (!t->connections.empty())
            drop(*t->connections.begin());
        writer.truncate(t->target, 0);
        const QString control = t->mission->controlPath();
        writer.then([control] { QFile::remove(control); });
        t->resuming = false;
        t->etag.clear();
        t->lastModified.clear();
        resetToProbe(t);
    }

    // The server broke its word on ranges, or the file changed: once, start over in one stream.
    void restart(Transfer *t, const QString &reason) {
        if (t->restarts++ > 0) {
            t->reason = QStringLiteral("服务器返回的数据有误");
            end(t, MissionResult::Failed, reason);
            return;
        }
        log.debug(QStringLiteral("下载%1时%2，改为单线程重新下载！").arg(QString::fromUtf8(t->url), reason));
        // Their bytes are queued before the file is emptied, never after.
        while (!t->connections.empty())
            drop(*t->connections.begin());
        writer.truncate(t->target, 0);
        t->split = false;
        t->etag.clear();
        t->lastModified.clear();
        resetToProbe(t);
    }

    // Whether the transfer's file can be continued later: ranges of a known
    // file, some of them in.
    static bool resumable(const Transfer *t) {
        if (!t->ranged || t->total <= 0 || (t->etag.isEmpty() && t->lastModified.isEmpty()))
            return false;
        return std::any_of(t->segments.begin(), t->segments.end(),
                           [](const auto &s) { return s->pos > s->start; });
    }

    // Records what of the file is done, once the writer has put it on disk:
    // the control file never claims bytes the file does not hold.
    void saveControl(Transfer *t) {
        if (!resumable(t))
            return;
        for (Connection *c : t->connections)
            flush(c);
        std::vector<std::pair<qint64, qint64>> done;
        for (const auto &s : t->segments) {
            if (s->pos > s->start)
                done.emplace_back(s->start, s->pos);
        }
        std::sort(done.begin(), done.end());
        Json ranges = Json::array();
        for (const auto &[from, to] : done) {
            if (!ranges.empty() && ranges.back()[1].get<qint64>() >= from)
                ranges.back()[1] = std::max(ranges.back()[1].get<qint64>(), to);
            else
                ranges.push_back(Json::array({from, to}));
        }
        Json control = Json::object();
        control["url"] = t->mission->request().url.toStdString();
        control["size"] = t->total;
        control["etag"] = t->etag.toStdString();
        control["lastModified"] = t->lastModified.toStdString();
        control["done"] = std::move(ranges);
        const QString path = t->mission->controlPath();
        const std::shared_ptr<WriteTarget> target = t->target;
        writer.then([path, target, control = std::move(control)] {
            if (target->failed.load())
                return;
            try {
                json::writeFile(path, control, json::kPlatformLineEnd);
            } catch (const std::exception &error) {
                log.warning(
                    QStringLiteral("无法记录下载进度，错误信息：%1！").arg(QString::fromUtf8(error.what())));
            }
        });
    }

    // Continues the file a control file describes: its done ranges become
    // finished segments and the first missing one is asked for with the
    // validator. False (the file starts from zero) when there is nothing
    // usable to continue.
    bool loadControl(Transfer *t) {
        DownloadMission &mission = *t->mission;
        Json control;
        try {
            if (!QFileInfo::exists(mission.controlPath()))
                return false;
            control = json::readFile(mission.controlPath(), 1 << 20);
        } catch (const std::exception &error) {
            log.warning(QStringLiteral("下载进度文件%1无法读取，将从头下载，错误信息：%2！")
                            .arg(mission.controlPath(), QString::fromUtf8(error.what())));
            return false;
        }
        const qint64 onDisk = QFileInfo(mission.filePath()).size();
        if (!control.is_object() || !control.contains("size") || !control["size"].is_number_integer() ||
            !control.contains("done") || !control["done"].is_array())
            return false;
        const qint64 total = control["size"].get<qint64>();
        const QByteArray etag = json::text(control, "etag").toUtf8();
        const QByteArray modified = json::text(control, "lastModified").toUtf8();
        if (total <= 0 || (etag.isEmpty() && modified.isEmpty()))
            return false;
        std::vector<std::pair<qint64, qint64>> done;
        for (const Json &range : control["done"]) {
            if (!range.is_array() || range.size() != 2 || !range[0].is_number_integer() ||
                !range[1].is_number_integer())
                return false;
            // Only what the file really holds counts.
            const qint64 from = range[0].get<qint64>(), to = std::min(range[1].get<qint64>(), onDisk);
            if (from < 0 || to > total || (!done.empty() && from < done.back().second))
                return false;
            if (to > from)
                done.emplace_back(from, to);
        }
        if (done.empty())
            return false;
        t->segments.clear();
        qint64 at = 0, have = 0;
        auto add = [t](qint64 from, qint64 to, bool isDone) {
            auto s = std::make_unique<Segment>();
            s->start = from;
            s->end = to;
            s->pos = isDone ? to : from;
            t->segments.push_back(std::move(s));
        };
        for (const auto &[from, to] : done) {
            if (from > at)
                add(at, from, false);
            add(from, to, true);
            have += to - from;
            at = to;
        }
        if (at < total)
            add(at, total, false);
        t->total = total;
        t->ranged = true;
        t->split = true;
        t->etag = etag;
        t->lastModified = modified;
        t->answered = true;
        t->probing = have < total;
        t->resuming = t->probing;
        mission.m_received = have;
        mission.m_expected = total;
        log.info(QStringLiteral("继续下载%1，已有%2字节，共%3字节！")
                     .arg(mission.request().url, QString::number(have), QString::number(total)));
        return true;
    }

    // The mission's end step runs once the writer has done everything queued for it.
    void end(Transfer *t, MissionResult result, QString info) {
        // A failed or paused ranged transfer keeps what it has, for a resume.
        const bool keep = result != MissionResult::Success && resumable(t) &&
                          (result == MissionResult::Failed || t->mission->isPaused());
        if (keep)
            saveControl(t);
        else if (result != MissionResult::Success)
            t->target->discard.store(true);
        if (result == MissionResult::Failed)
            t->mission->setReason(t->reason.isEmpty() ? QStringLiteral("下载失败") : t->reason);
        t->mission->m_retrying.store(false);
        // Another connection may still hold the last bytes of a range that is in.
        while (!t->connections.empty())
            drop(*t->connections.begin());
        const std::shared_ptr<WriteTarget> target = t->target;
        Ending ending{t->mission, result, info, keep};
        const QByteArray url = t->url;
        transfers.remove_if([t](const auto &x) { return x.get() == t; });
        writer.then([this, target, url, ending = std::move(ending)]() mutable {
            if (ending.result != MissionResult::Canceled && target->failed.load()) {
                ending.result = MissionResult::Failed;
                ending.info = target->error;
                ending.keep = false;
                ending.mission->setReason(writeReason(target->error));
            }
            if (ending.result == MissionResult::Failed) {
                const QString line =
                    QStringLiteral("下载%1失败，错误信息为%2！").arg(QString::fromUtf8(url), ending.info);
                log.error(line);
                ending.mission->setDetail(line);
            }
            {
                std::lock_guard lock(endMutex);
                endings.push_back(std::move(ending));
            }
            endReady.notify_one();
        });
    }
};

DownloadEngine::DownloadEngine()
    : d(new Impl) {}

DownloadEngine &DownloadEngine::instance() {
    // Never destroyed: missions may still run while the process ends.
    static DownloadEngine *engine = new DownloadEngine;
    return *engine;
}

void DownloadEngine::add(const std::shared_ptr<DownloadMission> &mission) {
    if (mission->m_added.exchange(true)) {
        // A second run would write the same file again and end the mission twice.
        log.warning(QStringLiteral("下载任务%1已经添加过，不再重复添加！").arg(mission->request().url));
        return;
    }
    std::lock_guard lock(d->mutex);
    if (!d->started)
        d->startThreads();
    ++d->inFlight;
    d->commands.push_back({Impl::Kind::Add, mission});
    curl_multi_wakeup(d->multi);
}

int DownloadEngine::activeMissions() const {
    return d->inFlight.load();
}

int DownloadEngine::openSockets() const {
    return d->sockets.load();
}

int DownloadEngine::mostOpenSockets() const {
    return d->mostSockets.load();
}

void DownloadEngine::resetMostOpenSockets() {
    d->mostSockets.store(d->sockets.load());
}

void DownloadEngine::setRetryPatience(int ms) {
    g_patienceMs.store(std::max(0, ms));
}

void DownloadEngine::cancel(const std::shared_ptr<DownloadMission> &mission) {
    d->post({Impl::Kind::Cancel, mission});
}

void DownloadEngine::closeConnections(const std::shared_ptr<DownloadMission> &mission) {
    d->post({Impl::Kind::Close, mission});
}

namespace {
// The engine exists as soon as the library is loaded.
[[maybe_unused]] DownloadEngine &engineAtLoad = DownloadEngine::instance();
} // namespace

} // namespace molvi

#pragma once

#include "molviToolLib/export.h"

#include "molviToolLib/download_file.h"
#include "molviToolLib/http_header.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace molvi {

class DownloadEngine;

// How a mission ended; None while it runs.
enum class MissionResult { None, Success, Skipped, Canceled, Failed };

// "", "success", "skipped", "canceled" or "false".
QString missionResultText(MissionResult result);

// What a mission fetches and where it writes: exactly folder/name.extension.
struct MissionRequest {
    QString url;
    QString folder;
    QString name;
    // Without its dot.
    QString extension;
    std::optional<HeaderMap> header;
    // Several connections over byte ranges when the server allows it.
    bool split = true;
    bool followRedirects = true;
    // Seconds to connect, and seconds without data before a connection counts as stalled.
    double timeout = 15;
    bool verifyCertificate = true;
    // Continue the file a failed or paused mission left, as its control file
    // describes it; without one (or when the server's file changed) it starts
    // from the first byte.
    bool resume = false;
    // The link names no file: the first answer must name it (Content-Disposition).
    bool needsName = false;
};

// The engine's record of one transfer. Created by the caller, run by the
// engine (DownloadEngine::add); every member may be called from any thread.
class DownloadMission : public std::enable_shared_from_this<DownloadMission> {
public:
    explicit DownloadMission(MissionRequest request);
    ~DownloadMission();
    DownloadMission(const DownloadMission &) = delete;
    DownloadMission &operator=(const DownloadMission &) = delete;

    const MissionRequest &request() const { return m_request; }
    // The file the mission writes.
    QString filePath() const;

    // Percentage received so far; 0 while the total size is unknown.
    double progressRate() const;
    // None while running.
    MissionResult result() const;
    QString info() const;
    // Blocks until the mission has ended.
    void wait() const;
    // Like wait, at most `ms` milliseconds; true when it has ended.
    bool waitFor(int ms) const;
    // A running mission stops and ends Canceled; its file is deleted.
    void cancel();
    // Like cancel, but the file and its control file stay for a later resume.
    void pause();
    bool isCanceled() const { return m_canceled.load(); }
    bool isPaused() const { return m_pausing.load(); }
    // True while the server is out of reach and the engine waits to try again.
    bool isRetrying() const { return m_retrying.load(); }
    // After the end: whether the partial file and its control file were kept.
    bool keptFile() const { return m_kept.load(); }

    // Beside the file: what of it is done and which server file it is.
    QString controlPath() const;
    // The failure in the program's own short words ("服务器返回404"); empty
    // while running and after success.
    QString reason() const;
    void setReason(const QString &reason);
    // The log line of the failure, whole.
    QString detail() const;
    void setDetail(const QString &line);
    // The name the server gave the file (Content-Disposition), as sent.
    QString serverName() const;
    void setServerName(const QString &name);
    // Closes the mission's HTTP connections.
    void closeConnections();

    // Bytes taken in so far; starts again from 0 when the transfer starts over.
    qint64 receivedBytes() const { return m_received.load(); }
    // Bytes announced by the server; 0 when none.
    qint64 expectedSize() const { return m_expected.load(); }
    void setExpectedSize(qint64 size) { m_expected.store(size); }
    // Size of the file on disk; 0 when there is none. It lags behind
    // receivedBytes() by what the engine still gathers for writing.
    qint64 fileSizeOnDisk() const;
    // Puts what was written on the disk and closes the file; false on failure.
    bool commitPendingWrites();
    // Drops what was not yet on disk and closes the file.
    void discardPendingWrites();
    void deleteFile();

    // Marks the mission ended and wakes every waiter.
    void setState(MissionResult result, const QString &info);
    // Stores the completion hook that a successful end runs before it is marked ended.
    void _set_auto_finish(std::function<void()> func);
    // The mission-end step, called once by the engine when the transfer is over.
    void _set_done(MissionResult result, const QString &info);

private:
    friend class DownloadEngine;

    const MissionRequest m_request;
    std::function<void()> m_hook;

    // Opened by the transfer thread, then written only by the engine's writer
    // thread, synced and closed by the end step once the writer is done with it.
    DownloadFile m_file;
    std::atomic<qint64> m_received{0};
    std::atomic<qint64> m_expected{0};
    std::atomic<bool> m_canceled{false};
    std::atomic<bool> m_pausing{false};
    std::atomic<bool> m_retrying{false};
    std::atomic<bool> m_kept{false};
    // Set by the first DownloadEngine::add; a mission runs and ends only once.
    std::atomic<bool> m_added{false};

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_ended;
    std::atomic<MissionResult> m_result{MissionResult::None};
    QString m_info;
    QString m_reason;
    QString m_detail;
    QString m_serverName;
};

} // namespace molvi

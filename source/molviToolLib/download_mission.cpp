/*
 * Holds the state of one transfer that callers and the engine's threads share, and turns the
 * transfer's outcome into a final result. Counters and flags are atomics, while the texts and the
 * hook sit behind m_mutex. cancel and pause set flags and hand a command to the engine; the
 * mission counts as ended once setState stores a result other than None. On success _set_done
 * first syncs and closes the file, checks its size and runs the hook, so waiters wake after all of
 * that.
 */
#include "molviToolLib/download_mission.h"

#include "molviToolLib/download_engine.h"
#include "molviToolLib/file.h"
#include "molviToolLib/log.h"

#include <QFile>
#include <QFileInfo>

namespace molvi {

QString missionResultText(MissionResult result) {
    switch (result) {
    case MissionResult::None:
        return QString();
    case MissionResult::Success:
        return QStringLiteral("success");
    case MissionResult::Skipped:
        return QStringLiteral("skipped");
    case MissionResult::Canceled:
        return QStringLiteral("canceled");
    case MissionResult::Failed:
        // Failed leaves the switch for the "false" below, as a value outside the enum would.
        break;
    }
    return QStringLiteral("false");
}

DownloadMission::~DownloadMission() = default;

DownloadMission::DownloadMission(MissionRequest request)
    : m_request(std::move(request)) {}

QString DownloadMission::filePath() const {
    return File::joinPath(m_request.folder, m_request.name + '.' + m_request.extension);
}

// The two counters are read separately without a lock, so this is a momentary figure: 50 of 200
// bytes gives 25.
double DownloadMission::progressRate() const {
    const qint64 total = m_expected.load();
    if (total <= 0)
        return 0;
    return static_cast<double>(m_received.load()) * 100.0 / static_cast<double>(total);
}

MissionResult DownloadMission::result() const {
    return m_result.load();
}

QString DownloadMission::info() const {
    std::lock_guard lock(m_mutex);
    return m_info;
}

void DownloadMission::wait() const {
    std::unique_lock lock(m_mutex);
    // The condition is tested before sleeping and after each wake, so an ended mission returns at
    // once and a spurious wake goes back to waiting.
    m_ended.wait(lock, [this] { return m_result.load() != MissionResult::None; });
}

bool DownloadMission::waitFor(int ms) const {
    std::unique_lock lock(m_mutex);
    return m_ended.wait_for(lock, std::chrono::milliseconds(ms),
                            [this] { return m_result.load() != MissionResult::None; });
}

void DownloadMission::cancel() {
    // The exchange lets only the first caller through, so the engine gets at most one cancel
    // command per mission.
    if (m_result.load() != MissionResult::None || m_canceled.exchange(true))
        return;
    // Only a shared mission can have been added to the engine; the command keeps it alive.
    if (auto self = weak_from_this().lock())
        DownloadEngine::instance().cancel(self);
}

void DownloadMission::pause() {
    if (m_result.load() != MissionResult::None)
        return;
    // Set before cancel() so that the flag is already visible when the engine handles the command.
    m_pausing.store(true);
    cancel();
}

QString DownloadMission::controlPath() const {
    return filePath() + QStringLiteral(".control");
}

QString DownloadMission::reason() const {
    std::lock_guard lock(m_mutex);
    return m_reason;
}

void DownloadMission::setReason(const QString &reason) {
    std::lock_guard lock(m_mutex);
    m_reason = reason;
}

QString DownloadMission::detail() const {
    std::lock_guard lock(m_mutex);
    return m_detail;
}

void DownloadMission::setDetail(const QString &line) {
    std::lock_guard lock(m_mutex);
    m_detail = line;
}

QString DownloadMission::serverName() const {
    std::lock_guard lock(m_mutex);
    return m_serverName;
}

void DownloadMission::setServerName(const QString &name) {
    std::lock_guard lock(m_mutex);
    m_serverName = name;
}

void DownloadMission::closeConnections() {
    if (auto self = weak_from_this().lock())
        DownloadEngine::instance().closeConnections(self);
}

qint64 DownloadMission::fileSizeOnDisk() const {
    const QFileInfo info(filePath());
    return info.isFile() ? info.size() : 0;
}

bool DownloadMission::commitPendingWrites() {
    // A file that was never opened, or is already closed, has nothing to flush and counts as
    // committed.
    if (!m_file.isOpen())
        return true;
    const bool ok = m_file.sync();
    // Closes even after a failed sync; close() leaves the error text alone, so _set_done can still
    // read it.
    m_file.close();
    return ok;
}

void DownloadMission::discardPendingWrites() {
    m_file.close();
}

void DownloadMission::deleteFile() {
    // Closed first, because Windows does not remove a file that this descriptor still holds open.
    m_file.close();
    QFile::remove(filePath());
    QFile::remove(controlPath());
}

void DownloadMission::setState(MissionResult result, const QString &info) {
    {
        // The result changes under the lock, so a waiter cannot miss the wake between testing the
        // condition and going to sleep. The info is stored first, so it is in place once the
        // result shows.
        std::lock_guard lock(m_mutex);
        m_info = info;
        m_result.store(result);
    }
    m_ended.notify_all();
}

void DownloadMission::_set_auto_finish(std::function<void()> func) {
    std::lock_guard lock(m_mutex);
    m_hook = std::move(func);
}

void DownloadMission::_set_done(MissionResult result, const QString &info) {
    switch (result) {
    case MissionResult::None:
        return;
    case MissionResult::Skipped:
        setState(result, info);
        return;
    case MissionResult::Canceled:
    case MissionResult::Failed:
        // This only closes the descriptor; the file and its control file stay on disk here.
        discardPendingWrites();
        setState(result, info);
        return;
    case MissionResult::Success:
        break;
    }
    // Data that never reached the disk must not be moved into place as finished.
    if (!commitPendingWrites()) {
        const QString line = QStringLiteral("写入文件%1失败，错误信息为%2。").arg(filePath(), m_file.error());
        log.error(line);
        setDetail(line);
        deleteFile();
        // Reason and detail are set before setState, since a woken waiter may read them at once.
        setReason(QStringLiteral("无法写入文件"));
        setState(MissionResult::Failed, QStringLiteral("下载失败"));
        return;
    }
    // A finished file needs no control file any more.
    QFile::remove(controlPath());
    const qint64 expected = expectedSize();
    // With no announced size the check is skipped. Only a shortfall fails: for 1000 expected
    // bytes, 900 on disk fails and 1000 passes.
    if (expected != 0 && fileSizeOnDisk() < expected) {
        setDetail(QStringLiteral("文件%1只有%2字节，比服务器给出的%3字节少。")
                      .arg(filePath(), QString::number(fileSizeOnDisk()), QString::number(expected)));
        deleteFile();
        setReason(QStringLiteral("文件不完整"));
        setState(MissionResult::Failed, QStringLiteral("下载失败"));
        return;
    }
    std::function<void()> hook;
    {
        // The hook is copied so that it runs without m_mutex; otherwise a hook calling info() or
        // setDetail() on this mission would deadlock.
        std::lock_guard lock(m_mutex);
        hook = m_hook;
    }
    if (hook) {
        try {
            hook();
        } catch (const std::exception &e) {
            // An exception caught here is only logged, and the mission still ends as Success.
            log.error(
                QStringLiteral("下载任务的完成处理失败，错误信息为%1。").arg(QString::fromUtf8(e.what())));
        }
    }
    setState(MissionResult::Success, info);
}

} // namespace molvi

/*
 * Runs one download task: it works out the target and a temporary name, hands the transfer to the
 * shared engine and moves the finished file into place. A State object, shared by the task and the
 * mission's completion hook, carries what both need, so the move still happens after the task
 * object is gone. The constructors fill that state, build the mission from it, set the hook and
 * only then give the mission to the engine. Polling calls combine the mission's own result with
 * the state's marker, which tells how the move went.
 */
#include "molviToolLib/download.h"

#include "molviToolLib/download_engine.h"
#include "molviToolLib/download_file.h"
#include "molviToolLib/download_name.h"
#include "molviToolLib/file.h"
#include "molviToolLib/http_common.h"
#include "molviToolLib/log.h"
#include "molviToolLib/web.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace molvi {

namespace {

// Outcome of the final move, not of the transfer. While it is NotFinished, result() takes its
// answer from the mission.
enum Marker { NotFinished = 0, Finished = 1, Failed = 2 };

// Windows paths go through wide characters so that names outside the local code page survive;
// elsewhere the path is the byte string Qt itself uses for file names.
std::filesystem::path fsPath(const QString &path) {
#ifdef _WIN32
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// Copies a file to another volume and syncs the copy; the source stays.
bool copyAcross(const QString &source, const QString &destination) {
    QFile in(source);
    DownloadFile out;
    QString error;
    if (!in.open(QIODevice::ReadOnly)) {
        error = in.errorString();
    } else if (!out.open(destination)) {
        error = out.error();
    } else {
        // Copies in blocks of 4 MiB (4 << 20 bytes); the buffer is left unfilled because read()
        // overwrites the part that is used.
        QByteArray block(4 << 20, Qt::Uninitialized);
        qint64 offset = 0;
        for (;;) {
            const qint64 n = in.read(block.data(), block.size());
            if (n < 0) {
                error = in.errorString();
                break;
            }
            // A read of zero bytes is the end of the file. The sync belongs to the copy: if it
            // fails, the copy counts as failed and the caller keeps the source.
            if (n == 0) {
                if (!out.sync())
                    error = out.error();
                break;
            }
            if (!out.writeAt(offset, block.constData(), n)) {
                error = out.error();
                break;
            }
            offset += n;
        }
    }
    // Closed before the removal below, since Windows normally refuses to delete a file that is
    // still open.
    out.close();
    if (error.isEmpty())
        return true;
    log.error(QStringLiteral("复制文件失败，错误信息：%1。").arg(error));
    QFile::remove(destination);
    return false;
}

// Puts the finished file at `destination`: a rename within one volume, else
// a synced copy and the deletion of the source. The destination if it is
// there and the source gone, else nullopt.
std::optional<QString> moveIntoPlace(const QString &source, const QString &destination) {
    std::error_code ec;
    // The error_code form reports failure through ec instead of throwing. An existing destination
    // is replaced, so move() has to pick a free name beforehand when replacing is not wanted.
    std::filesystem::rename(fsPath(source), fsPath(destination), ec);
    if (!ec) {
        DownloadFile::syncFolder(File::splitPath(destination, 3).value_or(QStringLiteral(".")));
        return destination;
    }
    // Only a move between volumes can be mended by copying. Any other error, such as a missing
    // permission, ends the move here and leaves the source where it is.
    if (ec != std::errc::cross_device_link) {
        log.error(QStringLiteral("移动文件%1到%2失败，错误信息：%3。")
                      .arg(source, destination, QString::fromLocal8Bit(ec.message().c_str())));
        return std::nullopt;
    }
    if (!copyAcross(source, destination))
        return std::nullopt;
    File::deletePath(source);
    // Success is judged by what is on the disk: a source that could not be deleted makes the move
    // count as failed even though the copy is complete.
    if (File::existPath(destination) && !File::existPath(source))
        return destination;
    return std::nullopt;
}

} // namespace

struct MOLVI_TOOL_NO_EXPORT MultiDownload::State {
    QString url;
    QString planned; // the target as first worked out
    QString tempPath;
    bool replace = false;
    QString source; // the mission's file
    // The folder the file goes into under a name of its own, when the caller gave a folder.
    QString folder;
    // The link names no file: the server must.
    bool unnamed = false;

    // Guards target, resultPath and moveFailure, which the hook writes while other threads poll.
    // The fields above are set before the engine gets the mission and only read afterwards, so
    // they need no lock.
    mutable std::mutex mutex;
    QString target; // the server may rename it
    // The outer optional is empty until the hook has run; the inner one is empty when the move
    // failed.
    std::optional<std::optional<QString>> resultPath;
    QString moveFailure;
    std::atomic<int> marker{NotFinished};

    static std::shared_ptr<State> make(const QString &url, const QString &path, bool replace,
                                       QString suffix) {
        auto state = std::make_shared<State>();
        // A suffix of ".tmp" and one of "tmp" both turn "a.zip" into "a.zip.tmp".
        if (suffix.startsWith('.'))
            suffix.remove(0, 1);
        state->url = url;
        state->replace = replace;
        state->target = path;
        // Only a folder that already exists counts as one; any other path is taken as the target
        // file itself.
        if (File::isDir(path)) {
            state->folder = path;
            const QString name = download::safeFileName(download::nameFromLink(url));
            state->unnamed = name.isEmpty();
            // Until the server names it, the file is written under a stand-in name.
            state->target = File::joinPath(path, state->unnamed ? QStringLiteral("download") : name);
        }
        state->planned = state->target;
        state->tempPath = reserve(state->target + '.' + suffix);
        return state;
    }

    QString currentTarget() const {
        std::lock_guard lock(mutex);
        return target;
    }

    // The first free temporary name, taken by creating the file, so two tasks
    // started at the same moment never share one.
    static QString reserve(const QString &first) {
        // The folder must exist first, or the exclusive open below would fail for every name and
        // look like a file that cannot be created.
        QDir().mkpath(File::splitPath(first, 3).value_or(QStringLiteral(".")));
        QString path = first;
        for (int tries = 0; tries < 100; ++tries) {
            QFile file(path);
            // NewOnly fails when the file exists, so checking and taking the name are one step.
            // The empty file stays behind as the reservation.
            if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                return path;
            if (!File::existPath(path))
                return path; // not creatable at all: the engine reports why
            path = File::addRepeatSuffix(first);
        }
        return path;
    }

    std::shared_ptr<DownloadMission> mission(const std::optional<HeaderMap> &header, bool resume = false) {
        MissionRequest request;
        request.url = url;
        request.folder = File::splitPath(target, 3).value_or(QString());
        request.name = File::splitPath(tempPath, 1).value_or(QString());
        // Drops the leading dot: "a.zip.tmp" gives the name "a.zip" and the extension "tmp".
        request.extension = File::splitPath(tempPath, 2).value_or(QString()).mid(1);
        request.header = header;
        request.split = true;
        request.followRedirects = true;
        // In seconds. The engine uses it twice: as the limit for connecting, and as the time a
        // connection may stay below one byte per second before it is given up.
        request.timeout = 15;
        request.verifyCertificate = true;
        // With this set, the engine ends the mission as failed when the first answer gives no
        // usable file name either.
        request.needsName = unnamed;
        request.resume = resume;
        auto file = std::make_shared<DownloadMission>(std::move(request));
        // Asked of the mission, so that move() later looks for the very file the mission writes.
        // It must be set before the hook can run.
        source = file->filePath();
        return file;
    }

    // The move follows movePath's order: a missing source is reported before the destination is chosen.
    std::optional<QString> move(const QString &goal) const {
        if (!File::existPath(source)) {
            log.error(QStringLiteral("文件%1不存在，无法移动！").arg(source));
            return std::nullopt;
        }
        QString destination = goal;
        if (File::existPath(destination)) {
            if (replace)
                log.warning(QStringLiteral("文件%1已存在，将尝试以%2替换！").arg(destination, source));
            else
                destination = File::addRepeatSuffix(destination);
        }
        return moveIntoPlace(source, destination);
    }

    // Settles the name, moves the file, then publishes the path and lastly the marker. For a
    // folder, a usable server name wins: a link ending in "get" with the server name "b.zip" gives
    // "b.zip" in that folder. For a target file the server's name is ignored.
    void finish(const QString &serverName) {
        QString goal = currentTarget();
        if (!folder.isEmpty()) {
            if (const QString name = download::safeFileName(serverName); !name.isEmpty())
                goal = File::joinPath(folder, name);
        }
        {
            std::lock_guard lock(mutex);
            target = goal;
        }
        // Runs without the lock, because a copy to another volume can take long and would block
        // every thread that polls target() or resultPath().
        const std::optional<QString> moved = move(goal);
        {
            std::lock_guard lock(mutex);
            resultPath = moved;
            if (!moved)
                moveFailure = QStringLiteral("多线程下载文件%1到%2失败，无法将临时文件移动到目标文件夹！")
                                  .arg(url, goal);
        }
        // The path is in place before anyone can see the marker.
        if (moved) {
            log.info(QStringLiteral("已将文件%1多线程下载到%2！").arg(url, *moved));
            marker.store(Finished);
        } else {
            log.warning(
                QStringLiteral("多线程下载文件%1到%2失败，无法将临时文件移动到目标文件夹！").arg(url, goal));
            marker.store(Failed);
        }
    }
};

MultiDownload::MultiDownload(const QString &link, const QString &destination, bool wait, bool overwrite,
                             const QString &suffix, const std::optional<HeaderMap> &header)
    : MultiDownload(link, State::make(link, destination, overwrite, suffix), wait, overwrite, header) {}

MultiDownload::MultiDownload(const QString &link, const std::shared_ptr<State> &state, bool wait,
                             bool overwrite, const std::optional<HeaderMap> &header, bool resume)
    : url(link)
    , path(state->planned)
    , replace(overwrite)
    , suffixPath(state->tempPath)
    , engine(DownloadEngine::instance())
    , file(state->mission(header, resume))
    , m_state(state) {
    log.info(QStringLiteral("正在多线程下载文件%1到%2！").arg(url, path));
    // The hook holds the state and a weak mission, not this object, so it may outlive the task.
    const std::weak_ptr<DownloadMission> mission = file;
    // The mission holds this hook, so a strong pointer back to the mission would form a cycle and
    // neither would be freed.
    file->_set_auto_finish([state, mission] {
        const auto own = mission.lock();
        state->finish(own ? own->serverName() : QString());
    });
    // Added last: the transfer may end at any moment from here on, and the hook must be in place
    // by then.
    engine.add(file);
    if (wait)
        file->wait();
}

std::unique_ptr<MultiDownload> MultiDownload::resume(const QString &link, const QString &destination,
                                                     const QString &temporary, bool overwrite,
                                                     const std::optional<HeaderMap> &header) {
    auto state = std::make_shared<State>();
    state->url = link;
    state->replace = overwrite;
    state->target = destination;
    if (File::isDir(destination)) {
        state->folder = destination;
        // The temporary file is named after the target it stands for.
        const QString stem = File::splitPath(temporary, 1).value_or(QStringLiteral("download"));
        state->target = File::joinPath(destination, stem);
        state->unnamed = download::safeFileName(download::nameFromLink(link)).isEmpty();
    }
    state->planned = state->target;
    // Taken as it is, without reserve(), which would pick a new name because this file already
    // exists, and the transfer would lose its earlier bytes.
    state->tempPath = temporary;
    // make_unique cannot reach the private constructor. The final true makes the engine look for
    // the control file.
    return std::unique_ptr<MultiDownload>(new MultiDownload(link, state, false, overwrite, header, true));
}

// The same two steps State::make uses, so a caller can learn the planned name beforehand.
QString MultiDownload::fileNameOf(const QString &link) {
    return download::safeFileName(download::nameFromLink(link));
}

std::optional<std::optional<QString>> MultiDownload::resultPath() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->resultPath;
}

int MultiDownload::rate() const {
    const double rate = file->progressRate();
    // Written as a negation so that NaN also gives 0. Rounding down below keeps 99.9 at 99, so 100
    // does not show early.
    if (!(rate > 0))
        return 0;
    return std::min(100, static_cast<int>(std::floor(rate)));
}

qint64 MultiDownload::receivedBytes() const {
    return file->receivedBytes();
}

qint64 MultiDownload::totalBytes() const {
    if (const qint64 expected = file->expectedSize(); expected > 0)
        return expected;
    // The engine reports an expected size of 0 when the server announced none; after a success the
    // bytes received are the length.
    return file->result() == MissionResult::Success ? file->receivedBytes() : -1;
}

QString MultiDownload::result() const {
    // The mission's result first: a "success" read here guarantees the marker is visible below.
    const MissionResult mission = file->result();
    switch (m_state->marker.load()) {
    case Finished:
        return QStringLiteral("finished");
    case Failed:
        return QStringLiteral("failed");
    default:
        break;
    }
    if (mission == MissionResult::None)
        return QStringLiteral("downloading");
    if (mission == MissionResult::Skipped)
        return QStringLiteral("skipped");
    // A pause also ends the mission as Canceled, so the flag tells it from a stop, which falls
    // through to "failed".
    if (mission == MissionResult::Canceled && file->isPaused())
        return QStringLiteral("paused");
    return QStringLiteral("failed");
}

void MultiDownload::pause() {
    if (result() == QLatin1String("downloading"))
        file->pause();
}

bool MultiDownload::retrying() const {
    return file->isRetrying();
}

QString MultiDownload::target() const {
    return m_state->currentTarget();
}

Outcome<QString> MultiDownload::outcome() const {
    const QString state = result();
    if (state == QLatin1String("finished")) {
        if (const auto moved = resultPath(); moved && *moved)
            return **moved;
    }
    // result() says "failed" for a broken transfer and for a failed move alike. The marker singles
    // out the move, for which the mission has no reason to give.
    if (m_state->marker.load() == Failed)
        return Outcome<QString>::failure(QStringLiteral("无法将文件移动到目标位置"));
    if (state == QLatin1String("downloading"))
        return Outcome<QString>::failure(QStringLiteral("正在下载"));
    if (state == QLatin1String("paused"))
        return Outcome<QString>::failure(QStringLiteral("已暂停"));
    // A stopped task reads "failed" in result(), so the mission is asked directly whether it was
    // cancelled.
    if (state == QLatin1String("skipped") || file->result() == MissionResult::Canceled)
        return Outcome<QString>::failure(QStringLiteral("已取消"));
    const QString reason = file->reason();
    return Outcome<QString>::failure(reason.isEmpty() ? QStringLiteral("下载失败") : reason);
}

QString MultiDownload::failureDetail() const {
    {
        // The move's message comes first, since the mission itself may have succeeded. The lock is
        // released before the mission is asked.
        std::lock_guard lock(m_state->mutex);
        if (!m_state->moveFailure.isEmpty())
            return m_state->moveFailure;
    }
    return file->detail();
}

bool MultiDownload::resumable() const {
    // The engine stores the kept flag before it sets the result, so the result is read first;
    // while it is None the flag says nothing yet.
    return file->result() != MissionResult::None && file->keptFile();
}

void MultiDownload::stop() {
    const QString state = result();
    if (state == QLatin1String("downloading")) {
        file->cancel();
        file->closeConnections();
        return;
    }
    log.warning(QStringLiteral("多线程下载%1的状态为%2，无法停止下载！").arg(url, state));
}

void MultiDownload::_finish() {
    m_state->finish(file->serverName());
}

} // namespace molvi

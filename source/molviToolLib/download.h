#pragma once

#include "molviToolLib/export.h"

#include "molviToolLib/http_header.h"
#include "molviToolLib/info.h"
#include "molviToolLib/outcome.h"

#include <QString>
#include <memory>
#include <optional>

namespace molvi {

class DownloadEngine;
class DownloadMission;

// One file transfer over several connections through the shared engine. The
// engine writes "{target}.{suffix}" (a free numbered name when that is taken);
// only a transfer that is complete and of the announced size is moved to the
// target: a free numbered name, or replacing the old file with `overwrite`.
// Follow it by polling rate() and result(); both, and stop(), may be called
// from any thread. The object may be destroyed at any time; a running
// transfer then goes on and still ends with its move.
//
// Into a folder, the file is named by the server's Content-Disposition when it
// gives one, else by the link's last path segment (percent-decoded), made safe
// for Windows and Linux. A failed or paused transfer over ranges keeps its
// temporary file and a control file beside it; resume() continues it.
class MOLVI_TOOL_EXPORT MultiDownload {
public:
    // `destination` is the target file, or an existing folder that receives the
    // file under its name (a link naming no file whose server names none
    // either ends the task "failed"). `suffix` is the temporary file's
    // extension, with or without its dot. With `wait` the constructor returns
    // after the mission ended.
    MultiDownload(const QString &link, const QString &destination, bool wait = true, bool overwrite = false,
                  const QString &suffix = QString(),
                  const std::optional<HeaderMap> &header = Info::REQUEST_HEADER());
    // Continues the temporary file `temporary` that an earlier task for the
    // same link and target left (see resumable()); without its control file,
    // or when the server's file has changed, it starts from zero.
    static std::unique_ptr<MultiDownload>
    resume(const QString &link, const QString &destination, const QString &temporary, bool overwrite = false,
           const std::optional<HeaderMap> &header = Info::REQUEST_HEADER());
    // The file name a link gives a download into a folder: its last path
    // segment percent-decoded and made safe; empty when it names none.
    static QString fileNameOf(const QString &link);
    MultiDownload(const MultiDownload &) = delete;
    MultiDownload &operator=(const MultiDownload &) = delete;

    const QString url;
    // The target after the folder rule, as planned from the link; see target().
    const QString path;
    const bool replace;
    // The temporary file the mission writes.
    const QString suffixPath;
    DownloadEngine &engine;
    // The engine's mission for this task.
    const std::shared_ptr<DownloadMission> file;

    // Nothing until the completion hook has run; then the final path, or an
    // empty inner value (false) when the move failed.
    std::optional<std::optional<QString>> resultPath() const;
    // Whole percent received, 0 to 100; 0 while the size is unknown.
    int rate() const;
    // Bytes received so far (back to 0 if the transfer has to start over), and
    // the file's length: -1 while it is unknown (no answer yet, or a server
    // that announces none, until the transfer has succeeded). Cheap lock-free
    // reads for polling from any thread.
    qint64 receivedBytes() const;
    qint64 totalBytes() const;
    // "downloading", "paused", "skipped", "failed" or "finished".
    QString result() const;
    // Cancels a running download and deletes its temporary file; on any other only warns.
    void stop();
    // Stops a running download and keeps its temporary file for resume().
    void pause();
    // True while the server is out of reach and the task waits to try again.
    bool retrying() const;
    // The target as it stands: once the server has named the file, that name.
    QString target() const;
    // After the end: the final path, or why it failed in the user's words
    // ("服务器返回404", "磁盘空间不足：需要…，可用…"). Only meaningful once
    // result() is no longer "downloading".
    Outcome<QString> outcome() const;
    // The log line that describes the failure; empty when there is none.
    QString failureDetail() const;
    // After a failure or pause: the temporary file stayed for resume().
    bool resumable() const;

private:
    // The completion hook: moves the temporary file into place. Run by the
    // mission's end step only, so not for callers.
    void _finish();
    struct State;
    MultiDownload(const QString &link, const std::shared_ptr<State> &state, bool wait, bool overwrite,
                  const std::optional<HeaderMap> &header, bool resume = false);
    const std::shared_ptr<State> m_state;
};

} // namespace molvi

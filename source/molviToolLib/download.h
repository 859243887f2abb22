#pragma once

#include "molviToolLib/export.h"

#include "molviToolLib/http_header.h"
#include "molviToolLib/info.h"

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
class MOLVI_TOOL_EXPORT MultiDownload {
public:
    // `destination` is the target file, or an existing folder that receives the
    // link's file name (a link naming no file, or "." or "..", then ends the
    // task "failed" at once, with nothing fetched). `suffix` is the temporary file's extension, with or
    // without its dot. With `wait` the constructor returns after the mission ended.
    MultiDownload(const QString &link, const QString &destination, bool wait = true, bool overwrite = false,
                  const QString &suffix = QString(),
                  const std::optional<HeaderMap> &header = Info::REQUEST_HEADER());
    MultiDownload(const MultiDownload &) = delete;
    MultiDownload &operator=(const MultiDownload &) = delete;

    const QString url;
    // The target after the folder rule.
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
    // "downloading", "skipped", "failed" or "finished".
    QString result() const;
    // Cancels a running download; on any other only warns.
    void stop();

private:
    // The completion hook: moves the temporary file into place. Run by the
    // mission's end step only, so not for callers.
    void _finish();
    struct State;
    MultiDownload(const QString &link, const std::shared_ptr<State> &state, bool wait, bool overwrite,
                  const std::optional<HeaderMap> &header);
    const std::shared_ptr<State> m_state;
};

} // namespace molvi

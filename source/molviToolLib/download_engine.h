#pragma once

#include "molviToolLib/export.h"

#include "molviToolLib/download_mission.h"

#include <memory>

namespace molvi {

// The process's one segmented download engine. Its own thread runs every
// transfer (at most kMaxConnections connections over all missions together)
// and only moves bytes off the sockets; a writer thread of its own writes them
// to the files in large pieces, and a third runs each mission's end step, so
// syncing and moving a finished file never holds up the transfers. Threads
// start with the first mission, so the engine may be created before the Qt
// application.
//
// A mission learns size and range support from its first response, is split
// into byte ranges over several connections (a connection that finishes early
// takes over half of the largest remaining range, or races the last bytes of
// one too small to cut, keeping whichever copy comes first), retries a failed range
// from where it stopped, and falls back to one stream when the server has no
// ranges or no length. Every ranged answer must be a 206 for exactly the
// asked range with the first answer's validator; otherwise the mission starts
// over once in one stream. Connections are shared fairly between missions.
//
// A failed or paused ranged mission keeps its file and a control file beside
// it (the done ranges, the size, the validator); a mission added with
// `resume` continues it with If-Range, or starts from zero when the server's
// file has changed. Any other ended mission's file is deleted.
class DownloadEngine {
public:
    static constexpr int kMaxConnections = 32;

    static DownloadEngine &instance();

    // Starts the mission; its file is created, an existing one overwritten.
    // A mission added before is left alone (with a warning).
    void add(const std::shared_ptr<DownloadMission> &mission);
    // Missions added whose end step has not yet run.
    int activeMissions() const;
    // Sockets the engine's connections hold open now (at most kMaxConnections),
    // and the most held at one time since the last reset.
    int openSockets() const;
    int mostOpenSockets() const;
    void resetMostOpenSockets();
    // How long a server that has answered before may stay out of reach before
    // the mission fails (default 60 s, or MOLVI_DOWNLOAD_PATIENCE_MS).
    static void setRetryPatience(int ms);

private:
    friend class DownloadMission;
    DownloadEngine();
    void cancel(const std::shared_ptr<DownloadMission> &mission);
    void closeConnections(const std::shared_ptr<DownloadMission> &mission);

    struct Impl;
    Impl *d; // lives as long as the process
};

} // namespace molvi

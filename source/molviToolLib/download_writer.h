#pragma once

// The engine's disk side; internal to the tool library.

#include "molviToolLib/download_file.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace molvi {

// Bytes received in a row, to be written at `offset`.
struct DownloadPiece {
    std::unique_ptr<char[]> data;
    qint64 capacity = 0;
    qint64 offset = 0;
    qint64 size = 0;
};

// One mission's file as the writer sees it, shared by the transfer thread and the writer.
struct WriteTarget {
    DownloadFile *file = nullptr;
    QString path; // for the failure text
    // Keeps the file alive while work for it is queued.
    std::shared_ptr<void> owner;
    // Set once by the writer when the file could not be written; `error` is set before it.
    std::atomic<bool> failed{false};
    QString error;
    // Set when the mission has ended without success: what is still queued is not written.
    std::atomic<bool> discard{false};
    qint64 sinceWriteback = 0; // writer thread only
};

// One thread that does the file work of every mission in the order it was
// queued, so the transfer thread only moves bytes off its sockets. The queue
// holds at most a few MiB: the transfer thread waits for room rather than let
// memory grow when the disk is slower than the network.
class DownloadWriter {
public:
    static constexpr qint64 kPieceCapacity = 1 << 20;

    // `wake` is called on the writer thread after a failure, so the transfer loop notices it.
    explicit DownloadWriter(std::function<void()> wake);
    void start();

    // An empty piece of kPieceCapacity bytes, recycled when one is free.
    DownloadPiece take();
    // Queues the piece's bytes; waits while the queue is full.
    void write(const std::shared_ptr<WriteTarget> &target, DownloadPiece piece);
    void truncate(const std::shared_ptr<WriteTarget> &target, qint64 size);
    // Reserves the file's space (see DownloadFile::reserve); a failure fails the target.
    void reserve(const std::shared_ptr<WriteTarget> &target, qint64 size);
    // Runs `step` on the writer thread once everything queued before it is done.
    void then(std::function<void()> step);

private:
    enum class Kind { Write, Truncate, Reserve, Step };
    struct Job {
        Kind kind;
        std::shared_ptr<WriteTarget> target;
        DownloadPiece piece;
        qint64 size = 0;
        std::function<void()> step;
    };

    void push(Job job);
    void run();
    void perform(Job &job);
    void fail(WriteTarget &target, const QString &error);

    const std::function<void()> m_wake;
    std::mutex m_mutex;
    std::condition_variable m_ready; // a job was queued
    std::condition_variable m_room;  // the queue shrank
    std::deque<Job> m_jobs;
    qint64 m_queued = 0; // bytes of the queued pieces
    std::vector<std::unique_ptr<char[]>> m_free;
};

} // namespace molvi

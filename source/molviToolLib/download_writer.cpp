#include "molviToolLib/download_writer.h"

#include <chrono>
#include <thread>

namespace molvi {

namespace {

// Queued bytes at most; a looser bound lets memory grow with the disk's
// backlog without making the download faster.
constexpr qint64 kQueueBytes = 2 << 20;
// Pieces kept for reuse, so fresh memory is not mapped for every piece.
constexpr size_t kFreePieces = 8;
// An idle writer keeps no pieces longer than this.
constexpr std::chrono::seconds kIdleTime{5};
// Written bytes of one file after which the disk is asked to start writing them out.
constexpr qint64 kWritebackStep = 32 << 20;

} // namespace

DownloadWriter::DownloadWriter(std::function<void()> wake)
    : m_wake(std::move(wake)) {}

void DownloadWriter::start() {
    std::thread([this] { run(); }).detach();
}

DownloadPiece DownloadWriter::take() {
    DownloadPiece piece;
    {
        std::lock_guard lock(m_mutex);
        if (!m_free.empty()) {
            piece.data = std::move(m_free.back());
            m_free.pop_back();
        }
    }
    if (!piece.data)
        piece.data.reset(new char[kPieceCapacity]);
    piece.capacity = kPieceCapacity;
    return piece;
}

void DownloadWriter::write(const std::shared_ptr<WriteTarget> &target, DownloadPiece piece) {
    std::unique_lock lock(m_mutex);
    // One piece always fits, so a piece larger than the bound cannot wait forever.
    m_room.wait(lock, [&] { return m_queued == 0 || m_queued + piece.size <= kQueueBytes; });
    m_queued += piece.size;
    m_jobs.push_back({Kind::Write, target, std::move(piece), 0, {}});
    lock.unlock();
    m_ready.notify_one();
}

void DownloadWriter::truncate(const std::shared_ptr<WriteTarget> &target, qint64 size) {
    push({Kind::Truncate, target, {}, size, {}});
}

void DownloadWriter::reserve(const std::shared_ptr<WriteTarget> &target, qint64 size) {
    push({Kind::Reserve, target, {}, size, {}});
}

void DownloadWriter::then(std::function<void()> step) {
    push({Kind::Step, nullptr, {}, 0, std::move(step)});
}

void DownloadWriter::push(Job job) {
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_ready.notify_one();
}

void DownloadWriter::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            if (!m_ready.wait_for(lock, kIdleTime, [this] { return !m_jobs.empty(); })) {
                // Nothing to write for a while: the pieces kept for reuse go back to the system.
                std::vector<std::unique_ptr<char[]>> unused;
                unused.swap(m_free);
                lock.unlock();
                continue;
            }
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        perform(job);
        if (job.kind != Kind::Write)
            continue;
        {
            std::lock_guard lock(m_mutex);
            m_queued -= job.piece.size;
            if (m_free.size() < kFreePieces)
                m_free.push_back(std::move(job.piece.data));
        }
        m_room.notify_all();
    }
}

void DownloadWriter::perform(Job &job) {
    if (job.kind == Kind::Step) {
        job.step();
        return;
    }
    WriteTarget &target = *job.target;
    if (target.failed.load() || target.discard.load())
        return;
    DownloadFile &file = *target.file;
    switch (job.kind) {
    case Kind::Write:
        if (!file.writeAt(job.piece.offset, job.piece.data.get(), job.piece.size)) {
            fail(target, QStringLiteral("写入文件%1失败：%2").arg(target.path, file.error()));
            return;
        }
        if ((target.sinceWriteback += job.piece.size) >= kWritebackStep) {
            file.startWriteback();
            target.sinceWriteback = 0;
        }
        return;
    case Kind::Truncate:
        if (!file.truncate(job.size))
            fail(target, QStringLiteral("写入文件%1失败：%2").arg(target.path, file.error()));
        target.sinceWriteback = 0;
        return;
    case Kind::Reserve:
        if (!file.reserve(job.size))
            fail(target, QStringLiteral("无法为文件预留磁盘空间：%1").arg(file.error()));
        return;
    case Kind::Step:
        return;
    }
}

void DownloadWriter::fail(WriteTarget &target, const QString &error) {
    target.error = error;
    target.failed.store(true);
    m_wake();
}

} // namespace molvi

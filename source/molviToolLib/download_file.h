#pragma once

#include <QString>
#include <QtGlobal>

namespace molvi {

// The file a download writes: positioned writes from one thread at a time,
// and a sync that puts the data on the disk before the file is moved into
// place. Not a QObject, so it can be handed between threads.
class DownloadFile {
public:
    DownloadFile() = default;
    ~DownloadFile();
    DownloadFile(const DownloadFile &) = delete;
    DownloadFile &operator=(const DownloadFile &) = delete;

    // Creates the file, or empties an existing one (with `keep` its content
    // stays, for a transfer that resumes). False with error() set on failure.
    bool open(const QString &path, bool keep = false);
    bool isOpen() const { return m_fd >= 0; }
    // Writes all of `data` at `offset`; false with error() set on failure.
    bool writeAt(qint64 offset, const char *data, qint64 length);
    // Cuts the file to `size` bytes.
    bool truncate(qint64 size);
    // Reserves disk space for `size` bytes without changing the file's size;
    // false with error() set when the volume has no room. Where the file
    // system cannot reserve, nothing happens.
    bool reserve(qint64 size);
    // Starts writing what was written so far to the disk without waiting for
    // it, so that the final sync finds little left to do. Best effort.
    void startWriteback();
    // Flushes the file's data to the disk; false with error() set on failure.
    bool sync();
    void close();
    QString error() const { return m_error; }

    // Flushes a folder's entries to the disk (after a rename into it); best effort.
    static void syncFolder(const QString &path);

private:
    bool fail();
    int m_fd = -1;
    QString m_error;
};

} // namespace molvi

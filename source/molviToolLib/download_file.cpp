/*
 * Wraps one file descriptor in positioned writes, with Windows runtime calls on one side of each
 * #ifdef and POSIX calls on the other. The bool operations report failure as false and leave the
 * system's message in m_error. An m_fd of -1 means closed, so a second close does nothing and the
 * object can be opened again.
 */
#include "molviToolLib/download_file.h"

#include "platform/disk.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>

#ifdef _WIN32
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

namespace molvi {

DownloadFile::~DownloadFile() {
    close();
}

// Must run right after the failed call, since a later one may change errno.
bool DownloadFile::fail() {
    m_error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

bool DownloadFile::open(const QString &path, bool keep) {
    close();
#ifdef _WIN32
    if (_wsopen_s(&m_fd, reinterpret_cast<const wchar_t *>(path.utf16()),
                  _O_RDWR | _O_CREAT | (keep ? 0 : _O_TRUNC) | _O_BINARY | _O_NOINHERIT, _SH_DENYNO,
                  _S_IREAD | _S_IWRITE) != 0)
        m_fd = -1;
#else
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | (keep ? 0 : O_TRUNC) | O_CLOEXEC,
                  0666);
#endif
    return m_fd >= 0 || fail();
}

// A write may take fewer bytes than asked, so the loop advances by what was taken: 10 bytes at
// offset 100 with 4 taken leaves 6 for offset 104.
bool DownloadFile::writeAt(qint64 offset, const char *data, qint64 length) {
    while (length > 0) {
#ifdef _WIN32
        if (_lseeki64(m_fd, offset, SEEK_SET) < 0)
            return fail();
        // The count is capped at 1 GiB because _write returns an int.
        const int n = _write(m_fd, data, static_cast<unsigned>(std::min<qint64>(length, 1 << 30)));
#else
        const ssize_t n = ::pwrite(m_fd, data, static_cast<size_t>(length), static_cast<off_t>(offset));
        // A signal came before any byte was written, so the same piece is tried again.
        if (n < 0 && errno == EINTR)
            continue;
#endif
        // Writing zero bytes sets no errno, so ENOSPC is filled in to keep fail() from reporting a
        // stale error.
        if (n <= 0)
            return n == 0 ? (errno = ENOSPC, fail()) : fail();
        data += n;
        offset += n;
        length -= n;
    }
    return true;
}

bool DownloadFile::truncate(qint64 size) {
#ifdef _WIN32
    return _chsize_s(m_fd, size) == 0 || fail();
#else
    return ::ftruncate(m_fd, static_cast<off_t>(size)) == 0 || fail();
#endif
}

bool DownloadFile::reserve(qint64 size) {
    const platform::Status status = platform::reserveFileSpace(m_fd, size);
    if (!status)
        m_error = QString::fromStdString(status.error);
    return status.ok;
}

void DownloadFile::startWriteback() {
#ifdef __linux__
    // A length of 0 means up to the end of the file.
    if (m_fd >= 0)
        ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

bool DownloadFile::sync() {
#ifdef _WIN32
    return _commit(m_fd) == 0 || fail();
#else
    return ::fdatasync(m_fd) == 0 || fail();
#endif
}

void DownloadFile::close() {
    if (m_fd < 0)
        return;
#ifdef _WIN32
    _close(m_fd);
#else
    ::close(m_fd);
#endif
    m_fd = -1;
}

void DownloadFile::syncFolder(const QString &path) {
#ifndef _WIN32
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(path);
#endif
}

} // namespace molvi

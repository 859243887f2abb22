// Disk space for downloads on POSIX systems.
#include "platform/disk.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/statvfs.h>

namespace molvi::platform {

Status reserveFileSpace(int fd, long long size) {
#ifdef __linux__
    // The size stays as it is, so a short file still looks short.
    if (size <= 0 || ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0)
        return Status::success();
    // A file system (or a device, ENODEV) that cannot reserve just fills as it goes.
    if (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL || errno == EINTR || errno == ENODEV)
        return Status::success();
    return Status::failure(std::strerror(errno));
#else
    (void)fd;
    (void)size;
    return Status::success();
#endif
}

std::optional<long long> freeDiskSpace(const std::string &path) {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0)
        return std::nullopt;
    return static_cast<long long>(info.f_bavail) * static_cast<long long>(info.f_frsize);
}

} // namespace molvi::platform

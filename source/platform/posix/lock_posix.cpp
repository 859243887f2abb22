// Locks between processes: flock on an open file, which the kernel drops
// with the last descriptor, so a crashed holder never blocks anyone.
#include "platform/platform.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace molvi::platform {

Status lockFile(const std::string &path, int timeoutMs, std::intptr_t &handle) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return Status::failure(std::strerror(errno));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if ((error != EWOULDBLOCK && error != EINTR) || std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            return Status::failure(error == EWOULDBLOCK ? "the lock is held by another process"
                                                        : std::strerror(error));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    handle = fd;
    return Status::success();
}

void unlockFile(std::intptr_t handle) {
    if (handle < 0)
        return;
    const int fd = static_cast<int>(handle);
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

} // namespace molvi::platform

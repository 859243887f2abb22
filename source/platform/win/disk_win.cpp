// Disk space for downloads on Windows.
#include "platform/disk.h"

#include "platform/win/utf8.h"
#include "platform/win/win32.h"

#include <io.h>

namespace molvi::platform {

Status reserveFileSpace(int fd, long long size) {
    if (size <= 0)
        return Status::success();
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE)
        return Status::failure(win::describe(ERROR_INVALID_HANDLE));
    // The allocation, not the end of file: moving the end would make every
    // write past the valid data fill the gap with zeros first.
    FILE_ALLOCATION_INFO info{};
    info.AllocationSize.QuadPart = size;
    if (SetFileInformationByHandle(handle, FileAllocationInfo, &info, sizeof info))
        return Status::success();
    const DWORD error = GetLastError();
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL)
        return Status::failure(win::describe(error));
    return Status::success(); // a volume that cannot reserve just fills as it goes
}

std::optional<long long> freeDiskSpace(const std::string &path) {
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(win::wide(path).c_str(), &available, nullptr, nullptr))
        return std::nullopt;
    return static_cast<long long>(available.QuadPart);
}

} // namespace molvi::platform

// Locks between processes: LockFileEx on a byte range far beyond any content,
// so other processes can still read and write the file itself. The system
// drops the lock when the handle closes or the holder ends.
#include "platform/platform.h"

#include "platform/win/win32.h"

#include <chrono>
#include <thread>

namespace molvi::platform {

namespace {

// Well past the end of any file this is used for; locking beyond the end is allowed.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

OVERLAPPED lockRange() {
    OVERLAPPED overlapped{};
    overlapped.Offset = 0;
    overlapped.OffsetHigh = kLockOffsetHigh;
    return overlapped;
}

std::string describeLastError() {
    const DWORD code = GetLastError();
    char buffer[512] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        code, 0, buffer, sizeof buffer, nullptr);
    std::string text(buffer, length);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text.empty() ? "Windows error " + std::to_string(code) : text;
}

} // namespace

Status lockFile(const std::string &path, int timeoutMs, std::intptr_t &handle) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
    std::wstring widePath(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), widePath.data(), size);
    HANDLE file = CreateFileW(widePath.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return Status::failure(describeLastError());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        OVERLAPPED overlapped = lockRange();
        if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &overlapped))
            break;
        if (GetLastError() != ERROR_LOCK_VIOLATION || std::chrono::steady_clock::now() >= deadline) {
            const std::string error = describeLastError();
            CloseHandle(file);
            return Status::failure(error);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    handle = reinterpret_cast<std::intptr_t>(file);
    return Status::success();
}

void unlockFile(std::intptr_t handle) {
    if (handle == 0 || handle == -1)
        return;
    HANDLE file = reinterpret_cast<HANDLE>(handle);
    OVERLAPPED overlapped = lockRange();
    UnlockFileEx(file, 0, 1, 0, &overlapped);
    CloseHandle(file);
}

} // namespace molvi::platform

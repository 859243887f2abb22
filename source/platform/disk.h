#pragma once

// Disk space for downloads and extraction; part of the OS layer (see
// platform.h), kept apart from what the kit and host call.

#include "platform/platform.h"

#include <optional>
#include <string>

namespace molvi::platform {

// Reserves disk space for the first `size` bytes of the open file `fd` (a C
// runtime descriptor) without changing its size. Fails with the system's text
// when the volume has no room; where the file system cannot reserve, succeeds
// doing nothing.
Status reserveFileSpace(int fd, long long size);
// Bytes the current user may still write on the volume holding `path` (an
// existing folder); nullopt when the system does not say.
std::optional<long long> freeDiskSpace(const std::string &path);

} // namespace molvi::platform

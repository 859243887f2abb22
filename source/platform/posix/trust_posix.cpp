/*
 * Answers success at once on this platform, reading neither argument.
 */
#include "platform/platform.h"

namespace molvi::platform {

Status verifyTrust(const std::string &, const std::string &) {
    return Status::success();
}

} // namespace molvi::platform

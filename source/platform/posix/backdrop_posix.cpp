// freedesktop: compositors offer no backdrop material to applications.
#include "platform/platform.h"

namespace molvi::platform {

Status setWindowBackdrop(std::uintptr_t, bool mica, bool) {
    if (!mica) {
        return Status::success();
    }
    return Status::failure("this desktop draws no window backdrop");
}

} // namespace molvi::platform

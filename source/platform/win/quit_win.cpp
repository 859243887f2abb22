// A GUI program on Windows has no console whose control events would ask it
// to end; the system and installers close it through its windows.
#include "platform/platform.h"

namespace molvi::platform {

Status watchQuitRequests(void (*)(int)) {
    return Status::success();
}

} // namespace molvi::platform

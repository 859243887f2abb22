// A GUI program on Windows has no console whose control events would ask it
// to end; the system and installers close it through its windows.
#include "platform/platform.h"

#include "platform/win/win32.h"

namespace molvi::platform {

Status watchQuitRequests(void (*)(int)) {
    return Status::success();
}

void endProcess(int code) {
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    // Not reached; the compiler wants a call that does not return.
    ExitProcess(static_cast<UINT>(code));
}

} // namespace molvi::platform

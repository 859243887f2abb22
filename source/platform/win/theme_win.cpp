// Win32: the apps' light or dark mode from the user's personalisation settings.
#include "platform/platform.h"

#include "platform/win/win32.h"

namespace molvi::platform {

std::optional<bool> prefersDarkTheme() {
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (status != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return value == 0;
}

} // namespace molvi::platform

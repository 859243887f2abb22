// Win32: the apps' light or dark mode from the user's personalisation
// settings, and the system's word that it changed.
#include "platform/platform.h"

#include "platform/win/win32.h"

#include <cwchar>

namespace molvi::platform {

namespace {

constexpr wchar_t kWatcherClass[] = L"molviThemeWatcher";
void (*themeChanged)() = nullptr;
HWND watcherWindow = nullptr;

LRESULT CALLBACK watcherProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Windows names the changed area in lParam; light/dark is "ImmersiveColorSet".
    if (message == WM_SETTINGCHANGE && lParam != 0 && themeChanged != nullptr &&
        std::wcscmp(reinterpret_cast<const wchar_t *>(lParam), L"ImmersiveColorSet") == 0)
        themeChanged();
    return DefWindowProcW(window, message, wParam, lParam);
}

std::string lastError() {
    return "Windows error " + std::to_string(GetLastError());
}

} // namespace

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

Status watchThemeChanges(void (*changed)()) {
    themeChanged = changed;
    if (watcherWindow != nullptr)
        return Status::success();
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = watcherProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kWatcherClass;
    if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return Status::failure(lastError());
    // A top-level window that is never shown: broadcasts skip message-only windows.
    watcherWindow = CreateWindowExW(WS_EX_TOOLWINDOW, kWatcherClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                    nullptr, instance, nullptr);
    if (watcherWindow == nullptr)
        return Status::failure(lastError());
    return Status::success();
}

} // namespace molvi::platform

// Win32: the Mica backdrop through DWM, looked up at run time so the program
// still starts on systems whose dwmapi lacks the attributes.
#include "platform/platform.h"

#include "platform/win/win32.h"

namespace molvi::platform {

namespace {

// DWM attributes and values of the Windows 11 SDK, spelled out for older headers.
constexpr DWORD kUseImmersiveDarkMode = 20;
constexpr DWORD kSystemBackdropType = 38; // build 22621 and later
constexpr DWORD kMicaEffect = 1029;       // build 22000 only
constexpr int kBackdropNone = 1;
constexpr int kBackdropMainWindow = 2;

struct Margins {
    int left, right, top, bottom;
};

using SetAttribute = HRESULT(WINAPI *)(HWND, DWORD, LPCVOID, DWORD);
using ExtendFrame = HRESULT(WINAPI *)(HWND, const Margins *);

std::string describe(HRESULT result) {
    char text[256] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        static_cast<DWORD>(result), 0, text, sizeof(text), nullptr);
    return length ? std::string(text, length) : "DWM error " + std::to_string(static_cast<long>(result));
}

} // namespace

Status setWindowBackdrop(std::uintptr_t nativeWindow, bool mica, bool dark) {
    const auto version = osVersion();
    if (version[0] < 10 || version[2] < 22000) {
        // Nothing to switch off where there is no backdrop.
        return mica ? Status::failure("Mica needs Windows 11") : Status::success();
    }
    HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
    if (!dwm) {
        return Status::failure("dwmapi.dll is missing");
    }
    auto setAttribute = reinterpret_cast<SetAttribute>(
        reinterpret_cast<void *>(GetProcAddress(dwm, "DwmSetWindowAttribute")));
    auto extendFrame = reinterpret_cast<ExtendFrame>(
        reinterpret_cast<void *>(GetProcAddress(dwm, "DwmExtendFrameIntoClientArea")));
    if (!setAttribute || !extendFrame) {
        return Status::failure("dwmapi.dll lacks the backdrop calls");
    }
    HWND window = reinterpret_cast<HWND>(nativeWindow);
    const BOOL darkMode = dark ? TRUE : FALSE;
    setAttribute(window, kUseImmersiveDarkMode, &darkMode, sizeof(darkMode));
    // The backdrop shows through the client area only where the frame reaches.
    const Margins margins = mica ? Margins{-1, -1, -1, -1} : Margins{0, 0, 0, 0};
    HRESULT result = extendFrame(window, &margins);
    if (FAILED(result)) {
        return Status::failure(describe(result));
    }
    if (version[2] >= 22621) {
        const int type = mica ? kBackdropMainWindow : kBackdropNone;
        result = setAttribute(window, kSystemBackdropType, &type, sizeof(type));
    } else {
        const BOOL on = mica ? TRUE : FALSE;
        result = setAttribute(window, kMicaEffect, &on, sizeof(on));
    }
    return SUCCEEDED(result) ? Status::success() : Status::failure(describe(result));
}

} // namespace molvi::platform

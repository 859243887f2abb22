/*
 * Converts text between UTF-8 and the UTF-16 of the Win32 calls, and turns system error codes into
 * UTF-8 messages. Both conversions ask for the size first and then fill a string of exactly that
 * size.
 */
#pragma once

// UTF-8 <-> UTF-16 and the system's text for an error code, shared by the Win32 units.

#include "platform/win/win32.h"

#include <string>

namespace molvi::platform::win {

inline std::wstring wide(const std::string &text) {
    if (text.empty())
        return {};
    // The length is passed explicitly, so no terminator is counted or written. Empty text has to
    // return earlier, because the function rejects a length of 0.
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

inline std::string narrow(const std::wstring &text) {
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr,
                        nullptr);
    return out;
}

inline std::string describe(DWORD code) {
    wchar_t *buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address in
    // `buffer`, hence the cast and the LocalFree.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    std::wstring text = length && buffer ? std::wstring(buffer, length) : L"";
    if (buffer)
        LocalFree(buffer);
    // System messages end in a line break, which would split the messages they are put into.
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.pop_back();
    if (text.empty())
        return "Windows error " + std::to_string(code);
    return narrow(text);
}

} // namespace molvi::platform::win

/*
 * Checks a file's Authenticode signature with WinVerifyTrust and turns the outcome into a Status.
 * The path is converted to UTF-16, one call does the check, and a second call with the same data
 * releases the state the first one kept. Only a zero status counts as success; other codes become
 * a readable reason.
 */
#include "platform/platform.h"
#include "platform/win/win32.h"

#include <softpub.h>
#include <wintrust.h>

#include <string>

namespace molvi::platform {

namespace {

std::wstring widen(const std::string &text) {
    if (text.empty())
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

std::string describe(LONG status) {
    switch (status) {
    case TRUST_E_NOSIGNATURE:
        return "the file is not signed";
    case TRUST_E_EXPLICIT_DISTRUST:
        return "the signature is explicitly distrusted";
    case TRUST_E_SUBJECT_NOT_TRUSTED:
        return "the signer is not trusted";
    case CRYPT_E_SECURITY_SETTINGS:
        return "the signature is refused by the security settings";
    case TRUST_E_BAD_DIGEST:
        return "the file was changed after signing";
    default:
        break;
    }
    // Codes without a wording of their own get the system's text, if there is one, after the
    // hexadecimal code.
    char buffer[512] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        static_cast<DWORD>(status), 0, buffer, sizeof buffer, nullptr);
    std::string text = length ? std::string(buffer, length) : std::string();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return "WinVerifyTrust 0x" + [status] {
        char hex[16];
        // The cast to unsigned prints the bits of a negative status, so -1 reads FFFFFFFF.
        snprintf(hex, sizeof hex, "%08lX", static_cast<unsigned long>(status));
        return std::string(hex);
    }() + (text.empty() ? std::string() : ": " + text);
}

} // namespace

Status verifyTrust(const std::string &path) {
    // Must outlive both WinVerifyTrust calls, because `fileInfo` keeps only a pointer to its
    // characters.
    const std::wstring file = widen(path);
    WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof fileInfo;
    fileInfo.pcwszFilePath = file.c_str();

    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    // Asks for revocation checks on the whole certificate chain, not just the signer's
    // certificate.
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    data.dwStateAction = WTD_STATEACTION_VERIFY;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    // INVALID_HANDLE_VALUE as the window says that no user is there to be asked, in line with
    // WTD_UI_NONE.
    const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    // The state the check kept must be released whatever the outcome.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    if (status == ERROR_SUCCESS)
        return Status::success();
    return Status::failure(describe(status));
}

} // namespace molvi::platform

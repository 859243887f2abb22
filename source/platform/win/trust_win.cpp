#include "platform/platform.h"
#include "platform/win/win32.h"

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cctype>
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

// Lower-case hex digits only: thumbprints are written with blanks or colons.
std::string normalThumbprint(const std::string &text) {
    std::string digits;
    for (const char c : text) {
        if (c == ' ' || c == ':')
            continue;
        digits += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return digits;
}

// Empty when the first signer's certificate has `expected` as its SHA-1
// thumbprint; else why not. `state` is a verified WinVerifyTrust state.
std::string checkSigner(HANDLE state, const std::string &expected) {
    CRYPT_PROVIDER_DATA *provider = WTHelperProvDataFromStateData(state);
    CRYPT_PROVIDER_SGNR *signer = provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    CRYPT_PROVIDER_CERT *certificate = signer ? WTHelperGetProvCertFromChain(signer, 0) : nullptr;
    if (!certificate || !certificate->pCert)
        return "the signer's certificate cannot be read";
    BYTE hash[20] = {};
    DWORD size = sizeof hash;
    if (!CertGetCertificateContextProperty(certificate->pCert, CERT_SHA1_HASH_PROP_ID, hash, &size) ||
        size != sizeof hash)
        return "the signer's certificate has no thumbprint";
    static const char digits[] = "0123456789abcdef";
    std::string actual;
    for (const BYTE byte : hash) {
        actual += digits[byte >> 4];
        actual += digits[byte & 0xF];
    }
    if (actual != normalThumbprint(expected))
        return "signed by certificate " + actual + ", not by the one this program trusts";
    return {};
}

} // namespace

Status verifyTrust(const std::string &path, const std::string &signerThumbprint) {
    const std::wstring file = widen(path);
    WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof fileInfo;
    fileInfo.pcwszFilePath = file.c_str();

    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    data.dwStateAction = WTD_STATEACTION_VERIFY;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    // The signer is read from the state the check kept, before it is released.
    std::string signerError;
    if (status == ERROR_SUCCESS && !signerThumbprint.empty())
        signerError = checkSigner(data.hWVTStateData, signerThumbprint);
    // The state the check kept must be released whatever the outcome.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    if (status != ERROR_SUCCESS)
        return Status::failure(describe(status));
    if (!signerError.empty())
        return Status::failure(signerError);
    return Status::success();
}

} // namespace molvi::platform

// Win32: the user's proxy settings, as WinHTTP reads them (manual proxy with
// its bypass list, a PAC script address, automatic detection).
#include "platform/platform.h"

#include "platform/win/utf8.h"
#include "platform/win/win32.h"

#include <winhttp.h>

#include <chrono>
#include <cwctype>
#include <map>

namespace molvi::platform {

namespace {

using win::narrow;
using win::wide;

std::wstring lower(std::wstring text) {
    for (auto &c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

struct Target {
    std::wstring scheme; // lower case
    std::wstring host;   // lower case, without port or brackets
};

Target parse(const std::wstring &url) {
    Target target;
    size_t begin = 0;
    const size_t mark = url.find(L"://");
    if (mark != std::wstring::npos) {
        target.scheme = lower(url.substr(0, mark));
        begin = mark + 3;
    }
    // With no path, query or fragment the search gives npos, and the count is still large enough
    // for substr to take everything to the end.
    std::wstring authority = url.substr(begin, url.find_first_of(L"/?#", begin) - begin);
    // The last "@" ends the user information, which may contain one itself.
    if (const size_t at = authority.rfind(L'@'); at != std::wstring::npos)
        authority.erase(0, at + 1);
    // Colons inside brackets belong to an IPv6 address, so it is cut at the bracket and not at the
    // first colon: [::1]:80 gives ::1.
    if (!authority.empty() && authority.front() == L'[')
        authority = authority.substr(1, authority.find(L']') - 1);
    else
        authority = authority.substr(0, authority.find(L':'));
    target.host = lower(authority);
    return target;
}

// "*" stands for any run of characters, as in the bypass list.
bool wildcardMatch(const std::wstring &pattern, const std::wstring &text) {
    // `star` is the last "*" seen and `resume` the place in the text where its run currently ends.
    // After a mismatch the run takes one more character and matching restarts behind the star: for
    // *.a.com and x.a.a.com it grows until it covers "x.a".
    size_t p = 0, t = 0, star = std::wstring::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == L'*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::wstring::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    // The text is used up, so what remains of the pattern may only be stars, which also match
    // nothing.
    while (p < pattern.size() && pattern[p] == L'*')
        ++p;
    return p == pattern.size();
}

std::vector<std::wstring> split(const std::wstring &list) {
    std::vector<std::wstring> parts;
    std::wstring part;
    // The added separator flushes the last part; empty parts from repeated separators are dropped.
    for (const wchar_t c : list + L";") {
        if (c == L';' || c == L',' || std::iswspace(c)) {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    return parts;
}

bool bypassed(const Target &target, const std::wstring &bypassList) {
    // The list is lowered as a whole because the target's scheme and host already are, and the
    // comparisons are exact.
    for (std::wstring entry : split(lower(bypassList))) {
        if (entry == L"<local>") {
            // "<local>" means host names without a dot. The colon test keeps IPv6 addresses out,
            // since they have no dot either.
            if (target.host.find(L'.') == std::wstring::npos && target.host.find(L':') == std::wstring::npos)
                return true;
            continue;
        }
        if (const size_t mark = entry.find(L"://"); mark != std::wstring::npos) {
            if (entry.substr(0, mark) != target.scheme)
                continue;
            entry.erase(0, mark + 3);
        }
        if (wildcardMatch(entry, target.host))
            return true;
    }
    return false;
}

// One proxy from a WinHTTP list ("host:port", "http=host:port;https=...",
// "socks=host:port"), for the target's scheme, as a libcurl proxy address.
std::optional<std::string> pick(const std::wstring &list, const std::wstring &scheme) {
    std::wstring general, forScheme, socks;
    for (const std::wstring &entry : split(list)) {
        const size_t equals = entry.find(L'=');
        if (equals == std::wstring::npos) {
            if (general.empty())
                general = entry;
            continue;
        }
        const std::wstring key = lower(entry.substr(0, equals));
        const std::wstring value = entry.substr(equals + 1);
        if (key == scheme && forScheme.empty())
            forScheme = value;
        else if (key == L"socks" && socks.empty())
            socks = value;
    }
    const auto address = [](const std::wstring &server, const wchar_t *kind) {
        // The prefix names the protocol spoken with the proxy, not that of the target, and is
        // added only when the entry brings none.
        const std::wstring text = server.find(L"://") == std::wstring::npos ? kind + server : server;
        return narrow(text);
    };
    if (!forScheme.empty())
        return address(forScheme, L"http://");
    if (!general.empty())
        return address(general, L"http://");
    if (!socks.empty())
        return address(socks, L"socks4://");
    return std::nullopt;
}

// Owns a string that WinHTTP allocated and the caller must release with GlobalFree. It must not be
// copied, or the same memory would be freed twice.
struct GlobalText {
    wchar_t *text = nullptr;
    ~GlobalText() {
        if (text)
            GlobalFree(text);
    }
    std::wstring value() const { return text ? std::wstring(text) : std::wstring(); }
};

// Runs the PAC script (or finds one by automatic detection) for `url`: the
// proxy, "" for a direct connection, nullopt when there is no script.
std::optional<std::string> autoProxy(const std::wstring &url, const std::wstring &scheme,
                                     const std::wstring &scriptUrl) {
    // The session itself uses no proxy, as it is there to find out which one to use.
    HINTERNET session = WinHttpOpen(L"molvi", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, 0);
    if (!session)
        return std::nullopt;
    WINHTTP_AUTOPROXY_OPTIONS options{};
    if (!scriptUrl.empty()) {
        options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = scriptUrl.c_str();
    } else {
        options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info{};
    std::optional<std::string> result;
    // A failed call leaves `result` empty, which makes systemProxy go on to its next source.
    if (WinHttpGetProxyForUrl(session, url.c_str(), &options, &info)) {
        GlobalText proxy{info.lpszProxy};
        // Never read; it is held only so that the string is freed.
        GlobalText bypass{info.lpszProxyBypass};
        if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY)
            result = pick(proxy.value(), scheme).value_or("");
        else
            result = "";
    }
    WinHttpCloseHandle(session);
    return result;
}

// Scripts are fetched and run, and detection asks the network: their answers
// are kept a while per setting and host.
std::optional<std::string> cachedAutoProxy(const std::wstring &url, const Target &target,
                                           const std::wstring &scriptUrl) {
    using Clock = std::chrono::steady_clock;
    struct Entry {
        std::optional<std::string> proxy;
        Clock::time_point until;
    };
    // A slim reader/writer lock: std::mutex is missing from some MinGW thread models.
    static SRWLOCK lock = SRWLOCK_INIT;
    static std::map<std::wstring, Entry> cache;
    // An empty script address stands for automatic detection. The URL's path is not part of the
    // key, so the answer for one URL serves the others with the same scheme and host.
    const std::wstring key = scriptUrl + L"\n" + target.scheme + L"://" + target.host;
    AcquireSRWLockExclusive(&lock);
    const auto it = cache.find(key);
    const bool fresh = it != cache.end() && it->second.until > Clock::now();
    const std::optional<std::string> kept = fresh ? it->second.proxy : std::nullopt;
    ReleaseSRWLockExclusive(&lock);
    // Tests `fresh` and not `kept`, because nullopt is itself a cached answer and must not start
    // another lookup.
    if (fresh)
        return kept;
    // Runs without the lock, since it may wait for the network. Two threads can therefore look up
    // the same key at once; the later result replaces the earlier.
    const auto proxy = autoProxy(url, target.scheme, scriptUrl);
    AcquireSRWLockExclusive(&lock);
    cache[key] = {proxy, Clock::now() + std::chrono::minutes(1)};
    ReleaseSRWLockExclusive(&lock);
    return proxy;
}

} // namespace

// An empty string means a direct connection; nullopt means that no proxy setting was found.
std::optional<std::string> systemProxy(const std::string &url) {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&config))
        return std::nullopt;
    // The three strings get their owners right away, so every return below frees them.
    GlobalText scriptUrl{config.lpszAutoConfigUrl};
    GlobalText proxy{config.lpszProxy};
    GlobalText bypass{config.lpszProxyBypass};
    const std::wstring address = wide(url);
    const Target target = parse(address);

    // As the system does: the script first, then detection, then the manual proxy.
    if (!scriptUrl.value().empty()) {
        // An empty string is an answer too and ends the search with a direct connection; only
        // nullopt moves on.
        if (auto found = cachedAutoProxy(address, target, scriptUrl.value()))
            return found;
    }
    if (config.fAutoDetect) {
        if (auto found = cachedAutoProxy(address, target, L""))
            return found;
    }
    if (proxy.value().empty())
        return std::nullopt;
    // The bypass list belongs to the manual proxy, so it is not applied to answers from a script
    // or detection.
    if (bypassed(target, bypass.value()))
        return std::string();
    return pick(proxy.value(), target.scheme).value_or("");
}

} // namespace molvi::platform

// The user's proxy settings as WinHTTP reports them, for libcurl.
#include "check.h"
#include "support.h"

#include "platform/platform.h"
#include "platform/win/win32.h"

#include <winsock2.h>

#include <atomic>

using namespace molvi;

namespace {

const std::wstring kConnections =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";

// The settings block the Internet options dialog stores: a header, then the
// manual proxy, its bypass list and the script address, each with its length.
enum Flags : DWORD { kDirect = 1, kManual = 2, kScript = 4, kDetect = 8 };

// Writes the whole block as one binary value, so each call replaces all earlier settings; an empty
// argument clears its part.
bool storeSettings(DWORD flags, const std::string &proxy, const std::string &bypass,
                   const std::string &script) {
    // Static, so the number keeps growing over all calls and two blocks differ even when their
    // settings are equal.
    static DWORD counter = 0;
    std::string block;
    // Appends the four bytes as they lie in memory, which is low byte first on Windows.
    const auto number = [&block](DWORD value) { block.append(reinterpret_cast<const char *>(&value), 4); };
    // The length counts bytes and no NUL follows: "proxy.example:8080" becomes the number 18 and
    // then its 18 characters, an empty text just the number 0.
    const auto text = [&](const std::string &value) {
        number(static_cast<DWORD>(value.size()));
        block += value;
    };
    number(0x46);
    number(++counter);
    number(flags);
    text(proxy);
    text(bypass);
    text(script);
    block.append(32, '\0');
    return support::setBinary(kConnections, L"DefaultConnectionSettings", block);
}

// Serves one PAC script over HTTP on 127.0.0.1 until it is destroyed.
class ScriptServer {
public:
    explicit ScriptServer(std::string script)
        : m_script(std::move(script)) {
        // Winsock must be started before the first socket call; the destructor holds the matching
        // WSACleanup.
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        m_socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        // The zeroed port lets bind pick a free one, which getsockname then reads back for url().
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address);
        int length = sizeof address;
        getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Listening starts before the thread does, so a client that connects before the first
        // accept waits in the queue instead of being refused.
        listen(m_socket, 8);
        // Started last, when the socket and port are set, because serve() uses the members at
        // once. The lambda captures nothing, as CreateThread needs a plain function, and gets the
        // object through its parameter.
        m_thread = CreateThread(
            nullptr, 0,
            [](void *self) -> DWORD {
                static_cast<ScriptServer *>(self)->serve();
                return 0;
            },
            this, 0, nullptr);
    }
    ~ScriptServer() {
        // The order matters: closing the socket makes a blocked accept fail, so serve() returns,
        // and the wait then keeps the members alive until the thread has stopped using them.
        m_stop = true;
        closesocket(m_socket);
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
        WSACleanup();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/proxy.pac"; }

private:
    void serve() {
        while (!m_stop) {
            SOCKET client = accept(m_socket, nullptr, nullptr);
            if (client == INVALID_SOCKET)
                return;
            // Reads the request head, then answers with the script whatever was asked.
            std::string request;
            char buffer[1024];
            // The head may arrive in several pieces, so the blank line is searched for in all the
            // text so far, not in the latest piece.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const int n = recv(client, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                request.append(buffer, static_cast<size_t>(n));
            }
            const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/x-ns-proxy-autoconfig\r\n"
                                      "Connection: close\r\nContent-Length: " +
                                      std::to_string(m_script.size()) + "\r\n\r\n" + m_script;
            send(client, reply.data(), static_cast<int>(reply.size()), 0);
            // Ends the sending side after the reply, so the client sees the end of the data that
            // "Connection: close" announces.
            shutdown(client, SD_SEND);
            closesocket(client);
        }
    }

    std::string m_script;
    SOCKET m_socket = INVALID_SOCKET;
    unsigned short m_port = 0;
    // Atomic because the destructor sets it on one thread while serve() reads it on another.
    std::atomic<bool> m_stop{false};
    HANDLE m_thread = nullptr;
};

} // namespace

TEST_CASE(manualProxyAndBypassList) {
    REQUIRE(storeSettings(kDirect | kManual,
                          "http=proxy.example:3128;https=secure.example:3129;socks=socks.example:1080",
                          "<local>;*.intra.example;10.1.*", ""));
    const struct {
        std::string url;
        std::optional<std::string> proxy;
    } rows[] = {
        {"http://files.example.com/a.zip", "http://proxy.example:3128"},
        {"https://files.example.com/a.zip", "http://secure.example:3129"},
        {"HTTPS://user@Files.Example.com:8443/a?b#c", "http://secure.example:3129"},
        {"http://fileserver/a.zip", ""},
        {"https://build.INTRA.example/x", ""},
        {"http://10.1.2.3/x", ""},
        {"http://10.2.2.3/x", "http://proxy.example:3128"},
    };
    for (const auto &row : rows)
        CHECK_NOTE(platform::systemProxy(row.url) == row.proxy,
                   row.url + " -> " + platform::systemProxy(row.url).value_or("(none)"));

    // One proxy for every scheme; a SOCKS proxy alone serves all.
    REQUIRE(storeSettings(kDirect | kManual, "proxy.example:8080", "", ""));
    CHECK(platform::systemProxy("https://files.example.com/") ==
          std::optional<std::string>("http://proxy.example:8080"));
    REQUIRE(storeSettings(kDirect | kManual, "socks=socks.example:1080", "", ""));
    CHECK(platform::systemProxy("https://files.example.com/") ==
          std::optional<std::string>("socks4://socks.example:1080"));

    // No proxy set: the system states none and libcurl keeps its own choice.
    REQUIRE(storeSettings(kDirect, "", "", ""));
    // No value here, unlike the "" of a bypassed host, which would tell libcurl to use no proxy.
    CHECK(!platform::systemProxy("https://files.example.com/").has_value());
}

TEST_CASE(proxyFromScript) {
    // Has to outlive the lookups below, since the script is fetched from it while they run.
    ScriptServer server("function FindProxyForURL(url, host) {\n"
                        "  if (host == \"files.example.com\") return \"PROXY pac.example:8080; DIRECT\";\n"
                        "  return \"DIRECT\";\n"
                        "}\n");
    REQUIRE(storeSettings(kDirect | kScript, "", "", server.url()));
    // The script answers with a list, "PROXY pac.example:8080; DIRECT", and only its first entry
    // is reported.
    CHECK_EQ(platform::systemProxy("https://files.example.com/a.zip").value_or("(none)"),
             std::string("http://pac.example:8080"));
    // "(none)" stands for no value, so this proves that DIRECT comes back as an empty string.
    CHECK_EQ(platform::systemProxy("https://other.example.com/a.zip").value_or("(none)"), std::string(""));

    // A script that cannot be fetched leaves the manual proxy in charge.
    REQUIRE(
        storeSettings(kDirect | kScript | kManual, "proxy.example:3128", "", "http://127.0.0.1:1/none.pac"));
    CHECK_EQ(platform::systemProxy("https://files.example.com/a.zip").value_or("(none)"),
             std::string("http://proxy.example:3128"));
    // Leaves direct access behind, so that no later lookup meets the example proxies.
    REQUIRE(storeSettings(kDirect, "", "", ""));
}

// molviFileServer --root <tree> [--port <n>] [--port-file <file>] [--parent <pid>]
//
// Serves the files below <tree> over HTTP on 127.0.0.1 only, with byte
// ranges. Port 0 (the default) takes a free port; the chosen port is printed
// and, with --port-file, written to that file once the server listens. With
// --parent the server ends once that process is gone.
#include <httplib.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

httplib::Server *server = nullptr;

// The whole text as a decimal number 0..max; anything else is refused.
bool parseNumber(const std::string &text, long long max, long long &number) {
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long long value = std::stoll(text);
    if (value > max)
        return false;
    number = value;
    return true;
}

void stop(int) {
    if (server)
        server->stop();
}

} // namespace

int main(int argc, char *argv[]) {
    std::string root;
    int port = 0;
    std::string portFile;
    pid_t parent = 0;
    const auto usage = [] {
        std::cerr << "usage: molviFileServer --root <tree> [--port <n>] [--port-file <file>] [--parent "
                     "<pid>]\n";
        return 2;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        long long number = 0;
        if (i + 1 < argc && arg == "--root")
            root = argv[++i];
        else if (i + 1 < argc && arg == "--port" && parseNumber(argv[++i], 65535, number))
            port = static_cast<int>(number);
        else if (i + 1 < argc && arg == "--port-file")
            portFile = argv[++i];
        else if (i + 1 < argc && arg == "--parent" && parseNumber(argv[++i], INT_MAX, number))
            parent = static_cast<pid_t>(number);
        else
            return usage();
    }
    if (root.empty() || !std::filesystem::is_directory(root)) {
        std::cerr << "molviFileServer: --root must name a folder\n";
        return 2;
    }

    httplib::Server svr;
    server = &svr;
    // Only reading: nothing outside the tree is reachable (httplib refuses "..").
    if (!svr.set_mount_point("/", root)) {
        std::cerr << "molviFileServer: cannot serve " << root << "\n";
        return 1;
    }
    svr.set_logger([](const httplib::Request &req, const httplib::Response &res) {
        std::cout << res.status << " " << req.method << " " << req.path << std::endl;
    });

    const char *host = "127.0.0.1";
    if (port == 0)
        port = svr.bind_to_any_port(host);
    else if (!svr.bind_to_port(host, port))
        port = -1;
    if (port <= 0) {
        std::cerr << "molviFileServer: cannot listen on " << host << "\n";
        return 1;
    }
    std::cout << "serving " << root << " at http://" << host << ":" << port << "/" << std::endl;
    if (!portFile.empty()) {
        const std::string temporary = portFile + ".tmp";
        std::ofstream(temporary) << port;
        std::filesystem::rename(temporary, portFile);
    }
    std::signal(SIGTERM, stop);
    std::signal(SIGINT, stop);
    if (parent > 0) {
        std::thread([&svr, parent] {
            while (kill(parent, 0) == 0 || errno == EPERM)
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            svr.stop();
        }).detach();
    }
    return svr.listen_after_bind() ? 0 : 1;
}

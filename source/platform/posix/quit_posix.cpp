// The system's requests to end (SIGTERM, SIGINT, SIGHUP), turned into a call
// on the GUI thread through a self-pipe: a signal handler may only write.
#include "platform/platform.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace molvi::platform {

namespace {

int g_pipe[2] = {-1, -1};
void (*g_quit)(int) = nullptr;

extern "C" void onQuitSignal(int number) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // A full pipe already holds a request; nothing is lost.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

void readRequests() {
    int number = 0;
    unsigned char byte = 0;
    while (::read(g_pipe[0], &byte, 1) == 1)
        number = byte;
    if (number != 0 && g_quit)
        g_quit(number);
}

} // namespace

Status watchQuitRequests(void (*quit)(int signal)) {
    if (g_pipe[0] >= 0)
        return Status::failure("quit requests are already watched");
    if (!QCoreApplication::instance())
        return Status::failure("no application object");
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return Status::failure(std::strerror(errno));
    }
    g_quit = quit;
    auto *notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { readRequests(); });

    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction previous {};
        ::sigaction(number, nullptr, &previous);
        // Started by nohup or as a background job: those stay ignored.
        if (number != SIGTERM && previous.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = onQuitSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (::sigaction(number, &action, nullptr) != 0)
            return Status::failure(std::strerror(errno));
    }
    return Status::success();
}

void endProcess(int code) {
    std::_Exit(code);
}

} // namespace molvi::platform

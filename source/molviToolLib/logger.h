#pragma once

#include "molviToolLib/export.h"

#include <QString>
#include <memory>
#include <mutex>
#include <source_location>

namespace spdlog {
class logger;
}

namespace molvi {

// The program's one logger. Lines read
//   [LEVEL YYYY-MM-DD HH:MM:SS,mmm file.cpp PID]:message
// where file.cpp is the base name of the calling source file. Every sink
// writes a line whole under its own lock and flushes it at once, so the last
// line before an immediate exit is on disk. Callable from any thread.
class MOLVI_TOOL_EXPORT Logger {
public:
    // The size at which the log file is emptied when it is attached.
    static constexpr long long kFileSizeLimit = 131072;

    constexpr Logger() = default;
    Logger(const Logger &) = delete;
    Logger &operator=(const Logger &) = delete;

    void debug(const QString &message, std::source_location where = std::source_location::current());
    void info(const QString &message, std::source_location where = std::source_location::current());
    void warning(const QString &message, std::source_location where = std::source_location::current());
    void error(const QString &message, std::source_location where = std::source_location::current());

    // attachFile and detachConsole change the list of sinks: call them before
    // other threads log (start-up step 5, the start of a test).

    // Empties the file when it is missing or has reached kFileSizeLimit, then
    // appends every later line to it (CR LF line ends). False when it cannot be opened.
    bool attachFile(const QString &path);

    // Stops writing to the console (tests that check the file only).
    void detachConsole();

    // Writes pending output of every sink.
    void flush();

private:
    enum class Level { Debug, Info, Warning, Error };
    void write(Level level, const QString &message, const std::source_location &where);
    spdlog::logger &backend();

    std::once_flag m_once;
    std::shared_ptr<spdlog::logger> m_logger;
};

} // namespace molvi

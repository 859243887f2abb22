/*
 * Turns log calls into formatted lines that go to standard error and to an attached file. The four
 * level methods pass through one write function, which hands the text to an spdlog logger built on
 * first use. Attaching a file or detaching the console edits that logger's sink list. spdlog does
 * not lock this list, so change it only while no other thread is logging.
 */
#include "molviToolLib/log.h"

#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

namespace molvi {

Logger log;

namespace {

// spdlog's own level names are lower case and say "warning" as "warning";
// ours are upper case, so the level is written by this flag.
class LevelFlag final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg &msg, const std::tm &, spdlog::memory_buf_t &dest) override {
        std::string_view name;
        switch (msg.level) {
        case spdlog::level::trace:
        case spdlog::level::debug:
            name = "DEBUG";
            break;
        case spdlog::level::info:
            name = "INFO";
            break;
        case spdlog::level::warn:
            name = "WARNING";
            break;
        // Takes in err and critical alike.
        default:
            name = "ERROR";
            break;
        }
        dest.append(name.data(), name.data() + name.size());
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelFlag>(); }
};

// %* is the flag registered below, %e the milliseconds, %s the source file's base name and %P the
// process id, which tells apart instances sharing one file.
constexpr const char *kPattern = "[%* %Y-%m-%d %H:%M:%S,%e %s %P]:%v";

std::unique_ptr<spdlog::formatter> makeFormatter(const char *eol) {
    auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::local, eol);
    // The flag must be added before set_pattern, which compiles the pattern and looks up custom
    // flags at that moment.
    formatter->add_flag<LevelFlag>('*').set_pattern(kPattern);
    return formatter;
}

} // namespace

spdlog::logger &Logger::backend() {
    std::call_once(m_once, [this] {
        auto console = std::make_shared<spdlog::sinks::stderr_sink_mt>();
        console->set_formatter(makeFormatter("\n"));
        m_logger = std::make_shared<spdlog::logger>("molvi", console);
        m_logger->set_level(spdlog::level::debug);
        // Trace is the lowest level, so each line is flushed as it is logged.
        m_logger->flush_on(spdlog::level::trace);
    });
    return *m_logger;
}

void Logger::write(Level level, const QString &message, const std::source_location &where) {
    // Indexed by the numeric value of Level, so both orders must match.
    static constexpr spdlog::level::level_enum levels[] = {spdlog::level::debug, spdlog::level::info,
                                                           spdlog::level::warn, spdlog::level::err};
    try {
        const QByteArray text = message.toUtf8();
        // Passed as a string view, not a format string, so braces in a message are printed as they
        // are.
        backend().log(
            spdlog::source_loc{where.file_name(), static_cast<int>(where.line()), where.function_name()},
            levels[static_cast<int>(level)], spdlog::string_view_t(text.constData(), text.size()));
    } catch (...) {
        // A line that cannot be written is lost; the program goes on.
    }
}

void Logger::debug(const QString &message, std::source_location where) {
    write(Level::Debug, message, where);
}
void Logger::info(const QString &message, std::source_location where) {
    write(Level::Info, message, where);
}
void Logger::warning(const QString &message, std::source_location where) {
    write(Level::Warning, message, where);
}
void Logger::error(const QString &message, std::source_location where) {
    write(Level::Error, message, where);
}

bool Logger::attachFile(const QString &path) {
    try {
        const QFileInfo info(path);
        // True makes the sink truncate: a file that has reached kFileSizeLimit starts over, and
        // one a byte smaller is continued.
        const bool empty = !info.exists() || info.size() >= kFileSizeLimit;
        const std::string native = QFile::encodeName(QDir::toNativeSeparators(path)).toStdString();
        // Opened for appending, so a second instance can write to the same file.
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(native, empty);
        // The log tells what the user did: no one else reads or edits it.
        platform::makeOwnerOnly(native);
        sink->set_formatter(makeFormatter("\r\n"));
        // Added last, so a failure in any earlier step leaves the logger's sinks as they were.
        backend().sinks().push_back(sink);
        return true;
    } catch (...) {
        return false;
    }
}

void Logger::detachConsole() {
    auto &sinks = backend().sinks();
    // Only the stderr sink goes; with no file attached, later lines are written nowhere.
    sinks.erase(std::remove_if(sinks.begin(), sinks.end(),
                               [](const auto &sink) {
                                   return std::dynamic_pointer_cast<spdlog::sinks::stderr_sink_mt>(sink) !=
                                          nullptr;
                               }),
                sinks.end());
}

void Logger::flush() {
    try {
        backend().flush();
    } catch (...) {
    }
}

} // namespace molvi

// freedesktop implementation of the OS layer.
#include "platform/platform.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace molvi::platform {

namespace {

// Text crosses this layer's interface as UTF-8 std::string while Qt works on QString; this and s
// below convert at that border, so Qt types stay out of the shared header.
QString q(const std::string &text) {
    return QString::fromStdString(text);
}
std::string s(const QString &text) {
    return text.toStdString();
}

// Adding, removing and testing an entry all build the path here, so the same name reaches the same
// file in all three. Qt only names the config folder and does not create it, so addAutostart has
// to make the autostart folder itself.
QString autostartFile(const std::string &name) {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/") + q(name) + QStringLiteral(".desktop");
}

// Desktop Entry quoting: inside double quotes, ", `, $ and \ are escaped.
QString quoteExecArgument(const QString &argument) {
    QString out = QStringLiteral("\"");
    for (const QChar c : argument) {
        // The program path /opt/a$b leaves this loop as "/opt/a\$b" and the function as
        // "/opt/a\\$b". The doubling of backslashes has to come last, since it must also cover the
        // ones added here; a reader undoes the two layers in the reverse order.
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    out += QLatin1Char('"');
    // A lone "%" would start a field code.
    out.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // The Exec key is itself a string value whose backslashes are escaped once more.
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return out;
}

// Desktop entry values cannot hold line breaks.
QString singleLine(QString text) {
    // A line break inside a value would start a new key line in the entry: a name of "A", a break
    // and "Exec=x" becomes "A Exec=x" and stays one value.
    text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

} // namespace

// Writes the entry to a temporary file that replaces an existing entry of the same name only on
// commit, so a failure on the way leaves the old entry as it was.
Status addAutostart(const std::string &name, const std::string &program, const std::string &argument) {
    const QString path = autostartFile(name);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return Status::failure("cannot create " + s(QFileInfo(path).absolutePath()));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Status::failure(s(file.errorString()));
    QString exec = quoteExecArgument(q(program));
    if (!argument.empty())
        exec += QLatin1Char(' ') + q(argument);
    // The two-argument form of arg fills both places in one pass. Chained calls would search the
    // inserted name again, and a "%2" in it would be taken for a place to fill.
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(singleLine(q(name)), singleLine(exec));
    // The result needs no check here: QSaveFile remembers a failed write, and commit then fails
    // too.
    file.write(text.toUtf8());
    if (!file.commit())
        return Status::failure(s(file.errorString()));
    return Status::success();
}

Status removeAutostart(const std::string &name) {
    QFile file(autostartFile(name));
    // Checked apart from the removal so that a missing entry is reported by its path.
    if (!file.exists())
        return Status::failure("no autostart entry " + s(file.fileName()));
    if (!file.remove())
        return Status::failure(s(file.errorString()));
    return Status::success();
}

bool hasAutostart(const std::string &name) {
    return QFileInfo::exists(autostartFile(name));
}

bool isSameFile(const std::string &path1, const std::string &path2) {
    struct stat a {};
    struct stat b {};
    // stat follows links, so a link and its target count as the same file. A path that cannot be
    // examined makes the answer false, even when both texts are equal.
    if (::stat(path1.c_str(), &a) != 0 || ::stat(path2.c_str(), &b) != 0)
        return false;
    // An inode number is unique only within its device, so both must match.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

ReadOutcome readRegularFile(const std::string &path, std::size_t limit, std::string &data,
                            std::string &error) {
    // Cleared first, so that data left by an earlier call never survives a failed open.
    data.clear();
    // Non-blocking, so a pipe put in the file's place cannot stall the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return ReadOutcome::Failed;
    }
    // The open descriptor is examined, not the path, so type and size belong to the very file that
    // is read even if the path is replaced meanwhile.
    struct stat st {};
    ReadOutcome outcome = ReadOutcome::Read;
    if (::fstat(fd, &st) != 0) {
        error = std::strerror(errno);
        outcome = ReadOutcome::Failed;
    } else if (!S_ISREG(st.st_mode)) {
        outcome = ReadOutcome::NotRegular;
    } else if (static_cast<unsigned long long>(st.st_size) > limit) {
        // Refuses a file already known to be too large before any memory is set aside for it.
        outcome = ReadOutcome::TooLarge;
    } else {
        // One byte past the limit tells a file that grew since fstat.
        data.resize(static_cast<std::size_t>(st.st_size) + 1);
        std::size_t filled = 0;
        while (true) {
            // The buffer is full, so the file holds more than fstat said. With a limit of 10 and a
            // stated size of 4, the buffer starts at 5 and grows to min(11, 4106) = 11; once 11
            // bytes are filled the loop ends and the check below reports TooLarge. A file of
            // exactly 10 bytes leaves one byte free, reads 0 next and is accepted.
            if (filled == data.size()) {
                if (data.size() > limit)
                    break;
                data.resize(std::min(limit + 1, data.size() * 2 + 4096));
            }
            const ssize_t got = ::read(fd, data.data() + filled, data.size() - filled);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                error = std::strerror(errno);
                outcome = ReadOutcome::Failed;
                break;
            }
            if (got == 0)
                break;
            filled += static_cast<std::size_t>(got);
        }
        data.resize(filled);
        if (outcome == ReadOutcome::Read && filled > limit)
            outcome = ReadOutcome::TooLarge;
    }
    ::close(fd);
    // The caller gets either the whole content or an empty text, never a part of it.
    if (outcome != ReadOutcome::Read)
        data.clear();
    return outcome;
}

long long currentProcessId() {
    return static_cast<long long>(::getpid());
}

std::optional<std::string> processExecutable(long long pid) {
    // A process number is an int here; a larger value could not name a process.
    if (pid <= 0 || pid > INT_MAX)
        return std::nullopt;
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    char buffer[PATH_MAX];
    // readlink writes no terminating zero, so the text below is built from the returned length.
    // The call also fails for a process whose link this user may not read, which gives nullopt as
    // well.
    const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
    if (length <= 0)
        return std::nullopt;
    std::string target(buffer, static_cast<size_t>(length));
    // The kernel marks an executable that was replaced or removed since it started.
    static constexpr std::string_view deleted = " (deleted)";
    // "/usr/bin/tool (deleted)" becomes "/usr/bin/tool". The path then names where the program was
    // started from, and another file or none may be there now.
    if (target.size() > deleted.size() && target.ends_with(deleted))
        target.resize(target.size() - deleted.size());
    return target;
}

namespace {

// `program` as a path execv can take: a bare name is looked up in PATH.
std::optional<std::string> executablePath(const std::string &program) {
    // As in a shell, a name with a slash is taken as a path and not looked up; whether it can be
    // run shows only at exec.
    if (program.find('/') != std::string::npos)
        return program;
    const char *path = std::getenv("PATH");
    std::string_view folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const size_t end = folders.find(':');
        std::string folder(folders.substr(0, end));
        // An empty PATH element means the current folder: with "/a::/b" the program x is tried as
        // /a/x, ./x and /b/x, in that order.
        const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        // The element just tried was the last one.
        if (end == std::string_view::npos)
            return std::nullopt;
        folders.remove_prefix(end + 1);
    }
}

} // namespace

// Double fork: the program runs in a grandchild that nobody waits for, and an
// exec failure comes back through a close-on-exec pipe as its errno, so the
// caller learns the real reason. Only async-signal-safe calls follow fork().
Status startDetached(const std::string &program, const std::vector<std::string> &arguments) {
    // The lookup and the argument vector are finished before fork, because both allocate memory,
    // which is not allowed between fork and exec.
    const std::optional<std::string> path = executablePath(program);
    if (!path)
        return Status::failure(std::strerror(ENOENT));
    // The first argument is the program's name as the caller gave it, not the path found. argv
    // points into these strings, so texts must not change once the pointers are taken.
    std::vector<std::string> texts{program};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
        return Status::failure(std::strerror(errno));
    const pid_t child = ::fork();
    if (child < 0) {
        // Saved first, since close may overwrite errno.
        const int error = errno;
        ::close(channel[0]);
        ::close(channel[1]);
        return Status::failure(std::strerror(error));
    }
    if (child == 0) {
        ::setsid();
        // The grandchild stays in the session made by setsid but does not lead it, so it cannot
        // pick up a controlling terminal by opening one.
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            // A signal mask and ignored signals outlive exec, so the new program would otherwise
            // inherit the caller's.
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::signal(SIGPIPE, SIG_DFL);
            const int input = ::open("/dev/null", O_RDONLY);
            // If standard input was closed, open may already have returned descriptor 0, and
            // closing it would undo the redirection.
            if (input >= 0 && input != STDIN_FILENO) {
                ::dup2(input, STDIN_FILENO);
                ::close(input);
            }
            ::execv(path->c_str(), argv.data());
        }
        // The middle process leaves at once, which hands the grandchild to another parent. Only
        // the grandchild, or this process after a failed second fork, goes on to report an error.
        if (grandchild > 0)
            ::_exit(0);
        // Reached when exec or the second fork failed.
        const int error = errno;
        (void)!::write(channel[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(channel[1]);
    // The read waits until each write end is closed. A successful exec closes the last one, giving
    // 0 bytes; a failure delivers one whole int. This works only because the parent has closed its
    // own write end above.
    int error = 0;
    ssize_t got;
    do
        got = ::read(channel[0], &error, sizeof error);
    while (got < 0 && errno == EINTR);
    ::close(channel[0]);
    // Reaps the middle process so it does not stay behind as a zombie; it ends right after its
    // fork, so the wait is short.
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (got == static_cast<ssize_t>(sizeof error))
        return Status::failure(std::strerror(error));
    return Status::success();
}

Status showInFileManager(const std::string &path) {
    // The file manager has its own working folder, so a relative path must be resolved here.
    const QString absolute = QFileInfo(q(path)).absoluteFilePath();
    // Only a bus the session names: without one libdbus would try to autolaunch a daemon.
    QDBusConnection bus = qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")
                              ? QDBusConnection(QStringLiteral("none"))
                              : QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(absolute).toString()} << QString();
        // Blocks the caller for up to three seconds; an error or a timeout leads to the fallback
        // below.
        const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return Status::success();
    }
    // No file manager on the bus: open the containing folder instead.
    return openWithDefault(s(QFileInfo(absolute).absolutePath()));
}

Status openWithDefault(const std::string &pathOrUrl) {
    const QString text = q(pathOrUrl);
    QUrl url(text);
    // A text without a scheme is a path. A one-letter scheme is treated as one too, so "a:b" names
    // a file in the current folder.
    if (url.scheme().isEmpty() || url.scheme().size() == 1)
        url = QUrl::fromLocalFile(QFileInfo(text).absoluteFilePath());
    // Only local targets can be checked beforehand; a web address goes straight to the handler.
    if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile()))
        return Status::failure("no such file or folder: " + url.toLocalFile().toStdString());
    // The cast also gives null when there is no application object at all, so that case takes the
    // xdg-open way below. Success there means that xdg-open started, not that it opened the
    // target.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        if (!QDesktopServices::openUrl(url))
            return Status::failure("no handler could open " + s(url.toString()));
        return Status::success();
    }
    // Without a GUI application object Qt's desktop services are not there.
    return startDetached("xdg-open", {s(url.toString(QUrl::FullyEncoded))});
}

void setAppIdentity(const std::string &name) {
    // Before the application object exists this is stored and applied when it is created.
    QGuiApplication::setDesktopFileName(q(name));
}

std::string homeFolder() {
    return s(QDir::homePath());
}

std::optional<std::string> desktopFolder() {
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (path.isEmpty())
        return std::nullopt;
    return s(path);
}

std::optional<std::string> downloadFolder() {
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (path.isEmpty())
        return std::nullopt;
    return s(path);
}

std::array<int, 3> osVersion() {
    return {0, 0, 0};
}

std::vector<std::string> commandInterpreter(const std::string &command) {
    return {"/bin/sh", "-c", command};
}

std::string commandInterpreterNativeArguments(const std::string &) {
    return {};
}

std::vector<std::string> commandLineArguments(int argc, char *argv[]) {
    std::vector<std::string> arguments;
    // Each argument is decoded from the locale's encoding and passed on as UTF-8, as the rest of
    // this layer expects.
    for (int i = 0; i < argc; ++i)
        arguments.push_back(s(QString::fromLocal8Bit(argv[i])));
    return arguments;
}

// rename swaps the name in one step, so target is either the old file or the new one. It cannot
// cross file systems: source must be on target's volume, or the call fails and both files stay.
Status replaceFile(const std::string &source, const std::string &target) {
    // A module mapped from the old file keeps that copy: rename never writes into it.
    if (::rename(source.c_str(), target.c_str()) != 0)
        return Status::failure(std::strerror(errno));
    return Status::success();
}

void removeSetAside(const std::string &) {
    // replaceFile renames over the old file, which is never set aside here.
}

Status makeOwnerOnly(const std::string &path, bool executable) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return Status::failure(std::strerror(errno));
    if (S_ISLNK(info.st_mode))
        return Status::success(); // a link's own mode means nothing
    // A folder gets 0700 whatever `executable` says, since without the execute bit its owner could
    // not enter it.
    const mode_t mode = S_ISDIR(info.st_mode) || executable ? 0700 : 0600;
    // The mask includes the set-user-ID, set-group-ID and sticky bits, so 04700 is also brought
    // back to 0700. A mode that already fits skips chmod, which would fail for a user who does not
    // own the file.
    if ((info.st_mode & 07777) != mode && ::chmod(path.c_str(), mode) != 0)
        return Status::failure(std::strerror(errno));
    return Status::success();
}

} // namespace molvi::platform

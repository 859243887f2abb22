// The freedesktop trash: the home trash for files on its volume, the
// volume's own trash for files elsewhere, never anything else.
#include "platform/platform.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace molvi::platform {

namespace {

std::string errorText(int code) {
    return std::strerror(code);
}

// Creates `path` and its missing parents with mode 0700.
bool makeFolders(const std::string &path) {
    // The loop runs one step past the last character, so the whole path is made as well as each
    // prefix before a slash: /a/b gives /a, then /a/b. Starting at 1 skips the empty prefix in
    // front of the leading slash.
    std::string partial;
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            partial = path.substr(0, i);
            if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
        }
    }
    // mkdir also reports EEXIST for a plain file of that name, so this check decides. It follows
    // links, so a link to a folder counts.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Works on the text alone. /a/b gives /a, while /a, / and a bare name all give /, so a loop that
// climbs with it has to stop at / itself.
std::string parentOf(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return path.substr(0, slash);
}

// The top folder of the volume that holds `path` (its mount point).
std::string topFolder(const std::string &path, dev_t device) {
    // Climbs while the parent is still on the same device. With a volume mounted at /mnt/usb,
    // /mnt/usb/docs/a.txt starts at /mnt/usb/docs, moves up to /mnt/usb and stops there, because
    // /mnt reports another device.
    std::string top = parentOf(path);
    while (top != "/") {
        const std::string up = parentOf(top);
        struct stat st {};
        if (::stat(up.c_str(), &st) != 0 || st.st_dev != device)
            break;
        top = up;
    }
    return top;
}

// Encodes byte by byte, so a UTF-8 character becomes one escape per byte and a space becomes %20.
// Slashes stay readable as separators.
std::string percentEncoded(const std::string &path) {
    static const char *const hex = "0123456789ABCDEF";
    std::string out;
    // The unsigned type keeps bytes above 127 positive; a negative value would index outside hex.
    for (const unsigned char c : path) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '/' ||
            c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// False for a missing folder too, which homeTrash tells apart with a stat of its own.
bool onDevice(const std::string &folder, dev_t device) {
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && st.st_dev == device;
}

// A trash folder with its files/ and info/ folders, on the volume of `device`.
std::optional<std::string> usableTrash(const std::string &trash, dev_t device) {
    // The device is checked last because a trash that was just created has none to report earlier.
    // It can differ from its parent's when the trash is a mount point or a link, and rename cannot
    // cross volumes.
    if (!makeFolders(trash + "/files") || !makeFolders(trash + "/info") || !onDevice(trash, device))
        return std::nullopt;
    return trash;
}

std::optional<std::string> homeTrash(dev_t device) {
    std::string data;
    if (const char *xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
        data = xdg;
    else if (const char *home = std::getenv("HOME"); home && home[0] == '/')
        data = std::string(home) + "/.local/share";
    else
        return std::nullopt;
    // A home trash on another volume cannot take the file without copying it.
    std::string existing = data;
    // Tests the nearest existing ancestor before anything is created, so no trash folders appear
    // on a volume that cannot take the file. A missing folder moves the search up; an existing one
    // on another device ends it.
    while (!onDevice(existing, device)) {
        struct stat st {};
        if (::stat(existing.c_str(), &st) == 0 || existing == "/")
            return std::nullopt;
        existing = parentOf(existing);
    }
    return usableTrash(data + "/Trash", device);
}

std::optional<std::string> volumeTrash(const std::string &top, dev_t device) {
    const std::string uid = std::to_string(::getuid());
    // An administrator's shared .Trash counts only when it is a real, sticky folder.
    const std::string shared = top + "/.Trash";
    struct stat st {};
    // lstat makes a symbolic link fail the folder test. The sticky bit keeps users from removing
    // each other's entries.
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        if (auto trash = usableTrash(shared + "/" + uid, device))
            return trash;
    }
    // Also reached when the shared folder cannot be used. For user 1000 the two candidates are
    // .Trash/1000 and .Trash-1000.
    return usableTrash(top + "/.Trash-" + uid, device);
}

std::string deletionDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

} // namespace

// Picks a trash on the file's own volume, claims a free name there through an info file, then
// moves the file with one rename. Nothing is copied, and a failure after the claim takes the info
// file away again.
Status moveToTrash(const std::string &given) {
    if (given.empty())
        return Status::failure(errorText(ENOENT));
    std::string path = given;
    if (path[0] != '/') {
        char here[4096];
        if (!::getcwd(here, sizeof here))
            return Status::failure(errorText(errno));
        path = std::string(here) + "/" + path;
    }
    // A trailing slash would leave the entry name empty and make lstat follow a link. The size
    // test keeps / itself intact.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    struct stat st {};
    // lstat looks at a link itself, so a link is trashed rather than its target, even when the
    // target is gone.
    if (::lstat(path.c_str(), &st) != 0)
        return Status::failure(errorText(errno));
    const dev_t device = st.st_dev;
    std::optional<std::string> trash = homeTrash(device);
    std::string recorded = path;
    if (!trash) {
        const std::string top = topFolder(path, device);
        // The root volume's trash would be the home trash; a file there gets no other.
        if (top != "/")
            trash = volumeTrash(top, device);
        // A volume trash records the path relative to the volume's top folder: docs/a.txt for
        // /mnt/usb/docs/a.txt. The home trash keeps the absolute path.
        if (trash)
            recorded = path.substr(top.size() + 1);
    }
    if (!trash)
        return Status::failure("没有可用的回收站");

    const std::string name = path.substr(path.find_last_of('/') + 1);
    // The number goes before the last extension: report.txt becomes report.2.txt and a.tar.gz
    // becomes a.tar.2.gz. A leading dot does not start an extension, so .bashrc becomes .bashrc.2.
    const size_t dot = name.find_last_of('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string extension = stem.size() == name.size() ? std::string() : name.substr(dot);
    const std::string info =
        "[Trash Info]\nPath=" + percentEncoded(recorded) + "\nDeletionDate=" + deletionDate() + "\n";
    for (int n = 1; n < 10000; ++n) {
        const std::string entry = n == 1 ? name : stem + "." + std::to_string(n) + extension;
        const std::string infoPath = *trash + "/info/" + entry + ".trashinfo";
        // The info file is the claim on the name: made exclusively, before the move.
        const int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            // Only a taken name is worth another number; other errors end the search.
            if (errno == EEXIST)
                continue;
            return Status::failure(errorText(errno));
        }
        const bool written = ::write(fd, info.data(), info.size()) == static_cast<ssize_t>(info.size());
        // Saved at once, since close and unlink may overwrite errno.
        const int writeError = errno;
        ::close(fd);
        if (!written) {
            ::unlink(infoPath.c_str());
            return Status::failure(errorText(writeError));
        }
        const std::string target = *trash + "/files/" + entry;
        struct stat taken {};
        // An entry may sit in files/ without an info file. rename would silently replace a file
        // there, so the claim is dropped and the next number tried.
        if (::lstat(target.c_str(), &taken) == 0) {
            ::unlink(infoPath.c_str());
            continue;
        }
        if (::rename(path.c_str(), target.c_str()) != 0) {
            const int error = errno;
            ::unlink(infoPath.c_str());
            return Status::failure(errorText(error));
        }
        return Status::success();
    }
    return Status::failure(errorText(EEXIST));
}

} // namespace molvi::platform

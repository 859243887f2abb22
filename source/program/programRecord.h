#pragma once

#include "host/export.h"

#include "molviToolLib/json.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QThreadPool;

namespace molvi {

// The program record: what the program is called, where it was started from,
// where it keeps its data and how it ends. `program` is built once at start-up
// (build) and never changes after that, so any thread may read it.
class MOLVI_HOST_EXPORT Program {
public:
    Program() = default;
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;
    ~Program();

    // Identity and server configuration.
    QString NAME;
    QString VERSION;
    QString TITLE;
    QString URL;
    QString LICENSE;
    QString UPDATE_URL;
    QString UPDATE_INSTALLER_URL;
    QString ADDON_URL;
    QString UNINSTALL_FILE;
    QString AUTHOR_NAME;
    QString AUTHOR_URL;
    QString GITHUB_URL;

    // Process and paths (native separators, joined but not normalised).
    // INSTALL_PATH is absolute even when the program was started by a relative path.
    QString MAIN_FILE_PATH;
    QString MAIN_FILE_NAME;
    QString INSTALL_PATH;
    QString SOURCE_PATH;
    qint64 PROGRAM_PID = 0;
    QString DATA_PATH;
    QString SETTING_FILE_PATH;
    QString LOGGING_FILE_PATH;
    QString ADDON_PATH;
    // The single-instance guard's two files in the data folder.
    QString LOCK_FILE_PATH;
    QString UNLOCK_FILE_PATH;
    QStringList STARTUP_ARGUMENT;
    // Most bytes an add-on package may have when its record gives no "size"
    // (build setting MOLVI_PACKAGE_SIZE_LIMIT).
    qint64 PACKAGE_SIZE_LIMIT = 0;
    // The worker pool, min(32, cores + 4) threads. The one of `program` is never
    // shut down; any other record deletes its pool with itself.
    QThreadPool *THREAD_POOL = nullptr;

    // The file server base the addresses above were built from: the build
    // setting, or MOLVI_SERVER_URL when set (always ends in "/").
    static QString serverBase();

    // Fills the record from the command line (program path first), creates the
    // data folder, enters the install folder and sets the app identity. Called once, at start-up.
    void build(const QStringList &commandLine);

    // The program icon: source("program.png").
    QString ICON() const;
    // One argument is exactly "startup".
    bool isStartup() const;
    // Packaged mode. Windows: the program file name contains ".exe". Elsewhere:
    // no development marker (".molvi-development") beside the program file.
    bool isExe() const;
    // SOURCE_PATH joined with name; the disk is not consulted.
    QString source(const QString &name) const;
    // DATA_PATH / "cache" / name; nothing is created.
    QString cache(const QString &name) const;
    // Logs "程序已退出！" and ends the process at once with status 0.
    [[noreturn]] void close();
    // Starts MAIN_FILE_PATH anew without arguments, logs "程序正在重启中！" and
    // ends this process at once with status 0 (also when the start failed).
    [[noreturn]] void restart();
    // Runs `hook` when the process ends through close() or restart(), on the
    // thread that ends it, before the logger's last line: for what the
    // immediate end would leave behind, such as a tray icon that Windows
    // keeps in the notification area.
    static void atEnd(std::function<void()> hook);

    // --- single instance and autostart (program/guard.cpp) ---
    // Packaged mode only: when the lock file names a running instance of the
    // program, leaves the wake-up file and ends through close(); otherwise
    // takes over (drops a leftover wake-up file, writes PROGRAM_PID). The
    // check and the write hold an OS lock on the lock file, so instances
    // started at the same moment cannot both take over.
    void detectRepeatRun();
    // The executable's fixed file name that counts as the program's own.
    static QString programFileName();
    // Writes (true) or deletes (false) the autostart entry that starts the
    // program file with "startup"; the outcome is only logged.
    void addToStartup(bool mode = true) const;
    // An autostart entry of the program's name exists, whatever it starts.
    bool checkStartup() const;

    // The marker file whose presence beside the program file means development mode.
    static constexpr const char *DEVELOPMENT_MARKER = ".molvi-development";

    // --- add-on records and catalogue (program/addon.cpp) ---
    // Blocking and stateless: call from workers, several at once if need be.
    // Each logs its own failure; the id rule is isValidAddonId (addon_id.h).

    // The catalogue at ADDON_URL (id -> record address, server order), or
    // nullopt when it cannot be fetched or is not a JSON object.
    std::optional<Json> getOnlineAddonDict() const;
    // The record at `url` with "url" set to `url`, or nullopt when it cannot
    // be fetched, is not an object, lacks "name" or has an invalid "id".
    std::optional<Json> getAddonInfoFromUrl(const QString &url) const;
    // Downloads the record's "file" and extracts it over a copy of
    // ADDON_PATH/<id> that holds the record as "addon.json", then swaps that
    // copy in: the folder holds the earlier version or the new one, never a
    // mix, and a failed install leaves it as it was. True when the package
    // was installed. The download stops past the record's "size" (else
    // PACKAGE_SIZE_LIMIT) or when the volume runs out of room; unpacked, the
    // package may hold at most PACKAGE_SIZE_LIMIT bytes and must fit the volume.
    bool downloadAddonFromInfo(const Json &data) const;
    // id -> saved record of every sub-folder of ADDON_PATH holding an
    // "addon.json", in ascending path order (a repeated id: the last wins);
    // nullopt when any record cannot be read or has an invalid id.
    std::optional<Json> getInstalledAddonInfo() const;
    // --- end of add-on records ---

    // The "version" of the update index at UPDATE_URL (blocking; logs
    // "服务器最新版本：{version}"). Throws molvi::Error when the index cannot be
    // fetched, is not JSON or has no text "version"; `index`, when given,
    // receives the whole index.
    QString getNewestVersion(Json *index = nullptr) const;

private:
    bool m_packaged = true;
    QString m_programFile; // MAIN_FILE_PATH made absolute against the start folder
};

} // namespace molvi

#pragma once

// The operating-system layer: free functions on plain UTF-8 strings, no Qt in
// this header, one implementation per platform (win/ with Win32 only, posix/
// with the freedesktop equivalents). Everything else reaches the OS through here.
// Built into the tool library; only what the kit, the host and the program's
// entry point call is exported.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The objects are built into the tool library (molviPlatform_EXPORTS), whose
// shared library exports the marked functions.
#if defined(_WIN32)
#if defined(molviPlatform_EXPORTS)
#define MOLVI_PLATFORM_EXPORT __declspec(dllexport)
#else
#define MOLVI_PLATFORM_EXPORT
#endif
#else
#define MOLVI_PLATFORM_EXPORT __attribute__((visibility("default")))
#endif

namespace molvi::platform {

// Outcome of an OS call that may fail: ok, or the system's description of the failure.
struct Status {
    bool ok = true;
    std::string error;

    static Status success() { return {}; }
    static Status failure(std::string message) { return {false, std::move(message)}; }
    explicit operator bool() const { return ok; }
};

// --- autostart entry ---
// Windows: value `name` under HKCU\...\Run holding "\"program\" argument".
// Linux: $XDG_CONFIG_HOME/autostart/<name>.desktop with Exec="program" argument.
MOLVI_PLATFORM_EXPORT Status addAutostart(const std::string &name, const std::string &program,
                                          const std::string &argument);
// Fails when there is no entry to remove.
MOLVI_PLATFORM_EXPORT Status removeAutostart(const std::string &name);
// True when an entry of that name exists, whatever it starts.
MOLVI_PLATFORM_EXPORT bool hasAutostart(const std::string &name);

// --- lock between processes ---
// Takes an exclusive lock tied to the file `path` (created empty when missing;
// its content is neither read nor changed, and other processes may still read
// and write it), waiting up to `timeoutMs` for another holder. The system
// drops the lock when its holder ends, however it ends. On success `handle`
// holds the lock until unlockFile.
MOLVI_PLATFORM_EXPORT Status lockFile(const std::string &path, int timeoutMs, std::intptr_t &handle);
MOLVI_PLATFORM_EXPORT void unlockFile(std::intptr_t handle);

// --- files ---
// True when both paths exist and name the same file-system object (same
// volume and file identity), whatever their texts.
bool isSameFile(const std::string &path1, const std::string &path2);

// Outcome of readRegularFile.
enum class ReadOutcome { Read, NotRegular, TooLarge, Failed };
// Reads the whole file at `path` (a link is followed) into `data` when it is a
// regular file of at most `limit` bytes. A folder, pipe, device or socket is
// NotRegular and is never waited on; a file that is or grows larger than
// `limit` is TooLarge, without reading more than `limit` + 1 bytes. `error`
// gets the system's description when the outcome is Failed.
ReadOutcome readRegularFile(const std::string &path, std::size_t limit, std::string &data,
                            std::string &error);

// --- trash ---
// Moves the file or folder `path` to the user's trash: on Linux the freedesktop home
// trash ($XDG_DATA_HOME/Trash, its files/ and info/ folders created when
// missing) when it is on the file's volume, else that volume's own trash at
// its top folder; on Windows the recycle bin (the shell asks before deleting
// for good where the bin cannot take the file). Fails and changes nothing
// when no trash can take it.
MOLVI_PLATFORM_EXPORT Status moveToTrash(const std::string &path);

// --- processes ---
MOLVI_PLATFORM_EXPORT long long currentProcessId();
// Full path of the executable of the running process `pid`; nullopt when no such process.
MOLVI_PLATFORM_EXPORT std::optional<std::string> processExecutable(long long pid);
// Starts `program` with `arguments` without waiting and without any shell.
MOLVI_PLATFORM_EXPORT Status startDetached(const std::string &program,
                                           const std::vector<std::string> &arguments = {});

// --- shell ---
// Opens the folder holding `path` in the file manager with the file selected.
Status showInFileManager(const std::string &path);
// Opens a folder, file or URL with the user's default handler.
MOLVI_PLATFORM_EXPORT Status openWithDefault(const std::string &pathOrUrl);
// Groups the program's windows under its own identity (Windows: AppUserModelID;
// Linux: the desktop file name).
MOLVI_PLATFORM_EXPORT void setAppIdentity(const std::string &name);

// --- system facts ---
std::string homeFolder();
// The user's desktop and downloads folders; nullopt when the system does not name one.
std::optional<std::string> desktopFolder();
std::optional<std::string> downloadFolder();
// [major, minor, build] of Windows; [0, 0, 0] elsewhere.
std::array<int, 3> osVersion();
// The desktop's light or dark mode for apps: true for dark, false for light,
// nullopt when it states none (Windows: the AppsUseLightTheme value of the
// current user's Personalize key; Linux: the settings portal's color-scheme).
MOLVI_PLATFORM_EXPORT std::optional<bool> prefersDarkTheme();
// Calls `changed` from the calling thread's event loop whenever the desktop
// announces that its light or dark mode for apps may have changed (read
// prefersDarkTheme then). Windows: WM_SETTINGCHANGE "ImmersiveColorSet", sent
// to every top-level window, reaches a hidden one of the calling thread;
// Linux: the settings portal's SettingChanged for its color-scheme, nothing
// without a session bus. Call on the GUI thread once the application object
// exists; a second call replaces `changed`.
MOLVI_PLATFORM_EXPORT Status watchThemeChanges(void (*changed)());
// --- window backdrop ---
// Windows 11: switches the system's Mica backdrop behind the top-level window
// `nativeWindow` (its HWND) on or off, tinted dark or light. Fails where the
// system draws no backdrop (before Windows 11, and on every other platform).
MOLVI_PLATFORM_EXPORT Status setWindowBackdrop(std::uintptr_t nativeWindow, bool mica, bool dark);
// The argument vector that runs `command` through the command interpreter
// (cmd /c on Windows, /bin/sh -c elsewhere); the command line stays one argument.
std::vector<std::string> commandInterpreter(const std::string &command);
// The text after the interpreter's program that runs `command`, for a native
// command line: cmd.exe reads its command line as typed, not by the C runtime's
// quoting rules, so on Windows this is "/c " and the command verbatim. Empty
// elsewhere: there the argument vector is passed as it is.
std::string commandInterpreterNativeArguments(const std::string &command);

// --- network ---
// The proxy the user's system settings choose for `url`, in the form libcurl
// takes ("http://host:port", "socks5://host:port"), an empty text for a direct
// connection, nullopt when the system states no proxy settings. Windows: the
// Internet settings through WinHTTP, automatic detection and PAC scripts
// included; Linux: the settings portal's proxy resolver.
std::optional<std::string> systemProxy(const std::string &url);

// --- the program's own start ---
// The program's command line, the program path first. Windows reads the
// wide-character command line: argv spells it in the ANSI code page and loses
// every character outside it. Elsewhere argv as given.
MOLVI_PLATFORM_EXPORT std::vector<std::string> commandLineArguments(int argc, char *argv[]);

// --- being asked to end ---
// Calls `quit` with the signal's number on the GUI thread's event loop when
// the system asks the process to end: SIGTERM, and SIGINT and SIGHUP unless
// they were ignored at start (nohup, background jobs). Call once, after the
// application object exists. Windows: nothing to watch, a GUI program is
// closed through its windows.
MOLVI_PLATFORM_EXPORT Status watchQuitRequests(void (*quit)(int signal));
// Ends the process at once with `code`: no destructor, no exit handler, no
// buffer flush. Windows ends it with TerminateProcess: ExitProcess would still
// run every DLL's detach step and with it the libraries' static destructors,
// which may wait for threads the system has already stopped.
[[noreturn]] MOLVI_PLATFORM_EXPORT void endProcess(int code);

// --- replacing files that may be loaded modules ---
// Moves the file `source` onto `target`. Windows can rename a loaded module but
// neither write over it nor delete it: an existing `target` that cannot be
// replaced is renamed aside (a name ending in ".molvi-old" beside it) and
// deleted as soon as nothing has it loaded (see removeSetAside).
MOLVI_PLATFORM_EXPORT Status replaceFile(const std::string &source, const std::string &target);
// Deletes the files replaceFile set aside in `folder` and below; those still
// loaded stay for a later call.
MOLVI_PLATFORM_EXPORT void removeSetAside(const std::string &folder);

// --- private files ---
// Gives the file or folder at `path` (not following a link) owner-only
// access whatever the process's umask: a folder or an `executable` file
// 0700, any other file 0600. Windows: nothing changes, the per-user
// profile's inherited access list already keeps other users out.
MOLVI_PLATFORM_EXPORT Status makeOwnerOnly(const std::string &path, bool executable = false);

// --- code signatures ---
// Windows: the system's trust check of the file's Authenticode signature
// (WinVerifyTrust; no user interface, whole chain checked for revocation).
// With `signerThumbprint` (SHA-1 of the signing certificate, hex; blanks and
// colons ignored) the signature must also have been made by that certificate.
// Elsewhere the system keeps no such signatures: always success, the
// program's own detached signature check stands alone there.
MOLVI_PLATFORM_EXPORT Status verifyTrust(const std::string &path, const std::string &signerThumbprint = {});

} // namespace molvi::platform

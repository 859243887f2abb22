// Win32 implementation of the OS layer. Plain Win32 and the standard library
// only, so it builds without Qt.
#include "platform/platform.h"

#include "platform/win/utf8.h"
#include "platform/win/win32.h"

#include <shellapi.h>

#include <algorithm>
#include <string_view>

namespace molvi::platform {

namespace {

using win::describe;
using win::narrow;
using win::wide;

// Windows runs the commands stored under this key when the user signs in. Each value is one entry,
// found again by its name.
const wchar_t *const kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t *const kShellFoldersKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// Registry calls return their error code instead of setting the last error, so it has to be handed
// in here.
Status failure(LONG code) {
    return Status::failure(describe(static_cast<DWORD>(code)));
}

// Quotes one argument by the rules CommandLineToArgvW reads back.
std::wstring quoteArgument(const std::wstring &argument) {
    // An empty argument must be quoted, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring out = L"\"";
    // Backslashes are special only in front of a quote, so they are counted and written out once
    // the next character is known. Before a quote they are doubled and one more escapes the quote;
    // before anything else they stay as they were. So a "b turns into "a \"b".
    size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"')
            out.append(backslashes * 2 + 1, L'\\');
        else
            out.append(backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

Status shellOpen(const std::wstring &file, const std::wstring &parameters) {
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", file.c_str(), parameters.empty() ? nullptr : parameters.c_str(),
                      nullptr, SW_SHOWNORMAL));
    // ShellExecuteW returns a number rather than a real handle, and only values above 32 mean
    // success.
    if (result <= 32)
        return Status::failure("ShellExecute failed with code " +
                               std::to_string(static_cast<long long>(result)));
    return Status::success();
}

// Asks for the size first and reads the text in a second call. A missing or unreadable value gives
// nullopt.
std::optional<std::string> shellFolder(const wchar_t *value) {
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, kShellFoldersKey, value, RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
            ERROR_SUCCESS ||
        size == 0)
        return std::nullopt;
    // The size is in bytes and includes the terminator. Three characters take 8 bytes, so the
    // buffer holds 4 and is cut back to 3 below.
    std::wstring data(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, kShellFoldersKey, value, RRF_RT_REG_SZ, nullptr, data.data(),
                     &size) != ERROR_SUCCESS)
        return std::nullopt;
    data.resize(wcsnlen(data.c_str(), data.size()));
    return narrow(data);
}

} // namespace

Status addAutostart(const std::string &name, const std::string &program, const std::string &argument) {
    HKEY key = nullptr;
    LONG code = RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_ALL_ACCESS, &key);
    if (code != ERROR_SUCCESS)
        return failure(code);
    // The quotes keep a program path with spaces in one piece. The argument is appended exactly as
    // given, so C:\My App\a.exe with --quiet is stored as "C:\My App\a.exe" --quiet. An entry of
    // the same name is overwritten.
    std::wstring data = L"\"" + wide(program) + L"\"";
    if (!argument.empty())
        data += L" " + wide(argument);
    // The length is counted in bytes and must cover the terminating null, hence the extra
    // character.
    code = RegSetValueExW(key, wide(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(data.c_str()),
                          static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return code == ERROR_SUCCESS ? Status::success() : failure(code);
}

Status removeAutostart(const std::string &name) {
    HKEY key = nullptr;
    LONG code = RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_ALL_ACCESS, &key);
    if (code != ERROR_SUCCESS)
        return failure(code);
    // Removing an entry that does not exist is reported as a failure, not as success.
    code = RegDeleteValueW(key, wide(name).c_str());
    RegCloseKey(key);
    return code == ERROR_SUCCESS ? Status::success() : failure(code);
}

bool hasAutostart(const std::string &name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    // With no buffers given this asks only whether the value exists; the command stored in it is
    // not compared.
    const LONG code = RegQueryValueExW(key, wide(name).c_str(), nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    return code == ERROR_SUCCESS;
}

// Compares volume serial number and file index instead of text, so hard links and different
// spellings of one path match. If either path cannot be opened the answer is false, even when both
// texts are equal.
bool isSameFile(const std::string &path1, const std::string &path2) {
    // Access 0 is enough to query attributes and works without asking for the right to read the
    // content.
    auto identity = [](const std::string &path, BY_HANDLE_FILE_INFORMATION &info) {
        // FILE_FLAG_BACKUP_SEMANTICS lets folders be opened too.
        HANDLE handle =
            CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return false;
        const BOOL ok = GetFileInformationByHandle(handle, &info);
        CloseHandle(handle);
        return ok != FALSE;
    };
    BY_HANDLE_FILE_INFORMATION a{};
    BY_HANDLE_FILE_INFORMATION b{};
    if (!identity(path1, a) || !identity(path2, b))
        return false;
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

// data holds content only when the outcome is Read and is empty otherwise. error is written only
// for Failed, so callers should not look at it for NotRegular or TooLarge.
ReadOutcome readRegularFile(const std::string &path, std::size_t limit, std::string &data,
                            std::string &error) {
    data.clear();
    const std::wstring name = wide(path);
    // CreateFileW refuses a folder without backup semantics, which would come out as Failed;
    // testing the attribute first gives NotRegular.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return ReadOutcome::NotRegular;
    HANDLE handle =
        CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = describe(GetLastError());
        return ReadOutcome::Failed;
    }
    ReadOutcome outcome = ReadOutcome::Read;
    LARGE_INTEGER size{};
    // Device names such as NUL can be opened like files, so the type of the open handle is checked
    // before its size is used.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        outcome = ReadOutcome::NotRegular;
    } else if (!GetFileSizeEx(handle, &size)) {
        error = describe(GetLastError());
        outcome = ReadOutcome::Failed;
    } else if (static_cast<unsigned long long>(size.QuadPart) > limit) {
        outcome = ReadOutcome::TooLarge;
    } else {
        // The spare byte lets the end be noticed without growing the buffer: a file of 100 bytes
        // gets 101, the first read fills 100 and the next returns 0.
        data.resize(static_cast<std::size_t>(size.QuadPart) + 1);
        std::size_t filled = 0;
        while (true) {
            if (filled == data.size()) {
                if (data.size() > limit)
                    break;
                // Reached when the file has grown since its size was taken. The buffer stops at
                // limit + 1, and that one byte too many is what proves TooLarge. With a limit of
                // 10000 and a first size of 100 it goes 101, 4298, 10001.
                data.resize(std::min(limit + 1, data.size() * 2 + 4096));
            }
            // ReadFile counts in a DWORD, so large files are read in pieces of at most 1 GiB.
            const DWORD want = static_cast<DWORD>(std::min<std::size_t>(data.size() - filled, 1u << 30));
            DWORD got = 0;
            if (!ReadFile(handle, data.data() + filled, want, &got, nullptr)) {
                error = describe(GetLastError());
                outcome = ReadOutcome::Failed;
                break;
            }
            if (got == 0)
                break;
            filled += got;
        }
        data.resize(filled);
        if (outcome == ReadOutcome::Read && filled > limit)
            outcome = ReadOutcome::TooLarge;
    }
    CloseHandle(handle);
    if (outcome != ReadOutcome::Read)
        data.clear();
    return outcome;
}

long long currentProcessId() {
    return static_cast<long long>(GetCurrentProcessId());
}

std::optional<std::string> processExecutable(long long pid) {
    // Process ids are DWORDs; a larger number would be cut by the cast and could name a different
    // process.
    if (pid <= 0 || pid > 0xFFFFFFFFLL)
        return std::nullopt;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process)
        return std::nullopt;
    // Sized for the longest path Windows supports, so one call is enough.
    std::wstring buffer(32768, L'\0');
    DWORD size = static_cast<DWORD>(buffer.size());
    const BOOL ok = QueryFullProcessImageNameW(process, 0, buffer.data(), &size);
    DWORD status = 0;
    // A process object outlives its process while someone holds a handle to it, so opening it does
    // not prove that it still runs.
    const bool running = GetExitCodeProcess(process, &status) && status == STILL_ACTIVE;
    CloseHandle(process);
    if (!ok || !running)
        return std::nullopt;
    // On success size holds the character count without the terminator.
    buffer.resize(size);
    return narrow(buffer);
}

// Joins the arguments into one string, each quoted so that the started program splits them the
// same way again: a b and an empty argument become "a b" "". The shell starts the program and no
// process handle is kept, so its end cannot be observed from here.
Status startDetached(const std::string &program, const std::vector<std::string> &arguments) {
    std::wstring parameters;
    for (const auto &argument : arguments) {
        if (!parameters.empty())
            parameters += L' ';
        parameters += quoteArgument(wide(argument));
    }
    return shellOpen(wide(program), parameters);
}

Status showInFileManager(const std::string &path) {
    // One argument: "/select," directly followed by the quoted path (paths cannot hold quotes).
    return shellOpen(L"explorer.exe", L"/select,\"" + wide(path) + L"\"");
}

// The shell chooses the program from the file type or the URL scheme. Success means only that the
// shell accepted the request.
Status openWithDefault(const std::string &pathOrUrl) {
    return shellOpen(wide(pathOrUrl), L"");
}

void setAppIdentity(const std::string &name) {
    // Looked up at run time so that older shell32 versions simply skip it.
    using SetId = HRESULT(WINAPI *)(PCWSTR);
    HMODULE shell = GetModuleHandleW(L"shell32.dll");
    if (!shell)
        shell = LoadLibraryW(L"shell32.dll");
    if (!shell)
        return;
    const auto set = reinterpret_cast<SetId>(
        reinterpret_cast<void *>(GetProcAddress(shell, "SetCurrentProcessExplicitAppUserModelID")));
    if (set)
        set(wide(name).c_str());
}

std::string homeFolder() {
    wchar_t buffer[32768];
    const DWORD length = GetEnvironmentVariableW(L"USERPROFILE", buffer, 32768);
    // Zero means unset or empty. When the buffer is too small the call returns the size it needs,
    // which the second test catches. Both cases give an empty string.
    if (length == 0 || length >= 32768)
        return {};
    return narrow(std::wstring(buffer, length));
}

std::optional<std::string> desktopFolder() {
    return shellFolder(L"Desktop");
}

std::optional<std::string> downloadFolder() {
    // This value is named by a GUID instead of a word, unlike the desktop's.
    return shellFolder(L"{374DE290-123F-4565-9164-39C4925E467B}");
}

// All zeros means the version is unknown. It compares lower than any real version, so a check for
// a minimum, as in setWindowBackdrop, then fails.
std::array<int, 3> osVersion() {
    // RtlGetVersion reports the true version, unlike GetVersionEx under compatibility shims.
    using GetVersion = LONG(WINAPI *)(OSVERSIONINFOW *);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll)
        return {0, 0, 0};
    const auto get =
        reinterpret_cast<GetVersion>(reinterpret_cast<void *>(GetProcAddress(ntdll, "RtlGetVersion")));
    if (!get)
        return {0, 0, 0};
    OSVERSIONINFOW info{};
    // The call reads this field to learn which structure it was given, so it must be set first.
    info.dwOSVersionInfoSize = sizeof info;
    if (get(&info) != 0)
        return {0, 0, 0};
    return {static_cast<int>(info.dwMajorVersion), static_cast<int>(info.dwMinorVersion),
            static_cast<int>(info.dwBuildNumber)};
}

std::vector<std::string> commandInterpreter(const std::string &command) {
    return {"cmd", "/c", command};
}

// The same command as one raw string, for callers that pass the command line on unsplit. Nothing
// is quoted here, because cmd parses the text after /c by its own rules.
std::string commandInterpreterNativeArguments(const std::string &command) {
    return "/c " + command;
}

// argv comes in the process's ANSI code page, which may not hold every character, so the wide
// command line is split again and converted. argv serves only when that split fails.
std::vector<std::string> commandLineArguments(int argc, char *argv[]) {
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t **list = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!list) {
        for (int i = 0; i < argc; ++i)
            arguments.emplace_back(argv[i]);
        return arguments;
    }
    for (int i = 0; i < count; ++i)
        arguments.push_back(narrow(list[i]));
    // The list and its strings are a single block, so one call frees them all.
    LocalFree(list);
    return arguments;
}

namespace {

// replaceFile gives names this ending and removeSetAside deletes by it, so files set aside under
// an older ending would no longer be found after a change.
constexpr std::wstring_view kAsideSuffix = L".molvi-old";

bool exists(const std::wstring &path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

// Tries a plain replacing move first. If that fails with both files present, the target is renamed
// aside, the source takes its place, and the old file is deleted if Windows lets it go.
Status replaceFile(const std::string &source, const std::string &target) {
    const std::wstring from = wide(source);
    const std::wstring to = wide(target);
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
        return Status::success();
    const DWORD code = GetLastError();
    if (!exists(to) || !exists(from))
        return Status::failure(describe(code));
    // A loaded module: renaming is the one change Windows allows on it.
    std::wstring aside;
    // For app.dll the first candidate is app.dll.1.molvi-old. Earlier ones may still be loaded and
    // in the way, so the number rises until a name is free.
    for (int n = 1; n < 10000 && aside.empty(); ++n) {
        const std::wstring name = to + L"." + std::to_wstring(n) + std::wstring(kAsideSuffix);
        if (!exists(name))
            aside = name;
    }
    // Reports the error of the first move, which tells why the target could not be replaced.
    if (aside.empty() || !MoveFileExW(to.c_str(), aside.c_str(), 0))
        return Status::failure(describe(code));
    if (!MoveFileExW(from.c_str(), to.c_str(), 0)) {
        // Kept before the old file is moved back, since that call may change the last error.
        // Moving it back keeps the target from staying missing.
        const DWORD placing = GetLastError();
        MoveFileExW(aside.c_str(), to.c_str(), 0);
        return Status::failure(describe(placing));
    }
    // Gone at once unless the module is still loaded.
    DeleteFileW(aside.c_str());
    return Status::success();
}

// Clears what replaceFile left behind, in this folder and those below it. Failures are ignored: a
// file that is still loaded stays and can go in a later call.
void removeSetAside(const std::string &folder) {
    const std::wstring base = wide(folder);
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((base + L"\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = entry.cFileName;
        // Descending into these two entries would repeat the same folder or climb to its parent
        // without end.
        if (name == L"." || name == L"..")
            continue;
        const std::wstring path = base + L"\\" + name;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            continue; // never follow a link out of the folder
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            removeSetAside(narrow(path));
        else if (name.size() > kAsideSuffix.size() && name.ends_with(kAsideSuffix))
            DeleteFileW(path.c_str());
    } while (FindNextFileW(find, &entry));
    FindClose(find);
}

Status makeOwnerOnly(const std::string &, bool) {
    // The profile's inherited access list is kept as it is.
    return Status::success();
}

} // namespace molvi::platform

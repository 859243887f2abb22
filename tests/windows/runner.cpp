// Runs every case, or one child role when the tests start this program again.
#include "check.h"
#include "support.h"

#include "platform/platform.h"
#include "platform/win/utf8.h"
#include "platform/win/win32.h"

#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

namespace support {

std::wstring wide(const std::string &text) {
    return molvi::platform::win::wide(text);
}

std::string narrow(const std::wstring &text) {
    return molvi::platform::win::narrow(text);
}

// Each part must be ended by a NUL, and text after the last one is dropped. "a\0\0b\0" gives "a",
// "" and "b", so empty arguments survive the trip through a file.
std::vector<std::string> splitNul(const std::string &text) {
    std::vector<std::string> parts;
    size_t begin = 0;
    for (size_t end; (end = text.find('\0', begin)) != std::string::npos; begin = end + 1)
        parts.push_back(text.substr(begin, end - begin));
    return parts;
}

std::wstring selfPath() {
    // The buffer has room for the longest path Windows allows. The returned length leaves out the
    // terminator, and a failure gives 0 and so an empty string.
    std::wstring buffer(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    buffer.resize(length);
    return buffer;
}

namespace {

// Works depth first, because RemoveDirectoryW removes only empty folders. Errors are ignored, so a
// file still held open leaves its folder behind.
void removeTree(const std::wstring &folder) {
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            // Each folder lists itself and its parent. Following them would recurse without end
            // and leave the tree.
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = folder + L"\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(path);
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(find, &entry));
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}

struct Scratch {
    std::wstring path;
    Scratch() {
        wchar_t temp[MAX_PATH + 1];
        const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
        // GetTempPathW ends its result with a backslash, so the name is appended directly. The
        // process id keeps runs at the same time apart, and the spaces mean that paths in here
        // need quoting on a command line.
        path = std::wstring(temp, length) + L"molvi 测试 " + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(path.c_str(), nullptr);
    }
    ~Scratch() { removeTree(path); }
};

} // namespace

const std::wstring &scratch() {
    // The folder is created on the first call and removed when the static is destroyed at normal
    // exit. A process that never asks for it creates none.
    static Scratch folder;
    return folder.path;
}

bool writeFile(const std::wstring &path, const std::string &bytes) {
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // A write that stops short counts as a failure, which is why the count is compared with the
    // size below.
    const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

std::optional<std::string> readFile(const std::wstring &path) {
    // Sharing read, write and delete lets the file be opened while another process still has it
    // open, for instance a child that is writing its output.
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::string bytes;
    char buffer[4096];
    DWORD count = 0;
    // The loop ends at a count of 0, the end of the file, or at a read error. In the second case
    // the bytes read so far are returned.
    while (ReadFile(file, buffer, sizeof buffer, &count, nullptr) && count > 0)
        bytes.append(buffer, count);
    CloseHandle(file);
    return bytes;
}

std::optional<std::string> awaitFile(const std::wstring &path) {
    // Writers create the file under another name and rename it when complete.
    const ULONGLONG deadline = GetTickCount64() + 60000;
    // Looks every 20 ms for at most 60 seconds. A file that exists but cannot be opened yet is
    // tried again, and running out of time gives nullopt.
    while (GetTickCount64() < deadline) {
        // The writer's rename may still hold the file for a moment after its new name shows.
        if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
            if (auto bytes = readFile(path))
                return bytes;
        }
        Sleep(20);
    }
    return std::nullopt;
}

// Quotes one argument so that CommandLineToArgvW reads it back unchanged. An empty argument
// becomes a pair of quotes, as it would otherwise vanish from the line.
std::wstring quote(const std::wstring &argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos)
        return argument;
    std::wstring out = L"\"";
    size_t slashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++slashes;
        } else {
            // Backslashes are literal unless a quote follows them. Before a quote they are doubled
            // and one more escapes the quote itself, so one backslash and a quote become three
            // backslashes and a quote. Before other characters the run is copied as it is.
            out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
            slashes = 0;
            out.push_back(c);
        }
    }
    // The closing quote comes next, so a trailing run is doubled as well; otherwise a path ending
    // in a backslash would escape that quote.
    out.append(slashes * 2, L'\\');
    return out + L"\"";
}

std::optional<Child> start(const std::wstring &commandLine, const std::wstring &output) {
    STARTUPINFOW info{};
    info.cb = sizeof info;
    HANDLE out = nullptr;
    if (!output.empty()) {
        // The handle must be marked inheritable, and CreateProcessW must be told to pass handles
        // on, or the child could not write to the file.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        out = CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (out == INVALID_HANDLE_VALUE)
            return std::nullopt;
        info.dwFlags = STARTF_USESTDHANDLES;
        info.hStdOutput = out;
        info.hStdError = out;
        info.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    }
    // CreateProcessW may change the command line buffer, so it gets a writable copy.
    std::wstring line = commandLine;
    PROCESS_INFORMATION process{};
    const BOOL ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, out ? TRUE : FALSE,
                                   CREATE_NO_WINDOW, nullptr, nullptr, &info, &process);
    // The child has its own copy of the handle by now. This one is closed whether or not the start
    // succeeded.
    if (out)
        CloseHandle(out);
    if (!ok)
        return std::nullopt;
    // Only the process handle is kept. It belongs to the caller, who has to release it with
    // close().
    CloseHandle(process.hThread);
    return Child{process.hProcess, process.dwProcessId};
}

// Waits without a time limit and leaves the handle open, so close() still has to follow.
unsigned long finish(Child &child) {
    WaitForSingleObject(child.process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(child.process, &code);
    return code;
}

void close(Child &child) {
    if (child.process)
        CloseHandle(child.process);
    // Clearing the handle makes a second call harmless.
    child.process = nullptr;
}

std::optional<Result> run(const std::wstring &commandLine) {
    static int serial = 0;
    // The serial number gives each run its own file, so an earlier output is not overwritten.
    const std::wstring output = scratch() + L"\\output " + std::to_wstring(++serial) + L".txt";
    auto child = start(commandLine, output);
    if (!child)
        return std::nullopt;
    Result result;
    result.code = finish(*child);
    close(*child);
    // Read after the child has ended, so the output is complete. Standard output and standard
    // error arrive in the same file, and a file that cannot be read counts as empty.
    result.output = readFile(output).value_or("");
    return result;
}

namespace {

// Creates the key under HKEY_CURRENT_USER when it is missing, so even removeValue can leave a new,
// empty key behind. The caller closes the handle.
HKEY openKey(const std::wstring &key) {
    HKEY handle = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle,
                        nullptr) != ERROR_SUCCESS)
        return nullptr;
    return handle;
}

bool setValue(const std::wstring &key, const std::wstring &name, DWORD type, const void *data, size_t size) {
    HKEY handle = openKey(key);
    if (!handle)
        return false;
    const LONG code = RegSetValueExW(handle, name.c_str(), 0, type, static_cast<const BYTE *>(data),
                                     static_cast<DWORD>(size));
    RegCloseKey(handle);
    return code == ERROR_SUCCESS;
}

} // namespace

bool setString(const std::wstring &key, const std::wstring &name, const std::wstring &value) {
    // The registry wants the size in bytes with the terminator included: two characters give (2 +
    // 1) * 2 = 6.
    return setValue(key, name, REG_SZ, value.c_str(), (value.size() + 1) * sizeof(wchar_t));
}

bool setDword(const std::wstring &key, const std::wstring &name, unsigned long value) {
    const DWORD data = value;
    return setValue(key, name, REG_DWORD, &data, sizeof data);
}

bool setBinary(const std::wstring &key, const std::wstring &name, const std::string &bytes) {
    return setValue(key, name, REG_BINARY, bytes.data(), bytes.size());
}

// Asks for the size first and for the data second. A missing key, a missing value and a value that
// is not REG_SZ all give nullopt.
std::optional<std::wstring> getString(const std::wstring &key, const std::wstring &name) {
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    std::wstring data(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, data.data(),
                     &size) != ERROR_SUCCESS)
        return std::nullopt;
    // The size counted the terminator, so the text is cut at the first NUL. Otherwise comparisons
    // with a plain string would fail.
    data.resize(wcsnlen(data.c_str(), data.size()));
    return data;
}

void removeValue(const std::wstring &key, const std::wstring &name) {
    HKEY handle = openKey(key);
    if (!handle)
        return;
    RegDeleteValueW(handle, name.c_str());
    RegCloseKey(handle);
}

} // namespace support

namespace {

using support::narrow;

// Child role: writes the arguments it was given, NUL-separated, to `file`.
int writeArguments(const std::vector<std::wstring> &arguments) {
    // The first argument names the file and is not written itself. The exit codes tell the
    // failures apart: 2 for no file name, 3 for a failed write, 4 for a failed rename.
    if (arguments.empty())
        return 2;
    std::string text;
    for (size_t i = 1; i < arguments.size(); ++i)
        text += narrow(arguments[i]) + '\0';
    // Complete before it appears under its name.
    const std::wstring partial = arguments[0] + L".partial";
    if (!support::writeFile(partial, text))
        return 3;
    return MoveFileExW(partial.c_str(), arguments[0].c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
}

// Child role: writes what the platform layer reads as this program's command line.
int writeCommandLine(const std::vector<std::wstring> &arguments, int argc, char *argv[]) {
    if (arguments.empty())
        return 2;
    std::string text;
    // Each argument is ended by a NUL, the form splitNul reads. The file is written directly under
    // its final name, so a reader should wait for this process to end and not for the file to
    // appear.
    for (const auto &argument : molvi::platform::commandLineArguments(argc, argv))
        text += argument + '\0';
    return support::writeFile(arguments[0], text) ? 0 : 3;
}

// Child role: writes a line to standard error, where the program's log goes first.
int writeToConsole() {
    std::fputs("through standard error\n", stderr);
    std::fflush(stderr);
    return 0;
}

int childRole(const std::wstring &role, const std::vector<std::wstring> &arguments, int argc, char *argv[]) {
    if (role == L"--write-arguments")
        return writeArguments(arguments);
    if (role == L"--command-line")
        return writeCommandLine(arguments, argc, argv);
    if (role == L"--console")
        return writeToConsole();
    if (role == L"--wait") {
        Sleep(INFINITE); // the test ends it
        return 0;
    }
    // Ends with the code given as the argument. Without one, or with text that is not a number,
    // the code is 0.
    if (role == L"--exit")
        return arguments.empty() ? 0 : _wtoi(arguments[0].c_str());
    if (role == L"--os-version") {
        const auto version = molvi::platform::osVersion();
        std::printf("%d.%d.%d", version[0], version[1], version[2]);
        return 0;
    }
    std::fprintf(stderr, "unknown role %s\n", narrow(role).c_str());
    return 2;
}

} // namespace

int main(int argc, char *argv[]) {
    int count = 0;
    // The wide command line is used because argv is in the system's code page and can lose
    // characters. The first entry, the program itself, is skipped.
    wchar_t **list = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> arguments(list + 1, list + count);
    // The list is one block from the system. The strings were copied into the vector above, so it
    // can be released here.
    LocalFree(list);
    // A first argument that starts with "--" selects a child role, and no cases run. The untouched
    // argc and argv go along for the role that passes them to the platform layer.
    if (!arguments.empty() && arguments[0].rfind(L"--", 0) == 0)
        return childRole(arguments[0], {arguments.begin() + 1, arguments.end()}, argc, argv);

    // Without a filter every case runs; otherwise the named ones.
    int failed = 0;
    int ran = 0;
    for (const auto &test : check::cases()) {
        if (!arguments.empty() &&
            std::find(arguments.begin(), arguments.end(), support::wide(test.name)) == arguments.end())
            continue;
        ++ran;
        check::failures().clear();
        test.run();
        if (check::failures().empty()) {
            std::printf("PASS %s\n", test.name);
        } else {
            ++failed;
            std::printf("FAIL %s\n", test.name);
            for (const auto &line : check::failures())
                std::printf("     %s\n", line.c_str());
        }
        // Flushed after each case, so the results so far are not lost if a later case brings the
        // process down.
        std::fflush(stdout);
    }
    std::printf("%d of %d cases failed\n", failed, ran);
    // A run in which no case matched the filter fails too, so a mistyped name does not pass for
    // success.
    return failed == 0 && ran > 0 ? 0 : 1;
}

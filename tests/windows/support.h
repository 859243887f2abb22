#pragma once

// Win32 helpers for the tests, written independently of the code under test.

#include <optional>
#include <string>
#include <vector>

namespace support {

std::wstring wide(const std::string &text);
std::string narrow(const std::wstring &text);
// The parts of a NUL-terminated list, as the child roles write them.
std::vector<std::string> splitNul(const std::string &text);

// This runner's own executable.
std::wstring selfPath();
// A fresh folder for this run, its name with a blank and Chinese characters;
// removed when the runner ends.
const std::wstring &scratch();

bool writeFile(const std::wstring &path, const std::string &bytes);
std::optional<std::string> readFile(const std::wstring &path);
// Waits up to a generous deadline for a file another process writes.
std::optional<std::string> awaitFile(const std::wstring &path);

// Quotes one argument so that CommandLineToArgvW reads it back unchanged.
std::wstring quote(const std::wstring &argument);

struct Child {
    void *process = nullptr; // HANDLE, owned
    unsigned long pid = 0;
};
// Starts `commandLine` as typed, standard output to `output` when given.
std::optional<Child> start(const std::wstring &commandLine, const std::wstring &output = {});
// Waits for the child to end; its exit code.
unsigned long finish(Child &child);
void close(Child &child);

// Runs `commandLine` to its end; exit code and standard output.
struct Result {
    unsigned long code = 0;
    std::string output;
};
std::optional<Result> run(const std::wstring &commandLine);

// HKEY_CURRENT_USER values.
bool setString(const std::wstring &key, const std::wstring &name, const std::wstring &value);
bool setDword(const std::wstring &key, const std::wstring &name, unsigned long value);
bool setBinary(const std::wstring &key, const std::wstring &name, const std::string &bytes);
std::optional<std::wstring> getString(const std::wstring &key, const std::wstring &name);
void removeValue(const std::wstring &key, const std::wstring &name);

} // namespace support

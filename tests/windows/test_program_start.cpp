// How the program starts on Windows: its own path, its console, the command interpreter.
#include "check.h"
#include "support.h"

#include "platform/platform.h"
#include "platform/win/win32.h"

using namespace molvi;
using support::narrow;
using support::wide;

namespace {

// Console programs end lines with CR LF, cmd's echo with one CR more.
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

} // namespace

TEST_CASE(programPathOutsideTheAnsiCodePage) {
    // argv spells this path in the ANSI code page, which has no Chinese characters here.
    const std::wstring folder = support::scratch() + L"\\安装 目录";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring program = folder + L"\\小程序.exe";
    REQUIRE(CopyFileW(support::selfPath().c_str(), program.c_str(), FALSE));
    const std::wstring output = folder + L"\\command line.txt";
    const auto result = support::run(support::quote(program) + L" --command-line " + support::quote(output) +
                                     L" startup 参数");
    REQUIRE(result && result->code == 0);
    const auto written = support::readFile(output);
    REQUIRE(written);
    CHECK_EQ(support::splitNul(*written), (std::vector<std::string>{narrow(program), "--command-line",
                                                                    narrow(output), "startup", "参数"}));
}

TEST_CASE(consoleOutputOfAStartedProgram) {
    // The log's first sink is standard error: it reaches the handles the starter
    // hands over, from a console program and from a GUI program (built beside
    // this runner, as the program is built for users) alike.
    std::wstring gui = support::selfPath();
    gui.replace(gui.rfind(L".exe"), 4, L"-gui.exe");
    int serial = 0;
    for (const std::wstring &program : {support::selfPath(), gui}) {
        const std::wstring output = support::scratch() + L"\\console " + std::to_wstring(++serial) + L".txt";
        auto child = support::start(support::quote(program) + L" --console", output);
        CHECK_NOTE(child, "cannot start " + narrow(program) + ": " + std::to_string(GetLastError()));
        if (!child)
            continue;
        CHECK_EQ(support::finish(*child), 0ul);
        support::close(*child);
        CHECK_NOTE(trimmed(support::readFile(output).value_or("")) == "through standard error",
                   narrow(program));
    }
}

TEST_CASE(commandInterpreterReadsTheCommandAsTyped) {
    const struct {
        std::string command;
        std::string output;
    } rows[] = {
        {"echo \"a b\"", "\"a b\""},
        {"echo \"C:\\a b\\\" & echo two", "\"C:\\a b\\\" \r\ntwo"},
        {"if \"x y\"==\"x y\" echo same", "same"},
    };
    const auto argv = platform::commandInterpreter("");
    for (const auto &row : rows) {
        const std::string native = platform::commandInterpreterNativeArguments(row.command);
        const auto result = support::run(wide(argv.front()) + L" " + wide(native));
        REQUIRE(result);
        const std::string output = trimmed(result->output);
        CHECK_NOTE(output == row.output, row.command + " -> " + output);
    }

    // What C runtime quoting of the argument vector would deliver instead.
    std::wstring quoted;
    for (const auto &argument : platform::commandInterpreter("echo \"a b\""))
        quoted += (quoted.empty() ? L"" : L" ") + support::quote(wide(argument));
    const auto result = support::run(quoted);
    REQUIRE(result);
    CHECK_EQ(trimmed(result->output), std::string("\\\"a b\\\""));
}

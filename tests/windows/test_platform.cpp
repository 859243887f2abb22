// The Win32 half of the platform layer, run under Wine.
#include "check.h"
#include "support.h"

#include "platform/platform.h"
#include "platform/win/win32.h"

using namespace molvi;
using support::narrow;
using support::wide;

namespace {

// The registry helpers in support.h work under HKEY_CURRENT_USER, so these key paths are relative
// to that hive and the tests touch only the current user's settings.
const std::wstring kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::wstring kShellFolders = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const std::wstring kPersonalize = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
const std::wstring kDownloads = L"{374DE290-123F-4565-9164-39C4925E467B}";

// Case-insensitive, as Windows compares paths.
bool samePathText(const std::string &a, const std::wstring &b) {
    // A length of -1 makes the call read up to the NUL, and TRUE ignores case. Nothing is
    // normalised, so both sides must spell separators and folders alike.
    return CompareStringOrdinal(wide(a).c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// A copy of this runner under `folder` (created), so a child runs from a path of our choosing.
std::wstring copyOfSelf(const std::wstring &folder, const std::wstring &name) {
    // Creates one level only, so the parent must exist already. The result is ignored because the
    // folder may be there from an earlier call.
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring path = folder + L"\\" + name;
    // FALSE lets the copy overwrite a file of the same name.
    CopyFileW(support::selfPath().c_str(), path.c_str(), FALSE);
    return path;
}

} // namespace

TEST_CASE(autostartRunValue) {
    const std::string name = "molvi小程序";
    // Clears a value left by an earlier run, since the next two checks need it absent: removing an
    // entry that does not exist must report failure.
    support::removeValue(kRunKey, wide(name));
    CHECK(!platform::hasAutostart(name));
    CHECK(!platform::removeAutostart(name).ok);

    // The program path is stored in quotes with the argument outside them; unquoted, a path such
    // as C:\Program Files\... could be split at its blank. No removal happens between the rows, so
    // the second add must also replace the first value.
    const struct {
        std::string program;
        std::wstring stored;
    } rows[] = {
        {"C:\\Program Files\\molvi\\molvi.exe", L"\"C:\\Program Files\\molvi\\molvi.exe\" startup"},
        {"D:\\用户 文件\\小程序 5\\molvi.exe", L"\"D:\\用户 文件\\小程序 5\\molvi.exe\" startup"},
    };
    for (const auto &row : rows) {
        const auto added = platform::addAutostart(name, row.program, "startup");
        CHECK_NOTE(added.ok, added.error);
        CHECK(platform::hasAutostart(name));
        // Read back through the test's own registry helper, so a mistake shared by the platform's
        // add and query functions would still show.
        const auto stored = support::getString(kRunKey, wide(name));
        CHECK_NOTE(stored && *stored == row.stored, row.program);
    }
    const auto removed = platform::removeAutostart(name);
    CHECK_NOTE(removed.ok, removed.error);
    CHECK(!platform::hasAutostart(name));
    CHECK(!support::getString(kRunKey, wide(name)).has_value());
    const auto again = platform::removeAutostart(name);
    CHECK(!again.ok);
    CHECK(!again.error.empty());
}

TEST_CASE(processExecutableOfRunningAndEndedIds) {
    CHECK_EQ(platform::currentProcessId(), static_cast<long long>(GetCurrentProcessId()));
    const auto self = platform::processExecutable(platform::currentProcessId());
    CHECK(self && samePathText(*self, support::selfPath()));

    // A child running from a folder with blanks and Chinese characters.
    const std::wstring program = copyOfSelf(support::scratch() + L"\\进程 目录", L"子 进程.exe");
    // --wait keeps the child alive, so its id can be looked up while it runs.
    auto child = support::start(support::quote(program) + L" --wait");
    REQUIRE(child);
    const auto running = platform::processExecutable(child->pid);
    CHECK_NOTE(running && samePathText(*running, program), running.value_or("nothing"));
    // TerminateProcess only starts the ending and may return before it is complete; finish waits
    // for it, so the next lookup really meets an ended process.
    TerminateProcess(child->process, 0);
    support::finish(*child);
    // Ended, while our handle still keeps its id from being reused.
    CHECK(!platform::processExecutable(child->pid).has_value());
    support::close(*child);

    // Process ids are 32 bits wide. 1 << 40 has only zeros in its low 32 bits, so a plain
    // narrowing would turn it into 0; it has to be refused as it stands, like the negative one.
    for (const long long pid : {0LL, -5LL, 1LL << 40})
        CHECK_NOTE(!platform::processExecutable(pid).has_value(), std::to_string(pid));
}

TEST_CASE(sameFileByIdentity) {
    const std::wstring folder = support::scratch() + L"\\同一 文件";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring file = folder + L"\\数据 a.txt";
    const std::wstring other = folder + L"\\数据 b.txt";
    const std::wstring link = folder + L"\\硬链接.txt";
    REQUIRE(support::writeFile(file, "a"));
    REQUIRE(support::writeFile(other, "a"));
    // Not every file system supports hard links, so the link check at the end runs only if this
    // succeeded.
    const bool linked = CreateHardLinkW(link.c_str(), file.c_str(), nullptr) != FALSE;

    std::wstring slashes = file;
    for (auto &c : slashes)
        if (c == L'\\')
            c = L'/';
    // Both data files hold the single byte "a", so comparing contents would wrongly match them. A
    // missing path is not even the same as itself: identity needs a file that exists, not equal
    // text.
    const struct {
        std::wstring a, b;
        bool same;
    } rows[] = {
        {file, file, true},
        {file, slashes, true},
        {file, folder + L"\\..\\同一 文件\\数据 a.txt", true},
        {folder, folder + L"\\.", true},
        {file, other, false},
        {file, folder, false},
        {file, folder + L"\\missing.txt", false},
        {folder + L"\\missing.txt", folder + L"\\missing.txt", false},
    };
    for (const auto &row : rows)
        CHECK_NOTE(platform::isSameFile(narrow(row.a), narrow(row.b)) == row.same,
                   narrow(row.a) + " | " + narrow(row.b));
    if (linked)
        CHECK(platform::isSameFile(narrow(file), narrow(link)));
}

TEST_CASE(readRegularFileOnly) {
    const std::wstring folder = support::scratch() + L"\\读取 文件";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring file = folder + L"\\设置.json";
    REQUIRE(support::writeFile(file, "{\"a\": 1}"));
    // The text is 8 bytes long, so limit 8 still reads it and limit 7 is too large: the limit is
    // inclusive. NUL is a device that can be opened by name yet is no regular file.
    const struct {
        std::wstring path;
        std::size_t limit;
        platform::ReadOutcome outcome;
        std::string data;
    } rows[] = {
        {file, 64, platform::ReadOutcome::Read, "{\"a\": 1}"},
        {file, 8, platform::ReadOutcome::Read, "{\"a\": 1}"},
        {file, 7, platform::ReadOutcome::TooLarge, ""},
        {folder, 64, platform::ReadOutcome::NotRegular, ""},
        {L"NUL", 64, platform::ReadOutcome::NotRegular, ""},
        {folder + L"\\missing.json", 64, platform::ReadOutcome::Failed, ""},
    };
    for (const auto &row : rows) {
        // Starts non-empty so that the rows expecting "" prove that every outcome other than Read
        // clears the buffer.
        std::string data = "stale";
        std::string error;
        const platform::ReadOutcome outcome =
            platform::readRegularFile(narrow(row.path), row.limit, data, error);
        CHECK_NOTE(outcome == row.outcome && data == row.data,
                   narrow(row.path) + " " + std::to_string(row.limit));
        if (outcome == platform::ReadOutcome::Failed)
            CHECK(!error.empty());
    }
}

TEST_CASE(startDetachedPassesArgumentsVerbatim) {
    const std::wstring program = copyOfSelf(support::scratch() + L"\\启动 目录", L"参数 程序.exe");
    const std::wstring output = support::scratch() + L"\\启动 目录\\arguments.txt";
    // Each reaches the program as one argument; nothing is read by a shell.
    const std::vector<std::string> given = {
        "plain",  "with blank", "引号\"内\"", "trailing\\", "C:\\a b\\", "& echo pwned >pwned.txt",
        "%PATH%", "",
    };
    // The first two arguments instruct the child and the rest are the ones under test, so the file
    // should list exactly the given ones.
    std::vector<std::string> arguments = {"--write-arguments", narrow(output)};
    arguments.insert(arguments.end(), given.begin(), given.end());
    const auto started = platform::startDetached(narrow(program), arguments);
    REQUIRE(started.ok);
    // A successful start does not mean that the child has written anything yet, hence the wait on
    // its file.
    const auto written = support::awaitFile(output);
    REQUIRE(written);
    // The comparison covers count and order too, so the empty last argument must survive. The one
    // ending in a backslash after a blank is the delicate case: inside quotes, that backslash
    // would escape the closing quote unless doubled.
    CHECK_EQ(support::splitNul(*written), given);

    const auto missing = platform::startDetached(narrow(support::scratch() + L"\\missing.exe"));
    CHECK(!missing.ok);
    CHECK(!missing.error.empty());
}

TEST_CASE(commandInterpreterVector) {
    // The command stays one element with its quotes and ampersand untouched, leaving their meaning
    // to cmd.
    CHECK_EQ(platform::commandInterpreter("echo \"a b\" & ver"),
             (std::vector<std::string>{"cmd", "/c", "echo \"a b\" & ver"}));
    const auto result = support::run(L"cmd /c echo 1");
    REQUIRE(result);
    // Only the first character is compared, because echo adds a line ending.
    CHECK_EQ(result->output.substr(0, 1), std::string("1"));
}

TEST_CASE(shellFolders) {
    // These are the user's real folder entries, so they are kept here and written back after the
    // checks.
    const auto keepDesktop = support::getString(kShellFolders, L"Desktop");
    const auto keepDownloads = support::getString(kShellFolders, kDownloads);

    REQUIRE(support::setString(kShellFolders, L"Desktop", L"C:\\users\\用户 甲\\桌面"));
    REQUIRE(support::setString(kShellFolders, kDownloads, L"E:\\下载 文件"));
    CHECK_EQ(platform::desktopFolder().value_or(""), std::string("C:\\users\\用户 甲\\桌面"));
    CHECK_EQ(platform::downloadFolder().value_or(""), std::string("E:\\下载 文件"));
    support::removeValue(kShellFolders, kDownloads);
    // Without its registry value the download folder must be reported as unknown, not replaced by
    // a guess.
    CHECK(!platform::downloadFolder().has_value());

    if (keepDesktop)
        support::setString(kShellFolders, L"Desktop", *keepDesktop);
    if (keepDownloads)
        support::setString(kShellFolders, kDownloads, *keepDownloads);

    wchar_t profile[32768];
    // On success the returned length leaves out the terminating NUL, so it is exactly the length
    // of the string built below.
    const DWORD length = GetEnvironmentVariableW(L"USERPROFILE", profile, 32768);
    CHECK(length > 0);
    CHECK_EQ(platform::homeFolder(), narrow(std::wstring(profile, length)));
}

TEST_CASE(osVersionFollowsTheSystem) {
    // Wine reports the version its prefix is set to; a child reads it at its start.
    const std::wstring wineKey = L"Software\\Wine";
    const auto keep = support::getString(wineKey, L"Version");
    const struct {
        const wchar_t *setting;
        std::string version; // major.minor, then the build
    } rows[] = {
        {L"win7", "6.1."},
        {L"win10", "10.0."},
    };
    for (const auto &row : rows) {
        REQUIRE(support::setString(wineKey, L"Version", row.setting));
        const auto result = support::run(support::quote(support::selfPath()) + L" --os-version");
        REQUIRE(result);
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        CHECK_NOTE(result->output.rfind(row.version, 0) == 0, result->output);
        // The min keeps substr from throwing when the output is shorter than the prefix. For
        // "10.0.123" the rest is "123"; it must be digits only and not all zeros, so the child may
        // not print a line ending either.
        const std::string build = result->output.substr(std::min(result->output.size(), row.version.size()));
        CHECK_NOTE(!build.empty() && build.find_first_not_of("0123456789") == std::string::npos &&
                       build != std::string(build.size(), '0'),
                   result->output);
    }
    if (keep)
        support::setString(wineKey, L"Version", *keep);
    else
        support::removeValue(wineKey, L"Version");
    CHECK(platform::osVersion()[0] >= 6);
}

TEST_CASE(prefersDarkThemeFromPersonalize) {
    // The value speaks of the light theme, so the answer is inverted: 0 means dark and 1 means
    // light.
    support::setDword(kPersonalize, L"AppsUseLightTheme", 0);
    CHECK(platform::prefersDarkTheme() == std::optional<bool>(true));
    support::setDword(kPersonalize, L"AppsUseLightTheme", 1);
    CHECK(platform::prefersDarkTheme() == std::optional<bool>(false));
    // A string "0" has the wrong registry type and must give no answer, rather than be parsed as
    // dark.
    support::setString(kPersonalize, L"AppsUseLightTheme", L"0");
    CHECK(!platform::prefersDarkTheme().has_value());
    support::removeValue(kPersonalize, L"AppsUseLightTheme");
    CHECK(!platform::prefersDarkTheme().has_value());
}

namespace {
// Never reset, so the checks below expect running totals: 1 after the first matching notice, 2
// after the last.
int themeNotices = 0;
void countThemeNotice() {
    ++themeNotices;
}
} // namespace

TEST_CASE(themeChangesFromSettingChange) {
    const platform::Status watched = platform::watchThemeChanges(&countThemeNotice);
    CHECK_NOTE(watched.ok, watched.error);
    REQUIRE(watched.ok);
    // As Windows announces it: to every top-level window, the area's name in lParam.
    const auto announce = [](const wchar_t *area) {
        DWORD_PTR result = 0;
        // Unlike a posted message, this returns only once the windows have handled it or timed
        // out, so the counter can be checked straight afterwards.
        SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(area),
                            SMTO_ABORTIFHUNG, 5000, &result);
    };
    announce(L"ImmersiveColorSet");
    CHECK_EQ(themeNotices, 1);
    announce(L"Environment");
    // Begins with the expected name but is longer, so the receiver must compare the whole text and
    // not a prefix.
    announce(L"ImmersiveColorSetX");
    // Here lParam is 0, so there is no area name to read and the receiver has to cope with a null
    // pointer.
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, SPI_SETWORKAREA, 0, SMTO_ABORTIFHUNG, 5000,
                        nullptr);
    CHECK_EQ(themeNotices, 1);
    // A second call replaces the receiver instead of adding a window.
    REQUIRE(platform::watchThemeChanges(&countThemeNotice));
    announce(L"ImmersiveColorSet");
    // Had the second call added another window, this one broadcast would have been counted twice
    // and the total would be 3.
    CHECK_EQ(themeNotices, 2);
}

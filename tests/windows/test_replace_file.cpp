// Replacing an add-on module while the program has it loaded.
#include "check.h"
#include "support.h"

#include "platform/platform.h"
#include "platform/win/win32.h"

using namespace molvi;
using support::narrow;

namespace {

bool exists(const std::wstring &path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

size_t setAsideCount(const std::wstring &folder) {
    size_t count = 0;
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((folder + L"\\*.molvi-old").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    do
        ++count;
    while (FindNextFileW(find, &entry));
    FindClose(find);
    return count;
}

} // namespace

TEST_CASE(replaceLoadedModule) {
    const std::wstring folder = support::scratch() + L"\\插件 目录";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring module = folder + L"\\插件.dll";
    const std::wstring fresh = folder + L"\\插件.dll.part";
    // This runner's image serves as the module: mapped like any DLL.
    REQUIRE(CopyFileW(support::selfPath().c_str(), module.c_str(), FALSE));
    HMODULE loaded = LoadLibraryExW(module.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    REQUIRE(loaded);
    // What the system refuses, and why the module is moved aside.
    CHECK(!DeleteFileW(module.c_str()));

    for (const char *version : {"new module 1", "new module 2"}) {
        REQUIRE(support::writeFile(fresh, version));
        const auto replaced = platform::replaceFile(narrow(fresh), narrow(module));
        CHECK_NOTE(replaced.ok, replaced.error);
        CHECK_EQ(support::readFile(module).value_or(""), std::string(version));
        CHECK(!exists(fresh));
    }
    // The loaded image stayed aside; the second one was not loaded and is gone.
    CHECK_EQ(setAsideCount(folder), size_t{1});
    platform::removeSetAside(narrow(support::scratch()));
    CHECK_EQ(setAsideCount(folder), size_t{1});

    FreeLibrary(loaded);
    // The next start: nothing holds it any more.
    platform::removeSetAside(narrow(support::scratch()));
    CHECK_EQ(setAsideCount(folder), size_t{0});
    CHECK_EQ(support::readFile(module).value_or(""), std::string("new module 2"));
}

TEST_CASE(replaceFileFailures) {
    const std::wstring folder = support::scratch() + L"\\替换 失败";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring target = folder + L"\\目标.txt";
    REQUIRE(support::writeFile(target, "old"));

    // Nothing to put in place: the target stays.
    const auto missing = platform::replaceFile(narrow(folder + L"\\missing.part"), narrow(target));
    CHECK(!missing.ok && !missing.error.empty());
    CHECK_EQ(support::readFile(target).value_or(""), std::string("old"));

    // A target held open without delete sharing cannot be renamed either: it is kept whole.
    const std::wstring fresh = folder + L"\\目标.part";
    REQUIRE(support::writeFile(fresh, "new"));
    HANDLE held =
        CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    REQUIRE(held != INVALID_HANDLE_VALUE);
    const auto busy = platform::replaceFile(narrow(fresh), narrow(target));
    CloseHandle(held);
    CHECK(!busy.ok && !busy.error.empty());
    CHECK_EQ(support::readFile(target).value_or(""), std::string("old"));
    CHECK_EQ(support::readFile(fresh).value_or(""), std::string("new"));
    CHECK_EQ(setAsideCount(folder), size_t{0});
}

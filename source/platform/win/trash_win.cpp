// The recycle bin, through the shell.
#include "platform/platform.h"

#include "platform/win/utf8.h"
#include "platform/win/win32.h"

#include <shellapi.h>

namespace molvi::platform {

Status moveToTrash(const std::string &path) {
    // The shell takes a list of paths ending in two nulls.
    std::wstring from = win::wide(path);
    for (wchar_t &c : from) {
        if (c == L'/')
            c = L'\\';
    }
    from.push_back(L'\0');
    from.push_back(L'\0');
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    // FOF_WANTNUKEWARNING: where the recycle bin cannot take the file, the
    // shell asks before deleting it for good instead of doing so silently.
    operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT | FOF_WANTNUKEWARNING;
    const int result = SHFileOperationW(&operation);
    if (operation.fAnyOperationsAborted)
        return Status::failure("已取消");
    if (result != 0)
        return Status::failure(win::describe(static_cast<DWORD>(result)));
    return Status::success();
}

} // namespace molvi::platform

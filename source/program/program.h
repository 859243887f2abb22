#pragma once

// The program record by name: inside the host only. Add-ons get it through
// AddonBase, so it is not part of the SDK headers.
#include "molviToolLib/outcome.h"
#include "program/programRecord.h"

namespace molvi {

extern MOLVI_HOST_EXPORT Program program;

// Puts back every add-on folder an install cut off between its renames left
// missing, and removes what installs left in their staging folder and, from
// earlier versions, inside add-on folders (stale record temporaries, partly
// written files). Only while no install runs: at start-up, before the
// installed add-ons are read.
MOLVI_HOST_EXPORT void recoverAddonInstalls();

// Removes what a whole-file save of `name` in `folder` left when the process
// ended inside it ("name." and six characters beside it), once too old to be
// a save that another instance is doing right now.
void removeStaleTemporaries(const QString &folder, const QString &name);

// program.downloadAddonFromInfo with the reason of a failure, in the words
// the user reads ("安装包大小超过上限", "磁盘空间不足", "服务器返回404",
// "安装包已损坏", "插件信息无效", "无法写入文件"); the log has the details.
MOLVI_HOST_EXPORT Outcome<> installAddonFromInfo(const Json &data);

// The catalogue, as Program::getOnlineAddonDict fetches it, or why not:
// "插件目录过大" past the size cap, "服务器无法连接", "插件目录不是JSON对象".
MOLVI_HOST_EXPORT Outcome<Json> fetchAddonCatalogue(const Program &record);

} // namespace molvi

#pragma once

// Bounded ZIP extraction for packages from the network: the host's add-on
// install uses it; add-ons get File::extractZip.

#include "molviToolLib/export.h"
#include "molviToolLib/outcome.h"

#include <QString>

namespace molvi {

// Reasons an extraction gives back.
inline const QString kPackageTooLarge = QStringLiteral("安装包大小超过上限");
inline const QString kDiskFull = QStringLiteral("磁盘空间不足");
inline const QString kPackageBroken = QStringLiteral("安装包已损坏");
inline const QString kCannotWrite = QStringLiteral("无法写入文件");

struct ZipLimits {
    // Most bytes all entries together may unpack to; negative: no bound.
    qint64 totalBytes = -1;
    // An entry unpacking to more than this many bytes per stored byte is no
    // real file but a bomb; 0: no bound. Small entries are never refused
    // (see kRatioFloor in archive.cpp).
    qint64 ratio = 0;
    // Owner-only modes for what is written (folders and files 0700 / 0600).
    bool ownerOnly = false;
};

// Extracts every entry of the archive at `path` below `goal`, never outside
// it. Before anything is written, the entries' declared sizes are checked
// against `limits` and the free space of goal's volume; while writing, the
// bytes really unpacked are counted, so an entry that yields more than it
// declared stops the extraction. Logs "{path}解压失败{error}！" on failure,
// "{path}解压成功！" on success; entries written before a failure stay.
MOLVI_TOOL_EXPORT Outcome<> extractArchive(const QString &path, const QString &goal, const ZipLimits &limits);

} // namespace molvi

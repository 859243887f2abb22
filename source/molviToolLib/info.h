#pragma once

#include "molviToolLib/export.h"

#include <QMap>
#include <QString>
#include <array>

namespace molvi {

// Facts about the environment. USER_PATH, REQUEST_HEADER and WINDOWS_VERSION
// are fixed on first use; DESKTOP_PATH and DOWNLOAD_PATH are read afresh at
// every call. Safe from any thread.
class MOLVI_TOOL_EXPORT Info {
public:
    // The current user's home folder.
    static const QString &USER_PATH();
    // The browser-like header sent with every server call and download.
    static const QMap<QString, QString> &REQUEST_HEADER();
    // [major, minor, build] of the running Windows; [0, 0, 0] elsewhere.
    static const std::array<int, 3> &WINDOWS_VERSION();
    // The user's desktop and download folders as the system names them;
    // throws Error when the system names none.
    static QString DESKTOP_PATH();
    static QString DOWNLOAD_PATH();
};

} // namespace molvi

#pragma once

#include "molviWidgetLib/page.h"

namespace molvi {

// The "下载" page of the main window.
class DownloadPage : public BasicPage {
    Q_OBJECT
public:
    static inline const PageType type{QStringLiteral("下载"), QString(), QIcon()};

    explicit DownloadPage(QWidget *parent = nullptr);
};

} // namespace molvi

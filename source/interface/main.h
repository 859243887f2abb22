#pragma once

#include "molviWidgetLib/page.h"

namespace molvi {

// The "主页" page of the main window.
class MainPage : public BasicPage {
    Q_OBJECT
public:
    static inline const PageType type{QStringLiteral("主页"), QString(), QIcon()};

    explicit MainPage(QWidget *parent = nullptr);
};

} // namespace molvi

#pragma once

#include "molviWidgetLib/page.h"

namespace molvi {

// The "设置" page of the main window.
class SettingPage : public BasicPage {
    Q_OBJECT
public:
    static inline const PageType type{QStringLiteral("设置"), QString(), QIcon()};

    explicit SettingPage(QWidget *parent = nullptr);
};

} // namespace molvi

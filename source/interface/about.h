#pragma once

#include "molviWidgetLib/page.h"

namespace molvi {

// The "关于" page of the main window.
class AboutPage : public BasicPage {
    Q_OBJECT
public:
    static inline const PageType type{QStringLiteral("关于"), QString(), QIcon()};

    explicit AboutPage(QWidget *parent = nullptr);
};

} // namespace molvi

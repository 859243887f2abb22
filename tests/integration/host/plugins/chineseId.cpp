// A working add-on whose id, "中文示例", is no valid CMake target name.
#include "addon/addon.h"

class ChineseId : public molvi::Addon {
    Q_OBJECT
    MOLVI_ADDON
public:
    molvi::BasicPage *addonWidget() override {
        auto *page = new molvi::BasicPage(molvi::PageType{QStringLiteral("中文"), QString(), QIcon()});
        page->setIcon(molvi::kit::FluentIcon(molvi::kit::FluentIcon::Home));
        return page;
    }
};

#include "chineseId.moc"

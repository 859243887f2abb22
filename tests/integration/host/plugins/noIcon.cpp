// An add-on whose page has no icon.
#include "addon/addon.h"

class NoIcon : public molvi::Addon {
    Q_OBJECT
    MOLVI_ADDON
public:
    molvi::BasicPage *addonWidget() override {
        return new molvi::BasicPage(molvi::PageType{"无图标", QString(), QIcon()});
    }
};

#include "noIcon.moc"

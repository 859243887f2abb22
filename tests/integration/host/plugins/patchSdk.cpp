// A working add-on built against another patch release of this program's
// SDK: its metadata (patchSdk.json, written by the build) says so, as that
// SDK's addon/sdk.json would have.
#include "addon/addon.h"

class PatchSdk : public molvi::Addon {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MOLVI_ADDON_IID FILE "patchSdk.json")
    Q_INTERFACES(molvi::AddonInterface)
public:
    molvi::BasicPage *addonWidget() override {
        auto *page = new molvi::BasicPage(molvi::PageType{QStringLiteral("补丁SDK"), QString(), QIcon()});
        page->setIcon(molvi::kit::FluentIcon(molvi::kit::FluentIcon::Home));
        return page;
    }
};

#include "patchSdk.moc"

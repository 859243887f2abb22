// An add-on of the current interface id whose plugin metadata names the SDK
// version its build gives (sdkVersion.json, written per module, as that SDK's
// addon/sdk.json would have; an empty one names none). Its code leaves the
// marker file $HOME/<id>Ran when it runs, which a refused module's never may.
#include "addon/addon.h"

#include <QFile>

namespace {

struct Marker {
    Marker() {
        QFile marker(qEnvironmentVariable("HOME") + QStringLiteral("/" SDK_ADDON_ID "Ran"));
        if (marker.open(QIODevice::WriteOnly))
            marker.write("ran");
    }
} marker;

} // namespace

class SdkVersion : public molvi::Addon {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MOLVI_ADDON_IID FILE "sdkVersion.json")
    Q_INTERFACES(molvi::AddonInterface)
public:
    molvi::BasicPage *addonWidget() override {
        auto *page = new molvi::BasicPage(molvi::PageType{QStringLiteral(SDK_ADDON_ID), QString(), QIcon()});
        page->setIcon(molvi::kit::FluentIcon(molvi::kit::FluentIcon::Home));
        return page;
    }
};

#include "sdkVersion.moc"

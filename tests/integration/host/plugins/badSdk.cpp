// An add-on of the current interface id whose metadata (badSdk.json) names
// an SDK version no host can read. Its code must never run: loading it would
// leave a marker file in $HOME.
#include "addon/addon.h"

#include <QFile>

namespace {

struct Marker {
    Marker() {
        QFile marker(qEnvironmentVariable("HOME") + QStringLiteral("/badSdkRan"));
        if (marker.open(QIODevice::WriteOnly))
            marker.write("ran");
    }
} marker;

} // namespace

class BadSdk : public molvi::Addon {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MOLVI_ADDON_IID FILE "badSdk.json")
    Q_INTERFACES(molvi::AddonInterface)
public:
    molvi::BasicPage *addonWidget() override { return new molvi::BasicPage; }
};

#include "badSdk.moc"

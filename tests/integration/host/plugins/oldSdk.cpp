// An add-on of the current interface id built against SDK 5.0.3: its
// metadata says so (oldSdk.json), as that SDK's addon/sdk.json would have.
// Its code must never run: loading it would leave a marker file in $HOME.
#include "addon/addon.h"

#include <QFile>

namespace {

struct Marker {
    Marker() {
        QFile marker(qEnvironmentVariable("HOME") + QStringLiteral("/oldSdkRan"));
        if (marker.open(QIODevice::WriteOnly))
            marker.write("ran");
    }
} marker;

} // namespace

class OldSdk : public molvi::Addon {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MOLVI_ADDON_IID FILE "oldSdk.json")
    Q_INTERFACES(molvi::AddonInterface)
public:
    molvi::BasicPage *addonWidget() override { return new molvi::BasicPage; }
};

#include "oldSdk.moc"

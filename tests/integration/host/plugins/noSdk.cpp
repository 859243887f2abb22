// An add-on of the current interface id whose metadata names no SDK version,
// as a hand-written Q_PLUGIN_METADATA without MOLVI_ADDON would. Its code must
// never run: loading it would leave a marker file in $HOME.
#include "addon/addon.h"

#include <QFile>

namespace {

struct Marker {
    Marker() {
        QFile marker(qEnvironmentVariable("HOME") + QStringLiteral("/noSdkRan"));
        if (marker.open(QIODevice::WriteOnly))
            marker.write("ran");
    }
} marker;

} // namespace

class NoSdk : public molvi::Addon {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MOLVI_ADDON_IID)
    Q_INTERFACES(molvi::AddonInterface)
public:
    molvi::BasicPage *addonWidget() override { return new molvi::BasicPage; }
};

#include "noSdk.moc"

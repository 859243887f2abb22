// An add-on built for an older interface version. Its code must never run:
// loading it would leave a marker file in $HOME.
#include "addon/addon.h"

#include <QFile>

namespace {

struct Marker {
    Marker() {
        QFile marker(qEnvironmentVariable("HOME") + QStringLiteral("/wrongVersionRan"));
        if (marker.open(QIODevice::WriteOnly))
            marker.write("ran");
    }
} marker;

} // namespace

class WrongVersion : public molvi::Addon {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.molvi.AddonInterface/0")
    Q_INTERFACES(molvi::AddonInterface)
public:
    molvi::BasicPage *addonWidget() override { return new molvi::BasicPage; }
};

#include "wrongVersion.moc"

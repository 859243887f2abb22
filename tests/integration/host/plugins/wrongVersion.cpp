// An add-on built for an older interface version.
#include "addon/addon.h"

class WrongVersion : public molvi::Addon {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.molvi.AddonInterface/0")
    Q_INTERFACES(molvi::AddonInterface)
public:
    molvi::BasicPage *addonWidget() override { return new molvi::BasicPage; }
};

#include "wrongVersion.moc"

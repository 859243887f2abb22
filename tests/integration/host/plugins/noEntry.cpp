// A plugin with the add-on interface id whose root object offers no entry points.
#include "addon/addon.h"

class NoEntry : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MOLVI_ADDON_IID FILE "addon/sdk.json")
};

#include "noEntry.moc"

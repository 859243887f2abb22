// An add-on whose start-up fails.
#include "addon/addon.h"

#include <stdexcept>

class Throwing : public molvi::Addon {
    Q_OBJECT
    MOLVI_ADDON
public:
    // The host test searches the failure warning for this exact text, so change both together.
    void addonInit() override { throw std::runtime_error("故意在addonInit中失败"); }
    molvi::BasicPage *addonWidget() override { return new molvi::BasicPage; }
};

#include "throwing.moc"

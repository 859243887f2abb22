// An add-on that takes the whole process down while it starts, when the test
// asks for it, and otherwise loads like any other.
#include "addon/addon.h"
#include "kit/icon.h"

#include <cstdlib>

class Aborting : public molvi::Addon {
    Q_OBJECT
    MOLVI_ADDON
public:
    void addonInit() override {
        if (qEnvironmentVariableIsSet("MOLVI_TEST_ABORT_IN_INIT"))
            std::abort();
    }
    molvi::BasicPage *addonWidget() override {
        auto *page = new molvi::BasicPage(molvi::PageType{"中止", QString(), QIcon()});
        page->setIcon(molvi::kit::FluentIcon(molvi::kit::FluentIcon::Album));
        return page;
    }
};

#include "aborting.moc"

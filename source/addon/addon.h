#pragma once

#include "host/export.h"

// The one header an add-on includes. It brings in the widget library (page
// templates, cards), the tool library (the shared tool object `f`,
// `MultiDownload`), the widget kit with its icons, the Qt facilities they use,
// and the host types an add-on receives through AddonBase. The host's objects
// themselves are reached through AddonBase, never by name.
//
// A minimal add-on:
//
//     #include "addon/addon.h"
//
//     class Hello : public molvi::Addon {
//         Q_OBJECT
//         MOLVI_ADDON
//     public:
//         molvi::BasicPage *addonWidget() override {
//             auto *page = new molvi::BasicPage(molvi::PageType{"你好", "", QIcon()});
//             page->setIcon(molvi::kit::FluentIcon(molvi::kit::FluentIcon::Home));
//             return page;
//         }
//     };
//
// The built-in pages' headers (interface/main.h, setting.h, about.h, and the
// tray's interface/widget.h) are installed too, for add-ons that need more of
// window->mainPage and the others than a QWidget.
//
// The module must be named after the add-on id (<id>.so, no "lib" prefix);
// molvi_add_addon() in the CMake package does that and packages it.
// A module that crashes the process cannot be contained: the host catches
// exceptions from the entry points, nothing more.

#include "addon/addonBase.h"
#include "interface/download.h"
#include "kit/switchbutton.h"
#include "molviWidgetLib/molviWidgetLib.h"
#include "program/programRecord.h"
#include "program/settingStore.h"
#include "window/window.h"

namespace molvi {

// Root object of an add-on module: holds the AddonBase the host fills in and
// does nothing at start-up unless the add-on overrides addonInit.
class MOLVI_HOST_EXPORT Addon : public QObject, public AddonInterface {
public:
    AddonBase addonBaseObject;

    AddonBase *addonBase() override { return &addonBaseObject; }
    void addonInit() override {}

#ifdef _WIN32
    // One member defined in the host DLL, so the DLL holds the vtable that
    // add-ons import. Elsewhere each add-on keeps its own copy, as before.
    ~Addon() override;
#endif
};

} // namespace molvi

// Declares the class as an add-on module of the current interface id; its
// metadata records the SDK version it was built with (addon/sdk.json), which
// the host checks before running any of the module's code.
#define MOLVI_ADDON                                                                                          \
    Q_PLUGIN_METADATA(IID MOLVI_ADDON_IID FILE "addon/sdk.json")                                             \
    Q_INTERFACES(molvi::AddonInterface)

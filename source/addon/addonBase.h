#pragma once

#include "addon/sdk.h"
#include "host/export.h"

#include <QtPlugin>

class QWidget;

namespace molvi {

class Program;
class Logger;
class SettingFunctions;
class Window;
class BasicPage;

// What the host hands to an add-on: non-owning references to its single,
// long-lived objects. All four are empty until `set` is called.
class MOLVI_HOST_EXPORT AddonBase {
public:
    Program *program = nullptr;
    Logger *log = nullptr;
    SettingFunctions *setting = nullptr;
    Window *window = nullptr;

    void set(Program &hostProgram, Logger &hostLog, SettingFunctions &hostSetting, Window &hostWindow);
};

// The contract of an add-on module's root object. The host calls the three
// entry points once per load, in this order, on the GUI thread.
class MOLVI_HOST_EXPORT AddonInterface {
public:
    virtual ~AddonInterface() = default;

    // The module's own AddonBase; the host calls its `set` first.
    virtual AddonBase *addonBase() = 0;
    // The add-on's own start-up.
    virtual void addonInit() = 0;
    // The add-on's page; the host names it and adds it to the navigation.
    // The page must carry an icon (BasicPage::setIcon).
    virtual BasicPage *addonWidget() = 0;
};

} // namespace molvi

// The interface id. Its version is the SDK interface's major
// (MOLVI_SDK_INTERFACE_VERSION), so Qt and the host refuse modules built
// against an incompatible SDK before running any of their code.
#define MOLVI_ADDON_IID "org.molvi.AddonInterface/2"

Q_DECLARE_INTERFACE(molvi::AddonInterface, MOLVI_ADDON_IID)

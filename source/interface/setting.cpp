#include "interface/setting.h"

#include "interface/widget.h"
#include "kit/icon.h"
#include "program/setting.h"
#include "window/window.h"

namespace molvi {

SettingPage::SettingPage(QWidget *parent)
    : BasicPage(type, parent) {
    setIcon(kit::FluentIcon(kit::FluentIcon::Setting));
    // The stored tray visibility, applied while the window is built.
    if (auto *window = qobject_cast<Window *>(parent); window && window->tray) {
        const Json showTray = setting.read(QStringLiteral("showTray"));
        window->tray->setVisible(showTray.is_boolean() && showTray.get<bool>());
    }
}

} // namespace molvi

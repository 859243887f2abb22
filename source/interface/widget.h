#pragma once

#include "host/export.h"

#include <QSystemTrayIcon>

class QAction;

namespace molvi {

namespace kit {
class AcrylicMenu;
}

// The tray icon of the main window: double- or middle-click shows or hides
// the window, right-click opens the menu (open, web page, restart, exit).
// Not shown by construction; the settings page shows or hides it.
class MOLVI_HOST_EXPORT Tray : public QSystemTrayIcon {
    Q_OBJECT
public:
    explicit Tray(QWidget *mainWindow);
    ~Tray() override;

    // A balloon with the program icon for Qt's default time (for add-ons).
    void showTrayMessage(const QString &title, const QString &msg);

    void iconClicked(QSystemTrayIcon::ActivationReason reason);
    // Hidden: show, restore from minimised, raise, activate. Shown: hide.
    void trayClickedEvent();
    // Opens the menu upwards at the mouse cursor.
    void contextMenuEvent();

    QWidget *window;
    QAction *action1;
    QAction *action2;
    QAction *action3;
    QAction *action4;
    // No parent widget: it belongs to no window.
    kit::AcrylicMenu *menu;
};

} // namespace molvi

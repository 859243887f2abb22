#include "interface/widget.h"

#include "kit/icon.h"
#include "kit/menu.h"
#include "molviToolLib/log.h"
#include "platform/platform.h"
#include "program/program.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QIcon>
#include <QPointer>
#include <QThread>
#include <QWidget>

namespace molvi {

Tray::Tray(QWidget *mainWindow)
    : QSystemTrayIcon(QIcon(program.ICON()), mainWindow)
    , window(mainWindow) {
    setIcon(QIcon(program.ICON()));
    setToolTip(program.TITLE);
    connect(this, &QSystemTrayIcon::activated, this, &Tray::iconClicked);
    // The process ends without unwinding: Windows would keep a dead icon in
    // the notification area until the mouse passes over it.
    Program::atEnd([self = QPointer<Tray>(this)] {
        const auto *app = QCoreApplication::instance();
        if (app && QThread::currentThread() == app->thread() && self)
            self->hide();
    });

    action1 = new QAction(kit::FluentIcon(kit::FluentIcon::Home), QStringLiteral("打开"), this);
    action2 = new QAction(kit::FluentIcon(kit::FluentIcon::Link), QStringLiteral("官网"), this);
    action3 = new QAction(kit::FluentIcon(kit::FluentIcon::Sync), QStringLiteral("重启"), this);
    action4 = new QAction(kit::FluentIcon(kit::FluentIcon::Close), QStringLiteral("退出"), this);
    connect(action1, &QAction::triggered, this, [this] { window->show(); });
    connect(action2, &QAction::triggered, this, [] {
        const platform::Status opened = platform::openWithDefault(program.URL.toStdString());
        if (!opened)
            log.warning(QStringLiteral("无法打开网页%1，错误信息：%2。")
                            .arg(program.URL, QString::fromStdString(opened.error)));
    });
    connect(action3, &QAction::triggered, this, [] { program.restart(); });
    connect(action4, &QAction::triggered, this, [] { program.close(); });

    menu = new kit::AcrylicMenu();
    menu->addActions({action1, action2, action3, action4});
}

Tray::~Tray() {
    delete menu;
}

void Tray::showTrayMessage(const QString &title, const QString &msg) {
    showMessage(title, msg, QIcon(program.ICON()));
}

void Tray::iconClicked(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Context:
        contextMenuEvent();
        break;
    case QSystemTrayIcon::DoubleClick:
    case QSystemTrayIcon::MiddleClick:
        trayClickedEvent();
        break;
    default:
        break; // a single click does nothing
    }
}

void Tray::trayClickedEvent() {
    if (window->isHidden()) {
        window->show();
        // Showing a window does not undo its minimised state, so that is reset before the window
        // is raised and given the focus.
        if (window->windowState() == Qt::WindowMinimized)
            window->setWindowState(Qt::WindowNoState);
        window->raise();
        window->activateWindow();
    } else {
        window->hide();
    }
}

void Tray::contextMenuEvent() {
    // Opens at the mouse pointer, since the activation signal carries no position.
    menu->popup(QCursor::pos(), kit::MenuAnimation::PullUp);
}

} // namespace molvi

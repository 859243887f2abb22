/*
 * The constructor builds the window in three steps whose order matters: frame and tray, then the
 * pages, then the wake-up watch, the signal connections and the installed add-ons. Add-on requests
 * are passed on to addonHost; a failed download comes back as a signal and ends as a bar on the
 * main page. Close and Escape share hideOnClose, which joins the stored setting with the presence
 * of a system tray. A later start is noticed by a file whose existence is the whole message:
 * timerEvent deletes it and brings the window forward.
 */
#include "window/window.h"

#include "interface/about.h"
#include "interface/download.h"
#include "interface/main.h"
#include "interface/setting.h"
#include "interface/widget.h"
#include "molviToolLib/error.h"
#include "molviToolLib/file.h"
#include "molviToolLib/log.h"
#include "program/program.h"
#include "program/setting.h"
#include "window/addonHost.h"
#include "window/guiThread.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>

namespace molvi {

Window::Window(QWidget *parent)
    : kit::NavigationWindow(parent)
    , addonHost(new AddonHost(*this))
    , ADDON_OBJECT(addonHost->ADDON_OBJECT)
    , ADDON_MAINPAGE(addonHost->ADDON_MAINPAGE) {
    // Queued connections look argument types up by name, so Json is registered as the signals
    // spell it; the install worker emits them from another thread.
    qRegisterMetaType<molvi::Json>("molvi::Json");
    setupWindow();
    setupPages();
    setupActivity();
}

void Window::setupWindow() {
    navigationInterface->setAcrylicEnabled(true);
    resize(900, 700);
    setMinimumSize(700, 500);
    setWindowIcon(QIcon(program.ICON()));
    setWindowTitle(program.TITLE);
    navigationInterface->setReturnButtonVisible(false);

    // Centred on the first screen's full size, then kept inside its available
    // area: at high scale factors the window may be larger than the screen,
    // and a title bar above the top edge can never be reached again.
    const QList<QScreen *> screens = QGuiApplication::screens();
    // With no screen the 900 by 700 size and the default position stay.
    if (!screens.isEmpty()) {
        const QRect screen = screens.first()->geometry();
        const QRect room = screens.first()->availableGeometry();
        // The minimum shrinks first, because resize cannot go below it. With 640 by 440 available,
        // both the minimum and the size become 640 by 440.
        setMinimumSize(minimumSize().boundedTo(room.size()));
        resize(size().boundedTo(room.size()));
        QRect frame(QPoint(screen.width() / 2 - width() / 2, screen.height() / 2 - height() / 2), size());
        // QRect::right() is the last column inside, hence the + 1: with columns 0 to 1919 and a
        // width of 900 the left edge may reach 1020. The size was bounded above, so the lower
        // limit cannot pass the upper one.
        frame.moveLeft(qBound(room.left(), frame.left(), room.right() + 1 - frame.width()));
        frame.moveTop(qBound(room.top(), frame.top(), room.bottom() + 1 - frame.height()));
        move(frame.topLeft());
    }
    tray = new Tray(this);
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        log.warning(QStringLiteral("系统托盘不可用，关闭窗口将直接退出程序。"));
}

void Window::setupPages() {
    // setupActivity needs mainPage, since showInfoBar makes it the parent of the bars.
    mainPage = new MainPage(this);
    downloadPage = new DownloadPage(this);
    settingPage = new SettingPage(this);
    aboutPage = new AboutPage(this);

    addPage(mainPage, QStringLiteral("top"));
    addPage(downloadPage, QStringLiteral("top"));
    addSeparator(QStringLiteral("top"));
    addSeparator(QStringLiteral("bottom"));
    addPage(settingPage, QStringLiteral("bottom"));
    addPage(aboutPage, QStringLiteral("bottom"));
}

void Window::setupActivity() {
    // A later start leaves the wake-up file in the data folder: the system's
    // notice of the folder's change wakes us; a look every 250 ms only where
    // the folder cannot be watched.
    timer = new QTimer(this);
    // qOverload<>() picks the version without arguments; the inherited timerEvent(QTimerEvent *)
    // has the same name.
    connect(timer, &QTimer::timeout, this, qOverload<>(&Window::timerEvent));
    auto *watcher = new QFileSystemWatcher(this);
    // The folder is watched because the file usually does not exist yet, and QFileSystemWatcher
    // cannot watch a missing path.
    const QString folder = QFileInfo(program.UNLOCK_FILE_PATH).absolutePath();
    if (watcher->addPath(folder)) {
        connect(watcher, &QFileSystemWatcher::directoryChanged, this, qOverload<>(&Window::timerEvent));
    } else {
        log.warning(QStringLiteral("无法监视程序数据文件夹%1，改为每0.25秒检查一次唤醒文件！").arg(folder));
        timer->start(250);
    }
    // One left before the watch began.
    QTimer::singleShot(0, this, qOverload<>(&Window::timerEvent));

    if (setting.errorState())
        showInfoBar(kit::InfoBarIcon::Error, QStringLiteral("错误"),
                    QStringLiteral("设置文件数据错误，已自动恢复至默认选项，具体错误原因请查看程序日志！"),
                    -1);

    // Sender and receiver are this window, so a signal emitted on a worker is queued to the GUI
    // thread, where widgets may be changed.
    connect(this, &Window::addAddonEvent, this, &Window::addAddon);
    connect(this, &Window::removeAddonEvent, this, &Window::removeAddon);
    connect(this, &Window::downloadAddonFailedSignal, this, &Window::downloadAddonFailed);

    addonHost->loadInstalledAddons();
}

void Window::downloadAddon(const Json &record) {
    addonHost->downloadAddon(record);
}

void Window::addAddon(const Json &record) {
    addonHost->addAddon(record);
}

void Window::removeAddon(const Json &record) {
    addonHost->removeAddon(record);
}

void Window::downloadAddonFailed(const Json &record) {
    if (addonHost->inBatch())
        return; // told in the batch's summary
    const QString name = json::text(record, "name");
    const QString reason = addonHost->installFailure(json::text(record, "id"));
    showInfoBar(kit::InfoBarIcon::Error, QStringLiteral("错误"),
                reason.isEmpty() ? QStringLiteral("插件%1下载失败！").arg(name)
                                 : QStringLiteral("插件%1下载失败：%2！").arg(name, reason),
                10000);
}

kit::NavigationItem *Window::addPage(BasicPage *page, const QString &pos) {
    MOLVI_ASSERT_GUI_THREAD();
    if (!page)
        throw Error(QStringLiteral("页面为空"));
    return kit::NavigationWindow::addPage(page, page->icon(), pos);
}

void Window::addSeparator(const QString &pos) {
    MOLVI_ASSERT_GUI_THREAD();
    kit::NavigationWindow::addSeparator(pos);
}

void Window::timerEvent() {
    // A later start left the wake-up file: the user asked for the window, so
    // a minimised one comes back too, in front.
    if (!QFileInfo::exists(program.UNLOCK_FILE_PATH))
        return;
    // The deletion changes the folder too; the notice it causes finds no file and returns at the
    // check above.
    File::deletePath(program.UNLOCK_FILE_PATH);
    // Only the minimised bit is cleared, so a maximised window comes back maximised.
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
    log.debug(QStringLiteral("程序再次启动，主窗口已展示。"));
}

kit::InfoBar *Window::showInfoBar(kit::InfoBarIcon icon, const QString &title, const QString &content,
                                  int duration) {
    MOLVI_ASSERT_GUI_THREAD();
    infoBar = kit::InfoBar::create(icon, title, content, Qt::Vertical, true, duration,
                                   kit::InfoBarPosition::TopRight, mainPage);
    return infoBar;
}

// A value that is not a boolean, or a failed read, counts as false, so closing then ends the
// program.
bool Window::hideWhenClose() const {
    try {
        const Json value = setting.read(QStringLiteral("hideWhenClose"));
        return value.is_boolean() && value.get<bool>();
    } catch (const std::exception &e) {
        log.warning(
            QStringLiteral("读取设置hideWhenClose失败，错误信息：%1！").arg(QString::fromUtf8(e.what())));
        return false;
    }
}

bool Window::hideOnClose() const {
    // Without a tray host nothing on screen could bring a hidden window back.
    return hideWhenClose() && QSystemTrayIcon::isSystemTrayAvailable();
}

void Window::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape && hideOnClose())
        hide();
    event->accept();
}

// The event is refused in both cases, so Qt does not close the window itself.
void Window::closeEvent(QCloseEvent *event) {
    event->ignore();
    if (hideOnClose())
        hide();
    else
        program.close();
}

} // namespace molvi

// The tray icon of the main window in a real X session with a real tray
// host (see xsession.sh): the icon docks, its menu, the activations, the
// balloon, and closing that hides because the tray can bring the window back.
#include "integration/host/hostFixture.h"
#include "interface/widget.h"
#include "kit/compositing.h"
#include "kit/menu.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

using namespace molvi;

namespace {

// An empty result means the X session can be used. A reason given in MOLVI_TEST_NO_DISPLAY wins
// even when DISPLAY is set. main() picks the platform by this and initTestCase() skips by it.
QString noDisplay() {
    const QString reason = qEnvironmentVariable("MOLVI_TEST_NO_DISPLAY");
    if (!reason.isEmpty())
        return reason;
    return qEnvironmentVariableIsEmpty("DISPLAY") ? QStringLiteral("no DISPLAY") : QString();
}

// The program icon where the program record looks for it.
void copyImages() {
    const QString from = qEnvironmentVariable("MOLVI_BIN_DIR") + QStringLiteral("/source/img");
    const QString to = hosttest::home() + QStringLiteral("/app/source/img");
    QDir().mkpath(to);
    for (const QString &image : QDir(from).entryList(QDir::Files))
        QFile::copy(from + QLatin1Char('/') + image, to + QLatin1Char('/') + image);
}

// Asks every 50 ms for up to 60 seconds, with qWait running the event loop in between. The last
// call asks once more, so a host that appears just at the end still counts.
bool waitForTrayHost() {
    QElapsedTimer timer;
    timer.start();
    while (!QSystemTrayIcon::isSystemTrayAvailable() && timer.elapsed() < 60000)
        QTest::qWait(50);
    return QSystemTrayIcon::isSystemTrayAvailable();
}

// Child process: a shown window asked to close, or the tray's exit entry
// while hidden. Prints what became of the window.
int child(const QString &mode) {
    // The exit code tells the parent how far this got: 5 means no tray host came up, 3 means the
    // end of this function was reached, and 0 is expected from the tray's exit entry.
    copyImages();
    hosttest::startProgram();
    // QApplication keeps references to argc and argv, so both are locals that outlive it. The mode
    // argument is left out of them.
    int argc = 1;
    char name[] = "trayChild";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    installNotificationBarBehaviour();
    if (!waitForTrayHost())
        return 5;
    Window window;
    window.show();
    if (mode == QLatin1String("--close-child")) {
        // Two requests in a row, and control has to come back from both for the output and exit
        // code 3 to follow.
        window.close();
        QTest::keyClick(&window, Qt::Key_Escape);
    } else {
        window.hide();
        window.tray->action4->trigger(); // ends the process
    }
    std::printf("%s\n", window.isHidden() ? "hidden" : "shown");
    // _exit() skips destructors, exit handlers and the flushing of stdio, so the output and the
    // log have to be written out first or the parent could find them empty.
    std::fflush(stdout);
    molvi::log.flush();
    ::_exit(3);
}

struct ChildRun {
    // Stays -1 when the child does not finish in time or crashes, so it matches neither of the
    // codes the tests expect, 3 and 0.
    int exitCode = -1;
    QByteArray output;
    QString log;
};

// Runs this same executable again with a mode argument, because an exit entry that ends the
// process cannot be tried inside the test. The child gets an empty home folder, so its log holds
// nothing but its own lines.
ChildRun runChild(const QString &mode) {
    QTemporaryDir childHome;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), childHome.path());
    process.setProcessEnvironment(env);
    process.start(QCoreApplication::applicationFilePath(), {mode});
    ChildRun run;
    if (!process.waitForFinished(120000))
        return run;
    // exitCode() has a meaning only after a normal exit.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Trimming drops the line end, so "hidden\n" compares equal to "hidden". Standard error is not
    // part of this.
    run.output = process.readAllStandardOutput().trimmed();
    // The log must be read here, since the temporary home folder is deleted on return.
    QFile file(childHome.path() + QStringLiteral("/molvi/logging.log"));
    if (file.open(QIODevice::ReadOnly))
        run.log = QString::fromUtf8(file.readAll());
    return run;
}

enum class State { Shown, Hidden, Minimised, MinimisedHidden };

// Starts from showNormal() in each case, so the result does not depend on the state before.
// MinimisedHidden differs from Hidden in that the window keeps its minimised state while hidden,
// which is what a later restore has to clear.
void bringInto(QWidget &window, State state) {
    switch (state) {
    case State::Shown:
        window.showNormal();
        break;
    case State::Hidden:
        window.showNormal();
        window.hide();
        break;
    case State::Minimised:
        window.showNormal();
        window.showMinimized();
        break;
    case State::MinimisedHidden:
        window.showNormal();
        window.showMinimized();
        window.hide();
        break;
    }
}

// Stands in for a compositing manager: owns the selection _NET_WM_CM_S0 on
// the X server, as one does while it runs.
class CompositorStandIn {
public:
    // Opens a connection of its own to the server named by DISPLAY, apart from Qt's. The 1 by 1
    // input-only window is not mapped; it exists because a selection needs a window as its owner.
    CompositorStandIn() {
        m_connection = xcb_connect(nullptr, nullptr);
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const std::string name = "_NET_WM_CM_S0";
        // The 0 asks the server to create the atom if it does not exist yet. The reply is
        // allocated by xcb and has to be released with free().
        xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(name.size()), name.c_str()), nullptr);
        m_selection = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(atom);
    }
    ~CompositorStandIn() { xcb_disconnect(m_connection); }

    // Setting the owner to no window is how the compositor "stops". Qt's later question travels on
    // another connection, so the order between the two has to be forced.
    void setRunning(bool running) {
        xcb_set_selection_owner(m_connection, running ? m_window : xcb_window_t(XCB_WINDOW_NONE), m_selection,
                                XCB_CURRENT_TIME);
        // A round trip: the server has taken the change before anyone asks.
        std::free(xcb_get_selection_owner_reply(m_connection,
                                                xcb_get_selection_owner(m_connection, m_selection), nullptr));
    }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_window = 0;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
};

} // namespace

// Lets State be used as a column type in the test data tables.
Q_DECLARE_METATYPE(State)

class TrayTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // A skip in initTestCase() skips every test of the class, so the tests below can count on
        // a display and a tray host.
        if (!noDisplay().isEmpty())
            QSKIP(qPrintable(QStringLiteral("no X session with a tray host: ") + noDisplay()));
        QVERIFY(waitForTrayHost());
    }

    void iconDocksWithTooltipAndIcon() {
        // Set up before the window, so that messages logged while the window and its tray are
        // built are captured too.
        const test::LogCapture captured(program.LOGGING_FILE_PATH);
        Window window;
        QVERIFY(window.tray);
        QCOMPARE(window.tray->parent(), &window);
        QVERIFY(!window.tray->icon().isNull());
        QCOMPARE(window.tray->toolTip(), program.TITLE);
        // "showTray" is true by default, so building the window shows it.
        QVERIFY(window.tray->isVisible());
        // The geometry stays empty until the host has docked the icon, so visible alone does not
        // prove that it arrived.
        QTRY_VERIFY_WITH_TIMEOUT(!window.tray->geometry().isEmpty(), 30000);
        QVERIFY(captured.messages(QStringLiteral("系统托盘不可用")).isEmpty());
    }

    void menuHoldsTheFourEntries() {
        Window window;
        Tray *tray = window.tray;
        QCOMPARE(tray->menu->parent(), nullptr);
        const QList<QAction *> actions = tray->menu->actions();
        QCOMPARE(actions, (QList<QAction *>{tray->action1, tray->action2, tray->action3, tray->action4}));
        const QStringList texts{"打开", "官网", "重启", "退出"};
        const QList<kit::FluentIcon> icons{kit::FluentIcon::Home, kit::FluentIcon::Link,
                                           kit::FluentIcon::Sync, kit::FluentIcon::Close};
        for (int i = 0; i < actions.size(); ++i) {
            QCOMPARE(actions[i]->text(), texts[i]);
            QCOMPARE(kit::FluentIcon::fromIcon(actions[i]->icon()), std::optional(icons[i]));
        }
    }

    void activations_data() {
        QTest::addColumn<int>("reason");
        QTest::addColumn<State>("before");
        QTest::addColumn<bool>("shownAfter");
        // A single click changes nothing. Double and middle clicks toggle: a minimised window
        // counts as shown and is hidden, while a hidden one is shown again.
        QTest::newRow("single click, shown") << int(QSystemTrayIcon::Trigger) << State::Shown << true;
        QTest::newRow("single click, hidden") << int(QSystemTrayIcon::Trigger) << State::Hidden << false;
        QTest::newRow("double-click, shown") << int(QSystemTrayIcon::DoubleClick) << State::Shown << false;
        QTest::newRow("double-click, hidden") << int(QSystemTrayIcon::DoubleClick) << State::Hidden << true;
        QTest::newRow("middle-click, shown") << int(QSystemTrayIcon::MiddleClick) << State::Shown << false;
        QTest::newRow("middle-click, hidden") << int(QSystemTrayIcon::MiddleClick) << State::Hidden << true;
        QTest::newRow("double-click, minimised")
            << int(QSystemTrayIcon::DoubleClick) << State::Minimised << false;
        QTest::newRow("double-click, minimised then hidden")
            << int(QSystemTrayIcon::DoubleClick) << State::MinimisedHidden << true;
    }
    void activations() {
        QFETCH(int, reason);
        QFETCH(State, before);
        QFETCH(bool, shownAfter);
        Window window;
        bringInto(window, before);
        // Taken before the signal, since the checks after it compare with the state the window
        // had.
        const bool wasHidden = window.isHidden();
        const Qt::WindowStates stateBefore = window.windowState();
        // Emits the signal directly, without the tray host, so each reason can be tested on its
        // own; realClicksOnTheIcon() goes the whole way.
        Q_EMIT window.tray->activated(QSystemTrayIcon::ActivationReason(reason));
        QCOMPARE(window.isVisible(), shownAfter);
        // Applies to the rows that bring a hidden window back. For "double-click, minimised then
        // hidden" the old state still has the minimised flag, and it must be gone afterwards.
        if (shownAfter && wasHidden) {
            // Brought back restored, in front and active.
            QCOMPARE(window.windowState(), Qt::WindowNoState);
            QTRY_VERIFY_WITH_TIMEOUT(window.isActiveWindow(), 30000);
        }
        if (reason == QSystemTrayIcon::Trigger)
            QCOMPARE(window.windowState(), stateBefore);
    }

    void openShowsWithoutRestoring() {
        Window window;
        bringInto(window, State::Minimised);
        window.tray->action1->trigger();
        QVERIFY(window.isVisible());
        // Unlike the wake-up by a second start, the open entry leaves a minimised window
        // minimised. Qt counts such a window as visible, so isVisible() alone would not show the
        // difference.
        QCOMPARE(window.windowState(), Qt::WindowMinimized);
        bringInto(window, State::Hidden);
        window.tray->action1->trigger();
        QVERIFY(window.isVisible());
    }

    // A second start leaves the wake-up file; the window comes back from
    // wherever it was, minimised ones included, and in front.
    void secondStartWakesTheWindow_data() {
        QTest::addColumn<State>("state");
        QTest::newRow("shown") << State::Shown;
        QTest::newRow("hidden") << State::Hidden;
        QTest::newRow("minimised") << State::Minimised;
        QTest::newRow("minimised and hidden") << State::MinimisedHidden;
    }

    void secondStartWakesTheWindow() {
        QFETCH(State, state);
        Window window;
        bringInto(window, state);
        // An empty file is enough: its existence is the message. The window removes it while the
        // polling below runs the event loop, and must already be shown when the file is gone.
        QFile unlock(program.UNLOCK_FILE_PATH);
        QVERIFY(unlock.open(QIODevice::WriteOnly));
        unlock.close();
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(program.UNLOCK_FILE_PATH), 30000);
        QVERIFY(window.isVisible());
        QVERIFY(!(window.windowState() & Qt::WindowMinimized));
    }

    void contextRequestOpensTheMenuUpwardsAtTheCursor() {
        Window window;
        const QPoint cursor(640, 700);
        QCursor::setPos(cursor);
        // The cursor move goes through the X server, so the test waits until the new position is
        // reported before the menu is asked to open there.
        QTRY_COMPARE_WITH_TIMEOUT(QCursor::pos(), cursor, 30000);
        Q_EMIT window.tray->activated(QSystemTrayIcon::Context);
        QTRY_VERIFY_WITH_TIMEOUT(window.tray->menu->isVisible(), 30000);
        const QRect target = window.tray->menu->targetGeometry(cursor, kit::MenuAnimation::PullUp);
        // The surface ends at the cursor; the shadow lies around it.
        QCOMPARE(target.bottom(), cursor.y() + window.tray->menu->shadowMargin() - 1);
        // The menu may still be moving when it becomes visible, so its final place is polled for.
        QTRY_COMPARE_WITH_TIMEOUT(window.tray->menu->geometry(), target, 30000);
        window.tray->menu->hide();
    }

    void menuFollowsTheCompositor() {
        Window window;
        kit::AcrylicMenu *menu = window.tray->menu;
        QVERIFY(!kit::translucentWindowsComposited()); // a bare X server
        CompositorStandIn compositor;
        struct Step {
            bool composited;
            bool qtPopup; // opened through QMenu's own popup, not the kit's
        };
        // Each change comes after the menu's native window was made.
        for (const Step step : {Step{true, false}, Step{false, false}, Step{true, true}, Step{false, true}}) {
            // The same menu is used throughout, so every step tests a switch on an existing
            // window. The order covers turning on and off for both ways of opening.
            compositor.setRunning(step.composited);
            QCOMPARE(kit::translucentWindowsComposited(), step.composited);
            const QPoint at(640, 700);
            if (step.qtPopup)
                menu->QMenu::popup(at);
            else
                menu->popup(at, kit::MenuAnimation::None);
            // The surface format and the mask are examined once the window is really on the
            // screen.
            QVERIFY(QTest::qWaitForWindowExposed(menu));
            const QByteArray what = QByteArray(step.composited ? "composited" : "bare") +
                                    (step.qtPopup ? ", QMenu::popup" : ", kit popup");
            QVERIFY2(menu->testAttribute(Qt::WA_TranslucentBackground) == step.composited, what);
            QVERIFY2(menu->shadowMargin() == (step.composited ? kit::AcrylicMenu::kShadow : 0), what);
            // An alpha channel without a compositor is what shows black.
            QVERIFY2((menu->windowHandle()->format().alphaBufferSize() > 0) == step.composited, what);
            // Without a compositor the window has to be cut to shape by a mask; with one the alpha
            // channel does that and the mask must be empty.
            QVERIFY2(menu->mask().isEmpty() == step.composited, what);
            menu->hide();
            QTRY_VERIFY_WITH_TIMEOUT(!menu->isVisible(), 30000);
        }
    }

    void realClicksOnTheIcon() {
        const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        if (xdotool.isEmpty())
            QSKIP("xdotool is not installed");
        Window window;
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(!window.tray->geometry().isEmpty(), 30000);
        // The icon's own X window, wherever the tray host placed it.
        QString iconWindow;
        // The icon's widget is a private class of Qt, so it is found by its class name instead of
        // by type.
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->inherits("QSystemTrayIconSys"))
                iconWindow = QString::number(top->winId());
        QVERIFY(!iconWindow.isEmpty());
        const QSize size = window.tray->geometry().size();
        auto xdo = [&](const QStringList &arguments) {
            QProcess process;
            process.start(xdotool, arguments);
            return process.waitForFinished(30000) && process.exitCode() == 0;
        };
        // The position is relative to the icon's window: a size of 22 by 22 gives 11, 11. Two
        // clicks 80 ms apart arrive as a double-click, which hides the shown window.
        QVERIFY(xdo({"mousemove", "--window", iconWindow, QString::number(size.width() / 2),
                     QString::number(size.height() / 2), "click", "--repeat", "2", "--delay", "80", "1"}));
        QTRY_VERIFY_WITH_TIMEOUT(window.isHidden(), 30000);
        // The pointer still rests on the icon, so the button is enough: 2 is the middle one and
        // brings the window back, 3 is the right one and opens the menu.
        QVERIFY(xdo({"click", "2"}));
        QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), 30000);
        QVERIFY(xdo({"click", "3"}));
        QTRY_VERIFY_WITH_TIMEOUT(window.tray->menu->isVisible(), 30000);
        window.tray->menu->hide();
    }

    void balloonMessage() {
        Window window;
        QTRY_VERIFY_WITH_TIMEOUT(!window.tray->geometry().isEmpty(), 30000);
        window.tray->showTrayMessage(QStringLiteral("插件提示"), QStringLiteral("下载完成。"));
        // Collects the texts afresh on each call, because the balloon appears some time after the
        // request. It too is a private Qt class known by name.
        auto balloonTexts = [] {
            QStringList texts;
            for (QWidget *top : QApplication::topLevelWidgets())
                if (top->isVisible() && top->inherits("QBalloonTip"))
                    for (QLabel *label : top->findChildren<QLabel *>())
                        texts << label->text();
            return texts;
        };
        QTRY_VERIFY_WITH_TIMEOUT(balloonTexts().contains(QStringLiteral("插件提示")), 30000);
        QVERIFY(balloonTexts().contains(QStringLiteral("下载完成。")));
    }

    void closeAndEscapeHideWithATrayHost() {
        const ChildRun run = runChild(QStringLiteral("--close-child"));
        QCOMPARE(run.exitCode, 3);
        QCOMPARE(run.output, QByteArray("hidden"));
        QVERIFY(!run.log.contains(QStringLiteral("程序已退出！")));
    }

    void exitEntryEndsWhileHidden() {
        // Empty output together with code 0 shows that the exit entry ended the process before the
        // child's final lines could run.
        const ChildRun run = runChild(QStringLiteral("--exit-child"));
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.output.isEmpty());
        QVERIFY2(run.log.contains(QStringLiteral("]:程序已退出！")), qPrintable(run.log));
    }
};

int main(int argc, char *argv[]) {
    // Has to be set before a QApplication exists, here or in child(), because the platform is
    // chosen when it is constructed.
    if (noDisplay().isEmpty())
        qputenv("QT_QPA_PLATFORM", "xcb");
    // Handled before the test's own setup, since the child makes its own QApplication. Other
    // arguments, such as the name of a single test, go on to qExec().
    if (argc == 2 && (qstrcmp(argv[1], "--close-child") == 0 || qstrcmp(argv[1], "--exit-child") == 0))
        return child(QString::fromLatin1(argv[1]));
    copyImages();
    hosttest::startProgram();
    QApplication app(argc, argv);
    installNotificationBarBehaviour();
    TrayTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_tray.moc"

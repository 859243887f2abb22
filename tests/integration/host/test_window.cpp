// The main window: construction, navigation, regions, Escape and close.
#include "hostFixture.h"

#include "interface/about.h"
#include "interface/download.h"
#include "interface/setting.h"
#include "kit/menu.h"
#include "molviToolLib/error.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileSystemWatcher>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace molvi;

namespace {

// Turns a region into text that can be compared in one go, order included. A separator becomes
// "|", and a widget of another kind becomes "?", so it breaks the comparison instead of being
// skipped.
QStringList texts(const QList<QWidget *> &widgets) {
    QStringList result;
    for (QWidget *widget : widgets) {
        if (auto *item = qobject_cast<kit::NavigationItem *>(widget))
            result << item->text();
        else if (qobject_cast<kit::NavigationSeparator *>(widget))
            result << QStringLiteral("|");
        else
            result << QStringLiteral("?");
    }
    return result;
}

// Child process: shows a window and asks it to close.
int closeChild(bool hideWhenClose) {
    hosttest::startProgram();
    // Saved before the window is built, so the setting is in place both for the constructor and
    // for the close.
    setting.save(QStringLiteral("hideWhenClose"), hideWhenClose);
    // QApplication keeps references to argc and argv, so they are locals declared before it and
    // outlive it. The name is an array because argv needs writable characters.
    int argc = 1;
    char name[] = "closeChild";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    installNotificationBarBehaviour();
    Window window;
    window.show();
    window.close(); // ends the process when the window does not hide
    // Reached only when close() did not end the process. The codes 3 and 4 and the printed word
    // differ from the 0 and the empty output the parent expects, so a failure shows which way it
    // went.
    const bool hidden = window.isHidden();
    std::printf("%s\n", hidden ? "hidden" : "shown");
    // _exit runs no destructors and flushes no buffers, so stdout and the log are written out by
    // hand.
    std::fflush(stdout);
    molvi::log.flush();
    ::_exit(hidden ? 3 : 4);
}

// Child process under its own scale factor: prints the first screen, its
// available area, the window's place and size and its minimum size.
int geometryChild() {
    hosttest::startProgram();
    // Both scaling settings have to come before the QApplication. PassThrough keeps a factor such
    // as 1.25 instead of rounding it to a whole number.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    int argc = 1;
    char name[] = "geometryChild";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    installNotificationBarBehaviour();
    // The window is not shown: what is measured is the place and size its constructor chose.
    Window window;
    const QScreen *screen = QGuiApplication::screens().first();
    const QRect s = screen->geometry(), a = screen->availableGeometry();
    // geometryOnFirstScreen reads these fourteen numbers by position, so the order here and the
    // indexes there must change together.
    std::printf("%d %d %d %d %d %d %d %d %d %d %d %d %d %d\n", s.x(), s.y(), s.width(), s.height(), a.x(),
                a.y(), a.width(), a.height(), window.x(), window.y(), window.width(), window.height(),
                window.minimumWidth(), window.minimumHeight());
    std::fflush(stdout);
    molvi::log.flush();
    ::_exit(0);
}

} // namespace

// The tests build their own Window on the one QApplication from main, but share the global
// settings: a value saved in one test is still there for the next, so a test saves what it depends
// on. Closing the window and changing the scale factor would affect the whole process, so those
// cases start this binary again as a child.
class WindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keyboardWalksThePaneFirst() {
        Window window;
        window.show();
        // Without an active window QApplication::focusWidget() is null, and the walk could not
        // start.
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Every Tab stop is a control that shows where the focus is.
        QStringList walk;
        // Five stops belong to the pane, the menu button and four items; the sixth shows where the
        // focus goes after them.
        for (int i = 0; i < 6; ++i) {
            QWidget *focused = QApplication::focusWidget();
            QVERIFY(focused);
            auto *button = qobject_cast<QAbstractButton *>(focused);
            QVERIFY2(button, focused->metaObject()->className());
            // The menu button is recorded under a fixed name, so the walk can be compared as a
            // list of texts.
            walk << (button == window.navigationInterface->menuButton ? QStringLiteral("menu")
                                                                      : button->text());
            QTest::keyClick(focused, Qt::Key_Tab);
        }
        QCOMPARE(walk.mid(0, 5), (QStringList{"menu", "主页", "下载", "设置", "关于"}));
        // Then the page's own controls, if it shows any yet (the catalogue may
        // have arrived), or round to the menu again; never back into the pane.
        QVERIFY2(walk[5] == "menu" || !walk.mid(1, 4).contains(walk[5]), qPrintable(walk[5]));

        // Enter activates a navigation item as Space does.
        kit::NavigationItem *downloads = window.navigationInterface->item(QStringLiteral("下载"));
        downloads->setFocus(Qt::TabFocusReason);
        QTest::keyClick(downloads, Qt::Key_Return);
        // The switch may take effect after the key event, so the check is repeated for up to 20
        // seconds. The cast is needed because QCOMPARE wants both sides to have the same type.
        QTRY_COMPARE_WITH_TIMEOUT(window.currentPage(), static_cast<QWidget *>(window.downloadPage), 20000);
    }
    void navigationReadsInOrder() {
        Window window;
        QCOMPARE(texts(window.navigationInterface->regionWidgets(kit::NavigationRegion::Top)),
                 (QStringList{"主页", "下载", "|"}));
        QCOMPARE(texts(window.navigationInterface->regionWidgets(kit::NavigationRegion::Scroll)),
                 QStringList{});
        QCOMPARE(texts(window.navigationInterface->regionWidgets(kit::NavigationRegion::Bottom)),
                 (QStringList{"|", "设置", "关于"}));
        const QList<BasicPage *> pages{window.mainPage, window.downloadPage, window.settingPage,
                                       window.aboutPage};
        for (BasicPage *page : pages) {
            QVERIFY(!page->icon().isNull());
            QCOMPARE(page->parentWidget() != nullptr, true);
            QVERIFY(window.stackedWidget->indexOf(page) >= 0);
        }
        // The main page is current before the window is shown, but a widget counts as visible only
        // once its window is, hence the show() before the next check.
        QCOMPARE(window.currentPage(), static_cast<QWidget *>(window.mainPage));
        window.show();
        QVERIFY(window.mainPage->isVisible());
        QCOMPARE(window.windowTitle(), program.TITLE);
        QVERIFY(!window.navigationInterface->isReturnButtonVisible());
        QVERIFY(window.navigationInterface->isAcrylicEnabled());
        // The wake-up file is waited for through the data folder's notices, not looked for.
        auto *watcher = window.findChild<QFileSystemWatcher *>();
        QVERIFY(watcher);
        // The folder is watched and not the file: QFileSystemWatcher cannot watch a path that does
        // not exist yet, while a new file shows as a change of its folder.
        QVERIFY(watcher->directories().contains(QFileInfo(program.UNLOCK_FILE_PATH).absolutePath()));
        QVERIFY(!window.timer->isActive());
        // A good settings file shows no bar.
        QVERIFY(hosttest::bars(window).isEmpty());
    }

    void geometryOnFirstScreen_data() {
        QTest::addColumn<QString>("scale");
        // The offscreen screen is 800 × 600: the 900 × 700 window never fits.
        QTest::newRow("scale 1") << "1";
        // Scaling shrinks the logical screen: 800 × 600 becomes 400 × 300 at 2 and 640 × 480 at
        // 1.25. There even the minimum of 700 × 500 has to give way, while at scale 1 it still
        // fits.
        QTest::newRow("scale 2") << "2";
        QTest::newRow("scale 1.25") << "1.25";
    }
    void geometryOnFirstScreen() {
        QFETCH(QString, scale);
        // A home of its own keeps the child's settings and log apart from those of this process.
        QTemporaryDir childHome;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), childHome.path());
        // Qt reads the factor once, when the application starts, which is why each row needs a new
        // process.
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--geometry-child")});
        QVERIFY(child.waitForFinished(60000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
        QCOMPARE(child.exitCode(), 0);
        // screen x y w h | available x y w h | window x y w h | minimum w h
        const QStringList f = out.split(QLatin1Char(' '));
        // Checked before the fields are used by index; further output from the child would change
        // the count.
        QCOMPARE(f.size(), 14);
        const QRect screen(f[0].toInt(), f[1].toInt(), f[2].toInt(), f[3].toInt());
        const QRect room(f[4].toInt(), f[5].toInt(), f[6].toInt(), f[7].toInt());
        const QRect window(f[8].toInt(), f[9].toInt(), f[10].toInt(), f[11].toInt());
        QVERIFY2(room.contains(window), qPrintable(out));
        // boundedTo takes the smaller value in each direction: 900 × 700 in a room of 800 × 600
        // gives 800 × 600.
        QCOMPARE(window.size(), QSize(900, 700).boundedTo(room.size()));
        QCOMPARE(QSize(f[12].toInt(), f[13].toInt()), QSize(700, 500).boundedTo(room.size()));
        // Still centred where the screen leaves room for it.
        if (room.width() >= 900)
            QCOMPARE(window.x(), screen.width() / 2 - 450);
    }

    void everyLineEditOpensTheKitEditMenu() {
        Window window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Counts the fields that were really tried, as the loops would also pass if they found
        // none.
        int edits = 0;
        for (int i = 0; i < window.stackedWidget->count(); ++i) {
            QWidget *page = window.stackedWidget->widget(i);
            // A field is visible only while its page is in front, and hidden ones are skipped
            // below.
            window.switchTo(page, false);
            for (QLineEdit *edit : page->findChildren<QLineEdit *>()) {
                if (!edit->isVisible())
                    continue;
                ++edits;
                const QPoint at(5, edit->height() / 2);
                // The event is sent straight to the field, with the local position and the
                // matching global one, so no real pointer is needed.
                QContextMenuEvent request(QContextMenuEvent::Mouse, at, edit->mapToGlobal(at));
                QApplication::sendEvent(edit, &request);
                QWidget *popup = QApplication::activePopupWidget();
                const QString where = page->objectName() + QLatin1Char('/') + edit->metaObject()->className();
                QVERIFY2(qobject_cast<kit::AcrylicMenu *>(popup), qPrintable(where));
                QCOMPARE(popup->actions().size(), 5); // four entries and a separator
                popup->close();
                // The menu has to be gone before the next field is tried, or activePopupWidget()
                // could return the old one and the check would pass without a new menu.
                QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activePopupWidget(), 20000);
            }
        }
        QVERIFY(edits >= 1); // the download link at least
    }

    void windowKeepsItsSizeWhereItFits() {
        Window window;
        // Below the minimum in both directions, so Qt raises it to the minimum. The comparison
        // uses minimumSize() and not 700 × 500, because a small screen lowers it.
        window.resize(300, 200);
        QCOMPARE(window.size(), window.minimumSize());
    }

    void addPageRegions_data() {
        QTest::addColumn<QString>("region");
        QTest::addColumn<int>("target"); // NavigationRegion, or -1 for refused
        // Upper and lower case do not matter, but nothing is trimmed: "scroll " with its blank is
        // refused like an unknown name.
        QTest::newRow("Scroll") << "Scroll" << int(kit::NavigationRegion::Scroll);
        QTest::newRow("TOP") << "TOP" << int(kit::NavigationRegion::Top);
        QTest::newRow("bottom") << "bottom" << int(kit::NavigationRegion::Bottom);
        QTest::newRow("middle") << "middle" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("scroll with blank") << "scroll " << -1;
    }
    void addPageRegions() {
        QFETCH(QString, region);
        QFETCH(int, target);
        Window window;
        auto *page = new BasicPage(PageType{QStringLiteral("测试页"), QString(), QIcon()});
        page->setIcon(kit::FluentIcon(kit::FluentIcon::Album));
        const QList<kit::NavigationRegion> regions{kit::NavigationRegion::Top, kit::NavigationRegion::Scroll,
                                                   kit::NavigationRegion::Bottom};
        // The counts from before the call. The window has pages and separators of its own, so only
        // the difference says something.
        QMap<int, int> before;
        for (auto r : regions)
            before[int(r)] = window.navigationInterface->regionWidgets(r).size();
        const int pagesBefore = window.stackedWidget->count();

        if (target < 0) {
            // A bad region must be refused before anything is changed: the regions and the page
            // stack keep their counts.
            QVERIFY_EXCEPTION_THROWN(window.addPage(page, region), molvi::Error);
            QVERIFY_EXCEPTION_THROWN(window.addSeparator(region), molvi::Error);
            for (auto r : regions)
                QCOMPARE(window.navigationInterface->regionWidgets(r).size(), before[int(r)]);
            QCOMPARE(window.stackedWidget->count(), pagesBefore);
            // The refused page was not taken over, so it still belongs to the test. After a
            // successful addPage it is left to the window.
            delete page;
            return;
        }
        kit::NavigationItem *item = window.addPage(page, region);
        QVERIFY(item);
        QCOMPARE(item->text(), QStringLiteral("测试页"));
        const auto r = kit::NavigationRegion(target);
        // The new entry goes to the end of its region, and its route key is the page's name.
        QCOMPARE(window.navigationInterface->routeKeys(r).last(), QStringLiteral("测试页"));
        QCOMPARE(window.stackedWidget->count(), pagesBefore + 1);
        window.addSeparator(region);
        QVERIFY(
            qobject_cast<kit::NavigationSeparator *>(window.navigationInterface->regionWidgets(r).last()));
    }

    void escapeFollowsHideWhenClose() {
        Window window;
        // Saved after the window was built, so Escape has to follow the current value and not one
        // read by the constructor.
        setting.save(QStringLiteral("hideWhenClose"), false);
        window.show();
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(window.isVisible());
        // Another key, to show that it does not hide the window either.
        QTest::keyClick(&window, Qt::Key_A);
        QVERIFY(window.isVisible());

        // Offscreen has no tray host, so nothing could bring a hidden window
        // back: Escape leaves it (the tray test covers hiding with a host).
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        setting.save(QStringLiteral("hideWhenClose"), true);
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(window.isVisible());
    }

    void closeRunsInAChildProcess_data() {
        QTest::addColumn<bool>("hideWhenClose");
        // Without a tray host closing ends the program whatever the setting.
        QTest::newRow("hiding on, no tray host") << true;
        QTest::newRow("hiding off") << false;
    }
    void closeRunsInAChildProcess() {
        QFETCH(bool, hideWhenClose);
        QTemporaryDir childHome;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child's log is expected below this folder, so what is read later holds this one run.
        env.insert(QStringLiteral("HOME"), childHome.path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--close-child"),
                     hideWhenClose ? QStringLiteral("true") : QStringLiteral("false")});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);

        QFile logFile(childHome.path() + QStringLiteral("/molvi/logging.log"));
        QVERIFY(logFile.open(QIODevice::ReadOnly));
        const QString log = QString::fromUtf8(logFile.readAll());
        Q_UNUSED(hideWhenClose);
        // 0 means that close() ended the process itself; closeChild would have left with 3 or 4
        // and printed a word.
        QCOMPARE(child.exitCode(), 0);
        QVERIFY(child.readAllStandardOutput().isEmpty());
        // The exit message has to be the last line, which shows that the program shut down in
        // order and that its log was flushed.
        QVERIFY2(log.trimmed().endsWith(QStringLiteral("程序已退出！")), qPrintable(log));
        // The notice that closing will end the program, as there is no tray, appears exactly once,
        // whether hiding is on or off.
        QCOMPARE(log.count(QStringLiteral("]:系统托盘不可用，关闭窗口将直接退出程序。")), 1);
    }
};

int main(int argc, char *argv[]) {
    // The child modes come first because they call startProgram() and build a QApplication
    // themselves, and a process can have only one. The exact argument counts let ordinary Qt Test
    // options pass through to qExec.
    if (argc == 2 && qstrcmp(argv[1], "--geometry-child") == 0)
        return geometryChild();
    if (argc == 3 && qstrcmp(argv[1], "--close-child") == 0)
        return closeChild(qstrcmp(argv[2], "true") == 0);
    hosttest::startProgram();
    QApplication app(argc, argv);
    installNotificationBarBehaviour();
    WindowTest test;
    // qExec returns the number of failed tests, so the exit code is 0 only when none failed.
    return QTest::qExec(&test, argc, argv);
}

#include "test_window.moc"

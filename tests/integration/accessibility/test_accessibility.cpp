// The program as a screen reader and the keyboard meet it: the real main
// window with the example add-on installed from a file server on 127.0.0.1,
// a finished, a running and a failed download and an open bar, walked through
// Qt's accessibility interface (what AT-SPI and UI Automation are fed from).
#include "hostFixture.h"

#include "fixtures/animations.h"
#include "fixtures/test_server.h"
#include "interface/about.h"
#include "interface/download.h"
#include "interface/main.h"
#include "interface/setting.h"
#include "kit/accessibility.h"
#include "kit/button.h"
#include "kit/checkbox.h"
#include "kit/color_dialog.h"
#include "kit/flowlayout.h"
#include "kit/navigation.h"
#include "kit/pivot.h"
#include "kit/progress.h"
#include "kit/search_line_edit.h"
#include "kit/switchbutton.h"
#include "kit/theme.h"
#include "kit/translator.h"
#include "publish.h"

#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QSignalSpy>
#include <QtTest>

#include <functional>

using namespace molvi;

namespace {

// Points at the server on main's stack, which outlives the test run; set before the first test
// starts.
test::TestServer *server = nullptr;

// Has to be the folder that main hands to TestServer: the published package and big64.bin are
// written here in order to be served.
QString tree() {
    return hosttest::home() + QStringLiteral("/server");
}

QString downloads() {
    return hosttest::home() + QStringLiteral("/downloads");
}

// Qt owns and caches the interface, so callers must not delete it. A null object gives null.
QAccessibleInterface *accessible(QObject *object) {
    return QAccessible::queryAccessibleInterface(object);
}

// Only the roles listed here need a name. A plain text or a picture falls to the default and is
// not reported when it has none.
bool interactive(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::PageTab:
    case QAccessible::MenuItem:
    case QAccessible::Link:
        return true;
    default:
        return false;
    }
}

// Every shown node under root, depth first.
void walk(QAccessibleInterface *node, const std::function<void(QAccessibleInterface *)> &visit,
          int depth = 0) {
    // An invisible node ends the walk for its whole subtree, so controls on pages that are not
    // shown are left out. The depth limit stops the recursion should a node turn up among its own
    // descendants.
    if (!node || depth > 64 || node->state().invisible)
        return;
    visit(node);
    for (int i = 0; i < node->childCount(); ++i)
        walk(node->child(i), visit, depth + 1);
}

// "role 'name'" for each shown interactive node without a name.
QStringList unnamedControls(QWidget *root) {
    QStringList missing;
    walk(accessible(root), [&](QAccessibleInterface *node) {
        // The name is trimmed first, so one made of spaces counts as missing.
        if (!interactive(node->role()) || !node->text(QAccessible::Name).trimmed().isEmpty())
            return;
        QObject *object = node->object();
        // A node need not have a QObject behind it; such a node is listed with a question mark for
        // its class, and its role and description help to find it.
        missing << QStringLiteral("%1 (role %2, description '%3')")
                       .arg(object ? QString::fromLatin1(object->metaObject()->className())
                                   : QStringLiteral("?"))
                       .arg(node->role())
                       .arg(node->text(QAccessible::Description));
    });
    return missing;
}

} // namespace

// The tests share one window, one installed add-on and three downloads, all made in initTestCase.
// They run in the order of declaration and leave their changes behind, so each one first shows the
// page it needs or, as with the settings, puts the controls into a known state.
class AccessibilityTest : public QObject {
    Q_OBJECT

    Window *window = nullptr;
    // Guarded pointers, because the cards belong to the download page: a card that is deleted
    // there reads as null here.
    QPointer<DownloadInfoCard> finished;
    QPointer<DownloadInfoCard> running;
    QPointer<DownloadInfoCard> failed;

    // Null while the main page has no card with this id, so it is meaningful only once the list
    // has loaded.
    AddonInfoCard *helloCard() const { return window->mainPage->cardIdDict.value(QStringLiteral("hello")); }

    // Compares the shown text and returns the first match, or null when no entry has that text.
    kit::NavigationItem *navigationItem(const QString &text) const {
        for (auto *item : window->navigationInterface->findChildren<kit::NavigationItem *>())
            if (item->text() == text)
                return item;
        return nullptr;
    }

    // An add-on page is found by its object name, which is also its text in the navigation. Null
    // until the add-on has been loaded.
    QWidget *addonPage() const { return window->findChild<QWidget *>(QStringLiteral("你好示例")); }

    // Returns once the page is visible and the animations have ended, so a following walk or key
    // press meets a settled window. A failed check leaves only this helper: the test is marked as
    // failed, but the caller goes on.
    void show(QWidget *page) {
        window->switchTo(page, false);
        QTRY_VERIFY_WITH_TIMEOUT(page->isVisible(), test::kSettleMs);
        QVERIFY(test::waitForAnimations(window));
    }

    // The page with both expanders open, so their options are on screen.
    void openSettings() {
        show(window->settingPage);
        // The walk skips invisible nodes, so the options of a closed expander would never be
        // looked at.
        window->settingPage->themeSettingCard->setExpanded(true, false);
        window->settingPage->colorSettingCard->setExpanded(true, false);
    }

private Q_SLOTS:
    // Prepares the shared state in a fixed order: the package is published before the window
    // exists, because the main page loads its list from that server; the add-on is installed next;
    // the downloads come last. The names and tab stops expected later depend on all of it.
    void initTestCase() {
        publish::Options options;
        options.base = server->url().toStdString();
        options.tree = tree().toStdString();
        options.programVersion = "5.1.0";
        options.packages = {HELLO_PACKAGE};
        publish::run(options);

        window = new Window;
        window->resize(1000, 760);
        window->show();
        QTRY_VERIFY_WITH_TIMEOUT(!window->mainPage->loading(), 30000);
        QVERIFY(helloCard());
        // The add-on installed the way a user does it.
        const QSignalSpy installed(window, &Window::addAddonEvent);
        // The spy is made before the click, so the signal cannot slip past it.
        helloCard()->mainButton->click();
        QTRY_VERIFY_WITH_TIMEOUT(installed.count() == 1, 30000);
        // The signal only says that the download succeeded. The page is added by the slot behind
        // it, so both the page and the end of the card's busy state are waited for.
        QTRY_VERIFY_WITH_TIMEOUT(addonPage() && !helloCard()->downloading(), 30000);

        QDir().mkpath(downloads());
        // The file has to be in the served folder before the download below asks for it.
        test::TestServer::writeRandomFile(tree() + QStringLiteral("/big64.bin"), 64 * 1024, 3);
        // The target may be a folder, as here, or a full file path, as for running.bin. With a
        // folder the name comes from the link, which is why the tests look for big64.bin in the
        // button names.
        finished = window->downloadPage->startDownload(server->url(QStringLiteral("big64.bin")), downloads());
        // Asked for as endless so that the card is still in its running state when the later tests
        // look at it; cleanupTestCase closes it.
        running = window->downloadPage->startDownload(server->url(QStringLiteral("running.bin?endless=1")),
                                                      downloads() + QStringLiteral("/running.bin"));
        // No such file is in the tree, so the server answers 404 and the card stays in its failed
        // state.
        failed = window->downloadPage->startDownload(server->url(QStringLiteral("missing.bin")), downloads());
        // isVisibleTo asks whether the button would show if its card did. Plain isVisible would be
        // false here, as the download page is not the current one.
        QTRY_VERIFY_WITH_TIMEOUT(finished->folderButton->isVisibleTo(finished), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(failed->progressLabel->text(), QStringLiteral("服务器返回404"), 30000);
        // A label ending in s or holding a percent sign shows that data has begun to arrive;
        // either form is accepted.
        QTRY_VERIFY_WITH_TIMEOUT(running->progressLabel->text().endsWith(QLatin1Char('s')) ||
                                     running->progressLabel->text().contains(QLatin1Char('%')),
                                 30000);
    }

    void cleanupTestCase() {
        // The card may be gone already, and the guarded pointer is null then.
        if (running)
            running->closeDownload();
    }

    // Every visible control on every page has a name; the failure lists those without.
    void everyShownControlIsNamed_data() {
        QTest::addColumn<QString>("page");
        for (const char *page : {"主页", "下载", "设置", "关于", "你好示例"})
            QTest::newRow(page) << QString::fromUtf8(page);
    }
    void everyShownControlIsNamed() {
        QFETCH(QString, page);
        // Two pages need more than being shown: the settings need their expanders open, and the
        // about page needs its warning bar up so that the bar's own buttons are walked as well.
        if (page == QStringLiteral("设置")) {
            openSettings();
        } else if (page == QStringLiteral("关于")) {
            show(window->aboutPage);
            window->aboutPage->controlCard->button1->click(); // its warning bar, with a button
            QTRY_VERIFY_WITH_TIMEOUT(window->aboutPage->findChild<kit::InfoBar *>(), test::kSettleMs);
        } else {
            // The cast gives the branches a common type, as pointers to two different page classes
            // have none of their own. The last branch is null if the add-on page is missing, which
            // the check below reports.
            QWidget *target = page == QStringLiteral("主页")   ? static_cast<QWidget *>(window->mainPage)
                              : page == QStringLiteral("下载") ? static_cast<QWidget *>(window->downloadPage)
                                                               : addonPage();
            QVERIFY(target);
            show(target);
        }
        // The walk starts at the window, not at the page, so the navigation is covered in each row
        // too.
        const QStringList missing = unnamedControls(window);
        QVERIFY2(missing.isEmpty(),
                 qPrintable(QStringLiteral("unnamed: ") + missing.join(QStringLiteral("; "))));
    }

    // What a reader says for the controls users meet first.
    void namesAndRoles_data() {
        // Each value in a row must have exactly the type of its column, hence the casts to QObject
        // * and int below. Qt calls this function after initTestCase, so the cards and the add-on
        // page it reads exist.
        QTest::addColumn<QObject *>("control");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        AddonInfoCard *card = helloCard();
        SettingPage *settings = window->settingPage;
        QTest::newRow("window") << static_cast<QObject *>(window) << int(QAccessible::Window)
                                << QStringLiteral("molvi小程序 5.1.0");
        QTest::newRow("add-on info") << static_cast<QObject *>(card->infoButton) << int(QAccessible::Button)
                                     << QStringLiteral("插件信息：你好示例");
        QTest::newRow("add-on remove") << static_cast<QObject *>(card->removeButton)
                                       << int(QAccessible::Button) << QStringLiteral("删除插件你好示例");
        // The text of this button depends on the add-on's state, so it is read from the button;
        // the test then asks that the add-on's name follows it.
        QTest::newRow("add-on main") << static_cast<QObject *>(card->mainButton) << int(QAccessible::Button)
                                     << card->mainButton->text() + QStringLiteral("：你好示例");
        QTest::newRow("link box") << static_cast<QObject *>(window->downloadPage->lineEdit)
                                  << int(QAccessible::EditableText) << QStringLiteral("下载链接");
        QTest::newRow("link button") << static_cast<QObject *>(window->downloadPage->lineEdit->searchButton)
                                     << int(QAccessible::Button) << QStringLiteral("开始下载");
        // The file name is part of the name because each download card has the same buttons;
        // without it a reader could not tell one card's buttons from another's.
        QTest::newRow("download folder")
            << static_cast<QObject *>(finished->folderButton) << int(QAccessible::Button)
            << QStringLiteral("打开下载目录：big64.bin");
        QTest::newRow("download delete")
            << static_cast<QObject *>(finished->deleteButton) << int(QAccessible::Button)
            << QStringLiteral("删除下载文件：big64.bin");
        QTest::newRow("download close")
            << static_cast<QObject *>(finished->closeButton) << int(QAccessible::Button)
            << QStringLiteral("关闭下载任务：big64.bin");
        // The header speaks the current choice as well as the title, so the expected name is put
        // together from the label on the card.
        QTest::newRow("theme expander")
            << static_cast<QObject *>(settings->themeSettingCard->card) << int(QAccessible::Button)
            << QStringLiteral("程序主题，当前：%1").arg(settings->themeSettingCard->label->text());
        QTest::newRow("colour expander")
            << static_cast<QObject *>(settings->colorSettingCard->card) << int(QAccessible::Button)
            << QStringLiteral("主题色，当前：%1").arg(settings->colorSettingCard->label1->text());
        QTest::newRow("light") << static_cast<QObject *>(settings->themeSettingCard->radioButton1)
                               << int(QAccessible::RadioButton) << QStringLiteral("浅色");
        QTest::newRow("custom colour") << static_cast<QObject *>(settings->colorSettingCard->button2)
                                       << int(QAccessible::RadioButton) << QStringLiteral("自定义");
        // The node that is checked and focused is the indicator inside the switch, not the
        // SwitchButton around it. It has to carry the title of its card, as a box without a text
        // would say nothing.
        QTest::newRow("tray switch") << static_cast<QObject *>(
                                            settings->traySettingCard->button1->indicator())
                                     << int(QAccessible::CheckBox) << QStringLiteral("展示托盘图标");
        QTest::newRow("hide switch") << static_cast<QObject *>(
                                            settings->hideSettingCard->button1->indicator())
                                     << int(QAccessible::CheckBox) << QStringLiteral("自动驻留后台");
        QTest::newRow("mica switch") << static_cast<QObject *>(
                                            settings->micaEffectSettingCard->button1->indicator())
                                     << int(QAccessible::CheckBox) << QStringLiteral("云母效果");
        // This switch has a text of its own and no settings card around it, so the text becomes
        // the name.
        QTest::newRow("add-on switch with its own text")
            << static_cast<QObject *>(addonPage()->findChild<kit::SwitchButton *>()->indicator())
            << int(QAccessible::CheckBox) << QStringLiteral("显示问候");
        QTest::newRow("navigation item") << static_cast<QObject *>(navigationItem(QStringLiteral("下载")))
                                         << int(QAccessible::PageTab) << QStringLiteral("下载");
        QTest::newRow("navigation menu")
            << static_cast<QObject *>(window->navigationInterface->menuButton) << int(QAccessible::Button)
            << window->navigationInterface->menuButton->toolTip();
    }
    void namesAndRoles() {
        QFETCH(QObject *, control);
        QFETCH(int, role);
        QFETCH(QString, name);
        QAccessibleInterface *node = accessible(control);
        QVERIFY(node);
        QCOMPARE(int(node->role()), role);
        QCOMPARE(node->text(QAccessible::Name), name);
        // Some expected names are read from the controls, such as the menu button's tooltip. If
        // both sides were empty the comparison above would pass, and this check catches that.
        QVERIFY(!name.isEmpty());
    }

    // Checked, expanded and the progress are read from the controls as they change.
    void statesFollowTheControls() {
        openSettings();
        kit::SwitchButton *tray = window->settingPage->traySettingCard->button1;
        QAccessibleInterface *trackNode = accessible(tray->indicator());
        // Whatever the switch was before, going on and then off includes at least one real change.
        // The same interface is read both times, so a state stored when it was created would fail.
        for (bool on : {true, false}) {
            tray->setChecked(on);
            QVERIFY(trackNode->state().checkable);
            QCOMPARE(bool(trackNode->state().checked), on);
        }
        kit::ExpandSettingCard *theme = window->settingPage->themeSettingCard;
        QAccessibleInterface *header = accessible(theme->card);
        // The order leaves the expander open, so the radio button clicked further down is on
        // screen.
        for (bool open : {false, true}) {
            theme->setExpanded(open, false);
            QVERIFY(header->state().expandable);
            QCOMPARE(bool(header->state().expanded), open);
            QCOMPARE(bool(header->state().collapsed), !open);
        }
        QCOMPARE(header->text(QAccessible::Description), QStringLiteral("修改程序明暗主题"));
        // The chevron is part of the header, not a second nameless button.
        QCOMPARE(header->childCount(), 0);

        kit::RadioButton *dark = window->settingPage->themeSettingCard->radioButton2;
        // The click goes through the page's own handling, and the header's name must then end in
        // the new choice without the header being touched.
        dark->click();
        QVERIFY(accessible(dark)->state().checked);
        QCOMPARE(header->text(QAccessible::Name), QStringLiteral("程序主题，当前：深色"));

        // The page shown is the selected tab of the navigation.
        QVERIFY(accessible(navigationItem(QStringLiteral("设置")))->state().selected);
        QVERIFY(!accessible(navigationItem(QStringLiteral("下载")))->state().selected);

        // The finished download is used because its value no longer moves between the two reads.
        QAccessibleValueInterface *value = accessible(finished->progressBar)->valueInterface();
        QVERIFY(value);
        QCOMPARE(value->currentValue().toInt(), finished->progressBar->value());
        QCOMPARE(accessible(finished->progressBar)->text(QAccessible::Name),
                 QStringLiteral("下载进度：big64.bin"));
        // The running card's label changes over time, but no event loop runs between the two
        // reads, so they see the same text.
        for (DownloadInfoCard *card : {finished.data(), running.data(), failed.data()})
            QCOMPARE(accessible(card->progressLabel)->text(QAccessible::Name), card->progressLabel->text());
    }

    // A bar is an alert with its title and text, and Esc closes it. (The event
    // that announces it reaches no one on the offscreen platform.)
    void notificationsAreAnnounced() {
        show(window->aboutPage);
        window->aboutPage->controlCard->button1->click();
        kit::InfoBar *bar = nullptr;
        // The assignment sits inside the condition, so each retry looks again. value(0) gives null
        // for an empty list, and a bar that is already closing does not count as the new one.
        QTRY_VERIFY_WITH_TIMEOUT((bar = window->aboutPage->findChildren<kit::InfoBar *>().value(0)) &&
                                     bar->isVisible() && !bar->isClosing(),
                                 test::kSettleMs);
        QAccessibleInterface *node = accessible(bar);
        QCOMPARE(node->role(), QAccessible::AlertMessage);
        QCOMPARE(node->text(QAccessible::Name), QStringLiteral("警告"));
        QCOMPARE(node->text(QAccessible::Description), QStringLiteral("是否确认重置设置？该操作不可撤销！"));
        QCOMPARE(accessible(bar->closeButton)->text(QAccessible::Name), QStringLiteral("关闭通知"));

        // Esc from the control that opened it.
        window->aboutPage->controlCard->button1->setFocus(Qt::TabFocusReason);
        // A closed bar may be deleted, so the raw pointer must not be used after Esc; a null guard
        // counts as closed.
        const QPointer<kit::InfoBar> open(bar);
        QTest::keyClick(window->aboutPage->controlCard->button1, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!open || open->isClosing(), test::kSettleMs);
        QCOMPARE(setting.read("theme").is_string(), true); // nothing was reset
    }

    // A box is a dialog named by its title; Esc closes it and the keyboard
    // goes on where it was.
    void boxesCloseWithEscAndGiveFocusBack() {
        show(window->mainPage);
        AddonInfoCard *card = helloCard();
        // The focus is placed first because the last check expects it back on exactly this button.
        card->infoButton->setFocus(Qt::TabFocusReason);
        QTest::keyClick(card->infoButton, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(card->messageBox && card->messageBox->isVisible(), test::kSettleMs);
        QAccessibleInterface *node = accessible(card->messageBox);
        QCOMPARE(node->role(), QAccessible::Dialog);
        QCOMPARE(node->text(QAccessible::Name), QStringLiteral("你好示例插件信息"));
        const QStringList missing = unnamedControls(card->messageBox);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral("; "))));
        // Opening the box must also move the focus into it, or the keyboard would still act on the
        // page behind.
        QVERIFY(card->messageBox->isAncestorOf(QApplication::focusWidget()) ||
                QApplication::focusWidget() == card->messageBox);
        // Sent to whichever widget has the focus, as a real key press would be; Esc therefore has
        // to work from inside the box.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // The box may be hidden or deleted when it closes; both count.
        QTRY_VERIFY_WITH_TIMEOUT(!card->messageBox || !card->messageBox->isVisible(), test::kSettleMs);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget *>(card->infoButton),
                                  test::kSettleMs);
    }

    // Tab goes through a page the way it reads: rows top to bottom, left to right.
    void tabOrderFollowsTheScreen_data() {
        QTest::addColumn<QWidget *>("page");
        QTest::addColumn<QStringList>("stops");
        // The stops are compared by accessible name, so the expected list is built from the
        // controls themselves in the order they should be met.
        const auto name = [](QWidget *widget) { return accessible(widget)->text(QAccessible::Name); };
        AddonInfoCard *card = helloCard();
        QTest::newRow("主页") << static_cast<QWidget *>(window->mainPage) << [&] {
            MainPage *page = window->mainPage;
            QStringList stops{name(page->reloadButton), name(page->searchEdit),
                              name(page->searchEdit->searchButton)};
            // The filter entries are taken from the pivot at run time, each being a stop of its
            // own, so a new filter needs no change here.
            for (const QString &key : page->filterPivot->routeKeys())
                stops << name(page->filterPivot->item(key));
            return stops << name(card->infoButton) << name(card->mainButton) << name(card->removeButton);
        }();
        QStringList downloadStops{QStringLiteral("下载链接")};
        // Which buttons a card offers depends on its state, so only those visible within the card
        // are expected. The order here is the left to right order that Tab has to follow.
        for (DownloadInfoCard *download : {finished.data(), running.data(), failed.data()})
            for (QWidget *button : {static_cast<QWidget *>(download->actionButton),
                                    static_cast<QWidget *>(download->folderButton),
                                    static_cast<QWidget *>(download->deleteButton),
                                    static_cast<QWidget *>(download->closeButton)})
                if (button->isVisibleTo(download))
                    downloadStops << name(button);
        QTest::newRow("下载") << static_cast<QWidget *>(window->downloadPage) << downloadStops;
        AboutPage *about = window->aboutPage;
        QStringList aboutStops{name(about->infoCard->mainButton)};
        // Spacers in the layout have no widget and are passed over.
        for (int i = 0; i < about->infoCard->hBoxLayout2->count(); ++i)
            if (QWidget *link = about->infoCard->hBoxLayout2->itemAt(i)->widget())
                aboutStops << name(link);
        aboutStops << name(about->updateCard->button1) << name(about->helpCard->button1)
                   << name(about->helpCard->button2) << name(about->helpCard->button3)
                   << name(about->controlCard->button1) << name(about->controlCard->button2)
                   << name(about->controlCard->button3) << name(about->controlCard->button4)
                   << name(about->aboutCard->button1) << name(about->aboutCard->button2);
        QTest::newRow("关于") << static_cast<QWidget *>(about) << aboutStops;
    }
    void tabOrderFollowsTheScreen() {
        QFETCH(QWidget *, page);
        QFETCH(QStringList, stops);
        show(page);
        // From the navigation through the page and back to the navigation;
        // bars come and go over the page and are left out.
        QWidget *navigation = window->navigationInterface;
        window->navigationInterface->menuButton->setFocus(Qt::TabFocusReason);
        QStringList seen;
        // The limit ends the loop if the focus never gets back to the navigation; the comparison
        // at the end then has to fail or pass on what was collected.
        for (int i = 0; i < 80; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *focused = QApplication::focusWidget();
            QVERIFY(focused);
            // While nothing has been collected, the focus is still on its way through the
            // navigation entries and the loop goes on. Once a page stop has been seen, the
            // navigation means that the round is complete.
            if (navigation->isAncestorOf(focused)) {
                if (!seen.isEmpty())
                    break;
                continue;
            }
            bool inBar = false;
            // Climbs the parents until a bar or the top is reached. The close button of a bar, for
            // example, finds its InfoBar on the way up and is left out.
            for (QWidget *up = focused; up && !inBar; up = up->parentWidget())
                inBar = qobject_cast<kit::InfoBar *>(up);
            if (!inBar)
                seen << accessible(focused)->text(QAccessible::Name);
        }
        QCOMPARE(seen, stops);
    }

    // Tab, arrows, Space and Enter alone change every option of the settings page.
    void keyboardAloneChangesEverySetting() {
        show(window->settingPage);
        SettingPage *page = window->settingPage;
        // Sets a known start, whatever earlier tests left: both expanders closed, the third theme
        // option and the first colour option chosen. The key steps below count from there.
        page->themeSettingCard->setExpanded(false, false);
        page->colorSettingCard->setExpanded(false, false);
        page->themeSettingCard->radioButton3->click();
        page->colorSettingCard->button1->click();
        QCOMPARE(setting.read("theme"), Json("Theme.AUTO"));

        const auto focused = [] { return QApplication::focusWidget(); };
        // Falls back to the window when no widget has the focus, because keyClick needs a target.
        const auto key = [&](Qt::Key which) { QTest::keyClick(focused() ? focused() : window, which); };
        // From the navigation, Tab enters the page at its first card.
        window->navigationInterface->setFocus(Qt::TabFocusReason);
        // The number of navigation stops is not fixed here, so Tab is pressed until the card is
        // reached, 40 times at most; the comparison after the loop reports a miss.
        for (int i = 0; i < 40 && focused() != page->themeSettingCard->card; ++i)
            key(Qt::Key_Tab);
        QCOMPARE(focused(), page->themeSettingCard->card);

        key(Qt::Key_Space);
        QVERIFY(page->themeSettingCard->isExpanded());
        // The group is entered at its checked option; arrows move and choose.
        key(Qt::Key_Tab);
        QCOMPARE(focused(), page->themeSettingCard->radioButton3);
        // One arrow press does two things: the focus moves from the third option to the second,
        // and that option is checked and stored at once.
        key(Qt::Key_Up);
        QCOMPARE(focused(), page->themeSettingCard->radioButton2);
        QCOMPARE(setting.read("theme"), Json("Theme.DARK"));

        // One Tab leaves the whole group. The next stop is the colour card, not another theme
        // option.
        key(Qt::Key_Tab);
        QCOMPARE(focused(), page->colorSettingCard->card);
        key(Qt::Key_Return);
        QVERIFY(page->colorSettingCard->isExpanded());
        key(Qt::Key_Tab);
        QCOMPARE(focused(), page->colorSettingCard->button1);
        key(Qt::Key_Down);
        QCOMPARE(focused(), page->colorSettingCard->button2);
        QCOMPARE(setting.read("themeColor"), Json("#0078d4"));
        // The third button is not part of the radio group, so it is reached by Tab and not by an
        // arrow.
        key(Qt::Key_Tab);
        QCOMPARE(focused(), page->colorSettingCard->button3);
        // Enter opens the colour box; Esc closes it and the focus comes back.
        bool boxOpened = false;
        // The results are kept in locals and checked after the box has closed. A failing check
        // inside the lambda would leave it before Esc is sent, and the box would stay open.
        QStringList boxUnnamed;
        QString boxName;
        // Queued before the key press because boxOpened is checked as soon as that call returns:
        // the box has to be met, read and closed while the key is still being handled.
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY_WITH_TIMEOUT(window->findChild<kit::ColorDialog *>(), test::kSettleMs);
            auto *box = window->findChild<kit::ColorDialog *>();
            boxUnnamed = unnamedControls(box);
            boxName = accessible(box)->text(QAccessible::Name);
            boxOpened = true;
            QTest::keyClick(focused(), Qt::Key_Escape);
        });
        key(Qt::Key_Return);
        QVERIFY(boxOpened);
        QVERIFY2(boxUnnamed.isEmpty(), qPrintable(boxUnnamed.join(QStringLiteral("; "))));
        QCOMPARE(boxName, QStringLiteral("选择颜色"));
        QTRY_COMPARE_WITH_TIMEOUT(focused(), page->colorSettingCard->button3, test::kSettleMs);

        // The backdrop card is hidden off Windows 11, so the keyboard passes it.
        key(Qt::Key_Tab);
        if (page->micaEffectSettingCard->isVisible()) {
            QCOMPARE(focused(), page->micaEffectSettingCard->button1->indicator());
            key(Qt::Key_Tab);
        }
        QCOMPARE(focused(), page->startupSettingCard->checkBox1);
        key(Qt::Key_Space);
        QVERIFY(program.checkStartup());
        // The old value is read first and its opposite expected, so the check holds whatever the
        // setting was before. The two switches below are tested the same way.
        const bool autoHide = setting.read("autoHide").get<bool>();
        key(Qt::Key_Tab);
        QCOMPARE(focused(), page->startupSettingCard->checkBox2);
        key(Qt::Key_Space);
        QCOMPARE(setting.read("autoHide"), Json(!autoHide));

        const bool tray = setting.read("showTray").get<bool>();
        key(Qt::Key_Tab);
        QCOMPARE(focused(), page->traySettingCard->button1->indicator());
        key(Qt::Key_Space);
        QCOMPARE(setting.read("showTray"), Json(!tray));
        const bool hide = setting.read("hideWhenClose").get<bool>();
        key(Qt::Key_Tab);
        QCOMPARE(focused(), page->hideSettingCard->button1->indicator());
        key(Qt::Key_Space);
        QCOMPARE(setting.read("hideWhenClose"), Json(!hide));
        // The folder chooser is the system's own dialog; reaching its button is enough.
        key(Qt::Key_Tab);
        QCOMPARE(focused(), page->downloadSettingCard->button1);
        // Takes back the startup entry that Space made above.
        program.addToStartup(false);
    }
};

int main(int argc, char *argv[]) {
    const QString home = qEnvironmentVariable("HOME");
    // The folders must exist before the server starts on them and the program looks for its files.
    QDir().mkpath(home + "/server/Code/addon");
    test::TestServer files(home + "/server");
    server = &files;
    // Put into the environment before the program starts, so that it talks to the local server.
    qputenv("MOLVI_SERVER_URL", files.url().toUtf8());
    const QString images = qEnvironmentVariable("MOLVI_BIN_DIR") + "/source/img";
    // The program runs from a folder below the test's home, so its pictures are copied there.
    // QFile::copy does not overwrite, so files from an earlier run stay as they are.
    QDir().mkpath(home + "/app/source/img");
    for (const QString &name : QDir(images).entryList(QDir::Files))
        QFile::copy(images + "/" + name, home + "/app/source/img/" + name);
    hosttest::startProgram();
    QApplication app(argc, argv);
    // The expected texts are Chinese, so the locale is fixed here and does not follow the
    // machine's.
    kit::installTranslator(&app, QLocale(QLocale::Chinese, QLocale::China));
    installNotificationBarBehaviour();
    AccessibilityTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_accessibility.moc"

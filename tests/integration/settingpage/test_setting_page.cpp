// The settings page in the real main window with the real settings store:
// what each card saves and applies, outside edits of the file, a reset, the
// autostart entry, drops of folders, and pictures in light and dark.
#include "fixtures/animations.h"
#include "integration/host/hostFixture.h"
#include "interface/download.h"
#include "interface/setting.h"
#include "interface/widget.h"
#include "kit/button.h"
#include "kit/checkbox.h"
#include "kit/switchbutton.h"
#include "kit/theme.h"
#include "kit/tooltip.h"
#include "kit/translator.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QMimeData>
#include <QtTest>

#include <cstdio>

using namespace molvi;

namespace {

// Flushing first brings a save that is still pending to the disk, so the bytes show all that the
// program has stored so far. A file that cannot be opened gives an empty array.
QByteArray fileBytes() {
    setting.flush();
    QFile file(program.SETTING_FILE_PATH);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An edit of settings.json as an editor would make it: a new file with a
// later time renamed over the old one, so it is never seen half written.
void editOutside(const char *name, const Json &value) {
    // The editor opens the file after the program's own saves reached it.
    setting.flush();
    // The whole table is read back and one key replaced, so the setting under test is the only
    // value that differs from what the program saved.
    Json table = json::readFile(program.SETTING_FILE_PATH);
    table[name] = value;
    const auto before = QFileInfo(program.SETTING_FILE_PATH).lastModified();
    const QString fresh = program.SETTING_FILE_PATH + QStringLiteral(".editor");
    QFile file(fresh);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray::fromStdString(table.dump(2)));
    file.close();
    // Two writes close together can get the same file time, and the edit has to carry a later one.
    // If both files say 12:00:05.300, the new one is moved to 12:00:06.300; a file that is already
    // later keeps its own time.
    if (QFileInfo(fresh).lastModified() <= before) {
        QFile touch(fresh);
        QVERIFY(touch.open(QIODevice::ReadWrite));
        QVERIFY(touch.setFileTime(before.addSecs(1), QFileDevice::FileModificationTime));
    }
    // On POSIX systems std::rename() replaces an existing target in one step. QFile::rename()
    // would refuse, because settings.json already exists.
    QVERIFY(std::rename(QFile::encodeName(fresh).constData(),
                        QFile::encodeName(program.SETTING_FILE_PATH).constData()) == 0);
}

// The filter is looked up among the widget's direct children, so one that belongs to a nested
// control is not taken for the widget's own. Without a filter the result is -1, which no expected
// delay equals.
int delayOf(QWidget *widget) {
    for (auto *filter : widget->findChildren<kit::ToolTipFilter *>(QString(), Qt::FindDirectChildrenOnly))
        return filter->toolTipDelay();
    return -1;
}

} // namespace

// Each test function, and each row of a data-driven one, gets default settings and a new window
// from init(), and cleanup() destroys that window. A test may therefore leave its cards in
// whatever state it likes.
class SettingPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Window> m_window;
    // The page is looked up through m_window on each call, so it is the right one even after a
    // test has replaced the window. Card pointers taken before such a replacement are dangling
    // afterwards.
    SettingPage *page() const { return m_window->settingPage; }

private Q_SLOTS:
    // The order matters: the settings go back to their defaults and the autostart entry goes away
    // before the window is built, because the cards take their first state from both.
    void init() {
        setting.reset();
        // The autostart entry is a file of its own, not a value in the settings store, so the
        // reset above does not remove it. autostartCard() ends with an entry in place, which would
        // otherwise show up in the next test.
        QFile::remove(qEnvironmentVariable("XDG_CONFIG_HOME") +
                      QStringLiteral("/autostart/molvi小程序.desktop"));
        m_window = std::make_unique<Window>();
        m_window->show();
        m_window->switchTo(m_window->settingPage, false);
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // The main page's catalogue fetch logs as it ends; on a busy machine
        // that would land inside a test that checks the log.
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->mainPage->loading(), 60000);
    }
    // QtTest calls this after a failed function too, so no window is left to react to the settings
    // reset of the next init().
    void cleanup() { m_window.reset(); }

    void groupsAndCards() {
        QCOMPARE(page()->objectName(), QStringLiteral("设置"));
        QCOMPARE(page()->viewport()->geometry().top(), 70);
        QCOMPARE(page()->viewport()->geometry().left(), 0);
        QCOMPARE(page()->cardGroup1->titleLabel->text(), QStringLiteral("外观"));
        QCOMPARE(page()->cardGroup2->titleLabel->text(), QStringLiteral("行为"));
        QCOMPARE(page()->cardGroup3->titleLabel->text(), QStringLiteral("功能"));
        QVERIFY(page()->cardGroup1->isAncestorOf(page()->themeSettingCard));
        QVERIFY(page()->cardGroup1->isAncestorOf(page()->micaEffectSettingCard));
        QVERIFY(page()->cardGroup2->isAncestorOf(page()->startupSettingCard));
        QVERIFY(page()->cardGroup2->isAncestorOf(page()->hideSettingCard));
        QVERIFY(page()->cardGroup3->isAncestorOf(page()->downloadSettingCard));
        QCOMPARE(page()->themeSettingCard->card->titleLabel->text(), QStringLiteral("程序主题"));
        QCOMPARE(page()->startupSettingCard->contentLabel->text(),
                 QStringLiteral("设置程序的开机自启动功能"));
        QCOMPARE(page()->downloadSettingCard->contentLabel->text(),
                 QStringLiteral("当前路径：") +
                     json::toQString(setting.read("downloadPath").get<std::string>()));
        // No Windows 11 here: the backdrop card is built but not shown.
        QVERIFY(page()->micaEffectSettingCard->isHidden());
        QCOMPARE(page()->themeSettingCard->viewLayout->spacing(), 19);
        QCOMPARE(page()->themeSettingCard->viewLayout->contentsMargins(), QMargins(48, 18, 0, 18));
        QCOMPARE(page()->colorSettingCard->radioLayout->contentsMargins(), QMargins(48, 18, 0, 18));
        QCOMPARE(page()->colorSettingCard->customColorLayout->contentsMargins(), QMargins(48, 18, 44, 18));
        // Every control in this list needs its own tooltip filter with a delay of 1000; a control
        // without one reports -1 and fails here.
        for (QWidget *widget :
             QList<QWidget *>{page()->themeSettingCard->radioButton2, page()->colorSettingCard->button3,
                              page()->micaEffectSettingCard->button1, page()->startupSettingCard->checkBox2,
                              page()->traySettingCard->button1, page()->hideSettingCard->button1,
                              page()->downloadSettingCard->button1})
            QCOMPARE(delayOf(widget), 1000);
        // The defaults as built.
        QVERIFY(page()->themeSettingCard->radioButton3->isChecked());
        QCOMPARE(page()->themeSettingCard->label->text(), QStringLiteral("跟随系统设置"));
        QVERIFY(page()->colorSettingCard->button1->isChecked());
        // The third button of the colour card is usable only while the custom colour is chosen,
        // and a default start does not choose it.
        QVERIFY(!page()->colorSettingCard->button3->isEnabled());
        QVERIFY(page()->traySettingCard->button1->isChecked());
        QVERIFY(m_window->tray->isVisible());
        QVERIFY(page()->micaEffectSettingCard->button1->isChecked());
        // Hiding the card does not switch the effect off: the switch is on, and the window reports
        // the same state.
        QVERIFY(m_window->isMicaEffectEnabled());
    }

    void optionInForceSavesNothing_data() {
        QTest::addColumn<QString>("which");
        QTest::newRow("theme: follow the system") << "theme";
        QTest::newRow("colour: default") << "colour";
    }
    // Both rows click the option that is already checked after init(). Such a click still emits
    // clicked() but toggles nothing in an exclusive group, and it must cause neither a write nor a
    // log line.
    void optionInForceSavesNothing() {
        QFETCH(QString, which);
        const QByteArray before = fileBytes();
        const test::LogCapture captured(program.LOGGING_FILE_PATH);
        if (which == QLatin1String("theme"))
            page()->themeSettingCard->radioButton3->click();
        else
            page()->colorSettingCard->button1->click();
        // Handlers that the click has queued get their turn here; otherwise a late save could slip
        // past the two comparisons below.
        QCoreApplication::processEvents();
        QCOMPARE(fileBytes(), before);
        QCOMPARE(captured.all(false), QStringList());
    }

    void darkSavesAndRestylesTheWindow() {
        QWidget *hiddenPage = m_window->downloadPage;
        // The second half of the test depends on this page being hidden while the theme changes,
        // since it checks that the style is caught up on when the page is shown.
        QVERIFY(hiddenPage->isHidden());
        // The colour has to be read before the click, as it is the value the later wait compares
        // with.
        const QColor lightTitle = page()->cardGroup1->titleLabel->palette().color(QPalette::WindowText);
        const test::LogCapture captured(program.LOGGING_FILE_PATH);
        page()->themeSettingCard->radioButton2->click();
        QCOMPARE(setting.read("theme"), Json("Theme.DARK"));
        // The log is read right after the click, without waiting, so the save must be logged
        // within the click and before anything else is.
        const QStringList lines = captured.all(false);
        QVERIFY(!lines.isEmpty());
        QVERIFY(lines.first().startsWith(QStringLiteral("[DEBUG ")));
        QVERIFY(lines.first().endsWith(QStringLiteral("]:保存设置theme：Theme.DARK")));
        QCOMPARE(page()->themeSettingCard->label->text(), QStringLiteral("深色"));
        QVERIFY(kit::isDarkTheme());
        // Visible widgets turn dark at once: light text on the page.
        QTRY_VERIFY_WITH_TIMEOUT(page()->cardGroup1->titleLabel->palette().color(QPalette::WindowText) !=
                                     lightTitle,
                                 test::kSettleMs);
        // Lightness runs from 0 to 255, so a value above 128 lies in the light half. A change from
        // one dark shade to another would satisfy the wait above but not this check.
        QVERIFY(page()->cardGroup1->titleLabel->palette().color(QPalette::WindowText).lightness() > 128);
        // A hidden page when it is shown.
        m_window->switchTo(m_window->downloadPage, false);
        // findChild() without a name returns the first group it meets, which stands for the whole
        // page here.
        auto *group = m_window->downloadPage->findChild<CardGroup *>();
        QVERIFY(group);
        QTRY_VERIFY_WITH_TIMEOUT(group->titleLabel->palette().color(QPalette::WindowText).lightness() > 128,
                                 test::kSettleMs);
    }

    // A screen reader's actions on the radio buttons: "toggle" checks the
    // button without a click, "press" clicks it. Either changes the setting once.
    void assistiveToolActions_data() {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("action");
        QTest::newRow("theme, toggle") << "theme" << QAccessibleActionInterface::toggleAction();
        QTest::newRow("theme, press") << "theme" << QAccessibleActionInterface::pressAction();
        QTest::newRow("colour, toggle") << "colour" << QAccessibleActionInterface::toggleAction();
        QTest::newRow("colour, press") << "colour" << QAccessibleActionInterface::pressAction();
    }
    void assistiveToolActions() {
        QFETCH(QString, card);
        QFETCH(QString, action);
        const bool theme = card == QLatin1String("theme");
        // The casts give both branches of the conditional the same pointer type, so the rest of
        // the test can treat either card's button alike.
        QAbstractButton *button = theme
                                      ? static_cast<QAbstractButton *>(page()->themeSettingCard->radioButton2)
                                      : static_cast<QAbstractButton *>(page()->colorSettingCard->button2);
        const char *key = theme ? "theme" : "themeColor";
        const test::LogCapture captured(program.LOGGING_FILE_PATH);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
        QVERIFY(accessible && accessible->actionInterface());
        // What a radio button offers; a press is still carried out when asked.
        QVERIFY(accessible->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::toggleAction()));
        // The action goes through the accessibility interface instead of click(), so the toggle
        // rows show that saving does not depend on the clicked() signal.
        accessible->actionInterface()->doAction(action);
        QTRY_VERIFY_WITH_TIMEOUT(button->isChecked(), test::kSettleMs);
        // A press clicks a moment later.
        QTRY_COMPARE_WITH_TIMEOUT(setting.read(key), theme ? Json("Theme.DARK") : Json("#0078d4"),
                                  test::kSettleMs);
        if (theme) {
            QCOMPARE(kit::theme(), kit::Theme::DARK);
            QCOMPARE(page()->themeSettingCard->label->text(), QStringLiteral("深色"));
        } else {
            // Checking the custom option by either action must also unlock the third button, just
            // as a mouse click on it would.
            QVERIFY(page()->colorSettingCard->button3->isEnabled());
            QCOMPARE(page()->colorSettingCard->label1->text(), QStringLiteral("自定义"));
        }
        // A second handler would have run within the same toggle or click.
        QCOMPARE(captured.all().filter(QStringLiteral("保存设置%1").arg(QLatin1String(key))).size(), 1);
    }

    void outsideEditOfThemeFollowsWithinHalfASecond() {
        // Starting from dark makes the edit to light a real change and puts a save of the
        // program's own just before it. editOutside() flushes that save first, so it cannot land
        // on top of the edit.
        page()->themeSettingCard->radioButton2->click();
        QElapsedTimer timer;
        // The clock starts before the edit is written, so the printed time includes the flush and
        // the file work as well as the page's reaction.
        timer.start();
        editOutside("theme", "Theme.LIGHT");
        QTRY_VERIFY_WITH_TIMEOUT(page()->themeSettingCard->radioButton1->isChecked(), test::kSettleMs);
        qInfo("the page followed the edit after %lld ms", timer.elapsed());
        QCOMPARE(page()->themeSettingCard->label->text(), QStringLiteral("浅色"));
        QCOMPARE(kit::theme(), kit::Theme::LIGHT);
        QVERIFY(!kit::isDarkTheme());
    }

    // The case of the letters carries meaning. "#0078D4" and "#0078d4" are the same colour, but
    // the first is stored for the default option and the second for a custom colour that happens
    // to equal it. Normalising the text would make a custom choice come back as the default at the
    // next start.
    void customRightAfterADefaultStartKeepsTheDefaultInLowercase() {
        page()->colorSettingCard->button2->click();
        QCOMPARE(setting.read("themeColor"), Json("#0078d4"));
        QVERIFY(page()->colorSettingCard->button3->isEnabled());
        QCOMPARE(page()->colorSettingCard->label1->text(), QStringLiteral("自定义"));
        // The next start: a page built from the stored value.
        m_window = std::make_unique<Window>();
        // The stored text was "#0078d4", so the new page must choose the custom option, although
        // the colour is equal to the default one.
        QVERIFY(page()->colorSettingCard->button2->isChecked());
        QCOMPARE(page()->colorSettingCard->label1->text(), QStringLiteral("自定义"));
        // Back to the default, then custom again: the last custom colour returns.
        page()->colorSettingCard->color = QColor(QStringLiteral("#112233"));
        page()->colorSettingCard->button1->click();
        QCOMPARE(setting.read("themeColor"), Json("#0078D4"));
        QVERIFY(!page()->colorSettingCard->button3->isEnabled());
        // Going back to the default stored "#0078D4" but left the card's color field alone, so
        // this click stores #112233 again.
        page()->colorSettingCard->button2->click();
        QCOMPARE(setting.read("themeColor"), Json("#112233"));
        QCOMPARE(kit::themeColor(), QColor(QStringLiteral("#112233")));
    }

    void colourThatIsNotAColourAppliesTheDefault_data() {
        QTest::addColumn<Json>("value");
        QTest::newRow("text") << Json("blau");
        // QColor itself reads "#fff" as white, so this row fails if the card relies on QColor
        // alone to decide what is valid.
        QTest::newRow("short form") << Json("#fff");
        // A JSON number is not even text, so the type has to be checked before the value is read
        // as a string.
        QTest::newRow("number") << Json(255);
    }
    void colourThatIsNotAColourAppliesTheDefault() {
        QFETCH(Json, value);
        page()->colorSettingCard->color = QColor(QStringLiteral("#445566"));
        // A custom colour has to be in force before the edit. With the default already checked,
        // the wait for button1 below would succeed at once, before the edit had been noticed.
        page()->colorSettingCard->button2->click();
        const test::LogCapture captured(program.LOGGING_FILE_PATH);
        editOutside("themeColor", value);
        QTRY_VERIFY_WITH_TIMEOUT(page()->colorSettingCard->button1->isChecked(), test::kSettleMs);
        QCOMPARE(page()->colorSettingCard->label1->text(), QStringLiteral("默认"));
        QCOMPARE(kit::themeColor(), QColor::fromRgb(kit::kDefaultThemeColor));
        const QStringList warnings = captured.lines(QStringLiteral("WARNING"));
        // Exactly one warning is allowed, so the bad value may not be reported again by a second
        // reader of the same change.
        QCOMPARE(warnings.size(), 1);
        QVERIFY(warnings.first().contains(QStringLiteral("不是有效的颜色")));
        // The file keeps what the editor wrote.
        QCOMPARE(json::readFile(program.SETTING_FILE_PATH)["themeColor"], value);
    }

    // The first box creates and removes the autostart entry, while the second stores "autoHide"
    // and is usable only while the entry exists. Its check mark does not depend on the entry,
    // which is why it is checked and disabled at the start.
    void autostartCard() {
        StartupSettingCard *card = page()->startupSettingCard;
        QVERIFY(!card->checkBox1->isChecked());
        QVERIFY(!card->checkBox2->isEnabled());
        QVERIFY(card->checkBox2->isChecked()); // "autoHide" defaults to true
        card->checkBox1->click();
        // There is no wait here: the entry must exist by the time click() returns.
        QVERIFY(program.checkStartup());
        QVERIFY(card->checkBox2->isEnabled());
        card->checkBox2->click();
        QCOMPARE(setting.read("autoHide"), Json(false));
        // The click above stored false, so this edit to true is a change the box has to follow.
        editOutside("autoHide", true);
        QTRY_VERIFY_WITH_TIMEOUT(card->checkBox2->isChecked(), test::kSettleMs);
        card->checkBox1->click();
        QVERIFY(!program.checkStartup());
        QVERIFY(!card->checkBox2->isEnabled());
        // A page built while the entry exists starts with both boxes usable.
        program.addToStartup(true);
        // The new window is complete before the assignment destroys the old one, so the two exist
        // side by side for a moment. From here on the card pointer above is dangling, and the
        // checks go through page() again.
        m_window = std::make_unique<Window>();
        QVERIFY(page()->startupSettingCard->checkBox1->isChecked());
        QVERIFY(page()->startupSettingCard->checkBox2->isEnabled());
    }

    void drops_data() {
        QTest::addColumn<QStringList>("entries"); // below HOME; a trailing / makes a folder
        QTest::addColumn<bool>("accepted");
        QTest::newRow("one folder") << QStringList{"drop/one/"} << true;
        QTest::newRow("two folders") << QStringList{"drop/one/", "drop/two/"} << false;
        QTest::newRow("one file") << QStringList{"drop/file.txt"} << false;
        // This path has no trailing slash and ends in "gone", so the loop in drops() creates
        // neither a folder nor a file for it.
        QTest::newRow("missing folder") << QStringList{"drop/gone"} << false;
    }
    void drops() {
        QFETCH(QStringList, entries);
        QFETCH(bool, accepted);
        DownloadSettingCard *card = page()->downloadSettingCard;
        const QString before = card->contentLabel->text();
        const Json stored = setting.read("downloadPath");
        QList<QUrl> urls;
        for (const QString &entry : entries) {
            const QString path = hosttest::home() + QLatin1Char('/') + entry;
            if (entry.endsWith(QLatin1Char('/'))) {
                QVERIFY(QDir().mkpath(path));
            } else if (!entry.endsWith(QStringLiteral("gone"))) {
                QDir().mkpath(QFileInfo(path).absolutePath());
                QFile(path).open(QIODevice::WriteOnly);
            }
            // The trailing slash only marks a folder in the table. "drop/one/" becomes a URL
            // ending in "drop/one", and that is the text expected in the setting later.
            urls << QUrl::fromLocalFile(entry.endsWith(QLatin1Char('/')) ? path.chopped(1) : path);
        }
        QMimeData data;
        data.setUrls(urls);
        // The event keeps a pointer to the mime data and does not own it, so the data has to
        // outlive both the enter and the drop event.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(card, &enter);
        // Acceptance is decided on entering, because Qt sends a drop only to a widget that has
        // accepted the drag.
        QCOMPARE(enter.isAccepted(), accepted);
        // A refused drag must leave no trace, neither the drop hint in the label nor a new stored
        // path.
        if (!accepted) {
            QCOMPARE(card->contentLabel->text(), before);
            QCOMPARE(setting.read("downloadPath"), stored);
            return;
        }
        QCOMPARE(card->contentLabel->text(), QStringLiteral("拖拽到此卡片即可快速导入目录！"));
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(card, &drop);
        const QString folder = urls.first().toLocalFile();
        QVERIFY(!folder.contains(QLatin1Char('\\')));
        // The path is stored as UTF-8 text, which is what toStdString() produces, so folder names
        // outside ASCII survive.
        QCOMPARE(setting.read("downloadPath"), Json(folder.toStdString()));
        QCOMPARE(card->contentLabel->text(), QStringLiteral("当前路径：") + folder);
        // Leaving after a refused drag shows the stored folder again.
        QDragLeaveEvent leave;
        QApplication::sendEvent(card, &leave);
        QCOMPARE(card->contentLabel->text(), QStringLiteral("当前路径：") + folder);
    }

    // Every card is first moved away from its default; a card left alone would pass the checks
    // after the reset without having reacted to it.
    void resetBringsEveryCardBack() {
        SettingPage *p = page();
        p->themeSettingCard->radioButton2->click();
        p->colorSettingCard->button2->click();
        QTest::mouseClick(p->traySettingCard->button1->indicator(), Qt::LeftButton);
        QTest::mouseClick(p->hideSettingCard->button1->indicator(), Qt::LeftButton);
        // The card is hidden here, so no mouse could reach its switch. Changing the checked state
        // is enough to save and apply the value, as the checks below show.
        p->micaEffectSettingCard->button1->setChecked(false);
        QDir().mkpath(hosttest::home() + QStringLiteral("/elsewhere"));
        p->downloadSettingCard->saveSetting(hosttest::home() + QStringLiteral("/elsewhere"));
        QCOMPARE(setting.read("showTray"), Json(false));
        QCOMPARE(setting.read("hideWhenClose"), Json(false));
        QCOMPARE(setting.read("micaEffect"), Json(false));
        QVERIFY(!m_window->isMicaEffectEnabled());

        // Only the store is reset and no card is touched, so whatever changes below has come from
        // the store to the cards.
        setting.reset();
        // This is the only wait. The checks after it have no timeout of their own, so the other
        // cards must be back by the time the theme card is.
        QTRY_VERIFY_WITH_TIMEOUT(p->themeSettingCard->radioButton3->isChecked(), test::kSettleMs);
        QCOMPARE(p->themeSettingCard->label->text(), QStringLiteral("跟随系统设置"));
        QVERIFY(p->colorSettingCard->button1->isChecked());
        QCOMPARE(p->colorSettingCard->label1->text(), QStringLiteral("默认"));
        QVERIFY(p->traySettingCard->button1->isChecked());
        QVERIFY(m_window->tray->isVisible());
        QVERIFY(p->hideSettingCard->button1->isChecked());
        QVERIFY(p->micaEffectSettingCard->button1->isChecked());
        QVERIFY(m_window->isMicaEffectEnabled());
        QCOMPARE(p->downloadSettingCard->contentLabel->text(),
                 QStringLiteral("当前路径：") +
                     json::toQString(setting.read("downloadPath").get<std::string>()));
        // The comparison above takes its expected path from the store and would also hold if the
        // store had kept the old folder. This one shows that the folder is really gone.
        QVERIFY(!p->downloadSettingCard->contentLabel->text().contains(QStringLiteral("elsewhere")));
    }

    void traySwitchAndOutsideEdit() {
        TraySettingCard *card = page()->traySettingCard;
        QVERIFY(m_window->tray->isVisible());
        // The click lands on the switch's indicator, and the tray icon must be gone as soon as it
        // returns. Only the outside edit further down needs a wait.
        QTest::mouseClick(card->button1->indicator(), Qt::LeftButton);
        QVERIFY(!m_window->tray->isVisible());
        QCOMPARE(setting.read("showTray"), Json(false));
        editOutside("showTray", true);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->tray->isVisible(), test::kSettleMs);
        QVERIFY(card->button1->isChecked());
        // Setting the switch from the store wrote nothing back.
        QCOMPARE(json::readFile(program.SETTING_FILE_PATH)["showTray"], Json(true));
    }

    void screenshotsInLightAndDark() {
        m_window->resize(1000, 900);
        // The new width reaches the groups through queued layout passes; a
        // card that opens meanwhile would grow with a changing width.
        QTRY_COMPARE_WITH_TIMEOUT(m_window->size(), QSize(1000, 900), test::kSettleMs);
        // With a null receiver this delivers the pending layout requests of all objects at once,
        // so the cards open at their final width.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QImage shots[2];
        const kit::Theme themes[2] = {kit::Theme::LIGHT, kit::Theme::DARK};
        const char *names[2] = {"program-settings-light.png", "program-settings-dark.png"};
        page()->themeSettingCard->setExpanded(true);
        page()->colorSettingCard->setExpanded(true);
        // The open cards have grown their group, and the groups below moved down.
        auto settled = [this] {
            // Three things must hold: the card is open, its lower edge lies inside the group, and
            // the next group starts below this one. With a header of 70 the card must be taller
            // than 170. QRect::bottom() is top + height - 1, so a group at 0 with height 500 ends
            // at 499, and a next group at 500 passes.
            CardGroup *group = page()->cardGroup1;
            ColorSettingCard *card = page()->colorSettingCard;
            return card->height() > card->headerHeight() + 100 &&
                   card->mapTo(group, QPoint(0, card->height())).y() <= group->height() &&
                   group->geometry().bottom() < page()->cardGroup2->geometry().top();
        };
        const auto where = [this] {
            QString text;
            // The temporary QDebug writes into the string and is destroyed at the end of the
            // statement, so the text is complete before it is converted.
            QDebug(&text) << page()->colorSettingCard->geometry() << page()->cardGroup1->geometry()
                          << page()->cardGroup2->geometry();
            return text.toUtf8();
        };
        QTRY_VERIFY2_WITH_TIMEOUT(settled(), where().constData(), test::kSettleMs);
        // A first picture paints the freshly opened cards, which starts their fades.
        (void)m_window->grab();
        QVERIFY(test::waitForAnimations(m_window.get()));
        // Both pictures come from the same window with the same size and the same open cards, so
        // the theme is what differs between them.
        for (int i = 0; i < 2; ++i) {
            kit::setTheme(themes[i]);
            QVERIFY(test::waitForAnimations(m_window.get())); // colour fades and slide-ins
            shots[i] = m_window->grab().toImage();
            QVERIFY(!shots[i].isNull());
            // Without MOLVI_SHOT_DIR the pictures stay in memory and are only compared. With it, a
            // picture that cannot be saved fails the test.
            if (const QString dir = qEnvironmentVariable("MOLVI_SHOT_DIR"); !dir.isEmpty())
                QVERIFY(shots[i].save(QDir(dir).filePath(QString::fromLatin1(names[i]))));
        }
        // The coordinates count image pixels, not widget units: at a device pixel ratio of 2 the
        // point 600, 300 lies at 300, 150 in the window. It stays inside the picture as long as
        // the window keeps its 1000 by 900.
        QVERIFY(shots[0].pixelColor(600, 300) != shots[1].pixelColor(600, 300));
    }
};

int main(int argc, char *argv[]) {
    hosttest::startProgram();
    QApplication app(argc, argv);
    // As the program does: Chinese texts in the kit's own controls.
    kit::installTranslator(&app, QLocale(QLocale::Chinese, QLocale::China));
    installNotificationBarBehaviour();
    // The test object is declared after the application and so is destroyed before it; a window it
    // still held could not outlive the QApplication that widgets need.
    SettingPageTest test;
    // qExec() returns the number of failed tests, so the exit code is 0 only when none failed.
    return QTest::qExec(&test, argc, argv);
}

#include "test_setting_page.moc"

// Behaviour of the kit's composite widgets on the offscreen platform: bars,
// dialogs, expandable cards, the navigation window and the gallery.
#include "fixtures/animations.h"
#include "kit/button.h"
#include "kit/color_dialog.h"
#include "kit/focus_visual.h"
#include "kit/info_bar.h"
#include "kit/menu.h"
#include "kit/message_box.h"
#include "kit/navigation_window.h"
#include "kit/pivot.h"
#include "kit/search_line_edit.h"
#include "kit/setting_card.h"
#include "kit/theme.h"
#include "kit/translator.h"
#include "molviToolLib/error.h"

#ifdef MOLVI_HAVE_GALLERY
#include "gallery.h"
#endif

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using namespace molvi::kit;
using molvi::test::kSettleMs;

// The call throws molvi::Error (and nothing else escapes).
#define QVERIFY_THROWS_ERROR(expression) QVERIFY(throwsError([&] { expression; }))

namespace {

// Records every resize a widget gets.
class ResizeRecorder : public QObject {
public:
    QList<QPair<QSize, QSize>> resizes; // old, new

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Resize) {
            auto *resize = static_cast<QResizeEvent *>(event);
            resizes.append({resize->oldSize(), resize->size()});
        }
        // False passes the event on, so the watched widget still handles its resize.
        return false;
    }
};

// A shown page for bars to sit on.
std::unique_ptr<QWidget> makePage(QSize size = QSize(800, 600)) {
    auto page = std::make_unique<QWidget>();
    page->resize(size);
    page->show();
    return page;
}

int stackTop(const InfoBar *bar) {
    return bar->geometry().top();
}

} // namespace

// Each test builds its own widgets and drives them with real clicks and keys. Waits for something
// to happen end as soon as it does, with kSettleMs as the ceiling; a fixed qWait() appears only
// where something must not happen. What outlives a test, such as the installed bar behaviour, a
// translator or the theme, is put back.
class KitCompositeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The behaviour is shared by every InfoBar. A test that fails leaves before its own reset, and
    // its callbacks would then refer to variables that no longer exist, so the default is restored
    // before each test.
    void init() { InfoBar::setBehaviour({}); }

    // --- notification bar ---

    void barClosesAfterItsDurationAndStaysWithMinusOne() {
        auto page = makePage();
        // A guarded pointer, because the bar deletes itself after closing; it turns null then and
        // makes the deletion observable.
        QPointer<InfoBar> brief =
            InfoBar::create(InfoBarIcon::Success, QStringLiteral("提示"), QStringLiteral("插件a安装成功！"),
                            Qt::Vertical, true, 150, InfoBarPosition::TopRight, page.get());
        QPointer<InfoBar> staying =
            InfoBar::create(InfoBarIcon::Error, QStringLiteral("错误"), QStringLiteral("设置文件数据错误！"),
                            Qt::Vertical, true, -1, InfoBarPosition::TopRight, page.get());
        // Attached before the event loop runs again, so even the 150 ms bar cannot close unseen.
        QSignalSpy briefClosed(brief.data(), &InfoBar::closedSignal);
        QSignalSpy stayingClosed(staying.data(), &InfoBar::closedSignal);
        QVERIFY(brief->isVisible());

        QTRY_COMPARE_WITH_TIMEOUT(briefClosed.count(), 1, kSettleMs);
        QTRY_VERIFY_WITH_TIMEOUT(brief.isNull(), kSettleMs); // deleted later
        // Well past the other bar's whole life, the −1 bar is still there; the
        // wait is a window in which it must not close.
        QTest::qWait(300);
        QVERIFY(staying);
        QVERIFY(staying->isVisible());
        QCOMPARE(stayingClosed.count(), 0);
    }

    void barOnAHiddenPageStillRunsItsDuration() {
        QWidget page;
        page.resize(800, 600); // never shown, like a page behind another one
        QPointer<InfoBar> bar =
            InfoBar::create(InfoBarIcon::Error, QStringLiteral("错误"), QStringLiteral("插件a下载失败！"),
                            Qt::Vertical, true, 100, InfoBarPosition::TopRight, &page);
        QSignalSpy closed(bar.data(), &InfoBar::closedSignal);
        // isVisible() would be false because the page is not shown. isHidden() only tells whether
        // the bar itself was hidden, and it must not have been.
        QVERIFY(!bar->isHidden());
        // right() is the last pixel inside the bar, so a margin of 24 on a page 800 wide puts it
        // at 775.
        QCOMPARE(bar->geometry().right(), 800 - 24 - 1);
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, kSettleMs);
        // Closing must not depend on the page being visible, as a fade that never gets painted
        // still has to end in deletion.
        QTRY_VERIFY_WITH_TIMEOUT(bar.isNull(), kSettleMs);
    }

    void barsMadeOnAHiddenPageFitOnceItShows() {
        QWidget page;
        page.resize(800, 600);
        auto *first = InfoBar::create(InfoBarIcon::Success, QStringLiteral("提示"),
                                      QStringLiteral("插件示例更新成功，重启程序生效！"), Qt::Vertical, true,
                                      -1, InfoBarPosition::TopRight, &page);
        auto *button = new PushButton(QStringLiteral("重启"));
        // Added after the bar was created and placed, so its first size is too small; the bar has
        // to be measured again once the page is shown.
        first->addWidget(button);
        auto *second =
            InfoBar::create(InfoBarIcon::Error, QStringLiteral("错误"), QStringLiteral("插件示例下载失败！"),
                            Qt::Vertical, true, -1, InfoBarPosition::TopRight, &page);
        page.show();
        QTRY_VERIFY_WITH_TIMEOUT(button->isVisible(), kSettleMs);
        // The button's geometry is relative to its parent, which need not be the bar itself, so it
        // is moved by the parent's offset before the comparison.
        QTRY_VERIFY_WITH_TIMEOUT(first->rect().contains(button->geometry().translated(
                                     button->parentWidget()->mapTo(first, QPoint(0, 0)))),
                                 kSettleMs);
        // One past the last pixel of the first bar plus the gap of 16. A second bar placed by the
        // old height of the first would overlap it or leave the wrong gap.
        QTRY_COMPARE_WITH_TIMEOUT(second->y(), first->geometry().bottom() + 1 + 16, kSettleMs);
    }

    void barsStackAtTopRightAndCloseUpTheGap() {
        auto page = makePage();
        QList<QPointer<InfoBar>> bars;
        for (const QString &text : {QStringLiteral("第一条"), QStringLiteral("第二条，内容更长一些的通知"),
                                    QStringLiteral("第三条")}) {
            bars.append(InfoBar::create(InfoBarIcon::Information, QStringLiteral("提示"), text, Qt::Vertical,
                                        true, -1, InfoBarPosition::TopRight, page.get()));
        }
        // Walks the bars in the order they were made and computes where each should be. With bars
        // 50 high the tops would be 24, 90 and 156. Deleted and hidden bars take no room, and the
        // page width is read on each call, so the same check serves after a close and after a
        // resize.
        const auto settled = [&] {
            int y = 24;
            for (const QPointer<InfoBar> &bar : bars) {
                if (!bar || bar->isHidden())
                    continue;
                if (bar->geometry().right() != page->width() - 24 - 1 || stackTop(bar) != y)
                    return false;
                y += bar->height() + 16;
            }
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(settled(), kSettleMs);
        QVERIFY(stackTop(bars[0]) < stackTop(bars[1]));
        QVERIFY(stackTop(bars[1]) < stackTop(bars[2]));

        // Closing the middle bar moves the last one up into its place.
        const int middleTop = stackTop(bars[1]);
        bars[1]->closeBar();
        QTRY_COMPARE_WITH_TIMEOUT(stackTop(bars[2]), middleTop, kSettleMs);
        QTRY_VERIFY_WITH_TIMEOUT(settled(), kSettleMs);

        // The stack follows the page's right edge.
        page->resize(1000, 600);
        QTRY_VERIFY_WITH_TIMEOUT(settled(), kSettleMs);
    }

    void barCarriesWidgetsAndClosesOnceWhateverTheRoad() {
        auto page = makePage();
        auto *bar = InfoBar::create(InfoBarIcon::Warning, QStringLiteral("警告"),
                                    QStringLiteral("是否确认重置设置？该操作不可撤销！"), Qt::Vertical, true,
                                    -1, InfoBarPosition::TopRight, page.get());
        auto *button = new PushButton(QStringLiteral("确认"));
        bar->addWidget(button);
        // The bar becomes the parent, so the button is deleted together with it.
        QCOMPARE(button->parentWidget(), bar);
        QTRY_VERIFY_WITH_TIMEOUT(button->isVisible(), kSettleMs);
        // The bar grew to hold the button.
        QTRY_VERIFY_WITH_TIMEOUT(bar->rect().contains(button->mapTo(bar, button->rect().bottomRight())),
                                 kSettleMs);

        QSignalSpy closed(bar, &InfoBar::closedSignal);
        QPointer<InfoBar> alive = bar;
        // The first of four ways to close the same bar. The object survives the following calls
        // because its deletion is deferred to the event loop.
        QObject::connect(button, &QPushButton::clicked, bar, &InfoBar::closeBar);
        QTest::mouseClick(button, Qt::LeftButton);
        bar->closeBar();
        bar->close(); // QWidget::close takes the same road
        QTest::mouseClick(bar->closeButton, Qt::LeftButton);
        // Listeners may act on this signal, so four requests to close still give a single one.
        QCOMPARE(closed.count(), 1);
        QVERIFY(bar->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), kSettleMs);
    }

    void installedBehaviourDrivesFadeAndClose() {
        int fades = 0, closes = 0;
        // The first callback runs when the duration is over, the second when the bar closes. They
        // are linked by the test itself: the end of the fade calls closeBar(), which leads to the
        // second callback.
        InfoBar::setBehaviour({[&](InfoBar &bar) {
                                   ++fades;
                                   bar.opacityAnimation->setDuration(60);
                                   bar.opacityAnimation->setStartValue(1.0);
                                   bar.opacityAnimation->setEndValue(0.0);
                                   QObject::connect(bar.opacityAnimation, &QAbstractAnimation::finished, &bar,
                                                    &InfoBar::closeBar);
                                   bar.opacityAnimation->start();
                               },
                               [&](InfoBar &bar) {
                                   // An installed close does the whole job, including hiding the
                                   // bar, sending closedSignal and scheduling the deletion; the
                                   // checks below depend on all three.
                                   ++closes;
                                   bar.hide();
                                   Q_EMIT bar.closedSignal();
                                   bar.deleteLater();
                               }});
        auto page = makePage();
        QPointer<InfoBar> bar =
            InfoBar::create(InfoBarIcon::Information, QStringLiteral("提示"), QStringLiteral("内容"),
                            Qt::Vertical, true, 50, InfoBarPosition::TopRight, page.get());
        QSignalSpy closed(bar.data(), &InfoBar::closedSignal);
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, kSettleMs);
        QCOMPARE(fades, 1);
        QCOMPARE(closes, 1);
        QTRY_VERIFY_WITH_TIMEOUT(bar.isNull(), kSettleMs);
        // The callbacks hold references to the local counters, so they are removed before the
        // function returns.
        InfoBar::setBehaviour({});
    }

    // --- message box ---

    void messageBoxButtons_data() {
        QTest::addColumn<QString>("press");
        QTest::addColumn<bool>("result");
        QTest::newRow("yes") << QStringLiteral("yes") << true;
        QTest::newRow("cancel") << QStringLiteral("cancel") << false;
        QTest::newRow("escape") << QStringLiteral("escape") << false;
        QTest::newRow("enter") << QStringLiteral("enter") << true;
    }

    void messageBoxButtons() {
        QFETCH(QString, press);
        QFETCH(bool, result);
        QWidget window;
        window.resize(900, 700);
        window.show();
        MessageBox box(QStringLiteral("标题"), QStringLiteral("内容"), &window);
        QCOMPARE(box.parentWidget(), &window);
        QSignalSpy yes(&box, &MessageBox::yesSignal);
        QSignalSpy cancel(&box, &MessageBox::cancelSignal);
        // exec() blocks in its own event loop, so the input has to be scheduled beforehand. A
        // failed check inside the callback only leaves the callback, before the box gets its
        // input; the second timer then ends the box.
        QTimer::singleShot(50, &box, [&] {
            QCOMPARE(box.geometry(), window.rect()); // the smoke covers the window
            // The inner panel keeps its width between 320 and 548 however wide the window behind
            // it is.
            QVERIFY(box.widget->width() >= 320 && box.widget->width() <= 548);
            if (press == QLatin1String("yes"))
                QTest::mouseClick(box.yesButton, Qt::LeftButton);
            else if (press == QLatin1String("cancel"))
                QTest::mouseClick(box.cancelButton, Qt::LeftButton);
            else if (press == QLatin1String("enter"))
                QTest::keyClick(&box, Qt::Key_Return);
            else
                QTest::keyClick(&box, Qt::Key_Escape);
        });
        QTimer::singleShot(kSettleMs, &box, &MaskDialogBase::reject); // never hang on a failed check
        QCOMPARE(box.exec(), result);
        QTRY_VERIFY_WITH_TIMEOUT(box.isHidden(), kSettleMs); // after its fade
        // Enter goes through the same signal as the yes button, so both accepted rows count one.
        QCOMPARE(yes.count(), result ? 1 : 0);
        // Escape ends the box with the same false but without cancelSignal, so only a press of the
        // button is reported as a cancel.
        QCOMPARE(cancel.count(), press == QLatin1String("cancel") ? 1 : 0);
    }

    void messageBoxWithoutYesButtonAndRelabelledCancel() {
        QWidget window;
        window.resize(900, 700);
        window.show();
        MessageBox box(QString(), QString(), &window);
        // Deleting the button takes it out of its layout. The pointer is cleared as well, since
        // the box must work without a yes button and can only recognise that by null.
        delete box.yesButton;
        box.yesButton = nullptr;
        box.cancelButton->setText(QStringLiteral("关闭"));
        auto *image = new QLabel(QStringLiteral("图"));
        // Position 1 places the picture among the texts of the box, which is how a caller extends
        // it without a subclass.
        box.textLayout->insertWidget(1, image);
        QCOMPARE(box.textLayout->indexOf(image), 1);

        box.titleLabel->setText(QStringLiteral("示例插件信息"));
        box.show();
        QTRY_VERIFY_WITH_TIMEOUT(box.widget->isVisible(), kSettleMs);
        QCOMPARE(box.cancelButton->text(), QStringLiteral("关闭"));
        QSignalSpy finished(&box, &MaskDialogBase::finished);
        QTest::mouseClick(box.cancelButton, Qt::LeftButton);
        // The end is reported at the click and not after the fade, which is what leaves a period
        // for a second click on the same button.
        QCOMPARE(finished.count(), 1);
        QTest::mouseClick(box.cancelButton, Qt::LeftButton); // fading out: no second end
        QCOMPARE(finished.count(), 1);
        // The box can be shown again, also while it fades (the card keeps one box).
        box.show();
        QTRY_VERIFY_WITH_TIMEOUT(box.widget->isVisible(), kSettleMs);
        // The fade-out it interrupted, once over, does not hide it.
        QVERIFY(molvi::test::waitForAnimations(&box));
        QVERIFY(box.isVisible());
        // A plain hide() skips the fade, so the box is gone at once.
        box.hide();
        QVERIFY(box.isHidden());
    }

    void openDialogKeepsTheFocus() {
        QWidget window;
        window.resize(900, 700);
        auto *behind = new QLineEdit(&window);
        window.show();
        // Focus needs an active window, and the offscreen platform has no user to activate one.
        QApplication::setActiveWindow(&window);
        MessageBox box(QStringLiteral("标题"), QStringLiteral("内容"), &window);
        box.show();
        // Either the box itself or one of its children may hold the focus. With no focus widget at
        // all the second test is simply false.
        QTRY_VERIFY_WITH_TIMEOUT(box.hasFocus() || box.isAncestorOf(QApplication::focusWidget()), kSettleMs);
        // Takes the focus away as a program could, without a click that the covering box would
        // catch. The box answers with a queued grab, so the result is waited for.
        behind->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(!behind->hasFocus(), kSettleMs);
        box.hide();
        behind->setFocus(); // closed: the window is free again
        QTest::qWait(20);   // delivers the queued focus grab a wrongly watching box would make
        QVERIFY(behind->hasFocus());
    }

    void dialogDestroyedWhileWaitingEndsExec() {
        auto window = std::make_unique<QWidget>();
        window->resize(900, 700);
        window->show();
        auto *box = new MessageBox(QStringLiteral("标题"), QStringLiteral("内容"), window.get());
        // The timer has no receiver object, because its callback destroys the window and the box
        // with it. This happens while exec() is still waiting.
        QTimer::singleShot(50, [&window] { window.reset(); });
        // exec() has to notice that its own object is gone and return false without touching it.
        // The box pointer is invalid from here on, and nothing deletes it because the window owned
        // it.
        QCOMPARE(box->exec(), false);
    }

    void chineseDialogTextsUnderZhCn() {
        auto *translator = new FluentTranslator(QLocale(QLocale::Chinese, QLocale::China));
        QVERIFY(translator->isLoaded());
        QCoreApplication::installTranslator(translator);
        // Braces are needed: with round brackets this line would declare a function instead of a
        // box.
        MessageBox box{QString(), QString()};
        ColorDialog dialog(QColor(0, 120, 212), QStringLiteral("选择颜色"));
        // Removed before the first check, since a failed check returns at once and would leave
        // later tests with Chinese texts. The buttons keep what they were given when they were
        // built.
        QCoreApplication::removeTranslator(translator);
        delete translator;
        QCOMPARE(box.yesButton->text(), QStringLiteral("确定"));
        QCOMPARE(box.cancelButton->text(), QStringLiteral("取消"));
        QCOMPARE(dialog.yesButton->text(), QStringLiteral("确定"));
        QCOMPARE(dialog.cancelButton->text(), QStringLiteral("取消"));
    }

    // --- colour dialog, search box, menu ---

    void colorDialogReportsTheChosenColourOnOk() {
        QWidget window;
        window.resize(900, 700);
        window.show();
        ColorDialog dialog(QColor(QStringLiteral("#0078D4")), QStringLiteral("选择颜色"), &window);
        QCOMPARE(dialog.titleLabel->text(), QStringLiteral("选择颜色"));
        QCOMPARE(dialog.hexLineEdit->text(), QStringLiteral("#0078D4"));
        QSignalSpy changed(&dialog, &ColorDialog::colorChanged);

        dialog.show();
        dialog.hexLineEdit->setFocus();
        dialog.hexLineEdit->selectAll();
        // Typed key by key because the validator only judges typed input, while setText() would go
        // past it.
        QTest::keyClicks(dialog.hexLineEdit, QStringLiteral("#12ab5"));
        QCOMPARE(dialog.color(), QColor(QStringLiteral("#0078D4"))); // five digits change nothing
        QTest::keyClicks(dialog.hexLineEdit, QStringLiteral("f"));
        // The sixth digit completes the colour, and the dialog takes it over at once without
        // Enter.
        QCOMPARE(dialog.color(), QColor(QStringLiteral("#12ab5f")));
        QTest::keyClicks(dialog.hexLineEdit, QStringLiteral("zz")); // refused by the validator
        QCOMPARE(dialog.hexLineEdit->text().toUpper(), QStringLiteral("#12AB5F"));
        // Changes inside the dialog stay silent; the colour is reported once, when it is
        // confirmed.
        QCOMPARE(changed.count(), 0);

        QTest::mouseClick(dialog.yesButton, Qt::LeftButton);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).value<QColor>(), QColor(QStringLiteral("#12ab5f")));

        dialog.show();
        // The same dialog is used again with a new colour, so the cancel has something to discard
        // and must not report it.
        dialog.setColor(Qt::red);
        QTest::mouseClick(dialog.cancelButton, Qt::LeftButton);
        QCOMPARE(changed.count(), 1);
    }

    void searchBoxReportsClicksAndEnter() {
        SearchLineEdit edit;
        edit.resize(300, 33);
        edit.show();
        QSignalSpy searched(&edit, &SearchLineEdit::searchSignal);
        QSignalSpy clicked(edit.searchButton, &QToolButton::clicked);
        edit.setText(QStringLiteral("https://example.org/a.zip"));
        QVERIFY(edit.geometry().contains(edit.searchButton->geometry()));

        QTest::mouseClick(edit.searchButton, Qt::LeftButton);
        QTest::keyClick(&edit, Qt::Key_Return);
        // Enter searches without pretending to be a click: two searches, but one click of the
        // button.
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(searched.count(), 2);
        QCOMPARE(searched.at(0).at(0).toString(), QStringLiteral("https://example.org/a.zip"));

        // A disabled button stops the mouse route to the search as well, so neither count moves.
        edit.searchButton->setEnabled(false);
        QTest::mouseClick(edit.searchButton, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(searched.count(), 2);
    }

    void menuPullsUpFromItsPosition() {
        AcrylicMenu menu;
        menu.addAction(QStringLiteral("打开"));
        menu.addAction(QStringLiteral("退出"));
        const QPoint at(400, 500);
        const QRect up = menu.targetGeometry(at, MenuAnimation::PullUp);
        const QRect down = menu.targetGeometry(at, MenuAnimation::DropDown);
        // The visible surface ends at the point when pulled up, starts there otherwise.
        QCOMPARE(up.bottom() - menu.shadowMargin() + 1, at.y());
        QCOMPARE(down.top() + menu.shadowMargin(), at.y());
        QCOMPARE(up.left() + menu.shadowMargin(), at.x());

        menu.popup(at, MenuAnimation::PullUp);
        // The menu moves into place, so its position is compared once it has come to rest at the
        // target computed before.
        QTRY_COMPARE_WITH_TIMEOUT(menu.geometry().topLeft(), up.topLeft(), kSettleMs);
        menu.hide();
    }

    // --- expandable settings cards ---

    void expandCardChangesOnlyItsHeight() {
        QWidget host;
        host.resize(600, 400);
        ExpandSettingCard card(QIcon(), QStringLiteral("程序主题"), QStringLiteral("修改程序明暗主题"),
                               &host);
        card.addWidget(new QLabel(QStringLiteral("浅色")));
        card.viewLayout->setContentsMargins(48, 18, 0, 18);
        card.viewLayout->setSpacing(19);
        for (int i = 0; i < 3; ++i)
            card.viewLayout->addWidget(new QLabel(QStringLiteral("选项%1").arg(i), card.view));
        // Content added to the fold-out is measured only on this call, so it comes after the last
        // widget.
        card.adjustViewSize();
        card.setGeometry(0, 0, 600, card.height());
        host.show();
        const int header = card.headerHeight();
        // A closed card shows only its header, whatever the fold-out holds.
        QCOMPARE(card.height(), header);

        ResizeRecorder recorder;
        card.installEventFilter(&recorder);
        QSignalSpy toggled(&card, &ExpandSettingCard::expandedChanged);
        card.setExpanded(true);
        // Computed before the animation ends; the fold-out already has its full height and the
        // card grows to reveal it.
        const int open = header + card.view->height();
        // The two margins of 18 and the two gaps of 19 alone make 74, so anything at or below 54
        // means the layout was not measured.
        QVERIFY(card.view->height() > 3 * 18);
        QTRY_COMPARE_WITH_TIMEOUT(card.height(), open, kSettleMs);
        QVERIFY(!recorder.resizes.isEmpty());
        // Every step of the animation must keep the width and really change the height; a step
        // without effect would lay out the surrounding page again for nothing.
        for (const auto &[before, after] : recorder.resizes) {
            QCOMPARE(after.width(), before.width());
            QVERIFY(after.height() != before.height());
        }
        QCOMPARE(card.width(), 600);

        // More content in the fold-out: recomputing the height grows the card.
        card.viewLayout->addWidget(new QLabel(QStringLiteral("选项3"), card.view));
        card.adjustViewSize();
        // Checked without a wait: an open card takes on its new height directly, without an
        // animation.
        QVERIFY(card.height() > open);

        card.setExpanded(false);
        QTRY_COMPARE_WITH_TIMEOUT(card.height(), header, kSettleMs);
        // The fold-out stays visible while the card shrinks and is hidden at the end, so its
        // controls cannot take the focus in a closed card.
        QTRY_VERIFY_WITH_TIMEOUT(card.view->isHidden(), kSettleMs);
        // One signal for opening and one for closing; the steps in between and the new measurement
        // add none.
        QCOMPARE(toggled.count(), 2);
        QCOMPARE(card.width(), 600);

        // A click on the header toggles it.
        QTest::mouseClick(card.card, Qt::LeftButton, {}, QPoint(20, 20));
        // The state flips with the click and does not wait for the animation.
        QVERIFY(card.isExpanded());
    }

    void openCardFollowsARewrappedFoldOut() {
        QWidget host;
        host.resize(800, 600);
        ExpandSettingCard card(QIcon(), QStringLiteral("帮助"), QString(), &host);
        // Long enough to need more lines when the card gets narrower, which makes the height
        // depend on the width.
        auto *text = new QLabel(QStringLiteral("很长的说明文字").repeated(12), card.view);
        text->setWordWrap(true);
        card.viewLayout->addWidget(text);
        card.adjustViewSize();
        card.setGeometry(0, 0, 700, card.height());
        host.show();
        // The second argument turns the animation off, so the height can be read on the next line.
        card.setExpanded(true, false);
        const int wide = card.height();
        QCOMPARE(wide, card.headerHeight() + card.view->height());

        // Only the width is given a new value. The card has to correct its own height, which it
        // may do a little later, hence the wait.
        card.resize(300, card.height()); // a narrower group rewraps the text
        QTRY_VERIFY_WITH_TIMEOUT(card.height() > wide, kSettleMs);
        QCOMPARE(card.width(), 300);
        // Rules out a card that merely grew: header and fold-out must again add up exactly, or
        // text would be cut off or a gap would stay.
        QCOMPARE(card.height(), card.headerHeight() + card.view->height());
    }

    void groupCardSeparatesItsGroups() {
        ExpandGroupSettingCard card(QIcon(), QStringLiteral("主题色"), QStringLiteral("修改程序的主题色"));
        auto *first = new QWidget;
        auto *second = new QWidget;
        first->setMinimumHeight(60);
        second->setMinimumHeight(40);
        card.addGroupWidget(first);
        card.addGroupWidget(second);
        QCOMPARE(card.groupWidgets(), (QList<QWidget *>{first, second}));
        // Two groups and one separator between them; none comes before the first or after the
        // last.
        QCOMPARE(card.viewLayout->count(), 3);
        QVERIFY(qobject_cast<GroupSeparator *>(card.viewLayout->itemAt(1)->widget()));
        card.setExpanded(true, false);
        // The minimum heights plus one pixel for the separator make 101.
        QVERIFY(card.view->height() >= 60 + 1 + 40);
        QCOMPARE(card.height(), card.headerHeight() + card.view->height());
    }

    void settingCardRowAndHeight() {
        SettingCard plain(QIcon(), QStringLiteral("云母效果"));
        // An empty description hides its label, so the title stands alone in a row of the basic
        // height.
        QVERIFY(plain.contentLabel->isHidden());
        QCOMPARE(plain.height(), 68);
        SettingCard twoLines(QIcon(), QStringLiteral("a.zip"), QStringLiteral("文件链接：x\n目标位置：y"));
        QVERIFY(twoLines.height() > 68);
        const int twoLineHeight = twoLines.height();
        twoLines.setContent(QStringLiteral("一行"));
        QVERIFY(twoLines.height() < twoLineHeight);
        // Set on the label directly, past setContent(). The card has to notice the change by
        // itself, so this height is waited for while the one above is read at once.
        twoLines.contentLabel->setText(QStringLiteral("文件链接：x\n目标位置：y"));
        QTRY_COMPARE_WITH_TIMEOUT(twoLines.height(), twoLineHeight, kSettleMs);
        auto *button = new PushButton(QStringLiteral("下载目录"));
        plain.hBoxLayout->addWidget(button, 0, Qt::AlignRight);
        plain.hBoxLayout->addSpacing(16);
        plain.resize(600, plain.height());
        plain.show();
        QTRY_VERIFY_WITH_TIMEOUT(button->isVisible(), kSettleMs);
        // The spacing added after the button keeps it 16 pixels from the edge: in a row 600 wide
        // its last pixel is 583.
        QCOMPARE(button->geometry().right(), 600 - 16 - 1);
        QSignalSpy clicked(&plain, &SettingCard::clicked);
        // A point well to the left of the button, so the click reaches the card itself.
        QTest::mouseClick(&plain, Qt::LeftButton, {}, QPoint(100, 30));
        QCOMPARE(clicked.count(), 1);
    }

    // --- navigation ---

    void navigationRegionsAndKeys() {
        NavigationWindow window;
        window.resize(900, 700);
        // The object name doubles as the route key of the page, so it is set before the page is
        // added.
        const auto page = [](const QString &name) {
            auto *widget = new QLabel(name);
            widget->setObjectName(name);
            return widget;
        };
        QWidget *home = page(QStringLiteral("主页"));
        window.addPage(home, QIcon(), QStringLiteral("top"));
        // Region names are accepted in any case, as here and with "Scroll" below.
        window.addPage(page(QStringLiteral("下载")), QIcon(), QStringLiteral("TOP"));
        window.addSeparator(QStringLiteral("top"));
        window.addSeparator(QStringLiteral("bottom"));
        window.addPage(page(QStringLiteral("设置")), QIcon(), QStringLiteral("bottom"));
        window.addPage(page(QStringLiteral("插件")), QIcon(), QStringLiteral("Scroll"));
        NavigationPanel *panel = window.navigationInterface;
        QCOMPARE(panel->routeKeys(NavigationRegion::Top),
                 (QStringList{QStringLiteral("主页"), QStringLiteral("下载")}));
        QCOMPARE(panel->routeKeys(NavigationRegion::Scroll), QStringList{QStringLiteral("插件")});
        QCOMPARE(panel->routeKeys(NavigationRegion::Bottom), QStringList{QStringLiteral("设置")});
        // Separators keep their place in the order of adding, last at the top and first at the
        // bottom, but have no key and are therefore missing from the lists above.
        QVERIFY(qobject_cast<NavigationSeparator *>(panel->regionWidgets(NavigationRegion::Top).last()));
        QVERIFY(qobject_cast<NavigationSeparator *>(panel->regionWidgets(NavigationRegion::Bottom).first()));
        // Items of this region have to sit inside the scroll area, or a long list of them could
        // not be scrolled.
        QVERIFY(panel->scrollArea->widget()->isAncestorOf(panel->item(QStringLiteral("插件"))));
        QCOMPARE(window.currentPage(), home); // the first page added opens
        QCOMPARE(panel->currentRouteKey(), QStringLiteral("主页"));

        // Refused: an unknown region, a taken key, an empty key. Nothing is added.
        const int pages = window.stackedWidget->count();
        // A refused page stays the caller's.
        const std::unique_ptr<QWidget> other(page(QStringLiteral("其他")));
        const std::unique_ptr<QWidget> taken(page(QStringLiteral("下载")));
        const std::unique_ptr<QWidget> unnamed(page(QString()));
        // Each refusal must come before the window takes anything over. If a page got a parent
        // first, it would have two owners here, the window and the unique_ptr.
        QVERIFY_THROWS_ERROR(window.addPage(other.get(), QIcon(), QStringLiteral("middle")));
        QVERIFY_THROWS_ERROR(window.addPage(taken.get(), QIcon(), QStringLiteral("scroll")));
        QVERIFY_THROWS_ERROR(window.addPage(unnamed.get(), QIcon(), QStringLiteral("scroll")));
        QVERIFY(!other->parent() && !taken->parent() && !unnamed->parent());
        QVERIFY_THROWS_ERROR(window.addSeparator(QStringLiteral("side")));
        QCOMPARE(window.stackedWidget->count(), pages);
        QVERIFY(!panel->item(QStringLiteral("其他")));
        QCOMPARE(panel->routeKeys(NavigationRegion::Scroll), QStringList{QStringLiteral("插件")});

        // Removing by key takes the item away; the page stays until its owner removes it.
        QVERIFY(window.removeItem(QStringLiteral("插件")));
        // A key that is already gone is an ordinary answer, false, and not an error.
        QVERIFY(!window.removeItem(QStringLiteral("插件")));
        QTRY_VERIFY_WITH_TIMEOUT(panel->routeKeys(NavigationRegion::Scroll).isEmpty(), kSettleMs);
        QCOMPARE(window.stackedWidget->count(), pages);
        // The key is free again (an add-on page loaded anew).
        window.addPage(page(QStringLiteral("插件")), QIcon(), QStringLiteral("scroll"));
    }

    void navigationAndPagesStayInStep() {
        NavigationWindow window;
        window.resize(900, 700);
        QList<QWidget *> pages;
        for (const QString &name : {QStringLiteral("主页"), QStringLiteral("下载"), QStringLiteral("关于")}) {
            auto *widget = new QLabel(name);
            widget->setObjectName(name);
            pages.append(widget);
            window.addPage(widget, QIcon(), QStringLiteral("top"));
        }
        window.show();
        NavigationPanel *panel = window.navigationInterface;
        // There is nothing to return to until a second page has been opened.
        QVERIFY(!panel->returnButton->isEnabled());

        // A click on an item switches the page, with the slide-in.
        QTest::mouseClick(panel->item(QStringLiteral("下载")), Qt::LeftButton);
        // The page counts as current from the start of the slide, so code that asks during the
        // animation gets the new one.
        QCOMPARE(window.currentPage(), pages[1]);
        QVERIFY(window.stackedWidget->isAnimating());
        QTRY_VERIFY_WITH_TIMEOUT(!window.stackedWidget->isAnimating(), kSettleMs);
        // The slide moves the page itself; at its end the page must fill the stack exactly,
        // without a remaining offset.
        QCOMPARE(pages[1]->geometry(), window.stackedWidget->contentsRect());
        QVERIFY(panel->item(QStringLiteral("下载"))->isSelected());
        QVERIFY(!panel->item(QStringLiteral("主页"))->isSelected());

        // A page change from the stack's side moves the selection too.
        window.stackedWidget->setCurrentWidget(pages[2]);
        QCOMPARE(panel->currentRouteKey(), QStringLiteral("关于"));

        // Return goes back through the pages seen.
        QVERIFY(panel->returnButton->isEnabled());
        QTest::mouseClick(panel->returnButton, Qt::LeftButton);
        // The history is first, second, third page. Going back leaves the third and then the
        // second, and must not record these steps as new visits, or the button would stay enabled.
        QCOMPARE(window.currentPage(), pages[1]);
        QTest::mouseClick(panel->returnButton, Qt::LeftButton);
        QCOMPARE(window.currentPage(), pages[0]);
        QVERIFY(!panel->returnButton->isEnabled());

        panel->setReturnButtonVisible(false);
        QVERIFY(!panel->isReturnButtonVisible());
        QVERIFY(!panel->returnButton->isVisible());

        // The compact pane keeps the items, texts become tooltips.
        panel->setExpanded(false, false);
        QCOMPARE(panel->width(), NavigationPanel::kCompactWidth);
        QCOMPARE(panel->item(QStringLiteral("下载"))->toolTip(), QStringLiteral("下载"));
    }

    void focusRingOnlyAfterAKeyMovedTheFocus() {
        NavigationWindow window;
        window.resize(900, 700);
        for (const QString &name : {QStringLiteral("主页"), QStringLiteral("下载")}) {
            auto *page = new QLabel(name);
            page->setObjectName(name);
            window.addPage(page, QIcon(), QStringLiteral("top"));
        }
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        NavigationItem *item = window.navigationInterface->item(QStringLiteral("下载"));
        // Compares in screen coordinates, since the ring need not share a parent with the item.
        // The item is first reduced by 4 pixels at the sides and 2 at top and bottom, so the ring
        // may sit slightly inside its edge. Without a ring the result is false.
        const auto ringAroundItem = [item] {
            QWidget *ring = currentFocusVisual();
            return ring &&
                   QRect(ring->mapToGlobal(QPoint(0, 0)), ring->size())
                       .contains(QRect(item->mapToGlobal(QPoint(0, 0)), item->size()).adjusted(4, 2, -4, -2));
        };

        // The first activation hands out focus with a tab reason, though no key was pressed.
        item->setFocus(Qt::TabFocusReason);
        QVERIFY(item->hasFocus());
        QTest::qWait(20); // delivers the queued call that would show a ring
        QVERIFY(!currentFocusVisual());

        // A real Tab press: from then on the ring shows.
        QTest::keyClick(item, Qt::Key_Backtab);
        QTRY_VERIFY_WITH_TIMEOUT(!item->hasFocus(), kSettleMs);
        // Sent to whichever widget took the focus, as a key from the user would be.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_VERIFY_WITH_TIMEOUT(item->hasFocus(), kSettleMs);
        QTRY_VERIFY_WITH_TIMEOUT(ringAroundItem(), kSettleMs);

        // A click gives mouse focus: no ring.
        item->clearFocus();
        item->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY_WITH_TIMEOUT(!currentFocusVisual(), kSettleMs);
    }

    void pivotAndStackStayInStep() {
        Pivot pivot;
        QStackedWidget stack;
        for (const QString &name : {QStringLiteral("A"), QStringLiteral("B")}) {
            auto *widget = new QWidget;
            widget->setObjectName(name);
            stack.addWidget(widget);
            // The callback is the only link from the pivot to the stack; the opposite direction is
            // connected below.
            pivot.addItem(name, name, [&stack, widget] { stack.setCurrentWidget(widget); });
        }
        // The two sides call each other: a click switches the stack, and the stack selects the
        // item again. The circle ends because the stack reports only a real change of page.
        QObject::connect(&stack, &QStackedWidget::currentChanged, &pivot,
                         [&](int index) { pivot.setCurrentItem(stack.widget(index)->objectName()); });
        // The stack made its first page current before the connection existed, so the pivot has to
        // be told once by hand.
        pivot.setCurrentItem(QStringLiteral("A"));
        pivot.show();
        QTest::mouseClick(pivot.item(QStringLiteral("B")), Qt::LeftButton);
        QCOMPARE(stack.currentWidget()->objectName(), QStringLiteral("B"));
        QCOMPARE(pivot.currentRouteKey(), QStringLiteral("B"));
        stack.setCurrentIndex(0);
        QCOMPARE(pivot.currentRouteKey(), QStringLiteral("A"));
    }

#ifdef MOLVI_HAVE_GALLERY
    // --- the gallery ---

    void galleryGrabsInBothThemes() {
        gallery::Gallery window;
        window.resize(1000, 700);
        window.show();
        setTheme(Theme::LIGHT);
        const QImage light = window.grabSection(QStringLiteral("settings"));
        setTheme(Theme::DARK);
        const QImage dark = window.grabSection(QStringLiteral("settings"));
        // The theme holds for the whole program, so it is put back before the checks, any of which
        // may leave the function.
        setTheme(Theme::LIGHT);
        QVERIFY(!light.isNull() && !dark.isNull());
        QCOMPARE(light.size(), dark.size());

        // Reads every third pixel of every third row, about a ninth of the image: 9 by 9 pixels
        // give 9 samples. It counts the different colours and averages the grey value from 0 to
        // 255. The image must not be empty, which the check above ensures, because the sum is
        // divided by the number of samples.
        const auto describe = [](const QImage &image, int *colours, double *luminance) {
            QSet<QRgb> seen;
            double sum = 0;
            int n = 0;
            for (int y = 0; y < image.height(); y += 3) {
                for (int x = 0; x < image.width(); x += 3) {
                    const QRgb px = image.pixel(x, y);
                    seen.insert(px);
                    sum += qGray(px);
                    ++n;
                }
            }
            *colours = seen.size();
            *luminance = sum / n;
        };
        int lightColours = 0, darkColours = 0;
        double lightLum = 0, darkLum = 0;
        describe(light, &lightColours, &lightLum);
        describe(dark, &darkColours, &darkLum);
        // Not blank: text and controls give many colours.
        QVERIFY2(lightColours > 50, qPrintable(QString::number(lightColours)));
        QVERIFY2(darkColours > 50, qPrintable(QString::number(darkColours)));
        // The themes differ, the dark one clearly darker.
        QVERIFY(light != dark);
        // The average must fall by more than 100 of the 255 grey steps, so a theme that only
        // recolours a few controls does not pass.
        QVERIFY2(lightLum - darkLum > 100, qPrintable(QStringLiteral("%1 %2").arg(lightLum).arg(darkLum)));
    }
#endif

private:
    // A static member, so the macro can call it by its bare name in any test of this class. A call
    // that returns normally gives false; an exception of another type is not caught here and
    // travels on to the test.
    template <typename F> static bool throwsError(F &&call) {
        try {
            call();
        } catch (const molvi::Error &) {
            return true;
        }
        return false;
    }
};

QTEST_MAIN(KitCompositeTest)
#include "test_kit_composite.moc"

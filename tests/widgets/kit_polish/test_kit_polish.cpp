// Keyboard focus visual, popups without a compositor, navigation display modes
// and the kit's texts under a non-Chinese locale.
#include "fixtures/animations.h"
#include "kit/button.h"
#include "kit/checkbox.h"
#include "kit/colors.h"
#include "kit/compositing.h"
#include "kit/focus_visual.h"
#include "kit/icon.h"
#include "kit/menu.h"
#include "kit/navigation.h"
#include "kit/navigation_window.h"
#include "kit/progress.h"
#include "kit/scrollarea.h"
#include "kit/setting_card.h"
#include "kit/switchbutton.h"
#include "kit/theme.h"
#include "kit/tooltip.h"
#include "kit/translator.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include <cmath>

using namespace molvi::kit;
using molvi::test::kSettleMs;

namespace {

// A surface in the window colour, as the kit's windows paint it.
class Surface : public QWidget {
protected:
    // Fills the whole widget in the current theme's window colour, so a grab has a known page
    // around the controls. The focus test reads the pixels beside a control, and the progress test
    // takes anything darker than grey 200 for ink; both need that page under the child widgets.
    void paintEvent(QPaintEvent *) override {
        QPainter(this).fillRect(rect(), color(ColorRole::WindowBackground));
    }
};

} // namespace

// The theme belongs to the whole program and there is no init or cleanup slot to reset it, so each
// test that looks at colours sets its own theme first. A new test that reads pixels has to do the
// same, or it inherits whatever the test before it left behind.
class KitPolishTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void focusVisualFollowsKeyboardOnly_data();
    void focusVisualFollowsKeyboardOnly();
    void accentFillReachesItsEdge();
    void surfacesStayCrispAtFractionalScales();
    void thinProgressAndExpanderDivider();
    void paneFollowsTheWindowWidth();
    void popupsWithoutCompositorAreOpaqueAndShaped();
    void scrollBarThinWidensOnHoverAndFades();
    // Keep this one last. Qt Test runs the slots in the order they are declared, and this one
    // installs a Chinese translator on the application and does not remove it, so a test after it
    // would build its widgets with Chinese texts.
    void kitTextsInChineseUnderAnotherLocale();
};

void KitPolishTest::focusVisualFollowsKeyboardOnly_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// Goes through seven kinds of control with the Tab key and checks at each stop that the focus ring
// encloses the control and has its two tones, by reading two pixels just left of it. Before and
// after the walk a mouse click checks the opposite: focus without a ring.
void KitPolishTest::focusVisualFollowsKeyboardOnly() {
    QFETCH(bool, dark);
    setTheme(dark ? Theme::DARK : Theme::LIGHT);

    Surface window;
    auto *layout = new QHBoxLayout(&window);
    // The margin leaves room for a ring that reaches outside its control. The first button starts
    // at x 20, so the pixels read beside it are columns 18 and 19; without the margin they would
    // lie outside the grab. The spacing does the same between neighbours.
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    auto *plain = new PushButton(QStringLiteral("按钮"));
    auto *accent = new PrimaryPushButton(QStringLiteral("主按钮"));
    auto *tool = new ToolButton(FluentIcon(FluentIcon::Setting));
    auto *pill = new PillPushButton(QStringLiteral("标签"));
    auto *check = new CheckBox(QStringLiteral("复选"));
    auto *radio = new RadioButton(QStringLiteral("单选"));
    auto *toggle = new SwitchButton();
    // The order must be the one Tab follows, since the loop expects the next entry after each key
    // press. For the switch the focus lands on its indicator, a widget inside it, so that is the
    // stop, while the layout gets the whole switch.
    const QList<QWidget *> stops = {plain, accent, tool, pill, check, radio, toggle->indicator()};
    for (QWidget *w :
         {static_cast<QWidget *>(plain), static_cast<QWidget *>(accent), static_cast<QWidget *>(tool),
          static_cast<QWidget *>(pill), static_cast<QWidget *>(check), static_cast<QWidget *>(radio),
          static_cast<QWidget *>(toggle)})
        layout->addWidget(w);
    window.show();
    // Keyboard focus exists only in the active window: without this the hasFocus() checks and the
    // Tab keys below would have nothing to work on.
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // A mouse click focuses without a ring.
    QTest::mouseClick(plain, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(plain->hasFocus(), kSettleMs);
    QTest::qWait(20); // delivers the queued call that would show a ring
    QVERIFY(!currentFocusVisual());

    for (int i = 0; i < stops.size(); ++i) {
        QWidget *target = stops[i];
        // The mouse click already left the focus on the first stop, so Tab alone would skip it.
        // Shift+Tab moves away and Tab comes back, which makes this arrival one by keyboard.
        if (i == 0) {
            QTest::keyClick(&window, Qt::Key_Tab, Qt::ShiftModifier); // leave and come back by keyboard
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        } else {
            // The key goes to the widget that has the focus now, so each stop builds on the one
            // before it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QTRY_VERIFY2_WITH_TIMEOUT(target->hasFocus(), qPrintable(QStringLiteral("stop %1").arg(i)),
                                  kSettleMs);
        // The control and the ring are separate widgets, so both rectangles are mapped to the
        // window before they are compared.
        const QRect box(target->mapTo(&window, QPoint(0, 0)), target->size());
        // The ring can come a little after the focus, hence the retry. The pointer is tested first
        // because it is null while no ring is shown, and then the ring must cover the control's
        // whole rectangle.
        QTRY_VERIFY_WITH_TIMEOUT(
            currentFocusVisual() &&
                QRect(currentFocusVisual()->mapTo(&window, QPoint(0, 0)), currentFocusVisual()->size())
                    .contains(box),
            kSettleMs);
        // The window is grabbed rather than the ring, so the image shows the ring as it lies over
        // the page and the controls.
        const QImage shot = window.grab().toImage();
        const int y = box.center().y();
        // The two columns left of the control at half its height: for a control at x 20, column 18
        // is the outer tone and column 19 the inner one. Image pixels and widget coordinates agree
        // only at a device pixel ratio of 1.
        const int outer = qGray(shot.pixel(box.left() - 2, y));
        const int inner = qGray(shot.pixel(box.left() - 1, y));
        const QByteArray what = QByteArray::number(i) + (dark ? " dark" : " light") + " outer " +
                                QByteArray::number(outer) + " inner " + QByteArray::number(inner);
        // The tones swap with the theme: a light line outside a dark one on the dark page, a dark
        // line outside a light one on the light page. The wide gap between 60 and 200 leaves room
        // for small changes of colour but not for a missing line.
        if (dark) {
            QVERIFY2(outer > 200 && inner < 60, what.constData());
        } else {
            QVERIFY2(outer < 60 && inner > 200, what.constData());
        }
    }

    // A press anywhere ends the keyboard mode.
    QTest::mouseClick(plain, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!currentFocusVisual(), kSettleMs);
}

void KitPolishTest::accentFillReachesItsEdge() {
    setTheme(Theme::LIGHT);
    PrimaryPushButton button(QStringLiteral("确定"));
    // At this size the rows looked at are 0 and 31. The button has no parent, so the grab holds
    // nothing but its own painting, and an edge row it left unpainted would show up as low alpha.
    button.resize(120, 32);
    const QImage shot = button.grab().toImage();
    // The outermost rows are the accent, tinted by the strokes, not the page behind.
    for (int y : {0, shot.height() - 1}) {
        const QColor edge = shot.pixelColor(shot.width() / 2, y);
        // Blue well above red tells the accent from a grey or white stroke, whatever its exact
        // shade. The alpha bound rejects a row that is only faintly covered.
        QVERIFY2(edge.blue() > edge.red() + 60 && edge.alpha() > 200,
                 qPrintable(QStringLiteral("row %1: %2").arg(y).arg(edge.name(QColor::HexArgb))));
    }
}

// Renders one button at four device pixel ratios and checks that its fill keeps a single colour
// from stroke to stroke, so that no row is blended by an edge that falls between pixels.
void KitPolishTest::surfacesStayCrispAtFractionalScales() {
    setTheme(Theme::LIGHT);
    for (const qreal scale : {1.0, 1.25, 1.5, 2.0}) {
        ToolButton button;
        button.resize(32, 32);
        // Placed at a logical offset that falls between device pixels.
        QImage image(QSize(34, 34) * scale, QImage::Format_ARGB32_Premultiplied);
        // With the ratio set, painting on the image uses logical units: the 34 by 34 area holds
        // the 32 px button with 1 px around it at each scale.
        image.setDevicePixelRatio(scale);
        // An even ground matters because a fill that lets some of it through would otherwise
        // differ from row to row.
        image.fill(Qt::white);
        button.render(&image, QPoint(1, 1));
        // Between the top and bottom strokes every row is the one fill colour.
        const int x = image.width() / 2;
        // First and last rows clear of the strokes. The button covers logical 1 to 33. At scale
        // 1.25 top is 2 + 2 + 1 = 5 and bottom is 41 - 2 - 1 = 38, so rows 5 to 37 are compared.
        // Rounding the stroke up and adding one more row keeps blended stroke pixels out.
        const int top = int(std::ceil(1 * scale)) + int(std::ceil(scale)) + 1;
        const int bottom = int(std::floor(33 * scale)) - int(std::ceil(scale)) - 1;
        // The middle row is the reference. The button has neither icon nor text, so its middle
        // column shows nothing but the surface.
        const QRgb fill = image.pixel(x, image.height() / 2);
        for (int y = top; y < bottom; ++y)
            QVERIFY2(image.pixel(x, y) == fill, qPrintable(QStringLiteral("scale %1 row %2 of %3: %4 not %5")
                                                               .arg(scale)
                                                               .arg(y)
                                                               .arg(image.height())
                                                               .arg(image.pixel(x, y), 0, 16)
                                                               .arg(fill, 0, 16)));
    }
}

void KitPolishTest::thinProgressAndExpanderDivider() {
    setTheme(Theme::LIGHT);
    Surface host;
    host.resize(240, 40);
    auto *bar = new ProgressBar(&host);
    bar->setGeometry(10, 10, 200, bar->sizeHint().height());
    bar->setValue(50);
    const QImage shot = host.grab().toImage();
    // Coordinates are the host's, not the bar's: the bar sits at (10, 10), so its three rows are
    // 10, 11 and 12.
    const auto ink = [&](int x, int y) { return qGray(shot.pixel(x, y)) < 200; };
    // The 3 px bar and the 1 px track, each on whole pixels.
    QCOMPARE(bar->height(), 3);
    // Half of 200 px is filled, up to about x 110. Column 40 therefore cuts the filled part, with
    // ink on all three rows, and column 180 cuts the bare track, with ink on the middle row only.
    QVERIFY(ink(40, 10) && ink(40, 11) && ink(40, 12));
    QVERIFY(!ink(180, 10) && ink(180, 11) && !ink(180, 12));
    QVERIFY(!ink(40, 9) && !ink(40, 13));

    ExpandSettingCard card(FluentIcon(FluentIcon::Setting), QStringLiteral("标题"), QStringLiteral("内容"));
    card.resize(400, card.height());
    card.viewLayout->addWidget(new QLabel(QStringLiteral("内容")));
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));
    // The last row of the header, at the middle of its 400 px, is sampled closed and again open.
    // The open one must be darker, and that darker row is the divider towards the content.
    const QColor closedRow = card.card->grab().toImage().pixelColor(200, card.card->height() - 1);
    card.setExpanded(true, false);
    // The content has to be open below the header before the second sample is taken; ten extra
    // pixels show that it is.
    QTRY_VERIFY_WITH_TIMEOUT(card.height() > card.card->height() + 10, kSettleMs);
    const QColor openRow = card.card->grab().toImage().pixelColor(200, card.card->height() - 1);
    QVERIFY2(openRow != closedRow && qGray(openRow.rgb()) < qGray(closedRow.rgb()),
             qPrintable(openRow.name()));
}

// Checks the three pane modes against the window width, then the two ways a user overrides them:
// opening the pane over the page in a narrow window, and closing it in a wide one.
void KitPolishTest::paneFollowsTheWindowWidth() {
    NavigationWindow window;
    for (const QString &name : {QStringLiteral("主页"), QStringLiteral("设置")}) {
        auto *page = new QLabel(name);
        // The object name doubles as the key: the pane's items are looked up by it and the current
        // page is recognised by it.
        page->setObjectName(name);
        window.addPage(page, FluentIcon(FluentIcon::Home), name == QStringLiteral("主页") ? "top" : "bottom");
    }
    NavigationPanel *pane = window.navigationInterface;
    const auto pageLeft = [&] { return window.stackedWidget->geometry().left(); };
    window.resize(1100, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    struct Step {
        int width;
        NavigationWindow::PaneMode mode;
        int paneWidth;
        bool itemsShown;
    };
    // One window goes through these in turn, so the rows also test the changes between modes, such
    // as Minimal straight to Expanded from 600 to 1008. The last three sit on the limits: 1008 is
    // Expanded while 1007 is Compact, and 640 is still Minimal. Minimal keeps the compact width
    // but hides the items.
    const QList<Step> steps = {
        {1100, NavigationWindow::PaneMode::Expanded, NavigationPanel::kExpandedWidth, true},
        {800, NavigationWindow::PaneMode::Compact, NavigationPanel::kCompactWidth, true},
        {600, NavigationWindow::PaneMode::Minimal, NavigationPanel::kCompactWidth, false},
        {1008, NavigationWindow::PaneMode::Expanded, NavigationPanel::kExpandedWidth, true},
        {1007, NavigationWindow::PaneMode::Compact, NavigationPanel::kCompactWidth, true},
        {640, NavigationWindow::PaneMode::Minimal, NavigationPanel::kCompactWidth, false},
    };
    for (const Step &step : steps) {
        window.resize(step.width, 700);
        // The mode must be right as soon as the resize returns, while the pane and page may still
        // be moving to their new places and get time to settle.
        QCOMPARE(window.paneMode(), step.mode);
        QTRY_COMPARE_WITH_TIMEOUT(pane->width(), step.paneWidth, kSettleMs);
        QTRY_COMPARE_WITH_TIMEOUT(pageLeft(), step.paneWidth, kSettleMs);
        QCOMPARE(pane->item(QStringLiteral("设置"))->isVisible(), step.itemsShown);
        QVERIFY(pane->menuButton->isVisible());
    }

    // Narrow: the menu opens the pane over the page, which keeps its place;
    // choosing a page closes it again.
    window.resize(800, 700);
    QTRY_COMPARE_WITH_TIMEOUT(pane->width(), NavigationPanel::kCompactWidth, kSettleMs);
    QTest::mouseClick(pane->menuButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(pane->width(), NavigationPanel::kExpandedWidth, kSettleMs);
    // As an overlay the pane widens without pushing the page, so the page's left edge stays at the
    // compact width.
    QVERIFY(pane->isOverlay());
    QCOMPARE(pageLeft(), NavigationPanel::kCompactWidth);
    QTest::mouseClick(pane->item(QStringLiteral("设置")), Qt::LeftButton);
    QCOMPARE(window.currentPage()->objectName(), QStringLiteral("设置"));
    QTRY_COMPARE_WITH_TIMEOUT(pane->width(), NavigationPanel::kCompactWidth, kSettleMs);
    QVERIFY(!pane->isOverlay());

    // Wide: the user's own choice stays while the width allows it.
    window.resize(1200, 700);
    QTRY_COMPARE_WITH_TIMEOUT(pane->width(), NavigationPanel::kExpandedWidth, kSettleMs);
    QTest::mouseClick(pane->menuButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(pane->width(), NavigationPanel::kCompactWidth, kSettleMs);
    // 1300 is still in the Expanded range, so this resize must not reopen the pane the user has
    // just closed.
    window.resize(1300, 700);
    QVERIFY(molvi::test::waitForAnimations(&window)); // any width change has run its course
    // A retrying compare would pass at once on the width the pane already has, so the plain one
    // comes after the animations have ended.
    QCOMPARE(pane->width(), NavigationPanel::kCompactWidth);
    QCOMPARE(pageLeft(), NavigationPanel::kCompactWidth);
}

void KitPolishTest::popupsWithoutCompositorAreOpaqueAndShaped() {
    // The offscreen platform composes nothing, like a bare X server.
    QVERIFY(!translucentWindowsComposited());
    for (const bool dark : {false, true}) {
        setTheme(dark ? Theme::DARK : Theme::LIGHT);
        AcrylicMenu menu;
        menu.addAction(QStringLiteral("打开"));
        menu.addAction(QStringLiteral("退出"));
        ToolTip tip(QStringLiteral("打开导航"));
        // Without a compositor a shadow margin would be drawn as an opaque frame around the menu,
        // so the margin must be gone altogether.
        QCOMPARE(menu.shadowMargin(), 0);
        menu.popup(QPoint(100, 100), MenuAnimation::None);
        tip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        QVERIFY(QTest::qWaitForWindowExposed(&tip));
        for (QWidget *popup : {static_cast<QWidget *>(&menu), static_cast<QWidget *>(&tip)}) {
            const char *name = popup->metaObject()->className();
            QVERIFY2(!popup->testAttribute(Qt::WA_TranslucentBackground), name);
            // The surface starts at the window's edge, its corners cut by the shape.
            const QRegion shape = popup->mask();
            // The corner pixel lies outside the mask and the middle of the top edge inside it, so
            // the rounded surface fills the window up to its border.
            QVERIFY2(!shape.isEmpty() && !shape.contains(QPoint(0, 0)), name);
            QVERIFY2(shape.contains(QPoint(popup->width() / 2, 0)), name);
            const QImage shot = popup->grab().toImage();
            // Inside the shape each pixel must be fully opaque. In the middle of the first and
            // last rows the colour must also be lighter than grey 20 in the dark theme and 150 in
            // the light one, which a black margin, at grey 0, would fail.
            for (int y = 0; y < shot.height(); ++y) {
                for (int x = 0; x < shot.width(); ++x) {
                    if (!shape.contains(QPoint(x, y)))
                        continue;
                    const QColor c = shot.pixelColor(x, y);
                    QVERIFY2(c.alpha() == 255, name);
                    // No black: the lightest theme ink is text, never a shadow margin.
                    if (x == shot.width() / 2 && (y == 0 || y == shot.height() - 1))
                        QVERIFY2(qGray(c.rgb()) > (dark ? 20 : 150), name);
                }
            }
        }
    }
}

void KitPolishTest::scrollBarThinWidensOnHoverAndFades() {
    setTheme(Theme::LIGHT);
    SmoothScrollArea area;
    area.setScrollAnimation(Qt::Vertical, 0);
    auto *content = new QWidget;
    // 3000 px of content in a 400 px area gives a range of roughly 2600, so the value 500 set
    // below is a real scroll.
    content->setFixedSize(300, 3000);
    area.setWidget(content);
    area.resize(320, 400);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QScrollBar *bar = area.verticalScrollBar();
    // Ink across the bar at the thumb's height: how wide the thumb is drawn.
    const auto thumbWidth = [bar] {
        // The bar is grabbed by itself. A pixel counts when it is both fairly opaque and darker
        // than grey 200, which leaves out empty and pale ones. The widest row is the thumb's
        // width, and a bar that has faded away gives 0.
        const QImage shot = bar->grab().toImage();
        int widest = 0;
        for (int y = 0; y < shot.height(); ++y) {
            int ink = 0;
            for (int x = 0; x < shot.width(); ++x)
                ink += qAlpha(shot.pixel(x, y)) > 100 && qGray(shot.pixel(x, y)) < 200 ? 1 : 0;
            widest = std::max(widest, ink);
        }
        return widest;
    };
    // Scrolling is what brings the thumb up; nothing else has touched the bar yet.
    bar->setValue(500);
    QTRY_VERIFY_WITH_TIMEOUT(thumbWidth() >= 2, kSettleMs);
    QVERIFY(thumbWidth() <= 3); // the thin indicator while the pointer is elsewhere
    // Without scrolling it fades away.
    QTRY_VERIFY_WITH_TIMEOUT(thumbWidth() == 0, kSettleMs);
    // Hovered: back, 6 px wide, with its track.
    QEvent enter(QEvent::Enter);
    // Sent straight to the bar, so the test needs no real pointer and does not depend on where one
    // is.
    QApplication::sendEvent(bar, &enter);
    QTRY_VERIFY_WITH_TIMEOUT(thumbWidth() >= 6, kSettleMs);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(bar, &leave);
    QTRY_VERIFY_WITH_TIMEOUT(thumbWidth() <= 3, kSettleMs);
}

void KitPolishTest::kitTextsInChineseUnderAnotherLocale() {
    // CTest runs this test under LANG=C.
    QCOMPARE(QLocale().language(), QLocale::C);
    SwitchButton before;
    QCOMPARE(before.text(), QStringLiteral("Off"));

    FluentTranslator *translator = installTranslator(qApp, QLocale(QLocale::Chinese, QLocale::China));
    QVERIFY(translator && translator->isLoaded());
    // A second switch is built after the install, so the test covers widgets created with the
    // translator in place; it says nothing about how the first one changes.
    SwitchButton after;
    QCOMPARE(after.text(), QStringLiteral("关"));
    NavigationPanel panel;
    QCOMPARE(panel.menuButton->toolTip(), QStringLiteral("关闭导航"));
    // Qt's own dialogs speak the same language.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
}

// The application is declared before the test object, so it exists before any widget is made and
// is destroyed last. qExec returns the number of failed tests, so an exit code of 0 means that all
// passed.
int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    KitPolishTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_kit_polish.moc"

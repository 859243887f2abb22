// Defects a user meets by hand: the compact pane's items, the edit menu of
// line edits, placeholder ink, popups that follow the compositor, scroll bars.
#include "fixtures/animations.h"
#include "kit/colors.h"
#include "kit/menu.h"
#include "kit/navigation.h"
#include "kit/navigation_window.h"
#include "kit/scrollarea.h"
#include "kit/search_line_edit.h"
#include "kit/theme.h"
#include "kit/translator.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace molvi::kit;
using molvi::test::kSettleMs;

namespace {

// A 16 px icon in one pure colour, so its pixels can be found in a grab.
QIcon solidIcon(const QColor &ink) {
    QPixmap pixmap(16, 16);
    pixmap.fill(ink);
    return QIcon(pixmap);
}

int countPixels(const QImage &image, const QRect &area, const std::function<bool(QColor)> &match) {
    int count = 0;
    const QRect box = area.intersected(image.rect());
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x)
            count += match(image.pixelColor(x, y)) ? 1 : 0;
    }
    return count;
}

bool isRed(const QColor &c) {
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

} // namespace

class KitInUseTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void compactPaneKeepsScrollItemsInPlace();
    void lineEditsOpenTheKitEditMenu_data();
    void lineEditsOpenTheKitEditMenu();
    void placeholderReadsAsAHint_data();
    void placeholderReadsAsAHint();
    void scrollBarsLieOverTheContentAndShowOnHover();
    void overlayPaneCastsAShadow_data();
    void overlayPaneCastsAShadow();
};

void KitInUseTest::initTestCase() {
    // The program's language, whatever the machine's.
    QVERIFY(installTranslator(qApp, QLocale(QLocale::Chinese, QLocale::China))->isLoaded());
}

void KitInUseTest::compactPaneKeepsScrollItemsInPlace() {
    setTheme(Theme::LIGHT);
    NavigationWindow window;
    struct Entry {
        const char *name;
        NavigationRegion region;
    };
    for (const Entry &entry : {Entry{"主页", NavigationRegion::Top}, Entry{"下载", NavigationRegion::Top},
                               Entry{"一个名字很长的插件页面", NavigationRegion::Scroll},
                               Entry{"设置", NavigationRegion::Bottom}}) {
        auto *page = new QLabel(QString::fromUtf8(entry.name));
        page->setObjectName(page->text());
        window.addPage(page, solidIcon(Qt::red), entry.region);
    }
    window.resize(800, 600); // the compact pane
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    NavigationPanel *pane = window.navigationInterface;
    QTRY_COMPARE_WITH_TIMEOUT(pane->width(), NavigationPanel::kCompactWidth, kSettleMs);
    NavigationItem *addon = pane->item(QStringLiteral("一个名字很长的插件页面"));

    // The item lies inside the pane and shows its icon and the selection pill.
    const auto checkShown = [&](const char *step) {
        QVERIFY2(molvi::test::waitForAnimations(&window), step);
        const QRect box(addon->mapTo(pane, QPoint(0, 0)), addon->size());
        QVERIFY2(
            box.left() == 0 && box.right() < pane->width(),
            qPrintable(QStringLiteral("%1: item at %2 wide %3").arg(step).arg(box.left()).arg(box.width())));
        QCOMPARE(pane->scrollArea->horizontalScrollBar()->value(), 0);
        const QImage shot = pane->grab().toImage();
        QVERIFY2(countPixels(shot, box, isRed) >= 14 * 14, step);
        if (addon->isSelected()) {
            const QColor accent = color(ColorRole::AccentFill);
            const int pill = countPixels(shot, QRect(box.left(), box.top(), 8, box.height()), [&](QColor c) {
                return std::abs(c.blue() - accent.blue()) < 30 && std::abs(c.red() - accent.red()) < 30;
            });
            QVERIFY2(pill >= 3 * 12, step);
        }
    };

    QTest::mouseClick(addon, Qt::LeftButton);
    QCOMPARE(window.currentPage()->objectName(), addon->routeKey());
    checkShown("clicked");

    // Reached with Tab from the item above it.
    pane->item(QStringLiteral("下载"))->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_VERIFY_WITH_TIMEOUT(addon->hasFocus(), kSettleMs);
    checkShown("tab");

    // Another page chosen: the item still shows its icon.
    QTest::mouseClick(pane->item(QStringLiteral("设置")), Qt::LeftButton);
    checkShown("other page");
}

void KitInUseTest::lineEditsOpenTheKitEditMenu_data() {
    QTest::addColumn<bool>("search"); // the kit's search edit, else a plain QLineEdit
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("selectAll"); // select the whole text first
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("password");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("enabled"); // 剪切 复制 粘贴 全选, 1 enabled
    QTest::newRow("empty, empty clipboard") << false << "" << false << false << false << ""
                                            << "0000";
    QTest::newRow("text, nothing selected") << true << "abc" << false << false << false << "x"
                                            << "0011";
    QTest::newRow("all selected") << false << "abc" << true << false << false << "x"
                                  << "1110";
    QTest::newRow("read-only, selected") << true << "abc" << true << true << false << "x"
                                         << "0100";
    QTest::newRow("password, selected") << false << "abc" << true << false << true << "x"
                                        << "0010";
}

void KitInUseTest::lineEditsOpenTheKitEditMenu() {
    QFETCH(bool, search);
    QFETCH(QString, text);
    QFETCH(bool, selectAll);
    QFETCH(bool, readOnly);
    QFETCH(bool, password);
    QFETCH(QString, clipboard);
    QFETCH(QString, enabled);
    setTheme(Theme::LIGHT);
    QApplication::clipboard()->setText(clipboard);

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    QLineEdit *edit = search ? new SearchLineEdit : new QLineEdit;
    layout->addWidget(edit);
    edit->setText(text);
    edit->setReadOnly(readOnly);
    edit->setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    edit->setFocus();
    if (selectAll)
        edit->selectAll();
    else
        edit->deselect();

    const QPoint at(10, edit->height() / 2);
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, edit->mapToGlobal(at));
    QApplication::sendEvent(edit, &request);
    QPointer<AcrylicMenu> menu = qobject_cast<AcrylicMenu *>(QApplication::activePopupWidget());
    QVERIFY2(menu, QApplication::activePopupWidget()
                       ? QApplication::activePopupWidget()->metaObject()->className()
                       : "no popup");
    QStringList texts;
    QString states;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator())
            continue;
        texts << action->text();
        states += action->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    }
    QCOMPARE(texts, (QStringList{"剪切\tCtrl+X", "复制\tCtrl+C", "粘贴\tCtrl+V", "全选\tCtrl+A"}));
    QCOMPARE(states, enabled);

    // An enabled entry acts on the edit; the menu goes when it closes.
    QAction *last = menu->actions().last();
    if (last->isEnabled()) {
        last->trigger();
        QCOMPARE(edit->selectedText(), text);
    }
    menu->close();
    QTRY_VERIFY_WITH_TIMEOUT(!menu, kSettleMs);

    // An edit with a menu of its own keeps it.
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    QContextMenuEvent again(QContextMenuEvent::Mouse, at, edit->mapToGlobal(at));
    QApplication::sendEvent(edit, &again);
    QVERIFY(!QApplication::activePopupWidget());
}

void KitInUseTest::placeholderReadsAsAHint_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void KitInUseTest::placeholderReadsAsAHint() {
    QFETCH(bool, dark);
    // Made in the other theme, as the program's pages are before the stored
    // theme applies.
    setTheme(dark ? Theme::LIGHT : Theme::DARK);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *edit = new SearchLineEdit;
    edit->setFocusPolicy(Qt::NoFocus); // no text cursor in the picture
    edit->setPlaceholderText(QStringLiteral("下载链接"));
    layout->addWidget(edit);
    window.resize(300, 60);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    setTheme(dark ? Theme::DARK : Theme::LIGHT);
    // A sheet set on an ancestor re-polishes the edit.
    window.setStyleSheet(QStringLiteral("QWidget { font-size: 14px; }"));

    // The strongest ink of the text area: how far it stands from the fill
    // towards the theme's text colour (darker in light, lighter in dark).
    const auto strongestInk = [edit, dark] {
        const QImage shot = edit->grab().toImage();
        const int fill = qGray(shot.pixel(4, shot.height() / 2));
        int strongest = 0;
        for (int y = 4; y < shot.height() - 4; ++y) {
            for (int x = 8; x < shot.width() - 40; ++x) {
                const int ink = qGray(shot.pixel(x, y));
                strongest = std::max(strongest, dark ? ink - fill : fill - ink);
            }
        }
        return strongest;
    };
    const int hint = strongestInk();
    edit->setText(QStringLiteral("下载链接"));
    const int typed = strongestInk();
    // Secondary text is about two thirds of the primary ink's contrast.
    QVERIFY2(hint > 40 && hint < typed * 0.85 && typed > 150,
             qPrintable(QStringLiteral("placeholder %1, text %2").arg(hint).arg(typed)));
}

void KitInUseTest::scrollBarsLieOverTheContentAndShowOnHover() {
    setTheme(Theme::LIGHT);
    SmoothScrollArea area;
    area.enableTransparentBackground();
    area.setScrollAnimation(Qt::Vertical, 0);
    area.setWidgetResizable(true);
    auto *content = new QWidget;
    content->setMinimumHeight(3000);
    area.setWidget(content);
    area.resize(320, 400);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QScrollBar *bar = area.verticalScrollBar();
    QVERIFY(bar->isVisible());
    // The content keeps the whole width; the bar lies over its right edge.
    QCOMPARE(area.viewport()->width(), area.width());
    QCOMPARE(content->width(), area.width());
    QCOMPARE(bar->mapTo(&area, QPoint(bar->width(), 0)).x(), area.width());

    const auto thumbWidth = [bar] {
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
    QTRY_COMPARE_WITH_TIMEOUT(thumbWidth(), 0, kSettleMs); // faded after the first layout
    // The pointer over the content shows the thin indicator, without scrolling,
    // for as long as it stays there.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&area, &enter);
    QTRY_VERIFY_WITH_TIMEOUT(thumbWidth() >= 2, kSettleMs);
    QVERIFY(thumbWidth() <= 3);
    QTest::qWait(1500); // longer than an idle bar stays
    QVERIFY(thumbWidth() >= 2);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&area, &leave);
    QTRY_COMPARE_WITH_TIMEOUT(thumbWidth(), 0, kSettleMs);
}

void KitInUseTest::overlayPaneCastsAShadow_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void KitInUseTest::overlayPaneCastsAShadow() {
    QFETCH(bool, dark);
    setTheme(dark ? Theme::DARK : Theme::LIGHT);
    NavigationWindow window;
    for (const QString &name : {QStringLiteral("主页"), QStringLiteral("设置")}) {
        auto *page = new QLabel;
        page->setObjectName(name);
        window.addPage(page, solidIcon(Qt::red), name == QStringLiteral("主页") ? "top" : "bottom");
    }
    window.resize(800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    NavigationPanel *pane = window.navigationInterface;
    QTRY_COMPARE_WITH_TIMEOUT(pane->width(), NavigationPanel::kCompactWidth, kSettleMs);
    QTest::mouseClick(pane->menuButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(pane->width(), NavigationPanel::kExpandedWidth, kSettleMs);
    QVERIFY(pane->isOverlay());
    QVERIFY(molvi::test::waitForAnimations(&window));

    const QImage shot = window.grab().toImage();
    const int y = 300, edge = pane->width();
    const auto gray = [&](int x) { return qGray(shot.pixel(x, y)); };
    // No stroke on the pane's edge: its last column is its surface.
    QCOMPARE(shot.pixel(edge - 1, y), shot.pixel(edge - 20, y));
    // The page darkens towards the pane and is itself again a little further.
    const QByteArray what = QByteArray::number(gray(edge)) + " " + QByteArray::number(gray(edge + 8)) + " " +
                            QByteArray::number(gray(edge + 40));
    QVERIFY2(gray(edge) < gray(edge + 8) && gray(edge + 8) < gray(edge + 40), what);
    QCOMPARE(shot.pixel(edge + 40, y), shot.pixel(edge + 80, y));

    // Closed again, no shadow is left on the page.
    QTest::mouseClick(pane->menuButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(pane->width(), NavigationPanel::kCompactWidth, kSettleMs);
    QVERIFY(molvi::test::waitForAnimations(&window));
    const QImage after = window.grab().toImage();
    QCOMPARE(after.pixel(edge, y), after.pixel(edge + 80, y));
}

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    KitInUseTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_kit_in_use.moc"

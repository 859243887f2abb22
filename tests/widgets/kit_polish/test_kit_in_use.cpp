// Defects a user meets by hand: the compact pane's items, the edit menu of
// line edits, placeholder ink, popups that follow the compositor, scroll bars.
#include "fixtures/animations.h"
#include "kit/colors.h"
#include "kit/navigation.h"
#include "kit/navigation_window.h"
#include "kit/theme.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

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
    void compactPaneKeepsScrollItemsInPlace();
};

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

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    KitInUseTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_kit_in_use.moc"

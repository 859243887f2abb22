// Page templates: header, margins, pivot and stack in step, named sub-pages.
#include "fixtures/animations.h"
#include "molviWidgetLib/molviWidgetLib.h"

#include <QScrollBar>
#include <QStackedWidget>
#include <QtTest>

using namespace molvi;
using molvi::test::kSettleMs;

namespace {

// Hands its PageType to BasicPage. The first string is expected back as both the object name and
// the header title, the second as the subtitle.
class DownloadLikePage : public BasicPage {
public:
    static inline const PageType type{QStringLiteral("下载"), QStringLiteral("下载任意文件")};
    explicit DownloadLikePage(QWidget *parent = nullptr)
        : BasicPage(type, parent) {}
};

// A tab whose PageType has a name only. BasicTabPage uses that name as the route key and the label
// of its pivot entry.
class SubPage : public BasicTab {
public:
    SubPage(const QString &name, QWidget *parent = nullptr)
        : BasicTab(PageType{name}, parent) {}
};

} // namespace

class TestPages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void basicPageHeader();
    void untitledPageAndScrollArea();
    void basicTabStartsAtTop();
    void tabPagePivotAndStackInStep();
    void tabPageRefusesTakenName();
    void changeableTabShowsOneAtATime();
    void changeableTabUnknownName();
    void changeableTabReusedName();
};

void TestPages::basicPageHeader() {
    DownloadLikePage page;
    page.resize(800, 600);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCOMPARE(page.objectName(), QStringLiteral("下载"));
    QVERIFY(page.toolBar);
    QCOMPARE(page.toolBar->titleLabel->text(), QStringLiteral("下载"));
    QCOMPARE(page.toolBar->subtitleLabel->text(), QStringLiteral("下载任意文件"));
    QCOMPARE(page.toolBar->height(), 90);
    QCOMPARE(page.toolBar->pos(), QPoint(0, 0));
    QCOMPARE(page.toolBar->vBoxLayout->contentsMargins(), QMargins(36, 22, 36, 12));
    // The scrolled area starts exactly where the 90 pixel header ends, so the header stays put
    // while the content moves.
    QCOMPARE(page.viewport()->geometry().top(), 90);
    // The header is not in the scrolled content.
    QVERIFY(!page.view->isAncestorOf(page.toolBar));
    QVERIFY(page.icon().isNull());
    page.setIcon(kit::FluentIcon(kit::FluentIcon::Download));
    QVERIFY(!page.icon().isNull());
}

void TestPages::untitledPageAndScrollArea() {
    BasicPage page;
    QCOMPARE(page.objectName(), QString());
    QCOMPARE(page.toolBar->titleLabel->text(), QString());
    QVERIFY(page.widgetResizable());
    QCOMPARE(page.widget(), page.view);
    QCOMPARE(page.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(page.scrollDuration(Qt::Vertical), 500);
    QCOMPARE(page.scrollDuration(Qt::Horizontal), 500);
    QCOMPARE(page.vBoxLayout->spacing(), 30);
    QCOMPARE(page.vBoxLayout->contentsMargins(), QMargins(36, 20, 36, 36));
    QCOMPARE(page.vBoxLayout->alignment(), Qt::AlignTop);

    // However wide the content, no horizontal scroll bar appears.
    auto *wide = new QWidget;
    // The content is far wider than the 400 pixel page, so a scroll bar would be needed if the
    // policy allowed one.
    wide->setMinimumWidth(3000);
    page.vBoxLayout->addWidget(wide);
    page.resize(400, 300);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(!page.horizontalScrollBar()->isVisible());
}

void TestPages::basicTabStartsAtTop() {
    BasicTab tab;
    // The tab deletes its header by itself some time after construction. A QPointer turns null
    // then, whereas a plain pointer would dangle.
    QPointer<ToolBar> bar = tab.toolBar;

    auto *block = new QWidget;
    block->setFixedHeight(40);
    tab.vBoxLayout->addWidget(block);
    tab.resize(600, 400);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    // The removal is not immediate, so it is polled for. The geometry checks below hold only once
    // the header is gone.
    QTRY_VERIFY_WITH_TIMEOUT(!bar, kSettleMs);
    QCOMPARE(tab.viewport()->geometry(), tab.rect());
    // The position is just the left and top content margins, 36 and 20, with no room kept for a
    // header.
    QCOMPARE(block->mapTo(&tab, QPoint(0, 0)), QPoint(36, 20));
}

void TestPages::tabPagePivotAndStackInStep() {
    BasicTabPage tabs;
    auto *a = new SubPage(QStringLiteral("A"));
    auto *b = new SubPage(QStringLiteral("B"));
    b->setIcon(kit::FluentIcon(kit::FluentIcon::Home));
    tabs.addPage(a);
    tabs.addPage(b);
    QCOMPARE(a->alignment(), Qt::AlignCenter);
    QCOMPARE(tabs.stackedWidget->count(), 2);
    // The first page added becomes the current one in both stack and pivot, and adding a second
    // does not change that.
    QCOMPARE(tabs.stackedWidget->currentWidget(), a);
    QCOMPARE(tabs.pivot->currentRouteKey(), QStringLiteral("A"));
    QCOMPARE(tabs.pivot->routeKeys(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    QCOMPARE(tabs.pivot->item(QStringLiteral("B"))->text(), QStringLiteral("B"));
    QVERIFY(!tabs.pivot->item(QStringLiteral("B"))->icon().isNull());
    QVERIFY(tabs.pivot->item(QStringLiteral("A"))->icon().isNull());

    tabs.resize(800, 600);
    tabs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tabs));
    // The header goes away after a delay here too. Waiting for it keeps the pivot from moving
    // between working out the click position and the click.
    QTRY_VERIFY_WITH_TIMEOUT(!tabs.toolBar, kSettleMs);

    // A click on the pivot turns the stack; turning the stack moves the pivot.
    kit::PivotItem *itemB = tabs.pivot->item(QStringLiteral("B"));
    QTest::mouseClick(itemB, Qt::LeftButton, {}, itemB->rect().center());
    QCOMPARE(tabs.stackedWidget->currentWidget(), b);
    QCOMPARE(tabs.pivot->currentRouteKey(), QStringLiteral("B"));
    // Turns the stack directly, without the pivot, to check the opposite direction of the link.
    tabs.stackedWidget->setCurrentIndex(0);
    QCOMPARE(tabs.pivot->currentRouteKey(), QStringLiteral("A"));
}

void TestPages::tabPageRefusesTakenName() {
    BasicTabPage tabs;
    tabs.addPage(new SubPage(QStringLiteral("A")));
    auto *again = new SubPage(QStringLiteral("A"));
    // The name is refused before anything is added: the stack and the pivot both still hold one
    // entry afterwards.
    QVERIFY_EXCEPTION_THROWN(tabs.addPage(again), Error);
    QCOMPARE(tabs.stackedWidget->count(), 1);
    QCOMPARE(tabs.pivot->routeKeys().size(), 1);
    // A refused page was not adopted by the tab page, so it is still the caller's to delete.
    delete again;
}

void TestPages::changeableTabShowsOneAtATime() {
    ChangeableTab tab;
    QCOMPARE(tab.vBoxLayout->parentWidget(), &tab);
    QCOMPARE(tab.vBoxLayout->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(tab.vBoxLayout->spacing(), 0);
    tab.hidePage(); // nothing shown yet: nothing happens
    QVERIFY(!tab.onShowPage);
    // Having no name recorded is not the same as the empty name, which is a valid key further
    // down.
    QVERIFY(!tab.onShowName);

    auto *a = new QWidget;
    auto *b = new QWidget;
    auto *unnamed = new QWidget;
    b->setObjectName(QStringLiteral("b"));
    // An explicit name is used as the key. Without one the object name is taken, so `b` is filed
    // under "b" and `unnamed` under the empty string.
    tab.addPage(a, QStringLiteral("a"), Qt::AlignTop);
    tab.addPage(b);
    tab.addPage(unnamed);
    QCOMPARE(a->parentWidget(), &tab);
    QVERIFY(a->isHidden() && b->isHidden());
    // The keys come back sorted, with the empty name first, not in the order a, b, unnamed in
    // which the pages were added. The layout keeps the order of adding, as the next two checks
    // show.
    QCOMPARE(tab.page.keys(), (QStringList{QString(), QStringLiteral("a"), QStringLiteral("b")}));
    QCOMPARE(tab.vBoxLayout->itemAt(0)->alignment(), Qt::AlignTop);
    QCOMPARE(tab.vBoxLayout->itemAt(1)->alignment(), Qt::Alignment());

    tab.resize(500, 400);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));

    tab.showPage(QStringLiteral("a"));
    // Showing a page hides the one shown before it. Hidden widgets take no room in a box layout,
    // which lets the visible one fill the tab.
    tab.showPage(QStringLiteral("b"));
    QVERIFY(a->isHidden());
    QVERIFY(b->isVisible());
    QCOMPARE(tab.onShowPage, b);
    QCOMPARE(tab.onShowName, QStringLiteral("b"));
    QTRY_COMPARE_WITH_TIMEOUT(b->size(), tab.size(), kSettleMs); // the one shown sub-page fills the tab

    tab.showPage(QStringLiteral("a"));
    // Showing the current page again must leave it visible, although a switch starts by hiding
    // what is shown.
    tab.showPage(QStringLiteral("a"));
    QVERIFY(a->isVisible());
    QVERIFY(b->isHidden());

    tab.hidePage();
    QVERIFY(a->isHidden());
    QCOMPARE(tab.onShowName, QStringLiteral("a")); // the record stays
    // The unnamed page is reached through its empty key like any other page.
    tab.showPage(QString());
    QVERIFY(unnamed->isVisible());
}

void TestPages::changeableTabUnknownName() {
    ChangeableTab tab;
    auto *a = new QWidget;
    tab.addPage(a, QStringLiteral("a"));
    tab.show();
    tab.showPage(QStringLiteral("a"));
    try {
        // The call must throw, and the message must contain the name that was asked for.
        tab.showPage(QStringLiteral("不存在"));
        QFAIL("an unknown name must throw");
    } catch (const Error &error) {
        QVERIFY(error.message().contains(QStringLiteral("不存在")));
    }
    // The old page is already hidden when the error comes, but the record still names it. After a
    // failed switch, onShowPage therefore does not mean that a page is visible.
    QVERIFY(a->isHidden());
    QCOMPARE(tab.onShowPage, a);
    QCOMPARE(tab.onShowName, QStringLiteral("a"));
}

void TestPages::changeableTabReusedName() {
    ChangeableTab tab;
    auto *first = new QWidget;
    auto *second = new QWidget;
    tab.addPage(first, QStringLiteral("x"));
    tab.addPage(second, QStringLiteral("x"));
    // The later page takes over the name in the map. The earlier one can no longer be reached by
    // name and stays hidden.
    QCOMPARE(tab.page.size(), 1);
    QCOMPARE(tab.vBoxLayout->count(), 2); // the earlier one stays in the layout
    tab.show();
    tab.showPage(QStringLiteral("x"));
    QVERIFY(second->isVisible());
    QVERIFY(first->isHidden());
}

QTEST_MAIN(TestPages)
#include "test_pages.moc"

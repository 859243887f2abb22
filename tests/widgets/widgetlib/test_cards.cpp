// Cards and widgets of the library: card group, slide-in, statistics, grey
// panel, big and small information cards, copy button and display tiles.
#include "fixtures/animations.h"
#include "molviWidgetLib/molviWidgetLib.h"

#include <QClipboard>
#include <QtTest>

using namespace molvi;
using molvi::test::kSettleMs;

namespace {

// A shown top-level window to put widgets in, so moves, resizes and shows are real.
struct Window {
    // A plain member, so it goes with the test function and deletes its children: the tests create
    // cards with new and do not delete them.
    QWidget widget;
    // The window is on screen before any child exists. Qt leaves a child added to a visible parent
    // hidden until it is shown, so a test has to call show() on it or count on a layout or an
    // animation to do so.
    Window() {
        widget.resize(800, 600);
        widget.show();
    }
};

// Turns a layout into a list of numbers, so a test can compare its whole structure in one go: a
// title, a gap and a nested layout give {0, 2, 1}. Sizes are not part of it and are checked apart.
QList<int> rowKinds(QLayout *layout) {
    // 0 widget, 1 layout, 2 spacer
    QList<int> kinds;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        kinds << (item->widget() ? 0 : item->layout() ? 1 : 2);
    }
    return kinds;
}

} // namespace

class TestCards : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void cardGroupConstruction();
    void cardGroupGrowsWithCard();
    void cardGroupHiddenTitleKeepsGap();
    void cardGroupClearWidget();
    void cardGroupSlidingCardsEndInTheirPlaces();
    void fadeInSlidesOnLaterShows();
    void fadeInEndsAtRecordedRestAfterLayoutMove();
    void fadeInWaitsForHiddenWindow();
    void statisticsWidget();
    void toolTipFilterOnce();
    void grayCardRow();
    void grayCardTheme();
    void bigInfoCardRows();
    void bigInfoCardWithoutRows();
    void bigInfoCardBackButtonAndTags();
    void smallInfoCardRowItems();
    void smallInfoCardSetInfo_data();
    void smallInfoCardSetInfo();
    void smallInfoCardBadPosition();
    void themeSwitchRestylesCards();
    void copyTextButton();
    void displayCardSetDisplay();
    void loadingCard();
    void introductionCard();
    void introductionCardGrowsForItsText_data();
    void introductionCardGrowsForItsText();
};

// The theme is shared by the whole program. This sets it for the first test, and cleanup() puts it
// back after each one.
void TestCards::initTestCase() {
    kit::setTheme(kit::Theme::LIGHT);
}

// Runs after a failed test too, so one that stops in the dark theme does not upset the style
// checks of those that follow.
void TestCards::cleanup() {
    kit::setTheme(kit::Theme::LIGHT);
}

void TestCards::cardGroupConstruction() {
    CardGroup untitled(nullptr, false);
    QVERIFY(!untitled.animation);
    QCOMPARE(untitled.titleLabel->text(), QString());
    QCOMPARE(untitled.minimumSize(), QSize(0, 0));
    QCOMPARE(untitled.vBoxLayout->spacing(), 0);
    QCOMPARE(untitled.vBoxLayout->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(untitled.cardLayout->spacing(), 2);
    QCOMPARE(untitled.cardLayout->contentsMargins(), QMargins(0, 0, 0, 0));
    // The title label, the gap below it and the layout that takes the cards. The gap is an item of
    // its own, which is why it stays when the title is hidden.
    QCOMPARE(rowKinds(untitled.vBoxLayout), (QList<int>{0, 2, 1}));
    QCOMPARE(untitled.vBoxLayout->itemAt(1)->sizeHint().height(), 12);
    // The card layout gets the spare height, so the title and the gap keep their size.
    QCOMPARE(untitled.vBoxLayout->stretch(2), 1);

    Window window;
    // The animation is on by default here, and show() is not called anywhere in this test.
    CardGroup titled(QStringLiteral("插件列表"), &window.widget);
    QVERIFY(titled.animation);
    QCOMPARE(titled.titleLabel->text(), QStringLiteral("插件列表"));
    QVERIFY(titled.isVisible()); // the animation shows it
    titled.setTitle(QStringLiteral("下载列表"));
    QCOMPARE(titled.titleLabel->text(), QStringLiteral("下载列表"));
}

void TestCards::cardGroupGrowsWithCard() {
    Window window;
    auto *page = new QVBoxLayout(&window.widget);
    auto *group = new CardGroup(QStringLiteral("关于"), nullptr, false);
    page->addWidget(group);
    // The stretch takes the space left on the page, so the group keeps to the height of its own
    // content and its growth can be measured.
    page->addStretch(1);
    auto *a = new SmallInfoCard(nullptr, false);
    auto *b = new SmallInfoCard(nullptr, false);
    group->addWidget(a);
    group->addWidget(b);
    // The card was made without a parent; adding it must make it a child of the group as well as
    // an item of its layout.
    QCOMPARE(a->parentWidget(), group);
    QVERIFY(!a->isHidden());
    QCOMPARE(group->cardLayout->count(), 2);
    QVERIFY(QTest::qWaitForWindowExposed(&window.widget));
    // A card is 73 px high and the spacing is 2, so the second one starts 75 px below the first.
    QTRY_COMPARE_WITH_TIMEOUT(b->y() - a->y(), 75, kSettleMs);
    QCOMPARE(a->width(), group->width());

    // The card grows from 73 to 200, which is 127 more, and the group must take over exactly that
    // difference. It does so inside the call; the second card only moves to 200 + 2 = 202 when the
    // layout runs.
    const int before = group->height();
    a->setFixedHeight(200);
    QCOMPARE(group->height(), before + 127); // at once, before any layout pass
    QTRY_COMPARE_WITH_TIMEOUT(b->y() - a->y(), 202, kSettleMs);

    const int grown = group->height();
    b->resize(b->width() - 50, 100); // width and height together: no direct resize
    QCOMPARE(group->height(), grown);
}

void TestCards::cardGroupHiddenTitleKeepsGap() {
    Window window;
    auto *page = new QVBoxLayout(&window.widget);
    auto *group = new CardGroup(QStringLiteral("外观"), nullptr, false);
    page->addWidget(group);
    page->addStretch(1);
    auto *card = new SmallInfoCard(nullptr, false);
    group->addWidget(card);
    QVERIFY(QTest::qWaitForWindowExposed(&window.widget));
    // Below a visible title the card starts after the title's height and the 12 px gap. Once the
    // title is hidden its height goes but the gap remains, so the card moves up to 12 and not to
    // 0.
    QTRY_COMPARE_WITH_TIMEOUT(card->y(), group->titleLabel->height() + 12, kSettleMs);
    group->setTitleEnabled(false);
    QVERIFY(group->titleLabel->isHidden());
    QTRY_COMPARE_WITH_TIMEOUT(card->y(), 12, kSettleMs);
    group->setTitleEnabled(true);
    QVERIFY(!group->titleLabel->isHidden());
}

void TestCards::cardGroupClearWidget() {
    CardGroup group(nullptr, false);
    // A QPointer turns null when its object is destroyed, so the cards can be checked at the end
    // without reading freed memory.
    QList<QPointer<SmallInfoCard>> cards;
    for (int i = 0; i < 3; ++i) {
        auto *card = new SmallInfoCard(nullptr, false);
        group.addWidget(card);
        cards << card;
    }
    group.clearWidget();
    // The layout is empty as soon as the call returns, although the cards themselves may still be
    // waiting for deletion.
    QCOMPARE(group.cardLayout->count(), 0);
    // Deferred deletions are carried out by an event loop, and none runs here, so they are
    // delivered by hand. A null receiver means the pending ones of all objects.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const auto &card : cards)
        QVERIFY(!card);
}

// Cards added one after another to a group on screen, each sliding in: every
// slide ends below the title and the cards before it, none on top of another.
void TestCards::cardGroupSlidingCardsEndInTheirPlaces() {
    Window window;
    auto *page = new QVBoxLayout(&window.widget);
    auto *group = new CardGroup(QStringLiteral("插件列表"), nullptr, false);
    page->addWidget(group);
    page->addStretch(1);
    // The group must be on screen before the cards come, because a card in a window that is not
    // shown yet has no slide to run.
    QVERIFY(QTest::qWaitForWindowExposed(&window.widget));
    QList<SmallInfoCard *> cards;
    for (int i = 0; i < 3; ++i) {
        auto *card = new SmallInfoCard(&window.widget, true);
        group->addWidget(card);
        cards << card;
        // Each slide is already running when addWidget() returns, and the loop does not wait for
        // it, so the next card joins while the earlier ones may still be moving.
        QCOMPARE(card->animation->pos_animation->state(), QAbstractAnimation::Running);
    }
    // All slides have to end before any position is read.
    for (SmallInfoCard *card : cards)
        QTRY_COMPARE_WITH_TIMEOUT(card->animation->pos_animation->state(), QAbstractAnimation::Stopped,
                                  kSettleMs);
    // The places are worked out from the top: the title and its 12 px gap, then each card's height
    // and the spacing of 2. With cards of 73 px they start 0, 75 and 150 px below that point.
    int y = group->titleLabel->height() + 12;
    for (SmallInfoCard *card : cards) {
        QCOMPARE(card->y(), y);
        y += card->height() + 2;
    }
}

// Follows one widget through its shows: the first without a slide, a later one that slides up from
// 25 px below its resting place, and one that interrupts a slide.
void TestCards::fadeInSlidesOnLaterShows() {
    Window window;
    QVERIFY(QTest::qWaitForWindowExposed(&window.widget));
    auto *box = new QWidget(&window.widget);
    box->setGeometry(40, 100, 50, 50);
    // Hidden first, so that the check below proves the animation's constructor is what shows the
    // widget.
    box->hide();
    auto *fade = new FadeInAnimation(box);
    QVERIFY(box->isVisible());
    QCOMPARE(fade->duration, 500);
    QCOMPARE(fade->pos_animation->duration(), 500);
    QCOMPARE(fade->pos_animation->propertyName(), QByteArray("pos"));
    QCOMPARE(fade->pos_animation->state(), QAbstractAnimation::Stopped); // no slide for the first show
    QCOMPARE(fade->restingPosition(), QPoint(40, 100));

    box->move(60, 120); // a move while idle is the new resting place
    // The resting place is what a slide ends at, so it must follow a move made while nothing is
    // running.
    QCOMPARE(fade->restingPosition(), QPoint(60, 120));
    box->hide();
    box->show();
    QCOMPARE(fade->pos_animation->state(), QAbstractAnimation::Running);
    // The slide begins 25 px below the resting place: 120 + 25 = 145, with x unchanged.
    QCOMPARE(fade->pos_animation->startValue().toPoint(), QPoint(60, 145));
    QCOMPARE(fade->pos_animation->endValue().toPoint(), QPoint(60, 120));
    QCOMPARE(fade->pos_animation->easingCurve().type(), QEasingCurve::OutCubic);
    // Some time may already have passed since the start, so the position is only known to lie
    // between the two ends.
    QVERIFY(box->y() >= 120 && box->y() <= 145);

    // Shown again mid-slide: it restarts from the resting position. Put
    // halfway through, since a wait could outlast the slide on a busy machine.
    fade->pos_animation->setCurrentTime(250);
    // Half of the 500 ms with an OutCubic curve is 1 - 0.5 cubed = 0.875 of the way, so the widget
    // is at about 145 - 25 * 0.875, or y 123: inside the slide and away from both ends.
    QVERIFY(box->y() > 120 && box->y() < 145);
    box->hide();
    box->show();
    QCOMPARE(fade->pos_animation->state(), QAbstractAnimation::Running);
    // The end must still be the resting place. Had the widget's position at the time of hiding
    // been taken instead, the slide would end near y 123, and each interruption would leave the
    // widget a little lower.
    QCOMPARE(fade->pos_animation->endValue().toPoint(), QPoint(60, 120));
    QTRY_COMPARE_WITH_TIMEOUT(fade->pos_animation->state(), QAbstractAnimation::Stopped, kSettleMs);
    QCOMPARE(box->pos(), QPoint(60, 120));
}

// The widget is in no layout here, so nothing but the animation decides where it ends up.
void TestCards::fadeInEndsAtRecordedRestAfterLayoutMove() {
    Window window;
    QVERIFY(QTest::qWaitForWindowExposed(&window.widget));
    auto *box = new QWidget(&window.widget);
    box->setGeometry(10, 10, 50, 50);
    auto *fade = new FadeInAnimation(box);
    box->hide();
    box->show();
    QCOMPARE(fade->pos_animation->state(), QAbstractAnimation::Running);
    box->move(10, 300); // as a layout pass would, during the slide
    // A move during a slide does not count as a new resting place, unlike one made while idle: the
    // animation moves the widget too, and its own steps must not be recorded.
    QCOMPARE(fade->restingPosition(), QPoint(10, 10));
    QTRY_COMPARE_WITH_TIMEOUT(fade->pos_animation->state(), QAbstractAnimation::Stopped, kSettleMs);
    // The last step of the animation writes its end value, which replaces the position set
    // halfway.
    QCOMPARE(box->pos(), QPoint(10, 10));
}

void TestCards::fadeInWaitsForHiddenWindow() {
    // A plain widget rather than the Window helper, which shows itself at once: here the animation
    // has to be attached while the window is still hidden.
    QWidget window;
    window.resize(400, 400);
    auto *layout = new QVBoxLayout(&window);
    // With no margins and no spacing the box's place is simply the height of the spacer above it,
    // first 100 and later 200.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *spacer = new QWidget;
    spacer->setFixedHeight(100);
    layout->addWidget(spacer);
    auto *box = new QWidget;
    box->setFixedHeight(50);
    layout->addWidget(box);
    layout->addStretch(1);
    auto *fade = new FadeInAnimation(box);
    // The window is hidden, so there is nothing to slide and the layout has not placed the box
    // yet.
    QCOMPARE(fade->pos_animation->state(), QAbstractAnimation::Stopped);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The first real show slides the widget into the place its layout gave it.
    QCOMPARE(fade->restingPosition(), QPoint(0, 100));
    QTRY_COMPARE_WITH_TIMEOUT(fade->pos_animation->state(), QAbstractAnimation::Stopped, kSettleMs);
    // 100 + 25 = 125. The start value stays readable after the animation has stopped, so it does
    // not matter how fast the slide went by.
    QCOMPARE(fade->pos_animation->startValue().toPoint(), QPoint(0, 125));
    QCOMPARE(box->pos(), QPoint(0, 100));

    // The layout moves it during a later slide, as when a card above grows:
    // once the slide has ended, the widget is where the layout puts it.
    box->hide();
    box->show();
    QCOMPARE(fade->pos_animation->state(), QAbstractAnimation::Running);
    // The box's right place changes from 100 to 200 while its slide is running. In the test above
    // a box outside any layout goes back to its recorded place; here the layout has the last word.
    spacer->setFixedHeight(200);
    QTRY_COMPARE_WITH_TIMEOUT(fade->pos_animation->state(), QAbstractAnimation::Stopped, kSettleMs);
    // The layout may only put the box in place after the slide has stopped, so the position gets
    // its own wait.
    QTRY_COMPARE_WITH_TIMEOUT(box->pos(), QPoint(0, 200), kSettleMs);
}

void TestCards::statisticsWidget() {
    Window window;
    auto *widget = new StatisticsWidget(QStringLiteral("下载量"), QStringLiteral("3"), &window.widget);
    widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.widget));
    QCOMPARE(widget->valueLabel->text(), QStringLiteral("3"));
    QCOMPARE(widget->valueLabel->font().pixelSize(), 18);
    // weight() gives an int, so the enum value is converted to compare like with like.
    QCOMPARE(widget->valueLabel->font().weight(), int(QFont::DemiBold));
    QVERIFY(widget->valueLabel->font().pixelSize() > widget->titleLabel->font().pixelSize());
    QCOMPARE(widget->vBoxLayout->contentsMargins(), QMargins(16, 0, 16, 0));
    // The figure stands above its caption. The labels have no real geometry until the layout has
    // run, hence the retry.
    QTRY_VERIFY_WITH_TIMEOUT(widget->valueLabel->geometry().bottom() <= widget->titleLabel->geometry().top(),
                             kSettleMs);
    // Both colours are held by the label, whichever theme is active, so they can be checked
    // without a switch.
    QCOMPARE(widget->titleLabel->lightColor(), QColor(96, 96, 96));
    QCOMPARE(widget->titleLabel->darkColor(), QColor(206, 206, 206));
}

// Setting a tooltip again must replace the text and reuse the filter that is there. With a second
// filter on the widget, both would react to the same hover events.
void TestCards::toolTipFilterOnce() {
    QWidget widget;
    setToolTip(&widget, QStringLiteral("一"));
    setToolTip(&widget, QStringLiteral("二"));
    QCOMPARE(widget.toolTip(), QStringLiteral("二"));
    const auto filters = widget.findChildren<kit::ToolTipFilter *>();
    QCOMPARE(filters.size(), 1);
    QCOMPARE(filters.first()->toolTipDelay(), 1000);
}

void TestCards::grayCardRow() {
    Window window;
    auto *untitled = new GrayCard(QString(), &window.widget, Qt::AlignLeft, false);
    QVERIFY(untitled->titleLabel->isHidden());
    // The name is part of the styling: the panel's style sheet selects it as #GrayCard, so with
    // another name the rule would no longer match.
    QCOMPARE(untitled->card->objectName(), QStringLiteral("GrayCard"));
    QCOMPARE(untitled->hBoxLayout->contentsMargins(), QMargins(12, 12, 12, 12));
    QCOMPARE(untitled->hBoxLayout->alignment(), Qt::AlignLeft);
    QCOMPARE(untitled->vBoxLayout->spacing(), 12);

    auto *first = new QPushButton(QStringLiteral("一"));
    auto *second = new QPushButton(QStringLiteral("二"));
    auto *between = new QPushButton(QStringLiteral("中"));
    untitled->addWidget(first, 8);
    untitled->addWidget(second);
    // Each added widget brings a spacer after it, 8 px wide for the first and 0 when no spacing is
    // given. A row of two widgets therefore has four items, and layout positions count the spacers
    // too.
    QCOMPARE(rowKinds(untitled->hBoxLayout), (QList<int>{0, 2, 0, 2}));
    QCOMPARE(untitled->hBoxLayout->itemAt(1)->sizeHint().width(), 8);
    QCOMPARE(untitled->hBoxLayout->itemAt(3)->sizeHint().width(), 0);
    QCOMPARE(untitled->hBoxLayout->itemAt(0)->alignment(), Qt::AlignTop);
    // The index is a layout position, not the number of the widget: 2 is the place after the first
    // button and its spacer. The insertion adds the widget alone, so the second button moves from
    // 2 to 3.
    untitled->insertWidget(2, between, Qt::AlignBottom);
    QCOMPARE(untitled->hBoxLayout->itemAt(2)->widget(), between);
    QCOMPARE(untitled->hBoxLayout->itemAt(2)->alignment(), Qt::AlignBottom);
    QCOMPARE(untitled->hBoxLayout->itemAt(3)->widget(), second);

    untitled->show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.widget));
    QTRY_COMPARE_WITH_TIMEOUT(untitled->card->y(), 0, kSettleMs); // no title: the panel starts at the top

    // Built with the default alignment and animation, and not shown by the test itself.
    auto *titled = new GrayCard(QStringLiteral("插件管理"), &window.widget);
    QVERIFY(titled->animation);
    QVERIFY(!titled->titleLabel->isHidden());
    // With a title the panel starts below it and the 12 px spacing. Only a lower bound is checked,
    // as the card may be given more height than it needs.
    QTRY_VERIFY_WITH_TIMEOUT(titled->card->y() >= titled->titleLabel->height() + 12, kSettleMs);
}

void TestCards::grayCardTheme() {
    GrayCard card(QStringLiteral("自定义下载"), nullptr, Qt::AlignLeft, false);
    // Two style sheets work together: the card's own one colours the labels and the panel's one
    // draws the background and border. A theme change has to renew both.
    QCOMPARE(card.styleSheet(), QStringLiteral("QLabel {background-color: transparent; color: black}"));
    QVERIFY(card.card->styleSheet().contains(QStringLiteral("rgba(175,175,175,0.1)")));
    QVERIFY(card.card->styleSheet().contains(QStringLiteral("border-radius: 10px")));
    // The sheets are compared right after this call, with no event loop in between, so the
    // restyling has to happen inside it.
    kit::setTheme(kit::Theme::DARK);
    QCOMPARE(card.styleSheet(), QStringLiteral("QLabel {background-color: transparent; color: white}"));
    QCOMPARE(card.card->styleSheet(),
             QStringLiteral("#GrayCard {background-color: rgba(25,25,25,0.5); "
                            "border:1px solid rgba(20,20,20,0.15); border-radius: 10px}"));
}

void TestCards::bigInfoCardRows() {
    // The first three flags ask for the optional rows and the last one turns the animation off.
    BigInfoCard card(nullptr, true, true, true, false);
    QCOMPARE(card.minimumWidth(), 100);
    QCOMPARE(card.mainButton->text(), QString());
    QCOMPARE(card.mainButton->width(), 160);
    QVERIFY(card.infoLabel->wordWrap());
    QCOMPARE(card.image->size(), QSize(48, 48));
    QCOMPARE(card.hBoxLayout->spacing(), 30);
    QCOMPARE(card.hBoxLayout->contentsMargins(), QMargins(34, 24, 24, 24));
    // hBoxLayout1, 3, links, 20, figures, 20, description, 12, tags
    QCOMPARE(rowKinds(card.vBoxLayout), (QList<int>{1, 2, 1, 2, 1, 2, 0, 2, 1}));
    QCOMPARE(card.vBoxLayout->itemAt(2)->layout(), card.hBoxLayout2.data());
    QCOMPARE(card.vBoxLayout->itemAt(4)->layout(), card.hBoxLayout3.data());
    QCOMPARE(card.vBoxLayout->itemAt(8)->layout(), card.hBoxLayout4.data());
    QCOMPARE(card.hBoxLayout3->horizontalSpacing(), 10);
    QCOMPARE(card.hBoxLayout4->horizontalSpacing(), 8);

    card.addData(QStringLiteral("版本"), QStringLiteral("5.1.0"));
    // A figure may be given as a number; the label then shows it as the text "3".
    card.addData(QStringLiteral("插件"), 3);
    // Two figures make three items, because a separator goes in front of the second one and none
    // after the last.
    QCOMPARE(card.hBoxLayout3->count(), 3);
    auto *first = qobject_cast<StatisticsWidget *>(card.hBoxLayout3->itemAt(0)->widget());
    auto *separator = qobject_cast<kit::VerticalSeparator *>(card.hBoxLayout3->itemAt(1)->widget());
    auto *second = qobject_cast<StatisticsWidget *>(card.hBoxLayout3->itemAt(2)->widget());
    // qobject_cast gives null for a widget of another type, so this checks the order figure,
    // separator, figure before any of them is used.
    QVERIFY(first && separator && second);
    QCOMPARE(separator->minimumHeight(), 50);
    QCOMPARE(second->valueLabel->text(), QStringLiteral("3"));

    card.addUrl(QStringLiteral("主页"), QStringLiteral("https://molvi.example.org/"),
                kit::FluentIcon(kit::FluentIcon::Link));
    auto *link = qobject_cast<kit::HyperlinkButton *>(card.hBoxLayout2->itemAt(0)->widget());
    QVERIFY(link);
    QCOMPARE(link->text(), QStringLiteral("主页"));
    QCOMPARE(link->url(), QUrl(QStringLiteral("https://molvi.example.org/")));
    QVERIFY(!link->icon().isNull());
}

void TestCards::bigInfoCardWithoutRows() {
    BigInfoCard card(nullptr, false, false, false, false);
    // A row that was not asked for is not created at all, so its pointer is null and code that
    // uses it has to test for that.
    QVERIFY(!card.hBoxLayout2 && !card.hBoxLayout3 && !card.hBoxLayout4);
    // Only the top row and the description remain; the gaps belong to the optional rows and go
    // with them.
    QCOMPARE(rowKinds(card.vBoxLayout), (QList<int>{1, 0}));
    // Adding to a missing row does nothing: the calls must return normally and leave no stray
    // widget behind.
    card.addUrl(QStringLiteral("主页"), QStringLiteral("https://molvi.example.org/"));
    card.addData(QStringLiteral("版本"), 1);
    card.addTag(QStringLiteral("工具"));
    QVERIFY(card.findChildren<StatisticsWidget *>().isEmpty());
    QVERIFY(!card.tagButton);

    // Compared with the full column {1, 2, 1, 2, 1, 2, 0, 2, 1}, the figures row goes together
    // with the gap on each side of it, which leaves the description at position 3.
    BigInfoCard noData(nullptr, true, true, false, false);
    // The column goes straight from the links row to the description.
    QCOMPARE(rowKinds(noData.vBoxLayout), (QList<int>{1, 2, 1, 0, 2, 1}));
    QCOMPARE(noData.vBoxLayout->itemAt(3)->widget(), noData.infoLabel);
}

void TestCards::bigInfoCardBackButtonAndTags() {
    Window window;
    auto *card = new BigInfoCard(&window.widget);
    QVERIFY(card->animation);
    card->setTitle(QStringLiteral("作者"));
    card->setInfo(QStringLiteral("说明"));
    QCOMPARE(card->titleLabel->text(), QStringLiteral("作者"));
    QCOMPARE(card->infoLabel->text(), QStringLiteral("说明"));
    card->addTag(QStringLiteral("一个名字很长很长很长很长的标签"));
    QVERIFY(card->tagButton);
    QVERIFY(!card->tagButton->isCheckable());
    // The tag's size is fixed, so even this long text does not widen it.
    QCOMPARE(card->tagButton->size(), QSize(80, 32));
    QCOMPARE(card->tagButton->font().pixelSize(), 12);

    QCOMPARE(card->backButton->pos(), QPoint(8, 8));
    QCOMPARE(card->backButton->maximumSize(), QSize(32, 32));
    // The back button is a child of the card but in no layout, so a layout pass leaves it at (8,
    // 8), on top of the card's content.
    QCOMPARE(card->layout()->indexOf(card->backButton), -1);
    QVERIFY(QTest::qWaitForWindowExposed(&window.widget));
    QVERIFY(card->isVisible());
    // click() runs the connected slots before it returns, so the card must be hidden at once.
    card->backButton->click();
    QVERIFY(card->isHidden());
}

void TestCards::smallInfoCardRowItems() {
    SmallInfoCard card(nullptr, false);
    QCOMPARE(card.height(), 73);
    QCOMPARE(card.minimumWidth(), 100);
    QCOMPARE(card.info, (QStringList{QString(), QString(), QString(), QString()}));
    // Before any setInfo() the label holds its two empty slots joined by a line break. Once one is
    // set the break appears only between two filled slots, as the data rows further down show.
    QCOMPARE(card.contentLabel1->text(), QStringLiteral("\n"));
    QCOMPARE(card.contentLabel2->alignment(), Qt::AlignRight);
    QCOMPARE(card.contentLabel1->lightColor(), QColor(0x60, 0x60, 0x60));
    QCOMPARE(card.contentLabel1->darkColor(), QColor(0xd2, 0xd2, 0xd2));
    QCOMPARE(card.hBoxLayout->contentsMargins(), QMargins(20, 11, 11, 11));
    QCOMPARE(card.hBoxLayout->spacing(), 16);
    // From left to right: image, title column, stretch, right text column, spacer, main button and
    // a closing gap.
    QCOMPARE(card.hBoxLayout->count(), 7);
    QCOMPARE(card.hBoxLayout->itemAt(0)->widget(), card.image);
    QCOMPARE(card.hBoxLayout->itemAt(1)->layout(), card.vBoxLayout1);
    QVERIFY(card.hBoxLayout->itemAt(2)->spacerItem());
    // The only large stretch in the row, so spare width goes here and pushes the right column and
    // the button to the right edge.
    QCOMPARE(card.hBoxLayout->stretch(2), 5);
    QCOMPARE(card.hBoxLayout->itemAt(3)->layout(), card.vBoxLayout2);
    QVERIFY(card.hBoxLayout->itemAt(4)->spacerItem());
    QCOMPARE(card.hBoxLayout->stretch(4), 0);
    QCOMPARE(card.hBoxLayout->itemAt(5)->widget(), card.mainButton);
    QCOMPARE(card.hBoxLayout->itemAt(5)->alignment(), Qt::AlignRight);
    QCOMPARE(card.hBoxLayout->itemAt(6)->sizeHint().width(), 16);
    card.setTitle(QStringLiteral("示例插件"));
    QCOMPARE(card.titleLabel->text(), QStringLiteral("示例插件"));
}

// Slots 0 and 1 share the left label, 2 and 3 the right one. Spaces, tabs and breaks inside a text
// are dropped, so "作者: a\r\nb" becomes "作者:ab", and the one break left in the label is the one
// that joins the two slots.
void TestCards::smallInfoCardSetInfo_data() {
    QTest::addColumn<QStringList>("texts"); // slots 0..3, null: not set
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::newRow("blanks and breaks removed")
        << QStringList{QStringLiteral(" 版本:\t1.0\n"), QStringLiteral("作者: a\r\nb"), QString(), QString()}
        << QStringLiteral("版本:1.0\n作者:ab") << QString();
    // A lower slot on its own must not leave an empty line above it, so no break is expected here.
    QTest::newRow("only slot 1") << QStringList{QString(), QStringLiteral("只有下面"), QString(), QString()}
                                 << QStringLiteral("只有下面") << QString();
    QTest::newRow("only slot 0") << QStringList{QStringLiteral("只有上面"), QString(), QString(), QString()}
                                 << QStringLiteral("只有上面") << QString();
    QTest::newRow("right pair") << QStringList{QString(), QString(), QStringLiteral("1 MB"),
                                               QStringLiteral("v 2")}
                                << QString() << QStringLiteral("1MB\nv2");
}

void TestCards::smallInfoCardSetInfo() {
    QFETCH(QStringList, texts);
    QFETCH(QString, left);
    QFETCH(QString, right);
    SmallInfoCard card(nullptr, false);
    // A null text means that setInfo() is not called for that slot, so the slot keeps its initial
    // state instead of being set to an empty text.
    for (int i = 0; i < 4; ++i)
        if (!texts[i].isNull())
            card.setInfo(texts[i], i);
    QCOMPARE(card.contentLabel1->text(), left);
    QCOMPARE(card.contentLabel2->text(), right);
    // An empty column takes no room: the title beside it stays centred.
    QCOMPARE(card.contentLabel1->isHidden(), left.isEmpty());
    QCOMPARE(card.contentLabel2->isHidden(), right.isEmpty());
    card.setTitle(QStringLiteral("示例插件"));
    // Only the width changes. The height stays at the card's own 73, for which the centre row is
    // 36.
    card.resize(600, card.height());
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));
    // With the left label hidden the title is alone in its column and must be centred on the card.
    // One pixel either way allows for the rounding of odd and even heights.
    if (left.isEmpty())
        QVERIFY2(qAbs(card.titleLabel->geometry().center().y() - card.rect().center().y()) <= 1,
                 qPrintable(QStringLiteral("title at %1 in a card of height %2")
                                .arg(card.titleLabel->geometry().center().y())
                                .arg(card.height())));
}

// Positions run from 0 to 3. One past each end must throw, and the check has to come before any
// change: the slots and the label still show only what the valid call wrote.
void TestCards::smallInfoCardBadPosition() {
    SmallInfoCard card(nullptr, false);
    card.setInfo(QStringLiteral("a"), 0);
    QVERIFY_EXCEPTION_THROWN(card.setInfo(QStringLiteral("b"), 4), Error);
    QVERIFY_EXCEPTION_THROWN(card.setInfo(QStringLiteral("b"), -1), Error);
    QCOMPARE(card.info, (QStringList{QStringLiteral("a"), QString(), QString(), QString()}));
    QCOMPARE(card.contentLabel1->text(), QStringLiteral("a"));
}

void TestCards::themeSwitchRestylesCards() {
    const QString light = QStringLiteral("QLabel {background-color: transparent; color: black}");
    const QString dark = QStringLiteral("QLabel {background-color: transparent; color: white}");
    // All three are built in the light theme and stay hidden, so the switch has to reach cards
    // that are not on screen.
    SmallInfoCard small(nullptr, false);
    BigInfoCard big(nullptr, true, true, true, false);
    DisplayCard display;
    for (QWidget *card :
         {static_cast<QWidget *>(&small), static_cast<QWidget *>(&big), static_cast<QWidget *>(&display)})
        QCOMPARE(card->styleSheet(), light);
    kit::setTheme(kit::Theme::DARK);
    // The same widgets are looked at again, so the dark sheet comes from the theme change and not
    // from their construction.
    for (QWidget *card :
         {static_cast<QWidget *>(&small), static_cast<QWidget *>(&big), static_cast<QWidget *>(&display)})
        QCOMPARE(card->styleSheet(), dark);
    kit::setTheme(kit::Theme::LIGHT);
    QCOMPARE(small.styleSheet(), light);
}

void TestCards::copyTextButton() {
    // The braces matter: with round brackets C++ would read this line as the declaration of a
    // function. A button without text has nothing to copy, so it starts disabled and without a
    // tooltip.
    CopyTextButton empty{QString()};
    QVERIFY(!empty.isEnabled());
    QCOMPARE(empty.toolTip(), QString());

    CopyTextButton button(QStringLiteral("文本一"));
    QVERIFY(button.isEnabled());
    QCOMPARE(button.toolTip(), QStringLiteral("点击复制信息！"));
    button.click();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("文本一"));

    // The second argument names the kind of text and is set into the middle of the tooltip;
    // without it the tooltip keeps the general wording.
    button.setData(QStringLiteral("链接二"), QStringLiteral("链接"));
    QCOMPARE(button.toolTip(), QStringLiteral("点击复制链接信息！"));
    button.setData(QString(), QStringLiteral("别的"));
    // An empty text only disables the button. The text and the tooltip of the call before stay as
    // they were, as the next two checks show.
    QVERIFY(!button.isEnabled());
    QCOMPARE(button.copyText(), QStringLiteral("链接二"));
    QCOMPARE(button.toolTip(), QStringLiteral("点击复制链接信息！"));

    // load() replaces the text and the tooltip even on a disabled button, but leaves the enabled
    // state alone, unlike setData().
    button.load(QStringLiteral("三"), QStringLiteral("路径"));
    QVERIFY(!button.isEnabled()); // only the owner enables it again
    QCOMPARE(button.copyText(), QStringLiteral("三"));
    QCOMPARE(button.toolTip(), QStringLiteral("点击复制路径信息！"));
    button.setEnabled(true);
    button.click();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("三"));
    // The tooltip was set several times on the way, and the filter must still be the same single
    // one.
    QCOMPARE(button.findChildren<kit::ToolTipFilter *>().size(), 1);
}

void TestCards::displayCardSetDisplay() {
    DisplayCard card;
    QCOMPARE(card.size(), QSize(168, 176));
    // The card starts with an Image as its display, kept at position 1 of the column, and
    // setDisplay() puts the new widget in that same place.
    auto *initial = qobject_cast<Image *>(card.widget);
    QVERIFY(initial);
    QCOMPARE(card.vBoxLayout->itemAt(1)->widget(), initial);
    auto *first = new QLabel(QStringLiteral("一"));
    auto *second = new QLabel(QStringLiteral("二"));
    // Called twice in a row, so the second call replaces a widget given by the caller and not just
    // the initial image.
    card.setDisplay(first);
    card.setDisplay(second);
    QCOMPARE(card.widget, second);
    QCOMPARE(card.vBoxLayout->itemAt(1)->widget(), second);
    QCOMPARE(card.vBoxLayout->itemAt(1)->alignment(), Qt::AlignCenter);
    // The count shows that the replaced displays have left the layout instead of piling up in it.
    QCOMPARE(card.vBoxLayout->count(), 4);
    // A replaced display is not deleted: it remains a child of the card and lives as long as the
    // card does, so a pointer to it is still valid after the change.
    QCOMPARE(initial->parentWidget(), &card);
    QCOMPARE(first->parentWidget(), &card);
    QCOMPARE(second->parentWidget(), &card);
    card.setText(QStringLiteral("标题"));
    QCOMPARE(card.captionLabel->text(), QStringLiteral("标题"));
}

void TestCards::loadingCard() {
    Window window;
    auto *card = new LoadingCard(&window.widget);
    card->show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.widget));
    QCOMPARE(card->captionLabel->text(), QStringLiteral("加载中..."));
    // The ring is the card's display, in the place where a plain display card has its image.
    QCOMPARE(card->widget, card->progressRingLoading);
    QCOMPARE(card->vBoxLayout->itemAt(1)->widget(), card->progressRingLoading);
    // Checked with a retry, as the ring may only begin to turn once it is really visible.
    QTRY_VERIFY_WITH_TIMEOUT(card->progressRingLoading->isSpinning(), kSettleMs);
    const QRect ring = card->progressRingLoading->geometry();
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(ring.center().x() - card->rect().center().x()) <= 1, kSettleMs);
    QVERIFY(ring.bottom() < card->captionLabel->geometry().top());
    QVERIFY(qAbs(card->captionLabel->geometry().center().x() - card->rect().center().x()) <= 1);
}

void TestCards::introductionCard() {
    Window window;
    auto *card = new IntroductionCard(&window.widget);
    card->setTitle(QStringLiteral("介绍"));
    card->setText(
        QStringLiteral("这是一段很长很长的介绍文字，用来检查它会在卡片里面自动换行，而不会超出卡片的边界。"));
    card->show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.widget));
    QCOMPARE(card->width(), 190);
    QVERIFY(card->height() >= 200); // four lines of text need a little more
    QCOMPARE(card->image->size(), QSize(48, 48));
    QCOMPARE(card->vBoxLayout->contentsMargins(), QMargins(16, 16, 16, 16));
    QVERIFY(card->textLabel->wordWrap());
    // The card is 190 px wide with margins of 16, so the text must end at 174 at the latest.
    // Without wrapping this single long sentence would run past it.
    QTRY_VERIFY_WITH_TIMEOUT(card->textLabel->geometry().right() <= 190 - 16, kSettleMs);
    QVERIFY(card->textLabel->height() > card->textLabel->fontMetrics().height()); // more than one line
}

// The rows cover a long text, a title that needs several lines as well, and a text that arrives
// when the card is already on screen and has its usual size.
void TestCards::introductionCardGrowsForItsText_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("setBeforeShow");
    // 13 characters repeated 12 times make 156, far more than the card can show at its usual
    // height of 200.
    const QString longText = QStringLiteral("这是一段非常长的介绍文字，").repeated(12);
    QTest::newRow("long text") << QStringLiteral("介绍") << longText << true;
    QTest::newRow("long title and text")
        << QStringLiteral("一个很长很长的标题，需要换行才能放下") << longText << true;
    QTest::newRow("long text set while shown") << QStringLiteral("介绍") << longText << false;
}

void TestCards::introductionCardGrowsForItsText() {
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(bool, setBeforeShow);
    Window window;
    // The window is made taller than the helper's 600 px to leave room for the grown card.
    window.widget.resize(800, 1200);
    auto *card = new IntroductionCard(&window.widget);
    card->setTitle(title);
    // The text is set on one side of show() only, so each row tests one way in: sized before the
    // first show, or grown afterwards.
    if (setBeforeShow)
        card->setText(text);
    card->show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.widget));
    if (!setBeforeShow)
        card->setText(text);

    // Waiting for the growth first keeps the checks below from reading the geometry of the card at
    // its usual size.
    QTRY_VERIFY_WITH_TIMEOUT(card->height() > 200, kSettleMs);
    QCOMPARE(card->width(), 190);
    // Every line of the text shows, below the title and inside the margins.
    QTRY_COMPARE_WITH_TIMEOUT(card->textLabel->height(),
                              card->textLabel->heightForWidth(card->textLabel->width()), kSettleMs);
    QVERIFY(card->textLabel->geometry().top() > card->titleLabel->geometry().bottom());
    // The title may wrap too, and it needs at least the height its lines take at this width, or
    // the last one would be cut.
    QVERIFY(card->titleLabel->height() >= card->titleLabel->heightForWidth(card->titleLabel->width()));
    // Bottom and right are compared with the 16 px margins taken off, so the text may not run into
    // them although the card has grown.
    QVERIFY(card->textLabel->geometry().bottom() < card->height() - 16);
    QVERIFY(card->textLabel->geometry().right() < 190 - 16);

    // A short text brings the card back to its usual size.
    card->setText(QStringLiteral("短"));
    card->setTitle(QStringLiteral("短"));
    // The width is fixed and 200 is the least height, so with both texts short the card must
    // return to exactly this size and not stay tall.
    QTRY_COMPARE_WITH_TIMEOUT(card->size(), QSize(190, 200), kSettleMs);
}

// Supplies a main() with a full QApplication, which the widgets and the clipboard need.
QTEST_MAIN(TestCards)
#include "test_cards.moc"

// The expanding card layout: placement arithmetic, growing with a card, and
// listing rules, exercised on real widgets.
#include "molviWidgetLib/hook.h"

#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

using molvi::FixedExpandLayout;

// QTest::addColumn and QFETCH carry their values through Qt's meta-type system, so QMargins has to
// be declared to it before a data table can hold one.
Q_DECLARE_METATYPE(QMargins)

class TestLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void placement_data();
    void placement();
    void emptyLayout();
    void growsWithCardHeightOnly();
    void listingRules();
    void takeAtHandsQtAnItem();
    void clearWidgetDeletesCards();
    void destroyedCardIsDropped();
};

void TestLayout::placement_data() {
    QTest::addColumn<QMargins>("margins");
    QTest::addColumn<QList<bool>>("hidden");
    QTest::addColumn<QList<int>>("ys"); // -1: not placed
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");

    // Cards are 73 high with a spacing of 2, so each starts 75 below the one before, and the
    // height is 150 + 73 = 223.
    QTest::newRow("three cards") << QMargins() << QList<bool>{false, false, false} << QList<int>{0, 75, 150}
                                 << 0 << 600 << 223;
    // The gap belongs to a card's place in the list, not to the cards shown: the second card still
    // has 2 above it although nothing is placed before it. The height is 77 + 73 = 150.
    QTest::newRow("first hidden") << QMargins() << QList<bool>{true, false, false} << QList<int>{-1, 2, 77}
                                  << 0 << 600 << 150;
    // A hidden card between two others leaves a single gap, so the third card starts at 73 + 2 =
    // 75 and the height is 75 + 73 = 148.
    QTest::newRow("middle hidden") << QMargins() << QList<bool>{false, true, false} << QList<int>{0, -1, 75}
                                   << 0 << 600 << 148;
    // The first card is expected at 12, the top margin 5 plus the bottom margin 7, and nothing is
    // added after the last card: 12 + 223 = 235. The width is 600 - 10 - 10 = 580.
    QTest::newRow("margins") << QMargins(10, 5, 10, 7) << QList<bool>{false, false, false}
                             << QList<int>{12, 87, 162} << 10 << 580 << 235;
}

void TestLayout::placement() {
    QFETCH(QMargins, margins);
    QFETCH(QList<bool>, hidden);
    QFETCH(QList<int>, ys);
    QFETCH(int, x);
    QFETCH(int, width);
    QFETCH(int, height);

    QWidget group;
    // The layout is never installed on `group`, so cards move only when the test calls
    // setGeometry, and the layout has to be deleted by hand at the end.
    auto *layout = new FixedExpandLayout;
    layout->setContentsMargins(margins);
    layout->setSpacing(2);
    QList<QWidget *> cards;
    for (int i = 0; i < hidden.size(); ++i) {
        auto *card = new QWidget(&group);
        // The starting width differs from the placed widths, so a card that was skipped can be
        // told from one that was placed. The height of 73 must survive placement.
        card->resize(50, 73);
        card->setVisible(!hidden[i]);
        layout->addWidget(card);
        cards << card;
    }
    QCOMPARE(layout->heightForWidth(600), height);
    // The height of the rectangle is 0 on purpose of the check: card heights come from the cards,
    // and only the position and width are taken from here.
    layout->setGeometry(QRect(0, 0, 600, 0));
    for (int i = 0; i < cards.size(); ++i) {
        if (ys[i] < 0) {
            QCOMPARE(cards[i]->geometry(), QRect(0, 0, 50, 73)); // untouched
            continue;
        }
        QCOMPARE(cards[i]->geometry(), QRect(x, ys[i], width, 73));
    }
    delete layout;
}

void TestLayout::emptyLayout() {
    FixedExpandLayout layout;
    layout.setContentsMargins(0, 0, 0, 0);
    layout.setSpacing(2);
    QCOMPARE(layout.heightForWidth(600), 0);
    // With no cards both size queries give the invalid QSize, whose sides are -1, while
    // heightForWidth gives a plain 0.
    QCOMPARE(layout.minimumSize(), QSize(-1, -1));
    QCOMPARE(layout.sizeHint(), QSize(-1, -1));
    QCOMPARE(layout.count(), 0);
    QCOMPARE(layout.itemAt(0), nullptr);
    QCOMPARE(layout.takeAt(0), nullptr);
    QCOMPARE(layout.takeAt(-1), nullptr);
    QVERIFY(layout.hasHeightForWidth());
    QCOMPARE(layout.expandingDirections(), Qt::Vertical);
}

void TestLayout::growsWithCardHeightOnly() {
    // Resize events reach only visible widgets, so the group sits in a shown window.
    QWidget window;
    window.resize(700, 700);
    auto *group = new QWidget(&window);
    auto *outer = new QVBoxLayout(group);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *layout = new FixedExpandLayout;
    outer->addLayout(layout);
    auto *card = new QWidget(group);
    card->resize(600, 73);
    auto *other = new QWidget(group);
    other->setMinimumSize(30, 40);
    other->resize(600, 73);
    layout->addWidget(card);
    layout->addWidget(other);
    // Both sides come from the minimum size of `other`, since `card` has none set.
    QCOMPARE(layout->minimumSize(), QSize(30, 40));
    group->setGeometry(0, 0, 600, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Showing the window may have laid the cards out again, so the card is put back to a known
    // size before differences in height are measured.
    card->resize(600, 73);

    // Keeping the current width makes this a change of height alone. The group takes the
    // difference, 200 - 73 = 127, and goes from 300 to 427.
    card->resize(card->width(), 200);
    QCOMPARE(group->height(), 427);
    card->resize(card->width(), 73);
    QCOMPARE(group->height(), 300);
    card->resize(card->width() - 100, 73);
    QCOMPARE(group->height(), 300);
    // A resize that changes the width is ignored even when the height changes with it, so the step
    // from 73 to 150 does not reach the group.
    card->resize(card->width() + 100, 150); // width and height at once
    QCOMPARE(group->height(), 300);
    // The difference is counted from the card's last height, 150, although that step was ignored:
    // 73 - 150 = -77, and 300 - 77 = 223.
    card->resize(card->width(), 73);
    QCOMPARE(group->height(), 223);
    group->resize(600, 300);

    // Once removed, the card is no longer followed, so its growth to 400 leaves the group at 300.
    layout->removeWidget(card);
    card->resize(card->width(), 400);
    QCOMPARE(group->height(), 300);

    // Used on its own, without a parent widget, nothing is resized.
    FixedExpandLayout alone;
    QWidget loose;
    loose.resize(10, 10);
    alone.addWidget(&loose);
    loose.resize(10, 20);
    alone.removeWidget(&loose);
}

void TestLayout::listingRules() {
    QWidget group;
    auto *layout = new FixedExpandLayout(&group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *a = new QWidget(&group);
    auto *b = new QWidget(&group);
    a->resize(10, 73);
    b->resize(10, 73);
    layout->addWidget(a);
    // Adding a card that is already listed changes nothing, which is why the count below is 2 and
    // not 3.
    layout->addWidget(a);
    layout->addWidget(b);
    QCOMPARE(layout->count(), 2);
    QCOMPARE(layout->itemAt(0), nullptr); // cards are not layout items

    layout->setGeometry(QRect(0, 0, 600, 0));
    layout->removeWidget(a);
    layout->removeWidget(a); // not listed any more: nothing happens
    QCOMPARE(layout->count(), 1);
    QCOMPARE(a->parentWidget(), &group);
    QVERIFY(!a->isHidden());
    QCOMPARE(a->geometry(), QRect(0, 0, 600, 73));
    // A second pass with a narrower rectangle shows who is still listed: `b` moves up to 0 and
    // takes the width 300, while `a` keeps what the first pass gave it.
    layout->setGeometry(QRect(0, 0, 300, 0));
    QCOMPARE(a->geometry(), QRect(0, 0, 600, 73)); // no longer placed
    QCOMPARE(b->geometry(), QRect(0, 0, 300, 73)); // now first in the list

    // Layout items and cards are kept apart. The added item is found by itemAt, but count still
    // reports only the one card left, `b`.
    auto *item = new QWidgetItem(new QWidget(&group));
    layout->addItem(item);
    QCOMPARE(layout->itemAt(0), item);
    QCOMPARE(layout->itemAt(1), nullptr);
    QCOMPARE(layout->count(), 1);
}

void TestLayout::takeAtHandsQtAnItem() {
    QWidget group;
    auto *layout = new FixedExpandLayout(&group);
    auto *a = new QWidget(&group);
    auto *b = new QWidget(&group);
    layout->addWidget(a);
    layout->addWidget(b);
    QLayoutItem *item = layout->takeAt(0);
    QVERIFY(item);
    QCOMPARE(item->widget(), a);
    delete item; // the item is the caller's, the widget is not
    QVERIFY(!a->isHidden());
    // After the first take `b` has moved to index 0. takeWidget hands back the bare widget instead
    // of an item, and null once the list is empty.
    QCOMPARE(layout->takeWidget(0), b);
    QCOMPARE(layout->takeWidget(0), nullptr);
    QCOMPARE(layout->count(), 0);
}

void TestLayout::clearWidgetDeletesCards() {
    QWidget group;
    auto *layout = new FixedExpandLayout(&group);
    QList<QPointer<QWidget>> cards;
    for (int i = 0; i < 3; ++i) {
        auto *card = new QWidget(&group);
        layout->addWidget(card);
        cards << card;
    }
    layout->clearWidget();
    QCOMPARE(layout->count(), 0);
    for (const auto &card : cards)
        QVERIFY(card); // deferred, not immediate
    // Runs the pending deleteLater requests at once, without going back to an event loop. The
    // QPointers then turn null by themselves.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const auto &card : cards)
        QVERIFY(!card);
}

void TestLayout::destroyedCardIsDropped() {
    QWidget group;
    auto *layout = new FixedExpandLayout(&group);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *a = new QWidget(&group);
    auto *b = new QWidget(&group);
    b->resize(10, 73);
    layout->addWidget(a);
    layout->addWidget(b);
    // The card is deleted without telling the layout first. The layout must drop it by itself, or
    // the next setGeometry would reach a dangling pointer.
    delete a;
    QCOMPARE(layout->count(), 1);
    // `b` lands at 0 with no gap above it, so the destroyed card no longer takes up a place in the
    // list.
    layout->setGeometry(QRect(0, 0, 200, 0));
    QCOMPARE(b->geometry(), QRect(0, 0, 200, 73));
}

QTEST_MAIN(TestLayout)
#include "test_layout.moc"

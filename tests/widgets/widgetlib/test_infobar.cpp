// The library's notification-bar behaviour and its start-up line.
#include "fixtures/animations.h"
#include "molviToolLib/log.h"
#include "molviWidgetLib/molviWidgetLib.h"

#include <QGraphicsOpacityEffect>
#include <QtTest>

using namespace molvi;

// Checks that the library logs its start-up line once and that a notification bar fades before
// closing and reports its closing a single time. The set-up slot initialises the library, and the
// other slots then create bars through the kit and watch their signals. One bar closes by its own
// timeout, the other by a click followed by further close calls.
class TestInfoBar : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void fadeOutThenClose();
    void closedOnceWhateverTheRoad();

private:
    QString m_logPath;
};

void TestInfoBar::initTestCase() {
    m_logPath = QDir::home().filePath(QStringLiteral("widgetlib.log"));
    // The log file must be attached before initialisation, or the start-up line would not reach
    // it.
    QVERIFY(molvi::log.attachFile(m_logPath));
    initWidgetLib();
    initWidgetLib(); // once only
    // Pushes pending log lines to the file before it is read back.
    molvi::log.flush();
    QFile file(m_logPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QCOMPARE(text.count(QStringLiteral("组件库api初始化成功！")), 1);
    QVERIFY(text.contains(QStringLiteral("[INFO ")));
}

void TestInfoBar::fadeOutThenClose() {
    QWidget page;
    page.resize(800, 600);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // A bar made by the kit after initialisation, like every bar of the program and of add-ons.
    QPointer<kit::InfoBar> bar =
        kit::InfoBar::create(kit::InfoBarIcon::Success, QStringLiteral("提示"), QStringLiteral("内容"),
                             Qt::Vertical, true, 100, kit::InfoBarPosition::TopRight, &page);
    QVERIFY(bar->isVisible());
    QSignalSpy closed(bar.data(), &kit::InfoBar::closedSignal);
    QList<qreal> opacities;
    // Taken as they happen: on a busy machine the whole fade may pass between
    // two looks. The fade's own clock says whether it ran its course, which
    // the wall clock of a busy machine cannot.
    bool fadeStarted = false;
    qsizetype closedBeforeFade = -1;
    QAbstractAnimation::State stateAtClose = QAbstractAnimation::Running;
    int fadeTimeAtClose = -1;
    connect(bar->opacityAnimation, &QAbstractAnimation::stateChanged, bar.data(),
            [&](QAbstractAnimation::State state) {
                if (state == QAbstractAnimation::Running && !fadeStarted) {
                    fadeStarted = true;
                    closedBeforeFade = closed.size();
                }
            });
    connect(bar.data(), &kit::InfoBar::closedSignal, bar.data(), [&] {
        stateAtClose = bar->opacityAnimation->state();
        fadeTimeAtClose = bar->opacityAnimation->currentTime();
    });
    connect(bar->opacityAnimation, &QVariantAnimation::valueChanged, bar.data(),
            [&](const QVariant &value) { opacities << value.toReal(); });

    QTRY_VERIFY_WITH_TIMEOUT(fadeStarted, test::kSettleMs);
    QCOMPARE(bar->opacityAnimation->duration(), 200);
    QCOMPARE(bar->opacityAnimation->startValue().toReal(), 1.0);
    QCOMPARE(bar->opacityAnimation->endValue().toReal(), 0.0);
    QCOMPARE(closedBeforeFade, 0);
    QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, test::kSettleMs);
    // Closed only once the fade had run its whole course.
    QCOMPARE(stateAtClose, QAbstractAnimation::Stopped);
    QCOMPARE(fadeTimeAtClose, 200);
    QCOMPARE(opacities.last(), 0.0);
    QVERIFY(opacities.first() > opacities.last());
    if (bar) // the closed signal comes after the hide, before the deferred deletion
        QVERIFY(bar->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(!bar, test::kSettleMs);
    QCOMPARE(closed.size(), 1);
}

void TestInfoBar::closedOnceWhateverTheRoad() {
    QWidget page;
    page.resize(800, 600);
    page.show();
    QPointer<kit::InfoBar> bar =
        kit::InfoBar::create(kit::InfoBarIcon::Error, QStringLiteral("错误"), QStringLiteral("内容"),
                             Qt::Vertical, true, -1, kit::InfoBarPosition::TopRight, &page);
    QSignalSpy closed(bar.data(), &kit::InfoBar::closedSignal);
    bar->closeButton->click();
    QCOMPARE(closed.size(), 1);
    QVERIFY(bar->isHidden());
    // The bar is hidden but its deletion is deferred, so these calls still reach a live object and
    // must not emit the signal again.
    bar->close();
    bar->closeBar();
    bar->fadeOut();
    QCOMPARE(closed.size(), 1);
    // No event loop runs in this slot, so the deferred deletion has to be delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!bar);
    QCOMPARE(closed.size(), 1);
}

QTEST_MAIN(TestInfoBar)
#include "test_infobar.moc"

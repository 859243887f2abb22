// The library's notification-bar behaviour and its start-up line.
#include "molviToolLib/log.h"
#include "molviWidgetLib/molviWidgetLib.h"

#include <QGraphicsOpacityEffect>
#include <QtTest>

using namespace molvi;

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
    QVERIFY(molvi::log.attachFile(m_logPath));
    initWidgetLib();
    initWidgetLib(); // once only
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
    QElapsedTimer clock;
    qint64 fadeStarted = -1;
    connect(bar->opacityAnimation, &QAbstractAnimation::stateChanged, bar.data(),
            [&](QAbstractAnimation::State state) {
                if (state == QAbstractAnimation::Running)
                    fadeStarted = clock.elapsed();
            });
    connect(bar->opacityAnimation, &QVariantAnimation::valueChanged, bar.data(),
            [&](const QVariant &value) { opacities << value.toReal(); });
    clock.start();

    QTRY_COMPARE_WITH_TIMEOUT(bar->opacityAnimation->state(), QAbstractAnimation::Running, 2000);
    QCOMPARE(bar->opacityAnimation->duration(), 200);
    QCOMPARE(bar->opacityAnimation->startValue().toReal(), 1.0);
    QCOMPARE(bar->opacityAnimation->endValue().toReal(), 0.0);
    QVERIFY(closed.isEmpty());
    QVERIFY(closed.wait(2000));
    QVERIFY(clock.elapsed() - fadeStarted >= 190);
    QCOMPARE(opacities.last(), 0.0);
    QVERIFY(opacities.first() > opacities.last());
    if (bar) // the closed signal comes after the hide, before the deferred deletion
        QVERIFY(bar->isHidden());
    QTRY_VERIFY(!bar);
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
    bar->close();
    bar->closeBar();
    bar->fadeOut();
    QCOMPARE(closed.size(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!bar);
    QCOMPARE(closed.size(), 1);
}

QTEST_MAIN(TestInfoBar)
#include "test_infobar.moc"

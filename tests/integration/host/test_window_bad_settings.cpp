// A settings file that had to be replaced by defaults is reported by a bar
// that stays on the main page.
#include "hostFixture.h"

#include <QApplication>
#include <QtTest>

using namespace molvi;

class BadSettingsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void errorBarStays() {
        QVERIFY(setting.errorState());
        Window window;
        window.show();
        const QList<kit::InfoBar *> shown = hosttest::bars(window);
        QCOMPARE(shown.size(), 1);
        kit::InfoBar *bar = shown.first();
        QCOMPARE(window.infoBar.data(), bar);
        QCOMPARE(bar->icon(), kit::InfoBarIcon::Error);
        QCOMPARE(bar->titleLabel->text(), QStringLiteral("错误"));
        QCOMPARE(hosttest::barText(bar),
                 QStringLiteral("设置文件数据错误，已自动恢复至默认选项，具体错误原因请查看程序日志！"));
        QCOMPARE(bar->duration(), -1);
        QCOMPARE(bar->orientation(), Qt::Vertical);
        QCOMPARE(bar->position(), kit::InfoBarPosition::TopRight);
        QVERIFY(!bar->closeButton->isHidden());
        // A window in which nothing may close it: there is no timer to wait for.
        QTest::qWait(1500);
        QVERIFY(hosttest::bars(window).contains(bar));
        QVERIFY(bar->isVisible());
        // Logged while the settings store was built, before the window.
        QCOMPARE(hosttest::programLog()
                     .lines(QStringLiteral("ERROR"))
                     .filter(QStringLiteral("设置文件数据错误，已自动恢复至默认选项，错误信息："))
                     .size(),
                 1);
    }
};

int main(int argc, char *argv[]) {
    hosttest::startProgram(QByteArrayLiteral("[\"not\", \"an object\"]"));
    QApplication app(argc, argv);
    installNotificationBarBehaviour();
    BadSettingsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_window_bad_settings.moc"

// Start-up of the real program up to its event loop: the main window's steps
// and their log lines, in a child process per case.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class StartupTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void mainWindowSteps_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("settings"); // empty: no settings file yet
        QTest::addColumn<QString>("shownLine");
        QTest::newRow("plain start") << QStringList{} << QByteArray() << "程序主窗口展示！";
        QTest::newRow("autostart, autoHide true")
            << QStringList{"startup"} << QByteArray() << "程序主窗口隐藏！";
        QTest::newRow("autostart, autoHide false")
            << QStringList{"startup"} << QByteArray(R"({"autoHide": false})") << "程序主窗口展示！";
        QTest::newRow("argument differs in case")
            << QStringList{"Startup"} << QByteArray() << "程序主窗口展示！";
        QTest::newRow("dark theme") << QStringList{} << QByteArray(R"({"theme": "Theme.DARK"})")
                                    << "程序主窗口展示！";
        QTest::newRow("unknown theme")
            << QStringList{} << QByteArray(R"({"theme": "Theme.PINK"})") << "程序主窗口展示！";
    }
    void mainWindowSteps() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, settings);
        QFETCH(QString, shownLine);

        QTemporaryDir home;
        if (!settings.isEmpty()) {
            QVERIFY(QDir().mkpath(home.path() + "/molvi"));
            QFile file(home.path() + "/molvi/settings.json");
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(settings);
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("MOLVI_EXIT_AFTER_START", "close");
        child.setProcessEnvironment(env);
        child.start(qEnvironmentVariable("MOLVI_BIN_DIR") + "/molviProgram", arguments);
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);

        QFile logFile(home.path() + "/molvi/logging.log");
        QVERIFY(logFile.open(QIODevice::ReadOnly));
        const QString log = QString::fromUtf8(logFile.readAll());
        // The window's lines in their order, then the end.
        const QStringList steps{"]:程序页面类初始化成功！", "]:程序主窗口类初始化成功！", "]:" + shownLine,
                                "]:程序已退出！"};
        qsizetype at = 0;
        for (const QString &step : steps) {
            const qsizetype found = log.indexOf(step, at);
            QVERIFY2(found >= 0, qPrintable(step + "\n" + log));
            at = found + step.size();
        }
        QVERIFY(log.contains("[INFO ") && log.contains("[DEBUG "));
        QVERIFY(!log.contains(shownLine == "程序主窗口展示！" ? "程序主窗口隐藏！" : "程序主窗口展示！"));
    }
};

QTEST_GUILESS_MAIN(StartupTest)
#include "test_startup.moc"

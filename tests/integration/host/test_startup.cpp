// Start-up of the real program up to its event loop: the main window's steps
// and their log lines, in a child process per case.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// Ids of the running programs whose environment holds HOME=`home`.
QList<qint64> programsOfHome(const QString &home) {
    QList<qint64> found;
    // /proc/<pid>/environ holds NAME=value entries that end in NUL bytes. Comparing a whole entry
    // keeps a home path that merely begins with this one from matching.
    const QByteArray entry = "HOME=" + QFile::encodeName(home);
    for (const QString &name : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        // Names that are not numbers are not processes. The last part of the exe link must equal
        // the program's name, so other processes started with the same HOME are left out.
        if (!number || QFileInfo("/proc/" + name + "/exe").symLinkTarget().section('/', -1) != "molviProgram")
            continue;
        QFile environment("/proc/" + name + "/environ");
        // A process may end between the listing and this open, or belong to another user; the open
        // then fails and it is skipped.
        if (environment.open(QIODevice::ReadOnly) && environment.readAll().split('\0').contains(entry))
            found << pid;
    }
    return found;
}

// Gives an empty text while the log cannot be opened, so a polling caller counts zero lines and
// tries again.
QString readLog(const QString &home) {
    QFile file(home + "/molvi/logging.log");
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class StartupTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void mainWindowSteps_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("settings"); // empty: no settings file yet
        QTest::addColumn<QString>("shownLine");
        QTest::newRow("plain start") << QStringList{} << QByteArray() << "程序主窗口展示！";
        // Without a settings file the argument alone hides the window, so a missing autoHide
        // counts as true here. The next row shows that false overrides the argument.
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
        // The program has not run in this home yet, so its folder must be made first. The file
        // object closes at the end of this block, which puts the bytes on disk before the child
        // starts.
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
        // The exit code means something only after a normal exit, so the status is compared first.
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
            // The search goes on from the end of the previous match, so a line that is present but
            // too early fails. The leading "]:" ties a step to the start of a message.
            const qsizetype found = log.indexOf(step, at);
            QVERIFY2(found >= 0, qPrintable(step + "\n" + log));
            at = found + step.size();
        }
        QVERIFY(log.contains("[INFO ") && log.contains("[DEBUG "));
        QVERIFY(!log.contains(shownLine == "程序主窗口展示！" ? "程序主窗口隐藏！" : "程序主窗口展示！"));
    }

    // The hook restarts once: the new program does not inherit it.
    void restartHookRestartsOnce() {
        QTemporaryDir home;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("MOLVI_EXIT_AFTER_START", "restart");
        child.setProcessEnvironment(env);
        // The restarted program outlives the child: it must not hold the test's output open.
        child.setStandardOutputFile(QProcess::nullDevice());
        child.setStandardErrorFile(QProcess::nullDevice());
        child.start(qEnvironmentVariable("MOLVI_BIN_DIR") + "/molviProgram", QStringList());
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);

        // One such line comes from the first program and one from its successor, both writing to
        // the same log, so two means the restarted window is up.
        QTRY_VERIFY_WITH_TIMEOUT(readLog(home.path()).count("程序主窗口展示！") >= 2, 60000);
        QList<qint64> restarted;
        // The assignment sits inside the polled condition, so the list kept is the one from the
        // try that succeeded.
        QTRY_VERIFY_WITH_TIMEOUT(!(restarted = programsOfHome(home.path())).isEmpty(), 30000);
        // A failing check returns from the test at once; the guard still ends what runs in this
        // home. It is declared after the folder, so it runs before the folder is deleted.
        const auto end = qScopeGuard([&] {
            for (const qint64 pid : programsOfHome(home.path()))
                ::kill(static_cast<pid_t>(pid), SIGKILL);
        });
        for (const qint64 pid : restarted) {
            QFile environment("/proc/" + QString::number(pid) + "/environ");
            QVERIFY(environment.open(QIODevice::ReadOnly));
            QVERIFY(!environment.readAll().contains("MOLVI_EXIT_AFTER_START="));
        }
        // Exactly one successor may run, which also makes first() valid below.
        QCOMPARE(restarted.size(), 1);
        ::kill(static_cast<pid_t>(restarted.first()), SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(programsOfHome(home.path()).isEmpty(), 30000);
        // Counted after the successor has gone, so a second restart would have left its line by
        // now.
        QCOMPARE(readLog(home.path()).count("程序正在重启中！"), 1);
    }
};

// Windows exist in the child processes alone, so this process needs no GUI application.
QTEST_GUILESS_MAIN(StartupTest)
#include "test_startup.moc"

// The program record for packaged and development starts, and the real
// executable ending through close and restart.
#include "molviToolLib/molviToolLib.h"
#include "program/program.h"
#include "support/files.h"

#include <QtTest>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace molvi;

using molvi::test::home;
using molvi::test::readBytes;

namespace {

// An install folder with a program file; with `development` it carries the marker.
QString makeInstall(const QString &name, bool development) {
    // The name may hold several levels, as in "apps/molvi": mkpath makes missing parents and
    // accepts a folder that is already there, so several tests can use the same install.
    const QString folder = home() + "/" + name;
    QDir().mkpath(folder);
    // The temporary QFile creates an empty file and closes it at the end of the statement. Empty
    // is enough, because these installs are only named to Program::build and never launched.
    QFile(folder + "/molviProgram").open(QIODevice::WriteOnly);
    if (development)
        QFile(folder + "/" + Program::DEVELOPMENT_MARKER).open(QIODevice::WriteOnly);
    return folder;
}

// The built executable, found through a variable the test environment has to set. Without it the
// path shrinks to "/molviProgram".
QString realProgram() {
    return qEnvironmentVariable("MOLVI_BIN_DIR") + "/molviProgram";
}

// Messages of the log file, or whole lines with `raw`.
QStringList logLines(bool raw = false) {
    // A missing or unreadable log gives an empty list, so callers check that there are lines
    // before they take the first one.
    QFile file(home() + "/molvi/logging.log");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    // The message starts after "]:". A line without that mark gives indexOf -1, so mid(1) drops
    // just its first character: the 131069 filler letters of the size test come back as 131068,
    // still starting with "ooo".
    for (const QString &line : QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts))
        out << (raw ? line : line.mid(line.indexOf("]:") + 2));
    return out;
}

// The defaults describe a failed run. A process that never started or had to be killed leaves them
// as they are, so a check for NormalExit or exit code 0 fails without a special case.
struct Run {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString console;
};

// Runs the real program (argv[0] shown as `shownPath` when given) until it ends by itself.
Run runProgram(const QString &exitHook, const QStringList &arguments = {}, const QString &shownPath = {}) {
    QProcess process;
    // The child gets a copy of this process's environment, so it works in the same HOME, and the
    // two additions do not leak into the tests themselves.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The hook names the ending, "close" or "restart", that the program is to go through by itself
    // once it has started.
    env.insert("MOLVI_EXIT_AFTER_START", exitHook);
    // The offscreen platform lets the real window be created on a machine without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(env);
    if (shownPath.isEmpty()) {
        process.start(realProgram(), arguments);
    } else {
        // After -c and the script, bash takes the next word as $0 and the rest as "$@". So $0 is
        // shownPath, "$@" is the real program with its arguments, and exec -a starts the one under
        // the name of the other. As exec replaces the shell, the exit code is the program's own.
        process.start("bash",
                      QStringList{"-c", "exec -a \"$0\" \"$@\"", shownPath, realProgram()} + arguments);
    }
    Run run;
    // False stands for a timeout after 60 seconds as well as for a process that did not start.
    if (!process.waitForFinished(60000)) {
        process.kill();
        // The second wait collects the killed child before the QProcess is destroyed.
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitCode();
    run.status = process.exitStatus();
    // Only standard error is kept, so the console checks rely on the logger writing its console
    // lines there.
    run.console = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

// Some tests build a Program inside this process and compare its fields; the others run the real
// executable and judge it by exit state, log file and what is on disk. Building changes the
// current folder of the whole test process, so a test that needs a certain one sets it first.
class ProgramTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void packagedStart() {
        const QString install = makeInstall("apps/molvi", false);
        // Without this check the isDir test below would prove nothing about build. Qt Test runs
        // slots in declaration order, so this test comes before those that create the data folder.
        QVERIFY(!QFileInfo::exists(home() + "/molvi"));
        Program p;
        // build takes the list as a program receives it: the path it was started by, then the
        // arguments. Only the latter end up in STARTUP_ARGUMENT.
        p.build({install + "/molviProgram", "startup"});

        QCOMPARE(p.NAME, QStringLiteral("molvi小程序"));
        QCOMPARE(p.VERSION, QStringLiteral("5.1.0"));
        QCOMPARE(p.TITLE, QStringLiteral("molvi小程序 5.1.0"));
        QCOMPARE(p.LICENSE, QStringLiteral("GPLv3"));
        QCOMPARE(p.UNINSTALL_FILE, QStringLiteral("unins000.exe"));
        QCOMPARE(p.MAIN_FILE_PATH, install + "/molviProgram");
        QCOMPARE(p.MAIN_FILE_NAME, QStringLiteral("molviProgram"));
        QCOMPARE(p.INSTALL_PATH, install);
        // The resource paths are relative. They resolve because build makes the install folder the
        // current one, which is checked further down.
        QCOMPARE(p.SOURCE_PATH, QStringLiteral("source/img"));
        QCOMPARE(p.PROGRAM_PID, QCoreApplication::applicationPid());
        QCOMPARE(p.DATA_PATH, home() + "/molvi");
        QCOMPARE(p.SETTING_FILE_PATH, home() + "/molvi/settings.json");
        QCOMPARE(p.LOGGING_FILE_PATH, home() + "/molvi/logging.log");
        QCOMPARE(p.ADDON_PATH, home() + "/molvi/addon");
        QCOMPARE(p.STARTUP_ARGUMENT, QStringList{"startup"});
        QVERIFY(p.isStartup());
        QVERIFY(p.isExe());
        QCOMPARE(p.ICON(), QStringLiteral("source/img/program.png"));
        QCOMPARE(p.source("title.png"), QStringLiteral("source/img/title.png"));
        QCOMPARE(p.cache("addon/x.png"), home() + "/molvi/cache/addon/x.png");

        // The data folder exists now; its cache and add-on folders are left to their users.
        QVERIFY(QFileInfo(home() + "/molvi").isDir());
        QVERIFY(!QFileInfo::exists(home() + "/molvi/cache"));
        QVERIFY(!QFileInfo::exists(home() + "/molvi/addon"));
        QCOMPARE(QFileInfo(QDir::currentPath()).canonicalFilePath(), QFileInfo(install).canonicalFilePath());

        QVERIFY(p.THREAD_POOL);
        // Four more than the hardware threads, but at most 32: 8 threads give 12, and from 28
        // threads on the cap holds.
        QCOMPARE(p.THREAD_POOL->maxThreadCount(), std::min(32, QThread::idealThreadCount() + 4));
    }

    void developmentStart() {
        // The marker file beside the program file turns isExe off and moves the add-ons out of the
        // data folder to "../addon" next to the install folder.
        const QString install = makeInstall("checkout/bin", true);
        Program p;
        p.build({install + "/molviProgram"});
        QVERIFY(!p.isExe());
        QVERIFY(!p.isStartup());
        QVERIFY(p.STARTUP_ARGUMENT.isEmpty());
        // The path is compared as text, with its ".." left unresolved.
        QCOMPARE(p.ADDON_PATH, install + "/../addon");
    }

    void relativeStart() {
        // Started as "checkout/bin/molviProgram" from the home folder: the record
        // leaves the start folder, so the install folder must not stay relative.
        const QString install = makeInstall("checkout/bin", true);
        // Earlier builds have left the process in their own install folder, so the start folder
        // has to be set before a relative path means anything.
        QDir::setCurrent(home());
        Program p;
        p.build({"checkout/bin/molviProgram"});
        // The path as given is kept for MAIN_FILE_PATH; only the folder derived from it is made
        // absolute.
        QCOMPARE(p.MAIN_FILE_PATH, QStringLiteral("checkout/bin/molviProgram"));
        QCOMPARE(p.INSTALL_PATH, install);
        QCOMPARE(p.ADDON_PATH, install + "/../addon");
        QCOMPARE(QFileInfo(QDir::currentPath()).canonicalFilePath(), QFileInfo(install).canonicalFilePath());
    }

    void startupArgument_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("startup");
        // The rule under test: one argument, at any position, equals "startup" exactly, with case,
        // spaces and dashes counting.
        QTest::addRow("exact") << QStringList{"startup"} << true;
        QTest::addRow("among others") << QStringList{"x", "startup"} << true;
        QTest::addRow("case") << QStringList{"Startup"} << false;
        QTest::addRow("extra character") << QStringList{"startup "} << false;
        QTest::addRow("option form") << QStringList{"--startup"} << false;
        QTest::addRow("none") << QStringList{} << false;
    }
    void startupArgument() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, startup);
        Program p;
        // The program path goes in front, so the "none" row still hands build a list of one
        // element.
        p.build(QStringList{makeInstall("apps/molvi", false) + "/molviProgram"} + arguments);
        QCOMPARE(p.isStartup(), startup);
        // Arguments are kept unchanged even when none of them counts as an autostart.
        QCOMPARE(p.STARTUP_ARGUMENT, arguments);
    }

    void serverAddresses() {
        qputenv("MOLVI_SERVER_URL", "http://127.0.0.1:8765/files");
        Program p;
        p.build({makeInstall("apps/molvi", false) + "/molviProgram"});
        // Removed before the comparisons, because a failing QCOMPARE returns at once and would
        // leave the variable set for later tests. The addresses in p were fixed by then and must
        // survive the removal.
        qunsetenv("MOLVI_SERVER_URL");
        QCOMPARE(p.ADDON_URL, QStringLiteral("http://127.0.0.1:8765/files/Code/addon/addon.json"));
        QCOMPARE(p.UPDATE_URL, QStringLiteral("http://127.0.0.1:8765/files/Code/program/index.json"));
        QCOMPARE(p.UPDATE_INSTALLER_URL,
                 QStringLiteral("http://127.0.0.1:8765/files/Code/program/molviProgram_setup.exe"));
        // A second record built without the variable shows that the override is read per build and
        // not remembered. Only the path's end is compared, so the test does not depend on the
        // default host.
        Program q;
        q.build({makeInstall("apps/molvi", false) + "/molviProgram"});
        QVERIFY(q.ADDON_URL.endsWith("/Code/addon/addon.json"));
        QVERIFY(!q.ADDON_URL.contains("127.0.0.1"));
    }

    // The file of a run starts with the settings error (when the file is bad),
    // then the arguments line; the tool and widget library lines reach only the
    // console. The window stays hidden only for an autostart with "autoHide".
    void closeEndsTheRealProgram_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("windowLine");
        const QString hidden = QStringLiteral("程序主窗口隐藏！");
        const QString shown = QStringLiteral("程序主窗口展示！");
        // Empty settings mean that no file is written. The window is expected to stay hidden, so
        // "autoHide" has to be on by default.
        QTest::addRow("autostart, no settings file") << QByteArray() << QStringList{"startup"} << hidden;
        // Valid JSON, but an array where an object is needed: it must be reported and the defaults
        // used, hence hidden again.
        QTest::addRow("autostart, bad settings file")
            << QByteArray("[\"not an object\"]") << QStringList{"startup"} << hidden;
        // An unknown theme name must not count as a bad file. The test expects no error line for
        // settings that start with "{", so such a line would be taken for the arguments line and
        // fail.
        QTest::addRow("autostart without autoHide, unknown theme")
            << QByteArray("{\"autoHide\": false, \"theme\": \"Theme.PURPLE\"}") << QStringList{"startup"}
            << shown;
        QTest::addRow("plain start") << QByteArray() << QStringList{} << shown;
    }
    void closeEndsTheRealProgram() {
        QFETCH(QByteArray, settings);
        QFETCH(QStringList, arguments);
        QFETCH(QString, windowLine);
        // The log is appended to across runs, so the old folder goes first and the lines read
        // later belong to this run alone.
        QDir(home() + "/molvi").removeRecursively();
        if (!settings.isEmpty()) {
            QDir().mkpath(home() + "/molvi");
            QFile file(home() + "/molvi/settings.json");
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(settings);
        }
        const Run run = runProgram("close", arguments);
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
        QStringList lines = logLines(true);
        QVERIFY(!lines.isEmpty());
        // True only for the row with the array. Its error line is taken off, so that the arguments
        // line comes first in every row.
        if (!settings.startsWith('{') && !settings.isEmpty()) {
            const QString error = lines.takeFirst();
            QVERIFY2(error.startsWith("[ERROR ") && error.contains(" setting.cpp "), qPrintable(error));
            QVERIFY2(error.contains("]:设置文件数据错误，已自动恢复至默认选项，错误信息：") &&
                         error.endsWith("！"),
                     qPrintable(error));
        }
        QVERIFY(!lines.isEmpty());
        QVERIFY2(lines.first().startsWith("[INFO ") && lines.first().contains(" main.cpp "),
                 qPrintable(lines.first()));
        const QString argumentsLine = arguments.isEmpty() ? QStringLiteral("]:程序启动参数[]!")
                                                          : QStringLiteral("]:程序启动参数['startup']!");
        QVERIFY2(lines.first().endsWith(argumentsLine), qPrintable(lines.first()));
        // The exit line ends the GUI thread's lines; a worker of the add-on
        // list (web.cpp, addon.cpp) may still be logging while the process ends.
        int exitLine = -1;
        // The loop does not stop at a match, so it keeps the last exit line; -1 means there was
        // none.
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].endsWith("]:程序已退出！"))
                exitLine = i;
        QVERIFY(exitLine >= 0);
        for (const QString &later : lines.mid(exitLine + 1))
            QVERIFY2(later.contains(" web.cpp ") || later.contains(" addon.cpp "), qPrintable(later));
        const QStringList messages = logLines();
        QCOMPARE(messages.count(windowLine), 1);
        // The expected line occurs once and both kinds together occur once, so the opposite line
        // cannot have been written.
        QCOMPARE(messages.count(QStringLiteral("程序主窗口隐藏！")) +
                     messages.count(QStringLiteral("程序主窗口展示！")),
                 1);
        for (const char *consoleOnly : {"程序api初始化成功！", "组件库api初始化成功！"}) {
            QVERIFY(run.console.contains(QString::fromUtf8(consoleOnly)));
            QVERIFY(!messages.contains(QString::fromUtf8(consoleOnly)));
        }
    }

    // The limit is 128 * 1024 = 131072 bytes, and a file of exactly that size is already over it.
    void logFileSizeRuleAtStart_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("kept");
        QTest::addRow("131071 bytes stay") << qint64(131071) << true;
        QTest::addRow("131072 bytes are emptied") << qint64(131072) << false;
    }
    void logFileSizeRuleAtStart() {
        QFETCH(qint64, size);
        QFETCH(bool, kept);
        QDir().mkpath(home() + "/molvi");
        QFile::remove(home() + "/molvi/settings.json"); // a good start: no settings error line
        QFile file(home() + "/molvi/logging.log");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The line end counts as two bytes: 131069 letters plus "\r\n" make 131071, all in a
        // single line.
        file.write(QByteArray(size - 2, 'o') + "\r\n");
        file.close();
        const Run run = runProgram("close");
        QCOMPARE(run.exitCode, 0);
        QStringList lines = logLines();
        QVERIFY(lines.size() >= 2);
        // The filler line leads the log only if the old content was kept; it is then dropped to
        // reach the run's own lines.
        QCOMPARE(lines.first().startsWith("ooo"), kept);
        if (kept)
            lines.removeFirst();
        // The run's own lines start with the arguments line.
        QCOMPARE(lines.first(), QStringLiteral("程序启动参数[]!"));
        QVERIFY(lines.contains(QStringLiteral("程序已退出！")));
    }

    // Whatever the umask, the data folder and what the program writes there
    // are the user's alone; a folder left open by an earlier run is closed.
    void privateFilesWhateverTheUmask() {
#ifdef Q_OS_UNIX
        QDir(home() + "/molvi").removeRecursively();
        QVERIFY(QDir().mkpath(home() + "/molvi/cache"));
        // The Qt flags 0x7777 give read, write and execute to everybody, mode 0777, as a folder
        // left open would have.
        QVERIFY(QFile::setPermissions(home() + "/molvi", QFileDevice::Permissions(0x7777)));
        // The child inherits this umask. With 0 nothing is masked, so a private mode can come only
        // from the program itself. It is put back right after the run, since it holds for the
        // whole process.
        const mode_t before = ::umask(0);
        const Run run = runProgram("close");
        ::umask(before);
        QCOMPARE(run.exitCode, 0);
        auto mode = [](const QString &path) {
            struct stat info {};
            // lstat looks at the entry itself, not at a link's target, and a missing path gives
            // -1, which matches no expected mode.
            return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
        };
        QCOMPARE(mode(home() + "/molvi"), 0700);
        QCOMPARE(mode(home() + "/molvi/cache"), 0700);
        QCOMPARE(mode(home() + "/molvi/settings.json"), 0600);
        QCOMPARE(mode(home() + "/molvi/logging.log"), 0600);
        if (QFileInfo::exists(home() + "/molvi/molvi.lock"))
            QCOMPARE(mode(home() + "/molvi/molvi.lock"), 0600);
#else
        QSKIP("modes are POSIX; Windows keeps the profile's access list");
#endif
    }

    // A settings save cut off by the end of the process leaves its temporary
    // file: the next start removes it once it is old enough to be nobody's.
    void staleSettingsTemporariesGo() {
        const QString data = home() + "/molvi";
        QDir(data).removeRecursively();
        QDir().mkpath(data);
        struct Case {
            QString name;
            int ageSeconds;
            bool stays;
        };
        // Only "settings.json." followed by six letters or digits counts as a temporary: "bak" has
        // three and "a1B2c3d" seven. The ages 120 and 0 lie on either side of the limit without
        // fixing where it is.
        const QList<Case> cases{
            {"settings.json.a1B2c3", 120, false}, // an orphan
            {"settings.json.Zz9Yy8", 0, true},    // a save in progress elsewhere
            {"settings.json.bak", 120, true},     // not ours
            {"settings.json.a1B2c3d", 120, true}, // not ours
            {"other.json.a1B2c3", 120, true},     // not ours
        };
        for (const Case &c : cases) {
            QFile file(data + "/" + c.name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("{");
            // The byte must reach the file before its time is set; a write at close would make the
            // file new again.
            QVERIFY(file.flush());
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-c.ageSeconds),
                                     QFileDevice::FileModificationTime));
        }
        Program p;
        // The removal has to be finished when build returns, because the files are checked right
        // after it.
        p.build({makeInstall("apps/molvi", false) + "/molviProgram"});
        for (const Case &c : cases)
            QVERIFY2(QFileInfo::exists(data + "/" + c.name) == c.stays, qPrintable(c.name));
    }

    void restartStartsTheProgramFileAnew() {
        // The program file as started is a stand-in that records how it was called.
        const QString install = home() + "/fake";
        QDir().mkpath(install);
        const QString fake = install + "/molviProgram";
        QFile script(fake);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho \"$#\" > \"$HOME/restarted.txt\"\n");
        // Closing writes the script out, and a system may refuse to execute a file that is still
        // open for writing.
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);

        const Run run = runProgram("restart", {"startup"}, fake);
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
        // value() gives an empty string for index -1, so an empty log fails the comparison instead
        // of stopping the test program.
        QCOMPARE(logLines().value(logLines().size() - 1), QStringLiteral("程序正在重启中！"));
        // The stand-in was started with no arguments at all.
        QTRY_COMPARE_WITH_TIMEOUT(readBytes(home() + "/restarted.txt"), QByteArray("0\n"), 20000);
    }

    void restartEndsEvenWhenTheStartFails() {
        // The folder "gone" is never created, so the new start must fail. The program still has to
        // end normally, with the failure logged just before its last line.
        const Run run = runProgram("restart", {}, home() + "/gone/molviProgram");
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
        const QStringList lines = logLines();
        QVERIFY(lines.size() >= 2);
        QCOMPARE(lines.last(), QStringLiteral("程序正在重启中！"));
        QVERIFY(lines.at(lines.size() - 2).startsWith("程序重启失败"));
    }
};

// No GUI application is needed in this process, as windows exist only in the programs it runs.
QTEST_GUILESS_MAIN(ProgramTest)
#include "test_program.moc"

// Starts of the real program after an add-on took the process down while it
// loaded: a packaged copy of the program (so its add-ons live in ~/molvi) runs
// as a child process on this test's HOME, one start after the other.
#include "hostFixture.h"

#include "fixtures/test_server.h"
#include "kit/button.h"
#include "publish.h"
#include "support/files.h"

#include <QApplication>
#include <QProcess>
#include <QtTest>

#include <memory>

#include <sys/resource.h>

using namespace molvi;

using molvi::test::readBytes;

namespace {

const QString kAborting = QStringLiteral("gAborting");
const QString kSkipped = QStringLiteral("插件中止插件上次加载时程序异常退出，本次已跳过加载！");
const QString kSafeMode = QStringLiteral("程序以安全模式启动，本次未加载任何插件！");

QString dataFile(const QString &name) {
    return hosttest::home() + QStringLiteral("/molvi/") + name;
}

// The add-on pages in the navigation.
QStringList addonPages(const Window &window) {
    return window.navigationInterface->routeKeys(kit::NavigationRegion::Scroll);
}

// How one start of the program ended, and what it logged.
struct Run {
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QString log;
};

} // namespace

class CrashStartTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TestServer> server;
    QString programFile;

    // One start that ends by itself right after start-up, unless an add-on
    // ends it first. `abort` makes the test add-on abort in addonInit.
    Run start(bool abort, const QStringList &arguments = {}) {
        QFile::remove(dataFile("logging.log"));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("MOLVI_EXIT_AFTER_START", "close");
        env.insert("MOLVI_SERVER_URL", server->url());
        if (abort)
            env.insert("MOLVI_TEST_ABORT_IN_INIT", "1");
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.setStandardOutputFile(QProcess::nullDevice());
        child.start(programFile, arguments);
        Run run;
        if (!child.waitForFinished(60000)) {
            child.kill();
            child.waitForFinished(10000);
            return run;
        }
        run.status = child.exitStatus();
        run.code = child.exitCode();
        run.log = QString::fromUtf8(readBytes(dataFile("logging.log")));
        return run;
    }

    Json record(const QString &id) {
        const auto fetched =
            program.getAddonInfoFromUrl(server->url(QStringLiteral("Code/addon/%1/addon.json").arg(id)));
        return fetched ? *fetched : Json();
    }

private Q_SLOTS:
    void initTestCase() {
        // The aborting add-on leaves no core files behind.
        const rlimit noCore{0, 0};
        QCOMPARE(setrlimit(RLIMIT_CORE, &noCore), 0);
        // The packaged program: a copy of the build's executable without the
        // development marker beside it.
        programFile = hosttest::home() + QStringLiteral("/app/molviProgram");
        QVERIFY(QFile::copy(qEnvironmentVariable("MOLVI_BIN_DIR") + QStringLiteral("/molviProgram"),
                            programFile));
        QVERIFY(QFile::setPermissions(programFile, QFile::permissions(programFile) | QFile::ExeOwner));

        const QString tree = hosttest::home() + QStringLiteral("/server");
        server = std::make_unique<test::TestServer>(tree);
        publish::Options options;
        options.base = server->url().toStdString();
        options.tree = tree.toStdString();
        options.programVersion = "5.1.0";
        options.packages = {HELLO_PACKAGE, HOSTTEST_PACKAGES "/gAborting"};
        publish::run(options);
        program.ADDON_URL = server->url(QStringLiteral("Code/addon/addon.json"));
        // Installed as the program installs them, into the folder the copy uses.
        QVERIFY(program.ADDON_PATH.startsWith(hosttest::home() + QStringLiteral("/molvi/")));
        QVERIFY(program.downloadAddonFromInfo(record(kAborting)));
        QVERIFY(program.downloadAddonFromInfo(record(QStringLiteral("hello"))));
    }

    void abortInInitIsSkippedUntilLoadAnyway() {
        // The add-on ends the run while it loads: its mark stays behind.
        Run run = start(true);
        QCOMPARE(run.status, QProcess::CrashExit);
        QCOMPARE(readBytes(dataFile("addon.loading")), kAborting.toUtf8());

        // The next start skips it, says so, and loads the others.
        run = start(true);
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.code, 0);
        QVERIFY2(run.log.contains("[WARNING ") && run.log.contains("]:" + kSkipped), qPrintable(run.log));
        QVERIFY(run.log.contains(QStringLiteral("插件你好示例安装成功")));
        QVERIFY(!run.log.contains(QStringLiteral("插件中止插件安装成功")));
        QVERIFY(!QFile::exists(dataFile("addon.loading")));

        // Still skipped at the start after that, until "下次仍然加载" is clicked
        // on its bar (this start is a window of the test process itself).
        // The window lives until the process ends, as the program's does.
        auto *window = new Window;
        QCOMPARE(addonPages(*window), QStringList{QStringLiteral("你好示例")});
        kit::InfoBar *skipped = nullptr;
        for (kit::InfoBar *bar : hosttest::bars(*window))
            if (hosttest::barText(bar) == kSkipped)
                skipped = bar;
        QVERIFY(skipped);
        QCOMPARE(skipped->icon(), kit::InfoBarIcon::Warning);
        QCOMPARE(skipped->duration(), 10000);
        kit::PushButton *anyway = nullptr;
        for (kit::PushButton *button : skipped->findChildren<kit::PushButton *>())
            if (button->text() == QStringLiteral("下次仍然加载"))
                anyway = button;
        QVERIFY(anyway);
        anyway->click();
        window->hide();

        // Loaded again at the next start; it no longer aborts.
        run = start(false);
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.code, 0);
        QVERIFY2(run.log.contains(QStringLiteral("插件中止插件安装成功")), qPrintable(run.log));
        QVERIFY(!run.log.contains(kSkipped));
        QVERIFY(!QFile::exists(dataFile("addon.crashed")));
        QVERIFY(!QFile::exists(dataFile("addon.loading")));
    }

    // Safe mode runs no add-on code at all (the add-on would abort) and still
    // lists every installed add-on, so a broken one can be removed.
    void safeModeLoadsNothingAndListsEverything() {
        Run run = start(true, {QStringLiteral("--safe-mode")});
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.code, 0);
        QVERIFY2(run.log.contains("]:" + kSafeMode), qPrintable(run.log));
        QVERIFY(!run.log.contains(QStringLiteral("安装成功")));

        // The same in a window of this process, whose list shows the installed
        // add-ons while the server offers none.
        QFile empty(hosttest::home() + QStringLiteral("/server/empty.json"));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.write("{}");
        empty.close();
        program.ADDON_URL = server->url(QStringLiteral("empty.json"));
        qputenv("MOLVI_TEST_ABORT_IN_INIT", "1");
        const QStringList saved = program.STARTUP_ARGUMENT;
        program.STARTUP_ARGUMENT << QStringLiteral("--safe-mode");
        auto *window = new Window;
        program.STARTUP_ARGUMENT = saved;
        qunsetenv("MOLVI_TEST_ABORT_IN_INIT");
        QVERIFY(addonPages(*window).isEmpty());
        QCOMPARE(hosttest::barText(hosttest::bars(*window).value(0)), kSafeMode);
        QTRY_VERIFY_WITH_TIMEOUT(!window->mainPage->loading(), 30000);
        for (const QString &id : {kAborting, QStringLiteral("hello")})
            QVERIFY2(window->mainPage->cardIdDict.contains(id), qPrintable(id));
        window->hide();
    }
};

int main(int argc, char *argv[]) {
    hosttest::startProgram();
    QApplication app(argc, argv);
    installNotificationBarBehaviour();
    CrashStartTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_crash_start.moc"

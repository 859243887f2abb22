// The freedesktop half of the platform layer.
#include "platform/platform.h"

#include <QtTest>

#include <cerrno>
#include <cstring>
#include <unistd.h>

using namespace molvi;

// Runs the platform functions against the real system: it writes an autostart entry, starts
// programs, replaces files and looks up processes and folders. Calls that can fail return a status
// with ok and an error text, and the tests check the effect on disk as well as that status. The
// tests need a writable home folder, XDG_CONFIG_HOME set to the folder used for autostart entries,
// and the touch program.
class PlatformTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void autostartEntry() {
        const std::string name = "molvi小程序";
        const QString file = qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart/molvi小程序.desktop";
        QVERIFY(!platform::hasAutostart(name));
        // Removing an entry that does not exist is reported as a failure, not as success.
        QVERIFY(!platform::removeAutostart(name).ok);

        // The space, the percent sign and the dollar sign each need quoting or escaping in an Exec
        // line.
        const QString program = QDir::homePath() + "/my apps/100%$x/molviProgram";
        QVERIFY(platform::addAutostart(name, program.toStdString(), "startup").ok);
        QVERIFY(platform::hasAutostart(name));
        QFile entry(file);
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(entry.readAll());
        QVERIFY(text.startsWith("[Desktop Entry]\n"));
        QVERIFY(text.contains("\nType=Application\n"));
        // In the file, % is doubled because a single one starts a field code. The dollar sign gets
        // two backslashes: one escapes it inside the quotes, and the other escapes that backslash
        // in the string value. So 100%$x is stored as 100%%\\$x.
        QVERIFY2(
            text.contains("\nExec=\"" + QDir::homePath() + "/my apps/100%%\\\\$x/molviProgram\" startup\n"),
            qPrintable(text));
        // An open QFile refuses a second open(), so it is closed before the entry is read again.
        entry.close();

        // Written again: still one entry, now with the new path.
        QVERIFY(platform::addAutostart(name, "/opt/molvi/molviProgram", "startup").ok);
        QVERIFY(entry.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(entry.readAll()).contains("\nExec=\"/opt/molvi/molviProgram\" startup\n"));
        entry.close();

        QVERIFY(platform::removeAutostart(name).ok);
        QVERIFY(!platform::hasAutostart(name));
        QVERIFY(!QFile::exists(file));
    }

    void processes() {
        QCOMPARE(platform::currentProcessId(), static_cast<long long>(::getpid()));
        const auto self = platform::processExecutable(platform::currentProcessId());
        QVERIFY(self.has_value());
        // The expected path has its symbolic links resolved, so the function must return the real
        // path too.
        QCOMPARE(QString::fromStdString(*self),
                 QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
        QVERIFY(!platform::processExecutable(0).has_value());
        QVERIFY(!platform::processExecutable(-5).has_value());
        // 1LL << 40 does not fit a 32-bit process id, and its low 32 bits are 0. It must be
        // refused, not cut down to another id.
        QVERIFY(!platform::processExecutable(1LL << 40).has_value());
    }

    void startsWithoutShell() {
        // The argument reaches the program as one text; no shell interprets it.
        const QString folder = QDir::homePath() + "/start";
        QDir().mkpath(folder);
        // A shell would split this at the space and the semicolon and run both inner touch
        // commands. Passed as one argument, it is just an odd file name.
        const QString odd = folder + "/a b;touch pwned $(touch pwned2)";
        // The started program inherits this folder, so the relative names pwned and pwned2 would
        // appear where the test looks for them.
        QDir::setCurrent(folder);
        QVERIFY(platform::startDetached("/usr/bin/touch", {odd.toStdString()}).ok);
        // A generous deadline: the process starts on a busy machine.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(odd), 30000);
        QVERIFY(!QFile::exists(folder + "/pwned") && !QFile::exists(folder + "/pwned2"));
        QVERIFY(!platform::startDetached((folder + "/missing-program").toStdString()).ok);
    }

    void startFailureNamesTheReason_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("error");
        QTest::newRow("missing file") << "~/start/missing-program" << ENOENT;
        QTest::newRow("not executable") << "~/start/plain.txt" << EACCES;
        // Executing a folder fails with EACCES, the same error as for a file without execute
        // permission.
        QTest::newRow("a folder") << "~/start" << EACCES;
        QTest::newRow("bare name not in PATH") << "molvi-no-such-program" << ENOENT;
    }
    void startFailureNamesTheReason() {
        QFETCH(QString, program);
        QFETCH(int, error);
        QDir().mkpath(QDir::homePath() + "/start");
        QFile plain(QDir::homePath() + "/start/plain.txt");
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        // The ~ in the rows is a placeholder filled in here, since no shell expands it. The bare
        // name contains none and stays as it is.
        program.replace("~", QDir::homePath());
        const platform::Status started = platform::startDetached(program.toStdString());
        QVERIFY(!started.ok);
        // The error must be exactly the system's text for that errno value, with nothing added
        // around it.
        QCOMPARE(QString::fromStdString(started.error), QString::fromLocal8Bit(std::strerror(error)));
    }

    void startsABareNameThroughPath() {
        const QString file = QDir::homePath() + "/touched by name";
        QVERIFY(platform::startDetached("touch", {file.toStdString()}).ok);
        // A successful status means that the program was started, not that it has finished, so the
        // file is polled for.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(file), 10000);
    }

    void facts() {
        QCOMPARE(platform::osVersion(), (std::array<int, 3>{0, 0, 0}));
        QCOMPARE(platform::homeFolder(), QDir::homePath().toStdString());
        QCOMPARE(platform::commandInterpreter("echo 1"),
                 (std::vector<std::string>{"/bin/sh", "-c", "echo 1"}));
        QVERIFY(platform::downloadFolder().has_value());
        QVERIFY(platform::desktopFolder().has_value());
    }

    void startFacts() {
        // The vector goes to /bin/sh as it is; no native command line here.
        QCOMPARE(platform::commandInterpreterNativeArguments("echo \"a b\""), std::string());
        // argv needs writable char arrays, and the closing nullptr is not counted in the 2 passed
        // below. The program path stays in the result as its first element.
        char program[] = "/opt/molvi 小程序/molviProgram";
        char startup[] = "startup";
        char *argv[] = {program, startup, nullptr};
        QCOMPARE(platform::commandLineArguments(2, argv),
                 (std::vector<std::string>{"/opt/molvi 小程序/molviProgram", "startup"}));
    }

    void replaceFile() {
        const QString folder = QDir::homePath() + "/replace";
        QDir().mkpath(folder);
        const auto write = [](const QString &path, const QByteArray &bytes) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        // The marker text tells a missing file apart from an empty one.
        const auto read = [](const QString &path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
        };
        QVERIFY(write(folder + "/module.so", "old"));
        QVERIFY(write(folder + "/module.so.part", "new"));
        const auto replaced = platform::replaceFile((folder + "/module.so.part").toStdString(),
                                                    (folder + "/module.so").toStdString());
        QVERIFY2(replaced.ok, replaced.error.c_str());
        QCOMPARE(read(folder + "/module.so"), QByteArray("new"));
        // The source must be gone afterwards: the file is moved over the target, not copied.
        QVERIFY(!QFile::exists(folder + "/module.so.part"));

        const auto missing = platform::replaceFile((folder + "/nothing.part").toStdString(),
                                                   (folder + "/module.so").toStdString());
        QVERIFY(!missing.ok && !missing.error.empty());
        // A failed replacement must leave the existing target as it was.
        QCOMPARE(read(folder + "/module.so"), QByteArray("new"));
    }

    void openMissing() {
        QVERIFY(!platform::openWithDefault((QDir::homePath() + "/nothing-here").toStdString()).ok);
    }
};

QTEST_GUILESS_MAIN(PlatformTest)
#include "test_platform.moc"

// Command lines through the system's command interpreter.
#include "fixtures/log_capture.h"
#include "molviToolLib/molviToolLib.h"

#include <QtTest>

using namespace molvi;

class SystemTest : public QObject {
    Q_OBJECT
    molvi::test::LogCapture logs;

private Q_SLOTS:
    // QTest calls this before each test function, so that the exact message lists below cover that
    // test alone.
    void init() { logs.mark(); }

    void waitsForOutput() {
        // Only standard output is returned, with its final newline kept; the text sent to standard
        // error appears in neither the result nor the log line.
        const auto output = f.easyCmd(QStringLiteral("echo 你好; echo hidden >&2"), true);
        QCOMPARE(output, std::optional<QString>(QStringLiteral("你好\n")));
        QCOMPARE(logs.messages(), QStringList{"执行Cmd命令echo 你好; echo hidden >&2的返回值为你好\n。"});
        QVERIFY(logs.all(false).value(0).startsWith("[INFO "));
    }

    void exitStatusIgnored() {
        // A non-zero exit status neither empties the result nor raises an error.
        QCOMPARE(f.easyCmd(QStringLiteral("printf abc; exit 3"), true), std::optional<QString>("abc"));
    }

    void doesNotWait() {
        // The command only finishes after the call has returned.
        const QString marker = QDir::homePath() + "/done";
        const QString command = QStringLiteral("sleep 2; touch '%1'").arg(marker);
        // Without the second argument there is no output to hand back, so the result is nullopt.
        QCOMPARE(f.easyCmd(command), std::nullopt);
        QVERIFY(!QFile::exists(marker));
        QCOMPARE(logs.messages(), QStringList{"执行Cmd命令" + command + "。"});
        QVERIFY(logs.all(false).value(0).startsWith("[INFO "));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 10000);
    }
};

QTEST_GUILESS_MAIN(SystemTest)
#include "test_system.moc"

// The single-instance guard between real program processes: a packaged copy
// of the program (no development marker beside it) and the build tree's own
// development-mode program, each case in a data folder of its own.
#include "support/files.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <optional>
#include <vector>

using molvi::test::readBytes;

namespace {

QString binDir() {
    return qEnvironmentVariable("MOLVI_BIN_DIR");
}

// True when the file accepts the full length of the data. Empty data counts as success as well:
// write() returns 0, which equals the size, and an empty file is left behind, which is how the
// tests make an unlock file.
bool writeAll(const QString &path, const QByteArray &data) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// One log line: its time, process id and message.
struct Line {
    QDateTime time;
    qint64 pid = 0;
    QString message;
};

// A data folder of its own, with the programs started on it.
class Case {
public:
    // The folder has to exist before a program starts, because a test may put a lock or unlock
    // file there first.
    Case() { QDir().mkpath(data()); }
    // Ends whatever a test left running, also when a failed check returned early. This body runs
    // before the members are destroyed, so the programs are gone by the time the temporary folder
    // is removed.
    ~Case() {
        for (auto &process : m_processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(30000);
            }
        }
    }

    QString data() const { return m_home.path() + QStringLiteral("/molvi"); }
    QString lockFile() const { return data() + QStringLiteral("/molvi.lock"); }
    QString unlockFile() const { return data() + QStringLiteral("/molvi.unlock"); }

    // Starts a program with HOME set to this case's folder, which is what makes data() the folder
    // it uses. The returned pointer stays owned by the Case; it remains valid when more programs
    // are started, since the vector moves the unique_ptr and not the QProcess.
    QProcess *start(const QString &program, const QStringList &arguments, bool exitAfterStart = false,
                    int takeoverDelayMs = 0) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The variable is removed in the other branch so that a value inherited from the test's
        // own environment cannot end a program that is meant to stay.
        if (exitAfterStart)
            env.insert(QStringLiteral("MOLVI_EXIT_AFTER_START"), QStringLiteral("close"));
        else
            env.remove(QStringLiteral("MOLVI_EXIT_AFTER_START"));
        if (takeoverDelayMs > 0)
            env.insert(QStringLiteral("MOLVI_GUARD_TAKEOVER_DELAY_MS"), QString::number(takeoverDelayMs));
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(program, arguments);
        // After this wait processId() can be read. Callers store the id straight away, because
        // QProcess reports 0 once it has noticed the end of the process.
        process->waitForStarted(30000);
        m_processes.push_back(std::move(process));
        return m_processes.back().get();
    }

    // Reads the whole log again on every call, so a polling check sees lines written since the
    // last one. All programs of a case share this log and are told apart by process id.
    std::vector<Line> lines() const {
        // Captures the time, the process id and the text after "]:". A line of the form "[WORD
        // time NAME 1234]:text" gives pid 1234 and message "text"; a line that does not fit, such
        // as one still being written, is passed over.
        static const QRegularExpression pattern(
            QStringLiteral(R"(^\[\w+ (\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3}) \S+ (\d+)\]:(.*)$)"));
        std::vector<Line> out;
        for (const QString &text : QString::fromUtf8(readBytes(data() + QStringLiteral("/logging.log")))
                                       .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            const QRegularExpressionMatch match = pattern.match(text);
            if (match.hasMatch())
                out.push_back(
                    {QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss,zzz")),
                     match.captured(2).toLongLong(), match.captured(3)});
        }
        return out;
    }

    // The first line of that process with that message, if any.
    std::optional<Line> line(qint64 pid, const QString &message) const {
        for (const Line &line : lines())
            if (line.pid == pid && line.message == message)
                return line;
        return std::nullopt;
    }
    QStringList messages(qint64 pid) const {
        QStringList out;
        for (const Line &line : lines())
            if (line.pid == pid)
                out << line.message;
        return out;
    }

private:
    // Declared before the processes, so it is destroyed after them and the folder outlives the
    // QProcess objects.
    QTemporaryDir m_home;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

} // namespace

// The tests share only the packaged copy; each run gets its own Case and with it its own lock file
// and log. What a program did is judged from outside: by its log lines, its exit status and the
// files it leaves.
class GuardTest : public QObject {
    Q_OBJECT

    // The packaged program: a copy of the build's executable without the marker.
    QString m_packaged;

private Q_SLOTS:
    void initTestCase() {
        const QString install = QDir::homePath() + QStringLiteral("/install");
        QVERIFY(QDir().mkpath(install + QStringLiteral("/source/img")));
        m_packaged = install + QStringLiteral("/molviProgram");
        // QFile::copy does not overwrite, so this fails if the home folder still holds a copy from
        // an earlier run. It carries the permissions over, which keeps the copy executable.
        QVERIFY(QFile::copy(binDir() + QStringLiteral("/molviProgram"), m_packaged));
        for (const QString &image : QDir(binDir() + QStringLiteral("/source/img")).entryList(QDir::Files))
            QFile::copy(binDir() + QStringLiteral("/source/img/") + image,
                        install + QStringLiteral("/source/img/") + image);
        // With the marker beside it the copy would run in development mode, where no lock file is
        // written, and the guard tests would have nothing to examine.
        QVERIFY(!QFile::exists(install + QStringLiteral("/.molvi-development")));
    }

    void secondStartWakesTheFirst() {
        Case run;
        QProcess *first = run.start(m_packaged, {QStringLiteral("startup")});
        const qint64 firstPid = first->processId();
        QTRY_VERIFY_WITH_TIMEOUT(run.line(firstPid, QStringLiteral("程序主窗口隐藏！")), 60000);
        // The lock file holds the decimal process id and nothing else, not even a line end.
        QCOMPARE(readBytes(run.lockFile()), QByteArray::number(firstPid));
        QVERIFY(!QFile::exists(run.unlockFile()));

        QProcess *second = run.start(m_packaged, {QStringLiteral("again")});
        const qint64 secondPid = second->processId();
        QVERIFY(second->waitForFinished(60000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        const QStringList secondLines = run.messages(secondPid);
        QVERIFY2(secondLines.contains(QStringLiteral("程序启动参数['again']!")),
                 qPrintable(secondLines.join('\n')));
        // last() needs a non-empty list, which the check for the start arguments above has already
        // established.
        QCOMPARE(secondLines.last(), QStringLiteral("程序已退出！"));
        QVERIFY(!secondLines.contains(QStringLiteral("程序页面类初始化成功！")));

        // The first shows its window on its next timer tick and consumes the file.
        QTRY_VERIFY_WITH_TIMEOUT(run.line(firstPid, QStringLiteral("程序再次启动，主窗口已展示。")), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(run.unlockFile()), 30000);
        // Both lines are known to exist from the checks above, so the optionals can be
        // dereferenced. With 500 ms in the first time and 800 ms in the second, the difference is
        // 300; it is reported, not tested.
        const auto left = run.line(secondPid, QStringLiteral("程序已退出！"));
        const auto woken = run.line(firstPid, QStringLiteral("程序再次启动，主窗口已展示。"));
        qInfo("window shown %lld ms after the second start ended", qint64(left->time.msecsTo(woken->time)));
        QCOMPARE(first->state(), QProcess::Running);
        QCOMPARE(readBytes(run.lockFile()), QByteArray::number(firstPid));
    }

    void staleLockIsTakenOver_data() {
        QTest::addColumn<QString>("holder"); // what the recorded id names
        QTest::addColumn<QByteArray>("content");
        // The first three rows leave the content empty because the process id is known only at run
        // time; the test fills it in according to the holder.
        QTest::newRow("ended process") << "ended" << QByteArray();
        QTest::newRow("another running program") << "sleep" << QByteArray();
        QTest::newRow("the program under another file name") << "renamed" << QByteArray();
        QTest::newRow("empty") << "" << QByteArray("");
        QTest::newRow("white space") << "" << QByteArray(" \r\n\t ");
        QTest::newRow("not a number") << "" << QByteArray("12ab");
        QTest::newRow("signed") << "" << QByteArray("-1");
    }
    void staleLockIsTakenOver() {
        QFETCH(QString, holder);
        QFETCH(QByteArray, content);
        Case run;
        QProcess other;
        if (holder == QLatin1String("ended")) {
            other.start(QStringLiteral("true"), QStringList());
            QVERIFY(other.waitForStarted(30000));
            // The id is taken before the wait for the end, since processId() returns 0 afterwards.
            // The lock then names a process that no longer exists.
            content = QByteArray::number(other.processId());
            QVERIFY(other.waitForFinished(30000));
        } else if (holder == QLatin1String("sleep")) {
            // This id belongs to a live process, so a guard that asked only whether the process
            // exists would wrongly give way to it.
            other.start(QStringLiteral("sleep"), {QStringLiteral("600")});
            QVERIFY(other.waitForStarted(30000));
            content = QByteArray::number(other.processId());
        } else if (holder == QLatin1String("renamed")) {
            const QString renamed = QFileInfo(m_packaged).absolutePath() + QStringLiteral("/molviRenamed");
            if (!QFile::exists(renamed))
                QVERIFY(QFile::copy(m_packaged, renamed));
            QProcess *copy = run.start(renamed, {});
            QTRY_VERIFY_WITH_TIMEOUT(run.line(copy->processId(), QStringLiteral("程序主窗口展示！")), 60000);
            content = QByteArray::number(copy->processId());
            // Shows that the renamed copy is a real holder which recorded itself, not just an id
            // written by the test.
            QCOMPARE(readBytes(run.lockFile()), content);
        }
        QVERIFY(writeAll(run.lockFile(), content));
        QVERIFY(writeAll(run.unlockFile(), QByteArray())); // a leftover must not wake the new holder

        // Asked to close after its start, so the wait below can end. Its window line in the log is
        // the proof that it got past the guard.
        QProcess *next = run.start(m_packaged, {}, true);
        const qint64 pid = next->processId();
        QVERIFY(next->waitForFinished(60000));
        QCOMPARE(next->exitCode(), 0);
        QVERIFY2(run.line(pid, QStringLiteral("程序主窗口展示！")), qPrintable(run.messages(pid).join('\n')));
        // Read after the program has ended: the lock file stays behind with the old id, so a lock
        // naming an ended process is what a normal exit leaves.
        QCOMPARE(readBytes(run.lockFile()), QByteArray::number(pid));
        QVERIFY(!QFile::exists(run.unlockFile()));
        if (other.state() != QProcess::NotRunning) {
            other.kill();
            QVERIFY(other.waitForFinished(30000));
        }
    }

    // Both copies have to reach their window in the same data folder, and neither may leave a lock
    // or unlock file there.
    void developmentModeRunsSideBySide() {
        Case run;
        const QString program = binDir() + QStringLiteral("/molviProgram");
        QVERIFY(QFile::exists(binDir() + QStringLiteral("/.molvi-development")));
        QProcess *one = run.start(program, {});
        QProcess *two = run.start(program, {});
        QTRY_VERIFY_WITH_TIMEOUT(run.line(one->processId(), QStringLiteral("程序主窗口展示！")), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(run.line(two->processId(), QStringLiteral("程序主窗口展示！")), 60000);
        QCOMPARE(one->state(), QProcess::Running);
        QCOMPARE(two->state(), QProcess::Running);
        QVERIFY(!QFile::exists(run.lockFile()));
        QVERIFY(!QFile::exists(run.unlockFile()));
    }

    void simultaneousStartsLeaveOne() {
        Case run;
        constexpr int kStarts = 20;
        std::vector<QProcess *> processes;
        // Each one that finds no instance waits a while before it records
        // itself, so without the OS lock several would take over.
        for (int i = 0; i < kStarts; ++i)
            processes.push_back(run.start(m_packaged, {QStringLiteral("startup")}, false, 1500));
        std::vector<qint64> pids;
        for (QProcess *process : processes)
            pids.push_back(process->processId());
        // Gives indexes into processes, which also fit pids. The states change as the event loop
        // runs, which the polling check below takes care of.
        auto running = [&] {
            std::vector<size_t> out;
            for (size_t i = 0; i < processes.size(); ++i)
                if (processes[i]->state() != QProcess::NotRunning)
                    out.push_back(i);
            return out;
        };
        // Every start either ended or got past the guard to its window.
        auto settled = [&] {
            for (size_t i : running())
                if (!run.line(pids[i], QStringLiteral("程序主窗口隐藏！")))
                    return false;
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 120000);
        QCOMPARE(running().size(), size_t(1));
        // front() relies on the check above that exactly one is left.
        const size_t survivor = running().front();
        for (size_t i = 0; i < processes.size(); ++i) {
            if (i == survivor)
                continue;
            QCOMPARE(processes[i]->exitStatus(), QProcess::NormalExit);
            QCOMPARE(processes[i]->exitCode(), 0);
        }
        QCOMPARE(readBytes(run.lockFile()), QByteArray::number(pids[survivor]));
    }

    // An installer or a logout asks the running copy to end with a signal: it
    // leaves the way the tray's quit does, not killed by the signal.
    void systemRequestToEndClosesNormally_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void systemRequestToEndClosesNormally() {
        QFETCH(int, signal);
        Case run;
        QProcess *copy = run.start(m_packaged, {});
        const qint64 pid = copy->processId();
        QTRY_VERIFY_WITH_TIMEOUT(run.line(pid, QStringLiteral("程序主窗口展示！")), 60000);
        QCOMPARE(::kill(pid_t(pid), signal), 0);
        QVERIFY(copy->waitForFinished(60000));
        // Death by an unhandled signal would be reported as CrashExit, so this is what separates
        // an orderly end from being killed.
        QCOMPARE(copy->exitStatus(), QProcess::NormalExit);
        QCOMPARE(copy->exitCode(), 0);
        const QStringList lines = run.messages(pid);
        QVERIFY2(lines.size() >= 2, qPrintable(lines.join('\n')));
        // The request has to be the last message but one, directly before the exit line. For
        // SIGTERM, which is 15 on Linux, the text contains 信号15.
        QCOMPARE(lines.at(lines.size() - 2),
                 QStringLiteral("程序收到系统的退出请求（信号%1）！").arg(signal));
        QCOMPARE(lines.last(), QStringLiteral("程序已退出！"));
    }
};

// The test process itself needs no display; the programs it starts use the offscreen platform.
QTEST_GUILESS_MAIN(GuardTest)
#include "test_guard.moc"

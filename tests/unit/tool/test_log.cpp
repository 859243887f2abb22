// The logger's line format, the file size rule and whole lines from many threads.
#include "molviToolLib/log.h"

#include <QtTest>

#include <thread>
#include <vector>

using namespace molvi;

namespace {

// Writes through real Logger objects to logging.log in the home folder and checks the bytes that
// arrive there. Qt Test calls init() before each test function and data row, so a test starts
// without the file left by the one before. The tests attach the file, detach the console, log, and
// then read the file while the logger is still alive, so a line must have reached the file by the
// time the logging call returns.
QString logFile() {
    return QDir::homePath() + "/logging.log";
}

// No text mode is set, so the \r\n line ends stay visible to the tests. A file that can't be
// opened reads as empty.
QByteArray read(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The QFile destructor flushes and closes the file, so the full size is on disk before a logger
// attaches to it.
void fill(const QString &path, qint64 size) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray(size, 'o'));
}

// Captures the level, the process id and the message, in that order. The source file name is part
// of the pattern, so renaming this file means changing it here too.
const QRegularExpression kLine(QStringLiteral("^\\[(DEBUG|INFO|WARNING|ERROR) \\d{4}-\\d{2}-\\d{2} "
                                              "\\d{2}:\\d{2}:\\d{2},\\d{3} test_log\\.cpp (\\d+)\\]:(.*)$"));

} // namespace

class LogTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { QFile::remove(logFile()); }

    void format() {
        Logger logger;
        const QDateTime before = QDateTime::currentDateTime();
        QVERIFY(logger.attachFile(logFile()));
        logger.detachConsole();
        logger.debug(QStringLiteral("调试。"));
        logger.info(QStringLiteral("程序启动参数['startup']!"));
        // Quotes, braces and %s must come out unchanged, which shows that a message is not treated
        // as a format string.
        logger.warning(QStringLiteral("警告 \"quoted\" {braces} %s"));
        logger.error(QStringLiteral("错误信息：失败。"));
        const QByteArray content = read(logFile());
        QVERIFY(content.endsWith("\r\n"));
        const QStringList lines =
            QString::fromUtf8(content).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        const QStringList levels{"DEBUG", "INFO", "WARNING", "ERROR"};
        const QStringList texts{"调试。", "程序启动参数['startup']!", "警告 \"quoted\" {braces} %s",
                                "错误信息：失败。"};
        for (int i = 0; i < 4; ++i) {
            const auto match = kLine.match(lines[i]);
            QVERIFY2(match.hasMatch(), qPrintable(lines[i]));
            QCOMPARE(match.captured(1), levels[i]);
            QCOMPARE(match.captured(2), QString::number(QCoreApplication::applicationPid()));
            QCOMPARE(match.captured(3), texts[i]);
        }
        // The first space follows the level, and the stamp after it is 23 characters long: 10 for
        // the date, a space, 8 for the time, a comma and 3 for the milliseconds.
        const QDateTime stamp = QDateTime::fromString(lines[0].mid(lines[0].indexOf(' ') + 1, 23),
                                                      QStringLiteral("yyyy-MM-dd HH:mm:ss,zzz"));
        QVERIFY(stamp.isValid());
        QVERIFY(qAbs(stamp.msecsTo(before)) < 60000);
    }

    void sizeRule_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("kept");
        QTest::addRow("one byte below the limit") << Logger::kFileSizeLimit - 1 << true;
        QTest::addRow("at the limit") << Logger::kFileSizeLimit << false;
        QTest::addRow("above the limit") << Logger::kFileSizeLimit + 10 << false;
        // A size of -1 makes sizeRule() skip fill(), so the logger has to create the file itself.
        QTest::addRow("missing") << qint64(-1) << false;
    }
    void sizeRule() {
        QFETCH(qint64, size);
        QFETCH(bool, kept);
        if (size >= 0)
            fill(logFile(), size);
        Logger logger;
        QVERIFY(logger.attachFile(logFile()));
        logger.detachConsole();
        logger.info(QStringLiteral("新的一行。"));
        const QByteArray content = read(logFile());
        QVERIFY(content.endsWith("]:新的一行。\r\n"));
        // A kept file continues directly after its old bytes. Otherwise the new line must stand at
        // the very start, which shows that the old content is gone.
        if (kept)
            QVERIFY(content.startsWith(QByteArray(size, 'o') + "[INFO "));
        else
            QVERIFY(content.startsWith("[INFO "));
    }

    void twoWritersAppend() {
        // A second instance appends to the same file while the first has it open.
        Logger first;
        Logger second;
        QVERIFY(first.attachFile(logFile()));
        first.detachConsole();
        first.info(QStringLiteral("一"));
        QVERIFY(second.attachFile(logFile()));
        second.detachConsole();
        second.info(QStringLiteral("二"));
        // The first logger writes again after the second has made the file longer. Writing at its
        // own earlier position would overwrite the second line, so the text must go to the current
        // end.
        first.info(QStringLiteral("三"));
        const QStringList lines = QString::fromUtf8(read(logFile())).split("\r\n", Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QStringList messages;
        for (const QString &line : lines)
            messages << kLine.match(line).captured(3);
        QCOMPARE(messages, (QStringList{"一", "二", "三"}));
    }

    void wholeLinesFromManyThreads() {
        Logger logger;
        QVERIFY(logger.attachFile(logFile()));
        logger.detachConsole();
        constexpr int threads = 8;
        constexpr int perThread = 400;
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&logger, t] {
                // 200 characters of three UTF-8 bytes each make lines of over 600 bytes, so that
                // mixed writes would show.
                const QString filler(200, QChar(u'字'));
                for (int i = 0; i < perThread; ++i)
                    logger.info(QStringLiteral("线程%1第%2行%3。").arg(t).arg(i).arg(filler));
            });
        }
        // All workers must be joined before the file is read, and before the logger they hold by
        // reference is destroyed.
        for (auto &worker : workers)
            worker.join();
        const QStringList lines = QString::fromUtf8(read(logFile())).split("\r\n", Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), threads * perThread);
        QVector<int> next(threads, 0);
        static const QRegularExpression message(QStringLiteral("^线程(\\d+)第(\\d+)行字{200}。$"));
        for (const QString &line : lines) {
            const auto match = kLine.match(line);
            QVERIFY2(match.hasMatch(), qPrintable(line.left(120)));
            const auto body = message.match(match.captured(3));
            QVERIFY2(body.hasMatch(), qPrintable(line.left(120)));
            // Each thread's lines arrive whole and in its own order.
            const int t = body.captured(1).toInt();
            // next[t] is the line number expected from thread t: 0 at first, then 1, and so on.
            // Lines of different threads may alternate freely. With the total of 3200 checked
            // above, a lost or doubled line would be noticed.
            QCOMPARE(body.captured(2).toInt(), next[t]++);
        }
    }
};

QTEST_GUILESS_MAIN(LogTest)
#include "test_log.moc"

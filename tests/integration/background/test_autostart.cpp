// The autostart entry of the program record on the freedesktop side: the
// desktop file in $XDG_CONFIG_HOME/autostart, its log lines, and that
// desktop-file-validate accepts what is written.
#include "fixtures/log_capture.h"
#include "program/program.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using namespace molvi;

namespace {

// Switches the autostart entry of the shared program record on and off and checks the outcome in
// both the desktop file and the log. initTestCase builds the record once with an awkward install
// path; init then removes the entry and marks the log before each case. The Exec line is parsed
// back into arguments instead of being compared as text, so what counts is what a launcher would
// read. XDG_CONFIG_HOME must be set for the run, since the entry's path is built from it.
QString entryPath() {
    return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/molvi小程序.desktop");
}

QString entryText() {
    QFile file(entryPath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The Exec line's arguments as a launcher reads them: the string value's
// escapes first, then the quoting rules of the Exec key.
QStringList execArguments(const QString &entry) {
    // Without an Exec line the value stays empty and so does the returned list; with several, the
    // last one wins.
    QString value;
    for (const QString &line : entry.split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("Exec=")))
            value = line.mid(5);
    QString unescaped;
    for (int i = 0; i < value.size(); ++i) {
        // Drops the backslash and keeps the character after it, so four backslashes in the file
        // are two after this pass and one after the quoting pass.
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size())
            ++i;
        unescaped += value[i];
    }
    QStringList out;
    QString current;
    bool quoted = false;
    // Set by a quote, so that an empty pair of quotes still counts as an argument while a run of
    // blanks adds none.
    bool any = false;
    for (int i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped[i];
        if (quoted && c == QLatin1Char('\\') && i + 1 < unescaped.size()) {
            current += unescaped[++i];
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
            any = true;
        } else if (c == QLatin1Char(' ') && !quoted) {
            if (any || !current.isEmpty())
                out << current;
            current.clear();
            any = false;
        } else if (c == QLatin1Char('%') && i + 1 < unescaped.size() &&
                   unescaped[i + 1] == QLatin1Char('%')) {
            // A doubled percent sign stands for one; a single one would begin a field code.
            current += unescaped[++i];
        } else {
            current += c;
        }
    }
    if (any || !current.isEmpty())
        out << current;
    return out;
}

} // namespace

class AutostartTest : public QObject {
    Q_OBJECT

    QString m_program;
    test::LogCapture m_log;

private Q_SLOTS:
    void initTestCase() {
        // An install path with blanks and a character the Exec key must escape.
        const QString install = QDir::homePath() + QStringLiteral("/My Apps/molvi \"5\"");
        QVERIFY(QDir().mkpath(install));
        m_program = install + QStringLiteral("/molviProgram");
        program.build({m_program});
        // The cases write to the autostart folder and one clears it, so the run stops if the
        // config location lies outside the home folder.
        QVERIFY(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                    .startsWith(QDir::homePath()));
    }
    void init() {
        QFile::remove(entryPath());
        m_log.mark();
    }

    void onTwiceWritesTwice() {
        QVERIFY(!program.checkStartup());
        program.addToStartup();
        // The default argument means on, and switching on twice succeeds twice.
        program.addToStartup(true);
        QCOMPARE(m_log.lines("INFO"), (QStringList{"启动项添加成功", "启动项添加成功"}));
        QVERIFY(program.checkStartup());
        QCOMPARE(execArguments(entryText()), (QStringList{m_program, "startup"}));
    }

    void offRemovesAndOffAgainWarns() {
        program.addToStartup(true);
        m_log.mark();
        program.addToStartup(false);
        QCOMPARE(m_log.lines("INFO"), QStringList{"启动项删除成功"});
        QVERIFY(!program.checkStartup());
        QVERIFY(!QFile::exists(entryPath()));

        m_log.mark();
        program.addToStartup(false);
        const QStringList warnings = m_log.lines("WARNING");
        QCOMPARE(warnings.size(), 1);
        // The prefix has 7 characters, so a longer line means that a reason follows it.
        QVERIFY2(warnings.first().startsWith("启动项编辑失败") && warnings.first().size() > 7,
                 qPrintable(warnings.first()));
        QVERIFY(m_log.lines("INFO").isEmpty());
        QVERIFY(!QFile::exists(entryPath()));
    }

    void entryForAnOldPathCountsAsOnAndIsRewritten() {
        QVERIFY(QDir().mkpath(QFileInfo(entryPath()).absolutePath()));
        QFile old(entryPath());
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(
            "[Desktop Entry]\nType=Application\nName=molvi小程序\nExec=\"/opt/old/molviProgram\" startup\n");
        old.close();
        // An entry counts as on whatever program path it names; switching on again puts the
        // current path in.
        QVERIFY(program.checkStartup());
        program.addToStartup(true);
        QCOMPARE(execArguments(entryText()), (QStringList{m_program, "startup"}));
    }

    void theEntryValidates() {
        program.addToStartup(true);
        const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (validator.isEmpty())
            QSKIP("desktop-file-validate is not installed (package desktop-file-utils)");
        QProcess check;
        check.setProcessChannelMode(QProcess::MergedChannels);
        check.start(validator, {entryPath()});
        QVERIFY(check.waitForFinished(60000));
        const QByteArray output = check.readAll();
        // A remark printed with exit code 0 fails the case too.
        QVERIFY2(check.exitCode() == 0 && output.trimmed().isEmpty(), output.constData());
    }

    void unwritableFolderWarns() {
        // A file where the autostart folder belongs.
        const QString folder = QFileInfo(entryPath()).absolutePath();
        QDir(folder).removeRecursively();
        QFile blocker(folder);
        // A plain file in the folder's place makes the write fail even for root, whom removed
        // write permission would not stop.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        program.addToStartup(true);
        const QStringList warnings = m_log.lines("WARNING");
        QCOMPARE(warnings.size(), 1);
        QVERIFY(warnings.first().startsWith("启动项编辑失败"));
        QVERIFY(!program.checkStartup());
        QVERIFY(QFile::remove(folder));
    }
};

QTEST_GUILESS_MAIN(AutostartTest)
#include "test_autostart.moc"

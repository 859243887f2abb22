#pragma once

// Small helpers shared by the settings tests: a data folder per test, the log
// file written by the real logger, and outside edits of the settings file.

#include "molviToolLib/log.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

namespace molvi::test {

// The real logger also writes to a file in HOME, read back by the tests.
inline QString logFilePath() {
    return QDir::homePath() + QStringLiteral("/test-logging.log");
}

inline void attachTestLog() {
    QVERIFY(log.attachFile(logFilePath()));
}

// Log lines written since it was created.
class LogTail {
public:
    LogTail()
        : m_start(QFileInfo(logFilePath()).size()) {}
    QStringList lines() const {
        log.flush();
        QFile file(logFilePath());
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        file.seek(m_start);
        QStringList result =
            QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        return result;
    }
    // Lines whose message (after "]:") starts with `prefix`.
    QStringList messages(const QString &prefix) const {
        QStringList result;
        for (const QString &line : lines()) {
            const int at = line.indexOf(QStringLiteral("]:"));
            const QString message = at < 0 ? line : line.mid(at + 2);
            if (message.startsWith(prefix)) {
                result.append(message);
            }
        }
        return result;
    }

private:
    qint64 m_start;
};

inline QByteArray readBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An edit by another program: the file replaced with `bytes`. Its time is
// moved on when the clock tick has not advanced since the last write, so the
// watcher always sees a new modification time.
inline void writeOutside(const QString &path, const QByteArray &bytes) {
    const QDateTime before = QFileInfo(path).lastModified();
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
    file.close();
    QFileInfo after(path);
    if (before.isValid() && after.lastModified() <= before) {
        QFile touch(path);
        QVERIFY(touch.open(QIODevice::ReadWrite));
        QVERIFY(touch.setFileTime(before.addSecs(1), QFileDevice::FileModificationTime));
    }
}

} // namespace molvi::test

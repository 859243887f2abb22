#pragma once

// Small helpers shared by the settings tests: a data folder per test, the log
// file written by the real logger, and outside edits of the settings file.

#include "fixtures/log_capture.h"
#include "support/files.h"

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

// The real logger writes to a file in HOME, read back through LogCapture.
inline void attachTestLog() {
    LogCapture();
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

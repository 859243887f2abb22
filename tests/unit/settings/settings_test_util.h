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

#include <cstdio>

namespace molvi::test {

// The real logger writes to a file in HOME, read back through LogCapture.
inline void attachTestLog() {
    LogCapture();
}

// An edit by another program: the file replaced with `bytes`. Its time is
// moved on when the clock tick has not advanced since the last write, so the
// watcher always sees a new modification time.
// Another program's save, as editors make it: a new file renamed over the
// old one, so the watcher never sees it half written; its time is later
// than the old file's even on a coarse file-system clock.
inline void writeOutside(const QString &path, const QByteArray &bytes) {
    const QDateTime before = QFileInfo(path).lastModified();
    const QString fresh = path + QStringLiteral(".editor");
    QFile file(fresh);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
    file.close();
    if (before.isValid() && QFileInfo(fresh).lastModified() <= before) {
        QFile touch(fresh);
        QVERIFY(touch.open(QIODevice::ReadWrite));
        QVERIFY(touch.setFileTime(before.addSecs(1), QFileDevice::FileModificationTime));
    }
    QVERIFY(std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()) == 0);
}

} // namespace molvi::test

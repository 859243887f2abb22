#pragma once

// Real ZIP archives for the cases that unpack or publish packages, written
// with libzip.
#include <QByteArray>
#include <QList>
#include <QString>

#include <sys/stat.h>

namespace molvi::test {

struct ZipEntry {
    QByteArray name; // a trailing '/' makes a folder entry
    QByteArray content;
    quint32 unixMode = 0; // 0: libzip's default for a file
};

// The mode of an entry that is a Unix symbolic link (its content the target).
constexpr quint32 kZipSymlink = S_IFLNK | 0777;

// The archive's bytes; empty when libzip refused an entry.
QByteArray zipOf(const QList<ZipEntry> &entries);

// Writes the archive to `path` (folders above it made, an earlier file
// replaced); a failure fails the calling test function (QVERIFY).
void makeZip(const QString &path, const QList<ZipEntry> &entries);

} // namespace molvi::test

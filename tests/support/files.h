#pragma once

// Files in a test's temporary HOME, written and read back in one call each.
#include <QByteArray>
#include <QString>

namespace molvi::test {

// The test's HOME (tests/home.sh makes a fresh one for every test).
QString home();

// The file's bytes; empty when it cannot be read.
QByteArray readBytes(const QString &path);

// Writes `bytes` to `path`, making the folders above it; a failure fails the
// calling test function (QVERIFY).
void writeBytes(const QString &path, const QByteArray &bytes);

} // namespace molvi::test

#pragma once

// A small file system of a test's own, so a case about a full or nearly full
// disk fails within a few MiB instead of filling the shared one.
#include <QString>
#include <QTemporaryDir>

namespace molvi::test {

// A tmpfs of `bytes` mounted on a fresh folder under the test's temporary
// folder, unmounted again on destruction. It needs the private mount
// namespace tests/home.sh gives a test run as root, so a killed test takes
// its mount with it; elsewhere it stays invalid and says why (QSKIP that).
class SmallVolume {
public:
    explicit SmallVolume(qint64 bytes);
    ~SmallVolume();
    SmallVolume(const SmallVolume &) = delete;
    SmallVolume &operator=(const SmallVolume &) = delete;

    bool isValid() const { return m_mounted; }
    // The mount point.
    QString path() const { return m_folder.path(); }
    QString filePath(const QString &name) const { return m_folder.filePath(name); }
    // Why there is no volume, when !isValid().
    QString reason() const { return m_reason; }

private:
    QTemporaryDir m_folder;
    bool m_mounted = false;
    QString m_reason;
};

} // namespace molvi::test

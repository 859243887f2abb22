/*
 * Mounts a tmpfs of a given size on a temporary folder and detaches it on destruction. The
 * constructor stops at the first obstacle and records the reason, so the volume counts as valid
 * only after mount() has succeeded.
 */
#include "support/small_volume.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>

namespace molvi::test {

SmallVolume::SmallVolume(qint64 bytes) {
    if (!m_folder.isValid()) {
        m_reason = QStringLiteral("no temporary folder for the mount point: ") + m_folder.errorString();
        return;
    }
    // Outside the namespace a mount would outlive a killed test.
    if (qEnvironmentVariable("MOLVI_TEST_PRIVATE_MOUNTS") != QLatin1String("1")) {
        m_reason = QStringLiteral("no private mount namespace (run as root through tests/home.sh)");
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    if (::mount("tmpfs", QFile::encodeName(m_folder.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) != 0) {
        m_reason = QStringLiteral("cannot mount a tmpfs: ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    m_mounted = true;
}

// This body runs before m_folder is destroyed, so the mount is gone when the folder is removed.
// MNT_DETACH also works while a file is still open.
SmallVolume::~SmallVolume() {
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder.path()).constData(), MNT_DETACH);
}

} // namespace molvi::test

// The single-instance guard and the autostart entry of the program record.
#include "program/program.h"

#include "molviToolLib/log.h"
#include "molvi_config.h"
#include "platform/platform.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

namespace molvi {

namespace {

// Long enough for any instance to read and write two small files, short
// enough that a hung holder does not keep the program from starting at all.
constexpr int kLockTimeoutMs = 10000;

// The recorded id: decimal digits only, white space around them ignored.
std::optional<long long> recordedId(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString text = QString::fromUtf8(file.readAll()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    const long long id = text.toLongLong(&ok);
    return ok ? std::optional<long long>(id) : std::nullopt;
}

// Another process whose executable carries the program's own file name.
bool isOtherInstance(long long id) {
    if (id == program.PROGRAM_PID)
        return false; // an id recorded by an earlier holder and now ours
    const auto executable = platform::processExecutable(id);
    if (!executable)
        return false;
    const QString path = QString::fromStdString(*executable);
#ifdef _WIN32
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
#else
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
#endif
    return path.mid(cut + 1) == Program::programFileName();
}

bool writeWhole(const QString &path, const QByteArray &data) {
    // Written in place: the OS lock belongs to this very file.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size()) {
        log.warning(QStringLiteral("文件%1写入失败，错误信息：%2。").arg(path, file.errorString()));
        return false;
    }
    platform::makeOwnerOnly(path.toStdString());
    return true;
}

} // namespace

QString Program::programFileName() {
#ifdef _WIN32
    return QStringLiteral("molviProgram.exe");
#else
    return QStringLiteral("molviProgram");
#endif
}

void Program::detectRepeatRun() {
    if (!isExe())
        return;

    std::intptr_t lock = -1;
    const platform::Status locked = platform::lockFile(LOCK_FILE_PATH.toStdString(), kLockTimeoutMs, lock);
    if (!locked)
        log.warning(
            QStringLiteral("单实例锁获取失败，错误信息：%1。").arg(QString::fromStdString(locked.error)));

    const std::optional<long long> id = recordedId(LOCK_FILE_PATH);
    if (id && isOtherInstance(*id)) {
        writeWhole(UNLOCK_FILE_PATH, QByteArray());
        platform::unlockFile(lock);
        close();
    }

#if MOLVI_TEST_HOOKS
    // Test builds only: widens the moment between the check and the write.
    if (const int delay = qEnvironmentVariableIntValue("MOLVI_GUARD_TAKEOVER_DELAY_MS"); delay > 0)
        QThread::msleep(static_cast<unsigned long>(std::min(delay, 10000)));
#endif
    if (QFileInfo::exists(UNLOCK_FILE_PATH) && !QFile::remove(UNLOCK_FILE_PATH))
        log.warning(QStringLiteral("文件%1删除失败。").arg(UNLOCK_FILE_PATH));
    writeWhole(LOCK_FILE_PATH, QByteArray::number(PROGRAM_PID));
    platform::unlockFile(lock);
}

void Program::addToStartup(bool mode) const {
    // The absolute program file: a relative start path would not lead back here at logon.
    const platform::Status status =
        mode ? platform::addAutostart(NAME.toStdString(), m_programFile.toStdString(), "startup")
             : platform::removeAutostart(NAME.toStdString());
    if (!status)
        log.warning(QStringLiteral("启动项编辑失败%1").arg(QString::fromStdString(status.error)));
    else
        log.info(mode ? QStringLiteral("启动项添加成功") : QStringLiteral("启动项删除成功"));
}

bool Program::checkStartup() const {
    return platform::hasAutostart(NAME.toStdString());
}

} // namespace molvi

#include "program/program.h"

#include "molviToolLib/log.h"
#include "molviToolLib/molviToolLib.h"
#include "molvi_config.h"
#include "platform/platform.h"
#include "program/setting.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <mutex>
#include <vector>

namespace molvi {

Program program;

namespace {

// Joins with the native separator without normalising, so "../addon" stays visible.
QString join(const QString &base, const QString &name) {
    const QChar sep = path::separator(nativePathStyle());
    if (base.isEmpty())
        return name;
    if (base.endsWith(sep) || base.endsWith(QLatin1Char('/')))
        return base + name;
    return base + sep + name;
}

std::mutex &endHooksMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<std::function<void()>> &endHooks() {
    static std::vector<std::function<void()>> hooks;
    return hooks;
}

[[noreturn]] void endProcess() {
    // The process ends without unwinding: nothing else would run them.
    std::vector<std::function<void()>> hooks;
    {
        std::lock_guard lock(endHooksMutex());
        hooks = endHooks();
    }
    for (const auto &hook : hooks)
        hook();
    // The watcher writes the settings; what was saved reaches the file first.
    setting.flush();
    log.flush();
    platform::endProcess(0);
}

} // namespace

void removeStaleTemporaries(const QString &folder, const QString &name) {
    // A save takes milliseconds; one a minute old belongs to no running process.
    constexpr qint64 kStaleSeconds = 60;
    const QRegularExpression pattern(
        QStringLiteral("^%1\\.[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(name)));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QFileInfoList entries = QDir(folder).entryInfoList({name + QStringLiteral(".??????")},
                                                             QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        if (!pattern.match(entry.fileName()).hasMatch() || entry.isSymLink() ||
            entry.lastModified().toUTC().secsTo(now) < kStaleSeconds)
            continue;
        if (QFile::remove(entry.filePath()))
            log.info(QStringLiteral("已删除上次运行遗留的临时文件%1。").arg(entry.filePath()));
    }
}

Program::~Program() {
    // `program`'s pool runs the settings watcher until the process ends.
    if (this != &program)
        delete THREAD_POOL;
}

QString Program::serverBase() {
    QString base = qEnvironmentVariable("MOLVI_SERVER_URL");
    if (base.isEmpty())
        base = QString::fromUtf8(MOLVI_SERVER_BASE);
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base;
}

void Program::build(const QStringList &commandLine) {
    NAME = QStringLiteral("molvi小程序");
    VERSION = QString::fromUtf8(MOLVI_VERSION);
    TITLE = NAME + QLatin1Char(' ') + VERSION;
    URL = QString::fromUtf8(MOLVI_WEB_URL);
    LICENSE = QStringLiteral("GPLv3");
    const QString base = serverBase();
    UPDATE_URL = base + QStringLiteral("Code/program/index.json");
    UPDATE_INSTALLER_URL = base + QStringLiteral("Code/program/molviProgram_setup.exe");
    ADDON_URL = base + QStringLiteral("Code/addon/addon.json");
    UNINSTALL_FILE = QStringLiteral("unins000.exe");
    AUTHOR_NAME = QString::fromUtf8(MOLVI_AUTHOR_NAME);
    AUTHOR_URL = QString::fromUtf8(MOLVI_AUTHOR_URL);
    GITHUB_URL = QString::fromUtf8(MOLVI_GITHUB_URL);
    PACKAGE_SIZE_LIMIT = MOLVI_PACKAGE_SIZE_LIMIT;

    MAIN_FILE_PATH = commandLine.value(0);
    // Started through PATH the first argument is a bare name; the install
    // folder is then only known from the running executable itself.
    if (!MAIN_FILE_PATH.contains(QLatin1Char('/')) && !MAIN_FILE_PATH.contains(QLatin1Char('\\'))) {
        if (auto self = platform::processExecutable(platform::currentProcessId()))
            MAIN_FILE_PATH = QString::fromStdString(*self);
    }
    MAIN_FILE_NAME = File::splitPath(MAIN_FILE_PATH, 0).value_or(QString());
    // Resolved against the start folder now: the constructor leaves it below,
    // and paths derived from a relative install folder would then point elsewhere.
    m_programFile = QDir::toNativeSeparators(QFileInfo(MAIN_FILE_PATH).absoluteFilePath());
    INSTALL_PATH = File::splitPath(MAIN_FILE_PATH, 3).value_or(QString());
    if (!path::isAbsolute(INSTALL_PATH, nativePathStyle()))
        INSTALL_PATH = File::splitPath(m_programFile, 3).value_or(QString());
    SOURCE_PATH = join(QStringLiteral("source"), QStringLiteral("img"));
    PROGRAM_PID = platform::currentProcessId();
    DATA_PATH = join(Info::USER_PATH(), QStringLiteral("molvi"));
    SETTING_FILE_PATH = join(DATA_PATH, QStringLiteral("settings.json"));
    LOGGING_FILE_PATH = join(DATA_PATH, QStringLiteral("logging.log"));
    ADDON_PATH = join(DATA_PATH, QStringLiteral("addon"));
    LOCK_FILE_PATH = join(DATA_PATH, QStringLiteral("molvi.lock"));
    UNLOCK_FILE_PATH = join(DATA_PATH, QStringLiteral("molvi.unlock"));
    STARTUP_ARGUMENT = commandLine.mid(1);
    if (!THREAD_POOL) {
        THREAD_POOL = new QThreadPool();
        THREAD_POOL->setMaxThreadCount(std::min(32, QThread::idealThreadCount() + 4));
    }

#ifdef _WIN32
    m_packaged = MAIN_FILE_NAME.contains(QStringLiteral(".exe"));
#else
    m_packaged = !QFileInfo::exists(join(INSTALL_PATH, QString::fromLatin1(DEVELOPMENT_MARKER)));
#endif

    // 1. the data folder (one level; the home folder exists), the user's
    // alone whatever the umask: modules are loaded from below it
    if (!QFileInfo::exists(DATA_PATH) && !QDir().mkdir(DATA_PATH))
        log.error(QStringLiteral("数据文件夹%1创建失败！").arg(DATA_PATH));
    for (const QString &folder : {DATA_PATH, join(DATA_PATH, QStringLiteral("cache"))})
        if (QFileInfo(folder).isDir())
            platform::makeOwnerOnly(folder.toStdString());
    removeStaleTemporaries(DATA_PATH, QStringLiteral("settings.json"));
    // 2. relative resource paths resolve against the install folder
    if (!QDir::setCurrent(INSTALL_PATH))
        log.warning(QStringLiteral("无法进入安装文件夹%1。").arg(INSTALL_PATH));
    // 3. the taskbar identity; its result does not matter
    platform::setAppIdentity(NAME.toStdString());
    // 4. development mode keeps add-ons beside the program's folder
    if (!m_packaged)
        ADDON_PATH = join(INSTALL_PATH, QStringLiteral("../addon"));
    // 5. the add-on host looks modules up in ADDON_PATH (and the install folder)
    // Modules an update had to move aside while they were loaded are free now.
    platform::removeSetAside(ADDON_PATH.toStdString());
    if (QFileInfo(ADDON_PATH).isDir())
        platform::makeOwnerOnly(ADDON_PATH.toStdString());
}

QString Program::ICON() const {
    return source(QStringLiteral("program.png"));
}

bool Program::isStartup() const {
    return STARTUP_ARGUMENT.contains(QStringLiteral("startup"));
}

bool Program::isExe() const {
    return m_packaged;
}

QString Program::source(const QString &name) const {
    return join(SOURCE_PATH, name);
}

QString Program::cache(const QString &name) const {
    return join(join(DATA_PATH, QStringLiteral("cache")), name);
}

void Program::atEnd(std::function<void()> hook) {
    std::lock_guard lock(endHooksMutex());
    endHooks().push_back(std::move(hook));
}

void Program::close() {
    log.info(QStringLiteral("程序已退出！"));
    endProcess();
}

void Program::restart() {
    const auto started = platform::startDetached(m_programFile.toStdString());
    if (!started)
        log.warning(
            QStringLiteral("程序重启失败，错误信息：%1。").arg(QString::fromStdString(started.error)));
    log.info(QStringLiteral("程序正在重启中！"));
    endProcess();
}

} // namespace molvi

#include "program/setting.h"

#include "molviToolLib/error.h"
#include "molviToolLib/log.h"
#include "molviToolLib/molviToolLib.h"
#include "molviToolLib/pool.h"
#include "program/program.h"

#include <QFile>
#include <QThreadPool>

#include <chrono>
#include <system_error>

namespace molvi {

SettingFunctions &setting = *new SettingFunctions;

namespace {

std::filesystem::path nativePath(const QString &path) {
#ifdef _WIN32
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// The file's modification time; throws molvi::Error when it cannot be taken.
SettingFunctions::FileTime modificationTime(const QString &path) {
    std::error_code error;
    const auto time = std::filesystem::last_write_time(nativePath(path), error);
    if (error) {
        throw Error(QStringLiteral("无法读取文件%1的修改时间：%2")
                        .arg(path, QString::fromLocal8Bit(error.message().c_str())));
    }
    return time;
}

Json readTable(const QString &path) {
    Json table = json::readFile(path);
    if (!table.is_object()) {
        throw Error(QStringLiteral("设置文件的内容不是JSON对象"));
    }
    return table;
}

Json defaultTable(const QString &downloadPath) {
    Json table = Json::object();
    table["theme"] = "Theme.AUTO";
    table["themeColor"] = "#0078D4";
    table["autoHide"] = true;
    table["downloadPath"] = json::toStd(downloadPath);
    table["showWindow"] = false;
    table["micaEffect"] = true;
    table["showTray"] = true;
    table["hideWhenClose"] = true;
    return table;
}

Error missingKey(const std::string &key) {
    return Error(QStringLiteral("设置项%1没有已注册的默认值").arg(json::toQString(key)));
}

} // namespace

SettingFunctions::SettingFunctions() = default;

SettingFunctions::~SettingFunctions() {
    std::unique_lock lock(m_stopMutex);
    m_stop = true;
    m_stopWake.notify_all();
    m_watcherDone.wait(lock, [this] { return !m_watcherRunning; });
}

void SettingFunctions::build(const QString &filePath, const QString &downloadPath) {
    std::lock_guard lock(m_mutex);
    m_path = filePath;
    m_default = defaultTable(downloadPath);
    if (!QFile::exists(m_path)) {
        m_current = m_default;
        writeLocked();
    }
    try {
        m_current = readTable(m_path);
    } catch (const std::exception &e) {
        m_current = m_default;
        m_errorState = true;
        log.error(QStringLiteral("设置文件数据错误，已自动恢复至默认选项，错误信息：%1！")
                      .arg(QString::fromUtf8(e.what())));
    }
}

void SettingFunctions::build() {
    QString downloadPath;
    try {
        downloadPath = f.DOWNLOAD_PATH();
    } catch (const std::exception &e) {
        // Start-up must go on; the home folder's Downloads is the usual place.
        downloadPath = f.joinPath(f.USER_PATH(), QStringLiteral("Downloads"));
        log.warning(QStringLiteral("无法获取下载文件夹，已使用%1，错误信息：%2！")
                        .arg(downloadPath, QString::fromUtf8(e.what())));
    }
    build(program.SETTING_FILE_PATH, downloadPath);
    startWatcher(*program.THREAD_POOL);
}

void SettingFunctions::startWatcher(QThreadPool &pool) {
    {
        std::lock_guard lock(m_stopMutex);
        if (m_watcherRunning || m_stop) {
            return;
        }
        m_watcherRunning = true;
    }
    runOnPool(&pool, [this] { checkFileChange(); });
}

Json SettingFunctions::DEFAULT_SETTING() const {
    std::lock_guard lock(m_mutex);
    return m_default;
}

Json SettingFunctions::last_setting() const {
    std::lock_guard lock(m_mutex);
    return m_current;
}

std::optional<SettingFunctions::FileTime> SettingFunctions::last_timestamp() const {
    std::lock_guard lock(m_mutex);
    return m_timestamp;
}

bool SettingFunctions::errorState() const {
    std::lock_guard lock(m_mutex);
    return m_errorState;
}

Json SettingFunctions::read(const QString &name) const {
    const std::string key = json::toStd(name);
    std::lock_guard lock(m_mutex);
    const auto fallback = m_default.find(key);
    if (fallback == m_default.end()) {
        throw missingKey(key);
    }
    const auto current = m_current.find(key);
    return current != m_current.end() ? *current : *fallback;
}

bool SettingFunctions::writeLocked() {
    try {
        json::writeFile(m_path, m_current, json::kCrLf);
    } catch (const std::exception &e) {
        log.error(
            QStringLiteral("设置文件%1保存失败，错误信息：%2！").arg(m_path, QString::fromUtf8(e.what())));
        return false;
    }
    // Our own write must not look like an outside edit to the watcher.
    try {
        m_timestamp = modificationTime(m_path);
    } catch (const std::exception &) {
    }
    return true;
}

void SettingFunctions::saveLocked(const std::string &key, const Json &data) {
    log.debug(QStringLiteral("保存设置%1：%2").arg(json::toQString(key), json::valueText(data)));
    m_current[key] = data;
    writeLocked();
}

void SettingFunctions::save(const QString &name, const Json &data) {
    std::lock_guard lock(m_mutex);
    saveLocked(json::toStd(name), data);
}

void SettingFunctions::reset(const QString &name) {
    if (!name.isEmpty()) {
        const std::string key = json::toStd(name);
        {
            std::lock_guard lock(m_mutex);
            const auto fallback = m_default.find(key);
            if (fallback == m_default.end()) {
                throw missingKey(key);
            }
            saveLocked(key, Json(*fallback));
        }
        changeEvent(name);
        return;
    }

    log.info(QStringLiteral("开始重置程序设置！"));
    QStringList changed;
    {
        std::lock_guard lock(m_mutex);
        changed = json::changedNames(m_default, m_current);
        m_current = m_default;
        writeLocked();
    }
    for (const QString &each : changed) {
        changeEvent(each);
    }
    log.info(QStringLiteral("程序设置重置完成！"));
}

void SettingFunctions::add(const QString &name, const Json &data) {
    const std::string key = json::toStd(name);
    std::lock_guard lock(m_mutex);
    m_default[key] = data;
    if (!m_current.contains(key)) {
        saveLocked(key, data);
    }
}

void SettingFunctions::adds(const Json &data) {
    if (!data.is_object()) {
        return;
    }
    for (auto it = data.begin(); it != data.end(); ++it) {
        add(json::toQString(it.key()), it.value());
    }
}

void SettingFunctions::changeEvent(const QString &name) {
    log.info(QStringLiteral("设置项%1发生更改，已同步！").arg(name));
    Q_EMIT changeSignal(name);
}

void SettingFunctions::checkFileChangeOnce() {
    QStringList changed;
    {
        std::lock_guard lock(m_mutex);
        try {
            const FileTime time = modificationTime(m_path);
            if (m_timestamp && *m_timestamp == time) {
                return;
            }
            // Moved before the parse, so one bad edit is reported once.
            m_timestamp = time;
            // Read and replaced under the lock, so a concurrent save is never undone.
            Json table = readTable(m_path);
            changed = json::changedNames(table, m_current);
            m_current = std::move(table);
        } catch (const std::exception &e) {
            // Still under the lock: a save that mends the file comes after
            // this report, never before it.
            log.error(
                QStringLiteral("设置文件数据数据错误，错误信息：%1！").arg(QString::fromUtf8(e.what())));
            return;
        }
    }
    for (const QString &name : changed) {
        changeEvent(name);
    }
}

void SettingFunctions::checkFileChange() {
    {
        std::lock_guard lock(m_mutex);
        try {
            m_timestamp = modificationTime(m_path);
        } catch (const std::exception &) {
            // Reported by the first pass.
        }
    }
    std::unique_lock stopLock(m_stopMutex);
    while (!m_stopWake.wait_for(stopLock, std::chrono::milliseconds(500), [this] { return m_stop; })) {
        stopLock.unlock();
        checkFileChangeOnce();
        stopLock.lock();
    }
    m_watcherRunning = false;
    m_watcherDone.notify_all();
}

} // namespace molvi

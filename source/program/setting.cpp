#include "program/setting.h"

#include "molviToolLib/error.h"
#include "molviToolLib/log.h"
#include "molviToolLib/molviToolLib.h"
#include "molviToolLib/pool.h"
#include "platform/platform.h"
#include "program/program.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QThreadPool>
#include <QTimer>

#include <condition_variable>
#include <mutex>
#include <system_error>

namespace molvi {

SettingFunctions &setting = *new SettingFunctions;

namespace {

// The wide form keeps characters outside the local code page on Windows; elsewhere encodeName
// gives the bytes Qt itself uses for file names.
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

// The file's size, or -1 when it cannot be taken.
qint64 fileSize(const QString &path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(nativePath(path), error);
    return error ? -1 : static_cast<qint64>(size);
}

Json readTable(const QString &path) {
    Json table = json::readFile(path);
    // Valid JSON such as an array or a number is refused too, since the tables are searched by
    // key.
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

struct SettingFunctions::Private {
    mutable std::mutex mutex;
    Json defaults = Json::object();
    Json current = Json::object();
    std::optional<FileTime> timestamp;
    // The size seen with it: a file rewritten in place within one tick of
    // the file system's clock keeps its time but seldom its size.
    qint64 size = -1;
    bool errorState = false;
    QString path;

    // The watcher's side, under the same lock. `io` is the object on the
    // watcher's thread that takes write requests; set while its loop runs.
    QObject *io = nullptr;
    QEventLoop *loop = nullptr;
    bool writeQueued = false;
    quint64 saved = 0;   // saves so far
    quint64 written = 0; // of those, the ones on disk (or failed and logged)
    std::condition_variable writtenWake;

    // The last look's failure, reported once until a look succeeds.
    QString lookFailure;

    bool stop = false;
    bool watcherRunning = false;
    std::condition_variable watcherDone;

    // Writes `table` to the file; returns false after logging. Sets the
    // time seen, so our own write does not look like an outside edit.
    bool write(const Json &table, const QString &file, std::unique_lock<std::mutex> *relock) {
        bool ok = true;
        try {
            json::writeFile(file, table, json::kCrLf);
            platform::makeOwnerOnly(file.toStdString());
        } catch (const std::exception &e) {
            log.error(
                QStringLiteral("设置文件%1保存失败，错误信息：%2！").arg(file, QString::fromUtf8(e.what())));
            ok = false;
        }
        if (relock)
            relock->lock();
        if (ok) {
            try {
                timestamp = modificationTime(file);
                size = fileSize(file);
            } catch (const std::exception &) {
            }
        }
        return ok;
    }
};

SettingFunctions::SettingFunctions()
    : d(std::make_unique<Private>()) {}

SettingFunctions::~SettingFunctions() {
    std::unique_lock lock(d->mutex);
    d->stop = true;
    if (d->loop)
        QMetaObject::invokeMethod(d->loop, &QEventLoop::quit, Qt::QueuedConnection);
    d->watcherDone.wait(lock, [this] { return !d->watcherRunning; });
}

QString SettingFunctions::filePath() const {
    std::lock_guard lock(d->mutex);
    return d->path;
}

void SettingFunctions::build(const QString &filePath, const QString &downloadPath) {
    std::lock_guard lock(d->mutex);
    d->path = filePath;
    d->defaults = defaultTable(downloadPath);
    if (!QFile::exists(d->path)) {
        d->current = d->defaults;
        d->write(d->current, d->path, nullptr);
    }
    try {
        d->current = readTable(d->path);
    } catch (const std::exception &e) {
        d->current = d->defaults;
        d->errorState = true;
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

namespace {

// Stores whose watcher was asked for before the application existed: the
// watcher's event loop must not start while the application is being built.
std::mutex g_deferredMutex;
QList<QPair<SettingFunctions *, QThreadPool *>> g_deferred;

void startDeferredWatchers() {
    // Called from the application's constructor: the watchers start once it
    // is complete, from its event loop.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            QList<QPair<SettingFunctions *, QThreadPool *>> waiting;
            {
                std::lock_guard lock(g_deferredMutex);
                waiting.swap(g_deferred);
            }
            for (const auto &[store, pool] : waiting)
                store->startWatcher(*pool);
        },
        Qt::QueuedConnection);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startDeferredWatchers)

void SettingFunctions::startWatcher(QThreadPool &pool) {
    if (!QCoreApplication::instance()) {
        std::lock_guard lock(g_deferredMutex);
        g_deferred.append({this, &pool});
        return;
    }
    {
        std::lock_guard lock(d->mutex);
        if (d->watcherRunning || d->stop)
            return;
        d->watcherRunning = true;
    }
    runOnPool(&pool, [this] { runWatcher(); });
}

void SettingFunctions::flush() {
    std::unique_lock lock(d->mutex);
    d->writtenWake.wait(lock, [this] { return d->written == d->saved || !d->io; });
}

Json SettingFunctions::DEFAULT_SETTING() const {
    std::lock_guard lock(d->mutex);
    return d->defaults;
}

Json SettingFunctions::last_setting() const {
    std::lock_guard lock(d->mutex);
    return d->current;
}

std::optional<SettingFunctions::FileTime> SettingFunctions::last_timestamp() const {
    std::lock_guard lock(d->mutex);
    return d->timestamp;
}

bool SettingFunctions::errorState() const {
    std::lock_guard lock(d->mutex);
    return d->errorState;
}

Json SettingFunctions::read(const QString &name) const {
    const std::string key = json::toStd(name);
    std::lock_guard lock(d->mutex);
    const auto fallback = d->defaults.find(key);
    if (fallback == d->defaults.end()) {
        throw missingKey(key);
    }
    const auto current = d->current.find(key);
    return current != d->current.end() ? *current : *fallback;
}

void SettingFunctions::requestWriteLocked() {
    ++d->saved;
    if (!d->io) {
        // No watcher (yet): at once, on the caller's thread.
        d->write(d->current, d->path, nullptr);
        d->written = d->saved;
        return;
    }
    if (d->writeQueued)
        return; // the queued write takes this save too
    d->writeQueued = true;
    QMetaObject::invokeMethod(
        d->io, [this] { writeNow(); }, Qt::QueuedConnection);
}

void SettingFunctions::writeNow() {
    std::unique_lock lock(d->mutex);
    d->writeQueued = false;
    const Json table = d->current;
    const QString file = d->path;
    const quint64 upTo = d->saved;
    // Only this thread writes once the watcher runs, and it also makes the
    // watcher's looks, so the file and the time seen cannot cross.
    lock.unlock();
    d->write(table, file, &lock);
    d->written = std::max(d->written, upTo);
    d->writtenWake.notify_all();
}

void SettingFunctions::save(const QString &name, const Json &data) {
    const std::string key = json::toStd(name);
    std::lock_guard lock(d->mutex);
    log.debug(QStringLiteral("保存设置%1：%2").arg(name, json::valueText(data)));
    d->current[key] = data;
    requestWriteLocked();
}

void SettingFunctions::reset(const QString &name) {
    if (!name.isEmpty()) {
        const std::string key = json::toStd(name);
        {
            std::lock_guard lock(d->mutex);
            const auto fallback = d->defaults.find(key);
            if (fallback == d->defaults.end()) {
                throw missingKey(key);
            }
            log.debug(QStringLiteral("保存设置%1：%2").arg(name, json::valueText(*fallback)));
            d->current[key] = *fallback;
            requestWriteLocked();
        }
        changeEvent(name);
        return;
    }

    log.info(QStringLiteral("开始重置程序设置！"));
    QStringList changed;
    {
        std::lock_guard lock(d->mutex);
        changed = json::changedNames(d->defaults, d->current);
        d->current = d->defaults;
        requestWriteLocked();
    }
    for (const QString &each : changed) {
        changeEvent(each);
    }
    log.info(QStringLiteral("程序设置重置完成！"));
}

void SettingFunctions::add(const QString &name, const Json &data) {
    const std::string key = json::toStd(name);
    std::lock_guard lock(d->mutex);
    d->defaults[key] = data;
    if (!d->current.contains(key)) {
        log.debug(QStringLiteral("保存设置%1：%2").arg(name, json::valueText(data)));
        d->current[key] = data;
        requestWriteLocked();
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
        std::lock_guard lock(d->mutex);
        try {
            const FileTime time = modificationTime(d->path);
            const qint64 size = fileSize(d->path);
            if (d->timestamp && *d->timestamp == time && d->size == size) {
                return;
            }
            // Moved before the parse, so one bad edit is reported once.
            d->timestamp = time;
            d->size = size;
            // Read and replaced under the lock, so a concurrent save is never undone.
            Json table = readTable(d->path);
            changed = json::changedNames(table, d->current);
            d->current = std::move(table);
            d->lookFailure.clear();
        } catch (const std::exception &e) {
            // Still under the lock: a save that mends the file comes after
            // this report, never before it. A file that stays missing is
            // reported once, not at every notice.
            const QString failure = QString::fromUtf8(e.what());
            if (failure != d->lookFailure)
                log.error(QStringLiteral("设置文件数据数据错误，错误信息：%1！").arg(failure));
            d->lookFailure = failure;
            return;
        }
    }
    for (const QString &name : changed) {
        changeEvent(name);
    }
}

void SettingFunctions::runWatcher() {
    QEventLoop loop;
    QObject io;
    QFileSystemWatcher watcher;
    QTimer poll;
    poll.setInterval(500);
    // A writer that truncates and then writes sends several notices; the
    // look waits until they have been quiet for a moment.
    QTimer settle;
    settle.setSingleShot(true);
    settle.setInterval(30);
    QString file;
    {
        std::lock_guard lock(d->mutex);
        file = d->path;
        try {
            d->timestamp = modificationTime(d->path);
            d->size = fileSize(d->path);
        } catch (const std::exception &) {
            // Reported by the first look.
        }
    }
    const QString folder = QFileInfo(file).absolutePath();
    // An editor that saves by renaming a new file over the old one ends the
    // file's own watch; the folder's catches that, and the file is watched anew.
    auto arm = [&] {
        if (!watcher.directories().contains(folder))
            watcher.addPath(folder);
        if (!watcher.files().contains(file) && QFileInfo::exists(file))
            watcher.addPath(file);
        const bool notified = watcher.directories().contains(folder);
        if (!notified && !poll.isActive()) {
            log.warning(QStringLiteral("无法监视设置文件夹%1，改为每0.5秒检查一次设置文件！").arg(folder));
            poll.start();
        } else if (notified && poll.isActive()) {
            poll.stop();
        }
    };
    auto look = [&] {
        checkFileChangeOnce();
        arm();
    };
    QObject::connect(&watcher, &QFileSystemWatcher::fileChanged, &settle, qOverload<>(&QTimer::start));
    QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &settle, qOverload<>(&QTimer::start));
    QObject::connect(&settle, &QTimer::timeout, &io, look);
    QObject::connect(&poll, &QTimer::timeout, &io, look);
    arm();
    {
        std::lock_guard lock(d->mutex);
        if (!d->stop) {
            d->io = &io;
            d->loop = &loop;
        }
    }
    // A change between the first time taken and the watch set up.
    checkFileChangeOnce();
    bool run = false;
    {
        std::lock_guard lock(d->mutex);
        run = d->loop == &loop;
    }
    if (run)
        loop.exec();
    std::unique_lock lock(d->mutex);
    d->io = nullptr;
    d->loop = nullptr;
    // Saves that came after the last write: at once, from here on.
    if (d->written != d->saved) {
        const Json table = d->current;
        const QString path = d->path;
        lock.unlock();
        d->write(table, path, &lock);
        d->written = d->saved;
    }
    d->writeQueued = false;
    d->writtenWake.notify_all();
    d->watcherRunning = false;
    d->watcherDone.notify_all();
}

} // namespace molvi

#pragma once

#include "host/export.h"

#include "molviToolLib/json.h"

#include <QObject>
#include <QString>

#include <filesystem>
#include <memory>
#include <optional>

class QThreadPool;

namespace molvi {

// The settings store: every setting with its default, written through to one
// JSON file at once, and re-read when that file changes on disk.
//
// All tables live under one lock; any thread may call read and save. Once the
// watcher runs, the file is written on the watcher's thread, in the order of
// the saves (a burst of saves is one write), so a caller never waits for the
// disk; before that, at once. Change notifications (changeSignal) may be
// raised on the watcher's thread; the subscribers connected through
// signalConnect run on the thread the store lives in (the GUI thread), queued
// and in the order raised.
class MOLVI_HOST_EXPORT SettingFunctions : public QObject {
    Q_OBJECT
public:
    using FileTime = std::filesystem::file_time_type;

    SettingFunctions();
    // Stops this store's watcher and waits for it. For stores built by tests:
    // the program's own store is never destroyed.
    ~SettingFunctions() override;

    // Start-up: reads `filePath`, creating it with the defaults when missing;
    // a bad file leaves the defaults in use and sets errorState. `downloadPath`
    // is the default of "downloadPath". Call once, before startWatcher.
    void build(const QString &filePath, const QString &downloadPath);
    // The program's store: build(program.SETTING_FILE_PATH, f.DOWNLOAD_PATH),
    // then the watcher on program.THREAD_POOL.
    void build();
    // Runs the watcher on one worker of `pool` for the store's lifetime (asked
    // before the application exists, from the application's event loop): it
    // waits for the system's notice of a change to the file or its folder
    // (every 0.5 s a look instead where the system gives none), reloads the
    // file when its time has changed, and makes the store's writes.
    void startWatcher(QThreadPool &pool);
    // Returns once every save made so far is on disk (or has failed and was logged).
    void flush();

    // The registered defaults, the current table, and the file time last seen.
    Json DEFAULT_SETTING() const;
    Json last_setting() const;
    std::optional<FileTime> last_timestamp() const;
    // True when the first read at start-up failed; never cleared.
    bool errorState() const;
    QString filePath() const;

    // The current value of `name`, or its default. Throws molvi::Error naming
    // `name` when it has no registered default.
    Json read(const QString &name) const;
    // Sets `name` and rewrites the file; raises no notification. A file that
    // cannot be written is logged and the value is kept in memory. Values are
    // Json: booleans, numbers and std::string convert by themselves, a QString
    // through json::toStd (and back through json::toQString).
    void save(const QString &name, const Json &data);
    // Restores `name` to its default and notifies (throws like read for a name
    // without default), or with an empty name restores every setting.
    void reset(const QString &name = QString());
    // Registers `data` as the default of `name`; saves it when the table lacks `name`.
    void add(const QString &name, const Json &data);
    // add for each member of the object `data`, in its order.
    void adds(const Json &data);
    // Logs the change and emits changeSignal(name).
    void changeEvent(const QString &name);

    // Connects `func(const QString &name)` to changeSignal. Calls raised on
    // another thread reach it queued on this store's thread; `context` (when
    // given) ends the connection when it is destroyed.
    template <typename Func> QMetaObject::Connection signalConnect(Func func) {
        return connect(this, &SettingFunctions::changeSignal, this, std::move(func));
    }
    template <typename Func> QMetaObject::Connection signalConnect(const QObject *context, Func func) {
        return connect(this, &SettingFunctions::changeSignal, context, std::move(func));
    }

Q_SIGNALS:
    void changeSignal(const QString &name);

private:
    struct Private;
    // The watcher started by startWatcher; runs until the store is destroyed.
    void runWatcher();
    // One look at the file: reloads it when its time has changed.
    void checkFileChangeOnce();
    // Expects the lock held: the file is to be written anew.
    void requestWriteLocked();
    // On the watcher's thread: writes the table as it is now.
    void writeNow();

    std::unique_ptr<Private> d;
};

} // namespace molvi

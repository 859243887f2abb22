#pragma once

// The add-on host of the main window. Not part of the SDK: add-ons reach the
// host through the window's add-on operations.
#include "molviToolLib/json.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

namespace molvi {

class AddonInterface;
class BasicPage;
class Window;

// What the host knows of one add-on id in this run.
struct AddonRecord {
    enum class State { Loaded, Failed, Removed };
    State state = State::Failed;
    // Why the last load failed; empty unless the state is Failed.
    QString reason;
    // The module, once loaded; it stays loaded after removal and failures.
    AddonInterface *module = nullptr;
};

// Installs, loads, updates and removes add-ons for one window and keeps a
// record per id. Everything but the download task runs on the GUI thread.
class AddonHost : public QObject {
public:
    explicit AddonHost(Window &window);

    // Add-ons loaded in this run and not removed since, by id, and their pages
    // (a page entry reads empty once the page is gone).
    QMap<QString, AddonInterface *> ADDON_OBJECT;
    QMap<QString, QPointer<BasicPage>> ADDON_MAINPAGE;

    // Folders in which the module <id>/<id>.so (.dll on Windows) is looked
    // up, in order: the add-on folder, then the program's own folder.
    QStringList moduleSearchPath() const;
    // The module file of add-on `id` in the first folder that has one.
    std::optional<QString> findModule(const QString &id) const;

    // The record of `id`, or nothing when the id was never seen in this run.
    std::optional<AddonRecord> record(const QString &id) const {
        const auto it = m_records.constFind(id);
        return it == m_records.constEnd() ? std::nullopt : std::optional<AddonRecord>(*it);
    }
    // Why the last load of `id` in this run failed; empty when it did not.
    QString failure(const QString &id) const {
        const auto it = m_records.constFind(id);
        return it != m_records.constEnd() && it->state == AddonRecord::State::Failed ? it->reason : QString();
    }

    // Why the last install of `id` in this run failed ("磁盘空间不足"...);
    // empty while it runs, after a success, or when none was started. Set
    // before the window's addAddonFinishEvent for that install arrives.
    QString installFailure(const QString &id) const { return m_installFailures.value(id); }

    void downloadAddon(const Json &data);
    // Update all: while a batch runs, the bars of the single installs are
    // held back, and endBatch shows one summary with one restart offer.
    void beginBatch();
    void endBatch(int updated, const QStringList &failures);
    bool inBatch() const { return m_batch; }
    void addAddon(const Json &data);
    void removeAddon(const Json &data);
    // At the end of the window's construction: every installed add-on, except
    // in safe mode and those whose loading ended an earlier run.
    void loadInstalledAddons();

    // Started with "--safe-mode": no add-on is loaded in this run.
    static bool isSafeMode();

private:
    // The module of `id`: the one loaded earlier in this run, else the file
    // found on the search path. Throws molvi::Error with the reason.
    AddonInterface *loadModule(const QString &id);
    void loadFirstTime(const QString &id, const QString &name, const Json &data);
    void updateInPlace(const QString &id, const QString &name);
    void unloadPage(const QString &id);

    Window &m_window;
    QMap<QString, AddonRecord> m_records;
    QMap<QString, QString> m_installFailures;
    bool m_batch = false;
    bool m_batchRestart = false; // an add-on of the batch runs its new code after a restart
};

} // namespace molvi

// The add-on host of the main window: install, load, update and remove.
#include "window/addonHost.h"

#include "addon/module.h"
#include "interface/main.h"
#include "kit/button.h"
#include "kit/icon.h"
#include "molviToolLib/error.h"
#include "molviToolLib/log.h"
#include "molviToolLib/molviToolLib.h"
#include "molviToolLib/pool.h"
#include "molviWidgetLib/molviWidgetLib.h"
#include "program/addon_id.h"
#include "program/program.h"
#include "program/setting.h"
#include "window/describe.h"
#include "window/guiThread.h"
#include "window/window.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThreadPool>

namespace molvi {

namespace {

// The add-on being loaded right now, written before its code runs and
// removed after: found at start, it names the add-on that brought the last
// run down.
QString loadingMarkPath() {
    return f.joinPath(program.DATA_PATH, QStringLiteral("addon.loading"));
}

// Ids skipped at start because loading them ended a run, one per line, until
// the user asks to load them again.
QString crashedListPath() {
    return f.joinPath(program.DATA_PATH, QStringLiteral("addon.crashed"));
}

// A missing or unreadable file gives an empty list. Trimming also drops a "\r", and lines that are
// not valid ids are ignored, so a damaged file cannot bring in odd names.
QStringList readLines(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList ids;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (isValidAddonId(line.trimmed()))
            ids << line.trimmed();
    ids.removeDuplicates();
    return ids;
}

void writeLines(const QString &path, const QStringList &lines) {
    // An empty list is stored as no file at all, which readLines reads back as empty.
    if (lines.isEmpty()) {
        QFile::remove(path);
        return;
    }
    // QSaveFile replaces the old file only at commit, so a run that ends in the middle of writing
    // keeps the previous list.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(lines.join(QLatin1Char('\n')).toUtf8());
        file.commit();
    }
}

void setLoadingMark(const QString &id) {
    QFile file(loadingMarkPath());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(id.toUtf8());
        file.flush();
        // On disk before the add-on's code runs.
        file.close();
    }
}

} // namespace

// The window is the QObject parent and so deletes the host; the reference stays valid for the
// host's working life.
AddonHost::AddonHost(Window &window)
    : QObject(&window)
    , m_window(window) {}

bool AddonHost::isSafeMode() {
    return program.STARTUP_ARGUMENT.contains(QStringLiteral("--safe-mode"));
}

// Skips empty folders and lists a folder once when both paths are the same. The order matters,
// since findModule takes the first hit.
QStringList AddonHost::moduleSearchPath() const {
    QStringList folders;
    for (const QString &folder : {program.ADDON_PATH, program.INSTALL_PATH})
        if (!folder.isEmpty() && !folders.contains(folder))
            folders << folder;
    return folders;
}

std::optional<QString> AddonHost::findModule(const QString &id) const {
    // The id becomes part of a path, so it is checked before any folder is searched.
    if (!isValidAddonId(id))
        return std::nullopt;
    for (const QString &folder : moduleSearchPath()) {
        const QFileInfo candidate(QDir(folder).filePath(id + QLatin1Char('/') + addonModuleFileName(id)));
        if (candidate.isFile())
            return candidate.absoluteFilePath();
    }
    return std::nullopt;
}

AddonInterface *AddonHost::loadModule(const QString &id) {
    // value() does not create an entry, so a lookup alone leaves the id unrecorded. A module
    // opened earlier is returned even after a removal or a failed load, so installing the add-on
    // again in the same run does not open the file a second time.
    if (AddonInterface *loaded = m_records.value(id).module)
        return loaded;
    const std::optional<QString> path = findModule(id);
    if (!path)
        throw Error(QStringLiteral("找不到插件模块%1").arg(addonModuleFileName(id)));
    AddonInterface *module = openAddonModule(*path);
    m_records[id].module = module;
    return module;
}

// The first function runs on the thread pool and works on its own copy of `data`; the second gets
// its outcome and touches the window and m_installFailures. Exceptions in the task become a failed
// outcome, so the finish event is still raised for them.
void AddonHost::downloadAddon(const Json &data) {
    // Forgets the previous attempt's reason, so that installFailure reads empty while this one
    // runs.
    m_installFailures.remove(json::text(data, "id"));
    runThen(
        program.THREAD_POOL, this,
        [data] {
            try {
                // A release this program cannot run is not fetched at all.
                const HostFit fit = addonHostFit(data, program.VERSION);
                if (fit != HostFit::Fits)
                    return Outcome<>::failure(fit == HostFit::NeedsNewerHost ? QStringLiteral("需要新版程序")
                                                                             : QStringLiteral("不再兼容"));
                return installAddonFromInfo(data);
            } catch (const std::exception &e) {
                log.error(QStringLiteral("插件%1在下载与解压过程中发生错误，报错信息：%2！")
                              .arg(json::text(data, "name"), QString::fromUtf8(e.what())));
                return Outcome<>::failure(QStringLiteral("安装时发生异常"));
            }
        },
        [this, data](const Outcome<> &outcome) {
            const QString id = json::text(data, "id");
            // The reason is on the host before anyone hears of the end; every
            // card hears of the end before the window loads the add-on or
            // reports the failure.
            if (!outcome)
                m_installFailures.insert(id, outcome.reason());
            Q_EMIT m_window.addAddonFinishEvent(id);
            if (outcome)
                Q_EMIT m_window.addAddonEvent(data);
            else
                Q_EMIT m_window.downloadAddonFailedSignal(data);
        });
}

// Takes the page out of the window but leaves ADDON_MAINPAGE alone: its QPointer turns null once
// the page is deleted, and a later call then returns at once.
void AddonHost::unloadPage(const QString &id) {
    const QPointer<BasicPage> page = ADDON_MAINPAGE.value(id);
    if (!page)
        return;
    try {
        // Has to be asked before the page is removed, since removal may change the current page.
        const bool wasCurrent = m_window.currentPage() == page;
        m_window.removeItem(page->objectName());
        m_window.stackedWidget->removeWidget(page);
        // Deferred deletion lets events already in progress for the page finish first.
        page->deleteLater();
        if (wasCurrent)
            m_window.switchTo(m_window.mainPage, false);
    } catch (...) {
        // A page half taken apart is still gone from the user's view.
    }
}

void AddonHost::beginBatch() {
    m_batch = true;
    m_batchRestart = false;
}

void AddonHost::endBatch(int updated, const QStringList &failures) {
    // Without a matching beginBatch there is nothing to sum up, so a stray or second call shows no
    // bar.
    if (!m_batch)
        return;
    m_batch = false;
    const QString restart = m_batchRestart ? QStringLiteral("，重启程序生效") : QString();
    kit::InfoBar *bar = nullptr;
    // For example, 3 updates with failures A and B give a warning with the counts 3 and 2 and the
    // names "A、B". A pending restart changes the duration to -1, so the bar holding the button
    // does not time out.
    if (failures.isEmpty())
        bar = m_window.showInfoBar(kit::InfoBarIcon::Success, QStringLiteral("提示"),
                                   QStringLiteral("已更新%1个插件%2！").arg(updated).arg(restart),
                                   m_batchRestart ? -1 : 5000);
    else
        bar = m_window.showInfoBar(kit::InfoBarIcon::Warning, QStringLiteral("警告"),
                                   QStringLiteral("已更新%1个插件%2，%3个更新失败：%4！")
                                       .arg(updated)
                                       .arg(restart)
                                       .arg(failures.size())
                                       .arg(failures.join(QStringLiteral("、"))),
                                   m_batchRestart ? -1 : 10000);
    if (m_batchRestart) {
        auto *button = new kit::PushButton(kit::FluentIcon::Sync, QStringLiteral("重启"), bar);
        molvi::setToolTip(button, QStringLiteral("重启程序"));
        connect(button, &QPushButton::clicked, [] { program.restart(); });
        bar->addWidget(button);
    }
    m_batchRestart = false;
}

// Does not load the new module: the old one stays in the process and in ADDON_OBJECT, so a further
// update in this run comes here again. Only the page goes, and the new code runs after a restart.
void AddonHost::updateInPlace(const QString &id, const QString &name) {
    unloadPage(id);
    if (m_batch) {
        m_batchRestart = true; // one offer at the end of the batch
        return;
    }
    // The old page is gone until a restart: the offer stays until the user closes it.
    kit::InfoBar *bar = m_window.showInfoBar(kit::InfoBarIcon::Success, QStringLiteral("提示"),
                                             QStringLiteral("插件%1更新成功，重启程序生效！").arg(name), -1);
    auto *button = new kit::PushButton(kit::FluentIcon::Sync, QStringLiteral("重启"), bar);
    molvi::setToolTip(button, QStringLiteral("重启程序"));
    connect(button, &QPushButton::clicked, [] { program.restart(); });
    bar->addWidget(button);
}

// Checks the id and the version range before any add-on code runs, then opens the module,
// initialises it and adds its page. Failures leave by exception, and addAddon turns them into a
// record and a message.
void AddonHost::loadFirstTime(const QString &id, const QString &name, const Json &data) {
    if (!isValidAddonId(id))
        throw Error(QStringLiteral("插件id“%1”不能用作文件夹名").arg(id));
    QString range;
    if (addonHostFit(data, program.VERSION, &range) != HostFit::Fits)
        throw Error(QStringLiteral("插件与本程序版本不兼容：%1").arg(range));
    setLoadingMark(id);
    // The destructor removes the mark on a normal return and on an exception alike. Only a process
    // that ends in between leaves it behind, which is what loadInstalledAddons looks for.
    struct ClearMark {
        ~ClearMark() { QFile::remove(loadingMarkPath()); }
    } clearMark;
    AddonInterface *addon = loadModule(id);
    AddonBase *base = addon->addonBase();
    if (!base)
        throw Error(QStringLiteral("插件没有提供addonBase"));
    // Must come before addonInit, so that the add-on's own code finds the program, log, settings
    // and window in place.
    base->set(program, log, setting, m_window);
    addon->addonInit();
    BasicPage *page = addon->addonWidget();
    if (!page)
        throw Error(QStringLiteral("插件的addonWidget没有返回页面"));
    if (page->icon().isNull()) {
        // The page is not in the window yet, so it has to be disposed of here.
        page->deleteLater();
        throw Error(QStringLiteral("插件页面没有图标"));
    }
    // The object name is set before the page is added; unloadPage later passes it to removeItem.
    page->setObjectName(name);
    try {
        m_window.addPage(page, QStringLiteral("scroll"));
    } catch (...) {
        page->deleteLater();
        throw;
    }
    // Entered only after everything has succeeded, so a failed add-on is not taken for a loaded
    // one and the next attempt is again a first load.
    ADDON_OBJECT.insert(id, addon);
    ADDON_MAINPAGE.insert(id, page);
    if (!m_batch)
        m_window.showInfoBar(kit::InfoBarIcon::Success, QStringLiteral("提示"),
                             QStringLiteral("插件%1安装成功！").arg(name), 5000);
}

// Chooses by ADDON_OBJECT: an id loaded in this run is an update, any other a first load. Nothing
// thrown by either path gets out, so one bad add-on does not stop the loop in loadInstalledAddons.
void AddonHost::addAddon(const Json &data) {
    MOLVI_ASSERT_GUI_THREAD();
    const QString name = json::text(data, "name");
    const QString id = json::text(data, "id");
    try {
        if (ADDON_OBJECT.contains(id))
            updateInPlace(id, name);
        else
            loadFirstTime(id, name, data);
        AddonRecord &entry = m_records[id];
        entry.state = AddonRecord::State::Loaded;
        entry.reason.clear();
        // Loaded fine this time: no longer skipped at start.
        if (QStringList crashed = readLines(crashedListPath()); crashed.removeAll(id) > 0)
            writeLines(crashedListPath(), crashed);
        log.info(QStringLiteral("插件%1安装成功").arg(name));
    } catch (...) {
        const QString reason = describe(std::current_exception());
        AddonRecord &entry = m_records[id];
        entry.state = AddonRecord::State::Failed;
        entry.reason = reason;
        m_window.showInfoBar(kit::InfoBarIcon::Error, QStringLiteral("错误"),
                             QStringLiteral("插件%1安装失败！").arg(name), 10000);
        log.warning(QStringLiteral("插件%1安装失败%2").arg(name, reason));
    }
}

void AddonHost::removeAddon(const Json &data) {
    MOLVI_ASSERT_GUI_THREAD();
    const QString name = json::text(data, "name");
    const QString id = json::text(data, "id");
    if (ADDON_OBJECT.contains(id)) {
        unloadPage(id);
        ADDON_OBJECT.remove(id);
        ADDON_MAINPAGE.remove(id);
    }
    // The record itself stays because it holds the module pointer, which loadModule uses again if
    // the add-on comes back.
    if (m_records.contains(id)) {
        m_records[id].state = AddonRecord::State::Removed;
        m_records[id].reason.clear();
    }
    bool removed = false;
    // An id that is not valid must never reach the deletion, as it could name another folder; such
    // a removal is reported as failed.
    if (isValidAddonId(id)) {
        const QString folder = f.joinPath(program.ADDON_PATH, id);
        f.deleteDir(folder, false, true);
        // Success is judged by the folder being gone, so a folder that did not exist beforehand
        // counts as removed.
        removed = !f.existPath(folder);
    }
    if (removed) {
        log.info(QStringLiteral("插件%1删除成功").arg(name));
        m_window.showInfoBar(kit::InfoBarIcon::Success, QStringLiteral("提示"),
                             QStringLiteral("插件%1删除成功！").arg(name), 10000);
    } else {
        log.info(QStringLiteral("插件%1删除失败").arg(name));
        m_window.showInfoBar(kit::InfoBarIcon::Error, QStringLiteral("错误"),
                             QStringLiteral("插件%1删除失败！").arg(name), 10000);
    }
}

void AddonHost::loadInstalledAddons() {
    MOLVI_ASSERT_GUI_THREAD();
    // Before anything reads the add-on folders and before any install starts.
    recoverAddonInstalls();
    // Returns before the loading mark is read, so a mark left by an earlier run waits for the next
    // normal start.
    if (isSafeMode()) {
        log.warning(QStringLiteral("程序以安全模式启动，本次未加载任何插件！"));
        m_window.showInfoBar(kit::InfoBarIcon::Warning, QStringLiteral("警告"),
                             QStringLiteral("程序以安全模式启动，本次未加载任何插件！"), -1);
        return;
    }
    // A mark left behind: that add-on's loading ended the last run.
    QStringList crashed = readLines(crashedListPath());
    QFile mark(loadingMarkPath());
    if (mark.open(QIODevice::ReadOnly)) {
        const QString id = QString::fromUtf8(mark.readAll()).trimmed();
        // Closed before it is removed, because Windows does not delete a file that is still open
        // this way.
        mark.close();
        if (isValidAddonId(id) && !crashed.contains(id))
            crashed << id;
        // The list is written before the mark goes. If the run ends between the two, the mark is
        // found again, and the contains check above keeps the id from being listed twice.
        writeLines(crashedListPath(), crashed);
        QFile::remove(loadingMarkPath());
    }
    const auto installed = program.getInstalledAddonInfo();
    if (!installed)
        return;
    for (const auto &[id, record] : installed->items()) {
        const QString addonId = QString::fromStdString(id);
        // `crashed` was read once before the loop; skipped ids stay in the file, so they are
        // skipped at each start until the user clicks the button below or the add-on loads in
        // another way.
        if (!crashed.contains(addonId)) {
            addAddon(record);
            continue;
        }
        const QString name = json::text(record, "name");
        const QString text = QStringLiteral("插件%1上次加载时程序异常退出，本次已跳过加载！").arg(name);
        AddonRecord &entry = m_records[addonId];
        entry.state = AddonRecord::State::Failed;
        entry.reason = QStringLiteral("上次加载时程序异常退出，已跳过加载");
        log.warning(text);
        kit::InfoBar *bar =
            m_window.showInfoBar(kit::InfoBarIcon::Warning, QStringLiteral("警告"), text, 10000);
        auto *button = new kit::PushButton(QStringLiteral("下次仍然加载"), bar);
        molvi::setToolTip(button, QStringLiteral("下次启动程序时照常加载这个插件"));
        // The bar is the context, so the connection ends with it. The list is read afresh on the
        // click because other add-ons may have left it since; only this id is taken out, and
        // nothing is loaded in the current run.
        connect(button, &QPushButton::clicked, bar, [addonId, name, bar] {
            QStringList list = readLines(crashedListPath());
            list.removeAll(addonId);
            writeLines(crashedListPath(), list);
            log.info(QStringLiteral("插件%1将在下次启动时照常加载。").arg(name));
            bar->closeBar();
        });
        bar->addWidget(button);
    }
}

} // namespace molvi

#include "addon/module.h"

#include "molviToolLib/error.h"
#include "program/addon_id.h"
#include "program/program.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonObject>
#include <QPluginLoader>

namespace molvi {

namespace {

#ifdef _WIN32
constexpr const char *kModuleSuffix = ".dll";
#else
constexpr const char *kModuleSuffix = ".so";
#endif

// The program's own folder joins the module search path when the interface is
// first used, so add-ons also find modules that lie next to the program.
void addProgramFolder() {
    static bool added = false;
    if (added || !QCoreApplication::instance())
        return;
    added = true;
    QCoreApplication::addLibraryPath(QCoreApplication::applicationDirPath());
}

// Loaded modules by id, for the whole run (GUI thread only).
QHash<QString, QPluginLoader *> &loadedModules() {
    static QHash<QString, QPluginLoader *> modules;
    return modules;
}

} // namespace

QStringList addonSearchPath() {
    addProgramFolder();
    QStringList folders;
    if (!program.ADDON_PATH.isEmpty())
        folders << program.ADDON_PATH;
    for (const QString &folder : QCoreApplication::libraryPaths())
        if (!folders.contains(folder))
            folders << folder;
    return folders;
}

std::optional<QString> findAddonModule(const QString &id) {
    if (!isValidAddonId(id))
        return std::nullopt;
    const QString fileName = id + QLatin1String(kModuleSuffix);
    for (const QString &folder : addonSearchPath()) {
        const QFileInfo candidate(QDir(folder).filePath(id + QLatin1Char('/') + fileName));
        if (candidate.isFile())
            return candidate.absoluteFilePath();
    }
    return std::nullopt;
}

AddonInterface *loadAddonModule(const QString &id) {
    if (!isValidAddonId(id))
        throw Error(QStringLiteral("插件id“%1”不能用作文件夹名").arg(id));

    if (QPluginLoader *loaded = loadedModules().value(id)) {
        if (auto *addon = qobject_cast<AddonInterface *>(loaded->instance()))
            return addon;
    }

    const std::optional<QString> path = findAddonModule(id);
    if (!path)
        throw Error(QStringLiteral("找不到插件模块%1%2").arg(id, QLatin1String(kModuleSuffix)));

    // Never deleted: a module stays loaded until the program ends.
    auto *loader = new QPluginLoader(*path);
    loader->setLoadHints(loader->loadHints() | QLibrary::PreventUnloadHint);
    // Read from the file; none of the module's code has run yet.
    const QString iid = loader->metaData().value(QStringLiteral("IID")).toString();
    if (iid.isEmpty()) {
        const QString reason = loader->errorString();
        delete loader;
        throw Error(QStringLiteral("%1不是插件模块：%2").arg(*path, reason));
    }
    if (iid != QLatin1String(MOLVI_ADDON_IID)) {
        delete loader;
        throw Error(
            QStringLiteral("插件接口版本不符：模块为%1，程序为%2").arg(iid, QLatin1String(MOLVI_ADDON_IID)));
    }
    QObject *root = loader->instance();
    if (!root) {
        const QString reason = loader->errorString();
        delete loader;
        throw Error(QStringLiteral("插件模块%1无法加载：%2").arg(*path, reason));
    }
    auto *addon = qobject_cast<AddonInterface *>(root);
    if (!addon)
        throw Error(QStringLiteral("插件模块%1缺少入口addonBase、addonInit、addonWidget").arg(*path));
    loadedModules().insert(id, loader);
    return addon;
}

} // namespace molvi

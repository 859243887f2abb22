#include "addon/module.h"

#include "molviToolLib/error.h"

#include <QJsonObject>
#include <QPluginLoader>

namespace molvi {

QString addonModuleFileName(const QString &id) {
#ifdef _WIN32
    return id + QStringLiteral(".dll");
#else
    return id + QStringLiteral(".so");
#endif
}

AddonInterface *openAddonModule(const QString &path) {
    // Never deleted: a module stays loaded until the program ends.
    auto *loader = new QPluginLoader(path);
    loader->setLoadHints(loader->loadHints() | QLibrary::PreventUnloadHint);
    auto refuse = [loader](const QString &reason) {
        delete loader;
        throw Error(reason);
    };
    // Read from the file; none of the module's code has run yet.
    const QJsonObject metaData = loader->metaData();
    const QString iid = metaData.value(QStringLiteral("IID")).toString();
    if (iid.isEmpty())
        refuse(QStringLiteral("%1不是插件模块：%2").arg(path, loader->errorString()));
    if (iid != QLatin1String(MOLVI_ADDON_IID))
        refuse(
            QStringLiteral("插件接口版本不符：模块为%1，程序为%2").arg(iid, QLatin1String(MOLVI_ADDON_IID)));
    // A value that is no text names no version either.
    const QJsonObject versions = metaData.value(QStringLiteral("MetaData")).toObject();
    if (const auto reason =
            addonVersionRefusal(versions.value(QStringLiteral("sdkVersion")).toString(),
                                versions.value(QStringLiteral("interfaceVersion")).toString()))
        refuse(*reason);
    QObject *root = loader->instance();
    if (!root)
        refuse(QStringLiteral("插件模块%1无法加载：%2").arg(path, loader->errorString()));
    auto *addon = qobject_cast<AddonInterface *>(root);
    if (!addon)
        throw Error(QStringLiteral("插件模块%1缺少入口addonBase、addonInit、addonWidget").arg(path));
    return addon;
}

} // namespace molvi

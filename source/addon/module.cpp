/*
 * Turns a module file into its root object through a series of checks ordered by risk. The
 * interface id and the SDK version are read from the metadata first, and only a module that passes
 * both reaches instance(), which loads it and runs its code. Each failed check ends in an Error.
 */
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
    // Never returns, so each later check can rely on the earlier ones. The reason text is complete
    // before the loader is deleted, so errorString() is still readable.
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
    const QString sdk =
        metaData.value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("sdkVersion")).toString();
    if (sdk.isEmpty())
        refuse(QStringLiteral("插件模块没有注明所用SDK版本，程序只支持SDK %1")
                   .arg(QLatin1String(MOLVI_SDK_VERSION)));
    if (!sdkMajorMinor(sdk))
        refuse(QStringLiteral("插件模块注明的SDK版本“%1”无法识别，程序只支持SDK %2")
                   .arg(sdk, QLatin1String(MOLVI_SDK_VERSION)));
    // Patch numbers are ignored: a 1.2.0 host takes a module built with 1.2.7 but not 1.3.0.
    if (!sdkVersionServed(sdk))
        refuse(QStringLiteral("插件使用SDK %1构建，程序只支持SDK %2（主版本号与次版本号须相同）")
                   .arg(sdk, QLatin1String(MOLVI_SDK_VERSION)));
    QObject *root = loader->instance();
    if (!root)
        refuse(QStringLiteral("插件模块%1无法加载：%2").arg(path, loader->errorString()));
    auto *addon = qobject_cast<AddonInterface *>(root);
    // The module's code has already run here, so the loader is kept.
    if (!addon)
        throw Error(QStringLiteral("插件模块%1缺少入口addonBase、addonInit、addonWidget").arg(path));
    return addon;
}

} // namespace molvi

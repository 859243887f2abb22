#include "kit/translator.h"

#include "molviToolLib/log.h"

#include <QCoreApplication>

namespace molvi::kit {

FluentTranslator::FluentTranslator(const QLocale &locale, QObject *parent)
    : QTranslator(parent) {
    m_loaded = load(locale, QStringLiteral("kit"), QStringLiteral("_"), QStringLiteral(":/molvi/kit/i18n"));
}

FluentTranslator *installTranslator(QCoreApplication *app, const QLocale &locale) {
    if (!app) {
        return nullptr;
    }
    auto *translator = new FluentTranslator(locale, app);
    if (!translator->isLoaded()) {
        log.debug(QStringLiteral("界面语言%1没有组件库翻译，使用英文原文。").arg(locale.name()));
    }
    app->installTranslator(translator);
    return translator;
}

} // namespace molvi::kit

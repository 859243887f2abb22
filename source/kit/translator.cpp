#include "kit/translator.h"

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
    // A locale without a translation keeps the English texts; that is normal
    // and not logged, so the arguments line stays the first line of a start.
    auto *translator = new FluentTranslator(locale, app);
    app->installTranslator(translator);
    return translator;
}

} // namespace molvi::kit

#include "kit/translator.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace molvi::kit {

FluentTranslator::FluentTranslator(const QLocale &locale, QObject *parent)
    : QTranslator(parent) {
    m_loaded = load(locale, QStringLiteral("kit"), QStringLiteral("_"), QStringLiteral(":/molvi/kit/i18n"));
}

FluentTranslator *installTranslator(QCoreApplication *app, const QLocale &locale) {
    if (!app) {
        return nullptr;
    }
    // Qt's own texts (file dialogs, context menus of line edits) in the same
    // language, where the system has them.
    auto *qtTranslator = new QTranslator(app);
    if (qtTranslator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        app->installTranslator(qtTranslator);
    else
        delete qtTranslator;
    // A locale without a translation keeps the English texts; that is normal
    // and not logged, so the arguments line stays the first line of a start.
    auto *translator = new FluentTranslator(locale, app);
    app->installTranslator(translator);
    return translator;
}

} // namespace molvi::kit

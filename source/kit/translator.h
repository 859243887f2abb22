#pragma once

#include "kit/export.h"

#include <QLocale>
#include <QTranslator>

class QCoreApplication;

namespace molvi::kit {

// The kit's own texts (English in the source) in the locale's language, from
// the compiled translations in the kit's resources. Locales without a
// translation keep the English texts.
class MOLVI_KIT_EXPORT FluentTranslator : public QTranslator {
    Q_OBJECT
public:
    explicit FluentTranslator(const QLocale &locale = QLocale(), QObject *parent = nullptr);
    bool isLoaded() const { return m_loaded; }

private:
    bool m_loaded = false;
};

// Installs a translator for the locale (the system language by default) on the
// application, which owns it. Kit widgets built afterwards show translated texts.
MOLVI_KIT_EXPORT FluentTranslator *installTranslator(QCoreApplication *app,
                                                     const QLocale &locale = QLocale());

} // namespace molvi::kit

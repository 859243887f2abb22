#pragma once

#include "kit/export.h"

#include <QColor>
#include <QString>
#include <functional>

class QWidget;

namespace molvi::kit {

// Lazy restyling. A registered widget gets its callback once now and again
// after each theme or theme-colour change: at once when visible (or when the
// change is not lazy), else the next time it is shown. Registration ends with
// the widget; registering a widget again replaces its callback.
using StyleCallback = std::function<void(QWidget *widget)>;
MOLVI_KIT_EXPORT void registerThemed(QWidget *widget, StyleCallback apply);
MOLVI_KIT_EXPORT void unregisterThemed(QWidget *widget);

// A style sheet template with colour placeholders: {{TextPrimary}} becomes the
// role's current colour (see ColorRole names), {{ThemeColor}} the theme colour and
// {{ThemeColorLight1}}..{{ThemeColorLight3}}, {{ThemeColorDark1}}..{{ThemeColorDark3}} its shades.
MOLVI_KIT_EXPORT QString themedStyleSheet(const QString &qssTemplate);

// Gives the widget a style sheet that follows the theme: from a template
// (placeholders as above), or one text for light and one for dark.
MOLVI_KIT_EXPORT void setThemedStyleSheet(QWidget *widget, const QString &qssTemplate);
MOLVI_KIT_EXPORT void setCustomStyleSheet(QWidget *widget, const QString &lightQss, const QString &darkQss);

// Built-in style sheets of the kit.
enum class StyleSheet {
    SETTING_CARD_GROUP, // transparent group surface, title in primary text
};
MOLVI_KIT_EXPORT void applyStyleSheet(QWidget *widget, StyleSheet sheet);
// Short form: the setting-card-group style sheet.
inline void setSettingCardGroupStyle(QWidget *widget) {
    applyStyleSheet(widget, StyleSheet::SETTING_CARD_GROUP);
}

// Number of widgets waiting for their restyle on show (for tests and diagnostics).
MOLVI_KIT_EXPORT int pendingRestyleCount();

} // namespace molvi::kit

#pragma once

#include "kit/export.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <optional>

namespace molvi::kit {

// The user's theme choice. AUTO follows the desktop's light or dark mode.
enum class Theme { LIGHT, DARK, AUTO };

// "Theme.LIGHT", "Theme.DARK", "Theme.AUTO": the names the settings file stores.
MOLVI_KIT_EXPORT QString themeName(Theme theme);
// The theme with that exact name, or nothing for any other text.
MOLVI_KIT_EXPORT std::optional<Theme> themeFromName(const QString &name);

// Steps of the theme colour, from lightest to darkest; Base is the colour itself.
enum class AccentShade { Light3, Light2, Light1, Base, Dark1, Dark2, Dark3 };

// The one theme object of the process (shared by host and add-ons).
// Widgets that paint themselves read the colours at paint time; widgets with
// style sheets or palettes register through style.h and are restyled on change.
class MOLVI_KIT_EXPORT ThemeManager : public QObject {
    Q_OBJECT
public:
    static ThemeManager &instance();

    Theme theme() const { return m_theme; }
    // The effective darkness: the choice, or the desktop's mode under AUTO.
    bool isDark() const { return m_dark; }
    QColor themeColor() const { return m_themeColor; }
    QColor themeColor(AccentShade shade) const;

    // lazy: visible widgets restyle now, hidden ones when they are next shown;
    // otherwise every registered widget restyles now.
    void setTheme(Theme theme, bool lazy = false);
    void setThemeColor(const QColor &color, bool lazy = false);

    // Re-reads the desktop's mode (also done on its change notification).
    void refreshSystemTheme();

    // The desktop's current mode as the OS layer reports it (Windows setting,
    // freedesktop settings portal), else read from the application palette.
    static bool systemIsDark();

Q_SIGNALS:
    // After a theme is applied or the followed desktop mode flips.
    void themeChanged(molvi::kit::Theme theme);
    void themeColorChanged(const QColor &color);
    // Internal: asks the style registry to restyle (lazy or not).
    void restyleRequested(bool lazy);

private:
    ThemeManager();
    void watchSystem();

    Theme m_theme = Theme::LIGHT;
    bool m_dark = false;
    bool m_watching = false;
    QColor m_themeColor{0x00, 0x78, 0xD4};
};

// Short forms of the theme object's calls.
inline ThemeManager &themeManager() {
    return ThemeManager::instance();
}
inline void setTheme(Theme theme, bool lazy = false) {
    ThemeManager::instance().setTheme(theme, lazy);
}
inline Theme theme() {
    return ThemeManager::instance().theme();
}
inline bool isDarkTheme() {
    return ThemeManager::instance().isDark();
}
inline void setThemeColor(const QColor &color, bool lazy = false) {
    ThemeManager::instance().setThemeColor(color, lazy);
}
inline QColor themeColor() {
    return ThemeManager::instance().themeColor();
}

// The default theme colour, #0078D4.
inline constexpr QRgb kDefaultThemeColor = 0xFF0078D4;

} // namespace molvi::kit

Q_DECLARE_METATYPE(molvi::kit::Theme)

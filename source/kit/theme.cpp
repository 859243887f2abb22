/*
 * Keeps the chosen theme and theme colour, resolves the choice to a dark or light flag and
 * announces changes. Setters store the new values first, then emit restyleRequested, then the
 * specific change signal, so listeners read the new state. With AUTO, desktop notifications and
 * palette events both lead to refreshSystemTheme, which acts only when the flag really flips.
 */
#include "kit/theme.h"

#include "kit/colors.h"

#include "molviToolLib/log.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>

namespace molvi::kit {

namespace {

bool paletteIsDark() {
    // A palette needs a GUI application; without one the answer is light.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        return false;
    }
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    // Lightness runs from 0 to 255: a window grey of 32 counts as dark, one of 243 as light.
    return window.lightness() < 128;
}

// The theme object that asked for the desktop's notifications.
QPointer<ThemeManager> watchingManager;

// A plain function without context, so it finds the manager through the guarded pointer, which
// turns null if the manager is destroyed.
void onSystemThemeChanged() {
    if (watchingManager)
        watchingManager->refreshSystemTheme();
}

// Forwards the desktop's change notifications to the theme object.
class SystemWatcher : public QObject {
public:
    explicit SystemWatcher(ThemeManager *manager)
        : QObject(manager)
        , m_manager(manager) {
        // Set before subscribing, so a notification that comes at once already finds its manager.
        watchingManager = manager;
        if (const platform::Status watched = platform::watchThemeChanges(&onSystemThemeChanged); !watched)
            log.warning(QStringLiteral("无法接收系统的深浅色切换通知，错误信息：%1。")
                            .arg(QString::fromStdString(watched.error)));
        // The filter is a second source besides the platform's notifications and works even if
        // subscribing failed.
        if (QCoreApplication::instance()) {
            QCoreApplication::instance()->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) {
            m_manager->refreshSystemTheme();
        }
        // Only observes; the event goes on to its receiver.
        return false;
    }

private:
    ThemeManager *m_manager;
};

} // namespace

QString themeName(Theme theme) {
    switch (theme) {
    case Theme::LIGHT:
        return QStringLiteral("Theme.LIGHT");
    case Theme::DARK:
        return QStringLiteral("Theme.DARK");
    case Theme::AUTO:
        break;
    }
    return QStringLiteral("Theme.AUTO");
}

// Compares with themeName's own output, so the two cannot drift apart. The match is exact:
// "Theme.DARK" is found, "dark" gives nullopt.
std::optional<Theme> themeFromName(const QString &name) {
    for (Theme theme : {Theme::LIGHT, Theme::DARK, Theme::AUTO}) {
        if (name == themeName(theme)) {
            return theme;
        }
    }
    return std::nullopt;
}

ThemeManager &ThemeManager::instance() {
    // Lives until the process ends, like the other single objects.
    static ThemeManager *manager = new ThemeManager();
    return *manager;
}

ThemeManager::ThemeManager() {
    qRegisterMetaType<molvi::kit::Theme>("molvi::kit::Theme");
}

// The platform's answer comes first; the palette decides only if there is none.
bool ThemeManager::systemIsDark() {
    if (const std::optional<bool> dark = platform::prefersDarkTheme()) {
        return *dark;
    }
    return paletteIsDark();
}

QColor ThemeManager::themeColor(AccentShade shade) const {
    // The shade's distance from Base is the step count, so Base itself gives 0.
    return accentShade(m_themeColor, static_cast<int>(AccentShade::Base) - static_cast<int>(shade));
}

// Runs once; the watcher stays after AUTO is left, and refreshSystemTheme then ignores its calls.
void ThemeManager::watchSystem() {
    if (m_watching) {
        return;
    }
    m_watching = true;
    new SystemWatcher(this);
}

// Setting the same theme again still restyles and signals.
void ThemeManager::setTheme(Theme theme, bool lazy) {
    m_theme = theme;
    bool dark = theme == Theme::DARK;
    if (theme == Theme::AUTO) {
        watchSystem();
        dark = systemIsDark();
    }
    m_dark = dark;
    Q_EMIT restyleRequested(lazy);
    Q_EMIT themeChanged(theme);
}

void ThemeManager::refreshSystemTheme() {
    if (m_theme != Theme::AUTO) {
        return;
    }
    const bool dark = systemIsDark();
    // One desktop change can arrive by both routes; the second finds the flag already updated and
    // stops here.
    if (dark == m_dark) {
        return;
    }
    log.info(dark ? QStringLiteral("系统切换为深色模式，程序主题随之更新。")
                  : QStringLiteral("系统切换为浅色模式，程序主题随之更新。"));
    m_dark = dark;
    Q_EMIT restyleRequested(true);
    Q_EMIT themeChanged(m_theme);
}

void ThemeManager::setThemeColor(const QColor &color, bool lazy) {
    if (!color.isValid()) {
        log.warning(QStringLiteral("主题色无效，保持原主题色！"));
        return;
    }
    QColor opaque = color;
    // The theme colour is stored opaque: an alpha of 128 becomes 255.
    opaque.setAlpha(255);
    m_themeColor = opaque;
    Q_EMIT restyleRequested(lazy);
    Q_EMIT themeColorChanged(m_themeColor);
}

} // namespace molvi::kit

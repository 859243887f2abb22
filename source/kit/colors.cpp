/*
 * Turns a colour role into a concrete colour for the light or dark theme, and formats colours for
 * style sheets. Accent fills, links and the info icon are worked out from the theme colour by
 * accentShade; the other roles are read from a fixed table. Nothing is cached, so a call after a
 * theme change already returns the new colours, while colours fetched earlier stay as they were.
 */
#include "kit/colors.h"

#include "kit/theme.h"

#include <QHash>
#include <algorithm>
#include <array>
#include <cmath>

namespace molvi::kit {

namespace {

// One row per role. Roles derived from the accent need a row too, because colorRoleName reads the
// name from here.
struct Pair {
    ColorRole role;
    const char *name;
    QRgb light;
    QRgb dark;
};

// #AARRGGBB values of the Fluent theme resources. Accent roles are resolved
// from the theme colour below and carry no fixed value here.
constexpr Pair kTable[] = {
    {ColorRole::WindowBackground, "WindowBackground", 0xFFF3F3F3, 0xFF202020},
    {ColorRole::ContentLayer, "ContentLayer", 0x80FFFFFF, 0x4C3A3A3A},
    {ColorRole::LayerAlt, "LayerAlt", 0xFFFFFFFF, 0x0DFFFFFF},
    {ColorRole::CardBackground, "CardBackground", 0xB3FFFFFF, 0x0DFFFFFF},
    {ColorRole::CardBackgroundSecondary, "CardBackgroundSecondary", 0x80F6F6F6, 0x08FFFFFF},
    {ColorRole::CardStroke, "CardStroke", 0x0F000000, 0x19000000},
    {ColorRole::ControlFill, "ControlFill", 0xB3FFFFFF, 0x0FFFFFFF},
    {ColorRole::ControlFillHover, "ControlFillHover", 0x80F9F9F9, 0x15FFFFFF},
    {ColorRole::ControlFillPressed, "ControlFillPressed", 0x4DF9F9F9, 0x08FFFFFF},
    {ColorRole::ControlFillDisabled, "ControlFillDisabled", 0x4DF9F9F9, 0x0BFFFFFF},
    {ColorRole::ControlStroke, "ControlStroke", 0x0F000000, 0x12FFFFFF},
    {ColorRole::ControlStrokeSecondary, "ControlStrokeSecondary", 0x29000000, 0x18FFFFFF},
    {ColorRole::StrongStroke, "StrongStroke", 0x72000000, 0x8BFFFFFF},
    {ColorRole::ControlAltFill, "ControlAltFill", 0x06000000, 0x19000000},
    {ColorRole::TextPrimary, "TextPrimary", 0xE4000000, 0xFFFFFFFF},
    {ColorRole::TextSecondary, "TextSecondary", 0x9E000000, 0xC5FFFFFF},
    {ColorRole::TextTertiary, "TextTertiary", 0x72000000, 0x87FFFFFF},
    {ColorRole::TextDisabled, "TextDisabled", 0x5C000000, 0x5DFFFFFF},
    {ColorRole::SubtleFillHover, "SubtleFillHover", 0x09000000, 0x0FFFFFFF},
    {ColorRole::SubtleFillPressed, "SubtleFillPressed", 0x06000000, 0x0AFFFFFF},
    {ColorRole::Divider, "Divider", 0x0F000000, 0x15FFFFFF},
    {ColorRole::DialogBorder, "DialogBorder", 0x66757575, 0x66757575},
    {ColorRole::SmokeOverlay, "SmokeOverlay", 0x4D000000, 0x4D000000},
    {ColorRole::FocusStrokeOuter, "FocusStrokeOuter", 0xE4000000, 0xFFFFFFFF},
    {ColorRole::FocusStrokeInner, "FocusStrokeInner", 0xB3FFFFFF, 0xB3000000},
    {ColorRole::FlyoutBackground, "FlyoutBackground", 0xFFFCFCFC, 0xFF2C2C2C},
    {ColorRole::FlyoutStroke, "FlyoutStroke", 0x0F000000, 0x33000000},
    {ColorRole::Shadow, "Shadow", 0x26000000, 0x46000000},
    {ColorRole::Transparent, "Transparent", 0x00000000, 0x00000000},
    {ColorRole::AccentFill, "AccentFill", 0, 0},
    {ColorRole::AccentFillHover, "AccentFillHover", 0, 0},
    {ColorRole::AccentFillPressed, "AccentFillPressed", 0, 0},
    {ColorRole::AccentFillDisabled, "AccentFillDisabled", 0x37000000, 0x28FFFFFF},
    {ColorRole::AccentStrokeBottom, "AccentStrokeBottom", 0x66000000, 0x23000000},
    {ColorRole::AccentStroke, "AccentStroke", 0x14FFFFFF, 0x14FFFFFF},
    {ColorRole::TextOnAccent, "TextOnAccent", 0xFFFFFFFF, 0xFF000000},
    {ColorRole::TextOnAccentPressed, "TextOnAccentPressed", 0xB3FFFFFF, 0x80000000},
    {ColorRole::TextOnAccentDisabled, "TextOnAccentDisabled", 0xFFFFFFFF, 0x87FFFFFF},
    {ColorRole::Link, "Link", 0, 0},
    {ColorRole::InfoBackground, "InfoBackground", 0x80F6F6F6, 0x08FFFFFF},
    {ColorRole::InfoIcon, "InfoIcon", 0, 0},
    {ColorRole::SuccessBackground, "SuccessBackground", 0xFFDFF6DD, 0xFF393D1B},
    {ColorRole::SuccessIcon, "SuccessIcon", 0xFF0F7B0F, 0xFF6CCB5F},
    {ColorRole::WarningBackground, "WarningBackground", 0xFFFFF4CE, 0xFF433519},
    {ColorRole::WarningIcon, "WarningIcon", 0xFF9D5D00, 0xFFFCE100},
    {ColorRole::ErrorBackground, "ErrorBackground", 0xFFFDE7E9, 0xFF442726},
    {ColorRole::ErrorIcon, "ErrorIcon", 0xFFC42B1C, 0xFFFF99A4},
};

// Rows are matched by role, so their order need not follow the enum. The first row is special: a
// role without a row gets its colours and name.
const Pair &entry(ColorRole role) {
    for (const Pair &pair : kTable) {
        if (pair.role == role) {
            return pair;
        }
    }
    return kTable[0];
}

// Replaces the alpha instead of multiplying it, so an alpha already in the colour is lost.
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(alpha);
    return color;
}

} // namespace

// Negative steps darken and positive ones lighten. Steps beyond 3 either way are clamped, which
// keeps the array indexes below in range, and step 0 returns the base unchanged.
QColor accentShade(const QColor &base, int step) {
    step = std::clamp(step, -3, 3);
    if (step == 0) {
        return base;
    }
    // Exact Fluent steps for the default system accent.
    if (base.rgb() == QColor(kDefaultThemeColor).rgb()) {
        // Indexed by step + 3: step -1 reads 0xFF0067C0 and step 2 reads 0xFF4CC2FF. The
        // comparison above ignores alpha, and the result is opaque.
        static constexpr std::array<QRgb, 7> kDefault = {0xFF001A68, 0xFF003E92, 0xFF0067C0, 0xFF0078D4,
                                                         0xFF0091F8, 0xFF4CC2FF, 0xFF99EBFF};
        return QColor(kDefault[step + 3]);
    }
    // Scale value down for dark steps; raise value and lower saturation for light ones.
    qreal h, s, v, a;
    base.getHsvF(&h, &s, &v, &a);
    // A grey reports hue -1. Its saturation is 0 and stays 0 when scaled, so the hue put here does
    // not show.
    if (h < 0) {
        h = 0; // achromatic
    }
    static constexpr qreal kDarkValue[] = {0.49, 0.69, 0.90};
    static constexpr qreal kLightValue[] = {1.17, 1.25, 1.3};
    static constexpr qreal kLightSaturation[] = {1.0, 0.70, 0.40};
    // Dark steps index from the darkest, so -3 uses 0.49 and -1 uses 0.90. Light steps start at
    // index 0 for step 1. A base with value 0.9 and saturation 0.8 at step 2 gives value 1.125,
    // capped to 1.0, and saturation 0.56.
    if (step < 0) {
        v = v * kDarkValue[step + 3];
    } else {
        v = std::min<qreal>(1.0, v * kLightValue[step - 1]);
        s = s * kLightSaturation[step - 1];
    }
    // fromHsvF returns an invalid colour for components out of range, hence the clamps. The base's
    // alpha is kept.
    return QColor::fromHsvF(h, std::clamp<qreal>(s, 0.0, 1.0), std::clamp<qreal>(v, 0.0, 1.0), a);
}

QColor color(ColorRole role, bool dark) {
    const QColor accent = ThemeManager::instance().themeColor();
    switch (role) {
    case ColorRole::AccentFill:
    case ColorRole::InfoIcon:
        // A dark theme takes a lighter shade and a light theme a darker one, so the accent stands
        // out from the background.
        return dark ? accentShade(accent, 2) : accentShade(accent, -1);
    case ColorRole::AccentFillHover:
        // Hover and pressed keep the resting shade and only let more of the background through,
        // 10% and 20%.
        return withAlpha(dark ? accentShade(accent, 2) : accentShade(accent, -1), 0.9);
    case ColorRole::AccentFillPressed:
        return withAlpha(dark ? accentShade(accent, 2) : accentShade(accent, -1), 0.8);
    case ColorRole::Link:
        // Links go one step further from the base than the fills do.
        return dark ? accentShade(accent, 3) : accentShade(accent, -2);
    default:
        break;
    }
    const Pair &pair = entry(role);
    // fromRgba keeps the table's alpha, which the QColor(QRgb) constructor would drop.
    // CardBackground in light, 0xB3FFFFFF, is white at about 70%.
    return QColor::fromRgba(dark ? pair.dark : pair.light);
}

QColor color(ColorRole role) {
    return color(role, isDarkTheme());
}

QString colorRoleName(ColorRole role) {
    return QString::fromLatin1(entry(role).name);
}

// QString::number writes a decimal point in every locale, as a style sheet needs. White with alpha
// 0x80 becomes "rgba(255, 255, 255, 0.502)".
QString cssColor(const QColor &c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(QString::number(c.alphaF(), 'f', 3));
}

} // namespace molvi::kit

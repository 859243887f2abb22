#pragma once

#include "kit/export.h"

#include <QColor>
#include <QString>

namespace molvi::kit {

// Semantic colour roles. Every colour a kit widget uses comes from this table
// (colors.cpp), resolved for the current theme and theme colour.
enum class ColorRole {
    WindowBackground,        // window behind everything (Mica fallback)
    ContentLayer,            // page area behind cards
    LayerAlt,                // dialog top section
    CardBackground,          // card at rest
    CardBackgroundSecondary, // secondary card surface
    CardStroke,              // card border
    ControlFill,             // button at rest
    ControlFillHover,
    ControlFillPressed,
    ControlFillDisabled,
    ControlStroke,          // control border
    ControlStrokeSecondary, // the elevation edge (bottom in light, top in dark)
    StrongStroke,           // check box, radio and switch-off outline
    ControlAltFill,         // switch-off track and unchecked check box
    TextPrimary,
    TextSecondary,
    TextTertiary,
    TextDisabled,
    SubtleFillHover, // navigation items, transparent buttons
    SubtleFillPressed,
    Divider,
    DialogBorder,
    SmokeOverlay,
    FocusStrokeOuter,
    FocusStrokeInner,
    FlyoutBackground, // tooltips, menus: an opaque overlay surface
    FlyoutStroke,
    Shadow, // elevation shadow at full lift
    Transparent,
    // Derived from the theme colour.
    AccentFill,
    AccentFillHover,
    AccentFillPressed,
    AccentFillDisabled,
    AccentStrokeBottom, // accent button bottom edge
    AccentStroke,       // accent button other edges
    TextOnAccent,
    TextOnAccentPressed,
    TextOnAccentDisabled,
    Link,
    // Info bar severities.
    InfoBackground,
    InfoIcon,
    SuccessBackground,
    SuccessIcon,
    WarningBackground,
    WarningIcon,
    ErrorBackground,
    ErrorIcon,
};

// The role's colour in the current theme.
MOLVI_KIT_EXPORT QColor color(ColorRole role);
// The role's colour in the light (dark = false) or dark theme.
MOLVI_KIT_EXPORT QColor color(ColorRole role, bool dark);
// The role's name as used in style sheet templates: "TextPrimary" for {{TextPrimary}}.
MOLVI_KIT_EXPORT QString colorRoleName(ColorRole role);

// "rgba(r, g, b, a)" for style sheets (alpha as a fraction).
MOLVI_KIT_EXPORT QString cssColor(const QColor &color);

// Shades of a theme colour: the exact Fluent steps for #0078D4, and for any
// other colour steps derived by scaling its value and saturation.
QColor accentShade(const QColor &base, int step); // step -3 (Dark3) .. 3 (Light3)

} // namespace molvi::kit

#pragma once

#include "kit/export.h"

#include <QColor>
#include <QIcon>
#include <QString>
#include <optional>

class QPainter;
class QRectF;

namespace molvi::kit {

// The kit's icon set (Fluent System Icons). A value gives a QIcon that is
// drawn from its SVG at the device pixel ratio, in the current theme's text
// colour (disabled: the disabled text colour), so it follows theme changes.
// Drawn at 16 px or less it uses the set's 16 px design where one is bundled.
class MOLVI_KIT_EXPORT FluentIcon {
public:
    enum Type {
        Home,
        Download,
        Setting,
        Info,
        Sync,
        Update,
        Search,
        Delete,
        Folder,
        FolderAdd,
        Close,
        CloseSmall, // 16 px dismiss glyph
        Link,
        Help,
        Broom,
        Album,
        Options,
        Brush,
        Palette,
        Transparent,
        PowerButton,
        Zoom,
        Pin,
        Embed,
        Return,
        Send,
        Github,
        Branch,
        Copy,
        Accept, // checkmark
        ChevronDown,
        ChevronUp,
        ChevronRight,
        Error,
        Warning,
        Success,
        More,
        // Filled glyphs for badges (info bar icons).
        InfoFilled,
        ErrorFilled,
        WarningFilled,
        SuccessFilled,
    };

    constexpr FluentIcon(Type type)
        : m_type(type) {}
    constexpr Type type() const { return m_type; }
    constexpr bool operator==(const FluentIcon &other) const = default;

    // The resource path of the SVG file.
    QString path() const;
    // Follows the theme at paint time.
    QIcon icon() const;
    // In one fixed colour (disabled state: that colour at reduced opacity).
    QIcon icon(const QColor &color) const;
    // Draws the glyph into rect, crisp at the painter's device pixel ratio.
    void render(QPainter *painter, const QRectF &rect, const QColor &color) const;

    operator QIcon() const { return icon(); }

    // The set's icon behind a QIcon made by icon() (not by icon(color)), if any.
    static std::optional<FluentIcon> fromIcon(const QIcon &icon);

private:
    Type m_type;
};

} // namespace molvi::kit

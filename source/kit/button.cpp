/*
 * Paints the kit's push, pill, link and tool buttons by hand instead of through the platform
 * style, leaving click, toggle and focus logic to Qt's own button classes. Mouse, enabled, look
 * and theme changes run updateState, which picks a target colour from the button's state and hands
 * it to a StateColor; the paint handlers then read that object's current colour. Two families, one
 * on QPushButton and one on QToolButton, repeat this scheme with the same order: Qt's handler
 * first, then updateState, because Qt's handler changes the state being read. Variants differ
 * mainly in the Look or the transparent flag that their constructors pass down.
 */
#include "kit/button.h"

#include "kit/accessibility_p.h"
#include "kit/colors.h"
#include "kit/focus_visual.h"
#include "kit/font.h"
#include "kit/statecolor.h"
#include "kit/style.h"
#include "kit/theme.h"

#include "molviToolLib/log.h"

#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

namespace molvi::kit {

namespace {

// Also the smallest width of a push button and both sides of a tool button, so a button with
// little or no content stays square.
constexpr int kHeight = 32;
constexpr int kPaddingX = 11;
constexpr int kIconSize = 16;
constexpr int kIconSpacing = 8;

// The width the text takes, rounded up: QFontMetrics rounds fractional
// advances to the nearest pixel, so Latin text measured that way can be up to
// half a pixel wider than its box and comes out elided ("GitH…").
int textWidth(const QFont &font, const QString &text) {
    // An advance of 40.3 gives 41. Empty text gives 0, which callers test to leave out the gap
    // beside the icon.
    return text.isEmpty() ? 0 : int(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

// Draws icon (fluent glyph in the given colour, else the QIcon) and text centred in rect.
void paintContent(QPainter &painter, const QRect &rect, const QFont &font, const QString &text,
                  const QIcon &icon, const QColor &textColor, bool enabled) {
    // Buttons store a fluent icon as a plain QIcon, so the glyph is recovered here and drawn in
    // the text colour. That way it follows the disabled, pressed and accent colours exactly as the
    // label does.
    const std::optional<FluentIcon> glyph = FluentIcon::fromIcon(icon);
    const bool hasIcon = glyph.has_value() || !icon.isNull();
    const QFontMetrics metrics(font);
    const int width = textWidth(font, text);
    // The gap counts only when both icon and text are present, so an icon alone is centred on
    // itself.
    const int total = (hasIcon ? kIconSize : 0) + (hasIcon && width > 0 ? kIconSpacing : 0) + width;
    // When the content is wider than the rect, the offset is held at 0: drawing starts at the left
    // edge and the text gives way at the right by eliding.
    int x = rect.left() + std::max(0, (rect.width() - total) / 2);
    if (hasIcon) {
        // On whole pixels, where the 16 px design's strokes are sharp.
        const QRectF iconRect(x, std::round(rect.top() + (rect.height() - kIconSize) / 2.0), kIconSize,
                              kIconSize);
        if (glyph) {
            glyph->render(&painter, iconRect, textColor);
        } else {
            icon.paint(&painter, iconRect.toRect(), Qt::AlignCenter,
                       enabled ? QIcon::Normal : QIcon::Disabled);
        }
        x += kIconSize + (width > 0 ? kIconSpacing : 0);
    }
    if (width > 0) {
        painter.setFont(font);
        painter.setPen(textColor);
        // QRect::right() is left + width - 1, hence the + 1. Without it the text box would be a
        // pixel short and text that fits exactly would be elided.
        const QRect textRect(x, rect.top(), rect.right() - x + 1, rect.height());
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                         metrics.elidedText(text, Qt::ElideRight, textRect.width()));
    }
}

} // namespace

// ---- PushButton ----

PushButton::PushButton(QWidget *parent)
    : PushButton(Look::Standard, parent) {}

PushButton::PushButton(const QString &text, QWidget *parent)
    : PushButton(Look::Standard, parent) {
    setText(text);
}

PushButton::PushButton(FluentIcon icon, const QString &text, QWidget *parent)
    : PushButton(Look::Standard, parent) {
    setIcon(icon);
    setText(text);
}

// The other constructors end up here. m_look is set before init, since the colour choice depends
// on it.
PushButton::PushButton(Look look, QWidget *parent)
    : QPushButton(parent)
    , m_look(look) {
    init();
}

// Defined here because the header only forward-declares StateColor, and unique_ptr needs the
// complete type to delete it.
PushButton::~PushButton() = default;

// Shared set-up for the constructors. m_fill has to exist before the theme callback is registered,
// because that callback goes through updateState, which dereferences it. The callback's
// static_cast holds because the widget registered is this button itself.
void PushButton::init() {
    detail::useAccessibility();
    m_fill = std::make_unique<StateColor>(this);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::ArrowCursor);
    kit::setFont(this, 14);
    setIconSize(QSize(kIconSize, kIconSize));
    registerThemed(this, [](QWidget *widget) { static_cast<PushButton *>(widget)->updateState(false); });
}

void PushButton::setIcon(FluentIcon icon) {
    QPushButton::setIcon(icon.icon());
}

// Gives subclasses that paint their own shape, such as the pill, the fill colour as it stands now;
// m_fill itself is private.
QColor PushButton::currentFill() const {
    return m_fill->current();
}

// Switches the colour set at once, without a transition, so a fill of the old look does not fade
// into the new one.
void PushButton::setLook(Look look) {
    m_look = look;
    updateState(false);
}

// Must add up the same parts as paintContent, or text at the hinted size would be elided. With an
// icon and text 50 px wide: 22 + 50 + 16 + 8 = 96. Painting then takes 11 px off each side,
// leaving 74, which is exactly 16 + 8 + 50.
QSize PushButton::sizeHint() const {
    const bool hasIcon = !icon().isNull();
    const int text = textWidth(font(), this->text());
    int width = 2 * kPaddingX + text + (hasIcon ? kIconSize : 0) + (hasIcon && text ? kIconSpacing : 0);
    if (m_look == Look::Link) {
        width = std::max(width, 32);
    }
    return {std::max(width, kHeight), kHeight};
}

// Lets a layout squeeze the button down to a square whatever its text; the label is elided as the
// width shrinks.
QSize PushButton::minimumSizeHint() const {
    return {kHeight, kHeight};
}

// Chooses the fill by priority: disabled beats pressed, and pressed beats hover, so a held button
// under the mouse shows the pressed colour. Pointer events animate the change, while theme, look
// and enabled changes pass false and jump straight to the target.
void PushButton::updateState(bool animate) {
    const bool pressed = isDown();
    const bool hover = underMouse();
    QColor target;
    switch (m_look) {
    case Look::Standard:
        target = !isEnabled() ? color(ColorRole::ControlFillDisabled)
                 : pressed    ? color(ColorRole::ControlFillPressed)
                 : hover      ? color(ColorRole::ControlFillHover)
                              : color(ColorRole::ControlFill);
        break;
    case Look::Accent:
        target = !isEnabled() ? color(ColorRole::AccentFillDisabled)
                 : pressed    ? color(ColorRole::AccentFillPressed)
                 : hover      ? color(ColorRole::AccentFillHover)
                              : color(ColorRole::AccentFill);
        break;
    case Look::Subtle:
    case Look::Link:
        target = !isEnabled() ? color(ColorRole::Transparent)
                 : pressed    ? color(ColorRole::SubtleFillPressed)
                 : hover      ? color(ColorRole::SubtleFillHover)
                              : color(ColorRole::Transparent);
        break;
    }
    m_fill->setTarget(target, animate);
}

// The fill comes from m_fill and may be partway through a transition, while text and edge colours
// are taken from the button's state and switch at once.
void PushButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const bool dark = isDarkTheme();
    const QRectF surface = QRectF(rect());
    QColor textColor;
    switch (m_look) {
    case Look::Standard:
        // Disabled or pressed, the control sits flat: no elevation edge.
        paintElevatedSurface(&painter, surface, 4, m_fill->current(), color(ColorRole::ControlStroke),
                             isEnabled() && !isDown() ? color(ColorRole::ControlStrokeSecondary)
                                                      : color(ColorRole::ControlStroke),
                             dark);
        textColor = !isEnabled() ? color(ColorRole::TextDisabled)
                    : isDown()   ? color(ColorRole::TextSecondary)
                                 : color(ColorRole::TextPrimary);
        break;
    case Look::Accent:
        // The edge is drawn only at rest or on hover. Disabled or pressed, the plain fill covers
        // the whole rounded rect.
        if (isEnabled() && !isDown()) {
            paintElevatedSurface(&painter, surface, 4, m_fill->current(), color(ColorRole::AccentStroke),
                                 color(ColorRole::AccentStrokeBottom), false);
        } else {
            QPainterPath path;
            path.addRoundedRect(surface, 4, 4);
            painter.fillPath(path, m_fill->current());
        }
        textColor = !isEnabled() ? color(ColorRole::TextOnAccentDisabled)
                    : isDown()   ? color(ColorRole::TextOnAccentPressed)
                                 : color(ColorRole::TextOnAccent);
        break;
    case Look::Subtle:
    case Look::Link: {
        QPainterPath path;
        path.addRoundedRect(surface, 4, 4);
        painter.fillPath(path, m_fill->current());
        if (m_look == Look::Link) {
            textColor = color(ColorRole::Link);
            if (!isEnabled()) {
                textColor = color(ColorRole::TextDisabled);
            } else if (isDown()) {
                // Sets the link colour's alpha to 0.8 outright; it does not scale an alpha already
                // there.
                textColor.setAlphaF(0.8);
            }
        } else {
            textColor = isEnabled() ? color(ColorRole::TextPrimary) : color(ColorRole::TextDisabled);
        }
        break;
    }
    }
    // At 32 px high this leaves 21 px starting at 5. The icon's top is then round(5 + 2.5) = 8,
    // which puts the 16 px icon in the exact middle of the button.
    const QRect content = rect().adjusted(kPaddingX, 5, -kPaddingX, -6);
    paintContent(painter, content, font(), text(), icon(), textColor, isEnabled());
}

void PushButton::enterEvent(QEvent *event) {
    QPushButton::enterEvent(event);
    updateState();
}

void PushButton::leaveEvent(QEvent *event) {
    QPushButton::leaveEvent(event);
    updateState();
}

// QPushButton's handler sets the down state that updateState reads, so it has to run first.
void PushButton::mousePressEvent(QMouseEvent *event) {
    QPushButton::mousePressEvent(event);
    updateState();
}

void PushButton::mouseReleaseEvent(QMouseEvent *event) {
    QPointer<PushButton> self(this);
    QPushButton::mouseReleaseEvent(event);
    // A click handler may have deleted the button.
    if (self) {
        updateState();
    }
}

namespace {

// Return or Enter (on the keypad too) without other modifiers.
bool isEnterKey(const QKeyEvent *event) {
    // Keypad keys report KeypadModifier, so that bit is masked out before the test. Ctrl+Enter or
    // Shift+Enter fails it and goes to Qt's handler.
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
           (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

// Holding Enter clicks once: repeats are swallowed without a click and without reaching Qt's
// handler. Nothing touches the button after click(), whose handlers may delete it.
void PushButton::keyPressEvent(QKeyEvent *event) {
    if (isEnterKey(event) && isEnabled()) {
        if (!event->isAutoRepeat())
            click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

// A button enabled or disabled from code takes its new colour at once instead of fading.
void PushButton::changeEvent(QEvent *event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        updateState(false);
    }
}

// ---- PrimaryPushButton ----

PrimaryPushButton::PrimaryPushButton(QWidget *parent)
    : PushButton(Look::Accent, parent) {}

PrimaryPushButton::PrimaryPushButton(const QString &text, QWidget *parent)
    : PushButton(Look::Accent, parent) {
    setText(text);
}

PrimaryPushButton::PrimaryPushButton(FluentIcon icon, const QString &text, QWidget *parent)
    : PushButton(Look::Accent, parent) {
    setIcon(icon);
    setText(text);
}

// ---- PillPushButton ----

PillPushButton::PillPushButton(QWidget *parent)
    : PushButton(Look::Standard, parent) {
    setCheckable(true);
    setFocusVisual(this, 16); // half the height: the pill's own ends
    // Checked state is mapped to the look here, so toggles by mouse, keyboard or setChecked all
    // recolour the pill. The theme callback below derives the look from the checked state again.
    connect(this, &QAbstractButton::toggled, this,
            [this](bool on) { setLook(on ? Look::Accent : Look::Standard); });
    registerThemed(this, [](QWidget *widget) {
        auto *pill = static_cast<PillPushButton *>(widget);
        pill->setLook(pill->isCheckable() && pill->isChecked() ? Look::Accent : Look::Standard);
    });
}

PillPushButton::PillPushButton(const QString &text, QWidget *parent)
    : PillPushButton(parent) {
    setText(text);
}

// Replaces the base painting to get round ends. The radius follows the height: 32 px gives 16, the
// value passed to setFocusVisual. The fill comes from the look while the text colour is read from
// the checked state, so the two agree only as long as the toggled connection keeps them in step.
void PillPushButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = height() / 2.0;
    const bool checked = isCheckable() && isChecked();
    QColor textColor;
    if (checked) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), radius, radius);
        painter.fillPath(path, currentFill());
        textColor = !isEnabled() ? color(ColorRole::TextOnAccentDisabled)
                    : isDown()   ? color(ColorRole::TextOnAccentPressed)
                                 : color(ColorRole::TextOnAccent);
    } else {
        paintElevatedSurface(&painter, QRectF(rect()), radius, currentFill(), color(ColorRole::ControlStroke),
                             color(ColorRole::ControlStrokeSecondary), isDarkTheme());
        textColor = !isEnabled() ? color(ColorRole::TextDisabled)
                    : isDown()   ? color(ColorRole::TextSecondary)
                                 : color(ColorRole::TextPrimary);
    }
    // No vertical insets here, yet the icon lands where it does in PushButton: (32 - 16) / 2 = 8.
    const QRect content = rect().adjusted(kPaddingX, 0, -kPaddingX, 0);
    paintContent(painter, content, font(), text(), icon(), textColor, isEnabled());
}

// ---- HyperlinkButton ----

HyperlinkButton::HyperlinkButton(QWidget *parent)
    : PushButton(Look::Link, parent) {
    setCursor(Qt::PointingHandCursor);
    // Connected during construction, so the URL is opened before slots that callers connect later
    // are run. Enter arrives here too, because it goes through click().
    connect(this, &QAbstractButton::clicked, this, &HyperlinkButton::openUrl);
}

HyperlinkButton::HyperlinkButton(const QString &url, const QString &text, QWidget *parent,
                                 std::optional<FluentIcon> icon)
    : HyperlinkButton(parent) {
    setUrl(url);
    setText(text);
    if (icon) {
        setIcon(*icon);
    }
}

// Given "C:/Temp" on Windows, QUrl would take the drive letter for a scheme, so absolute paths go
// through fromLocalFile. Text containing "://" is left to QUrl, and an empty string gives an empty
// URL, which openUrl ignores.
void HyperlinkButton::setUrl(const QString &url) {
    // A local path becomes a file URL so the file manager opens it.
    if (!url.isEmpty() && (QDir::isAbsolutePath(url) && !url.contains(QLatin1String("://")))) {
        m_url = QUrl::fromLocalFile(url);
    } else {
        m_url = QUrl(url);
    }
}

// Without a usable URL the click does nothing here and is left to whatever else is connected to
// clicked. A failure to open is only logged; the caller is not told.
void HyperlinkButton::openUrl() {
    if (m_url.isEmpty() || !m_url.isValid()) {
        return;
    }
    if (!QDesktopServices::openUrl(m_url)) {
        log.warning(QStringLiteral("打开链接%1失败！").arg(m_url.toString()));
    }
}

// ---- ToolButton ----

ToolButton::ToolButton(QWidget *parent)
    : ToolButton(false, parent) {}

ToolButton::ToolButton(FluentIcon icon, QWidget *parent)
    : ToolButton(false, parent) {
    setIcon(icon);
}

// The transparent flag is fixed at construction, unlike a push button's look, which can change
// later.
ToolButton::ToolButton(bool transparent, QWidget *parent)
    : QToolButton(parent)
    , m_transparent(transparent) {
    init();
}

ToolButton::~ToolButton() = default;

// As in PushButton::init, m_fill must be created before the theme callback that uses it is
// registered.
void ToolButton::init() {
    detail::useAccessibility();
    m_fill = std::make_unique<StateColor>(this);
    setAttribute(Qt::WA_Hover);
    setIconSize(QSize(kIconSize, kIconSize));
    kit::setFont(this, 14);
    registerThemed(this, [](QWidget *widget) { static_cast<ToolButton *>(widget)->updateState(false); });
}

void ToolButton::setIcon(FluentIcon icon) {
    QToolButton::setIcon(icon.icon());
}

// Fixed whatever the icon or text; neither widens the button.
QSize ToolButton::sizeHint() const {
    return {kHeight, kHeight};
}

// Same priority as PushButton::updateState. Transparent buttons have no fill at rest or when
// disabled.
void ToolButton::updateState(bool animate) {
    const bool pressed = isDown();
    const bool hover = underMouse();
    QColor target;
    if (m_transparent) {
        target = !isEnabled() ? color(ColorRole::Transparent)
                 : pressed    ? color(ColorRole::SubtleFillPressed)
                 : hover      ? color(ColorRole::SubtleFillHover)
                              : color(ColorRole::Transparent);
    } else {
        target = !isEnabled() ? color(ColorRole::ControlFillDisabled)
                 : pressed    ? color(ColorRole::ControlFillPressed)
                 : hover      ? color(ColorRole::ControlFillHover)
                              : color(ColorRole::ControlFill);
    }
    m_fill->setTarget(target, animate);
}

void ToolButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF surface(rect());
    if (m_transparent) {
        QPainterPath path;
        path.addRoundedRect(surface, 4, 4);
        painter.fillPath(path, m_fill->current());
    } else {
        paintElevatedSurface(&painter, surface, 4, m_fill->current(), color(ColorRole::ControlStroke),
                             isEnabled() && !isDown() ? color(ColorRole::ControlStrokeSecondary)
                                                      : color(ColorRole::ControlStroke),
                             isDarkTheme());
    }
    const QSize size = iconSize();
    // Centres the icon by its set size: in a 32 px button a 16 px icon starts at 8.
    const QRect iconRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    // The icon wins over the text, which is drawn only when no icon is set.
    if (!icon().isNull()) {
        if (isDown()) {
            // Set after the surface is painted, so a press dims the icon alone and leaves the fill
            // at full strength.
            painter.setOpacity(0.63);
        }
        icon().paint(&painter, iconRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    } else if (!text().isEmpty()) {
        painter.setPen(isEnabled() ? color(ColorRole::TextPrimary) : color(ColorRole::TextDisabled));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
}

void ToolButton::enterEvent(QEvent *event) {
    QToolButton::enterEvent(event);
    updateState();
}

void ToolButton::leaveEvent(QEvent *event) {
    QToolButton::leaveEvent(event);
    updateState();
}

void ToolButton::mousePressEvent(QMouseEvent *event) {
    QToolButton::mousePressEvent(event);
    updateState();
}

void ToolButton::mouseReleaseEvent(QMouseEvent *event) {
    // Qt's handler emits clicked, and a slot may delete this button. The QPointer then turns null
    // and updateState, which would read the freed m_fill, is skipped.
    QPointer<ToolButton> self(this);
    QToolButton::mouseReleaseEvent(event);
    if (self) {
        updateState();
    }
}

// Same rule as PushButton::keyPressEvent: one click per key press, with repeats swallowed.
void ToolButton::keyPressEvent(QKeyEvent *event) {
    if (isEnterKey(event) && isEnabled()) {
        if (!event->isAutoRepeat())
            click();
        return;
    }
    QToolButton::keyPressEvent(event);
}

void ToolButton::changeEvent(QEvent *event) {
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        updateState(false);
    }
}

TransparentToolButton::TransparentToolButton(QWidget *parent)
    : ToolButton(true, parent) {}

TransparentToolButton::TransparentToolButton(FluentIcon icon, QWidget *parent)
    : ToolButton(true, parent) {
    setIcon(icon);
}

} // namespace molvi::kit

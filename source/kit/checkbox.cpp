/*
 * Draws and drives a check box and a radio button that share one indicator, built as a template
 * over the two Qt button classes. Hover, press, toggle and enabled changes lead to updateState,
 * which asks fillFor for a colour and hands it to the StateColor object as a target. The paint
 * handlers never choose the fill themselves: they read currentFill, so a running transition shows
 * its in-between colour. The indicator, the label and the size hint depend on the same box and gap
 * constants, so these must change together.
 */
#include "kit/checkbox.h"

#include "kit/colors.h"
#include "kit/font.h"
#include "kit/icon.h"
#include "kit/statecolor.h"
#include "kit/style.h"
#include "kit/theme.h"

#include <QButtonGroup>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace molvi::kit {

namespace {
constexpr int kBox = 20;
constexpr int kGap = 8;
constexpr int kMinHeight = 32;

QRectF indicatorRect(const QWidget *widget) {
    // The half pixel offsets centre a 1 px pen on whole pixels, which keeps the outline sharp. In
    // a 32 px high widget the rectangle starts at (0.5, 6.5) and is 19 px wide, so with its pen it
    // covers exactly 20 px.
    return QRectF(0.5, (widget->height() - kBox) / 2.0 + 0.5, kBox - 1, kBox - 1);
}

QSize textSizeHint(const QWidget *widget, const QString &text) {
    const QFontMetrics metrics(widget->font());
    // The gap counts only when there is text: a 50 px label gives 20 + 58 + 2 = 80 px, an empty
    // one 22 px.
    const int textWidth = text.isEmpty() ? 0 : kGap + metrics.horizontalAdvance(text);
    return {kBox + textWidth + 2, std::max(kMinHeight, metrics.height())};
}

void paintLabel(QPainter &painter, const QWidget *widget, const QString &text) {
    if (text.isEmpty()) {
        return;
    }
    painter.setFont(widget->font());
    painter.setPen(widget->isEnabled() ? color(ColorRole::TextPrimary) : color(ColorRole::TextDisabled));
    const QRect textRect(kBox + kGap, 0, widget->width() - kBox - kGap, widget->height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text);
}

// Box or ring fill for the state: accent when ticked, subtle otherwise.
QColor fillFor(const QAbstractButton *button, bool ticked, bool hover) {
    // Disabled is tested before pressed, and pressed before hover, because a pressed button
    // usually has the pointer over it as well. An unticked disabled button passes both later tests
    // and ends at the resting fill.
    const bool enabled = button->isEnabled();
    if (ticked) {
        return !enabled           ? color(ColorRole::AccentFillDisabled)
               : button->isDown() ? color(ColorRole::AccentFillPressed)
               : hover            ? color(ColorRole::AccentFillHover)
                                  : color(ColorRole::AccentFill);
    }
    if (enabled && button->isDown()) {
        return color(ColorRole::SubtleFillPressed);
    }
    if (enabled && hover) {
        return color(ColorRole::SubtleFillHover);
    }
    return color(ColorRole::ControlAltFill);
}
} // namespace

// ---- TickButton ----

template <class Button>
TickButton<Button>::TickButton(const QString &text, QWidget *parent)
    : Button(text, parent)
    , m_fill(std::make_unique<StateColor>(this)) {
    kit::setFont(this, 14);
    this->setAttribute(Qt::WA_Hover);
    this->setMinimumHeight(kMinHeight);
    QObject::connect(this, &QAbstractButton::pressed, this, [this] { updateState(); });
    QObject::connect(this, &QAbstractButton::released, this, [this] { updateState(); });
    // A tick swaps the subtle fills for the accent ones, so the colour jumps at once instead of
    // blending between the two sets.
    QObject::connect(this, &QAbstractButton::toggled, this, [this] { updateState(false); });
    // The callback receives a plain QWidget and captures nothing; the cast back holds because the
    // widget registered here is this button.
    registerThemed(this, [](QWidget *w) { static_cast<TickButton *>(w)->updateState(false); });
}

// Defined here because the header only forward declares StateColor, and unique_ptr needs the
// complete type to delete it.
template <class Button> TickButton<Button>::~TickButton() = default;

template <class Button> void TickButton<Button>::updateState(bool animate) {
    // A partly checked box is checked too, as far as QAbstractButton knows.
    m_fill->setTarget(fillFor(this, this->isChecked(), m_hover), animate);
}

template <class Button> QColor TickButton<Button>::currentFill() const {
    return m_fill->current();
}

template <class Button> void TickButton<Button>::changeEvent(QEvent *event) {
    Button::changeEvent(event);
    // Qt sends this event after the enabled flag has changed, so fillFor already sees the new
    // value.
    if (event->type() == QEvent::EnabledChange) {
        updateState(false);
    }
}

template <class Button> QSize TickButton<Button>::sizeHint() const {
    return textSizeHint(this, this->text());
}

// Takes the whole widget as the click area, including the blank space beyond the text, in place of
// the area the Qt style would give.
template <class Button> bool TickButton<Button>::hitButton(const QPoint &pos) const {
    return this->rect().contains(pos);
}

template <class Button> void TickButton<Button>::enterEvent(QEvent *event) {
    // The flag has to change before updateState, which reads it to pick the fill.
    m_hover = true;
    Button::enterEvent(event);
    updateState();
}

template <class Button> void TickButton<Button>::leaveEvent(QEvent *event) {
    m_hover = false;
    Button::leaveEvent(event);
    updateState();
}

template <class Button> void TickButton<Button>::paintText(QPainter &painter) const {
    paintLabel(painter, this, this->text());
}

// The header declares both instantiations extern, so the member code is generated here. Another
// button class would need its own line in both places.
template class TickButton<QCheckBox>;
template class TickButton<QRadioButton>;

// ---- CheckBox ----

CheckBox::CheckBox(QWidget *parent)
    : CheckBox(QString(), parent) {}

CheckBox::CheckBox(const QString &text, QWidget *parent)
    : TickButton(text, parent) {}

void CheckBox::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = indicatorRect(this);
    const bool enabled = isEnabled();
    // The three-way state is read here because isChecked is also true for a partly checked box,
    // which needs a dash and not a tick.
    const Qt::CheckState state = checkState();
    if (state == Qt::Unchecked) {
        const QColor fill = currentFill();
        painter.setPen(QPen(enabled ? color(ColorRole::StrongStroke) : color(ColorRole::TextDisabled), 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(box, 4, 4);
    } else {
        const QColor fill = currentFill();
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        // No pen is drawn in this branch, so the box grows by half a pixel on each side to reach
        // the same 20 px as the outlined one.
        painter.drawRoundedRect(box.adjusted(-0.5, -0.5, 0.5, 0.5), 4, 4);
        const QColor glyph =
            enabled ? color(ColorRole::TextOnAccent) : color(ColorRole::TextOnAccentDisabled);
        const QPointF center = box.center();
        if (state == Qt::Checked) {
            FluentIcon(FluentIcon::Accept)
                .render(&painter, QRectF(center.x() - 7, center.y() - 7, 14, 14), glyph);
        } else {
            // The partly checked mark is an 8 px line through the centre, lengthened by its round
            // caps.
            painter.setPen(QPen(glyph, 1.5, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(center.x() - 4, center.y()), QPointF(center.x() + 4, center.y()));
        }
    }
    paintText(painter);
}

// ---- RadioButton ----

RadioButton::RadioButton(QWidget *parent)
    : RadioButton(QString(), parent) {}

namespace {

// Tab enters a group of radio buttons at the checked one (arrows move inside
// the group), as on Windows: only it keeps the Tab stop.
void makeTabStop(QRadioButton *chosen) {
    // The buttons come from an exclusive QButtonGroup if there is one, otherwise from the direct
    // children of the parent when the button is auto-exclusive. If neither applies the list stays
    // empty and no focus policy changes.
    QList<QAbstractButton *> buttons;
    if (QButtonGroup *group = chosen->group(); group && group->exclusive())
        buttons = group->buttons();
    else if (chosen->autoExclusive() && chosen->parentWidget())
        buttons =
            chosen->parentWidget()->findChildren<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly);
    for (QAbstractButton *button : buttons) {
        // Siblings can include push buttons and check boxes, which must keep their own Tab stops.
        if (!qobject_cast<QRadioButton *>(button) || !button->isCheckable())
            continue;
        // Only the Tab bit changes, so a button that loses its stop can still take focus by a
        // click if its policy allowed that.
        const Qt::FocusPolicy policy = button->focusPolicy();
        button->setFocusPolicy(button == chosen ? Qt::FocusPolicy(policy | Qt::TabFocus)
                                                : Qt::FocusPolicy(policy & ~Qt::TabFocus));
    }
}

} // namespace

RadioButton::RadioButton(const QString &text, QWidget *parent)
    : TickButton(text, parent) {
    connect(this, &QAbstractButton::toggled, this, [this](bool checked) {
        // The button losing its tick emits toggled too, with false; ignoring that leaves the move
        // of the Tab stop to the newly checked one.
        if (checked)
            makeTabStop(this);
    });
}

void RadioButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ring = indicatorRect(this);
    const QPointF center = ring.center();
    const bool enabled = isEnabled();
    if (isChecked()) {
        const QColor fill = currentFill();
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(center, kBox / 2.0, kBox / 2.0);
        // Inner dot 12 px, 14 on hover, 10 while pressed, with a thin edge.
        const qreal dot = !enabled ? 12 : isDown() ? 10 : m_hover ? 14 : 12;
        // The edge is a disc half a pixel larger in radius, painted first and then covered by the
        // dot. At rest the radii are 6.5 and 6, which leaves a 0.5 px rim.
        painter.setBrush(color(ColorRole::ControlStroke));
        painter.drawEllipse(center, dot / 2 + 0.5, dot / 2 + 0.5);
        painter.setBrush(enabled ? color(ColorRole::TextOnAccent) : color(ColorRole::TextOnAccentDisabled));
        painter.drawEllipse(center, dot / 2, dot / 2);
    } else {
        painter.setPen(QPen(enabled ? color(ColorRole::StrongStroke) : color(ColorRole::TextDisabled), 1));
        painter.setBrush(currentFill());
        // The radius is 9.5 and the 1 px pen adds half a pixel, so the outer size equals the
        // checked disc's radius of 10.
        painter.drawEllipse(center, ring.width() / 2, ring.height() / 2);
        // Pressing an unchecked button previews the dot at 10 px, the size a checked one has while
        // pressed.
        if (enabled && isDown()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(color(ColorRole::TextSecondary));
            painter.drawEllipse(center, 5, 5);
        }
    }
    paintText(painter);
}

} // namespace molvi::kit

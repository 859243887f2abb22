/*
 * Splits a switch into an inner track button, which alone holds the checked state, and an outer
 * widget that adds the text and a larger area to click. Clicks, keys and setChecked all end in the
 * track button's toggled signal. Its own handler moves the knob first, then the outer widget
 * refreshes the text and emits checkedChanged. Hover is shared the other way: the outer widget
 * writes the track's hovered flag, so pointing at the text lights the track.
 */
#include "kit/switchbutton.h"

#include "kit/accessibility_p.h"
#include "kit/colors.h"
#include "kit/focus_visual.h"
#include "kit/font.h"
#include "kit/label.h"
#include "kit/statecolor.h"
#include "kit/style.h"
#include "kit/theme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace molvi::kit {

namespace {
constexpr int kTrackWidth = 40;
constexpr int kTrackHeight = 20;
// Distance between the knob's two rest positions: its centre sits at x = 10 when off and x = 30
// when on, the same distance from either end of the 40 px track.
constexpr int kKnobTravel = 20;
} // namespace

// The track with its knob; checkable, so clicks and Space toggle it.
class SwitchIndicator : public QAbstractButton {
public:
    explicit SwitchIndicator(QWidget *parent)
        : QAbstractButton(parent)
        , m_knob(new QVariantAnimation(this)) {
        setCheckable(true);
        setFixedSize(kTrackWidth, kTrackHeight);
        setAttribute(Qt::WA_Hover);
        // Tab reaches the track, but a click on it does not take the keyboard focus.
        setFocusPolicy(Qt::TabFocus);
        setFocusVisual(this, kTrackHeight / 2.0);
        m_knob->setDuration(83);
        m_knob->setEasingCurve(fluentEasing());
        // Each animation step stores the offset that paintEvent adds to the knob's centre.
        connect(m_knob, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_offset = value.toReal();
            update();
        });
        // Starts from the current offset, not from an end position, so a switch toggled back
        // halfway turns round without a jump.
        connect(this, &QAbstractButton::toggled, this, [this](bool checked) {
            const qreal target = checked ? kKnobTravel : 0;
            m_knob->stop();
            // A hidden switch takes its end position at once, so one that is set before it is
            // shown does not slide when it appears.
            if (!isVisible()) {
                m_offset = target;
                update();
                return;
            }
            m_knob->setStartValue(m_offset);
            m_knob->setEndValue(target);
            m_knob->start();
        });
        // Colours are looked up on every paint, so a theme change needs no more than a repaint.
        registerThemed(this, [](QWidget *widget) { widget->update(); });
    }

    // Public because SwitchButton sets it when the pointer enters or leaves the text area.
    bool hovered = false;

protected:
    void enterEvent(QEvent *event) override {
        hovered = true;
        QAbstractButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent *event) override {
        // Still hovered while the pointer rests on the switch's text.
        hovered = parentWidget() && parentWidget()->underMouse();
        QAbstractButton::leaveEvent(event);
        update();
    }

    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool on = isChecked();
        const bool enabled = isEnabled();
        const bool hover = hovered;
        // Inset by half a pixel so that the 1 px outline of the off state fills whole pixels: the
        // track becomes 39 × 19 with radius 9.5. The on state has no outline and fills the full 40
        // × 20, hence its radius of 10.
        const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = track.height() / 2;
        QColor knob;
        if (on) {
            // The order decides: disabled wins over pressed, and pressed over hover.
            const QColor fill = !enabled   ? color(ColorRole::AccentFillDisabled)
                                : isDown() ? color(ColorRole::AccentFillPressed)
                                : hover    ? color(ColorRole::AccentFillHover)
                                           : color(ColorRole::AccentFill);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRoundedRect(QRectF(rect()), radius + 0.5, radius + 0.5);
            knob = enabled ? color(ColorRole::TextOnAccent) : color(ColorRole::TextOnAccentDisabled);
        } else {
            QColor fill = color(ColorRole::ControlAltFill);
            if (enabled && (hover || isDown())) {
                fill = isDown() ? color(ColorRole::SubtleFillPressed) : color(ColorRole::SubtleFillHover);
            }
            painter.setPen(
                QPen(enabled ? color(ColorRole::StrongStroke) : color(ColorRole::TextDisabled), 1));
            painter.setBrush(fill);
            painter.drawRoundedRect(track, radius, radius);
            knob = enabled ? color(ColorRole::TextSecondary) : color(ColorRole::TextDisabled);
        }
        // Knob 12 px at rest, 14 px on hover; wider while pressed.
        qreal diameter = hover && enabled ? 14 : 12;
        qreal knobWidth = isDown() ? 17 : diameter;
        const qreal centerY = height() / 2.0;
        qreal centerX = 10 + m_offset;
        // Shifts the wider knob so that it grows only towards the middle. Hovered and off, the
        // centre moves from 10 to 11.5, and the left edge stays at 3 (10 - 7 and 11.5 - 8.5). When
        // on, the right edge stays at 37 in the same way.
        if (isDown()) {
            centerX += on ? -(knobWidth - diameter) / 2 : (knobWidth - diameter) / 2;
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(knob);
        painter.drawRoundedRect(QRectF(centerX - knobWidth / 2, centerY - diameter / 2, knobWidth, diameter),
                                diameter / 2, diameter / 2);
    }

private:
    QVariantAnimation *m_knob;
    qreal m_offset = 0;
};

SwitchButton::SwitchButton(QWidget *parent, IndicatorPosition position)
    : QWidget(parent) {
    m_onText = tr("On");
    m_offText = tr("Off");
    init(position);
}

SwitchButton::SwitchButton(const QString &text, QWidget *parent, IndicatorPosition position)
    : QWidget(parent) {
    // The same text for both states also serves as the switch's name, see updateText.
    m_onText = text;
    m_offText = text;
    init(position);
}

SwitchButton::~SwitchButton() = default;

// Both constructors set the texts before this call, because it ends by showing one of them.
void SwitchButton::init(IndicatorPosition position) {
    m_position = position;
    m_indicator = new SwitchIndicator(this);
    // The track is the control a reader meets; it reads the switch's name.
    detail::setAccessibleKind(m_indicator, detail::AccessibleKind::Switch);
    m_label = new BodyLabel(this);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(10);
    setAttribute(Qt::WA_Hover);
    setMinimumHeight(kTrackHeight);
    if (position == IndicatorPosition::LEFT) {
        m_layout->addWidget(m_indicator);
        m_layout->addWidget(m_label);
    } else {
        // The stretch takes the spare width, which keeps text and track together at the right end.
        m_layout->addStretch(1);
        m_layout->addWidget(m_label);
        m_layout->addWidget(m_indicator);
    }
    m_layout->setAlignment(Qt::AlignVCenter);
    // The text changes before the signal goes out, so a slot that calls text() reads the new
    // state's text.
    connect(m_indicator, &QAbstractButton::toggled, this, [this](bool checked) {
        updateText();
        Q_EMIT checkedChanged(checked);
    });
    // No toggle has happened yet, so the first text must be set by hand.
    updateText();
}

bool SwitchButton::isChecked() const {
    return m_indicator->isChecked();
}

void SwitchButton::setChecked(bool checked) {
    // Setting the state it already has emits nothing, as the button signals real changes only.
    m_indicator->setChecked(checked);
}

void SwitchButton::setText(const QString &text) {
    m_onText = text;
    m_offText = text;
    updateText();
}

QString SwitchButton::text() const {
    return m_label->text();
}

void SwitchButton::setOnText(const QString &text) {
    m_onText = text;
    updateText();
}

void SwitchButton::setOffText(const QString &text) {
    m_offText = text;
    updateText();
}

QWidget *SwitchButton::indicator() const {
    return m_indicator;
}

// Must run after each change of state or of either text, since the label keeps only the text of
// the current state.
void SwitchButton::updateText() {
    // A text that stays the same in both states names the switch.
    m_indicator->setProperty("molviSwitchText", m_onText == m_offText ? m_onText : QString());
    m_label->setText(isChecked() ? m_onText : m_offText);
    // A hidden label takes no room in the layout, so a switch without text shrinks to its track
    // without the 10 px gap.
    m_label->setVisible(!m_label->text().isEmpty());
    m_label->adjustSize();
}

void SwitchButton::mousePressEvent(QMouseEvent *event) {
    // Taken, so the release comes back here and not to a parent.
    if (event->button() == Qt::LeftButton && isEnabled()) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

// Releasing outside the switch cancels the click. Clicks on the track do not toggle twice, because
// the button handles and accepts them itself.
void SwitchButton::mouseReleaseEvent(QMouseEvent *event) {
    QWidget::mouseReleaseEvent(event);
    // A click on the text toggles too, as on Windows.
    if (event->button() == Qt::LeftButton && isEnabled() && rect().contains(event->pos())) {
        toggleChecked();
    }
}

// Pointing at the text hovers the track too, as on Windows.
void SwitchButton::enterEvent(QEvent *event) {
    QWidget::enterEvent(event);
    m_indicator->hovered = true;
    m_indicator->update();
}

// Comes only when the pointer leaves the whole switch; moving from the text onto the track does
// not end the hover.
void SwitchButton::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    m_indicator->hovered = false;
    m_indicator->update();
}

// Serves a Space that reaches the switch itself; with the focus on the track, the button consumes
// the key. Here the toggle happens on the press, in the button on the release.
void SwitchButton::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Space && isEnabled()) {
        toggleChecked();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The track picks its disabled colours while painting, so it is repainted when the enabled state
// changes.
void SwitchButton::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        m_indicator->update();
    }
}

} // namespace molvi::kit

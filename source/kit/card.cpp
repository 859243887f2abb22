/*
 * Paints card surfaces that can be clicked like buttons. Mouse handlers keep the hover and pressed
 * flags, updateState turns them through the virtual backgroundColor into a target for m_fill, and
 * painting uses the colour m_fill currently holds. The elevated card adds a shadow governed by one
 * number, m_level, which an animation moves between 0 and 1 and applyShadow turns into blur,
 * offset and opacity.
 */
#include "kit/card.h"

#include "kit/colors.h"
#include "kit/statecolor.h"
#include "kit/style.h"
#include "kit/theme.h"

#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVariantAnimation>

namespace molvi::kit {

CardWidget::CardWidget(QWidget *parent)
    : QFrame(parent)
    , m_fill(std::make_unique<StateColor>(this)) {
    setAttribute(Qt::WA_Hover);
    registerThemed(this, [](QWidget *widget) { static_cast<CardWidget *>(widget)->updateState(false); });
}

CardWidget::~CardWidget() = default;

void CardWidget::setClickEnabled(bool enabled) {
    m_clickEnabled = enabled;
    // Forgets a press already under way, so its release cannot count as a click under the new
    // setting.
    m_pressed = false;
    updateState();
}

void CardWidget::setBorderRadius(int radius) {
    m_radius = std::max(0, radius);
    update();
}

// With clicking off, a press is still tracked but not shown; the hover colour remains.
QColor CardWidget::backgroundColor() const {
    if (!isEnabled()) {
        return color(ColorRole::CardBackgroundSecondary);
    }
    if (m_clickEnabled && m_pressed) {
        return color(ColorRole::ControlFillPressed);
    }
    if (m_hover) {
        return color(ColorRole::ControlFillHover);
    }
    return color(ColorRole::CardBackground);
}

void CardWidget::updateState(bool animate) {
    m_fill->setTarget(backgroundColor(), animate);
}

void CardWidget::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 1 px pen is centred on its path, so the half-pixel inset keeps the stroke on whole pixels:
    // 0.5 to 99.5 for a card 100 px wide.
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(color(ColorRole::CardStroke), 1));
    painter.setBrush(m_fill->current());
    painter.drawRoundedRect(outer, m_radius, m_radius);
}

void CardWidget::enterEvent(QEvent *event) {
    QFrame::enterEvent(event);
    m_hover = true;
    updateState();
}

void CardWidget::leaveEvent(QEvent *event) {
    QFrame::leaveEvent(event);
    m_hover = false;
    m_pressed = false;
    updateState();
}

void CardWidget::mousePressEvent(QMouseEvent *event) {
    QFrame::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        updateState();
        // Taken, so the release comes back to the card.
        event->accept();
    }
}

void CardWidget::mouseReleaseEvent(QMouseEvent *event) {
    QFrame::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // Copied before the flag is cleared, because the click test below still needs it. That test
    // also checks the position, as Qt sends the release to the pressed widget even when the
    // pointer is outside.
    const bool wasPressed = m_pressed;
    m_pressed = false;
    updateState();
    if (wasPressed && m_clickEnabled && rect().contains(event->pos())) {
        // No member is used after this, which matters if a slot deletes the card.
        Q_EMIT clicked();
    }
}

ElevatedCardWidget::ElevatedCardWidget(QWidget *parent)
    : CardWidget(parent)
    , m_lift(new QVariantAnimation(this)) {
    m_lift->setDuration(167);
    m_lift->setEasingCurve(fluentEasing());
    connect(m_lift, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_level = value.toReal();
        applyShadow();
    });
    connect(m_lift, &QVariantAnimation::finished, this, [this] {
        // Settled: drop the effect, so the card renders directly again.
        if (m_level <= 0.001 && m_shadow && graphicsEffect() == m_shadow) {
            // QWidget deletes the effect it drops, so the QPointer m_shadow turns null and the
            // next lift creates a new one.
            setGraphicsEffect(nullptr);
        }
    });
}

// Creates the shadow on first need, then scales it. At level 0.5 the blur is 9 px, the offset 2 px
// and the opacity half that of the Shadow role.
void ElevatedCardWidget::applyShadow() {
    if (!m_shadow) {
        // Another effect (such as a fade-in) has the card: leave it alone.
        if (graphicsEffect() || m_level <= 0.001) {
            return;
        }
        m_shadow = new QGraphicsDropShadowEffect(this);
        setGraphicsEffect(m_shadow);
    }
    if (graphicsEffect() != m_shadow) {
        return;
    }
    m_shadow->setBlurRadius(18 * m_level);
    m_shadow->setOffset(0, 4 * m_level);
    QColor shadow = color(ColorRole::Shadow);
    shadow.setAlphaF(shadow.alphaF() * m_level);
    m_shadow->setColor(shadow);
}

// Starts from the present level, so a pointer leaving halfway makes the shadow shrink from there
// without a jump.
void ElevatedCardWidget::lift(bool up) {
    m_lift->stop();
    m_lift->setStartValue(m_level);
    m_lift->setEndValue(up ? 1.0 : 0.0);
    m_lift->start();
    // An animation whose ends are equal reports no value, so apply the level now.
    applyShadow();
}

// The base call sets the hover flag and the fill; lift only handles the shadow.
void ElevatedCardWidget::enterEvent(QEvent *event) {
    CardWidget::enterEvent(event);
    lift(true);
}

void ElevatedCardWidget::leaveEvent(QEvent *event) {
    CardWidget::leaveEvent(event);
    lift(false);
}

QColor ElevatedCardWidget::backgroundColor() const {
    // Hovered, the surface turns to the solid layer so the lift reads clearly.
    if (isEnabled() && isHover() && !isPressed()) {
        return isDarkTheme() ? color(ColorRole::ControlFillHover) : color(ColorRole::LayerAlt);
    }
    return CardWidget::backgroundColor();
}

} // namespace molvi::kit

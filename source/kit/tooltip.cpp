/*
 * Shows a rounded, fading tooltip window for one widget after a delay. An event filter starts a
 * one-shot timer when the pointer enters; on timeout the tip is created if needed, given the
 * widget's current text, placed and shown. Leaving, pressing, hiding or deactivation stops the
 * timer and hides the tip, which is kept for the next use.
 */
#include "kit/tooltip.h"

#include "kit/colors.h"
#include "kit/compositing.h"
#include "kit/font.h"
#include "kit/style.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>

namespace molvi::kit {

ToolTip::ToolTip(const QString &text, QWidget *parent)
    : QFrame(parent)
    , m_label(new QLabel(text, this)) {
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    // Without a compositor translucent corners would show black: opaque and shaped instead.
    m_shaped = !translucentWindowsComposited();
    setAttribute(Qt::WA_TranslucentBackground, !m_shaped);
    // Activating the tip would deactivate the widget's window, and the filter hides the tip on
    // WindowDeactivate.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(9, 6, 9, 8);
    layout->addWidget(m_label);
    kit::setFont(m_label, 12);
    m_label->setWordWrap(false);
    // The label takes its text colour from its palette, so a theme change must rewrite it; the
    // painted background needs only the update().
    registerThemed(this, [](QWidget *widget) {
        auto *tip = static_cast<ToolTip *>(widget);
        QPalette palette = tip->m_label->palette();
        palette.setColor(QPalette::WindowText, color(ColorRole::TextPrimary));
        tip->m_label->setPalette(palette);
        tip->update();
    });
}

void ToolTip::setText(const QString &text) {
    m_label->setText(text);
    // The label is sized first because the frame takes its size from it.
    m_label->adjustSize();
    adjustSize();
}

QString ToolTip::text() const {
    return m_label->text();
}

void ToolTip::adjustPosition(QWidget *widget, ToolTipPosition position) {
    // The position depends on the final size. For a 100 px wide widget at x = 200 and a 60 px tip,
    // x is 200 + 20 = 220.
    adjustSize();
    const QPoint topLeft = widget->mapToGlobal(QPoint(0, 0));
    int x = topLeft.x() + (widget->width() - width()) / 2;
    int y =
        position == ToolTipPosition::TOP ? topLeft.y() - height() - 4 : topLeft.y() + widget->height() + 4;
    if (QScreen *screen = widget->screen()) {
        const QRect area = screen->availableGeometry();
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // requires; a tip wider than the screen starts at the left edge. The + 1 is there because
        // QRect::right() is the last pixel inside: with right() = 1919 and a 60 px tip, x may
        // reach 1860.
        x = std::clamp(x, area.left(), std::max(area.left(), area.right() - width() + 1));
        // No room above: with the widget at y = 10 and a 30 px tip, y would be -24, so the tip
        // goes below the widget.
        if (y < area.top()) {
            y = topLeft.y() + widget->height() + 4;
        }
        y = std::clamp(y, area.top(), std::max(area.top(), area.bottom() - height() + 1));
    }
    move(x, y);
}

void ToolTip::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_shaped) // opaque: every pixel inside the window shape is painted
        painter.fillRect(rect(), color(ColorRole::FlyoutBackground));
    painter.setPen(QPen(color(ColorRole::FlyoutStroke), 1));
    painter.setBrush(color(ColorRole::FlyoutBackground));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

void ToolTip::resizeEvent(QResizeEvent *event) {
    QFrame::resizeEvent(event);
    // The mask has a fixed size, so it is rebuilt whenever the tip's size changes.
    if (m_shaped)
        setMask(roundedRegion(QRectF(rect()), 4));
}

void ToolTip::showEvent(QShowEvent *event) {
    QFrame::showEvent(event);
    // Each show gets a fresh animation that deletes itself when it ends; as a child of the tip it
    // also goes away with it.
    auto *fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(83);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

ToolTipFilter::ToolTipFilter(QWidget *parent, int showDelay, ToolTipPosition position)
    : QObject(parent)
    , m_widget(parent)
    , m_timer(new QTimer(this))
    , m_delay(showDelay)
    , m_position(position) {
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &ToolTipFilter::showToolTip);
    if (parent) {
        parent->installEventFilter(this);
    }
}

ToolTipFilter::~ToolTipFilter() {
    // The tip is created without a parent, so nothing else in the object tree would delete it.
    // Deleting a null pointer is fine if it was never shown.
    delete m_tip;
}

ToolTip *ToolTipFilter::toolTip() const {
    return m_tip;
}

bool ToolTipFilter::isToolTipVisible() const {
    return m_tip && m_tip->isVisible();
}

bool ToolTipFilter::eventFilter(QObject *watched, QEvent *event) {
    if (watched != m_widget) {
        return false;
    }
    switch (event->type()) {
    case QEvent::ToolTip:
        return true; // ours replaces the plain one
    case QEvent::Enter:
        // Entering again restarts the wait. A negative delay counts as zero.
        m_timer->start(std::max(0, m_delay));
        break;
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::Hide:
    case QEvent::WindowDeactivate:
        hideToolTip();
        break;
    case QEvent::ToolTipChange:
        if (m_tip) {
            m_tip->setText(m_widget->toolTip());
        }
        break;
    default:
        break;
    }
    return false;
}

void ToolTipFilter::showToolTip() {
    // Checked at timeout because the text may have been cleared, or the widget hidden or
    // destroyed, during the delay.
    if (!m_widget || m_widget->toolTip().isEmpty() || !m_widget->isVisible()) {
        return;
    }
    if (!m_tip) {
        m_tip = new ToolTip(m_widget->toolTip());
    }
    // The text is set before placing, since its length decides the tip's size.
    m_tip->setText(m_widget->toolTip());
    m_tip->adjustPosition(m_widget, m_position);
    m_tip->show();
}

void ToolTipFilter::hideToolTip() {
    // Cancels a pending show as well, so leaving before the delay has passed brings up no tip.
    m_timer->stop();
    if (m_tip) {
        m_tip->hide();
    }
}

} // namespace molvi::kit

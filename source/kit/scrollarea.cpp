#include "kit/scrollarea.h"

#include "kit/colors.h"
#include "kit/style.h"

#include <QPropertyAnimation>
#include <QScrollBar>
#include <QWheelEvent>

namespace molvi::kit {

namespace {
constexpr auto kScrollBarTemplate = R"(
QScrollBar { background: transparent; border: none; margin: 0; }
QScrollBar:vertical { width: 8px; }
QScrollBar:horizontal { height: 8px; }
QScrollBar::handle { background: {{TextTertiary}}; border-radius: 2px; margin: 2px; }
QScrollBar::handle:hover { background: {{TextSecondary}}; }
QScrollBar::handle:vertical { min-height: 32px; }
QScrollBar::handle:horizontal { min-width: 32px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
)";
} // namespace

SmoothScrollArea::SmoothScrollArea(QWidget *parent)
    : QScrollArea(parent) {
    // Scrolling surfaces are no Tab stops, as on Windows: the wheel and the
    // controls inside scroll them.
    setFocusPolicy(Qt::NoFocus);
    m_vertical.animation = new QPropertyAnimation(verticalScrollBar(), "value", this);
    m_horizontal.animation = new QPropertyAnimation(horizontalScrollBar(), "value", this);
    // Dragging a bar takes over from a running glide.
    connect(verticalScrollBar(), &QScrollBar::sliderPressed, m_vertical.animation, &QAbstractAnimation::stop);
    connect(horizontalScrollBar(), &QScrollBar::sliderPressed, m_horizontal.animation,
            &QAbstractAnimation::stop);
    setScrollAnimation(Qt::Vertical, 400, QEasingCurve::OutQuint);
    setScrollAnimation(Qt::Horizontal, 400, QEasingCurve::OutQuint);
    // The bars carry their own sheets, so a sheet set on the area is left alone.
    setThemedStyleSheet(verticalScrollBar(), QString::fromLatin1(kScrollBarTemplate));
    setThemedStyleSheet(horizontalScrollBar(), QString::fromLatin1(kScrollBarTemplate));
}

SmoothScrollArea::Direction &SmoothScrollArea::direction(Qt::Orientation orientation) {
    return orientation == Qt::Vertical ? m_vertical : m_horizontal;
}

void SmoothScrollArea::setScrollAnimation(Qt::Orientation orientation, int duration, QEasingCurve easing) {
    Direction &d = direction(orientation);
    d.animation->setDuration(std::max(0, duration));
    d.animation->setEasingCurve(easing);
}

int SmoothScrollArea::scrollDuration(Qt::Orientation orientation) const {
    return (orientation == Qt::Vertical ? m_vertical : m_horizontal).animation->duration();
}

void SmoothScrollArea::enableTransparentBackground() {
    setStyleSheet(QStringLiteral("QScrollArea { border: none; background: transparent; }"));
    viewport()->setAutoFillBackground(false);
    viewport()->setStyleSheet(QStringLiteral("background: transparent;"));
    if (widget()) {
        widget()->setAutoFillBackground(false);
    }
}

bool SmoothScrollArea::scrollBy(Qt::Orientation orientation, int delta) {
    Direction &d = direction(orientation);
    QScrollBar *bar = orientation == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
    const bool running = d.animation->state() == QAbstractAnimation::Running;
    const int from = running ? d.target : bar->value();
    const int target = std::clamp(from - delta, bar->minimum(), bar->maximum());
    if (target == from) {
        return false; // already at that end
    }
    d.target = target;
    d.animation->stop();
    if (d.animation->duration() == 0) {
        bar->setValue(d.target);
        return true;
    }
    d.animation->setStartValue(bar->value());
    d.animation->setEndValue(d.target);
    d.animation->start();
    return true;
}

void SmoothScrollArea::wheelEvent(QWheelEvent *event) {
    QPoint delta = event->pixelDelta();
    if (delta.isNull()) {
        delta = event->angleDelta(); // one notch of 120 scrolls 120 px
    }
    const bool horizontal =
        std::abs(delta.x()) > std::abs(delta.y()) || (event->modifiers() & Qt::ShiftModifier);
    const int amount = horizontal ? (delta.x() != 0 ? delta.x() : delta.y()) : delta.y();
    QScrollBar *bar = horizontal ? horizontalScrollBar() : verticalScrollBar();
    if (amount == 0 || bar->maximum() <= bar->minimum()) {
        event->ignore();
        return;
    }
    // At an end the wheel passes on, so an enclosing area scrolls instead.
    if (!scrollBy(horizontal ? Qt::Horizontal : Qt::Vertical, amount)) {
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace molvi::kit

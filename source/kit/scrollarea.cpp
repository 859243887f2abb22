/*
 * Turns wheel steps into gliding scrolling and draws overlay scroll bars. A wheel event is reduced
 * to one axis and one amount, scrollBy() moves that axis's target, and a property animation drives
 * the bar's value, which scrolls the content. The same value changes wake the bar, and an idle
 * timer later fades it out. The area passes pointer enter and leave on to its bars, since a bar by
 * itself notices the pointer only over its own strip. The constructor installs the bars before it
 * creates the animations, because each animation is bound to one bar object.
 */
#include "kit/scrollarea.h"

#include "kit/colors.h"
#include "kit/composite_p.h"
#include "kit/style.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

namespace molvi::kit {

namespace {

// Qt's own interface for scroll areas lists only the viewport and the scroll
// bars, so widgets floating over an area (info bars and their buttons) would be
// out of reach for assistive technology; the plain widget interface lists
// every child.
QAccessibleInterface *scrollAreaAccessible(const QString &, QObject *object) {
    if (auto *area = qobject_cast<SmoothScrollArea *>(object))
        return new QAccessibleWidget(area, QAccessible::Client);
    // A null result tells Qt that this factory does not handle the object, so other factories get
    // their turn.
    return nullptr;
}
// Only sizes: the bars paint themselves. Qt's hit testing uses these
// rectangles: 12 px across, arrow buttons of 12 px at the ends.
constexpr auto kScrollBarTemplate = R"(
QScrollBar { background: transparent; border: none; }
QScrollBar:vertical { width: 12px; margin: 12px 0px 12px 0px; }
QScrollBar:horizontal { height: 12px; margin: 0px 12px 0px 12px; }
QScrollBar::handle { background: transparent; border: none; }
QScrollBar::handle:vertical { min-height: 32px; }
QScrollBar::handle:horizontal { min-width: 32px; }
QScrollBar::sub-line:vertical { height: 12px; subcontrol-position: top; subcontrol-origin: margin; }
QScrollBar::add-line:vertical { height: 12px; subcontrol-position: bottom; subcontrol-origin: margin; }
QScrollBar::sub-line:horizontal { width: 12px; subcontrol-position: left; subcontrol-origin: margin; }
QScrollBar::add-line:horizontal { width: 12px; subcontrol-position: right; subcontrol-origin: margin; }
QScrollBar::add-line, QScrollBar::sub-line { border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
)";

// Windows 11 scroll bar: a 2 px indicator while the pointer is elsewhere,
// fading out after a second without scrolling; on hover it widens to a 6 px
// thumb over a track with arrow buttons. Hit testing stays Qt's, from the
// sheet's sub-control sizes, so painting only follows those rectangles.
class FluentScrollBar : public QScrollBar {
public:
    FluentScrollBar(Qt::Orientation orientation, QWidget *parent)
        : QScrollBar(orientation, parent) {
        setAttribute(Qt::WA_Hover);
        m_expand = new QVariantAnimation(this);
        m_expand->setDuration(detail::kFastMs);
        m_expand->setEasingCurve(detail::fluentEase());
        // The level is kept in a member, not only in the animation, so an interrupted change can
        // start again from the width on screen.
        connect(m_expand, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_expandLevel = v.toReal();
            update();
        });
        m_fade = new QVariantAnimation(this);
        m_fade->setDuration(detail::kFastMs);
        connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_opacity = v.toReal();
            update();
        });
        m_idle = new QTimer(this);
        m_idle->setSingleShot(true);
        m_idle->setInterval(kIdleMs);
        // The timer is single-shot, so a fade skipped here is not retried by itself. Leaving the
        // bar or the area, releasing the mouse or another scroll starts the timer again.
        connect(m_idle, &QTimer::timeout, this, [this] {
            if (!underMouse() && !isSliderDown() && !m_areaHovered)
                animate(m_fade, m_opacity, 0);
        });
        connect(this, &QAbstractSlider::valueChanged, this, &FluentScrollBar::wake);
        connect(this, &QAbstractSlider::rangeChanged, this, &FluentScrollBar::wake);
    }

    static constexpr int kIdleMs = 1000;
    qreal expandLevel() const { return m_expandLevel; }
    qreal opacity() const { return m_opacity; }

    // The pointer over the area shows the thin indicator until it leaves.
    void setAreaHovered(bool hovered) {
        // The flag is set before wake() starts the timer; while it holds, the timeout leaves the
        // indicator visible however long the pointer rests.
        m_areaHovered = hovered;
        if (hovered)
            wake();
        else
            m_idle->start();
    }

protected:
    void enterEvent(QEvent *event) override {
        QScrollBar::enterEvent(event);
        wake();
        animate(m_expand, m_expandLevel, 1);
    }
    // During a drag the pointer may leave the strip, and the bar stays wide; mouseReleaseEvent()
    // then narrows it if the pointer is still elsewhere.
    void leaveEvent(QEvent *event) override {
        QScrollBar::leaveEvent(event);
        if (!isSliderDown())
            animate(m_expand, m_expandLevel, 0);
        m_idle->start();
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        QScrollBar::mouseReleaseEvent(event);
        if (!underMouse())
            animate(m_expand, m_expandLevel, 0);
        m_idle->start();
    }

    void paintEvent(QPaintEvent *) override {
        // An empty range means there is nothing to scroll, so the bar stays invisible even if its
        // opacity is still above zero.
        if (maximum() <= minimum() || m_opacity <= 0)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(m_opacity);
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect groove =
            style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, this);
        const QRect slider =
            style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
        const bool vertical = orientation() == Qt::Vertical;
        const qreal e = m_expandLevel;

        // The track and the arrows appear as the bar widens.
        if (e > 0) {
            QColor track = color(ColorRole::FlyoutBackground);
            // Scaling the colour's own alpha keeps a translucent theme colour translucent: at e =
            // 0.5 an alpha of 0.8 is drawn as 0.4, on top of the painter's fade opacity.
            track.setAlphaF(track.alphaF() * e);
            painter.setPen(Qt::NoPen);
            painter.setBrush(track);
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
            QColor arrow = color(ColorRole::TextSecondary);
            arrow.setAlphaF(arrow.alphaF() * e);
            painter.setBrush(arrow);
            const QRect before =
                style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSubLine, this);
            const QRect after =
                style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, this);
            drawArrow(painter, before, vertical ? Qt::UpArrow : Qt::LeftArrow);
            drawArrow(painter, after, vertical ? Qt::DownArrow : Qt::RightArrow);
        }

        // The thumb: 2 px thin at rest, 6 px wide on hover, along the far edge.
        const qreal thickness = 2 + 4 * e;
        const qreal across = vertical ? width() : height();
        // The offset is the thumb's centre across the bar. For a 12 px bar, e = 0 gives thickness
        // 2 and centre 8, so the thumb covers 7 to 9; e = 1 gives thickness 6 and centre 6, so it
        // covers 3 to 9. At both ends the gap to the far edge is 3 px.
        const qreal offset = across - 3 - thickness / 2 - (across / 2 - 3 - thickness / 2) * e;
        QRectF thumb = vertical
                           ? QRectF(offset - thickness / 2, slider.top() + 1, thickness, slider.height() - 2)
                           : QRectF(slider.left() + 1, offset - thickness / 2, slider.width() - 2, thickness);
        // Clipping to the groove keeps the thumb from being drawn over the arrow buttons.
        thumb = thumb.intersected(QRectF(groove));
        painter.setPen(Qt::NoPen);
        painter.setBrush(underMouse() || isSliderDown() ? color(ColorRole::TextSecondary)
                                                        : color(ColorRole::TextTertiary));
        painter.drawRoundedRect(thumb, thickness / 2, thickness / 2);
    }

private:
    // Shows the bar and restarts the one-second countdown, so continuous scrolling keeps pushing
    // the fade-out back.
    void wake() {
        if (maximum() <= minimum())
            return;
        animate(m_fade, m_opacity, 1);
        m_idle->start();
    }
    void animate(QVariantAnimation *animation, qreal from, qreal to) {
        // qFuzzyCompare() compares relatively and is no use near zero, hence the + 1 on both
        // sides. A running animation is restarted even when the level already equals the target,
        // because it may be heading for the opposite end.
        if (qFuzzyCompare(from + 1, to + 1) && animation->state() != QAbstractAnimation::Running)
            return;
        animation->stop();
        animation->setStartValue(from);
        animation->setEndValue(to);
        animation->start();
    }
    // Draws a filled triangle around the box centre with the brush and pen the caller has set.
    // With s = 2.5 the up arrow has its base 1.25 px below the centre, 5 px wide, and its tip 2.5
    // px above.
    static void drawArrow(QPainter &painter, const QRect &box, Qt::ArrowType type) {
        if (box.isEmpty())
            return;
        const QPointF c = QRectF(box).center();
        const qreal s = 2.5;
        QPolygonF glyph;
        switch (type) {
        case Qt::UpArrow:
            glyph << QPointF(c.x() - s, c.y() + s / 2) << QPointF(c.x() + s, c.y() + s / 2)
                  << QPointF(c.x(), c.y() - s);
            break;
        case Qt::DownArrow:
            glyph << QPointF(c.x() - s, c.y() - s / 2) << QPointF(c.x() + s, c.y() - s / 2)
                  << QPointF(c.x(), c.y() + s);
            break;
        case Qt::LeftArrow:
            glyph << QPointF(c.x() + s / 2, c.y() - s) << QPointF(c.x() + s / 2, c.y() + s)
                  << QPointF(c.x() - s, c.y());
            break;
        default:
            glyph << QPointF(c.x() - s / 2, c.y() - s) << QPointF(c.x() - s / 2, c.y() + s)
                  << QPointF(c.x() + s, c.y());
            break;
        }
        painter.drawPolygon(glyph);
    }

    QVariantAnimation *m_expand = nullptr;
    QVariantAnimation *m_fade = nullptr;
    QTimer *m_idle = nullptr;
    // Runs from 0, the thin indicator, to 1, the wide bar with track and arrows.
    qreal m_expandLevel = 0;
    // Starts at 0, so a new bar is invisible until something wakes it.
    qreal m_opacity = 0;
    bool m_areaHovered = false;
};

// Bars that lie over the content, as Windows 11 draws them, instead of taking
// a strip of the area: a page keeps the same right margin whether it scrolls
// or not.
QStyle *overlayBarStyle() {
    class OverlayBarStyle : public QProxyStyle {
    public:
        using QProxyStyle::QProxyStyle;
        int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                      QStyleHintReturn *data) const override {
            // QAbstractScrollArea asks the bar's style for this hint; a transient bar is laid over
            // the viewport and takes no space from it.
            if (hint == QStyle::SH_ScrollBar_Transient)
                return 1;
            return QProxyStyle::styleHint(hint, option, widget, data);
        }
    };
    // One style serves all bars. QWidget::setStyle() does not take ownership, so the application
    // object owns it, and the QPointer turns null when it is destroyed, so a later call builds a
    // new one.
    static QPointer<QStyle> style;
    if (!style) {
        // The base style is created by name. Handing over the application's style object itself
        // would make the proxy its owner.
        style = new OverlayBarStyle(QApplication::style()->objectName());
        style->setParent(qApp);
    }
    return style;
}

void setAreaHovered(QScrollBar *bar, bool hovered) {
    // The cast fails for a bar of another class, set through setVerticalScrollBar() for example,
    // and such a bar is left alone. FluentScrollBar has no Q_OBJECT macro, so qobject_cast cannot
    // pick it out.
    if (auto *fluent = dynamic_cast<FluentScrollBar *>(bar))
        fluent->setAreaHovered(hovered);
}

} // namespace

SmoothScrollArea::SmoothScrollArea(QWidget *parent)
    : QScrollArea(parent) {
    // The static initialiser runs once per process, so further areas do not install the factory
    // again.
    static const bool accessible = [] {
        QAccessible::installFactory(scrollAreaAccessible);
        return true;
    }();
    Q_UNUSED(accessible)
    // Scrolling surfaces are no Tab stops, as on Windows: the wheel and the
    // controls inside scroll them.
    setFocusPolicy(Qt::NoFocus);
    for (const Qt::Orientation orientation : {Qt::Vertical, Qt::Horizontal}) {
        auto *bar = new FluentScrollBar(orientation, this);
        bar->setStyle(overlayBarStyle());
        if (orientation == Qt::Vertical)
            setVerticalScrollBar(bar);
        else
            setHorizontalScrollBar(bar);
    }
    // Must follow the loop above: setVerticalScrollBar() deletes the former bar, and an animation
    // bound to that one would have lost its target.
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
    // Negative durations become 0, which scrollBy() treats as a jump without animation.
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
    // Reaches only a content widget that is already set. QScrollArea::setWidget() turns the
    // widget's background filling on, so call this after it.
    if (widget()) {
        widget()->setAutoFillBackground(false);
    }
}

// Moves the target by delta, where a positive delta goes towards the minimum, as wheel deltas do.
// Returns false if the target cannot move, which lets wheelEvent() pass the event on.
bool SmoothScrollArea::scrollBy(Qt::Orientation orientation, int delta) {
    Direction &d = direction(orientation);
    QScrollBar *bar = orientation == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
    const bool running = d.animation->state() == QAbstractAnimation::Running;
    // While a glide runs, steps add up from its target, not from the value on screen. Two steps of
    // -120 from 0 aim at 240 even if the bar has only reached 40 when the second arrives; with a
    // maximum of 200 the target stops there.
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
    // The new glide starts at the value on screen, so changing the target does not make the
    // content jump.
    d.animation->setStartValue(bar->value());
    d.animation->setEndValue(d.target);
    d.animation->start();
    return true;
}

void SmoothScrollArea::enterEvent(QEvent *event) {
    QScrollArea::enterEvent(event);
    setAreaHovered(verticalScrollBar(), true);
    setAreaHovered(horizontalScrollBar(), true);
}

void SmoothScrollArea::leaveEvent(QEvent *event) {
    QScrollArea::leaveEvent(event);
    setAreaHovered(verticalScrollBar(), false);
    setAreaHovered(horizontalScrollBar(), false);
}

void SmoothScrollArea::wheelEvent(QWheelEvent *event) {
    // Devices that report pixels, such as touchpads, are followed exactly; the angle is used only
    // when there is no pixel delta.
    QPoint delta = event->pixelDelta();
    if (delta.isNull()) {
        delta = event->angleDelta(); // one notch of 120 scrolls 120 px
    }
    const bool horizontal =
        std::abs(delta.x()) > std::abs(delta.y()) || (event->modifiers() & Qt::ShiftModifier);
    // With Shift a plain wheel still reports its movement in y, so (0, -120) scrolls horizontally
    // by -120. Without Shift, equal x and y count as vertical.
    const int amount = horizontal ? (delta.x() != 0 ? delta.x() : delta.y()) : delta.y();
    QScrollBar *bar = horizontal ? horizontalScrollBar() : verticalScrollBar();
    // An ignored wheel event goes on to the parent widget, so an area with nothing to scroll on
    // this axis does not swallow it.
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

#include "kit/statecolor.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace molvi::kit {

StateColor::StateColor(QWidget *widget, int duration)
    : m_widget(widget)
    , m_animation(new QVariantAnimation(widget)) {
    m_animation->setDuration(duration);
    m_animation->setEasingCurve(QEasingCurve::Linear);
    QObject::connect(m_animation, &QVariantAnimation::valueChanged, widget, [this](const QVariant &value) {
        m_current = value.value<QColor>();
        m_widget->update();
    });
}

StateColor::~StateColor() = default;

void StateColor::setTarget(const QColor &target, bool animate) {
    if (target == m_target && (m_animation->state() == QAbstractAnimation::Running || m_current == target)) {
        return;
    }
    m_target = target;
    m_animation->stop();
    if (!animate || !m_current.isValid() || !m_widget->isVisible()) {
        m_current = target;
        m_widget->update();
        return;
    }
    m_animation->setStartValue(m_current);
    m_animation->setEndValue(target);
    m_animation->start();
}

bool StateColor::isRunning() const {
    return m_animation->state() == QAbstractAnimation::Running;
}

QEasingCurve fluentEasing() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0, 1), QPointF(1, 1));
    return curve;
}

void paintElevatedSurface(QPainter *painter, const QRectF &rect, qreal radius, const QColor &fill,
                          const QColor &stroke, const QColor &edge, bool dark) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    // On whole device pixels, so that at fractional scales no edge smears into
    // a second, lighter row; the stroke is one device pixel at least.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const auto snap = [dpr](qreal v) { return std::round(v * dpr) / dpr; };
    const QRectF box(QPointF(snap(rect.left()), snap(rect.top())),
                     QPointF(snap(rect.right()), snap(rect.bottom())));
    const qreal px = std::max<qreal>(1, std::round(dpr)) / dpr;
    QPainterPath outer;
    outer.addRoundedRect(box, radius, radius);
    QPainterPath inner;
    const QRectF innerRect = box.adjusted(px, px, -px, -px);
    inner.addRoundedRect(innerRect, std::max<qreal>(0, radius - px), std::max<qreal>(0, radius - px));
    // The fill reaches the outer edge; the strokes tint its edge pixels.
    painter->setBrush(fill);
    painter->drawPath(outer);
    // The border ring (even-odd: no boolean path operations, which leave
    // slivers at fractional coordinates), with its bottom (light) or top (dark)
    // band in the edge colour; the two halves meet on a device-pixel row.
    QPainterPath ring;
    ring.setFillRule(Qt::OddEvenFill);
    ring.addPath(outer);
    ring.addPath(inner);
    const qreal band = snap(std::min<qreal>(radius, box.height() / 2));
    const qreal split = dark ? box.top() + band : box.bottom() - band;
    const QRectF above(box.left() - 1, box.top() - 1, box.width() + 2, split - box.top() + 1);
    const QRectF below(box.left() - 1, split, box.width() + 2, box.bottom() - split + 1);
    painter->setClipRect(dark ? below : above, Qt::IntersectClip);
    painter->setBrush(stroke);
    painter->drawPath(ring);
    painter->restore();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setClipRect(dark ? above : below, Qt::IntersectClip);
    painter->setBrush(edge);
    painter->drawPath(ring);
    painter->restore();
}

} // namespace molvi::kit

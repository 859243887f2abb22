#include "kit/statecolor.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <algorithm>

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
    QPainterPath outer;
    outer.addRoundedRect(rect, radius, radius);
    QPainterPath inner;
    const QRectF innerRect = rect.adjusted(1, 1, -1, -1);
    inner.addRoundedRect(innerRect, std::max<qreal>(0, radius - 1), std::max<qreal>(0, radius - 1));
    painter->setBrush(fill);
    painter->drawPath(inner);
    // The border ring, with its bottom (light) or top (dark) band in the edge colour.
    const QPainterPath ring = outer.subtracted(inner);
    const qreal band = std::min<qreal>(radius, rect.height() / 2);
    QPainterPath edgeBand;
    edgeBand.addRect(dark ? QRectF(rect.left(), rect.top(), rect.width(), band)
                          : QRectF(rect.left(), rect.bottom() - band, rect.width(), band));
    painter->setBrush(stroke);
    painter->drawPath(ring.subtracted(edgeBand));
    painter->setBrush(edge);
    painter->drawPath(ring.intersected(edgeBand));
    painter->restore();
}

} // namespace molvi::kit

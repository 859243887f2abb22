#pragma once

// Private helpers shared by the kit's composite widgets.

#include <QColor>
#include <QEasingCurve>
#include <QPointF>

namespace molvi::kit::detail {

inline constexpr int kFadeMs = 83;    // hover / press colour change
inline constexpr int kFastMs = 167;   // fast control motion, exits
inline constexpr int kNormalMs = 250; // normal control motion
inline constexpr int kExpandMs = 333; // expander opening

// cubic-bezier(x1, y1, x2, y2) as a Qt easing curve.
inline QEasingCurve bezier(qreal x1, qreal y1, qreal x2, qreal y2) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}
// The decelerating curve of control motion: cubic-bezier(0, 0, 0, 1).
inline QEasingCurve fluentEase() {
    return bezier(0, 0, 0, 1);
}
// Elements moving across the screen: cubic-bezier(0.55, 0.55, 0, 1).
inline QEasingCurve moveEase() {
    return bezier(0.55, 0.55, 0, 1);
}

// Linear blend of two colours, alpha included.
inline QColor mix(const QColor &a, const QColor &b, qreal t) {
    const auto lerp = [t](qreal x, qreal y) { return x + (y - x) * t; };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()),
                            lerp(a.blueF(), b.blueF()), lerp(a.alphaF(), b.alphaF()));
}

// A colour on the rest (0) / hover (1) / pressed (2) scale.
inline QColor stateColor(qreal level, const QColor &rest, const QColor &hover, const QColor &pressed) {
    return level <= 1 ? mix(rest, hover, level) : mix(hover, pressed, level - 1);
}

// `top` painted over `bottom` (source-over), as one opaque-or-not colour.
inline QColor over(const QColor &bottom, const QColor &top) {
    const qreal a = top.alphaF() + bottom.alphaF() * (1 - top.alphaF());
    if (a <= 0)
        return QColor(0, 0, 0, 0);
    const auto ch = [&](qreal t, qreal b) {
        return (t * top.alphaF() + b * bottom.alphaF() * (1 - top.alphaF())) / a;
    };
    return QColor::fromRgbF(ch(top.redF(), bottom.redF()), ch(top.greenF(), bottom.greenF()),
                            ch(top.blueF(), bottom.blueF()), a);
}

} // namespace molvi::kit::detail

#pragma once

#include "kit/export.h"

#include <QColor>
#include <QVariantAnimation>

class QPainter;
class QWidget;

namespace molvi::kit {

// A colour that glides to each new target (83 ms, linear) and repaints its
// widget on every step. Used by the kit's hover and press states.
class MOLVI_KIT_EXPORT StateColor {
public:
    explicit StateColor(QWidget *widget, int duration = 83);
    ~StateColor();

    void setTarget(const QColor &target, bool animate = true);
    QColor current() const { return m_current; }
    QColor target() const { return m_target; }
    bool isRunning() const;

private:
    QWidget *m_widget;
    QVariantAnimation *m_animation;
    QColor m_current;
    QColor m_target;
};

// The Fluent control curve cubic-bezier(0, 0, 0, 1).
MOLVI_KIT_EXPORT QEasingCurve fluentEasing();

// Paints the Fluent control surface: rounded fill with a 1 px border whose
// bottom (light) or top (dark) edge uses the secondary stroke.
MOLVI_KIT_EXPORT void paintElevatedSurface(QPainter *painter, const QRectF &rect, qreal radius,
                                           const QColor &fill, const QColor &stroke, const QColor &edge,
                                           bool dark);

} // namespace molvi::kit

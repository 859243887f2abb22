#pragma once

#include "kit/export.h"

#include <QEasingCurve>
#include <QScrollArea>

class QPropertyAnimation;

namespace molvi::kit {

// A scroll area whose wheel scrolling glides: every wheel step moves the
// target and an animation with the direction's duration and easing follows.
// A duration of 0 scrolls at once. Its scroll bars are thin Fluent bars that
// lie over the content and show while the pointer is over the area.
class MOLVI_KIT_EXPORT SmoothScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit SmoothScrollArea(QWidget *parent = nullptr);

    void setScrollAnimation(Qt::Orientation orientation, int duration,
                            QEasingCurve easing = QEasingCurve::OutCubic);
    int scrollDuration(Qt::Orientation orientation) const;
    // Makes the area and its viewport transparent and borderless.
    void enableTransparentBackground();

protected:
    void wheelEvent(QWheelEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    struct Direction {
        QPropertyAnimation *animation;
        int target = 0;
    };
    Direction &direction(Qt::Orientation orientation);
    bool scrollBy(Qt::Orientation orientation, int delta);

    Direction m_vertical;
    Direction m_horizontal;
};

} // namespace molvi::kit

/*
 * Draws one-pixel divider lines inside 3 px wide or high widgets, using the theme's divider colour
 * at each paint.
 */
#include "kit/separator.h"

#include "kit/colors.h"
#include "kit/style.h"

#include <QPainter>

namespace molvi::kit {

VerticalSeparator::VerticalSeparator(QWidget *parent)
    : QWidget(parent) {
    setFixedWidth(3);
    registerThemed(this, [](QWidget *widget) { widget->update(); });
}

void VerticalSeparator::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // Column 1 is the middle of the 3 px, which leaves one clear pixel on either side.
    painter.fillRect(QRect(1, 0, 1, height()), color(ColorRole::Divider));
}

HorizontalSeparator::HorizontalSeparator(QWidget *parent)
    : QWidget(parent) {
    setFixedHeight(3);
    registerThemed(this, [](QWidget *widget) { widget->update(); });
}

void HorizontalSeparator::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(QRect(0, 1, width(), 1), color(ColorRole::Divider));
}

} // namespace molvi::kit

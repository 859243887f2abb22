/*
 * Places items from left to right and starts a new row when the next one does not fit. arrange
 * does the calculation for both heightForWidth and setGeometry, so the height reported and the
 * positions used agree. setGeometry then moves each widget at once or glides it there with an
 * animation kept as the widget's child. The layout owns its items but not their widgets, and
 * takeAt hands an item to the caller, who must delete it.
 */
#include "kit/flowlayout.h"

#include <QPropertyAnimation>
#include <QWidget>

namespace molvi::kit {

FlowLayout::FlowLayout(QWidget *parent, bool needAnimation, bool isTight)
    : QLayout(parent)
    , m_animated(needAnimation)
    , m_tight(isTight) {
    setContentsMargins(0, 0, 0, 0);
}

// The QLayout destructor does not delete the items, so it is done here. The widgets are left
// alone.
FlowLayout::~FlowLayout() {
    while (QLayoutItem *item = takeAt(0)) {
        delete item;
    }
}

void FlowLayout::addItem(QLayoutItem *item) {
    m_items.append(item);
    invalidate();
}

void FlowLayout::insertWidget(int index, QWidget *widget) {
    addChildWidget(widget);
    // Clamped only after addChildWidget, which takes the widget out of the layout it was in. If
    // that was this one, the list has just become shorter. An index below 0 inserts first, one
    // past the end appends.
    index = std::clamp(index, 0, int(m_items.size()));
    m_items.insert(index, new QWidgetItem(widget));
    invalidate();
}

QLayoutItem *FlowLayout::itemAt(int index) const {
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index) {
    if (index < 0 || index >= m_items.size()) {
        return nullptr;
    }
    QLayoutItem *item = m_items.takeAt(index);
    if (QWidget *widget = item->widget()) {
        // A running glide would otherwise keep moving a widget we no longer own.
        const auto animations = widget->findChildren<QPropertyAnimation *>(QStringLiteral("molviFlowMove"),
                                                                           Qt::FindDirectChildrenOnly);
        for (QPropertyAnimation *animation : animations) {
            animation->stop();
        }
    }
    invalidate();
    return item;
}

// Drops the items but leaves the widgets alive, with their parent and visibility unchanged.
void FlowLayout::takeAllWidgets() {
    while (QLayoutItem *item = takeAt(0)) {
        delete item;
    }
}

void FlowLayout::removeAllWidgets() {
    while (QLayoutItem *item = takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Hidden at once, because deleteLater waits for the event loop and the widget would
            // stay on screen until then.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

// A duration of 0 or less turns gliding off. Glides already running keep their old settings.
void FlowLayout::setAnimation(int duration, QEasingCurve easing) {
    m_animated = duration > 0;
    m_duration = std::max(0, duration);
    m_easing = easing;
}

void FlowLayout::setHorizontalSpacing(int spacing) {
    m_hSpacing = spacing;
    invalidate();
}

void FlowLayout::setVerticalSpacing(int spacing) {
    m_vSpacing = spacing;
    invalidate();
}

int FlowLayout::heightForWidth(int width) const {
    int height = 0;
    // The height of 0 does no harm, since arrange wraps by width alone.
    arrange(QRect(0, 0, width, 0), &height);
    return height;
}

QSize FlowLayout::sizeHint() const {
    return minimumSize();
}

QSize FlowLayout::minimumSize() const {
    QSize size;
    for (QLayoutItem *item : m_items) {
        if (m_tight && item->isEmpty()) {
            continue;
        }
        // The largest single item is enough, as the layout can shrink to one item per row.
        size = size.expandedTo(item->minimumSize());
    }
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QList<QRect> FlowLayout::arrange(const QRect &rect, int *height) const {
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    QList<QRect> geometries;
    geometries.reserve(m_items.size());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    for (QLayoutItem *item : m_items) {
        if (m_tight && item->isEmpty()) {
            // A null rectangle holds the place, so geometries and m_items share indexes;
            // setGeometry skips it.
            geometries.append(QRect());
            continue;
        }
        // nextX includes the spacing after the item, which the wrap test takes off again. In a
        // width of 100 with spacing 10, two 45 px items end at exactly 100 and share a row, and a
        // third wraps. An item wider than the area gets a row of its own at full width.
        const QSize size = item->sizeHint();
        int nextX = x + size.width() + m_hSpacing;
        // Wrap when this item would cross the right edge (never before the first one in a row).
        if (x > area.x() && nextX - m_hSpacing > area.right() + 1) {
            x = area.x();
            y += rowHeight + m_vSpacing;
            nextX = x + size.width() + m_hSpacing;
            rowHeight = 0;
        }
        geometries.append(QRect(QPoint(x, y), size));
        x = nextX;
        rowHeight = std::max(rowHeight, size.height());
    }
    // Measured from the top of rect with both margins included, so a layout without items reports
    // just its margins.
    if (height) {
        *height = y + rowHeight - rect.y() + m.bottom();
    }
    return geometries;
}

void FlowLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    const QList<QRect> geometries = arrange(rect, nullptr);
    for (int i = 0; i < m_items.size(); ++i) {
        QLayoutItem *item = m_items.at(i);
        const QRect target = geometries.at(i);
        if (target.isNull()) {
            continue;
        }
        QWidget *widget = item->widget();
        // Hidden widgets and those without a size yet are placed directly, so they do not glide in
        // from a meaningless position.
        if (!m_animated || m_duration == 0 || !widget || !widget->isVisible() ||
            widget->geometry().isEmpty()) {
            item->setGeometry(target);
            continue;
        }
        if (widget->geometry() == target) {
            continue;
        }
        // Each widget has at most one glide, found by name and reused. As a child of the widget it
        // is destroyed with it.
        auto *animation = widget->findChild<QPropertyAnimation *>(QStringLiteral("molviFlowMove"),
                                                                  Qt::FindDirectChildrenOnly);
        if (!animation) {
            animation = new QPropertyAnimation(widget, "geometry", widget);
            animation->setObjectName(QStringLiteral("molviFlowMove"));
        }
        // Repeated layout passes with the same target must not restart the glide, or it would keep
        // starting over and arrive late.
        if (animation->state() == QAbstractAnimation::Running && animation->endValue().toRect() == target) {
            continue;
        }
        animation->stop();
        animation->setDuration(m_duration);
        animation->setEasingCurve(m_easing);
        // Starts from where the widget is now, so a glide redirected midway continues without a
        // jump.
        animation->setStartValue(widget->geometry());
        animation->setEndValue(target);
        animation->start();
    }
}

} // namespace molvi::kit

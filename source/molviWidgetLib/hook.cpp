/*
 * Stacks widgets from top to bottom and sets how notification bars fade and close. The layout
 * keeps two separate lists: count, takeAt and the placing work on the widgets, itemAt on the
 * items, so itemAt can give nullptr for an index below count(). Measuring and placing share one
 * walk, doLayout, so heightForWidth agrees with setGeometry. Height changes travel the other way,
 * from a listed widget through the event filter to the parent widget.
 */
#include "molviWidgetLib/hook.h"

#include "kit/info_bar.h"

#include <QEvent>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QWidget>
#include <QWidgetItem>

#include <algorithm>

namespace molvi {

FixedExpandLayout::FixedExpandLayout(QWidget *parent)
    : QLayout(parent) {}

FixedExpandLayout::~FixedExpandLayout() {
    qDeleteAll(items);
    items.clear();
}

void FixedExpandLayout::addWidget(QWidget *widget) {
    if (!widget || widgets.contains(widget))
        return;
    widgets.append(widget);
    widget->installEventFilter(this);
    // A card destroyed while listed would otherwise leave a dangling entry.
    connect(widget, &QObject::destroyed, this, [this, widget] { widgets.removeAll(widget); });
}

void FixedExpandLayout::insertWidget(int index, QWidget *widget) {
    if (!widget)
        return;
    const qsizetype at = widgets.indexOf(widget);
    if (at >= 0) {
        // The list does not grow here, so the last place is size - 1: with three listed, index 9
        // becomes 2.
        widgets.move(at, std::clamp<qsizetype>(index, 0, widgets.size() - 1));
        return;
    }
    addWidget(widget);
    widgets.move(widgets.size() - 1, std::clamp<qsizetype>(index, 0, widgets.size() - 1));
}

void FixedExpandLayout::removeWidget(QWidget *widget) {
    if (!widget || !widgets.contains(widget))
        return;
    widgets.removeAll(widget);
    widget->removeEventFilter(this);
    // Without this, listing the widget again would leave two destroyed handlers on it.
    disconnect(widget, &QObject::destroyed, this, nullptr);
}

void FixedExpandLayout::addItem(QLayoutItem *item) {
    items.append(item);
}

int FixedExpandLayout::count() const {
    return int(widgets.size());
}

QLayoutItem *FixedExpandLayout::itemAt(int index) const {
    if (index < 0 || index >= items.size())
        return nullptr;
    return items.at(index);
}

QWidget *FixedExpandLayout::takeWidget(int index) {
    if (index < 0 || index >= widgets.size())
        return nullptr;
    return widgets.takeAt(index);
}

QLayoutItem *FixedExpandLayout::takeAt(int index) {
    QWidget *widget = takeWidget(index);
    return widget ? new QWidgetItem(widget) : nullptr;
}

Qt::Orientations FixedExpandLayout::expandingDirections() const {
    return Qt::Vertical;
}

bool FixedExpandLayout::hasHeightForWidth() const {
    return true;
}

int FixedExpandLayout::heightForWidth(int width) const {
    return doLayout(QRect(0, 0, width, 0), false);
}

void FixedExpandLayout::setGeometry(const QRect &rect) {
    // The base class stores rect for geometry(), which CardGroup::addWidget reads to place a new
    // card.
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

QSize FixedExpandLayout::sizeHint() const {
    return minimumSize();
}

QSize FixedExpandLayout::minimumSize() const {
    QSize size;
    // The largest minimum in each direction, not a sum: 100×40 and 80×60 give 100×60 before
    // margins.
    for (QWidget *widget : widgets)
        size = size.expandedTo(widget->minimumSize());
    const QMargins m = contentsMargins();
    size += QSize(m.left() + m.right(), m.top() + m.bottom());
    return size;
}

// With no margins and spacing 2, two visible cards 50 and 70 high go to y 0 and 52, and the result
// is 122.
int FixedExpandLayout::doLayout(const QRect &rect, bool move) const {
    const QMargins m = contentsMargins();
    const int x = rect.x() + m.left();
    // Both vertical margins go above the first card, none below the last.
    int y = rect.y() + m.top() + m.bottom();
    const int width = rect.width() - m.left() - m.right();
    for (int i = 0; i < widgets.size(); ++i) {
        QWidget *widget = widgets.at(i);
        // Not isVisible: a card shown inside a parent that is still off screen must get its place
        // too.
        if (widget->isHidden())
            continue;
        if (i > 0)
            y += spacing();
        if (move)
            widget->setGeometry(x, y, width, widget->height());
        y += widget->height();
    }
    return y - rect.y();
}

bool FixedExpandLayout::eventFilter(QObject *watched, QEvent *event) {
    // A widget unlisted by takeWidget keeps this filter, so the list is checked before the parent
    // is resized.
    if (event->type() == QEvent::Resize && watched->isWidgetType() &&
        widgets.contains(static_cast<QWidget *>(watched))) {
        auto *resize = static_cast<QResizeEvent *>(event);
        const QSize d = resize->size() - resize->oldSize();
        QWidget *owner = parentWidget();
        // A card growing from 60 to 90 takes a parent of 200 to 230. doLayout keeps each height,
        // so its own resizes stop at the test above.
        if (owner && d.height() != 0 && d.width() == 0)
            owner->resize(owner->width(), owner->height() + d.height());
    }
    return false;
}

void FixedExpandLayout::clearWidget() {
    while (count() > 0) {
        if (QWidget *widget = takeWidget(0))
            widget->deleteLater();
    }
}

void installNotificationBarBehaviour() {
    kit::InfoBar::Behaviour behaviour;
    behaviour.fadeOut = [](kit::InfoBar &bar) {
        QPropertyAnimation *animation = bar.opacityAnimation;
        if (!animation) {
            bar.closeBar();
            return;
        }
        animation->setDuration(200);
        animation->setStartValue(1.0);
        animation->setEndValue(0.0);
        // A repeated fade of the same bar must not connect closeBar twice.
        QObject::connect(animation, &QAbstractAnimation::finished, &bar, &kit::InfoBar::closeBar,
                         Qt::UniqueConnection);
        animation->start();
    };
    behaviour.close = [](kit::InfoBar &bar) {
        bar.hide();
        // Sent before deleteLater, so directly connected slots still find a live bar.
        Q_EMIT bar.closedSignal();
        bar.deleteLater();
    };
    kit::InfoBar::setBehaviour(std::move(behaviour));
}

} // namespace molvi

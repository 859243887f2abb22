/*
 * Shows a row of text tabs with an accent bar that slides under the current one. A click travels
 * from the item's itemClicked to Pivot::onItemClicked, which selects the tab and then runs the
 * action stored for its key; selecting from code skips the action. The key order, the item and
 * action maps and the layout describe the same tabs, so insertItem and removeItem change them
 * together. The bar is painted by the pivot from m_indicator, which is either set directly or
 * driven by the slide animation.
 */
#include "kit/pivot.h"

#include "kit/colors.h"
#include "kit/font.h"
#include "kit/statecolor.h"
#include "kit/style.h"

#include "molviToolLib/error.h"
#include "molviToolLib/log.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>

namespace molvi::kit {

namespace {
constexpr int kItemPaddingX = 12;
constexpr int kIconSize = 16;
constexpr int kIndicatorWidth = 16;
constexpr int kIndicatorHeight = 3;
} // namespace

PivotItem::PivotItem(const QString &routeKey, const QString &text, QWidget *parent)
    : QAbstractButton(parent)
    , m_routeKey(routeKey) {
    setText(text);
    setAttribute(Qt::WA_Hover);
    kit::setFont(this, 18);
    setIconSize(QSize(kIconSize, kIconSize));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Turns the plain click into one that carries the key, so the pivot can serve its items with a
    // single slot.
    connect(this, &QAbstractButton::clicked, this, [this] { Q_EMIT itemClicked(m_routeKey); });
    registerThemed(this, [](QWidget *widget) { widget->update(); });
}

void PivotItem::setSelected(bool selected) {
    if (m_selected == selected) {
        return;
    }
    m_selected = selected;
    kit::setFont(this, 18, selected ? QFont::DemiBold : QFont::Normal);
    updateGeometry();
    update();
}

QSize PivotItem::sizeHint() const {
    // Measured in the selected (semibold) font so selecting does not shift the row.
    const QFontMetrics metrics(getFont(18, QFont::DemiBold));
    // A text 40 px wide gives 2 * 12 + 40 = 64, or 88 with an icon and its 8 px gap.
    int width = 2 * kItemPaddingX + metrics.horizontalAdvance(text());
    if (!icon().isNull()) {
        width += kIconSize + 8;
    }
    return {width, 40};
}

void PivotItem::enterEvent(QEvent *event) {
    m_hover = true;
    QAbstractButton::enterEvent(event);
    update();
}

void PivotItem::leaveEvent(QEvent *event) {
    m_hover = false;
    QAbstractButton::leaveEvent(event);
    update();
}

void PivotItem::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The states are tested by priority: disabled, then pressed, then hover. Hover changes nothing
    // on a selected item, which already has the primary colour.
    QColor textColor = m_selected ? color(ColorRole::TextPrimary) : color(ColorRole::TextSecondary);
    if (!isEnabled()) {
        textColor = color(ColorRole::TextDisabled);
    } else if (isDown()) {
        textColor = color(ColorRole::TextTertiary);
    } else if (m_hover && !m_selected) {
        textColor = color(ColorRole::TextPrimary);
    }
    // Uses the font in effect, not the semibold one of sizeHint, so the narrower normal text is
    // centred in the room kept for the wider one.
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(text());
    const bool hasIcon = !icon().isNull();
    const int total = textWidth + (hasIcon ? kIconSize + 8 : 0);
    // In a width of 88 with an icon and a 36 px text, total is 60, the icon starts at 14 and the
    // text at 38.
    int x = (width() - total) / 2;
    if (hasIcon) {
        icon().paint(&painter, QRect(x, (height() - kIconSize) / 2, kIconSize, kIconSize), Qt::AlignCenter,
                     isEnabled() ? QIcon::Normal : QIcon::Disabled);
        x += kIconSize + 8;
    }
    painter.setPen(textColor);
    painter.setFont(font());
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

Pivot::Pivot(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QHBoxLayout(this))
    , m_slide(new QVariantAnimation(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->setAlignment(Qt::AlignLeft);
    // Ties the pivot's minimum size to that of its layout, so a parent layout cannot squeeze the
    // row below what its items need.
    m_layout->setSizeConstraint(QLayout::SetMinimumSize);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_slide->setDuration(250);
    m_slide->setEasingCurve(fluentEasing());
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_indicator = value.toRectF();
        update();
    });
    registerThemed(this, [](QWidget *widget) { widget->update(); });
}

PivotItem *Pivot::addItem(const QString &routeKey, const QString &text, std::function<void()> onClick,
                          const QIcon &icon) {
    return insertItem(int(m_order.size()), routeKey, text, std::move(onClick), icon);
}

PivotItem *Pivot::insertItem(int index, const QString &routeKey, const QString &text,
                             std::function<void()> onClick, const QIcon &icon) {
    // Checked before anything is created, so a refused key leaves the pivot unchanged.
    if (m_items.contains(routeKey)) {
        log.error(QStringLiteral("选项卡键%1已存在，不能重复添加！").arg(routeKey));
        throw molvi::Error(QStringLiteral("选项卡键%1已存在！").arg(routeKey));
    }
    // Out-of-range positions move to the nearest end: with three tabs, -1 becomes 0 and 99 becomes
    // 3. The result serves both m_order and the layout.
    index = std::clamp(index, 0, int(m_order.size()));
    auto *item = new PivotItem(routeKey, text, this);
    if (!icon.isNull()) {
        item->setIcon(icon);
    }
    m_items.insert(routeKey, item);
    m_actions.insert(routeKey, std::move(onClick));
    m_order.insert(index, routeKey);
    m_layout->insertWidget(index, item);
    connect(item, &PivotItem::itemClicked, this, &Pivot::onItemClicked);
    return item;
}

void Pivot::removeItem(const QString &routeKey) {
    // take() yields null for an unknown key, which makes the call a no-op.
    PivotItem *item = m_items.take(routeKey);
    if (!item) {
        return;
    }
    m_actions.remove(routeKey);
    m_order.removeAll(routeKey);
    m_layout->removeWidget(item);
    // Deletion waits for the event loop, since the removal may come from the item's own click;
    // hiding makes it disappear right away.
    item->hide();
    item->deleteLater();
    // No neighbour is selected in its place and currentItemChanged is not emitted.
    if (m_current == routeKey) {
        m_current.clear();
        m_indicator = QRectF();
        update();
    }
}

void Pivot::clear() {
    // Iterates over a copy because removeItem edits m_order.
    const QStringList keys = m_order;
    for (const QString &key : keys) {
        removeItem(key);
    }
}

void Pivot::setCurrentItem(const QString &routeKey) {
    PivotItem *item = m_items.value(routeKey);
    if (!item) {
        // An unknown key keeps the present selection.
        log.warning(QStringLiteral("选项卡键%1不存在，无法选中！").arg(routeKey));
        return;
    }
    if (routeKey == m_current) {
        return;
    }
    // The first selection has no earlier place to slide from, so the bar appears directly under
    // the item.
    const bool first = m_current.isEmpty();
    if (PivotItem *old = currentItem()) {
        old->setSelected(false);
    }
    // Set after the old item was looked up through m_current and before moveIndicator, which finds
    // its target through it.
    m_current = routeKey;
    item->setSelected(true);
    moveIndicator(!first && isVisible());
    // Emitted last, with the state complete, as a slot may change or delete the pivot.
    Q_EMIT currentItemChanged(routeKey);
}

PivotItem *Pivot::currentItem() const {
    return m_items.value(m_current);
}

PivotItem *Pivot::item(const QString &routeKey) const {
    return m_items.value(routeKey);
}

QRectF Pivot::indicatorRect() const {
    return m_indicator;
}

void Pivot::onItemClicked(const QString &routeKey) {
    // Copy first: a slot or the action may remove the item or the pivot.
    const std::function<void()> action = m_actions.value(routeKey);
    // Turns null if a slot of currentItemChanged deletes the pivot, and the action is then
    // skipped. Clicking the tab that is already current emits no change but still runs the action.
    QPointer<Pivot> self(this);
    setCurrentItem(routeKey);
    if (self && action) {
        action();
    }
}

QRectF Pivot::targetIndicator() const {
    PivotItem *item = currentItem();
    if (!item) {
        return {};
    }
    // An item at (0, 0) sized 64 by 40 has its integer centre at 31 and its bottom at 39, so the
    // bar starts at (23.5, 36) and is 16 by 3.
    const QRect geometry = item->geometry();
    // Under the item's text, whatever height the pivot itself is given.
    return QRectF(geometry.center().x() - kIndicatorWidth / 2.0 + 0.5, geometry.bottom() - kIndicatorHeight,
                  kIndicatorWidth, kIndicatorHeight);
}

void Pivot::moveIndicator(bool animate) {
    // Items just added or resized have old geometry until the layout runs, so it is forced before
    // the target is read.
    m_layout->activate();
    const QRectF target = targetIndicator();
    m_slide->stop();
    if (!animate || m_indicator.isNull()) {
        m_indicator = target;
        update();
        return;
    }
    // Starts from where the bar is now, so a selection made during a slide carries on without a
    // jump.
    m_slide->setStartValue(m_indicator);
    m_slide->setEndValue(target);
    m_slide->start();
}

void Pivot::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // A slide under way aims at the old geometry, so it is stopped and the bar put straight in
    // place.
    moveIndicator(false);
}

void Pivot::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A tab selected while the pivot was hidden may have been measured before its final layout, so
    // the bar is placed again.
    moveIndicator(false);
}

void Pivot::paintEvent(QPaintEvent *) {
    if (m_indicator.isNull() || m_indicator.isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color(ColorRole::AccentFill));
    // A radius of 1.5 is half the bar's height of 3, which makes its ends round.
    painter.drawRoundedRect(m_indicator, 1.5, 1.5);
}

} // namespace molvi::kit

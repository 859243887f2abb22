/*
 * Builds the side navigation pane: three stacked regions of clickable entries, of which the middle
 * one scrolls, with a return and a menu button on top. A click on an entry goes through
 * setCurrentItem, which moves the selected flag, updates the current route key and lets
 * moveIndicator decide between a travelling pill and a plain switch. While the pill travels, an
 * overlay widget paints it and the target entry holds back its own, so the two must hand over at
 * the start and at the end. Fades, pill and pane width each run on a QVariantAnimation that
 * restarts from the present state. Colours are looked up during painting, so a theme change needs
 * only a repaint.
 */
#include "kit/navigation.h"

#include "kit/colors.h"
#include "kit/composite_p.h"
#include "kit/focus_visual.h"
#include "kit/font.h"
#include "kit/icon.h"
#include "kit/scrollarea.h"
#include "kit/style.h"
#include "kit/theme.h"
#include "kit/tooltip.h"
#include "molviToolLib/error.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace molvi::kit {

namespace {

// The full 40 pixels take the mouse, but only the inner 36 are filled, which leaves a 4 pixel gap
// between the surfaces of two stacked entries without any layout spacing.
constexpr int kItemHeight = 40; // 36 visible plus 2 above and below
constexpr int kMarginX = 4;
constexpr int kMarginY = 2;
constexpr int kIconColumn = 40;
constexpr int kIconSize = 16;
constexpr int kIndicatorMs = 600;

// Enter activates pane entries as Space does (Windows navigation items take both).
bool activatesOnKey(const QKeyEvent *event) {
    // Auto-repeat is left out so that holding Enter clicks once instead of toggling the pane or
    // firing an entry again and again. Repeated events fall through to the base class.
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat();
}

// Insets a widget's rectangle to the part that is painted: a 200 by 40 entry gives a surface at
// (4, 2) of 192 by 36. Fill, pill, icon and text are all placed from it, so they stay aligned when
// a margin changes.
QRect surfaceRect(const QRect &rect) {
    return rect.adjusted(kMarginX, kMarginY, -kMarginX, -kMarginY);
}

// Shared fill animation of the pane's buttons: rest 0, hover 1, pressed 2.
QVariantAnimation *makeFillAnimation(QWidget *owner, qreal *level) {
    // The animation has no start or end value yet; the caller sets both before each start. It
    // writes through the level pointer on each tick, so level must live as long as owner, which
    // holds here because both callers pass a member of the owner itself.
    auto *animation = new QVariantAnimation(owner);
    animation->setDuration(detail::kFadeMs);
    QObject::connect(animation, &QVariantAnimation::valueChanged, owner, [owner, level](const QVariant &v) {
        *level = v.toReal();
        owner->update();
    });
    return animation;
}

void paintSubtleFill(QPainter &painter, const QRect &rect, qreal level, bool selected) {
    // A selected entry rests in the hover colour, so it stays marked without the pointer, and rest
    // and hover are then the same colour for it.
    const QColor rest = selected ? color(ColorRole::SubtleFillHover) : QColor(0, 0, 0, 0);
    const QColor fill = detail::stateColor(level, rest, color(ColorRole::SubtleFillHover),
                                           color(ColorRole::SubtleFillPressed));
    // An unselected entry at rest is fully transparent, so there is nothing to draw.
    if (fill.alpha() == 0)
        return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(surfaceRect(rect)), 4, 4);
}

// The return and menu buttons at the top of the pane: item-sized, glyph only.
class PaneButton : public QAbstractButton {
public:
    enum class Glyph { Return, Menu };

    PaneButton(Glyph glyph, QWidget *parent)
        : QAbstractButton(parent)
        , m_glyph(glyph) {
        // 40 + 2 * 4 gives 48 pixels, the same as the minimum width of an entry, so the glyph
        // lines up with the icons of the entries below.
        setFixedSize(kIconColumn + 2 * kMarginX, kItemHeight);
        setCursor(Qt::PointingHandCursor);
        new ToolTipFilter(this, 1000);
        m_animation = makeFillAnimation(this, &m_level);
        // The focus frame gets the same corner radius and margins as the fill from
        // paintSubtleFill, so the two outlines coincide.
        setFocusVisual(this, 4, QMargins(kMarginX, kMarginY, kMarginX, kMarginY));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isEnabled())
            paintSubtleFill(painter, rect(), m_level, false);
        const QColor ink = isEnabled() ? color(ColorRole::TextPrimary) : color(ColorRole::TextDisabled);
        // The glyph box starts at x = 4 + (40 - 16) / 2 = 16 and y = (40 - 16) / 2 = 12, which
        // centres it in the icon column and in the height.
        const QRectF glyph(kMarginX + (kIconColumn - kIconSize) / 2.0, (height() - kIconSize) / 2.0,
                           kIconSize, kIconSize);
        if (m_glyph == Glyph::Return) {
            FluentIcon(FluentIcon::Return).render(&painter, glyph, ink);
            return;
        }
        // Three bars, the hamburger glyph, drawn so it stays crisp at any scale.
        painter.setPen(QPen(ink, 1.2, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 3; ++i) {
            // With the box top at 12 the bars lie at 15.5, 20 and 24.5, symmetric about the middle
            // of the 40 pixel button.
            const qreal y = glyph.top() + 3.5 + i * 4.5;
            painter.drawLine(QPointF(glyph.left() + 1, y), QPointF(glyph.right() - 1, y));
        }
    }
    void enterEvent(QEvent *) override { animate(1); }
    void leaveEvent(QEvent *) override { animate(0); }
    void keyPressEvent(QKeyEvent *event) override {
        if (activatesOnKey(event)) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
    void mousePressEvent(QMouseEvent *event) override {
        QAbstractButton::mousePressEvent(event);
        animate(2);
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        QAbstractButton::mouseReleaseEvent(event);
        // A release outside the button, after dragging off it, fades to rest; a release over it
        // goes back to hover.
        animate(underMouse() ? 1 : 0);
    }

private:
    // Starts from the level reached so far rather than from a fixed end, so a pointer that leaves
    // halfway through a fade reverses it without a jump.
    void animate(qreal target) {
        m_animation->stop();
        m_animation->setStartValue(m_level);
        m_animation->setEndValue(target);
        m_animation->start();
    }

    Glyph m_glyph;
    qreal m_level = 0;
    QVariantAnimation *m_animation;
};

// Region container that stretches its children to its width.
QWidget *makeRegion(QWidget *parent, QVBoxLayout **layout) {
    // The caller receives the container as the result and its layout through the second parameter.
    // Later code finds the container again with layout->parentWidget(), so the layout must stay
    // installed on it.
    auto *region = new QWidget(parent);
    region->setAttribute(Qt::WA_TranslucentBackground);
    *layout = new QVBoxLayout(region);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(0);
    return region;
}

} // namespace

// The moving selection pill, drawn over the pane while it travels between items.
class NavigationIndicator : public QWidget {
public:
    explicit NavigationIndicator(QWidget *parent)
        : QWidget(parent) {
        // The overlay covers the whole pane while it runs, so without this it would swallow clicks
        // meant for the entries below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        hide();
        m_animation = new QVariantAnimation(this);
        m_animation->setDuration(kIndicatorMs);
        // Progress runs evenly from 0 to 1; the easing is applied in paintEvent, separately for
        // each edge of the pill.
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(1.0);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_t = v.toReal();
            update();
        });
        // Hands the pill back: the overlay disappears and the target paints its own again. The
        // target is a QPointer because the entry may be destroyed during the run.
        connect(m_animation, &QVariantAnimation::finished, this, [this] {
            hide();
            if (m_target)
                m_target->setIndicatorVisible(true);
        });
    }

    // Starts a run between two rectangles given in pane coordinates. They can be painted unchanged
    // because the overlay is laid exactly over the pane, with its origin at the pane's.
    void run(const QRectF &from, const QRectF &to, NavigationItem *target) {
        // A run interrupted by a new selection never reaches its finished handler, so the earlier
        // target gets its pill back here. Otherwise it would stay without one the next time it is
        // selected.
        if (m_target && m_target != target)
            m_target->setIndicatorVisible(true);
        m_from = from;
        m_to = to;
        m_target = target;
        m_t = 0;
        // The target is already selected at this point, so its own pill is switched off to keep
        // two from showing at once.
        target->setIndicatorVisible(false);
        setGeometry(parentWidget()->rect());
        raise();
        show();
        m_animation->stop();
        m_animation->start();
    }

    // Ends a run early. Stopping an animation midway emits no finished signal, so the overlay is
    // hidden and the target's pill restored by hand. Calling it with no run in progress does no
    // harm.
    void stop() {
        m_animation->stop();
        hide();
        if (m_target)
            m_target->setIndicatorVisible(true);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        // The leading edge runs ahead in the first half, the trailing edge
        // catches up in the second: the pill stretches, then settles.
        const QEasingCurve ease = detail::fluentEase();
        // At m_t = 0.25 the leading edge is at progress 0.5 and the trailing edge still at 0; at
        // 0.5 the leading edge has arrived. For a move from top 12 to top 92 with a 16 pixel pill,
        // it then spans 12 to 108, and the second half shrinks it to 92 to 108.
        const qreal lead = ease.valueForProgress(qMin(1.0, m_t * 2));
        const qreal trail = ease.valueForProgress(qMax(0.0, m_t * 2 - 1));
        // The direction decides which edge leads: the bottom one going down, the top one going up.
        // This way the height never turns negative.
        const bool down = m_to.top() >= m_from.top();
        const auto lerp = [](qreal a, qreal b, qreal t) { return a + (b - a) * t; };
        qreal top, bottom;
        if (down) {
            bottom = lerp(m_from.bottom(), m_to.bottom(), lead);
            top = lerp(m_from.top(), m_to.top(), trail);
        } else {
            top = lerp(m_from.top(), m_to.top(), lead);
            bottom = lerp(m_from.bottom(), m_to.bottom(), trail);
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color(ColorRole::AccentFill));
        painter.drawRoundedRect(QRectF(m_to.left(), top, m_to.width(), bottom - top), 1.5, 1.5);
    }

private:
    QVariantAnimation *m_animation;
    QRectF m_from, m_to;
    QPointer<NavigationItem> m_target;
    qreal m_t = 0;
};

// Matches without regard to case, so "Top" and "TOP" both work. An unknown or empty name yields
// nullopt rather than a default region, which leaves the choice to the caller.
std::optional<NavigationRegion> navigationRegionFromName(const QString &name) {
    const QString key = name.toLower();
    if (key == QLatin1String("top"))
        return NavigationRegion::Top;
    if (key == QLatin1String("scroll"))
        return NavigationRegion::Scroll;
    if (key == QLatin1String("bottom"))
        return NavigationRegion::Bottom;
    return std::nullopt;
}

// --- NavigationItem ---

NavigationItem::NavigationItem(const QString &routeKey, const QIcon &icon, const QString &text,
                               QWidget *parent)
    : QAbstractButton(parent)
    , m_routeKey(routeKey) {
    setIcon(icon);
    setText(text);
    setFixedHeight(kItemHeight);
    // The pane decides the width: an item may shrink to the icon column, so the
    // scroll region never grows wider than the compact pane.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    kit::setFont(this, 14);
    new ToolTipFilter(this, 1000); // the compact pane names its items in tooltips
    m_fillAnimation = makeFillAnimation(this, &m_fillLevel);
    setFocusVisual(this, 4, QMargins(kMarginX, kMarginY, kMarginX, kMarginY));
}

void NavigationItem::setSelected(bool selected) {
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

// Compact entries show only their icon, so the text moves into the tooltip; expanded ones clear it
// because the label is visible. The tooltip takes the text as it is at this call.
void NavigationItem::setCompact(bool compact) {
    m_compact = compact;
    setToolTip(compact ? text() : QString());
    update();
}

// Independent of the selection: the entry paints a pill only when it is selected and this flag is
// on. The overlay turns the flag off for the length of a run.
void NavigationItem::setIndicatorVisible(bool visible) {
    m_indicatorVisible = visible;
    update();
}

QRect NavigationItem::indicatorRect() const {
    const QRect surface = surfaceRect(rect());
    // QRect::center rounds down, to 19 for a surface from 2 to 37, so subtracting 7 puts the top
    // at 12. The 16 pixel pill then has 12 pixels above and below it in the 40 pixel entry.
    return QRect(surface.left(), surface.center().y() - 7, 3, 16);
}

QSize NavigationItem::sizeHint() const {
    // Adds the label's width to the icon column, the margins and 16 pixels of room: a label 60
    // pixels wide asks for 8 + 40 + 60 + 16 = 124.
    return QSize(kMarginX * 2 + kIconColumn + fontMetrics().horizontalAdvance(text()) + 16, kItemHeight);
}

QSize NavigationItem::minimumSizeHint() const {
    return QSize(kMarginX * 2 + kIconColumn, kItemHeight);
}

void NavigationItem::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // A held button shows the pressed fill at once, without a fade. The stored level is left
    // alone, so on release the entry falls back to its hover or rest level.
    const qreal level = isDown() ? 2 : m_fillLevel;
    paintSubtleFill(painter, rect(), level, m_selected);

    if (m_selected && m_indicatorVisible) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color(ColorRole::AccentFill));
        painter.drawRoundedRect(QRectF(indicatorRect()), 1.5, 1.5);
    }

    const QRect surface = surfaceRect(rect());
    const QRect iconRect(surface.left() + (kIconColumn - kIconSize) / 2,
                         surface.center().y() - kIconSize / 2 + 1, kIconSize, kIconSize);
    icon().paint(&painter, iconRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);

    if (m_compact)
        return;
    painter.setPen(isEnabled() ? color(ColorRole::TextPrimary) : color(ColorRole::TextDisabled));
    painter.setFont(font());
    // The label starts after the icon column and ends 8 pixels before the surface's edge. It is
    // elided to this width, so it also fits at each step while the pane is changing its width.
    const QRect textRect = surface.adjusted(kIconColumn, 0, -8, 0);
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
}

void NavigationItem::enterEvent(QEvent *) {
    animateFill();
}
void NavigationItem::leaveEvent(QEvent *) {
    animateFill();
}

void NavigationItem::keyPressEvent(QKeyEvent *event) {
    if (activatesOnKey(event)) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void NavigationItem::changeEvent(QEvent *event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        update();
}

void NavigationItem::animateFill() {
    m_fillAnimation->stop();
    m_fillAnimation->setStartValue(m_fillLevel);
    // Qt updates underMouse() before it delivers an enter or leave event, so both handlers can
    // share this function and still get the right target.
    m_fillAnimation->setEndValue(underMouse() ? 1.0 : 0.0);
    m_fillAnimation->start();
}

// --- NavigationSeparator ---

NavigationSeparator::NavigationSeparator(QWidget *parent)
    : QWidget(parent) {
    setFixedHeight(9);
    setAttribute(Qt::WA_TranslucentBackground);
}

QSize NavigationSeparator::sizeHint() const {
    return QSize(NavigationPanel::kCompactWidth, 9);
}

void NavigationSeparator::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setPen(QPen(color(ColorRole::Divider), 1));
    // The integer division gives 4, and adding 0.5 puts the one pixel line on the centre of a
    // pixel row.
    const qreal y = height() / 2 + 0.5;
    painter.drawLine(QPointF(kMarginX, y), QPointF(width() - kMarginX, y));
}

// --- NavigationPanel ---

NavigationPanel::NavigationPanel(QWidget *parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(kExpandedWidth);

    vBoxLayout = new QVBoxLayout(this);
    vBoxLayout->setContentsMargins(0, 5, 0, 5);
    vBoxLayout->setSpacing(0);

    // Starts disabled; whoever owns the pane enables it once there is somewhere to go back to.
    auto *back = new PaneButton(PaneButton::Glyph::Return, this);
    back->setToolTip(tr("Back"));
    back->setEnabled(false);
    returnButton = back;
    connect(returnButton, &QAbstractButton::clicked, this, &NavigationPanel::returnClicked);
    auto *menu = new PaneButton(PaneButton::Glyph::Menu, this);
    menu->setToolTip(tr("Close navigation"));
    menuButton = menu;
    connect(menuButton, &QAbstractButton::clicked, this, [this] { setExpanded(!m_expanded); });

    auto *top = makeRegion(this, &topLayout);
    topLayout->addWidget(returnButton);
    topLayout->addWidget(menuButton);
    vBoxLayout->addWidget(top);

    auto *scrollArea_ = new SmoothScrollArea(this);
    scrollArea_->enableTransparentBackground();
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The region follows the width of the viewport, so entries shrink and grow with the pane.
    scrollArea_->setWidgetResizable(true);
    // The region is never scrolled sideways, not even to show a focused item.
    connect(scrollArea_->horizontalScrollBar(), &QScrollBar::valueChanged, scrollArea_,
            [bar = scrollArea_->horizontalScrollBar()](int value) {
                // Setting the value emits valueChanged again; the comparison ends that second call
                // at once.
                if (value != bar->minimum())
                    bar->setValue(bar->minimum());
            });
    // The scroll area itself takes no focus, so Tab goes straight to the entries inside it.
    scrollArea_->setFocusPolicy(Qt::NoFocus);
    scrollArea = scrollArea_;
    auto *scrollRegion = makeRegion(scrollArea, &scrollLayout);
    // Keeps a few entries together at the top when the region is taller than they need.
    scrollLayout->setAlignment(Qt::AlignTop);
    scrollArea->setWidget(scrollRegion);
    vBoxLayout->addWidget(scrollArea, 1);

    auto *bottom = makeRegion(this, &bottomLayout);
    vBoxLayout->addWidget(bottom);

    m_indicator = new NavigationIndicator(this);

    m_widthAnimation = new QVariantAnimation(this);
    m_widthAnimation->setDuration(detail::kNormalMs);
    m_widthAnimation->setEasingCurve(detail::fluentEase());
    connect(m_widthAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { setFixedWidth(v.toInt()); });

    registerThemed(this, [](QWidget *widget) {
        widget->update();
        for (QWidget *child : widget->findChildren<QWidget *>())
            child->update();
    });
}

QVBoxLayout *NavigationPanel::layoutOf(NavigationRegion region) const {
    switch (region) {
    case NavigationRegion::Top:
        return topLayout;
    case NavigationRegion::Scroll:
        return scrollLayout;
    case NavigationRegion::Bottom:
        break;
    }
    return bottomLayout;
}

// Both checks throw before anything is created, so a failed call leaves the pane unchanged. An
// empty key is refused because an empty m_current stands for no selection.
NavigationItem *NavigationPanel::addItem(const QString &routeKey, const QIcon &icon, const QString &text,
                                         NavigationRegion region) {
    if (routeKey.isEmpty())
        throw Error(QStringLiteral("导航项的路由键为空，无法添加！"));
    if (item(routeKey))
        throw Error(QStringLiteral("导航项%1已存在，无法重复添加！").arg(routeKey));
    QVBoxLayout *layout = layoutOf(region);
    auto *entry = new NavigationItem(routeKey, icon, text, layout->parentWidget());
    entry->setCompact(!m_expanded);
    layout->addWidget(entry);
    m_items.insert(routeKey, entry);
    // The selection is updated before itemClicked goes out, so its receivers already see the new
    // current entry. Clicking the current entry again emits itemClicked but not
    // currentItemChanged.
    connect(entry, &QAbstractButton::clicked, this, [this, routeKey] {
        setCurrentItem(routeKey);
        Q_EMIT itemClicked(routeKey);
    });
    relinkTabOrder();
    return entry;
}

// Rebuilds the whole chain on each added entry, because a new one may belong in the middle: after
// A is added to Scroll and then B to Top, the order is return, menu, B, A.
void NavigationPanel::relinkTabOrder() {
    // Tab walks the pane top to bottom before the page, whatever the order in
    // which pages and items were made.
    QWidget *previous = menuButton;
    setTabOrder(returnButton, menuButton);
    for (NavigationRegion region :
         {NavigationRegion::Top, NavigationRegion::Scroll, NavigationRegion::Bottom}) {
        for (QWidget *widget : regionWidgets(region)) {
            if (widget->focusPolicy() & Qt::TabFocus) {
                setTabOrder(previous, widget);
                previous = widget;
            }
        }
    }
}

// A separator has no route key, so it is not in m_items: removeItem cannot reach it and routeKeys
// passes over it.
NavigationSeparator *NavigationPanel::addSeparator(NavigationRegion region) {
    QVBoxLayout *layout = layoutOf(region);
    auto *separator = new NavigationSeparator(layout->parentWidget());
    layout->addWidget(separator);
    return separator;
}

bool NavigationPanel::removeItem(const QString &routeKey) {
    NavigationItem *entry = item(routeKey);
    if (!entry)
        return false;
    m_items.remove(routeKey);
    if (m_current == routeKey) {
        // The overlay must stop before the entry goes, since the pill may be travelling towards
        // it.
        m_indicator->stop();
        m_current.clear();
    }
    entry->hide();
    // Detaching takes the entry out of its region's layout at once, while the deletion waits for
    // the event loop. That lets a handler of the entry's own click remove it.
    entry->setParent(nullptr);
    entry->deleteLater();
    return true;
}

// Returns null for an unknown key and for an entry destroyed elsewhere, whose QPointer has cleared
// itself. Such a key can be used again in addItem.
NavigationItem *NavigationPanel::item(const QString &routeKey) const {
    return m_items.value(routeKey).data();
}

QList<QWidget *> NavigationPanel::regionWidgets(NavigationRegion region) const {
    QList<QWidget *> widgets;
    QVBoxLayout *layout = layoutOf(region);
    for (int i = 0; i < layout->count(); ++i) {
        QWidget *widget = layout->itemAt(i)->widget();
        // The return and menu buttons share the Top layout with the entries, so they are filtered
        // out; layout items without a widget are skipped too.
        if (widget && widget != returnButton && widget != menuButton)
            widgets.append(widget);
    }
    return widgets;
}

QStringList NavigationPanel::routeKeys(NavigationRegion region) const {
    QStringList keys;
    for (QWidget *widget : regionWidgets(region)) {
        if (auto *entry = qobject_cast<NavigationItem *>(widget))
            keys.append(entry->routeKey());
    }
    return keys;
}

// A key without an entry clears the selection, and the signal then carries an empty string.
// Passing the key that is already current does nothing and emits nothing.
void NavigationPanel::setCurrentItem(const QString &routeKey, bool animate) {
    if (routeKey == m_current)
        return;
    NavigationItem *from = item(m_current);
    NavigationItem *to = item(routeKey);
    if (from)
        from->setSelected(false);
    m_current = to ? routeKey : QString();
    if (to) {
        to->setSelected(true);
        if (QScrollArea *area = scrollArea; area->widget()->isAncestorOf(to))
            area->ensureWidgetVisible(to, 0, 0);
        if (animate)
            moveIndicator(from, to);
        else
            m_indicator->stop();
    } else {
        m_indicator->stop();
    }
    // Emitted last, when the selected flags, the current key and the indicator already agree, so a
    // receiver may query the pane or select another entry.
    Q_EMIT currentItemChanged(m_current);
}

void NavigationPanel::moveIndicator(NavigationItem *from, NavigationItem *to) {
    // The pill travels only between two entries on screen. On a first selection, or when either
    // end is hidden, the run is dropped and the new entry simply paints its own.
    if (!from || !isVisible() || !from->isVisible() || !to->isVisible()) {
        m_indicator->stop();
        return;
    }
    // Maps from the entry to the pane through its region and the scroll offset: an entry whose top
    // is at 80 in the pane has its pill at 80 + 12 = 92.
    const QRect a = from->indicatorRect().translated(from->mapTo(this, QPoint(0, 0)));
    const QRect b = to->indicatorRect().translated(to->mapTo(this, QPoint(0, 0)));
    m_indicator->run(QRectF(a), QRectF(b), to);
}

void NavigationPanel::setReturnButtonVisible(bool visible) {
    returnButton->setVisible(visible);
}

bool NavigationPanel::isReturnButtonVisible() const {
    // Asks for the button's own hidden flag, since isVisible() would also be false while the pane
    // itself is not shown.
    return !returnButton->isHidden();
}

void NavigationPanel::setAcrylicEnabled(bool enabled) {
    m_acrylic = enabled;
    update();
}

void NavigationPanel::setExpanded(bool expanded, bool animate) {
    // A call for the state already being animated towards still goes through, so setExpanded(true,
    // false) can cut a running expansion short and take the final width at once.
    if (m_expanded == expanded && !m_widthAnimation->state())
        return;
    m_expanded = expanded;
    menuButton->setToolTip(expanded ? tr("Close navigation") : tr("Open navigation"));
    for (const QPointer<NavigationItem> &entry : m_items) {
        // Labels switch at the start of the width change in both directions: they vanish before
        // the pane narrows and appear, elided, as it widens.
        if (entry)
            entry->setCompact(!expanded);
    }
    const int target = expanded ? kExpandedWidth : kCompactWidth;
    // Must precede the direct width change below, or the next tick of a running animation would
    // overwrite it.
    m_widthAnimation->stop();
    if (!animate || !isVisible()) {
        setFixedWidth(target);
        return;
    }
    // Starting from the current width lets a toggle halfway through turn round smoothly.
    m_widthAnimation->setStartValue(width());
    m_widthAnimation->setEndValue(target);
    m_widthAnimation->start();
}

// Leaves only the Top region showing. The indicator is a child of the pane and not of the hidden
// regions, so it has to be stopped separately.
void NavigationPanel::setMinimal(bool minimal) {
    m_minimal = minimal;
    scrollArea->setVisible(!minimal);
    bottomLayout->parentWidget()->setVisible(!minimal);
    if (minimal)
        m_indicator->stop();
    update();
}

void NavigationPanel::setOverlay(bool overlay) {
    m_overlay = overlay;
    update();
}

void NavigationPanel::paintEvent(QPaintEvent *) {
    // Overlay wins over both other flags: even a minimal pane, or one without acrylic, is painted
    // opaque here.
    if (m_overlay) {
        // Over the page: an opaque flyout surface; the window draws its shadow.
        QPainter(this).fillRect(rect(), color(ColorRole::FlyoutBackground));
        return;
    }
    if (!m_acrylic || m_minimal)
        return;
    // The acrylic look: a tinted, slightly grainy translucent surface. Real
    // blur needs the compositor; the window behind shows through the tint.
    static const QPixmap grain = [] {
        QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
        QRandomGenerator generator(5);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const int v = int(generator.bounded(256));
                // The image format stores colours already multiplied by alpha, so the pixel must
                // be converted: a grey of 200 at alpha 6 is stored as 5.
                image.setPixel(x, y, qPremultiply(qRgba(v, v, v, 6)));
            }
        }
        return QPixmap::fromImage(image);
    }();
    QPainter painter(this);
    QColor tint = color(ColorRole::WindowBackground);
    tint.setAlphaF(0.6);
    painter.fillRect(rect(), tint);
    painter.drawTiledPixmap(rect(), grain);
}

void NavigationPanel::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The pane may change width while the pill is travelling, so the overlay is resized with it
    // and keeps covering the pane.
    if (m_indicator->isVisible())
        m_indicator->setGeometry(rect());
}

} // namespace molvi::kit

#include "kit/info_bar.h"

#include "kit/accessibility.h"
#include "kit/accessibility_p.h"
#include "kit/button.h"
#include "kit/colors.h"
#include "kit/composite_p.h"
#include "kit/icon.h"
#include "kit/label.h"
#include "kit/style.h"
#include "kit/theme.h"
#include "kit/tooltip.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QTimer>
#include <algorithm>

namespace molvi::kit {

namespace {

constexpr int kMargin = 24;  // from the parent's edges
constexpr int kSpacing = 16; // between stacked bars
constexpr int kMaxWidth = 440;
constexpr char kBaseTopProperty[] = "molviBarFreeTop"; // a scrolled column's own top margin

ColorRole surfaceRole(InfoBarIcon icon) {
    switch (icon) {
    case InfoBarIcon::Success:
        return ColorRole::SuccessBackground;
    case InfoBarIcon::Warning:
        return ColorRole::WarningBackground;
    case InfoBarIcon::Error:
        return ColorRole::ErrorBackground;
    case InfoBarIcon::Information:
        break;
    }
    return ColorRole::InfoBackground;
}

ColorRole iconRole(InfoBarIcon icon) {
    switch (icon) {
    case InfoBarIcon::Success:
        return ColorRole::SuccessIcon;
    case InfoBarIcon::Warning:
        return ColorRole::WarningIcon;
    case InfoBarIcon::Error:
        return ColorRole::ErrorIcon;
    case InfoBarIcon::Information:
        break;
    }
    return ColorRole::InfoIcon;
}

FluentIcon badgeGlyph(InfoBarIcon icon) {
    switch (icon) {
    case InfoBarIcon::Success:
        return FluentIcon::SuccessFilled;
    case InfoBarIcon::Warning:
        return FluentIcon::WarningFilled;
    case InfoBarIcon::Error:
        return FluentIcon::ErrorFilled;
    case InfoBarIcon::Information:
        break;
    }
    return FluentIcon::InfoFilled;
}

// The severity badge: a filled glyph in the severity colour over a disc in the
// inverse text colour, so the knocked-out glyph reads in that colour.
class BadgeWidget : public QWidget {
public:
    BadgeWidget(InfoBarIcon icon, QWidget *parent)
        : QWidget(parent)
        , m_icon(icon) {
        setFixedSize(16, 16);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color(ColorRole::TextPrimary, !isDarkTheme()));
        // The 3 px inset leaves a 10 px disc in the 16 px badge, so it shows through the glyph's
        // cut-outs without sticking out around its edge.
        painter.drawEllipse(QRectF(rect()).adjusted(3, 3, -3, -3));
        badgeGlyph(m_icon).render(&painter, QRectF(rect()), color(iconRole(m_icon)));
    }

private:
    InfoBarIcon m_icon;
};

// Keeps the bars of each parent stacked at its top right.
class InfoBarStack : public QObject {
public:
    // Allocated once and never deleted, so no QObject is destroyed during static destruction at
    // exit.
    static InfoBarStack &instance() {
        static auto *stack = new InfoBarStack;
        return *stack;
    }

    void add(InfoBar *bar) {
        QWidget *parent = bar->parentWidget();
        if (!parent)
            return;
        auto &bars = m_bars[parent];
        bars.removeAll(nullptr);
        if (bars.contains(bar))
            return;
        bars.append(bar);
        if (bars.size() == 1) {
            parent->installEventFilter(this);
            connect(parent, &QObject::destroyed, this, [this, parent] { m_bars.remove(parent); });
        }
        bar->installEventFilter(this);
        fit(bar);
        // The newcomer slides in from the right edge; the others stay.
        const QPoint target = targetPos(parent, bar);
        makeRoom(parent);
        if (!parent->isVisible()) {
            bar->move(target); // nobody would see it slide
            return;
        }
        bar->move(parent->width(), target.y());
        animateTo(bar, target, detail::kNormalMs);
    }

    // Searches every stack instead of asking for parentWidget(), so a bar is found under the
    // parent it was added with. It returns straight after restack(), which may erase the entry the
    // iterator points to.
    void remove(InfoBar *bar) {
        for (auto it = m_bars.begin(); it != m_bars.end(); ++it) {
            if (it.value().removeAll(bar) > 0) {
                if (it.key())
                    restack(it.key(), true);
                return;
            }
        }
    }

    // Sizes the bar again and moves the bars of its stack to match.
    void refit(InfoBar *bar, bool animate = true) {
        const QSize before = bar->size();
        fit(bar);
        QWidget *parent = bar->parentWidget();
        // An unchanged size moves nothing, so repeated layout requests do not restart the motion
        // of the stack.
        if (parent && bar->size() != before && m_bars.value(parent).contains(bar))
            restack(parent, animate && parent->isVisible());
    }

    // Where the bar belongs now, from its place in the parent's stack.
    QPoint targetPos(QWidget *parent, InfoBar *bar) const {
        // With two visible 48 px bars ahead, y is 24 + 2 * (48 + 16) = 152. In an 800 px parent a
        // 300 px bar gets x = 800 - 300 - 24 = 476.
        int y = kMargin;
        for (const QPointer<InfoBar> &other : m_bars.value(parent)) {
            // A null entry ends the walk too, so add() and restack() purge the list before they
            // ask for positions.
            if (!other || other == bar)
                break;
            // Hidden bars take no place, so those after them move up.
            if (other->isHidden())
                continue;
            y += other->height() + kSpacing;
        }
        return QPoint(parent->width() - bar->width() - kMargin, y);
    }

    // Unwrapped width of the bar's contents, before the room limits it.
    static int naturalWidth(const InfoBar *bar) {
        // Measures the longest of the label's explicit lines, ignoring word wrap, with 2 px to
        // spare. A hidden label counts as zero only when its text is empty.
        const auto lineWidth = [](const QLabel *label) {
            int widest = 0;
            if (label->isHidden() && label->text().isEmpty())
                return 0;
            for (const QString &line : label->text().split(QLatin1Char('\n')))
                widest = qMax(widest, label->fontMetrics().horizontalAdvance(line));
            return widest + 2;
        };
        const int title = lineWidth(bar->titleLabel);
        const int content = lineWidth(bar->contentLabel);
        const int widgets = bar->widgetLayout->count() ? bar->widgetLayout->sizeHint().width() : 0;
        // Stacked texts need the widest part, side by side ones the sum with 12 px gaps. Title 120
        // and content 200 give 200 when vertical and 332 when horizontal.
        const int text = bar->orientation() == Qt::Vertical
                             ? std::max({title, content, widgets})
                             : title + 12 + content + (widgets ? 12 + widgets : 0);
        // margins, icon, gaps and the close button column
        return 16 + 16 + 12 + text + 8 + 38 + 5;
    }

    static void fit(InfoBar *bar) {
        QWidget *parent = bar->parentWidget();
        // A 300 px parent leaves 252 px of room, a 1000 px one leaves 952, which the 440 limit
        // then cuts. Below 248 px the room stays at 200.
        const int room = parent ? qMax(parent->width() - 2 * kMargin, 200) : kMaxWidth;
        const int width = qBound(bar->minimumSizeHint().width(), naturalWidth(bar), qMin(room, kMaxWidth));
        // Wrapped content makes the height depend on the width, so the width has to be settled
        // first.
        const int height = bar->hasHeightForWidth() ? bar->heightForWidth(width) : bar->sizeHint().height();
        bar->resize(width, qMax(height, 48));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // Esc anywhere on the page (a key nothing inside took) closes its newest bar.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape &&
            static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier) {
            if (InfoBar *bar = newestClosable(watched)) {
                bar->closeBar();
                return true;
            }
            return false;
        }
        if (event->type() == QEvent::Resize && m_bars.contains(static_cast<QWidget *>(watched))) {
            auto *parent = static_cast<QWidget *>(watched);
            for (const QPointer<InfoBar> &bar : m_bars.value(parent)) {
                if (bar)
                    fit(bar);
            }
            restack(parent, false);
        } else if (event->type() == QEvent::Hide) {
            // Only a bar hidden itself leaves the stack, not one whose page hides.
            auto *bar = qobject_cast<InfoBar *>(watched);
            if (bar && bar->isHidden())
                remove(bar);
        }
        return false;
    }

private:
    // The bar a key on `watched` (a bar or a page holding bars) closes.
    InfoBar *newestClosable(QObject *watched) const {
        auto *bar = qobject_cast<InfoBar *>(watched);
        if (bar && bar->isVisible() && !bar->isClosing() && !bar->closeButton->isHidden())
            return bar; // the key came from inside this bar
        QWidget *parent = bar ? bar->parentWidget() : qobject_cast<QWidget *>(watched);
        const QList<QPointer<InfoBar>> bars = m_bars.value(parent);
        for (auto it = bars.crbegin(); it != bars.crend(); ++it) {
            InfoBar *candidate = *it;
            if (candidate && candidate->isVisible() && !candidate->isClosing() &&
                !candidate->closeButton->isHidden())
                return candidate;
        }
        return nullptr;
    }

    void restack(QWidget *parent, bool animate) {
        auto &bars = m_bars[parent];
        bars.removeAll(nullptr);
        for (const QPointer<InfoBar> &bar : bars) {
            const QPoint target = targetPos(parent, bar);
            if (animate)
                animateTo(bar, target, detail::kNormalMs);
            else
                bar->move(target);
        }
        makeRoom(parent);
        if (bars.isEmpty()) {
            parent->removeEventFilter(this);
            disconnect(parent, &QObject::destroyed, this, nullptr);
            m_bars.remove(parent);
        }
    }

    // On a scrolling page the bars would cover the top of the content (its
    // buttons at the right): while bars stand there the content column starts
    // below them, and goes back up when they have gone.
    void makeRoom(QWidget *parent) const {
        auto *area = qobject_cast<QScrollArea *>(parent);
        QWidget *content = area ? area->widget() : nullptr;
        QLayout *layout = content ? content->layout() : nullptr;
        if (!layout)
            return;
        QVariant base = content->property(kBaseTopProperty);
        if (!base.isValid()) {
            base = layout->contentsMargins().top();
            content->setProperty(kBaseTopProperty, base);
        }
        int bottom = 0;
        for (const QPointer<InfoBar> &bar : m_bars.value(parent)) {
            if (bar && !bar->isClosing())
                bottom = std::max(bottom, targetPos(parent, bar).y() + bar->height());
        }
        // Where the content column starts, in the page's coordinates, unscrolled.
        const int top = area->viewport()->mapTo(parent, QPoint(0, 0)).y() + base.toInt();
        const int shift = bottom > 0 ? std::max(0, bottom + kSpacing - top) : 0;
        QMargins margins = layout->contentsMargins();
        if (margins.top() != base.toInt() + shift) {
            margins.setTop(base.toInt() + shift);
            layout->setContentsMargins(margins);
        }
    }

    static void animateTo(InfoBar *bar, const QPoint &target, int duration) {
        // Each bar keeps one motion object, found again by name. Reusing it means a new target
        // takes over from wherever the bar is now, with no second animation fighting over pos.
        auto *old =
            bar->findChild<QPropertyAnimation *>(QStringLiteral("stackMotion"), Qt::FindDirectChildrenOnly);
        // Stopped even if the bar already stands at the target, or the old motion would carry it
        // away again.
        if (old)
            old->stop();
        if (bar->pos() == target)
            return;
        auto *motion = old ? old : new QPropertyAnimation(bar, "pos", bar);
        motion->setObjectName(QStringLiteral("stackMotion"));
        motion->setDuration(duration);
        motion->setEasingCurve(detail::fluentEase());
        motion->setStartValue(bar->pos());
        motion->setEndValue(target);
        motion->start();
    }

    QHash<QWidget *, QList<QPointer<InfoBar>>> m_bars;
};

// Shared by all bars. Steps left empty in it fall back to the defaults below.
InfoBar::Behaviour &currentBehaviour() {
    static InfoBar::Behaviour behaviour;
    return behaviour;
}

void defaultFadeOut(InfoBar &bar) {
    bar.opacityAnimation->stop();
    bar.opacityAnimation->setDuration(detail::kFastMs);
    bar.opacityAnimation->setEasingCurve(detail::fluentEase());
    bar.opacityAnimation->setStartValue(1.0);
    bar.opacityAnimation->setEndValue(0.0);
    // The fade only changes opacity; closeBar() at its end does the actual closing. The unique
    // connection keeps a repeated fadeOut() from connecting twice.
    QObject::connect(bar.opacityAnimation, &QPropertyAnimation::finished, &bar, &InfoBar::closeBar,
                     Qt::UniqueConnection);
    bar.opacityAnimation->start();
}

// Hiding comes first, so the stack has let go of the bar before listeners of closedSignal run.
// Deletion is deferred because this can run inside the close button's own clicked signal.
void defaultClose(InfoBar &bar) {
    bar.hide();
    Q_EMIT bar.closedSignal();
    bar.deleteLater();
}

} // namespace

// Read when a bar fades or closes, so it also affects bars already on screen. A custom fadeOut has
// to lead to closeBar() itself, and a custom close takes over hiding, signalling and deleting.
void InfoBar::setBehaviour(Behaviour behaviour) {
    currentBehaviour() = std::move(behaviour);
}

const InfoBar::Behaviour &InfoBar::behaviour() {
    return currentBehaviour();
}

InfoBar::InfoBar(InfoBarIcon icon, const QString &title, const QString &content, Qt::Orientation orient,
                 bool isClosable, int duration, InfoBarPosition position, QWidget *parent)
    : QFrame(parent)
    , m_icon(icon)
    , m_orient(orient)
    , m_duration(duration)
    , m_position(position) {
    detail::useAccessibility();
    setAttribute(Qt::WA_StyledBackground, false);
    setMinimumHeight(48);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    titleLabel = new StrongBodyLabel(title, this);
    contentLabel = new BodyLabel(content, this);
    contentLabel->setWordWrap(true);
    // The text takes the room the bar has; icon and close button keep their size.
    QSizePolicy textPolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    textPolicy.setHeightForWidth(true);
    contentLabel->setSizePolicy(textPolicy);
    contentLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    titleLabel->setVisible(!title.isEmpty());
    contentLabel->setVisible(!content.isEmpty());

    iconWidget = new BadgeWidget(icon, this);

    auto *close = new TransparentToolButton(FluentIcon::CloseSmall, this);
    close->setFixedSize(38, 38);
    close->setIconSize(QSize(16, 16));
    close->setCursor(Qt::PointingHandCursor);
    close->setToolTip(tr("Close"));
    close->setAccessibleName(tr("Close notification"));
    new ToolTipFilter(close, 1000);
    close->setVisible(isClosable);
    closeButton = close;
    connect(closeButton, &QAbstractButton::clicked, this, &InfoBar::closeBar);

    hBoxLayout = new QHBoxLayout(this);
    hBoxLayout->setContentsMargins(16, 0, 5, 0);
    hBoxLayout->setSpacing(0);

    auto *iconColumn = new QVBoxLayout;
    iconColumn->setContentsMargins(0, 16, 0, 16);
    iconColumn->addWidget(iconWidget, 0, Qt::AlignTop);
    hBoxLayout->addLayout(iconColumn);
    hBoxLayout->addSpacing(12);

    // Title and content side by side (horizontal) or stacked (vertical); extra
    // widgets follow the texts in the same direction.
    const bool vertical = orient == Qt::Vertical;
    auto *textColumn = new QBoxLayout(vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    textColumn->setContentsMargins(0, vertical ? 13 : 14, 0, vertical ? 13 : 14);
    textColumn->setSpacing(vertical ? 8 : 12);
    textLayout = new QBoxLayout(vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    textLayout->setSpacing(vertical ? 2 : 12);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->addWidget(titleLabel, 0, Qt::AlignTop);
    textLayout->addWidget(contentLabel, 1, Qt::AlignTop);
    widgetLayout = new QBoxLayout(QBoxLayout::LeftToRight);
    widgetLayout->setContentsMargins(0, 0, 0, 0);
    widgetLayout->setSpacing(8);
    textColumn->addLayout(textLayout, 1);
    textColumn->addLayout(widgetLayout);
    hBoxLayout->addLayout(textColumn, 1);
    hBoxLayout->addSpacing(8);

    auto *closeColumn = new QVBoxLayout;
    closeColumn->setContentsMargins(0, 5, 0, 5);
    closeColumn->addWidget(closeButton, 0, Qt::AlignTop);
    hBoxLayout->addLayout(closeColumn);
    if (!isClosable)
        hBoxLayout->addSpacing(11);

    opacityEffect = new QGraphicsOpacityEffect(this);
    opacityEffect->setOpacity(1);
    setGraphicsEffect(opacityEffect);
    opacityAnimation = new QPropertyAnimation(opacityEffect, "opacity", this);

    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &InfoBar::fadeOut);

    registerThemed(this, [](QWidget *widget) { widget->update(); });
}

// show() does the placing and starts the countdown. With the default close the bar deletes itself,
// so the caller should not hold a plain pointer beyond that.
InfoBar *InfoBar::create(InfoBarIcon icon, const QString &title, const QString &content,
                         Qt::Orientation orient, bool isClosable, int duration, InfoBarPosition position,
                         QWidget *parent) {
    auto *bar = new InfoBar(icon, title, content, orient, isClosable, duration, position, parent);
    bar->show();
    return bar;
}

void InfoBar::addWidget(QWidget *widget, int stretch) {
    if (!widget)
        return;
    widget->setParent(this);
    widgetLayout->addWidget(widget, stretch, Qt::AlignLeft | Qt::AlignVCenter);
    // setParent() hides a widget, so it has to be shown again.
    widget->show();
    // A bar not shown yet is skipped, since setVisible() fits it when it joins the stack.
    if (!isHidden() && m_position != InfoBarPosition::None)
        InfoBarStack::instance().refit(this);
}

// Leaves m_closing unset, so the close button still works during the fade and closes the bar at
// once.
void InfoBar::fadeOut() {
    if (m_closing)
        return;
    m_timer->stop();
    const Behaviour &b = currentBehaviour();
    if (b.fadeOut)
        b.fadeOut(*this);
    else
        defaultFadeOut(*this);
}

void InfoBar::closeBar() {
    if (m_closing)
        return;
    // Set before the callback, so that a slot of closedSignal or a second click calling back in
    // cannot close the bar twice.
    m_closing = true;
    m_timer->stop();
    const Behaviour &b = currentBehaviour();
    if (b.close)
        b.close(*this);
    else
        defaultClose(*this);
}

void InfoBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color(ColorRole::CardStroke), 1));
    // Over the page the severity tint alone is see-through in the information
    // kind; lay it on the window colour so text stays readable.
    painter.setBrush(detail::over(color(ColorRole::WindowBackground), color(surfaceRole(m_icon))));
    // The half pixel inset centres the 1 px stroke on whole pixels and keeps it inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

void InfoBar::setVisible(bool visible) {
    QFrame::setVisible(visible);
    if (!visible)
        return;
    // Shown means placed and counting, even on a page that is not on screen.
    if (m_position != InfoBarPosition::None && !m_closing) {
        raise();
        InfoBarStack::instance().add(this);
    }
    if (!m_timerStarted && m_duration >= 0) {
        m_timerStarted = true;
        m_timer->start(m_duration);
    }
    // Readers announce a message as it appears, not when it is found.
    if (!m_closing && !property("molviAnnounced").toBool()) {
        setProperty("molviAnnounced", true);
        announce(this);
    }
}

void InfoBar::closeEvent(QCloseEvent *event) {
    // QWidget::close() takes the same road as the close button.
    event->ignore();
    // As the event is ignored, close() returns false and Qt does not hide the bar; closeBar() does
    // that.
    closeBar();
}

bool InfoBar::event(QEvent *event) {
    // New contents, or the first time on screen (fonts and styles settle when
    // a page is first shown): take the right size and close up the stack.
    const bool resized = event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show;
    // On its first show the bar is not in the stack yet, so refit() only sizes it. Later shows
    // restack without animation, while layout requests let the bars glide.
    if (resized && !isHidden() && !m_closing && m_position != InfoBarPosition::None)
        InfoBarStack::instance().refit(this, event->type() != QEvent::Show);
    return QFrame::event(event);
}

} // namespace molvi::kit

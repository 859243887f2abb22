/*
 * Builds the rows of a settings page: a card with icon, title and text, and a card that folds out
 * further content below its header. The plain card paints its own surface from one fill level that
 * pointer events animate. The expanding card uses such a card as its header and switches it to a
 * flat bottom edge while the fold-out shows. Its own fixed height is what gets animated; each
 * height step places the header and the fold-out again, so one number drives the whole movement.
 * Clicks on header or chevron and the keys all end in toggleExpand().
 */
#include "kit/setting_card.h"

#include "kit/accessibility_p.h"
#include "kit/colors.h"
#include "kit/composite_p.h"
#include "kit/focus_visual.h"
#include "kit/icon.h"
#include "kit/label.h"
#include "kit/style.h"
#include "kit/theme.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace molvi::kit {

namespace {

constexpr int kMinHeight = 68;
constexpr int kRadius = 4;

// Paints a QIcon at paint time, so a theme-following icon changes with the theme.
class CardIcon : public QWidget {
public:
    explicit CardIcon(QWidget *parent)
        : QWidget(parent) {
        setFixedSize(20, 20);
        setAttribute(Qt::WA_TranslucentBackground);
    }
    void setIcon(const QIcon &icon) {
        m_icon = icon;
        // A hidden widget takes no room in a layout, so a card without an icon starts its text
        // further left; the fixed 20 px spacing after the icon remains.
        setVisible(!icon.isNull());
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        m_icon.paint(&painter, rect(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    }

private:
    QIcon m_icon;
};

// The expander's chevron: turns from down to up as the card opens.
class ChevronButton : public QAbstractButton {
public:
    explicit ChevronButton(QWidget *parent)
        : QAbstractButton(parent) {
        setFixedSize(32, 32);
        setCursor(Qt::PointingHandCursor);
        // Turn and hover fill are separate animations, so moving the pointer away while the card
        // opens does not disturb the rotation.
        m_turn = new QVariantAnimation(this);
        m_turn->setDuration(detail::kFastMs);
        m_turn->setEasingCurve(detail::fluentEase());
        connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_angle = v.toReal();
            update();
        });
        m_fill = new QVariantAnimation(this);
        m_fill->setDuration(detail::kFadeMs);
        connect(m_fill, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_level = v.toReal();
            update();
        });
    }
    // Turns from the current angle, so reversing at 90 degrees goes back from there. The animation
    // is stopped first in either case, or a running turn would overwrite an angle set at once.
    void setOpen(bool open, bool animate) {
        const qreal target = open ? 180 : 0;
        m_turn->stop();
        if (!animate) {
            m_angle = target;
            update();
            return;
        }
        m_turn->setStartValue(m_angle);
        m_turn->setEndValue(target);
        m_turn->start();
    }
    void setHover(bool hover) {
        m_fill->stop();
        m_fill->setStartValue(m_level);
        m_fill->setEndValue(hover ? 1.0 : 0.0);
        m_fill->start();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Level 2 is the pressed fill. It is taken from the button state at paint time, while the
        // animation covers only 0 for rest and 1 for hover.
        const qreal level = isDown() ? 2 : m_level;
        const QColor fill = detail::stateColor(level, QColor(0, 0, 0, 0), color(ColorRole::SubtleFillHover),
                                               color(ColorRole::SubtleFillPressed));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
        // The origin moves to the button's centre before the rotation, so the 12 px glyph, laid
        // out around (0, 0), turns in place. The background is drawn earlier and does not turn.
        painter.translate(width() / 2.0, height() / 2.0);
        painter.rotate(m_angle);
        FluentIcon(FluentIcon::ChevronDown)
            .render(&painter, QRectF(-6, -6, 12, 12), color(ColorRole::TextPrimary));
    }
    void enterEvent(QEvent *) override { setHover(true); }
    void leaveEvent(QEvent *) override { setHover(false); }

private:
    QVariantAnimation *m_turn;
    QVariantAnimation *m_fill;
    qreal m_angle = 0;
    qreal m_level = 0;
};

} // namespace

// --- SettingCard ---

SettingCard::SettingCard(const QIcon &icon, const QString &title, const QString &content, QWidget *parent)
    : QFrame(parent) {
    detail::useAccessibility();
    setAttribute(Qt::WA_StyledBackground, false);
    auto *iconPart = new CardIcon(this);
    iconPart->setIcon(icon);
    iconWidget = iconPart;
    titleLabel = new BodyLabel(title, this);
    contentLabel = new CaptionLabel(content, this);
    static_cast<FluentLabel *>(contentLabel)
        ->setTextColor(color(ColorRole::TextSecondary, false), color(ColorRole::TextSecondary, true));
    // Without content the label is hidden, so the title alone is centred in the row.
    contentLabel->setVisible(!content.isEmpty());

    hBoxLayout = new QHBoxLayout(this);
    // There is no right margin: whatever is added at the right end brings its own spacing, as the
    // expander does after its chevron.
    hBoxLayout->setContentsMargins(16, 16, 0, 16);
    hBoxLayout->setSpacing(0);
    hBoxLayout->addWidget(iconWidget, 0, Qt::AlignVCenter | Qt::AlignLeft);
    hBoxLayout->addSpacing(20);
    vBoxLayout = new QVBoxLayout;
    vBoxLayout->setContentsMargins(0, 0, 0, 0);
    vBoxLayout->setSpacing(0);
    vBoxLayout->addWidget(titleLabel, 0, Qt::AlignVCenter | Qt::AlignLeft);
    vBoxLayout->addWidget(contentLabel, 0, Qt::AlignVCenter | Qt::AlignLeft);
    vBoxLayout->setAlignment(Qt::AlignVCenter);
    hBoxLayout->addLayout(vBoxLayout);
    hBoxLayout->addSpacing(16);
    // The stretch takes up the free width, so widgets appended later sit at the right end.
    hBoxLayout->addStretch(1);

    m_fillAnimation = new QVariantAnimation(this);
    m_fillAnimation->setDuration(detail::kFadeMs);
    connect(m_fillAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_fillLevel = v.toReal();
        update();
    });
    // Colours are looked up in paintEvent(), so a repaint is all this card's surface needs for a
    // new theme.
    registerThemed(this, [](QWidget *widget) { widget->update(); });
    updateHeight();
}

void SettingCard::setTitle(const QString &title) {
    titleLabel->setText(title);
}

void SettingCard::setContent(const QString &content) {
    contentLabel->setText(content);
    // Visibility is set before updateHeight(), which leaves out the content line only if it is
    // both hidden and empty.
    contentLabel->setVisible(!content.isEmpty());
    updateHeight();
}

void SettingCard::setIcon(const QIcon &icon) {
    // The cast relies on iconWidget still being the CardIcon made in the constructor; another
    // widget must not be put in its place.
    static_cast<CardIcon *>(iconWidget)->setIcon(icon);
}

// The flag governs only the hover and pressed fill. mouseReleaseEvent() emits clicked() whatever
// its value.
void SettingCard::setInteractive(bool interactive) {
    m_interactive = interactive;
    if (!interactive) {
        m_fillLevel = 0;
        update();
    }
}

void SettingCard::updateHeight() {
    // A card keeps its own height (card groups never change it): the taller
    // of the Fluent minimum and what a multi-line content line needs.
    const int text =
        titleLabel->sizeHint().height() +
        (contentLabel->isHidden() && contentLabel->text().isEmpty() ? 0 : contentLabel->sizeHint().height());
    // The 32 px are the layout's top and bottom margins of 16 each. A title of 19 px and one
    // content line of 16 px need 67, so the minimum of 68 applies; with 48 px of content the card
    // becomes 99 px high.
    const int height = qMax(kMinHeight, text + 32);
    // updateHeight() runs on each layout request, and fixing the height can cause another, so it
    // is set only when it differs. Unequal minimum and maximum mean the height has not been fixed
    // yet, even if it happens to match.
    if (height != this->height() || minimumHeight() != maximumHeight())
        setFixedHeight(height);
}

void SettingCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill =
        detail::stateColor(m_fillLevel, color(ColorRole::CardBackground), color(ColorRole::ControlFillHover),
                           color(ColorRole::ControlFillPressed));
    // The half-pixel inset puts the 1 px outline on whole pixels. With a flat bottom the box
    // reaches the lower edge, so the sides run on into the fold-out.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, m_flatBottom ? 0 : -0.5);
    QPainterPath path;
    if (m_flatBottom) {
        // Goes clockwise from the bottom left corner and rounds only the upper two. Qt counts
        // angles counter-clockwise, so each sweep of -90 turns clockwise.
        path.moveTo(box.left(), box.bottom());
        path.lineTo(box.left(), box.top() + kRadius);
        path.arcTo(QRectF(box.left(), box.top(), 2 * kRadius, 2 * kRadius), 180, -90);
        path.lineTo(box.right() - kRadius, box.top());
        path.arcTo(QRectF(box.right() - 2 * kRadius, box.top(), 2 * kRadius, 2 * kRadius), 90, -90);
        path.lineTo(box.right(), box.bottom());
        path.closeSubpath();
    } else {
        path.addRoundedRect(box, kRadius, kRadius);
    }
    painter.setPen(QPen(color(ColorRole::CardStroke), 1));
    painter.setBrush(fill);
    painter.drawPath(path);
    if (m_flatBottom) {
        // The open expander: a divider between the header and its fold-out.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(color(ColorRole::Divider), 1));
        // Starts and ends one pixel in, leaving the side outlines uninterrupted: on a 300 px wide
        // card it runs from 1 to 298.
        painter.drawLine(QPoint(1, height() - 1), QPoint(width() - 2, height() - 1));
    }
}

void SettingCard::enterEvent(QEvent *) {
    animateFill(1);
}

void SettingCard::leaveEvent(QEvent *) {
    animateFill(0);
}

void SettingCard::mousePressEvent(QMouseEvent *event) {
    QFrame::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        animateFill(2);
    }
}

void SettingCard::mouseReleaseEvent(QMouseEvent *event) {
    QFrame::mouseReleaseEvent(event);
    // Only a left press that began on this card can become a click.
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    // The widget pressed also gets the release when the pointer has moved off it. Letting go
    // outside therefore cancels the click and returns the fill to rest.
    const bool inside = rect().contains(event->pos());
    animateFill(inside ? 1 : 0);
    if (inside)
        Q_EMIT clicked();
}

bool SettingCard::event(QEvent *event) {
    if (event->type() == QEvent::EnabledChange)
        update();
    // The content line may change through its label directly.
    if (event->type() == QEvent::LayoutRequest)
        updateHeight();
    return QFrame::event(event);
}

// Fades from the level on screen to 0 rest, 1 hover or 2 pressed. A card that is disabled or not
// interactive is sent to rest whatever was asked for.
void SettingCard::animateFill(qreal level) {
    if (!m_interactive || !isEnabled())
        level = 0;
    m_fillAnimation->stop();
    m_fillAnimation->setStartValue(m_fillLevel);
    m_fillAnimation->setEndValue(level);
    m_fillAnimation->start();
}

// --- ExpandSettingCard ---

ExpandSettingCard::ExpandSettingCard(const QIcon &icon, const QString &title, const QString &content,
                                     QWidget *parent)
    : QFrame(parent) {
    card = new SettingCard(icon, title, content, this);
    // The whole header is the one control that opens the card, for the
    // keyboard as for the pointer; the chevron only shows the state.
    detail::setAccessibleKind(card, detail::AccessibleKind::ExpanderHeader);
    card->setFocusPolicy(Qt::StrongFocus);
    setFocusVisual(card, kRadius);
    // Key presses go to the focused header, not to this outer widget; the filter lets
    // eventFilter() see them first.
    card->installEventFilter(this);
    auto *chevron = new ChevronButton(card);
    chevron->setFocusPolicy(Qt::NoFocus);
    expandButton = chevron;
    card->hBoxLayout->addWidget(expandButton, 0, Qt::AlignVCenter | Qt::AlignRight);
    card->hBoxLayout->addSpacing(8);
    connect(card, &SettingCard::clicked, this, &ExpandSettingCard::toggleExpand);
    // The button accepts its own mouse events, so a click on the chevron does not also reach the
    // header and toggle the card twice.
    connect(expandButton, &QAbstractButton::clicked, this, &ExpandSettingCard::toggleExpand);

    view = new QFrame(this);
    // The sheet selects by this name, so border and background apply to the fold-out frame and not
    // to the widgets inside it.
    view->setObjectName(QStringLiteral("expandView"));
    setThemedStyleSheet(
        view, QStringLiteral("#expandView { background-color: {{CardBackgroundSecondary}};"
                             " border: 1px solid {{CardStroke}}; border-top: none;"
                             " border-bottom-left-radius: 4px; border-bottom-right-radius: 4px; }"));
    viewLayout = new QVBoxLayout(view);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    viewLayout->setSpacing(0);
    view->hide();
    // The header has to stay above the fold-out, which slides out from behind it.
    card->raise();

    m_heightAnimation = new QVariantAnimation(this);
    connect(m_heightAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        setFixedHeight(v.toInt());
        layoutParts();
    });
    // The fold-out stays visible while the card closes and is hidden only at the end. Stopping an
    // animation midway does not emit finished(), and m_expanded rules out the end of an opening.
    connect(m_heightAnimation, &QVariantAnimation::finished, this, [this] {
        if (!m_expanded) {
            view->hide();
            card->m_flatBottom = false;
            card->update();
        }
    });
    registerThemed(this, [](QWidget *widget) { widget->update(); });

    setFixedHeight(headerHeight());
    layoutParts();
}

void ExpandSettingCard::addWidget(QWidget *widget) {
    if (!widget)
        return;
    widget->setParent(card);
    QHBoxLayout *row = card->hBoxLayout;
    // The widget goes in just before the chevron, followed by 8 px of space, so widgets added in
    // turn appear from left to right.
    const int at = row->indexOf(expandButton);
    row->insertWidget(at, widget, 0, Qt::AlignVCenter | Qt::AlignRight);
    row->insertSpacing(at + 1, 8);
    // Changing the parent hides a widget, so it has to be shown again.
    widget->show();
}

int ExpandSettingCard::headerHeight() const {
    return card->height();
}

int ExpandSettingCard::viewHeight() const {
    QLayout *layout = view->layout();
    if (!layout)
        return view->sizeHint().height();
    // Brings the layout up to date first, so widgets added a moment ago are counted.
    layout->activate();
    // The fold-out is as wide as this card, and wrapped text needs more height in a narrow one.
    // Without a width yet, the layout's preferred width stands in.
    const int width = this->width() > 0 ? this->width() : layout->sizeHint().width();
    const int height =
        layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
    return qMax(height, layout->totalMinimumSize().height());
}

void ExpandSettingCard::setExpanded(bool expanded, bool animate) {
    // m_expanded changes at the start of the movement, not at its end. A repeated call during an
    // animation therefore goes on and aims at a newly measured height.
    if (expanded == m_expanded && m_heightAnimation->state() != QAbstractAnimation::Running)
        return;
    m_expanded = expanded;
    static_cast<ChevronButton *>(expandButton)->setOpen(expanded, animate && isVisible());
    layoutParts();
    // Opening shows the fold-out and flattens the header before any movement; closing puts both
    // off until the card has shrunk.
    if (expanded) {
        view->show();
        card->m_flatBottom = true;
        card->update();
    }
    // With a 68 px header and a 120 px fold-out the card goes to 188 px open and 68 px closed.
    const int target = headerHeight() + (expanded ? viewHeight() : 0);
    m_heightAnimation->stop();
    if (!animate || !isVisible()) {
        setFixedHeight(target);
        // The jump runs no animation and so gets no finished() signal; the closing work is done
        // here instead.
        if (!expanded) {
            view->hide();
            card->m_flatBottom = false;
            card->update();
        }
    } else {
        // Opening is slower than closing, both decelerating.
        m_heightAnimation->setDuration(expanded ? detail::kExpandMs : detail::kFastMs);
        m_heightAnimation->setEasingCurve(detail::fluentEase());
        // Starting at the present height lets a card reversed halfway turn round without a jump.
        m_heightAnimation->setStartValue(height());
        m_heightAnimation->setEndValue(target);
        m_heightAnimation->start();
    }
    QAccessible::State changed;
    // The event names the states that changed, not their new values, so both flags are set whether
    // the card opens or closes.
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent stateEvent(card, changed);
    QAccessible::updateAccessibility(&stateEvent);
    // Emitted when the state changes; the height animation may still be running.
    Q_EMIT expandedChanged(expanded);
}

void ExpandSettingCard::adjustViewSize() {
    // Widgets just added to a shown fold-out are shown by Qt only later; they
    // count now.
    if (view->isVisible()) {
        for (int i = 0; i < viewLayout->count(); ++i) {
            QWidget *child = viewLayout->itemAt(i)->widget();
            // A widget that was hidden on purpose carries this attribute and stays hidden.
            if (child && child->isHidden() && !child->testAttribute(Qt::WA_WState_ExplicitShowHide))
                child->show();
        }
    }
    layoutParts();
    // A running animation sets the height itself, and a closed card keeps just its header height.
    if (m_expanded && m_heightAnimation->state() != QAbstractAnimation::Running)
        setFixedHeight(headerHeight() + viewHeight());
}

void ExpandSettingCard::layoutParts() {
    // The fold-out hangs from the card's bottom edge, so while the card grows
    // it slides down from under the header (which is drawn above it).
    const int header = headerHeight();
    const int fold = viewHeight();
    card->setGeometry(0, 0, width(), header);
    // With a 68 px header and a 120 px fold-out, a card 100 px high puts the fold-out at -20, its
    // lower edge on the card's. At 188 px it reaches 68, and the minimum keeps it from moving
    // further down and leaving a gap.
    view->setGeometry(0, qMin(header, height() - fold), width(), fold);
}

void ExpandSettingCard::resizeEvent(QResizeEvent *event) {
    QFrame::resizeEvent(event);
    layoutParts();
    // A new width may rewrap the fold-out; an open card then takes the new
    // height in a second, height-only step.
    if (event->size().width() != event->oldSize().width() && m_expanded &&
        m_heightAnimation->state() != QAbstractAnimation::Running) {
        // Only a change of width leads here, so the height set by adjustViewSize() does not start
        // another round.
        const int target = headerHeight() + viewHeight();
        if (target != height())
            QMetaObject::invokeMethod(
                this, [this] { adjustViewSize(); }, Qt::QueuedConnection);
    }
}

bool ExpandSettingCard::eventFilter(QObject *watched, QEvent *event) {
    // Space and Enter on the focused header open or close the card.
    if (watched == card && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool toggles =
            key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Enter on the number pad carries the keypad modifier, which is masked out. Combinations
        // such as Ctrl+Enter are not taken and go on as usual.
        if (toggles && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            // Holding a key down toggles once. The repeats are still consumed by returning true,
            // as are presses on a disabled header.
            if (!key->isAutoRepeat() && card->isEnabled())
                toggleExpand();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

bool ExpandSettingCard::event(QEvent *event) {
    // A layout change inside the header (a longer label) or the fold-out.
    if (event->type() == QEvent::LayoutRequest)
        layoutParts();
    return QFrame::event(event);
}

// --- GroupSeparator ---

GroupSeparator::GroupSeparator(QWidget *parent)
    : QWidget(parent) {
    setFixedHeight(1);
    setAttribute(Qt::WA_TranslucentBackground);
    registerThemed(this, [](QWidget *widget) { widget->update(); });
}

void GroupSeparator::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), color(ColorRole::CardStroke));
}

// --- ExpandGroupSettingCard ---

ExpandGroupSettingCard::ExpandGroupSettingCard(const QIcon &icon, const QString &title,
                                               const QString &content, QWidget *parent)
    : ExpandSettingCard(icon, title, content, parent) {}

void ExpandGroupSettingCard::addGroupWidget(QWidget *widget) {
    if (!widget)
        return;
    // Separators go between groups only: the first widget gets none, and three widgets get two.
    if (!m_groups.isEmpty())
        viewLayout->addWidget(new GroupSeparator(view));
    widget->setParent(view);
    viewLayout->addWidget(widget);
    m_groups.append(widget);
    // Lets a card that is already open grow to fit the new group.
    adjustViewSize();
}

} // namespace molvi::kit

#include "kit/search_line_edit.h"

#include "kit/button.h"
#include "kit/colors.h"
#include "kit/composite_p.h"
#include "kit/focus_visual.h"
#include "kit/font.h"
#include "kit/icon.h"
#include "kit/style.h"
#include "kit/tooltip.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace molvi::kit {

SearchLineEdit::SearchLineEdit(QWidget *parent)
    : QLineEdit(parent) {
    setFixedHeight(33);
    kit::setFont(this, 14);
    // The text inks live in the palette, not the style sheet: a sheet's text
    // colour would also paint the placeholder, which must read as a hint.
    registerThemed(this, [](QWidget *widget) {
        widget->setStyleSheet(themedStyleSheet(
            QStringLiteral("QLineEdit { background-color: transparent; border: none;"
                           " padding: 1px 38px 1px 11px; selection-background-color: {{AccentFill}};"
                           " selection-color: {{TextOnAccent}}; }")));
        static_cast<SearchLineEdit *>(widget)->applyInks();
    });
    // The surface is painted here, so its rest / hover / focus fills can glide.
    m_fill = new QVariantAnimation(this);
    m_fill->setDuration(detail::kFadeMs);
    connect(m_fill, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_level = v.toReal();
        update();
    });
    auto *button = new TransparentToolButton(FluentIcon::Search, this);
    button->setFixedSize(28, 25);
    button->setIconSize(QSize(16, 16));
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(tr("Search"));
    new ToolTipFilter(button, 1000);
    searchButton = button;
    connect(searchButton, &QToolButton::clicked, this, &SearchLineEdit::search);
    // Besides the accent edge, reached by Tab it shows the focus rectangle too.
    setFocusVisual(this, 4);
    connect(this, &QLineEdit::returnPressed, this, &SearchLineEdit::search);
}

void SearchLineEdit::applyInks() {
    QPalette palette = this->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Text, color(ColorRole::TextPrimary));
        palette.setColor(group, QPalette::PlaceholderText, color(ColorRole::TextSecondary));
    }
    palette.setColor(QPalette::Disabled, QPalette::Text, color(ColorRole::TextDisabled));
    palette.setColor(QPalette::Disabled, QPalette::PlaceholderText, color(ColorRole::TextDisabled));
    if (palette != this->palette())
        setPalette(palette);
}

void SearchLineEdit::setSearchIcon(const QIcon &icon) {
    searchButton->setIcon(icon);
}

void SearchLineEdit::search() {
    // The text is sent as it is, even when empty.
    Q_EMIT searchSignal(text());
}

void SearchLineEdit::resizeEvent(QResizeEvent *event) {
    QLineEdit::resizeEvent(event);
    // The button is in no layout, so each resize places it: 4 px from the right and, with heights
    // 33 and 25, 4 px from the top.
    searchButton->move(width() - searchButton->width() - 4, (height() - searchButton->height()) / 2);
}

QColor SearchLineEdit::fillColor() const {
    // A disabled field skips the blend, whatever level the animation has reached.
    if (!isEnabled())
        return color(ColorRole::ControlFillDisabled);
    // 0 rest, 1 hover, 2 focus
    return detail::stateColor(m_level, color(ColorRole::ControlFill), color(ColorRole::ControlFillHover),
                              color(ColorRole::LayerAlt));
}

void SearchLineEdit::animateFill() {
    // Focus wins over hover, so moving the pointer across a focused field changes nothing.
    const qreal target = hasFocus() ? 2 : underMouse() ? 1 : 0;
    // The + 1 makes the fuzzy comparison work at level 0. A running glide is always retargeted,
    // since it may be heading elsewhere.
    if (qFuzzyCompare(target + 1, m_level + 1) && m_fill->state() != QAbstractAnimation::Running)
        return;
    m_fill->stop();
    m_fill->setStartValue(m_level);
    m_fill->setEndValue(target);
    m_fill->start();
}

void SearchLineEdit::paintEvent(QPaintEvent *event) {
    {
        // This painter must end before the base class paints, because a widget allows one active
        // painter at a time.
        QPainter surface(this);
        surface.setRenderHint(QPainter::Antialiasing);
        surface.setPen(QPen(color(ColorRole::ControlStroke), 1));
        surface.setBrush(fillColor());
        surface.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
    QLineEdit::paintEvent(event);
    // The bottom edge: a strong 1 px line at rest, 2 px of accent with focus,
    // following the rounded corners.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 4, 4);
    // The clip cuts the straight edge line to the rounded corners.
    painter.setClipPath(box);
    const bool focused = hasFocus() && isEnabled();
    const int thickness = focused ? 2 : 1;
    const QColor ink = focused ? color(ColorRole::AccentFill) : color(ColorRole::StrongStroke);
    painter.fillRect(QRectF(0, height() - thickness, width(), thickness),
                     isEnabled() ? ink : color(ColorRole::ControlStroke));
}

bool SearchLineEdit::event(QEvent *event) {
    switch (event->type()) {
    case QEvent::Polish:
    case QEvent::Show: {
        // A reader says what the box is for: its placeholder, unless it was named.
        constexpr char kAutoName[] = "molviPlaceholderName";
        if (accessibleName().isEmpty() || accessibleName() == property(kAutoName).toString()) {
            setAccessibleName(placeholderText());
            setProperty(kAutoName, placeholderText());
        }
        break;
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::Enter:
    case QEvent::Leave:
        animateFill();
        break;
    case QEvent::EnabledChange:
        update();
        break;
    default:
        break;
    }
    const bool handled = QLineEdit::event(event);
    // A style sheet set on an ancestor re-polishes the edit and brings back
    // the palette of its first polish, with the inks of that time's theme.
    if (event->type() == QEvent::StyleChange)
        applyInks();
    return handled;
}

} // namespace molvi::kit

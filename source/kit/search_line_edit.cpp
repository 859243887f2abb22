#include "kit/search_line_edit.h"

#include "kit/button.h"
#include "kit/colors.h"
#include "kit/font.h"
#include "kit/icon.h"
#include "kit/style.h"
#include "kit/tooltip.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace molvi::kit {

SearchLineEdit::SearchLineEdit(QWidget *parent)
    : QLineEdit(parent) {
    setFixedHeight(33);
    kit::setFont(this, 14);
    setThemedStyleSheet(
        this, QStringLiteral("QLineEdit { color: {{TextPrimary}}; background-color: {{ControlFill}};"
                             " border: 1px solid {{ControlStroke}}; border-radius: 4px;"
                             " padding: 0px 38px 0px 10px; selection-background-color: {{AccentFill}};"
                             " selection-color: {{TextOnAccent}}; }"
                             " QLineEdit:hover { background-color: {{ControlFillHover}}; }"
                             " QLineEdit:focus { background-color: {{LayerAlt}}; }"
                             " QLineEdit:disabled { color: {{TextDisabled}};"
                             " background-color: {{ControlFillDisabled}}; }"));
    auto *button = new TransparentToolButton(FluentIcon::Search, this);
    button->setFixedSize(28, 25);
    button->setIconSize(QSize(16, 16));
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(tr("Search"));
    new ToolTipFilter(button, 1000);
    searchButton = button;
    connect(searchButton, &QToolButton::clicked, this, &SearchLineEdit::search);
    connect(this, &QLineEdit::returnPressed, this, &SearchLineEdit::search);
}

void SearchLineEdit::setSearchIcon(const QIcon &icon) {
    searchButton->setIcon(icon);
}

void SearchLineEdit::search() {
    Q_EMIT searchSignal(text());
}

void SearchLineEdit::resizeEvent(QResizeEvent *event) {
    QLineEdit::resizeEvent(event);
    searchButton->move(width() - searchButton->width() - 4, (height() - searchButton->height()) / 2);
}

void SearchLineEdit::paintEvent(QPaintEvent *event) {
    QLineEdit::paintEvent(event);
    // The bottom edge: a strong 1 px line at rest, 2 px of accent with focus,
    // following the rounded corners.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 4, 4);
    painter.setClipPath(box);
    const bool focused = hasFocus() && isEnabled();
    const int thickness = focused ? 2 : 1;
    const QColor ink = focused ? color(ColorRole::AccentFill) : color(ColorRole::StrongStroke);
    painter.fillRect(QRectF(0, height() - thickness, width(), thickness),
                     isEnabled() ? ink : color(ColorRole::ControlStroke));
}

bool SearchLineEdit::event(QEvent *event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        update();
    return QLineEdit::event(event);
}

} // namespace molvi::kit

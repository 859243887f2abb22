#include "molviWidgetLib/molviWidgetLib.h"

#include <QVBoxLayout>

namespace molvi {

CardGroup::CardGroup(QWidget *parent, bool animated)
    : QWidget(parent)
    , titleLabel(new kit::StrongBodyLabel(this))
    , vBoxLayout(new QVBoxLayout(this))
    , cardLayout(new FixedExpandLayout) {
    setMinimumSize(0, 0);

    vBoxLayout->setContentsMargins(0, 0, 0, 0);
    vBoxLayout->setAlignment(Qt::AlignTop);
    vBoxLayout->setSpacing(0);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(2);

    vBoxLayout->addWidget(titleLabel);
    vBoxLayout->addSpacing(12);
    vBoxLayout->addLayout(cardLayout, 1);

    kit::setSettingCardGroupStyle(this);
    titleLabel->adjustSize();
    if (animated)
        animation = new FadeInAnimation(this);
}

CardGroup::CardGroup(const QString &title, QWidget *parent, bool animated)
    : CardGroup(parent, animated) {
    if (!title.isEmpty())
        titleLabel->setText(title);
}

void CardGroup::addWidget(QWidget *card) {
    card->setParent(this);
    cardLayout->addWidget(card);
    // Put where the layout will put it before it is shown: a slide-in keeps
    // the place the card had when the slide began, so a card shown first and
    // laid out during its slide would end on top of the title or its neighbours.
    const QRect area = cardLayout->geometry();
    if (area.isValid()) {
        const int above = cardLayout->heightForWidth(area.width());
        card->move(area.x(), area.y() + above + (cardLayout->count() > 1 ? cardLayout->spacing() : 0));
    }
    card->show();
}

void CardGroup::insertWidget(int index, QWidget *card) {
    const bool keepHidden = card->isHidden() && card->testAttribute(Qt::WA_WState_ExplicitShowHide);
    if (index >= cardLayout->count() && !keepHidden) {
        addWidget(card);
        return;
    }
    if (card->parentWidget() != this)
        card->setParent(this);
    const QList<QWidget *> &listed = cardLayout->widgetList();
    // Where the card at that position is now, so a slide-in starts in its place.
    const QWidget *there = index < listed.size() ? listed.at(index) : nullptr;
    cardLayout->insertWidget(index, card);
    if (there && there != card && there->isVisible())
        card->move(there->pos());
    cardLayout->invalidate();
    if (!keepHidden)
        card->show();
}

void CardGroup::setTitle(const QString &text) {
    titleLabel->setText(text);
}

void CardGroup::setTitleEnabled(bool enabled) {
    titleLabel->setVisible(enabled);
}

void CardGroup::clearWidget() {
    cardLayout->clearWidget();
}

} // namespace molvi

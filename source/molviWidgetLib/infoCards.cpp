/*
 * Builds three card widgets for pages: a titled panel for a row of controls, a large detail card
 * and a one-row list card. A card's constructor creates the whole widget tree, applies the current
 * theme, connects to the theme manager for later changes and only then creates the optional
 * FadeInAnimation. That order matters because the animation's constructor shows the card and
 * records its position. Afterwards callers push titles, pictures and entries into the finished
 * tree, and those calls run on the GUI thread like any widget work. Child widgets and layouts
 * belong to their card through Qt parenting, so nothing here deletes a finished part by hand.
 */
#include "kit/accessibility.h"
#include "molviToolLib/log.h"
#include "molviWidgetLib/molviWidgetLib.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace molvi {

namespace {

// A style sheet set on a widget also applies to its descendants, so this one rule reaches every
// QLabel inside a card, including labels added after it was set.
const QString kDarkLabels = QStringLiteral("QLabel {background-color: transparent; color: white}");
const QString kLightLabels = QStringLiteral("QLabel {background-color: transparent; color: black}");

// The label colour rule shared by the cards: transparent labels in white or black text.
void applyLabelColour(QWidget *widget) {
    widget->setStyleSheet(kit::isDarkTheme() ? kDarkLabels : kLightLabels);
}

} // namespace

// Stacks the title above the framed panel. Callers' controls go into the inner row on the panel,
// so the title stays outside the frame.
GrayCard::GrayCard(const QString &title, QWidget *parent, Qt::Alignment alignment, bool animated)
    : QWidget(parent)
    , titleLabel(new kit::StrongBodyLabel(this))
    , card(new QFrame(this))
    , vBoxLayout(new QVBoxLayout(this)) {
    // A box layout skips hidden widgets together with their spacing, so an untitled card starts
    // directly with the panel and has no 12 px gap on top.
    if (!title.isEmpty())
        titleLabel->setText(title);
    else
        titleLabel->hide();
    // The #GrayCard selector in setTheme matches this object name. With another name the panel
    // would lose its background, border and rounded corners.
    card->setObjectName(QStringLiteral("GrayCard"));
    kit::setAccessibleTitleLabel(this, titleLabel);

    vBoxLayout->setAlignment(Qt::AlignTop);
    vBoxLayout->setSizeConstraint(QLayout::SetMinimumSize);
    vBoxLayout->setSpacing(12);
    vBoxLayout->setContentsMargins(0, 0, 0, 0);
    vBoxLayout->addWidget(titleLabel, 0, Qt::AlignTop);
    vBoxLayout->addWidget(card, 0, Qt::AlignTop);

    // Constructing the layout on card installs it there, so widgets added to this row become
    // children of the panel, not of the GrayCard itself.
    hBoxLayout = new QHBoxLayout(card);
    hBoxLayout->setAlignment(alignment);
    hBoxLayout->setSizeConstraint(QLayout::SetMinimumSize);
    hBoxLayout->setSpacing(0);
    hBoxLayout->setContentsMargins(12, 12, 12, 12);

    setTheme();
    // The direct call above covers the theme in force now and this connection covers later
    // switches. Qt drops the connection when the card is destroyed.
    connect(&kit::themeManager(), &kit::ThemeManager::themeChanged, this, &GrayCard::setTheme);
    if (animated)
        animation = new FadeInAnimation(this);
}

// Sets two sheets: the label colour on the whole card, and the frame look on the panel alone.
// Selecting by object name keeps the border off other frames placed inside the panel. Each call
// replaces the previous sheets, so repeated theme changes do not pile up.
void GrayCard::setTheme() {
    if (kit::isDarkTheme()) {
        setStyleSheet(kDarkLabels);
        card->setStyleSheet(
            QStringLiteral("#GrayCard {background-color: rgba(25,25,25,0.5); border:1px solid "
                           "rgba(20,20,20,0.15); border-radius: 10px}"));
    } else {
        setStyleSheet(kLightLabels);
        card->setStyleSheet(
            QStringLiteral("#GrayCard {background-color: rgba(175,175,175,0.1); border:1px solid "
                           "rgba(150,150,150,0.15); border-radius: 10px}"));
    }
}

// The spacing item is added even when spacing is 0, which keeps the indexes regular: after three
// calls on an empty row the widgets sit at 0, 2 and 4.
void GrayCard::addWidget(QWidget *widget, int spacing, Qt::Alignment alignment) {
    hBoxLayout->addWidget(widget, 0, alignment);
    hBoxLayout->addSpacing(spacing);
}

// The index counts spacing items too. After two addWidget calls, index 2 lands just before the
// second widget. No spacing item comes with the inserted widget, so later items move up by one,
// not two.
void GrayCard::insertWidget(int index, QWidget *widget, Qt::Alignment alignment) {
    hBoxLayout->insertWidget(index, widget, 0, alignment);
}

BigInfoCard::BigInfoCard(QWidget *parent, bool urlRow, bool tagRow, bool dataRow, bool animated)
    : kit::CardWidget(parent) {
    setMinimumWidth(100);

    // Over the top-left corner, outside every layout.
    backButton = new kit::TransparentToolButton(kit::FluentIcon(kit::FluentIcon::Return), this);
    // A fixed position holds because no layout manages this button.
    backButton->move(8, 8);
    backButton->setMaximumSize(32, 32);
    connect(backButton, &QAbstractButton::clicked, this, &BigInfoCard::backButtonClicked);
    molvi::setToolTip(backButton, QStringLiteral("返回"));

    image = new Image(this);
    titleLabel = new kit::TitleLabel(this);
    mainButton = new kit::PrimaryPushButton(QString(), this);
    mainButton->setFixedWidth(160);
    // The card's own controls say which card they belong to.
    kit::setAccessibleTitleLabel(this, titleLabel);
    kit::setAccessibleNameFormat(mainButton, QStringLiteral("%2：%1"));
    infoLabel = new kit::BodyLabel(this);
    infoLabel->setWordWrap(true);

    hBoxLayout1 = new QHBoxLayout;
    hBoxLayout1->setContentsMargins(0, 0, 0, 0);
    hBoxLayout1->addWidget(titleLabel, 0, Qt::AlignLeft);
    hBoxLayout1->addWidget(mainButton, 0, Qt::AlignRight);

    // The three flow rows start without a parent. Adding one to the column below hands it over to
    // that layout; a row that was not asked for is discarded instead.
    hBoxLayout2 = new kit::FlowLayout(nullptr, true);
    hBoxLayout2->setAnimation(200);
    hBoxLayout2->setHorizontalSpacing(0);
    hBoxLayout2->setVerticalSpacing(0);
    hBoxLayout2->setAlignment(Qt::AlignLeft);

    hBoxLayout3 = new kit::FlowLayout(nullptr, true);
    hBoxLayout3->setAnimation(200);
    hBoxLayout3->setContentsMargins(0, 0, 0, 0);
    hBoxLayout3->setHorizontalSpacing(10);
    hBoxLayout3->setVerticalSpacing(10);
    hBoxLayout3->setAlignment(Qt::AlignLeft);

    hBoxLayout4 = new kit::FlowLayout(nullptr, true);
    hBoxLayout4->setAnimation(200);
    hBoxLayout4->setHorizontalSpacing(8);
    hBoxLayout4->setVerticalSpacing(8);
    hBoxLayout4->setAlignment(Qt::AlignLeft);

    vBoxLayout = new QVBoxLayout;
    vBoxLayout->setContentsMargins(0, 0, 0, 0);
    vBoxLayout->setSpacing(0);
    vBoxLayout->addLayout(hBoxLayout1);
    if (urlRow) {
        vBoxLayout->addSpacing(3);
        vBoxLayout->addLayout(hBoxLayout2);
    } else {
        hBoxLayout2->deleteLater();
        // deleteLater only takes effect once control returns to the event loop, and a QPointer
        // clears itself only on the actual destruction. Nulling it here makes the add calls see
        // the row as absent at once.
        hBoxLayout2 = nullptr;
    }
    if (dataRow) {
        vBoxLayout->addSpacing(20);
        vBoxLayout->addLayout(hBoxLayout3);
        vBoxLayout->addSpacing(20);
    } else {
        hBoxLayout3->deleteLater();
        hBoxLayout3 = nullptr;
    }
    vBoxLayout->addWidget(infoLabel);
    if (tagRow) {
        vBoxLayout->addSpacing(12);
        vBoxLayout->addLayout(hBoxLayout4);
    } else {
        hBoxLayout4->deleteLater();
        hBoxLayout4 = nullptr;
    }

    // Installing the outer row on the card and then adding the column gives the card ownership of
    // the nested layouts.
    hBoxLayout = new QHBoxLayout(this);
    hBoxLayout->setSpacing(30);
    hBoxLayout->setContentsMargins(34, 24, 24, 24);
    hBoxLayout->addWidget(image, 0, Qt::AlignVCenter);
    hBoxLayout->addLayout(vBoxLayout);

    setTheme();
    connect(&kit::themeManager(), &kit::ThemeManager::themeChanged, this, &BigInfoCard::setTheme);
    if (animated)
        animation = new FadeInAnimation(this);
}

void BigInfoCard::setTheme() {
    applyLabelColour(this);
}

void BigInfoCard::setTitle(const QString &text) {
    titleLabel->setText(text);
}

void BigInfoCard::setImg(const QString &path, const QString &url, QThreadPool *pool) {
    image->setImg(path, url, pool);
}

void BigInfoCard::setInfo(const QString &text) {
    infoLabel->setText(text);
}

void BigInfoCard::addUrl(const QString &text, const QString &url, const QIcon &icon) {
    if (!hBoxLayout2) {
        log.warning(QStringLiteral("大信息卡片没有链接栏，无法添加链接%1！").arg(url));
        return;
    }
    auto *button = new kit::HyperlinkButton(url, text, this);
    if (!icon.isNull())
        button->setIcon(icon);
    // Tab reaches the links right after the main button above them, however
    // late they are added.
    QWidget *previous = mainButton;
    // Finds the last link already in the row. With links A and B present, a new C follows B in the
    // Tab order; the first link follows mainButton.
    for (int i = 0; i < hBoxLayout2->count(); ++i)
        if (QWidget *link = hBoxLayout2->itemAt(i)->widget())
            previous = link;
    QWidget::setTabOrder(previous, button);
    hBoxLayout2->addWidget(button);
}

void BigInfoCard::addData(const QString &title, const QString &value) {
    if (!hBoxLayout3) {
        log.warning(QStringLiteral("大信息卡片没有数据栏，无法添加数据%1！").arg(title));
        return;
    }
    auto *widget = new StatisticsWidget(title, value, this);
    // A separator goes before every figure but the first, so none trails at the end. Three figures
    // make five items: figure, separator, figure, separator, figure.
    if (hBoxLayout3->count() >= 1) {
        auto *separator = new kit::VerticalSeparator(this);
        separator->setMinimumHeight(50);
        hBoxLayout3->addWidget(separator);
    }
    hBoxLayout3->addWidget(widget);
}

void BigInfoCard::addData(const QString &title, qlonglong value) {
    // QString::number writes plain digits without grouping, so 1234567 appears as "1234567".
    addData(title, QString::number(value));
}

void BigInfoCard::addTag(const QString &name) {
    if (!hBoxLayout4) {
        log.warning(QStringLiteral("大信息卡片没有标签栏，无法添加标签%1！").arg(name));
        return;
    }
    // The member points to the newest tag only; earlier tags stay in the row as children of the
    // card.
    tagButton = new kit::PillPushButton(name, this);
    tagButton->setCheckable(false);
    // A tag only shows a word; the keyboard passes it by.
    tagButton->setFocusPolicy(Qt::NoFocus);
    kit::setFont(tagButton, 12);
    tagButton->setFixedSize(80, 32);
    hBoxLayout4->addWidget(tagButton);
}

// The card is only hidden, so its contents survive and an owner can show it again, which replays
// the slide if the card is animated.
void BigInfoCard::backButtonClicked() {
    hide();
}

// The info list starts with four empty strings so that indexes 0 to 3 exist before the first
// setInfo call, which assigns by index.
SmallInfoCard::SmallInfoCard(QWidget *parent, bool animated)
    : kit::CardWidget(parent)
    , info{QString(), QString(), QString(), QString()} {
    setMinimumWidth(100);
    setFixedHeight(73);

    image = new Image(this);
    titleLabel = new kit::BodyLabel(this);

    contentLabel1 = new kit::CaptionLabel(info[0] + QLatin1Char('\n') + info[1], this);
    contentLabel1->setTextColor(QColor(0x60, 0x60, 0x60), QColor(0xd2, 0xd2, 0xd2));
    // Centred vertically too: where the fonts' line boxes are taller than the
    // 51 px inside the card, the two lines lose only their empty leading.
    contentLabel1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    contentLabel2 = new kit::CaptionLabel(info[2] + QLatin1Char('\n') + info[3], this);
    contentLabel2->setTextColor(QColor(0x60, 0x60, 0x60), QColor(0xd2, 0xd2, 0xd2));
    contentLabel2->setAlignment(Qt::AlignRight);

    mainButton = new kit::PushButton(QString(), this);
    kit::setAccessibleTitleLabel(this, titleLabel);
    kit::setAccessibleNameFormat(mainButton, QStringLiteral("%2：%1"));

    vBoxLayout1 = new QVBoxLayout;
    vBoxLayout1->setContentsMargins(0, 0, 0, 0);
    vBoxLayout1->setSpacing(0);
    vBoxLayout1->addWidget(titleLabel, 0, Qt::AlignVCenter);
    vBoxLayout1->addWidget(contentLabel1, 0, Qt::AlignVCenter);
    vBoxLayout1->setAlignment(Qt::AlignVCenter);

    vBoxLayout2 = new QVBoxLayout;
    vBoxLayout2->setContentsMargins(0, 0, 0, 0);
    vBoxLayout2->setSpacing(0);
    vBoxLayout2->addWidget(contentLabel2, 0, Qt::AlignVCenter);
    vBoxLayout2->setAlignment(Qt::AlignRight);

    hBoxLayout = new QHBoxLayout(this);
    // The vertical margins of 11 leave 73 - 11 - 11 = 51 px for the content.
    hBoxLayout->setContentsMargins(20, 11, 11, 11);
    hBoxLayout->setSpacing(16);
    hBoxLayout->addWidget(image);
    hBoxLayout->addLayout(vBoxLayout1);
    // This stretch takes the spare width, which keeps the picture and title at the left and pushes
    // the second column and the button to the right.
    hBoxLayout->addStretch(5);
    hBoxLayout->addLayout(vBoxLayout2);
    // Adds no width of its own but holds index 4, so removing it would shift mainButton for owners
    // that insert by position.
    hBoxLayout->addStretch(0);
    hBoxLayout->addWidget(mainButton, 0, Qt::AlignRight);
    hBoxLayout->addSpacing(16);

    setTheme();
    connect(&kit::themeManager(), &kit::ThemeManager::themeChanged, this, &SmallInfoCard::setTheme);
    if (animated)
        animation = new FadeInAnimation(this);
}

void SmallInfoCard::setTheme() {
    applyLabelColour(this);
}

void SmallInfoCard::setTitle(const QString &text) {
    titleLabel->setText(text);
}

void SmallInfoCard::setImg(const QString &path, const QString &url, QThreadPool *pool) {
    image->setImg(path, url, pool);
}

void SmallInfoCard::setInfo(const QString &text, int position) {
    // The check comes before any write, so -1 or 4 leaves the slots and both labels as they were.
    if (position < 0 || position > 3) {
        log.warning(QStringLiteral("小信息卡片的信息位置%1无效，只能是0到3！").arg(position));
        throw Error(QStringLiteral("信息位置%1无效，只能是0到3！").arg(position));
    }
    info[position] = f.clearCharacters(text);
    // Both columns are rebuilt from the stored slots on every call. Trimming removes the line
    // break beside an empty slot: with only slot 1 set to "B", "\nB" becomes "B" and shows as a
    // single line, while two empty slots give an empty text.
    contentLabel1->setText((info[0] + QLatin1Char('\n') + info[1]).trimmed());
    contentLabel2->setText((info[2] + QLatin1Char('\n') + info[3]).trimmed());
    // An empty column takes no line, so the title beside it stays centred.
    contentLabel1->setHidden(contentLabel1->text().isEmpty());
    contentLabel2->setHidden(contentLabel2->text().isEmpty());
    contentLabel1->adjustSize();
}

} // namespace molvi

/*
 * Builds a button that copies a remembered text to the clipboard, and cards that stack a picture
 * or another widget with text. A DisplayCard keeps its display in a fixed layout slot, and
 * LoadingCard is that same card with a progress ring swapped into the slot. IntroductionCard
 * instead measures its layout again after a title, text or layout change and sets its own height
 * from the result.
 */
#include "molviWidgetLib/molviWidgetLib.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QVBoxLayout>

#include <algorithm>

namespace molvi {

CopyTextButton::CopyTextButton(const QString &text, const QString &kind, QWidget *parent)
    : kit::ToolButton(kit::FluentIcon(kit::FluentIcon::Copy), parent) {
    connect(this, &QAbstractButton::clicked, this, &CopyTextButton::copyButtonClicked);
    load(text, kind);
}

void CopyTextButton::load(const QString &text, const QString &kind) {
    if (text.isEmpty()) {
        setEnabled(false);
        return;
    }
    m_text = text;
    // The kind is placed inside the hint: "ID" gives "点击复制ID信息！".
    molvi::setToolTip(this, QStringLiteral("点击复制%1信息！").arg(kind));
}

void CopyTextButton::copyButtonClicked() {
    QGuiApplication::clipboard()->setText(m_text);
}

DisplayCard::DisplayCard(QWidget *parent)
    : kit::ElevatedCardWidget(parent)
    , widget(new Image(this))
    , captionLabel(new kit::CaptionLabel(this))
    , vBoxLayout(new QVBoxLayout(this)) {
    setFixedSize(168, 176);
    vBoxLayout->setAlignment(Qt::AlignCenter);
    vBoxLayout->addStretch(1);
    vBoxLayout->addWidget(widget, 0, Qt::AlignCenter); // the display slot, index 1
    vBoxLayout->addStretch(1);
    vBoxLayout->addWidget(captionLabel, 0, Qt::AlignHCenter | Qt::AlignBottom);

    // Run once by hand, because the signal below reports later theme changes and not the current
    // theme.
    setTheme();
    connect(&kit::themeManager(), &kit::ThemeManager::themeChanged, this, &DisplayCard::setTheme);
}

void DisplayCard::setTheme() {
    setStyleSheet(kit::isDarkTheme()
                      ? QStringLiteral("QLabel {background-color: transparent; color: white}")
                      : QStringLiteral("QLabel {background-color: transparent; color: black}"));
}

void DisplayCard::setText(const QString &text) {
    captionLabel->setText(text);
}

void DisplayCard::setDisplay(QWidget *display) {
    // The layout holds stretch, display, stretch, caption. If the display is gone, index 1 is the
    // second stretch, whose widget() is null, and that leads to the insert branch.
    QLayoutItem *slot = vBoxLayout->itemAt(1);
    QWidget *old = slot ? slot->widget() : nullptr;
    widget = display;
    if (old) {
        // replaceWidget hands back the old layout item, which the caller must delete. That frees
        // the item and not the old widget, which remains a child of its parent.
        delete vBoxLayout->replaceWidget(old, display);
    } else {
        // The slot no longer holds a widget (its owner took it out): put one back there.
        vBoxLayout->insertWidget(1, display, 0, Qt::AlignCenter);
    }
}

IntroductionCard::IntroductionCard(QWidget *parent)
    : kit::ElevatedCardWidget(parent)
    , image(new Image(this))
    , titleLabel(new kit::SubtitleLabel(this))
    , textLabel(new kit::BodyLabel(this))
    , vBoxLayout(new QVBoxLayout(this)) {
    setFixedSize(190, 200);
    titleLabel->setWordWrap(true);
    textLabel->setWordWrap(true);
    vBoxLayout->setContentsMargins(16, 16, 16, 16);
    vBoxLayout->addWidget(image, 0, Qt::AlignLeft);
    // The labels take the whole width and their whole wrapped height (an
    // aligned item or layout would get only its size hint), and the stretch
    // keeps them at the top.
    vBoxLayout->addWidget(titleLabel);
    vBoxLayout->addWidget(textLabel);
    vBoxLayout->addStretch(1);
}

// 190 wide and at least 200 high; taller when the title and text need it.
void IntroductionCard::fitHeight() {
    // A layout height of 260 gives a card of 260, while 150 gives 200. The measured height
    // includes the 16 px margins.
    setFixedHeight(std::max(200, vBoxLayout->heightForWidth(width())));
}

bool IntroductionCard::event(QEvent *event) {
    // Qt posts this when a child's size hint changes, so changes that bypass setTitle and setText,
    // such as a new picture, also refit the card.
    if (event->type() == QEvent::LayoutRequest)
        fitHeight();
    return kit::ElevatedCardWidget::event(event);
}

void IntroductionCard::setImg(const QString &path, const QString &url) {
    image->setImg(path, url);
}

void IntroductionCard::setTitle(const QString &text) {
    titleLabel->setText(text);
    fitHeight();
}

void IntroductionCard::setText(const QString &text) {
    textLabel->setText(text);
    fitHeight();
}

LoadingCard::LoadingCard(QWidget *parent)
    : DisplayCard(parent) {
    progressRingLoading = new kit::IndeterminateProgressRing(this);
    setDisplay(progressRingLoading);
    setText(QStringLiteral("加载中..."));
}

} // namespace molvi

/*
 * Builds the page templates, each adding to the one before: a scroll area with a content column, a
 * page with a fixed header above it, and variants that drop that header. The header variants all
 * run the base constructor first, then schedule the header for deletion. The two containers lay
 * out sub-pages on the page itself and look them up by name, which defaults to the object name and
 * so to the page type's title. One switches through a pivot and a stack kept in step by signals,
 * the other by hiding and showing widgets.
 */
#include "molviWidgetLib/page.h"

#include "kit/label.h"
#include "kit/pivot.h"
#include "molviToolLib/error.h"
#include "molviToolLib/log.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace molvi {

ToolBar::ToolBar(const QString &title, const QString &subtitle, QWidget *parent)
    : QWidget(parent)
    , titleLabel(new kit::TitleLabel(title, this))
    , subtitleLabel(new kit::CaptionLabel(subtitle, this))
    , vBoxLayout(new QVBoxLayout(this)) {
    // BasicPage reads height() right after construction to size its viewport margin, so the height
    // must be fixed here and not left to the layout.
    setFixedHeight(90);
    vBoxLayout->setSpacing(0);
    vBoxLayout->setContentsMargins(36, 22, 36, 12);
    vBoxLayout->addWidget(titleLabel);
    vBoxLayout->addSpacing(4);
    vBoxLayout->addWidget(subtitleLabel);
    vBoxLayout->setAlignment(Qt::AlignTop);
}

BetterScrollArea::BetterScrollArea(QWidget *parent)
    : kit::SmoothScrollArea(parent) {
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QScrollArea {background-color: rgba(0,0,0,0); border: none}"));
    setScrollAnimation(Qt::Vertical, 500, QEasingCurve::OutQuint);
    setScrollAnimation(Qt::Horizontal, 500, QEasingCurve::OutQuint);

    view = new QWidget(this);
    view->setStyleSheet(QStringLiteral("QWidget {background-color: rgba(0,0,0,0); border: none}"));
    setWidget(view);

    vBoxLayout = new QVBoxLayout(view);
    vBoxLayout->setSpacing(30);
    vBoxLayout->setAlignment(Qt::AlignTop);
    vBoxLayout->setContentsMargins(36, 20, 36, 36);
}

BasicPage::BasicPage(QWidget *parent)
    : BasicPage(PageType{}, parent) {}

BasicPage::BasicPage(const PageType &type, QWidget *parent)
    : BetterScrollArea(parent)
    , pageIcon(type.icon) {
    // Doubles as the key under which containers register the page, so two pages of equal title
    // collide in one BasicTabPage.
    setObjectName(type.title);
    toolBar = new ToolBar(type.title, type.subtitle, this);
    // The header sits above the viewport and does not scroll.
    setViewportMargins(0, toolBar->height(), 0, 0);
}

void BasicPage::setIcon(const QIcon &icon) {
    pageIcon = icon;
}

QIcon BasicPage::icon() const {
    return pageIcon;
}

BasicTabPage::BasicTabPage(QWidget *parent)
    : BasicTabPage(PageType{}, parent) {}

BasicTabPage::BasicTabPage(const PageType &type, QWidget *parent)
    : BasicPage(type, parent) {
    toolBar->deleteLater();

    // This member hides the inherited one of the same name, which still points to the column on
    // view.
    vBoxLayout = new QVBoxLayout(this);
    vBoxLayout->setContentsMargins(0, 0, 0, 0);

    pivot = new kit::Pivot(this);
    vBoxLayout->addWidget(pivot, 0, Qt::AlignHCenter);

    stackedWidget = new QStackedWidget(this);
    connect(stackedWidget, &QStackedWidget::currentChanged, this, &BasicTabPage::onCurrentIndexChanged);
    vBoxLayout->addWidget(stackedWidget, 0);
}

void BasicTabPage::addPage(QScrollArea *widget) {
    // Read once as the pivot key, while onCurrentIndexChanged reads the object name anew: renaming
    // a sub-page after adding it breaks the match.
    const QString name = widget->objectName();
    if (pivot->item(name)) {
        log.warning(QStringLiteral("子页面%1已存在，无法重复添加！").arg(name));
        throw Error(QStringLiteral("子页面%1已存在！").arg(name));
    }
    widget->setAlignment(Qt::AlignCenter);
    stackedWidget->addWidget(widget);

    QIcon icon;
    if (auto *sub = qobject_cast<BasicPage *>(widget))
        icon = sub->icon();
    QPointer<QWidget> target(widget);
    pivot->addItem(
        name, name,
        [this, target] {
            if (target)
                stackedWidget->setCurrentWidget(target);
        },
        icon);

    // The stack makes its first widget current inside addWidget, so currentChanged fired before
    // the pivot item existed; the item is therefore selected here.
    if (stackedWidget->count() == 1) {
        stackedWidget->setCurrentWidget(widget);
        pivot->setCurrentItem(name);
    }
}

void BasicTabPage::onCurrentIndexChanged(int index) {
    // Index -1 (the stack emptied): the pivot keeps its selection.
    if (QWidget *current = stackedWidget->widget(index))
        pivot->setCurrentItem(current->objectName());
}

BasicTab::BasicTab(QWidget *parent)
    : BasicTab(PageType{}, parent) {}

BasicTab::BasicTab(const PageType &type, QWidget *parent)
    : BasicPage(type, parent) {
    toolBar->deleteLater();
    // Without this the 90 px reserved for the header would stay empty.
    setViewportMargins(0, 0, 0, 0);
}

ChangeableTab::ChangeableTab(QWidget *parent)
    : BasicTab(parent) {
    init();
}

ChangeableTab::ChangeableTab(const PageType &type, QWidget *parent)
    : BasicTab(type, parent) {
    init();
}

void ChangeableTab::init() {
    vBoxLayout = new QVBoxLayout(this);
    vBoxLayout->setContentsMargins(0, 0, 0, 0);
    vBoxLayout->setSpacing(0);
}

void ChangeableTab::addPage(QWidget *widget, const QString &name, Qt::Alignment alignment) {
    widget->setParent(this);
    // An explicit hide keeps the sub-page from appearing along with its parent.
    widget->hide();
    const QString key = name.isEmpty() ? widget->objectName() : name;
    // Replaces the map entry only; an earlier widget of that name stays in the layout.
    page.insert(key, widget);
    if (alignment)
        vBoxLayout->addWidget(widget, 0, alignment);
    else
        vBoxLayout->addWidget(widget, 0);
}

void ChangeableTab::showPage(const QString &name) {
    hidePage();
    // Null for an unknown name and for a sub-page since destroyed, so both throw; onShowPage and
    // onShowName then keep their previous values.
    const QPointer<QWidget> widget = page.value(name);
    if (!widget) {
        log.warning(QStringLiteral("子页面%1未注册，无法显示！").arg(name));
        throw Error(QStringLiteral("子页面%1未注册！").arg(name));
    }
    widget->show();
    onShowPage = widget;
    onShowName = name;
}

void ChangeableTab::hidePage() {
    if (onShowPage)
        onShowPage->hide();
}

} // namespace molvi

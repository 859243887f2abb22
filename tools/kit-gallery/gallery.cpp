/*
 * Builds a window of sample widgets and can photograph it page by page in both themes. The
 * constructor runs one builder per page; a builder fills a scrollable column, hands the page to
 * the navigation and appends its slug and pointer to m_sections. That list drives screenshot(),
 * which calls grabSection() per entry and grabMenu() once per theme. The menu, message box and
 * colour dialog are members because click handlers and grab methods both open them. The grabs
 * depend on settle() to run the event loop between showing something and rendering it, so they
 * belong on the GUI thread, after construction.
 */
#include "gallery.h"

#include "kit/button.h"
#include "kit/card.h"
#include "kit/checkbox.h"
#include "kit/color_dialog.h"
#include "kit/colors.h"
#include "kit/flowlayout.h"
#include "kit/font.h"
#include "kit/icon.h"
#include "kit/info_bar.h"
#include "kit/label.h"
#include "kit/menu.h"
#include "kit/message_box.h"
#include "kit/pivot.h"
#include "kit/progress.h"
#include "kit/scrollarea.h"
#include "kit/search_line_edit.h"
#include "kit/separator.h"
#include "kit/setting_card.h"
#include "kit/style.h"
#include "kit/switchbutton.h"
#include "kit/theme.h"
#include "kit/tooltip.h"

#include <QAction>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QThread>
#include <QVBoxLayout>

using namespace molvi::kit;

namespace gallery {

// Drains the event queue in slices of up to 5 ms and sleeps 4 ms between them, so timers and
// repaints keep running without the loop using a full core. The wait lasts at least `ms` and can
// overrun by a slice or a slow handler; zero or a negative value returns at once. User input is
// processed too, so a click handler may run in the middle of the caller.
void settle(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(4);
    }
}

namespace {

// A page: a transparent smooth scroll area holding a titled column.
QVBoxLayout *makePage(QWidget **page, const QString &title) {
    // The area starts without a parent and leaves through `page`, while the return value is the
    // column inside it. Callers fill the column first and then pass the page to addPage().
    auto *area = new SmoothScrollArea;
    area->enableTransparentBackground();
    // The view follows the viewport's width, and with the horizontal bar off, content wider than
    // the page is cut off, not scrolled to.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setObjectName(title);
    auto *view = new QWidget;
    view->setAttribute(Qt::WA_TranslucentBackground);
    // The type selector also reaches descendants of the view, so the plain holder widgets made by
    // addBlock() stay transparent as well.
    view->setStyleSheet(QStringLiteral("QWidget { background-color: transparent; }"));
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(36, 20, 36, 36);
    column->setSpacing(24);
    column->setAlignment(Qt::AlignTop);
    column->addWidget(new TitleLabel(title, view));
    // The scroll area takes ownership of the view here. The column is already the view's layout by
    // now, so widgets that callers add to it later still become children of the view.
    area->setWidget(view);
    *page = area;
    return column;
}

// A titled block with a row or column of sample widgets.
QBoxLayout *addBlock(QVBoxLayout *column, const QString &title, QBoxLayout::Direction direction) {
    // The holder keeps title and samples together as one item of the page column, so the column's
    // 24 px spacing falls between blocks and the 12 px below applies between a title and its
    // samples.
    auto *holder = new QWidget;
    auto *outer = new QVBoxLayout(holder);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(12);
    outer->addWidget(new StrongBodyLabel(title, holder));
    auto *inner = new QBoxLayout(direction);
    inner->setSpacing(direction == QBoxLayout::LeftToRight ? 8 : 12);
    // Nesting `inner` in the holder's layout is what gives samples a parent: widgets created
    // without one are adopted by the holder when a caller adds them to the returned layout.
    outer->addLayout(inner);
    column->addWidget(holder);
    return inner;
}

} // namespace

// The order of the build calls is also the order of m_sections and so of the screenshots: buttons,
// text, surfaces, messages, dialog, color, settings. The two separators are added between the
// builders that use the "top", "scroll" and "bottom" positions.
Gallery::Gallery(QWidget *parent)
    : NavigationWindow(parent) {
    setWindowTitle(QStringLiteral("molvi 组件库示例"));
    navigationInterface->setAcrylicEnabled(true);
    buildButtons();
    buildText();
    addSeparator(QStringLiteral("top"));
    buildSurfaces();
    buildMessages();
    buildDialogs();
    buildColorDialog();
    addSeparator(QStringLiteral("bottom"));
    buildSettings();

    // Created after buildDialogs(), although that method connects a button to it. This works
    // because the handler reads m_menu at click time, and no click is delivered before the
    // constructor returns.
    m_menu = new AcrylicMenu;
    m_menu->addAction(FluentIcon(FluentIcon::Home).icon(), QStringLiteral("打开"));
    m_menu->addAction(FluentIcon(FluentIcon::Link).icon(), QStringLiteral("官网"));
    m_menu->addSeparator();
    m_menu->addAction(FluentIcon(FluentIcon::Sync).icon(), QStringLiteral("重启"));
    m_menu->addAction(FluentIcon(FluentIcon::Close).icon(), QStringLiteral("退出"));
}

// Shows each kind of button in its normal and, where useful, its disabled or checked state. The
// `row` pointer is reused for one block after another, so a widget lands in whichever block was
// added last.
void Gallery::buildButtons() {
    QWidget *page;
    QVBoxLayout *column = makePage(&page, QStringLiteral("按钮"));

    QBoxLayout *row = addBlock(column, QStringLiteral("按钮"), QBoxLayout::LeftToRight);
    row->addWidget(new PushButton(QStringLiteral("标准按钮")));
    row->addWidget(new PushButton(FluentIcon::Folder, QStringLiteral("打开目录")));
    row->addWidget(new PrimaryPushButton(QStringLiteral("主要按钮")));
    row->addWidget(new PrimaryPushButton(FluentIcon::Download, QStringLiteral("检查更新")));
    auto *disabled = new PushButton(QStringLiteral("不可用"));
    disabled->setEnabled(false);
    row->addWidget(disabled);
    auto *disabledPrimary = new PrimaryPushButton(QStringLiteral("不可用"));
    disabledPrimary->setEnabled(false);
    row->addWidget(disabledPrimary);
    // The trailing stretch takes the spare width, which keeps the samples at the left at their own
    // size instead of spreading them over the page.
    row->addStretch(1);

    row = addBlock(column, QStringLiteral("超链接、工具与胶囊按钮"), QBoxLayout::LeftToRight);
    row->addWidget(new HyperlinkButton(QStringLiteral("https://example.org/"), QStringLiteral("程序官网"),
                                       nullptr, FluentIcon::Link));
    row->addWidget(new ToolButton(FluentIcon::Setting));
    row->addWidget(new ToolButton(FluentIcon::Copy));
    row->addWidget(new TransparentToolButton(FluentIcon::Delete));
    row->addWidget(new TransparentToolButton(FluentIcon::More));
    auto *pill = new PillPushButton(QStringLiteral("已选中"));
    pill->setChecked(true);
    row->addWidget(pill);
    row->addWidget(new PillPushButton(QStringLiteral("标签")));
    row->addStretch(1);

    row = addBlock(column, QStringLiteral("开关、复选框与单选按钮"), QBoxLayout::LeftToRight);
    auto *switch1 = new SwitchButton(QStringLiteral("开启"));
    switch1->setChecked(true);
    row->addWidget(switch1);
    row->addSpacing(16);
    row->addWidget(new SwitchButton(QString(), nullptr, IndicatorPosition::RIGHT));
    row->addSpacing(16);
    auto *check1 = new CheckBox(QStringLiteral("开机自启动"));
    check1->setChecked(true);
    row->addWidget(check1);
    row->addWidget(new CheckBox(QStringLiteral("最小化启动")));
    // The group makes the two radio buttons exclusive. It is no widget and sits in no layout, so
    // it gets the page as parent to be destroyed along with it.
    auto *radios = new QButtonGroup(page);
    auto *radio1 = new RadioButton(QStringLiteral("浅色"));
    auto *radio2 = new RadioButton(QStringLiteral("深色"));
    radios->addButton(radio1);
    radios->addButton(radio2);
    radio1->setChecked(true);
    row->addWidget(radio1);
    row->addWidget(radio2);
    row->addStretch(1);

    // Switches the whole gallery between the light and the dark theme.
    auto *dark = new SwitchButton(QStringLiteral("深色主题"));
    dark->setChecked(isDarkTheme());
    // Theme and switch are tied in both directions: a toggle sets the theme, and a themeChanged
    // signal from elsewhere moves the switch to match. Without the second connection the switch
    // could show the wrong state after screenshot() changes the theme.
    connect(dark, &SwitchButton::checkedChanged, this,
            [](bool checked) { setTheme(checked ? Theme::DARK : Theme::LIGHT); });
    // `dark` is the context object as well as the captured pointer, so the connection ends with
    // the switch and the handler cannot run on a destroyed widget.
    connect(&themeManager(), &ThemeManager::themeChanged, dark, [dark] { dark->setChecked(isDarkTheme()); });
    auto *tipHost = new PushButton(QStringLiteral("悬停一秒显示提示"));
    tipHost->setToolTip(QStringLiteral("这是一个提示"));
    // The delay is in milliseconds and has to agree with the button's text, which promises the tip
    // after one second.
    new ToolTipFilter(tipHost, 1000);
    row = addBlock(column, QStringLiteral("提示与主题"), QBoxLayout::LeftToRight);
    row->addWidget(tipHost);
    row->addSpacing(16);
    row->addWidget(dark);
    row->addStretch(1);

    column->addStretch(1);
    addPage(page, FluentIcon(FluentIcon::Home).icon(), QStringLiteral("top"));
    // The slug becomes the file name part of the screenshot, so it must be unique: grabSection()
    // stops at the first match, and a second page with the same slug would never be grabbed.
    m_sections.append({QStringLiteral("buttons"), page});
}

// Lists the label classes from the largest heading down to the caption, so the steps of the type
// scale can be compared, followed by the progress indicators.
void Gallery::buildText() {
    QWidget *page;
    QVBoxLayout *column = makePage(&page, QStringLiteral("文本与指示"));
    QBoxLayout *block = addBlock(column, QStringLiteral("文字层级"), QBoxLayout::TopToBottom);
    block->addWidget(new TitleLabel(QStringLiteral("标题 Title")));
    block->addWidget(new SubtitleLabel(QStringLiteral("副标题 Subtitle")));
    block->addWidget(new StrongBodyLabel(QStringLiteral("强调正文 Body strong")));
    block->addWidget(new BodyLabel(QStringLiteral("正文：插件列表、下载列表与设置。Body text.")));
    block->addWidget(new CaptionLabel(QStringLiteral("说明文字 Caption")));

    QBoxLayout *row = addBlock(column, QStringLiteral("进度与分隔"), QBoxLayout::LeftToRight);
    auto *bar = new ProgressBar;
    // The range is set before the value so that 40 is judged against 0 to 100. At a width of 200
    // px that is two fifths, or about 80 px of filled bar.
    bar->setRange(0, 100);
    bar->setValue(40);
    bar->setFixedWidth(200);
    row->addWidget(bar, 0, Qt::AlignVCenter);
    row->addSpacing(16);
    row->addWidget(new VerticalSeparator);
    row->addSpacing(16);
    row->addWidget(new IndeterminateProgressRing);
    row->addStretch(1);

    column->addStretch(1);
    addPage(page, FluentIcon(FluentIcon::Info).icon(), QStringLiteral("top"));
    m_sections.append({QStringLiteral("text"), page});
}

// Covers cards, tabs and the flow layout. The cards have fixed sizes because they hold only two
// short labels and would otherwise follow the length of the text.
void Gallery::buildSurfaces() {
    QWidget *page;
    QVBoxLayout *column = makePage(&page, QStringLiteral("卡片与布局"));

    QBoxLayout *row = addBlock(column, QStringLiteral("卡片"), QBoxLayout::LeftToRight);
    auto *card = new CardWidget;
    card->setFixedSize(220, 90);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->addWidget(new StrongBodyLabel(QStringLiteral("卡片")));
    cardLayout->addWidget(new CaptionLabel(QStringLiteral("悬停与按下时变色")));
    row->addWidget(card);
    auto *elevated = new ElevatedCardWidget;
    elevated->setFixedSize(168, 90);
    auto *elevatedLayout = new QVBoxLayout(elevated);
    elevatedLayout->addWidget(new StrongBodyLabel(QStringLiteral("浮起卡片")));
    elevatedLayout->addWidget(new CaptionLabel(QStringLiteral("悬停时轻轻浮起")));
    row->addWidget(elevated);
    row->addStretch(1);

    QBoxLayout *block = addBlock(column, QStringLiteral("标签页"), QBoxLayout::TopToBottom);
    auto *pivot = new Pivot;
    auto *stack = new QStackedWidget;
    stack->setFixedHeight(40);
    // The name serves as the tab's key, its caption and the label's object name. Each handler
    // captures its own label by value, so a tab keeps pointing at the right page after the loop
    // has ended.
    for (const QString &name : {QStringLiteral("全部"), QStringLiteral("已安装"), QStringLiteral("可更新")}) {
        auto *label = new BodyLabel(QStringLiteral("%1的内容").arg(name));
        label->setObjectName(name);
        stack->addWidget(label);
        pivot->addItem(name, name, [stack, label] { stack->setCurrentWidget(label); });
    }
    // The key must belong to an item added above. A QStackedWidget starts on the first widget it
    // receives, here the same tab, so tabs and content agree from the start.
    pivot->setCurrentItem(QStringLiteral("全部"));
    block->addWidget(pivot, 0, Qt::AlignLeft);
    block->addWidget(stack);

    auto *flowHolder = new QWidget;
    auto *flow = new FlowLayout(flowHolder, true);
    flow->setAnimation(250, QEasingCurve::OutQuad);
    for (const QString &tag :
         {QStringLiteral("工具"), QStringLiteral("下载"), QStringLiteral("主题"), QStringLiteral("效率"),
          QStringLiteral("网络"), QStringLiteral("图片"), QStringLiteral("系统")}) {
        auto *tagButton = new PillPushButton(tag);
        // These pills are plain tags, so a click must not leave them selected, unlike the
        // checkable pills in buildButtons().
        tagButton->setCheckable(false);
        // Seven tags of 80 px need 560 px before gaps, so narrowing the page below that forces a
        // second line and shows the flow at work.
        tagButton->setFixedSize(80, 32);
        flow->addWidget(tagButton);
    }
    block = addBlock(column, QStringLiteral("流式布局"), QBoxLayout::TopToBottom);
    block->addWidget(flowHolder);

    column->addStretch(1);
    addPage(page, FluentIcon(FluentIcon::Album).icon(), QStringLiteral("scroll"));
    m_sections.append({QStringLiteral("surfaces"), page});
}

// Rebuilds a typical settings page from the kit's cards. The cards sit in their own group layout
// with 2 px spacing, since the page column would put 24 px between them.
void Gallery::buildSettings() {
    QWidget *page;
    QVBoxLayout *column = makePage(&page, QStringLiteral("设置卡片"));
    auto *group = new QWidget;
    auto *cards = new QVBoxLayout(group);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(2);
    auto *title = new StrongBodyLabel(QStringLiteral("外观"));
    cards->addWidget(title);
    cards->addSpacing(10);

    auto *theme = new ExpandSettingCard(FluentIcon(FluentIcon::Brush).icon(), QStringLiteral("程序主题"),
                                        QStringLiteral("修改程序明暗主题"));
    auto *themeLabel = new QLabel(QStringLiteral("浅色"));
    molvi::kit::setFont(themeLabel, 14);
    // Both variants of the secondary text colour are handed over at once, so the label need not be
    // recoloured here when the theme changes.
    setTextColor(themeLabel, color(ColorRole::TextSecondary, false), color(ColorRole::TextSecondary, true));
    theme->addWidget(themeLabel);
    theme->viewLayout->setSpacing(19);
    theme->viewLayout->setContentsMargins(48, 18, 0, 18);
    auto *themeGroup = new QButtonGroup(theme);
    for (const QString &name :
         {QStringLiteral("浅色"), QStringLiteral("深色"), QStringLiteral("跟随系统设置")}) {
        auto *radio = new RadioButton(name, theme->view);
        themeGroup->addButton(radio);
        theme->viewLayout->addWidget(radio);
        // The comparison is true for the first name only, so exactly one of the three radio
        // buttons starts checked.
        radio->setChecked(name == QStringLiteral("浅色"));
    }
    // Called once the radio buttons are in viewLayout, so that the size it works from includes
    // them; a choice added after this line would not be counted.
    theme->adjustViewSize();
    theme->setExpanded(true, false);
    cards->addWidget(theme);

    auto *colorCard = new ExpandGroupSettingCard(
        FluentIcon(FluentIcon::Palette).icon(), QStringLiteral("主题色"), QStringLiteral("修改程序的主题色"));
    colorCard->addWidget(new BodyLabel(QStringLiteral("默认")));
    auto *radioWidget = new QWidget;
    auto *radioLayout = new QVBoxLayout(radioWidget);
    radioLayout->setSpacing(19);
    radioLayout->setContentsMargins(48, 18, 0, 18);
    // This constraint ties the widget's minimum size to that of its layout, so the card cannot
    // squeeze the radio buttons below the height they need. The widget below uses it for the same
    // reason.
    radioLayout->setSizeConstraint(QLayout::SetMinimumSize);
    auto *colorGroup = new QButtonGroup(colorCard);
    auto *defaultColor = new RadioButton(QStringLiteral("默认"), radioWidget);
    auto *customColor = new RadioButton(QStringLiteral("自定义"), radioWidget);
    colorGroup->addButton(defaultColor);
    colorGroup->addButton(customColor);
    defaultColor->setChecked(true);
    radioLayout->addWidget(defaultColor);
    radioLayout->addWidget(customColor);
    auto *customWidget = new QWidget;
    auto *customLayout = new QHBoxLayout(customWidget);
    customLayout->setContentsMargins(48, 18, 44, 18);
    customLayout->setSizeConstraint(QLayout::SetMinimumSize);
    customLayout->addWidget(new BodyLabel(QStringLiteral("自定义颜色")), 0, Qt::AlignLeft);
    customLayout->addWidget(new PushButton(QStringLiteral("选择颜色")), 0, Qt::AlignRight);
    colorCard->addGroupWidget(radioWidget);
    colorCard->addGroupWidget(customWidget);
    colorCard->setExpanded(true, false);
    cards->addWidget(colorCard);

    auto *mica = new SettingCard(FluentIcon(FluentIcon::Transparent).icon(), QStringLiteral("云母效果"));
    auto *micaSwitch = new SwitchButton(QString(), nullptr, IndicatorPosition::RIGHT);
    mica->hBoxLayout->addWidget(micaSwitch, 0, Qt::AlignRight);
    // Spacing added after the last control keeps it 16 px from the end of the row; the cards below
    // repeat this so that their controls line up.
    mica->hBoxLayout->addSpacing(16);
    cards->addWidget(mica);

    auto *startup = new SettingCard(FluentIcon(FluentIcon::PowerButton).icon(), QStringLiteral("开机自启动"),
                                    QStringLiteral("设置程序的开机自启动功能"));
    startup->hBoxLayout->addWidget(new CheckBox(QStringLiteral("开机自启动")), 0, Qt::AlignRight);
    startup->hBoxLayout->addSpacing(8);
    startup->hBoxLayout->addWidget(new CheckBox(QStringLiteral("最小化启动")), 0, Qt::AlignRight);
    startup->hBoxLayout->addSpacing(16);
    cards->addWidget(startup);

    auto *download = new SettingCard(FluentIcon(FluentIcon::Download).icon(), QStringLiteral("下载文件"),
                                     QStringLiteral("当前路径：/home/user/Downloads"));
    download->hBoxLayout->addWidget(new PushButton(FluentIcon::FolderAdd, QStringLiteral("下载目录")), 0,
                                    Qt::AlignRight);
    download->hBoxLayout->addSpacing(16);
    cards->addWidget(download);

    column->addWidget(group);
    column->addStretch(1);
    addPage(page, FluentIcon(FluentIcon::Setting).icon(), QStringLiteral("bottom"));
    m_sections.append({QStringLiteral("settings"), page});
}

// Shows notification bars in two ways: with position None they are ordinary widgets placed by the
// block's layout, while those made by InfoBar::create() get the page as parent and stay out of the
// column.
void Gallery::buildMessages() {
    QWidget *page;
    QVBoxLayout *column = makePage(&page, QStringLiteral("消息"));

    QBoxLayout *block = addBlock(column, QStringLiteral("通知栏"), QBoxLayout::TopToBottom);
    block->addWidget(new InfoBar(InfoBarIcon::Information, QStringLiteral("提示"),
                                 QStringLiteral("V5.1.0已为最新版本！"), Qt::Horizontal, true, -1,
                                 InfoBarPosition::None));
    block->addWidget(new InfoBar(InfoBarIcon::Success, QStringLiteral("提示"),
                                 QStringLiteral("清理程序缓存成功！"), Qt::Horizontal, true, -1,
                                 InfoBarPosition::None));
    auto *warning = new InfoBar(InfoBarIcon::Warning, QStringLiteral("警告"),
                                QStringLiteral("是否确认重置设置？该操作不可撤销！"), Qt::Horizontal, true,
                                -1, InfoBarPosition::None);
    warning->addWidget(new PushButton(FluentIcon::Send, QStringLiteral("确认")));
    block->addWidget(warning);
    block->addWidget(
        new InfoBar(InfoBarIcon::Error, QStringLiteral("错误"),
                    QStringLiteral("设置文件数据错误，已自动恢复至默认选项，具体错误原因请查看程序日志！"),
                    Qt::Vertical, true, -1, InfoBarPosition::None));

    block = addBlock(column, QStringLiteral("搜索框"), QBoxLayout::TopToBottom);
    auto *search = new SearchLineEdit;
    search->setPlaceholderText(QStringLiteral("下载链接"));
    search->setSearchIcon(FluentIcon(FluentIcon::Download).icon());
    search->setFixedWidth(420);
    block->addWidget(search);
    auto *filled = new SearchLineEdit;
    filled->setText(QStringLiteral("https://example.org/files/a.zip"));
    filled->setFixedWidth(420);
    block->addWidget(filled);

    // Bars stacked at the top right of the page, as the program shows them.
    auto *update = InfoBar::create(InfoBarIcon::Success, QStringLiteral("提示"),
                                   QStringLiteral("插件示例更新成功，重启程序生效！"), Qt::Vertical, true, -1,
                                   InfoBarPosition::TopRight, page);
    // The bar is kept in a variable only to add this button after creation; the error bar that
    // follows needs no button, so its pointer is dropped.
    update->addWidget(new PushButton(FluentIcon::Sync, QStringLiteral("重启")));
    InfoBar::create(InfoBarIcon::Error, QStringLiteral("错误"), QStringLiteral("插件示例下载失败！"),
                    Qt::Vertical, true, -1, InfoBarPosition::TopRight, page);

    column->addStretch(1);
    addPage(page, FluentIcon(FluentIcon::Info).icon(), QStringLiteral("scroll"));
    m_sections.append({QStringLiteral("messages"), page});
}

// Prepares one message box that is reused for the button and for grabSection(). The slug "dialog"
// is compared there by its text, so renaming it here alone would produce a screenshot without the
// box.
void Gallery::buildDialogs() {
    QWidget *page;
    QVBoxLayout *column = makePage(&page, QStringLiteral("对话框"));
    QBoxLayout *row = addBlock(column, QStringLiteral("消息框"), QBoxLayout::LeftToRight);
    auto *open = new PushButton(QStringLiteral("打开消息框"));
    row->addWidget(open);
    auto *menuButton = new PushButton(QStringLiteral("打开菜单"));
    row->addWidget(menuButton);
    row->addStretch(1);
    m_messageBox =
        new MessageBox(QStringLiteral("示例插件插件信息"),
                       QStringLiteral("ID：example\n版本：1.0.0\n作者：molvi\n介绍：一个示例插件。\n"
                                      "更新日期：2026-01-01 12:00\n更新内容：首次发布。\n"),
                       this);
    m_messageBox->hide();
    connect(open, &QPushButton::clicked, m_messageBox, [this] { m_messageBox->exec(); });
    // The popup needs screen coordinates, so the button's own origin, its top left corner, is
    // mapped to global ones at click time, when the window may have moved.
    connect(menuButton, &QPushButton::clicked, this, [this, menuButton] {
        m_menu->popup(menuButton->mapToGlobal(QPoint(0, 0)), MenuAnimation::PullUp);
    });
    column->addStretch(1);
    addPage(page, FluentIcon(FluentIcon::Help).icon(), QStringLiteral("scroll"));
    m_sections.append({QStringLiteral("dialog"), page});
}

// Works like buildDialogs() with a colour dialog, and its slug "color" is likewise matched by text
// in grabSection().
void Gallery::buildColorDialog() {
    QWidget *page;
    QVBoxLayout *column = makePage(&page, QStringLiteral("颜色"));
    QBoxLayout *row = addBlock(column, QStringLiteral("颜色对话框"), QBoxLayout::LeftToRight);
    auto *open = new PushButton(QStringLiteral("选择颜色"));
    row->addWidget(open);
    row->addStretch(1);
    m_colorDialog = new ColorDialog(QColor(QStringLiteral("#0078D4")), QStringLiteral("选择颜色"), this);
    m_colorDialog->hide();
    connect(open, &QPushButton::clicked, m_colorDialog, [this] { m_colorDialog->exec(); });
    // A picked colour becomes the theme colour of the whole application, not just of this page.
    // The connection is made after construction, so the initial colour passed above is not applied
    // by it.
    connect(m_colorDialog, &ColorDialog::colorChanged, this, [](const QColor &c) { setThemeColor(c); });
    column->addStretch(1);
    addPage(page, FluentIcon(FluentIcon::Palette).icon(), QStringLiteral("scroll"));
    m_sections.append({QStringLiteral("color"), page});
}

// Looks the slug up in order and grabs the first match. An unknown slug yields a null image, whose
// save() fails, so screenshot() treats it like a write error.
QImage Gallery::grabSection(const QString &slug) {
    for (const Section &section : m_sections) {
        if (section.slug != slug)
            continue;
        switchTo(section.page, false);
        // The dialogs are opened with show() because it returns at once; the code below still has
        // to wait, grab and close them again.
        if (slug == QLatin1String("dialog"))
            m_messageBox->show();
        else if (slug == QLatin1String("color"))
            m_colorDialog->show();
        settle(450);
        const QImage image = grab().toImage();
        // Both are hidden whatever the slug was, which is harmless for one that is not open and
        // keeps a dialog from covering the next section. The image was taken before and does not
        // depend on them.
        m_messageBox->hide();
        m_colorDialog->hide();
        return image;
    }
    return {};
}

// Opens the menu at the window's centre in screen coordinates; for a window of 1100 by 760 the
// local point is (549, 379). The wait lets the opening animation run before the menu is rendered.
QImage Gallery::grabMenu() {
    m_menu->popup(mapToGlobal(rect().center()), MenuAnimation::PullUp);
    settle(350);
    const QImage image = m_menu->grab().toImage();
    m_menu->hide();
    return image;
}

// Stops at the first failure and returns an empty list, though files saved up to then stay on
// disk. With seven sections and the menu, a full run writes eight files per theme and returns 16
// paths. The window is left visible in the dark theme.
QStringList Gallery::screenshot(const QString &dir) {
    QStringList written;
    if (!QDir().mkpath(dir))
        return {};
    // The window has to be shown and its events processed before the first grab, so that layouts
    // have their final size.
    show();
    settle(200);
    for (const Theme theme : {Theme::LIGHT, Theme::DARK}) {
        // The theme is set once for a whole round and given time to reach the widgets before any
        // section is grabbed.
        setTheme(theme);
        const QString suffix = theme == Theme::LIGHT ? QStringLiteral("light") : QStringLiteral("dark");
        settle(100);
        for (const Section &section : m_sections) {
            // For the directory "shots" and the section "buttons", the light round gives
            // "shots/buttons-light.png".
            const QString path = QDir(dir).filePath(QStringLiteral("%1-%2.png").arg(section.slug, suffix));
            if (!grabSection(section.slug).save(path))
                return {};
            written.append(path);
        }
        const QString menuPath = QDir(dir).filePath(QStringLiteral("menu-%1.png").arg(suffix));
        if (!grabMenu().save(menuPath))
            return {};
        written.append(menuPath);
    }
    return written;
}

} // namespace gallery

/*
 * Builds an add-on page whose switch and greeting label follow one stored boolean, and whose
 * button tries to start a download. The host fills addonBaseObject first; addonInit then adds the
 * setting, and addonWidget creates the page that reads it. From there changes run both ways: a
 * toggle of the switch is saved to the store, and a change reported by the store is applied to the
 * switch and the label.
 */
#include "hello.h"

namespace hello {

namespace {

const QString kGreetingSetting = QStringLiteral("helloShowGreeting");

// A plain information card for the group.
QWidget *infoCard(const QString &title, const QString &text) {
    auto *card = new molvi::kit::CardWidget;
    // The group lays its cards out at their own fixed heights.
    card->setFixedHeight(72);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(new molvi::kit::StrongBodyLabel(title, card));
    auto *body = new molvi::kit::CaptionLabel(text, card);
    body->setWordWrap(true);
    layout->addWidget(body);
    return card;
}

// Uses the download page when this program has one that can start downloads.
template <typename Page> bool startDownload(Page *page, const QString &url, const QString &folder) {
    // The test depends on the template parameter, so a page type without a matching startDownload
    // discards this branch and yields false instead of failing to compile.
    if constexpr (requires { page->startDownload(url, folder, false); }) {
        page->startDownload(url, folder, false);
        return true;
    } else {
        return false;
    }
}

} // namespace

// The page keeps a reference, not a copy, so base must outlive it. Its program and setting
// pointers must already be filled, since the constructor body dereferences both.
HelloPage::HelloPage(molvi::AddonBase &base, QWidget *parent)
    : BasicPage(type, parent)
    , m_base(base) {
    setIcon(molvi::kit::FluentIcon(molvi::kit::FluentIcon::Album));

    grayCard1 = new molvi::GrayCard(QStringLiteral("试一试"), view);
    button1 = new molvi::kit::PrimaryPushButton(molvi::kit::FluentIcon::Download,
                                                QStringLiteral("下载更新索引"), grayCard1);
    switchButton1 = new molvi::kit::SwitchButton(grayCard1);
    switchButton1->setText(QStringLiteral("显示问候"));
    grayCard1->addWidget(button1, 8);
    grayCard1->addWidget(switchButton1);
    connect(button1, &QPushButton::clicked, this, &HelloPage::button1Clicked);
    connect(switchButton1, &molvi::kit::SwitchButton::checkedChanged, this, &HelloPage::switchButton1Changed);

    label1 = new molvi::kit::BodyLabel(QStringLiteral("你好！这个页面来自示例插件。"), view);

    cardGroup1 = new molvi::CardGroup(QStringLiteral("程序信息"), view);
    cardGroup1->addWidget(infoCard(QStringLiteral("程序"), m_base.program->TITLE));
    cardGroup1->addWidget(infoCard(QStringLiteral("插件文件夹"), m_base.program->ADDON_PATH));
    cardGroup1->addWidget(infoCard(QStringLiteral("更新索引"), m_base.program->UPDATE_URL));

    vBoxLayout->addWidget(label1);
    vBoxLayout->addWidget(grayCard1);
    vBoxLayout->addWidget(cardGroup1);

    set();
    m_base.setting->signalConnect(this, [this](const QString &name) { setEvent(name); });
}

void HelloPage::set() {
    const molvi::Json value = m_base.setting->read(kGreetingSetting);
    // Only a stored false hides the greeting: null, a number or a text counts as true, and
    // get<bool> is never reached for them.
    const bool show = !value.is_boolean() || value.get<bool>();
    // Keeps a checkedChanged raised by setChecked from reaching switchButton1Changed, which would
    // save the value just read back to the store.
    const QSignalBlocker blocker(switchButton1);
    switchButton1->setChecked(show);
    label1->setVisible(show);
}

void HelloPage::setEvent(const QString &name) {
    if (name == kGreetingSetting)
        set();
}

void HelloPage::switchButton1Changed(bool checked) {
    m_base.setting->save(kGreetingSetting, checked);
    label1->setVisible(checked);
}

void HelloPage::button1Clicked() {
    const molvi::Json path = m_base.setting->read(QStringLiteral("downloadPath"));
    // A downloadPath that is not text becomes an empty folder name, since get<std::string> would
    // throw on it.
    const QString folder = path.is_string() ? QString::fromStdString(path.get<std::string>()) : QString();
    if (startDownload(m_base.window->downloadPage, m_base.program->UPDATE_URL, folder)) {
        m_base.window->switchTo(m_base.window->downloadPage);
        return;
    }
    molvi::kit::InfoBar::create(molvi::kit::InfoBarIcon::Information, QStringLiteral("提示"),
                                QStringLiteral("这个版本的程序还不能从插件开始下载。"), Qt::Vertical, true,
                                5000, molvi::kit::InfoBarPosition::TopRight, this);
}

void Hello::addonInit() {
    addonBaseObject.setting->add(kGreetingSetting, true);
    addonBaseObject.log->info(QStringLiteral("示例插件初始化成功！"));
}

molvi::BasicPage *Hello::addonWidget() {
    return new HelloPage(addonBaseObject);
}

} // namespace hello

/*
 * Builds the settings page, whose cards show values from the shared `setting` store and write the
 * user's changes back to it. Typically set() loads a value into the control, a click handler saves
 * it, and setEvent() reloads it when the store names that setting. set() drops the control's
 * signal connection while it moves the control and connectHandler() restores it, so showing a
 * stored value is not mistaken for a choice by the user. The theme, colour, backdrop and tray
 * cards also apply the value at once, while the start-with-system box takes its state from
 * `program` instead of the store.
 */
#include "interface/setting.h"

#include "interface/widget.h"
#include "kit/button.h"
#include "kit/checkbox.h"
#include "kit/color_dialog.h"
#include "kit/font.h"
#include "kit/icon.h"
#include "kit/label.h"
#include "kit/style.h"
#include "kit/switchbutton.h"
#include "kit/theme.h"
#include "molviToolLib/info.h"
#include "molviToolLib/json.h"
#include "molviToolLib/log.h"
#include "molviWidgetLib/molviWidgetLib.h"
#include "program/program.h"
#include "program/setting.h"
#include "window/window.h"

#include <QButtonGroup>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>

namespace molvi {

namespace {

const QString kDefaultColor = QStringLiteral("#0078D4");

// Reads one setting and turns a std::exception into a log line and a null value. The cards read
// while they are being built, so without the catch one unreadable setting would stop the whole
// page.
Json stored(const QString &name) {
    try {
        return setting.read(name);
    } catch (const std::exception &e) {
        log.warning(QStringLiteral("读取设置%1失败，错误信息：%2！").arg(name, QString::fromUtf8(e.what())));
        return Json();
    }
}

// A failed read arrives as null and fails is_string() like any other non-text value, so both give
// an empty text.
QString storedText(const QString &name) {
    const Json value = stored(name);
    return value.is_string() ? json::toQString(value.get<std::string>()) : QString();
}

// A value of another type (an outside edit) counts as the setting's default.
bool storedBool(const QString &name) {
    const Json value = stored(name);
    if (value.is_boolean())
        return value.get<bool>();
    const Json defaults = setting.DEFAULT_SETTING();
    const auto fallback = defaults.find(name.toStdString());
    // A missing entry, or one that is not a boolean, gives false. A stored text "yes" whose
    // default is true therefore counts as true, and without a default as false. A failed read
    // arrives here as null and takes the same path.
    const bool result = fallback != defaults.end() && fallback->is_boolean() && fallback->get<bool>();
    log.warning(QStringLiteral("设置项%1的值%2不是布尔值，已按默认值%3处理。")
                    .arg(name, json::toQString(value.dump()),
                         result ? QStringLiteral("True") : QStringLiteral("False")));
    return result;
}

// "#" and six hexadecimal digits, the form the store keeps colours in.
bool isColorText(const QString &text) {
    // Stricter than QColor, which also takes names and short forms: "red" and "#07D" are valid
    // there but fail here, while "#0078D4" passes.
    static const QRegularExpression pattern(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    return pattern.match(text).hasMatch();
}

// The label that repeats a card's current choice. It starts without text; set() and the click
// handler fill it, and the click handler compares against it to see whether a choice is new.
QLabel *headerLabel(QWidget *parent) {
    auto *label = new QLabel(parent);
    kit::setFont(label, 14);
    kit::setThemedStyleSheet(label,
                             QStringLiteral("QLabel { color: {{TextSecondary}}; background: transparent; }"));
    return label;
}

// Called from initializer lists, once the base card and its hBoxLayout exist. The state is set
// before the caller connects checkedChanged, so the starting value does not run the click handler
// and is not saved again.
kit::SwitchButton *rowSwitch(kit::SettingCard *card, bool checked, const QString &tip) {
    auto *button = new kit::SwitchButton(card, kit::IndicatorPosition::RIGHT);
    button->setChecked(checked);
    molvi::setToolTip(button, tip);
    card->hBoxLayout->addWidget(button, 0, Qt::AlignRight);
    card->hBoxLayout->addSpacing(16);
    return button;
}

// Gives null when the card's top-level widget is not a Window, as for a card still outside one, so
// callers must test the result.
Window *hostWindow(QWidget *card) {
    return qobject_cast<Window *>(card->window());
}

} // namespace

// --- ThemeSettingCard ---

ThemeSettingCard::ThemeSettingCard(QWidget *parent)
    : kit::ExpandSettingCard(kit::FluentIcon(kit::FluentIcon::Brush), QStringLiteral("程序主题"),
                             QStringLiteral("修改程序明暗主题"), parent)
    , label(headerLabel(this))
    , radioButton1(new kit::RadioButton(QStringLiteral("浅色"), view))
    , radioButton2(new kit::RadioButton(QStringLiteral("深色"), view))
    , radioButton3(new kit::RadioButton(QStringLiteral("跟随系统设置"), view))
    , buttonGroup(new QButtonGroup(this)) {
    addWidget(label);
    molvi::setToolTip(radioButton1, QStringLiteral("设置浅色模式"));
    molvi::setToolTip(radioButton2, QStringLiteral("设置深色模式"));
    molvi::setToolTip(radioButton3, QStringLiteral("设置跟随系统模式"));
    for (kit::RadioButton *button : {radioButton1, radioButton2, radioButton3}) {
        buttonGroup->addButton(button);
        // As wide as its text, so the focus rectangle and the hit area hug it.
        viewLayout->addWidget(button, 0, Qt::AlignLeft);
    }
    buttonGroup->setExclusive(true);
    connectHandler();
    viewLayout->setSpacing(19);
    viewLayout->setContentsMargins(48, 18, 0, 18);

    set();
    setting.signalConnect(this, [this](const QString &name) { setEvent(name); });
    adjustViewSize();
}

void ThemeSettingCard::connectHandler() {
    // The checked state, not the click: an assistive tool's toggle checks a
    // button without clicking it. A click toggles once, so nothing fires twice.
    m_handler = connect(buttonGroup, qOverload<QAbstractButton *, bool>(&QButtonGroup::buttonToggled), this,
                        [this](QAbstractButton *button, bool checked) {
                            // An exclusive group reports a change twice: going from 浅色 to 深色
                            // toggles one button off and the other on. Only the one switched on
                            // names the new choice.
                            if (checked)
                                buttonGroupClicked(button);
                        });
}

// Shows the stored theme and applies it. A name that is not a theme leaves the buttons, the label
// and the applied theme as they were.
void ThemeSettingCard::set() {
    // setChecked() below emits buttonToggled, which would run buttonGroupClicked() and save the
    // value just read. The connection must be made again on the way out, or the user's later
    // choices would be ignored.
    disconnect(m_handler);
    if (const auto theme = kit::themeFromName(storedText(QStringLiteral("theme")))) {
        kit::RadioButton *button = *theme == kit::Theme::LIGHT  ? radioButton1
                                   : *theme == kit::Theme::DARK ? radioButton2
                                                                : radioButton3;
        button->setChecked(true);
        kit::setTheme(*theme, true);
        label->setText(button->text());
    }
    label->adjustSize();
    connectHandler();
}

void ThemeSettingCard::setEvent(const QString &name) {
    if (name == QLatin1String("theme"))
        set();
}

void ThemeSettingCard::buttonGroupClicked(QAbstractButton *button) {
    // The label holds the theme last shown, so the same choice again neither saves nor applies
    // anything. If no stored theme could be shown, the label is still empty and the first choice
    // gets through.
    if (button->text() == label->text())
        return;
    const kit::Theme theme = button == radioButton1   ? kit::Theme::LIGHT
                             : button == radioButton2 ? kit::Theme::DARK
                                                      : kit::Theme::AUTO;
    setting.save(QStringLiteral("theme"), kit::themeName(theme).toStdString());
    kit::setTheme(theme, true);
    label->setText(button->text());
    label->adjustSize();
}

// --- ColorSettingCard ---

ColorSettingCard::ColorSettingCard(QWidget *parent)
    : kit::ExpandGroupSettingCard(kit::FluentIcon(kit::FluentIcon::Palette), QStringLiteral("主题色"),
                                  QStringLiteral("修改程序的主题色"), parent)
    , label1(headerLabel(this))
    , radioWidget(new QWidget(view))
    , radioLayout(new QVBoxLayout(radioWidget))
    , button1(new kit::RadioButton(QStringLiteral("默认"), radioWidget))
    , button2(new kit::RadioButton(QStringLiteral("自定义"), radioWidget))
    , customColorWidget(new QWidget(view))
    , customColorLayout(new QHBoxLayout(customColorWidget))
    , label2(new kit::BodyLabel(QStringLiteral("自定义颜色"), customColorWidget))
    , button3(new kit::PushButton(QStringLiteral("选择颜色"), customColorWidget))
    , buttonGroup(new QButtonGroup(this))
    , color(QColor::fromRgb(kit::kDefaultThemeColor)) {
    addWidget(label1);

    radioLayout->setSpacing(19);
    radioLayout->setAlignment(Qt::AlignTop);
    radioLayout->setContentsMargins(48, 18, 0, 18);
    radioLayout->setSizeConstraint(QLayout::SetMinimumSize);
    molvi::setToolTip(button1, QStringLiteral("设置默认颜色"));
    molvi::setToolTip(button2, QStringLiteral("设置自定义颜色"));
    radioLayout->addWidget(button1, 0, Qt::AlignLeft);
    radioLayout->addWidget(button2, 0, Qt::AlignLeft);

    customColorLayout->setContentsMargins(48, 18, 44, 18);
    customColorLayout->setSizeConstraint(QLayout::SetMinimumSize);
    customColorLayout->addWidget(label2, 0, Qt::AlignLeft);
    customColorLayout->addWidget(button3, 0, Qt::AlignRight);
    molvi::setToolTip(button3, QStringLiteral("选择自定义颜色"));
    connect(button3, &QPushButton::clicked, this, &ColorSettingCard::showColorDialog);

    addGroupWidget(radioWidget);
    addGroupWidget(customColorWidget);

    buttonGroup->addButton(button1);
    buttonGroup->addButton(button2);
    buttonGroup->setExclusive(true);
    connectHandler();

    viewLayout->setSpacing(0);
    viewLayout->setContentsMargins(0, 0, 0, 0);

    adjustViewSize();
    set();
    setting.signalConnect(this, [this](const QString &name) { setEvent(name); });
}

void ColorSettingCard::connectHandler() {
    // The checked state, not the click: an assistive tool's toggle checks a
    // button without clicking it. A click toggles once, so nothing fires twice.
    m_handler = connect(buttonGroup, qOverload<QAbstractButton *, bool>(&QButtonGroup::buttonToggled), this,
                        [this](QAbstractButton *button, bool checked) {
                            if (checked)
                                buttonGroupClicked(button);
                        });
}

// Has three outcomes: "#0078D4" selects 默认, another six-digit colour selects 自定义 and enables
// button3, and anything else is logged and shown as the default. In each case the colour is
// applied and kept in `color`, which buttonGroupClicked() saves when the user turns to 自定义.
void ColorSettingCard::set() {
    // With the handler connected, setChecked() could save a colour over an invalid stored text,
    // which is to stay as found.
    disconnect(m_handler);
    const QString text = storedText(QStringLiteral("themeColor"));
    QColor value(text);
    // Compares text, not colours, so letter case counts. QColor::name() writes lower case, so a
    // custom pick of this very colour is stored as "#0078d4" and still comes back as 自定义.
    bool isDefault = text == kDefaultColor;
    if (!isColorText(text)) {
        // Not a colour (an edit from outside): the default, with the file left as it is.
        log.warning(QStringLiteral("主题色%1不是有效的颜色，已使用默认颜色。")
                        .arg(json::toQString(stored(QStringLiteral("themeColor")).dump())));
        value = QColor::fromRgb(kit::kDefaultThemeColor);
        // The invalid text differs from kDefaultColor, so without this 自定义 would be selected and
        // the colour button enabled.
        isDefault = true;
    }
    kit::RadioButton *selected = isDefault ? button1 : button2;
    selected->setChecked(true);
    button3->setEnabled(!isDefault);
    label1->setText(selected->text());
    label1->adjustSize();
    color = value;
    kit::setThemeColor(color, true);
    connectHandler();
}

void ColorSettingCard::setEvent(const QString &name) {
    if (name == QLatin1String("themeColor"))
        set();
}

void ColorSettingCard::buttonGroupClicked(QAbstractButton *button) {
    if (button->text() == label1->text())
        return;
    label1->setText(button->text());
    label1->adjustSize();
    if (button == button1) {
        button3->setEnabled(false);
        // Saved as the constant rather than through QColor::name(), whose lower-case text set()
        // would take for a custom colour.
        setting.save(QStringLiteral("themeColor"), kDefaultColor.toStdString());
        kit::setThemeColor(QColor(kDefaultColor), true);
    } else {
        button3->setEnabled(true);
        // `color` comes from set() or the dialog, so 自定义 takes effect without opening the dialog
        // first. name() gives "#rrggbb" without any transparency, the form isColorText() accepts.
        setting.save(QStringLiteral("themeColor"), color.name().toStdString());
        kit::setThemeColor(color, true);
    }
}

void ColorSettingCard::showColorDialog() {
    // Read from the store rather than from `color`, and with QColor's looser check: a stored
    // "red", which set() refuses, still opens the dialog on red.
    QColor initial(storedText(QStringLiteral("themeColor")));
    if (!initial.isValid())
        initial = QColor::fromRgb(kit::kDefaultThemeColor);
    auto *dialog = new kit::ColorDialog(initial, QStringLiteral("选择颜色"), window());
    connect(dialog, &kit::ColorDialog::colorChanged, this, &ColorSettingCard::colorPicked);
    dialog->exec();
    // The window is the dialog's parent, so without this each opening would leave a dialog alive
    // until the window goes.
    dialog->deleteLater();
}

// Applies, remembers and saves the pick, then passes it on. The radio buttons need no change,
// since button3 is enabled only while 自定义 is selected.
void ColorSettingCard::colorPicked(const QColor &picked) {
    kit::setThemeColor(picked, true);
    color = picked;
    setting.save(QStringLiteral("themeColor"), picked.name().toStdString());
    Q_EMIT colorChanged(picked);
}

// --- MicaEffectSettingCard ---

MicaEffectSettingCard::MicaEffectSettingCard(QWidget *parent)
    : kit::SettingCard(kit::FluentIcon(kit::FluentIcon::Transparent), QStringLiteral("云母效果"), QString(),
                       parent)
    , button1(rowSwitch(this, storedBool(QStringLiteral("micaEffect")),
                        QStringLiteral("开启 Windows 11 的窗口模糊效果"))) {
    connectHandler();
    set();
    setting.signalConnect(this, [this](const QString &name) { setEvent(name); });
}

void MicaEffectSettingCard::connectHandler() {
    m_handler =
        connect(button1, &kit::SwitchButton::checkedChanged, this, &MicaEffectSettingCard::button1Clicked);
}

// Brings the switch and the window to the stored value. If the card is not inside a
// NavigationWindow, as can be the case during construction, the cast gives null and only the
// switch is set.
void MicaEffectSettingCard::set() {
    disconnect(m_handler);
    const bool on = storedBool(QStringLiteral("micaEffect"));
    button1->setChecked(on);
    if (auto *navigation = qobject_cast<kit::NavigationWindow *>(window()))
        navigation->setMicaEffectEnabled(on);
    connectHandler();
}

void MicaEffectSettingCard::setEvent(const QString &name) {
    if (name == QLatin1String("micaEffect"))
        set();
}

void MicaEffectSettingCard::button1Clicked() {
    setting.save(QStringLiteral("micaEffect"), button1->isChecked());
    if (auto *navigation = qobject_cast<kit::NavigationWindow *>(window()))
        navigation->setMicaEffectEnabled(button1->isChecked());
}

// --- StartupSettingCard ---

StartupSettingCard::StartupSettingCard(QWidget *parent)
    : kit::SettingCard(kit::FluentIcon(kit::FluentIcon::PowerButton), QStringLiteral("开机自启动"),
                       QStringLiteral("设置程序的开机自启动功能"), parent)
    , checkBox1(new kit::CheckBox(QStringLiteral("开机自启动"), this))
    , checkBox2(new kit::CheckBox(QStringLiteral("最小化启动"), this)) {
    // This state comes from `program`, not from the store, so set() and setEvent() leave the box
    // alone and deal with checkBox2 only.
    checkBox1->setChecked(program.checkStartup());
    connect(checkBox1, &QCheckBox::clicked, this, &StartupSettingCard::button1Clicked);
    molvi::setToolTip(checkBox1, QStringLiteral("设置程序开机自启动"));
    checkBox2->setChecked(storedBool(QStringLiteral("autoHide")));
    connectHandler();
    molvi::setToolTip(checkBox2, QStringLiteral("设置程序在开机自启动时自动最小化窗口"));
    checkBox2->setEnabled(program.checkStartup());
    hBoxLayout->addWidget(checkBox1, 0, Qt::AlignRight);
    hBoxLayout->addSpacing(8);
    hBoxLayout->addWidget(checkBox2, 0, Qt::AlignRight);
    hBoxLayout->addSpacing(16);
    set();
    setting.signalConnect(this, [this](const QString &name) { setEvent(name); });
}

void StartupSettingCard::connectHandler() {
    m_handler = connect(checkBox2, &QCheckBox::clicked, this, &StartupSettingCard::button2Clicked);
}

void StartupSettingCard::set() {
    disconnect(m_handler);
    checkBox2->setChecked(storedBool(QStringLiteral("autoHide")));
    connectHandler();
}

void StartupSettingCard::setEvent(const QString &name) {
    if (name == QLatin1String("autoHide"))
        set();
}

void StartupSettingCard::button1Clicked() {
    // The box keeps the user's choice whatever the edit's outcome (it is logged).
    const bool on = checkBox1->isChecked();
    // Only the enabled state changes. The autoHide value is kept, so turning startup off and on
    // again brings back the earlier choice.
    checkBox2->setEnabled(on);
    program.addToStartup(on);
}

void StartupSettingCard::button2Clicked() {
    setting.save(QStringLiteral("autoHide"), checkBox2->isChecked());
}

// --- TraySettingCard ---

TraySettingCard::TraySettingCard(QWidget *parent)
    : kit::SettingCard(kit::FluentIcon(kit::FluentIcon::Zoom), QStringLiteral("展示托盘图标"), QString(),
                       parent)
    , button1(
          rowSwitch(this, storedBool(QStringLiteral("showTray")), QStringLiteral("在系统托盘展示软件图标"))) {
    connectHandler();
    set();
    setting.signalConnect(this, [this](const QString &name) { setEvent(name); });
}

void TraySettingCard::connectHandler() {
    m_handler = connect(button1, &kit::SwitchButton::checkedChanged, this, &TraySettingCard::button1Clicked);
}

void TraySettingCard::set() {
    disconnect(m_handler);
    const bool on = storedBool(QStringLiteral("showTray"));
    button1->setChecked(on);
    // Either can be missing: the card may be outside a Window, and the window may have no tray.
    // The switch then still shows the stored value, without an immediate effect.
    if (Window *window = hostWindow(this); window && window->tray)
        window->tray->setVisible(on);
    connectHandler();
}

void TraySettingCard::setEvent(const QString &name) {
    if (name == QLatin1String("showTray"))
        set();
}

void TraySettingCard::button1Clicked() {
    setting.save(QStringLiteral("showTray"), button1->isChecked());
    if (Window *window = hostWindow(this); window && window->tray)
        window->tray->setVisible(button1->isChecked());
}

// --- HideSettingCard ---

HideSettingCard::HideSettingCard(QWidget *parent)
    : kit::SettingCard(kit::FluentIcon(kit::FluentIcon::Embed), QStringLiteral("自动驻留后台"), QString(),
                       parent)
    , button1(rowSwitch(this, storedBool(QStringLiteral("hideWhenClose")),
                        QStringLiteral("关闭窗口时程序自动隐藏"))) {
    connectHandler();
    set();
    setting.signalConnect(this, [this](const QString &name) { setEvent(name); });
}

void HideSettingCard::connectHandler() {
    m_handler = connect(button1, &kit::SwitchButton::checkedChanged, this, &HideSettingCard::button1Clicked);
}

// Only the switch follows the value; unlike the tray card, this one applies nothing to the window.
void HideSettingCard::set() {
    disconnect(m_handler);
    button1->setChecked(storedBool(QStringLiteral("hideWhenClose")));
    connectHandler();
}

void HideSettingCard::setEvent(const QString &name) {
    if (name == QLatin1String("hideWhenClose"))
        set();
}

void HideSettingCard::button1Clicked() {
    setting.save(QStringLiteral("hideWhenClose"), button1->isChecked());
}

// --- DownloadSettingCard ---

DownloadSettingCard::DownloadSettingCard(QWidget *parent)
    : kit::SettingCard(kit::FluentIcon(kit::FluentIcon::Download), QStringLiteral("下载文件"), QString(),
                       parent)
    , button1(new kit::PushButton(kit::FluentIcon::FolderAdd, QStringLiteral("下载目录"), this)) {
    showStoredPath();
    connect(button1, &QPushButton::clicked, this, &DownloadSettingCard::button1Clicked);
    molvi::setToolTip(button1, QStringLiteral("设置下载文件夹目录"));
    hBoxLayout->addWidget(button1, 0, Qt::AlignRight);
    hBoxLayout->addSpacing(16);
    setAcceptDrops(true);
    setting.signalConnect(this, [this](const QString &name) { setEvent(name); });
}

// The path is read back from the store, not taken from the dialog or the drop, so the card shows
// the saved one even after a refused path. Setting this text triggers no save, so there is no
// connection to drop first.
void DownloadSettingCard::showStoredPath() {
    setContent(QStringLiteral("当前路径：%1").arg(storedText(QStringLiteral("downloadPath"))));
}

// Both the dialog and the drop end here. A cancelled dialog gives an empty path; that, or a path
// that does not exist, leaves the stored one in place.
void DownloadSettingCard::saveSetting(const QString &path) {
    if (!path.isEmpty() && QFileInfo::exists(path))
        setting.save(QStringLiteral("downloadPath"), path.toStdString());
    // Runs whether or not anything was saved, because after a drop the card still shows the drag
    // hint.
    showStoredPath();
}

void DownloadSettingCard::setEvent(const QString &name) {
    if (name == QLatin1String("downloadPath"))
        showStoredPath();
}

void DownloadSettingCard::button1Clicked() {
    saveSetting(QFileDialog::getExistingDirectory(this, QStringLiteral("选择下载目录"),
                                                  storedText(QStringLiteral("downloadPath"))));
}

void DownloadSettingCard::dragEnterEvent(QDragEnterEvent *event) {
    const QMimeData *mime = event->mimeData();
    // Takes exactly one local folder, and checks the count before first() is used. toLocalFile()
    // is empty for a web address, and isDir() is false for that as for a plain file, so such drags
    // are not accepted and the text stays.
    if (!mime->hasUrls() || mime->urls().size() != 1 ||
        !QFileInfo(mime->urls().first().toLocalFile()).isDir())
        return;
    event->acceptProposedAction();
    setContent(QStringLiteral("拖拽到此卡片即可快速导入目录！"));
}

void DownloadSettingCard::dragLeaveEvent(QDragLeaveEvent *) {
    showStoredPath();
}

void DownloadSettingCard::dropEvent(QDropEvent *event) {
    // The emptiness test protects first(), which needs a non-empty list. The folder test was made
    // in dragEnterEvent(); saveSetting() checks only that the path exists.
    if (event->mimeData()->hasUrls() && !event->mimeData()->urls().isEmpty())
        saveSetting(event->mimeData()->urls().first().toLocalFile());
}

// --- SettingPage ---

SettingPage::SettingPage(QWidget *parent)
    : BasicPage(type, parent) {
    setViewportMargins(0, 70, 0, 0);
    setIcon(kit::FluentIcon(kit::FluentIcon::Setting));

    cardGroup1 = new CardGroup(QStringLiteral("外观"), view);
    cardGroup2 = new CardGroup(QStringLiteral("行为"), view);
    cardGroup3 = new CardGroup(QStringLiteral("功能"), view);

    // The constructors already load their settings and apply them where they can, so creating the
    // page also sets the theme and the theme colour, before the cards join their groups.
    themeSettingCard = new ThemeSettingCard(this);
    colorSettingCard = new ColorSettingCard(this);
    micaEffectSettingCard = new MicaEffectSettingCard(this);
    startupSettingCard = new StartupSettingCard(this);
    traySettingCard = new TraySettingCard(this);
    hideSettingCard = new HideSettingCard(this);
    downloadSettingCard = new DownloadSettingCard(this);

    cardGroup1->addWidget(themeSettingCard);
    cardGroup1->addWidget(colorSettingCard);
    cardGroup1->addWidget(micaEffectSettingCard);
    cardGroup2->addWidget(startupSettingCard);
    cardGroup2->addWidget(traySettingCard);
    cardGroup2->addWidget(hideSettingCard);
    cardGroup3->addWidget(downloadSettingCard);
    vBoxLayout->addWidget(cardGroup1, 0, Qt::AlignTop);
    vBoxLayout->addWidget(cardGroup2, 0, Qt::AlignTop);
    vBoxLayout->addWidget(cardGroup3, 0, Qt::AlignTop);

    // The backdrop exists from Windows 11 (10.0.22000) on; elsewhere the card is
    // still built and applies its value.
    const auto &version = Info::WINDOWS_VERSION();
    // Only the first and third numbers are tested: with a first number of 10, a third of 21999
    // hides the card and 22000 keeps it.
    if (!(version[0] >= 10 && version[2] >= 22000))
        micaEffectSettingCard->hide();
}

} // namespace molvi

#pragma once

#include "host/export.h"

#include "kit/setting_card.h"
#include "molviWidgetLib/page.h"

#include <QColor>

class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace molvi {

class CardGroup;
namespace kit {
class CheckBox;
class PushButton;
class RadioButton;
class SwitchButton;
} // namespace kit

// Each card shows its stored setting, writes the user's change to the store
// and applies it at once, and follows the store's change notifications.
// set() re-applies the stored value with the card's own user-change handler
// disconnected, so setting a control from the store never writes back.

// "theme": light, dark or follow the system.
class MOLVI_HOST_EXPORT ThemeSettingCard : public kit::ExpandSettingCard {
    Q_OBJECT
public:
    explicit ThemeSettingCard(QWidget *parent = nullptr);
    void set();
    void setEvent(const QString &name);
    void buttonGroupClicked(QAbstractButton *button);

    QLabel *label;
    kit::RadioButton *radioButton1;
    kit::RadioButton *radioButton2;
    kit::RadioButton *radioButton3;
    QButtonGroup *buttonGroup;

private:
    void connectHandler();
    QMetaObject::Connection m_handler;
};

// "themeColor": the default colour, or a custom one picked in the colour dialog.
class MOLVI_HOST_EXPORT ColorSettingCard : public kit::ExpandGroupSettingCard {
    Q_OBJECT
public:
    explicit ColorSettingCard(QWidget *parent = nullptr);
    void set();
    void setEvent(const QString &name);
    void buttonGroupClicked(QAbstractButton *button);
    void showColorDialog();

    QLabel *label1;
    QWidget *radioWidget;
    QVBoxLayout *radioLayout;
    kit::RadioButton *button1;
    kit::RadioButton *button2;
    QWidget *customColorWidget;
    QHBoxLayout *customColorLayout;
    QLabel *label2;
    kit::PushButton *button3;
    QButtonGroup *buttonGroup;
    QColor color;

Q_SIGNALS:
    void colorChanged(const QColor &color);

private:
    void colorPicked(const QColor &picked);
    void connectHandler();
    QMetaObject::Connection m_handler;
};

// "micaEffect": the window's backdrop effect.
class MOLVI_HOST_EXPORT MicaEffectSettingCard : public kit::SettingCard {
    Q_OBJECT
public:
    explicit MicaEffectSettingCard(QWidget *parent = nullptr);
    void set();
    void setEvent(const QString &name);
    void button1Clicked();

    kit::SwitchButton *button1;

private:
    void connectHandler();
    QMetaObject::Connection m_handler;
};

// The autostart entry and "autoHide".
class MOLVI_HOST_EXPORT StartupSettingCard : public kit::SettingCard {
    Q_OBJECT
public:
    explicit StartupSettingCard(QWidget *parent = nullptr);
    void set();
    void setEvent(const QString &name);
    void button1Clicked();
    void button2Clicked();

    kit::CheckBox *checkBox1;
    kit::CheckBox *checkBox2;

private:
    void connectHandler();
    QMetaObject::Connection m_handler;
};

// "showTray": the window's tray icon.
class MOLVI_HOST_EXPORT TraySettingCard : public kit::SettingCard {
    Q_OBJECT
public:
    explicit TraySettingCard(QWidget *parent = nullptr);
    void set();
    void setEvent(const QString &name);
    void button1Clicked();

    kit::SwitchButton *button1;

private:
    void connectHandler();
    QMetaObject::Connection m_handler;
};

// "hideWhenClose": closing the window hides it.
class MOLVI_HOST_EXPORT HideSettingCard : public kit::SettingCard {
    Q_OBJECT
public:
    explicit HideSettingCard(QWidget *parent = nullptr);
    void set();
    void setEvent(const QString &name);
    void button1Clicked();

    kit::SwitchButton *button1;

private:
    void connectHandler();
    QMetaObject::Connection m_handler;
};

// "downloadPath": chosen in the folder chooser or dropped onto the card.
class MOLVI_HOST_EXPORT DownloadSettingCard : public kit::SettingCard {
    Q_OBJECT
public:
    explicit DownloadSettingCard(QWidget *parent = nullptr);
    // Saves an existing path unchanged; the content line shows the stored one.
    void saveSetting(const QString &path);
    void setEvent(const QString &name);
    void button1Clicked();

    kit::PushButton *button1;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void showStoredPath();
};

// The "设置" page: appearance, behaviour and function settings.
class MOLVI_HOST_EXPORT SettingPage : public BasicPage {
    Q_OBJECT
public:
    static inline const PageType type{QStringLiteral("设置"), QString(), QIcon()};

    explicit SettingPage(QWidget *parent = nullptr);

    CardGroup *cardGroup1;
    CardGroup *cardGroup2;
    CardGroup *cardGroup3;
    ThemeSettingCard *themeSettingCard;
    ColorSettingCard *colorSettingCard;
    MicaEffectSettingCard *micaEffectSettingCard;
    StartupSettingCard *startupSettingCard;
    TraySettingCard *traySettingCard;
    HideSettingCard *hideSettingCard;
    DownloadSettingCard *downloadSettingCard;
};

} // namespace molvi

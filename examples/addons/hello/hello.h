#pragma once

#include "addon/addon.h"

namespace hello {

// The add-on's page: a panel of controls, a group of information cards and a
// setting of its own.
class HelloPage : public molvi::BasicPage {
    Q_OBJECT
public:
    static inline const molvi::PageType type{QStringLiteral("你好示例"), QStringLiteral("一个示例插件"),
                                             QIcon()};

    HelloPage(molvi::AddonBase &base, QWidget *parent = nullptr);

    molvi::GrayCard *grayCard1;
    molvi::kit::PrimaryPushButton *button1;
    molvi::kit::SwitchButton *switchButton1;
    molvi::CardGroup *cardGroup1;
    molvi::kit::BodyLabel *label1;

    void button1Clicked();
    void switchButton1Changed(bool checked);
    // Follows the store when the setting changes from outside.
    void setEvent(const QString &name);
    void set();

private:
    molvi::AddonBase &m_base;
};

// The module's root object.
class Hello : public molvi::Addon {
    Q_OBJECT
    MOLVI_ADDON
public:
    void addonInit() override;
    molvi::BasicPage *addonWidget() override;
};

} // namespace hello

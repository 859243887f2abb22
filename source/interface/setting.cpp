#include "interface/setting.h"

#include "kit/icon.h"

namespace molvi {

SettingPage::SettingPage(QWidget *parent)
    : BasicPage(type, parent) {
    setIcon(kit::FluentIcon(kit::FluentIcon::Setting));
}

} // namespace molvi

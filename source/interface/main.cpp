#include "interface/main.h"

#include "kit/icon.h"

namespace molvi {

MainPage::MainPage(QWidget *parent)
    : BasicPage(type, parent) {
    setIcon(kit::FluentIcon(kit::FluentIcon::Home));
}

} // namespace molvi

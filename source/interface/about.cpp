#include "interface/about.h"

#include "kit/icon.h"

namespace molvi {

AboutPage::AboutPage(QWidget *parent)
    : BasicPage(type, parent) {
    setIcon(kit::FluentIcon(kit::FluentIcon::Info));
}

} // namespace molvi

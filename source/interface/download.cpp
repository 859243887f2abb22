#include "interface/download.h"

#include "kit/icon.h"

namespace molvi {

DownloadPage::DownloadPage(QWidget *parent)
    : BasicPage(type, parent) {
    setIcon(kit::FluentIcon(kit::FluentIcon::Download));
}

} // namespace molvi

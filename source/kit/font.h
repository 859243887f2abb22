#pragma once

#include <QFont>
#include <QStringList>

class QWidget;

namespace molvi::kit {

// The Fluent family list: Segoe UI Variable and YaHei on Windows, Noto and
// other CJK families elsewhere.
QStringList fontFamilies();

// A font of the kit's families at a pixel size and weight.
QFont getFont(int pixelSize = 14, QFont::Weight weight = QFont::Normal);

// The font setter: gives the widget the kit font at that pixel size and weight.
void setFont(QWidget *widget, int pixelSize = 14, QFont::Weight weight = QFont::Normal);

} // namespace molvi::kit

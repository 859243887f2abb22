#pragma once

#include "kit/export.h"

#include <QFont>
#include <QStringList>

class QWidget;

namespace molvi::kit {

// The Fluent family list: Segoe UI Variable and YaHei on Windows, Noto and
// other CJK families elsewhere.
MOLVI_KIT_EXPORT QStringList fontFamilies();

// A font of the kit's families at a pixel size and weight.
MOLVI_KIT_EXPORT QFont getFont(int pixelSize = 14, QFont::Weight weight = QFont::Normal);

// The font setter: gives the widget the kit font at that pixel size and weight.
MOLVI_KIT_EXPORT void setFont(QWidget *widget, int pixelSize = 14, QFont::Weight weight = QFont::Normal);

} // namespace molvi::kit

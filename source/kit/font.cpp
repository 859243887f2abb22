/*
 * Builds the kit's font from an ordered family list, so text falls back to the next family where
 * one is not installed, and applies it to widgets.
 */
#include "kit/font.h"

#include <QWidget>

namespace molvi::kit {

QStringList fontFamilies() {
    return {QStringLiteral("Segoe UI Variable Text"), QStringLiteral("Segoe UI"),
            QStringLiteral("Microsoft YaHei UI"),     QStringLiteral("Noto Sans"),
            QStringLiteral("Noto Sans CJK SC"),       QStringLiteral("Source Han Sans SC"),
            QStringLiteral("WenQuanYi Micro Hei")};
}

QFont getFont(int pixelSize, QFont::Weight weight) {
    QFont font;
    font.setFamilies(fontFamilies());
    // A size of zero or less becomes 14, because QFont needs a positive pixel size.
    font.setPixelSize(pixelSize > 0 ? pixelSize : 14);
    font.setWeight(weight);
    return font;
}

void setFont(QWidget *widget, int pixelSize, QFont::Weight weight) {
    if (widget) {
        widget->setFont(getFont(pixelSize, weight));
    }
}

} // namespace molvi::kit

#pragma once

#include "kit/export.h"

#include "kit/mask_dialog.h"

#include <QColor>

class QLabel;
class QLineEdit;
class QPushButton;

namespace molvi::kit {

class HuePanel;
class ValueSlider;
class ColorSwatch;

// Picks a colour over its window: a hue/saturation field, a brightness slider,
// a preview and a hex entry. OK reports the colour through colorChanged.
class MOLVI_KIT_EXPORT ColorDialog : public MaskDialogBase {
    Q_OBJECT
public:
    ColorDialog(const QColor &color, const QString &title, QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    // Moves every part of the dialog to the colour (alpha is dropped).
    void setColor(const QColor &color);

    QLabel *titleLabel = nullptr;
    QLineEdit *hexLineEdit = nullptr;
    QPushButton *yesButton = nullptr;
    QPushButton *cancelButton = nullptr;

Q_SIGNALS:
    // The chosen colour, once OK is pressed.
    void colorChanged(const QColor &color);

private:
    void retranslate();
    void onHexEdited(const QString &text);

    QColor m_color;
    int m_hue = 0;
    HuePanel *m_huePanel = nullptr;
    ValueSlider *m_valueSlider = nullptr;
    ColorSwatch *m_swatch = nullptr;
    QLabel *m_hexLabel = nullptr;
};

} // namespace molvi::kit

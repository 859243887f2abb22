/*
 * Labels that carry the kit font and pick their text colour from the current theme. Each label
 * keeps an optional light and dark pair: with both set it colours itself through its own style
 * sheet, otherwise through its palette.
 */
#include "kit/label.h"

#include "kit/colors.h"
#include "kit/font.h"
#include "kit/style.h"
#include "kit/theme.h"

namespace molvi::kit {

FluentLabel::FluentLabel(const QString &text, QWidget *parent, int pixelSize, QFont::Weight weight)
    : QLabel(text, parent) {
    // The kit:: prefix is needed, since inside the class a bare setFont finds QWidget's member,
    // which takes only a QFont.
    kit::setFont(this, pixelSize, weight);
    registerThemed(this, [](QWidget *widget) { static_cast<FluentLabel *>(widget)->applyColor(); });
}

void FluentLabel::setTextColor(const QColor &light, const QColor &dark) {
    m_light = light;
    m_dark = dark;
    applyColor();
}

void FluentLabel::clearTextColor() {
    m_light.reset();
    m_dark.reset();
    // Drop the sheet first, because a style sheet colour would override the palette that
    // applyColor() then sets.
    setStyleSheet(QString());
    applyColor();
}

void FluentLabel::applyColor() {
    if (m_light && m_dark) {
        // Its own style sheet, so the colour wins over a card's label rule.
        setStyleSheet(QStringLiteral("QLabel { color: %1; background-color: transparent; }")
                          .arg(cssColor(isDarkTheme() ? *m_dark : *m_light)));
        return;
    }
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color(ColorRole::TextPrimary));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, color(ColorRole::TextDisabled));
    setPalette(palette);
}

void setTextColor(QLabel *label, const QColor &light, const QColor &dark) {
    if (auto *fluent = qobject_cast<FluentLabel *>(label)) {
        fluent->setTextColor(light, dark);
        return;
    }
    if (!label) {
        return;
    }
    // A plain label has nowhere to store the pair, so the callback carries both colours itself.
    registerThemed(label, [light, dark](QWidget *widget) {
        widget->setStyleSheet(QStringLiteral("QLabel { color: %1; background-color: transparent; }")
                                  .arg(cssColor(isDarkTheme() ? dark : light)));
    });
}

} // namespace molvi::kit

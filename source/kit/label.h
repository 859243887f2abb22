#pragma once

#include "kit/export.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <optional>

namespace molvi::kit {

// Base of the typographic labels: a QLabel with the kit font of its style and
// the primary text colour of the current theme, unless a custom colour is set.
class MOLVI_KIT_EXPORT FluentLabel : public QLabel {
    Q_OBJECT
public:
    // The label text-colour setter: one colour for light, one for dark.
    void setTextColor(const QColor &light, const QColor &dark);
    // Back to the theme's primary text colour.
    void clearTextColor();
    QColor lightColor() const { return m_light.value_or(QColor()); }
    QColor darkColor() const { return m_dark.value_or(QColor()); }

protected:
    FluentLabel(const QString &text, QWidget *parent, int pixelSize, QFont::Weight weight);

private:
    void applyColor();

    std::optional<QColor> m_light;
    std::optional<QColor> m_dark;
};

// Caption 12 px regular.
class MOLVI_KIT_EXPORT CaptionLabel : public FluentLabel {
    Q_OBJECT
public:
    explicit CaptionLabel(QWidget *parent = nullptr)
        : CaptionLabel(QString(), parent) {}
    explicit CaptionLabel(const QString &text, QWidget *parent = nullptr)
        : FluentLabel(text, parent, 12, QFont::Normal) {}
};

// Body 14 px regular.
class MOLVI_KIT_EXPORT BodyLabel : public FluentLabel {
    Q_OBJECT
public:
    explicit BodyLabel(QWidget *parent = nullptr)
        : BodyLabel(QString(), parent) {}
    explicit BodyLabel(const QString &text, QWidget *parent = nullptr)
        : FluentLabel(text, parent, 14, QFont::Normal) {}
};

// Body strong 14 px semibold.
class MOLVI_KIT_EXPORT StrongBodyLabel : public FluentLabel {
    Q_OBJECT
public:
    explicit StrongBodyLabel(QWidget *parent = nullptr)
        : StrongBodyLabel(QString(), parent) {}
    explicit StrongBodyLabel(const QString &text, QWidget *parent = nullptr)
        : FluentLabel(text, parent, 14, QFont::DemiBold) {}
};

// Subtitle 20 px semibold.
class MOLVI_KIT_EXPORT SubtitleLabel : public FluentLabel {
    Q_OBJECT
public:
    explicit SubtitleLabel(QWidget *parent = nullptr)
        : SubtitleLabel(QString(), parent) {}
    explicit SubtitleLabel(const QString &text, QWidget *parent = nullptr)
        : FluentLabel(text, parent, 20, QFont::DemiBold) {}
};

// Title 28 px semibold.
class MOLVI_KIT_EXPORT TitleLabel : public FluentLabel {
    Q_OBJECT
public:
    explicit TitleLabel(QWidget *parent = nullptr)
        : TitleLabel(QString(), parent) {}
    explicit TitleLabel(const QString &text, QWidget *parent = nullptr)
        : FluentLabel(text, parent, 28, QFont::DemiBold) {}
};

// Title large 40 px semibold.
class MOLVI_KIT_EXPORT LargeTitleLabel : public FluentLabel {
    Q_OBJECT
public:
    explicit LargeTitleLabel(QWidget *parent = nullptr)
        : LargeTitleLabel(QString(), parent) {}
    explicit LargeTitleLabel(const QString &text, QWidget *parent = nullptr)
        : FluentLabel(text, parent, 40, QFont::DemiBold) {}
};

// The text-colour setter for any label (kit or plain QLabel): its own style
// sheet colour, light or dark by the current theme, following theme changes.
MOLVI_KIT_EXPORT void setTextColor(QLabel *label, const QColor &light, const QColor &dark);

} // namespace molvi::kit

#pragma once

#include "kit/export.h"

#include "kit/icon.h"

#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <memory>
#include <optional>

namespace molvi::kit {

class StateColor;

// Push button: 32 px high, 4 px corners, control fill rest / hover / pressed
// with 83 ms transitions, optional icon left of the text.
class MOLVI_KIT_EXPORT PushButton : public QPushButton {
    Q_OBJECT
public:
    explicit PushButton(QWidget *parent = nullptr);
    explicit PushButton(const QString &text, QWidget *parent = nullptr);
    PushButton(FluentIcon icon, const QString &text, QWidget *parent = nullptr);
    ~PushButton() override;

    void setIcon(const QIcon &icon) { QPushButton::setIcon(icon); }
    void setIcon(FluentIcon icon);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // Which colours the button paints with; subclasses pick accent or subtle fills.
    enum class Look { Standard, Accent, Subtle, Link };
    PushButton(Look look, QWidget *parent);
    Look look() const { return m_look; }
    void setLook(Look look);
    QColor currentFill() const;

    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    // Enter presses the focused button, as Space does (Windows' rule).
    void keyPressEvent(QKeyEvent *event) override;

private:
    void init();
    void updateState(bool animate = true);

    Look m_look = Look::Standard;
    std::unique_ptr<StateColor> m_fill;
};

// The accent ("primary") push button: theme-colour fill, text on accent.
class MOLVI_KIT_EXPORT PrimaryPushButton : public PushButton {
    Q_OBJECT
public:
    explicit PrimaryPushButton(QWidget *parent = nullptr);
    explicit PrimaryPushButton(const QString &text, QWidget *parent = nullptr);
    PrimaryPushButton(FluentIcon icon, const QString &text, QWidget *parent = nullptr);
};

// A pill: fully rounded, checkable by default (checked: accent fill).
class MOLVI_KIT_EXPORT PillPushButton : public PushButton {
    Q_OBJECT
public:
    explicit PillPushButton(QWidget *parent = nullptr);
    explicit PillPushButton(const QString &text, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A link-coloured button without a surface. A click opens its URL in the
// default browser when one is set; without one it is a plain clickable link.
class MOLVI_KIT_EXPORT HyperlinkButton : public PushButton {
    Q_OBJECT
public:
    explicit HyperlinkButton(QWidget *parent = nullptr);
    HyperlinkButton(const QString &url, const QString &text, QWidget *parent = nullptr,
                    std::optional<FluentIcon> icon = std::nullopt);

    QUrl url() const { return m_url; }
    void setUrl(const QUrl &url) { m_url = url; }
    // A local absolute path becomes a file URL.
    void setUrl(const QString &url);

private:
    void openUrl();

    QUrl m_url;
};

// Icon-only tool button, 32 × 32 with a 16 px glyph, control fill surface.
class MOLVI_KIT_EXPORT ToolButton : public QToolButton {
    Q_OBJECT
public:
    explicit ToolButton(QWidget *parent = nullptr);
    explicit ToolButton(FluentIcon icon, QWidget *parent = nullptr);
    ~ToolButton() override;

    void setIcon(const QIcon &icon) { QToolButton::setIcon(icon); }
    void setIcon(FluentIcon icon);
    QSize sizeHint() const override;

protected:
    ToolButton(bool transparent, QWidget *parent);
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void init();
    void updateState(bool animate = true);

    bool m_transparent = false;
    std::unique_ptr<StateColor> m_fill;
};

// Tool button without a surface at rest; subtle fill on hover and press.
class MOLVI_KIT_EXPORT TransparentToolButton : public ToolButton {
    Q_OBJECT
public:
    explicit TransparentToolButton(QWidget *parent = nullptr);
    explicit TransparentToolButton(FluentIcon icon, QWidget *parent = nullptr);
};

} // namespace molvi::kit

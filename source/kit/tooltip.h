#pragma once

#include "kit/export.h"

#include <QFrame>
#include <QObject>
#include <QPointer>

class QLabel;
class QTimer;

namespace molvi::kit {

// Where a tooltip opens relative to its widget.
enum class ToolTipPosition { TOP, BOTTOM };

// The Fluent tooltip surface: 4 px corners, layer colour, 12 px text, fade in.
class MOLVI_KIT_EXPORT ToolTip : public QFrame {
    Q_OBJECT
public:
    explicit ToolTip(const QString &text = QString(), QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const;
    // Places the tooltip beside the widget (kept on the widget's screen).
    void adjustPosition(QWidget *widget, ToolTipPosition position);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_label;
    bool m_shaped = false; // opaque with a window shape (no compositor)
};

// Event filter that replaces a widget's plain tooltip with a ToolTip shown
// after a delay (in ms) while the pointer rests on the widget. It installs
// itself on its parent, which owns it: `new ToolTipFilter(widget, 1000)`.
class MOLVI_KIT_EXPORT ToolTipFilter : public QObject {
    Q_OBJECT
public:
    explicit ToolTipFilter(QWidget *parent, int showDelay = 300,
                           ToolTipPosition position = ToolTipPosition::TOP);
    ~ToolTipFilter() override;

    int toolTipDelay() const { return m_delay; }
    void setToolTipDelay(int ms) { m_delay = ms; }
    // The tooltip currently shown, or null.
    ToolTip *toolTip() const;
    bool isToolTipVisible() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showToolTip();
    void hideToolTip();

    QPointer<QWidget> m_widget;
    QPointer<ToolTip> m_tip;
    QTimer *m_timer;
    int m_delay;
    ToolTipPosition m_position;
};

} // namespace molvi::kit

#pragma once

#include "kit/export.h"

#include <QFrame>
#include <QPointer>
#include <functional>

class QAbstractButton;
class QBoxLayout;
class QGraphicsOpacityEffect;
class QHBoxLayout;
class QLabel;
class QPropertyAnimation;
class QTimer;

namespace molvi::kit {

// Severity of a notification bar: picks its icon and background.
enum class InfoBarIcon { Information, Success, Warning, Error };

// Where a bar sits in its parent. Bars at the same place stack, newest below.
enum class InfoBarPosition { TopRight, None };

// A transient message bar (like WinUI's InfoBar). It is shown over its parent
// at `position` as soon as it is shown; several bars stack and close up the
// gap when one of them hides. After `duration` ms it fades out (a negative
// duration keeps it until it is closed).
class MOLVI_KIT_EXPORT InfoBar : public QFrame {
    Q_OBJECT
public:
    // How a bar fades out and how it closes. The widget library installs its
    // own; without one the kit fades over 167 ms, then hides, emits
    // closedSignal and deletes the bar. closeBar() runs `close` once per bar.
    struct Behaviour {
        std::function<void(InfoBar &)> fadeOut;
        std::function<void(InfoBar &)> close;
    };
    static void setBehaviour(Behaviour behaviour);
    static const Behaviour &behaviour();

    InfoBar(InfoBarIcon icon, const QString &title, const QString &content,
            Qt::Orientation orient = Qt::Horizontal, bool isClosable = true, int duration = 1000,
            InfoBarPosition position = InfoBarPosition::TopRight, QWidget *parent = nullptr);

    // Builds a bar and shows it at once.
    static InfoBar *create(InfoBarIcon icon, const QString &title, const QString &content,
                           Qt::Orientation orient = Qt::Horizontal, bool isClosable = true,
                           int duration = 1000, InfoBarPosition position = InfoBarPosition::TopRight,
                           QWidget *parent = nullptr);

    // Appends an extra widget (for example a push button) after the texts.
    void addWidget(QWidget *widget, int stretch = 0);

    InfoBarIcon icon() const { return m_icon; }
    int duration() const { return m_duration; }
    InfoBarPosition position() const { return m_position; }
    Qt::Orientation orientation() const { return m_orient; }
    bool isClosing() const { return m_closing; }

    // Starts the fade-out through the installed behaviour (the duration's end calls it).
    void fadeOut();
    // Closes the bar through the installed behaviour; later calls do nothing.
    void closeBar();

    // Showing places the bar and starts its duration, also while its parent is hidden.
    void setVisible(bool visible) override;

    QLabel *titleLabel = nullptr;
    QLabel *contentLabel = nullptr;
    QAbstractButton *closeButton = nullptr; // hidden when the bar is not closable
    QWidget *iconWidget = nullptr;
    QHBoxLayout *hBoxLayout = nullptr;  // icon, text block, widgets, close button
    QBoxLayout *textLayout = nullptr;   // title and content, side by side or stacked
    QBoxLayout *widgetLayout = nullptr; // widgets given to addWidget
    QGraphicsOpacityEffect *opacityEffect = nullptr;
    QPropertyAnimation *opacityAnimation = nullptr; // drives opacityEffect's "opacity"

Q_SIGNALS:
    void closedSignal();

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;

private:
    InfoBarIcon m_icon;
    Qt::Orientation m_orient;
    int m_duration;
    InfoBarPosition m_position;
    bool m_closing = false;
    bool m_timerStarted = false;
    QTimer *m_timer = nullptr;
};

} // namespace molvi::kit

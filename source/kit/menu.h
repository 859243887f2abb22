#pragma once

#include "kit/export.h"

#include <QHash>
#include <QMenu>

class QVariantAnimation;

namespace molvi::kit {

// How a menu appears at its position.
enum class MenuAnimation { None, DropDown, PullUp };

// A rounded, acrylic-looking context menu with icons. With PullUp the menu
// opens upwards from the position (as a tray menu does); with DropDown it
// opens below it. Either way it stays on the screen.
class MOLVI_KIT_EXPORT AcrylicMenu : public QMenu {
    Q_OBJECT
public:
    explicit AcrylicMenu(const QString &title = {}, QWidget *parent = nullptr);

    // Shows the menu at `pos` (global coordinates) and returns at once.
    void popup(const QPoint &pos, MenuAnimation animation);
    using QMenu::popup;

    // The geometry the menu takes when shown at `pos` with `animation`.
    QRect targetGeometry(const QPoint &pos, MenuAnimation animation) const;

    // Room around the surface for its shadow, where the desktop composes
    // translucent windows; elsewhere none (an opaque, shaped menu). Asked
    // again each time the menu opens, as a compositor may come or go.
    static constexpr int kShadow = 12;
    int shadowMargin() const { return m_shadow; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void followCompositor(bool force);

    int m_shadow = kShadow;
    // Starts the 83 ms glide of every item's highlight towards the active item.
    void retarget();
    void paintItem(QPainter &painter, QAction *action, bool iconColumn);

    QVariantAnimation *m_animation = nullptr;
    QVariantAnimation *m_highlight = nullptr;
    QHash<QAction *, qreal> m_levels; // 0 rest, 1 hover
    QHash<QAction *, qreal> m_from;
    QAction *m_pressed = nullptr;
};

} // namespace molvi::kit

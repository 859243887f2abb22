#pragma once

#include "kit/export.h"

#include <QFrame>
#include <QIcon>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QVariantAnimation;

namespace molvi::kit {

// A settings row: icon, title, an optional content line under it, and the row
// `hBoxLayout` that owners append their controls to (after a stretch, so
// controls added with Qt::AlignRight sit at the right).
class MOLVI_KIT_EXPORT SettingCard : public QFrame {
    Q_OBJECT
public:
    SettingCard(const QIcon &icon, const QString &title, const QString &content = {},
                QWidget *parent = nullptr);

    void setTitle(const QString &title);
    // An empty text hides the content line.
    void setContent(const QString &content);
    void setIcon(const QIcon &icon);
    // Whether the card shows hover and press fills (off for an expander's header).
    void setInteractive(bool interactive);

    QWidget *iconWidget = nullptr; // the 20 px icon, drawn in the theme's colours
    QLabel *titleLabel = nullptr;
    QLabel *contentLabel = nullptr;
    QHBoxLayout *hBoxLayout = nullptr;
    QVBoxLayout *vBoxLayout = nullptr; // title above content

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

    friend class ExpandSettingCard;
    // Corners rounded at the top only (an open expander's header).
    bool m_flatBottom = false;

private:
    void updateHeight();
    void animateFill(qreal level);

    bool m_interactive = true;
    bool m_pressed = false;
    qreal m_fillLevel = 0; // 0 rest, 1 hover, 2 pressed
    QVariantAnimation *m_fillAnimation = nullptr;
};

// A settings card that folds out a panel below its header. Expanding and
// collapsing animate only the card's height, so the surrounding layout re-flows.
class MOLVI_KIT_EXPORT ExpandSettingCard : public QFrame {
    Q_OBJECT
public:
    ExpandSettingCard(const QIcon &icon, const QString &title, const QString &content = {},
                      QWidget *parent = nullptr);

    // Puts a widget (for example a label with the current choice) into the
    // header, left of the chevron.
    void addWidget(QWidget *widget);
    void setExpanded(bool expanded, bool animate = true);
    bool isExpanded() const { return m_expanded; }
    void toggleExpand() { setExpanded(!m_expanded); }
    // Recomputes the fold-out's height from viewLayout (call after changing it).
    void adjustViewSize();
    int headerHeight() const;

    SettingCard *card = nullptr; // the header
    QFrame *view = nullptr;      // the fold-out
    QVBoxLayout *viewLayout = nullptr;
    QAbstractButton *expandButton = nullptr;

Q_SIGNALS:
    void expandedChanged(bool expanded);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutParts();
    int viewHeight() const;

    bool m_expanded = false;
    QVariantAnimation *m_heightAnimation = nullptr;
};

// A thin divider between the groups of an expandable group settings card.
class MOLVI_KIT_EXPORT GroupSeparator : public QWidget {
    Q_OBJECT
public:
    explicit GroupSeparator(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// An expandable settings card whose fold-out holds groups of controls, one
// below the other, separated by group separators.
class MOLVI_KIT_EXPORT ExpandGroupSettingCard : public ExpandSettingCard {
    Q_OBJECT
public:
    ExpandGroupSettingCard(const QIcon &icon, const QString &title, const QString &content = {},
                           QWidget *parent = nullptr);

    // Appends a group; every group after the first is preceded by a separator.
    void addGroupWidget(QWidget *widget);
    QList<QWidget *> groupWidgets() const { return m_groups; }

private:
    QList<QWidget *> m_groups;
};

} // namespace molvi::kit

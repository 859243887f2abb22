#pragma once

#include "kit/export.h"

#include <QAbstractButton>
#include <QIcon>
#include <QMap>
#include <QPointer>
#include <QWidget>
#include <optional>

class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;

namespace molvi::kit {

class NavigationIndicator;

// The three regions of the navigation pane: fixed at the top, scrolling in the
// middle, fixed at the bottom.
enum class NavigationRegion { Top, Scroll, Bottom };

// "top", "scroll" or "bottom" in any letter case; nothing for any other text.
MOLVI_KIT_EXPORT std::optional<NavigationRegion> navigationRegionFromName(const QString &name);

// One entry of the pane: icon, text and the selected state (accent pill at the left).
class MOLVI_KIT_EXPORT NavigationItem : public QAbstractButton {
    Q_OBJECT
public:
    NavigationItem(const QString &routeKey, const QIcon &icon, const QString &text,
                   QWidget *parent = nullptr);

    QString routeKey() const { return m_routeKey; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // In the compact pane only the icon shows; the text becomes the tooltip.
    void setCompact(bool compact);
    // Whether the item draws its own pill while selected (off while the pill moves).
    void setIndicatorVisible(bool visible);
    // The pill's rectangle in item coordinates.
    QRect indicatorRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void animateFill();

    QString m_routeKey;
    bool m_selected = false;
    bool m_compact = false;
    bool m_indicatorVisible = true;
    qreal m_fillLevel = 0; // 0 rest, 1 hover, 2 pressed
    QVariantAnimation *m_fillAnimation = nullptr;
};

// A 1 px divider between items of one region.
class MOLVI_KIT_EXPORT NavigationSeparator : public QWidget {
    Q_OBJECT
public:
    explicit NavigationSeparator(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The side navigation pane. Items are keyed by a route key (the page's object
// name in a navigation window); the key must be non-empty and unique.
class MOLVI_KIT_EXPORT NavigationPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kExpandedWidth = 320;
    static constexpr int kCompactWidth = 48;

    explicit NavigationPanel(QWidget *parent = nullptr);

    // Appends an item to `region`. Throws molvi::Error for an empty or taken key.
    NavigationItem *addItem(const QString &routeKey, const QIcon &icon, const QString &text,
                            NavigationRegion region);
    NavigationSeparator *addSeparator(NavigationRegion region);
    // Removes and deletes the item with the key; false when there is none.
    bool removeItem(const QString &routeKey);

    NavigationItem *item(const QString &routeKey) const;
    // Route keys of one region, top to bottom.
    QStringList routeKeys(NavigationRegion region) const;
    // The widgets of one region (items and separators), top to bottom.
    QList<QWidget *> regionWidgets(NavigationRegion region) const;

    // Selects the item (the pill glides to it when `animate`); an unknown key
    // clears the selection.
    void setCurrentItem(const QString &routeKey, bool animate = true);
    QString currentRouteKey() const { return m_current; }

    void setReturnButtonVisible(bool visible);
    bool isReturnButtonVisible() const;
    // Translucent, tinted pane surface (real blur only where the system offers it).
    void setAcrylicEnabled(bool enabled);
    bool isAcrylicEnabled() const { return m_acrylic; }
    // Open pane with texts, or the narrow icon column.
    void setExpanded(bool expanded, bool animate = true);
    bool isExpanded() const { return m_expanded; }
    // Only the top region's buttons (the minimal pane of a narrow window).
    void setMinimal(bool minimal);
    bool isMinimal() const { return m_minimal; }
    // Drawn as an opaque flyout over the page (the pane opened in a narrow window).
    void setOverlay(bool overlay);
    bool isOverlay() const { return m_overlay; }

    QAbstractButton *returnButton = nullptr;
    QAbstractButton *menuButton = nullptr;
    QScrollArea *scrollArea = nullptr; // holds the scroll region
    QVBoxLayout *vBoxLayout = nullptr;
    QVBoxLayout *topLayout = nullptr;
    QVBoxLayout *scrollLayout = nullptr;
    QVBoxLayout *bottomLayout = nullptr;

Q_SIGNALS:
    // An item was clicked (the selection already moved to it).
    void itemClicked(const QString &routeKey);
    void currentItemChanged(const QString &routeKey);
    void returnClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QVBoxLayout *layoutOf(NavigationRegion region) const;
    void moveIndicator(NavigationItem *from, NavigationItem *to);
    void relinkTabOrder();

    QMap<QString, QPointer<NavigationItem>> m_items;
    QString m_current;
    bool m_acrylic = false;
    bool m_expanded = true;
    bool m_minimal = false;
    bool m_overlay = false;
    NavigationIndicator *m_indicator = nullptr;
    QVariantAnimation *m_widthAnimation = nullptr;
};

} // namespace molvi::kit

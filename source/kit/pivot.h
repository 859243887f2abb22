#pragma once

#include "kit/export.h"

#include <QAbstractButton>
#include <QMap>
#include <QStringList>
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QVariantAnimation;

namespace molvi::kit {

// One entry of a Pivot: icon and text, bold-ish and primary when selected.
class MOLVI_KIT_EXPORT PivotItem : public QAbstractButton {
    Q_OBJECT
public:
    PivotItem(const QString &routeKey, const QString &text, QWidget *parent = nullptr);
    QString routeKey() const { return m_routeKey; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    QSize sizeHint() const override;

Q_SIGNALS:
    void itemClicked(const QString &routeKey);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_routeKey;
    bool m_selected = false;
    bool m_hover = false;
};

// A row of tab items, each known by a route key, with a sliding accent
// indicator under the selected one. Selecting an item (click or setCurrentItem)
// emits currentItemChanged once per change.
class MOLVI_KIT_EXPORT Pivot : public QWidget {
    Q_OBJECT
public:
    explicit Pivot(QWidget *parent = nullptr);

    // Adds an item; onClick runs on each click of it. A key already present
    // throws molvi::Error and adds nothing.
    PivotItem *addItem(const QString &routeKey, const QString &text, std::function<void()> onClick = {},
                       const QIcon &icon = QIcon());
    PivotItem *insertItem(int index, const QString &routeKey, const QString &text,
                          std::function<void()> onClick = {}, const QIcon &icon = QIcon());
    // Removes the item; an unknown key does nothing.
    void removeItem(const QString &routeKey);
    void clear();

    // Selects the item; an unknown key logs a warning and changes nothing.
    void setCurrentItem(const QString &routeKey);
    QString currentRouteKey() const { return m_current; }
    PivotItem *currentItem() const;
    PivotItem *item(const QString &routeKey) const;
    QStringList routeKeys() const { return m_order; }
    // The selection indicator's current geometry (it slides between items).
    QRectF indicatorRect() const;

Q_SIGNALS:
    void currentItemChanged(const QString &routeKey);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void onItemClicked(const QString &routeKey);
    QRectF targetIndicator() const;
    void moveIndicator(bool animate);

    QHBoxLayout *m_layout;
    QMap<QString, PivotItem *> m_items;
    QMap<QString, std::function<void()>> m_actions;
    QStringList m_order;
    QString m_current;
    QRectF m_indicator;
    QVariantAnimation *m_slide;
};

} // namespace molvi::kit

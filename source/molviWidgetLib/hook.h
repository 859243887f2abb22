#pragma once

#include "molviWidgetLib/export.h"

#include <QLayout>
#include <QList>

namespace molvi {

// A vertical layout for card groups: every listed widget is stretched to the
// layout's width and keeps its own height. When a listed widget changes only
// its height, the layout's parent widget grows or shrinks by the same amount
// at once, so the page around it re-flows.
//
// Widgets are listed with addWidget and are never wrapped in layout items, so
// Qt's generic layout code (which walks itemAt) does not see them. The layout
// neither owns nor reparents the widgets it lists.
class MOLVI_WIDGET_EXPORT FixedExpandLayout : public QLayout {
    Q_OBJECT

public:
    explicit FixedExpandLayout(QWidget *parent = nullptr);
    ~FixedExpandLayout() override;

    // Lists a widget (once) and watches its resize events.
    void addWidget(QWidget *widget);
    // Lists a widget at index (clamped to the list), or moves it there when
    // it is listed already.
    void insertWidget(int index, QWidget *widget);
    // Unlists a widget and stops watching it; the widget itself is left alone.
    void removeWidget(QWidget *widget);

    void addItem(QLayoutItem *item) override;
    // The number of listed widgets.
    int count() const override;
    // Items given to addItem only.
    QLayoutItem *itemAt(int index) const override;
    // Unlists the widget at index and hands Qt an item wrapping it (the caller
    // owns the item, not the widget); nullptr when index is out of range.
    QLayoutItem *takeAt(int index) override;
    // Unlists the widget at index and returns it; nullptr when out of range.
    QWidget *takeWidget(int index);
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;

    bool eventFilter(QObject *watched, QEvent *event) override;
    // Unlists every widget and schedules each for deletion.
    void clearWidget();

    // The listed widgets, in order.
    const QList<QWidget *> &widgetList() const { return widgets; }

private:
    // Places the visible widgets in rect (when move is true) and returns the height used.
    int doLayout(const QRect &rect, bool move) const;

    QList<QLayoutItem *> items;
    QList<QWidget *> widgets;
};

// Puts the system's fade-out and close behaviour in place for every
// notification bar, including bars created later. Idempotent.
MOLVI_WIDGET_EXPORT void installNotificationBarBehaviour();

} // namespace molvi

#pragma once

#include "kit/export.h"

#include <QEasingCurve>
#include <QLayout>
#include <QList>

namespace molvi::kit {

// A layout that places items left to right and wraps to a new row when the
// width runs out (height for width). With animation on, items glide to their
// new places (duration and easing settable); a tight layout skips hidden items.
class MOLVI_KIT_EXPORT FlowLayout : public QLayout {
    Q_OBJECT
public:
    explicit FlowLayout(QWidget *parent = nullptr, bool needAnimation = false, bool isTight = false);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    void insertWidget(int index, QWidget *widget);
    int count() const override { return m_items.size(); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    // Takes every item out, deleting the layout items (widgets stay, detached).
    void takeAllWidgets();
    // Takes every item out and deletes the widgets too (deferred).
    void removeAllWidgets();

    void setAnimation(int duration, QEasingCurve easing = QEasingCurve::Linear);
    bool hasAnimation() const { return m_animated; }
    void setHorizontalSpacing(int spacing);
    void setVerticalSpacing(int spacing);
    int horizontalSpacing() const { return m_hSpacing; }
    int verticalSpacing() const { return m_vSpacing; }

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    // Places the items in rect; returns each item's geometry and the used height.
    QList<QRect> arrange(const QRect &rect, int *height) const;

    QList<QLayoutItem *> m_items;
    bool m_animated;
    bool m_tight;
    int m_duration = 300;
    QEasingCurve m_easing = QEasingCurve::Linear;
    int m_hSpacing = 10;
    int m_vSpacing = 10;
};

} // namespace molvi::kit

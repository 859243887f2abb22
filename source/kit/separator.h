#pragma once

#include "kit/export.h"

#include <QWidget>

namespace molvi::kit {

// A vertical 1 px divider line, 3 px wide, for rows of controls.
class MOLVI_KIT_EXPORT VerticalSeparator : public QWidget {
    Q_OBJECT
public:
    explicit VerticalSeparator(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {3, 16}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A horizontal 1 px divider line.
class MOLVI_KIT_EXPORT HorizontalSeparator : public QWidget {
    Q_OBJECT
public:
    explicit HorizontalSeparator(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {16, 3}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace molvi::kit

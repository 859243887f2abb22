#pragma once

#include <QWidget>

namespace molvi::kit {

// A vertical 1 px divider line, 3 px wide, for rows of controls.
class VerticalSeparator : public QWidget {
    Q_OBJECT
public:
    explicit VerticalSeparator(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {3, 16}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A horizontal 1 px divider line.
class HorizontalSeparator : public QWidget {
    Q_OBJECT
public:
    explicit HorizontalSeparator(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {16, 3}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace molvi::kit

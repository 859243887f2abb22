#pragma once

#include "kit/export.h"

#include <QProgressBar>
#include <QWidget>

class QVariantAnimation;

namespace molvi::kit {

// Determinate progress, 0–100 by default: a 3 px accent bar on a 1 px track.
// Value changes glide (167 ms) when the bar is visible.
class MOLVI_KIT_EXPORT ProgressBar : public QProgressBar {
    Q_OBJECT
public:
    explicit ProgressBar(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal targetRatio() const;

    QVariantAnimation *m_glide;
    qreal m_shown = 0; // the ratio drawn now
};

// Indeterminate progress ring (32 × 32, stroke 4): an accent arc that spins
// while the ring is visible and stops when it is hidden.
class MOLVI_KIT_EXPORT IndeterminateProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit IndeterminateProgressRing(QWidget *parent = nullptr, bool start = true);

    void start();
    void stop();
    bool isSpinning() const;
    int strokeWidth() const { return m_strokeWidth; }
    void setStrokeWidth(int width);
    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QVariantAnimation *m_animation;
    bool m_wanted;
    int m_strokeWidth = 4;
};

} // namespace molvi::kit

/*
 * Draws a determinate bar and a spinning ring, both repainted by QVariantAnimation ticks. The bar
 * listens to its own valueChanged signal, turns the value into a ratio from 0 to 1 and glides the
 * drawn ratio toward it. The ring keeps the wish to spin apart from the running animation, so
 * hiding it pauses the work and showing it takes it up again.
 */
#include "kit/progress.h"

#include "kit/colors.h"
#include "kit/statecolor.h"
#include "kit/style.h"

#include <QPainter>
#include <QVariantAnimation>

namespace molvi::kit {

ProgressBar::ProgressBar(QWidget *parent)
    : QProgressBar(parent)
    , m_glide(new QVariantAnimation(this)) {
    // Range and value are set before valueChanged is connected below, so they start no glide.
    setRange(0, 100);
    setValue(0);
    setTextVisible(false);
    // Odd height: the 1 px track and the 3 px bar both sit on whole pixels.
    setFixedHeight(3);
    m_glide->setDuration(167);
    m_glide->setEasingCurve(fluentEasing());
    connect(m_glide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_shown = value.toReal();
        update();
    });
    connect(this, &QProgressBar::valueChanged, this, [this] {
        const qreal target = targetRatio();
        m_glide->stop();
        // A hidden bar jumps to the new ratio, so it shows no stale glide when it appears.
        if (!isVisible()) {
            m_shown = target;
            update();
            return;
        }
        // Starting from the drawn ratio lets a change in mid-glide carry on without a jump.
        m_glide->setStartValue(m_shown);
        m_glide->setEndValue(target);
        m_glide->start();
    });
    registerThemed(this, [](QWidget *widget) { widget->update(); });
}

QSize ProgressBar::sizeHint() const {
    return {200, 3};
}

// 30 in a range of 0 to 100 gives 0.3. An empty range, or a value at or below the minimum, gives
// 0, which also avoids dividing by zero.
qreal ProgressBar::targetRatio() const {
    const int span = maximum() - minimum();
    if (span <= 0 || value() <= minimum()) {
        return 0;
    }
    return std::clamp(qreal(value() - minimum()) / span, 0.0, 1.0);
}

void ProgressBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal centerY = height() / 2.0;
    // 1 px track across the whole width.
    painter.setBrush(color(ColorRole::StrongStroke));
    painter.drawRect(QRectF(0, centerY - 0.5, width(), 1));
    // Not animating (e.g. a range change): draw the value itself.
    const qreal ratio = m_glide->state() == QAbstractAnimation::Running ? m_shown : targetRatio();
    if (ratio <= 0) {
        return;
    }
    painter.setBrush(isEnabled() ? color(ColorRole::AccentFill) : color(ColorRole::AccentFillDisabled));
    painter.drawRoundedRect(QRectF(0, centerY - 1.5, width() * ratio, 3), 1.5, 1.5);
}

IndeterminateProgressRing::IndeterminateProgressRing(QWidget *parent, bool start)
    : QWidget(parent)
    , m_animation(new QVariantAnimation(this))
    , m_wanted(start) {
    setFixedSize(32, 32);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(2000);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
    registerThemed(this, [](QWidget *widget) { widget->update(); });
}

void IndeterminateProgressRing::start() {
    m_wanted = true;
    // While hidden only the wish is stored; showEvent() starts the animation.
    if (isVisible() && m_animation->state() != QAbstractAnimation::Running) {
        m_animation->start();
    }
}

void IndeterminateProgressRing::stop() {
    m_wanted = false;
    m_animation->stop();
    update();
}

bool IndeterminateProgressRing::isSpinning() const {
    return m_animation->state() == QAbstractAnimation::Running;
}

void IndeterminateProgressRing::setStrokeWidth(int width) {
    m_strokeWidth = std::max(1, width);
    update();
}

void IndeterminateProgressRing::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (m_wanted) {
        m_animation->start();
    }
}

void IndeterminateProgressRing::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // m_wanted stays as it is, so the next show resumes a ring that was not stopped by stop().
    m_animation->stop();
}

void IndeterminateProgressRing::paintEvent(QPaintEvent *) {
    if (!isSpinning()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen straddles the path, so the circle is inset by half a stroke per side: 32 px with
    // stroke 4 gives a 28 px circle at offset 2.
    const qreal side = std::min(width(), height()) - m_strokeWidth;
    const QRectF ring((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    QPen pen(color(ColorRole::AccentFill), m_strokeWidth, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    // The arc grows, then shrinks, while it turns; 840 degrees per cycle make the
    // loop seamless (the shrinking tail ends 240 degrees ahead).
    const qreal t = m_animation->currentValue().toReal();
    const qreal sweep = 20 + 240 * (t < 0.5 ? t * 2 : (1 - t) * 2);
    // At t = 1 the start is -840 - 240 = -1080 degrees, three full turns, which matches t = 0.
    const qreal startAngle = -t * 840 - (t < 0.5 ? 0 : (240 - (sweep - 20)));
    // drawArc() takes sixteenths of a degree, and negative angles run clockwise.
    painter.drawArc(ring, int(startAngle * 16), int(-sweep * 16));
}

} // namespace molvi::kit

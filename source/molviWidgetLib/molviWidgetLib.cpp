#include "molviWidgetLib/molviWidgetLib.h"
#include "molviToolLib/log.h"

#include <QAtomicPointer>
#include <QLayout>
#include <QPropertyAnimation>
#include <QThreadPool>
#include <QVBoxLayout>
#include <mutex>

namespace molvi {

namespace {
QAtomicPointer<QThreadPool> g_workerPool;
}

void initWidgetLib() {
    static std::once_flag once;
    std::call_once(once, [] {
        installNotificationBarBehaviour();
        log.info(QStringLiteral("组件库api初始化成功！"));
    });
}

void setWorkerPool(QThreadPool *pool) {
    g_workerPool.storeRelease(pool);
}

QThreadPool *workerPool() {
    QThreadPool *pool = g_workerPool.loadAcquire();
    return pool ? pool : QThreadPool::globalInstance();
}

void setToolTip(QWidget *widget, const QString &text) {
    widget->setToolTip(text);
    // A second filter would open a second tooltip; re-use the one installed before.
    if (auto *filter = widget->findChild<kit::ToolTipFilter *>(QString(), Qt::FindDirectChildrenOnly)) {
        filter->setToolTipDelay(1000);
        return;
    }
    widget->installEventFilter(new kit::ToolTipFilter(widget, 1000));
}

FadeInAnimation::FadeInAnimation(QWidget *target)
    : QObject(target)
    , widget(target)
    , pos_animation(new QPropertyAnimation(target, "pos", this)) {
    pos_animation->setDuration(duration);
    // A layout that placed the widget anew during the slide (a card above
    // grew) is overridden by the slide's end; its pass runs again after it.
    connect(pos_animation, &QAbstractAnimation::finished, this, [this] {
        if (QWidget *parent = this->widget->parentWidget(); parent && parent->layout())
            parent->layout()->invalidate();
    });
    target->show();
    m_rest = target->pos();
    target->installEventFilter(this);
}

bool FadeInAnimation::eventFilter(QObject *watched, QEvent *event) {
    if (watched != widget)
        return false;
    if (event->type() == QEvent::Move) {
        // The slide's own moves (and any made during it) are not a new resting place.
        if (pos_animation->state() != QAbstractAnimation::Running)
            m_rest = widget->pos();
    } else if (event->type() == QEvent::Show) {
        pos_animation->setStartValue(m_rest + QPoint(0, 25));
        pos_animation->setEndValue(m_rest);
        pos_animation->setEasingCurve(QEasingCurve::OutCubic);
        if (pos_animation->state() == QAbstractAnimation::Running) {
            pos_animation->stop();
            widget->setWindowOpacity(1.0);
            widget->move(m_rest);
        }
        pos_animation->start();
    }
    return false;
}

StatisticsWidget::StatisticsWidget(const QString &title, const QString &value, QWidget *parent)
    : QWidget(parent)
    , titleLabel(new kit::CaptionLabel(title, this))
    , valueLabel(new kit::BodyLabel(value, this))
    , vBoxLayout(new QVBoxLayout(this)) {
    vBoxLayout->setContentsMargins(16, 0, 16, 0);
    vBoxLayout->addWidget(valueLabel, 0, Qt::AlignTop);
    vBoxLayout->addWidget(titleLabel, 0, Qt::AlignBottom);
    kit::setFont(valueLabel, 18, QFont::DemiBold);
    titleLabel->setTextColor(QColor(96, 96, 96), QColor(206, 206, 206));
}

} // namespace molvi

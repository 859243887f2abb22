#include "kit/focus_visual.h"

#include "kit/colors.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <optional>

namespace molvi::kit {

namespace {

constexpr char kRadiusProperty[] = "molviFocusRadius";
constexpr char kInsetProperty[] = "molviFocusInset";
constexpr qreal kDefaultRadius = 4;
constexpr int kReach = 3; // outer 2 px + inner 1 px, all outside the control

// Whether the widget shows the ring, and with which corner radius.
std::optional<qreal> ringRadius(const QWidget *widget) {
    const QVariant radius = widget->property(kRadiusProperty);
    if (radius.isValid())
        return radius.toReal() >= 0 ? std::optional<qreal>(radius.toReal()) : std::nullopt;
    if (qobject_cast<const QAbstractButton *>(widget) && (widget->focusPolicy() & Qt::TabFocus))
        return kDefaultRadius;
    return std::nullopt;
}

class FocusRing : public QWidget {
public:
    explicit FocusRing(QWidget *parent)
        : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }
    qreal radius = kDefaultRadius;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        // The control occupies rect() minus kReach on each side.
        const QRectF control = QRectF(rect()).adjusted(kReach, kReach, -kReach, -kReach);
        painter.setPen(QPen(color(ColorRole::FocusStrokeInner), 1));
        painter.drawRoundedRect(control.adjusted(-0.5, -0.5, 0.5, 0.5), radius + 0.5, radius + 0.5);
        painter.setPen(QPen(color(ColorRole::FocusStrokeOuter), 2));
        painter.drawRoundedRect(control.adjusted(-2, -2, 2, 2), radius + 2, radius + 2);
    }
};

// Application-wide: watches focus changes and mouse presses, places the one ring.
class FocusVisualManager : public QObject {
public:
    explicit FocusVisualManager(QApplication *app)
        : QObject(app) {
        app->installEventFilter(this);
    }

    QWidget *ring() const { return m_ring && m_ring->isVisible() ? m_ring.data() : nullptr; }

    void refresh() {
        QWidget *target = m_target;
        const std::optional<qreal> radius = target ? ringRadius(target) : std::nullopt;
        if (!target || !m_keyboard || !radius || !target->hasFocus() || !target->isVisible() ||
            !target->parentWidget()) {
            if (m_ring)
                m_ring->hide();
            return;
        }
        const QVariantList sides = target->property(kInsetProperty).toList();
        const QMargins inset = sides.size() == 4 ? QMargins(sides[0].toInt(), sides[1].toInt(),
                                                            sides[2].toInt(), sides[3].toInt())
                                                 : QMargins();
        QRect area = target->geometry().marginsRemoved(inset).adjusted(-kReach, -kReach, kReach, kReach);
        // The strokes lie outside the control, so they go on the first ancestor
        // with room for them (a control flush with its parent's edge), but
        // never out of a scrolling viewport or the window.
        QWidget *host = target->parentWidget();
        while (!host->rect().contains(area) && host->parentWidget() && !host->isWindow() &&
               host->objectName() != QLatin1String("qt_scrollarea_viewport")) {
            area.translate(host->pos());
            host = host->parentWidget();
        }
        if (!m_ring || m_ring->parentWidget() != host) {
            delete m_ring;
            m_ring = new FocusRing(host);
        }
        m_ring->radius = *radius;
        m_ring->setGeometry(area);
        m_ring->raise();
        m_ring->show();
        m_ring->update();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::FocusIn: {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (!widget || !widget->isWidgetType())
                break;
            // Only a key makes the keyboard mode: Qt also hands out the first
            // focus of a window with a Tab reason.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason == Qt::ShortcutFocusReason)
                m_keyboard = true;
            else if (reason == Qt::MouseFocusReason)
                m_keyboard = false;
            track(widget);
            break;
        }
        case QEvent::FocusOut:
            if (watched == m_target)
                refreshLater();
            break;
        case QEvent::KeyPress: {
            // Arrow keys move the focus inside button groups without a Tab reason.
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Left || key == Qt::Key_Right ||
                key == Qt::Key_Up || key == Qt::Key_Down) {
                m_keyboard = true;
                refreshLater();
            }
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (m_keyboard) {
                m_keyboard = false;
                refreshLater();
            }
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
        case QEvent::EnabledChange:
            if (watched == m_target)
                refreshLater();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void track(QWidget *widget) {
        m_target = widget;
        refreshLater();
    }
    // After the event: geometry and focus have settled by then.
    void refreshLater() {
        if (m_pending)
            return;
        m_pending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_pending = false;
                refresh();
            },
            Qt::QueuedConnection);
    }

    QPointer<QWidget> m_target;
    QPointer<FocusRing> m_ring;
    bool m_keyboard = false;
    bool m_pending = false;
};

FocusVisualManager *manager() {
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return nullptr;
    static QPointer<FocusVisualManager> instance;
    if (!instance || instance->parent() != app)
        instance = new FocusVisualManager(app);
    return instance;
}

} // namespace

void setFocusVisual(QWidget *widget, qreal radius, const QMargins &inset) {
    if (!widget)
        return;
    widget->setProperty(kRadiusProperty, radius);
    widget->setProperty(kInsetProperty,
                        QVariantList{inset.left(), inset.top(), inset.right(), inset.bottom()});
    if (FocusVisualManager *m = manager())
        m->refresh();
}

QWidget *currentFocusVisual() {
    FocusVisualManager *m = manager();
    return m ? m->ring() : nullptr;
}

} // namespace molvi::kit

// Every application of the kit gets the visual as soon as it exists.
static void startFocusVisual() {
    molvi::kit::currentFocusVisual();
}
Q_COREAPP_STARTUP_FUNCTION(startFocusVisual)

/*
 * Covers the parent's window with a smoke layer and runs a centred surface through opening,
 * waiting and fading out. Showing leads through showEvent to startOpening, which animates a
 * snapshot of the surface; finishOpening swaps the real widget in. done() records the result,
 * starts the fade-out, ends the local loop of exec() and emits the signals, while the hiding
 * itself waits for the exit animation. m_opening and m_fadingOut tell paintEvent which phase to
 * draw, and both phases share m_snapshot, so one must be ended before the other begins.
 */
#include "kit/mask_dialog.h"

#include "kit/accessibility_p.h"
#include "kit/colors.h"
#include "kit/composite_p.h"
#include "kit/style.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QVariantAnimation>

namespace molvi::kit {

namespace {
constexpr int kOpenMs = 250;
constexpr qreal kStartScale = 1.05;
} // namespace

MaskDialogBase::MaskDialogBase(QWidget *parent)
    : QWidget(parent ? parent->window() : nullptr) {
    detail::useAccessibility();
    // The base was given the parent's top-level window, so this is the window to cover, not the
    // widget passed in.
    m_window = parentWidget();
    if (!m_window) {
        // Without a window to cover the dialog stands on its own.
        setWindowFlags(Qt::Dialog);
    }
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);

    widget = new QFrame(this);
    widget->setObjectName(QStringLiteral("dialogSurface"));
    setThemedStyleSheet(widget, QStringLiteral("#dialogSurface { background-color: {{WindowBackground}};"
                                               " border: 1px solid {{DialogBorder}}; border-radius: 8px; }"));

    // Reports the window's resizes, so the smoke layer keeps covering it; see eventFilter.
    if (m_window)
        m_window->installEventFilter(this);

    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(kOpenMs);
    m_animation->setEasingCurve(detail::fluentEase());
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toReal();
        update();
    });
    connect(m_animation, &QVariantAnimation::finished, this, &MaskDialogBase::finishOpening);

    m_exit = new QVariantAnimation(this);
    m_exit->setDuration(detail::kFastMs);
    m_exit->setEasingCurve(detail::fluentEase());
    m_exit->setStartValue(1.0);
    m_exit->setEndValue(0.0);
    connect(m_exit, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_exitOpacity = v.toReal();
        update();
    });
    // Only a fade-out that runs to its end gets here: stopping m_exit midway does not emit
    // finished, which lets setVisible cancel the hide.
    connect(m_exit, &QVariantAnimation::finished, this, [this] {
        m_fadingOut = false;
        m_snapshot = QPixmap();
        qApp->removeEventFilter(this);
        QWidget::setVisible(false);
        restoreFocus();
    });
    // paintEvent looks the smoke colour up each time, so a repaint is enough to follow a theme
    // change.
    registerThemed(this, [](QWidget *w) { w->update(); });
}

MaskDialogBase::~MaskDialogBase() {
    if (m_loop)
        m_loop->quit();
    // Deleted before its fade-out ended (the common exec, then delete): the
    // keyboard still goes back to where it was.
    QWidget *focused = QApplication::focusWidget();
    // With no focus, or focus in the dialog, the opener gets it back; a focus that has already
    // moved elsewhere is left alone.
    if (!focused || focused == this || isAncestorOf(focused))
        restoreFocus();
}

bool MaskDialogBase::exec() {
    m_result = false;
    show();
    QEventLoop loop;
    m_loop = &loop;
    // The dialog may be destroyed while it waits (its window closing under it).
    const QPointer<MaskDialogBase> self(this);
    loop.exec(QEventLoop::DialogExec);
    // m_result belongs to the dialog, so it is read only if the dialog outlived the loop; a
    // destroyed one counts as rejected.
    return self ? m_result : false;
}

// Ends the dialog once. m_closing turns away a nested call from a slot of the signals below, and
// m_fadingOut a second call during the fade, so the first result stands. A dialog that is not
// visible skips the fade but still emits its signals.
void MaskDialogBase::done(bool accepted) {
    if (m_closing || m_fadingOut)
        return;
    m_closing = true;
    m_result = accepted;
    m_animation->stop();
    // Stopping the animation midway emits no finished signal, so the opening phase has to be ended
    // by hand before startClosing takes its own snapshot.
    finishOpening();
    startClosing();
    // quit() only marks the loop to end; when this runs inside that loop, the signals below are
    // delivered before exec() returns.
    if (m_loop)
        m_loop->quit();
    Q_EMIT finished(accepted);
    if (accepted)
        Q_EMIT this->accepted();
    else
        Q_EMIT rejected();
    m_closing = false;
}

// Sizes and centres the surface, leaving 24 px at each side where its minimum width allows. With a
// hint of 500 and a minimum of 300, a window 400 wide gives max(352, 300) = 352. The height
// follows the final width when the layout wraps, and is bounded by the surface's own limits, not
// by the window.
void MaskDialogBase::fitToWindow() {
    QSize room = m_window ? m_window->size() : QSize(600, 800);
    QSize hint = widget->sizeHint().expandedTo(widget->minimumSize()).boundedTo(widget->maximumSize());
    const int width = qMin(hint.width(), qMax(room.width() - 48, widget->minimumWidth()));
    int height = hint.height();
    if (widget->layout() && widget->layout()->hasHeightForWidth())
        height = widget->layout()->totalHeightForWidth(width);
    height = qBound(widget->minimumHeight(), height, widget->maximumHeight());
    if (m_window) {
        setGeometry(m_window->rect());
    } else {
        // Without a window the dialog takes its size from the surface: a width of 500 makes it 548
        // wide.
        room = QSize(width + 48, height + 48);
        resize(room);
    }
    widget->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

void MaskDialogBase::restoreFocus() {
    // Keyboard users continue where they opened the dialog.
    QPointer<QWidget> opener = m_opener;
    // Cleared before use, so a later call on another closing path finds nothing to restore.
    m_opener = nullptr;
    if (opener && opener->isVisible() && opener->isEnabled())
        opener->setFocus(Qt::OtherFocusReason);
}

void MaskDialogBase::takeFocus() {
    if (!isVisible())
        return;
    // This is the child that last had the focus within the dialog, so the user returns to the same
    // field; the dialog itself takes the keys if there is none.
    QWidget *inside = focusWidget();
    if (inside && isAncestorOf(inside))
        inside->setFocus();
    else
        setFocus();
}

void MaskDialogBase::setVisible(bool visible) {
    // The opener must be noted before showing, because startOpening moves the focus. During a
    // fade-out the dialog is still visible, so the opener noted first is kept.
    if (visible && !isVisible()) {
        QWidget *focused = QApplication::focusWidget();
        if (focused && focused != this && !isAncestorOf(focused))
            m_opener = focused;
    }
    if (m_window) {
        // The filter sits on the application because focus can land on any widget of the window.
        // Installing it again does not add a second one.
        if (visible)
            qApp->installEventFilter(this);
        else
            qApp->removeEventFilter(this);
    }
    if (m_fadingOut) {
        // Shown again (or hidden at once) while it fades out.
        m_exit->stop();
        m_fadingOut = false;
        m_snapshot = QPixmap();
        // The dialog never became hidden, so no show event would come; the opening is started
        // directly. A hide falls through and takes effect at once.
        if (visible) {
            startOpening();
            return;
        }
    }
    QWidget::setVisible(visible);
    if (!visible)
        restoreFocus();
}

void MaskDialogBase::startClosing() {
    if (!isVisible())
        return;
    // Fade the surface and the smoke out together, then hide.
    m_snapshot = widget->grab();
    // From here the surface exists only as the snapshot, which paintEvent can fade as a whole.
    widget->hide();
    m_fadingOut = true;
    m_exitOpacity = 1;
    m_exit->start();
}

void MaskDialogBase::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    startOpening();
}

void MaskDialogBase::startOpening() {
    // The size must be settled first, as the snapshot below is taken at the surface's current
    // size.
    fitToWindow();
    raise();
    setFocus();
    // Open with a small zoom-out and fade: paint a snapshot of the surface
    // until the motion ends, then show the real one.
    widget->show();
    m_snapshot = widget->grab();
    widget->hide();
    m_opening = true;
    m_progress = 0;
    // start() does nothing on a running animation, so it is stopped first to begin again from
    // zero.
    m_animation->stop();
    m_animation->start();
}

void MaskDialogBase::finishOpening() {
    if (!m_opening)
        return;
    m_opening = false;
    m_progress = 1;
    m_snapshot = QPixmap();
    widget->show();
    update();
}

void MaskDialogBase::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    if (m_fadingOut) {
        painter.setOpacity(m_exitOpacity);
        if (m_window)
            painter.fillRect(rect(), color(ColorRole::SmokeOverlay));
        painter.drawPixmap(widget->geometry(), m_snapshot);
        return;
    }
    // The fade has its own, separate length, so it is taken from elapsed time and capped at 1, not
    // from the eased progress.
    const qreal fade = qMin(1.0, m_animation->currentTime() / qreal(detail::kFadeMs));
    if (m_window) {
        painter.setOpacity(m_opening ? fade : 1.0);
        painter.fillRect(rect(), color(ColorRole::SmokeOverlay));
    }
    if (!m_opening || m_snapshot.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(fade);
    // Runs from 1.05 down to 1. At progress 0.5 it is 1.025, so a surface 400 px wide is drawn 410
    // px wide around the same centre.
    const qreal scale = kStartScale + (1 - kStartScale) * m_progress;
    const QRectF target(widget->geometry());
    const QPointF centre = target.center();
    QRectF scaled(0, 0, target.width() * scale, target.height() * scale);
    scaled.moveCenter(centre);
    painter.drawPixmap(scaled, m_snapshot, QRectF(m_snapshot.rect()));
}

bool MaskDialogBase::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_window && event->type() == QEvent::Resize && isVisible())
        fitToWindow();
    // While open, focus stays inside the dialog: the window behind it is
    // covered and must not take keys either.
    if (event->type() == QEvent::FocusIn && m_window && isVisible() && !m_fadingOut) {
        auto *target = qobject_cast<QWidget *>(watched);
        // Widgets in other top-level windows, such as a menu opened from the dialog, may keep the
        // focus. The call is queued so that the current focus change finishes before the focus
        // moves again.
        if (target && target != this && !isAncestorOf(target) && target->window() == window())
            QMetaObject::invokeMethod(
                this, [this] { takeFocus(); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void MaskDialogBase::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace molvi::kit

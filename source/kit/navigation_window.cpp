/*
 * Joins a side pane and a stack of pages, keeping the selected item, the shown page, the back
 * history and the pane's shape in step. Clicks on items, the return button and direct calls go
 * through switchTo, which changes the stack; the stack's currentChanged signal then records the
 * page left and selects the item matching the new page's object name. The window's width picks the
 * pane mode. The pane itself is placed by hand over a spacer in the layout, so its width changes
 * must reach placePane. Backdrop and frame fitting depend on the native window, so both also run
 * from queued calls.
 */
#include "kit/navigation_window.h"

#include "kit/accessibility_p.h"
#include "kit/colors.h"
#include "kit/composite_p.h"
#include "kit/style.h"
#include "kit/theme.h"
#include "molviToolLib/error.h"
#include "molviToolLib/log.h"
#include "platform/platform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScreen>
#include <QVariantAnimation>

namespace molvi::kit {

namespace {

constexpr int kContentRadius = 8;
constexpr int kSlide = 40;
constexpr int kPageMs = 300;
// The frame is watched from the window's first show until it has been fitted once.
constexpr char kFrameWatchProperty[] = "molviFrameWatch";
// The state lives in a dynamic property; an unset property reads as 0, so a new window counts as
// unseen without any setup. It only moves forward: unseen, watched, fitted.
constexpr int kFrameUnseen = 0, kFrameWatched = 1, kFrameFitted = 2;

// The page area's outline: rounded at the top left only.
QPainterPath contentPath(const QRectF &rect) {
    QPainterPath path;
    const qreal r = kContentRadius;
    path.moveTo(rect.left(), rect.bottom());
    path.lineTo(rect.left(), rect.top() + r);
    // The arc's box is twice the radius wide. For a rectangle at (0, 0) it runs from (0, 8), at
    // 180 degrees, clockwise to (8, 0), where the top edge begins.
    path.arcTo(QRectF(rect.left(), rect.top(), 2 * r, 2 * r), 180, -90);
    path.lineTo(rect.right(), rect.top());
    path.lineTo(rect.right(), rect.bottom());
    path.closeSubpath();
    return path;
}

// Covers the incoming page with the page-area colour and thins out, so the page
// fades in without a graphics effect (pages may carry effects of their own).
class PageVeil : public QWidget {
public:
    explicit PageVeil(QWidget *parent)
        : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    void setOpacity(qreal opacity) {
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(m_opacity);
        painter.setPen(Qt::NoPen);
        painter.setBrush(detail::over(color(ColorRole::WindowBackground), color(ColorRole::ContentLayer)));
        // The inset of 1 px at the top and left keeps the veil off the edge stroke, which the
        // window paints beneath the stack.
        painter.drawPath(contentPath(QRectF(rect()).adjusted(1, 1, 0, 0)));
    }

private:
    qreal m_opacity = 0;
};

// The soft shadow the pane casts on the page while it lies open over it.
class PaneShadow : public QWidget {
public:
    static constexpr int kWidth = 16;
    explicit PaneShadow(QWidget *parent)
        : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        // placePane finds the shadow by this name, as the window keeps no pointer to it; the two
        // strings must stay equal.
        setObjectName(QStringLiteral("paneShadow"));
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        QLinearGradient fade(0, 0, width(), 0);
        // With 90 in the dark theme the alpha falls to 30 at about a third of the width and then
        // to 0; with 40 in the light theme it passes 13.
        const int strength = isDarkTheme() ? 90 : 40;
        fade.setColorAt(0, QColor(0, 0, 0, strength));
        fade.setColorAt(0.35, QColor(0, 0, 0, strength / 3));
        fade.setColorAt(1, QColor(0, 0, 0, 0));
        painter.fillRect(rect(), fade);
    }
};

} // namespace

// --- PageStack ---

PageStack::PageStack(QWidget *parent)
    : QStackedWidget(parent) {
    // The window paints the page area itself; the stack stays see-through so that this surface
    // shows behind the pages.
    setAttribute(Qt::WA_TranslucentBackground);
    setFrameShape(QFrame::NoFrame);
    // The veil is a plain child and is not added with addWidget, so count() and indexOf() see
    // pages only.
    m_veil = new PageVeil(this);
}

bool PageStack::isAnimating() const {
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

void PageStack::switchTo(QWidget *page, bool animate) {
    if (!page || indexOf(page) < 0)
        return;
    // This must come before setCurrentWidget: finishAnimation puts a sliding page back in place
    // only while that page is still the current one.
    finishAnimation();
    if (page == currentWidget())
        return;
    // currentChanged is emitted inside this call, so the window has updated its history and
    // selection before the slide is set up.
    setCurrentWidget(page);
    if (!animate || !isVisible())
        return;

    auto *veil = static_cast<PageVeil *>(m_veil);
    veil->setGeometry(rect());
    veil->setOpacity(1);
    veil->raise();
    veil->show();

    // A page that has not been laid out in the stack yet may still have another size; the slide
    // then ends at the contents rectangle instead of the page's own position.
    const QRect home = page->geometry().isValid() && page->geometry().size() == contentsRect().size()
                           ? page->geometry()
                           : contentsRect();
    m_animated = page;
    m_animation = new QParallelAnimationGroup(this);
    // Both animations have the group as parent, so deleting the group frees them too.
    auto *slide = new QPropertyAnimation(page, "pos", m_animation);
    slide->setDuration(kPageMs);
    slide->setEasingCurve(detail::fluentEase());
    slide->setStartValue(home.topLeft() + QPoint(0, kSlide));
    slide->setEndValue(home.topLeft());
    auto *fade = new QVariantAnimation(m_animation);
    fade->setDuration(detail::kFastMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QVariantAnimation::valueChanged, veil,
            [veil](const QVariant &v) { veil->setOpacity(v.toReal()); });
    m_animation->addAnimation(slide);
    m_animation->addAnimation(fade);
    connect(m_animation, &QAbstractAnimation::finished, this, &PageStack::finishAnimation);
    page->move(home.topLeft() + QPoint(0, kSlide));
    m_animation->start();
}

void PageStack::finishAnimation() {
    if (m_animation) {
        // The member is cleared before stop(), so a nested call finds no animation to end. The
        // group is deleted later because this method is also the slot of its own finished signal.
        QParallelAnimationGroup *animation = m_animation;
        m_animation = nullptr;
        animation->stop();
        animation->deleteLater();
    }
    m_veil->hide();
    // A slide cut short would leave the page up to 40 px too low, so its final geometry is set
    // here. The guarded pointer is null if the page was deleted meanwhile.
    if (m_animated && m_animated == currentWidget())
        m_animated->setGeometry(contentsRect());
    m_animated = nullptr;
}

// --- NavigationWindow ---

NavigationWindow::NavigationWindow(QWidget *parent)
    : QWidget(parent) {
    detail::useAccessibility();
    navigationInterface = new NavigationPanel(this);
    stackedWidget = new PageStack(this);

    hBoxLayout = new QHBoxLayout(this);
    hBoxLayout->setContentsMargins(0, 0, 0, 0);
    hBoxLayout->setSpacing(0);
    // The pane is placed by hand over a spacer of its width, so that in a
    // narrow window it can open over the page instead of pushing it aside.
    m_paneSpace = new QWidget(this);
    m_paneSpace->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_paneSpace->setFixedWidth(navigationInterface->width());
    hBoxLayout->addWidget(m_paneSpace);
    hBoxLayout->addWidget(stackedWidget, 1);
    // The pane's resize events arrive in eventFilter, which moves the spacer and the shadow along
    // while the width is animated.
    navigationInterface->installEventFilter(this);
    new PaneShadow(this);
    // The pane was created before the stack and would otherwise lie beneath it when it opens over
    // the page.
    navigationInterface->raise();
    connect(navigationInterface->menuButton, &QAbstractButton::clicked, this,
            &NavigationWindow::onMenuClicked);

    connect(navigationInterface, &NavigationPanel::itemClicked, this, &NavigationWindow::onItemClicked);
    connect(navigationInterface, &NavigationPanel::returnClicked, this, &NavigationWindow::onReturnClicked);
    connect(stackedWidget, &QStackedWidget::currentChanged, this, &NavigationWindow::onCurrentChanged);

    // The backdrop's tint follows the theme.
    registerThemed(this, [](QWidget *widget) {
        auto *window = static_cast<NavigationWindow *>(widget);
        if (window->m_micaActive)
            window->applyBackdrop();
        widget->update();
    });
}

NavigationItem *NavigationWindow::addPage(QWidget *page, const QIcon &icon, const QString &region) {
    const std::optional<NavigationRegion> where = navigationRegionFromName(region);
    if (!where)
        throw Error(QStringLiteral("导航区域%1不存在，只能是top、scroll或bottom！").arg(region));
    return addPage(page, icon, *where);
}

NavigationItem *NavigationWindow::addPage(QWidget *page, const QIcon &icon, NavigationRegion region) {
    if (!page)
        throw Error(QStringLiteral("导航页面为空，无法添加！"));
    // The object name is both the key and the visible text. pageOf compares the page's name at the
    // time of the click, so renaming a page after this cuts it off from its item.
    const QString key = page->objectName();
    // The item comes first: it refuses an empty or taken key before the stack changes.
    NavigationItem *entry = navigationInterface->addItem(key, icon, key, region);
    // Read before the page is added. An empty stack makes its first page current by itself, so
    // onCurrentChanged already runs inside addWidget; the switchTo below then only sets the
    // selection without animation.
    const bool first = stackedWidget->count() == 0;
    stackedWidget->addWidget(page);
    if (first)
        switchTo(page, false);
    return entry;
}

void NavigationWindow::addSeparator(const QString &region) {
    const std::optional<NavigationRegion> where = navigationRegionFromName(region);
    if (!where)
        throw Error(QStringLiteral("导航区域%1不存在，只能是top、scroll或bottom！").arg(region));
    addSeparator(*where);
}

void NavigationWindow::addSeparator(NavigationRegion region) {
    navigationInterface->addSeparator(region);
}

bool NavigationWindow::removeItem(const QString &routeKey) {
    // The page can still come back through switchTo or the history; its key is then unknown to the
    // pane, which clears the selection.
    return navigationInterface->removeItem(routeKey);
}

void NavigationWindow::switchTo(QWidget *page, bool animate) {
    if (!page || stackedWidget->indexOf(page) < 0)
        return;
    // Hands the choice to onCurrentChanged, which runs inside the stack's switch. It returns to
    // true afterwards for changes made on the stack directly.
    m_animateSwitch = animate;
    stackedWidget->switchTo(page, animate);
    // Needed when the page is already current: the stack then emits no signal, yet the selection
    // may differ.
    navigationInterface->setCurrentItem(page->objectName(), animate);
    m_animateSwitch = true;
}

QWidget *NavigationWindow::currentPage() const {
    return stackedWidget->currentWidget();
}

void NavigationWindow::setMicaEffectEnabled(bool enabled) {
    m_mica = enabled;
    applyBackdrop();
}

void NavigationWindow::applyBackdrop() {
    // Only Windows 11 draws Mica; elsewhere the window keeps its plain
    // background, which is the Mica fallback colour.
    const bool wanted = m_mica && isWindow();
    // A backdrop that is active but no longer wanted passes this test, so that it gets switched
    // off below.
    if (!wanted && !m_micaActive)
        return;
    // Asking for winId() would create the native window before the window is
    // laid out and placed; the backdrop follows once it exists.
    if (!testAttribute(Qt::WA_WState_Created))
        return;
    const platform::Status status =
        platform::setWindowBackdrop(static_cast<std::uintptr_t>(winId()), wanted, isDarkTheme());
    const bool active = wanted && status.ok;
    // Logged once per window, since this method runs again for each new native window.
    if (wanted && !status.ok && !m_micaReported) {
        m_micaReported = true;
        log.debug(QStringLiteral("云母效果不可用，窗口使用普通背景。错误信息：%1")
                      .arg(QString::fromStdString(status.error)));
    }
    if (active != m_micaActive) {
        m_micaActive = active;
        // Goes together with paintEvent, which leaves out the background fill while the backdrop
        // is active.
        setAttribute(Qt::WA_TranslucentBackground, active);
    }
    update();
}

bool NavigationWindow::event(QEvent *event) {
    // A new native handle needs the backdrop set again. The call is queued so that it runs from
    // the event loop, not in the middle of the handle's change.
    if (event->type() == QEvent::WinIdChange)
        QMetaObject::invokeMethod(
            this, [this] { applyBackdrop(); }, Qt::QueuedConnection);
    const bool handled = QWidget::event(event);
    // The window manager's frame is known once it has framed the window
    // after its first show; later moves and resizes are left alone.
    const int watch = property(kFrameWatchProperty).toInt();
    if (event->type() == QEvent::Show && isWindow() && watch == kFrameUnseen) {
        setProperty(kFrameWatchProperty, kFrameWatched);
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Equal rectangles mean that no frame is known yet; the window then stays watched,
                // and the first move or resize that shows a frame does the fitting.
                if (frameGeometry() != geometry())
                    fitFrameOnScreen();
            },
            Qt::QueuedConnection);
    } else if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && watch == kFrameWatched &&
               frameGeometry() != geometry()) {
        fitFrameOnScreen();
    }
    return handled;
}

void NavigationWindow::fitFrameOnScreen() {
    // Once: what the user does with the window afterwards is theirs.
    if (property(kFrameWatchProperty).toInt() != kFrameWatched)
        return;
    // Set before the resize and move below, whose own events come back through event() and would
    // otherwise start the fitting again.
    setProperty(kFrameWatchProperty, kFrameFitted);
    const QScreen *where = screen();
    if (!where)
        return;
    const QRect room = where->availableGeometry();
    const QRect frame = frameGeometry();
    if (room.contains(frame))
        return;
    // A window sized to the screen's room loses its bottom under the title
    // bar: the frame, not the client area, must fit.
    const QSize border = frame.size() - size();
    // With a room of 1366 × 728 and a border of 16 × 39, the client area may be at most 1350 ×
    // 689. The lower bound of 1 × 1 keeps the size positive if the border exceeds the room.
    const QSize most = (room.size() - border).expandedTo(QSize(1, 1));
    // The minimum has to shrink first, or resize() would be held at the old minimum.
    setMinimumSize(minimumSize().boundedTo(most));
    resize(size().boundedTo(most));
    const QSize outer = size() + border;
    // move() places the frame, so the limits use the outer size. QRect::right() is left + width -
    // 1, hence the + 1: a frame 1000 wide in a room from 0 to 1366 gets x = 366 at most.
    move(qBound(room.left(), frame.left(), room.right() + 1 - outer.width()),
         qBound(room.top(), frame.top(), room.bottom() + 1 - outer.height()));
}

void NavigationWindow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_micaActive)
        painter.fillRect(rect(), color(ColorRole::WindowBackground));
    // The half pixel centres the 1 px stroke on a pixel row and column, which keeps it sharp.
    const QRectF area = QRectF(stackedWidget->geometry()).adjusted(0.5, 0.5, 1, 1);
    const QPainterPath path = contentPath(area);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color(ColorRole::ContentLayer));
    painter.drawPath(path);
    // The stroke follows the top and the left edge only.
    QPainterPath edge;
    const qreal r = kContentRadius;
    // The stroke starts and ends beyond the page area, so its ends do not show inside it.
    edge.moveTo(area.left(), area.bottom() + 1);
    edge.lineTo(area.left(), area.top() + r);
    edge.arcTo(QRectF(area.left(), area.top(), 2 * r, 2 * r), 180, -90);
    edge.lineTo(area.right() + 1, area.top());
    painter.setPen(QPen(color(ColorRole::CardStroke), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(edge);
}

QWidget *NavigationWindow::pageOf(const QString &routeKey) const {
    for (int i = 0; i < stackedWidget->count(); ++i) {
        QWidget *page = stackedWidget->widget(i);
        if (page->objectName() == routeKey)
            return page;
    }
    return nullptr;
}

void NavigationWindow::onItemClicked(const QString &routeKey) {
    // An item added to the pane directly may have no page; the click then changes no page but
    // still closes an open overlay.
    if (QWidget *page = pageOf(routeKey))
        switchTo(page);
    // A pane opened over the page closes once it has done its job.
    if (navigationInterface->isOverlay())
        navigationInterface->setExpanded(false);
}

void NavigationWindow::onMenuClicked() {
    // The pane has already toggled itself.
    const bool open = navigationInterface->isExpanded();
    if (m_paneMode == PaneMode::Expanded) {
        // Kept for updatePaneMode, so that a pane closed by the user stays closed when the window
        // becomes narrow and then wide again.
        m_userCollapsed = !open;
        return;
    }
    navigationInterface->setOverlay(open);
    // The minimal pane shows only the top region's buttons, so it is switched off while the pane
    // lies open.
    navigationInterface->setMinimal(m_paneMode == PaneMode::Minimal && !open);
    // A press anywhere else closes the open pane, as a flyout.
    if (open)
        qApp->installEventFilter(this);
    placePane();
}

void NavigationWindow::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The mode comes first because placePane reads the overlay state and width it sets.
    updatePaneMode();
    placePane();
}

void NavigationWindow::updatePaneMode() {
    // A width of 1008 gives Expanded, 1007 and 641 give Compact, and 640 gives Minimal.
    const PaneMode mode = width() >= kExpandedMinWidth  ? PaneMode::Expanded
                          : width() >= kCompactMinWidth ? PaneMode::Compact
                                                        : PaneMode::Minimal;
    // Resizing within one mode leaves an opened overlay alone; crossing a limit resets it.
    if (mode == m_paneMode)
        return;
    m_paneMode = mode;
    NavigationPanel *pane = navigationInterface;
    pane->setOverlay(false);
    pane->setMinimal(mode == PaneMode::Minimal);
    pane->setExpanded(mode == PaneMode::Expanded && !m_userCollapsed, isVisible());
}

void NavigationWindow::placePane() {
    NavigationPanel *pane = navigationInterface;
    // Open over the page, the pane keeps the icon column's place only.
    const int room = pane->isOverlay() ? NavigationPanel::kCompactWidth : pane->width();
    if (m_paneSpace->width() != room)
        m_paneSpace->setFixedWidth(room);
    // A changed size sends the pane a resize event, which leads back here through eventFilter. The
    // nested call sets the same geometry, so it goes no further.
    pane->setGeometry(0, 0, pane->width(), height());
    // Open over the page, the pane casts a shadow on it.
    const bool over = pane->isOverlay() && pane->width() > NavigationPanel::kCompactWidth;
    if (auto *shadow = findChild<QWidget *>(QStringLiteral("paneShadow"), Qt::FindDirectChildrenOnly)) {
        shadow->setGeometry(pane->width(), 0, PaneShadow::kWidth, height());
        shadow->setVisible(over);
        if (over)
            shadow->raise();
    }
    // Last, so that the pane ends up above both the page and the shadow.
    pane->raise();
}

bool NavigationWindow::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        auto *target = static_cast<QWidget *>(watched);
        // If the overlay was closed some other way, the application-wide filter is still
        // installed; the next press removes it. The filter on the pane itself stays.
        if (!navigationInterface->isOverlay() || !navigationInterface->isExpanded()) {
            qApp->removeEventFilter(this);
        } else if (target->window() == this && target != navigationInterface &&
                   !navigationInterface->isAncestorOf(target)) {
            // The press is not swallowed, so the widget under it reacts as well. Presses inside
            // the pane, the menu button included, and in other windows do not get here.
            qApp->removeEventFilter(this);
            navigationInterface->setExpanded(false);
        }
    }
    // The pane's width glides while it opens or closes; its place follows.
    if (watched == navigationInterface && event->type() == QEvent::Resize) {
        // The overlay state lasts until the closing pane has reached 48 px, and ends before
        // placePane reads it. Dropping it earlier would make the spacer follow the shrinking width
        // and shift the page.
        if (!navigationInterface->isExpanded() &&
            navigationInterface->width() == NavigationPanel::kCompactWidth &&
            navigationInterface->isOverlay()) {
            navigationInterface->setOverlay(false);
            navigationInterface->setMinimal(m_paneMode == PaneMode::Minimal);
        }
        placePane();
    }
    return QWidget::eventFilter(watched, event);
}

void NavigationWindow::onReturnClicked() {
    while (!m_history.isEmpty()) {
        // Entries whose page was deleted or taken out of the stack are dropped on the way. With A
        // and a deleted B in the history, one click discards B, shows A and leaves the history
        // empty.
        QPointer<QWidget> page = m_history.takeLast();
        if (page && stackedWidget->indexOf(page) >= 0) {
            // Keeps onCurrentChanged from recording the page being left; otherwise repeated
            // returns would swing between two pages.
            m_returning = true;
            switchTo(page);
            m_returning = false;
            break;
        }
    }
    // If no entry could be shown, no page change came to update the button, so it is done here
    // too.
    navigationInterface->returnButton->setEnabled(!m_history.isEmpty());
}

void NavigationWindow::onCurrentChanged(int) {
    QWidget *page = stackedWidget->currentWidget();
    // Going from A to B to C leaves A and B in the history. A return then shows B and leaves only
    // A. The first page has no predecessor and adds nothing.
    if (!m_returning && m_previous && m_previous != page)
        m_history.append(m_previous);
    m_previous = page;
    navigationInterface->returnButton->setEnabled(!m_history.isEmpty());
    // An emptied stack passes an empty key, which no item can have, so the selection is cleared.
    navigationInterface->setCurrentItem(page ? page->objectName() : QString(), m_animateSwitch);
}

} // namespace molvi::kit

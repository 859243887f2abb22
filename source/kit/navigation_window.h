#pragma once

#include "kit/export.h"

#include "kit/navigation.h"

#include <QList>
#include <QPointer>
#include <QStackedWidget>
#include <QWidget>

class QHBoxLayout;
class QParallelAnimationGroup;

namespace molvi::kit {

// The page area of a navigation window: a stack whose page change slides the
// new page up by about 40 px while it fades in.
class MOLVI_KIT_EXPORT PageStack : public QStackedWidget {
    Q_OBJECT
public:
    explicit PageStack(QWidget *parent = nullptr);

    // Makes `page` current; with `animate` it slides in.
    void switchTo(QWidget *page, bool animate = true);
    bool isAnimating() const;

private:
    void finishAnimation();

    QParallelAnimationGroup *m_animation = nullptr;
    QPointer<QWidget> m_animated;
    QWidget *m_veil = nullptr; // covers the incoming page while it fades in
};

// A top-level window with the side navigation pane on the left and the page
// area on the right. Pages are keyed by their object names.
class MOLVI_KIT_EXPORT NavigationWindow : public QWidget {
    Q_OBJECT
public:
    explicit NavigationWindow(QWidget *parent = nullptr);

    // Adds `page` to the page area and an item (icon, object name as text) at the
    // end of `region` ("top", "scroll" or "bottom", any case). Throws
    // molvi::Error for any other region, an empty or taken object name; then
    // nothing is added. The first page added becomes the current page.
    NavigationItem *addPage(QWidget *page, const QIcon &icon, const QString &region);
    NavigationItem *addPage(QWidget *page, const QIcon &icon, NavigationRegion region);
    // A divider at the end of `region`; throws molvi::Error for an unknown region.
    void addSeparator(const QString &region);
    void addSeparator(NavigationRegion region);
    // Removes the navigation item of the page keyed `routeKey`; the page stays
    // in the page area. False when no item has the key.
    bool removeItem(const QString &routeKey);

    // Shows the page and selects its item.
    void switchTo(QWidget *page, bool animate = true);
    QWidget *currentPage() const;

    // Windows 11 Mica behind the window; no effect where the system has none.
    void setMicaEffectEnabled(bool enabled);
    bool isMicaEffectEnabled() const { return m_mica; }
    // Whether the system draws the backdrop now (false where it cannot).
    bool isMicaEffectActive() const { return m_micaActive; }

    // How the pane shows, from the window's width as Windows navigation does:
    // open from 1008 px, the icon column from 641 px, the menu button alone
    // below. In the two narrow modes the menu opens the pane over the page.
    enum class PaneMode { Expanded, Compact, Minimal };
    static constexpr int kExpandedMinWidth = 1008;
    static constexpr int kCompactMinWidth = 641;
    PaneMode paneMode() const { return m_paneMode; }

    NavigationPanel *navigationInterface = nullptr;
    PageStack *stackedWidget = nullptr;
    QHBoxLayout *hBoxLayout = nullptr;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updatePaneMode();
    void onMenuClicked();
    void placePane();

    void onItemClicked(const QString &routeKey);
    void onReturnClicked();
    void onCurrentChanged(int index);
    QWidget *pageOf(const QString &routeKey) const;
    void applyBackdrop();
    // Keeps the framed window inside the screen's available area.
    void fitFrameOnScreen();

    bool m_mica = false;
    bool m_micaActive = false;
    bool m_micaReported = false;
    QList<QPointer<QWidget>> m_history; // pages to go back to
    QPointer<QWidget> m_previous;
    bool m_returning = false;
    bool m_animateSwitch = true;
    QWidget *m_paneSpace = nullptr; // holds the pane's place in the layout
    PaneMode m_paneMode = PaneMode::Expanded;
    bool m_userCollapsed = false; // closed by the user in a wide window
};

} // namespace molvi::kit

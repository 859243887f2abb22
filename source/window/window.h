#pragma once

#include "host/export.h"

#include "addon/addonBase.h"
#include "kit/info_bar.h"
#include "kit/navigation_window.h"
#include "molviToolLib/json.h"
#include "molviWidgetLib/page.h"

#include <QMap>
#include <QMetaType>
#include <QPointer>
#include <QString>

class QTimer;

namespace molvi {

class AddonHost;
class MainPage;
class DownloadPage;
class SettingPage;
class AboutPage;
class Tray;

// The program's one top-level window: the navigation window with the four
// built-in pages, the add-on pages in the scrolling region, the wake-up timer
// and the add-on host. Closing it never closes it: it hides or ends the
// program, as "hideWhenClose" says. Lives until the process ends.
class MOLVI_HOST_EXPORT Window : public kit::NavigationWindow {
    Q_OBJECT
public:
    explicit Window(QWidget *parent = nullptr);

    // The tray icon; shown or hidden by the settings page.
    Tray *tray = nullptr;
    MainPage *mainPage = nullptr;
    DownloadPage *downloadPage = nullptr;
    SettingPage *settingPage = nullptr;
    AboutPage *aboutPage = nullptr;
    QTimer *timer = nullptr;
    // The notification bar shown last; earlier ones stay until they close.
    QPointer<kit::InfoBar> infoBar;

    // The add-on host: one record per add-on id (state, failure, module).
    AddonHost *const addonHost;
    // Add-ons loaded in this run and not removed since, by id (the host's). A
    // module stays loaded after removal; its page entry reads empty once the
    // page is gone.
    const QMap<QString, AddonInterface *> &ADDON_OBJECT;
    const QMap<QString, QPointer<BasicPage>> &ADDON_MAINPAGE;

    // Adds the page (its icon, its object name as the text) at the end of the
    // region "top", "scroll" or "bottom", matched regardless of case. Throws
    // molvi::Error for any other region; nothing is added then.
    kit::NavigationItem *addPage(BasicPage *page, const QString &pos);
    // A separator at the end of the region (same names and rule as addPage).
    void addSeparator(const QString &pos);

    // Installs the add-on record on a pool worker and returns at once. The
    // worker emits addAddonFinishEvent(id), then addAddonEvent(data) on success
    // or downloadAddonFailedSignal(data) on failure.
    void downloadAddon(const Json &record);
    // Loads the add-on, or takes its page away and offers a restart when its
    // id is already loaded. Every outcome shows a bar on the main page.
    void addAddon(const Json &record);
    // Unloads the add-on's page if loaded and deletes its folder.
    void removeAddon(const Json &record);

    // Shows the window when a later start left the wake-up file; called on
    // the data folder's change notices (or by `timer` every 250 ms where the
    // folder cannot be watched).
    void timerEvent();
    using kit::NavigationWindow::timerEvent;

    // Shows a vertical, closable bar at the top right of the main page.
    kit::InfoBar *showInfoBar(kit::InfoBarIcon icon, const QString &title, const QString &content,
                              int duration);

Q_SIGNALS:
    void addAddonEvent(const molvi::Json &data);
    void removeAddonEvent(const molvi::Json &data);
    void addAddonFinishEvent(const QString &id);
    void downloadAddonFailedSignal(const molvi::Json &data);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void setupWindow();
    void setupPages();
    void setupActivity();
    void downloadAddonFailed(const Json &record);
    bool hideWhenClose() const;
    // "hideWhenClose", unless no tray host could bring the window back.
    bool hideOnClose() const;
};

} // namespace molvi

Q_DECLARE_METATYPE(molvi::Json)

#pragma once

#include "host/export.h"

#include "kit/label.h"
#include "kit/message_box.h"
#include "molviToolLib/json.h"
#include "molviWidgetLib/molviWidgetLib.h"
#include "molviWidgetLib/page.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

class QTimer;

namespace molvi {

namespace kit {
class Pivot;
class PrimaryPushButton;
class ProgressBar;
class PushButton;
class SearchLineEdit;
class ToolButton;
} // namespace kit

// Where an add-on record's icon comes from: a local file, and for an address
// the address it is fetched from into that file (the cache). Nothing when the
// record has no usable icon.
struct MOLVI_HOST_EXPORT AddonIcon {
    QString path;
    QString url; // empty: the file is local and shown only when it exists
};

// The icon rule for a record. An http(s) address maps to its own file in the
// data folder's cache "addon" folder: a short digest of the whole address
// before the address's file name, so two addresses never share a file. A
// relative path is looked up inside the add-on's folder; a path that leads
// out of it (absolute, a drive, "..", a link pointing elsewhere) or a file
// that is not there gives nothing.
MOLVI_HOST_EXPORT std::optional<AddonIcon> addonIconOf(const Json &record);

// The cache file name used for an icon address (see addonIconOf).
MOLVI_HOST_EXPORT QString addonIconCacheName(const QString &url);

// A record member as shown to the user: a text as itself, a number in its
// JSON form, anything else (missing, null, list, object) empty.
MOLVI_HOST_EXPORT QString addonField(const Json &record, const char *name);
// The history entry of the record's own "version", or an empty object.
MOLVI_HOST_EXPORT Json addonHistoryEntry(const Json &record);

// The details of one add-on over the main window: title, an optional 48 × 48
// icon, six lines of text and one "关闭" button. Shown without blocking.
class MOLVI_HOST_EXPORT AddonInfoMessageBox : public kit::MessageBox {
    Q_OBJECT
public:
    explicit AddonInfoMessageBox(QWidget *parent = nullptr);

    // Puts the record's icon into `image` and the image into the text layout
    // (between title and content) when the record has a findable icon.
    void setData(const Json &record);

    Image *image;
};

// The versions of the record's "history", newest first (dotted versions by
// number, anything else by the record's own order, last first).
MOLVI_HOST_EXPORT QStringList addonHistoryVersions(const Json &record);

// One add-on in the list: installed and online version side by side, a main
// button that downloads, updates or reinstalls, an information and a remove button.
class MOLVI_HOST_EXPORT AddonInfoCard : public SmallInfoCard {
    Q_OBJECT
public:
    // Without `animated` the card does not slide in when shown.
    explicit AddonInfoCard(QWidget *parent = nullptr, bool animated = true);
    ~AddonInfoCard() override;

    void setInstalledData(const Json &record);
    void setOnlineData(const Json &record);
    // The add-on is no longer installed, or no longer online (a refresh).
    void clearInstalledData();
    void clearOnlineData();
    void setButtonStatement();
    void downloadAddon();
    void addAddon(const QString &msg);
    // Asks once ("删除插件X？") and removes the add-on when the user agrees.
    void askRemoveAddon();
    void removeAddon();
    void showInfo();
    // The information box with the history entries newer than the installed version first.
    void showChangelog();

    // Sets an information slot to the text as it is (line breaks and other
    // control characters become blanks); unlike setInfo it keeps blanks.
    void setSlot(int position, const QString &text);
    // The failure line under the right column; an empty text hides it.
    void setFailure(const QString &text);
    QString failureText() const;

    // The id both records describe (the online one when both are present).
    QString addonId() const;
    // True from the click on the main button until its own download ended.
    bool downloading() const { return m_downloading; }
    // Removed in this run and not listed again since.
    bool removed() const { return m_removed; }
    bool installed() const { return !offlineData.empty() && !m_removed; }
    // Both records present, other versions, and the online one runs here.
    bool hasUpdate() const;
    // Name, id, description and author of either record contain `folded`
    // (a text made by MainPage::foldForSearch).
    bool matches(const QString &folded) const;

    Json offlineData = Json::object();
    Json onlineData = Json::object();
    kit::ToolButton *infoButton;
    kit::ToolButton *removeButton;
    kit::PushButton *changelogButton; // "更新内容", shown while an update is offered
    kit::CaptionLabel *failureLabel;
    // Created on the first showInfo, owned by the main window.
    QPointer<AddonInfoMessageBox> messageBox;
    // The question asked before a removal, while it is open.
    QPointer<kit::MessageBox> removeBox;

Q_SIGNALS:
    // The records, the installed state or the download state changed.
    void stateChanged();
    // The card's own install ended; `reason` is empty on success.
    void installEnded(const QString &reason);

private:
    void applyIcon(const Json &record);
    const Json &currentRecord() const;
    void showSlots();
    void revive();
    void openBox(const QString &title, const QString &content, const Json &record);
    QString searchText() const;

    QPointer<QWidget> m_window; // the card's window when it was built
    QMetaObject::Connection m_finish;
    bool m_downloading = false;
    bool m_removed = false;
    QString m_action;             // the main button's text at the click
    mutable QString m_searchText; // folded search fields, empty until needed
    QString m_iconSource;         // the icon value shown, so an unchanged one is not read again
};

// "主页": the banner, the refresh panel, search and filters, and one card per
// add-on known on disk or online. Every load pass runs on the program's
// worker pool: the installed records first, then the catalogue with its
// record fetches. A pass updates the cards in place: cards that exist stay
// (the same widgets), new ones are added, gone ones removed, all in slices
// that keep each turn of the event loop short. The list is ordered: installed
// add-ons in folder order, then the others in catalogue order.
class MOLVI_HOST_EXPORT MainPage : public BasicTab {
    Q_OBJECT
public:
    static inline const PageType type{QStringLiteral("主页"), QString(), QIcon()};

    // Records fetched per pass at most; later catalogue entries are skipped (logged).
    static constexpr int kMaxRecords = 10000;

    enum class Filter { All, Installed, Updatable, OnlineOnly };
    // What the workers of one pass share with the page.
    struct Pass;

    explicit MainPage(QWidget *parent = nullptr);
    ~MainPage() override;

    // Worker steps of a load pass.
    void getInstalledAddonList();
    void getOnlineAddonList();
    void getOnlineAddonInfo(const QString &info);

    // GUI-thread slots.
    void addCardOffline(const Json &info);
    void addCardOnline(const Json &info);
    void onlineFinished();
    void reload();

    // True while a load pass runs (the refresh button is disabled then).
    bool loading() const { return m_loading; }

    // Search and filters. The search matches name, id, description and
    // author, ignoring letter case and full or half width.
    static QString foldForSearch(const QString &text);
    void setSearchText(const QString &text);
    void setFilter(Filter filter);
    Filter filter() const { return m_filter; }
    // Cards matching the search in that filter.
    int count(Filter filter) const;
    // The cards in list order, shown or not.
    QList<AddonInfoCard *> cards() const;

    // Updates every card that offers an update, one after another, with one
    // progress bar and one restart offer at the end.
    void updateAll();
    bool updatingAll() const { return !m_updateQueue.isEmpty() || m_updateCurrent; }
    int updateCount() const { return m_updates; }

    Json addon_list = Json::object();
    QMap<QString, QPointer<AddonInfoCard>> cardIdDict;
    std::atomic<int> onlineCount{0};

    Image *image;
    GrayCard *card1;
    kit::PushButton *reloadButton;
    kit::PrimaryPushButton *updateAllButton;
    kit::ProgressBar *updateAllBar;
    kit::CaptionLabel *updateAllLabel;
    GrayCard *card2;
    kit::SearchLineEdit *searchEdit;
    kit::Pivot *filterPivot;
    CardGroup *cardGroup1;

Q_SIGNALS:
    void signalAddCardOffline(const molvi::Json &info);
    void signalAddCardOnline(const molvi::Json &info);
    void signalOnlineFinished();
    // Every installed record of the pass has been handed over.
    void signalInstalledListed();
    // The catalogue of the pass, before its records.
    void signalCatalogue(const molvi::Json &catalogue);
    // The catalogue could not be had: the pass ends without online data.
    void signalOnlineFailed(const QString &reason);
    // A pass has ended and its cards are all on the page.
    void loadFinished();
    // The number of cards offering an update changed (also shown as a badge
    // on the page's navigation item).
    void updateCountChanged(int count);
    // Update all has ended.
    void updateAllFinished();

private:
    enum class Step { Offline, InstalledListed, Catalogue, Online, Finished, Failed };
    struct Pending {
        Step step;
        Json record;
    };

    void startPass();
    void enqueue(Step step, const Json &record = Json());
    void drain();
    void addCard(const Json &info, bool online);
    void placeCard(AddonInfoCard *card, qint64 key);
    void dropCard(const QString &id);
    void sortCards();
    void finishPass(bool online, const QString &reason = QString());
    void scheduleView();
    void updateView();
    void updateNext();
    bool shows(const AddonInfoCard *card, Filter filter, const QString &folded) const;
    void showUpdateBadge(int count);

    std::shared_ptr<Pass> m_pass;
    QList<Pending> m_pending;
    QTimer *m_drainTimer;
    QTimer *m_viewTimer;
    bool m_loading = false;

    // The pass on the GUI thread: what it has seen, and where cards go.
    QSet<QString> m_seenInstalled;
    QSet<QString> m_seenOnline;
    QSet<QString> m_catalogueKeys;
    QHash<QString, int> m_rankOfUrl;
    int m_installedIndex = 0;
    QHash<const QWidget *, qint64> m_orderKey;

    QString m_search; // folded
    Filter m_filter = Filter::All;
    int m_updates = 0;

    QPointer<QLabel> m_badge; // on the page's navigation item, while updates exist
    QList<QPointer<AddonInfoCard>> m_updateQueue;
    QPointer<AddonInfoCard> m_updateCurrent;
    int m_updateTotal = 0;
    int m_updateDone = 0;
    QStringList m_updateFailures;
};

} // namespace molvi

#pragma once

#include "host/export.h"

#include "kit/message_box.h"
#include "molviToolLib/json.h"
#include "molviWidgetLib/molviWidgetLib.h"
#include "molviWidgetLib/page.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

class QTimer;

namespace molvi {

namespace kit {
class PushButton;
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
    void setButtonStatement();
    void downloadAddon();
    void addAddon(const QString &msg);
    void removeAddon();
    void showInfo();

    // The id both records describe (the online one when both are present).
    QString addonId() const;
    // True from the click on the main button until its own download ended.
    bool downloading() const { return m_downloading; }

    Json offlineData = Json::object();
    Json onlineData = Json::object();
    kit::ToolButton *infoButton;
    kit::ToolButton *removeButton;
    // Created on the first showInfo, owned by the main window.
    QPointer<AddonInfoMessageBox> messageBox;

private:
    void applyIcon(const Json &record);
    const Json &currentRecord() const;

    QPointer<QWidget> m_window; // the card's window when it was built
    QMetaObject::Connection m_finish;
    bool m_downloading = false;
};

// "主页": the banner, the refresh panel and one card per add-on known on disk
// or online. Every load pass runs on the program's worker pool: the installed
// records first, then the catalogue with one record fetch per entry.
class MOLVI_HOST_EXPORT MainPage : public BasicTab {
    Q_OBJECT
public:
    static inline const PageType type{QStringLiteral("主页"), QString(), QIcon()};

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

    Json addon_list = Json::object();
    QMap<QString, QPointer<AddonInfoCard>> cardIdDict;
    std::atomic<int> onlineCount{0};

    Image *image;
    GrayCard *card1;
    kit::PushButton *reloadButton;
    CardGroup *cardGroup1;

Q_SIGNALS:
    void signalAddCardOffline(const molvi::Json &info);
    void signalAddCardOnline(const molvi::Json &info);
    void signalOnlineFinished();
    // The catalogue could not be fetched: the pass ends without online data.
    void signalOnlineFailed();
    // A pass has ended and its cards are all on the page.
    void loadFinished();

private:
    struct Pass;
    enum class Step { Offline, Online, Finished, Failed };
    struct Pending {
        Step step;
        Json record;
    };

    void startPass();
    void enqueue(Step step, const Json &record = Json());
    void drain();
    void addCard(const Json &info, bool online);
    void finishPass(bool online);

    std::shared_ptr<Pass> m_pass;
    QList<Pending> m_pending;
    QTimer *m_drainTimer;
    bool m_loading = false;
};

} // namespace molvi

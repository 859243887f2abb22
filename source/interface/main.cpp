// The add-on list page and its cards.
#include "interface/main.h"

#include "kit/accessibility.h"
#include "kit/button.h"
#include "kit/icon.h"
#include "kit/info_bar.h"
#include "molviToolLib/log.h"
#include "molviToolLib/molviToolLib.h"
#include "molviToolLib/pool.h"
#include "molviWidgetLib/picture.h"
#include "program/addon_id.h"
#include "program/program.h"
#include "window/addonHost.h"
#include "window/describe.h"
#include "window/window.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QSvgRenderer>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <mutex>

namespace molvi {

namespace {

// Cards built per turn of the event loop, bounded by time so that a long
// catalogue never stalls the window.
constexpr int kDrainBudgetMs = 8;

// Cards of a pass that slide in when shown.
constexpr int kAnimatedCards = 12;

// Decodes a picture no larger than needed for `label`, crisp on high-DPI
// screens; a null pixmap for anything that is not a picture or declares
// itself too large to decode.
QPixmap readIcon(const QString &path, const QWidget *label) {
    const qreal ratio = label ? label->devicePixelRatioF() : 1.0;
    const QSize target = (label ? label->size() : QSize(48, 48)) * ratio * 2;
    const QImage image = readPicture(path, target);
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

// The banner drawn from its SVG at the density of the densest screen, so it
// stays sharp at 1.5 and 2 times (the label only ever scales it down); the
// bitmap where the drawing is missing or unreadable.
QPixmap bannerPixmap(const QSize &size) {
    const QString path = program.source(QStringLiteral("title.svg"));
    QSvgRenderer drawing;
    if (!QFileInfo(path).isFile() || !drawing.load(path))
        return QPixmap(program.source(QStringLiteral("title.png")));
    qreal ratio = 1;
    for (const QScreen *screen : QGuiApplication::screens())
        ratio = std::max(ratio, screen->devicePixelRatio());
    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    drawing.render(&painter);
    painter.end();
    image.setDevicePixelRatio(ratio);
    return QPixmap::fromImage(image);
}

// Shows the icon in the label: a file of the add-on's own at once; a picture
// from an address through the label, which decodes it off the GUI thread
// (from its cached file when there is one) and drops one it refuses.
void showIcon(Image *label, const AddonIcon &icon, const QString &name) {
    if (icon.url.isEmpty()) {
        const QPixmap pixmap = readIcon(icon.path, label);
        if (pixmap.isNull()) {
            log.warning(QStringLiteral("插件%1的图标%2不是可以显示的图片！").arg(name, icon.path));
            return;
        }
        label->loading = false;
        label->path = icon.path;
        label->setPixmap(pixmap);
        return;
    }
    label->setImg(icon.path, icon.url, program.THREAD_POOL);
}

// True when the relative path names a file inside `folder`, also after links
// are resolved.
std::optional<QString> insideFolder(const QString &folder, const QString &relative) {
    if (relative.isEmpty() || relative.contains(QLatin1Char(':')) || relative.contains(QChar(0)) ||
        path::isAbsolute(relative, PathStyle::Posix) || path::isAbsolute(relative, PathStyle::Windows))
        return std::nullopt;
    const QStringList parts =
        relative.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts);
    if (parts.isEmpty() || relative.startsWith(QLatin1Char('/')) || relative.startsWith(QLatin1Char('\\')))
        return std::nullopt;
    for (const QString &part : parts)
        if (part == QLatin1String(".."))
            return std::nullopt;
    const QString candidate = QDir(folder).filePath(parts.join(QLatin1Char('/')));
    const QFileInfo info(candidate);
    if (!info.isFile())
        return std::nullopt;
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QString real = info.canonicalFilePath();
    if (root.isEmpty() || !real.startsWith(root + QLatin1Char('/')))
        return std::nullopt;
    return candidate;
}

} // namespace

QString addonIconCacheName(const QString &url) {
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    QString name = f.getFileNameFromUrl(url);
    // Only plain characters from the address reach the file name.
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    name = name.right(64);
    return name.isEmpty() ? digest : digest + QLatin1Char('-') + name;
}

std::optional<AddonIcon> addonIconOf(const Json &record) {
    const QString icon = addonField(record, "icon");
    if (icon.isEmpty())
        return std::nullopt;
    if (f.isUrl(icon))
        return AddonIcon{f.joinPath(program.cache(QStringLiteral("addon")), addonIconCacheName(icon)), icon};
    const std::optional<QString> id = addonIdOf(record);
    if (!id)
        return std::nullopt;
    const std::optional<QString> file = insideFolder(f.joinPath(program.ADDON_PATH, *id), icon);
    if (!file)
        return std::nullopt;
    return AddonIcon{*file, QString()};
}

QString addonField(const Json &record, const char *name) {
    if (!record.is_object())
        return {};
    const auto it = record.find(name);
    if (it == record.end())
        return {};
    if (it->is_string())
        return json::toQString(it->get_ref<const std::string &>());
    if (it->is_number())
        return QString::fromStdString(it->dump());
    return {};
}

Json addonHistoryEntry(const Json &record) {
    if (!record.is_object())
        return Json::object();
    const auto history = record.find("history");
    if (history == record.end() || !history->is_object())
        return Json::object();
    const auto entry = history->find(addonField(record, "version").toStdString());
    if (entry == history->end() || !entry->is_object())
        return Json::object();
    return *entry;
}

// ---------------------------------------------------------------------------

AddonInfoMessageBox::AddonInfoMessageBox(QWidget *parent)
    : kit::MessageBox(QString(), QString(), parent) {
    if (yesButton) {
        buttonLayout->removeWidget(yesButton);
        delete yesButton;
        yesButton = nullptr;
    }
    cancelButton->setText(QStringLiteral("关闭"));
    contentLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    image = new Image(this);
    image->hide();
    hide();
}

void AddonInfoMessageBox::setData(const Json &record) {
    const std::optional<AddonIcon> icon = addonIconOf(record);
    if (!icon) {
        textLayout->removeWidget(image);
        image->hide();
        return;
    }
    showIcon(image, *icon, addonField(record, "name"));
    if (textLayout->indexOf(image) < 0)
        textLayout->insertWidget(1, image);
    image->show();
}

// ---------------------------------------------------------------------------

AddonInfoCard::AddonInfoCard(QWidget *parent, bool animated)
    : SmallInfoCard(parent, animated)
    , m_window(parent ? parent->window() : nullptr) {
    infoButton = new kit::ToolButton(kit::FluentIcon(kit::FluentIcon::Info), this);
    molvi::setToolTip(infoButton, QStringLiteral("插件信息"));
    infoButton->hide();
    removeButton = new kit::ToolButton(kit::FluentIcon(kit::FluentIcon::Delete), this);
    molvi::setToolTip(removeButton, QStringLiteral("删除插件"));
    kit::setAccessibleNameFormat(removeButton, QStringLiteral("删除插件%1"));
    removeButton->hide();

    hBoxLayout->setSpacing(8);
    hBoxLayout->insertWidget(4, infoButton, 0, Qt::AlignRight);
    hBoxLayout->insertWidget(7, removeButton, 0, Qt::AlignRight);
    // Tab goes the way the row reads: information, main button, remove.
    QWidget::setTabOrder(infoButton, mainButton);
    QWidget::setTabOrder(mainButton, removeButton);

    connect(mainButton, &QPushButton::clicked, this, &AddonInfoCard::downloadAddon);
    connect(infoButton, &QToolButton::clicked, this, &AddonInfoCard::showInfo);
    connect(removeButton, &QToolButton::clicked, this, &AddonInfoCard::removeAddon);

    setButtonStatement();
}

AddonInfoCard::~AddonInfoCard() {
    disconnect(m_finish);
    // The box belongs to the window; one nobody looks at goes with its card,
    // so refreshes do not pile boxes up in the window.
    if (messageBox) {
        if (messageBox->isVisible()) {
            AddonInfoMessageBox *box = messageBox;
            connect(box, &kit::MaskDialogBase::finished, box, &QObject::deleteLater);
        } else {
            messageBox->deleteLater();
        }
    }
}

const Json &AddonInfoCard::currentRecord() const {
    return onlineData.empty() ? offlineData : onlineData;
}

QString AddonInfoCard::addonId() const {
    return addonField(currentRecord(), "id");
}

void AddonInfoCard::applyIcon(const Json &record) {
    if (const std::optional<AddonIcon> icon = addonIconOf(record))
        showIcon(image, *icon, addonField(record, "name"));
}

void AddonInfoCard::setInstalledData(const Json &record) {
    offlineData = record.is_object() ? record : Json::object();
    setTitle(addonField(offlineData, "name"));
    applyIcon(offlineData);
    setInfo(QStringLiteral("本地版本：%1").arg(addonField(offlineData, "version")), 0);
    if (offlineData.contains("history"))
        setInfo(QStringLiteral("更新时间：%1").arg(addonField(addonHistoryEntry(offlineData), "time")), 1);
    setButtonStatement();
    infoButton->show();
    removeButton->show();
}

void AddonInfoCard::setOnlineData(const Json &record) {
    onlineData = record.is_object() ? record : Json::object();
    mainButton->setEnabled(true);
    setTitle(addonField(onlineData, "name"));
    applyIcon(onlineData);
    setInfo(QStringLiteral("在线版本：%1").arg(addonField(onlineData, "version")), 2);
    if (onlineData.contains("history"))
        setInfo(QStringLiteral("更新时间：%1").arg(addonField(addonHistoryEntry(onlineData), "time")), 3);
    setButtonStatement();
    infoButton->show();
    removeButton->show();
}

void AddonInfoCard::setButtonStatement() {
    const bool online = !onlineData.empty();
    const bool installed = !offlineData.empty();
    QString text;
    kit::FluentIcon::Type icon = kit::FluentIcon::Download;
    bool enabled = true;
    if (online && installed) {
        if (addonField(onlineData, "version") != addonField(offlineData, "version")) {
            text = QStringLiteral("更新");
            icon = kit::FluentIcon::Update;
        } else {
            text = QStringLiteral("重新安装");
        }
    } else if (installed) {
        text = QStringLiteral("仅本地");
        enabled = false;
    } else if (online) {
        text = QStringLiteral("下载");
    } else {
        text = QStringLiteral("加载中");
        icon = kit::FluentIcon::Search;
        enabled = false;
    }
    // An online release this program cannot run is not offered.
    if (online) {
        const HostFit fit = addonHostFit(onlineData, program.VERSION);
        if (fit != HostFit::Fits) {
            text =
                fit == HostFit::NeedsNewerHost ? QStringLiteral("需要新版程序") : QStringLiteral("不再兼容");
            icon = kit::FluentIcon::Warning;
            enabled = false;
        }
    }
    mainButton->setText(text);
    mainButton->setIcon(kit::FluentIcon(icon));
    // While its own download runs the button stays off whatever comes in.
    mainButton->setEnabled(enabled && !m_downloading);
}

void AddonInfoCard::downloadAddon() {
    if (onlineData.empty() || m_downloading || addonHostFit(onlineData, program.VERSION) != HostFit::Fits)
        return;
    Window *window = qobject_cast<Window *>(m_window.data());
    if (!window) {
        log.warning(
            QStringLiteral("插件%1的卡片不在主窗口中，无法下载！").arg(addonField(onlineData, "name")));
        return;
    }
    m_downloading = true;
    m_finish = connect(window, &Window::addAddonFinishEvent, this, &AddonInfoCard::addAddon);
    mainButton->setEnabled(false);
    removeButton->setEnabled(false);
    window->downloadAddon(onlineData);
}

void AddonInfoCard::addAddon(const QString &msg) {
    if (msg != addonField(currentRecord(), "id"))
        return;
    m_downloading = false;
    mainButton->setEnabled(true);
    removeButton->setEnabled(true);
    disconnect(m_finish);
    setInstalledData(onlineData);
}

void AddonInfoCard::removeAddon() {
    const Json record = currentRecord();
    if (Window *window = qobject_cast<Window *>(m_window.data()))
        window->removeAddon(record);
    else
        log.warning(QStringLiteral("插件%1的卡片不在主窗口中，无法删除！").arg(addonField(record, "name")));
    removeButton->setEnabled(false);
    infoButton->setEnabled(false);
    mainButton->setEnabled(false);
    setTitle(QStringLiteral("%1（已删除）").arg(addonField(record, "name")));
    setInfo(QStringLiteral("本地未安装"), 0);
    setInfo(QString(), 1);
}

void AddonInfoCard::showInfo() {
    if (onlineData.empty() && offlineData.empty())
        return;
    const Json &record = currentRecord();
    if (!messageBox) {
        QWidget *owner = m_window ? m_window.data() : window();
        messageBox = new AddonInfoMessageBox(owner);
    }
    messageBox->setData(record);
    messageBox->titleLabel->setText(QStringLiteral("%1插件信息").arg(addonField(record, "name")));
    const Json entry = addonHistoryEntry(record);
    QString content;
    content += QStringLiteral("ID：%1\n").arg(addonField(record, "id"));
    content += QStringLiteral("版本：%1\n").arg(addonField(record, "version"));
    content += QStringLiteral("作者：%1\n").arg(addonField(record, "author"));
    content += QStringLiteral("介绍：%1\n").arg(addonField(record, "description"));
    content += QStringLiteral("更新日期：%1\n").arg(addonField(entry, "time"));
    content += QStringLiteral("更新内容：%1\n").arg(addonField(entry, "log"));
    QString range;
    if (!onlineData.empty() && addonHostFit(onlineData, program.VERSION, &range) != HostFit::Fits)
        content += QStringLiteral("无法安装：%1\n").arg(range);
    if (Window *window = qobject_cast<Window *>(m_window.data()); window && !offlineData.empty()) {
        const QString failure = window->addonHost->failure(addonField(offlineData, "id"));
        if (!failure.isEmpty())
            content += QStringLiteral("加载失败：%1\n").arg(failure);
    }
    messageBox->contentLabel->setText(content);
    messageBox->show();
}

// ---------------------------------------------------------------------------

// What the workers of one pass share with the page. The page may go away
// while they run; they speak to it only under the lock and while it lives.
struct MainPage::Pass {
    // A C library mutex, so that ThreadSanitizer sees the hand-over too.
    std::mutex lock;
    MainPage *page = nullptr; // null once the page is gone
    int total = 0;
    std::atomic<int> done{0};

    template <typename F> void withPage(F &&action) {
        std::lock_guard locker(lock);
        if (page)
            action(*page);
    }
};

MainPage::MainPage(QWidget *parent)
    : BasicTab(type, parent) {
    setIcon(kit::FluentIcon(kit::FluentIcon::Home));

    image = new Image(view, false);
    image->setFixedSize(410, 135);
    image->setPixmap(bannerPixmap(image->size()));

    card1 = new GrayCard(QStringLiteral("插件管理"), view);
    reloadButton = new kit::PushButton(kit::FluentIcon::Sync, QStringLiteral("刷新"), card1);
    card1->addWidget(reloadButton);

    cardGroup1 = new CardGroup(QStringLiteral("插件列表"), view);

    vBoxLayout->addWidget(image, 0, Qt::AlignHCenter);
    vBoxLayout->addWidget(card1);
    vBoxLayout->addWidget(cardGroup1);

    m_drainTimer = new QTimer(this);
    m_drainTimer->setSingleShot(true);
    m_drainTimer->setInterval(0);
    connect(m_drainTimer, &QTimer::timeout, this, &MainPage::drain);

    connect(this, &MainPage::signalAddCardOffline, this,
            [this](const Json &info) { enqueue(Step::Offline, info); });
    connect(this, &MainPage::signalAddCardOnline, this,
            [this](const Json &info) { enqueue(Step::Online, info); });
    connect(this, &MainPage::signalOnlineFinished, this, [this] { enqueue(Step::Finished); });
    connect(this, &MainPage::signalOnlineFailed, this, [this] { enqueue(Step::Failed); });
    connect(reloadButton, &QPushButton::clicked, this, &MainPage::reload);

    startPass();
}

MainPage::~MainPage() {
    if (m_pass) {
        std::lock_guard locker(m_pass->lock);
        m_pass->page = nullptr;
    }
}

void MainPage::startPass() {
    reloadButton->setEnabled(false);
    m_loading = true;
    if (m_pass) {
        std::lock_guard locker(m_pass->lock);
        m_pass->page = nullptr;
    }
    m_pass = std::make_shared<Pass>();
    m_pass->page = this;
    std::shared_ptr<Pass> pass = m_pass;
    runOnPool(program.THREAD_POOL,
              [pass] { pass->withPage([](MainPage &page) { page.getInstalledAddonList(); }); });
}

void MainPage::getInstalledAddonList() {
    // Runs with the pass's lock held: the page cannot go away meanwhile.
    const std::optional<Json> installed = program.getInstalledAddonInfo();
    if (installed)
        for (const auto &[id, record] : installed->items())
            Q_EMIT signalAddCardOffline(record);
    std::shared_ptr<Pass> pass = m_pass;
    runOnPool(program.THREAD_POOL,
              [pass] { pass->withPage([](MainPage &page) { page.getOnlineAddonList(); }); });
}

void MainPage::getOnlineAddonList() {
    // The catalogue fetch blocks; the lock is not held while it runs.
    std::shared_ptr<Pass> pass = m_pass;
    pass->lock.unlock();
    std::optional<Json> catalogue;
    try {
        catalogue = program.getOnlineAddonDict();
    } catch (...) {
        log.warning(
            QStringLiteral("插件信息获取失败，报错信息：%1！").arg(describe(std::current_exception())));
    }
    pass->lock.lock();
    if (!pass->page)
        return;
    if (!catalogue) {
        Q_EMIT signalOnlineFailed();
        return;
    }
    addon_list = *catalogue;
    onlineCount = 0;
    pass->total = int(catalogue->size());
    if (pass->total == 0) {
        Q_EMIT signalOnlineFinished();
        return;
    }
    for (const auto &[key, value] : catalogue->items()) {
        const QString id = json::toQString(key);
        const std::optional<QString> address =
            value.is_string() ? std::optional<QString>(json::toQString(value.get_ref<const std::string &>()))
                              : std::nullopt;
        runOnPool(program.THREAD_POOL, [pass, id, address] {
            if (address) {
                // getOnlineAddonInfo fetches without the lock and takes it to hand over.
                std::optional<Json> record;
                try {
                    record = program.getAddonInfoFromUrl(*address);
                } catch (...) {
                    log.error(QStringLiteral("插件%1信息获取失败，报错信息：%2！")
                                  .arg(*address, describe(std::current_exception())));
                }
                if (record)
                    pass->withPage([&](MainPage &page) {
                        try {
                            Q_EMIT page.signalAddCardOnline(*record);
                        } catch (...) {
                            log.error(
                                QStringLiteral("程序发生异常，无法获取插件%1的在线信息，报错信息：%2！")
                                    .arg(json::text(*record, "name"), describe(std::current_exception())));
                        }
                    });
            } else {
                log.error(QStringLiteral("插件%1的信息地址不是文本，已跳过！").arg(id));
            }
            // The entry counts once, after its record was handed over; the
            // last one ends the pass, so every record is queued before the end.
            const int done = pass->done.fetch_add(1, std::memory_order_acq_rel) + 1;
            pass->withPage([&](MainPage &page) {
                page.onlineCount = done > page.onlineCount ? done : page.onlineCount.load();
                if (done == pass->total)
                    Q_EMIT page.signalOnlineFinished();
            });
        });
    }
}

void MainPage::getOnlineAddonInfo(const QString &info) {
    // One record fetch outside a pass (the pass runs its own per entry).
    const std::optional<Json> record = program.getAddonInfoFromUrl(info);
    if (!record)
        return;
    try {
        Q_EMIT signalAddCardOnline(*record);
    } catch (...) {
        log.error(QStringLiteral("程序发生异常，无法获取插件%1的在线信息，报错信息：%2！")
                      .arg(json::text(*record, "name"), describe(std::current_exception())));
    }
}

void MainPage::enqueue(Step step, const Json &record) {
    m_pending.append(Pending{step, record});
    if (!m_drainTimer->isActive())
        m_drainTimer->start();
}

void MainPage::drain() {
    QElapsedTimer clock;
    clock.start();
    while (!m_pending.isEmpty()) {
        const Pending next = m_pending.takeFirst();
        switch (next.step) {
        case Step::Offline:
            addCardOffline(next.record);
            break;
        case Step::Online:
            addCardOnline(next.record);
            break;
        case Step::Finished:
            onlineFinished();
            break;
        case Step::Failed:
            finishPass(false);
            break;
        }
        if (clock.elapsed() >= kDrainBudgetMs)
            break;
    }
    if (!m_pending.isEmpty())
        m_drainTimer->start();
}

void MainPage::addCard(const Json &info, bool online) {
    const std::optional<QString> id = addonIdOf(info);
    const QString name = json::text(info, "name");
    if (!id) {
        log.error(QStringLiteral("程序发生异常，插件%1的卡片组件无法加载，报错信息：插件id无效！").arg(name));
        return;
    }
    if (cardIdDict.contains(*id)) {
        const QPointer<AddonInfoCard> card = cardIdDict.value(*id);
        if (!card) {
            log.warning(QStringLiteral("组件%1已被删除，无法设置数据了！").arg(*id));
            return;
        }
        online ? card->setOnlineData(info) : card->setInstalledData(info);
        return;
    }
    AddonInfoCard *card = nullptr;
    try {
        // Only the first screenful slides in; hundreds of cards moving at
        // once would stall the window for nothing anyone sees.
        card = new AddonInfoCard(this, cardIdDict.size() < kAnimatedCards);
        online ? card->setOnlineData(info) : card->setInstalledData(info);
        cardIdDict.insert(*id, card);
        cardGroup1->addWidget(card);
        card->show();
    } catch (...) {
        log.error(QStringLiteral("程序发生异常，插件%1的卡片组件无法加载，报错信息：%2！")
                      .arg(name, describe(std::current_exception())));
        if (card && !cardIdDict.contains(*id))
            card->deleteLater();
    }
}

void MainPage::addCardOffline(const Json &info) {
    addCard(info, false);
}

void MainPage::addCardOnline(const Json &info) {
    addCard(info, true);
}

void MainPage::onlineFinished() {
    finishPass(true);
}

void MainPage::finishPass(bool online) {
    if (online) {
        for (auto it = cardIdDict.cbegin(); it != cardIdDict.cend(); ++it) {
            if (addon_list.contains(it.key().toStdString()) || !it.value())
                continue;
            it.value()->mainButton->setText(QStringLiteral("无数据"));
            it.value()->setInfo(QStringLiteral("无在线数据"), 2);
        }
    } else {
        kit::InfoBar::create(kit::InfoBarIcon::Warning, QStringLiteral("警告"),
                             QStringLiteral("服务器连接失败，无法获取在线插件列表！"), Qt::Vertical, true,
                             5000, kit::InfoBarPosition::TopRight, this);
    }
    m_loading = false;
    reloadButton->setEnabled(true);
    Q_EMIT loadFinished();
}

void MainPage::reload() {
    if (m_loading)
        return;
    reloadButton->setEnabled(false);
    cardGroup1->clearWidget();
    cardIdDict.clear();
    addon_list = Json::object();
    m_pending.clear();
    startPass();
}

} // namespace molvi

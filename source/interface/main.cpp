// The add-on list page and its cards.
#include "interface/main.h"

#include "kit/accessibility.h"
#include "kit/button.h"
#include "kit/icon.h"
#include "kit/info_bar.h"
#include "kit/label.h"
#include "kit/navigation.h"
#include "kit/navigation_window.h"
#include "kit/pivot.h"
#include "kit/progress.h"
#include "kit/search_line_edit.h"
#include "kit/theme.h"
#include "molviToolLib/data.h"
#include "molviToolLib/log.h"
#include "molviToolLib/molviToolLib.h"
#include "molviToolLib/outcome.h"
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

#include <algorithm>
#include <limits>
#include <mutex>
#include <vector>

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
    // The target is twice the label's size in device pixels: a 48 by 48 label on a screen with
    // ratio 1.5 asks for 144 by 144. Without a label the fallback is 48 by 48 at ratio 1, so 96 by
    // 96.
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
    // The ratio starts at 1, so a screen reporting less cannot shrink the drawing. For the 410 by
    // 135 banner and a densest screen of 2, the image below becomes 820 by 270 pixels.
    qreal ratio = 1;
    for (const QScreen *screen : QGuiApplication::screens())
        ratio = std::max(ratio, screen->devicePixelRatio());
    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it has to be cleared before the drawing is
    // blended onto it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    drawing.render(&painter);
    // The painter must let go of the image before the image is changed and turned into a pixmap.
    painter.end();
    // Set after painting, so that the drawing was rendered in raw pixels. From here on the picture
    // counts as its logical size again, and the extra pixels serve as density.
    image.setDevicePixelRatio(ratio);
    return QPixmap::fromImage(image);
}

// Shows the icon in the label: a file of the add-on's own at once; a picture
// from an address through the label, which decodes it off the GUI thread
// (from its cached file when there is one) and drops one it refuses.
void showIcon(Image *label, const AddonIcon &icon, const QString &name) {
    if (icon.url.isEmpty()) {
        // A file that cannot be read as a picture leaves the label as it was, so an icon shown
        // earlier stays.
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
    // The colon test also catches drive-relative forms such as C:icon.png, which an absolute-path
    // test alone may let through. Both path styles are tested whatever the platform, because the
    // same record may be read on either.
    if (relative.isEmpty() || relative.contains(QLatin1Char(':')) || relative.contains(QChar(0)) ||
        path::isAbsolute(relative, PathStyle::Posix) || path::isAbsolute(relative, PathStyle::Windows))
        return std::nullopt;
    // Both kinds of slash separate parts and empty parts vanish, so img\\a//b.png is rebuilt below
    // as img/a/b.png.
    const QStringList parts =
        relative.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts);
    if (parts.isEmpty() || relative.startsWith(QLatin1Char('/')) || relative.startsWith(QLatin1Char('\\')))
        return std::nullopt;
    // Parent steps are refused by their text, before the disk is touched, even where the path
    // would end up inside the folder again.
    for (const QString &part : parts)
        if (part == QLatin1String(".."))
            return std::nullopt;
    const QString candidate = QDir(folder).filePath(parts.join(QLatin1Char('/')));
    const QFileInfo info(candidate);
    if (!info.isFile())
        return std::nullopt;
    // canonicalFilePath resolves links and gives an empty string for a path that does not exist,
    // hence the test for an empty root. The slash added to the root matters: without it a folder
    // named foo would also accept files of its neighbour foobar.
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QString real = info.canonicalFilePath();
    if (root.isEmpty() || !real.startsWith(root + QLatin1Char('/')))
        return std::nullopt;
    // The joined path is returned, not the resolved one, so callers see the location under the
    // add-on's own folder.
    return candidate;
}

} // namespace

// The digest covers the whole address, so two addresses that end in the same file name get
// separate cache files. It is cut to 16 hex digits, which with the dash and at most 64 characters
// of name gives no more than 81 characters.
QString addonIconCacheName(const QString &url) {
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    QString name = f.getFileNameFromUrl(url);
    // Only plain characters from the address reach the file name.
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    // The end of the name is kept rather than its start, so that a file extension survives the
    // cut.
    name = name.right(64);
    return name.isEmpty() ? digest : digest + QLatin1Char('-') + name;
}

// A web address gives its cache path together with the address. Other text is taken as a path
// relative to the add-on's folder and gives a path with an empty address, which is how showIcon
// tells the two apart. An absent icon, an invalid id or a path outside the folder gives nothing.
std::optional<AddonIcon> addonIconOf(const Json &record) {
    const QString icon = addonField(record, "icon");
    if (icon.isEmpty())
        return std::nullopt;
    if (f.isUrl(icon))
        return AddonIcon{f.joinPath(program.cache(QStringLiteral("addon")), addonIconCacheName(icon)), icon};
    // The id becomes a folder name in the path below, so a record without a valid one cannot have
    // a local icon.
    const std::optional<QString> id = addonIdOf(record);
    if (!id)
        return std::nullopt;
    const std::optional<QString> file = insideFolder(f.joinPath(program.ADDON_PATH, *id), icon);
    if (!file)
        return std::nullopt;
    return AddonIcon{*file, QString()};
}

// Reads a field without throwing, whatever the record holds. Text comes back as it is and a number
// as its JSON form, so a version written as 2 reads the same as one written as "2". A missing
// field, a boolean, null, a list or an object reads as empty.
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

// Looks up the history under the record's own version and returns a copy. An empty object stands
// for a missing or malformed entry, so callers can pass the result straight to addonField and get
// empty text.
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
    // This box only informs, so the confirming button goes. It leaves the layout before it is
    // deleted, and the inherited pointer is cleared so that it does not dangle.
    if (yesButton) {
        buttonLayout->removeWidget(yesButton);
        delete yesButton;
        yesButton = nullptr;
    }
    cancelButton->setText(QStringLiteral("关闭"));
    contentLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The picture gets no place in the layout yet; setData inserts it once a record has an icon.
    image = new Image(this);
    image->hide();
    hide();
}

// One box is used again for later records, so both branches have to undo what the previous record
// left: a record without an icon takes the picture out of the text layout, and one with an icon
// puts it back.
void AddonInfoMessageBox::setData(const Json &record) {
    const std::optional<AddonIcon> icon = addonIconOf(record);
    if (!icon) {
        textLayout->removeWidget(image);
        image->hide();
        return;
    }
    showIcon(image, *icon, addonField(record, "name"));
    // The position test keeps a second record with an icon from inserting the same widget twice.
    if (textLayout->indexOf(image) < 0)
        textLayout->insertWidget(1, image);
    image->show();
}

// ---------------------------------------------------------------------------

QStringList addonHistoryVersions(const Json &record) {
    if (!record.is_object())
        return {};
    const auto history = record.find("history");
    if (history == record.end() || !history->is_object())
        return {};
    QStringList versions;
    // Versions whose value is not an object are left out, so the names returned here can be looked
    // up as entries by historyLine.
    for (const auto &[key, value] : history->items())
        if (value.is_object())
            versions << json::toQString(key);
    // Callers rely on newest first: showChangelog cuts this list at the installed version. One
    // version that makes the sort throw sends the whole list to the fallback order.
    try {
        return Data::sortVersionCode(versions, true, true);
    } catch (const std::exception &) {
        // Versions that are not dotted numbers: the record's order, last first.
        std::reverse(versions.begin(), versions.end());
        return versions;
    }
}

namespace {

// One history entry as a line of the information box.
QString historyLine(const Json &record, const QString &version) {
    // The const index operator of the JSON library does not check that a key exists, so the
    // version must come from addonHistoryVersions for this same record.
    const Json entry = record["history"][version.toStdString()];
    const QString time = addonField(entry, "time");
    const QString text = addonField(entry, "log");
    QString line = version;
    if (!time.isEmpty())
        line += QStringLiteral("（%1）").arg(time);
    return line + QStringLiteral("：") + (text.isEmpty() ? QStringLiteral("无说明") : text);
}

// A slot keeps the record's text, on one line.
QString oneLine(const QString &text) {
    // Characters are replaced one for one, so the length stays and a carriage return with line
    // feed becomes two spaces. Slots are joined with a line break in showSlots, so a break inside
    // one of them would push the other out of its row.
    QString line = text;
    for (QChar &c : line)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return line;
}

} // namespace

// The top-level window is taken once, from the parent at construction. Downloads and removals
// later cast it to Window and log a warning when the cast fails, so the parent should already sit
// in the main window when the card is built.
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
    changelogButton = new kit::HyperlinkButton(QString(), QStringLiteral("更新内容"), this);
    kit::setAccessibleNameFormat(changelogButton, QStringLiteral("插件%1的更新内容"));
    changelogButton->hide();
    failureLabel = new kit::CaptionLabel(this);
    failureLabel->setTextColor(QColor(0xc4, 0x2b, 0x1c), QColor(0xff, 0x99, 0xa4));
    failureLabel->setAlignment(Qt::AlignRight);
    failureLabel->hide();
    vBoxLayout2->addWidget(failureLabel, 0, Qt::AlignVCenter | Qt::AlignRight);

    hBoxLayout->setSpacing(8);
    // The second insertion at 4 pushes infoButton to 5, so changelogButton stands to its left.
    // Position 8 already counts these two. The numbers depend on what the base class put into the
    // row, so a change there shifts them.
    hBoxLayout->insertWidget(4, infoButton, 0, Qt::AlignRight);
    hBoxLayout->insertWidget(4, changelogButton, 0, Qt::AlignRight);
    hBoxLayout->insertWidget(8, removeButton, 0, Qt::AlignRight);
    // Tab goes the way the row reads: changes, information, main button, remove.
    QWidget::setTabOrder(changelogButton, infoButton);
    QWidget::setTabOrder(infoButton, mainButton);
    QWidget::setTabOrder(mainButton, removeButton);

    connect(mainButton, &QPushButton::clicked, this, &AddonInfoCard::downloadAddon);
    connect(infoButton, &QToolButton::clicked, this, &AddonInfoCard::showInfo);
    connect(removeButton, &QToolButton::clicked, this, &AddonInfoCard::askRemoveAddon);
    connect(changelogButton, &QPushButton::clicked, this, &AddonInfoCard::showChangelog);

    // With both records still empty this puts the card into its loading state, with the main
    // button disabled.
    setButtonStatement();
}

AddonInfoCard::~AddonInfoCard() {
    disconnect(m_finish);
    // The box belongs to the window; one nobody looks at goes with its card,
    // so refreshes do not pile boxes up in the window.
    if (messageBox) {
        // A box on screen is left for its reader and deletes itself when closed; a hidden one goes
        // now. The removal question below goes in either case, since the card it asks about no
        // longer exists.
        if (messageBox->isVisible()) {
            AddonInfoMessageBox *box = messageBox;
            connect(box, &kit::MaskDialogBase::finished, box, &QObject::deleteLater);
        } else {
            messageBox->deleteLater();
        }
    }
    if (removeBox)
        removeBox->deleteLater();
}

// The online record wins when there is one. The result is a reference into the card, so it changes
// with the next record set; take a copy to keep it across such a call. With neither record present
// it is empty, and fields read from it are empty too.
const Json &AddonInfoCard::currentRecord() const {
    return onlineData.empty() ? offlineData : onlineData;
}

QString AddonInfoCard::addonId() const {
    return addonField(currentRecord(), "id");
}

bool AddonInfoCard::hasUpdate() const {
    return !m_removed && !onlineData.empty() && !offlineData.empty() &&
           addonField(onlineData, "version") != addonField(offlineData, "version") &&
           addonHostFit(onlineData, program.VERSION) == HostFit::Fits;
}

// Built on first use and kept until a record changes, so code that alters onlineData or
// offlineData has to clear m_searchText. Both records contribute, so an add-on renamed online is
// found under its old and its new name. The line breaks between fields keep a match from running
// across two of them.
QString AddonInfoCard::searchText() const {
    if (m_searchText.isEmpty()) {
        QStringList parts;
        for (const Json *record : {&onlineData, &offlineData})
            for (const char *name : {"name", "id", "description", "author"})
                parts << addonField(*record, name);
        m_searchText = MainPage::foldForSearch(parts.join(QLatin1Char('\n'))) + QLatin1Char('\n');
    }
    return m_searchText;
}

// Expects text that went through foldForSearch already: the comparison is case-sensitive, so an
// unfolded capital letter would find nothing.
bool AddonInfoCard::matches(const QString &folded) const {
    return folded.isEmpty() || searchText().contains(folded);
}

void AddonInfoCard::applyIcon(const Json &record) {
    // The id belongs to the key because a relative path such as icon.png means a different file
    // for each add-on.
    const QString source = addonField(record, "icon") + QLatin1Char('\n') + addonField(record, "id");
    // The same icon already on the card is not read again (refreshes).
    if (source == m_iconSource && !image->pixmap(Qt::ReturnByValue).isNull())
        return;
    // A record without a usable icon changes nothing here: the card keeps its picture and the
    // remembered source still describes that picture.
    if (const std::optional<AddonIcon> icon = addonIconOf(record)) {
        m_iconSource = source;
        showIcon(image, *icon, addonField(record, "name"));
    }
}

// Slots 0 and 1 form the left column with the installed version and its time, slots 2 and 3 the
// right column with the online ones.
void AddonInfoCard::setSlot(int position, const QString &text) {
    if (position < 0 || position > 3) {
        setInfo(text, position); // logs and throws
        return;
    }
    info[position] = oneLine(text);
    showSlots();
}

// Trimming removes the line break left by an empty slot, so a single filled slot takes one line
// and two empty ones hide the label.
void AddonInfoCard::showSlots() {
    contentLabel1->setText((info[0] + QLatin1Char('\n') + info[1]).trimmed());
    // With a failure line the right column keeps only its first slot.
    const QString right = failureLabel->isHidden() ? info[2] + QLatin1Char('\n') + info[3] : info[2];
    contentLabel2->setText(right.trimmed());
    contentLabel1->setHidden(contentLabel1->text().isEmpty());
    contentLabel2->setHidden(contentLabel2->text().isEmpty());
    contentLabel1->adjustSize();
}

// The label's visibility must be set before showSlots runs, because showSlots reads it to decide
// whether slot 3 still has room. Empty text hides the line and brings slot 3 back.
void AddonInfoCard::setFailure(const QString &text) {
    if (text == failureLabel->text() && failureLabel->isHidden() == text.isEmpty())
        return;
    failureLabel->setText(oneLine(text));
    failureLabel->setHidden(text.isEmpty());
    showSlots();
}

QString AddonInfoCard::failureText() const {
    return failureLabel->isHidden() ? QString() : failureLabel->text();
}

// A card listed again after a removal is a live card again.
void AddonInfoCard::revive() {
    // The main button is left alone here: both callers run setButtonStatement afterwards, which
    // decides on it with m_removed already false.
    if (!m_removed)
        return;
    m_removed = false;
    infoButton->setEnabled(true);
    removeButton->setEnabled(true);
}

// Takes the record of the add-on on disk, both from the installed listing and from addAddon after
// a successful install. Something that is not an object counts as an empty record. The same record
// again changes nothing, unless the card was marked as removed and has to come back to life.
void AddonInfoCard::setInstalledData(const Json &record) {
    const Json given = record.is_object() ? record : Json::object();
    if (given == offlineData && !m_removed)
        return; // a refresh that brings nothing new
    offlineData = given;
    // The search text was built from the old record, so it is dropped before listeners of
    // stateChanged can search the card again.
    m_searchText.clear();
    revive();
    setTitle(addonField(offlineData, "name"));
    applyIcon(offlineData);
    setSlot(0, QStringLiteral("本地版本：%1").arg(addonField(offlineData, "version")));
    setSlot(1, offlineData.contains("history")
                   ? QStringLiteral("更新时间：%1").arg(addonField(addonHistoryEntry(offlineData), "time"))
                   : QString());
    setButtonStatement();
    infoButton->show();
    removeButton->show();
    Q_EMIT stateChanged();
}

void AddonInfoCard::setOnlineData(const Json &record) {
    const Json given = record.is_object() ? record : Json::object();
    // finishPass writes this text onto the button without changing the record, so the same record
    // arriving later still has to repaint the card.
    if (given == onlineData && !m_removed && mainButton->text() != QStringLiteral("无数据"))
        return;
    onlineData = given;
    m_searchText.clear();
    revive();
    mainButton->setEnabled(true);
    setTitle(addonField(onlineData, "name"));
    applyIcon(onlineData);
    setSlot(2, QStringLiteral("在线版本：%1").arg(addonField(onlineData, "version")));
    setSlot(3, onlineData.contains("history")
                   ? QStringLiteral("更新时间：%1").arg(addonField(addonHistoryEntry(onlineData), "time"))
                   : QString());
    setButtonStatement();
    infoButton->show();
    removeButton->show();
    Q_EMIT stateChanged();
}

// The card stays and falls back to its online side, with title and icon taken from that record.
// Whether a card with neither record left disappears is decided later, in finishPass.
void AddonInfoCard::clearInstalledData() {
    if (offlineData.empty())
        return;
    offlineData = Json::object();
    m_searchText.clear();
    setSlot(0, QString());
    setSlot(1, QString());
    if (!onlineData.empty()) {
        setTitle(addonField(onlineData, "name"));
        applyIcon(onlineData);
    }
    setButtonStatement();
    Q_EMIT stateChanged();
}

// The counterpart of clearInstalledData: the right column empties and the title returns to the
// installed name.
void AddonInfoCard::clearOnlineData() {
    if (onlineData.empty())
        return;
    onlineData = Json::object();
    m_searchText.clear();
    setSlot(2, QString());
    setSlot(3, QString());
    if (!offlineData.empty())
        setTitle(addonField(offlineData, "name"));
    setButtonStatement();
    Q_EMIT stateChanged();
}

// Derives the main button from the two records alone, so it can be called after any change to
// them: both present gives update or reinstall, one present gives local only or download, none
// gives loading. The text matters beyond display, since downloadAddon stores it for its failure
// message.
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
        // This overrides the text chosen above, so an installed add-on with an unsuitable online
        // release shows the reason instead of an update offer.
        const HostFit fit = addonHostFit(onlineData, program.VERSION);
        if (fit != HostFit::Fits) {
            text =
                fit == HostFit::NeedsNewerHost ? QStringLiteral("需要新版程序") : QStringLiteral("不再兼容");
            icon = kit::FluentIcon::Warning;
            enabled = false;
        }
    }
    // A removed card keeps its records, so the states above would still enable the button without
    // this.
    if (m_removed)
        enabled = false;
    mainButton->setText(text);
    mainButton->setIcon(kit::FluentIcon(icon));
    // While its own download runs the button stays off whatever comes in.
    mainButton->setEnabled(enabled && !m_downloading);
    // Both conditions are needed: the button explains an available update, and without history
    // entries there would be nothing to list.
    changelogButton->setVisible(hasUpdate() && !addonHistoryVersions(onlineData).isEmpty());
}

// Returns silently when nothing can be started. Callers can tell from downloading() afterwards, as
// updateNext does. Once started, the card waits for the window's finish event in addAddon.
void AddonInfoCard::downloadAddon() {
    if (onlineData.empty() || m_downloading || m_removed ||
        addonHostFit(onlineData, program.VERSION) != HostFit::Fits)
        return;
    Window *window = qobject_cast<Window *>(m_window.data());
    if (!window) {
        log.warning(
            QStringLiteral("插件%1的卡片不在主窗口中，无法下载！").arg(addonField(onlineData, "name")));
        return;
    }
    // The flag and the connection are in place before the window is asked to download, so an end
    // reported during that call is not missed and cannot leave the card marked as busy.
    m_downloading = true;
    // Remembered before the button changes, so that a failure names the action that was tried: an
    // update that fails is reported as a failed update, not as a failed download.
    m_action = mainButton->text();
    setFailure(QString());
    m_finish = connect(window, &Window::addAddonFinishEvent, this, &AddonInfoCard::addAddon);
    mainButton->setEnabled(false);
    removeButton->setEnabled(false);
    window->downloadAddon(onlineData);
    Q_EMIT stateChanged();
}

// The window announces the end of an install by id to whoever is connected, so a card has to pick
// out its own and ignore those of other cards that download at the same time.
void AddonInfoCard::addAddon(const QString &msg) {
    if (msg != addonField(currentRecord(), "id"))
        return;
    // Cleared before the records are set, because setButtonStatement keeps the button off while
    // this flag stands.
    m_downloading = false;
    // Needed for a reinstall: the record is then the same as before, so setInstalledData may
    // return early without touching the button.
    mainButton->setEnabled(true);
    removeButton->setEnabled(true);
    disconnect(m_finish);
    const Window *window = qobject_cast<Window *>(m_window.data());
    const QString reason = window ? window->addonHost->installFailure(msg) : QString();
    if (reason.isEmpty()) {
        // What was downloaded is the online release, so its record becomes the installed one. Both
        // versions then agree and the button offers a reinstall.
        setInstalledData(onlineData);
    } else {
        // The folder keeps what it had: the card shows the same, and why.
        setFailure(
            QStringLiteral("%1失败：%2").arg(m_action.isEmpty() ? QStringLiteral("下载") : m_action, reason));
        setButtonStatement();
    }
    Q_EMIT stateChanged();
    // Comes last because updateNext listens to it and starts the next card from inside this call;
    // this card has to be in its final state by then.
    Q_EMIT installEnded(reason);
}

// removeBox is set while the question is open, so repeated clicks do not stack boxes.
void AddonInfoCard::askRemoveAddon() {
    if (removeBox || m_removed)
        return;
    const QString name = addonField(currentRecord(), "name");
    QWidget *owner = m_window ? m_window.data() : window();
    auto *box = new kit::MessageBox(QStringLiteral("删除插件%1？").arg(name),
                                    QStringLiteral("其文件将被移除。"), owner);
    box->yesButton->setText(QStringLiteral("删除"));
    box->cancelButton->setText(QStringLiteral("取消"));
    removeBox = box;
    // The box can outlive the card, for example when a refresh drops the card during the question.
    // The guarded pointer turns null then and the answer has no effect.
    QPointer<AddonInfoCard> card = this;
    connect(box, &kit::MaskDialogBase::finished, box, [card, box](bool accepted) {
        QTimer::singleShot(1000, box, &QObject::deleteLater); // after its fade-out
        // Cleared at once, not when the box is deleted a second later, so the question can be
        // asked again straight away.
        if (card)
            card->removeBox = nullptr;
        if (accepted && card)
            card->removeAddon();
    });
    box->show();
}

void AddonInfoCard::removeAddon() {
    // A copy, because currentRecord returns a reference into the card and the name is still needed
    // after the window was called.
    const Json record = currentRecord();
    if (Window *window = qobject_cast<Window *>(m_window.data()))
        window->removeAddon(record);
    else
        log.warning(QStringLiteral("插件%1的卡片不在主窗口中，无法删除！").arg(addonField(record, "name")));
    // The card stays in the list with its records, and this flag alone marks it as removed. A
    // later record revives it; otherwise the end of the next pass takes it out, if that pass sees
    // the add-on neither installed nor online.
    m_removed = true;
    removeButton->setEnabled(false);
    infoButton->setEnabled(false);
    mainButton->setEnabled(false);
    changelogButton->hide();
    setFailure(QString());
    setTitle(QStringLiteral("%1（已删除）").arg(addonField(record, "name")));
    setSlot(0, QStringLiteral("本地未安装"));
    setSlot(1, QString());
    Q_EMIT stateChanged();
}

// The box is created on first use and then shared by the information and the change list, so
// title, text and picture are replaced for each opening. Its parent is the window, so that it
// covers the window rather than the card; the card's destructor therefore has to deal with it.
void AddonInfoCard::openBox(const QString &title, const QString &content, const Json &record) {
    if (!messageBox) {
        QWidget *owner = m_window ? m_window.data() : window();
        messageBox = new AddonInfoMessageBox(owner);
    }
    messageBox->setData(record);
    messageBox->titleLabel->setText(title);
    messageBox->contentLabel->setText(content);
    messageBox->show();
}

// Describes the online record when there is one, so the version shown can be newer than the
// installed one.
void AddonInfoCard::showInfo() {
    if (onlineData.empty() && offlineData.empty())
        return;
    const Json &record = currentRecord();
    const Json entry = addonHistoryEntry(record);
    QString content;
    content += QStringLiteral("ID：%1\n").arg(addonField(record, "id"));
    content += QStringLiteral("版本：%1\n").arg(addonField(record, "version"));
    content += QStringLiteral("作者：%1\n").arg(addonField(record, "author"));
    content += QStringLiteral("介绍：%1\n").arg(addonField(record, "description"));
    content += QStringLiteral("更新日期：%1\n").arg(addonField(entry, "time"));
    content += QStringLiteral("更新内容：%1\n").arg(addonField(entry, "log"));
    // addonHostFit fills this in, and it is shown as the reason when the release does not fit this
    // program.
    QString range;
    if (!onlineData.empty() && addonHostFit(onlineData, program.VERSION, &range) != HostFit::Fits)
        content += QStringLiteral("无法安装：%1\n").arg(range);
    // Load failures are looked up for installed add-ons alone; one that exists online only has not
    // been loaded.
    if (Window *window = qobject_cast<Window *>(m_window.data()); window && !offlineData.empty()) {
        const QString failure = window->addonHost->failure(addonField(offlineData, "id"));
        if (!failure.isEmpty())
            content += QStringLiteral("加载失败：%1\n").arg(failure);
    }
    const QStringList versions = addonHistoryVersions(record);
    if (!versions.isEmpty()) {
        content += QStringLiteral("\n版本历史：\n");
        for (const QString &version : versions)
            content += historyLine(record, version) + QLatin1Char('\n');
    }
    openBox(QStringLiteral("%1插件信息").arg(addonField(record, "name")), content, record);
}

void AddonInfoCard::showChangelog() {
    if (onlineData.empty())
        return;
    const QString installedVersion = addonField(offlineData, "version");
    const QStringList versions = addonHistoryVersions(onlineData);
    // Newer than the installed version: what comes before it, newest first.
    // An installed version the history does not list: everything is new.
    const qsizetype at = versions.indexOf(installedVersion);
    // With a history of 1.3, 1.2, 1.1 and 1.2 installed, the position is 1: 1.3 is listed as new,
    // and 1.2 and 1.1 as installed and earlier. An add-on that is not installed has an empty
    // version, is not found, and gets the full list as new.
    const QStringList newer = at < 0 ? versions : QStringList(versions.mid(0, at));
    const QStringList older = at < 0 ? QStringList() : QStringList(versions.mid(at));
    QString content = QStringLiteral("本地版本：%1\n在线版本：%2\n\n")
                          .arg(installedVersion.isEmpty() ? QStringLiteral("未安装") : installedVersion,
                               addonField(onlineData, "version"));
    content += QStringLiteral("新版本：\n");
    for (const QString &version : newer)
        content += historyLine(onlineData, version) + QLatin1Char('\n');
    if (!older.isEmpty()) {
        content += QStringLiteral("\n已安装及更早的版本：\n");
        for (const QString &version : older)
            content += historyLine(onlineData, version) + QLatin1Char('\n');
    }
    openBox(QStringLiteral("%1更新内容").arg(addonField(onlineData, "name")), content, onlineData);
}

// ---------------------------------------------------------------------------

// What the workers of one pass share with the page. The page may go away
// while they run; they speak to it only under the lock and while it lives.
struct MainPage::Pass {
    // A C library mutex, so that ThreadSanitizer sees the hand-over too.
    std::mutex lock;
    MainPage *page = nullptr; // null once the page is gone or a new pass began
    // The catalogue's addresses to fetch, in order; workers take the next one.
    std::vector<QString> addresses;
    // Index of the next address to take. It runs past total, since each worker that reaches the
    // end draws one index too many before it stops.
    std::atomic<int> next{0};
    // Entries dealt with, whether their fetch succeeded or not; reaching total ends the pass.
    std::atomic<int> done{0};
    // Written before the workers are posted and not changed afterwards, so they read it without
    // the lock.
    int total = 0;

    // The action runs with the lock held, which keeps the page alive for its duration. The mutex
    // is not recursive, so an action must not call withPage or gone, and a slow one makes the
    // page's destructor wait.
    template <typename F> void withPage(F &&action) {
        std::lock_guard locker(lock);
        if (page)
            action(*page);
    }
    // The answer can be outdated as soon as it is given. It serves to skip needless fetches;
    // before touching the page, withPage checks again.
    bool gone() {
        std::lock_guard locker(lock);
        return !page;
    }
};

namespace {

// Record fetches of a pass at once: enough to hide each one's round trip,
// few enough to leave the pool room for icons and installs.
int fetchesInFlight() {
    // Half the pool, between 1 and 16: 8 threads give 4, a single thread still gives 1, and 64
    // threads give 16. Without a pool, 4 threads are assumed, which gives 2.
    const int threads = program.THREAD_POOL ? program.THREAD_POOL->maxThreadCount() : 4;
    return std::clamp(threads / 2, 1, 16);
}

// Order keys below this belong to installed add-ons, counted from 0 in listing order. Those found
// online only get this value plus their catalogue rank, so rank 2 becomes 1000000002 and sorts
// behind the installed ones.
constexpr qint64 kSection = 1'000'000'000;

// Refused catalogue values logged one by one; the rest are counted.
constexpr int kNamedRefusals = 10; // installed cards first, then online-only ones

} // namespace

// Card text and search text both go through this; a change on one side alone would make searches
// miss.
QString MainPage::foldForSearch(const QString &text) {
    // Compatibility composition maps full-width letters and digits to plain ones.
    return text.normalized(QString::NormalizationForm_KC).toCaseFolded();
}

MainPage::MainPage(QWidget *parent)
    : BasicTab(type, parent) {
    setIcon(kit::FluentIcon(kit::FluentIcon::Home));

    image = new Image(view, false);
    image->setFixedSize(410, 135);
    image->setPixmap(bannerPixmap(image->size()));

    card1 = new GrayCard(QStringLiteral("插件管理"), view);
    reloadButton = new kit::PushButton(kit::FluentIcon::Sync, QStringLiteral("刷新"), card1);
    card1->addWidget(reloadButton, 8);
    updateAllButton = new kit::PrimaryPushButton(kit::FluentIcon::Update, QStringLiteral("全部更新"), card1);
    updateAllButton->hide();
    card1->addWidget(updateAllButton, 8);
    updateAllBar = new kit::ProgressBar(card1);
    updateAllBar->setFixedWidth(160);
    updateAllBar->hide();
    card1->addWidget(updateAllBar, 8);
    updateAllLabel = new kit::CaptionLabel(card1);
    updateAllLabel->hide();
    card1->addWidget(updateAllLabel);

    card2 = new GrayCard(QStringLiteral("查找插件"), view);
    searchEdit = new kit::SearchLineEdit(card2);
    searchEdit->setPlaceholderText(QStringLiteral("搜索名称、ID、介绍或作者"));
    searchEdit->setClearButtonEnabled(true);
    searchEdit->setFixedWidth(260);
    card2->addWidget(searchEdit, 16);
    filterPivot = new kit::Pivot(card2);
    for (const auto &[key, text] : {std::pair{"all", "全部"}, std::pair{"installed", "已安装"},
                                    std::pair{"updatable", "可更新"}, std::pair{"online", "仅在线"}})
        filterPivot->addItem(QString::fromLatin1(key), QString::fromUtf8(text));
    filterPivot->setCurrentItem(QStringLiteral("all"));
    card2->addWidget(filterPivot);

    cardGroup1 = new CardGroup(QStringLiteral("插件列表"), view);

    vBoxLayout->addWidget(image, 0, Qt::AlignHCenter);
    vBoxLayout->addWidget(card1);
    vBoxLayout->addWidget(card2);
    vBoxLayout->addWidget(cardGroup1);

    // Both timers fire once, when control returns to the event loop. Many requests in one turn
    // therefore collapse into a single run.
    m_drainTimer = new QTimer(this);
    m_drainTimer->setSingleShot(true);
    m_drainTimer->setInterval(0);
    connect(m_drainTimer, &QTimer::timeout, this, &MainPage::drain);
    m_viewTimer = new QTimer(this);
    m_viewTimer->setSingleShot(true);
    m_viewTimer->setInterval(0);
    connect(m_viewTimer, &QTimer::timeout, this, &MainPage::updateView);

    // The pass emits these signals from pool threads. This page is the receiver and lives in the
    // GUI thread, so Qt queues the calls and the lambdas run there. All six feed one queue, which
    // keeps the steps in the order in which they arrive.
    connect(this, &MainPage::signalAddCardOffline, this,
            [this](const Json &info) { enqueue(Step::Offline, info); });
    connect(this, &MainPage::signalInstalledListed, this, [this] { enqueue(Step::InstalledListed); });
    connect(this, &MainPage::signalCatalogue, this,
            [this](const Json &catalogue) { enqueue(Step::Catalogue, catalogue); });
    connect(this, &MainPage::signalAddCardOnline, this,
            [this](const Json &info) { enqueue(Step::Online, info); });
    connect(this, &MainPage::signalOnlineFinished, this, [this] { enqueue(Step::Finished); });
    connect(this, &MainPage::signalOnlineFailed, this,
            [this](const QString &reason) { enqueue(Step::Failed, json::toStd(reason)); });
    connect(reloadButton, &QPushButton::clicked, this, &MainPage::reload);
    connect(updateAllButton, &QPushButton::clicked, this, &MainPage::updateAll);
    connect(searchEdit, &QLineEdit::textChanged, this, &MainPage::setSearchText);
    connect(filterPivot, &kit::Pivot::currentItemChanged, this, [this](const QString &key) {
        setFilter(key == QLatin1String("installed")   ? Filter::Installed
                  : key == QLatin1String("updatable") ? Filter::Updatable
                  : key == QLatin1String("online")    ? Filter::OnlineOnly
                                                      : Filter::All);
    });

    // Gives the filters their counts before the first record arrives. The pass starts last, once
    // the widgets, timers and connections it relies on exist.
    updateView();
    startPass();
}

MainPage::~MainPage() {
    // Taking the lock waits for a worker that is using the page at this moment. Later ones find a
    // null pointer and leave the page alone; the Pass itself lives on through their shared
    // pointers.
    if (m_pass) {
        std::lock_guard locker(m_pass->lock);
        m_pass->page = nullptr;
    }
}

void MainPage::startPass() {
    reloadButton->setEnabled(false);
    m_loading = true;
    // The previous pass is cut off from the page before its successor begins, so late workers of
    // the old one can no longer emit into the new one.
    if (m_pass) {
        std::lock_guard locker(m_pass->lock);
        m_pass->page = nullptr;
    }
    // What was seen is collected anew by each pass, since finishPass treats absence from these
    // sets as a reason to clear or drop cards.
    m_seenInstalled.clear();
    m_seenOnline.clear();
    m_catalogueKeys.clear();
    m_rankOfUrl.clear();
    m_installedIndex = 0;
    m_pass = std::make_shared<Pass>();
    // No lock is needed yet, as no other thread knows this Pass before the next call posts it.
    m_pass->page = this;
    std::shared_ptr<Pass> pass = m_pass;
    runOnPool(program.THREAD_POOL,
              [pass] { pass->withPage([](MainPage &page) { page.getInstalledAddonList(); }); });
    scheduleView();
}

void MainPage::getInstalledAddonList() {
    // Runs with the pass's lock held: the page cannot go away meanwhile.
    const std::optional<Json> installed = program.getInstalledAddonInfo();
    if (installed)
        for (const auto &[id, record] : installed->items())
            Q_EMIT signalAddCardOffline(record);
    // Sent even when no listing was obtained. It must follow the records, because its step clears
    // the installed side of cards that were not seen by then.
    Q_EMIT signalInstalledListed();
    // Reading m_pass from this worker is sound because startPass has to take the lock held here
    // before it replaces the pointer.
    std::shared_ptr<Pass> pass = m_pass;
    runOnPool(program.THREAD_POOL,
              [pass] { pass->withPage([](MainPage &page) { page.getOnlineAddonList(); }); });
}

namespace {

// One catalogue entry of a pass: fetched and handed to the page, counted once.
void fetchEntry(const std::shared_ptr<MainPage::Pass> &pass, const QString &address);

} // namespace

void MainPage::getOnlineAddonList() {
    // The catalogue fetch blocks; the lock is not held while it runs.
    std::shared_ptr<Pass> pass = m_pass;
    // The caller, withPage, holds this lock and will release it again, so it has to be taken back
    // on every way out; that is why the fetch below catches everything. Until then the page may be
    // destroyed, so the code in between uses the local pass and no member of the page.
    pass->lock.unlock();
    // This value stands if the fetch throws, so an exception ends the pass like an unreachable
    // server would.
    Outcome<Json> catalogue = Outcome<Json>::failure(QStringLiteral("服务器无法连接"));
    try {
        catalogue = fetchAddonCatalogue(program);
    } catch (...) {
        log.warning(
            QStringLiteral("插件信息获取失败，报错信息：%1！").arg(describe(std::current_exception())));
    }
    pass->lock.lock();
    // The page can have gone during the fetch, so this test comes before the first use of a
    // member.
    if (!pass->page)
        return;
    if (!catalogue) {
        Q_EMIT signalOnlineFailed(catalogue.reason());
        return;
    }
    onlineCount = 0;
    // Only addresses are fetched; anything else counts as done at once.
    int skipped = 0;
    int refused = 0;
    int index = 0;
    for (const auto &[key, value] : catalogue->items()) {
        const QString id = json::toQString(key);
        // The limit counts entries by position, including those refused below. drain cuts the
        // ranks at the same position, so both agree on which entries belong to the pass.
        if (index++ >= kMaxRecords) {
            ++skipped;
            continue;
        }
        if (!value.is_string()) {
            log.error(QStringLiteral("插件%1的信息地址不是文本，已跳过！").arg(id));
            continue;
        }
        const QString address = json::toQString(value.get_ref<const std::string &>());
        if (!f.isUrl(address)) {
            // A few by name; a catalogue full of them must not fill the log.
            if (++refused <= kNamedRefusals)
                log.error(QStringLiteral("插件%1的信息地址%2不是http或https地址，已跳过！")
                              .arg(id, address.left(200)));
            continue;
        }
        pass->addresses.push_back(address);
    }
    if (refused > kNamedRefusals)
        log.error(QStringLiteral("另有%1个插件的信息地址不是http或https地址，已跳过！")
                      .arg(refused - kNamedRefusals));
    if (skipped > 0)
        log.warning(QStringLiteral("插件目录有%1个条目，只读取前%2个，其余%3个已跳过！")
                        .arg(catalogue->size())
                        .arg(kMaxRecords)
                        .arg(skipped));
    // Emitted before a record fetch is posted, so the catalogue's ranks and keys are in place when
    // the first online record is handled.
    Q_EMIT signalCatalogue(catalogue.value());
    pass->total = int(pass->addresses.size());
    // Without addresses there are no workers, and nobody else would report the end.
    if (pass->total == 0) {
        Q_EMIT signalOnlineFinished();
        return;
    }
    const int workers = std::min(pass->total, fetchesInFlight());
    for (int i = 0; i < workers; ++i)
        runOnPool(program.THREAD_POOL, [pass] {
            // Workers share one counter instead of fixed portions, so a slow address holds up one
            // worker alone. With three addresses and two workers, whoever is done first takes
            // index 2, and the draws of 3 and 4 end the loops.
            for (int at = pass->next.fetch_add(1); at < pass->total; at = pass->next.fetch_add(1)) {
                if (pass->gone())
                    return;
                fetchEntry(pass, pass->addresses[std::size_t(at)]);
            }
        });
}

namespace {

void fetchEntry(const std::shared_ptr<MainPage::Pass> &pass, const QString &address) {
    std::optional<Json> record;
    // A failed fetch must not leave this function early: the entry would not be counted, the total
    // would not be reached and the page would stay in its loading state.
    try {
        record = program.getAddonInfoFromUrl(address);
    } catch (...) {
        log.error(QStringLiteral("插件%1信息获取失败，报错信息：%2！")
                      .arg(address, describe(std::current_exception())));
    }
    if (record)
        pass->withPage([&](MainPage &page) {
            try {
                Q_EMIT page.signalAddCardOnline(*record);
            } catch (...) {
                log.error(QStringLiteral("程序发生异常，无法获取插件%1的在线信息，报错信息：%2！")
                              .arg(json::text(*record, "name"), describe(std::current_exception())));
            }
        });
    // The entry counts once, after its record was handed over; the last one
    // ends the pass, so every record is queued before the end.
    const int done = pass->done.fetch_add(1, std::memory_order_acq_rel) + 1;
    pass->withPage([&](MainPage &page) {
        // Workers can arrive here out of order, the fifth before the fourth, so the larger number
        // is kept and the count does not step back.
        page.onlineCount = done > page.onlineCount ? done : page.onlineCount.load();
        if (done == pass->total)
            Q_EMIT page.signalOnlineFinished();
    });
}

} // namespace

// Fetches on the calling thread and blocks it meanwhile. The record joins the queue like one from
// a pass but does not count towards its end.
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

// Steps are only stored here. Building cards straight from the signals would give the event loop
// no chance to breathe between them.
void MainPage::enqueue(Step step, const Json &record) {
    m_pending.append(Pending{step, record});
    if (!m_drainTimer->isActive())
        m_drainTimer->start();
}

void MainPage::drain() {
    QElapsedTimer clock;
    clock.start();
    while (!m_pending.isEmpty()) {
        // Taken out of the queue before it is handled, so steps added meanwhile line up behind it.
        const Pending next = m_pending.takeFirst();
        switch (next.step) {
        case Step::Offline:
            addCardOffline(next.record);
            break;
        case Step::InstalledListed:
            // Cards of add-ons no longer on disk lose their installed record.
            for (const QPointer<AddonInfoCard> &card : std::as_const(cardIdDict))
                if (card && !m_seenInstalled.contains(card->addonId()) && !card->downloading())
                    card->clearInstalledData();
            break;
        case Step::Catalogue: {
            addon_list = next.record;
            int rank = 0;
            for (const auto &[key, value] : addon_list.items()) {
                m_catalogueKeys.insert(json::toQString(key));
                // The rank is the position in the catalogue. It advances for unusable entries too,
                // so gaps are possible but the order holds. If two entries share an address, the
                // later position wins.
                if (rank < kMaxRecords && value.is_string())
                    m_rankOfUrl.insert(json::toQString(value.get_ref<const std::string &>()), rank);
                ++rank;
            }
            break;
        }
        case Step::Online:
            addCardOnline(next.record);
            break;
        case Step::Finished:
            onlineFinished();
            break;
        case Step::Failed:
            finishPass(false, json::toQString(next.record.is_string() ? next.record.get<std::string>()
                                                                      : std::string()));
            break;
        }
        // Checked after a step, so a turn gets at least one done however slow it is, and a long
        // queue still makes progress.
        if (clock.elapsed() >= kDrainBudgetMs)
            break;
    }
    // The rest waits for the next turn of the event loop, which lets painting and input in
    // between.
    if (!m_pending.isEmpty())
        m_drainTimer->start();
    scheduleView();
}

// Moves a card to the place of its key, or inserts a new one there. With keys 0, 1 and kSection +
// 2 in the list, kSection + 0 goes to position 2. A card with an unchanged key is not touched,
// which keeps a refresh from moving the whole list.
void MainPage::placeCard(AddonInfoCard *card, qint64 key) {
    const auto known = m_orderKey.constFind(card);
    if (known != m_orderKey.constEnd() && *known == key)
        return;
    const bool listed = known != m_orderKey.constEnd();
    // The old position is given up before the search, so that the card is not compared with itself
    // and the index found fits the list without it. Widgets without a key count as the greatest.
    m_orderKey.insert(card, key);
    if (listed)
        cardGroup1->cardLayout->removeWidget(card);
    // The first card whose key is greater (the list is sorted at every pass's end).
    const QList<QWidget *> &widgets = cardGroup1->cardLayout->widgetList();
    const auto at = std::upper_bound(widgets.begin(), widgets.end(), key, [this](qint64 k, QWidget *w) {
        return k < m_orderKey.value(w, std::numeric_limits<qint64>::max());
    });
    cardGroup1->insertWidget(int(at - widgets.begin()), card);
}

// The entries for the card go before the card does. The order keys are stored by address, so one
// left behind could be mistaken for that of a later widget. Hiding is immediate, while deletion
// waits for the event loop.
void MainPage::dropCard(const QString &id) {
    const QPointer<AddonInfoCard> card = cardIdDict.take(id);
    if (!card)
        return;
    m_orderKey.remove(card);
    cardGroup1->cardLayout->removeWidget(card);
    card->hide();
    card->deleteLater();
}

// During a pass, cards with keys from this pass and the last one can stand side by side, so
// placeCard's positions are provisional until this runs. An order that already holds ends here
// without a new layout.
void MainPage::sortCards() {
    QList<QWidget *> widgets = cardGroup1->cardLayout->widgetList();
    const auto less = [this](QWidget *a, QWidget *b) { return m_orderKey.value(a) < m_orderKey.value(b); };
    if (std::is_sorted(widgets.begin(), widgets.end(), less))
        return;
    std::stable_sort(widgets.begin(), widgets.end(), less);
    for (int i = 0; i < widgets.size(); ++i)
        cardGroup1->cardLayout->insertWidget(i, widgets.at(i));
    cardGroup1->cardLayout->invalidate();
}

void MainPage::addCard(const Json &info, bool online) {
    const std::optional<QString> id = addonIdOf(info);
    const QString name = json::text(info, "name");
    // Cards are kept by id, so a record without a valid one cannot be shown or found again.
    if (!id) {
        log.error(QStringLiteral("程序发生异常，插件%1的卡片组件无法加载，报错信息：插件id无效！").arg(name));
        return;
    }
    // Marked before the card is built, so that an add-on whose card fails is still known as seen
    // to the rest of the pass.
    if (online)
        m_seenOnline.insert(*id);
    else
        m_seenInstalled.insert(*id);
    // Installed add-ons in listing order, then the others in catalogue order.
    const qint64 key = online && !m_seenInstalled.contains(*id)
                           ? kSection + m_rankOfUrl.value(json::text(info, "url"), kMaxRecords)
                           : (online ? -1 : m_installedIndex++);
    if (cardIdDict.contains(*id)) {
        const QPointer<AddonInfoCard> card = cardIdDict.value(*id);
        if (!card) {
            log.warning(QStringLiteral("组件%1已被删除，无法设置数据了！").arg(*id));
            return;
        }
        online ? card->setOnlineData(info) : card->setInstalledData(info);
        // A key of -1 marks the online record of an installed add-on: the card keeps the place its
        // installed record gave it.
        if (key >= 0)
            placeCard(card, key);
        return;
    }
    AddonInfoCard *card = nullptr;
    try {
        // Only the first screenful slides in; hundreds of cards moving at
        // once would stall the window for nothing anyone sees.
        card = new AddonInfoCard(cardGroup1, cardIdDict.size() < kAnimatedCards);
        // The record is set before stateChanged is connected; the view is scheduled at the end of
        // drain anyway.
        online ? card->setOnlineData(info) : card->setInstalledData(info);
        cardIdDict.insert(*id, card);
        connect(card, &AddonInfoCard::stateChanged, this, &MainPage::scheduleView);
        // A card the search or filter leaves out is never shown at all.
        if (!shows(card, m_filter, m_search))
            card->hide();
        // A new card with key -1 belongs to an add-on listed as installed that has no card, for
        // example because building it failed. It goes behind the catalogue's ranks, which stay
        // below kMaxRecords.
        placeCard(card, key >= 0 ? key : kSection + kMaxRecords);
    } catch (...) {
        log.error(QStringLiteral("程序发生异常，插件%1的卡片组件无法加载，报错信息：%2！")
                      .arg(name, describe(std::current_exception())));
        // A card that already reached the dictionary belongs to the page and stays; one that did
        // not would otherwise remain as a widget nobody tracks.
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

// Ends a pass, successful or not. A failed catalogue fetch means no online record was seen, so
// online data is cleared and cards that exist online only are dropped; the installed ones remain.
// The ids are copied first because the loop removes entries.
void MainPage::finishPass(bool online, const QString &reason) {
    // What the pass did not see goes: online data not fetched again, cards
    // of add-ons neither installed nor online.
    const QStringList ids = cardIdDict.keys();
    for (const QString &id : ids) {
        const QPointer<AddonInfoCard> card = cardIdDict.value(id);
        if (!card) {
            cardIdDict.remove(id);
            continue;
        }
        // A card with a running install is left alone: its state is about to change, and addAddon
        // still has to reach it.
        if (card->downloading())
            continue;
        const bool installed = m_seenInstalled.contains(id);
        if (!installed && !m_seenOnline.contains(id)) {
            dropCard(id);
            continue;
        }
        // Comes before the button text below, since clearing the online record resets the button
        // through setButtonStatement.
        if (!m_seenOnline.contains(id))
            card->clearOnlineData();
        // Applies after a successful catalogue fetch alone, as otherwise nobody knows what is
        // listed. An add-on that is listed but whose record could not be fetched does not get this
        // text.
        if (online && !m_catalogueKeys.contains(id)) {
            card->mainButton->setText(QStringLiteral("无数据"));
            card->setSlot(2, QStringLiteral("无在线数据"));
        } else if (card->mainButton->text() == QStringLiteral("无数据")) {
            card->setSlot(2, QString()); // listed again since the last pass
            card->setButtonStatement();
        }
    }
    sortCards();
    if (!online) {
        const QString text = reason == QStringLiteral("插件目录过大")
                                 ? QStringLiteral("在线插件列表过大，无法读取！")
                                 : QStringLiteral("服务器连接失败，无法获取在线插件列表！");
        kit::InfoBar::create(kit::InfoBarIcon::Warning, QStringLiteral("警告"), text, Qt::Vertical, true,
                             5000, kit::InfoBarPosition::TopRight, this);
    }
    // Cleared before updateView, which enables the update-all button according to this flag.
    m_loading = false;
    reloadButton->setEnabled(true);
    updateView();
    Q_EMIT loadFinished();
}

void MainPage::reload() {
    // One pass at a time: a second request during a running one is dropped, not remembered.
    if (m_loading)
        return;
    reloadButton->setEnabled(false);
    m_pending.clear();
    startPass();
}

// ---------------------------------------------------------------------------

bool MainPage::shows(const AddonInfoCard *card, Filter which, const QString &folded) const {
    if (!card->matches(folded))
        return false;
    switch (which) {
    case Filter::All:
        return true;
    case Filter::Installed:
        return card->installed();
    case Filter::Updatable:
        return card->hasUpdate();
    case Filter::OnlineOnly:
        // A removed card still carries its records, so it is excluded by name here.
        return !card->onlineData.empty() && card->offlineData.empty() && !card->removed();
    }
    return true;
}

// Counts under the current search but for the filter given, whichever one is selected.
int MainPage::count(Filter which) const {
    int n = 0;
    for (const QPointer<AddonInfoCard> &card : cardIdDict)
        n += card && shows(card, which, m_search);
    return n;
}

// In layout order, from top to bottom, including cards hidden by the search or filter. updateAll
// therefore updates in list order and does not depend on what is shown.
QList<AddonInfoCard *> MainPage::cards() const {
    QList<AddonInfoCard *> list;
    for (QWidget *widget : cardGroup1->cardLayout->widgetList())
        if (auto *card = qobject_cast<AddonInfoCard *>(widget))
            list << card;
    return list;
}

void MainPage::setSearchText(const QString &text) {
    // Compared after trimming and folding, so typing a trailing space or changing the case does
    // not trigger a new view.
    const QString folded = foldForSearch(text.trimmed());
    if (folded == m_search)
        return;
    m_search = folded;
    updateView();
}

void MainPage::setFilter(Filter which) {
    if (which == m_filter)
        return;
    // Stored before the pivot is set. The pivot's change signal calls back into this function, and
    // the test at the top then ends that call.
    m_filter = which;
    const char *key = which == Filter::Installed    ? "installed"
                      : which == Filter::Updatable  ? "updatable"
                      : which == Filter::OnlineOnly ? "online"
                                                    : "all";
    if (filterPivot->currentRouteKey() != QLatin1String(key))
        filterPivot->setCurrentItem(QString::fromLatin1(key));
    updateView();
}

void MainPage::scheduleView() {
    if (!m_viewTimer->isActive())
        m_viewTimer->start();
}

// Shows the cards of the search and filter, the counts beside the filters
// and the update-all button; touches only the cards whose visibility changes.
void MainPage::updateView() {
    int counts[4] = {0, 0, 0, 0};
    int updates = 0;
    for (const QPointer<AddonInfoCard> &card : std::as_const(cardIdDict)) {
        if (!card)
            continue;
        // Counted before the search is applied: the badge and the update-all button speak for the
        // whole list, while the numbers beside the filters follow the search.
        updates += card->hasUpdate();
        if (!card->matches(m_search)) {
            if (!card->isHidden())
                card->hide();
            continue;
        }
        const bool installed = card->installed();
        const bool update = card->hasUpdate();
        // The search was passed above, so empty text is given here to skip a second comparison.
        const bool onlineOnly = shows(card, Filter::OnlineOnly, QString());
        ++counts[0];
        counts[1] += installed;
        counts[2] += update;
        counts[3] += onlineOnly;
        const bool visible = m_filter == Filter::All || (m_filter == Filter::Installed && installed) ||
                             (m_filter == Filter::Updatable && update) ||
                             (m_filter == Filter::OnlineOnly && onlineOnly);
        // Hidden and wanted, or shown and unwanted: in both cases the two values are equal, and
        // then the card is switched.
        if (card->isHidden() == visible)
            card->setVisible(visible);
    }
    const char *keys[4] = {"all", "installed", "updatable", "online"};
    const char *names[4] = {"全部", "已安装", "可更新", "仅在线"};
    for (int i = 0; i < 4; ++i)
        if (kit::PivotItem *item = filterPivot->item(QString::fromLatin1(keys[i]))) {
            const QString text = QStringLiteral("%1 %2").arg(QString::fromUtf8(names[i])).arg(counts[i]);
            if (item->text() != text) {
                item->setText(text);
                item->updateGeometry();
            }
        }
    // Hidden while a batch runs, when the progress bar takes its place, and disabled during a
    // pass, whose records may still change what counts as an update.
    updateAllButton->setVisible(updates > 0 && !updatingAll());
    updateAllButton->setEnabled(!m_loading);
    if (updates != m_updates) {
        m_updates = updates;
        showUpdateBadge(updates);
        Q_EMIT updateCountChanged(updates);
    }
}

void MainPage::showUpdateBadge(int count) {
    auto *host = qobject_cast<kit::NavigationWindow *>(window());
    // The navigation entry is looked up by this page's object name. A page outside a navigation
    // window has none and shows no badge.
    kit::NavigationItem *item =
        host && host->navigationInterface ? host->navigationInterface->item(objectName()) : nullptr;
    if (!item)
        return;
    if (!m_badge) {
        m_badge = new QLabel(item);
        m_badge->setObjectName(QStringLiteral("updateBadge"));
        m_badge->setAlignment(Qt::AlignCenter);
        // The label lies on top of the navigation item, so clicks have to pass through it to reach
        // the item.
        m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto paint = [badge = QPointer<QLabel>(m_badge)] {
            if (badge)
                badge->setStyleSheet(QStringLiteral("QLabel#updateBadge { background: %1; color: white; "
                                                    "border-radius: 7px; font-size: 10px; padding: 0 4px; }")
                                         .arg(kit::themeColor().name()));
        };
        paint();
        connect(&kit::themeManager(), &kit::ThemeManager::themeColorChanged, m_badge, paint);
    }
    m_badge->setText(count > 99 ? QStringLiteral("99+") : QString::number(count));
    m_badge->setAccessibleName(QStringLiteral("%1个插件可以更新").arg(count));
    m_badge->adjustSize();
    // The corner radius of 7 is half this height, so the ends are round; with the minimum width of
    // 14 a single digit can sit in a circle.
    m_badge->setFixedHeight(14);
    m_badge->setMinimumWidth(14);
    // At the top right of the item's icon, in the open and the narrow pane alike.
    m_badge->move(26, 4);
    m_badge->setVisible(count > 0);
    m_badge->raise();
}

// ---------------------------------------------------------------------------

void MainPage::updateAll() {
    // Starts a batch that installs one add-on after another: updateNext starts a card and is
    // called again when that card reports its end.
    if (updatingAll())
        return;
    Window *host = qobject_cast<Window *>(window());
    m_updateQueue.clear();
    for (AddonInfoCard *card : cards())
        if (card->hasUpdate() && !card->downloading())
            m_updateQueue << card;
    // This return comes before beginBatch, because the matching endBatch is reached only through
    // updateNext.
    if (m_updateQueue.isEmpty() || !host)
        return;
    // Fixed now, since the queue shrinks while the batch runs and the progress text needs the
    // original number.
    m_updateTotal = int(m_updateQueue.size());
    m_updateDone = 0;
    m_updateFailures.clear();
    host->addonHost->beginBatch();
    reloadButton->setEnabled(false);
    updateAllButton->hide();
    updateAllBar->setRange(0, m_updateTotal);
    updateAllBar->setValue(0);
    updateAllBar->show();
    updateAllLabel->show();
    log.info(QStringLiteral("开始更新全部%1个插件。").arg(m_updateTotal));
    updateNext();
}

void MainPage::updateNext() {
    while (!m_updateQueue.isEmpty()) {
        AddonInfoCard *card = m_updateQueue.takeFirst();
        // Time has passed since the queue was filled: a card may be gone, already updated or busy
        // with an install started by hand. It counts as done, so the numbers still reach the
        // total.
        if (!card || !card->hasUpdate() || card->downloading()) {
            ++m_updateDone;
            continue;
        }
        m_updateCurrent = card;
        updateAllLabel->setText(QStringLiteral("正在更新%1（%2/%3）")
                                    .arg(addonField(card->onlineData, "name"))
                                    .arg(m_updateDone + 1)
                                    .arg(m_updateTotal));
        const QString name = addonField(card->onlineData, "name");
        // The handler has to end its own connection, which exists only after connect returns. The
        // shared pointer gives it a place to find it.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(card, &AddonInfoCard::installEnded, this,
                              [this, name, connection](const QString &reason) {
                                  // Ended first, so that a later install of the same card by hand
                                  // does not advance a batch.
                                  disconnect(*connection);
                                  if (!reason.isEmpty())
                                      m_updateFailures << QStringLiteral("%1（%2）").arg(name, reason);
                                  ++m_updateDone;
                                  updateAllBar->setValue(m_updateDone);
                                  m_updateCurrent = nullptr;
                                  updateNext();
                              });
        card->downloadAddon();
        // A started download returns to the event loop here, and installEnded continues the batch.
        // One that did not start sends no such signal, so the code below removes the handler,
        // counts the card and goes on with the next.
        if (card->downloading())
            return;
        disconnect(*connection);
        m_updateCurrent = nullptr;
        ++m_updateDone;
    }
    // The last add-on's load runs after its card heard of the end: the
    // summary waits for it (queued behind it).
    const int updated = m_updateTotal - int(m_updateFailures.size());
    // Copied, because the summary runs later and a new batch would clear the member.
    const QStringList failures = m_updateFailures;
    QMetaObject::invokeMethod(
        this,
        [this, updated, failures] {
            updateAllBar->hide();
            updateAllLabel->hide();
            updateAllLabel->clear();
            // Follows the loading flag instead of enabling outright, so a pass that is still
            // running keeps the button off.
            reloadButton->setEnabled(!m_loading);
            if (Window *host = qobject_cast<Window *>(window()))
                host->addonHost->endBatch(updated, failures);
            log.info(
                QStringLiteral("全部更新已结束：%1个成功，%2个失败。").arg(updated).arg(failures.size()));
            // Brings the update-all button back if updates are left over, for example those that
            // failed.
            updateView();
            Q_EMIT updateAllFinished();
        },
        Qt::QueuedConnection);
}

} // namespace molvi

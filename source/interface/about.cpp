/*
 * Builds the about page: an author card on top, then a group of cards for updating, folders and
 * cache, control of the program, and version information. Server queries, installer checks and
 * cache clearing run on a thread pool through runThen, which then hands control back to the card.
 * An update is a chain: checkUpdate, an offer bar, button2Clicked, the download card's signal,
 * updateProgram, installerChecked, installerFinished and a restart question. The update button is
 * off while a step of that chain runs, so every way out of a step has to turn it on again.
 * m_installerUrl and m_offeredVersion carry the offer to the later steps, and the global `program`
 * supplies paths, addresses and the running version.
 */
#include "interface/about.h"

#include "interface/download.h"
#include "kit/button.h"
#include "kit/checkbox.h"
#include "kit/icon.h"
#include "kit/info_bar.h"
#include "kit/message_box.h"
#include "molviToolLib/data.h"
#include "molviToolLib/error.h"
#include "molviToolLib/file.h"
#include "molviToolLib/info.h"
#include "molviToolLib/log.h"
#include "molviToolLib/pool.h"
#include "molviToolLib/web.h"
#include "molviWidgetLib/molviWidgetLib.h"
#include "molvi_config.h"
#include "platform/platform.h"
#include "program/program.h"
#include "program/setting.h"
#include "program/update.h"
#include "window/window.h"

#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QThreadPool>
#include <QVBoxLayout>

namespace molvi {

namespace {

// Falls back to Qt's global pool while the program record has no pool of its own, so callers need
// no null check.
QThreadPool *pool() {
    return program.THREAD_POOL ? program.THREAD_POOL : QThreadPool::globalInstance();
}

// The about page that holds `widget`, where this page's bars go.
QWidget *barParent(QWidget *widget) {
    // The walk starts at `widget` itself, so passing the page returns the page.
    for (QWidget *parent = widget; parent; parent = parent->parentWidget()) {
        if (qobject_cast<AboutPage *>(parent))
            return parent;
    }
    // Reached when no ancestor is an AboutPage, for example when a card is shown on its own; the
    // bar then goes to the top-level widget.
    return widget->window();
}

kit::InfoBar *showBar(QWidget *from, kit::InfoBarIcon icon, const QString &title, const QString &content,
                      int duration) {
    return kit::InfoBar::create(icon, title, content, Qt::Vertical, true, duration,
                                kit::InfoBarPosition::TopRight, barParent(from));
}

// The bar's own push button, acting on that bar only.
template <typename Slot>
void addBarButton(kit::InfoBar *bar, kit::FluentIcon icon, const QString &text, QObject *context, Slot slot) {
    // The bar is the button's parent, so the button is destroyed along with it.
    auto *button = new kit::PushButton(icon, text, bar);
    // The slot gets the bar through a QPointer, which turns null once the bar is destroyed. Slots
    // therefore have to test their argument before they use it. `context` ends the connection when
    // the card goes away.
    const QPointer<kit::InfoBar> own(bar);
    QObject::connect(button, &QAbstractButton::clicked, context, [own, slot] { slot(own.data()); });
    bar->addWidget(button);
}

void addRight(kit::SettingCard *card, const QList<QWidget *> &controls) {
    for (int i = 0; i < controls.size(); ++i) {
        // Buttons side by side stand 8 px apart; links follow each other
        // without a gap, their padding spaces them, so a row of three still
        // reads whole in the narrowest window.
        const bool links = i > 0 && qobject_cast<kit::HyperlinkButton *>(controls[i]) &&
                           qobject_cast<kit::HyperlinkButton *>(controls[i - 1]);
        // The help card's three links get no gap at all, while the control card's link followed by
        // three push buttons gets three gaps of 8 px.
        if (i > 0 && !links)
            card->hBoxLayout->addSpacing(8);
        card->hBoxLayout->addWidget(controls[i], 0, Qt::AlignRight);
    }
    // Keeps the last control 16 px away from the card's right edge.
    card->hBoxLayout->addSpacing(16);
}

// "a|b|c;d|e|f" as rows of fields.
QList<QStringList> configRows(const char *text) {
    // Empty rows are dropped but empty fields are kept: "a||c;;d" gives ["a", "", "c"] and ["d"].
    // Each row thus has at least one field, which the tag loop in AboutPage relies on when it
    // takes first().
    QList<QStringList> rows;
    for (const QString &row : QString::fromUtf8(text).split(QLatin1Char(';'), Qt::SkipEmptyParts))
        rows << row.split(QLatin1Char('|'));
    return rows;
}

// Turns the platform macro into an ordinary condition, so both branches at the call sites are
// compiled on every platform and have to build there.
bool isWindows() {
#ifdef _WIN32
    return true;
#else
    return false;
#endif
}

} // namespace

// --- UpdateSettingCard ---

UpdateSettingCard::UpdateSettingCard(QWidget *parent)
    : kit::SettingCard(kit::FluentIcon(kit::FluentIcon::Update), QStringLiteral("更新"),
                       QStringLiteral("更新程序至新版本"), parent)
    , button1(new kit::PrimaryPushButton(kit::FluentIcon(kit::FluentIcon::Download),
                                         QStringLiteral("检查更新"), this))
    , installerKey(installer::builtTrust().publicKey)
    , signerThumbprint(installer::builtTrust().signerThumbprint)
    , restartProgram([] { program.restart(); }) {
    molvi::setToolTip(button1, QStringLiteral("检查程序新版本更新"));
    addRight(this, {button1});
    connect(button1, &QAbstractButton::clicked, this, &UpdateSettingCard::button1Clicked);
    // checkUpdate reports only through these two signals; the card listens to them itself, and
    // other objects can connect to the same result.
    connect(this, &UpdateSettingCard::signalStr, this, &UpdateSettingCard::threadEvent1_1);
    connect(this, &UpdateSettingCard::signalBool, this, &UpdateSettingCard::threadEvent1_2);
}

// Off Windows the ending is taken from the last dot of the package's file name: "pkg-2.1.run"
// gives "molviProgramUpdate.run", and a name with no dot, or only a leading one, gives no ending.
// The path is worked out afresh on each call, so m_installerUrl has to stay the same from the
// start of the download until the check.
QString UpdateSettingCard::installerPath() const {
    // Elsewhere the installer keeps its own kind (".run", ".sh"), which says how it runs.
    QString name = QStringLiteral("molviProgramUpdate.exe");
    if (!isWindows() && !m_installerUrl.isEmpty()) {
        const QString file = Web::getFileNameFromUrl(m_installerUrl);
        const int dot = file.lastIndexOf(QLatin1Char('.'));
        name = QStringLiteral("molviProgramUpdate") + (dot > 0 ? file.mid(dot) : QString());
    }
    return program.cache(name);
}

// Reads the two public fields at the time of the call, so values set after construction count. The
// answer decides which button the offer bar gets.
bool UpdateSettingCard::canInstall() const {
    return installer::canVerify({installerKey, signerThumbprint});
}

namespace {

// What a look at the file server found; made on a worker, without the card.
struct UpdateFound {
    // Starts as Failed, so a return that sets nothing counts as a failure. The card reads the
    // other fields only for Newer.
    enum class Kind { Failed, Current, Newer } kind = Kind::Failed;
    QString version;
    QString installer;
};

// Runs on a worker and uses no card member. Exceptions from the version query and the comparison
// end here as Failed, with the cause in the log.
UpdateFound findUpdate() {
    UpdateFound found;
    Json index;
    try {
        // Fills `index` too, from which the package name is read further down.
        found.version = program.getNewestVersion(&index);
        // Throws on a version that is not whole numbers separated by ".".
        if (Data::compareVersionCode(found.version, program.VERSION) == program.VERSION) {
            // The comparison hands back a version; when that is the running one, there is nothing
            // to offer.
            found.kind = UpdateFound::Kind::Current;
            return found;
        }
    } catch (const std::exception &error) {
        log.error(QStringLiteral("检测更新失败，报错信息：%1！").arg(QString::fromUtf8(error.what())));
        return found;
    }
    // Windows takes the installer at its fixed place; elsewhere the index names its package.
    found.installer = program.UPDATE_INSTALLER_URL;
    const QString named = json::text(index, "installer");
    // An index without an "installer" entry leaves the fixed address in place.
    if (!isWindows() && !named.isEmpty()) {
        found.installer = Web::joinUrl(program.UPDATE_URL, named);
        // `kind` is still Failed at this point, so an unusable address produces the failure
        // warning and not an offer.
        if (!Web::isUrl(found.installer)) {
            log.error(QStringLiteral("检测更新失败，报错信息：安装包地址%1无效！").arg(named));
            return found;
        }
    }
    // Set last, once version and address are both settled, so no earlier return can pass for an
    // offer.
    found.kind = UpdateFound::Kind::Newer;
    return found;
}

} // namespace

// The button goes off before the query is queued, which keeps a second click from starting another
// one. threadEvent1_1 or threadEvent1_2 turns it on again, whichever the result leads to.
void UpdateSettingCard::button1Clicked() {
    button1->setEnabled(false);
    checkUpdate();
}

void UpdateSettingCard::checkUpdate() {
    // The worker part is a free function without access to the card; members are touched only in
    // the follow-up.
    runThen(pool(), this, findUpdate, [this](const UpdateFound &found) {
        switch (found.kind) {
        case UpdateFound::Kind::Failed:
            Q_EMIT signalBool(false);
            break;
        case UpdateFound::Kind::Current:
            Q_EMIT signalBool(true);
            break;
        case UpdateFound::Kind::Newer:
            // Stored before the signal goes out, because the offer's button leads to installerPath
            // and the download, and both read it.
            m_installerUrl = found.installer;
            Q_EMIT signalStr(found.version);
            break;
        }
    });
}

void UpdateSettingCard::threadEvent1_1(const QString &msg) {
    // Kept for the signature check, which is given the offered version along with the file.
    m_offeredVersion = msg;
    kit::InfoBar *bar = showBar(this, kit::InfoBarIcon::Warning, QStringLiteral("提示"),
                                QStringLiteral("检测到新版本%1！").arg(msg), 10000);
    if (canInstall()) {
        // The lambda may get a null bar, which button2Clicked accepts.
        addBarButton(bar, kit::FluentIcon(kit::FluentIcon::Download), QStringLiteral("立刻更新"), this,
                     [this](kit::InfoBar *own) { button2Clicked(own); });
    } else {
        // Nothing this build could check is downloaded: the web site has the new version.
        log.info(QStringLiteral("本程序没有安装包公钥，新版本%1请前往官网下载。").arg(msg));
        addBarButton(bar, kit::FluentIcon(kit::FluentIcon::Link), QStringLiteral("前往官网下载"), this,
                     [](kit::InfoBar *own) {
                         if (own)
                             own->closeBar();
                         const platform::Status opened = platform::openWithDefault(program.URL.toStdString());
                         if (!opened)
                             log.warning(QStringLiteral("无法打开%1，错误信息：%2。")
                                             .arg(program.URL, QString::fromStdString(opened.error)));
                     });
    }
    // The query is over, so a new check is allowed even while the offer bar is still open.
    button1->setEnabled(true);
}

void UpdateSettingCard::threadEvent1_2(bool msg) {
    if (msg)
        showBar(this, kit::InfoBarIcon::Information, QStringLiteral("提示"),
                QStringLiteral("%1已为最新版本！").arg(program.VERSION), 5000);
    else
        showBar(this, kit::InfoBarIcon::Warning, QStringLiteral("警告"),
                QStringLiteral("服务器连接失败，无法检查更新！"), 5000);
    button1->setEnabled(true);
}

// Starts the download of the offered installer. The update button goes off here and comes back
// through updateProgram and installerChecked, so the path without a download page has to go
// through updateProgram as well.
void UpdateSettingCard::button2Clicked(kit::InfoBar *bar) {
    button1->setEnabled(false);
    if (bar)
        bar->closeBar();
    const QString path = installerPath();
    // The path is the same for each update with the same file ending, so an earlier installer is
    // removed before the new download starts.
    if (File::existPath(path))
        File::deletePath(path);
    // A page set on the card takes precedence over the main window's. If the top-level widget is
    // not a Window, the cast gives null and `page` stays empty.
    DownloadPage *page = downloadPage;
    if (!page) {
        if (auto *window = qobject_cast<Window *>(this->window()))
            page = window->downloadPage;
    }
    if (!page) {
        log.error(QStringLiteral("找不到下载页面，无法下载安装包！"));
        // Reuses the path of a failed download, which turns the button on, shows the warning and
        // emits installerSignal(false).
        updateProgram(false);
        return;
    }
    const QString url = m_installerUrl.isEmpty() ? program.UPDATE_INSTALLER_URL : m_installerUrl;
    DownloadInfoCard *card = page->startDownload(url, path, true);
    m_installerCard = card;
    // Connected after startDownload has returned, so the signal has to come later than that call.
    connect(card, &DownloadInfoCard::downloadSignal, this, &UpdateSettingCard::updateProgram);
}

// Takes the download's result. A failed download skips the check and passes an empty detail, which
// tells installerChecked that there is no check failure to show on the download card.
void UpdateSettingCard::updateProgram(bool msg) {
    if (!msg) {
        installerChecked(false, QString(), QString());
        return;
    }
    // Hashing the installer and fetching its signature block: a worker's job.
    const QString path = installerPath();
    const QString url = m_installerUrl.isEmpty() ? program.UPDATE_INSTALLER_URL : m_installerUrl;
    // The key, thumbprint, address and version are copied on this side, so the worker below reads
    // none of the card's members.
    const installer::Trust trust{installerKey, signerThumbprint};
    const QString offered = m_offeredVersion;
    // `version` holds either the checked version or the reason for the failure, and `line` stays
    // empty on success.
    struct Checked {
        Outcome<QString> version;
        QString line; // the log line of a failed check
    };
    runThen(
        pool(), this,
        [path, url, trust, offered] {
            Checked checked{installer::check(path, url, trust, offered), QString()};
            if (!checked.version) {
                // The line is kept as well as logged, so the download card can show the same text
                // as the log.
                checked.line = QStringLiteral("安装包%1校验失败，不会启动，原因：%2！")
                                   .arg(path, checked.version.reason());
                log.error(checked.line);
            } else {
                log.info(
                    QStringLiteral("安装包%1（版本%2）签名校验通过！").arg(path, checked.version.value()));
            }
            return checked;
        },
        [this, path](const Checked &checked) {
            // value() is read only after ok(); a failed check passes an empty version and puts its
            // reason in `line`.
            installerChecked(checked.version.ok(), checked.version.ok() ? checked.version.value() : QString(),
                             path, checked.line);
        });
}

namespace {

// Unattended: the program has asked the user already. The running program
// stays: the installer replaces its files beside it, and the user chooses
// when to restart into them.
QStringList installerArguments() {
    if (isWindows())
        return {QStringLiteral("/S")};
    return {QStringLiteral("--unattended"), QStringLiteral("--keep-running")};
}

// The installer's last line on its error output, which says why it failed.
QString lastLine(const QByteArray &output) {
    // Searches from the end for the last line with something to say. "Unpacking\nDisk full.\n\n"
    // gives "Disk full": blank lines are skipped and the full stop is cut. A line made up only of
    // such marks becomes empty and the line before it is tried. With nothing usable the result is
    // empty, and the caller falls back to the exit code.
    const QStringList lines = QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        QString text = line->trimmed();
        // The sentence goes inside one of ours, which has its own ending.
        while (!text.isEmpty() && QStringLiteral("！。!.").contains(text.back()))
            text.chop(1);
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

} // namespace

// Failed downloads, failed checks and passed checks all meet here. Only a passed check goes on to
// make the file executable and start it, so nothing may start the installer ahead of this test.
void UpdateSettingCard::installerChecked(bool valid, const QString &version, const QString &path,
                                         const QString &detail) {
    // Covers the failure return below; the path that starts the installer turns the button off
    // again.
    button1->setEnabled(true);
    if (!valid) {
        // The card said "下载完成"; the check has the last word.
        if (!detail.isEmpty() && m_installerCard)
            m_installerCard->showFailure(QStringLiteral("安装包签名校验失败"), detail);
        showBar(this, kit::InfoBarIcon::Warning, QStringLiteral("警告"),
                QStringLiteral("安装包下载失败，无法更新！"), 5000);
        Q_EMIT installerSignal(false);
        return;
    }
    // A downloaded file need not have the execute bit that starting it requires. The bits it
    // already has are kept, and the owner's read and execute rights are added.
    if (!isWindows())
        QFile::setPermissions(path,
                              QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    // One installer at a time: the button stays off until it has ended.
    button1->setEnabled(false);
    // The card owns the process. Destroying a QProcess kills what it is still running, so the card
    // has to live until the installer has ended.
    auto *process = new QProcess(this);
    m_installer = process;
    process->setProgram(path);
    process->setArguments(installerArguments());
    // An installer that tries to read input meets end of file at once and does not wait for an
    // answer nobody can type.
    process->setStandardInputFile(QProcess::nullDevice());
    // Keeps error output apart from normal output, so that lastLine looks only at the former.
    process->setProcessChannelMode(QProcess::SeparateChannels);
    const QPointer<UpdateSettingCard> self(this);
    // Qt emits errorOccurred for a crash too, and finished follows it. Only a process that never
    // started gets no finished signal, so that one case is handled here; handling others as well
    // would run installerFinished twice.
    connect(process, &QProcess::errorOccurred, this,
            [self, process, version, path](QProcess::ProcessError error) {
                if (error != QProcess::FailedToStart || !self)
                    return;
                log.error(
                    QStringLiteral("无法启动安装包%1，错误信息：%2！").arg(path, process->errorString()));
                process->deleteLater();
                self->installerFinished(false, QStringLiteral("无法启动安装程序"), version);
            });
    connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            [self, process, version](int code, QProcess::ExitStatus status) {
                // Deletion waits for the event loop, so the error output can still be read below.
                process->deleteLater();
                if (!self)
                    return;
                const QString said = lastLine(process->readAllStandardError());
                QString reason;
                // The way the process ended is tested before the code, because an exit code means
                // nothing after a crash. An empty reason stands for success: code 0 leaves it
                // empty whatever was written to error output, code 3 with no output gives
                // "安装程序退出码3", and code 3 with "Disk full." gives "Disk full".
                if (status != QProcess::NormalExit)
                    reason = QStringLiteral("安装程序意外终止");
                else if (code != 0)
                    reason = said.isEmpty() ? QStringLiteral("安装程序退出码%1").arg(code) : said;
                self->installerFinished(reason.isEmpty(), reason, version);
            });
    // start() returns no result, so both handlers have to be connected first. A failure to start
    // is reported through errorOccurred and reaches listeners as installedSignal(false).
    process->start();
    log.info(QStringLiteral("已启动安装包%1！").arg(path));
    Q_EMIT installerSignal(true);
}

// The common end of an installer run, whether it failed to start, crashed, reported an error or
// succeeded. It is called once per run, turns the button back on and emits installedSignal.
void UpdateSettingCard::installerFinished(bool installed, const QString &reason, const QString &version) {
    button1->setEnabled(true);
    if (!installed) {
        log.error(QStringLiteral("新版本%1安装失败，原因：%2！").arg(version, reason));
        showBar(this, kit::InfoBarIcon::Warning, QStringLiteral("警告"),
                QStringLiteral("新版本安装失败：%1！").arg(reason), 10000);
        Q_EMIT installedSignal(false);
        return;
    }
    log.info(QStringLiteral("新版本%1已安装！").arg(version));
    // A question left over from an earlier update is replaced, so that two of them do not pile up.
    if (restartBox)
        restartBox->deleteLater();
    auto *box = new kit::MessageBox(QStringLiteral("更新完成"),
                                    QStringLiteral("新版本%1已安装，是否立即重启？").arg(version), window());
    restartBox = box;
    box->yesButton->setText(QStringLiteral("重启"));
    // Told apart from the control card's "重启" by assistive technology.
    box->yesButton->setAccessibleName(QStringLiteral("立即重启"));
    box->cancelButton->setText(QStringLiteral("稍后"));
    const QPointer<UpdateSettingCard> self(this);
    connect(box, &kit::MaskDialogBase::finished, this, [self](bool accepted) {
        // restartProgram is a public field and may have been emptied; calling an empty
        // std::function throws.
        if (accepted && self && self->restartProgram)
            self->restartProgram();
    });
    // show() does not wait for the answer, so installedSignal(true) goes out while the question is
    // still open.
    box->show();
    Q_EMIT installedSignal(true);
}

// --- HelpSettingCard ---

HelpSettingCard::HelpSettingCard(QWidget *parent)
    : kit::SettingCard(kit::FluentIcon(kit::FluentIcon::Help), QStringLiteral("帮助"),
                       QStringLiteral("查看程序相关信息"), parent)
    , button1(new kit::HyperlinkButton(QString(), QStringLiteral("程序安装路径"), this,
                                       kit::FluentIcon(kit::FluentIcon::Folder)))
    , button2(new kit::HyperlinkButton(QString(), QStringLiteral("程序数据路径"), this,
                                       kit::FluentIcon(kit::FluentIcon::Folder)))
    , button3(new kit::HyperlinkButton(QString(), QStringLiteral("清理程序缓存"), this,
                                       kit::FluentIcon(kit::FluentIcon::Broom))) {
    // The folders open through showFile alone, so the link is not opened twice.
    molvi::setToolTip(button1, QStringLiteral("打开程序安装路径"));
    molvi::setToolTip(button2, QStringLiteral("打开程序数据路径"));
    molvi::setToolTip(button3, QStringLiteral("清理程序运行过程中生成的缓存文件"));
    addRight(this, {button1, button2, button3});
    // Catches what showFile throws, since an exception must not leave a Qt slot. The connections
    // copy this lambda, because the local variable ends with the constructor while the clicks come
    // later.
    const auto show = [](const QString &folder) {
        try {
            File::showFile(folder);
        } catch (const std::exception &error) {
            log.warning(QStringLiteral("无法打开文件夹%1，错误信息：%2。")
                            .arg(folder, QString::fromUtf8(error.what())));
        }
    };
    // The folder is read at the click, not when the card is built.
    connect(button1, &QAbstractButton::clicked, this, [show] { show(program.INSTALL_PATH); });
    connect(button2, &QAbstractButton::clicked, this, [show] { show(program.DATA_PATH); });
    connect(button3, &QAbstractButton::clicked, this, &HelpSettingCard::button3Clicked);
    connect(this, &HelpSettingCard::signalBool, this, &HelpSettingCard::threadEvent3);
}

// The button stays off until threadEvent3 handles signalBool, so two clearings cannot be started
// by clicking twice.
void HelpSettingCard::button3Clicked() {
    button3->setEnabled(false);
    clearCache();
}

void HelpSettingCard::clearCache() {
    // The worker part reads only the global `program`; the signal is emitted from the follow-up,
    // after clearDir has returned.
    runThen(
        pool(), this, [] { File::clearDir(File::joinPath(program.DATA_PATH, QStringLiteral("cache"))); },
        [this] { Q_EMIT signalBool(true); });
}

void HelpSettingCard::threadEvent3(bool msg) {
    button3->setEnabled(true);
    // The bar appears for true only; the button is turned on in either case.
    if (msg)
        showBar(this, kit::InfoBarIcon::Success, QStringLiteral("提示"), QStringLiteral("清理程序缓存成功！"),
                5000);
}

// --- ControlSettingCard ---

ControlSettingCard::ControlSettingCard(QWidget *parent)
    : kit::SettingCard(kit::FluentIcon(kit::FluentIcon::Album), QStringLiteral("控制"), QString(), parent)
    , button1(new kit::HyperlinkButton(QString(), QStringLiteral("重置设置"), this,
                                       kit::FluentIcon(kit::FluentIcon::Sync)))
    , button2(new kit::PushButton(kit::FluentIcon(kit::FluentIcon::Close), QStringLiteral("关闭"), this))
    , button3(new kit::PushButton(kit::FluentIcon(kit::FluentIcon::Sync), QStringLiteral("重启"), this))
    , button4(new kit::PrimaryPushButton(kit::FluentIcon(kit::FluentIcon::Delete), QStringLiteral("卸载"),
                                         this)) {
    molvi::setToolTip(button1, QStringLiteral("重启程序设置"));
    molvi::setToolTip(button2, QStringLiteral("关闭程序"));
    molvi::setToolTip(button3, QStringLiteral("重启程序"));
    molvi::setToolTip(button4, QStringLiteral("卸载程序"));
    addRight(this, {button1, button2, button3, button4});
    connect(button1, &QAbstractButton::clicked, this, &ControlSettingCard::button1Clicked);
    connect(button2, &QAbstractButton::clicked, this, [] { program.close(); });
    // Calls the program record directly; a restartProgram replaced on the update card has no
    // effect on this button.
    connect(button3, &QAbstractButton::clicked, this, [] { program.restart(); });
    connect(button4, &QAbstractButton::clicked, this, &ControlSettingCard::button4Clicked);
}

// Resets nothing by itself. The reset happens only through the button in the bar, so ignoring or
// closing the bar leaves the settings as they are.
void ControlSettingCard::button1Clicked() {
    kit::InfoBar *bar = showBar(this, kit::InfoBarIcon::Warning, QStringLiteral("警告"),
                                QStringLiteral("是否确认重置设置？该操作不可撤销！"), 10000);
    addBarButton(bar, kit::FluentIcon(kit::FluentIcon::Send), QStringLiteral("确认"), this,
                 [this](kit::InfoBar *own) { button5Clicked(own); });
}

// The reset does not depend on the bar: a null `bar` only means there is nothing to close.
void ControlSettingCard::button5Clicked(kit::InfoBar *bar) {
    setting.reset();
    if (bar)
        bar->closeBar();
}

QString ControlSettingCard::uninstallerPath() const {
    // Elsewhere the package installs its uninstall script beside the program.
    return File::joinPath(program.INSTALL_PATH,
                          isWindows() ? program.UNINSTALL_FILE : QStringLiteral("uninstall.sh"));
}

void ControlSettingCard::button4Clicked() {
    const QString path = uninstallerPath();
    // Checked before the question is built, so the user is not asked to confirm something that
    // cannot start.
    if (!File::isFile(path)) {
        log.warning(QStringLiteral("无法启动卸载程序%1，错误信息：not found。").arg(path));
        showBar(this, kit::InfoBarIcon::Warning, QStringLiteral("警告"),
                QStringLiteral("未找到卸载程序，无法卸载！"), 5000);
        return;
    }
    // Clicking again while a question exists replaces it with a fresh one.
    if (uninstallBox)
        uninstallBox->deleteLater();
    auto *box = new kit::MessageBox(
        QStringLiteral("卸载%1").arg(program.NAME),
        QStringLiteral(
            "将删除安装在%1的程序文件、菜单项与自启动项。\n数据文件夹%2（设置、插件与日志）默认保留。")
            .arg(program.INSTALL_PATH, program.DATA_PATH),
        window());
    uninstallBox = box;
    // The Windows uninstaller cannot take the data folder of a running program with it.
    if (!isWindows()) {
        // The check box belongs to the message box and goes with it, at which point the QPointer
        // clears itself. On Windows it is never created and purgeBox stays null.
        purgeBox =
            new kit::CheckBox(QStringLiteral("同时删除数据文件夹%1").arg(program.DATA_PATH), box->widget);
        box->textLayout->insertWidget(2, purgeBox);
    }
    box->yesButton->setText(QStringLiteral("确认卸载"));
    box->cancelButton->setText(QStringLiteral("取消"));
    const QPointer<ControlSettingCard> self(this);
    // Each question keeps a pointer to its own check box, so its answer does not depend on
    // purgeBox, which a later question overwrites.
    const QPointer<kit::CheckBox> purge = purgeBox;
    connect(box, &kit::MaskDialogBase::finished, this, [self, purge](bool accepted) {
        if (!self)
            return;
        if (!accepted) {
            log.info(QStringLiteral("已取消卸载。"));
            return;
        }
        // A missing or unticked box means false, so the data folder goes only after an explicit
        // tick.
        self->uninstall(purge && purge->isChecked());
    });
    box->show();
}

// `purge` has an effect off Windows only: there uninstall(true) passes "--unattended" and
// "--purge", while on Windows the list is "/S" for either value.
void ControlSettingCard::uninstall(bool purge) {
    const QString path = uninstallerPath();
    // The user has answered; the uninstaller asks nothing more.
    std::vector<std::string> arguments;
    if (isWindows()) {
        arguments.push_back("/S");
    } else {
        arguments.push_back("--unattended");
        if (purge)
            arguments.push_back("--purge");
    }
    // Preset to a failure, so a missing file and a failed start share the report at the end. The
    // file is tested again because it may have gone while the question was open.
    platform::Status status = platform::Status::failure("not found");
    if (File::isFile(path))
        status = platform::startDetached(path.toStdString(), arguments);
    // The method ends with the log entry; it does not close the running program.
    if (status) {
        log.info(QStringLiteral("已启动卸载程序%1！").arg(path));
        return;
    }
    log.warning(
        QStringLiteral("无法启动卸载程序%1，错误信息：%2。").arg(path, QString::fromStdString(status.error)));
    showBar(this, kit::InfoBarIcon::Warning, QStringLiteral("警告"),
            QStringLiteral("未找到卸载程序，无法卸载！"), 5000);
}

// --- AboutSettingCard ---

AboutSettingCard::AboutSettingCard(QWidget *parent)
    : kit::SettingCard(kit::FluentIcon(kit::FluentIcon::Info), QStringLiteral("关于"), QString(), parent)
    , button1(new kit::HyperlinkButton(program.URL, QStringLiteral("程序官网"), this,
                                       kit::FluentIcon(kit::FluentIcon::Link)))
    , button2(new kit::HyperlinkButton(program.GITHUB_URL, QStringLiteral("GitHub"), this,
                                       kit::FluentIcon(kit::FluentIcon::Github))) {
    QString notice = QString::fromUtf8(MOLVI_NOTICE);
    // A build without a notice text gets one put together from the author's name and the licence.
    if (notice.isEmpty())
        notice = QStringLiteral("© %1，以 %2 许可发布").arg(program.AUTHOR_NAME, program.LICENSE);
    setContent(notice + QStringLiteral("\n当前版本 ") + program.VERSION);
    molvi::setToolTip(button1, QStringLiteral("打开程序官网"));
    molvi::setToolTip(button2, QStringLiteral("打开程序GitHub页面"));
    addRight(this, {button1, button2});
}

// --- AboutPage ---

AboutPage::AboutPage(QWidget *parent)
    : BasicPage(type, parent)
    , infoCard(new BigInfoCard(view, true, true, false))
    , cardGroup(new CardGroup(QStringLiteral("关于"), view))
    , updateCard(new UpdateSettingCard(cardGroup))
    , helpCard(new HelpSettingCard(cardGroup))
    , controlCard(new ControlSettingCard(cardGroup))
    , aboutCard(new AboutSettingCard(cardGroup)) {
    // Leaves the top 70 px of the page free of scrolling content.
    setViewportMargins(0, 70, 0, 0);
    setIcon(kit::FluentIcon(kit::FluentIcon::Info));

    // This page has no use for a back button. Deletion is deferred to the event loop, and the
    // pointer is cleared at once so that no later code reaches the dying button.
    infoCard->backButton->deleteLater();
    infoCard->backButton = nullptr;
    infoCard->setImg(program.source(QStringLiteral("molvi.png")));
    infoCard->image->setMinimumSize(150, 150);
    infoCard->image->setFixedSize(150, 150);
    infoCard->setTitle(program.AUTHOR_NAME);
    infoCard->setInfo(QString::fromUtf8(MOLVI_AUTHOR_PROFILE));
    // Each row needs two fields for addUrl and may have a third for the icon; a row with fewer
    // than two is skipped.
    for (const QStringList &link : configRows(MOLVI_AUTHOR_LINKS)) {
        if (link.size() < 2)
            continue;
        // Spaces around the third field do not matter but case does: " github " selects the GitHub
        // icon, while "GitHub" or a missing field gives the plain link icon.
        const bool github = link.size() > 2 && link.at(2).trimmed() == QLatin1String("github");
        infoCard->addUrl(link.at(0), link.at(1),
                         kit::FluentIcon(github ? kit::FluentIcon::Github : kit::FluentIcon::Link));
    }
    // Only the first field of a tag row is shown, so "x|y" adds the tag "x".
    for (const QStringList &tag : configRows(MOLVI_AUTHOR_TAGS))
        infoCard->addTag(tag.first());
    infoCard->mainButton->setText(QStringLiteral("个人网站"));
    infoCard->mainButton->setIcon(kit::FluentIcon(kit::FluentIcon::Link));
    // The address is read at the click, and a failure to open it is only logged; no bar is shown.
    connect(infoCard->mainButton, &QAbstractButton::clicked, this, [] {
        const platform::Status opened = platform::openWithDefault(program.AUTHOR_URL.toStdString());
        if (!opened)
            log.warning(QStringLiteral("无法打开%1，错误信息：%2。")
                            .arg(program.AUTHOR_URL, QString::fromStdString(opened.error)));
    });

    cardGroup->addWidget(updateCard);
    cardGroup->addWidget(helpCard);
    cardGroup->addWidget(controlCard);
    cardGroup->addWidget(aboutCard);

    // Top alignment keeps both blocks at their own height when the page is taller than its
    // content.
    vBoxLayout->addWidget(infoCard, 0, Qt::AlignTop);
    vBoxLayout->addWidget(cardGroup, 0, Qt::AlignTop);
}

} // namespace molvi

/*
 * Runs downloads as cards on a page and brings the unfinished ones back after a restart. A card
 * has its task created on a pool worker, receives it through a call queued to the GUI thread, and
 * is then polled by one shared timer until the task stops downloading. What a poll finds goes
 * through the card's own signals into its bar, labels and buttons. A block guarded by a mutex,
 * shared by card and worker, settles who stops the task when the card closes before the task is
 * ready. Cards signal changes to the page, which merges them into one write of a JSON list; the
 * page's constructor turns that list into paused cards.
 */
#include "interface/download.h"

#include "kit/button.h"
#include "kit/icon.h"
#include "kit/label.h"
#include "kit/message_box.h"
#include "kit/progress.h"
#include "kit/search_line_edit.h"
#include "molviToolLib/download.h"
#include "molviToolLib/error.h"
#include "molviToolLib/file.h"
#include "molviToolLib/info.h"
#include "molviToolLib/json.h"
#include "molviToolLib/log.h"
#include "molviToolLib/pool.h"
#include "molviToolLib/web.h"
#include "molviWidgetLib/molviWidgetLib.h"
#include "platform/platform.h"
#include "program/program.h"
#include "program/setting.h"
#include "window/guiThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace molvi {

namespace {

// Four polls a second give the averaging window below about 12 intervals to work with.
constexpr int kPollMs = 250;
// Speed is averaged over this much of the recent past.
constexpr qint64 kRateWindowMs = 3000;

// One timer on the GUI thread polls every running card, so a download holds
// no worker thread however many run at once. It runs only while cards wait.
class DownloadPoller : public QObject {
public:
    // The first call creates the poller, and its timer belongs to the thread of that call.
    // taskCreated() makes the call from a function queued to the application object, which puts it
    // on the GUI thread. The application object is the parent and owns the poller.
    static DownloadPoller &instance() {
        static DownloadPoller *poller = new DownloadPoller(QCoreApplication::instance());
        return *poller;
    }

    // There is no check for duplicates. A card comes here from taskCreated(), and a card that is
    // restarted has already lost its earlier entry, because the poll that saw it pause or fail
    // returned false.
    void add(DownloadInfoCard *card) {
        m_cards.append(card);
        if (!m_timer.isActive())
            m_timer.start();
    }

private:
    explicit DownloadPoller(QObject *parent)
        : QObject(parent) {
        m_timer.setInterval(kPollMs);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &DownloadPoller::tick);
    }

    void tick() {
        // A card may close or finish while others are polled: work on a copy.
        const QList<QPointer<DownloadInfoCard>> cards = m_cards;
        QList<QPointer<DownloadInfoCard>> keep;
        for (const QPointer<DownloadInfoCard> &card : cards) {
            // A QPointer turns null when its card is destroyed, so the null test has to come
            // first; it also drops the dead entry. poll() returning false drops cards that were
            // paused, ended or closed.
            if (card && card->poll())
                keep.append(card);
        }
        // Cards added during the tick are past the copy's end.
        for (qsizetype i = cards.size(); i < m_cards.size(); ++i)
            keep.append(m_cards.at(i));
        // Example: of three cards the second ends, and a fourth is added meanwhile. The copy has
        // size 3, so the loop above starts at index 3, and the new list is first, third, fourth.
        m_cards = keep;
        if (m_cards.isEmpty())
            m_timer.stop();
    }

    QTimer m_timer;
    // These are weak references: the list keeps no card alive, and the entry of a destroyed card
    // stays as null until the next tick.
    QList<QPointer<DownloadInfoCard>> m_cards;
};

// Bytes received so far and the total (0 when unknown), as the engine counts
// them: the file on disk lags behind by what is still gathered for writing.
qint64 totalOf(const MultiDownload &task) {
    // A negative total becomes 0, which secondsLeft() treats as unknown.
    return std::max<qint64>(0, task.totalBytes());
}

qint64 receivedOf(const MultiDownload &task) {
    return task.receivedBytes();
}

// The search starts at the parent, so a widget that is itself a group is not its own answer. The
// result is null when no ancestor is a group.
CardGroup *groupOf(QWidget *widget) {
    for (QWidget *parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto *group = qobject_cast<CardGroup *>(parent))
            return group;
    }
    return nullptr;
}

} // namespace

// --- TransferRate ---

void TransferRate::sample(qint64 ms, qint64 received) {
    if (!m_samples.empty() && received < m_samples.back().bytes)
        m_samples.clear(); // a restarted count: the old samples say nothing
    m_samples.push_back({ms, received});
    // The oldest sample goes only when the next one alone still spans the window. With samples
    // every 250 ms, at 3250 the second sample (250) is 3000 ms old, so the one at 0 is dropped.
    // Keeping at least two means there is still a rate after a long gap between polls.
    while (m_samples.size() > 2 && ms - m_samples[1].ms >= kRateWindowMs)
        m_samples.pop_front();
}

double TransferRate::bytesPerSecond() const {
    if (m_samples.size() < 2)
        return 0;
    const Sample &first = m_samples.front();
    const Sample &last = m_samples.back();
    // Two samples in the same millisecond would otherwise divide by zero below.
    if (last.ms <= first.ms)
        return 0;
    // Example: 6,000,000 bytes more over 3000 ms gives 2,000,000 bytes per second.
    return double(last.bytes - first.bytes) * 1000.0 / double(last.ms - first.ms);
}

qint64 TransferRate::secondsLeft(qint64 total) const {
    const double speed = bytesPerSecond();
    // Written as !(speed > 0) so that NaN is refused along with zero. A stalled transfer therefore
    // has an unknown time left, not an infinite one.
    if (total <= 0 || !(speed > 0) || m_samples.empty())
        return -1;
    // More bytes than the announced total count as nothing left, not as a negative time, which
    // would read as unknown.
    const qint64 left = std::max<qint64>(0, total - m_samples.back().bytes);
    // Rounded up, so 0 appears only when nothing is left: 1,500,000 bytes at 1,000,000 per second
    // take 2 seconds.
    return static_cast<qint64>(std::ceil(double(left) / speed));
}

QString TransferRate::speedText(double bytesPerSecond) {
    if (!(bytesPerSecond > 0))
        return QStringLiteral("--");
    static const char *const units[] = {"B/s", "KB/s", "MB/s", "GB/s", "TB/s"};
    int unit = 0;
    // The step up comes at 1000 although the divisor is 1024, which avoids four-digit values such
    // as 1023 B/s: that one becomes 0.999 and is shown as "1.0 KB/s". The limit of 4 is the last
    // index of `units`; faster rates just get a larger TB/s number.
    while (unit < 4 && bytesPerSecond >= 1000) {
        bytesPerSecond /= 1024;
        ++unit;
    }
    const int decimals = unit == 0 ? 0 : 1;
    return QString::number(bytesPerSecond, 'f', decimals) + ' ' + QLatin1String(units[unit]);
}

QString TransferRate::timeText(qint64 seconds) {
    if (seconds < 0)
        return QStringLiteral("--");
    const qint64 h = seconds / 3600;
    // The second remainder takes out the full hours: 3723 seconds are 62 minutes, and 62 % 60
    // leaves 2, next to 1 hour and 3 seconds.
    const qint64 m = seconds / 60 % 60;
    const qint64 s = seconds % 60;
    const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    if (h > 0)
        return QString::number(h) + ':' + two(m) + ':' + two(s);
    return two(m) + ':' + two(s);
}

// --- DownloadInfoCard ---

// What the card and the worker that creates its task both see: a close that
// comes first stops the task the moment it exists.
struct DownloadInfoCard::Shared {
    // Guards both fields below. It is held just long enough to read or set them; stop() is called
    // after it has been released.
    std::mutex mutex;
    // Goes from false to true and never back, so a closed card cannot be started again.
    bool closed = false;
    // The same task as the card's `d`, but stored by the worker before the GUI thread hears of it.
    // A close between those two moments finds the task here while `d` is still null.
    std::shared_ptr<MultiDownload> task;
};

// An `unfinished` that holds an empty string still gives a paused card; only nullopt starts the
// transfer at once. Even then no outcome can be reported before the constructor returns, because
// the task arrives through the event loop. The caller therefore has time to connect to
// downloadSignal.
DownloadInfoCard::DownloadInfoCard(const QString &link, const QString &destination, QWidget *parent,
                                   bool overwrite, const std::optional<QString> &unfinished)
    : kit::SettingCard(kit::FluentIcon(kit::FluentIcon::Download), QString(), QString(), parent)
    , url(link)
    , path(destination)
    , replace(overwrite)
    , progressBar(new kit::ProgressBar(this))
    , progressLabel(new kit::BodyLabel(QStringLiteral("加载中..."), this))
    , folderButton(new kit::ToolButton(kit::FluentIcon(kit::FluentIcon::Folder), this))
    , deleteButton(new kit::ToolButton(kit::FluentIcon(kit::FluentIcon::Delete), this))
    , closeButton(new kit::ToolButton(kit::FluentIcon(kit::FluentIcon::Close), this))
    , actionButton(new kit::PushButton(QStringLiteral("暂停"), this))
    , vBoxLayout(new QVBoxLayout())
    , m_shared(std::make_shared<Shared>())
    , m_temporary(unfinished.value_or(QString())) {
    const QString goal = target();
    setTitle(File::splitPath(goal, 0).value_or(goal));
    setContent(QStringLiteral("文件链接：%1\n目标位置：%2").arg(link, goal));
    contentLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    contentLabel->setWordWrap(false);
    // A long link or file name gives way rather than pushing the status
    // column out of its place.
    for (QLabel *label : {titleLabel, contentLabel})
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    progressBar->setFixedWidth(200);
    // Uses the title's text, so it has to follow setTitle().
    progressBar->setAccessibleName(QStringLiteral("下载进度：%1").arg(titleLabel->text()));

    molvi::setToolTip(folderButton, QStringLiteral("打开下载目录"));
    molvi::setToolTip(deleteButton, QStringLiteral("删除下载文件"));
    molvi::setToolTip(closeButton, QStringLiteral("关闭下载任务"));
    folderButton->hide();
    deleteButton->hide();
    connect(folderButton, &QAbstractButton::clicked, this, &DownloadInfoCard::folderButtonClicked);
    connect(deleteButton, &QAbstractButton::clicked, this, &DownloadInfoCard::deleteDownload);
    connect(closeButton, &QAbstractButton::clicked, this, &DownloadInfoCard::closeDownload);
    connect(actionButton, &QAbstractButton::clicked, this, &DownloadInfoCard::actionButtonClicked);
    // There is no task to pause yet. taskCreated() or showPaused() brings the button up, so this
    // must come before the branch at the end of the constructor.
    actionButton->hide();
    // Tab stops follow the row from left to right.
    QWidget::setTabOrder(actionButton, folderButton);
    QWidget::setTabOrder(folderButton, deleteButton);
    QWidget::setTabOrder(deleteButton, closeButton);

    // The status spans the bar's width, centred over it, so neither moves
    // when the text changes from state to state.
    progressLabel->setFixedWidth(std::max(
        progressBar->width(),
        progressLabel->fontMetrics().horizontalAdvance(QStringLiteral("100% · 999.9 KB/s · 剩余 59:59"))));
    progressLabel->setAlignment(Qt::AlignCenter);
    vBoxLayout->setSpacing(4);
    vBoxLayout->addWidget(progressLabel, 0, Qt::AlignCenter);
    vBoxLayout->addWidget(progressBar, 0, Qt::AlignCenter);

    hBoxLayout->addLayout(vBoxLayout);
    hBoxLayout->addWidget(actionButton, 0, Qt::AlignRight);
    hBoxLayout->addWidget(folderButton, 0, Qt::AlignRight);
    hBoxLayout->addWidget(deleteButton, 0, Qt::AlignRight);
    hBoxLayout->addWidget(closeButton, 0, Qt::AlignRight);
    hBoxLayout->setSpacing(8);
    hBoxLayout->setContentsMargins(16, 0, 16, 0);

    // Both ends are this card, on one thread, so the slot has run by the time an emit returns.
    // poll() depends on that when it writes its retry text over the percentage.
    connect(this, &DownloadInfoCard::setProgressSignal, this, &DownloadInfoCard::setProgress);
    connect(this, &DownloadInfoCard::setStateSignal, this, &DownloadInfoCard::setState);

    if (unfinished)
        showPaused();
    else
        startDownload();
}

// A card can be destroyed without closeDownload(), for instance together with the page. Setting
// `closed` here also reaches a worker that is still creating the task, which then stops it.
DownloadInfoCard::~DownloadInfoCard() {
    // No transfer runs on without a card that shows it.
    std::shared_ptr<MultiDownload> task;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->closed = true;
        task = m_shared->task;
    }
    // Paused and ended tasks are left as they are.
    if (task && task->result() == QLatin1String("downloading"))
        task->stop();
}

QString DownloadInfoCard::target() const {
    if (File::isDir(path))
        return File::joinPath(path, MultiDownload::fileNameOf(url));
    return path;
}

QString DownloadInfoCard::temporary() const {
    // While a restart is under way `d` is null, and m_temporary still names the previous task's
    // file. A list saved in that gap keeps the name.
    return d ? d->suffixPath : m_temporary;
}

bool DownloadInfoCard::isUnfinished() const {
    // A failed card counts as unfinished: it is saved and comes back paused on the next start.
    return !isClosed() && m_state != QLatin1String("finished") && m_state != QLatin1String("skipped");
}

void DownloadInfoCard::showPaused() {
    m_state = QStringLiteral("paused");
    progressLabel->setText(QStringLiteral("已暂停"));
    molvi::setToolTip(progressLabel, QString());
    actionButton->setText(QStringLiteral("继续"));
    // Undoes the disabling that actionButtonClicked() did when it asked for the pause.
    actionButton->setEnabled(true);
    actionButton->show();
    deleteButton->show();
}

// m_state is not touched. A card that had finished stays out of the saved list, and its delete
// button still acts on the finished file.
void DownloadInfoCard::showFailure(const QString &reason, const QString &detail) {
    if (isClosed())
        return;
    progressLabel->setText(reason);
    molvi::setToolTip(progressLabel, detail);
}

void DownloadInfoCard::actionButtonClicked() {
    if (m_state == QLatin1String("downloading")) {
        if (d) {
            // The poll that sees the pause shows it.
            actionButton->setEnabled(false);
            d->pause();
        }
        return;
    }
    // Both cases ask to resume; the worker starts anew if no temporary file is there to continue.
    if (m_state == QLatin1String("paused") || m_state == QLatin1String("failed"))
        startDownload(true);
}

bool DownloadInfoCard::isClosed() const {
    // The mutex is not recursive, so this must not be called by code that already holds it.
    std::lock_guard lock(m_shared->mutex);
    return m_shared->closed;
}

void DownloadInfoCard::startDownload(bool resume) {
    const std::shared_ptr<Shared> shared = m_shared;
    const QPointer<DownloadInfoCard> self(this);
    const QString link = url;
    const QString goal = path;
    const bool swap = replace;
    // Read before `d` is reset below, while the old task can still name its file.
    const QString left = resume ? temporary() : QString();
    {
        // Lets go of the old task, so that a close during the restart does not stop one that has
        // already ended. The worker fills the slot again.
        std::lock_guard lock(m_shared->mutex);
        m_shared->task.reset();
    }
    d.reset();
    m_state = QStringLiteral("downloading");
    m_reason.clear();
    m_detail.clear();
    progressLabel->setText(QStringLiteral("加载中..."));
    molvi::setToolTip(progressLabel, QString());
    actionButton->setText(QStringLiteral("暂停"));
    actionButton->setEnabled(false);
    deleteButton->hide();
    // Creating the task touches the disk; it runs on a worker, which is free
    // again as soon as the task exists.
    runOnPool(program.THREAD_POOL ? program.THREAD_POOL : QThreadPool::globalInstance(),
              [shared, self, link, goal, swap, left] {
                  // The worker uses the captured copies and does not touch the card, which the GUI
                  // thread may destroy at any time. `self` is only passed on to the queued call.
                  std::shared_ptr<MultiDownload> task;
                  if (!left.isEmpty() && File::isFile(left))
                      task = MultiDownload::resume(link, goal, left, swap, Info::REQUEST_HEADER());
                  else
                      task = std::make_shared<MultiDownload>(
                          link, goal, false, swap, QStringLiteral(".downloading"), Info::REQUEST_HEADER());
                  bool closed = false;
                  {
                      // Testing `closed` and storing the task happen under one lock. Either the
                      // close comes first and is seen here, or the task is stored first and the
                      // closing side finds it. With two separate locks a close could fall in
                      // between, and the task would run on without a card.
                      std::lock_guard lock(shared->mutex);
                      closed = shared->closed;
                      if (!closed)
                          shared->task = task;
                  }
                  if (closed) {
                      task->stop();
                      return;
                  }
                  // The application object is the context, not the card, because the card may
                  // already be gone when this is posted. `self` is tested on the GUI thread, where
                  // cards are destroyed, so it cannot turn null between the test and the call.
                  QMetaObject::invokeMethod(
                      QCoreApplication::instance(),
                      [self, task] {
                          if (self)
                              self->taskCreated(task);
                      },
                      Qt::QueuedConnection);
              });
}

void DownloadInfoCard::taskCreated(const std::shared_ptr<MultiDownload> &task) {
    // The card may have been closed after the worker stored the task; closeDownload() has then
    // stopped it already.
    if (isClosed())
        return;
    d = task;
    m_temporary = task->suffixPath;
    // Rate and clock start over together. The clock begins again at 0, and samples from the
    // previous task would carry later times than the new ones.
    m_rate = TransferRate();
    m_clock.start();
    actionButton->setEnabled(true);
    actionButton->show();
    DownloadPoller::instance().add(this);
    // The name of the temporary file is known from here on and has to get into the saved list.
    Q_EMIT listChangedSignal();
}

void DownloadInfoCard::updateSpeed() {
    const qint64 total = totalOf(*d);
    m_rate.sample(m_clock.elapsed(), receivedOf(*d));
    const double speed = m_rate.bytesPerSecond();
    // Must be set before the progress signal, since setProgress() appends it. Example: 2,097,152
    // bytes per second with 10,485,760 left gives " · 2.0 MB/s · 剩余 00:05".
    m_speedText = QStringLiteral(" · %1 · 剩余 %2")
                      .arg(TransferRate::speedText(speed), TransferRate::timeText(m_rate.secondsLeft(total)));
}

bool DownloadInfoCard::poll() {
    // `d` is null between startDownload() and taskCreated(). The card drops out here and is added
    // again with its new task.
    if (isClosed() || !d)
        return false;
    // Read once, so that all branches below judge the same state even if the task moves on
    // meanwhile.
    const QString state = d->result();
    if (state == QLatin1String("downloading")) {
        updateSpeed();
        Q_EMIT setProgressSignal(d->rate());
        // Has to follow the signal, whose slot has just written the percentage into the same
        // label.
        if (d->retrying())
            progressLabel->setText(QStringLiteral("正在重试"));
        return true;
    }
    // Cleared before the last progress signal, so the closing percentage shows no outdated speed.
    m_speedText.clear();
    if (state == QLatin1String("paused")) {
        // A pause does not pass through setState(), so downloadSignal is not sent for it.
        showPaused();
        Q_EMIT listChangedSignal();
        return false;
    }
    if (state == QLatin1String("finished")) {
        // Progress goes before state: setProgress() writes the label too and would otherwise
        // replace the final text.
        Q_EMIT setProgressSignal(100);
        Q_EMIT setStateSignal(state);
    } else {
        const Outcome<QString> outcome = d->outcome();
        // Reason and detail must be in place before the state signal, because setState() reads
        // them.
        m_reason = outcome.reason();
        m_detail = d->failureDetail();
        Q_EMIT setProgressSignal(0);
        Q_EMIT setStateSignal(state);
    }
    return false;
}

void DownloadInfoCard::setProgress(int percent) {
    progressBar->setValue(percent);
    // During a transfer this reads like "42% · 2.0 MB/s · 剩余 00:05"; with m_speedText empty only
    // "42%" remains.
    progressLabel->setText(QStringLiteral("%1%").arg(percent) + m_speedText);
}

void DownloadInfoCard::setState(const QString &state) {
    if (isClosed())
        return;
    bool success = false;
    if (state == QLatin1String("finished")) {
        m_state = state;
        progressLabel->setText(QStringLiteral("下载完成"));
        molvi::setToolTip(progressLabel, QString());
        actionButton->hide();
        folderButton->show();
        deleteButton->show();
        if (d) {
            // The server may have named the file.
            const QString goal = d->target();
            setTitle(File::splitPath(goal, 0).value_or(goal));
            setContent(QStringLiteral("文件链接：%1\n目标位置：%2").arg(url, goal));
        }
        success = true;
    } else if (state == QLatin1String("failed")) {
        m_state = state;
        progressLabel->setText(m_reason.isEmpty() ? QStringLiteral("下载失败") : m_reason);
        molvi::setToolTip(progressLabel, m_detail);
        actionButton->setText(QStringLiteral("重试"));
        actionButton->setEnabled(true);
        actionButton->show();
    } else if (state == QLatin1String("skipped")) {
        m_state = state;
        progressLabel->setText(QStringLiteral("已取消"));
        actionButton->hide();
    } else {
        // An unknown state changes nothing and does not use up the single report.
        return;
    }
    Q_EMIT listChangedSignal();
    if (m_reported)
        return;
    // Set before the emit, so a slot that closes the card at once does not cause a second report
    // from closeDownload().
    m_reported = true;
    Q_EMIT downloadSignal(success);
}

void DownloadInfoCard::closeDownload() {
    std::shared_ptr<MultiDownload> task;
    {
        std::lock_guard lock(m_shared->mutex);
        // Test and set happen under one lock, and a second close ends here without side effects.
        if (m_shared->closed)
            return;
        m_shared->closed = true;
        task = m_shared->task;
    }
    // A task still being created is stopped by its worker once it exists.
    if (task)
        task->stop();
    // setProgress() does not check for a closed card, so its connection is cut instead.
    disconnect(this, &DownloadInfoCard::setProgressSignal, this, &DownloadInfoCard::setProgress);
    if (CardGroup *group = groupOf(this))
        group->cardLayout->removeWidget(this);
    hide();
    // Closing before any outcome counts as a failure, so whoever waits for downloadSignal still
    // gets an answer.
    if (!m_reported) {
        m_reported = true;
        Q_EMIT downloadSignal(false);
    }
    // `closed` is already set, so isUnfinished() is false and the page leaves this card out of the
    // list it writes.
    Q_EMIT listChangedSignal();
    // The close button's click leads here, and that button is a child of the card. Deleting the
    // card directly would destroy the sender in the middle of its own signal.
    deleteLater();
}

void DownloadInfoCard::deleteDownload() {
    if (m_state != QLatin1String("finished")) {
        // An unfinished download's own files: nothing worth keeping in the trash.
        const QString left = temporary();
        if (!left.isEmpty()) {
            QFile::remove(left);
            QFile::remove(left + QStringLiteral(".control"));
            log.info(QStringLiteral("已删除下载的%1文件！").arg(left));
        }
        closeDownload();
        return;
    }
    QString file;
    // The task is asked for the path instead of target(): the name on disk may differ, and a path
    // worked out from the link could point to another file.
    if (d) {
        if (const auto result = d->resultPath(); result && *result)
            file = **result;
    }
    if (file.isEmpty()) {
        log.warning(QStringLiteral("下载任务%1没有可删除的文件！").arg(url));
        return;
    }
    if (!File::existPath(file)) {
        log.warning(QStringLiteral("文件%1不存在，无法删除！").arg(file));
        return;
    }
    const platform::Status trashed = platform::moveToTrash(file.toStdString());
    // The card stays on the page after its file is gone; another click ends at the existence check
    // above.
    if (trashed) {
        log.info(QStringLiteral("已删除下载的%1文件！").arg(file));
        return;
    }
    // No trash takes it: deleting it for good is the user's call.
    log.warning(QStringLiteral("无法将%1移到回收站，错误信息：%2！")
                    .arg(file, QString::fromStdString(trashed.error)));
    auto *box = new kit::MessageBox(QStringLiteral("无法移到回收站"),
                                    QStringLiteral("%1无法移到回收站（%2）。要永久删除它吗？")
                                        .arg(file, QString::fromStdString(trashed.error)),
                                    window());
    box->yesButton->setText(QStringLiteral("永久删除"));
    box->cancelButton->setText(QStringLiteral("取消"));
    // Gone once its fade-out is over.
    connect(box, &kit::MaskDialogBase::finished, box,
            [box] { QTimer::singleShot(1000, box, &QObject::deleteLater); });
    // The path is copied into the handler, and the card is its context: once the card is
    // destroyed, agreeing in the box no longer deletes anything.
    connect(box, &kit::MessageBox::yesSignal, this, [file] {
        if (QFile::remove(file))
            log.info(QStringLiteral("已删除下载的%1文件！").arg(file));
        else
            log.error(QStringLiteral("删除文件%1失败！").arg(file));
    });
    // Returns at once, without waiting for the answer; the file is removed in the handler above.
    box->show();
}

void DownloadInfoCard::folderButtonClicked() {
    // The real file first: a taken name made the task pick a numbered one.
    QString file = target();
    if (d) {
        if (const auto result = d->resultPath(); result && *result && File::isFile(**result))
            file = **result;
    }
    if (!File::isFile(file)) {
        const QString folder = File::splitPath(file, 3).value_or(QString());
        log.warning(QStringLiteral("下载的文件%1已不存在，将打开下载目录%2。").arg(file, folder));
        file = folder;
    }
    // An exception must not leave a slot and pass through Qt's event loop, so a failure here ends
    // in the log.
    try {
        File::showFile(file);
    } catch (const std::exception &error) {
        log.warning(QStringLiteral("无法打开下载目录，错误信息：%1。").arg(QString::fromUtf8(error.what())));
    }
}

// --- DownloadPage ---

DownloadPage::DownloadPage(QWidget *parent)
    : BasicPage(type, parent)
    , lineEdit(new kit::SearchLineEdit(this))
    , card(new GrayCard(QStringLiteral("自定义下载"), view))
    , cardGroup(new CardGroup(QStringLiteral("下载列表"), view)) {
    setViewportMargins(0, 70, 0, 0);
    setIcon(kit::FluentIcon(kit::FluentIcon::Download));

    lineEdit->setPlaceholderText(QStringLiteral("下载链接"));
    molvi::setToolTip(lineEdit, QStringLiteral("请输入任意网络下载链接"));
    lineEdit->setMaxLength(1000);
    lineEdit->setMinimumWidth(480);
    lineEdit->setSearchIcon(kit::FluentIcon(kit::FluentIcon::Download));
    // The box starts empty; lineEditChanged() enables the button once there is text.
    lineEdit->searchButton->setEnabled(false);
    // The box's button starts a download, whatever the kit calls it.
    lineEdit->searchButton->setAccessibleName(QStringLiteral("开始下载"));
    molvi::setToolTip(lineEdit->searchButton, QStringLiteral("开始下载"));
    connect(lineEdit, &QLineEdit::textChanged, this, &DownloadPage::lineEditChanged);
    connect(lineEdit, &kit::SearchLineEdit::searchSignal, this, &DownloadPage::downloadButtonClicked);

    card->addWidget(lineEdit);
    vBoxLayout->addWidget(card, 0, Qt::AlignTop);
    vBoxLayout->addWidget(cardGroup, 0, Qt::AlignTop);

    // Unfinished downloads of the last run come back paused.
    for (const DownloadListEntry &entry : DownloadList::load())
        addCard(new DownloadInfoCard(entry.url, entry.path, this, entry.replace, entry.temporary));
}

// The pending write hangs on a timer bound to this page and will not fire once the page is gone.
// The cards are still there at this point, because Qt deletes children later, in the base
// destructor.
DownloadPage::~DownloadPage() {
    // A change not yet written would be lost with the page.
    if (m_saveQueued)
        writeList();
}

void DownloadPage::lineEditChanged() {
    lineEdit->searchButton->setEnabled(!lineEdit->text().isEmpty());
}

void DownloadPage::downloadButtonClicked() {
    const QString text = lineEdit->text();
    // The button is enabled for any text, so this is where something that is not a link is turned
    // away, without a message.
    if (text.isEmpty() || !Web::isUrl(text))
        return;
    const Json folder = setting.read(QStringLiteral("downloadPath"));
    // A missing setting or one of another type counts as no folder.
    const QString downloadPath = folder.is_string() ? json::toQString(folder.get<std::string>()) : QString();
    // Into the folder: the server's name for the file wins over the link's.
    if (!downloadPath.isEmpty() && !File::isFile(downloadPath))
        QDir().mkpath(downloadPath);
    // If there is still no such folder, say because the setting is empty, the file name from the
    // link completes the path.
    startDownload(text,
                  File::isDir(downloadPath) ? downloadPath
                                            : File::joinPath(downloadPath, Web::getFileNameFromUrl(text)),
                  false);
}

DownloadInfoCard *DownloadPage::startDownload(const QString &url, const QString &path, bool replace) {
    MOLVI_ASSERT_GUI_THREAD();
    return addCard(new DownloadInfoCard(url, path, this, replace));
}

DownloadInfoCard *DownloadPage::addCard(DownloadInfoCard *downloadCard) {
    cardGroup->addWidget(downloadCard);
    connect(downloadCard, &DownloadInfoCard::listChangedSignal, this, &DownloadPage::saveList);
    // Saves the new card itself, since its first listChangedSignal comes only once its task
    // exists. Restored cards pass through here too.
    saveList();
    return downloadCard;
}

void DownloadPage::saveList() {
    if (m_saveQueued)
        return;
    m_saveQueued = true;
    // A zero timer fires when control is back in the event loop. Five cards restored in a row
    // therefore ask five times and cause one write.
    QTimer::singleShot(0, this, [this] {
        // Cleared before writing, so a change that arrives during the write queues another one.
        m_saveQueued = false;
        writeList();
    });
}

void DownloadPage::writeList() {
    QList<DownloadListEntry> entries;
    for (DownloadInfoCard *downloadCard : cardGroup->findChildren<DownloadInfoCard *>()) {
        // Also filters out closed cards, which remain children until their deferred deletion.
        if (downloadCard->isUnfinished())
            entries.append(
                {downloadCard->url, downloadCard->path, downloadCard->replace, downloadCard->temporary()});
    }
    DownloadList::save(entries);
}

// --- DownloadList ---

QString DownloadList::filePath() {
    return File::joinPath(program.DATA_PATH, QStringLiteral("downloads.json"));
}

QList<DownloadListEntry> DownloadList::load() {
    const QString file = filePath();
    QList<DownloadListEntry> entries;
    if (!File::isFile(file))
        return entries;
    try {
        const Json list = json::readFile(file, 4 << 20);
        // Thrown into the handler below, so valid JSON of the wrong shape is treated like a file
        // that cannot be parsed.
        if (!list.is_array())
            throw Error(QStringLiteral("不是列表"));
        for (const Json &item : list) {
            DownloadListEntry entry;
            entry.url = json::text(item, "url");
            entry.path = json::text(item, "path");
            entry.temporary = json::text(item, "temporary");
            // A missing or non-boolean value gives false, the choice that does not ask to replace
            // an existing file.
            entry.replace = item.is_object() && item.contains("replace") && item["replace"].is_boolean() &&
                            item["replace"].get<bool>();
            // One bad entry rejects the whole list, including the entries read before it; the file
            // itself is kept aside.
            if (!Web::isUrl(entry.url) || entry.path.isEmpty())
                throw Error(QStringLiteral("条目缺少链接或位置"));
            // Only a temporary file of this download is continued, never another file.
            const QString folder =
                File::isDir(entry.path) ? entry.path : File::splitPath(entry.path, 3).value_or(QString());
            // With the path "D:/dl" being a folder, "D:/dl/a.zip.downloading" is kept, while
            // "D:/other/a.zip.downloading" is cleared and the download starts anew when continued.
            // Folders are compared as text, so another spelling of the same folder is cleared too.
            if (!entry.temporary.endsWith(QStringLiteral(".downloading")) ||
                File::splitPath(entry.temporary, 3).value_or(QString()) != folder)
                entry.temporary.clear();
            entries.append(entry);
        }
    } catch (const std::exception &error) {
        const QString aside = file + QStringLiteral(".bad");
        // QFile::rename() does not overwrite, so an older set-aside file has to go first; one such
        // copy is kept.
        QFile::remove(aside);
        QFile::rename(file, aside);
        log.warning(QStringLiteral("下载列表%1无法读取，已移到%2，错误信息：%3！")
                        .arg(file, aside, QString::fromUtf8(error.what())));
        // Entries read before the error are dropped as well. Had the file not been moved, the next
        // save would write over it.
        return {};
    }
    return entries;
}

bool DownloadList::save(const QList<DownloadListEntry> &entries) {
    const QString file = filePath();
    // With nothing to save, no file is created. An existing file must still be rewritten as an
    // empty list, or its old entries would come back at the next start.
    if (entries.isEmpty() && !File::isFile(file))
        return true;
    Json list = Json::array();
    // The keys must match those load() reads; a missing "url" or "path" would make it reject the
    // list.
    for (const DownloadListEntry &entry : entries)
        list.push_back({{"url", json::toStd(entry.url)},
                        {"path", json::toStd(entry.path)},
                        {"replace", entry.replace},
                        {"temporary", json::toStd(entry.temporary)}});
    try {
        json::writeFile(file, list, json::kPlatformLineEnd);
        return true;
    } catch (const std::exception &error) {
        log.warning(
            QStringLiteral("无法保存下载列表%1，错误信息：%2！").arg(file, QString::fromUtf8(error.what())));
        return false;
    }
}

} // namespace molvi

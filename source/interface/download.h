#pragma once

#include "host/export.h"

#include "kit/setting_card.h"
#include "molviWidgetLib/page.h"

#include <QElapsedTimer>
#include <QString>
#include <deque>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace molvi {

class CardGroup;
class GrayCard;
class MultiDownload;

namespace kit {
class BodyLabel;
class ProgressBar;
class PushButton;
class SearchLineEdit;
class ToolButton;
} // namespace kit

// Speed and time left of one transfer, smoothed over the last few seconds of
// samples so the text does not jump with every poll.
class MOLVI_HOST_EXPORT TransferRate {
public:
    // Records the bytes received so far at the moment `ms` (a monotonic clock).
    void sample(qint64 ms, qint64 received);
    // Bytes per second over the window; 0 before two samples.
    double bytesPerSecond() const;
    // Seconds until `total` is reached; negative when unknown (no total, no speed).
    qint64 secondsLeft(qint64 total) const;
    // "12.4 MB/s", "--" without a speed yet.
    static QString speedText(double bytesPerSecond);
    // "00:42", "1:02:03", "--" when unknown.
    static QString timeText(qint64 seconds);

private:
    struct Sample {
        qint64 ms;
        qint64 bytes;
    };
    std::deque<Sample> m_samples;
};

// One download on the download page: target, link, progress with speed and
// time left, and buttons to pause, continue or retry it, show the file, move
// it to the trash or close the task. A failed card names the reason (its
// tooltip holds the whole log line). downloadSignal reports the first outcome
// exactly once per card; a retried download that then finishes says so only
// through its card.
class MOLVI_HOST_EXPORT DownloadInfoCard : public kit::SettingCard {
    Q_OBJECT
public:
    // With `unfinished`, the card stands for a download of an earlier run: it
    // starts paused, and 继续 continues the temporary file named there (or
    // starts anew when it names none).
    DownloadInfoCard(const QString &link, const QString &destination, QWidget *parent = nullptr,
                     bool overwrite = false, const std::optional<QString> &unfinished = std::nullopt);
    ~DownloadInfoCard() override;

    QString url;
    QString path;
    bool replace;
    // The task; null until it has been created off the GUI thread.
    std::shared_ptr<MultiDownload> d;
    kit::ProgressBar *progressBar;
    kit::BodyLabel *progressLabel;
    kit::ToolButton *folderButton;
    kit::ToolButton *deleteButton;
    kit::ToolButton *closeButton;
    // "暂停" while running, "继续" when paused, "重试" after a failure.
    kit::PushButton *actionButton;
    QVBoxLayout *vBoxLayout;

    // `path` joined with the link's file name when `path` is a folder now, else `path`.
    QString target() const;
    bool isClosed() const;
    // Whether downloadSignal was sent.
    bool hasReported() const { return m_reported; }
    // The temporary file the download writes or left, empty before it is known.
    QString temporary() const;
    // Whether the card still has a download to finish (running, paused or failed).
    bool isUnfinished() const;
    // Replaces the end state the card shows with a failure found after the
    // download (the installer's signature check): the reason on the card,
    // the whole log line in its tooltip.
    void showFailure(const QString &reason, const QString &detail);

    void setProgress(int percent);
    void setState(const QString &state);
    void closeDownload();
    void deleteDownload();
    void folderButtonClicked();
    // Pauses a running download, continues a paused one, retries a failed one.
    void actionButtonClicked();
    // Creates the task on a worker; the card is polled from then on. With
    // `resume` it continues the temporary file the last task left.
    void startDownload(bool resume = false);
    // One look at the task (every 0.25 s, GUI thread): progress, or the end
    // state after its progress. False once the card needs no more polling.
    bool poll();

Q_SIGNALS:
    void downloadSignal(bool success);
    void setProgressSignal(int percent);
    void setStateSignal(const QString &state);
    // The page's list of unfinished downloads needs saving.
    void listChangedSignal();

private:
    struct Shared;
    void taskCreated(const std::shared_ptr<MultiDownload> &task);
    void updateSpeed();
    void showPaused();

    const std::shared_ptr<Shared> m_shared;
    bool m_reported = false;
    TransferRate m_rate;
    QElapsedTimer m_clock;
    QString m_speedText;
    QString m_temporary;
    QString m_state; // "", "downloading", "paused", "failed", "finished", "skipped"
    QString m_reason, m_detail;
};

// The "下载" page: a link box and the list of download cards.
class MOLVI_HOST_EXPORT DownloadPage : public BasicPage {
    Q_OBJECT
public:
    static inline const PageType type{QStringLiteral("下载"), QString(), QIcon()};

    explicit DownloadPage(QWidget *parent = nullptr);
    ~DownloadPage() override;

    void lineEditChanged();
    void downloadButtonClicked();
    // Adds a card for the download and returns it; connect to its
    // downloadSignal to learn the outcome (sent once).
    DownloadInfoCard *startDownload(const QString &url, const QString &path, bool replace = false);
    // Writes the list of unfinished downloads soon (once for many changes).
    void saveList();

    kit::SearchLineEdit *lineEdit;
    GrayCard *card;
    CardGroup *cardGroup;

private:
    DownloadInfoCard *addCard(DownloadInfoCard *card);
    void writeList();
    bool m_saveQueued = false;
};

// The unfinished downloads, kept in "downloads.json" in the data folder
// (written atomically), so that the next start shows them as paused cards.
struct MOLVI_HOST_EXPORT DownloadListEntry {
    QString url;
    QString path;
    bool replace = false;
    QString temporary; // empty when the download had not begun writing
};
class MOLVI_HOST_EXPORT DownloadList {
public:
    static QString filePath();
    // A list that cannot be read is set aside ("downloads.json.bad") with a
    // log line, and the result is empty.
    static QList<DownloadListEntry> load();
    static bool save(const QList<DownloadListEntry> &entries);
};

} // namespace molvi

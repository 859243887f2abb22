#pragma once

#include "host/export.h"

#include "kit/setting_card.h"
#include "molviWidgetLib/page.h"

#include <QElapsedTimer>
#include <QString>
#include <deque>
#include <memory>

class QVBoxLayout;

namespace molvi {

class CardGroup;
class GrayCard;
class MultiDownload;

namespace kit {
class BodyLabel;
class ProgressBar;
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
// time left, and buttons to show the file, move it to the trash or close the
// task. downloadSignal reports the outcome exactly once per card.
class MOLVI_HOST_EXPORT DownloadInfoCard : public kit::SettingCard {
    Q_OBJECT
public:
    DownloadInfoCard(const QString &link, const QString &destination, QWidget *parent = nullptr,
                     bool overwrite = false);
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
    QVBoxLayout *vBoxLayout;

    // `path` joined with the link's file name when `path` is a folder now, else `path`.
    QString target() const;
    bool isClosed() const;
    // Whether downloadSignal was sent.
    bool hasReported() const { return m_reported; }

    void setProgress(int percent);
    void setState(const QString &state);
    void closeDownload();
    void deleteDownload();
    void folderButtonClicked();
    // Creates the task on a worker; the card is polled from then on.
    void startDownload();
    // One look at the task (every 0.25 s, GUI thread): progress, or the end
    // state after its progress. False once the card needs no more polling.
    bool poll();

Q_SIGNALS:
    void downloadSignal(bool success);
    void setProgressSignal(int percent);
    void setStateSignal(const QString &state);

private:
    struct Shared;
    void taskCreated(const std::shared_ptr<MultiDownload> &task);
    void updateSpeed();

    const std::shared_ptr<Shared> m_shared;
    bool m_reported = false;
    TransferRate m_rate;
    QElapsedTimer m_clock;
    QString m_speedText;
};

// The "下载" page: a link box and the list of download cards.
class MOLVI_HOST_EXPORT DownloadPage : public BasicPage {
    Q_OBJECT
public:
    static inline const PageType type{QStringLiteral("下载"), QString(), QIcon()};

    explicit DownloadPage(QWidget *parent = nullptr);

    void lineEditChanged();
    void downloadButtonClicked();
    // Adds a card for the download and returns it; connect to its
    // downloadSignal to learn the outcome (sent once).
    DownloadInfoCard *startDownload(const QString &url, const QString &path, bool replace = false);

    kit::SearchLineEdit *lineEdit;
    GrayCard *card;
    CardGroup *cardGroup;
};

} // namespace molvi

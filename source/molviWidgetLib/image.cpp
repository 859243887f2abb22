#include "molviToolLib/log.h"
#include "molviToolLib/pool.h"
#include "molviWidgetLib/molviWidgetLib.h"

#include <QHash>
#include <QPixmap>
#include <QThreadPool>

namespace molvi {

namespace {

// Pictures are icons and banners; a body past this is no picture but a
// run-away download that would fill the disk.
constexpr qint64 kImageSizeLimit = 32 * 1024 * 1024;

// Carries the end of every picture job back to the GUI thread. It lives on
// the GUI thread for the whole run; jobs know it and a job number only.
class ImageJobs : public QObject {
    Q_OBJECT

public:
    // Created on the GUI thread by the first request.
    static ImageJobs &instance() {
        static ImageJobs *jobs = new ImageJobs;
        return *jobs;
    }

    quint64 add(Image *image) {
        pending.insert(++last, image);
        return last;
    }

Q_SIGNALS:
    void jobFinished(quint64 job, bool success);

private:
    ImageJobs() {
        connect(
            this, &ImageJobs::jobFinished, this,
            [this](quint64 job, bool success) {
                if (const QPointer<Image> image = pending.take(job))
                    Q_EMIT image->downloadFinishedSignal(success);
            },
            Qt::QueuedConnection);
    }

    QHash<quint64, QPointer<Image>> pending; // GUI thread only
    quint64 last = 0;
};

} // namespace

Image::Image(QWidget *parent, bool fixedSize)
    : QLabel(parent) {
    if (fixedSize)
        setFixedSize(48, 48);
    setScaledContents(true);
    // Connected first, so the picture is in place before any other slot hears the signal.
    connect(this, &Image::downloadFinishedSignal, this, &Image::downloadFinished, Qt::UniqueConnection);
}

Image::Image(const QString &filePath, const QString &sourceUrl, QWidget *parent, bool fixedSize,
             QThreadPool *pool)
    : Image(parent, fixedSize) {
    if (!filePath.isEmpty())
        setImg(filePath, sourceUrl, pool);
}

void Image::setImg(const QString &filePath, const QString &sourceUrl, QThreadPool *pool) {
    if (sourceUrl.isEmpty()) {
        loading = false;
        setPixmap(QPixmap(filePath));
        return;
    }
    loading = true;
    path = filePath;
    url = sourceUrl;
    connect(this, &Image::downloadFinishedSignal, this, &Image::downloadFinished, Qt::UniqueConnection);

    // The job never touches the image: it reports its id to the relay, and the
    // image is looked up on the GUI thread, where one that has gone is skipped.
    const quint64 job = ImageJobs::instance().add(this);
    ImageJobs *relay = &ImageJobs::instance();
    // Own copies, not shared with the image's members, so only the worker touches them.
    const QString jobPath(filePath.constData(), filePath.size());
    const QString jobUrl(sourceUrl.constData(), sourceUrl.size());
    runOnPool(pool ? pool : workerPool(), [relay, job, path = jobPath, url = jobUrl] {
        bool success = true;
        if (!f.existPath(path)) {
            try {
                success =
                    f.singleDownload(url, path, false, true, f.REQUEST_HEADER(), kImageSizeLimit).has_value();
            } catch (const std::exception &error) {
                // Only a folder that cannot be created gets here; the pool must not see it.
                log.error(QStringLiteral("图片%1下载失败，报错信息：%2！")
                              .arg(url, QString::fromUtf8(error.what())));
                success = false;
            }
        }
        Q_EMIT relay->jobFinished(job, success);
    });
}

void Image::downloadFinished(bool success) {
    if (!success && !f.existPath(path))
        return;
    loading = false;
    setPixmap(QPixmap(path));
}

} // namespace molvi

#include "image.moc"

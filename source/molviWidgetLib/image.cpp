#include "molviToolLib/log.h"
#include "molviToolLib/pool.h"
#include "molviWidgetLib/molviWidgetLib.h"
#include "molviWidgetLib/picture.h"
#include "platform/platform.h"

#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QPixmap>
#include <QSet>
#include <QThreadPool>

#include <optional>

namespace molvi {

QImage readPicture(const QString &path, const QSize &target, QString *why) {
    auto refuse = [why](const QString &reason) {
        if (why)
            *why = reason;
        return QImage();
    };
    QImageReader reader(path);
    if (!reader.canRead())
        return refuse(QStringLiteral("不是可以显示的图片"));
    // Read from the header (an SVG's view box or size): nothing is decoded yet.
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.isEmpty())
        return refuse(QStringLiteral("无法得知图片的尺寸"));
    if (declared.width() > kMaxPictureSide || declared.height() > kMaxPictureSide)
        return refuse(QStringLiteral("图片尺寸%1×%2超过%3×%3")
                          .arg(declared.width())
                          .arg(declared.height())
                          .arg(kMaxPictureSide));
    if (target.isValid() && !target.isEmpty() &&
        (declared.width() > target.width() || declared.height() > target.height()))
        reader.setScaledSize(declared.scaled(target, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    const QImage image = reader.read();
    if (image.isNull())
        return refuse(reader.errorString());
    return image;
}

namespace {

// Pictures are icons and banners; a body past this is no picture but a
// run-away download that would fill the disk.
constexpr qint64 kImageSizeLimit = 32 * 1024 * 1024;

// What a job decoded for the image that asked.
struct Decoded {
    QString path;
    QImage image; // null: nothing to show
};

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
    bool isRefused(const QString &url) const { return refused.contains(url); }
    // The picture the job being delivered to `image` decoded; nullopt when the
    // signal did not come from a job.
    std::optional<Decoded> take(const Image *image) { return delivering.take(image); }

Q_SIGNALS:
    // `refusedUrl`: an address whose picture was refused, not to be fetched again.
    void jobFinished(quint64 job, bool success, const QString &path, const QImage &picture,
                     const QString &refusedUrl);

private:
    ImageJobs() {
        connect(
            this, &ImageJobs::jobFinished, this,
            [this](quint64 job, bool success, const QString &path, const QImage &picture,
                   const QString &refusedUrl) {
                if (!refusedUrl.isEmpty())
                    refused.insert(refusedUrl);
                const QPointer<Image> image = pending.take(job);
                if (!image)
                    return;
                delivering.insert(image.data(), Decoded{path, picture});
                Q_EMIT image->downloadFinishedSignal(success);
                delivering.remove(image.data());
            },
            Qt::QueuedConnection);
    }

    // GUI thread only, all three.
    QHash<quint64, QPointer<Image>> pending;
    QHash<const Image *, Decoded> delivering;
    QSet<QString> refused; // for this run
    quint64 last = 0;
};

// Device pixels worth decoding for a label: twice its size when that is
// fixed (crisp, and room to grow), else the picture's own size.
QSize pictureTarget(const QLabel *label) {
    if (label->minimumSize() != label->maximumSize())
        return {};
    return label->size() * label->devicePixelRatioF() * 2;
}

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
        setPixmap(QPixmap::fromImage(readPicture(filePath)));
        return;
    }
    loading = true;
    path = filePath;
    url = sourceUrl;
    connect(this, &Image::downloadFinishedSignal, this, &Image::downloadFinished, Qt::UniqueConnection);

    // The job never touches the image: it reports its id to the relay, and the
    // image is looked up on the GUI thread, where one that has gone is skipped.
    ImageJobs *relay = &ImageJobs::instance();
    const quint64 job = relay->add(this);
    const bool refused = relay->isRefused(sourceUrl);
    const QSize target = pictureTarget(this);
    // Own copies, not shared with the image's members, so only the worker touches them.
    const QString jobPath(filePath.constData(), filePath.size());
    const QString jobUrl(sourceUrl.constData(), sourceUrl.size());
    runOnPool(pool ? pool : workerPool(), [relay, job, refused, target, path = jobPath, url = jobUrl] {
        // Refused earlier in this run: as if fetched again and refused again.
        if (refused) {
            Q_EMIT relay->jobFinished(job, true, path, QImage(), QString());
            return;
        }
        bool success = true;
        if (!f.existPath(path)) {
            try {
                success =
                    f.singleDownload(url, path, false, true, f.REQUEST_HEADER(), kImageSizeLimit).has_value();
                if (success)
                    platform::makeOwnerOnly(path.toStdString());
            } catch (const std::exception &error) {
                // Only a folder that cannot be created gets here; the pool must not see it.
                log.error(QStringLiteral("图片%1下载失败，报错信息：%2！")
                              .arg(url, QString::fromUtf8(error.what())));
                success = false;
            }
        }
        if (!success) {
            Q_EMIT relay->jobFinished(job, false, path, QImage(), QString());
            return;
        }
        // Decoded here, off the GUI thread, and only after its declared size passed.
        QString why;
        const QImage picture = readPicture(path, target, &why);
        if (picture.isNull()) {
            log.warning(
                QStringLiteral("图片%1无法显示，已删除，本次运行不再下载，报错信息：%2！").arg(url, why));
            QFile::remove(path);
            Q_EMIT relay->jobFinished(job, true, path, QImage(), url);
            return;
        }
        Q_EMIT relay->jobFinished(job, true, path, picture, QString());
    });
}

void Image::downloadFinished(bool success) {
    if (const std::optional<Decoded> decoded = ImageJobs::instance().take(this)) {
        // A job for an earlier request ends after a later one started: the
        // later job shows its own picture.
        if (!success || decoded->path != path)
            return;
        // A refused picture (a null one) leaves the label empty.
        loading = false;
        setPixmap(QPixmap::fromImage(decoded->image));
        return;
    }
    // Sent by someone else: the file at the path, bounded the same way.
    if (!success && !f.existPath(path))
        return;
    loading = false;
    setPixmap(QPixmap::fromImage(readPicture(path, pictureTarget(this))));
}

} // namespace molvi

#include "image.moc"

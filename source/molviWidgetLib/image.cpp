#include "molviToolLib/pool.h"
#include "molviWidgetLib/molviWidgetLib.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QThreadPool>

namespace molvi {

Image::Image(QWidget *parent, bool fixedSize)
    : QLabel(parent) {
    if (fixedSize)
        setFixedSize(48, 48);
    setScaledContents(true);
    // Connected first, so the picture is in place before any other slot hears the signal.
    connect(this, &Image::downloadFinishedSignal, this, &Image::downloadFinished, Qt::UniqueConnection);
}

Image::Image(const QString &path, const QString &url, QWidget *parent, bool fixedSize, QThreadPool *pool)
    : Image(parent, fixedSize) {
    if (!path.isEmpty())
        setImg(path, url, pool);
}

void Image::setImg(const QString &path, const QString &url, QThreadPool *pool) {
    if (url.isEmpty()) {
        loading = false;
        setPixmap(QPixmap(path));
        return;
    }
    loading = true;
    this->path = path;
    this->url = url;
    connect(this, &Image::downloadFinishedSignal, this, &Image::downloadFinished, Qt::UniqueConnection);

    // The job never touches the image: it reports through the application
    // object, and the guard is read on the GUI thread only, where an image
    // that has gone meanwhile is simply skipped.
    QPointer<Image> self(this);
    runOnPool(pool ? pool : workerPool(), [self, path, url] {
        bool success = true;
        if (!f.existPath(path)) {
            try {
                success = f.singleDownload(url, path, false, true, f.REQUEST_HEADER()).has_value();
            } catch (const std::exception &error) {
                // Only a folder that cannot be created gets here; the pool must not see it.
                log.error(QStringLiteral("图片%1下载失败，报错信息：%2！")
                              .arg(url, QString::fromUtf8(error.what())));
                success = false;
            }
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, success] {
                if (self)
                    Q_EMIT self->downloadFinishedSignal(success);
            },
            Qt::QueuedConnection);
    });
}

void Image::downloadFinished(bool success) {
    if (!success && !f.existPath(path))
        return;
    loading = false;
    setPixmap(QPixmap(path));
}

} // namespace molvi

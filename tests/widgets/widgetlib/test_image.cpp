// The image label against a real HTTP server on 127.0.0.1: the cache rule,
// failed and finished downloads, the signal on the GUI thread.
#include "fixtures/test_server.h"
#include "molviWidgetLib/molviWidgetLib.h"
#include "molviWidgetLib/picture.h"

#include <QtTest>

using namespace molvi;
using molvi::test::TestServer;

namespace {

// A generous deadline for a fetch from the local server: the suite runs beside
// many others, and under sanitizers. A passing wait ends as soon as it holds.
constexpr int kFetchMs = 60000;

quint32 crc32(const QByteArray &bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG of a few dozen bytes whose header declares width × height pixels.
QByteArray pngDeclaring(quint32 width, quint32 height) {
    auto be = [](quint32 v) {
        QByteArray b(4, '\0');
        for (int i = 0; i < 4; ++i)
            b[i] = char(v >> (24 - 8 * i));
        return b;
    };
    auto chunk = [&be](const QByteArray &type, const QByteArray &data) {
        return be(quint32(data.size())) + type + data + be(crc32(type + data));
    };
    const QByteArray header = be(width) + be(height) + QByteArray("\x08\x06\x00\x00\x00", 5);
    // The start of its rows, so the header reads as a real file's would.
    const QByteArray rows = qCompress(QByteArray(256, '\0')).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", rows) +
           chunk("IEND", QByteArray());
}

} // namespace

class TestImage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void plainImage();
    void localFileWithoutUrl();
    void existingFileIsUsedWithoutRequest();
    void finishedDownloadShowsPicture();
    void failedDownloadKeepsLoading();
    void requestsInFlightEachEnd();
    void defaultPoolAndCards();
    void imageGoneBeforeJobEnds();
    void hostilePicturesAreRefused_data();
    void hostilePicturesAreRefused();
    void largePictureIsDecodedAtTheLabelsSize();

private:
    QString picture(const QString &name, const QColor &color);

    // The server serves root, while downloads land in local. Members are destroyed in reverse
    // order, so the pool waits for its jobs first and the directories are removed last.
    QTemporaryDir root;
    QTemporaryDir local;
    std::unique_ptr<TestServer> server;
    QThreadPool pool;
};

// Writes a 16 by 16 single-colour PNG into the served directory and returns its full path, or an
// empty string if saving fails, which callers must check.
QString TestImage::picture(const QString &name, const QColor &color) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(color);
    const QString path = root.filePath(name);
    if (!image.save(path, "PNG"))
        return QString();
    return path;
}

// A failed check here makes Qt Test skip the other slots, so they can rely on icon.png and on a
// non-null server.
void TestImage::initTestCase() {
    QVERIFY(root.isValid() && local.isValid());
    QVERIFY(!picture(QStringLiteral("icon.png"), Qt::red).isEmpty());
    server = std::make_unique<TestServer>(root.path());
}

void TestImage::plainImage() {
    Image fixed;
    QCOMPARE(fixed.size(), QSize(48, 48));
    QVERIFY(fixed.hasScaledContents());
    QVERIFY(!fixed.loading);

    // With false as the second argument the label keeps the size limits of an ordinary QLabel;
    // comparing with a fresh one avoids writing Qt's defaults down here.
    Image free(nullptr, false);
    QLabel reference;
    QCOMPARE(free.sizePolicy(), reference.sizePolicy());
    QCOMPARE(free.minimumSize(), reference.minimumSize());
    QCOMPARE(free.maximumSize(), reference.maximumSize());
    QVERIFY(free.hasScaledContents());

    // An empty path wins over a valid URL: nothing is loaded or recorded, and no request is made.
    Image empty(QString(), server->url(QStringLiteral("icon.png")), nullptr, true, &pool);
    QVERIFY(!empty.loading);
    QVERIFY(empty.url.isEmpty());
    // Any job queued by mistake must end before the count is read, or the zero could be premature.
    pool.waitForDone();
    // No reset is needed, since Qt Test runs slots in declaration order and nothing before this
    // one makes a request.
    QCOMPARE(server->totalRequests(), 0);
}

// Without a URL the picture is loaded inside the call itself, so the checks need no event loop and
// no signal.
void TestImage::localFileWithoutUrl() {
    Image image(root.filePath(QStringLiteral("icon.png")));
    QVERIFY(!image.loading);
    QVERIFY(!image.pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(image.path.isEmpty()); // only a URL request records the path

    // A file that holds no picture shows an empty label.
    QFile text(local.filePath(QStringLiteral("not-a-picture.png")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("plain text");
    // Closing flushes the buffered text to disk before the label reads the file.
    text.close();
    image.setImg(text.fileName());
    // The red icon shown before is gone too, unlike after a failed download, which leaves the old
    // picture in place.
    QVERIFY(image.pixmap(Qt::ReturnByValue).isNull());
}

void TestImage::existingFileIsUsedWithoutRequest() {
    server->resetCounts();
    const QString path = local.filePath(QStringLiteral("cached.png"));
    QVERIFY(QFile::copy(root.filePath(QStringLiteral("icon.png")), path));

    Image image;
    QSignalSpy finished(&image, &Image::downloadFinishedSignal);
    image.setImg(path, server->url(QStringLiteral("icon.png")), &pool);
    // Even with the file already on disk the result arrives through the event loop: loading is
    // true until the signal, so a caller can't read the pixmap straight after the call.
    QVERIFY(image.loading);
    QCOMPARE(image.path, path);
    QCOMPARE(image.url, server->url(QStringLiteral("icon.png")));
    QVERIFY(finished.wait(kFetchMs));
    QCOMPARE(finished.first().first().toBool(), true);
    QVERIFY(!image.loading);
    QVERIFY(!image.pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(server->requestCount(QStringLiteral("/icon.png")), 0);
    QCOMPARE(server->totalRequests(), 0);
}

void TestImage::finishedDownloadShowsPicture() {
    server->resetCounts();
    // Nothing in this test creates the sub directory, so the download has to make it.
    const QString path = local.filePath(QStringLiteral("sub/fetched.png"));
    Image image;
    // Starting from null makes the thread comparison below fail if the handler never runs.
    QThread *handlerThread = nullptr;
    bool pictureAtSignal = true;
    connect(&image, &Image::downloadFinishedSignal, &image, [&](bool) {
        handlerThread = QThread::currentThread();
        // Sampled inside the handler, because after the wait it would be too late to tell whether
        // the picture or the signal came first.
        pictureAtSignal = !image.pixmap(Qt::ReturnByValue).isNull();
    });
    QSignalSpy finished(&image, &Image::downloadFinishedSignal);
    image.setImg(path, server->url(QStringLiteral("icon.png")), &pool);
    QVERIFY(image.pixmap(Qt::ReturnByValue).isNull()); // nothing shown before the job ends
    QVERIFY(finished.wait(kFetchMs));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(handlerThread, QCoreApplication::instance()->thread());
    QVERIFY(pictureAtSignal); // the finish handling ran before our slot, on the GUI thread
    QVERIFY(!image.loading);
    QCOMPARE(image.pixmap(Qt::ReturnByValue).toImage().pixelColor(0, 0), QColor(Qt::red));
    QCOMPARE(server->requestCount(QStringLiteral("/icon.png")), 1);
    // Equal hashes show that the bytes were stored as served, not decoded and saved again.
    QCOMPARE(TestServer::sha256(path), TestServer::sha256(root.filePath(QStringLiteral("icon.png"))));

    // The path now caches the URL: a second image makes no request.
    Image again;
    QSignalSpy againFinished(&again, &Image::downloadFinishedSignal);
    again.setImg(path, server->url(QStringLiteral("icon.png")), &pool);
    QVERIFY(againFinished.wait(kFetchMs));
    QVERIFY(!again.pixmap(Qt::ReturnByValue).isNull());
    // The counter was not reset in between, so it would read 2 if the second image had gone to the
    // server.
    QCOMPARE(server->requestCount(QStringLiteral("/icon.png")), 1);
}

// Every failure ends the same way: the signal carries false, loading stays true and no file
// appears at the target path.
void TestImage::failedDownloadKeepsLoading() {
    const QString shown = root.filePath(QStringLiteral("icon.png"));
    for (const QString &remote : {QStringLiteral("missing.png"), QStringLiteral("icon.png?status=500")}) {
        // Both rounds can share this path only because a failure leaves no file; a leftover would
        // be taken as cached in the second round.
        const QString path = local.filePath(QStringLiteral("failed.png"));
        Image image(shown); // something on screen already
        QVERIFY(!image.pixmap(Qt::ReturnByValue).isNull());
        QSignalSpy finished(&image, &Image::downloadFinishedSignal);
        image.setImg(path, server->url(remote), &pool);
        QVERIFY(finished.wait(kFetchMs));
        QCOMPARE(finished.first().first().toBool(), false);
        QVERIFY(image.loading);
        QVERIFY(!image.pixmap(Qt::ReturnByValue).isNull()); // the label keeps what it showed
        QVERIFY(!QFile::exists(path));
    }

    // A body that never ends is cut at the size limit and leaves no file.
    {
        const QString path = local.filePath(QStringLiteral("endless.png"));
        Image image(shown);
        QSignalSpy finished(&image, &Image::downloadFinishedSignal);
        image.setImg(path, server->url(QStringLiteral("endless.png?endless=1")), &pool);
        QVERIFY(finished.wait(kFetchMs));
        QCOMPARE(finished.first().first().toBool(), false);
        QVERIFY(image.loading);
        QVERIFY(!QFile::exists(path));
    }

    // Nothing listens on the port any more: the connection is refused.
    int closedPort = 0;
    {
        // The port is read while this server lives and used after the scope has destroyed it.
        TestServer gone(root.path());
        closedPort = gone.port();
    }
    Image image;
    QSignalSpy finished(&image, &Image::downloadFinishedSignal);
    image.setImg(local.filePath(QStringLiteral("refused.png")),
                 QStringLiteral("http://127.0.0.1:%1/icon.png").arg(closedPort), &pool);
    QVERIFY(finished.wait(kFetchMs));
    QCOMPARE(finished.first().first().toBool(), false);
    QVERIFY(image.loading);
    QVERIFY(image.pixmap(Qt::ReturnByValue).isNull());

    // A later request starts over.
    image.setImg(local.filePath(QStringLiteral("retry.png")), server->url(QStringLiteral("icon.png")), &pool);
    // The wait needs a new emission, so the spy that already holds the failure can be reused.
    QVERIFY(finished.wait(kFetchMs));
    QVERIFY(!image.loading);
}

// A second request does not cancel the first: both jobs store their files and both emit the
// signal.
void TestImage::requestsInFlightEachEnd() {
    QVERIFY(!picture(QStringLiteral("blue.png"), Qt::blue).isEmpty());
    server->resetCounts();
    Image image;
    QSignalSpy finished(&image, &Image::downloadFinishedSignal);
    // The slow first job ends last; every finish shows the file at the newest path.
    image.setImg(local.filePath(QStringLiteral("slow.png")),
                 server->url(QStringLiteral("icon.png?delay=300")), &pool);
    image.setImg(local.filePath(QStringLiteral("fast.png")), server->url(QStringLiteral("blue.png")), &pool);
    QCOMPARE(image.path, local.filePath(QStringLiteral("fast.png")));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, kFetchMs);
    QCOMPARE(finished.at(0).first().toBool(), true);
    QCOMPARE(finished.at(1).first().toBool(), true);
    QVERIFY(!image.loading);
    // The fast job shows blue, then the slow one ends about 300 ms later and loads fast.png again.
    // Had it loaded its own file, this pixel would be red.
    QCOMPARE(image.pixmap(Qt::ReturnByValue).toImage().pixelColor(0, 0), QColor(Qt::blue));
    QVERIFY(QFile::exists(local.filePath(QStringLiteral("slow.png"))));
}

void TestImage::defaultPoolAndCards() {
    QCOMPARE(workerPool(), QThreadPool::globalInstance());
    setWorkerPool(&pool);
    QCOMPARE(workerPool(), &pool);

    server->resetCounts();
    IntroductionCard card;
    QSignalSpy finished(card.image, &Image::downloadFinishedSignal);
    card.setImg(local.filePath(QStringLiteral("intro.png")), server->url(QStringLiteral("icon.png")));
    QVERIFY(finished.wait(kFetchMs));
    QVERIFY(!card.image->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(server->requestCount(QStringLiteral("/icon.png")), 1);

    SmallInfoCard small(nullptr, false);
    QSignalSpy smallFinished(small.image, &Image::downloadFinishedSignal);
    // The same target path as the first card, so the stored file is used and the count stays at 1.
    small.setImg(local.filePath(QStringLiteral("intro.png")), server->url(QStringLiteral("icon.png")), &pool);
    QVERIFY(smallFinished.wait(kFetchMs));
    QVERIFY(!small.image->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(server->requestCount(QStringLiteral("/icon.png")), 1);
    // A null pool brings back the global one. The setting outlives this slot, while the pool it
    // points to dies with the test object.
    setWorkerPool(nullptr);
    QCOMPARE(workerPool(), QThreadPool::globalInstance());
}

void TestImage::imageGoneBeforeJobEnds() {
    server->resetCounts();
    // Created on the heap so that it can be deleted while its delayed request is still running.
    auto *image = new Image;
    bool delivered = false;
    connect(image, &Image::downloadFinishedSignal, [&] { delivered = true; });
    image->setImg(local.filePath(QStringLiteral("late.png")),
                  server->url(QStringLiteral("icon.png?delay=300")), &pool);
    delete image;
    // The job is not tied to the label's lifetime; it runs to its end, as the request count below
    // confirms.
    QVERIFY(pool.waitForDone(kFetchMs));
    QCoreApplication::processEvents();
    QTest::qWait(50); // a window in which a queued delivery would arrive
    QVERIFY(!delivered);
    QCOMPARE(server->requestCount(QStringLiteral("/icon.png")), 1);
}

// Pictures from the network that would cost gigabytes to decode, or are no
// pictures at all: refused from their declared size before decoding, the
// file dropped, the label empty, and the address not fetched again this run.
void TestImage::hostilePicturesAreRefused_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("SVG declaring 30000 x 30000")
        << "huge.svg"
        << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30000\" height=\"30000\">"
                      "<rect width=\"30000\" height=\"30000\"/></svg>");
    QTest::newRow("SVG view box 30000 x 30000")
        << "viewbox.svg"
        << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 30000 30000\">"
                      "<rect width=\"30000\" height=\"30000\"/></svg>");
    QTest::newRow("PNG declaring 30000 x 30000") << "huge.png" << pngDeclaring(30000, 30000);
    QTest::newRow("PNG one side too long") << "wide.png" << pngDeclaring(4097, 1);
    QTest::newRow("not a picture") << "text.png" << QByteArray("plain text");
}

void TestImage::hostilePicturesAreRefused() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFile served(root.filePath(name));
    QVERIFY(served.open(QIODevice::WriteOnly));
    served.write(content);
    served.close();
    server->resetCounts();
    const QString path = local.filePath(QStringLiteral("hostile-") + name);

    Image image;
    QSignalSpy finished(&image, &Image::downloadFinishedSignal);
    image.setImg(path, server->url(name), &pool);
    QVERIFY(finished.wait(kFetchMs));
    QVERIFY(!image.loading);
    QVERIFY(image.pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(!QFile::exists(path));
    QCOMPARE(server->requestCount(QLatin1Char('/') + name), 1);

    // Asked again in this run: ends the same way without a request.
    Image again;
    QSignalSpy againFinished(&again, &Image::downloadFinishedSignal);
    again.setImg(path, server->url(name), &pool);
    QVERIFY(againFinished.wait(kFetchMs));
    QVERIFY(!again.loading);
    QVERIFY(again.pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(server->requestCount(QLatin1Char('/') + name), 1);

    // The reader alone refuses it too, with a reason.
    QString why;
    QVERIFY(readPicture(root.filePath(name), QSize(), &why).isNull());
    QVERIFY(!why.isEmpty());
}

// A picture within the bound still costs only what a 48 px label needs.
void TestImage::largePictureIsDecodedAtTheLabelsSize() {
    QImage big(kMaxPictureSide, 1024, QImage::Format_RGB32);
    big.fill(Qt::green);
    QVERIFY(big.save(root.filePath(QStringLiteral("big.png")), "PNG"));
    Image image;
    QSignalSpy finished(&image, &Image::downloadFinishedSignal);
    image.setImg(local.filePath(QStringLiteral("big.png")), server->url(QStringLiteral("big.png")), &pool);
    QVERIFY(finished.wait(kFetchMs));
    const QPixmap shown = image.pixmap(Qt::ReturnByValue);
    QVERIFY(!shown.isNull());
    const int most = int(48 * image.devicePixelRatioF() * 2);
    QVERIFY2(shown.width() <= most && shown.height() <= most,
             qPrintable(QStringLiteral("%1x%2").arg(shown.width()).arg(shown.height())));
    QCOMPARE(shown.toImage().pixelColor(0, 0), QColor(Qt::green));
}

QTEST_MAIN(TestImage)
#include "test_image.moc"

// Shows one picture through the image label the way an add-on card does with
// a cached icon, and prints the process's peak RSS; for bench/pictures.
#include "molviWidgetLib/molviWidgetLib.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

using namespace molvi;

namespace {

// Bitwise CRC-32 in the reflected form that PNG chunks carry: the register starts as all ones and
// is inverted at the end.
quint32 crc32(const QByteArray &bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        // Where char is signed, a byte from 0x80 up would sign-extend and flip the upper 24 bits
        // without this cast.
        crc ^= quint8(c);
        // The mask is all ones when the low bit is set and zero otherwise, so the polynomial is
        // applied without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG of a few dozen bytes whose header declares width × height pixels.
QByteArray pngDeclaring(quint32 width, quint32 height) {
    // PNG integers are big-endian: 30000 is 0x7530 and becomes the bytes 00 00 75 30.
    auto be = [](quint32 v) {
        QByteArray b(4, '\0');
        for (int i = 0; i < 4; ++i)
            b[i] = char(v >> (24 - 8 * i));
        return b;
    };
    // The length counts the data alone, while the CRC covers type and data.
    auto chunk = [&be](const QByteArray &type, const QByteArray &data) {
        return be(quint32(data.size())) + type + data + be(crc32(type + data));
    };
    // Eight bits per channel, RGBA, no interlacing. The explicit length keeps the zero bytes, at
    // which a plain literal would end.
    const QByteArray header = be(width) + be(height) + QByteArray("\x08\x06\x00\x00\x00", 5);
    // qCompress puts a four-byte size before the zlib stream, and IDAT must start at the stream
    // itself. The 256 bytes cover only a sliver of a large image: one row of 30000 RGBA pixels
    // alone takes 120001.
    const QByteArray rows = qCompress(QByteArray(256, '\0')).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", rows) +
           chunk("IEND", QByteArray());
}

QByteArray solidPng(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    const QString which = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("icon");
    QByteArray content;
    QString name = QStringLiteral("picture.png");
    if (which == QLatin1String("icon")) {
        content = solidPng(64, 64);
    } else if (which == QLatin1String("svg30000")) {
        name = QStringLiteral("picture.svg");
        content = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30000\" height=\"30000\">"
                  "<rect width=\"30000\" height=\"30000\"/></svg>";
    } else if (which == QLatin1String("png30000")) {
        content = pngDeclaring(30000, 30000);
    } else if (which == QLatin1String("png4096")) {
        content = solidPng(4096, 4096);
    } else {
        std::fprintf(stderr, "usage: molvi_bench_pictures icon|svg30000|png30000|png4096\n");
        return 2;
    }
    QTemporaryDir folder;
    const QString path = folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return 1;
    // Closing flushes the buffered bytes, so the label finds the whole picture on disk.
    file.close();

    // The cached file is used as it is: the address is never asked.
    QThreadPool pool;
    Image image;
    bool shown = false;
    // Connected before setImg, so the signal that ends the event loop cannot be missed.
    QObject::connect(&image, &Image::downloadFinishedSignal, &app, [&] {
        shown = !image.pixmap(Qt::ReturnByValue).isNull();
        app.quit();
    });
    image.setImg(path, QStringLiteral("http://127.0.0.1:1/") + name, &pool);
    app.exec();
    pool.waitForDone();

    // The peak covers the whole process life; Linux gives it in kilobytes.
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%s %lld %lld %s\n", qPrintable(which), static_cast<long long>(content.size()),
                static_cast<long long>(usage.ru_maxrss), shown ? "shown" : "refused");
    // A refused picture is a result too, told by the last printed word and not by the exit status.
    return 0;
}

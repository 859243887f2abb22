/*
 * Builds real archives with libzip in a temporary directory and hands their bytes to tests. zipOf
 * writes one archive, closes it and reads the file back before the directory goes; makeZip stores
 * that result at the caller's path. An empty array stands for failure, which makeZip turns into a
 * failed check before it touches an earlier file.
 */
#include "support/zip.h"

#include "support/files.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <zip.h>

namespace molvi::test {

QByteArray zipOf(const QList<ZipEntry> &entries) {
    QTemporaryDir work;
    const QByteArray path = QFile::encodeName(work.path() + "/package.zip");
    int error = 0;
    zip_t *archive = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return {};
    // A refused entry does not end the loop: the others are still added and the archive is closed,
    // which releases the handle before the empty result goes back.
    bool refused = false;
    for (const ZipEntry &entry : entries) {
        zip_int64_t index = -1;
        if (entry.name.endsWith('/')) {
            index = zip_dir_add(archive, entry.name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // Copied, as libzip reads the data only at zip_close; it frees the
            // copy. An empty entry has no data to own.
            void *copy = nullptr;
            if (!entry.content.isEmpty()) {
                copy = std::malloc(size_t(entry.content.size()));
                std::memcpy(copy, entry.content.constData(), size_t(entry.content.size()));
            }
            zip_source_t *source =
                zip_source_buffer(archive, copy, zip_uint64_t(entry.content.size()), copy ? 1 : 0);
            index =
                zip_file_add(archive, entry.name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            if (index < 0)
                zip_source_free(source); // not taken by the archive
        }
        if (index < 0) {
            refused = true;
            continue;
        }
        // The mode belongs in the upper 16 bits: kZipSymlink, 0xA1FF on Linux, is stored as
        // 0xA1FF0000.
        if (entry.unixMode)
            zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t(entry.unixMode) << 16);
    }
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        return {};
    }
    if (refused)
        return {};
    return readBytes(QString::fromLocal8Bit(path));
}

void makeZip(const QString &path, const QList<ZipEntry> &entries) {
    const QByteArray bytes = zipOf(entries);
    QVERIFY2(!bytes.isEmpty(), qPrintable("libzip refused the archive " + path));
    QFile::remove(path);
    writeBytes(path, bytes);
}

} // namespace molvi::test

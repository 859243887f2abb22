// The publishing tool's file-server tree, served by the local file server.
#include "fixtures/log_capture.h"
#include "molviToolLib/json.h"
#include "molviToolLib/molviToolLib.h"
#include "program/program.h"
#include "publish.h"
#include "support/zip.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <zip.h>

using namespace molvi;

using molvi::test::ZipEntry;
using molvi::test::zipOf;

namespace {

// One entry of a ZIP file, read with libzip; empty when it is not there.
QByteArray zipEntry(const QString &zipPath, const char *name) {
    // libzip wants a place for its error code, but the value is not used here: a null handle is
    // enough, and the caller gets empty bytes.
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return {};
    QByteArray bytes;
    zip_stat_t stat;
    // The flags 0 ask for an exact, case-sensitive name. zip_stat gives the unpacked size, which
    // sizes the buffer before the read.
    if (zip_stat(archive, name, 0, &stat) == 0) {
        if (zip_file_t *file = zip_fopen(archive, name, 0)) {
            bytes.resize(qsizetype(stat.size));
            // zip_fread returns the number of bytes read, or -1 on failure. Clearing the buffer on
            // a mismatch gives the caller the same empty result as a missing entry instead of a
            // half-filled picture. An entry of length zero also comes back empty.
            if (zip_fread(file, bytes.data(), stat.size) != zip_int64_t(stat.size))
                bytes.clear();
            zip_fclose(file);
        }
    }
    // The archive was only read, so it is discarded, which frees the handle without trying to
    // write anything back.
    zip_discard(archive);
    return bytes;
}

// The colour goes into the attribute unescaped, so pass a plain value such as "red" or "#10a010".
QByteArray svgPicture(const QByteArray &colour) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"><rect width=\"8\" "
           "height=\"8\" fill=\"" +
           colour + "\"/></svg>";
}

// A package folder with a record and a stand-in ZIP.
QString makePackage(const QString &root, const Json &record, const QByteArray &zip = "zip") {
    const QString id = json::text(record, "id");
    // The folder is named by the hash of the whole record, so releases 1.0 and 1.1 of one id get
    // separate folders in the same root. An identical record leads to the same folder again and
    // overwrites its files.
    const QString folder = root + "/pkg-" + QString::number(qHash(QString::fromStdString(record.dump())));
    QDir().mkpath(folder);
    json::writeFile(folder + "/addon.json", record, json::kPlatformLineEnd);
    // The ZIP is named after the id, "a.zip" for "a". The default content is the text "zip", which
    // is no archive but is enough for records without an icon, since the publisher then accepts it
    // as it is.
    QFile zipFile(folder + "/" + id + ".zip");
    if (zipFile.open(QIODevice::WriteOnly))
        zipFile.write(zip);
    // The destructor of `zipFile` closes and flushes the file on return, so the publisher finds it
    // complete.
    return folder;
}

// The texts are derived from the arguments: release("a", "1.0") has the time "t1.0" and the log
// "l1.0". A test can therefore tell which release a history entry came from.
Json release(const std::string &id, const std::string &version) {
    return {{"id", id},
            {"name", "名字" + id},
            {"version", version},
            {"history", {{version, {{"time", "t" + version}, {"log", "l" + version}}}}}};
}

// Publishes inside the test process, so an exception from publish::run reaches the calling test;
// the tests for refused input depend on that. The default base is only written into the records as
// text, and no test fetches from it.
void publishTo(const QString &tree, const QStringList &packages,
               const std::string &base = "http://127.0.0.1:1",
               const std::optional<std::string> &programVersion = std::nullopt) {
    publish::Options options;
    options.base = base;
    options.tree = tree.toStdString();
    options.programVersion = programVersion;
    // Used when `programVersion` is empty and the tree has no index.json yet. An index that is
    // already there wins over it.
    options.fallbackVersion = "5.1.0";
    for (const QString &package : packages)
        options.packages.emplace_back(package.toStdString());
    publish::run(options);
}

// A file server on a free port for `tree`, ended with the test.
class FileServer {
public:
    // The server reports its port through a file in `m_work`, because the port is not known
    // beforehand. The tests create `tree` before they construct this object, and check base()
    // before they use it.
    explicit FileServer(const QString &tree) {
        const QString portFile = m_work.path() + "/port";
        m_process.start(qEnvironmentVariable("MOLVI_BIN_DIR") + "/molviFileServer",
                        {"--root", tree, "--port-file", portFile, "--parent",
                         QString::number(QCoreApplication::applicationPid())});
        // The loop below ends at the first of three events: the port file has content, the process
        // has stopped, or 60 seconds have passed. waitForReadyRead also lets QProcess notice the
        // end of the server, as no event loop runs here, and a new QFileInfo in each turn avoids a
        // cached size.
        QElapsedTimer timer;
        timer.start();
        // A generous deadline for the start on a busy machine; it ends with the port.
        while (QFileInfo(portFile).size() == 0 && m_process.state() != QProcess::NotRunning &&
               timer.elapsed() < 60000)
            m_process.waitForReadyRead(100);
        // After a failed start there is no port file to open and `m_base` stays empty. Otherwise
        // it ends in a slash, so the tests append "Code/addon/addon.json" without a leading one.
        QFile port(portFile);
        if (port.open(QIODevice::ReadOnly))
            m_base = "http://127.0.0.1:" + QString::fromLatin1(port.readAll()) + "/";
    }
    ~FileServer() {
        // Asks the server to end and waits up to ten seconds, so that it normally has gone before
        // the members are destroyed.
        m_process.terminate();
        m_process.waitForFinished(10000);
    }
    // Empty when the server did not start.
    QString base() const { return m_base; }

private:
    // Declared before the process and so destroyed after it: the folder with the port file
    // outlives the server that writes there.
    QTemporaryDir m_work;
    QProcess m_process;
    QString m_base;
};

} // namespace

// Qt Test runs the private slots in the order of their declaration; a slot ending in _data fills
// the table over which its namesake runs once per row. Tests that need files build their own tree
// in a QTemporaryDir, so none depends on what an earlier one published. Those that check addresses
// end to end start a FileServer first and publish with its base, then follow the catalogue to the
// record and from there to the package.
class PublishTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void treeWithCatalogueRecordsAndHistory() {
        QTemporaryDir work;
        const QString tree = work.path() + "/tree";
        publishTo(tree, {makePackage(work.path(), release("a", "1.0")),
                         makePackage(work.path(), release("b", "1.0"))});
        // The second run names only "a". The catalogue must still list "b" afterwards, so a run
        // has to merge with the tree it finds.
        publishTo(tree, {makePackage(work.path(), release("a", "1.1"), "new zip")});

        const Json catalogue = json::readFile(tree + "/Code/addon/addon.json");
        // The base was given without a trailing slash and is joined with exactly one.
        // keepNewerLeavesANewerRelease passes a base with a slash and expects the same form.
        const Json expected = {{"a", "http://127.0.0.1:1/Code/addon/a/addon.json"},
                               {"b", "http://127.0.0.1:1/Code/addon/b/addon.json"}};
        QCOMPARE(catalogue, expected);
        const Json a = json::readFile(tree + "/Code/addon/a/addon.json");
        QCOMPARE(a["version"], Json("1.1"));
        QCOMPARE(a["file"], Json("http://127.0.0.1:1/Code/addon/a/a.zip"));
        QCOMPARE(a["history"].size(), 2u); // the earlier release stays in the history
        // The old entry must come through with its content, not just its key: "l1.0" was written
        // by the first run alone.
        QCOMPARE(a["history"]["1.0"]["log"], Json("l1.0"));
        QFile zip(tree + "/Code/addon/a/a.zip");
        QVERIFY(zip.open(QIODevice::ReadOnly));
        QCOMPARE(zip.readAll(), QByteArray("new zip"));
        // Neither run gave a program version, so the index holds the fallback.
        QCOMPARE(json::readFile(tree + "/Code/program/index.json"), Json({{"version", "5.1.0"}}));
    }

    // Ids that are valid folder names but mean something else in an address.
    void idsThatNeedEncodingCanBeFetched() {
        QTemporaryDir work;
        const QString tree = work.path() + "/tree";
        QDir().mkpath(tree);
        FileServer server(tree);
        QVERIFY(!server.base().isEmpty());
        // In an address "#" would start the fragment and "?" the query, and "100%" ends in a
        // percent sign with no digits after it. "%41" is the sharpest case: put in unencoded, it
        // would be decoded to "A" and name another folder.
        const std::vector<std::string> ids{"with blank", "sharp#1", "100%", "what?", "a;b", "中文", "%41"};
        QStringList packages;
        // The content differs per id, so a package served from the wrong folder shows up in the
        // comparison of the bodies.
        for (const std::string &id : ids)
            packages << makePackage(work.path(), release(id, "1.0"),
                                    QByteArray::fromStdString("zip of " + id));
        publishTo(tree, packages, server.base().toStdString());

        const auto catalogue = f.getUrl(server.base() + "Code/addon/addon.json");
        QVERIFY(catalogue && catalogue->statusCode == 200);
        const Json addresses = catalogue->json();
        for (const std::string &id : ids) {
            // The catalogue's keys are the plain ids; only the addresses are encoded. The null
            // default turns a missing id into a failed check that names the id.
            const Json address = addresses.value(id, Json());
            QVERIFY2(address.is_string(), id.c_str());
            const auto record = f.getUrl(QString::fromStdString(address.get<std::string>()));
            QVERIFY2(record && record->statusCode == 200, id.c_str());
            const Json info = record->json();
            QCOMPARE(info["id"], Json(id));
            const auto package = f.getUrl(QString::fromStdString(info["file"].get<std::string>()));
            QVERIFY2(package && package->statusCode == 200, id.c_str());
            QCOMPARE(package->body, QByteArray::fromStdString("zip of " + id));
        }
    }

    // The tool itself publishes the example to the file server; the record
    // describes the package, and the program installs through it only while
    // the served package is the one described.
    void recordDescribesThePackageForTheInstall() {
#ifndef HELLO_PACKAGE
        QSKIP("the example add-on is not built");
#else
        // HELLO_PACKAGE is the path of a package folder holding hello.zip, and goes to the tool in
        // the same way as a folder from makePackage.
        QTemporaryDir work;
        const QString tree = work.path() + "/tree";
        QDir().mkpath(tree);
        // The server has to run before the tool does, because its port is part of the base that is
        // written into the records. It then serves what the tool puts into the tree.
        FileServer server(tree);
        QVERIFY(!server.base().isEmpty());
        // Two packages show both cases of minHostVersion: "hello" is compared with the program's
        // version further down, while this record brings "4.2" of its own.
        Json ranged = release("ranged", "1.0");
        ranged["minHostVersion"] = "4.2";
        QProcess tool;
        tool.start(qEnvironmentVariable("MOLVI_BIN_DIR") + "/molviPublish",
                   {"--base", server.base(), "--out", tree, HELLO_PACKAGE, makePackage(work.path(), ranged)});
        QVERIFY(tool.waitForFinished(30000));
        QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());

        QDir().mkpath(work.path() + "/install");
        program.build({work.path() + "/install/molviProgram"});
        const auto catalogue = f.getUrl(server.base() + "Code/addon/addon.json");
        QVERIFY(catalogue && catalogue->statusCode == 200);
        const auto address = [&](const char *id) {
            return QString::fromStdString(catalogue->json()[id].get<std::string>());
        };
        const std::optional<Json> record = program.getAddonInfoFromUrl(address("hello"));
        QVERIFY(record);
        const QString zip = tree + "/Code/addon/hello/hello.zip";
        QFile package(zip);
        QVERIFY(package.open(QIODevice::ReadOnly));
        // Needed twice: for the expected size and SHA-256 here, and as the source of the altered
        // package later.
        const QByteArray bytes = package.readAll();
        package.close();
        QCOMPARE((*record)["sha256"],
                 Json(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString()));
        QCOMPARE((*record)["size"], Json(bytes.size()));
        // The SDK's version by default; a record's own lower bound stays.
        QCOMPARE((*record)["minHostVersion"], Json(program.VERSION.toStdString()));
        QCOMPARE(program.getAddonInfoFromUrl(address("ranged")).value()["minHostVersion"], Json("4.2"));

        const QString folder = program.ADDON_PATH + "/hello";
        // The icon is served beside the package, the very file in it.
        QCOMPARE((*record)["icon"], Json(server.base().toStdString() + "Code/addon/hello/hello.svg"));
        const auto icon = f.getUrl(server.base() + "Code/addon/hello/hello.svg");
        QVERIFY(icon && icon->statusCode == 200);
        // The expected icon comes from the source package, not from the published tree, so the
        // comparison covers the way through the tool and the server.
        const QByteArray packagedIcon = zipEntry(QStringLiteral(HELLO_PACKAGE) + "/hello.zip", "hello.svg");
        // zipEntry also answers with empty bytes when the entry is missing, which must not pass as
        // a match.
        QVERIFY(!packagedIcon.isEmpty());
        QCOMPARE(icon->body, packagedIcon);

        QVERIFY(program.downloadAddonFromInfo(*record));
        QVERIFY(QFile::exists(folder + "/hello.so"));
        QFile installedIcon(folder + "/hello.svg");
        QVERIFY(installedIcon.open(QIODevice::ReadOnly));
        QCOMPARE(installedIcon.readAll(), packagedIcon);
        // Taken after the successful install, to show later that the refused one did not touch the
        // record. A file that cannot be opened gives empty bytes.
        const QByteArray installedRecord = [&] {
            QFile file(folder + "/addon.json");
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();

        // The server now sends other bytes of the same length: refused before
        // extraction, the installed copy as it was.
        QByteArray changed = bytes;
        // XOR with a non-zero value changes the byte whatever it was: 0x50 becomes 0x05. As the
        // size still agrees with the record, only the SHA-256 can tell the difference.
        changed[changed.size() / 2] = char(changed[changed.size() / 2] ^ 0x55);
        // The same file in the tree is overwritten, and closed before the download so that the
        // server reads the new bytes in full.
        QVERIFY(package.open(QIODevice::WriteOnly | QIODevice::Truncate));
        package.write(changed);
        package.close();
        // Set up after the successful install, since exactly one ERROR line is expected from the
        // refused one.
        molvi::test::LogCapture log;
        QVERIFY(!program.downloadAddonFromInfo(*record));
        const QStringList errors = log.lines("ERROR");
        QCOMPARE(errors.size(), 1);
        // The message has to name the hash the record promised.
        QVERIFY2(errors.first().contains(QString::fromStdString((*record)["sha256"].get<std::string>())),
                 qPrintable(errors.first()));
        QFile after(folder + "/addon.json");
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), installedRecord);
        QVERIFY(QFile::exists(folder + "/hello.so"));
        // The refused download must not stay behind in the add-on's folder.
        QVERIFY(!QFile::exists(folder + "/hello.zip"));
#endif
    }

    void encodeSegment_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("unreserved stay") << "aZ09-._~"
                                         << "aZ09-._~";
        // The slash is encoded too, because the text is one segment of a path: an id must not add
        // a level to the address.
        QTest::newRow("reserved") << "a b#?%/;"
                                  << "a%20b%23%3F%25%2F%3B";
        // One character can give several escapes: this one is three bytes in UTF-8, E4 B8 AD, and
        // each is written on its own.
        QTest::newRow("UTF-8 bytes") << "中"
                                     << "%E4%B8%AD";
    }
    void encodeSegment() {
        QFETCH(QString, text);
        QFETCH(QString, encoded);
        QCOMPARE(QString::fromStdString(publish::encodeSegment(text.toStdString())), encoded);
    }

    // With keepNewer an older release never replaces a newer one in the tree.
    void keepNewerLeavesANewerRelease() {
        QTemporaryDir work;
        const QString tree = work.path() + "/tree";
        // The starting tree has "a" at 1.2 and "b" at 1.0, both with addresses on port 1.
        publishTo(tree, {makePackage(work.path(), release("a", "1.2"), "author's zip"),
                         makePackage(work.path(), release("b", "1.0"))});
        publish::Options options;
        // Another port than in the first run, so an address in the tree shows which run wrote it.
        options.base = "http://127.0.0.1:2/";
        options.tree = tree.toStdString();
        options.fallbackVersion = "5.1.0";
        options.keepNewer = true;
        // Three cases in one run. For "a", 1.1.9 is older than 1.2, as the second part decides and
        // the 9 no longer counts. For "b", 1.0.1 is newer than 1.0. "c" is not in the tree yet.
        options.packages = {makePackage(work.path(), release("a", "1.1.9"), "example zip").toStdString(),
                            makePackage(work.path(), release("b", "1.0.1")).toStdString(),
                            makePackage(work.path(), release("c", "0.1")).toStdString()};
        // The result lists the ids whose release in the tree was kept, here just "a"; the other
        // two are published by the same call.
        QCOMPARE(publish::run(options), std::vector<std::string>{"a"});
        const Json a = json::readFile(tree + "/Code/addon/a/addon.json");
        QCOMPARE(a["version"], Json("1.2"));
        // The record, its address and the ZIP have to stay together: a new address or ZIP beside
        // the old version would no longer match.
        QCOMPARE(a["file"], Json("http://127.0.0.1:1/Code/addon/a/a.zip"));
        QFile zip(tree + "/Code/addon/a/a.zip");
        QVERIFY(zip.open(QIODevice::ReadOnly));
        QCOMPARE(zip.readAll(), QByteArray("author's zip"));
        QCOMPARE(json::readFile(tree + "/Code/addon/b/addon.json")["version"], Json("1.0.1"));
        const Json catalogue = json::readFile(tree + "/Code/addon/addon.json");
        // The catalogue may mix bases: the kept entry still points to port 1, the added one to
        // port 2.
        QCOMPARE(catalogue["a"], Json("http://127.0.0.1:1/Code/addon/a/addon.json"));
        QCOMPARE(catalogue["c"], Json("http://127.0.0.1:2/Code/addon/c/addon.json"));
    }

    void newerVersion_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("newer");
        // Parts are compared as numbers, 10 against 9. As text, "1.10" would sort before "1.9".
        QTest::newRow("larger part") << "1.10"
                                     << "1.9" << true;
        QTest::newRow("smaller part") << "1.9"
                                      << "1.10" << false;
        QTest::newRow("equal") << "1.0"
                               << "1.0" << false;
        // A missing part counts as zero, so 1.0.0 equals 1.0 and is not newer, while 1.0.1 in the
        // next row is.
        QTest::newRow("more parts, zero") << "1.0.0"
                                          << "1.0" << false;
        QTest::newRow("more parts") << "1.0.1"
                                    << "1.0" << true;
        // One part that is not a number makes the answer false, although the leading 2 is larger
        // than 1.
        QTest::newRow("not numeric") << "2.x"
                                     << "1.0" << false;
        QTest::newRow("empty") << ""
                               << "1.0" << false;
    }

    void newerVersion() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, newer);
        // The order of the arguments matters: the result is true when the first version is newer
        // than the second.
        QCOMPARE(publish::newerVersion(a.toStdString(), b.toStdString()), newer);
    }

    // index.json: written when asked or absent, never silently rolled back.
    void programIndexOnlyWhenAskedOrAbsent() {
        QTemporaryDir work;
        const QString tree = work.path() + "/tree";
        const QString index = tree + "/Code/program/index.json";
        const QString package = makePackage(work.path(), release("a", "1.0"));
        publishTo(tree, {package});
        QCOMPARE(json::readFile(index), Json({{"version", "5.1.0"}}));
        publishTo(tree, {package}, "http://127.0.0.1:1", "6.0.0");
        QCOMPARE(json::readFile(index), Json({{"version", "6.0.0"}}));
        // Without a requested version the fallback 5.1.0 is not applied over the 6.0.0 of the run
        // before.
        publishTo(tree, {package});
        QCOMPARE(json::readFile(index), Json({{"version", "6.0.0"}}));
    }

    void badPackagesWriteNothing_data() {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<bool>("withZip");
        // The ids become folder names below Code/addon, so a slash or ".." would lead to another
        // place.
        QTest::newRow("id with a slash") << QByteArray("{\"id\": \"../x\", \"name\": \"n\"}") << true;
        QTest::newRow("id dot dot") << QByteArray("{\"id\": \"..\", \"name\": \"n\"}") << true;
        QTest::newRow("no name") << QByteArray("{\"id\": \"x\"}") << true;
        QTest::newRow("not an object") << QByteArray("[\"x\"]") << true;
        // The record is valid here; only the ZIP is missing.
        QTest::newRow("no package") << QByteArray("{\"id\": \"x\", \"name\": \"n\"}") << false;
    }
    void badPackagesWriteNothing() {
        QFETCH(QByteArray, record);
        QFETCH(bool, withZip);
        QTemporaryDir work;
        const QString good = makePackage(work.path(), release("good", "1.0"));
        // Written by hand rather than with makePackage, which takes a parsed record with an id and
        // adds a ZIP without being asked.
        const QString bad = work.path() + "/bad";
        QDir().mkpath(bad);
        QFile recordFile(bad + "/addon.json");
        QVERIFY(recordFile.open(QIODevice::WriteOnly));
        recordFile.write(record);
        recordFile.close();
        if (withZip) {
            // Opening for writing creates an empty file. That is enough, because these rows have
            // to fail on their record.
            QFile zip(bad + "/x.zip");
            QVERIFY(zip.open(QIODevice::WriteOnly));
        }
        const QString tree = work.path() + "/tree";
        // The good package comes first on purpose. As the tree must not exist afterwards, the
        // whole list has to be checked before the first write.
        QVERIFY_EXCEPTION_THROWN(publishTo(tree, {good, bad}), std::runtime_error);
        QVERIFY(!QFileInfo::exists(tree));
        QVERIFY(!QFileInfo::exists(work.path() + "/x"));
    }

    // A relative icon is taken out of the package and served beside it; the
    // record names it by its address.
    void relativeIconIsServedBesideThePackage_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("servedName"); // empty: the icon stays as it is
        QTest::newRow("beside the module") << "plain"
                                           << "icon.svg" << QByteArray("icon.svg") << "icon.svg";
        // "./img\icon.svg" is read as img/icon.svg inside the ZIP: the dot is dropped and the
        // backslash taken as a separator. Only the last part, icon.svg, becomes the served name.
        QTest::newRow("in a folder, dot and backslash")
            << "nested"
            << "./img\\icon.svg" << QByteArray("img/icon.svg") << "icon.svg";
        // The folder already has the record under this name, so the icon gets the prefix "icon-"
        // instead of overwriting it.
        QTest::newRow("a name the folder uses")
            << "clash"
            << "addon.json" << QByteArray("addon.json") << "icon-addon.json";
        // The package is served as pk.zip. PK.zip differs only in case and would be the same file
        // on a file system that ignores case, so it is renamed as well.
        QTest::newRow("the package's name") << "pk"
                                            << "img/PK.zip" << QByteArray("img/PK.zip") << "icon-PK.zip";
        // The folder and the file keep their plain names on disk; only the address is encoded.
        QTest::newRow("names that need encoding") << "my tool#1"
                                                  << "图 标.svg" << QByteArray("图 标.svg") << "图 标.svg";
        QTest::newRow("an address stays")
            << "remote"
            << "http://elsewhere.example/i.svg" << QByteArray("i.svg") << QString();
    }
    void relativeIconIsServedBesideThePackage() {
        QFETCH(QString, id);
        QFETCH(QString, icon);
        QFETCH(QByteArray, entry);
        QFETCH(QString, servedName);
        QTemporaryDir work;
        const QString tree = work.path() + "/tree";
        QDir().mkpath(tree);
        FileServer server(tree);
        QVERIFY(!server.base().isEmpty());
        const QByteArray picture = svgPicture("#10a010");
        const QByteArray zip = zipOf({{"module.so", "module"}, {entry, picture}});
        QVERIFY(!zip.isEmpty());
        Json record = release(id.toStdString(), "1.0");
        record["icon"] = icon.toStdString();
        QProcess tool;
        tool.start(qEnvironmentVariable("MOLVI_BIN_DIR") + "/molviPublish",
                   {"--base", server.base(), "--out", tree, makePackage(work.path(), record, zip)});
        QVERIFY(tool.waitForFinished(30000));
        QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());

        const auto catalogue = f.getUrl(server.base() + "Code/addon/addon.json");
        QVERIFY(catalogue && catalogue->statusCode == 200);
        const auto published =
            f.getUrl(QString::fromStdString(catalogue->json()[id.toStdString()].get<std::string>()));
        QVERIFY(published && published->statusCode == 200);
        const Json info = published->json();
        // The plain id, since this is a path on disk; the address below uses the encoded form.
        const QString folder = tree + "/Code/addon/" + id;
        if (servedName.isEmpty()) {
            QCOMPARE(info["icon"], Json(icon.toStdString()));
            // Just the record and the package: the i.svg inside the ZIP was not taken out. The
            // order fits because QDir sorts by name unless told otherwise.
            QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList({"addon.json", id + ".zip"}));
            return;
        }
        // The id and the file name are encoded separately, as the slash between them must stay.
        // "my tool#1" becomes "my%20tool%231".
        const std::string address = server.base().toStdString() + "Code/addon/" +
                                    publish::encodeSegment(id.toStdString()) + "/" +
                                    publish::encodeSegment(servedName.toStdString());
        QCOMPARE(info["icon"], Json(address));
        const auto served = f.getUrl(QString::fromStdString(address));
        QVERIFY(served && served->statusCode == 200);
        QCOMPARE(served->body, picture);
        // The package itself is served unchanged, its icon path still relative inside.
        const auto package = f.getUrl(QString::fromStdString(info["file"].get<std::string>()));
        QVERIFY(package && package->statusCode == 200);
        // Compared with the bytes that went in, so taking out the icon must not repack the ZIP.
        QCOMPARE(package->body, zip);
    }

    // An icon path that could lead out of the folder, or names no plain file
    // of at most 1 MiB in the package: the tool says so and writes nothing.
    void badIconsWriteNothing_data() {
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QByteArray>("zip");
        QTest::addColumn<QString>("message");
        // The archive does contain icon.svg, so the rows with an unsafe path cannot fail merely
        // because there is no such entry.
        const QByteArray zip = zipOf({{"module.so", "module"}, {"icon.svg", svgPicture("red")}});
        const QString unsafe = "is not a path inside the add-on's folder";
        QTest::newRow("absolute") << "/etc/passwd" << zip << unsafe;
        QTest::newRow("parent") << "../icon.svg" << zip << unsafe;
        // The first ".." cancels "img", the second leads out of the folder. Looking only at the
        // start of the path would miss it.
        QTest::newRow("parent further in") << "img/../../icon.svg" << zip << unsafe;
        QTest::newRow("backslash parent") << "img\\..\\..\\icon.svg" << zip << unsafe;
        QTest::newRow("backslash root") << "\\icon.svg" << zip << unsafe;
        QTest::newRow("drive") << "C:icon.svg" << zip << unsafe;
        QTest::newRow("network share") << "\\\\host\\share\\icon.svg" << zip << unsafe;
        QTest::newRow("another scheme") << "file:///etc/passwd" << zip << unsafe;
        QTest::newRow("only dots") << "./." << zip << unsafe;
        QTest::newRow("missing") << "other.svg" << zip << "\"other.svg\" is not in the package";
        // "img/" is a folder entry and img/x.svg lies within it, but no file has the bare name
        // "img".
        QTest::newRow("a folder") << "img" << zipOf({{"img/", {}}, {"img/x.svg", svgPicture("red")}})
                                  << "\"img\" is not in the package";
        // The mode is octal: 0120000 marks a symbolic link and 0777 gives its permissions. The
        // content of such an entry is the target of the link.
        QTest::newRow("a link") << "icon.svg" << zipOf({{"icon.svg", "/etc/passwd", 0120777}})
                                << "\"icon.svg\" is not a plain file";
        // One byte over the limit: 1024 * 1024 is 1048576, and the entry has 1048577.
        QTest::newRow("too large") << "icon.svg" << zipOf({{"icon.svg", QByteArray(1024 * 1024 + 1, 'x')}})
                                   << "more than the 1 MiB an icon may have";
        QTest::newRow("not a ZIP") << "icon.svg" << QByteArray("zip") << "cannot be read as a ZIP";
    }
    void badIconsWriteNothing() {
        QFETCH(QString, icon);
        QFETCH(QByteArray, zip);
        QFETCH(QString, message);
        QTemporaryDir work;
        Json good = release("good", "1.0");
        good["icon"] = "icon.svg";
        Json bad = release("bad", "1.0");
        bad["icon"] = icon.toStdString();
        const QString tree = work.path() + "/tree";
        QProcess tool;
        tool.start(qEnvironmentVariable("MOLVI_BIN_DIR") + "/molviPublish",
                   {"--base", "http://127.0.0.1:1/", "--out", tree,
                    makePackage(work.path(), good, zipOf({{"icon.svg", svgPicture("red")}})),
                    makePackage(work.path(), bad, zip)});
        QVERIFY(tool.waitForFinished(30000));
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tool.exitCode(), 1);
        const QString error = QString::fromUtf8(tool.readAllStandardError()).trimmed();
        // The error is one line with the tool's name in front. trimmed() has removed the final
        // line end, so a newline that is left means more output than that.
        QVERIFY2(error.startsWith("molviPublish: ") && !error.contains('\n') && error.contains(message),
                 qPrintable(error));
        QVERIFY(!QFileInfo::exists(tree));
    }

    void refusesABaseThatIsNotHttp() {
        QTemporaryDir work;
        QVERIFY_EXCEPTION_THROWN(
            publishTo(work.path() + "/tree", {makePackage(work.path(), release("a", "1"))}, "file:///etc/"),
            std::runtime_error);
    }

    void fileServerRefusesAPortThatIsNotANumber_data() {
        QTest::addColumn<QString>("port");
        QTest::newRow("letters") << "abc";
        // More than a 32-bit integer can hold, while 70000 below fits one and is refused only by
        // the range of a port.
        QTest::newRow("too large") << "99999999999";
        QTest::newRow("trailing letter") << "8000x";
        QTest::newRow("above 65535") << "70000";
        QTest::newRow("negative") << "-1";
        // Many number parsers accept a leading sign or blank, so "+80" and " 80" check that
        // nothing but digits is taken.
        QTest::newRow("sign") << "+80";
        QTest::newRow("blank before") << " 80";
        QTest::newRow("empty") << "";
    }

    void fileServerRefusesAPortThatIsNotANumber() {
        QFETCH(QString, port);
        QTemporaryDir work;
        QProcess server;
        server.start(qEnvironmentVariable("MOLVI_BIN_DIR") + "/molviFileServer",
                     {"--root", work.path(), "--port", port});
        // A server that accepted the port would go on running and fail here after the minute.
        QVERIFY(server.waitForFinished(60000));
        QCOMPARE(server.exitStatus(), QProcess::NormalExit); // a usage line, not an abort
        QCOMPARE(server.exitCode(), 2);
        QVERIFY(server.readAllStandardError().startsWith("usage: molviFileServer"));
    }

    void fileServerServesTheTreeOnLoopback() {
        QTemporaryDir work;
        const QString tree = work.path() + "/tree";
        QDir().mkpath(tree);
        FileServer server(tree);
        const QString base = server.base();
        QVERIFY(!base.isEmpty());
        // The digits equal their offsets, so a range can be read off the body: bytes=2-4 includes
        // both ends and gives "234".
        publishTo(tree, {makePackage(work.path(), release("a", "1.0"), "0123456789")}, base.toStdString());

        const auto catalogue = f.getUrl(base + "Code/addon/addon.json");
        QVERIFY(catalogue);
        QCOMPARE(catalogue->statusCode, 200);
        const QString recordUrl = QString::fromStdString(catalogue->json()["a"].get<std::string>());
        const auto record = f.getUrl(recordUrl);
        QVERIFY(record && record->statusCode == 200);
        const auto package = f.getUrl(QString::fromStdString(record->json()["file"].get<std::string>()),
                                      HeaderMap{{"Range", "bytes=2-4"}});
        QVERIFY(package);
        // 206 is the status for partial content; a server that ignored the header would answer 200
        // with all ten digits.
        QCOMPARE(package->statusCode, 206);
        QCOMPARE(package->body, QByteArray("234"));
        // A real file one level above the served root, so a server that let ".." climb would have
        // something to send.
        QFile secret(work.path() + "/secret");
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("secret");
        secret.close();
        const auto outside = f.getUrl(base + "../secret");
        // A refusal still has to be an HTTP answer, not a dropped connection.
        QVERIFY(outside);
        QCOMPARE(outside->statusCode, 404);
    }
};

// Creates a QCoreApplication and no GUI, so these tests need no display.
QTEST_GUILESS_MAIN(PublishTest)
#include "test_publish.moc"

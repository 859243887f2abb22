// The publishing tool's file-server tree, served by the local file server.
#include "fixtures/log_capture.h"
#include "molviToolLib/json.h"
#include "molviToolLib/molviToolLib.h"
#include "program/program.h"
#include "publish.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace molvi;

namespace {

// A package folder with a record and a stand-in ZIP.
QString makePackage(const QString &root, const Json &record, const QByteArray &zip = "zip") {
    const QString id = json::text(record, "id");
    const QString folder = root + "/pkg-" + QString::number(qHash(QString::fromStdString(record.dump())));
    QDir().mkpath(folder);
    json::writeFile(folder + "/addon.json", record, json::kPlatformLineEnd);
    QFile zipFile(folder + "/" + id + ".zip");
    if (zipFile.open(QIODevice::WriteOnly))
        zipFile.write(zip);
    return folder;
}

Json release(const std::string &id, const std::string &version) {
    return {{"id", id},
            {"name", "名字" + id},
            {"version", version},
            {"history", {{version, {{"time", "t" + version}, {"log", "l" + version}}}}}};
}

void publishTo(const QString &tree, const QStringList &packages,
               const std::string &base = "http://127.0.0.1:1",
               const std::optional<std::string> &programVersion = std::nullopt) {
    publish::Options options;
    options.base = base;
    options.tree = tree.toStdString();
    options.programVersion = programVersion;
    options.fallbackVersion = "5.1.0";
    for (const QString &package : packages)
        options.packages.emplace_back(package.toStdString());
    publish::run(options);
}

// A file server on a free port for `tree`, ended with the test.
class FileServer {
public:
    explicit FileServer(const QString &tree) {
        const QString portFile = m_work.path() + "/port";
        m_process.start(qEnvironmentVariable("MOLVI_BIN_DIR") + "/molviFileServer",
                        {"--root", tree, "--port-file", portFile, "--parent",
                         QString::number(QCoreApplication::applicationPid())});
        QElapsedTimer timer;
        timer.start();
        // A generous deadline for the start on a busy machine; it ends with the port.
        while (QFileInfo(portFile).size() == 0 && m_process.state() != QProcess::NotRunning &&
               timer.elapsed() < 60000)
            m_process.waitForReadyRead(100);
        QFile port(portFile);
        if (port.open(QIODevice::ReadOnly))
            m_base = "http://127.0.0.1:" + QString::fromLatin1(port.readAll()) + "/";
    }
    ~FileServer() {
        m_process.terminate();
        m_process.waitForFinished(10000);
    }
    // Empty when the server did not start.
    QString base() const { return m_base; }

private:
    QTemporaryDir m_work;
    QProcess m_process;
    QString m_base;
};

} // namespace

class PublishTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void treeWithCatalogueRecordsAndHistory() {
        QTemporaryDir work;
        const QString tree = work.path() + "/tree";
        publishTo(tree, {makePackage(work.path(), release("a", "1.0")),
                         makePackage(work.path(), release("b", "1.0"))});
        publishTo(tree, {makePackage(work.path(), release("a", "1.1"), "new zip")});

        const Json catalogue = json::readFile(tree + "/Code/addon/addon.json");
        const Json expected = {{"a", "http://127.0.0.1:1/Code/addon/a/addon.json"},
                               {"b", "http://127.0.0.1:1/Code/addon/b/addon.json"}};
        QCOMPARE(catalogue, expected);
        const Json a = json::readFile(tree + "/Code/addon/a/addon.json");
        QCOMPARE(a["version"], Json("1.1"));
        QCOMPARE(a["file"], Json("http://127.0.0.1:1/Code/addon/a/a.zip"));
        QCOMPARE(a["history"].size(), 2u); // the earlier release stays in the history
        QCOMPARE(a["history"]["1.0"]["log"], Json("l1.0"));
        QFile zip(tree + "/Code/addon/a/a.zip");
        QVERIFY(zip.open(QIODevice::ReadOnly));
        QCOMPARE(zip.readAll(), QByteArray("new zip"));
        QCOMPARE(json::readFile(tree + "/Code/program/index.json"), Json({{"version", "5.1.0"}}));
    }

    // Ids that are valid folder names but mean something else in an address.
    void idsThatNeedEncodingCanBeFetched() {
        QTemporaryDir work;
        const QString tree = work.path() + "/tree";
        QDir().mkpath(tree);
        FileServer server(tree);
        QVERIFY(!server.base().isEmpty());
        const std::vector<std::string> ids{"with blank", "sharp#1", "100%", "what?", "a;b", "中文", "%41"};
        QStringList packages;
        for (const std::string &id : ids)
            packages << makePackage(work.path(), release(id, "1.0"),
                                    QByteArray::fromStdString("zip of " + id));
        publishTo(tree, packages, server.base().toStdString());

        const auto catalogue = f.getUrl(server.base() + "Code/addon/addon.json");
        QVERIFY(catalogue && catalogue->statusCode == 200);
        const Json addresses = catalogue->json();
        for (const std::string &id : ids) {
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
        QTemporaryDir work;
        const QString tree = work.path() + "/tree";
        QDir().mkpath(tree);
        FileServer server(tree);
        QVERIFY(!server.base().isEmpty());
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
        const QByteArray bytes = package.readAll();
        package.close();
        QCOMPARE((*record)["sha256"],
                 Json(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString()));
        QCOMPARE((*record)["size"], Json(bytes.size()));
        // The SDK's version by default; a record's own lower bound stays.
        QCOMPARE((*record)["minHostVersion"], Json(program.VERSION.toStdString()));
        QCOMPARE(program.getAddonInfoFromUrl(address("ranged")).value()["minHostVersion"], Json("4.2"));

        const QString folder = program.ADDON_PATH + "/hello";
        QVERIFY(program.downloadAddonFromInfo(*record));
        QVERIFY(QFile::exists(folder + "/hello.so"));
        const QByteArray installedRecord = [&] {
            QFile file(folder + "/addon.json");
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();

        // The server now sends other bytes of the same length: refused before
        // extraction, the installed copy as it was.
        QByteArray changed = bytes;
        changed[changed.size() / 2] = char(changed[changed.size() / 2] ^ 0x55);
        QVERIFY(package.open(QIODevice::WriteOnly | QIODevice::Truncate));
        package.write(changed);
        package.close();
        molvi::test::LogCapture log;
        QVERIFY(!program.downloadAddonFromInfo(*record));
        const QStringList errors = log.lines("ERROR");
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(QString::fromStdString((*record)["sha256"].get<std::string>())),
                 qPrintable(errors.first()));
        QFile after(folder + "/addon.json");
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), installedRecord);
        QVERIFY(QFile::exists(folder + "/hello.so"));
        QVERIFY(!QFile::exists(folder + "/hello.zip"));
#endif
    }

    void encodeSegment_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("unreserved stay") << "aZ09-._~"
                                         << "aZ09-._~";
        QTest::newRow("reserved") << "a b#?%/;"
                                  << "a%20b%23%3F%25%2F%3B";
        QTest::newRow("UTF-8 bytes") << "中"
                                     << "%E4%B8%AD";
    }
    void encodeSegment() {
        QFETCH(QString, text);
        QFETCH(QString, encoded);
        QCOMPARE(QString::fromStdString(publish::encodeSegment(text.toStdString())), encoded);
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
        publishTo(tree, {package});
        QCOMPARE(json::readFile(index), Json({{"version", "6.0.0"}}));
    }

    void badPackagesWriteNothing_data() {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<bool>("withZip");
        QTest::newRow("id with a slash") << QByteArray("{\"id\": \"../x\", \"name\": \"n\"}") << true;
        QTest::newRow("id dot dot") << QByteArray("{\"id\": \"..\", \"name\": \"n\"}") << true;
        QTest::newRow("no name") << QByteArray("{\"id\": \"x\"}") << true;
        QTest::newRow("not an object") << QByteArray("[\"x\"]") << true;
        QTest::newRow("no package") << QByteArray("{\"id\": \"x\", \"name\": \"n\"}") << false;
    }
    void badPackagesWriteNothing() {
        QFETCH(QByteArray, record);
        QFETCH(bool, withZip);
        QTemporaryDir work;
        const QString good = makePackage(work.path(), release("good", "1.0"));
        const QString bad = work.path() + "/bad";
        QDir().mkpath(bad);
        QFile recordFile(bad + "/addon.json");
        QVERIFY(recordFile.open(QIODevice::WriteOnly));
        recordFile.write(record);
        recordFile.close();
        if (withZip) {
            QFile zip(bad + "/x.zip");
            QVERIFY(zip.open(QIODevice::WriteOnly));
        }
        const QString tree = work.path() + "/tree";
        QVERIFY_EXCEPTION_THROWN(publishTo(tree, {good, bad}), std::runtime_error);
        QVERIFY(!QFileInfo::exists(tree));
        QVERIFY(!QFileInfo::exists(work.path() + "/x"));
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
        QTest::newRow("too large") << "99999999999";
        QTest::newRow("trailing letter") << "8000x";
        QTest::newRow("above 65535") << "70000";
        QTest::newRow("negative") << "-1";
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
        QCOMPARE(package->statusCode, 206);
        QCOMPARE(package->body, QByteArray("234"));
        QFile secret(work.path() + "/secret");
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("secret");
        secret.close();
        const auto outside = f.getUrl(base + "../secret");
        QVERIFY(outside);
        QCOMPARE(outside->statusCode, 404);
    }
};

QTEST_GUILESS_MAIN(PublishTest)
#include "test_publish.moc"

// The publishing tool's file-server tree, served by the local file server.
#include "molviToolLib/json.h"
#include "molviToolLib/molviToolLib.h"
#include "publish.h"

#include <QCoreApplication>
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
               const std::string &base = "http://127.0.0.1:1") {
    publish::Options options;
    options.base = base;
    options.tree = tree.toStdString();
    options.programVersion = "5.1.0";
    for (const QString &package : packages)
        options.packages.emplace_back(package.toStdString());
    publish::run(options);
}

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
    }

    void fileServerRefusesAPortThatIsNotANumber() {
        QFETCH(QString, port);
        QTemporaryDir work;
        QProcess server;
        server.start(qEnvironmentVariable("MOLVI_BIN_DIR") + "/molviFileServer",
                     {"--root", work.path(), "--port", port});
        QVERIFY(server.waitForFinished(10000));
        QCOMPARE(server.exitStatus(), QProcess::NormalExit); // a usage line, not an abort
        QCOMPARE(server.exitCode(), 2);
        QVERIFY(server.readAllStandardError().startsWith("usage: molviFileServer"));
    }

    void fileServerServesTheTreeOnLoopback() {
        QTemporaryDir work;
        const QString tree = work.path() + "/tree";
        const QString portFile = work.path() + "/port";
        QDir().mkpath(tree);
        QProcess server;
        server.start(qEnvironmentVariable("MOLVI_BIN_DIR") + "/molviFileServer",
                     {"--root", tree, "--port-file", portFile, "--parent",
                      QString::number(QCoreApplication::applicationPid())});
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(portFile).size() > 0, 10000);
        QFile port(portFile);
        QVERIFY(port.open(QIODevice::ReadOnly));
        const QString base = "http://127.0.0.1:" + QString::fromLatin1(port.readAll()) + "/";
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
        const auto outside = f.getUrl(base + "../" + QFileInfo(portFile).fileName());
        QVERIFY(outside);
        QCOMPARE(outside->statusCode, 404);

        server.terminate();
        QVERIFY(server.waitForFinished(10000));
    }
};

QTEST_GUILESS_MAIN(PublishTest)
#include "test_publish.moc"

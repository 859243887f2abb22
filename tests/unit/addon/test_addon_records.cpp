// Add-on records and catalogue against the real test server on 127.0.0.1,
// real ZIP packages and the add-on folder in the test's HOME.

#include "fixtures/log_capture.h"
#include "fixtures/test_server.h"

#include "addon/module.h"
#include "molviToolLib/json.h"
#include "molviToolLib/log.h"
#include "program/addon_id.h"
#include "program/program.h"
#include "support/files.h"
#include "support/zip.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include <atomic>
#include <memory>

using namespace molvi;
using molvi::test::TestServer;

using molvi::test::home;
using molvi::test::makeZip;
using molvi::test::readBytes;
using molvi::test::writeBytes;

namespace {

// Environment variable through which killedUpdateKeepsTheEarlierVersion hands a serialised record
// to a second run of this executable. An unset or empty value means an ordinary test run.
constexpr char kInstallChild[] = "MOLVI_TEST_INSTALL_CHILD";

// Every file below HOME, as paths relative to it.
QSet<QString> filesBelowHome() {
    // Hidden and system files are listed too, so a leftover dotfile shows up when two snapshots
    // are subtracted. Folders are not in the set; tests that need a folder to be gone ask
    // QFileInfo::exists as well.
    QSet<QString> files;
    QDirIterator it(home(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.insert(QDir(home()).relativeFilePath(it.next()));
    }
    return files;
}

// The one entry of a single-entry archive made by makeZip claims `size`
// uncompressed bytes in both its headers (32-bit fields), whatever it holds.
void claimSize(const QString &path, quint32 size) {
    // The file is patched in place and keeps its length. A failing QVERIFY returns from this
    // helper and marks the running test as failed, but the caller goes on with its next statement.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // Writes four bytes, lowest first, as ZIP headers store numbers: 100 becomes 64 00 00 00 in
    // hex.
    auto put = [&bytes](int at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((value >> (8 * i)) & 0xFF);
    };
    QVERIFY(bytes.startsWith(QByteArray("PK\x03\x04", 4)));
    // Offset 22 follows the signature (4), five 16-bit fields (10), the CRC (4) and the compressed
    // size (4).
    put(22, size); // local header
    // The central directory comes after the entry's data, so its signature cannot be at 0. Its
    // header has one 16-bit field more than the local one, which moves the uncompressed size to
    // offset 24. Both copies have to change, or the two headers would contradict each other.
    const int central = bytes.indexOf(QByteArray("PK\x01\x02", 4));
    QVERIFY(central > 0);
    put(central + 24, size);
    // readAll left the position at the end, and writing there would append a second archive. Since
    // the length is unchanged, writing from 0 covers the old bytes completely and no truncation is
    // needed.
    file.seek(0);
    file.write(bytes);
}

// An archive of one stored entry holding one byte whose headers claim
// `claimed` uncompressed bytes through the 64-bit size fields.
void writeZip64Claim(const QString &path, const QByteArray &name, quint64 claimed) {
    // Written by hand, as the sizes claimed here have no data behind them. QDataStream puts out
    // each integer without padding, so the chain of values below is the exact header layout;
    // writeRawData adds the name without the length prefix that streaming a QByteArray would
    // bring.
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    stream.setByteOrder(QDataStream::LittleEndian);
    // The Zip64 extra field: id 1, 16 bytes of payload, then the uncompressed and the compressed
    // size. With its own 4-byte head it takes 20 bytes, the extra length both headers state.
    auto extra = [&] { stream << quint16(0x0001) << quint16(16) << quint64(claimed) << quint64(1); };
    // 0xFFFFFFFF in the two 32-bit size fields sends a reader to the extra field for the real
    // values. 45 stands for ZIP version 4.5, the one that brought Zip64.
    stream << quint32(0x04034b50) << quint16(45) << quint16(0) << quint16(0) << quint16(0) << quint16(0x21)
           << quint32(0) << quint32(0xFFFFFFFF) << quint32(0xFFFFFFFF) << quint16(name.size()) << quint16(20);
    stream.writeRawData(name.constData(), name.size());
    extra();
    stream.writeRawData("x", 1);
    // Taken before the central directory is written, because the end record needs its offset. For
    // the name "demo.so" that is 30 + 7 + 20 + 1 = 58.
    const quint32 centralAt = quint32(out.size());
    stream << quint32(0x02014b50) << quint16(45) << quint16(45) << quint16(0) << quint16(0) << quint16(0)
           << quint16(0x21) << quint32(0) << quint32(0xFFFFFFFF) << quint32(0xFFFFFFFF)
           << quint16(name.size()) << quint16(20) << quint16(0) << quint16(0) << quint16(0) << quint32(0)
           << quint32(0);
    stream.writeRawData(name.constData(), name.size());
    extra();
    // Has to be computed before the end record is streamed, or that record would count as part of
    // the directory. For "demo.so" it is 46 + 7 + 20 = 73 bytes.
    const quint32 centralSize = quint32(out.size()) - centralAt;
    // Directory offset and size are small, so the ordinary end record is enough; the 64-bit fields
    // are needed for the entry's sizes alone.
    stream << quint32(0x06054b50) << quint16(0) << quint16(0) << quint16(1) << quint16(1) << centralSize
           << centralAt << quint16(0);
    writeBytes(path, out);
}

// Bytes of every file below `folder`, by path relative to it.
QMap<QString, QByteArray> treeOf(const QString &folder) {
    // Paths and contents together make two snapshots comparable with one QCOMPARE: a changed,
    // added or missing file makes them differ. Empty folders do not appear in the map.
    QMap<QString, QByteArray> tree;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        tree.insert(QDir(folder).relativeFilePath(path), readBytes(path));
    }
    return tree;
}

// The common starting record: version 1.0.0, with a name that the log checks below repeat word for
// word. Chinese text and a backslash make it pass through JSON escaping on its way to disk and
// back. It has no "size" or "sha256"; tests that need them add them.
Json record(const QString &id, const QString &file = QString()) {
    Json r = Json::object();
    r["id"] = id.toStdString();
    r["name"] = "示例插件";
    r["version"] = "1.0.0";
    r["author"] = "molvi";
    r["description"] = "说明\\路径";
    r["history"] = Json::parse("{\"1.0.0\": {\"time\": \"2024-01-01\", \"log\": \"首个版本\"}}");
    r["icon"] = "icon.png";
    // Without a file argument the key is absent, not empty. Such a record describes an add-on but
    // gives nothing to download, which idRule and recordWithoutFileWritesNothing depend on.
    if (!file.isEmpty()) {
        r["file"] = file.toStdString();
    }
    return r;
}

} // namespace

// Tests share one local server and the global program object. A test puts a file below the served
// folder, passes its URL to the program, then checks the return value, the log lines and the files
// on disk. Those that change a setting of program put the earlier value back, since the next test
// uses the same object.
class TestAddonRecords : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServer> m_server;
    // The folder the server delivers from. It lies below HOME, so served packages are part of
    // filesBelowHome(); a test therefore writes its packages before it takes the "before"
    // snapshot.
    QString m_root;

    // The same relative path names the file and the URL, and an earlier file there is replaced.
    // Query strings such as "?status=500" are for the URL alone and must not be passed in here.
    QString serve(const QString &relative, const QByteArray &bytes) {
        writeBytes(m_root + QLatin1Char('/') + relative, bytes);
        return m_server->url(relative);
    }
    QString serveRecord(const QString &relative, const Json &r) {
        return serve(relative, QByteArray::fromStdString(r.dump(2)));
    }
    // Reads ADDON_PATH at each call, so the result follows a later program.build, as in
    // updateAcrossFileSystems.
    QString addonFolder(const QString &id) const { return program.ADDON_PATH + QLatin1Char('/') + id; }
    // Removes the add-on folder itself and not just its contents. The staging folder lies beside
    // it and is not touched, so tests that leave something there remove it themselves.
    void clearAddons() { QDir(program.ADDON_PATH).removeRecursively(); }

private Q_SLOTS:
    void initTestCase() {
        m_root = home() + QStringLiteral("/server");
        QDir().mkpath(m_root);
        // The server has to exist before its address can be put into the environment, and both are
        // done before program.build sets up the program object.
        m_server = std::make_unique<TestServer>(m_root);
        qputenv("MOLVI_SERVER_URL", m_server->url().toUtf8());
        QDir().mkpath(home() + QStringLiteral("/install"));
        program.build({home() + QStringLiteral("/install/molviProgram")});
        // cleanup() deletes ADDON_PATH recursively. If the path were outside the test's HOME, a
        // user's real add-ons would be deleted; a failure here keeps QtTest from running the test
        // functions.
        QVERIFY(program.ADDON_PATH.startsWith(home()));
        test::LogCapture(); // the log file, before the first line is logged
    }
    // QtTest calls this after each data row, also after a failed one, so an install in one row
    // never starts on top of files from the row before.
    void cleanup() { clearAddons(); }

    // The expected rule: a name must be able to serve as one folder name on every system. Dots are
    // refused where they form the whole name or end it, while "a.b..c" may stay.
    void idRule_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << QStringLiteral("demo") << true;
        QTest::newRow("dots inside") << QStringLiteral("a.b..c") << true;
        QTest::newRow("chinese") << QStringLiteral("插件") << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("dot") << QStringLiteral(".") << false;
        QTest::newRow("two dots") << QStringLiteral("..") << false;
        QTest::newRow("slash") << QStringLiteral("a/b") << false;
        QTest::newRow("backslash") << QStringLiteral("a\\b") << false;
        QTest::newRow("drive") << QStringLiteral("C:") << false;
        // The string has length 3 with the null character in the middle; code that treated it as a
        // C string would see just "a".
        QTest::newRow("nul") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << false;
        // Names Windows cannot hold are refused on every system alike.
        QTest::newRow("device") << QStringLiteral("CON") << false;
        QTest::newRow("device, lower case") << QStringLiteral("nul") << false;
        QTest::newRow("device with extension") << QStringLiteral("com1.zip") << false;
        // Device names count by the part before the dot, with blanks at its end dropped: "LPT9 .x"
        // comes down to LPT9, "com1.zip" to com1.
        QTest::newRow("device, blank before dot") << QStringLiteral("LPT9 .x") << false;
        // U+00B9 is the superscript one. Windows takes it for a digit in device names, so this is
        // COM1 in another spelling, whereas "COM0" below names no device.
        QTest::newRow("device, superscript digit") << QStringLiteral("COM") + QChar(0x00B9) << false;
        QTest::newRow("device name inside") << QStringLiteral("CONSOLE") << true;
        QTest::newRow("no device number") << QStringLiteral("COM0") << true;
        QTest::newRow("trailing dot") << QStringLiteral("demo.") << false;
        QTest::newRow("trailing blank") << QStringLiteral("demo ") << false;
        QTest::newRow("leading blank") << QStringLiteral(" demo") << true;
        // Direction controls are invisible and can change the order in which the rest of a name is
        // shown. The three rows cover an override, an isolate and a mark, at the start and inside
        // the name.
        QTest::newRow("right-to-left override")
            << QStringLiteral("gpj") + QChar(0x202E) + QStringLiteral("exe") << false;
        QTest::newRow("isolate") << QChar(0x2067) + QStringLiteral("demo") << false;
        QTest::newRow("left-to-right mark")
            << QStringLiteral("de") + QChar(0x200E) + QStringLiteral("mo") << false;
        QTest::newRow("control character") << QStringLiteral("a\tb") << false;
        QTest::newRow("question mark") << QStringLiteral("a?b") << false;
        QTest::newRow("pipe") << QStringLiteral("a|b") << false;
    }
    // Takes one id through the rule itself and then through the three places that have to apply
    // it: fetching a record, installing it and listing what is installed.
    void idRule() {
        QFETCH(QString, id);
        QFETCH(bool, valid);
        QCOMPARE(isValidAddonId(id), valid);

        // The fetch refuses it...
        const QString url = serveRecord(QStringLiteral("records/rule.json"), record(id));
        test::LogCapture tail;
        const auto fetched = program.getAddonInfoFromUrl(url);
        QCOMPARE(fetched.has_value(), valid);

        // ...the install writes nothing for it...
        const QSet<QString> before = filesBelowHome();
        tail.mark();
        // The record has no "file", so the install fails for valid ids as well. That is why the
        // log and the disk are examined for invalid ids alone.
        QVERIFY(!program.downloadAddonFromInfo(record(id)));
        if (!valid) {
            QCOMPARE(
                tail.messages(QStringLiteral("插件示例插件在下载与解压过程中发生错误，报错信息：")).size(),
                1);
            // The subtraction leaves files that are new since the snapshot. The log file is taken
            // out because logging the refusal may itself have created it.
            QSet<QString> added = filesBelowHome() - before;
            added.remove(QStringLiteral("test-log.log"));
            QVERIFY(added.isEmpty());
        }

        // ...and the listing fails on a saved record carrying it.
        clearAddons();
        // The folder is called "holder", a valid name, so the id inside the record is what decides
        // whether the listing fails.
        writeBytes(addonFolder(QStringLiteral("holder")) + QStringLiteral("/addon.json"),
                   QByteArray::fromStdString(record(id).dump()));
        tail.mark();
        const auto listed = program.getInstalledAddonInfo();
        QCOMPARE(listed.has_value(), valid);
        QCOMPARE(tail.messages(QStringLiteral("获取本地插件信息失败，报错信息：")).size(), valid ? 0 : 1);
    }

    // The table fixes the rule: major and minor must be equal as numbers, and the patch may differ
    // or be missing but has to be a plain number if given. So 5.1.0 serves 5.1.9 and 5.1, but
    // neither 5.2.0 nor 5.1.x.
    void sdkRule_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("built");
        QTest::addColumn<bool>("served");
        struct Row {
            const char *name;
            const char *host;
            const char *built;
            bool served;
        };
        // Some rows catch shortcuts in the comparison. "5.10.0" begins with the text "5.1", so a
        // prefix test would accept it; "5.01.0" differs as text but is equal as numbers;
        // 99999999999 does not fit in 32 bits.
        const Row rows[] = {
            {"same", "5.1.0", "5.1.0", true},
            {"later patch", "5.1.0", "5.1.9", true},
            {"earlier patch", "5.1.9", "5.1.0", true},
            {"no patch", "5.1.0", "5.1", true},
            {"leading zero", "5.1.0", "5.01.0", true},
            {"earlier minor", "5.1.0", "5.0.3", false},
            {"later minor", "5.1.0", "5.2.0", false},
            {"minor 10 is not 1", "5.1.0", "5.10.0", false},
            {"minor 1 is not 10", "5.10.2", "5.1.0", false},
            {"two-digit minor", "5.10.2", "5.10.0", true},
            {"later major", "5.1.0", "6.1.0", false},
            {"earlier major", "5.1.0", "4.1.0", false},
            {"major only", "5.1.0", "5", false},
            {"empty", "5.1.0", "", false},
            {"letter patch", "5.1.0", "5.1.x", false},
            {"empty patch", "5.1.0", "5.1.", false},
            {"empty minor", "5.1.0", "5..1", false},
            {"four parts", "5.1.0", "5.1.0.0", false},
            {"pre-release", "5.1.0", "5.1.0-beta", false},
            {"prefix", "5.1.0", "v5.1.0", false},
            {"blank before", "5.1.0", " 5.1.0", false},
            {"blank inside", "5.1.0", "5. 1.0", false},
            {"signed", "5.1.0", "5.+1.0", false},
            {"negative", "5.1.0", "5.1.-0", false},
            {"wide digits", "5.1.0", "５.１.０", false},
            {"too large", "5.1.0", "5.1.99999999999", false},
            {"host unreadable", "5.1.x", "5.1.0", false},
        };
        for (const Row &row : rows)
            QTest::newRow(row.name) << QString::fromUtf8(row.host) << QString::fromUtf8(row.built)
                                    << row.served;
    }
    // Which SDK versions a host serves; the host refuses a module on this
    // before running any of its code.
    void sdkRule() {
        QFETCH(QString, host);
        QFETCH(QString, built);
        QFETCH(bool, served);
        QCOMPARE(sdkVersionServes(host, built), served);
    }

    // Here the minor has a direction: a host serves modules built for its own minor or an older
    // one within the same major. Host 1.3 serves 1.1, host 1.1 does not serve 1.2.
    void interfaceRule_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("built");
        QTest::addColumn<bool>("served");
        struct Row {
            const char *name, *host, *built;
            bool served;
        };
        // Minors compare as numbers: as text "1.10" would sort before "1.9" and be accepted.
        // Exactly two parts are expected, so "1.0.0" is refused even by host 1.0.
        const Row rows[] = {
            {"same", "1.0", "1.0", true},
            {"older minor", "1.3", "1.1", true},
            {"newer minor", "1.1", "1.2", false},
            {"other major, older", "2.0", "1.0", false},
            {"other major, newer", "1.4", "2.0", false},
            {"minor 10 is newer than 9", "1.9", "1.10", false},
            {"with patch", "1.0", "1.0.0", false},
            {"unreadable", "1.0", "1.x", false},
            {"empty", "1.0", "", false},
        };
        for (const Row &row : rows)
            QTest::newRow(row.name) << QString(row.host) << QString(row.built) << row.served;
    }
    // Interface versions decide, not the product's version.
    void interfaceRule() {
        QFETCH(QString, host);
        QFETCH(QString, built);
        QFETCH(bool, served);
        QCOMPARE(interfaceVersionServes(host, built), served);
    }
    // The interface id carries the interface major, so Qt's own check agrees.
    void interfaceIdNamesTheMajor() {
        // section() takes the part before the first dot: a version "2.0" gives "2" and asks for an
        // id ending in "/2". With the slash in the comparison, an id ending in "/12" would not
        // match.
        const QString version = QStringLiteral(MOLVI_SDK_INTERFACE_VERSION);
        QVERIFY(
            QString(MOLVI_ADDON_IID).endsWith(QLatin1Char('/') + version.section(QLatin1Char('.'), 0, 0)));
    }
    // What the metadata names decides; modules from before interface versions
    // fall back on their SDK release.
    void versionRefusal_data() {
        // An empty string stands for a value the module's metadata does not name. Where an
        // interface version is given it decides alone, which is why the second row is served
        // without any SDK version.
        QTest::addColumn<QString>("sdk");
        QTest::addColumn<QString>("iface");
        QTest::addColumn<bool>("served");
        QTest::newRow("interface of this host") << "7.0.0" << MOLVI_SDK_INTERFACE_VERSION << true;
        QTest::newRow("interface only") << "" << MOLVI_SDK_INTERFACE_VERSION << true;
        // Interface 1.0, which a 2.x host does not serve.
        QTest::newRow("5.1 module without interface") << "5.1.4"
                                                      << "" << false;
        QTest::newRow("5.0 module without interface") << "5.0.9"
                                                      << "" << false;
        QTest::newRow("5.2 module without interface") << "5.2.0"
                                                      << "" << false;
        QTest::newRow("nothing named") << ""
                                       << "" << false;
        QTest::newRow("unreadable interface with good sdk") << "5.1.0"
                                                            << "one" << false;
    }
    void versionRefusal() {
        QFETCH(QString, sdk);
        QFETCH(QString, iface);
        QFETCH(bool, served);
        // No value means the module is served, a value is the reason for refusing it; hence the
        // negation in the comparison. A refusal must also bring some text with it.
        const auto reason = addonVersionRefusal(sdk, iface);
        QCOMPARE(!reason.has_value(), served);
        if (reason)
            QVERIFY(!reason->isEmpty());
    }

    // The catalogue has to be a JSON object. An empty one is a valid answer with no add-ons in it,
    // while a list or an HTML page is a failure. "zeta" is sent before "alpha", so the served
    // order is not the alphabetical one.
    void catalogue_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::newRow("entries") << QByteArray(
                                        "{\"zeta\": \"http://x/z.json\", \"alpha\": \"http://x/a.json\"}")
                                 << true;
        QTest::newRow("empty") << QByteArray("{}") << true;
        QTest::newRow("list") << QByteArray("[\"alpha\"]") << false;
        QTest::newRow("not json") << QByteArray("<html>") << false;
    }
    void catalogue() {
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        // Has to be the path that ADDON_URL asks the server for; catalogueUnreachable uses the
        // same one with another port.
        serve(QStringLiteral("Code/addon/addon.json"), body);
        const test::LogCapture tail;
        const auto dict = program.getOnlineAddonDict();
        QCOMPARE(dict.has_value(), ok);
        if (ok) {
            QCOMPARE(*dict, Json::parse(body.toStdString()));
            QCOMPARE(dict->dump(), Json::parse(body.toStdString()).dump()); // server order kept
            // The success and the failure message share this beginning, so comparing the whole
            // list also proves that no failure was logged beside the success.
            QCOMPARE(tail.messages(QStringLiteral("插件信息获取")),
                     QStringList{QStringLiteral("插件信息获取成功！")});
            // value() returns an empty string for an index outside the list, so an empty log makes
            // this check fail in the normal way, whereas last() must not be called on an empty
            // list.
            QVERIFY(tail.all(false).value(tail.all(false).size() - 1).startsWith(QStringLiteral("[INFO ")));
        } else {
            const QStringList lines = tail.all(false);
            QCOMPARE(tail.messages(QStringLiteral("插件信息获取失败，报错信息：")).size(), 1);
            QVERIFY(!lines.isEmpty());
            QVERIFY(lines.last().startsWith(QStringLiteral("[WARNING ")));
            QVERIFY(lines.last().endsWith(QStringLiteral("！")));
        }
    }

    void catalogueUnreachable() {
        const QString saved = program.ADDON_URL;
        // Port 1 on the loopback address, where no server is expected, makes the connection fail
        // without any traffic leaving the machine.
        program.ADDON_URL = QStringLiteral("http://127.0.0.1:1/Code/addon/addon.json");
        const test::LogCapture tail;
        QVERIFY(!program.getOnlineAddonDict().has_value());
        program.ADDON_URL = saved;
        QCOMPARE(tail.messages(QStringLiteral("插件信息获取失败，报错信息：")).size(), 1);
    }

    void recordFetch() {
        Json r = record(QStringLiteral("demo"), QStringLiteral("http://x/demo.zip"));
        const QString url = serveRecord(QStringLiteral("records/demo.json"), r);
        test::LogCapture tail;
        auto fetched = program.getAddonInfoFromUrl(url);
        QVERIFY(fetched);
        // back() is the value of the last key. The served record has no "url", so the entry found
        // there was added by the fetch and holds the address the record came from.
        QCOMPARE(fetched->back(), Json(url.toStdString()));
        Json expected = r;
        expected["url"] = url.toStdString();
        QCOMPARE(fetched->dump(), expected.dump()); // received order, "url" last
        QCOMPARE(tail.messages(QStringLiteral("插件示例插件信息获取成功")).size(), 1);
        QVERIFY(tail.all(false).value(tail.all(false).size() - 1).startsWith(QStringLiteral("[INFO ")));

        // A "url" sent by the server is replaced where it stands.
        Json withUrl = Json::object();
        withUrl["url"] = "http://elsewhere/";
        withUrl["id"] = "demo";
        withUrl["name"] = "n";
        const QString url2 = serveRecord(QStringLiteral("records/with-url.json"), withUrl);
        fetched = program.getAddonInfoFromUrl(url2);
        QVERIFY(fetched);
        // In this record "url" came first. Still finding it first shows that the value was
        // overwritten in its place and not removed and added again at the end.
        QCOMPARE(fetched->begin().key(), std::string("url"));
        QCOMPARE((*fetched)["url"], Json(url2.toStdString()));
    }

    void recordFetchFailures_data() {
        // The first three rows start from a complete record and spoil one member, so the failure
        // can be put down to that member. The last two are no JSON object at all.
        QTest::addColumn<QByteArray>("body");
        Json noName = record(QStringLiteral("demo"));
        noName.erase("name");
        Json noId = record(QStringLiteral("demo"));
        noId.erase("id");
        Json numericId = record(QStringLiteral("demo"));
        numericId["id"] = 7;
        QTest::newRow("no name") << QByteArray::fromStdString(noName.dump());
        QTest::newRow("no id") << QByteArray::fromStdString(noId.dump());
        QTest::newRow("id not a text") << QByteArray::fromStdString(numericId.dump());
        QTest::newRow("list") << QByteArray("[]");
        QTest::newRow("not json") << QByteArray("nope");
    }
    void recordFetchFailures() {
        QFETCH(QByteArray, body);
        const QString url = serve(QStringLiteral("records/bad.json"), body);
        const test::LogCapture tail;
        QVERIFY(!program.getAddonInfoFromUrl(url).has_value());
        // The line names the record by its URL and not by the add-on's name, which cannot be read
        // from bodies such as a list or plain text.
        const QStringList errors = tail.messages(QStringLiteral("插件%1信息获取失败，报错信息：").arg(url));
        QCOMPARE(errors.size(), 1);
        QVERIFY(tail.all(false).value(tail.all(false).size() - 1).startsWith(QStringLiteral("[ERROR ")));
    }

    // Sixteen fetches on eight threads make calls into the shared program object overlap. Each
    // must return the complete record with its own "url" entry.
    void parallelFetches() {
        const QString url =
            serveRecord(QStringLiteral("records/parallel.json"), record(QStringLiteral("demo")));
        QThreadPool pool;
        pool.setMaxThreadCount(8);
        // Several threads count at once, so the counter is atomic. The tasks report through it
        // alone, and the check is made on the test's own thread afterwards.
        std::atomic<int> good{0};
        for (int i = 0; i < 16; ++i) {
            pool.start([&] {
                if (const auto r = program.getAddonInfoFromUrl(url); r && (*r)["url"] == url.toStdString()) {
                    ++good;
                }
            });
        }
        // The tasks hold references to local variables of this function, so they must all have
        // ended before it returns and before the count is read.
        pool.waitForDone();
        QCOMPARE(good.load(), 16);
    }

    void installExtractsAndDeletesPackage() {
        makeZip(m_root + QStringLiteral("/pkg/demo.zip"),
                {{"demo.so", "module"}, {"icon.png", "png"}, {"data/deep/file.txt", "deep"}});
        // The query belongs to the request and not to the file name. Further down both spellings,
        // "demo.zip" and "demo.zip?v=3", are checked to be absent from the add-on's folder.
        const Json r = record(QStringLiteral("demo"), m_server->url(QStringLiteral("pkg/demo.zip?v=3")));
        const test::LogCapture tail;
        QVERIFY(program.downloadAddonFromInfo(r));
        const QString folder = addonFolder(QStringLiteral("demo"));
        // Compares bytes and not parsed values, so key order, indentation and the platform's line
        // ends in the saved record count too.
        QCOMPARE(readBytes(folder + QStringLiteral("/addon.json")),
                 QByteArray::fromStdString(json::dump(r, json::kPlatformLineEnd)));
        QCOMPARE(readBytes(folder + QStringLiteral("/demo.so")), QByteArray("module"));
        QCOMPARE(readBytes(folder + QStringLiteral("/data/deep/file.txt")), QByteArray("deep"));
        QVERIFY(!QFile::exists(folder + QStringLiteral("/demo.zip")));
        QVERIFY(!QFile::exists(folder + QStringLiteral("/demo.zip?v=3")));
        QCOMPARE(tail.messages(QStringLiteral("插件示例插件下载成功！")).size(), 1);
        QVERIFY(tail.all(false).value(tail.all(false).size() - 1).startsWith(QStringLiteral("[INFO ")));

        // A newer package over it: new files replace, files it lacks stay.
        makeZip(m_root + QStringLiteral("/pkg/demo.zip"), {{"demo.so", "module v2"}});
        QVERIFY(program.downloadAddonFromInfo(r));
        QCOMPARE(readBytes(folder + QStringLiteral("/demo.so")), QByteArray("module v2"));
        QCOMPARE(readBytes(folder + QStringLiteral("/icon.png")), QByteArray("png"));

        const auto listed = program.getInstalledAddonInfo();
        QVERIFY(listed);
        // The listing maps each id to its record. Neither package contained an addon.json, so the
        // record found is the one passed to the install.
        QCOMPARE(*listed, Json::object({{"demo", r}}));
    }

    // Whatever the umask, nobody but the user may write where modules are
    // loaded from: folders 0700, the module 0700, every other file 0600.
    void installedFilesAreOwnerOnly() {
#ifdef Q_OS_UNIX
        // "sub/" is a folder entry of its own, while "deep/er" exists just as part of a file's
        // path. Folders made in either way must get the same mode.
        makeZip(m_root + QStringLiteral("/pkg/demo.zip"), {{"demo.so", "module"},
                                                           {"sub/", ""},
                                                           {"sub/data.txt", "d"},
                                                           { "deep/er/file.txt",
                                                             "f" }});
        // With a umask of 0 the system removes no permission bits, so the strict modes found below
        // must have been set by the install. The umask belongs to the whole process; the guard
        // puts it back even if a check returns early.
        const mode_t umaskBefore = ::umask(0);
        const auto back = qScopeGuard([umaskBefore] { ::umask(umaskBefore); });
        QVERIFY(program.downloadAddonFromInfo(
            record(QStringLiteral("demo"), m_server->url(QStringLiteral("pkg/demo.zip")))));
        // lstat looks at the path itself and does not follow a link. The mask 07777 keeps the
        // set-user, set-group and sticky bits, so an unexpected one fails the comparison; -1 for a
        // missing path equals no mode.
        auto mode = [](const QString &path) {
            struct stat info {};
            return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
        };
        const QString folder = addonFolder(QStringLiteral("demo"));
        QCOMPARE(mode(program.ADDON_PATH), 0700);
        QCOMPARE(mode(folder), 0700);
        QCOMPARE(mode(folder + QStringLiteral("/demo.so")), 0700);
        for (const QString &file : {QStringLiteral("/addon.json"), QStringLiteral("/sub/data.txt"),
                                    QStringLiteral("/deep/er/file.txt")})
            QCOMPARE(mode(folder + file), 0600);
        for (const QString &sub :
             {QStringLiteral("/sub"), QStringLiteral("/deep"), QStringLiteral("/deep/er")})
            QCOMPARE(mode(folder + sub), 0700);
#else
        QSKIP("modes are POSIX; Windows keeps the profile's access list");
#endif
    }

    // The package brings its own addon.json with version 9.9.9, while the record passed in says
    // 1.0.0. The packaged one must be on disk in the end, so the installer's copy may not be
    // written over it.
    void packageRecordReplacesWrittenRecord() {
        Json packaged = record(QStringLiteral("demo"));
        packaged["version"] = "9.9.9";
        makeZip(m_root + QStringLiteral("/pkg/with-record.zip"),
                {{"addon.json", QByteArray::fromStdString(packaged.dump())}, {"demo.so", "m"}});
        QVERIFY(program.downloadAddonFromInfo(
            record(QStringLiteral("demo"), m_server->url(QStringLiteral("pkg/with-record.zip")))));
        QCOMPARE(json::readFile(addonFolder(QStringLiteral("demo")) + QStringLiteral("/addon.json")),
                 packaged);
    }

    // A first install whose package never arrives leaves no folder: a record
    // alone would pass for an installed add-on.
    void failedDownloadLeavesNothing_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reason");
        QTest::newRow("error status") << QStringLiteral("pkg/missing.zip?status=404") << "服务器返回404";
        QTest::newRow("refused") << QStringLiteral("http://127.0.0.1:1/pkg/demo.zip") << "服务器无法连接";
    }
    void failedDownloadLeavesNothing() {
        QFETCH(QString, file);
        QFETCH(QString, reason);
        // The first row is a path on the test server and becomes a URL here. The second is already
        // absolute, as it has to name a port where nothing answers.
        const QString url = file.startsWith(QStringLiteral("http")) ? file : m_server->url(file);
        const Json r = record(QStringLiteral("demo"), url);
        const QSet<QString> before = filesBelowHome();
        const test::LogCapture tail;
        const Outcome<> installed = installAddonFromInfo(r);
        QVERIFY(!installed);
        QCOMPARE(installed.reason(), reason);
        QCOMPARE(tail.messages(QStringLiteral("插件示例插件下载失败！")).size(), 1);
        QVERIFY(tail.all(false).value(tail.all(false).size() - 1).startsWith(QStringLiteral("[ERROR ")));
        QVERIFY(!QFileInfo::exists(addonFolder(QStringLiteral("demo"))));
        // Works whether or not the log file existed before: if it did, both sides are empty; if
        // not, it is the one new file allowed.
        QCOMPARE(filesBelowHome() - before, (QSet<QString>{QStringLiteral("test-log.log")}) - before);
        const auto listed = program.getInstalledAddonInfo();
        QVERIFY(listed);
        // An empty object is a successful listing without add-ons, which differs from the missing
        // value a failed listing returns.
        QCOMPARE(*listed, Json::object());
    }

    // A package body that outgrows its bound is a failed download: stopped
    // there, the partial file gone, nothing installed.
    void oversizedPackage_data() {
        // A "size" of 0 means the archive's true size, known only after it is built. In the last
        // row the record allows the real size, over 5000 bytes, against a default of 10, and the
        // install succeeds: the record's value takes the place of the default. In the row before,
        // 10 from the record stops a package that the 1 GiB default would let through.
        QTest::addColumn<QString>("file");
        QTest::addColumn<qint64>("size");     // the record's "size", -1: none
        QTest::addColumn<qint64>("fallback"); // PACKAGE_SIZE_LIMIT meanwhile
        QTest::addColumn<bool>("installs");
        QTest::newRow("endless, bounded by the record")
            << "pkg/x.zip?endless=1" << qint64(4096) << qint64(1) << false;
        QTest::newRow("endless, bounded by the default")
            << "pkg/x.zip?endless=1" << qint64(-1) << qint64(64 * 1024) << false;
        QTest::newRow("larger than the record says")
            << "pkg/demo.zip" << qint64(10) << qint64(1 << 30) << false;
        QTest::newRow("record allows more than the default")
            << "pkg/demo.zip" << qint64(0) << qint64(10) << true;
    }
    void oversizedPackage() {
        QFETCH(QString, file);
        QFETCH(qint64, size);
        QFETCH(qint64, fallback);
        QFETCH(bool, installs);
        const QString zip = m_root + QStringLiteral("/pkg/demo.zip");
        // Bytes that do not compress: unpacked, the package is no larger than
        // its download, which is all a record's "size" vouches for.
        QByteArray module(5000, Qt::Uninitialized);
        // The fixed seed gives the same bytes in each run. The range is counted in 32-bit words:
        // 5000 / 4 = 1250 words fill the array exactly.
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(module.data()), module.size() / 4);
        makeZip(zip, {{"demo.so", module}});
        Json r = record(QStringLiteral("demo"), m_server->url(file));
        if (size >= 0)
            r["size"] = size == 0 ? QFileInfo(zip).size() : size;
        const qint64 saved = program.PACKAGE_SIZE_LIMIT;
        program.PACKAGE_SIZE_LIMIT = fallback;
        const QSet<QString> before = filesBelowHome();
        const test::LogCapture tail;
        const bool installed = program.downloadAddonFromInfo(r);
        // Put back directly after the call, ahead of the checks, because a failing QCOMPARE
        // returns at once and would leave the small limit to the tests that follow.
        program.PACKAGE_SIZE_LIMIT = saved;
        QCOMPARE(installed, installs);
        if (installs) {
            QCOMPARE(readBytes(addonFolder(QStringLiteral("demo")) + QStringLiteral("/demo.so")), module);
            return;
        }
        QCOMPARE(tail.messages(QStringLiteral("插件示例插件下载失败！")).size(), 1);
        // The downloader logs its own line with the cause. Looking for the word for "limit" in it
        // tells a stop at the bound from some other failed download.
        const QStringList reasons = tail.messages(QStringLiteral("单线程下载文件"));
        QCOMPARE(reasons.size(), 1);
        QVERIFY2(reasons.first().contains(QStringLiteral("上限")), qPrintable(reasons.first()));
        // Nothing of the add-on or its package stayed.
        QCOMPARE(filesBelowHome() - before, (QSet<QString>{QStringLiteral("test-log.log")}) - before);
    }

    // The record lacks "file". The missing member has to be noticed without an add-on folder being
    // left, since a folder holding just a record would be listed as installed.
    void recordWithoutFileWritesNothing() {
        const test::LogCapture tail;
        QVERIFY(!program.downloadAddonFromInfo(record(QStringLiteral("demo"))));
        QVERIFY(!QFileInfo::exists(addonFolder(QStringLiteral("demo"))));
        QCOMPARE(tail.messages(QStringLiteral("插件示例插件在下载与解压过程中发生错误，报错信息：")).size(),
                 1);
        QVERIFY(tail.all(false).value(tail.all(false).size() - 1).startsWith(QStringLiteral("[ERROR ")));
    }

    // Something that is not a folder where the add-on's folder belongs: the
    // install fails with its error line and leaves that file as it was.
    void folderThatCannotBeWritten() {
        makeZip(m_root + QStringLiteral("/pkg/demo.zip"), {{"demo.so", "module"}});
        // Creates a plain file under the name the add-on's folder would take.
        writeBytes(addonFolder(QStringLiteral("demo")), "keep");
        const test::LogCapture tail;
        QVERIFY(!program.downloadAddonFromInfo(
            record(QStringLiteral("demo"), m_server->url(QStringLiteral("pkg/demo.zip")))));
        QCOMPARE(tail.messages(QStringLiteral("插件示例插件在下载与解压过程中发生错误，报错信息：")).size(),
                 1);
        QVERIFY(tail.all(false).value(tail.all(false).size() - 1).startsWith(QStringLiteral("[ERROR ")));
        QCOMPARE(readBytes(addonFolder(QStringLiteral("demo"))), QByteArray("keep"));
    }

    // A package that does not extract fails the install and leaves the folder
    // as it was before (here: no folder at all).
    void packageThatDoesNotExtract() {
        serve(QStringLiteral("pkg/broken.zip"), "this is not a zip archive");
        const test::LogCapture tail;
        QVERIFY(!program.downloadAddonFromInfo(
            record(QStringLiteral("demo"), m_server->url(QStringLiteral("pkg/broken.zip")))));
        QVERIFY(!QFileInfo::exists(addonFolder(QStringLiteral("demo"))));
        QVERIFY(tail.messages(QStringLiteral("插件示例插件下载成功！")).isEmpty());
        // Level and package name have to be in the same line, so a warning about something else
        // does not count.
        bool warned = false; // the extractor's own warning
        for (const QString &line : tail.all(false))
            warned = warned || (line.startsWith(QStringLiteral("[WARNING ")) &&
                                line.contains(QStringLiteral("broken.zip")));
        QVERIFY(warned);
        QCOMPARE(tail.messages(QStringLiteral("插件示例插件在下载与解压过程中发生错误，报错信息：")).size(),
                 1);
        // The warning found above proves that the list is not empty, which last() requires.
        QVERIFY(tail.all(false).last().startsWith(QStringLiteral("[ERROR ")));
    }

    // An earlier version in place, then a new package that must not replace
    // it unless it is the one the record describes and extracts whole.
    void installEarlierVersion() {
        // The starting point for the update tests: version 1.0.0 with "module 1" and a file no
        // later package contains. As a private slot without parameters it is also run by QtTest as
        // a test of its own. Its checks return from here and not from the calling test.
        makeZip(m_root + QStringLiteral("/pkg/v1/demo.zip"),
                {{"demo.so", "module 1"}, {"only-in-1.txt", "1"}});
        QVERIFY(program.downloadAddonFromInfo(
            record(QStringLiteral("demo"), m_server->url(QStringLiteral("pkg/v1/demo.zip")))));
        QCOMPARE(readBytes(addonFolder(QStringLiteral("demo")) + QStringLiteral("/demo.so")),
                 QByteArray("module 1"));
    }
    // The earlier version exactly as installed.
    void verifyEarlierVersion(const QByteArray &recordBefore) {
        // Takes an argument, so QtTest does not run it by itself. The caller reads recordBefore
        // right after the first install. The exact folder listing, hidden names included, catches
        // files of a new version that slipped in, and the last check wants the add-on's staging
        // folder gone.
        const QString folder = addonFolder(QStringLiteral("demo"));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 (QStringList{QStringLiteral("addon.json"), QStringLiteral("demo.so"),
                              QStringLiteral("only-in-1.txt")}));
        QCOMPARE(readBytes(folder + QStringLiteral("/demo.so")), QByteArray("module 1"));
        QCOMPARE(readBytes(folder + QStringLiteral("/addon.json")), recordBefore);
        QVERIFY(!QFileInfo::exists(program.DATA_PATH + QStringLiteral("/addon.staging/demo")));
    }

    void checksums_data() {
        QTest::addColumn<QString>("sha"); // "good", "bad", "upper", or empty for none
        // -1: none, 0: the right size, else that many bytes more (fewer stop the download itself)
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("installs");
        // Size and digest are checked separately, and each just when the record has it. A matching
        // digest does not make up for a wrong size, as "size differs" shows, and a record with
        // neither installs.
        QTest::newRow("both match") << "good" << qint64(0) << true;
        QTest::newRow("upper-case digest") << "upper" << qint64(-1) << true;
        QTest::newRow("no members") << QString() << qint64(-1) << true;
        QTest::newRow("digest differs") << "bad" << qint64(0) << false;
        QTest::newRow("size differs") << "good" << qint64(7) << false;
        QTest::newRow("size alone differs") << QString() << qint64(7) << false;
    }
    void checksums() {
        QFETCH(QString, sha);
        QFETCH(qint64, size);
        QFETCH(bool, installs);
        installEarlierVersion();
        const QByteArray recordBefore =
            readBytes(addonFolder(QStringLiteral("demo")) + QStringLiteral("/addon.json"));
        const QString zip = m_root + QStringLiteral("/pkg/v2/demo.zip");
        makeZip(zip, {{"demo.so", "module 2"}});
        Json r = record(QStringLiteral("demo"), m_server->url(QStringLiteral("pkg/v2/demo.zip")));
        r["version"] = "2.0.0";
        // Computed from the very file the server delivers. The "upper" row passes the same digest
        // in capitals, so the comparison must ignore case.
        const QString digest = TestServer::sha256(zip);
        if (sha == QLatin1String("good"))
            r["sha256"] = digest.toStdString();
        else if (sha == QLatin1String("upper"))
            r["sha256"] = digest.toUpper().toStdString();
        else if (sha == QLatin1String("bad"))
            r["sha256"] = std::string(64, '0');
        // The size is read from the finished archive. With 7 added the download stays below its
        // bound and completes, which leaves the difference to the check made afterwards.
        if (size >= 0)
            r["size"] = QFileInfo(zip).size() + size;
        const test::LogCapture tail;
        QCOMPARE(program.downloadAddonFromInfo(r), installs);
        if (installs) {
            QCOMPARE(readBytes(addonFolder(QStringLiteral("demo")) + QStringLiteral("/demo.so")),
                     QByteArray("module 2"));
            // Files the new package lacks stay, as with every reinstall.
            QVERIFY(QFile::exists(addonFolder(QStringLiteral("demo")) + QStringLiteral("/only-in-1.txt")));
            return;
        }
        verifyEarlierVersion(recordBefore);
        const QStringList errors = tail.messages(QStringLiteral("插件示例插件的安装包校验失败"));
        QCOMPARE(errors.size(), 1);
        // The error line must state the size and digest of what really arrived, not just the
        // values the record promised.
        QVERIFY2(errors.first().contains(QString::number(QFileInfo(zip).size())) &&
                     errors.first().contains(digest),
                 qPrintable(errors.first()));
        QVERIFY(tail.all(false).last().startsWith(QStringLiteral("[ERROR ")));
    }

    // An extraction that fails half-way, or a staging place that cannot be
    // written, leaves the earlier version whole.
    void failedExtractionKeepsTheEarlierVersion_data() {
        QTest::addColumn<bool>("stagingBlocked");
        QTest::newRow("bad entry late in the archive") << false;
        QTest::newRow("staging place not writable") << true;
    }
    void failedExtractionKeepsTheEarlierVersion() {
        QFETCH(bool, stagingBlocked);
        installEarlierVersion();
        const QByteArray recordBefore =
            readBytes(addonFolder(QStringLiteral("demo")) + QStringLiteral("/addon.json"));
        // "only-in-1.txt" is a file in the folder, so the late entry below it cannot be written.
        QList<test::ZipEntry> entries{{"demo.so", "module 3"}};
        // The two good entries stand before the impossible one, so the extraction is already under
        // way when it fails. Stopping there must not have changed the installed folder.
        if (!stagingBlocked)
            entries << test::ZipEntry{"more.txt", "3"} << test::ZipEntry{"only-in-1.txt/inside.txt", "x"};
        makeZip(m_root + QStringLiteral("/pkg/v3/demo.zip"), entries);
        const QString blocker = program.DATA_PATH + QStringLiteral("/addon.staging");
        // A staging folder from an earlier test would keep the plain file from being created under
        // the same name.
        QDir(blocker).removeRecursively();
        if (stagingBlocked)
            writeBytes(blocker, "a file where the staging folder goes");
        Json r = record(QStringLiteral("demo"), m_server->url(QStringLiteral("pkg/v3/demo.zip")));
        r["version"] = "3.0.0";
        QVERIFY(!program.downloadAddonFromInfo(r));
        if (stagingBlocked) {
            QCOMPARE(readBytes(blocker), QByteArray("a file where the staging folder goes"));
            // Removed so that later installs can create the staging folder again.
            QFile::remove(blocker);
        }
        verifyEarlierVersion(recordBefore);
    }

    // Every way an update can fail leaves the earlier version exactly and
    // nothing of the new one on disk, with the reason the user reads. The
    // bombs are small on disk and refused before anything is unpacked.
    void failedUpdateKeepsTheEarlierVersion_data() {
        // The first column picks the branch that prepares the package, the second is the exact
        // text the user gets. Different causes can share a text: "size" is stopped by the record's
        // bound on the download, "limit" by the total the archive would unpack to.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("dropped connection") << "drop"
                                            << "下载中断";
        QTest::newRow("error status") << "status"
                                      << "服务器返回500";
        QTest::newRow("larger than the record says") << "size"
                                                     << "安装包大小超过上限";
        QTest::newRow("digest differs") << "sha"
                                        << "安装包校验失败（SHA-256不符）";
        QTest::newRow("not an archive") << "garbage"
                                        << "安装包已损坏";
        QTest::newRow("unpacks past the size limit") << "limit"
                                                     << "安装包大小超过上限";
        QTest::newRow("bomb within the size limit") << "ratio"
                                                    << "安装包已损坏";
        QTest::newRow("entry yields more than it claims") << "claim"
                                                          << "安装包已损坏";
        QTest::newRow("claims more than the disk holds") << "disk"
                                                         << "磁盘空间不足";
    }
    void failedUpdateKeepsTheEarlierVersion() {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        installEarlierVersion();
        const QString folder = addonFolder(QStringLiteral("demo"));
        const QMap<QString, QByteArray> earlier = treeOf(folder);
        const QString zip = m_root + QStringLiteral("/pkg/v2/demo.zip");
        const qint64 savedLimit = program.PACKAGE_SIZE_LIMIT;
        // The "limit" and "disk" branches change the shared setting, and any check below may
        // return early, so a guard puts it back.
        const auto restoreLimit = qScopeGuard([savedLimit] { program.PACKAGE_SIZE_LIMIT = savedLimit; });
        Json r = record(QStringLiteral("demo"));
        r["version"] = "2.0.0";
        QString query;
        // 16 MiB that shrink by a factor of about a thousand. Two faults use it: one exceeds a
        // lowered limit, the other keeps the normal limit and is refused for its compression
        // ratio.
        const QByteArray zeros(16 << 20, '\0'); // deflates to some 16 KiB
        if (fault == QLatin1String("drop")) {
            TestServer::writeRandomFile(zip, 256 << 10);
            query = QStringLiteral("?drop=1000");
        } else if (fault == QLatin1String("status")) {
            makeZip(zip, {{"demo.so", "module 2"}});
            query = QStringLiteral("?status=500");
        } else if (fault == QLatin1String("size")) {
            makeZip(zip, {{"demo.so", "module 2"}});
            r["size"] = 10;
        } else if (fault == QLatin1String("sha")) {
            makeZip(zip, {{"demo.so", "module 2"}});
            r["sha256"] = std::string(64, '0');
        } else if (fault == QLatin1String("garbage")) {
            writeBytes(zip, "this is not a zip archive");
        } else if (fault == QLatin1String("limit")) {
            makeZip(zip, {{"demo.so", "module 2"}, {"data.bin", zeros}});
            // 4 MiB lets the small download through but not the 16 MiB it would unpack to.
            program.PACKAGE_SIZE_LIMIT = 4 << 20;
        } else if (fault == QLatin1String("ratio")) {
            makeZip(zip, {{"demo.so", "module 2"}, {"data.bin", zeros}});
        } else if (fault == QLatin1String("claim")) {
            makeZip(zip, {{"demo.so", QByteArray(256 << 10, 'z')}});
            // The entry yields 262144 bytes while both headers promise 100, so the claimed size
            // cannot be relied on while unpacking.
            claimSize(zip, 100);
        } else if (fault == QLatin1String("disk")) {
            // One GiB more than is free at this moment, which leaves a margin should some space be
            // freed before the install looks.
            writeZip64Claim(zip, "demo.so",
                            quint64(QStorageInfo(home()).bytesAvailable()) + (quint64(1) << 30));
            // Without this the huge claim would run into the package size limit, and the reason
            // would be that of "limit" instead of the full disk.
            program.PACKAGE_SIZE_LIMIT = std::numeric_limits<qint64>::max();
        }
        // Whatever the headers claim, the file that is sent stays below 1 MiB, so no case needs a
        // large download to fail.
        QVERIFY(QFileInfo(zip).size() < (1 << 20));
        // The query is added to the finished URL; the file on the server's disk is plain demo.zip.
        r["file"] = (m_server->url(QStringLiteral("pkg/v2/demo.zip")) + query).toStdString();

        const QSet<QString> before = filesBelowHome();
        const test::LogCapture tail;
        const Outcome<> installed = installAddonFromInfo(r);
        QVERIFY(!installed);
        QCOMPARE(installed.reason(), reason);
        QCOMPARE(treeOf(folder), earlier);
        // Asked for separately because an empty staging folder would not appear in the comparison
        // of files that follows.
        QVERIFY(!QFileInfo::exists(program.ADDON_PATH + QStringLiteral(".staging")));
        QSet<QString> added = filesBelowHome() - before;
        added.remove(QStringLiteral("test-log.log"));
        QVERIFY2(added.isEmpty(), qPrintable(QStringList(added.values()).join(QLatin1Char(' '))));
        QVERIFY(tail.messages(QStringLiteral("插件示例插件下载成功！")).isEmpty());
        QVERIFY(tail.all(false).last().startsWith(QStringLiteral("[ERROR ")));
    }

    // The program killed while the update's package comes in: the folder
    // holds the earlier version exactly, at once and after the next start.
    void killedUpdateKeepsTheEarlierVersion_data() {
        QTest::addColumn<int>("sent"); // package bytes before the server stalls; -1: all but one, -2: half
        QTest::newRow("before the first byte") << 0;
        QTest::newRow("after one byte") << 1;
        QTest::newRow("half-way") << -2;
        QTest::newRow("one byte short") << -1;
    }
    void killedUpdateKeepsTheEarlierVersion() {
        QFETCH(int, sent);
        installEarlierVersion();
        const QString folder = addonFolder(QStringLiteral("demo"));
        const QMap<QString, QByteArray> earlier = treeOf(folder);
        const QString zip = m_root + QStringLiteral("/pkg/v2/demo.zip");
        QByteArray module(64 << 10, Qt::Uninitialized);
        // A fixed pattern, so each run builds the same module. The largest product, 65535 * 7919 =
        // 518971665, fits in an int.
        for (int i = 0; i < module.size(); ++i)
            module[i] = char((i * 7919) >> 3);
        makeZip(zip, {{"demo.so", module}, {"only-in-2.txt", "2"}});
        const qint64 size = QFileInfo(zip).size();
        // The markers -2 and -1 are resolved here, since the archive's size is known only now. For
        // an archive of 1001 bytes they give 500 and 1000; 0 and 1 are used as they are.
        const qint64 bytes = sent == -2 ? size / 2 : sent == -1 ? size - 1 : sent;
        Json r = record(QStringLiteral("demo"),
                        m_server->url(QStringLiteral("pkg/v2/demo.zip?hang=%1").arg(bytes)));
        r["version"] = "2.0.0";

        // Requests from earlier tests may still be open on the server. The child's own request is
        // recognised by the count rising above this value.
        const int busy = m_server->activeGets();
        QProcess child;
        // The child runs this same executable with the parent's environment plus the record. main
        // sees the variable and installs instead of running the tests.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kInstallChild), QString::fromStdString(r.dump()));
        child.setProcessEnvironment(env);
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start();
        QVERIFY(child.waitForStarted());
        // Where the package is collected during an install: the staging folder beside the add-on
        // folder, then the id, then "package".
        const QString package = program.ADDON_PATH + QStringLiteral(".staging/demo/package/demo.zip");
        // Killing the child before its request arrives would test nothing, so the request must
        // have reached the server first.
        QTRY_VERIFY_WITH_TIMEOUT(m_server->activeGets() > busy, 60000);
        // Bytes sent are not yet bytes on disk. Waiting for the file to reach the chosen length
        // puts the kill at the intended point; with 0 bytes there is nothing to wait for.
        if (bytes > 0)
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(package).size() >= bytes, 60000);
        // On Unix this is SIGKILL, so the child gets no chance to clean up. What lies on disk
        // afterwards is what a sudden end leaves behind.
        child.kill();
        QVERIFY(child.waitForFinished());
        // A child that had given up and returned 1 would report NormalExit, and the test would
        // then not have covered a kill.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        // Compared before the recovery as well: the installed folder must not have been touched
        // during the download, so nothing in it needs repair.
        QCOMPARE(treeOf(folder), earlier);
        // Stands for the next start of the program. It must clear the staging folder the killed
        // child left and keep the earlier version.
        recoverAddonInstalls();
        QCOMPARE(treeOf(folder), earlier);
        QVERIFY(!QFileInfo::exists(program.ADDON_PATH + QStringLiteral(".staging")));
        const auto listed = program.getInstalledAddonInfo();
        QVERIFY(listed);
        // The update's record said 2.0.0, so 1.0.0 shows that the earlier record is the one still
        // listed.
        QCOMPARE(json::text((*listed)["demo"], "version"), QStringLiteral("1.0.0"));
    }

    // The program ended between the install's two renames: the add-on's
    // folder is gone, the earlier version waits in the staging folder beside
    // a complete new one. It goes back before anything else touches it.
    void cutOffSwapIsPutBack_data() {
        QTest::addColumn<bool>("atStart"); // else the next install finds it
        QTest::newRow("at start-up") << true;
        QTest::newRow("before the next install") << false;
    }
    void cutOffSwapIsPutBack() {
        QFETCH(bool, atStart);
        installEarlierVersion();
        const QString folder = addonFolder(QStringLiteral("demo"));
        const QByteArray recordBefore = readBytes(folder + QStringLiteral("/addon.json"));
        const QString root = program.DATA_PATH + QStringLiteral("/addon.staging");
        const QString staging = root + QStringLiteral("/demo");
        // Sets up by hand what an install holds just before its second rename: the package, the
        // complete new version and, below, the old one. The staging folder has to exist first, or
        // the rename could not move the add-on into it.
        QVERIFY(QDir().mkpath(staging + QStringLiteral("/package")));
        writeBytes(staging + QStringLiteral("/package/demo.zip"), "package");
        writeBytes(staging + QStringLiteral("/new/demo.so"), "module 2");
        QVERIFY(QDir().rename(folder, staging + QStringLiteral("/old")));
        // Another add-on whose install ended after its swap, and a stray file.
        writeBytes(addonFolder(QStringLiteral("other")) + QStringLiteral("/addon.json"), "{}");
        // Here both the live folder and an "old" copy exist, which means the swap was finished.
        // The live record "{}" has to win, and the copy must not be moved back over it.
        writeBytes(root + QStringLiteral("/other/old/addon.json"), "older");
        writeBytes(root + QStringLiteral("/stray"), "x");
        // What a record write and an extraction cut off in an add-on's folder left.
        const QString leftRecord =
            addonFolder(QStringLiteral("other")) + QStringLiteral("/addon.json.Q1w2E3");
        const QString leftPart =
            addonFolder(QStringLiteral("other")) + QStringLiteral("/lib/other.so.molvi-part");
        writeBytes(leftRecord, "{");
        writeBytes(leftPart, "half");
        {
            QFile old(leftRecord);
            // setFileTime needs an open file. The surrounding block closes it again before the
            // recovery runs.
            QVERIFY(old.open(QIODevice::ReadWrite));
            // Dated two minutes back, so the remnant does not look like a record that is just
            // being written.
            QVERIFY(old.setFileTime(QDateTime::currentDateTime().addSecs(-120),
                                    QFileDevice::FileModificationTime));
        }

        const test::LogCapture tail;
        if (atStart) {
            recoverAddonInstalls();
            verifyEarlierVersion(recordBefore);
            QCOMPARE(readBytes(addonFolder(QStringLiteral("other")) + QStringLiteral("/addon.json")),
                     QByteArray("{}"));
            QVERIFY(!QFileInfo::exists(leftRecord));
            QVERIFY(!QFileInfo::exists(leftPart));
            // Gone with everything in it: the restored add-on's staging folder, the finished swap
            // of "other" and the stray file.
            QVERIFY(!QFileInfo::exists(root));
        } else {
            makeZip(m_root + QStringLiteral("/pkg/v2/demo.zip"), {{"demo.so", "module 2"}});
            // This install first puts the earlier version back and then updates it. Afterwards the
            // folder holds the new module together with only-in-1.txt, which the prepared "new"
            // folder did not contain.
            QVERIFY(program.downloadAddonFromInfo(
                record(QStringLiteral("demo"), m_server->url(QStringLiteral("pkg/v2/demo.zip")))));
            QCOMPARE(readBytes(folder + QStringLiteral("/demo.so")), QByteArray("module 2"));
            // The earlier version's files are there to merge with, as in any update.
            QCOMPARE(readBytes(folder + QStringLiteral("/only-in-1.txt")), QByteArray("1"));
            QVERIFY(!QFileInfo::exists(staging));
            // Another add-on's install may be running: its staging folder stays.
            QCOMPARE(readBytes(root + QStringLiteral("/other/old/addon.json")), QByteArray("older"));
        }
        // Exactly one warning in both cases. Clearing up after "other", whose swap was complete,
        // is not reported as a restored version.
        QCOMPARE(tail.lines(QStringLiteral("WARNING")),
                 QStringList{QStringLiteral("插件demo的安装曾被中断，已恢复先前的版本。")});
        // In the second case the entries of "other" and the stray file are still there, and later
        // tests expect no staging folder.
        QDir(root).removeRecursively();
    }

    // A development layout keeps add-ons beside the program, here on another
    // file system than the data folder: the staging folder lies beside the
    // add-on folder, so the update is still swapped in whole.
    void updateAcrossFileSystems() {
        const QString shm = QStringLiteral("/dev/shm");
        // A rename cannot move a folder between file systems, and that is the condition under
        // test. Where /dev/shm is missing or on the same device as HOME, there is nothing to show.
        if (!QFileInfo(shm).isDir() || QStorageInfo(shm).device() == QStorageInfo(home()).device())
            QSKIP("no second file system at /dev/shm");
        QTemporaryDir install(shm + QStringLiteral("/molvi-install.XXXXXX"));
        QVERIFY(install.isValid());
        // The marker file beside the program path selects the development layout, so it must be
        // there before program.build looks at that path.
        writeBytes(install.path() + QStringLiteral("/bin/.molvi-development"), "");
        const QString addonPathBefore = program.ADDON_PATH;
        program.build({install.path() + QStringLiteral("/bin/molviProgram")});
        // Declared after the temporary directory and thus destroyed before it: program points back
        // to the usual folders before this one is deleted.
        const auto back =
            qScopeGuard([] { program.build({home() + QStringLiteral("/install/molviProgram")}); });
        // Proves that the marker took effect. With an unchanged path the update would run on one
        // file system and pass without testing anything.
        QVERIFY(program.ADDON_PATH != addonPathBefore);

        installEarlierVersion();
        makeZip(m_root + QStringLiteral("/pkg/v2/demo.zip"), {{"demo.so", "module 2"}});
        Json r = record(QStringLiteral("demo"), m_server->url(QStringLiteral("pkg/v2/demo.zip")));
        r["version"] = "2.0.0";
        QVERIFY(program.downloadAddonFromInfo(r));
        const QString folder = addonFolder(QStringLiteral("demo"));
        QCOMPARE(readBytes(folder + QStringLiteral("/addon.json")),
                 QByteArray::fromStdString(json::dump(r, json::kPlatformLineEnd)));
        QCOMPARE(readBytes(folder + QStringLiteral("/demo.so")), QByteArray("module 2"));
        QCOMPARE(readBytes(folder + QStringLiteral("/only-in-1.txt")), QByteArray("1"));
        // A staging folder in the data folder would be on the other file system, from where the
        // new version could not be renamed into place.
        QVERIFY(!QFileInfo::exists(program.DATA_PATH + QStringLiteral("/addon.staging")));
        // cleanup() runs after the guard has switched ADDON_PATH back, so it would not reach the
        // add-ons installed here.
        clearAddons();
    }

    // Entry names and package names that point elsewhere never write outside
    // the add-on's own folder.
    void hostilePackageStaysInItsFolder() {
        // Parent steps, an absolute path, backslashes and a drive letter, followed by one ordinary
        // entry. The install is expected to succeed. Whether an odd entry is dropped or stored
        // under the add-on's folder is left open; it must not end up anywhere else.
        makeZip(m_root + QStringLiteral("/pkg/hostile.zip"), {{"../../escape.txt", "x"},
                                                              {"/absolute.txt", "x"},
                                                              {"a/../../../up.txt", "x"},
                                                              {"..\\..\\win.txt", "x"},
                                                              {"C:/drive.txt", "x"},
                                                              {"ok.txt", "fine"}});
        const QSet<QString> before = filesBelowHome();
        QVERIFY(program.downloadAddonFromInfo(
            record(QStringLiteral("demo"), m_server->url(QStringLiteral("pkg/hostile.zip")))));
        // The slash at the end matters: without it a neighbouring folder such as "demo2" would
        // pass as being inside "demo".
        const QString inside =
            QDir(home()).relativeFilePath(addonFolder(QStringLiteral("demo"))) + QLatin1Char('/');
        for (const QString &added : filesBelowHome() - before) {
            QVERIFY2(added.startsWith(inside) || added == QStringLiteral("test-log.log"), qPrintable(added));
        }
        QCOMPARE(readBytes(addonFolder(QStringLiteral("demo")) + QStringLiteral("/ok.txt")),
                 QByteArray("fine"));

        // A package name that is not one plain entry name would land beside the
        // folder: ".." here, a drive name on Windows. Both are refused everywhere.
        for (const QString &name : {QStringLiteral(".."), QStringLiteral("C:demo.zip")}) {
            // Taken anew for each name, so files from the first install and from the previous name
            // do not count as added.
            const QSet<QString> before2 = filesBelowHome();
            const test::LogCapture tail;
            QVERIFY(!program.downloadAddonFromInfo(
                record(QStringLiteral("other"), m_server->url(QStringLiteral("pkg/") + name))));
            QCOMPARE(tail.messages(QStringLiteral("插件示例插件在下载与解压过程中发生错误")).size(), 1);
            for (const QString &added : filesBelowHome() - before2) {
                QVERIFY2(added.endsWith(QStringLiteral("other/addon.json")) ||
                             added == QStringLiteral("test-log.log"),
                         qPrintable(added));
            }
        }
    }

    void listing() {
        const test::LogCapture tail;
        // No add-on folder at all: nothing, and no error line.
        QVERIFY(!QFileInfo::exists(program.ADDON_PATH));
        auto listed = program.getInstalledAddonInfo();
        QVERIFY(listed);
        QVERIFY(listed->empty());
        QVERIFY(tail.messages(QStringLiteral("获取本地插件信息失败")).isEmpty());

        // Two folders with the same id and one whose name differs from its id show that the
        // listing goes by the id in the record and that the record read last wins. Version "2" in
        // folder b therefore replaces "1" from folder a.
        Json first = record(QStringLiteral("same"));
        first["version"] = "1";
        Json second = record(QStringLiteral("same"));
        second["version"] = "2";
        const Json renamed = record(QStringLiteral("realId"));
        writeBytes(addonFolder(QStringLiteral("a")) + QStringLiteral("/addon.json"),
                   QByteArray::fromStdString(first.dump()));
        writeBytes(addonFolder(QStringLiteral("b")) + QStringLiteral("/addon.json"),
                   QByteArray::fromStdString(second.dump()));
        writeBytes(addonFolder(QStringLiteral("Folder")) + QStringLiteral("/addon.json"),
                   QByteArray::fromStdString(renamed.dump()));
        // Ignored: no record, a record deeper down, a plain file, a folder named addon.json.
        QDir().mkpath(addonFolder(QStringLiteral("empty")));
        writeBytes(addonFolder(QStringLiteral("c")) + QStringLiteral("/deeper/addon.json"), "not json");
        writeBytes(program.ADDON_PATH + QStringLiteral("/addon.json"), "not json");
        QDir().mkpath(addonFolder(QStringLiteral("d")) + QStringLiteral("/addon.json"));

        listed = program.getInstalledAddonInfo();
        QVERIFY(listed);
        // "Folder" sorts before "a" (code point order); b's record is read last for "same".
        QCOMPARE(listed->dump(), Json::object({{"realId", renamed}, {"same", second}}).dump());
        QVERIFY(tail.messages(QStringLiteral("获取本地插件信息失败")).isEmpty());

        // One malformed record empties the whole listing.
        writeBytes(addonFolder(QStringLiteral("zz")) + QStringLiteral("/addon.json"), "{\"id\": \"zz\",");
        const test::LogCapture tail2;
        // The folder "zz" comes after the good ones in the order of reading, and still no partial
        // list is returned. The caller gets no value and the log one error line.
        QVERIFY(!program.getInstalledAddonInfo().has_value());
        const QStringList errors = tail2.messages(QStringLiteral("获取本地插件信息失败，报错信息："));
        QCOMPARE(errors.size(), 1);
        QVERIFY(tail2.all(false).value(tail2.all(false).size() - 1).startsWith(QStringLiteral("[ERROR ")));
    }
};

// Run with kInstallChild set to a record, the executable installs it and
// ends: the process the kill test ends at a chosen byte.
int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    // The child leaves before the test object exists, so no second server is started and
    // initTestCase does not run. It has to build program itself, with the same path as the parent,
    // so that both work on the same folders. Its exit code is 0 for a finished install and 1 for a
    // failed one.
    if (const QByteArray child = qgetenv(kInstallChild); !child.isEmpty()) {
        program.build({home() + QStringLiteral("/install/molviProgram")});
        return program.downloadAddonFromInfo(Json::parse(child.toStdString())) ? 0 : 1;
    }
    TestAddonRecords test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_addon_records.moc"

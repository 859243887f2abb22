// Link texts, GET/POST with retries and the single-stream download, against
// the in-process test server on 127.0.0.1.
#include "fixtures/log_capture.h"
#include "fixtures/test_server.h"
#include "molviToolLib/molviToolLib.h"
#include "support/files.h"
#include "support/small_volume.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using molvi::f;
using molvi::test::LogCapture;
using molvi::test::SmallVolume;
using molvi::test::TestServer;

using molvi::test::readBytes;
using molvi::test::writeBytes;

namespace {

// A port on 127.0.0.1 where nobody listens.
int refusedPort() {
    // Binding without naming a port makes the kernel pick a free one, and getsockname reads it
    // back. The socket never listens and is closed before the return, so a connection to that port
    // is refused at once instead of timing out.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The braces zero the struct, which leaves sin_port at 0, the request for a port of the
    // kernel's choice.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(fd);
    // sin_port is in network byte order; callers put the number into a link and need host order.
    return ntohs(address.sin_port);
}

} // namespace

// Runs the web functions of f against one plain HTTP server that all tests share and that serves
// the files written by initTestCase. Tests that count requests call resetCounts first, since the
// counts would otherwise include earlier tests. Log lines are part of the contract: a LogCapture
// gathers them and they are compared with the literal Chinese texts, so rewording a message in the
// library means changing it here too.
class WebTest : public QObject {
    Q_OBJECT
    QTemporaryDir served;
    // Declared after served, so it is destroyed first even if cleanupTestCase has not run, and the
    // folder outlives the server that reads from it.
    std::unique_ptr<TestServer> server;
    QString fileSha;

private Q_SLOTS:
    void initTestCase() {
        // The size matters beyond this line: the limit tests use 699999 as one byte too few and
        // 700000 as just enough. fileSha is what finished downloads are compared with.
        fileSha = TestServer::writeRandomFile(served.filePath("files/pkg.zip"), 700000, 11);
        writeBytes(served.filePath("files/hello.txt"), "你好, molvi");
        writeBytes(served.filePath("files/plain"), "no extension");
        // Zeros shrink to a few KiB under gzip but unpack to 4 MiB. With a limit of 1 MiB, a check
        // that counted the bytes on the wire would let this file through.
        writeBytes(served.filePath("files/zeros.bin"), QByteArray(4 * 1024 * 1024, '\0'));
        server = std::make_unique<TestServer>(served.path());
    }

    void isUrl_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("http") << "http://a/b" << true;
        QTest::newRow("https") << "https://a" << true;
        // The prefix is compared case-sensitively and from the very first character, so capitals
        // or a leading blank already make the text something other than a link.
        QTest::newRow("capital scheme") << "HTTP://a/b" << false;
        QTest::newRow("leading blank") << " http://a/b" << false;
        QTest::newRow("ftp") << "ftp://a/b" << false;
        QTest::newRow("no scheme") << "example.com/a.zip" << false;
    }
    void isUrl() {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(f.isUrl(text), expected);
    }

    void joinUrl_data() {
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<QString>("expected");
        // An empty list gives an empty string without being an error; joinUrl() tells this row
        // from the refused ones by looking at parts.
        QTest::newRow("none") << QStringList{} << "";
        QTest::newRow("one") << QStringList{"http://a/b/c"} << "http://a/b/c";
        // Merging gives /b/../../../g. The first dot-dot removes b, the other two find nothing
        // left to remove and are dropped, which leaves /g.
        QTest::newRow("too many dot-dots") << QStringList{"http://a/b/c", "../../../g"} << "http://a/g";
        QTest::newRow("own scheme replaces all") << QStringList{"http://a/b", "https://c/d"} << "https://c/d";
        // Empty strings are skipped wherever they stand, even in front of the base. The slash
        // after b keeps that segment; without it c.json would take its place.
        QTest::newRow("empty parts change nothing")
            << QStringList{"", "http://a/b/", "", "c.json"} << "http://a/b/c.json";
        QTest::newRow("chain") << QStringList{"http://h/acc/", "Code/", "program/index.json"}
                               << "http://h/acc/Code/program/index.json";
        QTest::newRow("empty path under an authority")
            << QStringList{"http://h", "a.zip"} << "http://h/a.zip";

        // Every byte that resolution does not remove is kept as written.
        QTest::newRow("encoded blanks stay encoded")
            << QStringList{"http://a/my%20files/", "a%20b.zip?q=x%20y"}
            << "http://a/my%20files/a%20b.zip?q=x%20y";
        QTest::newRow("encoded UTF-8 stays encoded")
            << QStringList{"http://h/%E4%B8%AD/", "%E6%96%87.zip"} << "http://h/%E4%B8%AD/%E6%96%87.zip";
        QTest::newRow("encoded unreserved stays encoded")
            << QStringList{"http://h/%7Euser/", "a%2Db"} << "http://h/%7Euser/a%2Db";
        // %zz is no valid escape, yet it neither fails the join nor turns into %25zz.
        QTest::newRow("stray percent kept") << QStringList{"http://h/a/", "%zz.zip"} << "http://h/a/%zz.zip";
        // The scheme in capitals is accepted here, while isUrl says no to the same spelling.
        QTest::newRow("host case kept")
            << QStringList{"HTTP://Example.COM/A/", "b"} << "HTTP://Example.COM/A/b";
        QTest::newRow("backslash kept") << QStringList{"http://h/a/", "b\\c.zip"} << "http://h/a/b\\c.zip";
        QTest::newRow("blank and non-ASCII kept")
            << QStringList{"http://h/我的 文件/", "中.zip"} << "http://h/我的 文件/中.zip";
        // The colons inside the brackets belong to the address, and only the one after the closing
        // bracket starts the port. The dot-dot then removes a from the path and leaves host and
        // port alone.
        QTest::newRow("IPv6 host and port")
            << QStringList{"http://[::1]:8080/a/", "../b"} << "http://[::1]:8080/b";
        // The second part brings its own path, query and fragment. Its ? and # have nothing behind
        // them but still count as present, so both marks stay in the result.
        QTest::newRow("empty query and fragment kept")
            << QStringList{"http://h/a?#", "b?#"} << "http://h/b?#";

        // An invalid part fails the whole join instead of dropping what came before.
        QTest::newRow("unclosed bracket in the middle")
            << QStringList{"http://h/a/", "http://[", "../../x"} << "";
        QTest::newRow("invalid base") << QStringList{"http://[/a/", "b"} << "";
        // The port 8x is not a number, and being the last part does not excuse it.
        QTest::newRow("invalid last part") << QStringList{"http://h/a/", "http://h:8x/"} << "";
        // The double colon may stand for a run of zeros once in an IPv6 address; a second one
        // makes it ambiguous.
        QTest::newRow("not an IPv6 address") << QStringList{"http://h/", "http://[1::2::3]/"} << "";
        // Two leading slashes start an authority, so h] is read as a host and not as a path
        // segment.
        QTest::newRow("bracket outside the host") << QStringList{"http://h/", "//h]/"} << "";
        // A scheme must begin with a letter, so 1a is none, and a relative path may not have a
        // colon in its first segment. No reading of the text is left.
        QTest::newRow("colon in the first segment") << QStringList{"http://h/", "1a:b"} << "";
        QTest::newRow("control character") << QStringList{"http://h/", "a\nb"} << "";

        // The examples of RFC 3986 section 5.4 against its base.
        const QString base = "http://a/b/c/d;p?q";
        // A reference with a path replaces what follows the last slash of the base path: g drops
        // d;p and the query. ?y keeps d;p and replaces the query, #s keeps both. Dot segments are
        // resolved in the path alone, so g?y/../x stays as written. In the last pair the scheme
        // equals that of the base and the reference still counts as absolute, giving http:g.
        const QList<QPair<QString, QString>> examples = {
            // 5.4.1, normal
            {"g:h", "g:h"},
            {"g", "http://a/b/c/g"},
            {"./g", "http://a/b/c/g"},
            {"g/", "http://a/b/c/g/"},
            {"/g", "http://a/g"},
            {"//g", "http://g"},
            {"?y", "http://a/b/c/d;p?y"},
            {"g?y", "http://a/b/c/g?y"},
            {"#s", "http://a/b/c/d;p?q#s"},
            {"g#s", "http://a/b/c/g#s"},
            {"g?y#s", "http://a/b/c/g?y#s"},
            {";x", "http://a/b/c/;x"},
            {"g;x", "http://a/b/c/g;x"},
            {"g;x?y#s", "http://a/b/c/g;x?y#s"},
            {".", "http://a/b/c/"},
            {"./", "http://a/b/c/"},
            {"..", "http://a/b/"},
            {"../", "http://a/b/"},
            {"../g", "http://a/b/g"},
            {"../..", "http://a/"},
            {"../../", "http://a/"},
            {"../../g", "http://a/g"},
            // 5.4.2, abnormal
            {"../../../g", "http://a/g"},
            {"../../../../g", "http://a/g"},
            {"/./g", "http://a/g"},
            {"/../g", "http://a/g"},
            {"g.", "http://a/b/c/g."},
            {".g", "http://a/b/c/.g"},
            {"g..", "http://a/b/c/g.."},
            {"..g", "http://a/b/c/..g"},
            {"./../g", "http://a/b/g"},
            {"./g/.", "http://a/b/c/g/"},
            {"g/./h", "http://a/b/c/g/h"},
            {"g/../h", "http://a/b/c/h"},
            {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
            {"g;x=1/../y", "http://a/b/c/y"},
            {"g?y/./x", "http://a/b/c/g?y/./x"},
            {"g?y/../x", "http://a/b/c/g?y/../x"},
            {"g#s/./x", "http://a/b/c/g#s/./x"},
            {"g#s/../x", "http://a/b/c/g#s/../x"},
            {"http:g", "http:g"},
        };
        // The rows are added to the same table, so joinUrl() also checks that these joins log no
        // error.
        for (const auto &[reference, target] : examples)
            QTest::addRow("RFC 3986: %s", qPrintable(reference)) << QStringList{base, reference} << target;
    }
    void joinUrl() {
        QFETCH(QStringList, parts);
        QFETCH(QString, expected);
        // Must exist before the call below, whose messages it is to collect.
        LogCapture capture;
        QCOMPARE(f.joinUrl(parts), expected);
        // A refused join says which part it refused; a good one says nothing.
        const QStringList errors = capture.lines("ERROR");
        // An empty expected text stands for a refusal, except when there was nothing to join.
        if (expected.isEmpty() && !parts.isEmpty()) {
            // One line, even where parts follow the bad one: the join stops there instead of
            // reporting again for the rest.
            QCOMPARE(errors.size(), 1);
            // The part named between the two fixed pieces is not compared, but QVERIFY2 prints the
            // whole line on failure.
            QVERIFY2(errors.first().startsWith("拼接链接失败，") &&
                         errors.first().endsWith("不是有效的链接！"),
                     qPrintable(errors.first()));
        } else {
            QCOMPARE(errors, QStringList());
        }
    }

    void fileName_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "https://h/d/pkg.zip"
                               << "pkg.zip";
        // The query has to go before the last slash is looked for; otherwise the slash in x=/y
        // would make the name y.
        QTest::newRow("query dropped") << "https://h/d/pkg.zip?token=1&x=/y"
                                       << "pkg.zip";
        QTest::newRow("fragment dropped") << "https://h/d/a.txt#part"
                                          << "a.txt";
        // A semicolon and what follows it in the last segment are cut like a query, so the name is
        // a.txt and not a.txt;type=i.
        QTest::newRow("params dropped") << "https://h/d/a.txt;type=i"
                                        << "a.txt";
        // No name is an empty string and not the last folder's name. singleDownload refuses such a
        // link when its target is a folder.
        QTest::newRow("trailing slash") << "https://h/d/"
                                        << "";
        // The host must not pass for a file name, although it follows the last slash of the text.
        QTest::newRow("no path") << "https://h"
                                 << "";
        QTest::newRow("not decoded") << "https://h/a%20b.zip"
                                     << "a%20b.zip";
        // The literal holds one backslash. It separates like a slash here, so the name can't carry
        // a folder part with it, whereas joinUrl keeps it as an ordinary character.
        QTest::newRow("backslash") << "https://h/d\\x.bin"
                                   << "x.bin";
        // Without a scheme there is no host to split off, but the query is still cut.
        QTest::newRow("no scheme is all path") << "h/d/pkg.zip?x"
                                               << "pkg.zip";
        QTest::newRow("encoded UTF-8 not decoded") << "http://h/d/%E4%B8%AD.zip"
                                                   << "%E4%B8%AD.zip";
        // Joining keeps %2F and %3F encoded, so neither acts as a separator: the name ends at the
        // real question mark. Decoding first would turn %3F into a question mark and cut the name
        // down to c.
        QTest::newRow("name of a joined link") << f.joinUrl("http://h/a%2Fb/", "c%3F.zip?x#y") << "c%3F.zip";
        QTest::newRow("host only, with a port") << "http://[::1]:80"
                                                << "";
    }
    void fileName() {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QCOMPARE(f.getFileNameFromUrl(url), expected);
    }

    void getReturnsAnyStatusAfterOneAttempt() {
        LogCapture capture;
        server->resetCounts();
        const QString url = server->url("files/hello.txt?status=404");
        const auto response = f.getUrl(url, f.REQUEST_HEADER(), molvi::Timeout(15, 30));
        // A 404 is an answer, so the caller gets the response and must look at statusCode itself.
        // The single request and the absence of warnings show that it is not retried.
        QVERIFY(response);
        QCOMPARE(response->statusCode, 404);
        QCOMPARE(server->requestCount("files/hello.txt"), 1);
        QCOMPARE(capture.lines("WARNING"), QStringList());
        QCOMPARE(capture.lines("INFO"), QStringList{QString("正在Get请求%1的信息！").arg(url)});
        QCOMPARE(server->requests("files/hello.txt").first().userAgent,
                 f.REQUEST_HEADER().value("User-Agent"));
    }

    void getBodyHeadersAndScheme() {
        server->resetCounts();
        // No scheme: plain HTTP is used, and the log names the link as passed.
        const QString bare = QString("127.0.0.1:%1/files/hello.txt?redirect=2").arg(server->port());
        LogCapture capture;
        const auto response = f.getUrl(bare);
        QVERIFY(response);
        QCOMPARE(response->statusCode, 200);
        QCOMPARE(response->text(), QString("你好, molvi"));
        QVERIFY(!response->header("etag").isEmpty());
        // The response carries the link that finally answered, not the one passed in.
        QVERIFY(response->url.endsWith("redirect=0"));
        // redirect counts down: the requests for 2 and 1 are redirected and the one for 0 delivers
        // the body, which makes three.
        QCOMPARE(server->requestCount("files/hello.txt"), 3);
        // value(0) gives an empty string on an empty list, so a missing line fails the comparison
        // instead of reading out of range.
        QCOMPARE(capture.lines("INFO").value(0), QString("正在Get请求%1的信息！").arg(bare));
        // Without a header map no browser identity is sent.
        QVERIFY(!server->requests("files/hello.txt").first().userAgent.startsWith("Mozilla"));
        // The body arrives compressed and text() has to be readable without any step by the
        // caller.
        const auto gz = f.getUrl(server->url("files/hello.txt?gzip=1"));
        QVERIFY(gz);
        QCOMPARE(gz->text(), QString("你好, molvi"));
    }

    void getRetriesThenFails() {
        LogCapture capture;
        const QString url = QString("127.0.0.1:%1/x.json").arg(refusedPort());
        const QString link = "http://" + url;
        QVERIFY(!f.getUrl(url));
        const QStringList warnings = capture.lines("WARNING");
        // Five attempts are the default when no count is passed. The warning after the fifth still
        // speaks of a retry, and the separate error line then marks the end.
        QCOMPARE(warnings.size(), 5);
        for (int i = 0; i < 5; ++i) {
            QVERIFY2(warnings[i].startsWith(QString("第%1次Get请求%2失败，错误信息为").arg(i + 1).arg(link)),
                     qPrintable(warnings[i]));
            QVERIFY(warnings[i].endsWith("，正在重试中！"));
        }
        QCOMPARE(capture.lines("ERROR"), QStringList{QString("Get请求%1失败！").arg(link)});

        // Moves the starting point of the capture, so the five warnings above do not count in the
        // checks that follow.
        capture.mark();
        // Zero attempts means none is made: no warning appears, yet the call still ends with the
        // error line and an empty result.
        QVERIFY(!f.getUrl(link, std::nullopt, molvi::Timeout(5, 10), 0));
        QCOMPARE(capture.lines("WARNING"), QStringList());
        QCOMPARE(capture.lines("ERROR"), QStringList{QString("Get请求%1失败！").arg(link)});
    }

    void getReadTimeoutAndCertificateAreFailures() {
        LogCapture capture;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!f.getUrl(server->url("files/pkg.zip?hang=0"), std::nullopt, molvi::Timeout(2, 1), 2));
        QCOMPARE(capture.lines("WARNING").size(), 2);
        // A loose upper bound: without a working timeout the server's silence would hold the two
        // attempts up far longer.
        QVERIFY(timer.elapsed() < 15000);

        TestServer secure(served.path(), TestServer::Scheme::Https);
        capture.mark();
        QVERIFY(!f.getUrl(secure.url("files/hello.txt"), std::nullopt, molvi::Timeout(5), 1));
        QCOMPARE(capture.lines("WARNING").size(), 1);
        // The certificate is refused during the TLS handshake, before an HTTP request could be
        // sent, so the server has counted nothing.
        QCOMPARE(secure.requestCount("files/hello.txt"), 0);
    }

    void postSendsJson() {
        LogCapture capture;
        server->resetCounts();
        // ordered_json keeps the order of insertion, b before a. nlohmann::json would sort the
        // keys, and the comparison with the sent bytes below would fail.
        nlohmann::ordered_json body = {{"b", 1}, {"a", "名字"}};
        const auto response = f.postUrl(server->url("api/echo"), body, f.REQUEST_HEADER());
        QVERIFY(response);
        QCOMPARE(response->statusCode, 200);
        QCOMPARE(response->json(), body);
        QCOMPARE(QString::fromUtf8(server->requests("api/echo").first().body),
                 QString(R"({"b":1,"a":"名字"})"));
        QCOMPARE(server->requests("api/echo").first().contentType, QString("application/json"));
        QCOMPARE(capture.lines("INFO").value(0),
                 QString("正在Post请求%1的信息！").arg(server->url("api/echo")));

        capture.mark();
        const QString refused = QString("http://127.0.0.1:%1/api").arg(refusedPort());
        QVERIFY(!f.postUrl(refused, body, std::nullopt, molvi::Timeout(5), 2));
        // Post follows the same scheme as Get: a warning for each of the two attempts, then one
        // error.
        QCOMPARE(capture.lines("WARNING").size(), 2);
        QVERIFY(capture.lines("WARNING").value(0).startsWith(QString("第1次Post请求%1失败").arg(refused)));
        QCOMPARE(capture.lines("ERROR"), QStringList{QString("Post请求%1失败！").arg(refused)});
    }

    // A body kept in memory stops at the limit: the attempt fails with its
    // own line instead of growing without end.
    void bodyLimit_data() {
        QTest::addColumn<bool>("post");
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("limit");    // -1: the default
        QTest::addColumn<qint64>("received"); // -1: refused
        QTest::newRow("endless body, default limit")
            << false << "files/x?endless=1" << qint64(-1) << qint64(-1);
        QTest::newRow("endless body") << false << "files/x?endless=1" << qint64(1 << 20) << qint64(-1);
        // The pair with the next row fixes the boundary for the 700000-byte file: 699999 fails and
        // 700000 passes, so a body may be as large as the limit.
        QTest::newRow("one byte over") << false << "files/pkg.zip" << qint64(699999) << qint64(-1);
        QTest::newRow("exactly the limit") << false << "files/pkg.zip" << qint64(700000) << qint64(700000);
        QTest::newRow("decoded size counts")
            << false << "files/zeros.bin?gzip=1" << qint64(1 << 20) << qint64(-1);
        QTest::newRow("post answer over") << true << "api/echo" << qint64(5) << qint64(-1);
        // The echoed body {"a":1} is 7 bytes long, above the limit of 5 in the row before and
        // within the 64 here.
        QTest::newRow("post answer within") << true << "api/echo" << qint64(64) << qint64(7);
    }
    void bodyLimit() {
        QFETCH(bool, post);
        QFETCH(QString, path);
        QFETCH(qint64, limit);
        QFETCH(qint64, received);
        LogCapture capture;
        const QString url = server->url(path);
        const molvi::Timeout timeout(15, 30);
        // The limit that the message must name; kBodyLimit stands in where the call leaves the
        // argument out.
        const qint64 used = limit < 0 ? molvi::Web::kBodyLimit : limit;
        const nlohmann::ordered_json body = {{"a", 1}};
        std::optional<molvi::Response> response;
        // For -1 the argument is left out rather than passed on, so that the functions' own
        // default is what gets tested.
        if (post)
            response = limit < 0 ? f.postUrl(url, body, std::nullopt, timeout, 2)
                                 : f.postUrl(url, body, std::nullopt, timeout, 2, limit);
        else
            response = limit < 0 ? f.getUrl(url, std::nullopt, timeout, 2)
                                 : f.getUrl(url, std::nullopt, timeout, 2, limit);
        if (received >= 0) {
            QVERIFY(response);
            QCOMPARE(response->body.size(), received);
            QCOMPARE(capture.lines("WARNING"), QStringList());
            return;
        }
        QVERIFY(!response);
        const QString method = post ? "Post" : "Get";
        const QString reason = QString("响应内容超过%1字节的上限").arg(used);
        // A body over the limit is treated like any failed attempt, so it is fetched again and
        // fails twice. The parentheses around the list are needed because the preprocessor would
        // split the macro's arguments at the commas inside the braces.
        QCOMPARE(
            capture.lines("WARNING"),
            (QStringList{QString("第1次%1请求%2失败，错误信息为%3，正在重试中！").arg(method, url, reason),
                         QString("第2次%1请求%2失败，错误信息为%3，正在重试中！").arg(method, url, reason)}));
        QCOMPARE(capture.lines("ERROR"), QStringList{QString("%1请求%2失败！").arg(method, url)});
    }

    void singleDownloadIntoFolderAndNumberedName() {
        QTemporaryDir target;
        const QString url = server->url("files/pkg.zip?x=1");
        LogCapture capture;
        // An existing folder receives the link's file name.
        const auto first = f.singleDownload(url, target.path());
        // The query ?x=1 is not part of the name. The returned path is the place actually written
        // to, which the caller can't know beforehand when a folder or a numbered name is involved.
        QCOMPARE(first, std::optional<QString>(target.filePath("pkg.zip")));
        QCOMPARE(TestServer::sha256(*first), fileSha);
        QCOMPARE(capture.lines("INFO"),
                 (QStringList{QString("正在单线程下载文件%1到%2！").arg(url, *first),
                              QString("已将文件%1单线程下载到到%2！").arg(url, *first)}));
        // Default flags onto an existing file: a free numbered name, the old file untouched.
        writeBytes(*first, "old");
        // The number goes before the extension, giving pkg (1).zip, and the result differs from
        // the path passed in.
        const auto second = f.singleDownload(url, *first);
        QCOMPARE(second, std::optional<QString>(target.filePath("pkg (1).zip")));
        QCOMPARE(readBytes(*first), QByteArray("old"));
        QCOMPARE(TestServer::sha256(*second), fileSha);
        // exist and force: overwritten in place.
        QCOMPARE(f.singleDownload(url, *first, true, true), first);
        QCOMPARE(TestServer::sha256(*first), fileSha);
        // A link without a dot in its name; a missing parent folder is created.
        const QString deep = target.filePath("a/b/plain");
        QCOMPARE(f.singleDownload(server->url("files/plain"), deep), std::optional<QString>(deep));
        QCOMPARE(readBytes(deep), QByteArray("no extension"));
    }

    void singleDownloadSkipsExistingWithoutTraffic_data() {
        QTest::addColumn<bool>("force");
        QTest::newRow("without force") << false;
        QTest::newRow("with force") << true;
    }
    void singleDownloadSkipsExistingWithoutTraffic() {
        QFETCH(bool, force);
        QTemporaryDir target;
        const QString file = target.filePath("hello.txt");
        writeBytes(file, "mine");
        // Without this, requests of earlier tests would spoil the zero checked after the call.
        server->resetCounts();
        LogCapture capture;
        // With the third argument false an existing file ends the call before any request. The
        // fourth makes no difference to that, as both rows show.
        QCOMPARE(f.singleDownload(server->url("files/hello.txt"), file, false, force), std::nullopt);
        QCOMPARE(server->totalRequests(), 0);
        QCOMPARE(readBytes(file), QByteArray("mine"));
        QCOMPARE(capture.lines("WARNING"),
                 QStringList{QString("由于文件%1已存在，自动跳过单线程下载！").arg(file)});
        // Once the file is gone, the same call fetches it under that very name.
        QVERIFY(QFile::remove(file));
        // The third argument concerns existing files only; a missing one is fetched as usual and
        // gets no number.
        QCOMPARE(f.singleDownload(server->url("files/hello.txt"), file, false, force),
                 std::optional<QString>(file));
        QCOMPARE(readBytes(file), QByteArray("你好, molvi"));
    }

    void singleDownloadFailures_data() {
        QTest::addColumn<QString>("query");
        // Unlike getUrl, a download treats an error status as a failure, so the server's error
        // page never ends up as the file.
        QTest::newRow("error status") << "status=404";
        QTest::newRow("short body") << "short=1000";
        QTest::newRow("dropped connection") << "drop=5000";
    }
    void singleDownloadFailures() {
        QFETCH(QString, query);
        QTemporaryDir target;
        const QString file = target.filePath("pkg.zip");
        const QString url = server->url("files/pkg.zip?" + query);
        LogCapture capture;
        // These failures come back as an empty result and one error line; no exception is thrown.
        QCOMPARE(f.singleDownload(url, file, true, true), std::nullopt);
        // Nothing that could pass for a finished file is left behind.
        QVERIFY(!QFile::exists(file));
        const QStringList errors = capture.lines("ERROR");
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith(QString("单线程下载文件%1到%2失败，报错信息：").arg(url, file)),
                 qPrintable(errors.first()));
    }

    // The one failure that reaches the caller: the missing parent folder cannot be made.
    void singleDownloadRaisesWhenTheFolderCannotBeMade() {
        QTemporaryDir target;
        // A regular file stands where the path needs a folder, so file/sub can't be created.
        writeBytes(target.filePath("file"), "x");
        server->resetCounts();
        bool raised = false;
        try {
            f.singleDownload(server->url("files/hello.txt"), target.filePath("file/sub/hello.txt"));
        } catch (const molvi::Error &) {
            raised = true;
        }
        QVERIFY(raised);
        // The folder is made before the request goes out, so a failure there costs no traffic.
        QCOMPARE(server->totalRequests(), 0);
        QCOMPARE(readBytes(target.filePath("file")), QByteArray("x"));
    }

    // A link that names no file cannot go into a folder: nothing is fetched or
    // written, least of all beside or above the folder.
    void singleDownloadIntoFolderNeedsAFileName_data() {
        QTest::addColumn<QString>("link");
        // The names these links yield are empty, a dot and a dot-dot. Appended to the folder, the
        // last two would point at the folder itself and at its parent.
        QTest::newRow("path ends in a slash") << "files/";
        QTest::newRow("dot") << "files/.";
        QTest::newRow("dot-dot") << "files/..";
    }
    void singleDownloadIntoFolderNeedsAFileName() {
        QFETCH(QString, link);
        QTemporaryDir parent;
        const QString folder = parent.filePath("dl");
        // The folder has to exist: that is what makes singleDownload look for a name in the link
        // instead of taking the path as the file.
        QVERIFY(QDir().mkpath(folder));
        server->resetCounts();
        LogCapture capture;
        QCOMPARE(f.singleDownload(server->url(link), folder), std::nullopt);
        QCOMPARE(server->totalRequests(), 0);
        // Looking in the parent as well catches a file written beside the folder, which a look
        // into dl alone would miss.
        QCOMPARE(QDir(parent.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"dl"});
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(capture.lines("ERROR"),
                 QStringList{QString("单线程下载文件%1到%2失败，报错信息：链接中没有可用的文件名！")
                                 .arg(server->url(link), folder)});
    }

    // A size cap and the target volume's free space end a download before it
    // outgrows either; nothing is left under the target's name.
    void singleDownloadBounded_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<qint64>("limit"); // -1: no cap
        // The start of the expected message. Empty means the download succeeds, and disk is
        // replaced in the test once the volume's path is known.
        QTest::addColumn<QString>("reason");
        QTest::newRow("endless body")
            << "files/x?endless=1" << qint64(1 << 20) << "文件超过1048576字节的上限";
        // With an announced length the message names both the size and the cap. The next row has
        // no length to go by, so its message names the cap alone.
        QTest::newRow("announced length over the cap")
            << "files/pkg.zip" << qint64(699999) << "文件大小700000字节超过699999字节的上限";
        QTest::newRow("without a length")
            << "files/pkg.zip?nolength=1" << qint64(699999) << "文件超过699999字节的上限";
        QTest::newRow("decoded size counts")
            << "files/zeros.bin?gzip=1" << qint64(1 << 20) << "文件超过1048576字节的上限";
        // Equal to the cap is still allowed; together with the 699999 rows this fixes the
        // comparison at one byte.
        QTest::newRow("exactly the cap") << "files/pkg.zip" << qint64(700000) << "";
        // A sparse file announces more than the target's small volume holds.
        QTest::newRow("larger than the free space") << "files/huge.bin" << qint64(-1) << "disk";
    }
    void singleDownloadBounded() {
        QFETCH(QString, link);
        QFETCH(qint64, limit);
        QFETCH(QString, reason);
        QTemporaryDir scratch;
        // A missed free-space check fails within the volume's few MiB.
        std::optional<SmallVolume> volume;
        QString folder = scratch.path();
        if (reason == "disk") {
            volume.emplace(4 << 20);
            // Not every machine lets the test set up such a volume. The row is then skipped with
            // the reason given and does not count as failed.
            if (!volume->isValid())
                QSKIP(qPrintable(volume->reason()));
            folder = volume->path();
            QFile huge(served.filePath("files/huge.bin"));
            QVERIFY(huge.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Growing an empty file leaves a hole, so the 64 MiB take up hardly any space on disk
            // while the server still announces the full size, sixteen times the volume's 4 MiB.
            QVERIFY(huge.resize(64 << 20));
            // The message goes on with the free space, which can't be known here, so the expected
            // text stops just before the figure.
            reason = QString("%1所在磁盘的可用空间只有").arg(folder);
        }
        const QString file = folder + "/out.bin";
        const std::optional<qint64> cap = limit < 0 ? std::nullopt : std::optional<qint64>(limit);
        LogCapture capture;
        const auto result = f.singleDownload(server->url(link), file, true, true, std::nullopt, cap);
        // Stands before the comparisons because a failing one returns from the function and would
        // leave the file behind for later tests. In the other rows there is nothing to remove, and
        // the result is ignored.
        QFile::remove(served.filePath("files/huge.bin"));
        if (reason.isEmpty()) {
            QCOMPARE(result, std::optional<QString>(file));
            QCOMPARE(TestServer::sha256(file), fileSha);
            return;
        }
        QCOMPARE(result, std::nullopt);
        QVERIFY(!QFile::exists(file));
        const QStringList errors = capture.lines("ERROR");
        QCOMPARE(errors.size(), 1);
        const QString head = QString("单线程下载文件%1到%2失败，报错信息：").arg(server->url(link), file);
        // Only the two ends are compared, which leaves room for the free space figure in the disk
        // row.
        QVERIFY2(errors.first().startsWith(head + reason) && errors.first().endsWith("！"),
                 qPrintable(errors.first()));
    }

    void singleDownloadRefusesSelfSignedAndDecodesGzip() {
        QTemporaryDir target;
        TestServer secure(served.path(), TestServer::Scheme::Https);
        // The certificate refusal ends in an empty result and no file, so the next download finds
        // the name pkg.zip free.
        QCOMPARE(f.singleDownload(secure.url("files/pkg.zip"), target.path()), std::nullopt);
        QVERIFY(!QFile::exists(target.filePath("pkg.zip")));
        const auto gz = f.singleDownload(server->url("files/pkg.zip?gzip=1"), target.path());
        QVERIFY(gz);
        // fileSha belongs to the uncompressed file, so a match means the body was unpacked before
        // it was written.
        QCOMPARE(TestServer::sha256(*gz), fileSha);
    }

    // Stops the server while the folder it serves still exists; served is removed later, with the
    // test object.
    void cleanupTestCase() { server.reset(); }
};

QTEST_GUILESS_MAIN(WebTest)
#include "test_web.moc"

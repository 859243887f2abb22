// The test server's own behaviour, checked with plain libcurl: every other
// network test relies on these faults doing exactly what they say.
#include "fixtures/test_server.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <curl/curl.h>

using molvi::test::TestServer;

namespace {

// The outcome of one transfer. The libcurl code and the HTTP status are separate, because a cut
// body is a transfer error even when the status line was fine, and a 404 is a successful transfer.
struct Reply {
    CURLcode code = CURLE_OK;
    long status = 0;
    QByteArray body;
    QByteArray headers;
    // When redirects are followed, the headers of each response are gathered in turn. The loop
    // does not stop at a match, so the last value wins, which is the final response's if it sends
    // that header. Names are compared without regard to case, and a missing header gives an empty
    // array.
    QByteArray header(const QByteArray &name) const {
        QByteArray value;
        for (const QByteArray &line : headers.split('\n')) {
            const int colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
                value = line.mid(colon + 1).trimmed();
        }
        return value;
    }
};

// Serves as both body and header callback. libcurl aborts the transfer if the returned count
// differs from what it passed in, so the full size is reported.
size_t collect(char *data, size_t size, size_t count, void *target) {
    static_cast<QByteArray *>(target)->append(data, static_cast<int>(size * count));
    return size * count;
}

Reply fetch(const QString &url, const QByteArray &range = {}, const QByteArray &ifRange = {},
            const QString &caFile = {}, bool decode = false) {
    Reply reply;
    CURL *curl = curl_easy_init();
    const QByteArray u = url.toUtf8(), ca = caFile.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, u.constData());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.headers);
    // Caps the whole transfer at 20 seconds, so a stalled server fails the test and does not hang
    // it.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    if (!range.isEmpty())
        curl_easy_setopt(curl, CURLOPT_RANGE, range.constData());
    curl_slist *list = nullptr;
    // libcurl does not copy this list, so it must live until the transfer is over; it is freed
    // after curl_easy_perform. Without an If-Range value the list stays null, which sets no custom
    // headers.
    if (!ifRange.isEmpty())
        list = curl_slist_append(list, QByteArray("If-Range: " + ifRange).constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca.constData());
    // Makes libcurl request compressed replies and unpack them before collect sees the bytes. The
    // Content-Encoding header still shows what was sent.
    if (decode)
        curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    reply.code = curl_easy_perform(curl);
    // After redirects this is the status of the last response, not of the first.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    return reply;
}

} // namespace

class FixtureTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // The bytes of data/file.bin, against which received bodies are compared.
    QByteArray content;
    // Held by pointer because the server is started only once the folder has been checked and
    // filled.
    std::unique_ptr<TestServer> server;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir.isValid());
        // The range limits and cut sizes in the tests below are worked out from this length of
        // 300000 bytes.
        TestServer::writeRandomFile(dir.filePath("data/file.bin"), 300000, 7);
        QFile file(dir.filePath("data/file.bin"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        content = file.readAll();
        server = std::make_unique<TestServer>(dir.path());
    }

    void ranges_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<long>("status");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("acceptRanges");
        QTest::newRow("whole file") << "" << QByteArray() << 200L << 0 << 300000 << true;
        QTest::newRow("bounded range") << "" << QByteArray("1000-1999") << 206L << 1000 << 1000 << true;
        // The last valid offset is 299999, so a range open from 299990 covers 10 bytes.
        QTest::newRow("open range") << "" << QByteArray("299990-") << 206L << 299990 << 10 << true;
        // 300000 is the first offset past the end, which makes the range unsatisfiable. The body
        // of a 416 reply is not compared.
        QTest::newRow("past the end") << "" << QByteArray("300000-") << 416L << 0 << 0 << true;
        // norange and badrange both ignore the range and send the whole file with 200. They differ
        // in what they announce: badrange still claims "Accept-Ranges: bytes", so a client cannot
        // rely on that header alone.
        QTest::newRow("norange") << "norange=1" << QByteArray("1000-1999") << 200L << 0 << 300000 << false;
        QTest::newRow("badrange") << "badrange=1" << QByteArray("1000-1999") << 200L << 0 << 300000 << true;
        // The request starts at 1000 but the reply covers 1001 to 1999, which is 999 bytes. Its
        // Content-Range describes the bytes really sent, so a client notices the shift only by
        // comparing that header with its request.
        QTest::newRow("wrongrange") << "wrongrange=1" << QByteArray("1000-1999") << 206L << 1001 << 999
                                    << true;
        QTest::newRow("nolength") << "nolength=1" << QByteArray("1000-1999") << 200L << 0 << 300000 << false;
    }
    void ranges() {
        QFETCH(QString, query);
        QFETCH(QByteArray, range);
        QFETCH(long, status);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(bool, acceptRanges);
        const Reply reply = fetch(server->url("data/file.bin?" + query), range);
        QCOMPARE(reply.code, CURLE_OK);
        QCOMPARE(reply.status, status);
        if (status != 416)
            QVERIFY(reply.body == content.mid(start, length));
        QCOMPARE(reply.header("Accept-Ranges") == "bytes", acceptRanges);
        // The end offset is inclusive: start 1000 and length 1000 give "bytes 1000-1999/300000".
        if (status == 206)
            QCOMPARE(reply.header("Content-Range"),
                     QByteArray("bytes %1-%2/300000")
                         .replace("%1", QByteArray::number(start))
                         .replace("%2", QByteArray::number(start + length - 1)));
        // Content-Length must be absent for nolength and present in all the other rows, the 416
        // reply included.
        QCOMPARE(reply.header("Content-Length").isEmpty(), query.startsWith("nolength"));
    }

    void ifRangeMismatchGivesWholeFile() {
        const Reply first = fetch(server->url("data/file.bin"));
        const QByteArray etag = first.header("ETag");
        QVERIFY(!etag.isEmpty());
        // A matching ETag lets the range through. A different one means the file may have changed,
        // so the whole of it is sent with 200.
        QCOMPARE(fetch(server->url("data/file.bin"), "10-19", etag).status, 206L);
        const Reply other = fetch(server->url("data/file.bin"), "10-19", "\"other\"");
        QCOMPARE(other.status, 200L);
        QCOMPARE(other.body.size(), content.size());
        // With changing=1 two requests for the same file get different ETags, so a resumed
        // download sees a changed file.
        QVERIFY(fetch(server->url("data/file.bin?changing=1")).header("ETag") !=
                fetch(server->url("data/file.bin?changing=1")).header("ETag"));
    }

    void cutBodies_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("received");
        // short=100 leaves off the last 100 bytes, 300000 - 100 = 299900, while drop=1000 stops
        // after the first 1000.
        QTest::newRow("short") << "short=100" << 299900;
        QTest::newRow("drop") << "drop=1000" << 1000;
    }
    void cutBodies() {
        QFETCH(QString, query);
        QFETCH(int, received);
        // The second round shows that these faults strike on each request, unlike droponce below.
        // What does arrive must still be the true start of the file.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const Reply reply = fetch(server->url("data/file.bin?" + query));
            QCOMPARE(reply.code, CURLE_PARTIAL_FILE);
            QCOMPARE(reply.body.size(), received);
            QVERIFY(reply.body == content.left(received));
        }
    }

    void dropOnceCutsOnlyTheFirstTry() {
        // A file of its own keeps this test's request history apart from that of data/file.bin.
        TestServer::writeRandomFile(dir.filePath("once.bin"), 200000, 3);
        QCOMPARE(fetch(server->url("once.bin?droponce=5000")).code, CURLE_PARTIAL_FILE);
        const Reply second = fetch(server->url("once.bin?droponce=5000"));
        QCOMPARE(second.code, CURLE_OK);
        QCOMPARE(second.body.size(), 200000);
    }

    void statusRedirectGzipAndCounts() {
        // Earlier tests have already requested data/file.bin, so the counters must start afresh
        // for the exact count below.
        server->resetCounts();
        const Reply missing = fetch(server->url("data/file.bin?status=404"));
        QCOMPARE(missing.status, 404L);
        QCOMPARE(fetch(server->url("nothing/here")).status, 404L);
        const Reply redirected = fetch(server->url("data/file.bin?redirect=3"));
        QCOMPARE(redirected.status, 200L);
        QVERIFY(redirected.body == content);
        // One request for the 404 and four for the redirects, counting down from redirect=3 to
        // redirect=0. The request for nothing/here is counted under its own path, and the gzip
        // request comes later.
        QCOMPARE(server->requestCount("data/file.bin"), 5);
        QCOMPARE(server->requests("/data/file.bin").last().query, QString("redirect=0"));
        const Reply gz = fetch(server->url("data/file.bin?gzip=1"), {}, {}, {}, true);
        QCOMPARE(gz.header("Content-Encoding"), QByteArray("gzip"));
        QVERIFY(gz.body == content);
    }

    void slowAndHang() {
        QElapsedTimer timer;
        timer.start();
        TestServer::writeRandomFile(dir.filePath("small.bin"), 40960, 4);
        QCOMPARE(fetch(server->url("small.bin?slow=20")).body.size(), 40960);
        // Only a lower bound is checked, so a busy machine cannot make the test fail by being
        // slower.
        QVERIFY(timer.elapsed() >= 180);
        // A separate handle is used because fetch waits up to 20 seconds. Here 700 ms must run out
        // after exactly 100 bytes have arrived, which proves that the server stalls in mid-body
        // and does not close the connection.
        CURL *curl = curl_easy_init();
        const QByteArray u = server->url("small.bin?hang=100").toUtf8();
        QByteArray body;
        curl_easy_setopt(curl, CURLOPT_URL, u.constData());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 700L);
        QCOMPARE(curl_easy_perform(curl), CURLE_OPERATION_TIMEDOUT);
        QCOMPARE(body.size(), 100);
        curl_easy_cleanup(curl);
    }

    void postIsEchoed() {
        CURL *curl = curl_easy_init();
        const QByteArray u = server->url("api/echo").toUtf8();
        QByteArray body;
        curl_slist *list = curl_slist_append(nullptr, "Content-Type: application/json");
        curl_easy_setopt(curl, CURLOPT_URL, u.constData());
        // Setting the fields turns the request into a POST. libcurl keeps only the pointer, which
        // a string literal satisfies. The explicit Content-Type replaces the form type libcurl
        // would send by default.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "{\"a\":1}");
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        QCOMPARE(curl_easy_perform(curl), CURLE_OK);
        QCOMPARE(body, QByteArray("{\"a\":1}"));
        QCOMPARE(server->requests("api/echo").last().contentType, QString("application/json"));
        curl_slist_free_all(list);
        curl_easy_cleanup(curl);
    }

    void httpsIsSelfSigned() {
        TestServer secure(dir.path(), TestServer::Scheme::Https);
        QVERIFY(secure.url().startsWith("https://127.0.0.1:"));
        // The certificate is signed by no known authority, so the first try must fail at
        // verification. Passing the server's own certificate as the CA file makes the same request
        // succeed, with verification still on.
        QCOMPARE(fetch(secure.url("data/file.bin")).code, CURLE_PEER_FAILED_VERIFICATION);
        const Reply trusted = fetch(secure.url("data/file.bin"), {}, {}, secure.certificatePath());
        QCOMPARE(trusted.code, CURLE_OK);
        QVERIFY(trusted.body == content);
    }

    // Ends the server while the folder it serves still exists; the folder goes later, together
    // with the test object.
    void cleanupTestCase() { server.reset(); }
};

QTEST_GUILESS_MAIN(FixtureTest)
#include "test_fixture_server.moc"

// The segmented engine and MultiDownload against the test server's faults:
// every finished file has the served bytes; a failure leaves no target, and
// a temporary file only with its control file, for a resume.
#include "fixtures/log_capture.h"
#include "fixtures/test_server.h"
#include "molviToolLib/download_engine.h"
#include "molviToolLib/download_name.h"
#include "molviToolLib/json.h"
#include "molviToolLib/molviToolLib.h"
#include "support/files.h"
#include "support/small_volume.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <latch>
#include <random>
#include <thread>

#include <sys/time.h>
#include <unistd.h>

using molvi::MultiDownload;
using molvi::test::LogCapture;
using molvi::test::SmallVolume;
using molvi::test::TestServer;

Q_DECLARE_METATYPE(molvi::MissionResult)

using molvi::test::writeBytes;

namespace {

constexpr qint64 kBig = 6 * 1024 * 1024 + 12345; // several segments, odd length
// A generous deadline for waits on a real transfer: the suite runs beside
// many others, and under sanitizers. A passing wait ends as soon as it holds.
constexpr int kTransferMs = 60000;

QStringList entries(const QString &folder) {
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

// Descriptors of this process open on anything below `folder`.
QStringList openFilesUnder(const QString &folder) {
    QStringList open;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t n =
            ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        const QString path = QFile::decodeName(QByteArray(target, static_cast<int>(n)));
        if (path.startsWith(folder + '/'))
            open.append(path);
    }
    return open;
}

// The done ranges a control file records.
QList<QPair<qint64, qint64>> doneRanges(const QString &control) {
    QList<QPair<qint64, qint64>> out;
    const molvi::Json json = molvi::json::readFile(control);
    for (const auto &range : json["done"])
        out.append({range[0].get<qint64>(), range[1].get<qint64>()});
    return out;
}

// The first byte a "bytes=a-b" header asks for, -1 without one.
qint64 rangeStart(const QString &range) {
    if (!range.startsWith("bytes="))
        return -1;
    return range.mid(6).section('-', 0, 0).toLongLong();
}

} // namespace

class DownloadTest : public QObject {
    Q_OBJECT
    QTemporaryDir served;
    std::unique_ptr<TestServer> server;
    QString bigSha, smallSha;

private Q_SLOTS:
    void initTestCase() {
        bigSha = TestServer::writeRandomFile(served.filePath("big.bin"), kBig, 21);
        smallSha = TestServer::writeRandomFile(served.filePath("a.zip"), 300000, 22);
        TestServer::writeRandomFile(served.filePath("noext"), 1000, 23);
        writeBytes(served.filePath("empty.txt"), "");
        server = std::make_unique<TestServer>(served.path());
        // Failures that the engine would wait out for a minute end soon here.
        molvi::DownloadEngine::setRetryPatience(1500);
    }

    // Faults the engine must get through with the right bytes.
    void finishesDespiteFaults_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("sizeKnown");
        QTest::newRow("ranges") << "" << true;
        QTest::newRow("no range support") << "norange=1" << true;
        QTest::newRow("200 to every range") << "badrange=1" << true;
        QTest::newRow("wrong Content-Range") << "wrongrange=1" << true;
        QTest::newRow("file changes mid-way") << "changing=1" << true;
        QTest::newRow("no length") << "nolength=1" << false;
        QTest::newRow("one cut connection") << "droponce=200000" << true;
        QTest::newRow("every connection cut, ranges resume") << "drop=900000" << true;
        QTest::newRow("every connection cut often, each try gains") << "drop=150000" << true;
        // The first connection (slow) is cut exactly where its first range ends,
        // after the other ranges are in: a range complete before its connection failed.
        QTest::newRow("cut at a range's end, last of all")
            << QString("drop=%1&slowonce=1").arg(kBig / 6) << true;
        QTest::newRow("redirect chain") << "redirect=3" << true;
        QTest::newRow("gzip without asking") << "gzip=1" << true;
    }
    void finishesDespiteFaults() {
        QFETCH(QString, query);
        QFETCH(bool, sizeKnown);
        QTemporaryDir target;
        server->resetCounts();
        MultiDownload d(server->url("big.bin?" + query), target.path(), true, false, ".downloading");
        QCOMPARE(d.result(), QString("finished"));
        const QString final = target.filePath("big.bin");
        QCOMPARE(d.resultPath(), std::optional<std::optional<QString>>(final));
        QCOMPARE(entries(target.path()), QStringList{"big.bin"});
        if (query == "gzip=1") {
            // Encoded without being asked: the bytes are kept as sent.
            QFile file(final);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.read(2), QByteArray("\x1f\x8b"));
        } else {
            QCOMPARE(TestServer::sha256(final), bigSha);
        }
        QCOMPARE(d.rate(), sizeKnown ? 100 : 0);
        // Whether or not it was announced, the length is known once the file is in.
        QCOMPARE(d.totalBytes(), QFileInfo(final).size());
        QCOMPARE(d.receivedBytes(), QFileInfo(final).size());
        if (query.isEmpty()) {
            // A plain server is fetched over several ranged connections with the validator.
            const auto requests = server->requests("big.bin");
            QVERIFY(requests.size() > 2);
            QVERIFY(requests.last().range.startsWith("bytes="));
            QVERIFY(!requests.last().ifRange.isEmpty());
            QCOMPARE(requests.first().userAgent, molvi::f.REQUEST_HEADER().value("User-Agent"));
        }
    }

    // Faults that must end "failed" with the reason in the user's words, and
    // nothing left behind but what a resume can continue.
    void failsCleanly_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("kept");
        QTest::newRow("short body every time") << "big.bin?short=1000"
                                               << "连接中断" << true;
        QTest::newRow("one stream cut every time") << "big.bin?norange=1&drop=1000"
                                                   << "连接中断" << false;
        QTest::newRow("not found") << "big.bin?status=404"
                                   << "服务器返回404" << false;
        QTest::newRow("missing file") << "nothing.bin"
                                      << "服务器返回404" << false;
        QTest::newRow("refused") << "refused"
                                 << "无法连接服务器" << false;
    }
    void failsCleanly() {
        QFETCH(QString, url);
        QFETCH(QString, reason);
        QFETCH(bool, kept);
        if (url == "refused") {
            TestServer gone(served.path());
            url = gone.url("big.bin");
        } else {
            url = server->url(url);
        }
        QTemporaryDir target;
        LogCapture capture;
        MultiDownload d(url, target.filePath("out.bin"), true, false, "downloading");
        QCOMPARE(d.result(), QString("failed"));
        QCOMPARE(d.resultPath(), std::nullopt);
        QCOMPARE(d.file->result(), molvi::MissionResult::Failed);
        QCOMPARE(d.outcome().reason(), reason);
        QCOMPARE(d.resumable(), kept);
        QVERIFY(capture.lines("ERROR").contains(d.failureDetail()));
        QCOMPARE(entries(target.path()),
                 kept ? (QStringList{"out.bin.downloading", "out.bin.downloading.control"}) : QStringList());
        QVERIFY(capture.all().value(0).contains(url));
        QVERIFY(capture.all().value(0).contains(target.filePath("out.bin")));
    }

    // The server goes away mid-way. Back within the engine's patience, the
    // task waits for it ("retrying") and finishes by itself; gone longer, the
    // task fails, keeps its file, and a resume fetches only what is missing,
    // or everything anew when the server's file changed meanwhile.
    void serverGoneAndBack_data() {
        QTest::addColumn<int>("patienceMs");
        QTest::addColumn<bool>("changed");
        QTest::newRow("short outage, waited for") << 30000 << false;
        QTest::newRow("long outage, resumed") << 500 << false;
        QTest::newRow("long outage, file changed") << 500 << true;
    }
    void serverGoneAndBack() {
        QFETCH(int, patienceMs);
        QFETCH(bool, changed);
        QTemporaryDir root, target;
        QString sha = TestServer::writeRandomFile(root.filePath("big.bin"), kBig, 31);
        auto first = std::make_unique<TestServer>(root.path());
        const int port = first->port();
        molvi::DownloadEngine::setRetryPatience(patienceMs);
        const QString link = first->url("big.bin?slow=2");
        auto d = std::make_unique<MultiDownload>(link, target.path(), false, false, ".downloading");
        QTRY_VERIFY_WITH_TIMEOUT(d->receivedBytes() > kBig / 4, kTransferMs);
        first.reset(); // every connection is cut, new ones are refused
        std::unique_ptr<TestServer> second;
        if (patienceMs > 2000) {
            QTRY_VERIFY_WITH_TIMEOUT(d->retrying(), kTransferMs);
            QTest::qWait(2000);
            QCOMPARE(d->result(), QString("downloading"));
            second = std::make_unique<TestServer>(root.path(), TestServer::Scheme::Http, port);
        } else {
            QVERIFY(d->file->waitFor(kTransferMs));
            QCOMPARE(d->result(), QString("failed"));
            QCOMPARE(d->outcome().reason(), QString("无法连接服务器"));
            QVERIFY(d->resumable());
            const auto done = doneRanges(d->file->controlPath());
            QVERIFY(!done.isEmpty());
            if (changed) {
                sha = TestServer::writeRandomFile(root.filePath("big.bin"), kBig, 32);
                // A new modification time, so the validator differs too.
                const struct timeval times[2] = {{1000000, 0}, {1000000, 0}};
                QCOMPARE(::utimes(QFile::encodeName(root.filePath("big.bin")).constData(), times), 0);
            }
            second = std::make_unique<TestServer>(root.path(), TestServer::Scheme::Http, port);
            LogCapture capture;
            d = MultiDownload::resume(link, target.path(), d->suffixPath);
            QVERIFY(d->file->waitFor(kTransferMs));
            QCOMPARE(d->result(), QString("finished"));
            const auto requests = second->requests("big.bin");
            QVERIFY(!requests.isEmpty());
            QVERIFY(!requests.first().ifRange.isEmpty());
            if (changed) {
                QVERIFY(!capture.all().filter("已变化").isEmpty());
            } else {
                // Nothing that was in is asked for again.
                for (const auto &request : requests) {
                    const qint64 start = rangeStart(request.range);
                    QVERIFY(start >= 0);
                    for (const auto &[from, to] : done)
                        QVERIFY2(start < from || start >= to, qPrintable(request.range));
                }
            }
        }
        QVERIFY(d->file->waitFor(kTransferMs));
        QCOMPARE(d->result(), QString("finished"));
        QVERIFY(!d->retrying());
        QCOMPARE(entries(target.path()), QStringList{"big.bin"});
        QCOMPARE(TestServer::sha256(target.filePath("big.bin")), sha);
        molvi::DownloadEngine::setRetryPatience(1500);
    }

    // A paused task keeps its file; resumed, it ends with the served bytes.
    void pauseAndResume() {
        QTemporaryDir target;
        const QString link = server->url("big.bin?slow=2");
        auto d = std::make_unique<MultiDownload>(link, target.path(), false, false, ".downloading");
        QTRY_VERIFY_WITH_TIMEOUT(d->receivedBytes() > kBig / 5, kTransferMs);
        d->pause();
        QVERIFY(d->file->waitFor(kTransferMs));
        QCOMPARE(d->result(), QString("paused"));
        QVERIFY(d->resumable());
        QVERIFY(QFile::exists(d->file->controlPath()));
        d = MultiDownload::resume(link, target.path(), d->suffixPath);
        QVERIFY(d->file->waitFor(kTransferMs));
        QCOMPARE(d->result(), QString("finished"));
        QCOMPARE(entries(target.path()), QStringList{"big.bin"});
        QCOMPARE(TestServer::sha256(target.filePath("big.bin")), bigSha);
    }

    // Many downloads against a slow server: every one of them makes progress
    // at once, none waits for another to end.
    void everyDownloadProgresses() {
        QTemporaryDir target;
        std::vector<std::unique_ptr<MultiDownload>> tasks;
        for (int i = 0; i < 12; ++i)
            tasks.push_back(std::make_unique<MultiDownload>(
                server->url(QString("big.bin?slow=20&n=%1").arg(i)),
                target.filePath(QString("f%1.bin").arg(i)), false, false, ".downloading"));
        for (auto &task : tasks)
            QTRY_VERIFY_WITH_TIMEOUT(task->receivedBytes() > 0, 20000);
        for (auto &task : tasks)
            task->stop();
        for (auto &task : tasks)
            QVERIFY(task->file->waitFor(kTransferMs));
        QTRY_COMPARE_WITH_TIMEOUT(server->activeGets(), 0, kTransferMs);
    }

    // Names from the link and the server, made safe for both systems.
    void fileNames_data() {
        QTest::addColumn<QString>("query"); // after the path
        QTest::addColumn<QString>("name");
        QTest::newRow("percent-encoded link") << "%E4%B8%AD%E6%96%87.bin"
                                              << "中文.bin";
        QTest::newRow("filename* first")
            << "a.zip?disposition=attachment; filename=\"x.zip\"; filename*=UTF-8''%E6%8A%A5%E5%91%8A.zip"
            << "报告.zip";
        QTest::newRow("plain filename") << "a.zip?disposition=attachment; filename=\"report 1.zip\""
                                        << "report 1.zip";
        QTest::newRow("unsafe server name") << "a.zip?disposition=attachment; filename=\"x/CON.txt\""
                                            << "x_CON.txt";
        QTest::newRow("device name from the server") << "a.zip?disposition=attachment; filename=CON.txt"
                                                     << "_CON.txt";
        QTest::newRow("link without a name, server names it")
            << "sub/?status=200&disposition=attachment; filename=named.bin"
            << "named.bin";
    }
    void fileNames() {
        QFETCH(QString, query);
        QFETCH(QString, name);
        QTemporaryDir root, target;
        TestServer::writeRandomFile(root.filePath("a.zip"), 1000, 5);
        TestServer::writeRandomFile(root.filePath(QString::fromUtf8("中文.bin")), 1000, 5);
        TestServer::writeRandomFile(root.filePath("sub/index"), 1000, 5);
        TestServer own(root.path());
        // The header's text travels percent-encoded in the query.
        const qsizetype at = query.indexOf("disposition=");
        if (at >= 0)
            query = query.left(at + 12) + QUrl::toPercentEncoding(query.mid(at + 12));
        MultiDownload d(own.url(query), target.path(), true, false, ".downloading");
        QCOMPARE(d.result(), QString("finished"));
        QCOMPARE(entries(target.path()), QStringList{name});
        QCOMPARE(d.target(), target.filePath(name));
    }

    void safeNames_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("safe");
        QTest::newRow("plain") << "a.zip"
                               << "a.zip";
        QTest::newRow("reserved characters") << "a<b>c:d\"e/f\\g|h?i*j.txt"
                                             << "a_b_c_d_e_f_g_h_i_j.txt";
        QTest::newRow("control characters") << QString("a\x01"
                                                       "b\nc")
                                            << "a_b_c";
        QTest::newRow("trailing dots and blanks") << "name. . "
                                                  << "name";
        QTest::newRow("device name") << "nul"
                                     << "_nul";
        QTest::newRow("device name with extension") << "COM1.log"
                                                    << "_COM1.log";
        QTest::newRow("not a device") << "COM10.log"
                                      << "COM10.log";
        QTest::newRow("dots only") << ".."
                                   << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("too long keeps its extension")
            << QString(300, 'n') + ".zip" << QString(196, 'n') + ".zip";
    }
    void safeNames() {
        QFETCH(QString, given);
        QFETCH(QString, safe);
        QCOMPARE(molvi::download::safeFileName(given), safe);
    }

    void linkAndServerNames_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isHeader");
        QTest::addColumn<QString>("name");
        QTest::newRow("link, decoded")
            << "http://h/p/%E4%B8%AD.bin?q=1#f" << false << QString::fromUtf8("中.bin");
        QTest::newRow("link, not UTF-8 stays encoded") << "http://h/%FF.bin" << false << "%FF.bin";
        QTest::newRow("link, bad escape stays") << "http://h/a%2.bin" << false << "a%2.bin";
        QTest::newRow("link ends in a slash") << "http://h/dir/" << false << "";
        QTest::newRow("header, star first")
            << "attachment; filename*=UTF-8''a%20b.txt; filename=c.txt" << true << "a b.txt";
        QTest::newRow("header, Latin-1 star")
            << "attachment; filename*=ISO-8859-1''%E9t%E9.txt" << true << QString::fromUtf8("été.txt");
        QTest::newRow("header, quoted with escapes")
            << "inline; filename=\"a\\\"b.txt\"" << true << "a\"b.txt";
        QTest::newRow("header, token") << "attachment;filename=plain.bin" << true << "plain.bin";
        QTest::newRow("header, none") << "attachment" << true << "";
    }
    void linkAndServerNames() {
        QFETCH(QString, text);
        QFETCH(bool, isHeader);
        QFETCH(QString, name);
        QCOMPARE(isHeader ? molvi::download::nameFromDisposition(text.toUtf8())
                          : molvi::download::nameFromLink(text),
                 name);
    }

    // A link that names no file cannot go into a folder unless the server
    // names it: the task fails, and nothing lands beside or above the folder.
    void intoFolderNeedsAFileName_data() {
        QTest::addColumn<QString>("link");
        // The server answers, but names nothing either.
        QTest::newRow("path ends in a slash") << "sub/?status=200";
        QTest::newRow("dot") << "sub/.?status=200";
        QTest::newRow("dot-dot") << "sub/..?status=200";
    }
    void intoFolderNeedsAFileName() {
        QFETCH(QString, link);
        QTemporaryDir parent;
        const QString folder = parent.filePath("dl");
        QVERIFY(QDir().mkpath(folder));
        server->resetCounts();
        MultiDownload d(server->url(link), folder, true, false, ".downloading");
        QCOMPARE(d.result(), QString("failed"));
        QCOMPARE(d.rate(), 0);
        QCOMPARE(d.resultPath(), std::nullopt);
        QCOMPARE(d.outcome().reason(), QString("链接中没有文件名"));
        QCOMPARE(QDir(parent.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"dl"});
        QCOMPARE(entries(folder), QStringList());
    }

    void selfSignedServerIsRefused() {
        TestServer secure(served.path(), TestServer::Scheme::Https);
        QTemporaryDir target;
        MultiDownload d(secure.url("a.zip"), target.path(), true, false, ".downloading");
        QCOMPARE(d.result(), QString("failed"));
        QCOMPARE(entries(target.path()), QStringList());
    }

    void existingTargetNumberedOrReplaced() {
        QTemporaryDir target;
        const QString old = target.filePath("a.zip");
        writeBytes(old, "old");
        LogCapture capture;
        MultiDownload kept(server->url("a.zip"), old, true, false, ".downloading");
        QCOMPARE(kept.result(), QString("finished"));
        QCOMPARE(kept.resultPath(), std::optional<std::optional<QString>>(target.filePath("a (1).zip")));
        QCOMPARE(QFileInfo(old).size(), 3);
        QCOMPARE(TestServer::sha256(target.filePath("a (1).zip")), smallSha);
        QVERIFY(!capture.lines("INFO").isEmpty());
        QCOMPARE(
            capture.lines("INFO").last(),
            QString("已将文件%1多线程下载到%2！").arg(server->url("a.zip"), target.filePath("a (1).zip")));

        capture.mark();
        MultiDownload replaced(server->url("a.zip"), old, true, true, ".downloading");
        QCOMPARE(replaced.result(), QString("finished"));
        QCOMPARE(replaced.resultPath(), std::optional<std::optional<QString>>(old));
        QCOMPARE(TestServer::sha256(old), smallSha);
        QVERIFY(capture.lines("WARNING").value(0).startsWith(QString("文件%1已存在，将尝试以").arg(old)));
        QCOMPARE(entries(target.path()), (QStringList{"a (1).zip", "a.zip"}));
    }

    void temporaryNames() {
        QTemporaryDir target;
        // With or without its dot, the suffix gives the same temporary name.
        MultiDownload withDot(server->url("a.zip?slow=10"), target.path(), false, false, ".downloading");
        QCOMPARE(withDot.suffixPath, target.filePath("a.zip.downloading"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(withDot.suffixPath), kTransferMs);
        // A second task for the same link while the first runs takes a numbered temporary name.
        MultiDownload second(server->url("a.zip?slow=10"), target.path(), false, false, "downloading");
        QCOMPARE(second.suffixPath, target.filePath("a.zip (1).downloading"));
        QCOMPARE(withDot.result(), QString("downloading"));
        withDot.file->wait();
        second.file->wait();
        QCOMPARE(withDot.result(), QString("finished"));
        QCOMPARE(second.result(), QString("finished"));
        QCOMPARE(entries(target.path()), (QStringList{"a (1).zip", "a.zip"}));
        // A name without a dot stays exactly that name.
        MultiDownload plain(server->url("noext"), target.path(), true, false, ".downloading");
        QCOMPARE(plain.resultPath(), std::optional<std::optional<QString>>(target.filePath("noext")));
        QVERIFY(QFileInfo(target.filePath("noext")).isFile());
        // An empty file is a file too.
        MultiDownload empty(server->url("empty.txt"), target.path(), true, false, ".downloading");
        QCOMPARE(empty.result(), QString("finished"));
        QCOMPARE(QFileInfo(target.filePath("empty.txt")).size(), 0);
    }

    // Two tasks for one link started at the same instant each take a temporary name of their own.
    void sameLinkAtTheSameInstant() {
        QTemporaryDir target;
        std::latch ready(2);
        std::unique_ptr<MultiDownload> tasks[2];
        auto start = [&](int i) {
            ready.arrive_and_wait();
            tasks[i] = std::make_unique<MultiDownload>(server->url("a.zip?slow=1"), target.path(), false,
                                                       false, ".downloading");
        };
        std::thread first(start, 0), second(start, 1);
        first.join();
        second.join();
        QVERIFY(tasks[0]->suffixPath != tasks[1]->suffixPath);
        for (auto &task : tasks) {
            task->file->wait();
            QCOMPARE(task->result(), QString("finished"));
            QCOMPARE(TestServer::sha256(*task->resultPath().value()), smallSha);
        }
        QCOMPARE(entries(target.path()), (QStringList{"a (1).zip", "a.zip"}));
    }

    void progressWhilePolling() {
        QTemporaryDir target;
        MultiDownload d(server->url("big.bin?slow=1"), target.path(), false, false, ".downloading");
        int last = 0;
        bool sawMiddle = false;
        while (d.result() == "downloading") {
            const int rate = d.rate();
            QVERIFY(rate >= last && rate <= 100);
            sawMiddle = sawMiddle || (rate > 0 && rate < 100);
            last = rate;
            QTest::qWait(20);
        }
        QCOMPARE(d.result(), QString("finished"));
        QVERIFY(sawMiddle);
        QCOMPARE(TestServer::sha256(target.filePath("big.bin")), bigSha);

        // No length announced: the rate stays 0 and what arrives is moved into place.
        MultiDownload unknown(server->url("a.zip?nolength=1&slow=2"), target.path(), false, true,
                              ".downloading");
        while (unknown.result() == "downloading") {
            QCOMPARE(unknown.rate(), 0);
            QTest::qWait(10);
        }
        QCOMPARE(unknown.result(), QString("finished"));
        QCOMPARE(TestServer::sha256(target.filePath("a.zip")), smallSha);
    }

    void stopWhileRunningAndAfterTheEnd() {
        QTemporaryDir target;
        MultiDownload d(server->url("big.bin?slow=20"), target.path(), false, false, ".downloading");
        QTRY_VERIFY_WITH_TIMEOUT(d.rate() > 0, kTransferMs);
        LogCapture capture;
        // From another thread, as the GUI would.
        std::thread([&d] { d.stop(); }).join();
        QVERIFY(d.file->waitFor(kTransferMs));
        QCOMPARE(d.result(), QString("failed"));
        QCOMPARE(d.file->result(), molvi::MissionResult::Canceled);
        QCOMPARE(d.resultPath(), std::nullopt);
        QCOMPARE(entries(target.path()), QStringList());
        QCOMPARE(capture.lines("WARNING"), QStringList());

        MultiDownload done(server->url("a.zip"), target.path(), true, false, ".downloading");
        capture.mark();
        done.stop();
        QCOMPARE(done.result(), QString("finished"));
        const QStringList warnings = capture.lines("WARNING");
        QCOMPARE(warnings.size(), 1);
        QVERIFY(warnings.first().contains(server->url("a.zip")));
        QVERIFY(warnings.first().contains("finished"));
        QCOMPARE(entries(target.path()), QStringList{"a.zip"});
    }

    // Received bytes and the length while the transfer runs; -1 while no length is announced.
    void figuresWhileRunning_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<qint64>("total");
        QTest::newRow("ranges") << "" << kBig;
        QTest::newRow("one stream") << "norange=1" << kBig;
        QTest::newRow("no length") << "nolength=1" << qint64(-1);
    }
    void figuresWhileRunning() {
        QFETCH(QString, query);
        QFETCH(qint64, total);
        QTemporaryDir target;
        // Every response stops short and hangs, so the transfer is still running when read;
        // a server of its own, so the hanging answers end with this test.
        TestServer hanging(served.path());
        MultiDownload d(hanging.url("big.bin?hang=100000&" + query), target.path(), false, false,
                        ".downloading");
        QTRY_VERIFY_WITH_TIMEOUT(d.receivedBytes() > 0, kTransferMs);
        QCOMPARE(d.totalBytes(), total);
        QVERIFY(d.receivedBytes() < kBig);
        d.stop();
        QVERIFY(d.file->waitFor(kTransferMs));
        QCOMPARE(d.result(), QString("failed"));
        QCOMPARE(entries(target.path()), QStringList());
    }

    // Closing the connections mid-way is no failure: ranges resume, one stream starts again.
    void closedConnectionsResume_data() {
        QTest::addColumn<QString>("query");
        QTest::newRow("ranges") << "slow=1";
        QTest::newRow("one stream") << "norange=1&slow=1";
    }
    void closedConnectionsResume() {
        QFETCH(QString, query);
        QTemporaryDir target;
        MultiDownload d(server->url("big.bin?" + query), target.path(), false, false, ".downloading");
        QTRY_VERIFY_WITH_TIMEOUT(d.rate() >= 10, kTransferMs);
        d.file->closeConnections();
        QVERIFY(d.file->waitFor(kTransferMs));
        QCOMPARE(d.result(), QString("finished"));
        QCOMPARE(TestServer::sha256(d.path), bigSha);
    }

    void failedMoveKeepsTheTemporaryFile() {
        QTemporaryDir target;
        const QString path = target.filePath("a.zip");
        MultiDownload d(server->url("a.zip?slow=5"), path, false, true, ".downloading");
        // A folder takes the target's place while the transfer runs, so the move must fail.
        QVERIFY(QDir().mkpath(path + "/inside"));
        LogCapture capture;
        d.file->wait();
        QCOMPARE(d.result(), QString("failed"));
        QCOMPARE(d.resultPath(), std::optional<std::optional<QString>>(std::optional<QString>()));
        QCOMPARE(TestServer::sha256(d.suffixPath), smallSha);
        QVERIFY(!capture.lines("WARNING").isEmpty());
        QCOMPARE(capture.lines("WARNING").last(),
                 QString("多线程下载文件%1到%2失败，无法将临时文件移动到目标文件夹！")
                     .arg(server->url("a.zip?slow=5"), path));
    }

    void aTaskMayBeDestroyedWhileRunning() {
        QTemporaryDir target;
        std::shared_ptr<molvi::DownloadMission> mission;
        {
            MultiDownload d(server->url("a.zip?slow=2"), target.path(), false, false, ".downloading");
            mission = d.file;
        }
        mission->wait();
        QCOMPARE(mission->result(), molvi::MissionResult::Success);
        QTRY_COMPARE_WITH_TIMEOUT(entries(target.path()), QStringList{"a.zip"}, kTransferMs);
    }

    void aMissionIsAddedOnlyOnce() {
        QTemporaryDir target;
        server->resetCounts();
        MultiDownload d(server->url("a.zip?slow=1"), target.path(), false, false, ".downloading");
        LogCapture capture;
        molvi::DownloadEngine::instance().add(d.file);
        d.file->wait();
        QCOMPARE(capture.lines("WARNING").size(), 1);
        QCOMPARE(d.result(), QString("finished"));
        QCOMPARE(server->requestCount("a.zip"), 1);
        QCOMPARE(entries(target.path()), QStringList{"a.zip"});
        QCOMPARE(TestServer::sha256(target.filePath("a.zip")), smallSha);
    }

    // A known length that does not fit on the volume fails at once with one
    // line, and nothing is left behind.
    void notEnoughSpaceFailsAtOnce_data() {
        QTest::addColumn<QString>("query");
        QTest::newRow("ranges") << "";
        QTest::newRow("one stream") << "?norange=1";
    }
    void notEnoughSpaceFailsAtOnce() {
        QFETCH(QString, query);
        // A missed check fails within the volume's few MiB.
        SmallVolume target(4 << 20);
        if (!target.isValid())
            QSKIP(qPrintable(target.reason()));
        const QString huge = served.filePath("huge.bin");
        {
            // Sparse, so it costs the served folder no space.
            QFile file(huge);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(64 << 20));
        }
        server->resetCounts();
        LogCapture capture;
        MultiDownload d(server->url("huge.bin" + query), target.path(), true, false, ".downloading");
        QFile::remove(huge);
        QCOMPARE(d.result(), QString("failed"));
        QCOMPARE(entries(target.path()), QStringList());
        const QStringList errors = capture.lines("ERROR");
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.value(0).contains("可用空间"), qPrintable(errors.value(0)));
        QCOMPARE(server->requestCount("huge.bin"), 1);
        QVERIFY2(d.outcome().reason().startsWith("磁盘空间不足：需要") &&
                     d.outcome().reason().contains("，可用"),
                 qPrintable(d.outcome().reason()));
    }

    // The disk fills up while the writer works: the mission fails with one
    // line that names the file and the cause, and the file is gone.
    void fullDiskFailsTheMission_data() {
        QTest::addColumn<QString>("query");
        QTest::newRow("ranges") << "";
        QTest::newRow("one stream") << "norange=1";
        QTest::newRow("no length") << "nolength=1";
    }
    void fullDiskFailsTheMission() {
        QFETCH(QString, query);
        if (!QFileInfo::exists("/dev/full"))
            QSKIP("no /dev/full on this system");
        QTemporaryDir folder;
        molvi::MissionRequest request;
        request.url = server->url("big.bin?" + query);
        request.folder = folder.path();
        request.name = "big.bin";
        request.extension = "downloading";
        auto mission = std::make_shared<molvi::DownloadMission>(request);
        // Every write into this file fails the way a full disk does.
        QVERIFY(QFile::link("/dev/full", mission->filePath()));
        LogCapture capture;
        molvi::DownloadEngine::instance().add(mission);
        QVERIFY(mission->waitFor(kTransferMs));
        QCOMPARE(mission->result(), molvi::MissionResult::Failed);
        const QStringList errors = capture.lines("ERROR");
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.value(0).contains(mission->filePath()) &&
                     errors.value(0).contains(QString::fromLocal8Bit(std::strerror(ENOSPC))),
                 qPrintable(errors.value(0)));
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // One connection crawls: once every other range is in and its rest is too
    // small to cut, an idle connection races it for the last bytes, each byte
    // is taken once, and the crawling one is not waited for.
    void crawlingLastRangeIsRaced() {
        QTemporaryDir target;
        server->resetCounts();
        // The first answer brings 4 KiB every 2 s: alone it would need minutes
        // for what is left of its range, far beyond the wait below.
        MultiDownload d(server->url("big.bin?slowonce=2000"), target.path(), false, false, ".downloading");
        QVERIFY(d.file->waitFor(kTransferMs));
        QCOMPARE(d.result(), QString("finished"));
        QCOMPARE(TestServer::sha256(target.filePath("big.bin")), bigSha);
        QCOMPARE(d.receivedBytes(), kBig);
    }

    void manyAtOnceShareTheConnections() {
        // More ranges than connections: all of them still finish with the right bytes.
        QTemporaryDir target;
        server->resetCounts();
        molvi::DownloadEngine &engine = molvi::DownloadEngine::instance();
        engine.resetMostOpenSockets();
        std::vector<std::unique_ptr<MultiDownload>> tasks;
        for (int i = 0; i < 6; ++i)
            tasks.push_back(std::make_unique<MultiDownload>(server->url("big.bin?slow=1"),
                                                            target.filePath(QString("f%1.bin").arg(i)), false,
                                                            false, ".downloading"));
        for (auto &task : tasks) {
            task->file->wait();
            QCOMPARE(task->result(), QString("finished"));
            QCOMPARE(TestServer::sha256(task->path), bigSha);
        }
        QTRY_COMPARE_WITH_TIMEOUT(engine.activeMissions(), 0, kTransferMs);
        // Never more than the engine's 32 sockets open at once, and more than one mission's worth.
        QVERIFY2(engine.mostOpenSockets() <= molvi::DownloadEngine::kMaxConnections,
                 qPrintable(QString::number(engine.mostOpenSockets())));
        QVERIFY(engine.mostOpenSockets() > 16);
        // The server counts a response until its handler returns, which can be
        // after the client has its last byte and has closed that connection, so
        // its gauge may run a little higher; it still shows that no cap was skipped.
        QVERIFY2(server->maxConcurrentGets() <= 2 * molvi::DownloadEngine::kMaxConnections,
                 qPrintable(QString::number(server->maxConcurrentGets())));
    }

    // Random faults, bounded in count and time: each task ends finished with
    // the right bytes, or failed with no target and only a resumable temporary file.
    void soak() {
        static const QStringList faults = {
            "",           "norange=1", "badrange=1",         "wrongrange=1", "changing=1",
            "nolength=1", "short=100", "drop=300000",        "droponce=1",   "status=503",
            "redirect=2", "slow=1",    "norange=1&drop=5000"};
        std::mt19937 random(1234);
        QElapsedTimer timer;
        timer.start();
        int finished = 0, failed = 0;
        for (int round = 0; round < 4 && timer.elapsed() < 60000; ++round) {
            QTemporaryDir target;
            std::vector<std::unique_ptr<MultiDownload>> tasks;
            for (int i = 0; i < 8; ++i) {
                const QString fault = faults[random() % faults.size()];
                const QString file = random() % 2 ? "big.bin" : "a.zip";
                tasks.push_back(std::make_unique<MultiDownload>(
                    server->url(file + "?" + fault + "&n=" + QString::number(i)),
                    target.filePath(QString("t%1-%2").arg(i).arg(file)), false, false, ".downloading"));
            }
            for (auto &task : tasks) {
                QVERIFY(task->file->waitFor(kTransferMs));
                const QString result = task->result();
                if (result == "finished") {
                    ++finished;
                    QCOMPARE(TestServer::sha256(task->path),
                             task->path.endsWith("big.bin") ? bigSha : smallSha);
                } else {
                    ++failed;
                    QCOMPARE(result, QString("failed"));
                    QVERIFY(!QFile::exists(task->path));
                    // A temporary file stays only with its control file, for a resume.
                    QCOMPARE(QFile::exists(task->suffixPath), task->resumable());
                    QCOMPARE(QFile::exists(task->file->controlPath()), task->resumable());
                }
            }
            for (const QString &name : entries(target.path())) {
                if (name.endsWith(".downloading"))
                    QVERIFY2(QFile::exists(target.filePath(name + ".control")), qPrintable(name));
            }
            // Every ended task has closed its file, whichever way it ended.
            QCOMPARE(openFilesUnder(target.path()), QStringList());
        }
        QVERIFY(finished > 0);
        QVERIFY(failed > 0);
    }

    // The mission-end step on its own, without a transfer.
    void missionEndStep_data() {
        QTest::addColumn<molvi::MissionResult>("given");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<molvi::MissionResult>("ends");
        QTest::addColumn<bool>("hookRuns");
        QTest::addColumn<bool>("fileKept");
        using R = molvi::MissionResult;
        QTest::newRow("still running") << R::None << qint64(0) << R::None << false << true;
        QTest::newRow("skipped") << R::Skipped << qint64(0) << R::Skipped << false << true;
        QTest::newRow("canceled") << R::Canceled << qint64(0) << R::Canceled << false << true;
        QTest::newRow("failed") << R::Failed << qint64(0) << R::Failed << false << true;
        QTest::newRow("success, size unknown") << R::Success << qint64(0) << R::Success << true << true;
        QTest::newRow("success, exact size") << R::Success << qint64(10) << R::Success << true << true;
        QTest::newRow("success, larger file") << R::Success << qint64(4) << R::Success << true << true;
        QTest::newRow("success, short file") << R::Success << qint64(11) << R::Failed << false << false;
    }
    void missionEndStep() {
        QFETCH(molvi::MissionResult, given);
        QFETCH(qint64, expected);
        QFETCH(molvi::MissionResult, ends);
        QFETCH(bool, hookRuns);
        QFETCH(bool, fileKept);
        QTemporaryDir folder;
        molvi::MissionRequest request;
        request.url = server->url("a.zip");
        request.folder = folder.path();
        request.name = "a.zip";
        request.extension = "downloading";
        molvi::DownloadMission mission(request);
        QCOMPARE(mission.filePath(), folder.filePath("a.zip.downloading"));
        writeBytes(mission.filePath(), "0123456789");
        mission.setExpectedSize(expected);
        bool ran = false;
        molvi::MissionResult seenByHook = molvi::MissionResult::Success;
        mission._set_auto_finish([&] {
            ran = true;
            seenByHook = mission.result();
        });
        mission._set_done(given, "info");
        QCOMPARE(mission.result(), ends);
        QCOMPARE(ran, hookRuns);
        if (ran) // the hook runs before the mission is marked ended
            QCOMPARE(seenByHook, molvi::MissionResult::None);
        QCOMPARE(QFile::exists(mission.filePath()), fileKept);
        if (ends != molvi::MissionResult::None)
            QCOMPARE(mission.info(), ends == given ? QString("info") : QString("下载失败"));
        QCOMPARE(mission.waitFor(0), ends != molvi::MissionResult::None);
    }

    void cleanupTestCase() { server.reset(); }
};

QTEST_GUILESS_MAIN(DownloadTest)
#include "test_download.moc"

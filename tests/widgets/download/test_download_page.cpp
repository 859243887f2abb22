// The download page and its cards against a real HTTP server on 127.0.0.1:
// the link box, finished, failed and closed downloads, numbered names, the
// trash, many downloads at once and the speed text.
#include "fixtures/log_capture.h"
#include "fixtures/test_server.h"
#include "interface/download.h"
#include "kit/button.h"
#include "kit/label.h"
#include "kit/progress.h"
#include "kit/search_line_edit.h"
#include "molviToolLib/download.h"
#include "molviToolLib/log.h"
#include "molviWidgetLib/hook.h"
#include "molviWidgetLib/molviWidgetLib.h"
#include "program/program.h"
#include "program/setting.h"
#include "support/files.h"

#include <QApplication>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QtTest>

using namespace molvi;
using molvi::test::TestServer;

using molvi::test::home;

namespace {

// Hidden files are listed so that a leftover temporary file fails a case too. Folders are left
// out, and a folder that does not exist gives the same empty list as an empty one.
QStringList filesIn(const QString &folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QString labelOf(const DownloadInfoCard *card) {
    return card->progressLabel->text();
}

} // namespace

// The two servers live through all cases, while init() makes a new download folder and a new page
// for each data row. The order of the members matters: page is the last one, so it is destroyed
// first, while the servers and the served folder still exist.
class TestDownloadPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void linkBoxRules_data();
    void linkBoxRules();
    void linkBoxLimit();
    void finishedDownload();
    void fullProgressKeepsPolling();
    void badDownloads_data();
    void badDownloads();
    void missingFolderIsMade();
    void closeRunningDownload();
    void closeBeforeTaskExists();
    void closeFinishedCard();
    void sameLinkTwice();
    void deleteMovesToTrash();
    void retryResumes();
    void unfinishedComeBackAfterRestart();
    void corruptListIsSetAside();
    void manyDownloadsDoNotStarvePool();
    void speedAndTimeLeft();
    void rateFormatting_data();
    void rateFormatting();

private:
    // Gives null both for no card and for several, so a QVERIFY on the result checks the count as
    // well.
    DownloadInfoCard *onlyCard() const;

    // The folder both servers serve from; its content is removed together with this object.
    QTemporaryDir root;
    // Set anew by init(), so files of an earlier case cannot appear in the lists a later one
    // compares.
    QString downloads;
    std::unique_ptr<TestServer> server;
    std::unique_ptr<TestServer> secureServer; // self-signed: refused
    std::unique_ptr<DownloadPage> page;
};

// The status text is centred over the bar and, given `place`, has not moved
// from it: its place does not change with the state.
bool statusStaysOverTheBar(DownloadInfoCard *card, const QRect &place) {
    // Only the horizontal centres are compared here; a move up or down is noticed only through
    // `place`.
    const QRect status = card->progressLabel->geometry();
    const QRect bar = card->progressBar->geometry();
    if (status.center().x() != bar.center().x() || !(card->progressLabel->alignment() & Qt::AlignHCenter)) {
        // The caller sees only a bool, so the edges are printed to make a failure readable.
        qWarning("status at %d..%d, bar at %d..%d", status.left(), status.right(), bar.left(), bar.right());
        return false;
    }
    // A default QRect is null and skips this comparison, for callers that have no earlier place to
    // compare with.
    return place.isNull() || place == status;
}

// Qt Test runs this once, before the first _data function. badDownloads_data() relies on that, as
// it asks both servers for their links.
void TestDownloadPage::initTestCase() {
    QVERIFY(root.isValid());
    TestServer::writeRandomFile(root.filePath(QStringLiteral("a.zip")), 300 * 1024, 7);
    TestServer::writeRandomFile(root.filePath(QStringLiteral("big.bin")), 4 * 1024 * 1024, 9);
    // The files are written first, so they are there from the first request on. a.zip is small and
    // ends soon; big.bin is for the cases that need a download still running.
    server = std::make_unique<TestServer>(root.path());
    secureServer = std::make_unique<TestServer>(root.path(), TestServer::Scheme::Https);
}

// Runs before each data row, not just before each case. The order counts: the folder setting is
// saved and the old list removed before the new page is built, because a page brings back the
// downloads it finds in that list.
void TestDownloadPage::init() {
    downloads =
        home() + QStringLiteral("/Downloads-") + QString::number(QRandomGenerator::global()->generate());
    QVERIFY(QDir().mkpath(downloads));
    setting.save(QStringLiteral("downloadPath"), json::toStd(downloads));
    // Each case starts without the unfinished downloads of the one before.
    page.reset();
    // The old page is gone by now, so it cannot write the list again after this. The result is not
    // checked, since having no list is the usual state.
    QFile::remove(DownloadList::filePath());
    page = std::make_unique<DownloadPage>();
    page->resize(900, 700);
}

// The search goes through all levels below the group and also finds a card that has left the
// layout but is not destroyed yet.
DownloadInfoCard *TestDownloadPage::onlyCard() const {
    const QList<DownloadInfoCard *> cards = page->cardGroup->findChildren<DownloadInfoCard *>();
    return cards.size() == 1 ? cards.first() : nullptr;
}

// `enabled` is the state of the button, `starts` whether a card is made. They differ on purpose:
// any text enables the button, and the link itself is judged only when it is tried.
void TestDownloadPage::linkBoxRules_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("starts");
    QTest::newRow("empty") << QString() << false << false;
    QTest::newRow("not a link") << QStringLiteral("a.zip") << true << false;
    QTest::newRow("other scheme") << QStringLiteral("ftp://127.0.0.1/a.zip") << true << false;
    // The scheme is matched with its case, so a link in capitals starts nothing.
    QTest::newRow("capital scheme") << QStringLiteral("HTTP://127.0.0.1/a.zip") << true << false;
    // Only the cards are checked and they are closed at once, so this link needs no server behind
    // it.
    QTest::newRow("link") << QStringLiteral("http://127.0.0.1:1/a.zip") << true << true;
}

void TestDownloadPage::linkBoxRules() {
    QFETCH(QString, text);
    QFETCH(bool, enabled);
    QFETCH(bool, starts);
    QCOMPARE(page->lineEdit->placeholderText(), QStringLiteral("下载链接"));
    QVERIFY(!page->lineEdit->searchButton->isEnabled());
    // QLineEdit reports a change only when the text differs. Without this step the empty row would
    // set the text the box already has, and the button would never be switched off again.
    page->lineEdit->setText(QStringLiteral("x"));
    page->lineEdit->setText(text);
    QCOMPARE(page->lineEdit->searchButton->isEnabled(), enabled);
    // Enter and the button both try it; each start makes a card.
    page->show();
    page->lineEdit->setFocus();
    QTest::keyClick(page->lineEdit, Qt::Key_Return);
    // Called directly instead of through a click, so that the empty row gets here as well although
    // its button is disabled.
    page->downloadButtonClicked();
    const QList<DownloadInfoCard *> cards = page->cardGroup->findChildren<DownloadInfoCard *>();
    // One card from Enter and one from the button. The same link may be started twice, since the
    // text stays in the box.
    QCOMPARE(cards.size(), starts ? 2 : 0);
    QCOMPARE(page->lineEdit->text(), text);
    for (DownloadInfoCard *card : cards) {
        QCOMPARE(card->url, text);
        // Into the folder, so that the server may name the file.
        QCOMPARE(card->path, downloads);
        // The card shows a full target with the name taken from the link, though its path is still
        // the bare folder.
        QCOMPARE(card->contentLabel->text(),
                 QStringLiteral("文件链接：%1\n目标位置：%2/a.zip").arg(text, downloads));
        QCOMPARE(card->titleLabel->text(), QStringLiteral("a.zip"));
        QVERIFY(!card->replace);
        card->closeDownload();
    }
}

void TestDownloadPage::linkBoxLimit() {
    // The prefix has 17 characters, so the link has 1117. The box keeps the first 1000 and drops
    // the last 117.
    const QString link = QStringLiteral("http://127.0.0.1/") + QString(1100, QLatin1Char('a'));
    page->lineEdit->setText(link);
    QCOMPARE(page->lineEdit->text().size(), 1000);
    QCOMPARE(page->lineEdit->text(), link.left(1000));
}

void TestDownloadPage::finishedDownload() {
    page->lineEdit->setText(server->url(QStringLiteral("a.zip")));
    page->downloadButtonClicked();
    DownloadInfoCard *card = onlyCard();
    QVERIFY(card);
    // Set up before done.wait() runs the event loop, so the single report is not missed.
    QSignalSpy done(card, &DownloadInfoCard::downloadSignal);
    QCOMPARE(labelOf(card), QStringLiteral("加载中..."));
    QCOMPARE(card->progressBar->width(), 200);
    // The page is never shown in this case, so the layout has to be computed by hand before the
    // place of the label means anything.
    card->hBoxLayout->activate();
    const QRect statusPlace = card->progressLabel->geometry();
    // isVisible() would be false for every button of a page that is not shown. isVisibleTo(card)
    // tells whether the button would show if the card did.
    QVERIFY(!card->folderButton->isVisibleTo(card));
    QVERIFY(!card->deleteButton->isVisibleTo(card));
    QVERIFY(card->closeButton->isVisibleTo(card));

    QVERIFY(done.wait(30000));
    QCOMPARE(done.size(), 1);
    QCOMPARE(done.first().first().toBool(), true);
    QCOMPARE(labelOf(card), QStringLiteral("下载完成"));
    QCOMPARE(card->progressBar->value(), 100);
    QVERIFY(statusStaysOverTheBar(card, statusPlace));
    QVERIFY(card->folderButton->isVisibleTo(card));
    QVERIFY(card->deleteButton->isVisibleTo(card));
    QCOMPARE(filesIn(downloads), QStringList{QStringLiteral("a.zip")});
    QCOMPARE(TestServer::sha256(downloads + QStringLiteral("/a.zip")),
             TestServer::sha256(root.filePath(QStringLiteral("a.zip"))));
    // Nothing more is reported however long the card stays (a window of many polls).
    QTest::qWait(1000);
    QCOMPARE(done.size(), 1);
}

// Shows that the card takes the end of a download from the state of its task and not from the
// number 100: a full bar must neither report success nor stop the polling.
void TestDownloadPage::fullProgressKeepsPolling() {
    // A slow body keeps the task "downloading" for long.
    DownloadInfoCard *card = page->startDownload(server->url(QStringLiteral("big.bin?norange=1&slow=50")),
                                                 downloads + QStringLiteral("/big.bin"));
    QSignalSpy done(card, &DownloadInfoCard::downloadSignal);
    // `d` stays empty until the task has been made, so it is tested before each use. Waiting for a
    // rate above 0 makes sure the polls have something to report.
    QTRY_VERIFY_WITH_TIMEOUT(card->d && card->d->rate() > 0, 30000);
    // Emitted by hand in place of a poll. At 4 KiB every 50 ms the 4 MiB body needs about 51
    // seconds, so the real progress is far from 100 here.
    Q_EMIT card->setProgressSignal(100);
    QVERIFY(labelOf(card).startsWith(QStringLiteral("100%")));
    QCOMPARE(card->progressBar->value(), 100);
    QVERIFY(!card->folderButton->isVisibleTo(card));
    // The next polls still report the task's own progress.
    QTRY_VERIFY_WITH_TIMEOUT(card->progressBar->value() < 100, 10000);
    QVERIFY(labelOf(card).startsWith(QStringLiteral("%1%").arg(card->d->rate())));
    QCOMPARE(done.size(), 0);
    card->closeDownload();
    // Closing is what reports, once, and within the call.
    QCOMPARE(done.size(), 1);
}

void TestDownloadPage::badDownloads_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("folder"); // a sub-folder of the download folder to use, if any
    QTest::addColumn<QString>("reason"); // the card's label starts with it
    QTest::newRow("404") << server->url(QStringLiteral("missing.zip")) << QString()
                         << QStringLiteral("服务器返回404");
    QTest::newRow("status") << server->url(QStringLiteral("a.zip?status=500")) << QString()
                            << QStringLiteral("服务器返回500");
    QTest::newRow("dropped") << server->url(QStringLiteral("a.zip?norange=1&drop=0")) << QString()
                             << QStringLiteral("连接中断");
    QTest::newRow("short") << server->url(QStringLiteral("a.zip?norange=1&short=100")) << QString()
                           << QStringLiteral("连接中断");
    QTest::newRow("self-signed") << secureServer->url(QStringLiteral("a.zip")) << QString()
                                 << QStringLiteral("服务器证书无效");
    // A marker and not a link: badDownloads() replaces it with the address of a server that has
    // just been stopped.
    QTest::newRow("refused") << QStringLiteral("refused") << QString() << QStringLiteral("无法连接服务器");
    // The .invalid domain is reserved and never resolves, so the row does not depend on a real
    // host.
    QTest::newRow("unknown host") << QStringLiteral("http://no-such-host.invalid/a.zip") << QString()
                                  << QStringLiteral("找不到服务器");
    // The path ends in a slash, so the link offers no name to save under.
    QTest::newRow("no file name") << server->url(QStringLiteral("files/?status=200")) << QString()
                                  << QStringLiteral("链接中没有文件名");
    // The expected text stops before the amounts, which depend on the disk the test runs on.
    QTest::newRow("no room") << server->url(QStringLiteral("huge.bin")) << QString()
                             << QStringLiteral("磁盘空间不足：需要");
    QTest::newRow("read-only folder")
        << server->url(QStringLiteral("a.zip")) << QStringLiteral("ro") << QStringLiteral("无法写入文件");
}

void TestDownloadPage::badDownloads() {
    QFETCH(QString, link);
    QFETCH(QString, folder);
    QFETCH(QString, reason);
    std::unique_ptr<TestServer> gone;
    if (link == QLatin1String("refused")) {
        // Starting a server and stopping it gives a port that was free a moment ago and has no
        // listener now, so the connection is refused.
        gone = std::make_unique<TestServer>(root.path());
        link = gone->url(QStringLiteral("a.zip"));
        gone.reset();
    }
    const QString huge = root.filePath(QStringLiteral("huge.bin"));
    if (link.endsWith(QStringLiteral("huge.bin"))) {
        // Sparse, so it costs the served folder no space.
        QFile file(huge);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The size is the free space of the download disk plus 64 GiB, so space freed meanwhile
        // does not make the file fit. The cast comes before the shift because 64 << 30 does not
        // fit in an int.
        QVERIFY(file.resize(QStorageInfo(downloads).bytesAvailable() + (qint64(64) << 30)));
    }
    // Starts before the download, so that the error line compared with the tooltip below is
    // captured.
    test::LogCapture capture;
    QString goal = downloads;
    if (folder == QLatin1String("ro")) {
        goal = downloads + QStringLiteral("/ro");
        QVERIFY(QDir().mkpath(goal));
        // The folder can still be entered and listed, but no file can be made in it.
        QFile::setPermissions(goal, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        // Permission bits do not hold back a user such as root, and then the download would
        // succeed.
        if (QFileInfo(goal).isWritable())
            QSKIP("the folder stays writable for this user");
    }
    // The page already exists, so this works only because the folder is read from the settings at
    // the click.
    setting.save(QStringLiteral("downloadPath"), json::toStd(goal));
    page->lineEdit->setText(link);
    page->downloadButtonClicked();
    DownloadInfoCard *card = onlyCard();
    QVERIFY(card);
    QSignalSpy done(card, &DownloadInfoCard::downloadSignal);
    QVERIFY(done.wait(60000));
    // Removed before the checks, since a failed one leaves the function at once and the file would
    // stay in the served folder. In the other rows there is nothing to remove.
    QFile::remove(huge);
    QCOMPARE(done.size(), 1);
    QCOMPARE(done.first().first().toBool(), false);
    QVERIFY2(labelOf(card).startsWith(reason), qPrintable(labelOf(card)));
    // The tooltip holds the whole log line.
    QVERIFY2(capture.lines(QStringLiteral("ERROR")).contains(card->progressLabel->toolTip()),
             qPrintable(card->progressLabel->toolTip()));
    QCOMPARE(card->progressBar->value(), 0);
    QVERIFY(!card->folderButton->isVisibleTo(card));
    QCOMPARE(card->actionButton->text(), QStringLiteral("重试"));
    // Nothing is left in (or beside) the download folder.
    QCOMPARE(filesIn(downloads), QStringList{});
    // filesIn() does not look into sub-folders, so the read-only folder is listed on its own.
    if (QFileInfo(goal).isDir())
        QCOMPARE(filesIn(goal), QStringList{});
    // Gives the write right back. In the other rows goal is the download folder itself and its
    // owner keeps full rights.
    QFile::setPermissions(goal, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Two levels are missing, not just one. The last part of the path is taken as a folder although
// nothing exists there yet, and the file lands inside it under the name from the link.
void TestDownloadPage::missingFolderIsMade() {
    const QString goal = downloads + QStringLiteral("/new/deeper");
    setting.save(QStringLiteral("downloadPath"), json::toStd(goal));
    page->lineEdit->setText(server->url(QStringLiteral("a.zip")));
    page->downloadButtonClicked();
    DownloadInfoCard *card = onlyCard();
    QVERIFY(card);
    QSignalSpy done(card, &DownloadInfoCard::downloadSignal);
    QVERIFY(done.wait(30000));
    QCOMPARE(done.first().first().toBool(), true);
    QCOMPARE(filesIn(goal), QStringList{QStringLiteral("a.zip")});
}

void TestDownloadPage::closeRunningDownload() {
    // The servers are shared by all cases, so the counts start again here.
    server->resetCounts();
    DownloadInfoCard *card = page->startDownload(server->url(QStringLiteral("big.bin?slow=20")),
                                                 downloads + QStringLiteral("/big.bin"));
    QSignalSpy done(card, &DownloadInfoCard::downloadSignal);
    QSignalSpy gone(card, &QObject::destroyed);
    // Closing has to hit a transfer that is under way: the task exists and the server is sending.
    QTRY_VERIFY_WITH_TIMEOUT(card->d && server->activeGets() > 0, 30000);
    // A percent sign at the end or a space means a poll has written the label; "加载中..." has
    // neither.
    QTRY_VERIFY_WITH_TIMEOUT(labelOf(card).endsWith(QStringLiteral("%")) || labelOf(card).contains(' '),
                             30000);
    // A share of its own keeps the task alive after the card is destroyed, so its result can still
    // be read below.
    const std::shared_ptr<MultiDownload> task = card->d;
    card->closeButton->click();
    // The report and the removal from the layout happen within the click. The card itself is
    // destroyed later, from the event loop, which is why `gone` is waited for.
    QCOMPARE(done.size(), 1);
    QCOMPARE(done.first().first().toBool(), false);
    QCOMPARE(page->cardGroup->cardLayout->count(), 0);
    QVERIFY(gone.wait(10000));
    // The server sees its connections end; no file and no temporary file stay.
    QTRY_COMPARE_WITH_TIMEOUT(server->activeGets(), 0, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(task->result(), QStringLiteral("failed"), 30000);
    QCOMPARE(filesIn(downloads), QStringList{});
    // Checked again now that the task has ended, as its end must not add a second report.
    QCOMPARE(done.size(), 1);
}

void TestDownloadPage::closeBeforeTaskExists() {
    server->resetCounts();
    // Other work may already hold threads of the pool, so the later check compares with this
    // number and not with 0.
    const int idle = program.THREAD_POOL->activeThreadCount();
    test::LogCapture capture;
    DownloadInfoCard *card = page->startDownload(server->url(QStringLiteral("big.bin?slow=20")),
                                                 downloads + QStringLiteral("/big.bin"));
    QSignalSpy done(card, &DownloadInfoCard::downloadSignal);
    // Built now, because the card may be destroyed by the time the log is searched.
    const QString made = QStringLiteral("正在多线程下载文件") + card->url;
    // Closed at once, while the card still reads "加载中...".
    QCOMPARE(labelOf(card), QStringLiteral("加载中..."));
    card->closeDownload();
    QCOMPARE(done.size(), 1);
    QCOMPARE(done.first().first().toBool(), false);
    QCOMPARE(page->cardGroup->cardLayout->count(), 0);
    // The task made meanwhile is stopped: whatever it started ends. Its worker
    // logs as it makes the task and is free again once it has stopped it.
    QTRY_VERIFY_WITH_TIMEOUT(!capture.messages(made).isEmpty(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(program.THREAD_POOL->activeThreadCount() <= idle, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(server->activeGets(), 0, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(filesIn(downloads), QStringList{}, 30000);
    QCOMPARE(done.size(), 1);
}

void TestDownloadPage::closeFinishedCard() {
    DownloadInfoCard *card =
        page->startDownload(server->url(QStringLiteral("a.zip")), downloads + QStringLiteral("/a.zip"));
    QSignalSpy done(card, &DownloadInfoCard::downloadSignal);
    QSignalSpy gone(card, &QObject::destroyed);
    QVERIFY(done.wait(30000));
    // Starts after the download has ended, so only what closing logs is counted.
    test::LogCapture capture;
    card->closeDownload();
    QVERIFY(gone.wait(10000));
    // Closing a finished card adds no report; the one kept by the spy is still the success.
    QCOMPARE(done.size(), 1);
    QCOMPARE(done.first().first().toBool(), true);
    QCOMPARE(page->cardGroup->cardLayout->count(), 0);
    // The file stays; stopping an ended task only warns.
    QCOMPARE(filesIn(downloads), QStringList{QStringLiteral("a.zip")});
    QCOMPARE(capture.lines(QStringLiteral("WARNING")).size(), 1);
}

void TestDownloadPage::sameLinkTwice() {
    // Served slowly, so that the first download still holds its name when the second one starts.
    page->lineEdit->setText(server->url(QStringLiteral("a.zip?slow=20")));
    page->downloadButtonClicked();
    // Started again once the first one writes (a name is taken when its file exists).
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(downloads + QStringLiteral("/a.zip.downloading")), 30000);
    page->downloadButtonClicked();
    const QList<DownloadInfoCard *> cards = page->cardGroup->findChildren<DownloadInfoCard *>();
    QCOMPARE(cards.size(), 2);
    QSignalSpy first(cards.at(0), &DownloadInfoCard::downloadSignal);
    QSignalSpy second(cards.at(1), &DownloadInfoCard::downloadSignal);
    // Either download may finish first, so both are waited for together.
    QTRY_VERIFY_WITH_TIMEOUT(first.size() == 1 && second.size() == 1, 60000);
    QVERIFY(first.first().first().toBool());
    QVERIFY(second.first().first().toBool());
    // The space in "a (1).zip" sorts before the dot in "a.zip". The extra parentheses keep the
    // macro from splitting the list at its comma.
    QCOMPARE(filesIn(downloads), (QStringList{QStringLiteral("a (1).zip"), QStringLiteral("a.zip")}));
}

void TestDownloadPage::deleteMovesToTrash() {
    DownloadInfoCard *card =
        page->startDownload(server->url(QStringLiteral("a.zip")), downloads + QStringLiteral("/a.zip"));
    QSignalSpy done(card, &DownloadInfoCard::downloadSignal);
    QVERIFY(done.wait(30000));
    const QString file = downloads + QStringLiteral("/a.zip");
    test::LogCapture capture;
    card->deleteButton->click();
    QVERIFY(!QFile::exists(file));
    const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash/files");
    // A pattern is used because the trash may hold the file under a changed name if it already had
    // an a.zip.
    QVERIFY(!QDir(trash).entryList({QStringLiteral("a*.zip")}, QDir::Files).isEmpty());
    QVERIFY(capture.lines(QStringLiteral("INFO")).contains(QStringLiteral("已删除下载的%1文件！").arg(file)));
    QVERIFY(card->deleteButton->isVisibleTo(card));
    // The folder button of a file deleted with its folder only logs.
    QVERIFY(QDir(downloads).removeRecursively());
    card->folderButton->click();
    // The capture began before the delete, so the warnings of both clicks are counted.
    QVERIFY(capture.lines(QStringLiteral("WARNING")).size() >= 2);
}

void TestDownloadPage::retryResumes() {
    // A folder and a server of its own, because this server is stopped in the middle and the
    // shared one has to keep running.
    QTemporaryDir served;
    const QString sha = TestServer::writeRandomFile(served.filePath(QStringLiteral("big.bin")), 4 << 20, 11);
    auto own = std::make_unique<TestServer>(served.path());
    // The card keeps its link with the port in it, so the second server has to listen on the same
    // one.
    const int port = own->port();
    DownloadInfoCard *card = page->startDownload(own->url(QStringLiteral("big.bin?slow=2")), downloads);
    QSignalSpy done(card, &DownloadInfoCard::downloadSignal);
    // At 20% some 800 KiB are there, enough for a retry to have something to build on.
    QTRY_VERIFY_WITH_TIMEOUT(card->d && card->d->rate() >= 20, 30000);
    own.reset(); // gone for longer than the engine waits
    QVERIFY(done.wait(60000));
    QCOMPARE(labelOf(card), QStringLiteral("无法连接服务器"));
    // After a lost connection the partial file stays, unlike in badDownloads(), where nothing is
    // left. The retry continues from it.
    QVERIFY(QFile::exists(downloads + QStringLiteral("/big.bin.downloading")));
    own = std::make_unique<TestServer>(served.path(), TestServer::Scheme::Http, port);
    card->actionButton->click();
    // The label is waited for and not the signal, since a retry sends no second report.
    QTRY_COMPARE_WITH_TIMEOUT(labelOf(card), QStringLiteral("下载完成"), 60000);
    QCOMPARE(filesIn(downloads), QStringList{QStringLiteral("big.bin")});
    QCOMPARE(TestServer::sha256(downloads + QStringLiteral("/big.bin")), sha);
    // Only the missing part was fetched again, against the same file.
    QVERIFY(!own->requests(QStringLiteral("big.bin")).first().ifRange.isEmpty());
    QCOMPARE(done.size(), 1); // its only report stays the first
}

void TestDownloadPage::unfinishedComeBackAfterRestart() {
    const QString link = server->url(QStringLiteral("big.bin?slow=2"));
    DownloadInfoCard *card = page->startDownload(link, downloads);
    QTRY_VERIFY_WITH_TIMEOUT(card->d && card->d->rate() >= 20, 30000);
    QCOMPARE(card->actionButton->text(), QStringLiteral("暂停"));
    card->actionButton->click();
    // Pausing is not immediate: the label changes only once the task has stopped.
    QTRY_COMPARE_WITH_TIMEOUT(labelOf(card), QStringLiteral("已暂停"), 30000);
    // The list may be written after the label changes, and the next page has nothing to read
    // without it.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(DownloadList::filePath()), 10000);
    // The program ends and starts again.
    page.reset();
    // The reset has to come first. A plain assignment would build the new page before it destroys
    // the old one, and both would use the list at the same time.
    page = std::make_unique<DownloadPage>();
    DownloadInfoCard *back = onlyCard();
    QVERIFY(back);
    QCOMPARE(back->url, link);
    QCOMPARE(labelOf(back), QStringLiteral("已暂停"));
    // A download comes back paused and waits for the user; it does not go on by itself.
    QCOMPARE(back->actionButton->text(), QStringLiteral("继续"));
    QVERIFY(back->deleteButton->isVisibleTo(back));
    // Forgets the requests made before the pause, so those checked below belong to the resumed
    // part alone.
    server->resetCounts();
    QSignalSpy done(back, &DownloadInfoCard::downloadSignal);
    back->actionButton->click();
    QVERIFY(done.wait(60000));
    QVERIFY(done.first().first().toBool());
    QCOMPARE(filesIn(downloads), QStringList{QStringLiteral("big.bin")});
    QCOMPARE(TestServer::sha256(downloads + QStringLiteral("/big.bin")),
             TestServer::sha256(root.filePath(QStringLiteral("big.bin"))));
    const auto requests = server->requests(QStringLiteral("big.bin"));
    QVERIFY(!requests.isEmpty());
    // The start of the file is already on the disk, so no range may begin at byte 0 again.
    for (const auto &request : requests)
        QVERIFY2(!request.range.startsWith(QStringLiteral("bytes=0-")), qPrintable(request.range));
    // Finished, it leaves the list.
    page.reset();
    page = std::make_unique<DownloadPage>();
    QCOMPARE(page->cardGroup->findChildren<DownloadInfoCard *>().size(), 0);
}

void TestDownloadPage::corruptListIsSetAside() {
    // The page goes first, so that it cannot write a good list over the broken one.
    page.reset();
    QFile file(DownloadList::filePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Neither the object nor the array is closed, as in a file cut off while it was written.
    file.write("[{\"url\": 1");
    file.close();
    test::LogCapture capture;
    page = std::make_unique<DownloadPage>();
    QCOMPARE(page->cardGroup->findChildren<DownloadInfoCard *>().size(), 0);
    // The broken list is kept under another name, so its content is not lost, and the page starts
    // empty with a single warning.
    QVERIFY(QFile::exists(DownloadList::filePath() + QStringLiteral(".bad")));
    QVERIFY(!QFile::exists(DownloadList::filePath()));
    QCOMPARE(capture.lines(QStringLiteral("WARNING")).size(), 1);
}

void TestDownloadPage::manyDownloadsDoNotStarvePool() {
    // Four more than the pool has threads. If each card held a thread while it downloads, the last
    // four would never get a task.
    const int count = program.THREAD_POOL->maxThreadCount() + 4;
    QList<DownloadInfoCard *> cards;
    for (int i = 0; i < count; ++i)
        cards << page->startDownload(server->url(QStringLiteral("big.bin?slow=50&n=%1").arg(i)),
                                     downloads + QStringLiteral("/big%1.bin").arg(i));
    // Every card gets its task and polls it, none waits for a free thread.
    for (DownloadInfoCard *card : cards)
        QTRY_VERIFY_WITH_TIMEOUT(labelOf(card).contains(QLatin1Char('%')), 30000);
    // The settings watcher still sees an outside edit.
    // The watcher emits on its own thread: the names are taken in on this one.
    QObject receiver;
    QStringList changed;
    // Queued to `receiver`, so the lambda runs on this thread while the wait below handles events,
    // and `changed` needs no lock. The connection ends with `receiver` when the case returns.
    connect(
        &setting, &SettingFunctions::changeSignal, &receiver, [&](const QString &name) { changed << name; },
        Qt::QueuedConnection);
    QFile file(program.SETTING_FILE_PATH);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    file.close();
    // The replacement depends on this exact spelling. Without the check a changed format would
    // show only as a timeout further down.
    QVERIFY(text.contains("\"autoHide\": true"));
    text.replace("\"autoHide\": true", "\"autoHide\": false");
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    QTRY_VERIFY_WITH_TIMEOUT(changed.contains(QStringLiteral("autoHide")), 10000);
    // The edit was noticed while all downloads were still running, not after some had ended and
    // freed their threads.
    for (DownloadInfoCard *card : cards)
        QVERIFY(card->d && card->d->result() == QLatin1String("downloading"));
    for (DownloadInfoCard *card : cards)
        card->closeDownload();
    QTRY_COMPARE_WITH_TIMEOUT(server->activeGets(), 0, 60000);
    // Puts the value back, since the settings are shared by all cases and the check above expects
    // true.
    setting.save(QStringLiteral("autoHide"), true);
}

void TestDownloadPage::speedAndTimeLeft() {
    // About 80 KiB/s: 4 KiB pieces every 50 ms over one connection.
    DownloadInfoCard *card = page->startDownload(server->url(QStringLiteral("big.bin?norange=1&slow=50")),
                                                 downloads + QStringLiteral("/big.bin"));
    // 4096 KiB at about 80 KiB/s take some 51 seconds, so the time left has minutes and seconds
    // only.
    const QRegularExpression known(
        QStringLiteral("^\\d+% · \\d+(\\.\\d)? (B|KB|MB)/s · 剩余 \\d\\d:\\d\\d$"));
    QTRY_VERIFY_WITH_TIMEOUT(known.match(labelOf(card)).hasMatch(), 30000);
    QVERIFY(statusStaysOverTheBar(card, QRect()));
    card->closeDownload();

    // Without a length there is no time left.
    DownloadInfoCard *open = page->startDownload(server->url(QStringLiteral("big.bin?nolength=1&slow=50")),
                                                 downloads + QStringLiteral("/big2.bin"));
    // Without a total the percentage stays at 0, but the speed can still be measured.
    const QRegularExpression unknown(QStringLiteral("^0% · \\d+(\\.\\d)? (B|KB|MB)/s · 剩余 --$"));
    QTRY_VERIFY_WITH_TIMEOUT(unknown.match(labelOf(open)).hasMatch(), 30000);
    open->closeDownload();
    QTRY_COMPARE_WITH_TIMEOUT(server->activeGets(), 0, 30000);
}

void TestDownloadPage::rateFormatting_data() {
    QTest::addColumn<QList<qint64>>("samples"); // pairs: ms, bytes
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("left");
    QTest::newRow("no samples") << QList<qint64>{} << qint64(100) << "--"
                                << "--";
    QTest::newRow("one sample") << QList<qint64>{0, 10} << qint64(100) << "--"
                                << "--";
    // 500 bytes in one second leave 1000 of the 1500, which take 2 seconds more.
    QTest::newRow("bytes") << QList<qint64>{0, 0, 1000, 500} << qint64(1500) << "500 B/s"
                           << "00:02";
    // 13002342 / 1048576 is 12.4, so units step by 1024. One of 43 equal parts is done, which
    // leaves 42 seconds.
    QTest::newRow("megabytes") << QList<qint64>{0, 0, 1000, 13002342} << qint64(13002342 * 43) << "12.4 MB/s"
                               << "00:42";
    // 3723 seconds are left after the first 1024 bytes: 1 hour, 2 minutes and 3 seconds. The hours
    // are not padded.
    QTest::newRow("hours") << QList<qint64>{0, 0, 1000, 1024} << qint64(1024 * 3724) << "1.0 KB/s"
                           << "1:02:03";
    // A total of 0 stands for an unknown length; the speed is still shown.
    QTest::newRow("unknown total") << QList<qint64>{0, 0, 1000, 2048} << qint64(0) << "2.0 KB/s"
                                   << "--";
    // No byte arrived between the samples. A speed of zero reads as "--" and gives no time left,
    // so nothing is divided by it.
    QTest::newRow("stalled") << QList<qint64>{0, 100, 1000, 100} << qint64(1000) << "--"
                             << "--";
    // Samples older than the window no longer count: the speed follows a slowdown.
    QTest::newRow("window") << QList<qint64>{0, 0, 1000, 1000000, 4000, 1001000, 5000, 1002000} << qint64(0)
                            << "500 B/s"
                            << "--";
}

void TestDownloadPage::rateFormatting() {
    QFETCH(QList<qint64>, samples);
    QFETCH(qint64, total);
    QFETCH(QString, speed);
    QFETCH(QString, left);
    TransferRate rate;
    // Takes the list two values at a time; the empty row feeds no sample at all.
    for (int i = 0; i + 1 < samples.size(); i += 2)
        rate.sample(samples.at(i), samples.at(i + 1));
    QCOMPARE(TransferRate::speedText(rate.bytesPerSecond()), speed);
    QCOMPARE(TransferRate::timeText(rate.secondsLeft(total)), left);
}

int main(int argc, char *argv[]) {
    // A server that keeps failing is given up on soon, not after a minute.
    qputenv("MOLVI_DOWNLOAD_PATIENCE_MS", "1500");
    // The folder has to exist before build() is given a program path inside it. The settings come
    // after the program, which holds the path of their file.
    QDir().mkpath(home() + QStringLiteral("/app"));
    program.build({home() + QStringLiteral("/app/molviProgram")});
    setting.build();
    QApplication app(argc, argv);
    installNotificationBarBehaviour();
    // Declared after the application, so the page and its widgets are destroyed before it; widgets
    // must not outlive QApplication.
    TestDownloadPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_download_page.moc"

// The about page against a real file server on 127.0.0.1: the update check
// for every kind of server version, the signed installer (started only when
// its signature, content and version hold), cache clearing, the settings
// reset and the uninstaller.
#include "fixtures/animations.h"
#include "fixtures/log_capture.h"
#include "fixtures/test_server.h"
#include "interface/about.h"
#include "interface/download.h"
#include "kit/button.h"
#include "kit/checkbox.h"
#include "kit/info_bar.h"
#include "kit/label.h"
#include "kit/message_box.h"
#include "kit/navigation.h"
#include "molviToolLib/log.h"
#include "molviWidgetLib/hook.h"
#include "molviWidgetLib/molviWidgetLib.h"
#include "program/program.h"
#include "program/setting.h"
#include "window/window.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QtTest>

#include "publish.h"
#include "sign.h"
#include "support/files.h"

using namespace molvi;
using molvi::test::TestServer;

using molvi::test::home;
using molvi::test::readBytes;

namespace {

// The file-server tree, made before the program record reads its address.
QString serverRoot() {
    // The path is fixed on the first call. main() makes that call and creates the folder, so the
    // server and the tests share one tree.
    static const QString root = home() + QStringLiteral("/server");
    return root;
}

// Borrowed: it points at the server on main()'s stack, which outlives the whole test run. It stays
// null until main() sets it.
TestServer *server = nullptr;

// True only when the file opened and took every byte. Missing parent folders are made and old
// content is replaced. The file closes on return, so a request or process started afterwards reads
// the full content.
bool writeFile(const QString &path, const QByteArray &data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// The same folder is /Code/program in the server's request paths.
QString programFolder() {
    return serverRoot() + QStringLiteral("/Code/program");
}

// Takes only bars that are direct children of the page and are not closing. A bar that has begun
// to close can still be a child, and counting it would let a dismissed message pass for a current
// one.
QList<kit::InfoBar *> barsOf(QWidget *page) {
    QList<kit::InfoBar *> bars;
    for (kit::InfoBar *bar : page->findChildren<kit::InfoBar *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!bar->isClosing())
            bars << bar;
    }
    return bars;
}

// The whole text must match, not a part of it. Null means no open bar says this, and the installer
// test also relies on that to show that no warning appeared.
kit::InfoBar *barWith(QWidget *page, const QString &text) {
    for (kit::InfoBar *bar : barsOf(page)) {
        if (bar->contentLabel->text() == text)
            return bar;
    }
    return nullptr;
}

// Searches the bar's whole subtree, since a button may sit in a nested widget. The bar must not be
// null; a null result means the button is not offered.
kit::PushButton *barButton(kit::InfoBar *bar, const QString &text) {
    for (kit::PushButton *button : bar->findChildren<kit::PushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

} // namespace

// Qt Test runs these slots in declared order on one object: initTestCase() once, init() before
// each test or data row, and each _data slot to supply rows for the test it is named after.
// Window, page, settings and cache carry over from test to test; init() resets only the bars, the
// marker, the restart count and the served program folder.
class TestAboutPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void pageLayout();
    void versionCheck_data();
    void versionCheck();
    void installer_data();
    void installer();
    void keylessBuild();
    void cacheClearing();
    void cardDeletedWhileChecking();
    void settingsReset();
    void uninstaller();

private:
    // Clicks "检查更新" and returns the bar it ends with.
    kit::InfoBar *check();

    // Owns the page and its cards. It is destroyed with the test object, while the QApplication in
    // main() still exists.
    std::unique_ptr<Window> window;
    // Borrowed from the window; set in initTestCase().
    AboutPage *page = nullptr;
    QString keyFile;
    // A valid key that the page does not accept, used for the "wrong key" row.
    QString otherKeyFile;
    // The served installer script writes its arguments here, so the file's existence proves that
    // the script ran.
    QString marker;
    int restarts = 0;
};

void TestAboutPage::initTestCase() {
    keyFile = home() + QStringLiteral("/installer.key");
    otherKeyFile = home() + QStringLiteral("/other.key");
    const std::string publicKey = publish::makeKey(keyFile.toStdString());
    // The public key derived again from the stored file must equal the one makeKey() returned,
    // otherwise signatures made with that file would not match the key given to the page.
    QCOMPARE(publish::publicKey(keyFile.toStdString()), publicKey);
    publish::makeKey(otherKeyFile.toStdString());
    // The signing key must not be readable by the group or by others.
    QVERIFY(!(QFileInfo(keyFile).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)));
    window = std::make_unique<Window>();
    window->resize(1000, 800);
    window->show();
    page = window->aboutPage;
    QVERIFY(page);
    // From here on the page accepts installers signed with keyFile. keylessBuild() empties this
    // key for its own duration and puts it back.
    page->updateCard->installerKey = QByteArray::fromStdString(publicKey);
    // Replaces the real restart with a counter, so pressing "重启" does not restart the test
    // process.
    page->updateCard->restartProgram = [this] { ++restarts; };
    marker = home() + QStringLiteral("/installer-ran");
}

// Closing bars are skipped by barsOf(), so each row starts with no open message even if an earlier
// bar has not gone yet.
void TestAboutPage::init() {
    for (kit::InfoBar *bar : page->findChildren<kit::InfoBar *>())
        bar->closeBar();
    QFile::remove(marker);
    restarts = 0;
    // Removes the index, installer and signature of the row before. The "no index" row depends on
    // this, as it writes nothing itself.
    QDir(programFolder()).removeRecursively();
    QDir().mkpath(programFolder());
}

void TestAboutPage::pageLayout() {
    QCOMPARE(page->objectName(), QStringLiteral("关于"));
    // The scrolled content starts 70 px below the top of the page.
    QCOMPARE(page->viewport()->geometry().top(), page->contentsRect().top() + 70);
    QCOMPARE(page->cardGroup->titleLabel->text(), QStringLiteral("关于"));
    const QList<kit::SettingCard *> cards{page->updateCard, page->helpCard, page->controlCard,
                                          page->aboutCard};
    QStringList titles;
    for (kit::SettingCard *card : cards) {
        QCOMPARE(card->parentWidget(), static_cast<QWidget *>(page->cardGroup));
        titles << card->titleLabel->text();
    }
    QCOMPARE(titles, (QStringList{"更新", "帮助", "控制", "关于"}));
    // Only the last line of the label is pinned. 5.1.0 is also the version that the rows of
    // versionCheck_data() are measured against.
    QVERIFY(page->aboutCard->contentLabel->text().endsWith(QStringLiteral("\n当前版本 5.1.0")));
    QCOMPARE(page->infoCard->mainButton->text(), QStringLiteral("个人网站"));
    QCOMPARE(page->infoCard->titleLabel->text(), program.AUTHOR_NAME);
    QVERIFY(!page->infoCard->hBoxLayout3); // no data row
    QVERIFY(page->infoCard->hBoxLayout2 && page->infoCard->hBoxLayout2->count() == 2);
    QVERIFY(page->infoCard->hBoxLayout4 && page->infoCard->hBoxLayout4->count() == 3);
    QVERIFY(page->infoCard->image->width() >= 150 && page->infoCard->image->height() >= 150);

    // Buttons side by side stand 8 px apart, and none is narrower than its text needs.
    window->switchTo(page, false);
    const QList<QWidget *> row{page->controlCard->button1, page->controlCard->button2,
                               page->controlCard->button3, page->controlCard->button4};
    // Positions mean something only once the page is shown and laid out.
    QTRY_VERIFY_WITH_TIMEOUT(row.last()->isVisible(), 30000);
    // QRect::right() is x + width - 1, hence the extra 1. A button at x 0 that is 100 wide has
    // right 99; with the next one at x 108 the gap is 108 - 99 - 1 = 8.
    for (int i = 1; i < row.size(); ++i)
        QCOMPARE(row[i]->x() - row[i - 1]->geometry().right() - 1, 8);
    // A failed QVERIFY2 returns from this lambda only: the failure is recorded, but pageLayout()
    // goes on. Hidden buttons are skipped.
    const auto readWhole = [this](const char *size) {
        for (kit::PushButton *button : page->findChildren<kit::PushButton *>()) {
            if (button->isVisible())
                QVERIFY2(button->width() >= button->sizeHint().width(),
                         qPrintable(button->text() + QLatin1Char(' ') + QLatin1String(size)));
        }
    };
    readWhole("at 1000 x 800");
    // Still whole at the window's smallest size.
    window->resize(window->minimumSize());
    // The resize may take effect over several events, so the width is polled. At the minimum size
    // the page gets 700 px less the compact navigation panel.
    QTRY_COMPARE_WITH_TIMEOUT(page->width(), 700 - kit::NavigationPanel::kCompactWidth, 30000);
    // Delivers pending layout requests, so the buttons have their final widths before they are
    // measured.
    QCoreApplication::sendPostedEvents();
    readWhole("at the minimum size");
    // Later tests use the same window and expect the large size.
    window->resize(1000, 800);
}

// Finds the result by difference: the open bars are noted before the click, then the event loop
// runs until one appears that was not among them. Returns null if the button stays enabled after
// the click, if no bar comes within 30 s, or if the button is still disabled when the bar is
// there.
kit::InfoBar *TestAboutPage::check() {
    const QList<kit::InfoBar *> before = barsOf(page);
    page->updateCard->button1->click();
    // Disabled from the click until the check's bar is shown.
    if (page->updateCard->button1->isEnabled())
        return nullptr;
    kit::InfoBar *found = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
            for (kit::InfoBar *bar : barsOf(page)) {
                if (!before.contains(bar))
                    found = bar;
            }
            return found != nullptr;
        },
        30000);
    return shown && page->updateCard->button1->isEnabled() ? found : nullptr;
}

void TestAboutPage::versionCheck_data() {
    QTest::addColumn<QByteArray>("index"); // empty: no index on the server
    QTest::addColumn<QString>("text");
    const QString upToDate = QStringLiteral("5.1.0已为最新版本！");
    const QString failed = QStringLiteral("服务器连接失败，无法检查更新！");
    QTest::newRow("equal") << QByteArray(R"({"version": "5.1.0"})") << upToDate;
    QTest::newRow("older") << QByteArray(R"({"version": "5.0.9"})") << upToDate;
    QTest::newRow("fewer parts") << QByteArray(R"({"version": "5.1"})") << upToDate;
    QTest::newRow("more parts") << QByteArray(R"({"version": "5.1.0.0"})")
                                << QStringLiteral("检测到新版本5.1.0.0！");
    // 10 is above 1 in the second part, so this is an update.
    QTest::newRow("newer") << QByteArray(R"({"version": "5.10.0"})")
                           << QStringLiteral("检测到新版本5.10.0！");
    // Offered as new although its parts have the same numeric values as 5.1.0, and shown with its
    // zero kept.
    QTest::newRow("leading zero") << QByteArray(R"({"version": "05.1.0"})")
                                  << QStringLiteral("检测到新版本05.1.0！");
    // From here on the answer gives no usable version: a part that is no number, a number in place
    // of text, a missing key, a body that is not JSON, and no file at all. Each must be reported
    // as a failed check and not as up to date.
    QTest::newRow("not numeric") << QByteArray(R"({"version": "5.x"})") << failed;
    QTest::newRow("not text") << QByteArray(R"({"version": 6})") << failed;
    QTest::newRow("no version") << QByteArray(R"({"name": "molvi"})") << failed;
    QTest::newRow("not json") << QByteArray("<html>") << failed;
    QTest::newRow("no index") << QByteArray() << failed;
}

void TestAboutPage::versionCheck() {
    QFETCH(QByteArray, index);
    QFETCH(QString, text);
    // An empty index writes no file, and init() has emptied the folder, so the request finds
    // nothing.
    if (!index.isEmpty())
        QVERIFY(writeFile(programFolder() + QStringLiteral("/index.json"), index));
    // Started before the check so that it sees every line the check logs.
    test::LogCapture capture;
    kit::InfoBar *bar = check();
    QVERIFY(bar);
    QCOMPARE(bar->contentLabel->text(), text);
    // The expected text alone decides the rest: an offer has the update button and stays 10 s,
    // other results have no such button and stay 5 s.
    const bool offered = text.startsWith(QStringLiteral("检测到"));
    QCOMPARE(barButton(bar, QStringLiteral("立刻更新")) != nullptr, offered);
    QCOMPARE(bar->duration(), offered ? 10000 : 5000);
    const QStringList errors = capture.lines(QStringLiteral("ERROR"));
    if (text.startsWith(QStringLiteral("服务器连接失败"))) {
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.first().startsWith(QStringLiteral("检测更新失败，报错信息：")));
        QCOMPARE(bar->titleLabel->text(), QStringLiteral("警告"));
    } else {
        QCOMPARE(errors, QStringList{});
        // Splitting {"version": "5.10.0"} at the quotes gives {, version, a colon with a space,
        // then 5.10.0, so field 3 is the version exactly as served.
        QVERIFY(
            capture.lines(QStringLiteral("INFO"))
                .contains(QStringLiteral("服务器最新版本：") + QString::fromUtf8(index).section('"', 3, 3)));
        QCOMPARE(bar->titleLabel->text(), QStringLiteral("提示"));
    }
}

// kind selects what is spoiled in installer(). starts tells whether the script is run at all, so
// "installer fails" is true: its signature holds, it runs, and only then exits with an error.
void TestAboutPage::installer_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("starts");
    QTest::newRow("signed, restart now") << "signed" << true;
    QTest::newRow("signed, restart later") << "later" << true;
    QTest::newRow("installer fails") << "fails" << true;
    QTest::newRow("tampered") << "tampered" << false;
    QTest::newRow("unsigned") << "unsigned" << false;
    QTest::newRow("wrong key") << "wrong key" << false;
    QTest::newRow("truncated signature") << "truncated" << false;
    QTest::newRow("older version") << "older" << false;
    QTest::newRow("same version") << "same" << false;
    QTest::newRow("download fails") << "missing" << false;
}

// Publishes a release, spoils it as the row asks, accepts the offer and follows two signals:
// installerSignal tells whether the installer was started, installedSignal how it ended.
void TestAboutPage::installer() {
    QFETCH(QString, kind);
    QFETCH(bool, starts);
    // The installer records how it was called; a failing one says why on its error output.
    QByteArray script = "#!/bin/sh\necho \"$@\" > \"" + marker.toUtf8() + "\"\n";
    // The marker is written before the exit, so the arguments can be checked for the failing
    // script too.
    if (kind == QLatin1String("fails"))
        script += "echo 无法写入安装文件夹！ >&2\nexit 3\n";
    const QString made = home() + QStringLiteral("/build/molviProgram_setup.run");
    QVERIFY(writeFile(made, script));
    // Published as the tool does it; an old release carries its old version in the signature.
    publish::Options options;
    options.base = server->url().toStdString();
    options.tree = serverRoot().toStdString();
    // This version goes into the signature. The index is rewritten below to 5.2.0, so for "older"
    // and "same" the two disagree, and the installer must be refused on the signed version.
    options.programVersion = kind == QLatin1String("older")  ? "5.0.0"
                             : kind == QLatin1String("same") ? "5.1.0"
                                                             : "5.2.0";
    options.installer = made.toStdString();
    // Without a key, run() publishes the installer with no .sig file beside it.
    if (kind != QLatin1String("unsigned"))
        options.signKey = (kind == QLatin1String("wrong key") ? otherKeyFile : keyFile).toStdString();
    publish::run(options);
    const QString file = programFolder() + QStringLiteral("/molviProgram_setup.run");
    QCOMPARE(readBytes(file), script);
    QCOMPARE(QFile::exists(file + QStringLiteral(".sig")), kind != QLatin1String("unsigned"));
    // A replayed index: a newer number in front of an old signed installer.
    QVERIFY(writeFile(programFolder() + QStringLiteral("/index.json"),
                      R"({"version": "5.2.0", "installer": "molviProgram_setup.run"})"));
    // Changed after signing, so the signature is genuine but belongs to other content.
    if (kind == QLatin1String("tampered"))
        QVERIFY(writeFile(file, script + "rm -rf \"$HOME\"\n"));
    if (kind == QLatin1String("truncated"))
        QVERIFY(
            writeFile(file + QStringLiteral(".sig"), readBytes(file + QStringLiteral(".sig")).chopped(20)));
    // The index still names the file, so the update is offered and only the download fails.
    if (kind == QLatin1String("missing"))
        QVERIFY(QFile::remove(file));
    // An old installer in the cache goes first.
    const QString cached = program.cache(QStringLiteral("molviProgramUpdate.run"));
    // If the old file were kept, the comparison of the cached bytes with the script further down
    // would fail.
    QVERIFY(writeFile(cached, "old"));

    kit::InfoBar *offer = check();
    QVERIFY(offer);
    kit::PushButton *now = barButton(offer, QStringLiteral("立刻更新"));
    QVERIFY(now);
    const int cardsBefore = window->downloadPage->cardGroup->cardLayout->count();
    const QList<DownloadInfoCard *> cardsSeen = window->downloadPage->findChildren<DownloadInfoCard *>();
    // Connected before the click, so the signal cannot be missed.
    QSignalSpy ended(page->updateCard, &UpdateSettingCard::installerSignal);
    // Created after the check, so the single error expected below can only come from the download
    // and its verification.
    test::LogCapture capture;
    now->click();
    QVERIFY(offer->isClosing());
    QVERIFY(!page->updateCard->button1->isEnabled());
    QCOMPARE(window->downloadPage->cardGroup->cardLayout->count(), cardsBefore + 1);
    // The download page may still hold cards of earlier rows; the one not seen before the click
    // belongs to this download.
    DownloadInfoCard *card = nullptr;
    for (DownloadInfoCard *each : window->downloadPage->findChildren<DownloadInfoCard *>()) {
        if (!cardsSeen.contains(each))
            card = each;
    }
    QVERIFY(card);
    QSignalSpy installed(page->updateCard, &UpdateSettingCard::installedSignal);
    // A box from an earlier row may still be there. Noting it lets the checks below tell a new
    // question from an old one, and QPointer turns null if that box is deleted.
    const QPointer<kit::MessageBox> earlierBox = page->updateCard->restartBox;
    QVERIFY(ended.wait(60000));
    QCOMPARE(ended.first().first().toBool(), starts);
    kit::InfoBar *warning = barWith(page, QStringLiteral("安装包下载失败，无法更新！"));
    if (starts) {
        QVERIFY(!warning);
        QCOMPARE(card->progressLabel->text(), QStringLiteral("下载完成"));
        // Comes when the installer has ended, so the marker is complete when it is read.
        QVERIFY(installed.wait(60000));
        QVERIFY(page->updateCard->button1->isEnabled());
        // Unattended, and the running program is left to the user's restart.
        QCOMPARE(readBytes(marker), QByteArray("--unattended --keep-running\n"));
        QCOMPARE(readBytes(cached), script);
        kit::MessageBox *box = page->updateCard->restartBox;
        if (kind == QLatin1String("fails")) {
            QCOMPARE(installed.first().first().toBool(), false);
            QCOMPARE(box, earlierBox); // no question after a failure
            // The bar passes on what the script wrote to its error output.
            QVERIFY(barWith(page, QStringLiteral("新版本安装失败：无法写入安装文件夹！")));
            QCOMPARE(restarts, 0);
            return;
        }
        QCOMPARE(installed.first().first().toBool(), true);
        QVERIFY(box && box != earlierBox);
        QTRY_VERIFY(box->isVisible());
        QCOMPARE(box->contentLabel->text(), QStringLiteral("新版本5.2.0已安装，是否立即重启？"));
        QCOMPARE(box->yesButton->text(), QStringLiteral("重启"));
        QCOMPARE(box->cancelButton->text(), QStringLiteral("稍后"));
        (kind == QLatin1String("later") ? box->cancelButton : box->yesButton)->click();
        QCOMPARE(restarts, kind == QLatin1String("later") ? 0 : 1);
    } else {
        QVERIFY(page->updateCard->button1->isEnabled());
        QVERIFY(warning);
        QCOMPARE(warning->titleLabel->text(), QStringLiteral("警告"));
        // With the file missing there is nothing to verify, so the signature messages apply to the
        // other refused rows only.
        if (kind != QLatin1String("missing")) {
            const QStringList errors = capture.lines(QStringLiteral("ERROR"));
            QCOMPARE(errors.size(), 1);
            QVERIFY(errors.first().contains(QStringLiteral("校验失败")));
            // The card that downloaded it tells the check's verdict, not "下载完成".
            QCOMPARE(card->progressLabel->text(), QStringLiteral("安装包签名校验失败"));
            // The tooltip gives the detailed reason, and the log line must carry the same text.
            QVERIFY(errors.first().contains(card->progressLabel->toolTip()));
            QVERIFY(card->progressLabel->toolTip().contains(QStringLiteral("校验失败")));
        } else {
            QVERIFY(card->progressLabel->text() != QStringLiteral("下载完成"));
        }
        // Nothing ran: give a wrongly started script time to write.
        QTest::qWait(500);
        QVERIFY(!QFile::exists(marker));
        // A refused file must not have been made executable either. This also holds if no file is
        // left, as a missing file reports no permissions.
        QVERIFY(!(QFileInfo(cached).permissions() & QFileDevice::ExeOwner));
    }
}

// A build without a key offers the web site and downloads nothing.
void TestAboutPage::keylessBuild() {
    QVERIFY(writeFile(programFolder() + QStringLiteral("/index.json"),
                      R"({"version": "5.2.0", "installer": "molviProgram_setup.run"})"));
    // The installer can really be fetched, so a wrong download would succeed and show in the
    // request count.
    QVERIFY(writeFile(programFolder() + QStringLiteral("/molviProgram_setup.run"), "#!/bin/sh\n"));
    const QByteArray key = page->updateCard->installerKey;
    page->updateCard->installerKey.clear();
    // A failed QVERIFY returns at once; the guard still puts the key back for the tests that
    // follow.
    const auto restore = qScopeGuard([&] { page->updateCard->installerKey = key; });
    QVERIFY(!page->updateCard->canInstall());
    const int cardsBefore = window->downloadPage->cardGroup->cardLayout->count();
    const QString file = QStringLiteral("/Code/program/molviProgram_setup.run");
    // The server's record spans all tests, so the count is compared with its value before the
    // check and not with zero.
    const qsizetype fetchesBefore = server->requests(file).size();
    kit::InfoBar *offer = check();
    QVERIFY(offer);
    QCOMPARE(offer->contentLabel->text(), QStringLiteral("检测到新版本5.2.0！"));
    QVERIFY(barButton(offer, QStringLiteral("前往官网下载")));
    QVERIFY(!barButton(offer, QStringLiteral("立刻更新")));
    QCOMPARE(window->downloadPage->cardGroup->cardLayout->count(), cardsBefore);
    QCOMPARE(server->requests(file).size(), fetchesBefore);
}

// One file lies in a subfolder and one at the top. Both must go, along with the folder itself,
// hidden entries and whatever the installer rows left in the cache.
void TestAboutPage::cacheClearing() {
    const QString icon = program.cache(QStringLiteral("addon/icon.png"));
    const QString installer = program.cache(QStringLiteral("molviProgramUpdate.exe"));
    QVERIFY(writeFile(icon, "png"));
    QVERIFY(writeFile(installer, "exe"));
    page->helpCard->button3->click();
    QVERIFY(!page->helpCard->button3->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(barWith(page, QStringLiteral("清理程序缓存成功！")), 30000);
    QVERIFY(page->helpCard->button3->isEnabled());
    QCOMPARE(QDir(program.cache(QString())).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{});
}

// A card that goes while its check still waits for the server gets nothing;
// the worker never reaches into it (the sanitizer builds see any use after free).
void TestAboutPage::cardDeletedWhileChecking() {
    QVERIFY(writeFile(programFolder() + QStringLiteral("/index.json"), R"({"version": "9.0.0"})"));
    const QString updateUrl = program.UPDATE_URL;
    // The delayed answer leaves time to delete the card while its request is open. The address is
    // shared by the whole program, so it is put back at the end.
    program.UPDATE_URL = server->url(QStringLiteral("Code/program/index.json?delay=1500"));
    const int before = server->requestCount(QStringLiteral("/Code/program/index.json"));
    test::LogCapture capture;
    auto *card = new UpdateSettingCard;
    card->button1Clicked();
    // Deleting before the request has arrived would not test the case: the worker must already be
    // waiting for the answer.
    QTRY_VERIFY_WITH_TIMEOUT(server->requestCount(QStringLiteral("/Code/program/index.json")) > before,
                             30000);
    delete card;
    // The answer arrives and is dropped.
    QTRY_VERIFY_WITH_TIMEOUT(
        capture.lines(QStringLiteral("INFO")).contains(QStringLiteral("服务器最新版本：9.0.0")), 30000);
    // Runs the event loop a little longer, so anything the worker queued for the deleted card
    // would be delivered while the test still watches.
    QTest::qWait(100);
    program.UPDATE_URL = updateUrl;
}

void TestAboutPage::settingsReset() {
    setting.save(QStringLiteral("theme"), "Theme.DARK");
    setting.save(QStringLiteral("autoHide"), false);
    // Created after the two saves, so their own change signals are not counted.
    QSignalSpy changed(&setting, &SettingFunctions::changeSignal);

    // Without "确认" nothing changes.
    page->controlCard->button1->click();
    kit::InfoBar *first = barWith(page, QStringLiteral("是否确认重置设置？该操作不可撤销！"));
    QVERIFY(first);
    QCOMPARE(first->duration(), 10000);
    // The bar leaves the page's buttons free: the content makes room below it.
    window->switchTo(page, false);
    // Gives a widget's rectangle in page coordinates, the same ones as the geometry of the bar, so
    // the two can be intersected.
    const auto inPage = [this](QWidget *widget) {
        return QRect(widget->mapTo(page, QPoint(0, 0)), widget->size());
    };
    QTRY_VERIFY_WITH_TIMEOUT(first->isVisible() && page->infoCard->mainButton->isVisible(), 30000);
    // Geometry read during an animation would be a passing state.
    QVERIFY(molvi::test::waitForAnimations(window.get()));
    const QRect target = first->geometry(); // a child of the page
    QVERIFY2(!target.intersects(inPage(page->infoCard->mainButton)),
             qPrintable(QStringLiteral("bar %1,%2 %3x%4, button at %5,%6")
                            .arg(target.x())
                            .arg(target.y())
                            .arg(target.width())
                            .arg(target.height())
                            .arg(inPage(page->infoCard->mainButton).x())
                            .arg(inPage(page->infoCard->mainButton).y())));
    const int buttonTop = inPage(page->infoCard->mainButton).top();
    first->closeButton->click();
    // Once the bar is gone the content moves back up, so the button's top must become smaller than
    // it was.
    QTRY_VERIFY_WITH_TIMEOUT(inPage(page->infoCard->mainButton).top() < buttonTop, 30000);
    QTest::qWait(300); // a window in which a wrong reset would be saved and reported
    QCOMPARE(setting.read(QStringLiteral("theme")), Json("Theme.DARK"));
    QCOMPARE(changed.size(), 0);

    page->controlCard->button1->click();
    kit::InfoBar *second = barWith(page, QStringLiteral("是否确认重置设置？该操作不可撤销！"));
    QVERIFY(second);
    kit::PushButton *confirm = barButton(second, QStringLiteral("确认"));
    QVERIFY(confirm);
    confirm->click();
    QVERIFY(second->isClosing());
    // Read straight after the click: the reset must have happened by the time click() returns,
    // while the signals below may come later.
    QCOMPARE(setting.read(QStringLiteral("theme")), setting.DEFAULT_SETTING()["theme"]);
    QCOMPARE(setting.read(QStringLiteral("autoHide")), setting.DEFAULT_SETTING()["autoHide"]);
    QTRY_VERIFY_WITH_TIMEOUT(changed.contains(QVariantList{QStringLiteral("theme")}), 10000);
    // Not waited for: it must have been reported by the time "theme" was.
    QVERIFY(changed.contains(QVariantList{QStringLiteral("autoHide")}));
}

void TestAboutPage::uninstaller() {
    const QString path = page->controlCard->uninstallerPath();
    // With no file at the path, the button must answer with a warning.
    QFile::remove(path);
    page->controlCard->button4->click();
    QVERIFY(barWith(page, QStringLiteral("未找到卸载程序，无法卸载！")));

    const QString ran = home() + QStringLiteral("/uninstaller-ran");
    // The script writes to a .part file and renames it when done, so as soon as the file exists
    // its content is complete and can be compared.
    QVERIFY(writeFile(path, "#!/bin/sh\necho \"$@\" > \"" + ran.toUtf8() + ".part\" && mv \"" + ran.toUtf8() +
                                ".part\" \"" + ran.toUtf8() + "\"\n"));
    // A file made by writeFile() is not executable by itself, and the script could not be started.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);

    // Asked first, in the window: what goes, and that the data folder stays unless ticked.
    struct Case {
        const char *name;
        bool confirm;
        bool purge;
        QByteArray arguments; // empty: the uninstaller must not run
    };
    const Case cases[] = {
        {"declined", false, false, {}},
        {"declined with the data folder ticked", false, true, {}},
        {"confirmed", true, false, "--unattended\n"},
        {"confirmed with the data folder", true, true, "--unattended --purge\n"},
    };
    for (const Case &c : cases) {
        // Removes the proof of the case before, which would otherwise pass for this one.
        QFile::remove(ran);
        page->controlCard->button4->click();
        kit::MessageBox *box = page->controlCard->uninstallBox;
        QVERIFY2(box, c.name);
        QTRY_VERIFY(box->isVisible());
        QVERIFY(box->contentLabel->text().contains(program.INSTALL_PATH));
        QVERIFY(box->contentLabel->text().contains(
            QStringLiteral("%1（设置、插件与日志）默认保留").arg(program.DATA_PATH)));
        kit::CheckBox *purge = page->controlCard->purgeBox;
        // The tick must not survive from one question to the next: the second case ticks it and
        // declines, and the third must find it clear again.
        QVERIFY(purge && !purge->isChecked());
        QCOMPARE(box->yesButton->text(), QStringLiteral("确认卸载"));
        if (c.purge)
            purge->click();
        (c.confirm ? box->yesButton : box->cancelButton)->click();
        if (c.confirm) {
            QTRY_VERIFY2_WITH_TIMEOUT(QFile::exists(ran), c.name, 30000);
            QCOMPARE(readBytes(ran), c.arguments);
        } else {
            QTest::qWait(300); // room for a wrongly started uninstaller to write
            QVERIFY2(!QFile::exists(ran), c.name);
        }
        // The next case waits for a visible box; one still open from this case would satisfy that
        // too early.
        QTRY_VERIFY(!box->isVisible());
    }
}

// The order matters. The tree exists before the server opens on it, and the server's address is in
// the environment before program.build(). The test object is declared after the application, so
// its window is destroyed first.
int main(int argc, char *argv[]) {
    QDir().mkpath(serverRoot());
    TestServer files(serverRoot());
    server = &files;
    qputenv("MOLVI_SERVER_URL", files.url().toUtf8());
    QDir().mkpath(home() + QStringLiteral("/app"));
    program.build({home() + QStringLiteral("/app/molviProgram")});
    setting.build();
    QApplication app(argc, argv);
    installNotificationBarBehaviour();
    TestAboutPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_about_page.moc"

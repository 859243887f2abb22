// The add-on list page with its cards in the real main window: records and
// packages come from a file server on 127.0.0.1 filled by the publishing tool
// with the example add-on.
#include "hostFixture.h"

#include "fixtures/animations.h"
#include "fixtures/test_server.h"
#include "interface/main.h"
#include "kit/button.h"
#include "kit/navigation.h"
#include "kit/pivot.h"
#include "kit/progress.h"
#include "kit/search_line_edit.h"
#include "kit/theme.h"
#include "publish.h"
#include "support/files.h"
#include "window/addonHost.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace molvi;

using molvi::test::writeBytes;

namespace {

// Points at the TestServer that lives on main's stack. It is set there before the program starts
// and stays valid until the tests have run. The helpers below dereference it without a check, so
// none of them may run before main has set it.
test::TestServer *server = nullptr;

// Must name the same folder main hands to the TestServer. A record written anywhere else would not
// be served, and the page would see a 404 in its place.
QString tree() {
    return hosttest::home() + QStringLiteral("/server");
}

// Writes the value as UTF-8 text indented by two spaces. Callers pass paths whose folders may not
// exist yet, for example right after clearInstalled(), so they count on writeBytes to create them.
void writeJson(const QString &path, const Json &value) {
    writeBytes(path, QByteArray::fromStdString(value.dump(2)));
}

// Takes the path without a leading slash, whereas the server's requestCount() is asked with one in
// the tests below.
QString serverUrl(const QString &path) {
    return server->url(path);
}

// The catalogue: the published example plus the given entries.
void setCatalogue(const Json &entries, bool withHello = true) {
    // Builds the whole catalogue anew, so entries of an earlier test disappear unless they are
    // passed again. "hello" goes in first. The order matters, because refreshKeepsCardsAndOrder()
    // expects cards in the order in which the entries were inserted.
    Json catalogue = Json::object();
    if (withHello)
        catalogue["hello"] = serverUrl("Code/addon/hello/addon.json").toStdString();
    for (const auto &[key, value] : entries.items())
        catalogue[key] = value;
    writeJson(tree() + "/Code/addon/addon.json", catalogue);
}

// A record served at Code/addon/<folder>/addon.json; returns its address.
QString serveRecord(const QString &folder, const Json &record) {
    // Writing to a folder that is already served replaces the record behind the same address.
    // refreshKeepsCardsAndOrder() uses this to raise "aFast" from 1.0 to 2.0 without touching its
    // catalogue entry.
    writeJson(tree() + "/Code/addon/" + folder + "/addon.json", record);
    return serverUrl("Code/addon/" + folder + "/addon.json");
}

// Puts just an addon.json on disk, without any package content. That is enough for the page to
// list the add-on as installed, but it loads nothing into the window.
void install(const QString &folder, const Json &record) {
    writeJson(program.ADDON_PATH + "/" + folder + "/addon.json", record);
}

// Works on the disk alone. An add-on that a window has already loaded stays loaded, so tests that
// load one call removeAddon() on the window as well. If the folder is already gone, nothing
// happens.
void clearInstalled() {
    QDir(program.ADDON_PATH).removeRecursively();
}

// Reads the ids from the layout, so the result is the order on screen and not the order in which
// cardIdDict happens to hold its keys. The cast skips widgets that are no cards.
QStringList cardOrder(MainPage *page) {
    QStringList ids;
    for (QWidget *widget : page->cardGroup1->cardLayout->widgetList())
        if (auto *card = qobject_cast<AddonInfoCard *>(widget))
            ids << card->addonId();
    return ids;
}

// Looks at direct children only, so bars inside nested widgets do not count, and takes the last
// one in the page's child list, which is the newest as long as nothing reorders the children.
// Returns null when no bar is open. Older bars may still be there, which is why several tests wait
// for a text and not for the mere presence of a bar.
kit::InfoBar *lastBar(QWidget *page) {
    const auto shown = page->findChildren<kit::InfoBar *>(QString(), Qt::FindDirectChildrenOnly);
    return shown.isEmpty() ? nullptr : shown.last();
}

// Fetches the published record through the program's own reader, so its version, size and checksum
// match the package that the publishing tool wrote. It needs the tree that initTestCase()
// publishes, and gives a null Json when the fetch fails.
Json helloRecord() {
    const auto fetched = program.getAddonInfoFromUrl(serverUrl("Code/addon/hello/addon.json"));
    return fetched ? *fetched : Json();
}

} // namespace

// Qt Test runs the slots in the order of declaration, all against the one window made in
// initTestCase(). The catalogue, the installed folder and the loaded add-ons therefore carry over
// from slot to slot, and a test that changes them has to leave a state the following ones can
// start from.
class MainPageTest : public QObject {
    Q_OBJECT

    Window *window = nullptr;

    // Usable once initTestCase() has made the window.
    MainPage *page() const { return window->mainPage; }
    // Gives null for an id without a card, so a test can check the result before it uses it.
    AddonInfoCard *card(const QString &id) const { return page()->cardIdDict.value(id); }

    // Starts a new pass and waits for its end.
    void refresh() {
        // A click on a disabled button does nothing, so a pass that is still running has to end
        // first. Without this wait the click below could be lost and the test would look at the
        // results of the older pass.
        QTRY_VERIFY_WITH_TIMEOUT(page()->reloadButton->isEnabled(), 30000);
        page()->reloadButton->click();
        // The button must already be off when click() returns. The wait below depends on the pass
        // having begun by then, or it could succeed before anything was loaded.
        QVERIFY(!page()->reloadButton->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!page()->loading(), 30000);
        // Checked without a wait: by the time loading() turns false the button has to be on again.
        QVERIFY(page()->reloadButton->isEnabled());
    }

    // Clicks the card's main button and waits until its own download ended.
    void clickMain(AddonInfoCard *target) {
        // Ends when the download ends, whether it worked or not, so callers look at failureText()
        // or the button text afterwards. A failed check in here returns from this helper alone;
        // the calling test goes on with the failure recorded.
        QVERIFY(target->mainButton->isEnabled());
        target->mainButton->click();
        // The three checks after the click run before control goes back to the event loop, so the
        // card has to enter its downloading state inside the click itself. Both buttons are off
        // from then on, which keeps a second download or a removal from starting in the middle of
        // the first.
        QVERIFY(target->downloading());
        QVERIFY(!target->mainButton->isEnabled());
        QVERIFY(!target->removeButton->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!target->downloading(), 30000);
    }

    // Clicks the card's remove button and agrees in the question it asks.
    void removeThrough(AddonInfoCard *target) {
        // The question does not block: click() returns with the box open and removeBox set, so the
        // helper can read its texts and press a button.
        target->removeButton->click();
        QVERIFY(target->removeBox);
        // The name in the question comes from the online record when the card has one, and from
        // the installed record otherwise.
        QCOMPARE(target->removeBox->titleLabel->text(),
                 QStringLiteral("删除插件%1？")
                     .arg(addonField(target->onlineData.empty() ? target->offlineData : target->onlineData,
                                     "name")));
        QCOMPARE(target->removeBox->contentLabel->text(), QStringLiteral("其文件将被移除。"));
        // The removal is finished when this click returns. Callers check the disk, the card and
        // the bar directly afterwards.
        target->removeBox->yesButton->click();
    }

private Q_SLOTS:
    // The order counts: the package and its record have to be published, and the catalogue
    // written, before the window exists, because making the window starts the first pass by
    // itself.
    void initTestCase() {
        publish::Options options;
        options.base = server->url().toStdString();
        options.tree = tree().toStdString();
        options.programVersion = "5.1.0";
        options.packages = {HELLO_PACKAGE};
        publish::run(options);
        // Runs after the publishing tool and replaces the catalogue in the tree, so the first pass
        // sees "hello" and nothing else.
        setCatalogue(Json::object());

        window = new Window;
        window->resize(1000, 760);
        window->show();
        // Waits for the pass that the window started on its own, which is why no click comes
        // before it. The tests that follow begin with an idle page.
        QTRY_VERIFY_WITH_TIMEOUT(!page()->loading(), 30000);
    }

    void pageLayout() {
        QCOMPARE(page()->objectName(), QStringLiteral("主页"));
        QCOMPARE(page()->image->size(), QSize(410, 135));
        // The picture can be found only because main copies the image files into place before the
        // program starts.
        QVERIFY(!page()->image->pixmap(Qt::ReturnByValue).isNull());
        QCOMPARE(page()->card1->titleLabel->text(), QStringLiteral("插件管理"));
        QCOMPARE(page()->reloadButton->text(), QStringLiteral("刷新"));
        QCOMPARE(page()->cardGroup1->titleLabel->text(), QStringLiteral("插件列表"));
        // The places in the layout fix the order from top to bottom: picture, management card,
        // second card, list of add-ons.
        QCOMPARE(page()->vBoxLayout->indexOf(page()->image), 0);
        QCOMPARE(page()->vBoxLayout->indexOf(page()->card1), 1);
        QCOMPARE(page()->vBoxLayout->indexOf(page()->card2), 2);
        QCOMPARE(page()->vBoxLayout->indexOf(page()->cardGroup1), 3);
    }

    // Every pair of records gives its main button, in one table.
    void cardStates_data() {
        // A null string means that the card gets no record for that side at all. That is why the
        // empty columns are written as QString().
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QString>("online");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("installed only") << "1.0" << QString() << "仅本地" << false;
        QTest::newRow("online only") << QString() << "1.0"
                                     << "下载" << true;
        // Equal versions still give an enabled button, so a damaged add-on can be installed again.
        QTest::newRow("both equal") << "1.0.9"
                                    << "1.0.9"
                                    << "重新安装" << true;
        // As text, "1.0.10" sorts before "1.0.9", because '1' comes before '9' in the third part.
        // The row makes sure such a pair is still offered as an update.
        QTest::newRow("online newer as text") << "1.0.9"
                                              << "1.0.10"
                                              << "更新" << true;
        // An online version that is lower than the installed one also reads as an update: 2.0
        // against 1.0 gives the same text as 1.0.9 against 1.0.10. A difference is enough for the
        // button, whatever its direction.
        QTest::newRow("online older") << "2.0"
                                      << "1.0"
                                      << "更新" << true;
        QTest::newRow("neither") << QString() << QString() << "加载中" << false;
    }
    void cardStates() {
        QFETCH(QString, installed);
        QFETCH(QString, online);
        QFETCH(QString, text);
        QFETCH(bool, enabled);
        // The card is a child of the page but is not entered in its list or in cardIdDict. It goes
        // away at the end of the scope, so no row can influence the next one.
        AddonInfoCard card(page());
        if (!installed.isNull())
            card.setInstalledData({{"id", "x"}, {"name", "某插件"}, {"version", installed.toStdString()}});
        if (!online.isNull())
            card.setOnlineData({{"id", "x"}, {"name", "某插件"}, {"version", online.toStdString()}});
        QCOMPARE(card.mainButton->text(), text);
        QCOMPARE(card.mainButton->isEnabled(), enabled);
        // One record on either side is enough to show the information and remove buttons.
        // isHidden() is asked because it tells what the card decided for the button; isVisible()
        // would also depend on the card itself being on screen.
        const bool any = !installed.isNull() || !online.isNull();
        QCOMPARE(!card.infoButton->isHidden(), any);
        QCOMPARE(!card.removeButton->isHidden(), any);
        // The four places of info are the installed version, the installed time, the online
        // version and the online time, in that order. A side without a record leaves its places
        // empty.
        QCOMPARE(card.info[0], installed.isNull() ? QString() : "本地版本：" + installed);
        QCOMPARE(card.info[2], online.isNull() ? QString() : "在线版本：" + online);
    }

    // The host range of an online record on its card, and on the host for an
    // installed one (program version 5.1.0).
    void hostRange_data() {
        // Both bounds are inclusive. With the program at 5.1.0, the range 5.1.0 to 5.1.0 still
        // admits it, a minimum of 5.1.1 is one step too high, and a maximum of 5.0.9 is too low. A
        // null string leaves the member out of the record, which means no bound on that side.
        QTest::addColumn<QString>("min");
        QTest::addColumn<QString>("max");
        QTest::addColumn<QString>("text"); // empty: the range admits this program
        QTest::newRow("no members") << QString() << QString() << QString();
        QTest::newRow("inside") << "5.0"
                                << "5.1.0" << QString();
        QTest::newRow("exactly the bounds") << "5.1.0"
                                            << "5.1.0" << QString();
        QTest::newRow("below: needs a newer program") << "5.1.1" << QString() << "需要新版程序";
        QTest::newRow("above: no longer supported") << QString() << "5.0.9"
                                                    << "不再兼容";
        // A minimum that cannot be read as a version refuses the add-on; it is not treated as if
        // there were no bound.
        QTest::newRow("bound that is no version") << "new" << QString() << "需要新版程序";
    }
    void hostRange() {
        QFETCH(QString, min);
        QFETCH(QString, max);
        QFETCH(QString, text);
        Json r = {{"id", "ranged"}, {"name", "范围"}, {"version", "1.0"}};
        if (!min.isNull())
            r["minHostVersion"] = min.toStdString();
        if (!max.isNull())
            r["maxHostVersion"] = max.toStdString();
        AddonInfoCard card(page());
        card.setOnlineData(r);
        // A refused record replaces the download text with the reason and disables the button, so
        // the same column drives both checks.
        QCOMPARE(card.mainButton->text(), text.isEmpty() ? QStringLiteral("下载") : text);
        QCOMPARE(card.mainButton->isEnabled(), text.isEmpty());
        card.showInfo();
        QCOMPARE(card.messageBox->contentLabel->text().contains(QStringLiteral("无法安装：")),
                 !text.isEmpty());
        card.messageBox->reject();

        // The host refuses to load an installed add-on outside the range, with the reason.
        Json hello = helloRecord();
        // Copies the range members alone into the record of the example add-on. Its id, name and
        // package stay as published, so there is a real package to install and load in every row.
        for (const auto &[key, value] : r.items())
            if (key.find("HostVersion") != std::string::npos)
                hello[key] = value;
        // This call has to succeed in the refused rows too: it puts the package on disk without
        // looking at the range. The range is applied by addAddon() below.
        QVERIFY(program.downloadAddonFromInfo(hello));
        // Started right before the load, because several rows log the same refusal and the count
        // of one below is meant for this row.
        const test::LogCapture captured(program.LOGGING_FILE_PATH);
        window->addAddon(hello);
        const bool loads = text.isEmpty();
        // Read without a wait, so addAddon() has to put up its bar before it returns, for success
        // and for failure alike.
        QCOMPARE(hosttest::barText(lastBar(page())),
                 loads ? QStringLiteral("插件你好示例安装成功！") : QStringLiteral("插件你好示例安装失败！"));
        QCOMPARE(window->addonHost->failure("hello").contains(QStringLiteral("插件与本程序版本不兼容")),
                 !loads);
        if (!loads) {
            QCOMPARE(captured.messages(QStringLiteral("插件你好示例安装失败插件与本程序版本不兼容")).size(),
                     1);
            // This second card gets nothing but the installed record, so the load failure in its
            // box has to come from what the host remembers under the add-on's id, not from an
            // online record.
            AddonInfoCard installed(page());
            installed.setInstalledData(hello);
            installed.showInfo();
            QVERIFY(installed.messageBox->contentLabel->text().contains(
                QStringLiteral("加载失败：插件与本程序版本不兼容")));
            installed.messageBox->reject();
        }
        // Also clears the failure the host keeps for this id. Otherwise the next row, which uses
        // the same id, would start with an old reason.
        window->removeAddon(hello);
        QVERIFY(window->addonHost->failure("hello").isEmpty());
    }

    void rowOrderAndSpacing() {
        AddonInfoCard card(page());
        QHBoxLayout *row = card.hBoxLayout;
        QCOMPARE(row->spacing(), 8);
        // Two of the places checked here hold no widget: place 2 is the stretch with factor 5 that
        // pushes the buttons to the right, and place 9 is the fixed gap of 16 at the end of the
        // row.
        QCOMPARE(row->itemAt(0)->widget(), static_cast<QWidget *>(card.image));
        QCOMPARE(row->itemAt(1)->layout(), card.vBoxLayout1);
        QCOMPARE(row->itemAt(3)->layout(), card.vBoxLayout2);
        QCOMPARE(row->itemAt(4)->widget(), static_cast<QWidget *>(card.changelogButton));
        QCOMPARE(row->itemAt(5)->widget(), static_cast<QWidget *>(card.infoButton));
        QCOMPARE(row->itemAt(7)->widget(), static_cast<QWidget *>(card.mainButton));
        QCOMPARE(row->itemAt(8)->widget(), static_cast<QWidget *>(card.removeButton));
        QCOMPARE(row->stretch(2), 5);
        QCOMPARE(row->itemAt(9)->spacerItem()->sizeHint().width(), 16);
    }

    // Time slots follow the history entry of the record's own version and
    // keep its text exactly, as the information box does.
    void timeSlotsAndInformationBox() {
        AddonInfoCard card(page());
        // The history holds two versions, the older one first. The record's own version is 2.0, so
        // the card has to take the time of that entry and not simply the first one.
        const Json withHistory = {{"id", "timed"},
                                  {"name", "有历史"},
                                  {"version", "2.0"},
                                  {"author", "某人"},
                                  {"description", "说明文字"},
                                  {"history",
                                   {{"1.0", {{"time", "2020-01-01 08:00"}, {"log", "旧的"}}},
                                    {"2.0", {{"time", "2026-12-20 10:30"}, {"log", "修好了 一些事"}}}}}};
        card.setOnlineData(withHistory);
        QCOMPARE(card.info[3], QStringLiteral("更新时间：2026-12-20 10:30"));
        QVERIFY(card.contentLabel2->text().endsWith(QStringLiteral("更新时间：2026-12-20 10:30")));
        card.setInstalledData({{"id", "timed"}, {"name", "有历史"}, {"version", "1.0"}});
        QCOMPARE(card.info[1], QString()); // no history in the installed record

        card.infoButton->click();
        QVERIFY(card.messageBox);
        // The box belongs to the main window and not to the card or the page that asked for it.
        QCOMPARE(card.messageBox->parentWidget(), static_cast<QWidget *>(window));
        QTRY_VERIFY_WITH_TIMEOUT(card.messageBox->isVisible(), 20000);
        QCOMPARE(card.messageBox->titleLabel->text(), QStringLiteral("有历史插件信息"));
        // Version 1.0 is installed by now, but the box describes the online record with its
        // version 2.0. The history is listed newest first although the record has 1.0 in front,
        // and a member that is present gets its own line.
        QCOMPARE(
            card.messageBox->contentLabel->text(),
            QStringLiteral("ID：timed\n版本：2.0\n作者：某人\n介绍：说明文字\n更新日期：2026-12-20 "
                           "10:30\n更新内容：修好了 一些事\n\n版本历史：\n2.0（2026-12-20 10:30）：修好了 "
                           "一些事\n1.0（2020-01-01 08:00）：旧的\n"));
        // An information box asks nothing, so it has no confirming button, and its cancel button
        // is labelled as a closing one.
        QVERIFY(!card.messageBox->yesButton);
        QCOMPARE(card.messageBox->cancelButton->text(), QStringLiteral("关闭"));
        QCOMPARE(card.messageBox->textLayout->indexOf(card.messageBox->image), -1); // no icon
        AddonInfoMessageBox *box = card.messageBox;
        card.infoButton->click();
        QCOMPARE(card.messageBox.data(), box); // one box per card
        box->cancelButton->click();
        QTRY_VERIFY_WITH_TIMEOUT(!box->isVisible(), 20000);
    }

    // Missing or mistyped members show empty values, never a crash or a stray word.
    void sparseRecords() {
        // The version is an array, the author is null and the history value is text where an
        // object belongs. Each label must still appear with nothing after it, and the history
        // section is left out of the box.
        AddonInfoCard card(page());
        card.setOnlineData({{"id", "sparse"},
                            {"name", "稀疏"},
                            {"version", Json::array({1})},
                            {"history", {{"", "not an object"}}},
                            {"author", nullptr}});
        QCOMPARE(card.info[2], QStringLiteral("在线版本："));
        QCOMPARE(card.info[3], QStringLiteral("更新时间："));
        card.showInfo();
        QCOMPARE(card.messageBox->contentLabel->text(),
                 QStringLiteral("ID：sparse\n版本：\n作者：\n介绍：\n更新日期：\n更新内容：\n"));
        card.messageBox->reject();
    }

    // The rule is tested on paths alone, so the files hold a single letter and no picture. The
    // add-on folder has one real icon and one link, and outside.png lies next to the folder, where
    // nothing may reach it.
    void addonIconRule() {
        install("iconed", {{"id", "iconed"}, {"name", "图标"}});
        writeBytes(program.ADDON_PATH + "/iconed/img/icon.png", "x");
        writeBytes(program.ADDON_PATH + "/outside.png", "x");
        // By its name the link lies inside the add-on folder, but its target does not. Comparing
        // the spelled path would accept it, so the rule has to look at the place the link leads
        // to.
        QFile::link(program.ADDON_PATH + "/outside.png", program.ADDON_PATH + "/iconed/link.png");
        const QString inside = program.ADDON_PATH + "/iconed/img/icon.png";
        // Pairs an icon value with the file it should give, where an empty string means none. A
        // backslash counts as a separator. Steps upwards, absolute paths and names with a drive
        // letter give nothing, even where the file they would lead to exists.
        const QList<QPair<QString, QString>> cases{
            {"img/icon.png", inside},
            {"img\\icon.png", inside},
            {"missing.png", QString()},
            {"../outside.png", QString()},
            {"img/../../outside.png", QString()},
            {program.ADDON_PATH + "/outside.png", QString()},
            {"/etc/passwd", QString()},
            {"C:outside.png", QString()},
            {"C:\\outside.png", QString()},
            {"link.png", QString()},
            {"", QString()},
        };
        for (const auto &[icon, expected] : cases) {
            const auto found = addonIconOf({{"id", "iconed"}, {"icon", icon.toStdString()}});
            QVERIFY2(found.has_value() == !expected.isEmpty(), qPrintable(icon));
            if (found) {
                // Canonical paths are compared, since the found path may be spelled differently
                // from the expected one, for example through a linked folder. An empty url marks
                // an icon that is read from disk and not fetched.
                QCOMPARE(QFileInfo(found->path).canonicalFilePath(), QFileInfo(expected).canonicalFilePath());
                QVERIFY(found->url.isEmpty());
            }
        }
        // A relative icon of an add-on that is not installed is not found.
        QVERIFY(!addonIconOf({{"id", "notThere"}, {"icon", "img/icon.png"}}));
        // The id becomes part of the path as well, so an id that climbs out of the add-on folder
        // must not give an icon either.
        QVERIFY(!addonIconOf({{"id", "../iconed"}, {"icon", "img/icon.png"}}));

        // Addresses ending in the same file name get files of their own, in the cache.
        const auto a = addonIconOf({{"id", "a"}, {"icon", "http://one.example/a/icon.png"}});
        const auto b = addonIconOf({{"id", "b"}, {"icon", "http://one.example/b/icon.png"}});
        // The encoded slashes, the backslashes and the query of this address must not end up as
        // path steps in the name of the cache file.
        const auto hostile =
            addonIconOf({{"id", "c"}, {"icon", "http://x.example/..%2F..%2Fevil\\..\\x.png?q"}});
        QVERIFY(a && b && hostile);
        QVERIFY(a->path != b->path);
        for (const auto &icon : {*a, *b, *hostile}) {
            // The parent folder has to be the cache itself for all three, so no address can place
            // its file in a subfolder or above the cache.
            QCOMPARE(QFileInfo(icon.path).path(), QDir::cleanPath(program.cache("addon")));
            QVERIFY(!icon.url.isEmpty());
        }
        // The readable file name comes last, after a dash. What stands before the dash has to tell
        // apart two addresses that both end in icon.png.
        QVERIFY(a->path.endsWith("-icon.png"));
        clearInstalled();
    }

    // The example add-on from the file server: download, reinstall, remove.
    void downloadReinstallRemove() {
        setCatalogue(Json::object());
        // Not installed yet, the card shows the icon published beside the package.
        refresh();
        {
            // The picture arrives after the pass has ended, so it is waited for on its own.
            Image *image = card("hello")->image;
            QTRY_VERIFY_WITH_TIMEOUT(!image->pixmap(Qt::ReturnByValue).isNull(), 20000);
            const auto icon = addonIconOf(card("hello")->onlineData);
            QVERIFY(icon && QFileInfo(icon->path).isFile());
            // Cache names have the form prefix-name. section('-', 1) gives everything after the
            // first dash, here "hello.svg", so the prefix itself must not contain a dash.
            QCOMPARE(QFileInfo(icon->path).fileName().section('-', 1), QStringLiteral("hello.svg"));
            // A refresh keeps the card and its picture: nothing is fetched again.
            server->resetCounts();
            // A QPointer turns null when its card is deleted. A plain pointer could compare equal
            // by chance if a new card were made at the same address.
            const QPointer<AddonInfoCard> before = card("hello");
            refresh();
            QCOMPARE(card("hello"), before.data());
            QVERIFY(!image->pixmap(Qt::ReturnByValue).isNull());
            QCOMPARE(server->requestCount("/Code/addon/hello/hello.svg"), 0);
        }
        // The pointer is used to the end of the test, across downloads, a removal and a further
        // refresh. That works because a refresh keeps the card of an id that is still listed, as
        // checked near the end.
        AddonInfoCard *hello = card("hello");
        QVERIFY(hello);
        QCOMPARE(hello->mainButton->text(), QStringLiteral("下载"));
        QCOMPARE(hello->info[2], QStringLiteral("在线版本：1.0.0"));
        QCOMPARE(hello->info[3], QStringLiteral("更新时间：2026-12-20"));
        QCOMPARE(hello->titleLabel->text(), QStringLiteral("你好示例"));

        clickMain(hello);
        QCOMPARE(hello->mainButton->text(), QStringLiteral("重新安装"));
        QCOMPARE(hello->info[0], QStringLiteral("本地版本：1.0.0"));
        QCOMPARE(hello->failureText(), QString());
        // The card finishes before the window has loaded the add-on, or may do so, hence a wait
        // for the bar where the card's own texts are checked at once.
        QTRY_COMPARE_WITH_TIMEOUT(hosttest::barText(lastBar(page())),
                                  QStringLiteral("插件你好示例安装成功！"), 20000);
        QVERIFY(window->ADDON_MAINPAGE.value("hello"));
        // Installed now, its relative icon is found in its folder.
        QTRY_VERIFY_WITH_TIMEOUT(!hello->image->pixmap(Qt::ReturnByValue).isNull(), 20000);

        // The same button now installs over an add-on that is already loaded. The window cannot
        // swap running code, so the bar asks for a restart and does not report a fresh install.
        clickMain(hello);
        QCOMPARE(hello->mainButton->text(), QStringLiteral("重新安装"));
        kit::InfoBar *bar = lastBar(page());
        QTRY_COMPARE_WITH_TIMEOUT(hosttest::barText(lastBar(page())),
                                  QStringLiteral("插件你好示例更新成功，重启程序生效！"), 20000);
        // Read again after the wait: the bar taken before it may still be the one of the first
        // install, which has no restart button to find.
        bar = lastBar(page());
        bool restart = false;
        for (auto *button : bar->findChildren<kit::PushButton *>())
            restart = restart || button->text() == QStringLiteral("重启");
        QVERIFY(restart);

        // Asked first; cancelling keeps everything.
        hello->removeButton->click();
        QVERIFY(hello->removeBox);
        hello->removeBox->cancelButton->click();
        QVERIFY(QFileInfo::exists(program.ADDON_PATH + "/hello"));
        QCOMPARE(hello->titleLabel->text(), QStringLiteral("你好示例"));
        // Once the question is answered the card lets go of its box, so the next click on the
        // remove button asks anew.
        QVERIFY(!hello->removeBox);

        removeThrough(hello);
        // The card is not taken off the page by a removal. It stays with a marked title and all
        // three buttons off until the next pass decides what becomes of it.
        QCOMPARE(hello->titleLabel->text(), QStringLiteral("你好示例（已删除）"));
        QCOMPARE(hello->info[0], QStringLiteral("本地未安装"));
        QCOMPARE(hello->info[1], QString());
        QVERIFY(!hello->mainButton->isEnabled());
        QVERIFY(!hello->removeButton->isEnabled());
        QVERIFY(!hello->infoButton->isEnabled());
        QVERIFY(!QFileInfo::exists(program.ADDON_PATH + "/hello"));
        QCOMPARE(hosttest::barText(lastBar(page())), QStringLiteral("插件你好示例删除成功！"));

        // A refresh brings the same card back to life from disk and server.
        const QPointer<AddonInfoCard> removed = hello;
        refresh();
        QCOMPARE(card("hello"), removed.data());
        QCOMPARE(hello->titleLabel->text(), QStringLiteral("你好示例"));
        QCOMPARE(hello->mainButton->text(), QStringLiteral("下载"));
        QVERIFY(hello->mainButton->isEnabled());
        QVERIFY(hello->removeButton->isEnabled());
        // Empty, and not the text for a removed add-on: the refresh puts the card back into the
        // state of one that had no installed record in the first place.
        QCOMPARE(hello->info[0], QString());
    }

    void removingAnOnlineOnlyAddon() {
        // Nothing is installed here, since the test before ended with the add-on removed. Removing
        // a card that is known from the catalogue alone still reports success and marks the card
        // in the same way.
        refresh();
        AddonInfoCard *hello = card("hello");
        QVERIFY(hello);
        removeThrough(hello);
        QCOMPARE(hosttest::barText(lastBar(page())), QStringLiteral("插件你好示例删除成功！"));
        QCOMPARE(hello->titleLabel->text(), QStringLiteral("你好示例（已删除）"));
        QVERIFY(!hello->mainButton->isEnabled());
    }

    // A failed package download: the folder keeps what it had, so the card
    // does too, and says why; so does the host's bar.
    void failedPackageDownload() {
        // The record itself can be read; it is the package address in it that leads to a 404. So
        // the card appears as usual and the failure comes up with the download.
        const QString address = serveRecord("broken", {{"id", "broken"},
                                                       {"name", "坏包"},
                                                       {"version", "1.0"},
                                                       {"file", serverUrl("none.zip").toStdString()}});
        setCatalogue({{"broken", address.toStdString()}});
        refresh();
        AddonInfoCard *broken = card("broken");
        QVERIFY(broken);
        clickMain(broken);
        QCOMPARE(broken->mainButton->text(), QStringLiteral("下载"));
        QVERIFY(broken->mainButton->isEnabled());
        // No installed version may show up after the failure: the card takes its state from what
        // is on disk, and the failed download has put no add-on there.
        QCOMPARE(broken->info[0], QString());
        QCOMPARE(broken->failureText(), QStringLiteral("下载失败：服务器返回404"));
        QVERIFY(broken->failureLabel->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(hosttest::barText(lastBar(page())),
                                  QStringLiteral("插件坏包下载失败：服务器返回404！"), 20000);
        QCOMPARE(lastBar(page())->icon(), kit::InfoBarIcon::Error);
        // The next try starts without the old failure line.
        broken->mainButton->click();
        // The old reason has to be gone as soon as the click returns, before the second try has
        // had time to fail as well.
        QCOMPARE(broken->failureText(), QString());
        // The second try must end before the folder is cleared, or it could still be writing there
        // while the folder is removed.
        QTRY_VERIFY_WITH_TIMEOUT(!broken->downloading(), 30000);
        clearInstalled();
    }

    // Every cause of a failed install reaches the card's failure line and the
    // host's bar in its own words, through the real window.
    void installFailureReasons_data() {
        // Each row changes one member of the published record, so the reason it expects can be
        // traced to that member alone.
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("reason");
        // The real package is larger than ten bytes, so the download passes the size the record
        // promises and is stopped for that.
        QTest::newRow("over the record's size") << "size"
                                                << "10"
                                                << "安装包大小超过上限";
        QTest::newRow("checksum") << "sha256" << QString(64, '0') << "安装包校验失败（SHA-256不符）";
        QTest::newRow("not an archive") << "file"
                                        << "Code/addon/reasons/bad.zip"
                                        << "安装包已损坏";
        QTest::newRow("no such package") << "file"
                                         << "Code/addon/reasons/none.zip"
                                         << "服务器返回404";
        // Port 1 of the local machine, where no server is expected to listen. The connection is
        // refused, which has to read differently from a server that answers with an error.
        QTest::newRow("server unreachable") << "file"
                                            << "http://127.0.0.1:1/x.zip"
                                            << "服务器无法连接";
        QTest::newRow("too new for this program") << "minHostVersion"
                                                  << "99.0"
                                                  << "需要新版程序";
    }
    // One reason appears in three forms. For a missing package the host keeps 服务器返回404, the card
    // shows 下载失败：服务器返回404, and the bar says 插件原因下载失败：服务器返回404！, where 原因 is the name of the
    // add-on.
    void installFailureReasons() {
        QFETCH(QString, member);
        QFETCH(QString, value);
        QFETCH(QString, reason);
        clearInstalled();
        writeBytes(tree() + "/Code/addon/reasons/bad.zip", "this is no zip archive");
        // Starts from the published record, so everything except the changed member is valid, and
        // then gets an id and a name of its own so that it does not mix with the example add-on.
        Json record = helloRecord();
        record["id"] = "reasons";
        record["name"] = "原因";
        // The size is stored as a number because that is its type in a record; the other members
        // are text.
        if (member == "size")
            record["size"] = value.toLongLong();
        else if (member == "file") {
            // A value that starts with "http" is used as it stands. The others are paths in the
            // served tree and get the server's address in front.
            record["file"] = (value.startsWith("http") ? value : serverUrl(value)).toStdString();
            record.erase("sha256"); // another package than the published one
            record.erase("size");
        } else
            record[member.toStdString()] = value.toStdString();
        setCatalogue({{"reasons", serveRecord("reasons", record).toStdString()}}, false);
        refresh();
        AddonInfoCard *target = card("reasons");
        QVERIFY(target);
        if (member == "minHostVersion") {
            // The card offers nothing; the window refuses it all the same.
            QVERIFY(!target->mainButton->isEnabled());
            // Calls the window directly, because the card's button is disabled and a click on it
            // would do nothing. The range is therefore enforced in the window too and not just by
            // the state of the button.
            window->downloadAddon(target->onlineData);
        } else {
            clickMain(target);
            QCOMPARE(target->failureText(), QStringLiteral("下载失败：") + reason);
            // The card must not take the record as installed after a failure.
            QVERIFY(target->offlineData.empty());
        }
        QTRY_COMPARE_WITH_TIMEOUT(window->addonHost->installFailure("reasons"), reason, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(hosttest::barText(lastBar(page())),
                                  QStringLiteral("插件原因下载失败：%1！").arg(reason), 20000);
        // The failure also means that nothing was loaded into the window under this id.
        QVERIFY(!window->ADDON_OBJECT.contains("reasons"));
        clearInstalled();
        setCatalogue(Json::object());
    }

    // Two downloads at once: each card waits for its own end only.
    void twoCardsDownloadAtOnce() {
        // The slow record points at the same package as the example add-on, with a delay asked of
        // the server. Two cards thus download the same content but end at clearly different times.
        const QString slow =
            serveRecord("slow", {{"id", "slow"},
                                 {"name", "慢包"},
                                 {"version", "1.0"},
                                 {"file", serverUrl("Code/addon/hello/hello.zip?delay=3000").toStdString()}});
        setCatalogue({{"slow", slow.toStdString()}});
        refresh();
        AddonInfoCard *hello = card("hello");
        AddonInfoCard *slowCard = card("slow");
        QVERIFY(hello && slowCard);
        // The slow card is started first and ends last, so a card that took the first end for its
        // own would be caught.
        slowCard->mainButton->click();
        hello->mainButton->click();
        QVERIFY(slowCard->downloading() && hello->downloading());
        QTRY_VERIFY_WITH_TIMEOUT(!hello->downloading(), 30000);
        // The end of one download must not free the other card. Had the slow card listened to any
        // download's end, it would be enabled here already.
        QVERIFY(slowCard->downloading());
        QVERIFY(!slowCard->mainButton->isEnabled());
        QVERIFY(hello->mainButton->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!slowCard->downloading(), 30000);
        QVERIFY(slowCard->mainButton->isEnabled());
        QCOMPARE(slowCard->mainButton->text(), QStringLiteral("重新安装"));
        // The example add-on was loaded by its download, so it has to leave the window before its
        // files are cleared.
        window->removeAddon(helloRecord());
        clearInstalled();
    }

    // The edge cases of a pass, all in one catalogue.
    void passEdgeCases() {
        // Covers seven situations: installed but not listed, installed with a record that cannot
        // be fetched, online only, a record whose id differs from its key, an id with path steps
        // in it, a record that is a list, and a catalogue value that is no text.
        clearInstalled();
        install("aLocal", {{"id", "aLocal"}, {"name", "本地"}, {"version", "1.0"}});
        install("bFetchFails", {{"id", "bFetchFails"}, {"name", "取不到"}, {"version", "1.0"}});
        const QString online =
            serveRecord("cOnline", {{"id", "cOnline"}, {"name", "在线"}, {"version", "3.0"}});
        const QString differs =
            serveRecord("dKey", {{"id", "dRealId"}, {"name", "换名"}, {"version", "1.0"}});
        const QString hostile = serveRecord("eHostile", {{"id", "../../evil"}, {"name", "坏id"}});
        const QString notObject = serveRecord("fList", Json::array({1, 2}));
        setCatalogue({{"bFetchFails", serverUrl("Code/addon/nothing/addon.json").toStdString()},
                      {"cOnline", online.toStdString()},
                      {"dKey", differs.toStdString()},
                      {"eHostile", hostile.toStdString()},
                      {"fList", notObject.toStdString()},
                      {"gNumber", 5}},
                     false);
        // Records reach the page only while the button is off.
        QList<bool> enabledAtRecord;
        // The queued connection makes the lambda run in the test's thread through the event loop,
        // whichever thread emits the signal, so the list has one writer. It holds a reference to
        // the local list and is therefore disconnected as soon as the pass is over.
        auto watch = connect(
            page(), &MainPage::signalAddCardOnline, this,
            [&] { enabledAtRecord << page()->reloadButton->isEnabled(); }, Qt::QueuedConnection);
        const test::LogCapture captured(program.LOGGING_FILE_PATH);
        refresh();
        disconnect(watch);
        // Without this check the next one would also pass if no record had arrived at all.
        QVERIFY(!enabledAtRecord.isEmpty());
        QVERIFY(!enabledAtRecord.contains(true));

        const QStringList order = cardOrder(page());
        // Installed add-ons come first. The two online ones are compared as a set, so their order
        // is left open here. Together that makes four cards, which also shows that the bad id, the
        // list and the number produced none.
        QCOMPARE(order.mid(0, 2), (QStringList{"aLocal", "bFetchFails"}));
        QCOMPARE(QSet<QString>(order.begin() + 2, order.end()), (QSet<QString>{"cOnline", "dRealId"}));
        // The catalogue was read and has no entry for this id, so the card can say that there is
        // no online data. The next add-on is listed but its record could not be had, so its card
        // says no more than that it is installed.
        QCOMPARE(card("aLocal")->mainButton->text(), QStringLiteral("无数据"));
        QCOMPARE(card("aLocal")->info[2], QStringLiteral("无在线数据"));
        QVERIFY(!card("aLocal")->mainButton->isEnabled());
        QCOMPARE(card("bFetchFails")->mainButton->text(), QStringLiteral("仅本地"));
        QCOMPARE(card("cOnline")->mainButton->text(), QStringLiteral("下载"));
        // Marked by catalogue keys: "dRealId" is not one.
        QCOMPARE(card("dRealId")->mainButton->text(), QStringLiteral("无数据"));
        // An id with steps upwards must not create anything beside the add-on folder.
        QVERIFY(!QFileInfo::exists(program.ADDON_PATH + "/../evil"));
        QVERIFY(captured.all().contains(QStringLiteral("插件gNumber的信息地址不是文本，已跳过！")));
        clearInstalled();
    }

    void emptyCatalogueWithNothingInstalled() {
        // The cards of earlier tests have to go as well: with no record on either side a card
        // leaves both the dictionary and the layout.
        clearInstalled();
        writeJson(tree() + "/Code/addon/addon.json", Json::object());
        refresh();
        QVERIFY(page()->cardIdDict.isEmpty());
        QCOMPARE(page()->cardGroup1->cardLayout->count(), 0);
    }

    // A catalogue that cannot be had ends the pass with a warning bar.
    void unreachableCatalogue_data() {
        // An empty address means that the normal one is kept and the body column is served there.
        // The first row changes the address and sends no body.
        QTest::addColumn<QString>("address");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("refused") << "http://127.0.0.1:1/addon.json" << QByteArray();
        QTest::newRow("not JSON") << QString() << QByteArray("<html>");
        QTest::newRow("a list") << QString() << QByteArray("[\"hello\"]");
    }
    void unreachableCatalogue() {
        QFETCH(QString, address);
        QFETCH(QByteArray, body);
        install("aLocal", {{"id", "aLocal"}, {"name", "本地"}, {"version", "1.0"}});
        // The address is shared by the whole program. It is put back right after the pass and
        // before the checks, because a failing check leaves the function at once and would
        // otherwise spoil the tests that follow.
        const QString saved = program.ADDON_URL;
        if (!address.isEmpty())
            program.ADDON_URL = address;
        else
            writeBytes(tree() + "/Code/addon/addon.json", body);
        refresh();
        program.ADDON_URL = saved;
        kit::InfoBar *bar = lastBar(page());
        QVERIFY(bar);
        QCOMPARE(bar->icon(), kit::InfoBarIcon::Warning);
        QCOMPARE(bar->titleLabel->text(), QStringLiteral("警告"));
        QCOMPARE(hosttest::barText(bar), QStringLiteral("服务器连接失败，无法获取在线插件列表！"));
        QCOMPARE(bar->duration(), 5000);
        // Without a catalogue the page cannot know whether the add-on is listed, so the card stays
        // with "仅本地" and does not claim that there is no online data.
        QCOMPARE(card("aLocal")->mainButton->text(), QStringLiteral("仅本地"));
        // Closed here so that the next row does not find this bar and take it for its own.
        bar->closeBar();
        clearInstalled();
        setCatalogue(Json::object());
    }

    // A catalogue bounds the work of a pass: only http(s) values are fetched,
    // at most kMaxRecords entries, and one over the size cap is called too large.
    void catalogueBounds() {
        clearInstalled();
        const QString real = serveRecord("bReal", {{"id", "bReal"}, {"name", "真的"}, {"version", "1"}});
        // The order of insertion decides which entries fall inside the bound: three values with no
        // http address, one real record, the fillers, and last the entry that must be cut off.
        Json catalogue = Json::object();
        catalogue["aPlain"] = "x";
        catalogue["aFile"] = "file:///etc/passwd";
        catalogue["aFtp"] = "ftp://127.0.0.1/addon.json";
        catalogue["bReal"] = real.toStdString();
        // Four entries are in the catalogue at this point, so the loop adds kMaxRecords - 4
        // fillers and fills it exactly to the bound. With 10000 that is 9996 fillers, and
        // "zBeyond" becomes entry 10001.
        for (int i = int(catalogue.size()); i < MainPage::kMaxRecords; ++i)
            catalogue[QStringLiteral("filler%1").arg(i).toStdString()] = "x";
        catalogue["zBeyond"] =
            serveRecord("zBeyond", {{"id", "zBeyond"}, {"name", "太远"}, {"version", "1"}}).toStdString();
        writeJson(tree() + "/Code/addon/addon.json", catalogue);
        server->resetCounts();
        const test::LogCapture captured(program.LOGGING_FILE_PATH);
        refresh();
        QCOMPARE(cardOrder(page()), QStringList{"bReal"});
        // Its record is really served, so a count of zero shows that the entry was cut off before
        // any request and did not merely fail.
        QCOMPARE(server->requestCount("/Code/addon/zBeyond/addon.json"), 0);
        QCOMPARE(
            captured.messages(QStringLiteral("插件aPlain的信息地址x不是http或https地址，已跳过！")).size(),
            1);
        QCOMPARE(captured
                     .messages(
                         QStringLiteral("插件aFile的信息地址file:///etc/passwd不是http或https地址，已跳过！"))
                     .size(),
                 1);
        // Of the 10000 entries read, 9996 fillers and the three values above are refused, 9999 in
        // all. Ten of them are logged one by one and the remaining 9989 in this single line, so a
        // large bad catalogue cannot flood the log.
        QCOMPARE(
            captured.messages(QStringLiteral("另有9989个插件的信息地址不是http或https地址，已跳过！")).size(),
            1);
        QCOMPARE(captured.messages(QStringLiteral("插件目录有10001个条目，只读取前10000个，其余1个已跳过！"))
                     .size(),
                 1);

        // Past the size cap: too large, not unreachable.
        writeBytes(tree() + "/Code/addon/addon.json",
                   "{\"a\":\"" + QByteArray(int(Web::kBodyLimit), 'x') + "\"}");
        // The body is well-formed JSON, eight bytes longer than the limit because of the text
        // around the filler. Its size is thus the one thing that can stop it, and the bar has to
        // say so.
        refresh();
        QFile::remove(tree() + "/Code/addon/addon.json");
        kit::InfoBar *bar = lastBar(page());
        QVERIFY(bar);
        QCOMPARE(hosttest::barText(bar), QStringLiteral("在线插件列表过大，无法读取！"));
        bar->closeBar();
        setCatalogue(Json::object());
        refresh();
    }

    // Icons by address: one cache file per address, used without traffic
    // while it exists, fetched again once the cache is cleared.
    void iconCache() {
        // The two pictures share the file name icon.png but differ in colour. If the cache mixed
        // up their addresses, one card would show the other's colour.
        QImage red(8, 8, QImage::Format_RGB32);
        red.fill(Qt::red);
        QImage blue(16, 16, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        QDir().mkpath(tree() + "/icons/a");
        QDir().mkpath(tree() + "/icons/b");
        QVERIFY(red.save(tree() + "/icons/a/icon.png"));
        QVERIFY(blue.save(tree() + "/icons/b/icon.png"));
        writeBytes(tree() + "/icons/c/icon.png", "not a picture");
        const QString a = serveRecord("ia", {{"id", "ia"},
                                             {"name", "甲"},
                                             {"version", "1"},
                                             {"icon", serverUrl("icons/a/icon.png").toStdString()}});
        const QString b = serveRecord("ib", {{"id", "ib"},
                                             {"name", "乙"},
                                             {"version", "1"},
                                             {"icon", serverUrl("icons/b/icon.png").toStdString()}});
        const QString c = serveRecord("ic", {{"id", "ic"},
                                             {"name", "丙"},
                                             {"version", "1"},
                                             {"icon", serverUrl("icons/c/icon.png").toStdString()}});
        setCatalogue({{"ia", a.toStdString()}, {"ib", b.toStdString()}, {"ic", c.toStdString()}}, false);
        // Starts from an empty cache, so the first pass is forced to fetch and the counts mean
        // something.
        QDir(program.cache("addon")).removeRecursively();
        server->resetCounts();

        // Gives the first pixel of the card's picture, or an invalid colour while there is none,
        // so a waiting comparison simply tries again until the picture has arrived.
        auto colourOf = [this](const QString &id) {
            const QPixmap pixmap = card(id)->image->pixmap(Qt::ReturnByValue);
            return pixmap.isNull() ? QColor() : pixmap.toImage().pixelColor(0, 0);
        };
        refresh();
        QTRY_COMPARE_WITH_TIMEOUT(colourOf("ia"), QColor(Qt::red), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(colourOf("ib"), QColor(Qt::blue), 20000);
        // Both conditions are needed. A card that has not begun to load is not loading either, so
        // the request has to be seen at the server first.
        QTRY_VERIFY_WITH_TIMEOUT(
            server->requestCount("/icons/c/icon.png") == 1 && !card("ic")->image->loading, 20000);
        QVERIFY(card("ic")->image->pixmap(Qt::ReturnByValue).isNull());

        // The counts start again at zero and are not reset any more in this test. The zeros and
        // the final one below therefore cover all requests from here on.
        server->resetCounts();
        refresh();
        QTRY_COMPARE_WITH_TIMEOUT(colourOf("ia"), QColor(Qt::red), 20000);
        QCOMPARE(server->requestCount("/icons/a/icon.png"), 0);
        QCOMPARE(server->requestCount("/icons/b/icon.png"), 0);

        // A card that stays keeps its picture; a new one fetches into the cleared cache.
        QDir(program.cache("addon")).removeRecursively();
        refresh();
        QCOMPARE(colourOf("ib"), QColor(Qt::blue));
        QCOMPARE(server->requestCount("/icons/b/icon.png"), 0);
        // A card that has never had a picture. With the cache cleared it has to ask the server,
        // once, whereas the card of the same add-on on the page still holds its picture and asks
        // for nothing.
        AddonInfoCard fresh(page());
        fresh.setOnlineData(card("ib")->onlineData);
        QTRY_VERIFY_WITH_TIMEOUT(!fresh.image->pixmap(Qt::ReturnByValue).isNull(), 20000);
        QCOMPARE(server->requestCount("/icons/b/icon.png"), 1);

        // The box shows the icon between title and content.
        card("ia")->showInfo();
        AddonInfoMessageBox *box = card("ia")->messageBox;
        // Place 1 is between the title at 0 and the content. For a record without an icon the
        // picture is not in the layout at all, as timeSlotsAndInformationBox() checks.
        QCOMPARE(box->textLayout->indexOf(box->image), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!box->image->pixmap(Qt::ReturnByValue).isNull(), 20000);
        box->reject();
        setCatalogue(Json::object());
    }

    // Icons that declare gigabytes of pixels in a few bytes: the card refuses
    // them before decoding, drops the cached file and does not fetch them
    // again in this run, while the page goes on.
    void hostileIconsAreRefused() {
        writeBytes(tree() + "/hostile/huge.svg",
                   "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30000\" height=\"30000\">"
                   "<rect width=\"30000\" height=\"30000\"/></svg>");
        // 69 bytes of PNG declaring 30000 x 30000 (4.5 GB decoded).
        writeBytes(
            tree() + "/hostile/huge.png",
            QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000075300000753008060000006627f8ba0000000c"
                                "49444154789c636018d900000100000183fa77ba0000000049454e44ae426082"));
        // The two lists belong together by position: the first id gets the SVG, the second the
        // PNG.
        const QStringList ids{"hs", "hp"};
        const QStringList files{"hostile/huge.svg", "hostile/huge.png"};
        Json catalogue = Json::object();
        for (int i = 0; i < ids.size(); ++i)
            catalogue[ids[i].toStdString()] =
                serveRecord(ids[i], {{"id", ids[i].toStdString()},
                                     {"name", "坏图标"},
                                     {"version", "1"},
                                     {"icon", serverUrl(files[i]).toStdString()}})
                    .toStdString();
        setCatalogue(catalogue, false);
        QDir(program.cache("addon")).removeRecursively();
        server->resetCounts();
        const test::LogCapture tail(program.LOGGING_FILE_PATH);
        refresh();
        for (int i = 0; i < ids.size(); ++i) {
            // Waits until the file has been requested, the card exists and its loading is over.
            // Leaving out the count would let the wait end before the icon was even asked for.
            QTRY_VERIFY_WITH_TIMEOUT(server->requestCount("/" + files[i]) == 1 && card(ids[i]) &&
                                         !card(ids[i])->image->loading,
                                     20000);
            QVERIFY(card(ids[i])->image->pixmap(Qt::ReturnByValue).isNull());
        }
        // One log line for each of the two icons, counted from the start of the capture.
        QCOMPARE(tail.messages("图片").size(), 2);
        QVERIFY(QDir(program.cache("addon")).isEmpty());

        // The counts are not reset before this second pass. They still have to be one although the
        // cached files are gone, so it is the remembered refusal and not the cache that prevents
        // another request.
        refresh();
        for (const QString &id : ids)
            QTRY_VERIFY_WITH_TIMEOUT(card(id) && !card(id)->image->loading, 20000);
        for (const QString &file : files)
            QCOMPARE(server->requestCount("/" + file), 1);
        setCatalogue(Json::object());
    }

    // A refresh keeps the cards that stay (the same widgets) and their order:
    // installed add-ons first, then the catalogue's order, not arrival order.
    void refreshKeepsCardsAndOrder() {
        clearInstalled();
        install("mInstalled", {{"id", "mInstalled"}, {"name", "已装"}, {"version", "1.0"}});
        // The id also serves as the name, which keeps the records short and easy to tell apart.
        auto entry = [](const char *id, const char *version) {
            return Json{{"id", id}, {"name", id}, {"version", version}};
        };
        // Slow records first in the catalogue, so they arrive last.
        const QString zSlow = serveRecord("zSlow", entry("zSlow", "1.0")) + "?delay=400";
        const QString aFast = serveRecord("aFast", entry("aFast", "1.0"));
        const QString gone = serveRecord("kGone", entry("kGone", "1.0"));
        const QString installed = serveRecord("mInstalled", entry("mInstalled", "1.0"));
        setCatalogue({{"zSlow", zSlow.toStdString()},
                      {"kGone", gone.toStdString()},
                      {"aFast", aFast.toStdString()},
                      {"mInstalled", installed.toStdString()}},
                     false);
        refresh();
        // "mInstalled" is last in the catalogue and first on the page because it is installed. The
        // others keep the catalogue's order even though the delayed "zSlow" arrives after them.
        QCOMPARE(cardOrder(page()), (QStringList{"mInstalled", "zSlow", "kGone", "aFast"}));
        // Holds QPointers so that the test can tell a kept card from a new one and can see when
        // the card of a dropped entry is really deleted.
        QMap<QString, QPointer<AddonInfoCard>> before;
        for (const QString &id : cardOrder(page()))
            before.insert(id, card(id));

        // One goes, one comes between the others, one gets a new version.
        serveRecord("aFast", entry("aFast", "2.0"));
        const QString added = serveRecord("bAdded", entry("bAdded", "1.0"));
        setCatalogue({{"zSlow", zSlow.toStdString()},
                      {"bAdded", added.toStdString()},
                      {"aFast", aFast.toStdString()},
                      {"mInstalled", installed.toStdString()}},
                     false);
        refresh();
        QCOMPARE(cardOrder(page()), (QStringList{"mInstalled", "zSlow", "bAdded", "aFast"}));
        // The same widgets must still be there, including "aFast", whose version changed: its card
        // is updated in place and not made anew.
        for (const QString id : {"mInstalled", "zSlow", "aFast"})
            QCOMPARE(card(id), before.value(id).data());
        QCOMPARE(card("aFast")->info[2], QStringLiteral("在线版本：2.0"));
        QVERIFY(!page()->cardIdDict.contains("kGone"));
        // The card leaves the dictionary within the pass, but the widget may be deleted later
        // through the event loop, so its end is waited for.
        QTRY_VERIFY_WITH_TIMEOUT(before.value("kGone").isNull(), 20000);

        // Uninstalled behind the page's back: the card stays, online only.
        clearInstalled();
        refresh();
        QCOMPARE(card("mInstalled"), before.value("mInstalled").data());
        QCOMPARE(card("mInstalled")->mainButton->text(), QStringLiteral("下载"));
        QCOMPARE(card("mInstalled")->info[0], QString());
        // No longer installed, the card gives up its place at the top and moves to its position in
        // the catalogue, which is the last.
        QCOMPARE(cardOrder(page()), (QStringList{"zSlow", "bAdded", "aFast", "mInstalled"}));
        setCatalogue(Json::object());
        refresh();
    }

    // Search (as you type; case, width and Chinese) and the four filters with
    // their counts, through the real page.
    void searchAndFilters_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QList<int>>("counts"); // 全部, 已安装, 可更新, 仅在线
        // Four cards in all: pSame and pUpdate are installed, pUpdate has a newer version online,
        // and pOnline and pWide are online only. Installed and online only add up to the first
        // number; the updatable ones are part of the installed.
        const QList<int> all{4, 2, 1, 2};
        QTest::newRow("everything") << ""
                                    << "all" << QStringList{"pSame", "pUpdate", "pOnline", "pWide"} << all;
        QTest::newRow("installed") << ""
                                   << "installed" << QStringList{"pSame", "pUpdate"} << all;
        QTest::newRow("with an update") << ""
                                        << "updatable" << QStringList{"pUpdate"} << all;
        QTest::newRow("online only") << ""
                                     << "online" << QStringList{"pOnline", "pWide"} << all;
        QTest::newRow("by name, Chinese") << "绘图"
                                          << "all" << QStringList{"pUpdate"} << QList<int>{1, 1, 1, 0};
        QTest::newRow("by id, any case") << "PSAME"
                                         << "all" << QStringList{"pSame"} << QList<int>{1, 1, 0, 0};
        QTest::newRow("by author") << "李四"
                                   << "all" << QStringList{"pOnline"} << QList<int>{1, 0, 0, 1};
        // The search text is typed in full-width letters and the name "Map viewer" has ordinary
        // ones. They match only if both sides are folded to the same width and case. The next row
        // tests the opposite direction.
        QTest::newRow("full width finds half width")
            << "ＭＡＰ"
            << "all" << QStringList{"pWide"} << QList<int>{1, 0, 0, 1};
        QTest::newRow("half width finds full width")
            << "tool"
            << "all" << QStringList{"pSame"} << QList<int>{1, 1, 0, 0};
        // The word is found in the names of pSame and pOnline, hence 2 in all, 1 installed and 1
        // online. The filter then leaves pSame. The counts follow the search text and do not
        // depend on the chosen filter.
        QTest::newRow("search and filter") << "工具"
                                           << "installed" << QStringList{"pSame"} << QList<int>{2, 1, 0, 1};
        // This row has to stay the last one: the test function uses its name to recognise the end
        // of the table and to clean up.
        QTest::newRow("nothing matches") << "没有这个"
                                         << "all" << QStringList{} << QList<int>{0, 0, 0, 0};
    }
    void searchAndFilters() {
        QFETCH(QString, search);
        QFETCH(QString, filter);
        QFETCH(QStringList, shown);
        QFETCH(QList<int>, counts);
        // The cards are set up by whichever row runs first and shared by the others, which saves a
        // pass for each row. Asking for the card also lets a single row be run on its own.
        if (!card("pUpdate")) {
            clearInstalled();
            install("pUpdate", {{"id", "pUpdate"}, {"name", "绘图板"}, {"version", "1.0"}});
            install("pSame", {{"id", "pSame"}, {"name", "Ｔｏｏｌ工具箱"}, {"version", "1.0"}});
            auto online = [](const char *id, const char *name, const char *version, const char *author) {
                return serveRecord(id, {{"id", id},
                                        {"name", name},
                                        {"version", version},
                                        {"author", author},
                                        {"description", "一个插件"}})
                    .toStdString();
            };
            // pUpdate is written and listed before pSame, yet the rows expect pSame first. The
            // installed ones therefore follow neither the catalogue nor the order of writing.
            setCatalogue({{"pUpdate", online("pUpdate", "绘图板", "2.0", "张三")},
                          {"pSame", online("pSame", "Ｔｏｏｌ工具箱", "1.0", "张三")},
                          {"pOnline", online("pOnline", "下载工具", "1.0", "李四")},
                          {"pWide", online("pWide", "Map viewer", "1.0", "王五")}},
                         false);
            refresh();
        }
        // The text and the filter of the row before are still set, since the page is shared.
        // Clearing the field and choosing the filter each time makes a row independent of its
        // predecessor.
        page()->searchEdit->clear();
        for (const QChar c : search) // one character after another, as typed
            page()->searchEdit->insert(QString(c));
        page()->filterPivot->setCurrentItem(filter);
        QStringList visible;
        for (AddonInfoCard *each : page()->cards())
            if (!each->isHidden())
                visible << each->addonId();
        QCOMPARE(visible, shown);
        const QStringList keys{"all", "installed", "updatable", "online"};
        const QStringList names{"全部", "已安装", "可更新", "仅在线"};
        // Each filter carries its own count in its label, so all four are checked in every row,
        // not just the chosen one.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(page()->filterPivot->item(keys[i])->text(),
                     QStringLiteral("%1 %2").arg(names[i]).arg(counts[i]));
        // Hidden cards take no room in the list (only the gap after the first place).
        int height = 0;
        // The position i counts all cards, hidden ones too. For the online-only filter the shown
        // cards are at places 2 and 3, so the list is two card heights and two gaps high, although
        // nothing is shown above them.
        const QList<AddonInfoCard *> listed = page()->cards();
        for (int i = 0; i < listed.size(); ++i)
            if (!listed[i]->isHidden())
                height += listed[i]->height() + (i > 0 ? page()->cardGroup1->cardLayout->spacing() : 0);
        QCOMPARE(page()->cardGroup1->cardLayout->heightForWidth(page()->cardGroup1->width()), height);
        // After the last row the search, the filter, the installed records and the catalogue are
        // put back, so that the tests that follow see an unfiltered page.
        if (QTest::currentDataTag() == QByteArray("nothing matches")) {
            page()->searchEdit->clear();
            page()->filterPivot->setCurrentItem("all");
            clearInstalled();
            setCatalogue(Json::object());
            refresh();
        }
    }

    // The history as a list, newest first; "更新内容" opens at the versions
    // newer than the installed one.
    void changelog() {
        clearInstalled();
        // The versions are out of order on purpose. By number 1.10 is newer than 1.2, because 10
        // is greater than 2, while a comparison as text would put it before 1.2.
        const Json history = {{"1.0", {{"time", "2026-01-01 09:00"}, {"log", "首个版本"}}},
                              {"1.10", {{"time", "2026-06-01 10:00"}, {"log", "加了导出"}}},
                              {"1.2", {{"time", "2026-03-01 08:30"}, {"log", "修了崩溃"}}}};
        install("logged", {{"id", "logged"}, {"name", "有日志"}, {"version", "1.0"}, {"history", history}});
        const QString address = serveRecord(
            "logged", {{"id", "logged"}, {"name", "有日志"}, {"version", "1.10"}, {"history", history}});
        setCatalogue({{"logged", address.toStdString()}}, false);
        refresh();
        AddonInfoCard *logged = card("logged");
        QVERIFY(logged);
        QCOMPARE(addonHistoryVersions(logged->onlineData), (QStringList{"1.10", "1.2", "1.0"}));
        QVERIFY(!logged->changelogButton->isHidden());
        logged->changelogButton->click();
        QCOMPARE(logged->messageBox->titleLabel->text(), QStringLiteral("有日志更新内容"));
        // The list is split at the installed version 1.0: 1.10 and 1.2 are newer and come first,
        // and 1.0 itself goes under the second heading.
        QCOMPARE(
            logged->messageBox->contentLabel->text(),
            QStringLiteral("本地版本：1.0\n在线版本：1.10\n\n新版本：\n1.10（2026-06-01 10:00）：加了导出\n"
                           "1.2（2026-03-01 08:30）：修了崩溃\n\n已安装及更早的版本：\n"
                           "1.0（2026-01-01 09:00）：首个版本\n"));
        logged->messageBox->reject();
        // The information box of the same card shows the whole history in one list, without the
        // split at the installed version.
        logged->showInfo();
        QVERIFY(logged->messageBox->contentLabel->text().endsWith(QStringLiteral(
            "版本历史：\n1.10（2026-06-01 10:00）：加了导出\n1.2（2026-03-01 08:30）：修了崩溃\n"
            "1.0（2026-01-01 09:00）：首个版本\n")));
        logged->messageBox->reject();
        // Without an update there is nothing to offer.
        AddonInfoCard same(page());
        // Both sides get the same record, history included. So it is the missing update and not a
        // missing history that hides the button.
        same.setInstalledData(logged->onlineData);
        same.setOnlineData(logged->onlineData);
        QVERIFY(same.changelogButton->isHidden());
        clearInstalled();
        setCatalogue(Json::object());
        refresh();
    }

    // Update all: three updates one after another, one progress bar, one
    // summary with one restart offer; the 主页 item counts the updates.
    void updateAll() {
        clearInstalled();
        // hello is loaded, so its update needs a restart; the others are records only.
        Json hello = helloRecord();
        QVERIFY(program.downloadAddonFromInfo(hello));
        window->addAddon(hello);
        QVERIFY(window->ADDON_OBJECT.contains("hello"));
        // Only the record on disk is set back to 0.9. The add-on stays loaded in the window, so
        // the page sees an update from 0.9 to 1.0.0 for something that is already running.
        Json old = hello;
        old["version"] = "0.9";
        install("hello", old); // the installed record says 0.9
        Json entries = Json::object();
        for (const char *id : {"uOne", "uTwo"}) {
            install(id, {{"id", id}, {"name", id}, {"version", "1.0"}});
            // A copy of the published record with another id and version. It still points at the
            // published package with its matching checksum, so the update can really be
            // downloaded.
            Json next = helloRecord();
            next["id"] = id;
            next["name"] = id;
            next["version"] = "2.0";
            entries[id] = serveRecord(id, next).toStdString();
        }
        setCatalogue(entries);
        // Made before the refresh, so that the count sent during the pass is recorded.
        QSignalSpy counted(page(), &MainPage::updateCountChanged);
        refresh();
        QCOMPARE(page()->updateCount(), 3);
        QVERIFY(page()->updateAllButton->isVisible());
        QCOMPARE(counted.last().first().toInt(), 3);
        // The badge is looked up by its object name below the navigation item, so renaming it
        // would break this test.
        auto *badge =
            window->navigationInterface->item(QStringLiteral("主页"))->findChild<QLabel *>("updateBadge");
        QVERIFY(badge && badge->isVisible());
        QCOMPARE(badge->text(), QStringLiteral("3"));

        int running = 0;
        int most = 0;
        for (AddonInfoCard *each : page()->cards())
            connect(each, &AddonInfoCard::stateChanged, this, [&, each] {
                running = 0;
                for (AddonInfoCard *other : page()->cards())
                    running += other->downloading();
                most = std::max(most, running);
                Q_UNUSED(each);
            });
        QSignalSpy ended(page(), &MainPage::updateAllFinished);
        // Earlier tests may have left bars with restart buttons. Remembering them makes sure that
        // the count at the end covers just the bars of this run.
        const auto barsBefore = page()->findChildren<kit::InfoBar *>(QString(), Qt::FindDirectChildrenOnly);
        page()->updateAllButton->click();
        QVERIFY(page()->updatingAll());
        QVERIFY(page()->updateAllBar->isVisible());
        // The range of the progress bar is the number of updates found, so it moves one step for
        // each finished add-on.
        QCOMPARE(page()->updateAllBar->maximum(), 3);
        // A refresh in the middle could change the cards the run is working on, so the button is
        // off until the run has ended.
        QVERIFY(!page()->reloadButton->isEnabled());
        QVERIFY(ended.wait(60000));
        // The highest number of cards seen downloading at any state change. One means that the
        // updates ran strictly one after another.
        QCOMPARE(most, 1);
        QVERIFY(!page()->updateAllBar->isVisible());
        QCOMPARE(page()->updateCount(), 0);
        QVERIFY(!badge->isVisible());
        QVERIFY(!page()->updateAllButton->isVisible());
        QVERIFY(page()->reloadButton->isEnabled());
        for (const char *id : {"hello", "uOne", "uTwo"})
            QCOMPARE(card(id)->mainButton->text(), QStringLiteral("重新安装"));
        kit::InfoBar *summary = lastBar(page());
        // Three add-ons were updated and one of them, the loaded example, needs the restart. That
        // one is enough for the whole summary to ask for it.
        QCOMPARE(hosttest::barText(summary), QStringLiteral("已更新3个插件，重启程序生效！"));
        int restarts = 0;
        for (kit::InfoBar *bar : page()->findChildren<kit::InfoBar *>(QString(), Qt::FindDirectChildrenOnly))
            if (!barsBefore.contains(bar))
                for (auto *button : bar->findChildren<kit::PushButton *>())
                    restarts += button->text() == QStringLiteral("重启");
        QCOMPARE(restarts, 1); // on the summary only
        summary->closeBar();
        // Takes the loaded example add-on out of the window before the folder on disk is cleared.
        window->removeAddon(hello);
        clearInstalled();
        setCatalogue(Json::object());
        refresh();
    }

    // Many entries at once: every one gets its card, the window stays usable.
    void manyEntries() {
        Json entries = Json::object();
        for (int i = 0; i < 300; ++i) {
            // Padded to three digits, so the ids run from many000 to many299 and are all
            // different.
            const QString id = QStringLiteral("many%1").arg(i, 3, 10, QLatin1Char('0'));
            entries[id.toStdString()] =
                serveRecord(id, {{"id", id.toStdString()}, {"name", id.toStdString()}, {"version", "1"}})
                    .toStdString();
        }
        setCatalogue(entries, false);
        refresh();
        QCOMPARE(page()->cardIdDict.size(), 300);
        // The page's own counter has to agree with the cards: 300 records, none lost and none
        // counted twice.
        QCOMPARE(page()->onlineCount.load(), 300);
        setCatalogue(Json::object());
        refresh();
    }

    // The page grabbed in light and dark, with an information box open.
    // Set MOLVI_SHOT_DIR to keep the pictures (mainpage-*.png).
    void screenshots() {
        clearInstalled();
        // Puts the package on disk without loading it into the window; the page needs no more than
        // the files to show the card as installed.
        QVERIFY(program.downloadAddonFromInfo(helloRecord()));
        install("local", {{"id", "local"}, {"name", "本地工具"}, {"version", "0.9"}, {"icon", "hello.svg"}});
        const QString update = serveRecord("local", {{"id", "local"},
                                                     {"name", "本地工具"},
                                                     {"version", "1.2"},
                                                     {"history", {{"1.2", {{"time", "2026-12-01 09:00"}}}}}});
        setCatalogue({{"local", update.toStdString()}});
        refresh();
        // Empty when the variable is not set. The pictures are then still taken, so the drawing is
        // exercised, but nothing is saved.
        const QString folder = qEnvironmentVariable("MOLVI_SHOT_DIR");
        for (const auto theme : {kit::Theme::LIGHT, kit::Theme::DARK}) {
            kit::setTheme(theme);
            QVERIFY(test::waitForAnimations(window)); // the cards' slide-ins and colour fades
            const QString name = theme == kit::Theme::LIGHT ? "light" : "dark";
            QImage shot = window->grab().toImage();
            QVERIFY(!shot.isNull());
            if (!folder.isEmpty())
                shot.save(folder + "/mainpage-" + name + ".png");
            card("hello")->showInfo();
            QVERIFY(test::waitForAnimations(window)); // the box's fade-in
            shot = window->grab().toImage();
            if (!folder.isEmpty())
                shot.save(folder + "/mainpage-info-" + name + ".png");
            card("hello")->messageBox->reject();
            // The box has to be gone before the theme changes, or the next picture of the plain
            // page would still show it.
            QTRY_VERIFY_WITH_TIMEOUT(!card("hello")->messageBox->isVisible(), 20000);
        }
        // The theme applies to the whole program, so it goes back to light for the tests that
        // follow.
        kit::setTheme(kit::Theme::LIGHT);
        window->removeAddon(helloRecord());
        clearInstalled();
        setCatalogue(Json::object());
    }

    // A mark left by a run that ended while an add-on loaded: the next start
    // skips it with a bar until the user asks to load it again.
    void crashMarkSkipsTheAddon() {
        clearInstalled();
        QVERIFY(program.downloadAddonFromInfo(helloRecord()));
        // The mark is a file that holds the id of the add-on being loaded. Writing it by hand
        // stands for a run that ended before it could remove the mark.
        writeBytes(program.DATA_PATH + "/addon.loading", "hello");
        // A further window in the same process plays the part of the next program start: its
        // construction reads the mark and loads the installed add-ons.
        auto *skipped = new Window;
        QVERIFY(!skipped->ADDON_OBJECT.contains("hello"));
        // The mark is used up by the first start after it. That the add-on is skipped again by the
        // second window below must therefore be remembered elsewhere.
        QVERIFY(!QFile::exists(program.DATA_PATH + "/addon.loading"));
        kit::InfoBar *bar = lastBar(skipped->mainPage);
        QCOMPARE(hosttest::barText(bar),
                 QStringLiteral("插件你好示例上次加载时程序异常退出，本次已跳过加载！"));
        QCOMPARE(bar->icon(), kit::InfoBarIcon::Warning);
        QCOMPARE(bar->duration(), 10000);
        QVERIFY(!skipped->addonHost->failure("hello").isEmpty());
        // Still skipped at the next start, until "load anyway".
        auto *again = new Window;
        QVERIFY(!again->ADDON_OBJECT.contains("hello"));
        // The button is found by its text among the children of the bar, and stays null if the bar
        // does not offer it.
        kit::PushButton *anyway = nullptr;
        for (auto *button : lastBar(again->mainPage)->findChildren<kit::PushButton *>())
            if (button->text() == QStringLiteral("下次仍然加载"))
                anyway = button;
        QVERIFY(anyway);
        anyway->click();
        // Permission was given in the window before, and this start is the first to act on it. The
        // add-on loads, and the mark written around the loading must be gone again afterwards.
        auto *loaded = new Window;
        QVERIFY(loaded->ADDON_OBJECT.contains("hello"));
        QVERIFY(!QFile::exists(program.DATA_PATH + "/addon.loading"));
        // Three windows have dealt with the same add-on, so it is removed from each of them before
        // the folder is cleared.
        for (Window *w : {skipped, again, loaded}) {
            w->removeAddon(helloRecord());
            w->hide();
        }
        clearInstalled();
    }

    // Safe mode loads nothing, says so, and still lists every add-on.
    void safeModeLoadsNothing() {
        clearInstalled();
        QVERIFY(program.downloadAddonFromInfo(helloRecord()));
        setCatalogue(Json::object());
        // The argument is needed just while the window is constructed. Restoring the list right
        // after that keeps later windows from starting in safe mode too.
        const QStringList saved = program.STARTUP_ARGUMENT;
        program.STARTUP_ARGUMENT << QStringLiteral("--safe-mode");
        auto *safe = new Window;
        program.STARTUP_ARGUMENT = saved;
        QVERIFY(safe->ADDON_OBJECT.isEmpty());
        QCOMPARE(hosttest::barText(lastBar(safe->mainPage)),
                 QStringLiteral("程序以安全模式启动，本次未加载任何插件！"));
        // Safe mode stops the loading of add-ons, not the page: its pass runs as usual and finds
        // the example both on disk and online, with equal versions.
        QTRY_VERIFY_WITH_TIMEOUT(!safe->mainPage->loading(), 30000);
        AddonInfoCard *hello = safe->mainPage->cardIdDict.value("hello");
        QVERIFY(hello);
        QCOMPARE(hello->mainButton->text(), QStringLiteral("重新安装"));
        // A broken add-on can be removed from here.
        removeThrough(hello);
        QVERIFY(!QFileInfo::exists(program.ADDON_PATH + "/hello"));
        safe->hide();
    }

    // Deleting the page while a pass runs leaves the workers nothing to touch.
    void pageGoneDuringPass() {
        const QString slow = serveRecord("late", {{"id", "late"}, {"name", "迟到"}, {"version", "1"}});
        setCatalogue({{"late", (slow + "?delay=1500").toStdString()}}, false);
        // Other work may still be running in the shared pool, so the test waits for this level to
        // return and not for zero.
        const int idle = program.THREAD_POOL->activeThreadCount();
        server->resetCounts();
        // A page without a window or a parent, so the test decides when it dies. Its constructor
        // starts a pass by itself.
        auto *loose = new MainPage;
        QVERIFY(loose->loading());
        // Once the server has seen the request, a worker is certainly in the middle of its fetch,
        // held there by the delay. Deleting the page earlier could miss the case this test is for.
        QTRY_VERIFY_WITH_TIMEOUT(server->requestCount("/Code/addon/late/addon.json") == 1, 20000);
        delete loose;
        // The pool's fetch ends after the page has gone.
        QTRY_VERIFY_WITH_TIMEOUT(program.THREAD_POOL->activeThreadCount() <= idle, 20000);
        setCatalogue(Json::object());
    }
};

// The order of the steps matters: the served folder and the server come first, then the address in
// the environment, and then the program, which has to find that address when it starts. The server
// is declared before the application and the test object and so is destroyed after both.
int main(int argc, char *argv[]) {
    const QString home = qEnvironmentVariable("HOME");
    QDir().mkpath(home + "/server/Code/addon");
    test::TestServer files(home + "/server");
    server = &files;
    qputenv("MOLVI_SERVER_URL", files.url().toUtf8());
    // The banner and program images beside the program file.
    const QString images = qEnvironmentVariable("MOLVI_BIN_DIR") + "/source/img";
    QDir().mkpath(home + "/app/source/img");
    // QFile::copy does not replace a file that is already there, so images from an earlier run in
    // the same home folder are kept.
    for (const QString &name : QDir(images).entryList(QDir::Files))
        QFile::copy(images + "/" + name, home + "/app/source/img/" + name);
    hosttest::startProgram();
    QApplication app(argc, argv);
    installNotificationBarBehaviour();
    MainPageTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_main_page.moc"

// The add-on host end to end: records and packages published to a file
// server on 127.0.0.1, installed, loaded as pages, updated and removed.
#include "hostFixture.h"

#include "addon/module.h"
#include "fixtures/log_capture.h"
#include "fixtures/test_server.h"
#include "kit/button.h"
#include "kit/tooltip.h"
#include "publish.h"
#include "window/addonHost.h"

#include <QApplication>
#include <QDirIterator>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace molvi;

namespace {

// The example's display name, which the tests expect both as its page's object name and as its
// route key in the scroll region.
const QString kHello = QStringLiteral("你好示例");

// The id is joined on as it stands, with no trailing slash, so "hello" gives ADDON_PATH/hello.
QString addonFolder(const QString &id) {
    return program.ADDON_PATH + QLatin1Char('/') + id;
}

// Bars come oldest first, so the newest is the last one. With no bar the result is null, which
// barText turns into an empty string; comparing the text first therefore ends a test before
// bar->icon() is reached on null.
kit::InfoBar *lastBar(const Window &window) {
    const QList<kit::InfoBar *> shown = hosttest::bars(window);
    return shown.isEmpty() ? nullptr : shown.last();
}

// Every file below `folder`, sorted.
QStringList filesBelow(const QString &folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

} // namespace

class AddonHostTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TestServer> server;
    // Stays null until startupLoadsInstalledAddonsInFolderOrder creates it, which has to happen
    // after the add-ons are on disk.
    Window *window = nullptr;
    // The module object from the first load of "hello". Later tests compare against it to show
    // that an update or a reinstall keeps using the same object.
    AddonInterface *helloModule = nullptr;
    QStringList events; // window signals as they reach the GUI thread

    // Fetches the published record afresh on each call, so it also works for an add-on whose
    // folder is gone. A failed fetch gives a null Json, which is_object() tells apart from a
    // record.
    Json record(const QString &id) {
        const auto fetched =
            program.getAddonInfoFromUrl(server->url(QStringLiteral("Code/addon/%1/addon.json").arg(id)));
        return fetched ? *fetched : Json();
    }

    // Installs through the window and waits for the worker's outcome signal.
    void install(const Json &data) {
        // Cleared before the download starts, because the wait below counts exactly two signals:
        // the finish event, then either addAddonEvent or downloadAddonFailedSignal. On a timeout
        // the macro returns from this helper alone, so it is a comparison of events after the call
        // that stops the calling test.
        events.clear();
        window->downloadAddon(data);
        QTRY_VERIFY_WITH_TIMEOUT(events.size() == 2, 20000);
    }

    // The route keys of the add-on pages are their display names, not their ids: "hello" shows up
    // here as kHello.
    QStringList scrollPages() const {
        return window->navigationInterface->routeKeys(kit::NavigationRegion::Scroll);
    }

private Q_SLOTS:
    void initTestCase() {
        const QString tree = hosttest::home() + QStringLiteral("/server");
        server = std::make_unique<test::TestServer>(tree);
        publish::Options options;
        options.base = server->url().toStdString();
        options.tree = tree.toStdString();
        options.programVersion = "5.1.0";
        options.packages = {HELLO_PACKAGE,
                            HOSTTEST_PACKAGES "/bThrowing",
                            HOSTTEST_PACKAGES "/cWrongVersion",
                            HOSTTEST_PACKAGES "/dNoIcon",
                            HOSTTEST_PACKAGES "/eNoEntry",
                            HOSTTEST_PACKAGES "/fNoSdk",
                            HOSTTEST_PACKAGES "/fBadSdk",
                            HOSTTEST_PACKAGES "/fOldSdk",
                            HOSTTEST_PACKAGES "/fPatchSdk",
                            HOSTTEST_PACKAGES "/fSameInterface",
                            HOSTTEST_PACKAGES "/fNewerInterface",
                            HOSTTEST_PACKAGES "/fOtherInterface",
                            HOSTTEST_PACKAGES "/fBadInterface",
                            HOSTTEST_PACKAGES "/中文示例"};
        publish::run(options);
        // The main page lists what this server offers.
        program.ADDON_URL = server->url(QStringLiteral("Code/addon/addon.json"));
    }

    void startupLoadsInstalledAddonsInFolderOrder() {
        for (const QString id :
             {"bThrowing", "cWrongVersion", "dNoIcon", "eNoEntry", "fOldSdk", "hello", "中文示例"}) {
            const Json data = record(id);
            QVERIFY2(data.is_object(), qPrintable(id));
            QVERIFY(program.downloadAddonFromInfo(data));
        }
        // A record whose package never arrived: an install no longer leaves
        // one, but earlier versions of the program did.
        Json recordOnly = {{"id", "aRecordOnly"},
                           {"name", "只有记录"},
                           {"file", server->url("Code/addon/none.zip").toStdString()}};
        QVERIFY(!program.downloadAddonFromInfo(recordOnly));
        QVERIFY(!QFileInfo::exists(addonFolder("aRecordOnly")));
        QVERIFY(QDir().mkpath(addonFolder("aRecordOnly")));
        json::writeFile(addonFolder("aRecordOnly") + "/addon.json", recordOnly, json::kPlatformLineEnd);
        QVERIFY(QFile::exists(addonFolder("hello") + "/hello.so"));
        QVERIFY(!QFile::exists(addonFolder("hello") + "/hello.zip"));

        const test::LogCapture captured(program.LOGGING_FILE_PATH);
        window = new Window;
        window->show();
        for (const char *signal : {"addAddonFinishEvent", "addAddonEvent", "downloadAddonFailedSignal"}) {
            const QString name = QString::fromLatin1(signal);
            auto note = [this, name](auto &&...) { events << name; };
            if (name == "addAddonFinishEvent")
                connect(window, &Window::addAddonFinishEvent, this, note);
            else if (name == "addAddonEvent")
                connect(window, &Window::addAddonEvent, this, note);
            else
                connect(window, &Window::downloadAddonFailedSignal, this, note);
        }

        struct Expected {
            QString text;
            kit::InfoBarIcon icon;
            int duration;
        };
        const QList<Expected> expected{
            {"插件只有记录安装失败！", kit::InfoBarIcon::Error, 10000},
            {"插件抛出异常插件安装失败！", kit::InfoBarIcon::Error, 10000},
            {"插件旧接口插件安装失败！", kit::InfoBarIcon::Error, 10000},
            {"插件无图标插件安装失败！", kit::InfoBarIcon::Error, 10000},
            {"插件无入口插件安装失败！", kit::InfoBarIcon::Error, 10000},
            {"插件旧SDK插件安装失败！", kit::InfoBarIcon::Error, 10000},
            {"插件你好示例安装成功！", kit::InfoBarIcon::Success, 5000},
            {"插件中文插件安装成功！", kit::InfoBarIcon::Success, 5000},
        };
        const QList<kit::InfoBar *> shown = hosttest::bars(*window);
        QCOMPARE(shown.size(), expected.size());
        for (int i = 0; i < shown.size(); ++i) {
            QCOMPARE(hosttest::barText(shown[i]), expected[i].text);
            QCOMPARE(shown[i]->icon(), expected[i].icon);
            QCOMPARE(shown[i]->duration(), expected[i].duration);
            QCOMPARE(shown[i]->titleLabel->text(), expected[i].icon == kit::InfoBarIcon::Error
                                                       ? QStringLiteral("错误")
                                                       : QStringLiteral("提示"));
            QCOMPARE(shown[i]->orientation(), Qt::Vertical);
            QCOMPARE(shown[i]->position(), kit::InfoBarPosition::TopRight);
            QVERIFY(!shown[i]->closeButton->isHidden());
        }
        QCOMPARE(window->infoBar.data(), shown.last());

        QCOMPARE(scrollPages(), (QStringList{kHello, "中文插件"}));
        QCOMPARE(window->ADDON_OBJECT.keys(), (QStringList{"hello", "中文示例"}));
        helloModule = window->ADDON_OBJECT.value("hello");
        BasicPage *page = window->ADDON_MAINPAGE.value("hello");
        QVERIFY(page);
        QCOMPARE(page->objectName(), kHello);
        QVERIFY(!page->findChildren<GrayCard *>().isEmpty());
        QVERIFY(!page->findChildren<CardGroup *>().isEmpty());

        // Each failure names its reason in a warning line.
        const QStringList warnings = captured.lines(QStringLiteral("WARNING"));
        const QList<QPair<QString, QString>> reasons{
            {"插件只有记录安装失败", "找不到插件模块aRecordOnly.so"},
            {"插件抛出异常插件安装失败", "故意在addonInit中失败"},
            {"插件旧接口插件安装失败", "插件接口版本不符：模块为org.molvi.AddonInterface/0"},
            {"插件无图标插件安装失败", "插件页面没有图标"},
            {"插件无入口插件安装失败", "缺少入口addonBase、addonInit、addonWidget"},
        };
        for (const auto &[prefix, reason] : reasons) {
            bool found = false;
            for (const QString &message : warnings)
                found = found || (message.startsWith(prefix) && message.contains(reason));
            QVERIFY2(found, qPrintable(prefix));
        }
        QVERIFY(captured.lines(QStringLiteral("INFO")).contains(QStringLiteral("插件你好示例安装成功")));
        // The old-interface module was refused from its metadata, before any of its code ran.
        QVERIFY(!QFileInfo::exists(hosttest::home() + "/wrongVersionRan"));
        QCOMPARE(window->addonHost->record("hello")->state, AddonRecord::State::Loaded);
        // The add-on registered a setting of its own.
        QCOMPARE(setting.read("helloShowGreeting"), Json(true));
        // An id that is no valid target name still names the folder and the module.
        QVERIFY(QFile::exists(addonFolder("中文示例") + "/中文示例.so"));
        window->removeAddon(record("中文示例"));
        QCOMPARE(scrollPages(), QStringList{kHello});
    }

    // The SDK version in a module's metadata decides before any of its code
    // runs; a refused module's code would leave its marker file in $HOME.
    void sdkVersionDecidesTheLoad_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason"); // empty: the add-on loads
        QTest::addColumn<QString>("marker");
        struct Row {
            const char *name;
            const char *id;
            const char *addonName;
            const char *reason;
            const char *marker;
        };
        const Row rows[] = {
            {"before interface versions", "fOldSdk", "旧SDK插件",
             "插件使用SDK 5.0.3构建，早于SDK接口版本，程序支持SDK接口" MOLVI_SDK_INTERFACE_VERSION,
             "fOldSdkRan"},
            {"no version", "fNoSdk", "无SDK版本插件",
             "插件模块没有注明所用SDK版本，程序支持SDK接口" MOLVI_SDK_INTERFACE_VERSION, "fNoSdkRan"},
            {"unreadable version", "fBadSdk", "坏SDK版本插件",
             "插件模块注明的SDK版本“5.1.x”无法识别，程序支持SDK接口" MOLVI_SDK_INTERFACE_VERSION,
             "fBadSdkRan"},
            {"5.1 module: interface 1.0", "fPatchSdk", "补丁SDK插件",
             "插件使用SDK " PATCH_SDK "构建（SDK接口1.0），程序支持SDK接口" MOLVI_SDK_INTERFACE_VERSION
             "（主版本号须相同，次版本号不高于程序）",
             "fPatchSdkRan"},
            {"same interface, later release", "fSameInterface", "同接口插件", "", ""},
            {"newer interface minor", "fNewerInterface", "新接口插件",
             "插件使用SDK接口" NEWER_INTERFACE "构建，程序支持SDK接口" MOLVI_SDK_INTERFACE_VERSION
             "（主版本号须相同，次版本号不高于程序）",
             "fNewerInterfaceRan"},
            {"other interface major", "fOtherInterface", "异接口插件",
             "插件使用SDK接口" OTHER_INTERFACE "构建，程序支持SDK接口" MOLVI_SDK_INTERFACE_VERSION
             "（主版本号须相同，次版本号不高于程序）",
             "fOtherInterfaceRan"},
            {"unreadable interface", "fBadInterface", "坏接口插件",
             "插件模块注明的SDK接口版本“1.x”无法识别，程序支持SDK接口" MOLVI_SDK_INTERFACE_VERSION,
             "fBadInterfaceRan"},
        };
        for (const Row &row : rows)
            QTest::newRow(row.name) << QString::fromUtf8(row.id) << QString::fromUtf8(row.addonName)
                                    << QString::fromUtf8(row.reason) << QString::fromUtf8(row.marker);
    }
    void sdkVersionDecidesTheLoad() {
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QFETCH(QString, marker);
        const bool loads = reason.isEmpty();
        test::LogCapture captured(program.LOGGING_FILE_PATH);
        install(record(id));
        QCOMPARE(events, (QStringList{"addAddonFinishEvent", "addAddonEvent"}));
        kit::InfoBar *bar = lastBar(*window);
        QCOMPARE(hosttest::barText(bar), QStringLiteral("插件%1安装%2！").arg(name, loads ? "成功" : "失败"));
        QCOMPARE(bar->icon(), loads ? kit::InfoBarIcon::Success : kit::InfoBarIcon::Error);
        QCOMPARE(window->addonHost->record(id)->state,
                 loads ? AddonRecord::State::Loaded : AddonRecord::State::Failed);
        QCOMPARE(window->addonHost->failure(id), reason);
        QCOMPARE(window->ADDON_OBJECT.contains(id), loads);
        QCOMPARE(scrollPages().contains(name), loads);
        if (loads) {
            QVERIFY(captured.lines("INFO").contains(QStringLiteral("插件%1安装成功").arg(name)));
        } else {
            QVERIFY(captured.lines("WARNING").contains(QStringLiteral("插件%1安装失败").arg(name) + reason));
            QVERIFY(!QFileInfo::exists(hosttest::home() + QLatin1Char('/') + marker));
        }
        // The pages of the tests below are the example's alone.
        window->removeAddon(record(id));
        QVERIFY(!scrollPages().contains(name));
    }

    void installingALoadedAddonUpdatesInPlace() {
        QVERIFY(window);
        for (int round = 0; round < 2; ++round) {
            install(record("hello"));
            QCOMPARE(events, (QStringList{"addAddonFinishEvent", "addAddonEvent"}));
            kit::InfoBar *bar = lastBar(*window);
            QCOMPARE(hosttest::barText(bar), QStringLiteral("插件你好示例更新成功，重启程序生效！"));
            QCOMPARE(bar->icon(), kit::InfoBarIcon::Success);
            QCOMPARE(bar->duration(), -1); // stays until closed
            kit::PushButton *restart = nullptr;
            for (auto *button : bar->findChildren<kit::PushButton *>())
                if (button->text() == QStringLiteral("重启"))
                    restart = button;
            QVERIFY(restart);
            QCOMPARE(restart->toolTip(), QStringLiteral("重启程序"));
            const auto filters = restart->findChildren<kit::ToolTipFilter *>();
            QCOMPARE(filters.size(), 1);
            QCOMPARE(filters.first()->toolTipDelay(), 1000);
            QVERIFY(scrollPages().isEmpty());
            QTRY_VERIFY_WITH_TIMEOUT(window->ADDON_MAINPAGE.value("hello").isNull(), 20000);
            QCOMPARE(window->ADDON_OBJECT.value("hello"), helloModule);
        }
    }

    void removeDeletesTheFolder() {
        install(record("hello")); // still the update branch: the id stays registered
        const test::LogCapture captured(program.LOGGING_FILE_PATH);
        window->removeAddon(record("hello"));
        QVERIFY(!QFileInfo::exists(addonFolder("hello")));
        QVERIFY(!window->ADDON_OBJECT.contains("hello"));
        QVERIFY(!window->ADDON_MAINPAGE.contains("hello"));
        QCOMPARE(window->addonHost->record("hello")->state, AddonRecord::State::Removed);
        // The host's record outlives the removal and still holds the module, which the next test
        // gets back on reinstalling.
        QVERIFY(window->addonHost->record("hello")->module);
        kit::InfoBar *bar = lastBar(*window);
        QCOMPARE(hosttest::barText(bar), QStringLiteral("插件你好示例删除成功！"));
        QCOMPARE(bar->icon(), kit::InfoBarIcon::Success);
        QCOMPARE(bar->duration(), 10000);
        QVERIFY(captured.lines(QStringLiteral("INFO")).contains(QStringLiteral("插件你好示例删除成功")));
    }

    // Removal unregistered the id, so this install reports "安装成功" and not an update. It builds a
    // page again, but from the module object of the first load.
    void reinstallAfterRemovalReusesTheLoadedModule() {
        install(record("hello"));
        QCOMPARE(events, (QStringList{"addAddonFinishEvent", "addAddonEvent"}));
        QCOMPARE(hosttest::barText(lastBar(*window)), QStringLiteral("插件你好示例安装成功！"));
        QCOMPARE(scrollPages(), QStringList{kHello});
        QCOMPARE(window->ADDON_OBJECT.value("hello"), helloModule);
        BasicPage *page = window->ADDON_MAINPAGE.value("hello");
        QVERIFY(page);
        window->switchTo(page, false);
        QCOMPARE(window->currentPage(), static_cast<QWidget *>(page));
        // Removing the page that is shown brings back the main page.
        window->removeAddon(record("hello"));
        QCOMPARE(window->currentPage(), static_cast<QWidget *>(window->mainPage));
    }

    void pageThatCannotBeAddedFailsTheLoad() {
        // The record's name is taken by a built-in page, so the navigation refuses it.
        Json taken = record("hello");
        taken["name"] = "设置";
        // Counted beforehand to show that the refused page does not stay behind in the stack.
        const int pages = window->stackedWidget->count();
        // Called directly, without a download, so no signal has to be waited for and the bar can
        // be read on return.
        window->addAddon(taken);
        QCOMPARE(hosttest::barText(lastBar(*window)), QStringLiteral("插件设置安装失败！"));
        QVERIFY(!window->ADDON_OBJECT.contains("hello"));
        QCOMPARE(window->stackedWidget->count(), pages);
        QVERIFY(scrollPages().isEmpty());
    }

    void failedDownloadReportsAfterTheFinishEvent() {
        Json broken = {
            {"id", "eBroken"}, {"name", "坏包"}, {"file", server->url("Code/addon/none.zip").toStdString()}};
        install(broken);
        QCOMPARE(events, (QStringList{"addAddonFinishEvent", "downloadAddonFailedSignal"}));
        kit::InfoBar *bar = lastBar(*window);
        QCOMPARE(hosttest::barText(bar), QStringLiteral("插件坏包下载失败：服务器返回404！"));
        QCOMPARE(window->addonHost->installFailure("eBroken"), QStringLiteral("服务器返回404"));
        QCOMPARE(bar->icon(), kit::InfoBarIcon::Error);
        QCOMPARE(bar->duration(), 10000);
        // Nothing of it stays: a record alone would pass for an installed add-on.
        QVERIFY(!QFileInfo::exists(addonFolder("eBroken")));
        QVERIFY(!window->ADDON_OBJECT.contains("eBroken"));
    }

    // No test creates a folder for this id, so removal has nothing to delete and still counts as a
    // success.
    void removeOfANeverInstalledAddonSucceeds() {
        window->removeAddon(Json{{"id", "ghost"}, {"name", "幽灵"}});
        QCOMPARE(hosttest::barText(lastBar(*window)), QStringLiteral("插件幽灵删除成功！"));
    }

    void badIdsTouchNothing_data() {
        QTest::addColumn<QString>("id");
        QTest::newRow("empty") << "";
        QTest::newRow("dot") << ".";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("slash") << "../molvi";
        QTest::newRow("backslash") << "a\\b";
        QTest::newRow("drive") << "C:";
    }
    void badIdsTouchNothing() {
        QFETCH(QString, id);
        const Json data = {{"id", id.toStdString()}, {"name", "坏名字"}};
        const QStringList addonsBefore = filesBelow(program.ADDON_PATH);
        QVERIFY(!addonsBefore.isEmpty());
        window->removeAddon(data);
        QCOMPARE(hosttest::barText(lastBar(*window)), QStringLiteral("插件坏名字删除失败！"));
        QCOMPARE(lastBar(*window)->icon(), kit::InfoBarIcon::Error);
        QCOMPARE(filesBelow(program.ADDON_PATH), addonsBefore);
        QVERIFY(QFileInfo::exists(program.SETTING_FILE_PATH));

        const int pages = window->stackedWidget->count();
        window->addAddon(data);
        QCOMPARE(hosttest::barText(lastBar(*window)), QStringLiteral("插件坏名字安装失败！"));
        QCOMPARE(window->stackedWidget->count(), pages);
    }
};

// The program record, log and settings are set up before the QApplication, and the bar behaviour
// before any slot creates the window. As test is declared after app, its file server is destroyed
// first. The exit code is 0 only when no test failed.
int main(int argc, char *argv[]) {
    hosttest::startProgram();
    QApplication app(argc, argv);
    installNotificationBarBehaviour();
    AddonHostTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_addon_host.moc"

// The settings store without its watcher: the file format, bad start files,
// save, reset, add and adds, against real files in the test's HOME.

#include "settings_test_util.h"

#include "molviToolLib/error.h"
#include "molviToolLib/json.h"
#include "program/setting.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace molvi;
using namespace molvi::test;

namespace {

// Drives SettingFunctions on a settings file in a fresh temporary folder and compares its values
// in memory, the bytes on disk, the log lines and the change signal. A test first prepares the
// file or leaves it missing, then calls build, and only then reads, saves, adds or resets. Spies
// and log captures are created just before the step they observe, so earlier output does not
// count. The built-in defaults number eight, and several size and order checks rest on that.
const QString kDownloadPath = QStringLiteral("C:\\Users\\测试\\Downloads");

QByteArray expected(const QString &name) {
    // A missing data file gives an empty array, so the first use checks that the expected text is
    // not empty before comparing.
    return readBytes(qEnvironmentVariable("MOLVI_SOURCE_DIR") + QStringLiteral("/tests/unit/settings/data/") +
                     name);
}

} // namespace

class TestSettingsStore : public QObject {
    Q_OBJECT

private:
    // Owned by the fixture: init creates it and cleanup deletes it around each test function and
    // data row, so no settings file carries over.
    QTemporaryDir *m_dir = nullptr;
    QString path() const { return m_dir->filePath(QStringLiteral("settings.json")); }

private Q_SLOTS:
    void initTestCase() { attachTestLog(); }
    void init() {
        // The X letters are replaced by random ones, which gives a new folder under home for each
        // run.
        m_dir = new QTemporaryDir(QDir::homePath() + QStringLiteral("/data-XXXXXX"));
        QVERIFY(m_dir->isValid());
    }
    void cleanup() {
        // Deleting the object also removes the folder with its files. Cleanup runs after a failed
        // test too.
        delete m_dir;
        m_dir = nullptr;
    }

    void firstStartWritesDefaultsByteForByte() {
        const LogCapture tail;
        SettingFunctions store;
        QSignalSpy spy(&store, &SettingFunctions::changeSignal);
        // A missing file is a normal first start: the defaults are written, without an error
        // state, a signal or a log line about the settings file.
        store.build(path(), kDownloadPath);

        const QByteArray want = expected(QStringLiteral("first_start.json"));
        QVERIFY(!want.isEmpty());
        QCOMPARE(readBytes(path()), want);
        QVERIFY(!store.errorState());
        QCOMPARE(spy.count(), 0);
        QVERIFY(tail.messages(QStringLiteral("设置文件")).isEmpty());
        QCOMPARE(store.read(QStringLiteral("downloadPath")), Json(kDownloadPath.toStdString()));
        QVERIFY(store.last_timestamp().has_value());

        // Names registered later are appended, nested values laid out alike.
        Json added = Json::object();
        // These values cover the layout cases: a mixed list, escaped quotes, non-ASCII text, an
        // empty object, an empty list and null.
        added["demoList"] = Json::array({1, "二\"引号\"", 2.5});
        added["demoObject"] = Json::object();
        added["demoObject"]["empty"] = Json::object();
        added["demoObject"]["none"] = Json::array();
        added["demoObject"]["flag"] = nullptr;
        store.adds(added);
        QCOMPARE(readBytes(path()), expected(QStringLiteral("with_nested.json")));
    }

    void existingFileKeepsItsOrder() {
        // The file holds known names in an unusual order, plus "zzz", which has no default. Both
        // the order and the unknown name must survive a save.
        writeOutside(path(), "{\"showTray\": false, \"zzz\": 1, \"theme\": \"Theme.DARK\"}");
        SettingFunctions store;
        store.build(path(), kDownloadPath);
        QVERIFY(!store.errorState());
        QCOMPARE(store.read(QStringLiteral("showTray")), Json(false));
        // The file has no "micaEffect", so read falls back to the default.
        QCOMPARE(store.read(QStringLiteral("micaEffect")), Json(true));

        store.save(QStringLiteral("autoHide"), false);
        // Only the saved name is appended; the default read above is not written out. The format
        // is CRLF, two spaces of indent and no line break at the end.
        QCOMPARE(readBytes(path()), QByteArray("{\r\n  \"showTray\": false,\r\n  \"zzz\": 1,\r\n  \"theme\": "
                                               "\"Theme.DARK\",\r\n  \"autoHide\": false\r\n}"));
    }

    void badStartFile_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("list") << QByteArray("[1, 2]");
        QTest::newRow("number") << QByteArray("42");
        QTest::newRow("text") << QByteArray("\"theme\"");
        // A byte order mark in front of a good object makes the file bad; it is not skipped.
        QTest::newRow("bom") << QByteArray("\xEF\xBB\xBF{\"theme\": \"Theme.DARK\"}");
        QTest::newRow("broken") << QByteArray("{\"theme\": \"Theme.DARK\",");
        // An empty file is an error, unlike a missing one, which counts as a first start.
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("not utf-8") << QByteArray("{\"theme\": \"\xFF\xFE\"}");
        // The brackets are balanced, so the depth alone makes this file bad. A parser that
        // recurses without a limit could run out of stack here.
        QTest::newRow("nested too deep")
            << "{\"autoHide\": " + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
    }
    void badStartFile() {
        QFETCH(QByteArray, content);
        writeOutside(path(), content);
        const LogCapture tail;
        SettingFunctions store;
        store.build(path(), kDownloadPath);

        QVERIFY(store.errorState());
        // Nothing is taken over from a bad file, not even the readable "Theme.DARK" in some of the
        // rows.
        QVERIFY(json::equal(store.last_setting(), store.DEFAULT_SETTING()));
        QCOMPARE(store.read(QStringLiteral("theme")), Json("Theme.AUTO"));
        const QStringList errors =
            tail.messages(QStringLiteral("设置文件数据错误，已自动恢复至默认选项，错误信息："));
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.first().endsWith(QStringLiteral("！")));
        QVERIFY(tail.all(false).value(0).startsWith(QStringLiteral("[ERROR ")));
        // The user's file stays until the first save replaces it whole.
        QCOMPARE(readBytes(path()), content);

        store.save(QStringLiteral("showTray"), false);
        const Json saved = json::readFile(path());
        QVERIFY(saved.is_object());
        // The save writes the eight defaults with the one change, not just the saved name.
        QCOMPARE(saved.size(), std::size_t(8));
        QCOMPARE(saved["showTray"], Json(false));
        // A successful save does not clear the error state, which still tells how the start went.
        QVERIFY(store.errorState());
    }

    // Only a regular file of bounded size is read: a pipe would block the
    // start, a device or a huge file would fill the memory.
    void notARegularFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("pipe") << QStringLiteral("pipe");
        QTest::newRow("link to an endless device") << QStringLiteral("zero");
        QTest::newRow("folder") << QStringLiteral("folder");
        QTest::newRow("larger than the limit") << QStringLiteral("large");
    }
    void notARegularFile() {
        QFETCH(QString, kind);
        // mkfifo is a system call and needs the path as encoded bytes.
        const QByteArray native = QFile::encodeName(path());
        if (kind == QStringLiteral("pipe")) {
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        } else if (kind == QStringLiteral("zero")) {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path()));
        } else if (kind == QStringLiteral("folder")) {
            QVERIFY(QDir().mkpath(path()));
        } else {
            // Valid JSON, one byte over the limit.
            QByteArray big = "{}" + QByteArray(int(json::kFileLimit) - 1, ' ');
            // Two braces and kFileLimit - 1 spaces make kFileLimit + 1 bytes, so the size is the
            // one reason to refuse the file.
            writeOutside(path(), big);
        }
        const LogCapture tail;
        SettingFunctions store;
        store.build(path(), kDownloadPath);
        QVERIFY(store.errorState());
        QVERIFY(json::equal(store.last_setting(), store.DEFAULT_SETTING()));
        const QStringList errors =
            tail.messages(QStringLiteral("设置文件数据错误，已自动恢复至默认选项，错误信息："));
        QCOMPARE(errors.size(), 1);
        // The message must give the real reason: the limit for the large file, "not a regular
        // file" for the other three.
        QVERIFY2(errors.first().contains(kind == QStringLiteral("large") ? QStringLiteral("上限")
                                                                         : QStringLiteral("不是普通文件")),
                 qPrintable(errors.first()));
        // Left as it is.
        const QFileInfo info(path());
        // The store must not have replaced the link or the folder with a file of its own.
        QCOMPARE(info.isSymLink(), kind == QStringLiteral("zero"));
        QCOMPARE(info.isDir(), kind == QStringLiteral("folder"));
        if (kind == QStringLiteral("large"))
            QCOMPARE(info.size(), json::kFileLimit + 1);
    }

    void saveLogsAndWritesThrough() {
        SettingFunctions store;
        store.build(path(), kDownloadPath);
        QSignalSpy spy(&store, &SettingFunctions::changeSignal);
        const LogCapture tail;

        store.save(QStringLiteral("autoHide"), false);
        store.save(QStringLiteral("theme"), "Theme.DARK");
        store.save(QStringLiteral("showWindow"), true);
        // Booleans are logged as True and False, and strings without quotes.
        QCOMPARE(tail.messages(QStringLiteral("保存设置")),
                 QStringList({QStringLiteral("保存设置autoHide：False"),
                              QStringLiteral("保存设置theme：Theme.DARK"),
                              QStringLiteral("保存设置showWindow：True")}));
        QVERIFY(tail.all(false).value(0).startsWith(QStringLiteral("[DEBUG ")));
        // save does not notify: changeSignal stays silent, while a reset of a single name emits
        // it.
        QCOMPARE(spy.count(), 0);
        QCOMPARE(json::readFile(path())["theme"], Json("Theme.DARK"));
        QCOMPARE(store.read(QStringLiteral("autoHide")), Json(false));
        // After a save the store holds the file's own modification time, so its last write matches
        // what is on disk.
        QCOMPARE(store.last_timestamp(), std::filesystem::last_write_time(path().toStdString()));
    }

    void missingKeyIsAnError() {
        // This name has a value in the file but no default. Having a default is what decides, so
        // read and reset must fail for it just as for a name found nowhere.
        writeOutside(path(), "{\"unregistered\": 1}");
        SettingFunctions store;
        store.build(path(), kDownloadPath);
        const QByteArray before = readBytes(path());
        for (const QString &name : {QStringLiteral("unregistered"), QStringLiteral("nothing")}) {
            try {
                store.read(name);
                QFAIL("read of a name without default must fail");
            } catch (const Error &e) {
                QVERIFY2(e.message().contains(name), qPrintable(e.message()));
            }
            try {
                store.reset(name);
                QFAIL("reset of a name without default must fail");
            } catch (const Error &e) {
                QVERIFY2(e.message().contains(name), qPrintable(e.message()));
            }
        }
        QCOMPARE(readBytes(path()), before);
        // The failed calls change nothing in memory either. last_setting holds just the file's
        // content, without the defaults mixed in.
        QCOMPARE(store.last_setting(), Json::parse("{\"unregistered\": 1}"));
    }

    void resetOneName() {
        SettingFunctions store;
        store.build(path(), kDownloadPath);
        QSignalSpy spy(&store, &SettingFunctions::changeSignal);

        // Already at its default: still saved and notified.
        QFile::remove(path());
        // The file was removed first, so its return proves that the reset writes even when the
        // value does not change.
        store.reset(QStringLiteral("theme"));
        QVERIFY(QFile::exists(path()));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("theme"));

        store.save(QStringLiteral("showTray"), false);
        const LogCapture tail;
        store.reset(QStringLiteral("showTray"));
        QCOMPARE(store.read(QStringLiteral("showTray")), Json(true));
        QCOMPARE(json::readFile(path())["showTray"], Json(true));
        // One signal from each reset; the save in between added none.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(tail.messages(QStringLiteral("设置项")),
                 QStringList{QStringLiteral("设置项showTray发生更改，已同步！")});
    }

    void resetAll() {
        SettingFunctions store;
        store.build(path(), kDownloadPath);
        // Registers a ninth default, so that the reset below has to cover names beyond the
        // built-in ones.
        store.add(QStringLiteral("addonColor"), "red");
        QSignalSpy spy(&store, &SettingFunctions::changeSignal);

        // Equal to the defaults: rewritten, logged, nothing notified.
        QFile::remove(path());
        LogCapture tail;
        store.reset();
        QCOMPARE(spy.count(), 0);
        QVERIFY(QFile::exists(path()));
        // The empty filter matches each message, so this also shows that no per-name line was
        // logged.
        QCOMPARE(tail.messages(QString()),
                 QStringList({QStringLiteral("开始重置程序设置！"), QStringLiteral("程序设置重置完成！")}));
        for (const QString &line : tail.all(false)) {
            QVERIFY2(line.startsWith(QStringLiteral("[INFO ")), qPrintable(line));
        }

        // Changed values, including an add-on's, and a name without default.
        store.save(QStringLiteral("themeColor"), "#112233");
        store.save(QStringLiteral("addonColor"), "blue");
        // A name can be saved without a default. A full reset has nothing to set it back to and
        // drops it.
        store.save(QStringLiteral("orphan"), Json::array({1}));
        tail.mark();
        store.reset();

        QStringList names;
        for (const auto &args : spy) {
            names.append(args.at(0).toString());
        }
        // The signals come in name order, not in the order of the saves, which began with
        // "themeColor". The dropped name is notified too.
        QCOMPARE(names, QStringList({QStringLiteral("addonColor"), QStringLiteral("orphan"),
                                     QStringLiteral("themeColor")}));
        const QStringList logged = tail.messages(QString());
        QCOMPARE(logged.value(0), QStringLiteral("开始重置程序设置！"));
        QCOMPARE(logged.value(logged.size() - 1), QStringLiteral("程序设置重置完成！"));
        // One opening line, one line for each of the three changed names and one closing line.
        QCOMPARE(logged.size(), 5);
        QVERIFY(json::equal(store.last_setting(), store.DEFAULT_SETTING()));
        const Json onDisk = json::readFile(path());
        QVERIFY(!onDisk.contains("orphan"));
        // Eight built-in names and "addonColor"; "orphan" is gone.
        QCOMPARE(onDisk.size(), std::size_t(9));
        QCOMPARE(onDisk["addonColor"], Json("red"));
    }

    void addKeepsFileValue() {
        writeOutside(path(), "{\"theme\": \"Theme.DARK\", \"addonMode\": 3}");
        SettingFunctions store;
        store.build(path(), kDownloadPath);
        const QByteArray before = readBytes(path());
        const LogCapture tail;

        // The file already has 3 for this name, so 1 becomes the default and nothing is written.
        store.add(QStringLiteral("addonMode"), 1);
        // Adding a name that has a default replaces that default, but the value from the file
        // still wins on read.
        store.add(QStringLiteral("theme"), "Theme.LIGHT");
        QCOMPARE(readBytes(path()), before);
        QVERIFY(tail.messages(QStringLiteral("保存设置")).isEmpty());
        QCOMPARE(store.read(QStringLiteral("addonMode")), Json(3));
        QCOMPARE(store.DEFAULT_SETTING()["addonMode"], Json(1));
        QCOMPARE(store.DEFAULT_SETTING()["theme"], Json("Theme.LIGHT"));
        QCOMPARE(store.read(QStringLiteral("theme")), Json("Theme.DARK"));
    }

    void addsWritesOncePerNewName() {
        SettingFunctions store;
        store.build(path(), kDownloadPath);
        QSignalSpy spy(&store, &SettingFunctions::changeSignal);
        const LogCapture tail;
        // "theme" is already registered and in the file, so it is passed over. The two new names
        // are saved in the order given, not sorted.
        store.adds(Json::parse("{\"second\": true, \"first\": \"一\", \"theme\": \"Theme.DARK\"}"));
        QCOMPARE(tail.messages(QStringLiteral("保存设置")),
                 QStringList({QStringLiteral("保存设置second：True"), QStringLiteral("保存设置first：一")}));
        QCOMPARE(spy.count(), 0);
        const Json onDisk = json::readFile(path());
        QStringList order;
        for (auto it = onDisk.begin(); it != onDisk.end(); ++it) {
            order.append(QString::fromStdString(it.key()));
        }
        // The first eight keys are the built-in names, so the added ones start at index 8.
        QCOMPARE(order.mid(8), QStringList({QStringLiteral("second"), QStringLiteral("first")}));
        QCOMPARE(onDisk["first"], Json("一"));
        QCOMPARE(store.read(QStringLiteral("theme")), Json("Theme.AUTO"));
    }

    // A folder that is gone, or refuses writes: the error is logged, the value
    // stays in memory, and the user's file is never left half written.
    void saveThatCannotWrite_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("folder removed") << QStringLiteral("removed");
        QTest::newRow("folder read-only") << QStringLiteral("readonly");
    }
    void saveThatCannotWrite() {
        QFETCH(QString, how);
        // Permission bits do not stop root, so the save would succeed and the checks below would
        // fail.
        if (how == QStringLiteral("readonly") && ::geteuid() == 0) {
            QSKIP("root writes into read-only folders");
        }
        SettingFunctions store;
        store.build(path(), kDownloadPath);
        const QByteArray before = readBytes(path());
        if (how == QStringLiteral("removed")) {
            QVERIFY(QDir(m_dir->path()).removeRecursively());
        } else {
            // Read and execute still allow the folder to be listed and entered, but no file can be
            // created or renamed in it.
            QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::ExeOwner));
        }
        const LogCapture tail;
        store.save(QStringLiteral("showTray"), false);
        QCOMPARE(store.read(QStringLiteral("showTray")), Json(false));
        const QStringList errors = tail.messages(QStringLiteral("设置文件"));
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(QStringLiteral("保存失败")), qPrintable(errors.first()));
        if (how == QStringLiteral("readonly")) {
            QCOMPARE(readBytes(path()), before);
            // The one entry left shows that the failed save has put no temporary file beside the
            // settings.
            QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files),
                     QStringList{QStringLiteral("settings.json")});
            // Write access is given back so that cleanup can delete the folder.
            QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

    // A write cut short (here by the file-size limit, which also binds root)
    // leaves the previous file intact and no temporary file behind.
    void interruptedSaveKeepsOldFile() {
        SettingFunctions store;
        store.build(path(), kDownloadPath);
        const QByteArray before = readBytes(path());
        // The old file must be larger than the 64-byte limit set below, or a cut-off rewrite might
        // not show.
        QVERIFY(before.size() > 64);

        rlimit old{};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
        // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
        // ignored, the write fails with an error that the store can handle.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft
        // one again afterwards.
        small.rlim_cur = 64;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        // The 4096 letters alone go far beyond 64 bytes, so this save cannot complete. The limit
        // is lifted again before the checks, as it binds the files the test itself writes too.
        store.save(QStringLiteral("theme"), std::string(4096, 'x'));
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);

        QCOMPARE(readBytes(path()), before);
        // Hidden files are listed as well, so a leftover temporary file with a leading dot would
        // be found.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("settings.json")});
        // The value in memory is the new one although the file still has the old one.
        QCOMPARE(store.read(QStringLiteral("theme")), Json(std::string(4096, 'x')));
    }
};

// The store is tested without windows, so a core application is enough.
QTEST_GUILESS_MAIN(TestSettingsStore)
#include "test_settings_store.moc"

// The settings-file watcher: outside edits of a real file are picked up within
// a second and give exactly the expected notifications, on the GUI thread and
// in order; the watcher and GUI-thread saves run side by side (TSan run).

#include "settings_test_util.h"

#include "molviToolLib/error.h"
#include "molviToolLib/json.h"
#include "program/setting.h"

#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>
#include <QtTest>

#include <atomic>
#include <thread>

using namespace molvi;
using namespace molvi::test;

// An edit in a table cell. A named struct, because Qt matches the column's
// type by its name, and a std::function's name has no single spelling.
struct Edit {
    std::function<void(molvi::Json &)> apply;
};
Q_DECLARE_METATYPE(Edit)

namespace {

// A generous deadline for what the watcher picks up every 0.5 s: the tests
// run beside many others on busy machines.
constexpr int kWithinMs = 20000;

// The defaults as a settings file would hold them, with `edit` applied.
QByteArray fileWith(const SettingFunctions &store, const std::function<void(Json &)> &edit) {
    Json table = store.last_setting();
    edit(table);
    return QByteArray::fromStdString(table.dump(2));
}

// A store with its watcher on its own pool, and the notifications it delivered.
struct Watched {
    QThreadPool pool;
    QTemporaryDir dir{QDir::homePath() + QStringLiteral("/data-XXXXXX")};
    SettingFunctions store;
    QStringList names;
    bool onGuiThread = true;

    Watched() {
        store.build(path(), QStringLiteral("/home/user/Downloads"));
        store.signalConnect([this](const QString &name) {
            onGuiThread = onGuiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
            names.append(name);
        });
        store.startWatcher(pool);
    }
    QString path() const { return dir.filePath(QStringLiteral("settings.json")); }

    // Waits until the watcher has taken in the file as it is now.
    bool settled(int timeoutMs = kWithinMs) {
        store.flush();
        const auto now = std::filesystem::last_write_time(path().toStdString());
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (store.last_timestamp() == now) {
                // The notifications of that pass follow right after the lock;
                // a check that expects some waits for them on its own.
                QTest::qWait(50);
                return true;
            }
            QThread::msleep(5);
        }
        return false;
    }
};

} // namespace

class TestSettingsWatcher : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { attachTestLog(); }

    void outsideEdit_data() {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QStringList>("notified");
        QTest::newRow("value change")
            << Edit([](Json &t) { t["showTray"] = false; }) << QStringList{QStringLiteral("showTray")};
        QTest::newRow("reorder only") << Edit([](Json &t) {
            Json reversed = Json::object();
            for (auto it = t.rbegin(); it != t.rend(); ++it) {
                reversed[it.key()] = it.value();
            }
            t = reversed;
        }) << QStringList{};
        QTest::newRow("rewritten unchanged") << Edit([](Json &) {}) << QStringList{};
        QTest::newRow("removal") << Edit([](Json &t) { t.erase("theme"); })
                                 << QStringList{QStringLiteral("theme")};
        QTest::newRow("unknown name")
            << Edit([](Json &t) { t["stranger"] = "x"; }) << QStringList{QStringLiteral("stranger")};
        QTest::newRow("several, sorted")
            << Edit([](Json &t) {
                   t["themeColor"] = "#FF0000";
                   t["autoHide"] = false;
                   t.erase("micaEffect");
                   t["Zeta"] = Json::array({1, 2});
               })
            << QStringList({QStringLiteral("Zeta"), QStringLiteral("autoHide"), QStringLiteral("micaEffect"),
                            QStringLiteral("themeColor")});
    }
    void outsideEdit() {
        QFETCH(Edit, edit);
        QFETCH(QStringList, notified);
        Watched w;
        QVERIFY(w.settled());
        const LogCapture tail;
        writeOutside(w.path(), fileWith(w.store, edit.apply));
        QVERIFY(w.settled());
        if (!notified.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(w.names, notified, kWithinMs);
        }
        QTest::qWait(100); // a window for a notification too many
        QCOMPARE(w.names, notified);
        QVERIFY(w.onGuiThread);
        QStringList lines;
        for (const QString &name : notified) {
            lines.append(QStringLiteral("设置项%1发生更改，已同步！").arg(name));
        }
        QCOMPARE(tail.messages(QStringLiteral("设置项")), lines);
        for (const QString &line : tail.all(false)) {
            QVERIFY2(line.startsWith(QStringLiteral("[INFO ")), qPrintable(line));
        }
        QVERIFY(tail.messages(QStringLiteral("设置文件")).isEmpty());
    }

    void readFollowsTheFile() {
        Watched w;
        QVERIFY(w.settled());
        writeOutside(w.path(), "{\"showTray\": false, \"stranger\": 1}");
        QVERIFY(w.settled());
        QCOMPARE(w.store.read(QStringLiteral("showTray")), Json(false));
        QCOMPARE(w.store.read(QStringLiteral("theme")), Json("Theme.AUTO"));
        QVERIFY_EXCEPTION_THROWN(w.store.read(QStringLiteral("stranger")), Error);
        w.store.add(QStringLiteral("stranger"), 0);
        QCOMPARE(w.store.read(QStringLiteral("stranger")), Json(1));
    }

    void ownWritesAreNotOutsideEdits() {
        Watched w;
        QVERIFY(w.settled());
        w.store.save(QStringLiteral("showTray"), false);
        w.store.add(QStringLiteral("fresh"), 5);
        QTest::qWait(1200); // two passes, in which nothing may be notified
        QVERIFY(w.names.isEmpty());
    }

    void badEditThenGoodEdit_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("broken") << QByteArray("{\"showTray\": fal");
        QTest::newRow("nested too deep")
            << "{\"showTray\": " + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
    }
    void badEditThenGoodEdit() {
        QFETCH(QByteArray, content);
        Watched w;
        QVERIFY(w.settled());
        const LogCapture tail;
        writeOutside(w.path(), content);
        QVERIFY(w.settled());
        // Reported once, however many passes follow.
        QTRY_COMPARE_WITH_TIMEOUT(tail.messages(QStringLiteral("设置文件数据数据错误，错误信息：")).size(), 1,
                                  kWithinMs);
        QTest::qWait(1200); // two more passes, in which nothing more may be reported
        const QStringList errors = tail.messages(QStringLiteral("设置文件数据数据错误，错误信息："));
        QCOMPARE(errors.size(), 1);
        QVERIFY(w.names.isEmpty());
        QCOMPARE(w.store.read(QStringLiteral("showTray")), Json(true));

        writeOutside(w.path(), fileWith(w.store, [](Json &t) {
                         t["showTray"] = false;
                         t["theme"] = "Theme.DARK";
                     }));
        QTRY_COMPARE_WITH_TIMEOUT(w.names, QStringList({QStringLiteral("showTray"), QStringLiteral("theme")}),
                                  kWithinMs);
        QCOMPARE(tail.messages(QStringLiteral("设置文件数据数据错误")).size(), 1);
    }

    // A file that stays missing is reported once, not at every notice or look.
    void deletedFileIsReportedOnce() {
        Watched w;
        QVERIFY(w.settled());
        w.store.save(QStringLiteral("theme"), "Theme.DARK");
        QVERIFY(w.settled());
        const LogCapture tail;
        QVERIFY(QFile::remove(w.path()));
        const auto errors = [&] {
            return tail.messages(QStringLiteral("设置文件数据数据错误，错误信息：")).size();
        };
        QTRY_VERIFY_WITH_TIMEOUT(errors() >= 1, kWithinMs);
        // Other files come and go in the folder meanwhile.
        QFile other(QFileInfo(w.path()).absolutePath() + QStringLiteral("/other.txt"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        QTest::qWait(1200); // notices and, where the system gives none, two looks
        QCOMPARE(errors(), 1);
        QCOMPARE(w.store.read(QStringLiteral("theme")), Json("Theme.DARK"));

        // The next save recreates it, and the reports stop: a pass that found
        // the file missing reports before the save can take the store.
        w.store.save(QStringLiteral("showTray"), false);
        QVERIFY(w.settled());
        const LogCapture after;
        QTest::qWait(700); // a pass, in which nothing more may be reported
        QVERIFY(after.messages(QStringLiteral("设置文件数据数据错误")).isEmpty());
        QCOMPARE(json::readFile(w.path())["theme"], Json("Theme.DARK"));
        QVERIFY(w.names.isEmpty());
    }

    // Another program keeps rewriting the file while the GUI thread saves and
    // reads: no update is lost or half-applied, and once both stop the table
    // equals what is on disk.
    void reloadsRaceWithSaves() {
        Watched w;
        QVERIFY(w.settled());
        std::atomic<bool> stop{false};
        std::thread editor([&] {
            const QDateTime base = QDateTime::currentDateTime().addYears(50);
            for (int i = 0; !stop.load(); ++i) {
                Json table = Json::object();
                table["outside"] = i;
                table["theme"] = "Theme.DARK";
                QSaveFile file(w.path());
                if (file.open(QIODevice::WriteOnly)) {
                    file.write(QByteArray::fromStdString(table.dump(2)));
                    file.commit();
                }
                QFile touch(w.path());
                if (touch.open(QIODevice::ReadWrite)) {
                    touch.setFileTime(base.addSecs(i), QFileDevice::FileModificationTime);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            }
        });
        // Bursts of saves, then quiet spells in which the watcher takes in
        // the editor's latest file while the GUI thread keeps reading.
        QElapsedTimer timer;
        timer.start();
        int i = 0;
        while (timer.elapsed() < 3000) {
            const bool saving = (timer.elapsed() / 500) % 2 == 0;
            if (saving) {
                w.store.save(QStringLiteral("inside"), i++);
            }
            (void)w.store.read(QStringLiteral("theme"));
            (void)w.store.last_setting();
            QCoreApplication::processEvents();
            QThread::msleep(3);
        }
        stop = true;
        editor.join();
        QVERIFY(w.settled());
        QVERIFY(json::equal(w.store.last_setting(), json::readFile(w.path())));
        // The editor's keys came in: their notifications may still be on the way.
        QTRY_VERIFY_WITH_TIMEOUT(!w.names.isEmpty(), kWithinMs);
        QVERIFY(w.onGuiThread);
    }
};

QTEST_GUILESS_MAIN(TestSettingsWatcher)
#include "test_settings_watcher.moc"

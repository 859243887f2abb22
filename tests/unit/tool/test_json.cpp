// The JSON reader, writer and comparison: nesting bounds, member order and
// repeated names, and large objects.
#include "molviToolLib/error.h"
#include "molviToolLib/json.h"

#include <QThread>
#include <QtTest>

#include <functional>

using namespace molvi;

namespace {

// Builds JSON texts as bytes and checks how the json functions parse, compare and write them. Qt
// Test runs the private slots as tests, and a slot ending in _data fills the table whose rows its
// namesake reads through QFETCH. The helpers above the class generate nested and wide texts, so
// the expected depth, size and order follow from their arguments. Rejected texts must raise Error.
QByteArray nested(const QByteArray &open, const QByteArray &close, std::size_t depth,
                  const QByteArray &inner = QByteArray()) {
    return open.repeated(static_cast<int>(depth)) + inner + close.repeated(static_cast<int>(depth));
}

// Runs `work` on a thread with the small stack Windows gives a thread by default.
void onSmallStack(const std::function<void()> &work) {
    QThread *thread = QThread::create(work);
#ifdef __SANITIZE_THREAD__
    // ThreadSanitizer makes every frame several times larger.
    thread->setStackSize(8 * 1024 * 1024);
#else
    // The size has to be set before start(), because a running thread keeps the stack it was
    // given.
    thread->setStackSize(1024 * 1024);
#endif
    thread->start();
    // QVERIFY returns from this helper on a timeout, so the delete is reached only after the
    // thread has finished; destroying a running QThread is fatal.
    QVERIFY(thread->wait(120000));
    delete thread;
}

// `count` members "k0".."k<count-1>" in the house format, in that order.
QByteArray wideObject(int count, const char *lineEnd = "\n") {
    QByteArray text = "{";
    for (int i = 0; i < count; ++i) {
        // The comma is written before the line end of the next member, so none trails after the
        // last one.
        text += (i ? "," : "") + QByteArray(lineEnd) + "  \"k" + QByteArray::number(i) +
                "\": " + QByteArray::number(i);
    }
    return text + lineEnd + "}";
}

} // namespace

class JsonTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nesting_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("tooDeep");
        const std::size_t limit = json::kMaxDepth;
        QTest::newRow("lists at the limit") << nested("[", "]", limit) << true << false;
        QTest::newRow("objects at the limit") << nested("{\"a\":", "}", limit - 1, "{}") << true << false;
        QTest::newRow("lists one deeper") << nested("[", "]", limit + 1) << false << true;
        QTest::newRow("objects one deeper") << nested("{\"a\":", "}", limit, "{}") << false << true;
        // Each pair adds two levels and the inner [] one more: a limit of 100 would give 101 / 2 =
        // 50 pairs and a depth of 101.
        QTest::newRow("mixed one deeper") << nested("[{\"a\":", "}]", (limit + 1) / 2, "[]") << false << true;
        QTest::newRow("a setting nested 100000 deep")
            << "{\"autoHide\": " + nested("[", "]", 100000) + "}" << false << true;
        QTest::newRow("deep and unclosed") << QByteArray(100000, '[') << false << true;
        QTest::newRow("brackets inside a text do not count")
            << "[\"" + QByteArray(100000, '[') + "\"]" << true << false;
        // The ten closing brackets become ]} five times, so the second closer no longer matches.
        // The text fails on syntax at a small depth, and the message must not speak of nesting.
        QTest::newRow("broken before the limit")
            << nested("[", "]", 10).replace("]]", "]}") << false << false;
    }
    void nesting() {
        QFETCH(QByteArray, text);
        QFETCH(bool, accepted);
        QFETCH(bool, tooDeep);
        try {
            const Json value = json::parse(text);
            QVERIFY(accepted);
            QVERIFY(value.is_array() || value.is_object());
        } catch (const Error &e) {
            QVERIFY2(!accepted, e.what());
            // The depth error is recognised by this word in its message, so rewording that message
            // in the parser affects this check.
            QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("嵌套")) == tooDeep, e.what());
        }
    }

    // Everything done with a parsed document recurses at most kMaxDepth deep,
    // which fits a small thread stack.
    void walksAtTheLimit() {
        // The outer object is one level and each wrapper two: a limit of 100 would give 1 + 2 * 49
        // = 99 levels, just inside the bound. The innermost 1 is a number and adds none.
        const QByteArray text = "{\"v\": " + nested("[{\"a\": ", "}]", json::kMaxDepth / 2 - 1, "1") + "}";
        // The outcome leaves the worker thread through this flag, which is read after onSmallStack
        // has waited for it.
        bool done = false;
        onSmallStack([&] {
            const Json value = json::parse(text);
            const Json copy = value;
            Json other = value;
            other["w"] = 1;
            const std::string dumped = json::dump(copy, json::kCrLf);
            done = json::equal(value, copy) && !json::equal(value, other) &&
                   json::equal(json::parse(QByteArray::fromStdString(dumped)), value) &&
                   json::changedNames(value, other) == QStringList{QStringLiteral("w")} &&
                   json::valueText(value).startsWith(QStringLiteral("{'v': [{'a': ["));
        });
        QVERIFY(done);
    }

    void repeatedNames_data() {
        QTest::addColumn<int>("members");
        QTest::newRow("small object") << 3;
        QTest::newRow("indexed object") << 200;
    }
    // A repeated name keeps its first place and takes the last value, however
    // large the object.
    void repeatedNames() {
        QFETCH(int, members);
        QByteArray text = wideObject(members);
        // Cuts the closing line end and brace, two bytes with the default "\n", so that more
        // members can follow.
        text.chop(2);
        // k1 is repeated before k0, so a reader that moved repeated names to the end would fail
        // the order checks below.
        text += ",\n  \"k1\": \"last\",\n  \"k0\": \"again\"\n}";
        const Json value = json::parse(text);
        QCOMPARE(value.size(), std::size_t(members));
        QCOMPARE(value.begin().key(), std::string("k0"));
        QCOMPARE(value["k0"], Json("again"));
        QCOMPARE((++value.begin()).key(), std::string("k1"));
        QCOMPARE(value["k1"], Json("last"));
        QCOMPARE(value["k2"], Json(2));
    }

    // Large objects keep their member order, so the writer gives back the very bytes.
    void largeObjectRoundTrip() {
        for (const char *lineEnd : {"\n", "\r\n"}) {
            const QByteArray text = wideObject(50000, lineEnd);
            const Json value = json::parse(text);
            QCOMPARE(value.size(), std::size_t(50000));
            QCOMPARE(QByteArray::fromStdString(json::dump(value, lineEnd)), text);
        }
    }

    void compareLargeObjects() {
        const Json a = json::parse(wideObject(3000));
        // Gets the same names and values as a, inserted from k2999 down to k0, to show that
        // equality ignores member order.
        Json reversed = Json::object();
        for (int i = 2999; i >= 0; --i)
            reversed["k" + std::to_string(i)] = i;
        QVERIFY(json::equal(a, reversed));
        QVERIFY(json::changedNames(a, reversed).isEmpty());

        Json changed = reversed;
        changed["k1500"] = 1500.0; // same number
        changed["k7"] = "7";
        changed.erase("k9");
        changed["new"] = true;
        QVERIFY(!json::equal(a, changed));
        // k1500 is absent because 1500 and 1500.0 compare equal. A changed value, a removed name
        // and an added one are all reported, in the same order whichever object comes first.
        QCOMPARE(json::changedNames(a, changed),
                 (QStringList{QStringLiteral("k7"), QStringLiteral("k9"), QStringLiteral("new")}));
        QCOMPARE(json::changedNames(changed, a),
                 (QStringList{QStringLiteral("k7"), QStringLiteral("k9"), QStringLiteral("new")}));
    }

    void badText_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{}");
        QTest::newRow("trailing text") << QByteArray("{} x");
        QTest::newRow("unclosed") << QByteArray("{\"a\": [1, 2}");
        QTest::newRow("not utf-8") << QByteArray("[\"\xFF\"]");
    }
    void badText() {
        QFETCH(QByteArray, text);
        QVERIFY_EXCEPTION_THROWN(json::parse(text), Error);
    }
};

// Runs under QCoreApplication, so no display is needed. The moc include below is required because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(JsonTest)
#include "test_json.moc"

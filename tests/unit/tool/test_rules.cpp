// Pure rules: paths in both styles, sizes, versions, counts and text clean-up.
#include "molviToolLib/molviToolLib.h"

#include <QtTest>

using namespace molvi;

// Test data columns are stored as QVariant values, which requires the enum to be known to Qt's
// meta-type system.
Q_DECLARE_METATYPE(molvi::PathStyle)

namespace {
constexpr PathStyle W = PathStyle::Windows;
constexpr PathStyle P = PathStyle::Posix;
} // namespace

class RulesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void format_data() {
        QTest::addColumn<PathStyle>("style");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // Dots are resolved on the text alone. "C:\dl\.\a\..\b\" loses the dot, then "a" together
        // with "..", then the trailing separator, leaving "C:\dl\b". A ".." above a root is
        // dropped, so "C:\..\x" is "C:\x", while above a relative start it stays: "a\..\..\b" is
        // "..\b". Nothing left over gives ".".
        const struct {
            PathStyle style;
            const char *input, *expected;
        } rows[] = {
            {W, "C:/dl//pkg.zip", "C:\\dl\\pkg.zip"},
            {W, "C:\\dl\\.\\a\\..\\b\\", "C:\\dl\\b"},
            {W, "C:\\", "C:\\"},
            {W, "C:\\..\\x", "C:\\x"},
            {W, "C:", "C:"},
            {W, "\\\\server\\share\\\\dir\\", "\\\\server\\share\\dir"},
            {W, "//server/share/x/../y", "\\\\server\\share\\y"},
            {W, "..\\..\\a", "..\\..\\a"},
            {W, "a\\..\\..\\b", "..\\b"},
            {W, "Dir\\Sub", "Dir\\Sub"},
            {W, "", "."},
            {W, ".\\.", "."},
            {P, "/usr//lib/./x/", "/usr/lib/x"},
            // A drive counts only at the start; the result formats to itself.
            {W, ".\\C:\\Windows", ".\\C:\\Windows"},
            {W, "./c:./a", ".\\c:.\\a"},
            {W, "a\\..\\C:", ".\\C:"},
            {W, "\\..\\C:\\x", "\\C:\\x"},
            {W, "C:a\\..\\D:x", "C:D:x"},
            // A network path without a share.
            {W, "\\\\s\\\\", "\\\\s\\"},
            {W, "\\\\s\\", "\\\\s\\"},
            {W, "\\\\s", "\\\\s"},
            {W, "\\\\s\\\\x", "\\\\s\\x"},
            {P, "/..", "/"},
            {P, "//a", "/a"},
            {P, "a\\b/../c", "a/c"},
            {P, "../x", "../x"},
            {P, "", "."},
        };
        // The style is part of the row name because the empty input occurs under both styles and
        // would otherwise give two rows the same name.
        for (const auto &row : rows)
            QTest::addRow("%s %s", row.style == W ? "win" : "posix", row.input)
                << row.style << QString::fromUtf8(row.input) << QString::fromUtf8(row.expected);
    }
    void format() {
        QFETCH(PathStyle, style);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(path::format(input, style), expected);
        // Formatting must be stable: a second pass may change nothing. This is why "a\..\C:"
        // becomes ".\C:" rather than "C:", since the bare form would be read as a drive the next
        // time and the path would change its meaning.
        QCOMPARE(path::format(expected, style), expected);
    }

    void join_data() {
        QTest::addColumn<PathStyle>("style");
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<QString>("expected");
        // Joining no parts at all gives the current folder, the same "." that format returns when
        // nothing is left.
        QTest::addRow("win none") << W << QStringList{} << ".";
        // An empty part adds nothing, not even a trailing separator.
        QTest::addRow("win empty part") << W << QStringList{"C:\\dl", ""} << "C:\\dl";
        QTest::addRow("win plain") << W << QStringList{"C:\\dl", "sub", "a.zip"} << "C:\\dl\\sub\\a.zip";
        QTest::addRow("win absolute restarts") << W << QStringList{"C:\\dl", "D:\\x"} << "D:\\x";
        // "D:x" has a drive but no root. As its drive differs from C:, it still discards
        // everything gathered so far.
        QTest::addRow("win other drive restarts") << W << QStringList{"C:\\dl", "D:x"} << "D:x";
        // A part with a root but no drive replaces the folders and keeps the drive, so "C:\dl"
        // with "\x" gives "C:\x".
        QTest::addRow("win rooted keeps drive") << W << QStringList{"C:\\dl", "\\x"} << "C:\\x";
        QTest::addRow("win network") << W << QStringList{"\\\\srv\\share", "x"} << "\\\\srv\\share\\x";
        // The joined text is normalised as well: "C:\dl\..\addon" collapses to "C:\addon".
        QTest::addRow("win dotdot") << W << QStringList{"C:\\dl", "..\\addon"} << "C:\\addon";
        // Here "C:" is not at the start of its part, so it counts as a plain name. Once ".." has
        // cancelled "rel" it would come first in the result, and the leading ".\" stops it from
        // turning into a drive.
        QTest::addRow("win later drive is a name") << W << QStringList{"rel", "..\\C:\\x"} << ".\\C:\\x";
        QTest::addRow("posix none") << P << QStringList{} << ".";
        QTest::addRow("posix empty part") << P << QStringList{"/home/u", ""} << "/home/u";
        QTest::addRow("posix plain") << P << QStringList{"/home/u/", "molvi", "x.json"}
                                     << "/home/u/molvi/x.json";
        // The restart drops "/a" only; the parts after the absolute one are still appended, giving
        // "/b/c".
        QTest::addRow("posix absolute restarts") << P << QStringList{"/a", "/b", "c"} << "/b/c";
        // A backslash is read as a separator under the Posix style too, and comes out as a forward
        // slash.
        QTest::addRow("posix backslash read") << P << QStringList{"a\\b", "c"} << "a/b/c";
    }
    void join() {
        QFETCH(PathStyle, style);
        QFETCH(QStringList, parts);
        QFETCH(QString, expected);
        QCOMPARE(path::join(parts, style), expected);
        // A joined path must already be in the form that format produces, so callers need no
        // second clean-up.
        QCOMPARE(path::format(expected, style), expected);
    }

    // The mode selects the piece: 0 is the last name, 1 that name without its last extension, 2
    // the extension with its dot, and 3 the folder. For "C:\dl\pkg.tar.gz" these are "pkg.tar.gz",
    // "pkg.tar", ".gz" and "C:\dl", so only the last dot counts.
    void split_data() {
        QTest::addColumn<PathStyle>("style");
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("expected");
        // Edge cases among the rows: a leading dot starts a name and not an extension, so
        // ".profile" has none, while "a." has the extension ".". After a trailing separator the
        // name is empty and the folder is the path without that separator. A drive root, a share
        // root and "/" keep theirs, because without it they would mean something else.
        const struct {
            PathStyle style;
            const char *input;
            int mode;
            const char *expected;
        } rows[] = {
            {W, "C:\\dl\\pkg.tar.gz", 0, "pkg.tar.gz"},
            {W, "C:\\dl\\pkg.tar.gz", 1, "pkg.tar"},
            {W, "C:\\dl\\pkg.tar.gz", 2, ".gz"},
            {W, "C:\\dl\\pkg.tar.gz", 3, "C:\\dl"},
            {W, "C:\\pkg", 3, "C:\\"},
            {W, "C:\\dl\\\\pkg", 3, "C:\\dl"},
            {W, "C:/dl/pkg", 0, "pkg"},
            {W, "pkg", 3, ""},
            {W, "C:\\dl\\", 0, ""},
            {W, "C:\\dl\\", 2, ""},
            {W, "C:\\dl\\", 3, "C:\\dl"},
            {W, "\\\\srv\\share\\x", 3, "\\\\srv\\share\\"},
            {W, "C:\\.profile", 1, ".profile"},
            {W, "C:\\.profile", 2, ""},
            {W, "C:\\a.", 2, "."},
            {P, "/home/u/.bashrc", 2, ""},
            {P, "/home/u/a.b.c", 1, "a.b"},
            {P, "/home/u/a.b.c", 3, "/home/u"},
            {P, "/a", 3, "/"},
            {P, "a\\b.txt", 0, "b.txt"},
            {P, "noext", 2, ""},
            {P, "..", 2, ""},
        };
        // The same input is listed once per mode, so the mode has to be in the row name to tell a
        // failure apart.
        for (const auto &row : rows)
            QTest::addRow("%s %s mode %d", row.style == W ? "win" : "posix", row.input, row.mode)
                << row.style << QString::fromUtf8(row.input) << row.mode << QString::fromUtf8(row.expected);
    }
    void split() {
        QFETCH(PathStyle, style);
        QFETCH(QString, input);
        QFETCH(int, mode);
        QFETCH(QString, expected);
        const auto result = path::split(input, mode, style);
        // split returns an optional; this check stops the test before the dereference below when
        // there is no value.
        QVERIFY(result.has_value());
        QCOMPARE(*result, expected);
    }

    // A mode may also arrive as text, and "2" then works like 2. The two kinds of bad input fail
    // differently: a number outside 0 to 3 gives an empty optional, while text that is not a
    // number throws Error.
    void splitModes() {
        QCOMPARE(f.splitPath("/dl/pkg.tar.gz", QStringLiteral("2")), f.splitPath("/dl/pkg.tar.gz", 2));
        QVERIFY(!f.splitPath("/dl/pkg.tar.gz", 4).has_value());
        QVERIFY(!f.splitPath("/dl/pkg.tar.gz", -1).has_value());
        QVERIFY_EXCEPTION_THROWN(f.splitPath("/dl/pkg", QStringLiteral("two")), Error);
    }

    // Parts can be passed as separate arguments of mixed string types or as one list. No style is
    // given, and the expected results use forward slashes.
    void nativeJoin() {
        QCOMPARE(f.joinPath(), QStringLiteral("."));
        QCOMPARE(f.joinPath("/a", QStringLiteral("b"), "c.txt"), QStringLiteral("/a/b/c.txt"));
        QCOMPARE(f.joinPath(QStringList{"/a", "b"}), QStringLiteral("/a/b"));
    }

    // Parts that could lead out of the target folder are dropped: the root, the drive and each
    // "..". They are dropped and not resolved, so "a/../../b/./c" keeps "a" and gives a, b, c,
    // where ordinary path rules would cancel it.
    void safeEntryNames_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QStringList>("parts");
        QTest::addRow("dotdot") << "../x.txt" << QStringList{"x.txt"};
        QTest::addRow("absolute") << "/etc/passwd" << QStringList{"etc", "passwd"};
        QTest::addRow("drive") << "C:\\Windows\\x.dll" << QStringList{"Windows", "x.dll"};
        QTest::addRow("inner dotdot") << "a/../../b/./c" << QStringList{"a", "b", "c"};
        // With nothing usable in the name the list is empty, so a caller has to be ready for an
        // entry without any parts.
        QTest::addRow("only dots") << "../.." << QStringList{};
        QTest::addRow("folder") << "dir/" << QStringList{"dir"};
    }
    void safeEntryNames() {
        QFETCH(QString, entry);
        QFETCH(QStringList, parts);
        QCOMPARE(path::safeRelativeParts(entry), parts);
    }

    // An entry name is appended as it stands: a drive inside it never leaves the folder.
    void appendEntryName_data() {
        QTest::addColumn<PathStyle>("style");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // join would restart at "D:" and lose the folder, as its "other drive restarts" row shows.
        // Here the name stays below "C:\goal\x" unchanged.
        QTest::addRow("win drive in name") << W << "C:\\goal\\x"
                                           << "D:evil.dll"
                                           << "C:\\goal\\x\\D:evil.dll";
        QTest::addRow("win same drive in name") << W << "C:\\goal"
                                                << "C:evil.dll"
                                                << "C:\\goal\\C:evil.dll";
        // The root already ends in a separator, and no second one is added.
        QTest::addRow("win drive root") << W << "C:\\"
                                        << "a.txt"
                                        << "C:\\a.txt";
        QTest::addRow("posix") << P << "/home/u/goal"
                               << "a:b.txt"
                               << "/home/u/goal/a:b.txt";
        QTest::addRow("posix root") << P << "/"
                                    << "a.txt"
                                    << "/a.txt";
    }
    void appendEntryName() {
        QFETCH(PathStyle, style);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(path::appendName(folder, name, style), expected);
    }

    // The unit is picked from the exact value and rounding comes afterwards. 1048575 is below 1024
    // * 1024, so it stays in KB; 1048575 / 1024 is 1023.999, which two decimals show as
    // "1024.00KB".
    void sizeUnit_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::addRow("zero") << 0.0 << "0.00B";
        QTest::addRow("1023") << 1023.0 << "1023.00B";
        QTest::addRow("1024") << 1024.0 << "1.00KB";
        QTest::addRow("1.5 KB") << 1536.0 << "1.50KB";
        QTest::addRow("just below MB") << 1048575.0 << "1024.00KB";
        QTest::addRow("1 GB") << 1073741824.0 << "1.00GB";
        // A negative value is never scaled, whatever its magnitude; it stays in bytes.
        QTest::addRow("negative") << -5000.0 << "-5000.00B";
        // BB is the last unit. Larger values stay in it and the number simply grows past 1023.
        QTest::addRow("beyond BB") << std::pow(1024.0, 10) << "1024.00BB";
    }
    void sizeUnit() {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(f.fileSizeAddUnit(value), expected);
    }

    // The steps are 1e4, 1e8 and 1e12, with one, two and three decimals in turn. As with sizes,
    // the unit is chosen before rounding: 99999999 is below 1e8, and 9999.9999 with one decimal
    // reads "10000.0万". Past the last unit the number just grows, and negative values are printed
    // without a unit.
    void numberUnit_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::addRow("zero") << 0.0 << "0";
        QTest::addRow("9999") << 9999.0 << "9999";
        QTest::addRow("1e4") << 1e4 << "1.0万";
        QTest::addRow("1e8 - 1") << 1e8 - 1 << "10000.0万";
        QTest::addRow("1e8") << 1e8 << "1.00亿";
        QTest::addRow("1e12") << 1e12 << "1.000兆";
        QTest::addRow("1e17") << 1e17 << "100000.000兆";
        QTest::addRow("negative") << -123456.0 << "-123456";
    }
    void numberUnit() {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(f.numberAddUnit(value), expected);
    }

    // The result is one of the two inputs exactly as it was written. Components are compared as
    // numbers from left to right; if all the shared ones are equal, the version with more
    // components wins, and a full tie returns the first argument.
    void compareVersions_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("greater");
        QTest::addRow("longer wins") << "1.0"
                                     << "1.0.0"
                                     << "1.0.0";
        // 01 and 1 are the same number, so this is a tie and the first spelling comes back.
        QTest::addRow("equal keeps first") << "1.01"
                                           << "1.1"
                                           << "1.01";
        // Compared as text, "2" would come after "10".
        QTest::addRow("numeric") << "2"
                                 << "10"
                                 << "10";
        QTest::addRow("first greater") << "5.1.0"
                                       << "5.0.9"
                                       << "5.1.0";
        QTest::addRow("same") << "1.2"
                              << "1.2"
                              << "1.2";
        // Components longer than any machine integer.
        QTest::addRow("past 64 bits") << "1.99999999999999999999"
                                      << "1.2"
                                      << "1.99999999999999999999";
        // These are 2^64 - 1 and 2^64. The second does not fit an unsigned 64-bit integer, and a
        // double cannot tell the two apart, so the digits themselves must be compared.
        QTest::addRow("past 64 bits, second") << "1.18446744073709551615"
                                              << "1.18446744073709551616"
                                              << "1.18446744073709551616";
        // Leading zeros must be ignored before lengths are compared; otherwise the long spelling
        // of 3 would beat "3" on length alone. The values tie, so the first argument is returned.
        QTest::addRow("leading zeros of a long one") << "000000000000000000000000000003.1"
                                                     << "3.1"
                                                     << "000000000000000000000000000003.1";
        // A component made up of zeros only is still the number 0, however many there are.
        QTest::addRow("zero against zeros") << "0"
                                            << "000"
                                            << "0";
        // With equal lengths, the first differing digit from the left decides, here the last one.
        QTest::addRow("same length, digits decide") << "123456789012345678901234567890"
                                                    << "123456789012345678901234567891"
                                                    << "123456789012345678901234567891";
    }
    void compareVersions() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(QString, greater);
        QCOMPARE(f.compareVersionCode(a, b), greater);
    }

    void badVersions() {
        // The list covers letters, an empty component, an empty string, a sign, a space and a
        // trailing plus. The other operand is always the valid "1.0", so the exception can only
        // come from the bad one. Sorting has to reject the same inputs as comparing.
        for (const char *bad : {"1.a", "1..2", "", "1.-2", " 1.2", "1.2+"}) {
            QVERIFY_EXCEPTION_THROWN(f.compareVersionCode(QString::fromLatin1(bad), "1.0"), Error);
            QVERIFY_EXCEPTION_THROWN(f.sortVersionCode({"1.0", QString::fromLatin1(bad)}), Error);
        }
    }

    void sortVersions() {
        // By default the order is ascending and duplicates are dropped. The second argument turns
        // the order round, and the third keeps duplicates.
        QCOMPARE(f.sortVersionCode({"1.10", "1.9", "1.9"}), (QStringList{"1.9", "1.10"}));
        QCOMPARE(f.sortVersionCode({"1.10", "1.9", "1.9"}, true), (QStringList{"1.10", "1.9"}));
        // "1.0" and "1.0.0" are not duplicates: the longer one ranks higher, so both stay.
        QCOMPARE(f.sortVersionCode({"1.0.0", "1.0", "0.9"}), (QStringList{"0.9", "1.0", "1.0.0"}));
        // Equal keys keep their order in both directions.
        QCOMPARE(f.sortVersionCode({"1.00", "2", "1.0"}, false, true), (QStringList{"1.00", "1.0", "2"}));
        // A descending sort is not the ascending result reversed. Reversing would put "1.0" ahead
        // of "1.00", whereas equal versions have to stay in input order.
        QCOMPARE(f.sortVersionCode({"1.00", "2", "1.0"}, true, true), (QStringList{"2", "1.00", "1.0"}));
        QCOMPARE(f.sortVersionCode({"3", "3", "1"}, false, true), (QStringList{"1", "3", "3"}));
        // The second components are 20 nines, 2, 2^64 with a leading zero, and 10. By value that
        // is 2, 10, 2^64 and then the nines, about 1.8e19 against 1e20.
        QCOMPARE(f.sortVersionCode({"1.99999999999999999999", "1.2", "1.018446744073709551616", "1.10"}),
                 (QStringList{"1.2", "1.10", "1.018446744073709551616", "1.99999999999999999999"}));
    }

    void clearText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("expected");
        // "escape" removes the tab, carriage return, line feed and vertical tab, and "space"
        // removes the ordinary space. The full-width space before "f" belongs to neither and
        // stays.
        QTest::addRow("default") << QStringLiteral("a b\tc\r\nd\ve　f") << "escape+space"
                                 << QStringLiteral("abcde　f");
        // The slashes and * ? " < > | go, while the colon and the space remain. The colon is
        // therefore not among the characters that "illegalPath" removes.
        QTest::addRow("slash+illegal keeps colon")
            << QStringLiteral("C:\\a/b*?\"<>|c d") << "slash+illegalPath" << QStringLiteral("C:abc d");
        QTest::addRow("unknown ignored") << QStringLiteral("a b") << "bogus" << QStringLiteral("a b");
        QTest::addRow("empty mode") << QStringLiteral("a\tb") << "" << QStringLiteral("a\tb");
        // Mode names are case-sensitive, so "Space" counts as unknown and is ignored.
        QTest::addRow("exact names only") << QStringLiteral("a b") << "Space" << QStringLiteral("a b");
    }
    void clearText() {
        QFETCH(QString, text);
        QFETCH(QString, mode);
        QFETCH(QString, expected);
        QCOMPARE(f.clearCharacters(text, mode), expected);
        // The modes can also be given as a list, which must behave exactly like the text joined
        // with plus signs.
        QCOMPARE(f.clearCharacters(text, mode.split('+')), expected);
    }

    // With no mode given, both whitespace and escape characters are removed, as with
    // "escape+space".
    void clearTextDefault() { QCOMPARE(f.clearCharacters(QStringLiteral(" x\ty\n")), QStringLiteral("xy")); }

    void info() {
        QCOMPARE(f.USER_PATH(), QDir::homePath());
        QCOMPARE(f.REQUEST_HEADER().size(), 1);
        QCOMPARE(f.REQUEST_HEADER().value("User-Agent"),
                 QStringLiteral("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like "
                                "Gecko) Chrome/130.0.0.0 Safari/537.36 Edg/130.0.0.0"));
        QCOMPARE(f.WINDOWS_VERSION(), (std::array<int, 3>{0, 0, 0}));
        // xdg-user-dirs folders, whether or not they exist on disk.
        QFile dirs(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                   "/user-dirs.dirs");
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_DOWNLOAD_DIR=\"$HOME/gone/Downloads\"\n");
        // Closing writes out the buffered text; until then a reader could find the file empty.
        dirs.close();
        QCOMPARE(f.DOWNLOAD_PATH(), QDir::homePath() + "/gone/Downloads");
        // The file has no entry for the desktop, so its exact location is left open and only an
        // empty result fails.
        QVERIFY(!f.DESKTOP_PATH().isEmpty());
    }
};

QTEST_GUILESS_MAIN(RulesTest)
#include "test_rules.moc"

// File operations on real files in the test HOME.
#include "fixtures/log_capture.h"
#include "molviToolLib/molviToolLib.h"
#include "support/files.h"
#include "support/zip.h"

#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace molvi;

using molvi::test::home;
using molvi::test::kZipSymlink;
using molvi::test::makeZip;
using molvi::test::ZipEntry;

namespace {

// Creates missing parent folders, so a test can lay out a tree just by naming its files. A failed
// QVERIFY2 here records the failure but returns only from this helper; the calling test goes on.
void write(const QString &path, const QByteArray &content = "x") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(content);
}

// The marker text keeps a missing file apart from an empty one, and a comparison that fails then
// shows which it was.
QByteArray read(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

} // namespace

// Code in a table cell. A named struct, because Qt matches the column's type
// by its name, and a std::function's name has no single spelling.
struct Step {
    // The root folder is handed in rather than captured, because Qt Test calls a data function
    // before init() has set it for the test.
    std::function<void(const QString &)> run;
};
// Needed for a Step to be stored in a table column and fetched again by QFETCH.
Q_DECLARE_METATYPE(Step)

class FileTest : public QObject {
    Q_OBJECT
    molvi::test::LogCapture logs;
    // The working folder of the current test, set anew by init().
    QString root;

private Q_SLOTS:
    // Runs before each test and before each row of a table. Every test therefore starts with an
    // empty folder and sees only its own log lines; the trash folder is not emptied here.
    void init() {
        root = home() + "/t";
        QDir(root).removeRecursively();
        QDir().mkpath(root);
        logs.mark();
    }

    void existence() {
        write(root + "/a.txt");
        QDir().mkpath(root + "/d");
        QVERIFY(f.existPath(root + "/a.txt") && f.existPath(root + "/d"));
        QVERIFY(f.isFile(root + "/a.txt") && !f.isDir(root + "/a.txt"));
        QVERIFY(f.isDir(root + "/d") && !f.isFile(root + "/d"));
        QVERIFY(!f.existPath(root + "/none") && !f.isFile(root + "/none") && !f.isDir(root + "/none"));
        // An empty path must not be taken for the current folder, which does exist.
        QVERIFY(!f.existPath(""));
        // Links are followed.
        QFile::link(root + "/d", root + "/dlink");
        // isDir answers for the target of the link, not for the link itself.
        QVERIFY(f.isDir(root + "/dlink"));
    }

    void samePath() {
        write(root + "/a.txt");
        QDir().mkpath(root + "/d");
        QVERIFY(f.isSamePath(root + "/a.txt", root + "/./d/../a.txt"));
        // A hard link is a second name for the same file. The two paths have nothing in common as
        // text, so the comparison has to look at the files.
        QVERIFY(::link(QFile::encodeName(root + "/a.txt"), QFile::encodeName(root + "/hard.txt")) == 0);
        QVERIFY(f.isSamePath(root + "/a.txt", root + "/hard.txt"));
        write(root + "/b.txt");
        QVERIFY(!f.isSamePath(root + "/a.txt", root + "/b.txt"));
        // Two equal paths are not the same when nothing is there to compare.
        QVERIFY(!f.isSamePath(root + "/none", root + "/none"));
    }

    void rename() {
        write(root + "/a.txt", "A");
        QVERIFY(f.renamePath(root + "/a.txt", root + "/b.txt"));
        QCOMPARE(read(root + "/b.txt"), QByteArray("A"));
        write(root + "/c.txt", "C");
        // A taken name is an error and its file keeps its content. This needs a check of its own,
        // because the plain POSIX rename would replace the target without a word.
        QVERIFY_EXCEPTION_THROWN(f.renamePath(root + "/b.txt", root + "/c.txt"), Error);
        QCOMPARE(read(root + "/c.txt"), QByteArray("C"));
        // A missing source throws as well; renamePath does not report it through its result or the
        // log, unlike copyPath and movePath.
        QVERIFY_EXCEPTION_THROWN(f.renamePath(root + "/none", root + "/x"), Error);
    }

    void createDir() {
        // All missing levels are made in one call.
        f.createDir(root + "/a/b/c");
        QVERIFY(f.isDir(root + "/a/b/c"));
        write(root + "/file");
        f.createDir(root + "/file"); // something is there: nothing happens
        QVERIFY(f.isFile(root + "/file"));
        // A plain file stands where a parent folder is needed, which cannot be skipped like an
        // existing target and so throws.
        QVERIFY_EXCEPTION_THROWN(f.createDir(root + "/file/sub"), Error);
    }

    void deleteFileModes() {
        write(root + "/plain");
        f.deleteFile(root + "/plain");
        QVERIFY(!f.existPath(root + "/plain"));

        write(root + "/ro");
        f.setOnlyRead(root + "/ro", true);
        // Makes sure the write permission is really gone, or the forced deletion below would test
        // nothing new.
        QVERIFY(!(QFile::permissions(root + "/ro") & QFileDevice::WriteOwner));
        // The second argument selects the trash, the third forces the deletion of read-only
        // entries.
        f.deleteFile(root + "/ro", false, true);
        QVERIFY(!f.existPath(root + "/ro"));

        write(root + "/trashed", "T");
        f.deleteFile(root + "/trashed", true, true);
        QVERIFY(!f.existPath(root + "/trashed"));
        // The trash is found through XDG_DATA_HOME, and the file keeps its name and content there.
        const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files/trashed";
        QCOMPARE(read(trash), QByteArray("T"));
        // Successful deletions, whatever their mode, leave no line in the log.
        QVERIFY(logs.messages().isEmpty());
    }

    // An account without ~/.local/share: the trash folders are made as the
    // freedesktop rule says, with an info file per entry, and a second file of
    // the same name gets a name of its own.
    void trashWithoutTrashFolders() {
        const QByteArray saved = qgetenv("XDG_DATA_HOME");
        // A path below root that does not exist yet, so the trash and all folders above it have to
        // be created.
        const QString data = root + "/fresh-account/.local/share";
        qputenv("XDG_DATA_HOME", QFile::encodeName(data));
        write(root + "/gone.zip", "1");
        f.deleteFile(root + "/gone.zip", true);
        write(root + "/gone.zip", "2");
        f.deleteFile(root + "/gone.zip", true);
        // Restored before the first check, because a failing check leaves the test at once and
        // later tests look for the usual trash.
        qputenv("XDG_DATA_HOME", saved);
        QVERIFY(!f.existPath(root + "/gone.zip"));
        QCOMPARE(read(data + "/Trash/files/gone.zip"), QByteArray("1"));
        // The number goes before the extension: the second "gone.zip" becomes "gone.2.zip", and
        // the first one is not overwritten.
        QCOMPARE(read(data + "/Trash/files/gone.2.zip"), QByteArray("2"));
        const QString info = QString::fromUtf8(read(data + "/Trash/info/gone.zip.trashinfo"));
        // The original path is percent-encoded with its slashes left alone. The date differs with
        // each run, so only the text up to it is compared.
        QVERIFY2(info.startsWith("[Trash Info]\nPath=" +
                                 QString::fromUtf8(QUrl::toPercentEncoding(root + "/gone.zip", "/")) +
                                 "\nDeletionDate="),
                 qPrintable(info));
        // The info file is named after the entry in the trash, not after the original file;
        // otherwise the two deletions would share one.
        QVERIFY(QFile::exists(data + "/Trash/info/gone.2.zip.trashinfo"));
        QVERIFY(logs.messages().isEmpty());
    }

    void deleteFailures() {
        f.deleteFile(root + "/none");
        // deletePath passes over a missing path silently, while deleteFile warns. Three calls that
        // delete nothing therefore give only two lines.
        f.deletePath(root + "/none2");
        QDir().mkpath(root + "/folder");
        // deleteFile does not fall back to removing a folder, even an empty one; it logs the error
        // and leaves the folder in place.
        f.deleteFile(root + "/folder");
        const QStringList lines = logs.messages();
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], "文件" + root + "/none不存在，无法删除！");
        QVERIFY2(lines[1].startsWith("删除文件" + root + "/folder失败，错误信息为"), qPrintable(lines[1]));
        QVERIFY(lines[1].endsWith("，回收站删除模式为False，强制删除模式为False。"));
        QVERIFY(f.isDir(root + "/folder"));
    }

    void deleteDirModes() {
        // The result says whether the path is still there afterwards, not whether the call worked:
        // false for a folder that was never there and for one that was deleted, true only when
        // something remains.
        QVERIFY(!f.deleteDir(root + "/none"));
        QCOMPARE(logs.messages(), QStringList{"文件夹" + root + "/none不存在，无法删除！"});

        write(root + "/tree/a/b.txt");
        write(root + "/tree/c.txt");
        QVERIFY(!f.deleteDir(root + "/tree"));
        QVERIFY(!f.existPath(root + "/tree"));

        write(root + "/ro/x/y.txt");
        f.setOnlyRead(root + "/ro/x/y.txt", true);
        // For an ordinary account a folder without write permission protects the entries in it.
        // Forced deletion must therefore unlock the folders on the way as well as the read-only
        // file.
        QFile::setPermissions(root + "/ro/x", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QVERIFY(!f.deleteDir(root + "/ro", false, true));
        QVERIFY(!f.existPath(root + "/ro"));

        write(root + "/bin/x.txt", "X");
        QVERIFY(!f.deleteDir(root + "/bin", true));
        // The folder goes to the trash as a whole, with its content below its own name.
        QCOMPARE(read(qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files/bin/x.txt"), QByteArray("X"));

        // A link to a folder goes, its target stays.
        write(root + "/target/keep.txt");
        QFile::link(root + "/target", root + "/link");
        QVERIFY(!f.deleteDir(root + "/link"));
        QVERIFY(f.isFile(root + "/target/keep.txt"));

        // Not a folder: the deletion fails and the path is still there.
        logs.mark();
        write(root + "/file.txt");
        // deleteDir refuses a plain file even when forced, so true is expected: the path remains.
        QVERIFY(f.deleteDir(root + "/file.txt", false, true));
        const QStringList lines = logs.messages();
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines[0].startsWith("删除文件夹" + root + "/file.txt失败，错误信息为"));
        QVERIFY(lines[0].endsWith("，回收站删除模式为False，强制删除模式为True。"));
    }

    void walks() {
        write(root + "/w/B.txt");
        write(root + "/w/a.txt");
        write(root + "/w/sub/c.txt");
        write(root + "/w/.hidden");
        QDir().mkpath(root + "/w/empty");
        write(root + "/outside/o.txt");
        // The link points outside the walked tree. If it were followed, o.txt would turn up in the
        // lists below.
        QFile::link(root + "/outside", root + "/w/zlink");
        const QString w = root + "/w";
        // Names are sorted by character code, so "." comes before "B" and "B" before "a". Hidden
        // files are included.
        QCOMPARE(f.walkFile(w), (QStringList{w + "/.hidden", w + "/B.txt", w + "/a.txt", w + "/sub/c.txt"}));
        // The link counts as a folder but is not entered.
        QCOMPARE(f.walkDir(w), (QStringList{w + "/empty", w + "/sub", w + "/zlink"}));
        // Four files and three folders: .hidden, B.txt, a.txt, sub/c.txt, empty, sub and zlink.
        QCOMPARE(f.walkPath(w).size(), 7);
        QCOMPARE(f.walkFile(w, 1), (QStringList{w + "/.hidden", w + "/B.txt", w + "/a.txt"}));
        QCOMPARE(f.walkDir(w, 1), (QStringList{w + "/empty", w + "/sub", w + "/zlink"}));
        // With 1 only the direct entries are given, so sub/c.txt drops out and six of the seven
        // remain.
        QCOMPARE(f.walkPath(w, 1).size(), 6);
        // The second argument is a mode and not a depth: 2 does not mean two levels but gives
        // nothing.
        QVERIFY(f.walkPath(w, 2).isEmpty());
        QVERIFY(f.walkFile(root + "/none", 1).isEmpty());
        // The two modes differ when the start is a plain file: the full walk finds nothing, the
        // single level throws. A missing folder gives an empty list even for the single level.
        QVERIFY(f.walkFile(w + "/a.txt", 0).isEmpty());
        QVERIFY_EXCEPTION_THROWN(f.walkFile(w + "/a.txt", 1), Error);
        // Relative paths stay relative, normalised.
        QDir::setCurrent(root);
        // The leading "./" and the trailing slash disappear, but the result is not made absolute.
        QCOMPARE(f.walkFile("./w/sub/"), QStringList{"w/sub/c.txt"});
    }

    void sizes() {
        write(root + "/s/a", QByteArray(100, 'a'));
        write(root + "/s/d/b", QByteArray(23, 'b'));
        QDir().mkpath(root + "/empty");
        QCOMPARE(f.fileSize(root + "/s/a"), std::optional<qint64>(100));
        // A folder's size is the sum of the files at all levels, 100 + 23 = 123; the folders
        // themselves add nothing.
        QCOMPARE(f.fileSize(root + "/s"), std::optional<qint64>(123));
        QCOMPARE(f.fileSize(root + "/empty"), std::optional<qint64>(0));
        // No value means that there is nothing to measure, as opposed to the 0 of an empty folder.
        QVERIFY(!f.fileSize(root + "/none").has_value());
    }

    void hashes() {
        write(root + "/abc", "abc");
        // MD5 is the default. The expected texts are the published digests of "abc", in lower-case
        // hex.
        QCOMPARE(f.fileHash(root + "/abc").value(), "900150983cd24fb0d6963f7d28e17f72");
        QCOMPARE(f.fileHash(root + "/abc", "sha1").value(), "a9993e364706816aba3e25717850c26c9cd0d89d");
        QCOMPARE(f.fileHash(root + "/abc", "sha256").value(),
                 "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
        // An algorithm that is not supported gives no value and no log line; a folder in place of
        // a file gives no value and a warning.
        QVERIFY(!f.fileHash(root + "/abc", "sha512").has_value());
        QVERIFY(logs.messages().isEmpty());
        QVERIFY(!f.fileHash(root).has_value());
        QCOMPARE(logs.messages(), QStringList{"文件" + root + "不存在，无法获取哈希值。"});
    }

    void freeNames() {
        write(root + "/a.zip");
        // The number goes between name and extension.
        QCOMPARE(f.addRepeatSuffix(root + "/a.zip"), root + "/a (1).zip");
        write(root + "/a (1).zip");
        QDir().mkpath(root + "/a (2).zip");
        // A folder occupies a name as well as a file does: (1) is the file, (2) the folder, so (3)
        // is the first free one.
        QCOMPARE(f.addRepeatSuffix(root + "/a.zip"), root + "/a (3).zip");
        write(root + "/.profile");
        // The leading dot of a hidden file does not start an extension, so the number goes at the
        // end.
        QCOMPARE(f.addRepeatSuffix(root + "/.profile"), root + "/.profile (1)");
        QDir().mkpath(root + "/dir.d");
        // For a folder the dot has no meaning and the number is simply appended to the path as
        // given, even behind a trailing slash.
        QCOMPARE(f.addRepeatSuffix(root + "/dir.d/"), root + "/dir.d/ (1)");
        QCOMPARE(f.addRepeatSuffix(root + "/dir.d"), root + "/dir.d (1)");
        // A path that is free comes back exactly as passed, without being normalised.
        QCOMPARE(f.addRepeatSuffix(root + "//none/./x"), root + "//none/./x");
    }

    void destinations() {
        write(root + "/src.txt");
        QDir().mkpath(root + "/plain");
        QDir().mkpath(root + "/dot.d");
        // A destination without an extension is taken as a folder and gets the source's name
        // appended.
        QCOMPARE(f._dirPathToSelfPath(root + "/src.txt", root + "/plain"), root + "/plain/src.txt");
        // The name decides, not what is on disk: "dot.d" looks like a file with an extension and
        // is used as it stands although it is a folder, and "noext" below counts as a folder
        // although nothing is there.
        QCOMPARE(f._dirPathToSelfPath(root + "/src.txt", root + "/dot.d"), root + "/dot.d");
        QCOMPARE(f._dirPathToSelfPath(root + "/src.txt", root + "/new.txt"), root + "/new.txt");
        QCOMPARE(f._dirPathToSelfPath(root + "/src.txt", root + "/noext"), root + "/noext/src.txt");
        QCOMPARE(f._dirPathToSelfPath(root + "/src.txt", root + "/src.txt"), root + "/src.txt");
    }

    void copyFiles() {
        write(root + "/src.txt", "S");
        // Made read-only so that the copy can be checked for the same permission.
        f.setOnlyRead(root + "/src.txt", true);
        const QDateTime when = QDateTime::fromSecsSinceEpoch(1600000000);
        {
            // Opened for reading only, since the file can no longer be written; its owner may
            // still set the times. The inner block closes it before the copy.
            QFile file(root + "/src.txt");
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
            // One minute after the modification time, so that a copy which stored one time in both
            // places would be noticed.
            QVERIFY(file.setFileTime(when.addSecs(60), QFileDevice::FileAccessTime));
        }
        QDir().mkpath(root + "/plain");
        QDir().mkpath(root + "/dot.d");

        // The result is the path that was really written, which the caller cannot know beforehand:
        // the folder may be extended by the file name, or a number added.
        QCOMPARE(f.copyPath(root + "/src.txt", root + "/plain").value(), root + "/plain/src.txt");
        const QFileInfo copy(root + "/plain/src.txt");
        QCOMPARE(copy.lastModified(), when);
        QCOMPARE(copy.lastRead(), when.addSecs(60));
        QVERIFY(!(copy.permissions() & QFileDevice::WriteOwner));
        // Taken: the next free name.
        QCOMPARE(f.copyPath(root + "/src.txt", root + "/plain").value(), root + "/plain/src (1).txt");
        // A folder with a dot in its name is taken as the destination itself.
        QCOMPARE(f.copyPath(root + "/src.txt", root + "/dot.d").value(), root + "/dot.d (1)");
        // The copy landed beside the folder under a numbered name and not inside it.
        QVERIFY(f.isFile(root + "/dot.d (1)"));
        // Missing parents are created.
        QCOMPARE(f.copyPath(root + "/src.txt", root + "/new/deep/x.txt").value(), root + "/new/deep/x.txt");
        QVERIFY(logs.messages().isEmpty());

        write(root + "/other.txt", "OLD");
        // With replace set the taken name is used as it is and no number is added. This is the
        // only copy here that leaves a log line.
        QCOMPARE(f.copyPath(root + "/src.txt", root + "/other.txt", true).value(), root + "/other.txt");
        QCOMPARE(read(root + "/other.txt"), QByteArray("S"));
        QCOMPARE(logs.messages(),
                 QStringList{"文件" + root + "/other.txt已存在，将尝试以" + root + "/src.txt替换！"});
    }

    void copyFailures() {
        QVERIFY(!f.copyPath(root + "/none", root + "/x").has_value());
        QCOMPARE(logs.messages(), QStringList{"文件" + root + "/none不存在，无法复制！"});

        // Copying a file onto itself must not truncate it.
        write(root + "/self.txt", "KEEP");
        // Clears the line of the missing source, so the checks below see only the copy onto
        // itself.
        logs.mark();
        // Replace has to be on: without it the copy would go to a numbered name and never meet its
        // own source.
        QVERIFY(!f.copyPath(root + "/self.txt", root + "/self.txt", true).has_value());
        QCOMPARE(read(root + "/self.txt"), QByteArray("KEEP"));
        QVERIFY(logs.messages().value(logs.messages().size() - 1).startsWith("复制文件失败，错误信息："));

        // Folders are never merged, even with replace.
        write(root + "/f1/a.txt");
        // The dot in "f2.d" matters. For a plain "f2" the copy would go to f2/f1, and no merge
        // would come into question.
        write(root + "/f2.d/b.txt");
        logs.mark();
        QVERIFY(!f.copyPath(root + "/f1", root + "/f2.d", true).has_value());
        QVERIFY(logs.messages().value(logs.messages().size() - 1).startsWith("复制文件夹失败，错误信息："));
        // A refused copy must not have put anything into the existing folder.
        QVERIFY(!f.existPath(root + "/f2.d/a.txt"));

        // A pipe is not read (that would block); the copy reports it.
        QVERIFY(::mkfifo(QFile::encodeName(root + "/pipe"), 0600) == 0);
        logs.mark();
        QVERIFY(!f.copyPath(root + "/pipe", root + "/pipe.copy").has_value());
        QCOMPARE(logs.messages(), QStringList{"复制文件失败，错误信息：" + root + "/pipe不是普通文件。"});
        write(root + "/withpipe/a.txt");
        QVERIFY(::mkfifo(QFile::encodeName(root + "/withpipe/p"), 0600) == 0);
        // A single pipe somewhere in the tree makes the whole folder copy fail rather than being
        // left out silently.
        QVERIFY(!f.copyPath(root + "/withpipe", root + "/copied").has_value());
        QVERIFY(logs.messages().value(logs.messages().size() - 1).startsWith("复制文件夹失败，错误信息："));

        // A folder copied into itself would never end.
        logs.mark();
        QVERIFY(!f.copyPath(root + "/f1", root + "/f1/inner").has_value());
        QVERIFY(logs.messages().value(logs.messages().size() - 1).startsWith("复制文件夹失败，错误信息："));
        // The refusal comes before anything is created, so no "inner" folder is left behind in the
        // source.
        QCOMPARE(f.walkPath(root + "/f1"), QStringList{root + "/f1/a.txt"});
    }

    void copyFolders() {
        write(root + "/tree/a.txt", "A");
        write(root + "/tree/sub/b.txt", "B");
        f.setOnlyRead(root + "/tree/sub/b.txt", true);
        // "out" has no extension, so it is the folder to copy into, although it does not exist
        // yet.
        QCOMPARE(f.copyPath(root + "/tree", root + "/out").value(), root + "/out/tree");
        QCOMPARE(read(root + "/out/tree/sub/b.txt"), QByteArray("B"));
        QVERIFY(!(QFile::permissions(root + "/out/tree/sub/b.txt") & QFileDevice::WriteOwner));
        // The second copy finds out/tree taken and gets a number; the two trees are not mixed.
        QCOMPARE(f.copyPath(root + "/tree", root + "/out").value(), root + "/out/tree (1)");
        // A link cycle inside the tree is refused rather than followed forever.
        QDir().mkpath(root + "/cyc");
        // The link points to the folder that contains it, so following it would give cyc/loop/loop
        // and so on.
        QFile::link(root + "/cyc", root + "/cyc/loop");
        QVERIFY(!f.copyPath(root + "/cyc", root + "/cyc2").has_value());
    }

    void moves() {
        write(root + "/m.txt", "M");
        QDir().mkpath(root + "/to");
        // The destination is worked out as for a copy: "to" is a folder, so the name is appended.
        QCOMPARE(f.movePath(root + "/m.txt", root + "/to").value(), root + "/to/m.txt");
        QVERIFY(!f.existPath(root + "/m.txt"));
        write(root + "/tree/x/y.txt", "Y");
        QCOMPARE(f.movePath(root + "/tree", root + "/to").value(), root + "/to/tree");
        QCOMPARE(read(root + "/to/tree/x/y.txt"), QByteArray("Y"));
        QVERIFY(!f.existPath(root + "/tree"));

        QVERIFY(!f.movePath(root + "/none", root + "/to").has_value());
        QCOMPARE(logs.messages(), QStringList{"文件" + root + "/none不存在，无法移动！"});

        // The source cannot be deleted: both stay and the result is false.
        logs.mark();
        // This file can be read but not deleted, so the copying half works and the deleting half
        // fails. The copy is not taken back, and the caller learns of it only through the missing
        // value and the deletion error in the log.
        QVERIFY(!f.movePath("/proc/self/status", root + "/status.txt").has_value());
        QVERIFY(f.isFile(root + "/status.txt"));
        QVERIFY(f.isFile("/proc/self/status"));
        QVERIFY(
            logs.messages().value(logs.messages().size() - 1).startsWith("删除文件/proc/self/status失败"));
    }

    void clearing() {
        write(root + "/c/a.txt");
        write(root + "/c/d/b.txt");
        f.clearDir(root + "/c");
        // clearDir empties the folder, nested folders included, but keeps the folder itself.
        QVERIFY(f.isDir(root + "/c"));
        QVERIFY(f.walkPath(root + "/c").isEmpty());
        // A missing folder is neither created nor reported.
        f.clearDir(root + "/none");
        QVERIFY(logs.messages().isEmpty());
    }

    // A missing path throws here, where the copying and deleting calls would write a log line.
    void showMissing() { QVERIFY_EXCEPTION_THROWN(f.showFile(root + "/none"), Error); }

    void zipExtraction() {
        const QString zipPath = root + "/pkg.zip";
        // Every name has to end up below goal. A drive and a leading slash are cut off,
        // backslashes separate folders, and "." and ".." are dropped, not resolved: "a/./../b.txt"
        // becomes a/b.txt, where resolving it would give b.txt.
        makeZip(zipPath, {{"top.txt", "TOP"},
                          {"dir/", ""},
                          {"dir/inner.txt", "IN"},
                          {"../x.txt", "UP"},
                          {"/abs.txt", "ABS"},
                          {"C:\\Windows\\drive.txt", "DRIVE"},
                          {"a/./../b.txt", "DOTS"},
                          {"evil", "/etc/passwd", kZipSymlink}});
        const QString goal = root + "/goal";
        // The third argument asks for the archive to be deleted after a successful extraction,
        // which is checked below.
        QVERIFY(f.extractZip(zipPath, goal, true));
        QCOMPARE(read(goal + "/top.txt"), QByteArray("TOP"));
        QCOMPARE(read(goal + "/dir/inner.txt"), QByteArray("IN"));
        QCOMPARE(read(goal + "/x.txt"), QByteArray("UP"));
        QCOMPARE(read(goal + "/abs.txt"), QByteArray("ABS"));
        QCOMPARE(read(goal + "/Windows/drive.txt"), QByteArray("DRIVE"));
        QCOMPARE(read(goal + "/a/b.txt"), QByteArray("DOTS"));
        // A link entry becomes a plain file holding the link text.
        QVERIFY(!QFileInfo(goal + "/evil").isSymLink());
        QCOMPARE(read(goal + "/evil"), QByteArray("/etc/passwd"));
        // The places the "../" and "/" entries would have reached if their names had been used as
        // they stand.
        QVERIFY(!f.existPath(root + "/x.txt") && !f.existPath("/abs.txt"));
        QVERIFY(!f.existPath(zipPath));
        QCOMPARE(logs.messages(), QStringList{zipPath + "解压成功！"});
    }

    void zipOverwritesAndLinks() {
        const QString zipPath = root + "/pkg.zip";
        const QString goal = root + "/goal";
        write(goal + "/same.txt", "OLD");
        write(root + "/outside/secret.txt", "SECRET");
        QFile::link(root + "/outside", goal + "/out");
        // goal now holds two links that lead out of it, one to a folder and one to a file. They
        // are treated differently: the file link is replaced, a path through the folder link is
        // refused.
        QFile::link(root + "/outside/secret.txt", goal + "/file-link");
        makeZip(zipPath, {{"same.txt", "NEW"}, {"file-link", "REPLACED"}});
        QVERIFY(f.extractZip(zipPath, goal));
        QCOMPARE(read(goal + "/same.txt"), QByteArray("NEW"));
        // The link in goal is replaced by a plain file, its target untouched.
        QVERIFY(!QFileInfo(goal + "/file-link").isSymLink());
        QCOMPARE(read(root + "/outside/secret.txt"), QByteArray("SECRET"));
        // Without the third argument the archive stays.
        QVERIFY(f.existPath(zipPath));

        // Writing through a linked folder is refused.
        makeZip(zipPath, {{"out/secret.txt", "PWNED"}});
        // The first extraction has logged its success; from here on only the refused one counts.
        logs.mark();
        QVERIFY(!f.extractZip(zipPath, goal));
        QCOMPARE(read(root + "/outside/secret.txt"), QByteArray("SECRET"));
        QVERIFY(logs.messages().value(logs.messages().size() - 1).startsWith(zipPath + "解压失败"));
    }

    // Each log line of the file operations at its own level (the root folder is the argument).
    void logLevels_data() {
        // The messages hold %1 where the root folder belongs, and the steps get it as their
        // argument; logLevels supplies both at run time.
        QTest::addColumn<Step>("step");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("message");
        QTest::addRow("delete missing file")
            << Step([](const QString &r) { f.deleteFile(r + "/none"); }) << "WARNING"
            << "文件%1/none不存在，无法删除！";
        QTest::addRow("delete file fails") << Step([](const QString &r) {
            QDir().mkpath(r + "/d");
            f.deleteFile(r + "/d");
        }) << "ERROR"
                                           << "删除文件%1/d失败，错误信息为";
        // Both modes are on, yet a missing folder is still only a warning: it is noticed before
        // any deletion is tried.
        QTest::addRow("delete missing folder")
            << Step([](const QString &r) { f.deleteDir(r + "/none", true, true); }) << "WARNING"
            << "文件夹%1/none不存在，无法删除！";
        QTest::addRow("delete folder fails") << Step([](const QString &r) {
            write(r + "/file.txt");
            f.deleteDir(r + "/file.txt", true);
        }) << "ERROR"
                                             << "删除文件夹%1/file.txt失败，错误信息为";
        QTest::addRow("hash of no file") << Step([](const QString &r) { f.fileHash(r); }) << "WARNING"
                                         << "文件%1不存在，无法获取哈希值。";
        QTest::addRow("copy missing")
            << Step([](const QString &r) { f.copyPath(r + "/none", r + "/x"); }) << "ERROR"
            << "文件%1/none不存在，无法复制！";
        QTest::addRow("copy replaces") << Step([](const QString &r) {
            write(r + "/a.txt");
            write(r + "/b.txt");
            f.copyPath(r + "/a.txt", r + "/b.txt", true);
        }) << "WARNING"
                                       << "文件%1/b.txt已存在，将尝试以%1/a.txt替换！";
        // "file" is a plain file, so the folder needed for the destination cannot be created and
        // the copy fails for a reason other than a missing source.
        QTest::addRow("copy file fails") << Step([](const QString &r) {
            write(r + "/a.txt");
            write(r + "/file");
            f.copyPath(r + "/a.txt", r + "/file/a.txt");
        }) << "ERROR"
                                         << "复制文件失败，错误信息：";
        QTest::addRow("copy folder fails") << Step([](const QString &r) {
            write(r + "/f1/a.txt");
            f.copyPath(r + "/f1", r + "/f1/inner");
        }) << "ERROR"
                                           << "复制文件夹失败，错误信息：";
        QTest::addRow("move missing")
            << Step([](const QString &r) { f.movePath(r + "/none", r + "/x"); }) << "ERROR"
            << "文件%1/none不存在，无法移动！";
        // Success is logged too, but only at debug level.
        QTest::addRow("extracted") << Step([](const QString &r) {
            makeZip(r + "/p.zip", {{"a.txt", "A"}});
            f.extractZip(r + "/p.zip", r + "/goal");
        }) << "DEBUG"
                                   << "%1/p.zip解压成功！";
        QTest::addRow("not extracted") << Step([](const QString &r) {
            write(r + "/p.zip", "no archive");
            f.extractZip(r + "/p.zip", r + "/goal");
        }) << "WARNING"
                                       << "%1/p.zip解压失败";
    }
    void logLevels() {
        QFETCH(Step, step);
        QFETCH(QString, level);
        QFETCH(QString, message);
        step.run(root);
        // Whole lines are needed, because the level stands in the prefix that messages() cuts off.
        // A second line would also be an error, so the count is checked.
        const QStringList lines = logs.all(false);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith("[" + level + " "), qPrintable(lines[0]));
        const QString text = lines[0].mid(lines[0].indexOf("]:") + 2);
        // Only the start is compared, since failures go on with a system text that may vary. arg()
        // fills every %1, as the "copy replaces" message with its two paths needs.
        QVERIFY2(text.startsWith(message.arg(root)), qPrintable(text));
    }

    // A loaded module is replaced by a new file, never written into: the
    // program's mapped copy stays intact and no partial file is left.
    void zipReplacesMappedFile() {
        const QString goal = root + "/goal";
        write(goal + "/module.so", "OLD MODULE");
        // The QFile has to stay alive to the end of the test, because its destructor would remove
        // the mapping.
        QFile old(goal + "/module.so");
        QVERIFY(old.open(QIODevice::ReadOnly));
        const uchar *mapped = old.map(0, old.size());
        QVERIFY(mapped);
        makeZip(root + "/pkg.zip", {{"module.so", "NEW MODULE, LONGER"}});
        QVERIFY(f.extractZip(root + "/pkg.zip", goal));
        // The mapping belongs to the old file, not to its name. Writing into that file would
        // change these 10 bytes, the length of "OLD MODULE"; a new file put in its place leaves
        // them alone.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(mapped), 10), QByteArray("OLD MODULE"));
        QCOMPARE(read(goal + "/module.so"), QByteArray("NEW MODULE, LONGER"));
        QCOMPARE(QDir(goal).entryList(QDir::Files), QStringList{"module.so"});
    }

    void zipFailures() {
        // A missing archive gives false without a log line, and the goal folder is not created for
        // it.
        QVERIFY(!f.extractZip(root + "/none.zip", root + "/goal"));
        QVERIFY(logs.messages().isEmpty());
        QVERIFY(!f.existPath(root + "/goal"));

        write(root + "/bad.zip", "this is not an archive");
        // Deletion is asked for, but it depends on success: an archive that cannot be read is
        // reported once and kept.
        QVERIFY(!f.extractZip(root + "/bad.zip", root + "/goal", true));
        const QStringList lines = logs.messages();
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines[0].startsWith(root + "/bad.zip解压失败") && lines[0].endsWith("！"));
        QVERIFY(f.existPath(root + "/bad.zip"));
    }
};

// The file operations need no GUI, so a core application is enough.
QTEST_GUILESS_MAIN(FileTest)
#include "test_file.moc"

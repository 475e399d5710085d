/*
 * Exercises moves to the Trash on a real directory tree, from naming a clash to parsing the output
 * of a privileged run. Fixture helpers build bundles under the test's own home and system root;
 * the tests then call the move or planning functions and read the results back from disk, looking
 * at the item under "files" and its ".trashinfo" under "info" as a pair. Tests that change
 * process-wide or kernel state, such as HOME, inode flags, mounts or a system call filter, confine
 * it to a scope, a thread or a user switch. The last tests touch no disk and check pure text
 * functions.
 */
#include "uninstall/UninstallFixture.h"

#include "platform/FileAttributes.h"
#include "platform/FileManager.h"
#include "platform/Trash.h"
#include "platform/TrashNaming.h"
#include "uninstall/UninstallAppsAction.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <cstddef>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

namespace mosaro::test {
namespace {

using namespace UninstallAppsAction;

// Runs fn on a thread where renameat2 fails with code, as it does on a file
// system or a kernel without it.
void withoutNoReplaceRename(int code, const std::function<void()>& fn) {
    // A seccomp filter cannot be taken off again and is inherited by threads started later, so it
    // goes on a short-lived worker. Installed on the test's own thread, it would make renameat2
    // fail for every later test in the process.
    std::thread worker([&] {
        // The program loads the system call number and compares it with renameat2. On a match it
        // jumps 0 instructions, to the return that yields the errno; otherwise it skips 1 and
        // reaches the return that allows the call.
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (code & SECCOMP_RET_DATA)),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{sizeof(filter) / sizeof(filter[0]), filter};
        // Without privileges the kernel accepts a filter only once no_new_privs is set, so this
        // must come before the seccomp call. A failed ASSERT leaves just the lambda: fn is then
        // not run, while the calling test carries on after the join.
        ASSERT_EQ(::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0), 0);
        ASSERT_EQ(::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program), 0);
        fn();
    });
    // The join makes whatever fn wrote through its captured references visible to the caller,
    // which reads those variables right afterwards.
    worker.join();
}

class UninstallTrashTest : public UninstallTest {
protected:
    QByteArray infoOf(const QString& name) {
        QFile file(trashInfo() + QLatin1Char('/') + name + QStringLiteral(".trashinfo"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// The number goes before the last dot, so "a.b.c" becomes "a.b 2.c". A dot that starts or ends the
// name marks no extension, which is why ".hidden" and "trailing." get their number at the very
// end.
TEST(TrashNaming, ClashNamesKeepTheExtensionAfterTheNumber) {
    const struct {
        const char* name;
        int n;
        const char* expected;
    } cases[] = {
        {"Name.app", 2, "Name 2.app"},
        {"Name.app", 3, "Name 3.app"},
        {"Name", 2, "Name 2"},
        {"a.b.c", 2, "a.b 2.c"},
        {".hidden", 2, ".hidden 2"},
        {"trailing.", 4, "trailing. 4"},
        {"My App.APP", 12, "My App 12.APP"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TrashNaming::clashName(c.name, c.n), c.expected) << c.name << " " << c.n;
    }
    // Encoding works on UTF-8 bytes, so one accented letter gives two escapes, %C3%A9. Slashes
    // stay as separators, and a literal percent sign must itself be escaped or decoding would be
    // ambiguous.
    EXPECT_EQ(TrashNaming::percentEncodedPath("/A b/\"q\"/%/\xC3\xA9/~x_y-z.app"),
              "/A%20b/%22q%22/%25/%C3%A9/~x_y-z.app");
}

TEST_F(UninstallTrashTest, ItemsGoToTheTrashWithTheirInfoAndNeverReplaceWhatIsThere) {
    const QString first = makeBundle(applications() + QStringLiteral("/Name.app"), QStringLiteral("com.a"));
    const auto moved = Trash::trashItem(first);
    ASSERT_TRUE(moved);
    EXPECT_EQ(*moved, trashFiles() + QStringLiteral("/Name.app"));
    EXPECT_TRUE(QFileInfo::exists(*moved + QStringLiteral("/Contents/Info.plist")));
    EXPECT_FALSE(QFileInfo::exists(first));
    const QByteArray info = infoOf(QStringLiteral("Name.app"));
    EXPECT_TRUE(info.startsWith("[Trash Info]\nPath=" + QFile::encodeName(first).replace(" ", "%20") + "\n"));
    // Only the first two digits of the year are compared, which keeps the check independent of the
    // clock.
    EXPECT_TRUE(info.contains("\nDeletionDate=20"));

    // A second "Name.app", and a third whose info file alone is left over.
    makeBundle(first, QStringLiteral("com.b"));
    EXPECT_EQ(Trash::trashItem(first), trashFiles() + QStringLiteral("/Name 2.app"));
    // A name counts as taken when either its item or its info file exists. Here "Name.app" and
    // "Name 2.app" are taken by both and "Name 3.app" by the info file alone, so the next move
    // gets 4 and the leftover info must keep its content.
    TempEnvironment::writeFile(trashInfo() + QStringLiteral("/Name 3.app.trashinfo"), "left over");
    makeBundle(first, QStringLiteral("com.c"));
    EXPECT_EQ(Trash::trashItem(first), trashFiles() + QStringLiteral("/Name 4.app"));
    EXPECT_EQ(infoOf(QStringLiteral("Name 3.app")), QByteArray("left over"));
    EXPECT_TRUE(QFileInfo::exists(trashFiles() + QStringLiteral("/Name.app/Contents/Info.plist")));

    // A link is moved itself, not what it points at.
    QFile::link(applications(), env.home() + QStringLiteral("/link"));
    EXPECT_EQ(Trash::trashItem(env.home() + QStringLiteral("/link")), trashFiles() + QStringLiteral("/link"));
    EXPECT_TRUE(QFileInfo(applications()).isDir());
}

// The home Trash and its folders are made for the user alone, by the user's
// own moves and by the administrator's plan alike.
TEST_F(UninstallTrashTest, TheHomeTrashIsMadeForItsUserAlone) {
    const struct {
        const char* name;
        std::function<bool()> make;
    } cases[] = {
        {"the user's own move",
         [&] {
             return Trash::trashItem(
                        makeBundle(applications() + QStringLiteral("/A.app"), QStringLiteral("a")))
                 .has_value();
         }},
        {"the administrator's plan",
         [&] {
             // The second argument says how many of the leading paths are applications, here the
             // single one given. Planning alone has to create the Trash folders, since no move is
             // carried out in this case.
             return planPrivilegedMoves(
                        {makeBundle(applications() + QStringLiteral("/B.app"), QStringLiteral("b"))}, 1)
                 .has_value();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a Trash, otherwise the second would only see the folders the
        // first one made.
        QDir(Trash::homeTrash()).removeRecursively();
        ASSERT_TRUE(c.make());
        for (const QString& folder : {Trash::homeTrash(), trashFiles(), trashInfo()}) {
            struct stat info {};
            // lstat does not follow links, so a link to a directory would fail the S_ISDIR check.
            // The mask 07777 below also covers the setuid, setgid and sticky bits, so the mode
            // must be exactly 0700.
            ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0) << folder.toStdString();
            EXPECT_TRUE(S_ISDIR(info.st_mode)) << folder.toStdString();
            EXPECT_EQ(info.st_mode & 07777, 0700u) << folder.toStdString();
        }
    }
}

// The missing applications sit between and after the real ones, which shows that a failure does
// not stop the later moves. Both lists keep the input order, and the description names Gone.app,
// the first of the two failures.
TEST_F(UninstallTrashTest, ApplicationMovesReportWhatMovedAndTheFirstError) {
    const Candidate a{
        {1}, QStringLiteral("A"), makeBundle(applications() + QStringLiteral("/A.app"), QStringLiteral("a"))};
    const Candidate gone{{2}, QStringLiteral("Gone"), applications() + QStringLiteral("/Gone.app")};
    const Candidate b{
        {3}, QStringLiteral("B"), makeBundle(applications() + QStringLiteral("/B.app"), QStringLiteral("b"))};
    const Candidate alsoGone{{4}, QStringLiteral("Also"), applications() + QStringLiteral("/Also.app")};

    std::optional<Result> result;
    moveApplicationsToTrash({a, gone, b, alsoGone}, [&](Result r) { result = std::move(r); });
    // The result arrives through a callback, so the wait has to keep the event loop running; it
    // gives up after 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 20000);
    EXPECT_EQ(result->succeeded, (std::vector<Candidate>{a, b}));
    EXPECT_EQ(result->failed, (std::vector<Candidate>{gone, alsoGone}));
    ASSERT_TRUE(result->errorDescription);
    EXPECT_TRUE(result->errorDescription->contains(QStringLiteral("Gone.app")))
        << result->errorDescription->toStdString();

    // Nothing to move: an empty result at once.
    bool called = false;
    moveApplicationsToTrash({}, [&](Result r) {
        called = true;
        EXPECT_TRUE(r.succeeded.empty() && r.failed.empty() && !r.errorDescription);
    });
    // No event loop runs between the call and this check, so for an empty list the callback has to
    // be called before the function returns.
    EXPECT_TRUE(called);
}

TEST_F(UninstallTrashTest, DataGivenTwiceMovesOnceAndFailuresAreStandardised) {
    const QString prefs = library() + QStringLiteral("/Preferences/x.plist");
    TempEnvironment::writeFile(prefs, "x");
    const QString missing = library() + QStringLiteral("/Caches/none");
    // Four paths name just two files: "Preferences/../Preferences" and "Caches//none" are other
    // spellings of the first and third. Paths are compared in their standardised form, so the
    // missing file is reported once and the existing one is not tried a second time, which would
    // have added a failure.
    const AssociatedDataResult result = moveAssociatedDataToTrashNow(
        {prefs, library() + QStringLiteral("/Preferences/../Preferences/x.plist"), missing,
         library() + QStringLiteral("/Caches//none")});
    EXPECT_EQ(result.failed, QStringList{missing});
    EXPECT_TRUE(result.errorDescription);
    EXPECT_TRUE(QFileInfo::exists(trashFiles() + QStringLiteral("/x.plist")));
    EXPECT_FALSE(QFileInfo::exists(trashFiles() + QStringLiteral("/x 2.plist")));
}

TEST_F(UninstallTrashTest, AnApplicationAndTheLinksToItMoveTogetherOrNotAtAll) {
    const QString real = makeBundle(env.systemRoot() + QStringLiteral("/Opt/Real.app"), QStringLiteral("r"));
    const QString alias = applications() + QStringLiteral("/Alias.app");
    const QString also = env.home() + QStringLiteral("/Applications/Also.app");
    QDir().mkpath(env.home() + QStringLiteral("/Applications"));
    ASSERT_TRUE(QFile::link(real, alias));
    ASSERT_TRUE(QFile::link(real, also));
    const Candidate candidate{{1}, QStringLiteral("Real"), real, {alias, also}};
    // QDir::System is needed to list links whose target no longer exists. Once the bundle has
    // moved, both links in the Trash point at nothing and would otherwise drop out of the listing.
    const auto inTrash = [this] {
        return QDir(trashFiles()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot) +
               QDir(trashInfo()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    };

    // The second link cannot move: the first and the bundle come back.
    {
        // An immutable folder refuses changes to its entries even from root, so the link inside it
        // cannot be moved. Setting the flag takes privileges and a file system that supports it,
        // hence the check of fixed.set. The scope must end before the second attempt below, which
        // needs the folder writable again.
        const InodeFlags fixed(env.home() + QStringLiteral("/Applications"), FS_IMMUTABLE_FL);
        if (fixed.set) {
            const Result result = moveApplicationsToTrashNow({candidate});
            EXPECT_EQ(result.failed, std::vector<Candidate>{candidate});
            EXPECT_TRUE(result.errorDescription);
            EXPECT_TRUE(QFileInfo(real).isDir());
            EXPECT_TRUE(QFileInfo(alias).isSymLink());
            EXPECT_TRUE(QFileInfo(also).isSymLink());
            EXPECT_EQ(inTrash(), QStringList{});
        }
    }

    const Result result = moveApplicationsToTrashNow({candidate});
    EXPECT_EQ(result.succeeded, std::vector<Candidate>{candidate});
    // QFileInfo::exists follows links and would call a link left behind absent once its bundle is
    // gone, so it could not serve for these three checks.
    EXPECT_FALSE(FileAttributes::exists(real));
    EXPECT_FALSE(FileAttributes::exists(alias));
    EXPECT_FALSE(FileAttributes::exists(also));
    QStringList expected{QStringLiteral("Real.app"),
                         QStringLiteral("Alias.app"),
                         QStringLiteral("Also.app"),
                         QStringLiteral("Real.app.trashinfo"),
                         QStringLiteral("Alias.app.trashinfo"),
                         QStringLiteral("Also.app.trashinfo")};
    QStringList actual = inTrash();
    expected.sort();
    actual.sort();
    EXPECT_EQ(actual, expected);
}

TEST_F(UninstallTrashTest, PrivilegedMovesGetFreeTrashNamesInTheirOrder) {
    // Tool.app is already in the Trash, so the first application gets "Tool 2.app". The second
    // gets "Tool 3.app" although nothing has moved yet: names given out earlier in the same plan
    // count as taken. The plain "Tool" is free, so the third path keeps it and the fourth becomes
    // "Tool 2".
    TempEnvironment::writeFile(trashFiles() + QStringLiteral("/Tool.app/x"), "x");
    const auto operations = planPrivilegedMoves(
        {applications() + QStringLiteral("/Tool.app"), env.systemRoot() + QStringLiteral("/Other/Tool.app"),
         library() + QStringLiteral("/Caches/Tool"), library() + QStringLiteral("/Logs/Tool")},
        2);
    ASSERT_TRUE(operations);
    QStringList destinations;
    for (const PrivilegedMoveOperation& op : *operations) {
        destinations << QFileInfo(op.destinationURL).fileName();
        EXPECT_EQ(QFileInfo(op.destinationURL).path(), trashFiles());
        EXPECT_EQ(op.isApplication, op.index < 2);
    }
    EXPECT_EQ(destinations, (QStringList{QStringLiteral("Tool 2.app"), QStringLiteral("Tool 3.app"),
                                         QStringLiteral("Tool"), QStringLiteral("Tool 2")}));

    // A home reached through a link is the user's all the same; its Trash
    // is named by the resolved path.
    {
        const QString linked = env.systemRoot() + QStringLiteral("/home-link");
        ASSERT_TRUE(QFile::link(env.home(), linked));
        const QByteArray before = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(linked));
        const auto throughLink = planPrivilegedMoves({library() + QStringLiteral("/Caches/Tool")}, 0);
        // HOME is restored before the assertions, because a failing ASSERT leaves the test at once
        // and would keep the changed value for whatever runs next.
        qputenv("HOME", before);
        ASSERT_TRUE(throughLink);
        ASSERT_EQ(throughLink->size(), 1u);
        EXPECT_EQ(QFileInfo((*throughLink)[0].destinationURL).path(),
                  FileManager::resolvedPath(trashFiles()));
    }

    // A Trash that is a link somewhere else is refused.
    QDir(env.home() + QStringLiteral("/.local/share/Trash")).removeRecursively();
    // The link's target gets complete "files" and "info" folders, so the refusal can only come
    // from the Trash being a link, not from missing folders.
    QDir().mkpath(env.home() + QStringLiteral("/elsewhere/files"));
    QDir().mkpath(env.home() + QStringLiteral("/elsewhere/info"));
    QFile::link(env.home() + QStringLiteral("/elsewhere"),
                env.home() + QStringLiteral("/.local/share/Trash"));
    EXPECT_FALSE(planPrivilegedMoves({library() + QStringLiteral("/Caches/Tool")}, 0));
}

// Every path below folder, to see that nothing went there.
QStringList entriesBelow(const QString& folder) {
    QStringList entries;
    // Hidden and System are both needed to see dot names and dangling links. A folder that does
    // not exist simply gives an empty list.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        entries << it.next();
    }
    return entries;
}

// On another file system the user's folder in the shared ".Trash" is used
// only when it is theirs; when it is another user's, a link, or cannot be
// made or filled, their own ".Trash-$uid" beside it takes the item instead.
TEST_F(UninstallTrashTest, OnAnotherFileSystemTheUsersOwnTrashServesWhenTheSharedOneCannot) {
    const QString top = env.systemRoot() + QStringLiteral("/disk");
    QDir().mkpath(top);
    openUpFixture();
    const QString uid = QString::number(nobodyUid);
    std::vector<SharedTrashCase> cases = sharedTrashCases();
    // The user's own folder there, which the user cannot fill.
    cases.push_back({"the folder there cannot hold the Trash's folders", 01777,
                     [](const QString& own) {
                         // The folder belongs to the user, but mode 0500 lets them create nothing
                         // in it. Naming therefore still picks it, while the real move falls back
                         // to ".Trash-$uid"; the two flags that end this case, false and true, say
                         // so.
                         QDir().mkpath(own);
                         ASSERT_EQ(::chown(QFile::encodeName(own).constData(), nobodyUid, nobodyGid), 0);
                         ::chmod(QFile::encodeName(own).constData(), 0500);
                     },
                     false, true});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Mounted anew in each round, so no case sees another's folders. A rename cannot cross
        // file systems, which is why the home Trash does not serve for items here.
        const ScratchMount disk(top);
        if (!disk.mounted) {
            GTEST_SKIP() << "no file system can be mounted here";
        }
        // The user must own the top of the disk to be able to create ".Trash-$uid" there and to
        // move the bundle out of it.
        ASSERT_EQ(::chown(QFile::encodeName(top).constData(), nobodyUid, nobodyGid), 0);
        const QString shared = top + QStringLiteral("/.Trash");
        QDir().mkpath(shared);
        ::chmod(QFile::encodeName(shared).constData(), c.sharedMode);
        const QString own = shared + QLatin1Char('/') + uid;
        c.makeOwn(own);
        const QString app = makeBundle(top + QStringLiteral("/A.app"), QStringLiteral("a"));
        // Moving a directory to another parent needs write permission on the directory itself, so
        // the bundle has to belong to the user as well.
        ASSERT_EQ(::chown(QFile::encodeName(app).constData(), nobodyUid, nobodyGid), 0);
        const QString trash = c.shared ? own : top + QStringLiteral("/.Trash-") + uid;
        const QStringList before = entriesBelow(shared);

        std::optional<QString> moved;
        QString named;
        QString error;
        runAs(nobodyUid, nobodyGid, [&] {
            // The name is asked for before the move, since the move may create folders and so
            // change the answer.
            named = Trash::trashFor(app, Trash::homeTrash());
            moved = Trash::trashItem(app, &error);
        });
        EXPECT_EQ(moved, trash + QStringLiteral("/files/A.app")) << error.toStdString();
        EXPECT_TRUE(QFileInfo::exists(trash + QStringLiteral("/files/A.app/Contents/Info.plist")));
        QFile info(trash + QStringLiteral("/info/A.app.trashinfo"));
        ASSERT_TRUE(info.open(QIODevice::ReadOnly));
        // In a Trash on another file system the path is recorded relative to the top of that file
        // system, so it is "A.app" and not the full path.
        EXPECT_TRUE(info.readAll().contains("\nPath=A.app\n"));
        if (!c.shared) {
            EXPECT_EQ(entriesBelow(shared), before) << "nothing went into the shared Trash";
            EXPECT_TRUE(entriesBelow(top + QStringLiteral("/elsewhere")).isEmpty());
        }
        // What the launcher names the administrator's helper, before anything is made.
        EXPECT_EQ(named, c.namedShared ? own : trash);
    }
}

// Where the system cannot rename without replacing (no RENAME_NOREPLACE),
// a move to the Trash and back still happens, and still replaces nothing.
TEST_F(UninstallTrashTest, AFileSystemWithoutANoReplaceRenameStillMovesToTheTrashAndBack) {
    // EINVAL is the answer of a file system that does not support the flag, ENOSYS that of a
    // kernel without the call; the fallback has to accept both.
    for (const int code : {EINVAL, ENOSYS}) {
        SCOPED_TRACE(code);
        const QString app = makeBundle(applications() + QStringLiteral("/A.app"), QStringLiteral("a"));
        std::optional<QString> moved;
        bool back = false;
        // The flags start at the values that fail the checks below, so a lambda that stops early
        // cannot pass unnoticed.
        bool overOther = true;
        QString error;
        withoutNoReplaceRename(code, [&] {
            moved = Trash::trashItem(app, &error);
            if (moved) {
                back = Trash::putBack(*moved, app);
                TempEnvironment::writeFile(trashFiles() + QStringLiteral("/B.app"), "in the Trash");
                makeBundle(applications() + QStringLiteral("/B.app"), QStringLiteral("b"));
                overOther = Trash::putBack(trashFiles() + QStringLiteral("/B.app"),
                                           applications() + QStringLiteral("/B.app"));
            }
        });
        EXPECT_EQ(moved, trashFiles() + QStringLiteral("/A.app")) << error.toStdString();
        EXPECT_TRUE(back);
        EXPECT_TRUE(QFileInfo::exists(app + QStringLiteral("/Contents/Info.plist")));
        // Putting an item back also removes its info file, otherwise the name "A.app" would stay
        // taken in the Trash.
        EXPECT_FALSE(QFileInfo::exists(trashInfo() + QStringLiteral("/A.app.trashinfo")));
        EXPECT_FALSE(overOther) << "nothing is put back over what is there";
        EXPECT_TRUE(QFileInfo::exists(applications() + QStringLiteral("/B.app/Contents/Info.plist")));
        // The B.app file is still in the Trash and both bundles are in the applications folder, so
        // everything is cleared for the second error code.
        QDir(Trash::homeTrash()).removeRecursively();
        QDir(applications()).removeRecursively();
        QDir().mkpath(applications());
    }
}

TEST(PrivilegedOutput, LinesParseIntoSucceededIndicesAndReasons) {
    // Exactly one blank after the index separates it from the reason, and the rest is kept as it
    // is: three blanks after "FAIL  3" leave two at the start of the reason. Lines with an index
    // that is not a whole number or does not fit an int, such as 99999999999, are skipped, as are
    // failures with no reason text.
    const struct {
        const char* name;
        const char* output;
        QSet<int> ok;
        QMap<int, QString> reasons;
    } cases[] = {
        {"one of each", "OK 0\nFAIL 1 mv: cannot move \n", {0}, {{1, QStringLiteral("mv: cannot move ")}}},
        {"carriage returns", "OK 0\rOK 2\r\nFAIL 1 busy\r", {0, 2}, {{1, QStringLiteral("busy")}}},
        {"other breaks", "OK 1\vOK 2\fOK 3\u0085OK 4\u2028OK 5\u2029", {1, 2, 3, 4, 5}, {}},
        {"blanks", "  OK   7  extra\nFAIL  3   two  spaces ", {7}, {{3, QStringLiteral("  two  spaces ")}}},
        {"signs", "OK +4\nOK -1\nFAIL +2 x", {4, -1}, {{2, QStringLiteral("x")}}},
        {"later reason wins", "FAIL 1 first\nFAIL 1 second", {}, {{1, QStringLiteral("second")}}},
        {"ignored lines", "OK\nok 1\nOK x\nOK 1.5\nFAIL 2\nFAIL 3 \nFAILED 4 x\nOK 99999999999\n", {}, {}},
        {"empty", "", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString output = QString::fromUtf8(c.output);
        EXPECT_EQ(parseSucceededIndices(output), c.ok);
        EXPECT_EQ(parseFailureReasons(output), c.reasons);
    }
}

TEST(PrivilegedOutput, FailureReasonsCombineDistinctAndSortedUnlessTheRunFailed) {
    const QMap<int, QString> reasons{{0, QStringLiteral("b")},
                                     {1, QStringLiteral("a")},
                                     {2, QStringLiteral("b")},
                                     {3, QStringLiteral("c")}};
    // The range includes its start and excludes its end: 0 to 3 covers "b", "a", "b", which gives
    // "a; b", and leaves out "c" at index 3. A range without reasons gives no value, and an error
    // of the run as a whole replaces the single reasons.
    EXPECT_EQ(combinedFailureReason(0, 3, std::nullopt, reasons), QStringLiteral("a; b"));
    EXPECT_EQ(combinedFailureReason(3, 4, std::nullopt, reasons), QStringLiteral("c"));
    EXPECT_EQ(combinedFailureReason(4, 6, std::nullopt, reasons), std::nullopt);
    EXPECT_EQ(combinedFailureReason(0, 4, QStringLiteral("User canceled."), reasons),
              QStringLiteral("User canceled."));
}

} // namespace
} // namespace mosaro::test

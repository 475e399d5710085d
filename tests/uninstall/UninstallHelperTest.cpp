// The administrator helper program, run directly on a temporary tree.

#include "uninstall/UninstallFixture.h"

#include "platform/FileAttributes.h"
#include "platform/PrivilegedRunner.h"
#include "uninstall/UninstallAppsAction.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>

namespace mosaro::test {
namespace {

using namespace UninstallAppsAction;

// What a run leaves to check. The exit code tells whether the request was accepted as a whole: 0
// even when single operations fail, 2 when the input or the arguments are refused. The lines then
// give one result per operation, numbered from 0.
struct HelperRun {
    // Keeps a default that no check expects, so an unfilled result cannot pass for a success.
    int exitCode = -1;
    QStringList lines;
};

// Every path under the folders, with what it is, to see what a run changed.
QMap<QString, QString> snapshot(const QStringList& folders) {
    // Keyed by path with the kind of entry as the value, so two snapshots are equal when the same
    // paths hold the same kinds. File contents, owners and modes are not compared.
    QMap<QString, QString> tree;
    for (const QString& folder : folders) {
        // Hidden is needed for ".local", where the Trash lies, and System for broken links and
        // pipes. Links are listed but not entered, so what they lead to is not counted twice.
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            // The link test comes first because isDir follows links: a link to a folder would
            // otherwise count as a folder and its target would go unrecorded.
            tree.insert(info.filePath(), info.isSymLink() ? QStringLiteral("link ") + info.symLinkTarget()
                                         : info.isDir()   ? QStringLiteral("dir")
                                                          : QStringLiteral("file"));
        }
    }
    return tree;
}

// Gives the tests the helper's two sides: request() builds the bytes a launcher would send, and
// run() starts the program with them and splits its answer. Most tests then compare the answer
// with the expected lines and the tree with a snapshot taken before.
class UninstallHelperTest : public UninstallTest {
protected:
    // The candidate for a new bundle "<name>.app" in the applications folder.
    Candidate bundleCandidate(qint64 id, const QString& name, const QString& bundleId) {
        // Makes the bundle on disk while filling in the candidate, so the path in it exists. A
        // test that needs a vanished application builds its Candidate by hand.
        return {{id},
                name,
                makeBundle(applications() + QLatin1Char('/') + name + QStringLiteral(".app"), bundleId)};
    }

    // One operation as sent: kind "app", "data" or "link", then source and destination. A "link"
    // has to follow the "app" it leads to.
    struct Op {
        const char* kind;
        QString source;
        QString destination;
    };

    static QByteArray request(const std::vector<Op>& ops, const char* version = "mosaro-uninstall-2") {
        // The version and then three fields per operation, each ended by a zero byte, as in
        // "mosaro-uninstall-2\0app\0<source>\0<destination>\0". Zero is the one byte a path cannot
        // hold; a newline would cut a name such as "new\nline.app" in two.
        QByteArray input(version);
        input += '\0';
        for (const Op& op : ops) {
            input += QByteArray(op.kind) + '\0' + QFile::encodeName(op.source) + '\0' +
                     QFile::encodeName(op.destination) + '\0';
        }
        return input;
    }
    // The form of older launchers, which named the applications folder.
    static QByteArray olderRequest(const std::vector<Op>& ops, const QString& applicationsFolder) {
        QByteArray input("mosaro-uninstall-1");
        input += '\0' + QFile::encodeName(applicationsFolder) + '\0';
        // Builds a current request and drops its version with the zero byte after it, 18 + 1 = 19
        // bytes, so both forms share the encoding of the operations.
        return input + request(ops).mid(int(qstrlen("mosaro-uninstall-2")) + 1);
    }

    // prefix: a command that runs the helper (for example as another user).
    // program: the build for tests unless the shipped one is asked for.
    HelperRun run(const QByteArray& input, const QStringList& prefix = {},
                  const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                  const QString& program = QStringLiteral(MOSARO_UNINSTALL_HELPER),
                  const QStringList& arguments = {}) {
        // Starts prefix, program and arguments as one command without a shell, sends the input and
        // waits for the end. The exit code is returned unchecked because several tests expect a
        // refusal.
        QProcess process;
        process.setProcessEnvironment(environment);
        // If a path were ever run as shell text, the "touch pwned" in one test's file name would
        // leave its file here, where that test looks for it.
        process.setWorkingDirectory(env.home());
        // The prefix comes first so that a command such as setpriv can change the user and then
        // start the helper itself.
        const QStringList command = prefix + QStringList{program} + arguments;
        process.start(command.front(), command.mid(1));
        EXPECT_TRUE(process.waitForStarted(20000));
        process.write(input);
        // Marks the end of the request; the helper has no count of operations to go by.
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(60000));
        HelperRun result{process.exitCode(), {}};
        for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
            // The output ends with a newline, so split gives a last empty piece, which is no
            // result line.
            if (!line.isEmpty()) {
                result.lines << QString::fromUtf8(line);
            }
        }
        return result;
    }

    QString trashed(const QString& name) const { return trashFiles() + QLatin1Char('/') + name; }
};

TEST_F(UninstallHelperTest, MovesExactlyWhatItWasGivenOrRefusesIt) {
    QDir().mkpath(trashFiles());
    QDir().mkpath(trashInfo());
    // A dollar sign, brackets, both kinds of quotes and a backslash: the name must reach the
    // rename unchanged, neither expanded nor unquoted.
    const QString hostile = applications() + QStringLiteral("/We $(touch pwned) \"q\" 'x' \\.app");
    const QString newline = applications() + QStringLiteral("/new\nline.app");
    // A proper bundle, but outside the applications folder; Link.app below leads to it.
    const QString target =
        makeBundle(env.systemRoot() + QStringLiteral("/Elsewhere/Target.app"), QStringLiteral("t"));
    makeBundle(hostile, QStringLiteral("h"));
    makeBundle(newline, QStringLiteral("n"));
    // Evil, Deep, Kept and Clash are proper bundles too. They are refused for the path, the depth
    // or the destination in the request, not for what they contain.
    makeBundle(applications() + QStringLiteral("/Evil.app"), QStringLiteral("e"));
    makeBundle(applications() + QStringLiteral("/Sub/Deep.app"), QStringLiteral("d"));
    makeBundle(applications() + QStringLiteral("/Kept.app"), QStringLiteral("k"));
    makeBundle(applications() + QStringLiteral("/Clash.app"), QStringLiteral("c"));
    // Takes the name Clash.app in the Trash, so that the helper has to choose between refusing and
    // replacing.
    TempEnvironment::writeFile(trashed(QStringLiteral("Clash.app/old")), "old");
    QFile::link(target, applications() + QStringLiteral("/Link.app"));
    const QString data = library() + QStringLiteral("/Caches/weird; rm -rf ~ `id`");
    TempEnvironment::writeFile(data + QStringLiteral("/c"), "c");
    TempEnvironment::writeFile(library() + QStringLiteral("/Containers/x/c"), "c");
    TempEnvironment::writeFile(env.systemRoot() + QStringLiteral("/outside/Logs/l"), "l");
    // Logs is a permitted data folder by name, but here it is a link out of the home; operation 10
    // tries to reach a file through it.
    QFile::link(env.systemRoot() + QStringLiteral("/outside/Logs"), library() + QStringLiteral("/Logs"));
    TempEnvironment::writeFile(library() + QStringLiteral("/Preferences/p.plist"), "p");

    // All in one request, so that a refusal in the middle is seen not to stop the later
    // operations. Operations 0, 1 and 5 may go; the others break one rule at a time, in the source
    // or in the destination.
    const std::vector<Op> ops{
        {"app", hostile, trashed(QStringLiteral("We $(touch pwned) \"q\" 'x' \\.app"))},
        {"app", newline, trashed(QStringLiteral("new\nline.app"))},
        {"app", applications() + QStringLiteral("/../Applications/Evil.app"),
         trashed(QStringLiteral("Evil.app"))},
        {"app", applications() + QStringLiteral("/Link.app"), trashed(QStringLiteral("Link.app"))},
        {"app", applications() + QStringLiteral("/Sub/Deep.app"), trashed(QStringLiteral("Deep.app"))},
        {"data", data, trashed(QStringLiteral("weird"))},
        {"data", library() + QStringLiteral("/Containers/x"), trashed(QStringLiteral("x"))},
        {"app", applications() + QStringLiteral("/Kept.app"), env.home() + QStringLiteral("/Kept.app")},
        {"app", applications() + QStringLiteral("/Kept.app"), trashed(QStringLiteral("../../Kept.app"))},
        {"app", applications() + QStringLiteral("/Clash.app"), trashed(QStringLiteral("Clash.app"))},
        {"data", library() + QStringLiteral("/Logs/l"), trashed(QStringLiteral("l"))},
        {"app", QStringLiteral("/etc/passwd"), trashed(QStringLiteral("passwd"))},
        {"data", env.systemRoot() + QStringLiteral("/Applications/Kept.app"), trashed(QStringLiteral("K"))},
        {"data", library() + QStringLiteral("/Preferences/p.plist"), trashed(QStringLiteral("p/q.plist"))},
    };
    const QStringList watched{env.systemRoot(), env.home()};
    // Taken after the set-up and before the run, then edited into the tree the run should leave.
    QMap<QString, QString> expected = snapshot(watched);
    // Renames the moved path and everything below it in the expected tree. For operation 5 the key
    // "<data>/c" keeps its tail "/c" and becomes "<Trash>/weird/c". The slash in the prefix test
    // spares neighbours whose names merely begin alike.
    const auto moveExpected = [&](const QString& from, const QString& to) {
        QMap<QString, QString> next;
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const bool inside = it.key() == from || it.key().startsWith(from + QLatin1Char('/'));
            next.insert(inside ? to + it.key().mid(from.size()) : it.key(), it.value());
        }
        expected = next;
        // Each move also leaves an information file named after the entry in the Trash, for
        // example "weird.trashinfo", not after the source.
        expected.insert(trashInfo() + QLatin1Char('/') + QFileInfo(to).fileName() +
                            QStringLiteral(".trashinfo"),
                        QStringLiteral("file"));
    };
    moveExpected(hostile, ops[0].destination);
    moveExpected(newline, ops[1].destination);
    // Index 5 is the data folder, sent with the shorter destination name "weird": the helper uses
    // the name it is given.
    moveExpected(data, ops[5].destination);

    const HelperRun result = run(request(ops));
    // Eleven operations fail, yet the program ends with 0: the request was well formed and each
    // failure is told in its own line.
    EXPECT_EQ(result.exitCode, 0);
    // Operations 2 and 8 are "invalid path" because of "..", although 2 would resolve to a bundle
    // that may go. 3 is a link, 4 is one level too deep and 10 passes through a link. 6 and 12 lie
    // outside the permitted data folders. 7 leaves the Trash, 13 names a place below an entry of
    // it, and 9 would replace one.
    EXPECT_EQ(result.lines,
              (QStringList{
                  QStringLiteral("OK 0"), QStringLiteral("OK 1"), QStringLiteral("FAIL 2 invalid path"),
                  QStringLiteral("FAIL 3 source not allowed"), QStringLiteral("FAIL 4 source not allowed"),
                  QStringLiteral("OK 5"), QStringLiteral("FAIL 6 source not allowed"),
                  QStringLiteral("FAIL 7 destination not allowed"), QStringLiteral("FAIL 8 invalid path"),
                  QStringLiteral("FAIL 9 destination exists"), QStringLiteral("FAIL 10 source not allowed"),
                  QStringLiteral("FAIL 11 not an application"), QStringLiteral("FAIL 12 source not allowed"),
                  QStringLiteral("FAIL 13 destination not allowed")}));
    // Compares the whole tree, so a refused operation that still made a folder or an information
    // file would show up here.
    EXPECT_EQ(snapshot(watched), expected);
    EXPECT_FALSE(QFileInfo::exists(env.home() + QStringLiteral("/pwned")));
    QFile info(trashInfo() + QStringLiteral("/new\nline.app.trashinfo"));
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    // The newline is written as its percent code, 0A, in the information file; as a plain byte it
    // would end the path line in the middle of the name.
    EXPECT_TRUE(info.readAll().contains("/new%0Aline.app\n"));
}

TEST_F(UninstallHelperTest, AHomeReachedThroughALinkIsCheckedBelowItsResolvedPath) {
    // The home as its password entry names it leads through a link, as when
    // /home leads to /data/home.
    const QString realHomes = env.systemRoot() + QStringLiteral("/data/homes");
    QDir().mkpath(realHomes + QStringLiteral("/user"));
    // The real homes stay in data/homes, and "homes" is a link to them, so every path built from
    // home below passes through that link.
    ASSERT_TRUE(QFile::link(realHomes, env.systemRoot() + QStringLiteral("/homes")));
    const QString home = env.systemRoot() + QStringLiteral("/homes/user");
    const QString realHome = realHomes + QStringLiteral("/user");
    const QString files = home + QStringLiteral("/.local/share/Trash/files");
    QDir().mkpath(files);
    QDir().mkpath(home + QStringLiteral("/.local/share/Trash/info"));
    const QString caches = home + QStringLiteral("/Library/Caches");
    TempEnvironment::writeFile(caches + QStringLiteral("/com.example.a/c"), "c");
    TempEnvironment::writeFile(caches + QStringLiteral("/com.example.b/c"), "c");
    TempEnvironment::writeFile(caches + QStringLiteral("/com.example.c/c"), "c");
    TempEnvironment::writeFile(home + QStringLiteral("/Library/Containers/x/c"), "c");
    TempEnvironment::writeFile(env.systemRoot() + QStringLiteral("/outside/Logs/l"), "l");
    // This link leaves the home, while the one for Preferences stays inside it. Both must be
    // refused: a link below the home counts, not where it leads, although the link above the home
    // is accepted.
    QFile::link(env.systemRoot() + QStringLiteral("/outside/Logs"), home + QStringLiteral("/Library/Logs"));
    QDir().mkpath(home + QStringLiteral("/elsewhere"));
    QFile::link(home + QStringLiteral("/elsewhere"), home + QStringLiteral("/Library/Preferences"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The build for tests takes the home from here, so it gets the spelling with the link in it.
    environment.insert(QStringLiteral("HOME"), home);

    const struct {
        const char* name;
        Op op;
        // "OK" or the reason alone; the comparison below adds "OK 0" or "FAIL 0 " before the
        // reason, since each case is a request of one operation.
        QString line;
    } cases[] = {
        {"data through the link", {"data", caches + "/com.example.a", files + "/com.example.a"}, "OK"},
        {"data by its resolved path",
         {"data", realHome + "/Library/Caches/com.example.b",
          realHome + "/.local/share/Trash/files/com.example.b"},
         "OK"},
        {"not a data folder", {"data", home + "/Library/Containers/x", files + "/x"}, "source not allowed"},
        {"a link to a data folder", {"data", home + "/Library/Logs/l", files + "/l"}, "source not allowed"},
        {"a link inside the Library",
         {"data", home + "/Library/Preferences/p", files + "/p"},
         "source not allowed"},
        {"not a plain path",
         {"data", caches + "/../Caches/com.example.c", files + "/com.example.c"},
         "invalid path"},
        {"a destination outside the Trash",
         {"data", caches + "/com.example.c", home + "/com.example.c"},
         "destination not allowed"},
        {"the link's own folder",
         {"data", env.systemRoot() + "/homes/x", files + "/x"},
         "source not allowed"},
    };
    // One run for each case, so that no result depends on a move made before it. com.example.c
    // serves two refused cases and must still be in place for the second.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HelperRun result = run(request({c.op}), {}, environment);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.lines,
                  QStringList{c.line == QLatin1String("OK") ? QStringLiteral("OK 0")
                                                            : QStringLiteral("FAIL 0 ") + c.line});
    }
    // Both spellings of the home end in the same Trash: the checks use the resolved path, though
    // a.app's neighbour was asked for by the other one.
    for (const char* name : {"com.example.a", "com.example.b"}) {
        EXPECT_TRUE(QFileInfo::exists(realHome + QStringLiteral("/.local/share/Trash/files/") + name +
                                      QStringLiteral("/c")))
            << name;
        EXPECT_TRUE(QFileInfo::exists(realHome + QStringLiteral("/.local/share/Trash/info/") + name +
                                      QStringLiteral(".trashinfo")))
            << name;
        EXPECT_FALSE(QFileInfo::exists(caches + QLatin1Char('/') + name)) << name;
    }
    // The sources of the refused cases are still there, the one outside the home included.
    EXPECT_TRUE(QFileInfo::exists(caches + QStringLiteral("/com.example.c/c")));
    EXPECT_TRUE(QFileInfo::exists(home + QStringLiteral("/Library/Containers/x/c")));
    EXPECT_TRUE(QFileInfo::exists(env.systemRoot() + QStringLiteral("/outside/Logs/l")));
}

TEST_F(UninstallHelperTest, RefusesMalformedRequestsAndApplicationFoldersOthersMayChange) {
    const QString app = makeBundle(applications() + QStringLiteral("/A.app"), QStringLiteral("a"));
    const QString link = applications() + QStringLiteral("/L.app");
    QFile::link(app, link);
    QDir().mkpath(trashFiles());
    QDir().mkpath(trashInfo());
    const QString destination = trashed(QStringLiteral("A.app"));
    // A valid request; the first, second and fourth cases are cut from it, so each differs from a
    // good one in a single point.
    const QByteArray good = request({{"app", app, destination}});
    // "unterminated field" drops the last zero byte, and "missing destination" stops right after
    // the source. The two link cases have no application before the link for it to go with.
    const struct {
        const char* name;
        QByteArray input;
    } malformed[] = {
        {"no version", good.mid(int(qstrlen("mosaro-uninstall-2")) + 1)},
        {"unterminated field", good.chopped(1)},
        {"unknown kind", request({{"both", app, destination}})},
        {"missing destination", good.left(good.lastIndexOf(QFile::encodeName(destination)))},
        {"a link first", request({{"link", link, trashed(QStringLiteral("L.app"))}})},
        {"a link after data",
         request({{"data", library() + QStringLiteral("/Caches/x"), trashed(QStringLiteral("x"))},
                  {"link", link, trashed(QStringLiteral("L.app"))}})},
        {"the older form", olderRequest({{"app", app, destination}}, applications())},
    };
    for (const auto& c : malformed) {
        SCOPED_TRACE(c.name);
        const HelperRun result = run(c.input);
        // A malformed request is refused whole, with code 2 and no result lines, unlike a
        // well-formed one with a forbidden path, which gives 0 and a FAIL line.
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(result.lines.isEmpty());
    }
    // A bundle with the same name and id, but in a folder that is none of the application folders:
    // the place decides, not the bundle.
    const QString elsewhere =
        makeBundle(env.systemRoot() + QStringLiteral("/Elsewhere/A.app"), QStringLiteral("a"));
    EXPECT_EQ(run(request({{"app", elsewhere, destination}})).lines,
              QStringList{QStringLiteral("FAIL 0 source not allowed")});
    ::chmod(QFile::encodeName(applications()).constData(), 0777);
    // The same operation as in the good request; the one change is that anyone may now write to
    // the applications folder, and that alone makes the source not allowed.
    EXPECT_EQ(run(request({{"app", app, destination}})).lines,
              QStringList{QStringLiteral("FAIL 0 source not allowed")});
    EXPECT_TRUE(QFileInfo::exists(app));
    EXPECT_TRUE(QFileInfo::exists(elsewhere));
}

TEST_F(UninstallHelperTest, TheShippedHelperKeepsToItsOwnFolders) {
    const QString app = makeBundle(applications() + QStringLiteral("/A.app"), QStringLiteral("a"));
    const QString data = library() + QStringLiteral("/Caches/com.example.a");
    TempEnvironment::writeFile(data + QStringLiteral("/c"), "c");
    QDir().mkpath(trashFiles());
    QDir().mkpath(trashInfo());
    // Two operations that the build for tests carries out at the end. So the refusals before that
    // come from the folders the shipped helper looks in and not from the request.
    const std::vector<Op> ops{{"app", app, trashed(QStringLiteral("A.app"))},
                              {"data", data, trashed(QStringLiteral("com.example.a"))}};
    // Both folders are watched, so a move in either direction between them would be seen.
    const QStringList watched{env.systemRoot(), env.home()};
    const QMap<QString, QString> before = snapshot(watched);

    // HOME and MOSARO_SYSTEM_ROOT name the temporary tree; the shipped helper
    // reads neither, whoever it runs for, and no folder named in its input.
    const QString shipped = QStringLiteral(MOSARO_SHIPPED_UNINSTALL_HELPER);
    const QProcessEnvironment direct = QProcessEnvironment::systemEnvironment();
    QProcessEnvironment pkexec = direct;
    // The user id pkexec would pass on. With it the helper acts for nobody, without it for the
    // user who started it; neither may lead it to the temporary tree.
    pkexec.insert(QStringLiteral("PKEXEC_UID"), QStringLiteral("65534"));
    for (const QProcessEnvironment& environment : {direct, pkexec}) {
        EXPECT_EQ(run(request(ops), {}, environment, shipped).lines,
                  (QStringList{QStringLiteral("FAIL 0 source not allowed"),
                               QStringLiteral("FAIL 1 source not allowed")}));
    }
    // The older form names the applications folder in its input. It is refused outright, so a
    // caller cannot widen the permitted folders that way.
    EXPECT_EQ(run(olderRequest(ops, applications()), {}, direct, shipped).exitCode, 2);
    EXPECT_EQ(snapshot(watched), before);

    // The build for tests finds the same folders under the temporary tree.
    EXPECT_EQ(run(request(ops)).lines, (QStringList{QStringLiteral("OK 0"), QStringLiteral("OK 1")}));
}

TEST_F(UninstallHelperTest, AnOrdinaryUserMovesOnlyWhatItsOwnRightsAllow) {
    const QString app = makeBundle(applications() + QStringLiteral("/A.app"), QStringLiteral("a"));
    const QString data = library() + QStringLiteral("/Caches/com.example.a");
    TempEnvironment::writeFile(data + QStringLiteral("/c"), "c");
    QDir().mkpath(trashFiles());
    QDir().mkpath(trashInfo());
    // Without this, nobody could not walk into the temporary folders, and the moves would fail
    // there and not at the folder whose rights are tested.
    openUpFixture();
    QProcess chown;
    // The home with its Library and Trash becomes nobody's, while the applications folder remains
    // root's. This splits the two operations into one that may succeed and one that may not.
    chown.start(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("65534:65534"), env.home()});
    ASSERT_TRUE(chown.waitForFinished(20000));

    // setpriv changes user, group and supplementary groups before it starts the helper, so no
    // right of root is left to it.
    const QStringList asNobody{QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                               QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")};
    const HelperRun result = run(request({{"app", app, trashed(QStringLiteral("A.app"))},
                                          {"data", data, trashed(QStringLiteral("d"))}}),
                                 asNobody);
    // A rename needs write access to the folder that holds the source: root's applications folder
    // denies it, the user's own Caches grants it. The first failure does not stop the second
    // operation.
    EXPECT_EQ(result.lines,
              (QStringList{QStringLiteral("FAIL 0 Permission denied"), QStringLiteral("OK 1")}));
    EXPECT_TRUE(QFileInfo::exists(app));
    EXPECT_TRUE(QFileInfo::exists(trashed(QStringLiteral("d/c"))));
}

uid_t ownerOf(const QString& path) {
    struct stat info {};
    // lstat gives the owner of a link itself, not of its target, which the symlink case depends
    // on. If the call fails, the test is marked as failed and the zeroed record yields 0.
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_uid;
}

TEST_F(UninstallHelperTest, OnlyFoldersAndFilesWithASingleNameAreHandedToTheUser) {
    // The moves are for nobody, whose home (HOME, for the build for tests)
    // and Trash these are; what is moved belongs to root.
    QDir().mkpath(trashFiles());
    QDir().mkpath(trashInfo());
    QProcess chown;
    // Done before the data and the bundle are made, so those still belong to root when they are
    // moved and a change of owner can be seen.
    chown.start(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("65534:65534"), env.home()});
    ASSERT_TRUE(chown.waitForFinished(20000));
    // Stands for a file of root's outside the moved folders that can be reached by a second name
    // inside them.
    const QString secret = env.systemRoot() + QStringLiteral("/secret");
    TempEnvironment::writeFile(secret, "root's");
    ::chmod(QFile::encodeName(secret).constData(), 0666);
    const QString data = library() + QStringLiteral("/Caches/com.example.a");
    const QString app = makeBundle(applications() + QStringLiteral("/A.app"), QStringLiteral("a"));
    TempEnvironment::writeFile(data + QStringLiteral("/own"), "o");
    TempEnvironment::writeFile(data + QStringLiteral("/sub/deep"), "d");
    const auto native = [](const QString& path) { return QFile::encodeName(path); };
    // A hard link is the same file under another name: giving "hard" to the user would give them
    // the secret as well. The link count of two is what tells it from an ordinary file.
    ASSERT_EQ(::link(native(secret).constData(), native(data + QStringLiteral("/hard")).constData()), 0);
    ASSERT_EQ(::link(native(secret).constData(), native(app + QStringLiteral("/Contents/hard")).constData()),
              0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/passwd"), data + QStringLiteral("/symlink")));
    // Neither a folder nor a regular file, so it has to move along without being handed over. It
    // also must not make the helper wait, as opening a pipe can.
    ASSERT_EQ(::mkfifo(native(data + QStringLiteral("/pipe")).constData(), 0666), 0);

    // The helper itself runs as root here; this variable names nobody as the user it works for.
    QProcessEnvironment pkexec = QProcessEnvironment::systemEnvironment();
    pkexec.insert(QStringLiteral("PKEXEC_UID"), QStringLiteral("65534"));
    // Both folders move whole. Entries that are not handed over do not make the operation fail.
    EXPECT_EQ(run(request({{"data", data, trashed(QStringLiteral("com.example.a"))},
                           {"app", app, trashed(QStringLiteral("A.app"))}}),
                  {}, pkexec)
                  .lines,
              (QStringList{QStringLiteral("OK 0"), QStringLiteral("OK 1")}));
    // The expected owner by path in the Trash. Folders and files with one name go to nobody; the
    // hard links, the symbolic link and the pipe keep root.
    const struct {
        const char* path; // in the Trash
        uid_t owner;
    } cases[] = {
        {"com.example.a", nobodyUid},
        {"com.example.a/own", nobodyUid},
        {"com.example.a/sub", nobodyUid},
        {"com.example.a/sub/deep", nobodyUid},
        {"com.example.a/hard", 0},
        {"com.example.a/symlink", 0},
        {"com.example.a/pipe", 0},
        {"A.app", nobodyUid},
        {"A.app/Contents/Info.plist", nobodyUid},
        {"A.app/Contents/hard", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ownerOf(trashed(QString::fromUtf8(c.path))), c.owner) << c.path;
    }
    // The originals outside the Trash are checked too, since a change of owner through a link
    // would show there.
    EXPECT_EQ(ownerOf(secret), 0u);
    EXPECT_EQ(ownerOf(QStringLiteral("/etc/passwd")), 0u);
}

TEST_F(UninstallHelperTest, ALinkMovesOnlyTogetherWithTheApplicationItLeadsTo) {
    QDir().mkpath(trashFiles());
    QDir().mkpath(trashInfo());
    const QString real = makeBundle(applications() + QStringLiteral("/Real.app"), QStringLiteral("r"));
    const QString other = makeBundle(applications() + QStringLiteral("/Other.app"), QStringLiteral("o"));
    const QString userApplications = env.home() + QStringLiteral("/Applications");
    QDir().mkpath(userApplications);
    // The links lie in the user's own Applications folder and the bundles in the system's, so a
    // group spans two permitted folders.
    const QString alias = userApplications + QStringLiteral("/Alias.app");
    const QString wrong = userApplications + QStringLiteral("/Wrong.app");
    // Leads to the right bundle, but from a folder where the helper may take nothing.
    const QString far = env.systemRoot() + QStringLiteral("/Opt/Far.app");
    QDir().mkpath(env.systemRoot() + QStringLiteral("/Opt"));
    ASSERT_TRUE(QFile::link(real, alias));
    ASSERT_TRUE(QFile::link(other, wrong));
    ASSERT_TRUE(QFile::link(real, far));
    const Op app{"app", real, trashed(QStringLiteral("Real.app"))};
    // A link goes to the Trash under its own name, not under that of the bundle it leads to.
    const auto linkOp = [this](const QString& path) {
        return Op{"link", path, trashed(QFileInfo(path).fileName())};
    };
    const QStringList watched{env.systemRoot(), env.home()};
    const QMap<QString, QString> before = snapshot(watched);
    // Each request starts with the same valid application and has one link that breaks a rule.
    const struct {
        const char* name;
        std::vector<Op> ops;
        QString reason;
    } refused[] = {
        {"a link to another application", {app, linkOp(alias), linkOp(wrong)}, "link leads elsewhere"},
        {"a link outside the application folders", {app, linkOp(far)}, "source not allowed"},
        {"an application given as its link", {app, linkOp(other)}, "source not allowed"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        QStringList lines;
        // An application and its links stand or fall together, so the reason is expected on every
        // line. In the first case Alias is a proper link to Real, yet operations 0, 1 and 2 all
        // report "link leads elsewhere".
        for (std::size_t i = 0; i < c.ops.size(); ++i) {
            lines << QStringLiteral("FAIL %1 %2").arg(i).arg(c.reason);
        }
        EXPECT_EQ(run(request(c.ops)).lines, lines);
        // Taken again after each refusal: the application at the head of the group must not have
        // moved before its links were checked.
        EXPECT_EQ(snapshot(watched), before);
    }

    // A link that cannot move puts the application back.
    {
        // Nothing can be taken out of an immutable folder, even by root. The link passes the
        // checks and fails at its move, while the application lies in another folder that is not
        // locked.
        const InodeFlags fixed(userApplications, FS_IMMUTABLE_FL);
        // Where the file system keeps no inode flags this part is left out and the rest of the
        // test still runs. The inner block clears the flag before the next request needs the
        // folder.
        if (fixed.set) {
            EXPECT_EQ(run(request({app, linkOp(alias)})).lines,
                      (QStringList{QStringLiteral("FAIL 0 Operation not permitted"),
                                   QStringLiteral("FAIL 1 Operation not permitted")}));
            // Besides the bundle being back, no information file may remain in the Trash from the
            // attempt.
            EXPECT_EQ(snapshot(watched), before);
        }
    }

    // The request that failed in the locked folder now succeeds, so the flag was its one obstacle.
    EXPECT_EQ(run(request({app, linkOp(alias)})).lines,
              (QStringList{QStringLiteral("OK 0"), QStringLiteral("OK 1")}));
    EXPECT_TRUE(QFileInfo(trashed(QStringLiteral("Real.app"))).isDir());
    EXPECT_TRUE(QFileInfo(trashed(QStringLiteral("Alias.app"))).isSymLink());
    // QFileInfo::exists follows links and would answer false for an alias left behind once
    // Real.app is gone, so it could not show that the link itself has moved.
    EXPECT_FALSE(FileAttributes::exists(alias));
    EXPECT_FALSE(FileAttributes::exists(real));
    // The link has its own information file, so it is a separate entry in the Trash.
    EXPECT_TRUE(QFileInfo::exists(trashInfo() + QStringLiteral("/Alias.app.trashinfo")));
}

// Runs the helper directly in place of pkexec.
class DirectRunner : public PrivilegedRunner {
public:
    // Stored before the refusal check, so refused requests are kept as well. A test clears it to
    // find out whether a later call ran the helper at all.
    QByteArray lastInput;
    std::optional<QString> refuse;
    PrivilegedRunResult run(const QString& program, const QStringList& arguments,
                            const QByteArray& input) override {
        lastInput = input;
        if (refuse) {
            // The text takes the place of the error output, with the exit code of a dismissed
            // pkexec dialog, and no process starts.
            return interpret(true, 126, {}, refuse->toUtf8());
        }
        // The bundled helper's build for tests, which finds the temporary tree.
        EXPECT_TRUE(program.endsWith(QStringLiteral("/MosaroUninstallHelper"))) << program.toStdString();
        QProcess process;
        process.start(QStringLiteral(MOSARO_UNINSTALL_HELPER), arguments);
        process.waitForStarted(20000);
        process.write(input);
        // Without the end of input the helper could not tell that the request is complete.
        process.closeWriteChannel();
        process.waitForFinished(60000);
        return interpret(true, process.exitCode(), process.readAllStandardOutput(),
                         process.readAllStandardError());
    }
};

TEST_F(UninstallHelperTest, ABatchMovesEligibleItemsInOneRunAndReportsTheRest) {
    auto runner = std::make_shared<DirectRunner>();
    // Shared by the whole process, and the fixture resets only the workspace, so the test puts
    // this back itself at its end.
    PrivilegedRunner::setShared(runner);
    const Candidate a = bundleCandidate(1, QStringLiteral("A"), QStringLiteral("a"));
    // Lies one folder below the applications folder, which makes it unfit for an administrator
    // move although the bundle is complete.
    const Candidate deep{{2},
                         QStringLiteral("Deep"),
                         makeBundle(applications() + QStringLiteral("/Sub/Deep.app"), QStringLiteral("d"))};
    // No bundle is made for this path: it stands for an application that went away before the
    // move.
    const Candidate vanished{{3}, QStringLiteral("B"), applications() + QStringLiteral("/B.app")};
    // Occupies A.app in the Trash. Here the launcher picks a free name beforehand, which gives "A
    // 2.app" below, whereas the helper refuses a destination that exists.
    TempEnvironment::writeFile(trashed(QStringLiteral("A.app/old")), "old");
    const QString cache = library() + QStringLiteral("/Caches/com.example.a");
    const QString nested = library() + QStringLiteral("/Application Support/x/y");
    TempEnvironment::writeFile(cache + QStringLiteral("/c"), "c");
    TempEnvironment::writeFile(nested, "y");

    // The cache folder is passed twice on purpose. Its second mention must not become a second
    // move, which would find the source gone and count as a failure.
    const PrivilegedBatchResult result =
        moveWithPrivilegesNow({a, deep, vanished}, {cache, nested, cache}, QStringLiteral("unknown"));
    EXPECT_EQ(result.applications.succeeded, std::vector<Candidate>{a});
    // The two fail for different reasons but stand in one list, in the order they were passed.
    EXPECT_EQ(result.applications.failed, (std::vector<Candidate>{deep, vanished}));
    EXPECT_EQ(result.associatedData.failed, QStringList{nested});
    // Some items moved, so the batch has no overall error text; the failed lists tell the rest.
    EXPECT_EQ(result.applications.errorDescription, std::nullopt);
    EXPECT_TRUE(QFileInfo::exists(trashed(QStringLiteral("A 2.app/Contents/Info.plist"))));
    EXPECT_TRUE(QFileInfo::exists(trashed(QStringLiteral("com.example.a/c"))));

    // A refused authorisation fails everything with its text.
    runner->refuse = QStringLiteral("Not authorized");
    const Candidate c = bundleCandidate(4, QStringLiteral("C"), QStringLiteral("c"));
    // The runner's text wins over the fallback "unknown", so the user sees why the authorisation
    // failed.
    const PrivilegedBatchResult refused = moveWithPrivilegesNow({c}, {}, QStringLiteral("unknown"));
    EXPECT_EQ(refused.applications.failed, std::vector<Candidate>{c});
    EXPECT_EQ(refused.applications.errorDescription, QStringLiteral("Not authorized"));

    // Nothing eligible: no run at all.
    runner->lastInput.clear();
    // Both paths are too deep, so no operation is left to send. The failure is then reported
    // without asking for a password, and the fallback text fills in because no run gave a reason.
    const PrivilegedBatchResult none = moveWithPrivilegesNow({deep}, {nested}, QStringLiteral("unknown"));
    EXPECT_TRUE(runner->lastInput.isEmpty());
    EXPECT_EQ(none.applications.failed, std::vector<Candidate>{deep});
    EXPECT_EQ(none.applications.errorDescription, QStringLiteral("unknown"));
    EXPECT_EQ(none.associatedData.failed, QStringList{nested});
    PrivilegedRunner::setShared(nullptr);
}

TEST_F(UninstallHelperTest, AdministratorMovesGoToTheHomeTrashTheUsersOwnMovesUse) {
    auto runner = std::make_shared<DirectRunner>();
    PrivilegedRunner::setShared(runner);
    // One folder inside the home and one outside it, and neither the standard place, so a helper
    // that assumed ".local/share" would fail in both rounds.
    const QString dataHomes[] = {env.home() + QStringLiteral("/data"),
                                 env.systemRoot() + QStringLiteral("/xdg")};
    for (const QString& dataHome : dataHomes) {
        SCOPED_TRACE(dataHome.toStdString());
        // Replaces the fixture's value for one round and gives it back at the end of the round.
        const ScopedEnvironmentVariable data("XDG_DATA_HOME", QFile::encodeName(dataHome));
        const QString files = dataHome + QStringLiteral("/Trash/files/");
        // Made again in each round, since the previous one moved both bundles to its own Trash.
        const Candidate a = bundleCandidate(1, QStringLiteral("A"), QStringLiteral("a"));
        const Candidate b = bundleCandidate(2, QStringLiteral("B"), QStringLiteral("b"));
        const auto operations = planPrivilegedMoves({a.url}, 1);
        ASSERT_TRUE(operations);
        // The launcher has already settled the full destination, so it is checked apart from what
        // the helper does with it.
        EXPECT_EQ(operations->at(0).destinationURL, files + QStringLiteral("A.app"));
        const PrivilegedBatchResult result = moveWithPrivilegesNow({a}, {}, QStringLiteral("unknown"));
        EXPECT_EQ(result.applications.succeeded, std::vector<Candidate>{a})
            << result.applications.errorDescription.value_or(QString()).toStdString();
        // B goes by the user's own move and A by the administrator's; the loop below finds both in
        // one Trash with an information file each.
        EXPECT_EQ(moveApplicationsToTrashNow({b}).succeeded, std::vector<Candidate>{b});
        for (const char* name : {"A.app", "B.app"}) {
            EXPECT_TRUE(
                QFileInfo::exists(files + QString::fromUtf8(name) + QStringLiteral("/Contents/Info.plist")))
                << name;
            EXPECT_TRUE(QFileInfo::exists(dataHome + QStringLiteral("/Trash/info/") +
                                          QString::fromUtf8(name) + QStringLiteral(".trashinfo")))
                << name;
        }
        EXPECT_FALSE(QFileInfo::exists(trashFiles())) << "nothing went to the standard Trash";
    }
    PrivilegedRunner::setShared(nullptr);
}

TEST_F(UninstallHelperTest, TheHomeTrashTheLauncherNamesIsCheckedLikeEveryOtherPath) {
    // The helper runs as root for nobody, whose home this is.
    const QString app = makeBundle(applications() + QStringLiteral("/A.app"), QStringLiteral("a"));
    QDir().mkpath(env.systemRoot() + QStringLiteral("/xdg"));
    QDir().mkpath(env.systemRoot() + QStringLiteral("/shared"));
    openUpFixture();
    // Makes a complete Trash owned by nobody, then for the second kind gives the top folder back
    // to root while its two subfolders stay nobody's. Parents made on the way belong to root.
    const auto makeTrash = [](const QString& trash, bool nobodysOwn) {
        for (const QString& folder :
             {trash, trash + QStringLiteral("/files"), trash + QStringLiteral("/info")}) {
            QDir().mkpath(folder);
            ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), nobodyUid, nobodyGid), 0);
        }
        if (!nobodysOwn) {
            ASSERT_EQ(::chown(QFile::encodeName(trash).constData(), 0, 0), 0);
        }
    };
    const QString own = env.systemRoot() + QStringLiteral("/xdg/Trash");
    makeTrash(own, true);
    makeTrash(env.home() + QStringLiteral("/rootsown/Trash"), false);
    // The Trash is nobody's but the folder around it stays root's, as "shared" is left out of the
    // chown below. The case outside the home rests on that difference.
    makeTrash(env.systemRoot() + QStringLiteral("/shared/Trash"), true);
    QProcess chown;
    chown.start(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("65534:65534"), env.home(),
                                          env.systemRoot() + QStringLiteral("/xdg")});
    ASSERT_TRUE(chown.waitForFinished(20000));
    // The recursive chown has just given this folder to nobody along with the rest of the home, so
    // its root owner has to be restored.
    ASSERT_EQ(::chown(QFile::encodeName(env.home() + QStringLiteral("/rootsown/Trash")).constData(), 0, 0),
              0);
    // Leads to the folder with the good Trash. The same Trash is thus refused by the path through
    // the link and accepted by its direct path in the last case.
    ASSERT_TRUE(
        QFile::link(env.systemRoot() + QStringLiteral("/xdg"), env.home() + QStringLiteral("/linked")));

    QProcessEnvironment pkexec = QProcessEnvironment::systemEnvironment();
    pkexec.insert(QStringLiteral("PKEXEC_UID"), QStringLiteral("65534"));
    // The first three name a well-formed path that fails a check on disk, which gives a FAIL line.
    // The next three are not acceptable as an argument, which ends the program with 2. The one
    // success stands last because it moves away the bundle that all the cases share.
    const struct {
        const char* name;
        QString trash;
        QString line; // empty: the arguments are refused
    } cases[] = {
        {"a link on the way", env.home() + QStringLiteral("/linked/Trash"),
         QStringLiteral("FAIL 0 home Trash not usable")},
        {"the Trash is root's", env.home() + QStringLiteral("/rootsown/Trash"),
         QStringLiteral("FAIL 0 home Trash not usable")},
        {"outside the home in a folder that is not the user's",
         env.systemRoot() + QStringLiteral("/shared/Trash"), QStringLiteral("FAIL 0 home Trash not usable")},
        {"not a Trash", env.home() + QStringLiteral("/Library"), QString()},
        {"not a plain path", env.home() + QStringLiteral("/rootsown/../linked/Trash"), QString()},
        {"a relative path", QStringLiteral("xdg/Trash"), QString()},
        {"the user's own outside the home", own, QStringLiteral("OK 0")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The destination lies in the very Trash the argument names, so a refusal can only come
        // from the check of that Trash.
        const HelperRun result =
            run(request({{"app", app, c.trash + QStringLiteral("/files/A.app")}}), {}, pkexec,
                QStringLiteral(MOSARO_UNINSTALL_HELPER), {QStringLiteral("--home-trash"), c.trash});
        EXPECT_EQ(result.exitCode, c.line.isEmpty() ? 2 : 0);
        EXPECT_EQ(result.lines, c.line.isEmpty() ? QStringList() : QStringList{c.line});
    }
    // The helper ran as root, but what it put into the user's Trash is handed to them.
    EXPECT_EQ(ownerOf(own + QStringLiteral("/files/A.app")), nobodyUid);
    EXPECT_TRUE(QFileInfo::exists(own + QStringLiteral("/info/A.app.trashinfo")));
}

TEST_F(UninstallHelperTest, NoTrashIsMadeAtTheTopOfTheHomesOwnFileSystem) {
    // One disk holds the home and the system root; the user's ~/Applications
    // and, in one case, their data folder lie on disks of their own.
    const QString top = env.systemRoot() + QStringLiteral("/disk");
    QDir().mkpath(top);
    // A file system of its own, so that its top folder differs from the system's and can be
    // inspected. The home and the system root both go on it.
    const ScratchMount disk(top);
    if (!disk.mounted) {
        GTEST_SKIP() << "no file system can be mounted here";
    }
    const QString home = top + QStringLiteral("/home");
    const QString root = top + QStringLiteral("/root");
    const QString ownApplications = home + QStringLiteral("/Applications");
    const QString dataHome = home + QStringLiteral("/data");
    QDir().mkpath(root + QStringLiteral("/Applications"));
    // The mount points must exist before the two mounts below. Those are declared after the outer
    // disk and are therefore unmounted before it.
    QDir().mkpath(ownApplications);
    QDir().mkpath(dataHome);
    const ScratchMount ownDisk(ownApplications);
    const ScratchMount dataDisk(dataHome);
    // The outer mount worked, so these are expected to work too; a failure here is an error and no
    // reason to skip.
    ASSERT_TRUE(ownDisk.mounted && dataDisk.mounted);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Both variables move the helper's folders onto the scratch disk; the fixture's own home and
    // root play no part in this test.
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("MOSARO_SYSTEM_ROOT"), root);
    const QString standard = home + QStringLiteral("/.local/share/Trash");
    // The suffix is the user id of the run, 0 for root. This folder would be at the top of the
    // disk that holds the home, and it must not come into being.
    const QString topTrash = top + QStringLiteral("/.Trash-0");
    const QString ownTrash = ownApplications + QStringLiteral("/.Trash-0");

    // Three ways for the home Trash to be out of use, with the reason expected for each. In the
    // last one the Trash is sound, but a rename cannot reach it from the home's disk.
    const struct {
        const char* name;
        std::function<void()> breakTrash;
        QStringList arguments;
        QString reason;
    } cases[] = {
        {"its files folder is a link",
         [&] {
             QDir().mkpath(standard + QStringLiteral("/info"));
             QDir().mkpath(home + QStringLiteral("/elsewhere"));
             QFile::link(home + QStringLiteral("/elsewhere"), standard + QStringLiteral("/files"));
         },
         {},
         QStringLiteral("home Trash not usable")},
        {"there is none", [] {}, {}, QStringLiteral("home Trash not usable")},
        {"it lies on another disk",
         [&] {
             QDir().mkpath(dataHome + QStringLiteral("/Trash/files"));
             QDir().mkpath(dataHome + QStringLiteral("/Trash/info"));
         },
         {QStringLiteral("--home-trash"), dataHome + QStringLiteral("/Trash")},
         QStringLiteral("home Trash on another file system")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left in the home and on the user's own disk; otherwise
        // B.app's destination would be taken and the second case would still find a Trash.
        QDir(home + QStringLiteral("/.local")).removeRecursively();
        QDir(ownTrash).removeRecursively();
        c.breakTrash();
        // The bundles are written in each round because B.app moves away in every case, while
        // A.app and the data stay and are merely rewritten.
        const QString app = makeBundle(root + QStringLiteral("/Applications/A.app"), QStringLiteral("a"));
        const QString data = home + QStringLiteral("/Library/Caches/com.example.a");
        TempEnvironment::writeFile(data + QStringLiteral("/c"), "c");
        const QString own = makeBundle(ownApplications + QStringLiteral("/B.app"), QStringLiteral("b"));
        // The first two operations name a Trash at the top of the home's own disk, the third one
        // at the top of the disk mounted at the user's Applications.
        const HelperRun result =
            run(request({{"app", app, topTrash + QStringLiteral("/files/A.app")},
                         {"data", data, topTrash + QStringLiteral("/files/com.example.a")},
                         {"app", own, ownTrash + QStringLiteral("/files/B.app")}}),
                {}, environment, QStringLiteral(MOSARO_UNINSTALL_HELPER), c.arguments);
        // A Trash at the top of a disk is meant for disks other than the home's. So operations 0
        // and 1 fail with the state of the home Trash as the reason, and 2 succeeds in the same
        // run.
        EXPECT_EQ(result.lines, (QStringList{QStringLiteral("FAIL 0 ") + c.reason,
                                             QStringLiteral("FAIL 1 ") + c.reason, QStringLiteral("OK 2")}));
        // A refusal must also leave no empty folder behind at the top of the disk.
        EXPECT_FALSE(FileAttributes::exists(topTrash));
        EXPECT_TRUE(QFileInfo::exists(app + QStringLiteral("/Contents/Info.plist")));
        EXPECT_TRUE(QFileInfo::exists(data + QStringLiteral("/c")));
        EXPECT_TRUE(QFileInfo::exists(ownTrash + QStringLiteral("/files/B.app/Contents/Info.plist")));
    }
}

TEST_F(UninstallHelperTest, AnApplicationOnAnotherFileSystemGoesToThatFileSystemsTrashEitherWay) {
    auto runner = std::make_shared<DirectRunner>();
    PrivilegedRunner::setShared(runner);
    // Mounted over the folder before any bundle is made, so that the bundles land on the new file
    // system and the folder becomes its top.
    const ScratchMount disk(applications());
    if (!disk.mounted) {
        // The skip leaves the test at once, so the shared runner has to be reset before it.
        PrivilegedRunner::setShared(nullptr);
        GTEST_SKIP() << "no file system can be mounted here";
    }
    const Candidate shared = bundleCandidate(1, QStringLiteral("Shared"), QStringLiteral("s"));
    const Candidate mine = bundleCandidate(2, QStringLiteral("Mine"), QStringLiteral("m"));
    const QString trash = applications() + QStringLiteral("/.Trash-") + QString::number(::geteuid());
    // An information file that cannot be opened gives empty bytes, so the check for its path line
    // fails and the test needs no separate one.
    const auto infoOf = [&trash](const QString& name) {
        QFile file(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    // The administrator's move, which makes that Trash.
    const auto operations = planPrivilegedMoves({shared.url}, 1);
    ASSERT_TRUE(operations);
    // The launcher plans this destination before the folder exists; the helper makes it during the
    // run below.
    EXPECT_EQ(operations->at(0).destinationURL, trash + QStringLiteral("/files/Shared.app"));
    const PrivilegedBatchResult result = moveWithPrivilegesNow({shared}, {}, QStringLiteral("unknown"));
    EXPECT_EQ(result.applications.succeeded, std::vector<Candidate>{shared})
        << result.applications.errorDescription.value_or(QString()).toStdString();
    EXPECT_TRUE(QFileInfo::exists(trash + QStringLiteral("/files/Shared.app/Contents/Info.plist")));
    // The path is relative to the top of the file system and not absolute as in the home Trash, so
    // the entry still fits when the disk is mounted elsewhere. As the disk is mounted at the
    // applications folder, just the bundle's name remains.
    EXPECT_TRUE(infoOf(QStringLiteral("Shared.app")).contains("\nPath=Shared.app\n"));

    // The user's own.
    const Result plain = moveApplicationsToTrashNow({mine});
    // The user's own move finds the Trash the administrator's move has made and puts its bundle
    // beside the first, so the two ways agree on place and format.
    EXPECT_EQ(plain.succeeded, std::vector<Candidate>{mine})
        << plain.errorDescription.value_or(QString()).toStdString();
    EXPECT_TRUE(QFileInfo::exists(trash + QStringLiteral("/files/Mine.app/Contents/Info.plist")));
    EXPECT_TRUE(infoOf(QStringLiteral("Mine.app")).contains("\nPath=Mine.app\n"));
    // Crossing to the home's file system would take a copy and a delete in place of a rename,
    // which staying on the same disk avoids.
    EXPECT_TRUE(QDir(trashFiles()).isEmpty()) << "nothing crossed to the home Trash";
    PrivilegedRunner::setShared(nullptr);
}

// On another file system both the administrator's moves and the user's own
// use the shared "$topdir/.Trash" when it is a sticky folder and no link, in
// a folder "$uid" made for the user alone; else "$topdir/.Trash-$uid".
TEST_F(UninstallHelperTest, OnAnotherFileSystemTheSharedStickyTrashIsUsedWhenItPassesItsChecks) {
    auto runner = std::make_shared<DirectRunner>();
    PrivilegedRunner::setShared(runner);
    // The tests and the helper run under the same user here, so one id serves for both kinds of
    // move.
    const QString uid = QString::number(::geteuid());
    const QString shared = applications() + QStringLiteral("/.Trash");
    // What stands at the top of the disk as ".Trash", and the Trash both moves should then use.
    // Without the sticky bit users could remove each other's folders, and a link could lead off
    // the disk, so both fall back to the user's own folder, as when there is none.
    const struct {
        const char* name;
        std::function<void()> makeShared;
        QString trash;
    } cases[] = {
        {"a sticky folder",
         [&] {
             QDir().mkpath(shared);
             ::chmod(QFile::encodeName(shared).constData(), 01777);
         },
         shared + QLatin1Char('/') + uid},
        {"a folder without the sticky bit",
         [&] {
             QDir().mkpath(shared);
             ::chmod(QFile::encodeName(shared).constData(), 0777);
         },
         applications() + QStringLiteral("/.Trash-") + uid},
        {"a link to a sticky folder",
         [&] {
             const QString elsewhere = applications() + QStringLiteral("/elsewhere");
             QDir().mkpath(elsewhere);
             ::chmod(QFile::encodeName(elsewhere).constData(), 01777);
             QFile::link(elsewhere, shared);
         },
         applications() + QStringLiteral("/.Trash-") + uid},
        {"none", [] {}, applications() + QStringLiteral("/.Trash-") + uid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh, empty disk for each round, unmounted at its end, so no ".Trash" or moved bundle
        // carries over to the next case.
        const ScratchMount disk(applications());
        if (!disk.mounted) {
            PrivilegedRunner::setShared(nullptr);
            GTEST_SKIP() << "no file system can be mounted here";
        }
        // Has to follow the mount; made earlier, the folder would be hidden beneath the new file
        // system.
        c.makeShared();
        const Candidate admins = bundleCandidate(1, QStringLiteral("Shared"), QStringLiteral("s"));
        const Candidate mine = bundleCandidate(2, QStringLiteral("Mine"), QStringLiteral("m"));
        const auto operations = planPrivilegedMoves({admins.url}, 1);
        ASSERT_TRUE(operations);
        // Planning alone must reach the right choice, since the helper is told the destination and
        // does not pick one.
        EXPECT_EQ(operations->at(0).destinationURL, c.trash + QStringLiteral("/files/Shared.app"));
        const PrivilegedBatchResult result = moveWithPrivilegesNow({admins}, {}, QStringLiteral("unknown"));
        EXPECT_EQ(result.applications.succeeded, std::vector<Candidate>{admins})
            << result.applications.errorDescription.value_or(QString()).toStdString();
        // Comes second and so meets a Trash that already exists. The user's move must accept the
        // folders the helper made.
        const Result own = moveApplicationsToTrashNow({mine});
        EXPECT_EQ(own.succeeded, std::vector<Candidate>{mine})
            << own.errorDescription.value_or(QString()).toStdString();
        for (const char* name : {"Shared.app", "Mine.app"}) {
            EXPECT_TRUE(QFileInfo::exists(c.trash + QStringLiteral("/files/") + QString::fromUtf8(name) +
                                          QStringLiteral("/Contents/Info.plist")))
                << name;
            QFile info(c.trash + QStringLiteral("/info/") + QString::fromUtf8(name) +
                       QStringLiteral(".trashinfo"));
            ASSERT_TRUE(info.open(QIODevice::ReadOnly)) << name;
            // Relative to the top of the disk even when the Trash lies two levels down in
            // ".Trash/<uid>": the line is "Path=Shared.app", without a "..".
            EXPECT_TRUE(info.readAll().contains("\nPath=" + QByteArray(name) + "\n")) << name;
        }
        for (const QString& folder :
             {c.trash, c.trash + QStringLiteral("/files"), c.trash + QStringLiteral("/info")}) {
            // lstat, so that a link in place of one of the folders is seen as a link and fails the
            // folder check.
            struct stat info {};
            ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0) << folder.toStdString();
            EXPECT_TRUE(S_ISDIR(info.st_mode)) << folder.toStdString();
            // The mask takes in the sticky, set-user and set-group bits as well, so the mode must
            // be exactly 0700, with nothing taken over from the 01777 folder around it.
            EXPECT_EQ(info.st_mode & 07777, 0700u) << folder.toStdString();
        }
        EXPECT_TRUE(QDir(trashFiles()).isEmpty()) << "nothing crossed to the home Trash";
    }
    PrivilegedRunner::setShared(nullptr);
}

// The administrator's moves on another file system take the Trash the user's
// own would: the user's folder in the shared ".Trash" only when it is theirs
// or they could make it, else their own ".Trash-$uid", which the helper makes
// for them. The launcher names it, the helper takes it.
TEST_F(UninstallHelperTest, OnAnotherFileSystemTheAdministratorsMovesFallBackAsTheUsersOwnDo) {
    openUpFixture();
    QProcess chown;
    // The planning runs as nobody, whose home and home Trash these are.
    chown.start(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("65534:65534"), env.home()});
    ASSERT_TRUE(chown.waitForFinished(20000));
    QProcessEnvironment pkexec = QProcessEnvironment::systemEnvironment();
    pkexec.insert(QStringLiteral("PKEXEC_UID"), QStringLiteral("65534"));
    const QString uid = QString::number(nobodyUid);
    for (const auto& c : sharedTrashCases()) {
        SCOPED_TRACE(c.name);
        // Mounted with mode 0755 and owned by root: nobody can walk it but can make nothing at its
        // top, so a ".Trash-65534" has to come from the helper.
        const ScratchMount disk(applications());
        if (!disk.mounted) {
            GTEST_SKIP() << "no file system can be mounted here";
        }
        const QString shared = applications() + QStringLiteral("/.Trash");
        QDir().mkpath(shared);
        ::chmod(QFile::encodeName(shared).constData(), c.sharedMode);
        const QString own = shared + QLatin1Char('/') + uid;
        // Runs after the shared folder and its mode are set, since the cases put their own entry
        // inside it.
        c.makeOwn(own);
        const QString app = makeBundle(applications() + QStringLiteral("/A.app"), QStringLiteral("a"));
        // The path in ".Trash" where the case says it serves, otherwise ".Trash-65534". A folder
        // there that belongs to root is passed over even though its mode lets nobody write to it.
        const QString trash = c.shared ? own : applications() + QStringLiteral("/.Trash-") + uid;
        // Taken after the case has placed its folder or link, so that the comparison at the end
        // shows what the planning and the helper added.
        const QMap<QString, QString> before = snapshot({shared});

        std::optional<std::vector<PrivilegedMoveOperation>> operations;
        // The choice depends on what this user could make, so it has to be planned with their
        // rights: with mode 01755 root could create the folder but nobody cannot. If the change of
        // user fails, the thread ends early and operations stays empty, which the next line
        // catches.
        runAs(nobodyUid, nobodyGid, [&] { operations = planPrivilegedMoves({app}, 1); });
        ASSERT_TRUE(operations);
        ASSERT_EQ(operations->size(), 1u);
        EXPECT_EQ(operations->at(0).destinationURL, trash + QStringLiteral("/files/A.app"));
        // Back on the main thread as root, the helper gets the bytes the launcher would send for
        // that plan and has to accept the destination chosen there.
        EXPECT_EQ(run(privilegedHelperInput(*operations), {}, pkexec).lines,
                  QStringList{QStringLiteral("OK 0")});
        EXPECT_TRUE(QFileInfo::exists(trash + QStringLiteral("/files/A.app/Contents/Info.plist")));
        EXPECT_TRUE(QFileInfo::exists(trash + QStringLiteral("/info/A.app.trashinfo")));
        for (const QString& folder :
             {trash, trash + QStringLiteral("/files"), trash + QStringLiteral("/info")}) {
            // Root made these folders, or found them, and they must be the user's in the end;
            // otherwise the user could not empty their Trash.
            EXPECT_EQ(ownerOf(folder), nobodyUid) << folder.toStdString();
        }
        if (!c.shared) {
            // For a refused folder or link the move must leave the shared Trash exactly as the
            // case arranged it.
            EXPECT_EQ(snapshot({shared}), before) << "nothing went into the shared Trash";
            // Matters where the entry is a link to "elsewhere": nothing may have been written
            // through it. In the other cases the folder does not exist, and its snapshot is empty
            // as well.
            EXPECT_TRUE(snapshot({applications() + QStringLiteral("/elsewhere")}).isEmpty());
        }
    }
}

} // namespace
} // namespace mosaro::test

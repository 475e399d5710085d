// The administrator helper program, run directly on a temporary tree.

#include "uninstall/UninstallFixture.h"

#include "platform/PrivilegedRunner.h"
#include "uninstall/UninstallAppsAction.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>

namespace mosaro::test {
namespace {

using namespace UninstallAppsAction;

struct HelperRun {
    int exitCode = -1;
    QStringList lines;
};

// Every path under the folders, with what it is, to see what a run changed.
QMap<QString, QString> snapshot(const QStringList& folders) {
    QMap<QString, QString> tree;
    for (const QString& folder : folders) {
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            tree.insert(info.filePath(), info.isSymLink() ? QStringLiteral("link ") + info.symLinkTarget()
                                         : info.isDir()   ? QStringLiteral("dir")
                                                          : QStringLiteral("file"));
        }
    }
    return tree;
}

class UninstallHelperTest : public UninstallTest {
protected:
    struct Op {
        const char* kind;
        QString source;
        QString destination;
    };

    QByteArray request(const std::vector<Op>& ops, const QString& applicationsFolder) {
        QByteArray input("mosaro-uninstall-1");
        input += '\0';
        input += QFile::encodeName(applicationsFolder) + '\0';
        for (const Op& op : ops) {
            input += QByteArray(op.kind) + '\0' + QFile::encodeName(op.source) + '\0' +
                     QFile::encodeName(op.destination) + '\0';
        }
        return input;
    }

    // prefix: a command that runs the helper (for example as another user).
    HelperRun run(const QByteArray& input, const QStringList& prefix = {},
                  const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(env.home());
        const QStringList command = prefix + QStringList{QStringLiteral(MOSARO_UNINSTALL_HELPER)};
        process.start(command.front(), command.mid(1));
        EXPECT_TRUE(process.waitForStarted(20000));
        process.write(input);
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(60000));
        HelperRun result{process.exitCode(), {}};
        for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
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
    const QString hostile = applications() + QStringLiteral("/We $(touch pwned) \"q\" 'x' \\.app");
    const QString newline = applications() + QStringLiteral("/new\nline.app");
    const QString target =
        makeBundle(env.systemRoot() + QStringLiteral("/Elsewhere/Target.app"), QStringLiteral("t"));
    makeBundle(hostile, QStringLiteral("h"));
    makeBundle(newline, QStringLiteral("n"));
    makeBundle(applications() + QStringLiteral("/Evil.app"), QStringLiteral("e"));
    makeBundle(applications() + QStringLiteral("/Sub/Deep.app"), QStringLiteral("d"));
    makeBundle(applications() + QStringLiteral("/Kept.app"), QStringLiteral("k"));
    makeBundle(applications() + QStringLiteral("/Clash.app"), QStringLiteral("c"));
    TempEnvironment::writeFile(trashed(QStringLiteral("Clash.app/old")), "old");
    QFile::link(target, applications() + QStringLiteral("/Link.app"));
    const QString data = library() + QStringLiteral("/Caches/weird; rm -rf ~ `id`");
    TempEnvironment::writeFile(data + QStringLiteral("/c"), "c");
    TempEnvironment::writeFile(library() + QStringLiteral("/Containers/x/c"), "c");
    TempEnvironment::writeFile(env.systemRoot() + QStringLiteral("/outside/Logs/l"), "l");
    QFile::link(env.systemRoot() + QStringLiteral("/outside/Logs"), library() + QStringLiteral("/Logs"));
    TempEnvironment::writeFile(library() + QStringLiteral("/Preferences/p.plist"), "p");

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
    QMap<QString, QString> expected = snapshot(watched);
    const auto moveExpected = [&](const QString& from, const QString& to) {
        QMap<QString, QString> next;
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const bool inside = it.key() == from || it.key().startsWith(from + QLatin1Char('/'));
            next.insert(inside ? to + it.key().mid(from.size()) : it.key(), it.value());
        }
        expected = next;
        expected.insert(trashInfo() + QLatin1Char('/') + QFileInfo(to).fileName() +
                            QStringLiteral(".trashinfo"),
                        QStringLiteral("file"));
    };
    moveExpected(hostile, ops[0].destination);
    moveExpected(newline, ops[1].destination);
    moveExpected(data, ops[5].destination);

    const HelperRun result = run(request(ops, applications()));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.lines,
              (QStringList{
                  QStringLiteral("OK 0"), QStringLiteral("OK 1"), QStringLiteral("FAIL 2 invalid path"),
                  QStringLiteral("FAIL 3 source not allowed"), QStringLiteral("FAIL 4 source not allowed"),
                  QStringLiteral("OK 5"), QStringLiteral("FAIL 6 source not allowed"),
                  QStringLiteral("FAIL 7 destination not allowed"), QStringLiteral("FAIL 8 invalid path"),
                  QStringLiteral("FAIL 9 destination exists"), QStringLiteral("FAIL 10 source not allowed"),
                  QStringLiteral("FAIL 11 not an application"), QStringLiteral("FAIL 12 source not allowed"),
                  QStringLiteral("FAIL 13 destination not allowed")}));
    EXPECT_EQ(snapshot(watched), expected);
    EXPECT_FALSE(QFileInfo::exists(env.home() + QStringLiteral("/pwned")));
    QFile info(trashInfo() + QStringLiteral("/new\nline.app.trashinfo"));
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    EXPECT_TRUE(info.readAll().contains("/new%0Aline.app\n"));
}

TEST_F(UninstallHelperTest, RefusesMalformedRequestsAndApplicationFoldersOthersMayChange) {
    const QString app = makeBundle(applications() + QStringLiteral("/A.app"), QStringLiteral("a"));
    QDir().mkpath(trashFiles());
    QDir().mkpath(trashInfo());
    const QString destination = trashed(QStringLiteral("A.app"));
    const QByteArray good = request({{"app", app, destination}}, applications());
    const struct {
        const char* name;
        QByteArray input;
    } malformed[] = {
        {"no version", good.mid(int(qstrlen("mosaro-uninstall-1")) + 1)},
        {"unterminated field", good.chopped(1)},
        {"unknown kind", request({{"both", app, destination}}, applications())},
        {"missing destination", good.left(good.lastIndexOf(QFile::encodeName(destination)))},
    };
    for (const auto& c : malformed) {
        SCOPED_TRACE(c.name);
        const HelperRun result = run(c.input);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(result.lines.isEmpty());
    }
    const QStringList folderCases{env.systemRoot() + QStringLiteral("/Elsewhere"), applications()};
    QDir().mkpath(env.systemRoot() + QStringLiteral("/Elsewhere"));
    ::chmod(QFile::encodeName(applications()).constData(), 0777);
    for (const QString& folder : folderCases) {
        SCOPED_TRACE(folder.toStdString());
        EXPECT_EQ(run(request({{"app", app, destination}}, folder)).lines,
                  QStringList{QStringLiteral("FAIL 0 source not allowed")});
    }
    EXPECT_TRUE(QFileInfo::exists(app));
}

TEST_F(UninstallHelperTest, AnOrdinaryUserMovesOnlyWhatItsOwnRightsAllow) {
    const QString app = makeBundle(applications() + QStringLiteral("/A.app"), QStringLiteral("a"));
    const QString data = library() + QStringLiteral("/Caches/com.example.a");
    TempEnvironment::writeFile(data + QStringLiteral("/c"), "c");
    QDir().mkpath(trashFiles());
    QDir().mkpath(trashInfo());
    openUpFixture();
    QProcess chown;
    chown.start(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("65534:65534"), env.home()});
    ASSERT_TRUE(chown.waitForFinished(20000));

    const QStringList asNobody{QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                               QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")};
    const HelperRun result = run(request({{"app", app, trashed(QStringLiteral("A.app"))},
                                          {"data", data, trashed(QStringLiteral("d"))}},
                                         applications()),
                                 asNobody);
    EXPECT_EQ(result.lines,
              (QStringList{QStringLiteral("FAIL 0 Permission denied"), QStringLiteral("OK 1")}));
    EXPECT_TRUE(QFileInfo::exists(app));
    EXPECT_TRUE(QFileInfo::exists(trashed(QStringLiteral("d/c"))));

    // Under pkexec the user's home comes from the password database, never
    // from the environment: nobody's has no Trash.
    QProcessEnvironment pkexec = QProcessEnvironment::systemEnvironment();
    pkexec.insert(QStringLiteral("PKEXEC_UID"), QStringLiteral("65534"));
    EXPECT_EQ(
        run(request({{"app", app, trashed(QStringLiteral("A.app"))}}, applications()), {}, pkexec).lines,
        QStringList{QStringLiteral("FAIL 0 destination not allowed")});
    EXPECT_TRUE(QFileInfo::exists(app));
}

// Runs the helper directly in place of pkexec.
class DirectRunner : public PrivilegedRunner {
public:
    QByteArray lastInput;
    std::optional<QString> refuse;
    PrivilegedRunResult run(const QString& program, const QStringList& arguments,
                            const QByteArray& input) override {
        lastInput = input;
        if (refuse) {
            return interpret(true, 126, {}, refuse->toUtf8());
        }
        QProcess process;
        process.start(program, arguments);
        process.waitForStarted(20000);
        process.write(input);
        process.closeWriteChannel();
        process.waitForFinished(60000);
        return interpret(true, process.exitCode(), process.readAllStandardOutput(),
                         process.readAllStandardError());
    }
};

TEST_F(UninstallHelperTest, ABatchMovesEligibleItemsInOneRunAndReportsTheRest) {
    auto runner = std::make_shared<DirectRunner>();
    PrivilegedRunner::setShared(runner);
    const Candidate a{
        {1}, QStringLiteral("A"), makeBundle(applications() + QStringLiteral("/A.app"), QStringLiteral("a"))};
    const Candidate deep{{2},
                         QStringLiteral("Deep"),
                         makeBundle(applications() + QStringLiteral("/Sub/Deep.app"), QStringLiteral("d"))};
    const Candidate vanished{{3}, QStringLiteral("B"), applications() + QStringLiteral("/B.app")};
    TempEnvironment::writeFile(trashed(QStringLiteral("A.app/old")), "old");
    const QString cache = library() + QStringLiteral("/Caches/com.example.a");
    const QString nested = library() + QStringLiteral("/Application Support/x/y");
    TempEnvironment::writeFile(cache + QStringLiteral("/c"), "c");
    TempEnvironment::writeFile(nested, "y");

    const PrivilegedBatchResult result =
        moveWithPrivilegesNow({a, deep, vanished}, {cache, nested, cache}, QStringLiteral("unknown"));
    EXPECT_EQ(result.applications.succeeded, std::vector<Candidate>{a});
    EXPECT_EQ(result.applications.failed, (std::vector<Candidate>{deep, vanished}));
    EXPECT_EQ(result.associatedData.failed, QStringList{nested});
    EXPECT_EQ(result.applications.errorDescription, std::nullopt);
    EXPECT_TRUE(QFileInfo::exists(trashed(QStringLiteral("A 2.app/Contents/Info.plist"))));
    EXPECT_TRUE(QFileInfo::exists(trashed(QStringLiteral("com.example.a/c"))));

    // A refused authorisation fails everything with its text.
    runner->refuse = QStringLiteral("Not authorized");
    const Candidate c{
        {4}, QStringLiteral("C"), makeBundle(applications() + QStringLiteral("/C.app"), QStringLiteral("c"))};
    const PrivilegedBatchResult refused = moveWithPrivilegesNow({c}, {}, QStringLiteral("unknown"));
    EXPECT_EQ(refused.applications.failed, std::vector<Candidate>{c});
    EXPECT_EQ(refused.applications.errorDescription, QStringLiteral("Not authorized"));

    // Nothing eligible: no run at all.
    runner->lastInput.clear();
    const PrivilegedBatchResult none = moveWithPrivilegesNow({deep}, {nested}, QStringLiteral("unknown"));
    EXPECT_TRUE(runner->lastInput.isEmpty());
    EXPECT_EQ(none.applications.failed, std::vector<Candidate>{deep});
    EXPECT_EQ(none.applications.errorDescription, QStringLiteral("unknown"));
    EXPECT_EQ(none.associatedData.failed, QStringList{nested});
    PrivilegedRunner::setShared(nullptr);
}

} // namespace
} // namespace mosaro::test

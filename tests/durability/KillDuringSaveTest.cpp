// Writes killed with SIGKILL at spread-out moments. A child program of ours
// writes in a loop (a layout save, a user-defaults write, or a replacement of
// the whole database); each round kills it at another point of one write,
// then opens what is on disk: it must be whole, and hold the old or the new
// content, never a mix, never less.

#include "DurabilityLayouts.h"

#include "model/DatabaseCreator.h"
#include "model/LaunchpadDB.h"
#include "model/MosaroModel.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "support/StateTestSupport.h"
#include "support/TestEnvironment.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include <signal.h>
#include <sys/wait.h>

namespace mosaro::test {
namespace {

constexpr int kRounds = 100;

// The child program: a server that forks writers on request (starting a
// program for each kill would cost more than the writes). The test kills a
// writer with SIGKILL and waits until the server has seen it end.
class Writers {
public:
    explicit Writers(const QStringList& arguments) {
        process_.setProgram(QStringLiteral(MOSARO_SAVE_LOOP));
        process_.setArguments(arguments);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start();
    }
    ~Writers() {
        // A writer dies with the server.
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(30000);
        }
    }

    // Forks a writer that begins with content first; false when the server
    // is not there.
    bool start(int first) {
        if (!waitFor([&] { return ready_; })) {
            return false;
        }
        pid_ = 0;
        ended_ = false;
        process_.write(QStringLiteral("go %1\n").arg(first).toLatin1());
        return waitFor([&] { return pid_ != 0; });
    }

    // Lets a writer that said "started" go on.
    void goOn() { process_.write("\n"); }

    // Waits for the writer's count-th line equal to line; false when the
    // writer ended or a minute passed.
    bool waitForLine(const char* line, int count) {
        const QString wanted = QString::fromLatin1(line);
        return waitFor([&] { return ended_ || lines_.count(wanted) >= count; }) && !ended_;
    }

    // Kills the writer; true when it ended by that kill (not before, of its
    // own failure) and the server has reaped it.
    bool kill() {
        readLines();
        if (pid_ <= 0 || ended_) {
            return false; // ended of its own accord: errors() says why
        }
        ::kill(pid_, SIGKILL);
        return waitFor([&] { return ended_; }) && WIFSIGNALED(status_) && WTERMSIG(status_) == SIGKILL;
    }

    // The writer's last line before it ended.
    QString lastLine() const { return lines_.isEmpty() ? QString() : lines_.last(); }
    std::string errors() { return QString::fromUtf8(process_.readAllStandardError()).toStdString(); }

private:
    bool waitFor(const std::function<bool()>& done) {
        QDeadlineTimer deadline(60000);
        for (;;) {
            readLines();
            if (done()) {
                return true;
            }
            if (deadline.hasExpired() || process_.state() == QProcess::NotRunning) {
                return false;
            }
            process_.waitForReadyRead(100);
        }
    }
    void readLines() {
        while (process_.canReadLine()) {
            const QString line = QString::fromUtf8(process_.readLine()).trimmed();
            if (line == QLatin1String("ready")) {
                ready_ = true;
            } else if (line.startsWith(QLatin1String("pid "))) {
                pid_ = line.mid(4).toInt();
                lines_.clear();
            } else if (line.startsWith(QLatin1String("ended "))) {
                status_ = line.section(QLatin1Char(' '), 2, 2).toInt();
                ended_ = true;
            } else {
                lines_ << line;
            }
        }
    }

    QProcess process_;
    bool ready_ = false;
    pid_t pid_ = 0;
    bool ended_ = false;
    int status_ = 0;
    QStringList lines_;
};

class KillDuringWrite : public EnvironmentTest {
protected:
    // Runs kRounds rounds after a few that time a write. Each forks a
    // writer beginning with content first(), waits for its first write to
    // begin, then for a share of that write's time (spread over the whole
    // write and a little beyond, in mixed order), kills it and calls check.
    // A writer that says "started" first is let go on after started has
    // looked.
    void killRounds(const QStringList& arguments, const std::function<int()>& first,
                    const std::function<void()>& check, const std::function<void()>& started = {}) {
        Writers writers(arguments);
        auto startWriter = [&] {
            ASSERT_TRUE(writers.start(first())) << writers.errors();
            if (started) {
                ASSERT_TRUE(writers.waitForLine("started", 1)) << writers.errors();
                started();
                writers.goOn();
            }
            ASSERT_TRUE(writers.waitForLine(durability::beginLine, 1)) << writers.errors();
        };
        // A writer's first write is the one killed, and it takes longer than
        // the ones after it (nothing cached yet, the previous kill's journal
        // to roll back): it is what is timed, a few times.
        std::vector<qint64> timed;
        for (int i = 0; i < 3; ++i) {
            startWriter();
            if (HasFatalFailure()) {
                return;
            }
            QElapsedTimer timer;
            timer.start();
            ASSERT_TRUE(writers.waitForLine(durability::endLine, 1)) << writers.errors();
            timed.push_back(timer.nsecsElapsed());
            ASSERT_TRUE(writers.kill()) << writers.errors();
            check();
            if (HasFatalFailure()) {
                return;
            }
        }
        std::sort(timed.begin(), timed.end());
        const qint64 writeNs = std::max<qint64>(timed[1], 1000);
        const qint64 spreadNs = writeNs * 5 / 4;
        int inside = 0;
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(QStringLiteral("round %1").arg(round).toStdString());
            startWriter();
            if (HasFatalFailure()) {
                return;
            }
            if (round % 10 == 9) {
                // Now and then after a whole write, so that the new content is
                // seen too however slow the machine is at the moment.
                ASSERT_TRUE(writers.waitForLine(durability::endLine, 1)) << writers.errors();
            } else {
                const qint64 share = (round * 37) % kRounds;
                QThread::usleep(
                    static_cast<unsigned long>(spreadNs * (2 * share + 1) / (2 * kRounds) / 1000));
            }
            ASSERT_TRUE(writers.kill()) << writers.errors();
            if (writers.lastLine() == QLatin1String(durability::beginLine)) {
                ++inside;
            }
            check();
            if (HasFatalFailure()) {
                return;
            }
        }
        std::printf("%d of %d kills landed inside a write (one write took about %lld us)\n", inside, kRounds,
                    static_cast<long long>(writeNs / 1000));
        // Otherwise the rounds did not test what they are for.
        EXPECT_GE(inside, kRounds / 4);
    }

    // The layout as it loads back from a database of its own.
    QString savedText(const RootPtr& tree, const QString& path) {
        auto db = freshDatabase(path);
        db->persistRootSync(tree, false);
        return durability::layoutText(db->loadTree()->pages);
    }

    static std::shared_ptr<LaunchpadDB> freshDatabase(const QString& path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        auto connection = DatabaseCreator::createDatabase(path);
        EXPECT_TRUE(connection);
        return LaunchpadDB::fromConnection(std::move(*connection));
    }

    // Opens the database as the launcher does: the check passes and the
    // tree loads; its text.
    static QString openedText(const QString& path) {
        auto db = LaunchpadDB::open(path);
        EXPECT_TRUE(db->runIntegrityCheck());
        RootPtr tree;
        try {
            tree = db->loadTree();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the database does not load: " << e.what();
            return {};
        }
        return durability::layoutText(tree->pages);
    }
};

TEST_F(KillDuringWrite, ALayoutSaveLeavesTheWholeOldOrTheWholeNewLayout) {
    constexpr int apps = 3000;
    const QString path = env->home() + "/layout/db";
    const QString expected[2] = {savedText(durability::layout(0, apps), env->home() + "/scratch0/db"),
                                 savedText(durability::layout(1, apps), env->home() + "/scratch1/db")};
    ASSERT_NE(expected[0], expected[1]);
    freshDatabase(path)->persistRootSync(durability::layout(0, apps), false);

    int found[2] = {0, 0};
    int last = 0;
    // Each child starts with the layout the file does not hold.
    killRounds(
        {"layout", path, QString::number(apps)}, [&] { return 1 - last; },
        [&] {
            const QString text = openedText(path);
            ASSERT_TRUE(text == expected[0] || text == expected[1])
                << "neither layout, " << text.size() << " chars";
            last = text == expected[0] ? 0 : 1;
            ++found[last];
        });
    // Saves were written, not only begun.
    EXPECT_GT(found[1], 0);
}

TEST_F(KillDuringWrite, AUserDefaultsWriteLeavesTheWholeOldOrTheWholeNewFile) {
    constexpr int entries = 2000;
    const QString path = env->home() + "/Library/Preferences/kill.plist";
    const QVariantList values[2] = {durability::defaultsValue(0, entries),
                                    durability::defaultsValue(1, entries)};
    {
        UserDefaults defaults(path);
        defaults.setObject("Stable", QStringLiteral("kept through every write"));
        defaults.setObject("Layout", values[0]);
    }
    int found[2] = {0, 0};
    int last = 0;
    killRounds(
        {"defaults", path, QString::number(entries)}, [&] { return 1 - last; },
        [&] {
            const auto parsed = PropertyList::readFile(path);
            ASSERT_TRUE(parsed) << "the file is missing or torn";
            const QVariantMap map = parsed->toMap();
            EXPECT_EQ(map.value("Stable").toString(), "kept through every write");
            const QVariantList value = map.value("Layout").toList();
            ASSERT_TRUE(value == values[0] || value == values[1])
                << "neither value, " << value.size() << " entries";
            last = value == values[0] ? 0 : 1;
            ++found[last];
            // As the launcher opens it: nothing is moved aside.
            UserDefaults reopened(path);
            EXPECT_FALSE(QFileInfo::exists(path + ".broken"));
        });
    EXPECT_GT(found[1], 0);
}

TEST_F(KillDuringWrite, ReplacingTheDatabaseLeavesAWholeDatabase) {
    constexpr int apps = 1000;
    // The installed applications a new database is made from.
    QStringList installed;
    for (int i = 0; i < 40; ++i) {
        const QString name = QStringLiteral("Sample %1").arg(i);
        installed << name;
        QVariantMap info{{"CFBundleIdentifier", QStringLiteral("com.example.sample%1").arg(i)},
                         {"LSApplicationCategoryType",
                          i % 2 ? "public.app-category.games" : "public.app-category.utilities"}};
        ASSERT_TRUE(PropertyList::writeFile(
            env->systemRoot() + "/Applications/" + name + ".app/Contents/Info.plist", info));
    }
    installed.sort();
    const QString path = layoutDatabasePath(*env);
    const QString launchpad = env->home() + "/launchpad.db";
    const QString layoutFile = env->home() + "/Grids/Mine.mosa";
    const QString imported = savedText(durability::layout(0, apps), launchpad);
    const QString loaded = savedText(durability::layout(1, apps), layoutFile);
    freshDatabase(path)->persistRootSync(durability::layout(1, apps), false);

    int found[3] = {0, 0, 0};
    int round = 0;
    int leftBehind = 0;
    const QDir folder = QFileInfo(path).absoluteDir();
    auto unfinished = [&] { return folder.entryList({"db.new-*"}, QDir::Files | QDir::Hidden); };
    // Each kind of replacement is killed in turn.
    killRounds(
        {"replace", path, launchpad, layoutFile}, [&] { return round++ % 3; },
        [&] {
            ASSERT_TRUE(QFileInfo::exists(path)) << "no database";
            auto db = LaunchpadDB::open(path);
            EXPECT_TRUE(db->runIntegrityCheck());
            RootPtr tree;
            ASSERT_NO_THROW(tree = db->loadTree());
            db.reset();
            const QString text = durability::layoutText(tree->pages);
            QStringList titles = allAppTitles(tree);
            titles.sort();
            const int which = text == imported ? 0 : text == loaded ? 1 : titles == installed ? 2 : -1;
            ASSERT_NE(which, -1) << "neither layout, " << titles.size() << " applications";
            ++found[which];
            if (!unfinished().isEmpty()) {
                ++leftBehind;
            }
            // The copies kept of each replaced file are not what this test counts.
            for (const QString& name : folder.entryList({"db-*"}, QDir::Files)) {
                QFile::remove(folder.filePath(name));
            }
        },
        // The next start removes what a killed replacement left unfinished.
        [&] { EXPECT_EQ(unfinished(), QStringList()); });
    std::printf("imported %d, loaded from a file %d, new %d; %d kills left an unfinished new file\n",
                found[0], found[1], found[2], leftBehind);
    EXPECT_GT(found[0] + found[2], 0);
    EXPECT_GT(leftBehind, 0);
}

} // namespace
} // namespace mosaro::test

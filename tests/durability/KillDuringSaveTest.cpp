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

#include <functional>

namespace mosaro::test {
namespace {

constexpr int kRounds = 100;

struct RoundResult {
    // The child had begun a write and not finished it when it was killed.
    bool insideWrite = false;
};

class ChildProcess {
public:
    explicit ChildProcess(const QStringList& arguments) {
        process_.setProgram(QStringLiteral(MOSARO_SAVE_LOOP));
        process_.setArguments(arguments);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start();
    }
    ~ChildProcess() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }

    // Waits for the count-th line equal to line; false when the child ended
    // or a minute passed.
    bool waitForLine(const char* line, int count) {
        QDeadlineTimer deadline(60000);
        while (seen(line) < count) {
            if (deadline.hasExpired() || process_.state() == QProcess::NotRunning) {
                return false;
            }
            if (!process_.canReadLine()) {
                process_.waitForReadyRead(100);
            }
            readLines();
        }
        return true;
    }

    // Kills the child and reads what it wrote until then.
    void kill() {
        process_.kill();
        process_.waitForFinished(30000);
        readLines();
    }

    QString lastLine() const { return lines_.isEmpty() ? QString() : lines_.last(); }
    QString errors() { return QString::fromUtf8(process_.readAllStandardError()); }

private:
    int seen(const char* line) const { return int(lines_.count(QString::fromLatin1(line))); }
    void readLines() {
        while (process_.canReadLine()) {
            lines_ << QString::fromUtf8(process_.readLine()).trimmed();
        }
    }

    QProcess process_;
    QStringList lines_;
};

class KillDuringWrite : public EnvironmentTest {
protected:
    // Runs kRounds rounds after a first one that times a write. Each starts
    // the child with the arguments for the round, waits for its first write
    // to begin, then for a share of one write's time (spread over the whole
    // write, in mixed order), kills it and calls check.
    void killRounds(const std::function<QStringList(int round)>& arguments,
                    const std::function<void()>& check) {
        QElapsedTimer timer;
        {
            ChildProcess child(arguments(0));
            ASSERT_TRUE(child.waitForLine(durability::beginLine, 1)) << child.errors().toStdString();
            timer.start();
            ASSERT_TRUE(child.waitForLine(durability::endLine, 4)) << child.errors().toStdString();
            child.kill();
        }
        const qint64 writeNs = std::max<qint64>(timer.nsecsElapsed() / 4, 1000);
        check();
        if (HasFatalFailure()) {
            return;
        }
        int inside = 0;
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(QStringLiteral("round %1").arg(round).toStdString());
            ChildProcess child(arguments(round));
            ASSERT_TRUE(child.waitForLine(durability::beginLine, 1)) << child.errors().toStdString();
            if (round % 10 == 9) {
                // Now and then after a whole write, so that the new content is
                // seen too however slow the machine is at the moment.
                ASSERT_TRUE(child.waitForLine(durability::endLine, 1)) << child.errors().toStdString();
            } else {
                const qint64 share = (round * 37) % kRounds;
                QThread::usleep(static_cast<unsigned long>(writeNs * (2 * share + 1) / (2 * kRounds) / 1000));
            }
            child.kill();
            if (child.lastLine() == QLatin1String(durability::beginLine)) {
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
        [&](int) {
            return QStringList{"layout", path, QString::number(apps), QString::number(1 - last)};
        },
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
        [&](int) {
            return QStringList{"defaults", path, QString::number(entries), QString::number(1 - last)};
        },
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
    // Each kind of replacement is killed in turn.
    killRounds(
        [&](int round) {
            return QStringList{"replace", path, launchpad, layoutFile, QString::number(round % 3)};
        },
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
            // The copies kept of each replaced file and the new files a kill left
            // unfinished beside the database are not what this test counts.
            const QDir folder = QFileInfo(path).absoluteDir();
            for (const QString& name : folder.entryList({"db-*", "db.new-*"}, QDir::Files)) {
                QFile::remove(folder.filePath(name));
            }
        });
    std::printf("imported %d, loaded from a file %d, new %d\n", found[0], found[1], found[2]);
    EXPECT_GT(found[0] + found[2], 0);
}

} // namespace
} // namespace mosaro::test

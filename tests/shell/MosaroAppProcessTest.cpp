// The launcher as a process of its own (offscreen, in a fresh HOME): the
// signals that end a session quit it the way its Quit command does, also in
// the middle of the start's icon pass, and a start takes back an AI change
// that the last run left undecided.

#include "model/LaunchpadDB.h"
#include "model/LaunchpadFixture.h"
#include "model/ModelFixtures.h"
#include "platform/UserDefaults.h"
#include "support/StateTestSupport.h"
#include "support/TestEnvironment.h"

#include "make-sample-apps/SampleApps.h"

#include <SQLiteCpp/Database.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

using namespace mosaro;
using namespace mosaro::test;

namespace {

class LauncherProcess {
public:
    // ignored: a signal the launcher starts with ignored (nohup); the others
    // start with their default action, whatever this test runs under.
    // scanning: the background scanner runs (and the start's icon pass with it).
    explicit LauncherProcess(const TempEnvironment& env, int ignored = 0, bool scanning = false) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), env.home());
        environment.insert(QStringLiteral("MOSARO_SYSTEM_ROOT"), env.systemRoot());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), env.home() + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setChildProcessModifier([ignored] {
            for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
                std::signal(signalNumber, signalNumber == ignored ? SIG_IGN : SIG_DFL);
            }
        });
        // -ui-testing: no scanner, so the layout on disk is only what start-up made of it.
        process_.start(QStringLiteral(MOSARO_TEST_BUNDLE_PATH "/Contents/MacOS/MosaroMac"),
                       scanning ? QStringList() : QStringList{QStringLiteral("-ui-testing")});
    }
    ~LauncherProcess() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }

    // Waits until the launcher has logged text.
    bool waitForLine(const QString& text, int ms = 60000) {
        QDeadlineTimer deadline(ms);
        while (!output().contains(text)) {
            if (deadline.hasExpired() || process_.state() == QProcess::NotRunning) {
                return output().contains(text);
            }
            process_.waitForReadyRead(100);
        }
        return true;
    }
    void signal(int signalNumber) { ::kill(pid_t(process_.processId()), signalNumber); }
    bool waitForExit() { return process_.waitForFinished(60000); }

    QString output() {
        output_ += QString::fromUtf8(process_.readAll());
        return output_;
    }
    QProcess& process() { return process_; }

private:
    QTemporaryDir runtime_;
    QProcess process_;
    QString output_;
};

class LauncherProcessTest : public EnvironmentTest {
protected:
    QString dbPath = layoutDatabasePath(*env);

    void SetUp() override {
        QDir().mkpath(QFileInfo(dbPath).absolutePath());
        UserDefaults::standard().setBool(QStringLiteral("OnboardingCompleted"), true);
        UserDefaults::standard().setBool(QStringLiteral("hasLaunchedBefore"), true);
    }

    // A layout file holding the titles on one page.
    static void writeLayout(const QString& path, const QStringList& titles) {
        auto db = emptyLayoutDatabase(path);
        RootPtr root = rootWithPages(1);
        for (const QString& title : titles) {
            root->pages[0]->insertItem(*app(title));
        }
        db->persistRootSync(root, false);
    }

    QStringList savedTitles() {
        auto db = LaunchpadDB::open(dbPath);
        return allAppTitles(db->loadTree());
    }
};

TEST_F(LauncherProcessTest, SessionEndingSignalsQuitAsTheQuitCommandDoes) {
    writeLayout(dbPath, {"A", "B"});
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        const QString name = signalNumber == SIGTERM  ? QStringLiteral("SIGTERM")
                             : signalNumber == SIGINT ? QStringLiteral("SIGINT")
                                                      : QStringLiteral("SIGHUP");
        SCOPED_TRACE(name.toStdString());
        LauncherProcess launcher(*env);
        ASSERT_TRUE(launcher.waitForLine(QStringLiteral("Successfully ran migrations on existing database")))
            << launcher.output().toStdString();
        launcher.signal(signalNumber);
        ASSERT_TRUE(launcher.waitForExit()) << launcher.output().toStdString();
        // The event loop ended and main returned: what runs at quitting ran.
        EXPECT_EQ(launcher.process().exitStatus(), QProcess::NormalExit) << launcher.output().toStdString();
        EXPECT_EQ(launcher.process().exitCode(), 0) << launcher.output().toStdString();
        EXPECT_TRUE(launcher.output().contains(QStringLiteral("Received %1, quitting").arg(name)))
            << launcher.output().toStdString();
    }
}

TEST_F(LauncherProcessTest, ASignalIgnoredAtStartStaysIgnored) {
    writeLayout(dbPath, {"A"});
    LauncherProcess launcher(*env, SIGHUP); // as under nohup
    ASSERT_TRUE(launcher.waitForLine(QStringLiteral("Successfully ran migrations on existing database")))
        << launcher.output().toStdString();
    launcher.signal(SIGHUP);
    EXPECT_FALSE(launcher.process().waitForFinished(1000));
    EXPECT_EQ(launcher.process().state(), QProcess::Running);
    launcher.signal(SIGTERM);
    ASSERT_TRUE(launcher.waitForExit());
    EXPECT_EQ(launcher.process().exitCode(), 0);
    EXPECT_TRUE(launcher.output().contains(QStringLiteral("SIGHUP is ignored, as it was at start")));
    EXPECT_FALSE(launcher.output().contains(QStringLiteral("Received SIGHUP")));
}

TEST_F(LauncherProcessTest, AStartTakesBackAnAIChangeLeftUndecided) {
    // What a launcher killed while an AI change waited leaves: the snapshot
    // from before the change, and a layout file that changed since.
    writeLayout(dbPath + ".aisnapshot", {"A", "B"});
    writeLayout(dbPath, {"A", "B", "FromAI"});
    LaunchpadDB::open(dbPath)->addRemovedApp(QStringLiteral("com.example.c"), 5);
    LaunchpadDB::open(dbPath)->markAIChangeUndecided();

    LauncherProcess launcher(*env);
    ASSERT_TRUE(launcher.waitForLine(QStringLiteral("Successfully ran migrations on existing database")))
        << launcher.output().toStdString();
    const QString output = launcher.output();
    const qsizetype restored = output.indexOf(
        QStringLiteral("[AI] Restored the layout from the snapshot of an AI change left undecided"));
    ASSERT_GE(restored, 0) << output.toStdString();
    EXPECT_LT(restored, output.indexOf(QStringLiteral("Database found at"))); // before loading
    launcher.signal(SIGTERM);
    ASSERT_TRUE(launcher.waitForExit());
    EXPECT_EQ(launcher.process().exitCode(), 0);

    EXPECT_FALSE(QFileInfo::exists(dbPath + ".aisnapshot"));
    EXPECT_EQ(savedTitles(), (QStringList{"A", "B"}));
    EXPECT_TRUE(LaunchpadDB::open(dbPath)->removedBundleIds().isEmpty());
}

// A TERM at a moment after the icon pass began, spread over it (and the
// pre-cache beside it); one moment a test, so that each stays short.
class TerminationDuringTheIconPass : public LauncherProcessTest, public ::testing::WithParamInterface<int> {};

TEST_P(TerminationDuringTheIconPass, EndsCleanlyWithTheLayoutWhole) {
    tools::SampleOptions options;
    options.root = env->systemRoot();
    options.count = 300;
    const tools::SampleTree samples = tools::makeSampleApps(options);
    ASSERT_TRUE(samples.ok()) << samples.errors.join('\n').toStdString();
    // Every sample on the grid. Half have no icon stored yet, which the
    // start's pre-cache reads and stores (as after a start cut short by a
    // kill); the other half have an icon from before their bundles changed,
    // which the start's icon pass reads and stores again, whatever the
    // pre-cache did before it.
    QImage outdated(64, 64, QImage::Format_ARGB32);
    outdated.fill(Qt::magenta);
    {
        auto db = emptyLayoutDatabase(dbPath);
        db->clearRemovedApps();
        RootPtr root = rootWithPages(1);
        bool stored = false;
        for (const tools::SampleBundle& bundle : samples.bundles) {
            AppPtr item = app(bundle.name, bundle.bundleId);
            item->customPath = bundle.path;
            if (stored) {
                item->iconCache = outdated;
            }
            stored = !stored;
            if (root->pages.back()->isFull()) {
                root->addPage();
            }
            root->pages.back()->insertItem(*item);
        }
        db->persistRootSync(root, true);
    }

    LauncherProcess launcher(*env, 0, true);
    ASSERT_TRUE(launcher.waitForLine(QStringLiteral("after bundle changes")))
        << launcher.output().toStdString();
    QThread::msleep(GetParam());
    launcher.signal(SIGTERM);
    ASSERT_TRUE(launcher.waitForExit()) << launcher.output().toStdString();
    const QString out = launcher.output();
    const std::string output = out.toStdString();
    EXPECT_EQ(launcher.process().exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(launcher.process().exitCode(), 0) << output;
    EXPECT_FALSE(out.contains(QStringLiteral("destroying locked mutex"))) << output;
    // It stopped answering as the running instance before it waited for anything.
    const qsizetype notAnswering = out.indexOf(QStringLiteral("No longer answering as the running instance"));
    EXPECT_GE(notAnswering, 0) << output;
    EXPECT_LT(notAnswering, out.indexOf(QStringLiteral("Background work finished"))) << output;
    SQLite::Database db(dbPath.toStdString(), SQLite::OPEN_READONLY);
    const auto count = [&](const char* sql) { return db.execAndGet(sql).getInt64(); };
    EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok");
    EXPECT_EQ(count("SELECT COUNT(*) FROM apps"), qint64(samples.bundles.size()));
    EXPECT_EQ(count("SELECT COUNT(*) FROM items JOIN apps ON apps.item_id = items.rowid"),
              qint64(samples.bundles.size()));
}

INSTANTIATE_TEST_SUITE_P(MillisecondsAfterItBegan, TerminationDuringTheIconPass,
                         ::testing::Values(0, 100, 300, 700, 1500, 3000));

} // namespace

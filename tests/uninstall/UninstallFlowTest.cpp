// The uninstall flow over a loaded grid: which popup follows which step,
// what moves, and what the grid, the database and the shell see.

#include "uninstall/UninstallFixture.h"

#include "model/LaunchpadDB.h"
#include "platform/PrivilegedRunner.h"
#include "settings/LanguageManager.h"
#include "settings/Utils.h"
#include "support/GridStateFixture.h"
#include "support/RecordingShellBridge.h"
#include "uninstall/UninstallFlow.h"
#include "uninstall/UninstallFlowHandler.h"

#include <QFileInfo>
#include <QProcess>

#include <unistd.h>

namespace mosaro::test {
namespace {

using namespace UninstallAppsAction;

// Runs the helper program directly in place of pkexec, or refuses.
class DirectHelperRunner : public PrivilegedRunner {
public:
    // Counted before the refusal check, so a refused request counts too. The refusal test relies
    // on this when it waits for a count of 2.
    int runs = 0;
    // While set, a call starts no process and returns this text as the error output. It stays set
    // until a test clears it, so a second attempt is refused as well.
    std::optional<QString> refusal;
    PrivilegedRunResult run(const QString& program, const QStringList& arguments,
                            const QByteArray& input) override {
        ++runs;
        if (refusal) {
            // 126 is the exit code pkexec gives when its password dialog is dismissed, so
            // interpret sees what a real refusal would give it.
            return interpret(true, 126, {}, refusal->toUtf8());
        }
        // The bundled helper's build for tests, which finds the temporary tree.
        EXPECT_TRUE(program.endsWith(QStringLiteral("/MosaroUninstallHelper"))) << program.toStdString();
        QProcess process;
        // The requested program is checked by its name alone; what starts is the build named by
        // the macro, with the caller's arguments unchanged.
        process.start(QStringLiteral(MOSARO_UNINSTALL_HELPER), arguments);
        process.waitForStarted(20000);
        process.write(input);
        // Closing the channel after the write gives the helper the end of its input; without it a
        // program that reads to the end would sit until the timeout.
        process.closeWriteChannel();
        process.waitForFinished(60000);
        return interpret(true, process.exitCode(), process.readAllStandardOutput(),
                         process.readAllStandardError());
    }
};

// Joins the grid of GridStateTest to a fake workspace, a runner without pkexec and a recording
// shell. A test calls openGrid, requests an uninstall through the manager, then drives the flow
// popup by popup and checks the disk, the grid and the recorded calls.
class UninstallFlowTest : public GridStateTest {
public:
    // Built from env, which the base class must have created by the time its constructor ends. It
    // puts the home Trash inside the temporary home, where trashed() looks.
    ScopedEnvironmentVariable xdgData{"XDG_DATA_HOME", QFile::encodeName(env->home() + "/.local/share")};
    std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
    std::shared_ptr<DirectHelperRunner> runner = std::make_shared<DirectHelperRunner>();
    RecordingShellBridge::Scope shell;
    // Not owned here, and null until openGrid sets it.
    UninstallFlow* flow = nullptr;

    void SetUp() override {
        // The base sets up first; the fakes are in place before the handler is installed, so no
        // uninstall can reach the real workspace or pkexec.
        GridStateTest::SetUp();
        Workspace::setShared(workspace);
        PrivilegedRunner::setShared(runner);
        UninstallFlowHandler::install();
    }
    void TearDown() override {
        // Undone in the opposite order: the handler goes first, while the fakes and the grid it
        // works on still exist.
        UninstallHandler::setInstance(nullptr);
        Workspace::setShared(nullptr);
        PrivilegedRunner::setShared(nullptr);
        GridStateTest::TearDown();
    }

    QString applications() const { return env->systemRoot() + "/Applications"; }
    QString trashed(const QString& name) const { return env->home() + "/.local/share/Trash/files/" + name; }

    // The grid, with a bundle in the applications folder behind each title.
    void openGrid(const std::vector<QStringList>& pages, const QStringList& installed) {
        // The grid must be open before the loop, which looks up its items by title. A title left
        // out of installed gets no bundle and no path, which is how tests make an item that cannot
        // be uninstalled.
        open(tree(pages));
        for (const QString& title : installed) {
            const QString path = applications() + "/" + title + ".app";
            writeInfoPlist(path, {{"CFBundleIdentifier", "com.example." + title.toLower()}});
            for (const AppPtr& app : MosaroModel::allApps(root())) {
                // The suffix form gives one bundle several items: with "Alpha" installed, both
                // "Alpha" and "Alpha_2" point at Alpha.app, while "Alphabet" would not match.
                if (app->title == title || app->title.startsWith(title + "_")) {
                    app->customPath = path;
                }
            }
        }
        // Fetched again after every open, so a test that calls openGrid twice goes on with the
        // flow of the current manager.
        flow = UninstallFlow::of(*manager);
        // Replaced so that no settings program starts; the address is recorded and the opening
        // reported as successful.
        flow->openURL = [this](const QUrl& url) {
            opened << url.toString();
            return true;
        };
    }
    void waitUntilDone() {
        settle([&] { return !flow->isWorking(); });
    }
    template <typename T> const T* shown() const {
        // Null both when no popup is up and when it is of another type, so one check covers both.
        // The pointer looks into the flow's own value: take it again after a step that may change
        // the popup.
        return flow->presentation() ? std::get_if<T>(&*flow->presentation()) : nullptr;
    }
    QStringList labels(const std::vector<UninstallFailureEntry>& entries) const {
        QStringList out;
        for (const auto& e : entries) {
            // Joins label and reason, for example "Shared = Request dismissed", so one list
            // comparison checks both and their order.
            out << e.label + " = " + e.reason;
        }
        return out;
    }
    QStringList toastTexts() const {
        QStringList out;
        for (const Toast& t : toasts->toasts()) {
            out << t.message;
        }
        return out;
    }
    // Not cleared by openGrid, so it adds up over a whole test.
    QStringList opened;
};

TEST_F(UninstallFlowTest, RunningApplicationsAskToQuitThenTheConfirmationListsEveryCandidate) {
    openGrid({{"Busy", "Idle", "Other"}}, {"Busy", "Idle"});
    // The id is the one openGrid writes for the title Busy, in lower case, so of the two requested
    // items this one alone holds up the flow.
    workspace->running.push_back({7, QStringLiteral("com.example.busy"), std::nullopt, {}});
    manager->requestUninstall(ids({"Busy", "Idle"}));
    const auto* running = shown<RunningAppsUninstallRequest>();
    ASSERT_TRUE(running);
    EXPECT_EQ(running->appTitles, QStringList{"Busy"});
    // The popup names the running application but keeps the whole request, Idle included, so that
    // a retry can go on with both.
    EXPECT_EQ(running->itemIds, ids({"Busy", "Idle"}));

    // Still running: the same popup again.
    flow->retryRunningAppsUninstall();
    ASSERT_TRUE(shown<RunningAppsUninstallRequest>());
    // The retry asks the workspace again and does not reuse the first answer: with the list
    // emptied, the same call now leads to the confirmation.
    workspace->running.clear();
    flow->retryRunningAppsUninstall();
    const auto* plan = shown<Plan>();
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan->candidates.size(), 2u);
    EXPECT_EQ(plan->candidates[1].title, "Idle");

    // Steps meant for another popup do nothing.
    flow->retryRunningAppsUninstall();
    flow->openFullDiskAccessSettings();
    flow->authorizePrivilegedUninstall();
    // The three calls above belong to the running, disk access and administrator popups; with the
    // confirmation up they must neither replace nor close it.
    EXPECT_TRUE(shown<Plan>());
    flow->dismissUninstallPopup();
    EXPECT_FALSE(flow->presentation());

    // Nothing can go and nothing runs: nothing is shown.
    manager->requestUninstall(ids({"Other"}));
    // Other has no bundle behind it, so the request ends without a popup, not with a failure
    // report.
    EXPECT_FALSE(flow->presentation());
    EXPECT_TRUE(events().empty());
}

TEST_F(UninstallFlowTest, ConfirmedApplicationsGoToTheTrashAndLeaveTheGridTheSelectionAndTheScans) {
    // Alpha_2 sits inside G and shares Alpha.app with Alpha, so one moved bundle has to clear two
    // items at different depths.
    openGrid({{"Alpha", "Beta", "Gamma", "G[Alpha_2]"}}, {"Alpha", "Beta"});
    // Gamma is selected but not uninstalled; it shows that the selection loses the removed ids and
    // keeps the rest.
    state->setSelectedItemIds(ids({"Gamma", "Alpha", "Alpha_2"}));
    manager->requestUninstall(ids({"Alpha", "Beta", "Alpha_2"}));
    const auto* plan = shown<Plan>();
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan->candidates.size(), 2u) << "two items of Alpha make one candidate";
    flow->confirmUninstall({});
    // The confirmation closes at once, before the moves are done; the wait comes after this check.
    EXPECT_FALSE(flow->presentation());
    waitUntilDone();

    EXPECT_FALSE(flow->presentation());
    // A file inside the bundle is checked, so an empty folder of the right name would not pass.
    EXPECT_TRUE(QFileInfo::exists(trashed("Alpha.app/Contents/Info.plist")));
    EXPECT_TRUE(QFileInfo::exists(trashed("Beta.app/Contents/Info.plist")));
    EXPECT_FALSE(QFileInfo::exists(applications() + "/Alpha.app"));
    EXPECT_EQ(allAppTitles(root()), QStringList{"Gamma"});
    EXPECT_EQ(state->selectedItemIds(), ids({"Gamma"}));
    // The database is saved later than the grid changes, so the test waits for the stored tree and
    // does not read it once.
    settle([&] { return allAppTitles(savedTree()) == QStringList{"Gamma"}; });
    EXPECT_TRUE(state->db()->removedBundleIds().isEmpty()) << "a copy installed again may come back";
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events()[0].name, "mosaromac_apps_uninstalled");
    // Counts moved applications, not grid items: three items were requested, but Alpha and Alpha_2
    // are one bundle, which gives 2. The toast uses the same number.
    EXPECT_EQ(events()[0].properties.value("app_count").toLongLong(), 2);
    EXPECT_EQ(toastTexts(), QStringList{localizedFormat("uninstall_success", qint64(2))});
}

TEST_F(UninstallFlowTest, AnApplicationReachedThroughALinkGoesWithItsLinkAndLeavesNothingToOffer) {
    // Real is left out of the installed titles, so openGrid makes no bundle for it; the test
    // builds one outside the applications folder and sets the path itself.
    openGrid({{"Real", "Other"}}, {"Other"});
    const QString real = env->systemRoot() + "/Opt/Real.app";
    writeInfoPlist(real, {{"CFBundleIdentifier", "com.example.real"}});
    const QString alias = applications() + "/Alias.app";
    // The target is kept as relative text and resolved from the link's folder: from Applications,
    // "../Opt/Real.app" is Opt/Real.app under the system root.
    ASSERT_EQ(::symlink("../Opt/Real.app", QFile::encodeName(alias).constData()), 0);
    // Where the link leads, as the scanner stores it.
    std::static_pointer_cast<MosaroAppNode>(item("Real"))->customPath = real;

    manager->requestUninstall(ids({"Real"}));
    const auto* plan = shown<Plan>();
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan->candidates.size(), 1u);
    EXPECT_EQ(plan->candidates[0].url, real);
    // The item stores only the resolved path, so the plan has to find the link by looking for what
    // leads to the bundle.
    EXPECT_EQ(plan->candidates[0].links, QStringList{alias});
    flow->confirmUninstall({});
    waitUntilDone();
    EXPECT_FALSE(flow->presentation());
    EXPECT_TRUE(QFileInfo(trashed("Real.app")).isDir());
    // The link must arrive as a link and not as a copy of the bundle. isSymLink holds even when
    // the relative target no longer resolves from the Trash.
    EXPECT_TRUE(QFileInfo(trashed("Alias.app")).isSymLink());
    EXPECT_EQ(allAppTitles(root()), QStringList{"Other"});

    // What the missing-applications popup and Ctrl+= offer: nothing of it.
    QStringList installed;
    for (const OsxApp& app : Utils::installedApps()) {
        installed << app.title;
    }
    EXPECT_EQ(installed, QStringList{"Other"});
}

TEST_F(UninstallFlowTest, TickedDataFollowsOnlyAMovedApplication) {
    openGrid({{"Notes"}}, {"Notes"});
    // The folder bears the bundle id that openGrid writes for Notes, which is what ties it to the
    // application in the plan.
    const QString caches = env->home() + "/Library/Caches/com.example.notes";
    TempEnvironment::writeFile(caches + "/c", "c");
    manager->requestUninstall(ids({"Notes"}));
    ASSERT_TRUE(shown<Plan>());
    ASSERT_EQ(shown<Plan>()->associatedDataGroups.size(), 1u);
    flow->confirmUninstall({caches});
    waitUntilDone();
    EXPECT_FALSE(flow->presentation());
    // The ticked folder goes to the Trash under its own name, next to the bundle.
    EXPECT_TRUE(QFileInfo::exists(trashed("com.example.notes/c")));
    EXPECT_EQ(toastTexts(), QStringList{localized("uninstall_success_single")});

    // The bundle is gone before the confirmation: the data stays.
    openGrid({{"Notes"}}, {"Notes"});
    // The first half moved this folder away, so it is written again, as openGrid has just done for
    // the bundle.
    TempEnvironment::writeFile(caches + "/c", "c");
    manager->requestUninstall(ids({"Notes"}));
    ASSERT_TRUE(shown<Plan>());
    // Removed after the plan was built, so the plan still lists Notes and the failure shows up at
    // the move.
    QDir(applications() + "/Notes.app").removeRecursively();
    flow->confirmUninstall({caches});
    waitUntilDone();
    const auto* failure = shown<UninstallFailureReport>();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->titleKey, "uninstall_failed_title");
    ASSERT_EQ(failure->entries.size(), 1u);
    EXPECT_EQ(failure->entries[0].label, "Notes");
    EXPECT_TRUE(QFileInfo::exists(caches + "/c"));
}

TEST_F(UninstallFlowTest, OnlyApplicationsThatNeedAnAdministratorTakeTheAdministratorRun) {
    openGrid({{"Shared", "Mine"}}, {"Shared", "Mine"});
    // Another user's bundle in the applications folder, and one of ours elsewhere.
    ::chown(QFile::encodeName(applications() + "/Shared.app").constData(), nobodyUid, nobodyGid);
    // openGrid also made a Mine.app in the applications folder; the item is pointed at this one
    // instead, so the copy there takes no part.
    const QString home = env->home() + "/Applications/Mine.app";
    writeInfoPlist(home, {{"CFBundleIdentifier", "com.example.mine"}});
    std::static_pointer_cast<MosaroAppNode>(item("Mine"))->customPath = home;

    manager->requestUninstall(ids({"Shared", "Mine"}));
    ASSERT_TRUE(shown<Plan>());
    flow->confirmUninstall({});
    waitUntilDone();
    // The tests run as root, which could rename Shared.app itself. A count of 1 shows that a
    // bundle owned by someone else goes through the helper all the same, and in one run.
    EXPECT_EQ(runner->runs, 1);
    EXPECT_FALSE(flow->presentation()) << "both moved, nothing reported as failed";
    EXPECT_TRUE(QFileInfo::exists(trashed("Shared.app")));
    EXPECT_TRUE(QFileInfo::exists(trashed("Mine.app")));
    EXPECT_TRUE(allAppTitles(root()).isEmpty());
    // The two prevent calls frame the administrator run, and the completion notice comes before
    // the second one lets go.
    EXPECT_EQ(shell.bridge->calls,
              (QStringList{"prevent 1", "show 1 uninstall_privileged_complete", "prevent 0"}));
}

TEST_F(UninstallFlowTest, ARefusedPasswordOffersTheAdministratorRunOnceMoreThenReports) {
    openGrid({{"Shared"}}, {"Shared"});
    ::chown(QFile::encodeName(applications() + "/Shared.app").constData(), nobodyUid, nobodyGid);
    runner->refusal = QStringLiteral("Request dismissed");
    manager->requestUninstall(ids({"Shared"}));
    flow->confirmUninstall({});
    waitUntilDone();
    const auto* again = shown<PrivilegedUninstallRequest>();
    ASSERT_TRUE(again);
    ASSERT_EQ(again->candidates.size(), 1u);
    // Nothing failed for another reason before the refusal, so the second offer has no earlier
    // failures to carry into the final report.
    EXPECT_TRUE(again->priorFailures.empty());

    flow->authorizePrivilegedUninstall();
    EXPECT_FALSE(flow->presentation());
    // Both conditions are needed: the flow may not be working yet when the wait begins, so the
    // count shows that the second run did take place.
    settle([&] { return runner->runs == 2 && !flow->isWorking(); });
    const auto* failure = shown<UninstallFailureReport>();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->titleKey, "uninstall_failed_title");
    EXPECT_EQ(labels(failure->entries), QStringList{"Shared = Request dismissed"});
    EXPECT_EQ(allAppTitles(root()), QStringList{"Shared"});
    // Each refused run must release what it prevented; a lost "prevent 0" would leave it on after
    // the popup.
    EXPECT_EQ(shell.bridge->calls.filter("prevent"),
              (QStringList{"prevent 1", "prevent 0", "prevent 1", "prevent 0"}));
    flow->dismissUninstallPopup();
    EXPECT_FALSE(flow->presentation());
}

TEST_F(UninstallFlowTest, FailedDataIsSortedIntoFullDiskAccessAdministratorAndTheRest) {
    const QString lib = env->home() + "/Library";
    TempEnvironment::writeFile(lib + "/Caches/a", "a");
    TempEnvironment::writeFile(lib + "/Containers/b", "b");
    TempEnvironment::writeFile(lib + "/Application Support/deep/c", "c");
    const QStringList failed{lib + "/Caches/a", lib + "/Containers/b", lib + "/Application Support/deep/c"};

    const ClassifiedDataFailures withContainers =
        UninstallFlow::classifyDataFailures(failed, QStringLiteral("why"));
    // Containers stands for data that needs full disk access. While such a path is among the
    // failures, the administrator list stays empty and Caches/a, otherwise eligible, joins the
    // rest.
    EXPECT_EQ(withContainers.fullDiskAccess, QStringList{lib + "/Containers/b"});
    EXPECT_TRUE(withContainers.administratorEligible.isEmpty());
    EXPECT_EQ(labels(withContainers.rest),
              (QStringList{"~/Library/Caches/a = why", "~/Library/Application Support/deep/c = why"}));

    const ClassifiedDataFailures without =
        UninstallFlow::classifyDataFailures({failed[0], failed[2]}, std::nullopt);
    // Without the container, Caches/a is eligible because it lies directly in its data folder;
    // Application Support/deep/c lies one level further down and is not.
    EXPECT_EQ(without.administratorEligible, QStringList{lib + "/Caches/a"});
    // With no reason given, the localized unknown error fills in. The label shortens the home to
    // "~".
    EXPECT_EQ(labels(without.rest),
              QStringList{"~/Library/Application Support/deep/c = " + localized("uninstall_unknown_error")});
}

TEST_F(UninstallFlowTest, BlockedContainerDataLeadsToTheSettingsWhichOpenOnceAndNotAfterACancel) {
    UserDefaults::standard().setObject("FullDiskAccessSettingsURL", QStringLiteral("x-settings:privacy"));
    const QString container = env->home() + "/Library/Containers/com.example.notes";
    TempEnvironment::writeFile(container + "/c", "c");
    // An immutable folder cannot be renamed even by root, so the application moves and its
    // container stays. The flag lasts until the test ends, covering both rounds, and is then
    // cleared for the clean-up.
    const InodeFlags immovable(container, FS_IMMUTABLE_FL);
    if (!immovable.set) {
        GTEST_SKIP() << "this file system keeps no inode flags";
    }
    // Used twice: openGrid makes the bundle anew, which the previous round moved, while the
    // container is still in place. A failed ASSERT in here leaves the lambda, not the test.
    const auto reachFullDiskAccess = [&] {
        openGrid({{"Notes"}}, {"Notes"});
        manager->requestUninstall(ids({"Notes"}));
        ASSERT_TRUE(shown<Plan>());
        flow->confirmUninstall({container});
        waitUntilDone();
        const auto* request = shown<FullDiskAccessRequest>();
        ASSERT_TRUE(request);
        EXPECT_TRUE(request->priorFailures.empty());
    };
    reachFullDiskAccess();
    flow->openFullDiskAccessSettings();
    // A second press while the opening is pending must not queue another, as the single entry in
    // opened shows later.
    flow->openFullDiskAccessSettings();
    // The opening waits one second on the test clock: at 0.9 nothing has opened and the popup is
    // still up; at 1.1 the address opens and the popup goes.
    time.advance(0.9);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(shown<FullDiskAccessRequest>());
    time.advance(0.2);
    EXPECT_EQ(opened, QStringList{"x-settings:privacy"});
    EXPECT_FALSE(flow->presentation());
    EXPECT_TRUE(flow->isOpeningFullDiskAccessSettings());
    // The flag outlasts the opening: still set at 1.1 seconds, cleared by 3.2.
    time.advance(2.1);
    EXPECT_FALSE(flow->isOpeningFullDiskAccessSettings());

    reachFullDiskAccess();
    flow->openFullDiskAccessSettings();
    flow->dismissUninstallPopup();
    // Long enough for both the opening and the flag to have run out, had the cancel not stopped
    // them. The count of 1 below is left from the first round.
    time.advance(3.5);
    EXPECT_EQ(opened.size(), 1) << "a cancel within the second stops the opening";
    EXPECT_FALSE(flow->isOpeningFullDiskAccessSettings());
}

} // namespace
} // namespace mosaro::test

/*
 * Drives a MosaroState from its start to its quit over SQLite layout files in a per-test
 * environment, then compares three things: the tree in memory, the rows or bytes on disk, and what
 * the scanner log recorded. The common path is readyState(), which writes a small tree to dbPath,
 * builds a state on it and settles until it is ready; a test then edits the tree, saves or
 * replaces it, drains the persistence queue and reads the file back. Time is a manual clock, so
 * delayed work comes due as a test advances it or settles. The user defaults, configuration,
 * workspace and thread pool are shared by the whole process, so a replaced workspace is put back
 * by a local guard.
 */
#include "model/MosaroState.h"
#include "LaunchpadFixture.h"
#include "LockedFile.h"
#include "ModelFixtures.h"
#include "UnprivilegedUser.h"
#include "model/DatabaseCreator.h"
#include "model/LaunchpadDB.h"
#include "model/LoadGridAction.h"
#include "model/MosaroAppNode.h"
#include "platform/Dialogs.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/RegularFile.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "settings/Configuration.h"
#include "settings/LanguageManager.h"
#include "shell/LogLines.h"
#include "support/StateTestSupport.h"
#include "support/TestEnvironment.h"
#include "views/overlays/ToastManager.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QUuid>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

#include <sys/resource.h>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// A grid whose geometry the test can change at will. currentGeometry() returns by value, so a
// geometry captured earlier keeps its numbers when current is edited afterwards; the test of the
// frozen root geometry depends on this.
class FakeLayout : public GridLayoutReference {
public:
    GridGeometry currentGeometry() const override { return current; }
    // The leading 96 is the icon size, the one number the tests read back.
    GridGeometry current{96, QSizeF(110, 140), 12, 18};
};

// Fixture shared by the state tests. Its members outlive everything a test body creates, so a
// state on the stack is destroyed while the clock, the scanner log and dbPath still exist.
class StateTest : public EnvironmentTest {
protected:
    // Declared in the fixture so that timers started by a state find the same manual clock for as
    // long as that state lives. A test reaches a delayed step either with an exact advance, such
    // as 0.3, or with settle().
    ManualClockScope time;
    // Handed to the scanner factory in environment() and read by the tests through created,
    // started and stopped. A test that loops over cases resets the object's contents rather than
    // the pointer, so factories made earlier keep writing to the same log.
    std::shared_ptr<ScannerLog> scanner = std::make_shared<ScannerLog>();
    // Worked out in a member initializer, so env must already exist once the base class is
    // constructed. Some tests point it at another folder later; see reachableLayoutFolder().
    QString dbPath = layoutDatabasePath(*env);

    // Makes the folder but no file in it: a test that does nothing more starts without a database,
    // as on a first run.
    void SetUp() override { QDir().mkpath(QFileInfo(dbPath).absolutePath()); }
    // Alert handlers capture locals of the test body by reference. Those are gone when the body
    // returns, so the handler must not stay installed for the next test.
    void TearDown() override { Dialogs::setAlertHandler(nullptr); }

    // Collects what a state takes from outside: the file, the arguments, the scanner and the
    // defaults. dbPath is read at the time of the call, so a test that moves the layout to another
    // folder has to do so before it calls this.
    MosaroState::Environment environment(QStringList arguments = {}) {
        MosaroState::Environment e;
        e.databasePath = dbPath;
        e.launchArguments = arguments;
        e.scannerFactory = countingScannerFactory(scanner);
        e.defaults = UserDefaults::standardShared();
        return e;
    }

    // Background work hands its results to the main queue, sometimes after a
    // delay.
    void settle(const std::function<bool()>& done) { test::settle(time, done); }

    // A layout folder in top that an unprivileged user can reach (the test
    // HOME is root's alone), with dbPath in it.
    QString reachableLayoutFolder(const QTemporaryDir& top) {
        // QTemporaryDir creates its folder for the owner alone. Without opening that parent, the
        // other user could not reach the layout folder inside, whatever mode the layout folder
        // itself had.
        UnprivilegedUser::openToEveryone(top.path());
        const QString folder = top.path() + "/layout";
        // From here on environment() and readyState() work on the new path, so this must run
        // before either of them. A path built from dbPath, such as that of the snapshot, also has
        // to be worked out afterwards.
        dbPath = folder + "/db";
        QDir().mkpath(folder);
        return folder;
    }

    // Writes only the Info.plist of a bundle under the test's system root. writeApp("Chess") gives
    // the identifier com.example.chess, the same one app("Chess") makes up, and the category key
    // is left out altogether when no category is passed.
    void writeApp(const QString& name, const QString& category = {}) {
        QVariantMap info{{"CFBundleIdentifier", "com.example." + name.toLower()}};
        if (!category.isEmpty()) {
            info["LSApplicationCategoryType"] = category;
        }
        PropertyList::writeFile(env->systemRoot() + "/Applications/" + name + ".app/Contents/Info.plist",
                                info);
    }

    // A ready state over a database holding a saved tree.
    std::unique_ptr<MosaroState> readyState(const std::vector<QString>& pageTitles = {"A", "B"}) {
        // Builds the file first and the state second. All titles go on one page in the order
        // given, and an empty list leaves that page empty. The state comes back with its
        // background scanner already started, so a test that compares files byte for byte or
        // counts scanner starts usually stops it first.
        auto db = emptyLayoutDatabase(dbPath);
        RootPtr root = rootWithPages(1);
        for (const QString& t : pageTitles) {
            root->pages[0]->insertItem(*app(t));
        }
        db->persistRootSync(root, false);
        // Lets go of this connection before the state opens the same file, so the state's load
        // does not share it with a leftover user.
        db.reset();
        UserDefaults::standard().setBool("OnboardingCompleted", true);
        auto state = std::make_unique<MosaroState>(environment());
        // The load ends on the main queue and partly on the clock, so ready is reached only by
        // serving both. Returning earlier would hand out a state that still shows its placeholder
        // tree.
        settle([&] { return state->state() == MosaroState::State::ready; });
        return state;
    }
};

// Icons for bundles under "/precache/": records each asked-for path and
// holds the first request until released.
class HoldingWorkspace : public Workspace {
public:
    // Runs on the thread that asks for the icon. The path is recorded and announced before the
    // wait, so a test can learn that a read has begun while it is still held. Once released, a
    // request returns a red 8 by 8 image, which tests use to tell a bundle's icon from a stored
    // one.
    QImage iconForFile(const QString& path) override {
        // Other bundles get a null image at once and are not recorded, so the applications of the
        // usual fixtures neither block a thread nor show up in paths().
        if (!path.startsWith(QLatin1String("/precache/"))) {
            return {};
        }
        std::unique_lock lock(mutex_);
        paths_ << path;
        changed_.notify_all();
        // Waiting gives up the mutex, which lets release(), paths() and waitForPaths() in
        // meanwhile. The 20 second limit keeps a test that fails before releasing from holding a
        // pool thread for good.
        changed_.wait_for(lock, std::chrono::seconds(20), [&] { return released_; });
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(Qt::red);
        return image;
    }
    // True once at least count requests have been recorded, false after 20 seconds. The count is
    // checked before any waiting, so a request that came in before this call is not missed.
    bool waitForPaths(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return paths_.size() >= count; });
    }
    // Stays released: requests after this one do not wait either. A test that only wants the
    // record of paths calls it before the first request.
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    QStringList paths() {
        // Copies the list under the lock, since a pool thread may be appending to it.
        std::lock_guard lock(mutex_);
        return paths_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    QStringList paths_;
    bool released_ = false;
};

} // namespace

// The first state is settled inside the constructor. The empty timer list and the drain show that
// nothing is queued to move it on later: it waits for the person, with no database and no scanner
// worker.
TEST_F(StateTest, AFirstRunWithoutADatabaseGoesToOnboarding) {
    MosaroState state(environment());
    EXPECT_EQ(state.state(), MosaroState::State::onboarding);
    EXPECT_FALSE(state.db());
    EXPECT_FALSE(state.isScanning());
    EXPECT_EQ(time.clock().pendingCount(), 0u);
    MainQueue::drain();
    EXPECT_EQ(state.state(), MosaroState::State::onboarding);
    EXPECT_EQ(scanner->created, 0);
}

// Unlike the first run, the missing file is reported a turn later. The constructor leaves the
// state at initing, and the main queue moves it to databaseNotFound, so code that looks right
// after construction must expect the in-between value.
TEST_F(StateTest, ACompletedOnboardingWithoutADatabaseAsksForOne) {
    UserDefaults::standard().setBool("OnboardingCompleted", true);
    MosaroState state(environment());
    EXPECT_EQ(state.state(), MosaroState::State::initing);
    MainQueue::drain();
    EXPECT_EQ(state.state(), MosaroState::State::databaseNotFound);
    EXPECT_FALSE(state.isReady());
}

// Fixes the order in which a successful load tells its listeners, which views rely on when they
// read one property in reaction to another.
TEST_F(StateTest, ADatabaseLoadsThenTheGridIsReadyAndScanningStarts) {
    auto db = emptyLayoutDatabase(dbPath);
    RootPtr root = rootWithPages(1);
    root->pages[0]->insertItem(*app("A"));
    db->persistRootSync(root, false);
    db.reset();

    MosaroState state(environment()); // onboarding not completed, but a file exists
    // The existing file alone makes the constructor mark onboarding as completed; the test has not
    // set it.
    EXPECT_TRUE(UserDefaults::standard().boolean("OnboardingCompleted"));
    // Connected after construction, so only what follows is recorded: "state" for loadingApps,
    // then "root", "state" for ready, "ready" and "error". The tree is therefore in place before
    // anyone hears that the grid is ready.
    QStringList order;
    QObject::connect(&state, &MosaroState::rootChanged, [&] { order << "root"; });
    QObject::connect(&state, &MosaroState::stateChanged, [&] { order << "state"; });
    QObject::connect(&state, &MosaroState::isReadyChanged, [&] { order << "ready"; });
    QObject::connect(&state, &MosaroState::errorMessageChanged, [&] { order << "error"; });
    MainQueue::drain();
    EXPECT_EQ(state.state(), MosaroState::State::loadingApps);
    settle([&] { return state.isReady(); });
    EXPECT_EQ(order, (QStringList{"state", "root", "state", "ready", "error"}));
    EXPECT_EQ(state.state(), MosaroState::State::ready);
    EXPECT_EQ(allAppTitles(state.root()), QStringList{"A"});
    EXPECT_TRUE(state.isScanning());
    EXPECT_EQ(scanner->started, 1);
    // Scanning already runs at this point. The second request must find the worker and not ask the
    // factory for another.
    state.startBackgroundScanning();
    EXPECT_EQ(scanner->created, 1); // one worker
}

// The flag travels in the launch arguments after the program name. The grid still becomes ready;
// only the worker is missing, and stopping has to cope with that.
TEST_F(StateTest, UiTestingKeepsTheScannerOff) {
    auto db = emptyLayoutDatabase(dbPath);
    db.reset();
    UserDefaults::standard().setBool("OnboardingCompleted", true);
    MosaroState state(environment({"MosaroMac", "-ui-testing"}));
    settle([&] { return state.isReady(); });
    EXPECT_EQ(scanner->created, 0);
    state.stopBackgroundScanning(); // no worker: still fine
}

TEST_F(StateTest, ADatabaseThatFailsItsCheckShowsTheErrorAndNeverBecomesReady) {
    // 8192 bytes of the letter z have no SQLite header, so the check fails on the content and not
    // because the file is missing.
    TempEnvironment::writeFile(dbPath, QByteArray(8192, 'z'));
    UserDefaults::standard().setBool("OnboardingCompleted", true);
    MosaroState state(environment());
    // The check runs in the constructor, so the message is there before the main queue has turned.
    // The state still goes on to loadingApps, where it stays without becoming ready.
    EXPECT_EQ(state.errorMessage(), QStringLiteral("Database integrity check failed"));
    MainQueue::drain();
    EXPECT_EQ(state.state(), MosaroState::State::loadingApps);
    // Gives a hand-over that might wait on the clock the time to arrive, so that the checks below
    // do not pass merely for being early.
    time.advance(1.0);
    EXPECT_FALSE(state.isReady());
    EXPECT_EQ(scanner->created, 0);
}

// Turning edit mode on drops the reveal request at once; turning it off drops the selection, but
// only on the next turn of the main queue. The observer counts 3 for three calls although the
// second one sets true over true, so listeners must accept repeats.
TEST_F(StateTest, EditModePostsEachTimeAndClearsRevealOrSelection) {
    MosaroState state(environment());
    int posted = 0;
    auto token = NotificationCenter::defaultCenter().addObserver("EditModeChanged", nullptr,
                                                                 [&](const Notification&) { ++posted; });
    state.setRevealRequest(MosaroState::RevealRequest{QUuid::createUuid(), 5, {}});
    state.setSelectedItemIds({1, 2});
    state.setIsEditMode(true);
    EXPECT_FALSE(state.revealRequest());
    state.setIsEditMode(true);
    state.setIsEditMode(false);
    EXPECT_EQ(state.selectedItemIds().size(), 2); // cleared on the next turn
    MainQueue::drain();
    EXPECT_TRUE(state.selectedItemIds().isEmpty());
    EXPECT_EQ(posted, 3);
    NotificationCenter::defaultCenter().removeObserver(token);
}

// Follows the captured geometry through two groups opened one after the other. The live icon size
// drops to 50 while the first is open, yet the capture still says 96 after the second opens:
// switching groups does not take a new one, and only closing clears it.
TEST_F(StateTest, OpeningAGroupFreezesTheRootGeometryUntilItCloses) {
    MosaroState state(environment());
    FakeLayout layout;
    state.rootGridLayout = &layout;
    auto g1 = group("G1");
    auto g2 = group("G2");
    state.setOpenGroup(g1);
    ASSERT_TRUE(layout.capturedGeometry);
    EXPECT_EQ(layout.capturedGeometry->iconSize, 96);
    layout.current.iconSize = 50;
    state.setOpenGroup(g2);
    EXPECT_EQ(layout.capturedGeometry->iconSize, 96);
    // Compares addresses, so the group on show must be the very object passed in. The cast makes
    // both sides pointers to the container base, which need not have the same address as the group
    // itself.
    EXPECT_EQ(&state.currentContainer(), static_cast<MosaroPagesContainer*>(g2.get()));
    // The root and the open group each keep a page index, and currentContainerPageIndex() picks
    // one of them. With 3 and 1 set it reads 1 while the group is open; after closing, the group's
    // index is back at 0 and the root's 3 shows again.
    state.setCurrentPageIndex(3);
    state.setCurrentGroupPageIndex(1);
    EXPECT_EQ(state.currentContainerPageIndex(), 1);
    state.closeOpenGroup();
    EXPECT_FALSE(layout.capturedGeometry);
    EXPECT_FALSE(state.openGroup());
    EXPECT_EQ(state.currentGroupPageIndex(), 0);
    EXPECT_EQ(state.currentContainerPageIndex(), 3);
}

// Three applications of three categories go through the whole creation: found under the system
// root, laid out by category, written to a new file and put on show.
TEST_F(StateTest, ANewDatabaseIsLaidOutByCategoryFromTheInstalledApplications) {
    writeApp("Chess", "public.app-category.games");
    writeApp("Ledger", "public.app-category.finance");
    writeApp("Editor", "public.app-category.developer-tools");
    MosaroState state(environment());
    ASSERT_EQ(state.state(), MosaroState::State::onboarding);
    bool finished = false;
    bool succeeded = false;
    state.createNewDatabase([&](bool ok) {
        finished = true;
        succeeded = ok;
    });
    // The change to loadingApps happens within the call, before any background work could report
    // back.
    EXPECT_EQ(state.state(), MosaroState::State::loadingApps);
    settle([&] { return finished; });
    ASSERT_TRUE(succeeded);
    EXPECT_EQ(state.state(), MosaroState::State::ready);
    EXPECT_TRUE(state.isReady());
    QStringList titles = allAppTitles(state.root());
    // Sorted because the order on the pages follows the categories, which is not what is being
    // checked here.
    titles.sort();
    EXPECT_EQ(titles, (QStringList{"Chess", "Editor", "Ledger"}));
    for (const PagePtr& page : state.root()->pages) {
        EXPECT_TRUE(page->categoryId.has_value());
    }
    ASSERT_TRUE(state.db());
    // The file may still be waiting for its write when the callback has run, so the queue is
    // drained before the saved tree is read.
    state.db()->drainPersistenceQueue();
    EXPECT_EQ(allAppTitles(state.db()->loadTree()).size(), 3);
    // The new database is built under a name starting with "db.new-" beside the real one. None may
    // remain once it has taken its place.
    EXPECT_EQ(QDir(QFileInfo(dbPath).absolutePath()).entryList({"db.new-*"}, QDir::Files).size(), 0);
}

namespace {

// Every bundle shows a small red icon.
class RedIconWorkspace : public Workspace {
public:
    QImage iconForFile(const QString&) override {
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(Qt::red);
        return image;
    }
};

} // namespace

// Checks which icons stay in memory after a creation. Those of the page on show and its direct
// neighbours are kept; the others are read once, stored in the database and dropped.
TEST_F(StateTest, ANewDatabaseKeepsOnlyTheIconsOfThePagesNearTheOneOnShow) {
    Workspace::setShared(std::make_shared<RedIconWorkspace>());
    // Puts the workspace back also when an ASSERT leaves the test early. It is declared before the
    // state, so the state is destroyed first and does not see the workspace change.
    struct Restore {
        ~Restore() { Workspace::setShared(nullptr); }
    } restore;
    const qint64 capacity = Configuration::shared().MAX_ROWS() * Configuration::shared().MAX_COLS();
    // One more than four full pages. With a grid of 5 by 7 that is 35 per page and 141
    // applications, so the fifth page holds a single one.
    for (qint64 i = 0; i < capacity * 4 + 1; ++i) {
        writeApp(QStringLiteral("App%1").arg(i, 4, 10, QLatin1Char('0')));
    }
    MosaroState state(environment());
    // Set before the creation, because this index decides which pages count as near: with 2 on
    // show, pages 1 to 3 keep their icons and pages 0 and 4 do not.
    state.setCurrentPageIndex(2);
    bool succeeded = false;
    state.createNewDatabase([&](bool ok) { succeeded = ok; });
    settle([&] { return state.isReady(); });
    ASSERT_TRUE(succeeded);
    ASSERT_EQ(state.root()->pages.size(), 5u);
    state.db()->drainPersistenceQueue();
    // The far pages' icons are read and stored in the background.
    settle([&] {
        for (const AppPtr& app : MosaroModel::allApps(state.root())) {
            if (state.db()->cachedIcon(app->uuid).isNull()) {
                return false;
            }
        }
        return true;
    });
    for (std::size_t page = 0; page < state.root()->pages.size(); ++page) {
        const bool near = page >= 1 && page <= 3;
        for (const AppPtr& app : MosaroModel::allItems(state.root()->pages[page])) {
            EXPECT_EQ(app->iconCache.isNull(), !near) << "page " << page << ": " << app->title.toStdString();
            // Every icon read was saved, so a dropped one can be read back.
            EXPECT_EQ(state.db()->cachedIcon(app->uuid).pixelColor(1, 1), QColor(Qt::red))
                << app->title.toStdString();
        }
    }
}

TEST_F(StateTest, ALoadedLayoutLeavesStoredIconsInTheDatabaseAndStoresTheFarPagesMissingOnes) {
    auto workspace = std::make_shared<HoldingWorkspace>();
    // Released from the start: this workspace serves as a record of the paths asked for and holds
    // nobody up.
    workspace->release();
    Workspace::setShared(workspace);
    struct Restore {
        ~Restore() { Workspace::setShared(nullptr); }
    } restore;
    Configuration::shared().setOptimizationMode(OptimizationMode::speed);
    {
        // Page 0 holds one application with a stored icon and one without, and so does page 2.
        // Page 1 stays empty and serves only as the distance between them.
        auto db = emptyLayoutDatabase(dbPath);
        RootPtr root = rootWithPages(3); // page 0 on show, page 2 far from it
        fill(root->pages[0], {app("Shown"), app("ShownNew")});
        fill(root->pages[2], {app("Far"), app("FarNew")});
        for (const AppPtr& a : MosaroModel::allApps(root)) {
            // The "/precache/" prefix makes HoldingWorkspace record the request and answer with a
            // red icon, so any bundle that is read can be seen afterwards.
            a->customPath = "/precache/" + a->title + ".app";
        }
        db->persistRootSync(root, false);
        QImage green(8, 8, QImage::Format_ARGB32);
        green.fill(Qt::green);
        // Stored icons are green and bundle icons red, so the colour tells where an icon came
        // from. The uuid must match what app() makes up, "uuid-" and the title, or the entry would
        // belong to no application.
        for (const QString title : {"Shown", "Far"}) {
            db->persistIcons(LaunchpadDB::IconEntry{0, "uuid-" + title, title, green, QImage()});
        }
    }
    UserDefaults::standard().setBool("OnboardingCompleted", true);
    MosaroState state(environment());
    settle([&] { return state.isReady(); });
    ASSERT_TRUE(state.isReady());
    // Searches the state's tree on each call, since the load made its own nodes and those of the
    // setup block are gone. It returns null for an unknown title, which is why both names are
    // asserted before they are dereferenced.
    auto named = [&](const QString& title) {
        for (const AppPtr& a : MosaroModel::allApps(state.root())) {
            if (a->title == title) {
                return a;
            }
        }
        return AppPtr();
    };
    ASSERT_TRUE(named("ShownNew") && named("FarNew"));
    // Two different ends of the background work: the near icon arrives in memory, the far one in
    // the database. Waiting for only one of them would leave the checks below open to chance.
    settle([&] {
        return !named("ShownNew")->iconCache.isNull() && !state.db()->cachedIcon("uuid-FarNew").isNull();
    });
    // Runs the hand-overs still queued. An icon wrongly given to a node would arrive here, before
    // the checks that expect null.
    MainQueue::drain();

    // Only the icons with nothing stored come from the bundles.
    QStringList asked = workspace->paths();
    asked.sort();
    EXPECT_EQ(asked, (QStringList{"/precache/FarNew.app", "/precache/ShownNew.app"}));
    // Stored icons stay in the database until a page draws them.
    EXPECT_TRUE(named("Shown")->iconCache.isNull());
    EXPECT_TRUE(named("Far")->iconCache.isNull());
    // A missing one is kept near the page on show, stored (not kept) far from it.
    EXPECT_EQ(named("ShownNew")->iconCache.pixelColor(1, 1), QColor(Qt::red));
    EXPECT_TRUE(named("FarNew")->iconCache.isNull());
    EXPECT_EQ(state.db()->cachedIcon("uuid-FarNew").pixelColor(1, 1), QColor(Qt::red));
}

// Each of five pages gets one application whose icon is also in the database and one whose icon
// exists in memory only. Turning to another page may drop the first kind, since it can be read
// back, but not the second.
TEST_F(StateTest, TurningPagesLetsGoOfTheStoredIconsOfPagesAwayFromTheOneOnShow) {
    Configuration::shared().setOptimizationMode(OptimizationMode::speed);
    auto state = readyState({});
    RootPtr root = state->root();
    // readyState({}) leaves one empty page. The pages are added to the state's own tree, because
    // the state looks at that tree when the page turns.
    while (root->pages.size() < 5) {
        root->addPage();
    }
    QImage blue(8, 8, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    std::vector<AppPtr> stored;
    for (std::size_t page = 0; page < root->pages.size(); ++page) {
        // fill() returns the copies that are on the page, not the nodes passed in. Setting
        // iconCache on the originals would have no effect on the tree.
        const auto items =
            fill(root->pages[page], {app(QString("Stored%1").arg(page)), app(QString("Own%1").arg(page))});
        auto withStoredIcon = std::static_pointer_cast<MosaroAppNode>(items[0]);
        state->db()->persistIcons(
            LaunchpadDB::IconEntry{0, withStoredIcon->uuid, withStoredIcon->title, blue, QImage()});
        for (const ItemPtr& item : items) {
            std::static_pointer_cast<MosaroAppNode>(item)->iconCache = blue;
        }
        stored.push_back(withStoredIcon);
    }
    // Page 3 of 0 to 4 has neighbours 2 and 4, so the stored icons of pages 0 and 1 are the ones
    // to go. The wait looks at page 1 and the drain lets the rest of the same work finish.
    state->setCurrentPageIndex(3);
    settle([&] { return stored[1]->iconCache.isNull(); });
    MainQueue::drain();
    for (std::size_t page = 0; page < root->pages.size(); ++page) {
        SCOPED_TRACE(page);
        const bool near = page >= 2;
        EXPECT_EQ(stored[page]->iconCache.isNull(), !near);
        // An icon with nothing stored stays: the bundle is not read again.
        EXPECT_FALSE(
            std::static_pointer_cast<MosaroAppNode>(root->pages[page]->items[1])->iconCache.isNull());
    }
}

TEST_F(StateTest, ImportingALaunchpadDatabaseReplacesTheGridWithACleanCopy) {
    auto state = readyState();
    // Any page other than the first would do: the import has to bring the index back to 0, as the
    // new grid may have fewer pages.
    state->setCurrentPageIndex(2);
    const QString source = env->home() + "/launchpad.db";
    makeLaunchpadDatabase(source);
    const QByteArray sourceBytes = fileBytes(source);
    bool succeeded = false;
    state->importDatabase(source, true, false, [&] { succeeded = true; }, {});
    settle([&] { return succeeded; });
    EXPECT_EQ(state->currentPageIndex(), 0);
    EXPECT_EQ(state->state(), MosaroState::State::ready);
    QStringList titles = allAppTitles(state->root());
    // Compared without sorting, so the import must also keep the order the source gives its items.
    EXPECT_EQ(titles, (QStringList{"Alpha", "Beta", "Gamma", "Delta"}));
    EXPECT_EQ(fileBytes(source), sourceBytes); // the source is only read
    // Looks into the new layout file, not the source. Neither the source's triggers nor cached
    // icons may come along, so both counts must be 0.
    state->db()->withConnection([](SQLite::Database& c) {
        SQLite::Statement triggers(c, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'");
        triggers.executeStep();
        EXPECT_EQ(triggers.getColumn(0).getInt(), 0);
        SQLite::Statement icons(c, "SELECT COUNT(*) FROM image_cache");
        icons.executeStep();
        EXPECT_EQ(icons.getColumn(0).getInt(), 0);
    });
}

// A layout brought in that carries an empty group and an empty page goes
// through the same clean-up as an edit.
TEST_F(StateTest, AnImportedLayoutLosesItsEmptyGroupsAndPages) {
    auto state = readyState({"A"});
    const QString source = env->home() + "/carried.db";
    {
        // Three pages are written: Alpha with a group whose only page is empty, then a page with
        // nothing, then Beta. After the clean-up two pages and no group are left.
        auto db = emptyLayoutDatabase(source);
        RootPtr root = rootWithPages(2);
        root->pages[0]->insertItem(*app("Alpha"));
        // insertItem() stores a copy and returns it, so the empty page has to be added to the
        // returned group and not to the temporary one.
        std::static_pointer_cast<LaunchpadGroup>(root->pages[0]->insertItem(*group("Empty")))->addPage();
        root->addPage()->insertItem(*app("Beta"));
        db->persistRootSync(root, false);
    }
    bool succeeded = false;
    state->importDatabase(source, false, false, [&] { succeeded = true; }, {});
    settle([&] { return succeeded; });
    // The clean-up removes groups first and pages at 0.3 seconds, so half a second covers both
    // steps. The save that follows is then on the queue for the drain.
    time.advance(0.5);
    state->db()->drainPersistenceQueue();
    // Checks the tree on show and the one read through a new connection, as a clean-up that only
    // reached memory would bring the empty page back at the next start.
    for (const RootPtr& tree : {state->root(), LaunchpadDB::open(dbPath)->loadTree()}) {
        EXPECT_EQ(allAppTitles(tree), (QStringList{"Alpha", "Beta"}));
        EXPECT_EQ(tree->pages.size(), 2u) << "the empty page between them went";
        const auto nodes = MosaroModel::allNodes(tree);
        EXPECT_EQ(std::count_if(nodes.begin(), nodes.end(),
                                [](const NodePtr& n) { return n->kind() == NodeKind::group; }),
                  0);
    }
}

TEST_F(StateTest, TheStoreEditionsLayoutIsImportedWithItsPagesAsTheyWere) {
    auto state = readyState({"Old"});
    // The store edition keeps the same layout database as ours.
    const QString source = MosaroState::appStoreDatabasePath();
    QDir().mkpath(QFileInfo(source).absolutePath());
    {
        auto store = emptyLayoutDatabase(source);
        RootPtr root = rootWithPages(2);
        // The second page is filled before the first, so the rows do not lie in page order. The
        // import must go by the pages and not by the order in which the items were made.
        root->pages[1]->insertItem(*app("Chess"));
        root->pages[0]->insertItem(*app("Notes"));
        store->persistRootSync(root, false);
        // Plants three things a clean copy must not contain: a cached icon row, a trigger and a
        // bookmark on each application. The counts at the end are taken from the imported file.
        store->withConnection([](SQLite::Database& c) {
            c.exec("INSERT INTO image_cache (item_id, uuid, size_big, size_mini) VALUES (1, 'x', 256, 60)");
            c.exec("CREATE TRIGGER stray AFTER INSERT ON items BEGIN SELECT 1; END");
            c.exec("UPDATE apps SET bookmark = x'0102'");
        });
    }
    state->importAppStoreDatabase();
    EXPECT_EQ(state->state(), MosaroState::State::loadingApps);
    // Being ready is not enough as a condition, since the grid before the import was ready too.
    // Waiting for a tree other than the old one makes sure the imported layout is the one
    // examined.
    settle([&] { return state->isReady() && allAppTitles(state->root()) != QStringList{"Old"}; });
    ASSERT_EQ(state->root()->pages.size(), 2u);
    EXPECT_EQ(titles(state->root()->pages[0]), QStringList{"Notes"});
    EXPECT_FALSE(state->root()->pages[0]->categoryId); // no categories assigned for this source
    state->db()->withConnection([](SQLite::Database& c) {
        for (const char* sql :
             {"SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'", "SELECT COUNT(*) FROM image_cache",
              "SELECT COUNT(*) FROM apps WHERE bookmark IS NOT NULL"}) {
            SQLite::Statement s(c, sql);
            s.executeStep();
            EXPECT_EQ(s.getColumn(0).getInt(), 0) << sql;
        }
    });
}

// A source that is no database must fail before anything is replaced. The same root object, the
// same bytes in the file and a connection that still reads both titles show that the state went
// back to where it was, not to a reloaded copy.
TEST_F(StateTest, AFailedImportKeepsTheDatabaseAndTheGrid) {
    auto state = readyState({"Keep", "Me"});
    const RootPtr before = state->root();
    const QByteArray fileBefore = fileBytes(dbPath);
    const QString junk = env->home() + "/junk.mosa";
    TempEnvironment::writeFile(junk, "not a database at all");
    std::optional<Error> reported;
    state->importDatabase(junk, false, false, {}, [&](const Error& e) { reported = e; });
    settle([&] { return reported.has_value(); });
    EXPECT_EQ(reported->domain(), "DatabaseCreator");
    EXPECT_EQ(state->state(), MosaroState::State::ready);
    EXPECT_TRUE(state->isReady());
    EXPECT_EQ(state->root(), before);
    EXPECT_EQ(allAppTitles(state->root()), (QStringList{"Keep", "Me"}));
    EXPECT_EQ(fileBytes(dbPath), fileBefore);
    ASSERT_TRUE(state->db());
    EXPECT_EQ(allAppTitles(state->db()->loadTree()), (QStringList{"Keep", "Me"}));
}

// Neither source file exists here. Each import shows one alert and returns without leaving ready,
// and the unchanged scanner counts show that the file is looked for before the scanner is stopped.
TEST_F(StateTest, AMissingImportSourceShowsAnAlertAndChangesNothing) {
    auto state = readyState();
    QStringList alerts;
    Dialogs::setAlertHandler([&](const Dialogs::Alert& a) {
        alerts << a.title;
        return 0;
    });
    const int startsBefore = scanner->started;
    state->importLaunchpadDatabase();
    state->importAppStoreDatabase();
    EXPECT_EQ(alerts.size(), 2);
    EXPECT_EQ(state->state(), MosaroState::State::ready);
    EXPECT_TRUE(state->isReady());
    EXPECT_EQ(scanner->started, startsBefore);
    EXPECT_EQ(scanner->stopped, 0);
}

// Walks the clean-up through three situations: nothing to remove, an empty page in the container
// on show, and an empty page in a group that is not open. Only the second one has to tell the view
// to adjust its page.
TEST_F(StateTest, CleanUpSavesOnlyWhenSomethingWentAndAdjustsTheOpenContainer) {
    auto state = readyState({"A"});
    int adjusted = 0;
    auto token = NotificationCenter::defaultCenter().addObserver("PagesRemovedAdjustCurrentPage", nullptr,
                                                                 [&](const Notification&) { ++adjusted; });
    QSignalSpy changes(state.get(), &MosaroState::objectWillChange);

    state->cleanUpAfterEdit();
    // The full 0.3 seconds are let pass, so the zero counts are about a finished clean-up and not
    // one still waiting.
    time.advance(0.3);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(adjusted, 0);

    // An empty root page goes; the root is the current container.
    state->root()->addPage();
    // At 0.1 seconds the empty page is still there; 0.1 plus 0.2 reaches the page step at 0.3 and
    // leaves one page. Anyone changing those delays has to change these steps with them.
    state->cleanUpAfterEdit();
    time.advance(0.1);
    EXPECT_EQ(state->root()->pages.size(), 2u); // groups first, pages at 0.3 s
    time.advance(0.2);
    EXPECT_EQ(state->root()->pages.size(), 1u);
    EXPECT_EQ(adjusted, 1);
    EXPECT_EQ(changes.count(), 1);
    state->db()->drainPersistenceQueue();
    EXPECT_EQ(state->db()->loadTree()->pages.size(), 1u);

    // A page removed inside a group that is not open: saved, no adjustment.
    auto g = std::static_pointer_cast<LaunchpadGroup>(state->root()->pages[0]->insertItem(*group("G")));
    g->addPage()->insertItem(*app("X"));
    g->addPage();
    state->cleanUpAfterEdit();
    time.advance(0.3);
    EXPECT_EQ(g->pages.size(), 1u);
    EXPECT_EQ(adjusted, 1);
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(StateTest, AnAIChangeCanBeRejectedToTheSnapshot) {
    auto state = readyState({"A", "B"});
    // Recorded before the snapshot and deleted after it. That it is back after the rejection shows
    // the snapshot covers the whole database, including what is not part of the tree.
    state->db()->addRemovedApp("com.example.gone", 5);
    ASSERT_TRUE(state->createAISnapshot());
    EXPECT_TRUE(QFileInfo::exists(state->snapshotPath()));

    // Stopped so that a scan cannot touch the tree or the file between the change and its
    // rejection. The other tests of a waiting change do the same before they compare files.
    state->stopBackgroundScanning();
    state->isAIPendingConfirmation = true;
    state->root()->pages[0]->insertItem(*app("FromAI"));
    state->db()->deleteRemovedApp("com.example.gone");
    state->saveLayout(MosaroState::LayoutWriter::housekeeping); // nothing is saved while the change waits
    state->db()->drainPersistenceQueue();
    EXPECT_EQ(allAppTitles(state->db()->loadTree()), (QStringList{"A", "B"}));

    // The rejection reloads the layout from the restored file, so it ends like a load: the tree is
    // right only once the state is ready again. The snapshot has served its purpose then and must
    // be gone.
    state->rejectAIMutations();
    settle([&] { return state->isReady(); });
    EXPECT_EQ(allAppTitles(state->root()), (QStringList{"A", "B"}));
    EXPECT_EQ(state->db()->removedBundleIds(), QSet<QString>{"com.example.gone"});
    EXPECT_FALSE(QFileInfo::exists(state->snapshotPath()));
    state->rejectAIMutations(); // nothing pending: nothing happens
}

// While an AI change waits for Keep or Revert, every path that would put
// another layout in place of the one it belongs to is refused with a
// message: the change, its snapshot, the grid and the file stay as they
// are, and Revert then still brings back the layout from before it.
TEST_F(StateTest, APathThatReplacesTheLayoutIsRefusedWhileAnAIChangeWaits) {
    const QString other = env->home() + "/other.mosa";
    {
        auto db = emptyLayoutDatabase(other);
        RootPtr root = rootWithPages(1);
        root->pages[0]->insertItem(*app("Elsewhere"));
        db->persistRootSync(root, false);
    }
    const QString notALayout = env->home() + "/notes.mosa";
    TempEnvironment::writeFile(notALayout, "not a layout");
    // Each entry starts one way of replacing the layout, and the loop below expects the same
    // refusal from all of them. A new way to replace the layout belongs in this table.
    const struct {
        const char* name;
        std::function<void(MosaroState&)> replace;
    } paths[] = {
        {"a layout file loaded",
         [&](MosaroState& s) { LoadGridAction::loadGridFile(other, s, s.toastManager); }},
        {"a file that is no layout loaded",
         [&](MosaroState& s) { LoadGridAction::loadGridFile(notALayout, s, s.toastManager); }},
        {"a layout file whose reading began before the change",
         [&](MosaroState& s) {
             // The flag is lowered only for the call, so the load is let in and starts copying,
             // and raised again before the result is handed over. A check at the start alone would
             // let this one through.
             s.isAIPendingConfirmation = false;
             LoadGridAction::loadGridFile(other, s, s.toastManager);
             s.isAIPendingConfirmation = true; // the copy is read meanwhile
         }},
        {"an import", [&](MosaroState& s) { s.importDatabase(other, false, false); }},
        {"the store edition's layout imported",
         [&](MosaroState& s) {
             // The store's file must be there, or the import would end with its alert about a
             // missing file and not reach the refusal. An earlier copy is removed because
             // QFile::copy does not overwrite.
             QDir().mkpath(QFileInfo(MosaroState::appStoreDatabasePath()).absolutePath());
             QFile::remove(MosaroState::appStoreDatabasePath());
             QFile::copy(other, MosaroState::appStoreDatabasePath());
             s.importAppStoreDatabase();
         }},
        {"a rebuild", [](MosaroState& s) { s.rebuildFromFileSystem(); }},
        {"the layout file read again", [](MosaroState& s) { s.reopenDatabase(); }},
        {"a start from scratch", [](MosaroState& s) { s.createNewDatabase(); }},
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path.name);
        auto state = readyState({"A", "B"});
        ToastManager toasts;
        state->toastManager = &toasts;
        QStringList shown; // toasts go after a few seconds
        // Collects each distinct message as it appears, since the clock is moved by ten seconds
        // further down and a toast may be gone by then.
        QObject::connect(&toasts, &ToastManager::toastsChanged, [&] {
            for (const Toast& t : toasts.toasts()) {
                if (!shown.contains(t.message)) {
                    shown << t.message;
                }
            }
        });
        QStringList alerts;
        Dialogs::setAlertHandler([&](const Dialogs::Alert& a) {
            alerts << a.title;
            return 0;
        });
        ASSERT_TRUE(state->createAISnapshot());
        state->stopBackgroundScanning();
        state->isAIPendingConfirmation = true;
        state->root()->pages[0]->insertItem(*app("FromAI"));
        // The change made a group, and it is open.
        auto made =
            std::static_pointer_cast<LaunchpadGroup>(state->root()->pages[0]->insertItem(*group("G")));
        made->addPage()->insertItem(*app("X"));
        state->setOpenGroup(made);
        const QStringList titles = allAppTitles(state->root());
        const QByteArray file = fileBytes(dbPath);
        const int started = scanner->started;
        QList<MosaroState::State> states;
        QObject::connect(state.get(), &MosaroState::stateChanged, [&] { states << state->state(); });
        // Taken before the attempt, so that a leftover of something else does not count. A refused
        // load must also remove the copy it had made of the chosen file.
        const QStringList temporary =
            QDir(LoadGridAction::temporaryFolder()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);

        path.replace(*state);
        // Whatever it would have started in the background has run.
        for (int turn = 0; turn < 100; ++turn) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            time.advance(0.1);
            QThread::msleep(2);
        }
        // First the pool finishes, then the main queue runs what the pool handed back. The other
        // way round, a late result could arrive after the checks.
        QThreadPool::globalInstance()->waitForDone();
        MainQueue::drain();
        EXPECT_TRUE(state->isReady());
        EXPECT_EQ(state->state(), MosaroState::State::ready);
        // Holds when there were no state changes at all, and also when each signal found the state
        // still at ready. One visit to loadingApps would make the two numbers differ.
        EXPECT_EQ(states.count(MosaroState::State::ready), states.size()) << "the grid left ready";
        EXPECT_EQ(state->openGroup(), made) << "the open group closed";
        EXPECT_EQ(allAppTitles(state->root()), titles);
        EXPECT_FALSE(state->isScanning());
        EXPECT_EQ(scanner->started, started) << "the scanner started while the change waits";
        EXPECT_TRUE(alerts.isEmpty()) << alerts.join(", ").toStdString();
        EXPECT_EQ(QDir(LoadGridAction::temporaryFolder()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                  temporary)
            << "a copy was left behind";
        EXPECT_TRUE(state->isAIPendingConfirmation);
        EXPECT_TRUE(QFileInfo::exists(state->snapshotPath()));
        EXPECT_EQ(fileBytes(dbPath), file) << "the layout file was replaced";
        // Exactly one message, however it was refused. A second text, or none, fails here.
        EXPECT_EQ(shown, QStringList{localized("ai_change_waits_keep_or_revert_first")})
            << "refused without a word";

        state->rejectAIMutations();
        settle([&] { return state->isReady(); });
        EXPECT_EQ(allAppTitles(state->root()), (QStringList{"A", "B"}));
        EXPECT_FALSE(QFileInfo::exists(state->snapshotPath()));
        state->db()->drainPersistenceQueue();
        // Closes the connection before the file is removed, while the toast manager the state
        // points to still exists. The next case then starts from a new file.
        state.reset();
        QFile::remove(dbPath);
    }
}

// After a save that had to go beside the layout file (another file was put
// at its path), the grid lives in that file: an AI change's snapshot is
// taken of it and Revert puts it back there, leaving the other file alone.
TEST_F(StateTest, AnAIChangeBelongsToTheFileOnShowAfterASaveBeside) {
    auto state = readyState({"A", "B"});
    state->stopBackgroundScanning();
    ToastManager toasts;
    state->toastManager = &toasts;
    const QString incoming = env->home() + "/incoming";
    {
        auto db = emptyLayoutDatabase(incoming);
        RootPtr root = rootWithPages(1);
        root->pages[0]->insertItem(*app("Other"));
        db->persistRootSync(root, false);
    }
    // A rename over the path swaps the file in one step. The state's open connection still refers
    // to the old file, which no longer has a name, and this is what makes the next save look for
    // another place.
    ASSERT_EQ(::rename(QFile::encodeName(incoming).constData(), QFile::encodeName(dbPath).constData()), 0);
    const QByteArray otherFile = fileBytes(dbPath);
    state->root()->pages[0]->insertItem(*app("C"));
    state->saveLayout(MosaroState::LayoutWriter::housekeeping);
    state->db()->drainPersistenceQueue();
    // Where the grid lives is known only after the queue has been drained, because it is the save
    // that finds the other file and moves on to a new one.
    const QString onShow = state->db()->path();
    ASSERT_NE(onShow, dbPath) << "the save did not go beside";

    ASSERT_TRUE(state->createAISnapshot());
    EXPECT_EQ(state->snapshotPath(), MosaroState::snapshotPathFor(onShow));
    EXPECT_EQ(allAppTitles(LaunchpadDB::open(state->snapshotPath())->loadTree()),
              (QStringList{"A", "B", "C"}));
    // A snapshot named after the usual path would belong to the other program's layout, and a
    // Revert or the next start could put the grid over it.
    EXPECT_FALSE(QFileInfo::exists(MosaroState::snapshotPathFor(dbPath)));
    state->isAIPendingConfirmation = true;
    state->root()->pages[0]->insertItem(*app("FromAI"));
    // Goes to the database directly, since saveLayout() refuses while the change waits. The file
    // on show now holds the change as well, so the Revert really has to restore the file and not
    // just reload it.
    state->db()->persistRoot(state->root(), true); // a save while it waits
    state->db()->drainPersistenceQueue();

    state->rejectAIMutations();
    settle([&] { return state->isReady(); });
    EXPECT_EQ(allAppTitles(state->root()), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(state->db()->path(), onShow);
    EXPECT_EQ(allAppTitles(LaunchpadDB::open(onShow)->loadTree()), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(fileBytes(dbPath), otherFile) << "Revert wrote into the other file at the layout's path";
    EXPECT_FALSE(QFileInfo::exists(MosaroState::snapshotPathFor(onShow)));
}

// Keep is written before the snapshot goes: a death in between can never
// leave the file without the change and without the snapshot that would
// tell a start so.
TEST_F(StateTest, AcceptingAnAIChangeSavesItAndDropsTheSnapshot) {
    auto state = readyState({"A"});
    ASSERT_TRUE(state->createAISnapshot());
    state->isAIPendingConfirmation = true;
    state->stopBackgroundScanning();
    state->root()->pages[0]->insertItem(*app("FromAI"));
    // The save waits behind another user of the connection for a while.
    QSemaphore held;
    // Takes the connection and keeps it for 300 milliseconds. The semaphore is released from
    // inside, so the Accept below starts only when the connection is certainly in use.
    std::thread holder([&] {
        state->db()->withConnection([&](SQLite::Database&) {
            held.release();
            QThread::msleep(300);
        });
    });
    held.acquire();
    state->acceptAIMutations();
    // All three facts are read right after Accept returns and before the thread is joined. If
    // Accept only queued its save, the file would still lack the change at this moment.
    const bool snapshotLeft = QFileInfo::exists(dbPath + ".aisnapshot");
    const bool marked = LaunchpadDB::marksAIChangeUndecided(dbPath);
    const QStringList inTheFile = allAppTitles(LaunchpadDB::open(dbPath)->loadTree());
    // Joined before the expectations and before the state goes: the thread uses the state's
    // connection, and destroying a thread that is still joinable ends the program.
    holder.join();
    EXPECT_FALSE(snapshotLeft);
    EXPECT_FALSE(marked);
    EXPECT_EQ(inTheFile, (QStringList{"A", "FromAI"})) << "the snapshot went before Keep was written";
    EXPECT_TRUE(state->isScanning());
}

// The one road: while an AI change waits, only its Keep writes the layout.
// An edit, the clean-up and the scanner write nothing (the file stays byte
// for byte, so a Revert, a quit or a kill takes back the change alone), and
// the scanner does not start again before Keep or Revert.
TEST_F(StateTest, WhileAnAIChangeWaitsOnlyItsKeepWritesTheLayout) {
    auto state = readyState({"A", "B"});
    ASSERT_TRUE(state->createAISnapshot());
    state->stopBackgroundScanning();
    state->isAIPendingConfirmation = true;
    state->root()->pages[0]->insertItem(*app("FromAI"));
    const QByteArray file = fileBytes(dbPath);
    const int started = scanner->started;
    // Each kind of writer is refused by both the queued and the waiting save, and both say so by
    // returning false. A new kind of writer belongs in this list.
    for (auto writer : {MosaroState::LayoutWriter::person, MosaroState::LayoutWriter::housekeeping,
                        MosaroState::LayoutWriter::scanner}) {
        SCOPED_TRACE(int(writer));
        EXPECT_FALSE(state->saveLayout(writer));
        EXPECT_FALSE(state->saveLayoutAndWait(writer));
    }
    // The clean-up works on the clock, so half a second and a round of events let its save come
    // due. The bytes are compared only after the queue has been drained.
    state->cleanUpAfterEdit();
    time.advance(0.5);
    QCoreApplication::processEvents();
    state->startBackgroundScanning();
    state->db()->drainPersistenceQueue();
    EXPECT_EQ(fileBytes(dbPath), file);
    EXPECT_FALSE(state->isScanning());
    EXPECT_EQ(scanner->started, started);

    state->acceptAIMutations();
    EXPECT_EQ(allAppTitles(LaunchpadDB::open(dbPath)->loadTree()), (QStringList{"A", "B", "FromAI"}));
    EXPECT_TRUE(state->isScanning());
    // With the change decided, the same call that was refused above is accepted again.
    EXPECT_TRUE(state->saveLayout(MosaroState::LayoutWriter::person));
}

// An edit whose save is still to come when an AI change begins is in the
// snapshot: a Revert takes back the change alone.
TEST_F(StateTest, AnEditWhoseSaveIsDueWhenAnAIChangeBeginsOutlivesItsRevert) {
    auto state = readyState({"A", "B"});
    state->stopBackgroundScanning();
    state->root()->pages[0]->insertItem(*app("Dragged"));
    // Due in 0.1 seconds, but the clock does not move before the snapshot is made. The snapshot
    // must therefore take in what is in memory, or "Dragged" would be in neither the file nor the
    // snapshot.
    state->saveLayoutSoon(MosaroState::LayoutWriter::person, 0.1);
    ASSERT_TRUE(state->createAISnapshot());
    state->isAIPendingConfirmation = true;
    state->root()->pages[0]->insertItem(*app("FromAI"));
    time.advance(0.5); // the edit's own save comes due while the change waits
    QCoreApplication::processEvents();
    state->rejectAIMutations();
    settle([&] { return state->isReady(); });
    EXPECT_EQ(allAppTitles(state->root()), (QStringList{"A", "B", "Dragged"}));
    EXPECT_EQ(allAppTitles(LaunchpadDB::open(dbPath)->loadTree()), (QStringList{"A", "B", "Dragged"}));
}

// A write made while a change waits (the road refuses them all now, but the
// file layer must hold on its own) keeps the change's mark and its snapshot,
// also when the layout file was deleted or replaced meanwhile: Revert and a
// start after a kill still take the change back.
TEST_F(StateTest, AWriteToANewFileWhileAnAIChangeWaitsKeepsTheChangeUndoable) {
    {
        SCOPED_TRACE("the layout file deleted, then a kill");
        auto state = readyState({"A", "B"});
        ASSERT_TRUE(state->createAISnapshot());
        state->stopBackgroundScanning();
        state->root()->pages[0]->insertItem(*app("FromAI"));
        ASSERT_TRUE(QFile::remove(dbPath));
        // Writes through the database and not through saveLayout(), so only the file layer stands
        // between this write and the loss of the mark.
        state->db()->persistRootSync(state->root(), false);
        ASSERT_EQ(state->db()->path(), dbPath) << "not made anew";
        EXPECT_TRUE(LaunchpadDB::marksAIChangeUndecided(dbPath)) << "the new file lost the mark";
        state.reset(); // killed: nothing reverted at the end
        // This is the call a start relies on. It needs both the mark in the new file and the
        // snapshot under the layout's name, and it returns true only when it has put the snapshot
        // back.
        EXPECT_TRUE(MosaroState::restoreLeftoverAISnapshot(dbPath));
        EXPECT_EQ(allAppTitles(LaunchpadDB::open(dbPath)->loadTree()), (QStringList{"A", "B"}));
        QFile::remove(dbPath);
    }
    {
        SCOPED_TRACE("the layout file replaced by another program, then Revert");
        auto state = readyState({"A", "B"});
        ASSERT_TRUE(state->createAISnapshot());
        const QString snapshot = state->snapshotPath();
        state->stopBackgroundScanning();
        state->isAIPendingConfirmation = true;
        state->root()->pages[0]->insertItem(*app("FromAI"));
        const QString incoming = env->home() + "/incoming";
        {
            auto db = emptyLayoutDatabase(incoming);
            RootPtr root = rootWithPages(1);
            root->pages[0]->insertItem(*app("Other"));
            db->persistRootSync(root, false);
        }
        ASSERT_EQ(::rename(QFile::encodeName(incoming).constData(), QFile::encodeName(dbPath).constData()),
                  0);
        state->db()->persistRootSync(state->root(), false);
        const QString beside = state->db()->path();
        ASSERT_NE(beside, dbPath) << "the save did not go beside";
        EXPECT_TRUE(LaunchpadDB::marksAIChangeUndecided(beside)) << "the file beside lost the mark";
        // The snapshot was taken while the grid lived at the usual path. The database has moved on
        // since, but the state must still know the old name, or the Revert would look for a file
        // that does not exist.
        EXPECT_EQ(state->snapshotPath(), snapshot) << "the snapshot followed the file of the day";

        // Created before the Revert so that its log lines are caught. A Revert that failed to find
        // the snapshot could otherwise hide behind a grid that looks right.
        LogLines log("Mosaro.general");
        state->rejectAIMutations();
        settle([&] { return state->isReady(); });
        EXPECT_EQ(log.containing("Snapshot not found"), 0);
        EXPECT_EQ(allAppTitles(state->root()), (QStringList{"A", "B"}));
        EXPECT_FALSE(QFileInfo::exists(snapshot));
    }
}

TEST_F(StateTest, AStartPutsBackTheSnapshotOfAnAIChangeLeftUndecided) {
    {
        auto state = readyState({"A", "B"});
        ASSERT_TRUE(state->createAISnapshot());
        // What a run that was killed before Accept or Revert leaves: the
        // snapshot, and a database that changed since (a removed
        // application is recorded at once; here the tree was saved too).
        state->root()->pages[0]->insertItem(*app("FromAI"));
        state->db()->addRemovedApp("com.example.b", 5);
        state->db()->persistRootSync(state->root(), false);
        state->stopBackgroundScanning();
    }
    ASSERT_TRUE(QFileInfo::exists(dbPath + ".aisnapshot"));
    // SQLite finds a journal by the name of its database. One that belongs to the changed file
    // must not stay beside the restored one, so it has to be gone after the restore.
    TempEnvironment::writeFile(dbPath + "-wal", "a journal of the changed file");

    QString keptPath;
    {
        LogLines log("Mosaro.general");
        EXPECT_TRUE(MosaroState::restoreLeftoverAISnapshot(dbPath));
        const QStringList restored =
            log.lines().filter("[AI] Restored the layout from the snapshot of an AI change left undecided");
        ASSERT_EQ(restored.size(), 1) << log.lines().join(" | ").toStdString();
        // The log line is the only place that names the kept copy, so its path is cut out of the
        // text after " is kept at ". Changing the wording of that line means changing it here too.
        keptPath = restored[0].section(" is kept at ", 1);
    }
    EXPECT_FALSE(QFileInfo::exists(dbPath + ".aisnapshot"));
    EXPECT_FALSE(QFileInfo::exists(dbPath + "-wal"));
    // The layout it replaced is kept beside it, as every replacement keeps
    // it, under a dated name of its own kind.
    const QDir folder = QFileInfo(dbPath).absoluteDir();
    EXPECT_EQ(QFileInfo(keptPath).absolutePath(), folder.absolutePath());
    // The whole name is matched: "db-", the reason for a replacement at start, then digits and
    // hyphens only. The reason matters because old copies are pruned by kind, as the loop further
    // down shows.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^db-%1-[0-9-]+$").arg(MosaroState::replacedAtStartReason))
                    .match(QFileInfo(keptPath).fileName())
                    .hasMatch())
        << keptPath.toStdString();
    EXPECT_EQ(allAppTitles(LaunchpadDB::open(keptPath)->loadTree()), (QStringList{"A", "B", "FromAI"}));
    MosaroState state(environment());
    settle([&] { return state.isReady(); });
    EXPECT_EQ(allAppTitles(state.root()), (QStringList{"A", "B"}));
    EXPECT_TRUE(state.db()->removedBundleIds().isEmpty());
    // Nothing is left for the next start.
    EXPECT_FALSE(MosaroState::restoreLeftoverAISnapshot(dbPath));

    // Only the log named that copy, and a later run's Reverts keep copies
    // of their own kind: however many there are, they never prune it.
    RegularFile::forgetKeptNames();
    // Runs from 0 up to and including the limit, so there is one Revert more than the number of
    // dated names that are normally kept. That is the count at which pruning would show.
    for (int revert = 0; revert <= RegularFile::keptDatedNames; ++revert) {
        SCOPED_TRACE(revert);
        ASSERT_TRUE(state.createAISnapshot());
        state.stopBackgroundScanning();
        state.isAIPendingConfirmation = true;
        state.root()->pages[0]->insertItem(*app("FromAI"));
        state.rejectAIMutations();
        settle([&] { return state.isReady(); });
    }
    const QString revertKind = QStringLiteral("db-") + MosaroState::replacedByUndoReason;
    // The filter keeps names that end in a digit, which leaves out companions such as a journal
    // beside a copy. Limit plus one must remain, so not even the oldest copy of this run has been
    // pruned.
    EXPECT_EQ(folder.entryList({revertKind + "-*"}, QDir::Files).filter(QRegularExpression("[0-9]$")).size(),
              RegularFile::keptDatedNames + 1)
        << "each Revert of this run keeps the copy its log line names";
    ASSERT_TRUE(QFileInfo::exists(keptPath)) << "pruned by a Revert";
    EXPECT_EQ(allAppTitles(LaunchpadDB::open(keptPath)->loadTree()), (QStringList{"A", "B", "FromAI"}));
}

// A snapshot whose change was decided, left behind because its removal
// failed, is never put back over what was saved after: Keep alone, or Keep
// and later work.
TEST_F(StateTest, AStartSetsAsideASnapshotOfAChangeDecidedSince) {
    const struct {
        const char* name;
        bool workedOnAfter;
        QStringList layout;
    } cases[] = {
        {"kept", false, {"A", "B", "FromAI"}},
        {"kept, then worked on", true, {"A", "B", "FromAI", "Later"}},
    };
    const QString snapshot = dbPath + ".aisnapshot";
    const QDir folder = QFileInfo(dbPath).absoluteDir();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder, hidden files included, since the number of files
        // set aside is counted at the end.
        for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) {
            QFile::remove(folder.filePath(name));
        }
        {
            auto state = readyState({"A", "B"});
            ASSERT_TRUE(state->createAISnapshot());
            // Read before the Accept, which removes the snapshot. Writing the same bytes back
            // afterwards gives the leftover a valid content, so only the decision made since can
            // be the reason for not using it.
            const QByteArray taken = fileBytes(snapshot);
            state->isAIPendingConfirmation = true;
            state->root()->pages[0]->insertItem(*app("FromAI"));
            state->acceptAIMutations();
            if (c.workedOnAfter) {
                state->root()->pages[0]->insertItem(*app("Later"));
                state->saveLayout(MosaroState::LayoutWriter::housekeeping);
            }
            state->db()->drainPersistenceQueue();
            state->stopBackgroundScanning();
            // What a removal that failed leaves.
            TempEnvironment::writeFile(snapshot, taken);
        }
        // Read when the state of the block above is gone, so nothing is still open on the file and
        // a difference afterwards can only come from the attempted restore.
        const QByteArray layout = fileBytes(dbPath);
        LogLines log("Mosaro.general");
        // False means that nothing was put back. The snapshot is nevertheless not left under its
        // own name, or the next start would have to decide about it again; it moves to one dated
        // "unused" file.
        EXPECT_FALSE(MosaroState::restoreLeftoverAISnapshot(dbPath));
        EXPECT_EQ(log.containing("the layout was saved after the change was decided"), 1)
            << log.lines().join(" | ").toStdString();
        EXPECT_EQ(fileBytes(dbPath), layout);
        EXPECT_FALSE(QFileInfo::exists(snapshot));
        EXPECT_EQ(folder.entryList({"db.aisnapshot-unused-*"}, QDir::Files).size(), 1);
        EXPECT_EQ(allAppTitles(LaunchpadDB::open(dbPath)->loadTree()), c.layout);
    }
}

// A snapshot the loader could not read, or one whose layout is gone, is
// never put in place of the layout: it is set aside whole under a dated
// name, and the log says where. Among them what a kill while the snapshot
// was written could leave: an empty file, a file without tables (both of
// which SQLite's quick check calls "ok"), and a damaged page.
TEST_F(StateTest, AStartTakesBackNoSnapshotItCannotUse) {
    enum class Snapshot { none, bytes, empty, withoutTables, damagedPage, ofAGoneLayout };
    const struct {
        const char* name;
        bool database;
        Snapshot snapshot;
        const char* reason;
    } cases[] = {
        {"no snapshot", true, Snapshot::none, ""},
        {"a damaged snapshot", true, Snapshot::bytes, "Failed to validate table items"},
        {"an empty snapshot", true, Snapshot::empty, "Missing required table: items"},
        {"a snapshot without tables", true, Snapshot::withoutTables, "Missing required table: items"},
        {"a snapshot with a damaged page", true, Snapshot::damagedPage, "failed the integrity check"},
        {"a snapshot without its database", false, Snapshot::ofAGoneLayout, "no layout database beside it"},
    };
    const QString snapshot = dbPath + ".aisnapshot";
    const QDir folder = QFileInfo(dbPath).absoluteDir();
    // Writes a complete layout with the given titles at any path. It serves for the real database
    // as well as for snapshots that must look sound.
    auto layoutOf = [](const QString& path, const QStringList& titles) {
        auto db = emptyLayoutDatabase(path);
        RootPtr root = rootWithPages(1);
        for (const QString& title : titles) {
            root->pages[0]->insertItem(*app(title));
        }
        db->persistRootSync(root, false);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) {
            QFile::remove(folder.filePath(name));
        }
        QByteArray layout;
        if (c.database) {
            layoutOf(dbPath, {"A"});
            // As a run that ended while the change was undecided leaves it.
            LaunchpadDB::open(dbPath)->markAIChangeUndecided();
            // The bytes are taken after the mark has been written, so they are what the file must
            // still look like when the snapshot has been turned down. For the case without a
            // database they stay empty.
            layout = fileBytes(dbPath);
        }
        switch (c.snapshot) {
        case Snapshot::none:
            break;
        case Snapshot::bytes:
            TempEnvironment::writeFile(snapshot, "SQLite format 3 and then nothing");
            break;
        case Snapshot::empty:
            TempEnvironment::writeFile(snapshot, QByteArray());
            break;
        case Snapshot::withoutTables: {
            SQLite::Database db(snapshot.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            // SQLite writes nothing for a database that was only opened. Setting the version makes
            // it a real file with a header and no tables, unlike the empty file of the case
            // before.
            db.exec("PRAGMA user_version = 7");
            break;
        }
        case Snapshot::damagedPage: {
            // Every table is there and every statement of the loader
            // compiles; only the quick check finds the page of an index
            // that is no page of a tree.
            layoutOf(snapshot, {"A", "B", "FromAI"});
            int page = 0;
            int pageSize = 0;
            {
                SQLite::Database db(snapshot.toStdString(), SQLite::OPEN_READONLY);
                // Asks the schema where the index starts and how large a page is, so the damage
                // lands in that index whatever the layout of the file.
                page =
                    db.execAndGet("SELECT rootpage FROM sqlite_master WHERE name = 'items_parent_ordering'");
                pageSize = db.execAndGet("PRAGMA page_size");
            }
            // Page 1 begins with the header of the file. Damage there would make the file no
            // database at all, which is a different case.
            ASSERT_GT(page, 1);
            QByteArray bytes = fileBytes(snapshot);
            // Pages count from 1, so page p starts at byte (p - 1) * pageSize: page 5 with pages
            // of 4096 bytes starts at 16384. The first byte of a tree page gives its type, and 0
            // is none of the valid ones.
            bytes[qsizetype(page - 1) * pageSize] = 0;
            TempEnvironment::writeFile(snapshot, bytes);
            break;
        }
        case Snapshot::ofAGoneLayout:
            layoutOf(snapshot, {"B"});
            break;
        }
        const QByteArray snapshotBytes = fileBytes(snapshot);

        LogLines log("Mosaro.general");
        EXPECT_FALSE(MosaroState::restoreLeftoverAISnapshot(dbPath));
        EXPECT_FALSE(QFileInfo::exists(snapshot));
        EXPECT_EQ(QFileInfo::exists(dbPath), c.database);
        EXPECT_EQ(fileBytes(dbPath), layout);
        EXPECT_EQ(folder.entryList({"db-*"}, QDir::Files), QStringList()) << "nothing was replaced to keep";
        const QStringList aside = folder.entryList({"db.aisnapshot-unused-*"}, QDir::Files);
        // Without a snapshot a start has nothing to say and nothing to move, so the log must hold
        // no line of this kind.
        if (c.snapshot == Snapshot::none) {
            EXPECT_EQ(log.containing("[AI]"), 0);
            EXPECT_TRUE(aside.isEmpty());
            continue;
        }
        EXPECT_EQ(aside.size(), 1);
        // Leaves only this case. The lines below use the first name in the list, and an ASSERT
        // would skip the remaining cases as well.
        if (aside.size() != 1) {
            continue;
        }
        EXPECT_EQ(fileBytes(folder.filePath(aside[0])), snapshotBytes) << "set aside as it was";
        EXPECT_EQ(
            log.containing(QStringLiteral("[AI] Did not restore the snapshot of an undecided AI change (")),
            1)
            << log.lines().join(" | ").toStdString();
        EXPECT_EQ(log.containing(QString::fromLatin1(c.reason)), 1) << log.lines().join(" | ").toStdString();
        EXPECT_EQ(log.containing("set it aside as " + folder.filePath(aside[0])), 1)
            << log.lines().join(" | ").toStdString();
    }
}

// A snapshot that outlived its AI change, because Keep could not remove it
// or because the start after a crash could not put it back, never rolls
// back what is decided after it: the first save written without an AI change
// waiting removes it, so the next start has nothing to take back.
TEST_F(StateTest, ASnapshotThatOutlivedItsAIChangeIsNeverTakenBackLater) {
    enum class Left { keptWhileTheFolderWasReadOnly, byACrashThenAReadOnlyStart };
    const struct {
        const char* name;
        Left left;
    } cases[] = {
        {"kept while the folder was read-only", Left::keptWhileTheFolderWasReadOnly},
        {"left by a crash, then a start in a read-only folder", Left::byACrashThenAReadOnlyStart},
    };
    UserDefaults::standard().setBool("OnboardingCompleted", true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir top;
        // Has to come before the snapshot's path is put together and before readyState(), because
        // it changes dbPath.
        const QString folder = reachableLayoutFolder(top);
        const QString snapshot = dbPath + ".aisnapshot";
        std::unique_ptr<MosaroState> state = readyState({"A", "B"});
        ASSERT_TRUE(state->createAISnapshot());
        state->stopBackgroundScanning();
        state->root()->pages[0]->insertItem(*app("FromAI"));
        if (c.left == Left::keptWhileTheFolderWasReadOnly) {
            state->isAIPendingConfirmation = true;
        } else {
            // What a killed run leaves: the snapshot, and the changed tree
            // saved while the change was undecided.
            state->db()->persistRootSync(state->root(), false);
            // The null pointer doubles as the sign of which case is running: further down, a state
            // that exists is asked to accept, and a missing one is started anew.
            state.reset();
        }
        UnprivilegedUser::handOver(folder);
        // Without write permission on the folder no file in it can be created, renamed or removed,
        // so the snapshot can neither be deleted nor set aside.
        UnprivilegedUser::setMode(folder, 0555);
        {
            // Permission bits do not hold back root, so the steps run as another user for the
            // length of this block. The folder was handed over before, while that was still
            // possible.
            UnprivilegedUser user;
            if (state) {
                LogLines log("Mosaro.general");
                state->acceptAIMutations();
                state->db()->drainPersistenceQueue();
                // Not written: the snapshot stays for a start after a crash.
                EXPECT_EQ(log.containing("[AI] The kept change could not be saved"), 1)
                    << log.lines().join(" | ").toStdString();
            } else {
                LogLines log("Mosaro.general");
                // The snapshot is not restored, and setting it aside fails as well. The start must
                // go on with the layout as it is, and so the tree loaded below still contains
                // "FromAI".
                EXPECT_FALSE(MosaroState::restoreLeftoverAISnapshot(dbPath));
                EXPECT_EQ(log.containing("could not set it aside"), 1)
                    << log.lines().join(" | ").toStdString();
                state = std::make_unique<MosaroState>(environment());
                settle([&] { return state->isReady(); });
                state->stopBackgroundScanning();
                EXPECT_EQ(allAppTitles(state->root()), (QStringList{"A", "B", "FromAI"}));
            }
            ASSERT_TRUE(QFileInfo::exists(snapshot)) << "the folder kept it";

            // Writable again, a drag is saved.
            UnprivilegedUser::setMode(folder, 0755);
            state->root()->pages[0]->insertItem(*app("Dragged"));
            state->saveLayout(MosaroState::LayoutWriter::housekeeping);
            state->db()->drainPersistenceQueue();
            EXPECT_FALSE(QFileInfo::exists(snapshot));
            // Closes the state while the block still runs as the other user, so its last file work
            // happens with the same rights as the rest.
            state.reset();
        }
        // The save of the drag has removed the snapshot, so a later start finds nothing to put
        // back, and the change and the drag are both in the file.
        EXPECT_FALSE(MosaroState::restoreLeftoverAISnapshot(dbPath));
        EXPECT_EQ(allAppTitles(LaunchpadDB::open(dbPath)->loadTree()),
                  (QStringList{"A", "B", "FromAI", "Dragged"}));
    }
}

// Saves made while an AI change waits for Keep or Revert leave its snapshot
// where it is: it is what Revert, or the next start, puts back.
TEST_F(StateTest, SavesWhileAnAIChangeIsUndecidedLeaveItsSnapshot) {
    auto state = readyState({"A"});
    ASSERT_TRUE(state->createAISnapshot());
    state->stopBackgroundScanning();
    state->isAIPendingConfirmation = true;
    state->root()->pages[0]->insertItem(*app("FromAI"));
    state->db()->persistRootSync(state->root(), false); // a drag saved meanwhile
    EXPECT_TRUE(QFileInfo::exists(state->snapshotPath()));
    state->rejectAIMutations();
    settle([&] { return state->isReady(); });
    EXPECT_EQ(allAppTitles(state->root()), (QStringList{"A"}));
}

TEST_F(StateTest, ASnapshotThatCouldNotBeWrittenWhollyIsNotLeft) {
    auto state = readyState({"A"});
    // A layout larger than the files this process may now write.
    for (int i = 0; i < 30; ++i) {
        // The titles are made long on purpose: "Application 1 " is 14 characters, and 400 times
        // that is 5600. Thirty of them come to well over 100,000 characters, far beyond the limit
        // set below.
        state->root()->pages[0]->insertItem(*app(QStringLiteral("Application %1 ").arg(i).repeated(400)));
    }
    state->db()->persistRootSync(state->root(), false);
    state->stopBackgroundScanning();
    // Counts the journal too, as the rows may still be there. The check guards the test itself: a
    // layout smaller than the limit would be written without trouble and prove nothing.
    ASSERT_GT(QFileInfo(dbPath).size() + QFileInfo(dbPath + "-wal").size(), 64 * 1024);

    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Only the soft limit is lowered, to 32 KiB. The hard limit stays, and this is what allows the
    // old value to be set again afterwards.
    rlimit small = old;
    small.rlim_cur = 32 * 1024;
    // By default this signal ends the process. Ignored, it turns the oversized write into an
    // ordinary error that the snapshot code has to handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = state->createAISnapshot();
    // The limit holds for every file the process writes, so it is lifted before anything is
    // checked or reported.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    // A part of a snapshot is worse than none, since a later start might take it for the layout
    // from before the change. The failed attempt must report false and leave no file.
    EXPECT_FALSE(written);
    EXPECT_FALSE(QFileInfo::exists(state->snapshotPath()));
}

// Deletes the file under a ready state and reopens. The state has to give up being ready and
// report the missing file, and scanning, which ran before, stays off because there is no loaded
// tree to compare with.
TEST_F(StateTest, ReopeningWithoutTheFileReportsIt) {
    auto state = readyState();
    QFile::remove(dbPath);
    state->reopenDatabase();
    settle([&] { return state->errorMessage().has_value(); });
    EXPECT_EQ(state->errorMessage(), QStringLiteral("Database file not found"));
    EXPECT_FALSE(state->isReady());
    EXPECT_FALSE(state->isScanning()); // not until a load succeeds
}

// Four threads with 1000 rounds each make 4000 counts, and each of the five sums is 4000 times its
// own addend, from 4000 to 20000. One lost update would leave a total short.
TEST_F(StateTest, ScannerCountersAddUpFromManyThreads) {
    MosaroState state(environment());
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            for (int j = 0; j < 1000; ++j) {
                state.incrementScannerScanCount();
                state.addScannerDiagnostics(1, 2, 3, 4, 5);
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(state.scannerScanCount(), 4000);
    EXPECT_EQ(state.scannerDiagnostics(),
              (MosaroState::ScannerCumulativeDiagnostics{4000, 8000, 12000, 16000, 20000}));
}

// The pre-cache reads in the background while the main thread may change the same nodes. It must
// work from paths copied at the start, and check before handing over that the node still is what
// the copy says.
TEST_F(StateTest, IconPrecachingWorksOnCopiesTakenBeforeTheScannerMovesAnItem) {
    auto state = readyState();
    auto workspace = std::make_shared<HoldingWorkspace>();
    Workspace::setShared(workspace);
    struct Restore {
        ~Restore() { Workspace::setShared(nullptr); }
    } restore;
    RootPtr tree = rootWithPages(1);
    const auto stored = fill(tree->pages[0], {app("First"), app("Second")});
    const AppPtr first = std::static_pointer_cast<MosaroAppNode>(stored[0]);
    const AppPtr second = std::static_pointer_cast<MosaroAppNode>(stored[1]);
    first->customPath = QStringLiteral("/precache/First.app");
    second->customPath = QStringLiteral("/precache/Second.app");

    state->precacheIcons(tree);
    // From here the first read is known to be under way, so the copies have been made. Editing the
    // second item earlier could change it before the pre-cache had looked at it.
    ASSERT_TRUE(workspace->waitForPaths(1));
    // While the first icon loads, the scanner points the second item elsewhere.
    second->customPath = QStringLiteral("/precache/Moved.app");
    second->title = QStringLiteral("Moved");
    workspace->release();
    // The second read comes from the copied list, so it asks for the old path. Once the first icon
    // has arrived and the queue is drained, an icon for the moved item would have been delivered
    // too.
    ASSERT_TRUE(workspace->waitForPaths(2));
    settle([&] { return !first->iconCache.isNull(); });
    MainQueue::drain();

    EXPECT_EQ(workspace->paths(), (QStringList{"/precache/First.app", "/precache/Second.app"}));
    // The icon of the old place is not handed to the moved item.
    EXPECT_TRUE(second->iconCache.isNull());
}

namespace {

// The layout rows of the file, for "nothing was written over them".
QString layoutRows(const QString& file) {
    // Opened read-only and on a connection of its own, so looking at the rows cannot change them.
    // The queries sort by id, which makes the results of two calls comparable as plain strings.
    SQLite::Database c(file.toStdString(), SQLite::OPEN_READONLY);
    QStringList out;
    for (const char* sql : {"SELECT rowid, uuid, type, parent_id, ordering FROM items ORDER BY rowid",
                            "SELECT item_id, title FROM apps ORDER BY item_id"}) {
        SQLite::Statement s(c, sql);
        while (s.executeStep()) {
            out << QString::fromStdString(s.getColumn(0).getString()) + "|" +
                       QString::fromStdString(s.getColumn(1).getString());
        }
    }
    return out.join("\n");
}

} // namespace

// Two ways for a load to fail while the file itself is whole: a query that does not fit the schema
// and a lock held too long. In both, the empty tree the state holds must not be saved over the
// rows that are still there.
TEST_F(StateTest, AFailedLoadShowsItsErrorSavesNothingAndKeepsTheScannerOff) {
    const struct {
        const char* name;
        const char* damage;
        bool locked;
    } cases[] = {
        {"a page query that fails", "ALTER TABLE groups RENAME COLUMN category_id TO kind", false},
        {"locked past the wait", nullptr, true},
    };
    UserDefaults::standard().setBool("OnboardingCompleted", true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(dbPath);
        *scanner = ScannerLog{};
        // Gives the scanner something to find. If it ran in spite of the failure, an application
        // would be waiting to be added.
        writeApp("Installed");
        {
            auto db = emptyLayoutDatabase(dbPath);
            RootPtr root = rootWithPages(2);
            fill(root->pages[0], {app("A"), app("B")});
            fill(root->pages[1], {app("C")});
            db->persistRootSync(root, false);
        }
        if (c.damage) {
            // The temporary connection is closed at the end of the statement, before the state
            // opens the file. Renaming the column leaves a valid database, and only the page query
            // stumbles over it.
            SQLite::Database(dbPath.toStdString(), SQLite::OPEN_READWRITE).exec(c.damage);
        }
        // Read before the lock is taken, and again only after it has been let go, because the lock
        // would stand in the way of this reader as well.
        const QString before = layoutRows(dbPath);
        std::unique_ptr<LockedFile> lock;
        if (c.locked) {
            lock = std::make_unique<LockedFile>(dbPath, 20, 2);
        }

        MosaroState state(environment());
        settle([&] { return state.errorMessage().has_value(); });
        if (c.locked) {
            EXPECT_EQ(state.errorMessage(), QString::fromLatin1(MosaroState::databaseInUseMessage));
            lock.reset();
        }
        time.advance(1.0);
        EXPECT_FALSE(state.isReady());
        EXPECT_EQ(scanner->created, 0);
        // Asks for a save on purpose. db() may be null after a failed load, so the queue is
        // drained only when there is one.
        state.saveLayout(MosaroState::LayoutWriter::housekeeping);
        if (state.db()) {
            state.db()->drainPersistenceQueue();
        }
        EXPECT_EQ(layoutRows(dbPath), before);
    }
}

// The migrations at start change a layout only when it loads afterwards;
// one whose only fault is a missing icon cache gets an empty one and loads.
TEST_F(StateTest, MigrationsAreKeptOnlyForALayoutThatLoadsAndAMissingIconCacheIsMadeAgain) {
    const struct {
        const char* name;
        const char* change;
        bool loads;
    } cases[] = {
        {"no icon cache table", "DROP TABLE image_cache", true},
        {"an older layout (a column to add) whose page query fails",
         "ALTER TABLE apps DROP COLUMN title_is_custom; ALTER TABLE groups RENAME COLUMN category_id TO kind",
         false},
    };
    UserDefaults::standard().setBool("OnboardingCompleted", true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(dbPath);
        {
            auto db = emptyLayoutDatabase(dbPath);
            RootPtr root = rootWithPages(1);
            fill(root->pages[0], {app("A"), app("B")});
            db->persistRootSync(root, false);
        }
        SQLite::Database(dbPath.toStdString(), SQLite::OPEN_READWRITE).exec(c.change);
        // Whole bytes, not rows: in the failing case even the added column must be undone, as the
        // file has to stay what an older program expects.
        const QByteArray before = fileBytes(dbPath);

        MosaroState state(environment());
        settle([&] { return state.isReady() || state.errorMessage().has_value(); });
        if (c.loads) {
            EXPECT_FALSE(state.errorMessage().has_value()) << state.errorMessage()->toStdString();
            EXPECT_EQ(allAppTitles(state.root()), (QStringList{"A", "B"}));
            state.db()->withConnection([](SQLite::Database& db) {
                EXPECT_TRUE(db.tableExists("image_cache"));
                SQLite::Statement columns(db,
                                          "SELECT group_concat(name) FROM pragma_table_info('image_cache')");
                ASSERT_TRUE(columns.executeStep());
                // The names are compared in order, so the table made again must have the same
                // columns in the same places as a new one.
                EXPECT_EQ(columns.getColumn(0).getString(),
                          "item_id,size_big,size_mini,image_data,image_data_mini,uuid");
            });
        } else {
            EXPECT_FALSE(state.isReady());
            ASSERT_TRUE(state.errorMessage().has_value());
            EXPECT_TRUE(state.errorMessage()->startsWith("The layout could not be read"))
                << state.errorMessage()->toStdString();
            EXPECT_EQ(fileBytes(dbPath), before) << "the file is as it was before the migrations";
        }
        if (state.db()) {
            state.db()->drainPersistenceQueue();
        }
    }
}

TEST_F(StateTest, NoSaveOfTheTreeOnShowLandsWhileALoadedOrRebuiltTreeIsOnItsWay) {
    {
        auto db = emptyLayoutDatabase(dbPath);
        RootPtr root = rootWithPages(2);
        fill(root->pages[0], {app("A"), app("B")});
        fill(root->pages[1], {app("C")});
        db->persistRootSync(root, false);
    }
    UserDefaults::standard().setBool("OnboardingCompleted", true);
    writeApp("Installed");
    const QString before = layoutRows(dbPath);

    // Background work has finished and its tree waits on the clock to be put
    // on show: the tree on show is not the file's.
    auto untilHandOverWaits = [this](std::size_t timersBefore) {
        QDeadlineTimer deadline(20000);
        // Serves events in real time but does not move the manual clock, so a hand-over that was
        // put on it stays put. One more pending timer than before is the sign that it has arrived;
        // after 20 seconds the assertion reports that it did not.
        while (time.clock().pendingCount() <= timersBefore && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        ASSERT_GT(time.clock().pendingCount(), timersBefore);
    };

    MosaroState state(environment());
    untilHandOverWaits(0);
    ASSERT_TRUE(state.db());
    EXPECT_TRUE(allAppTitles(state.root()).isEmpty()); // the placeholder
    // The two saves are refused differently: the queued one simply writes nothing, while the
    // synchronous one throws. The placeholder tree is empty, so letting either through would wipe
    // the three applications.
    state.saveLayout(MosaroState::LayoutWriter::housekeeping);
    EXPECT_THROW(state.db()->persistRootSync(state.root(), false), Error);
    state.db()->drainPersistenceQueue();
    EXPECT_EQ(layoutRows(dbPath), before);

    settle([&] { return state.isReady(); });
    EXPECT_EQ(allAppTitles(state.root()), (QStringList{"A", "B", "C"}));
    // Shows that the refusal ends with the load: the same call now writes, and "D" is found in the
    // file.
    state.root()->pages[1]->insertItem(*app("D"));
    state.saveLayout(MosaroState::LayoutWriter::housekeeping);
    state.db()->drainPersistenceQueue();
    EXPECT_EQ(allAppTitles(state.db()->loadTree()), (QStringList{"A", "B", "C", "D"}));

    // A rebuild has saved its tree; the old one is still on show.
    bool rebuilt = false;
    // The running state may have timers of its own, so the wait is for one more than there are now
    // and not for the first one.
    const std::size_t timers = time.clock().pendingCount();
    state.rebuildFromFileSystem([&] { rebuilt = true; });
    untilHandOverWaits(timers);
    // At this moment the file holds the rebuilt tree and the screen the old one. A save here would
    // put A to D back, and the check of the file at the end would find them.
    state.saveLayout(MosaroState::LayoutWriter::housekeeping);
    state.db()->drainPersistenceQueue();
    settle([&] { return rebuilt; });
    state.saveLayout(MosaroState::LayoutWriter::housekeeping); // the rebuilt tree, now on show
    state.db()->drainPersistenceQueue();
    EXPECT_EQ(allAppTitles(state.root()), QStringList{"Installed"});
    // Compared with the file as well as with memory, since a late save of the old tree would show
    // only there.
    EXPECT_EQ(allAppTitles(state.db()->loadTree()), QStringList{"Installed"});
}

TEST_F(StateTest, ADatabaseLockedForAWhileIsWaitedForAndLoads) {
    {
        auto db = emptyLayoutDatabase(dbPath);
        RootPtr root = rootWithPages(1);
        fill(root->pages[0], {app("A"), app("B")});
        db->persistRootSync(root, false);
    }
    UserDefaults::standard().setBool("OnboardingCompleted", true);
    // The lock is held until somebody is seen waiting for it and then let go, so the start meets a
    // busy file for certain but not for long.
    LockedFile lock(dbPath, 30000, 1);
    lock.releaseWhenWaitedOn();
    MosaroState state(environment());
    settle([&] { return state.isReady() || state.errorMessage().has_value(); });
    EXPECT_FALSE(state.errorMessage().has_value());
    EXPECT_EQ(allAppTitles(state.root()), (QStringList{"A", "B"}));
    // Without this the test could pass with a lock that nobody ever ran into.
    EXPECT_GE(lock.waits(), 1);
}

// The file fails its check at start, so the state has an error and no grid. Creating a new layout
// must first move the old file aside with its bytes unchanged, and tell the person under which
// name.
TEST_F(StateTest, StartingFromScratchKeepsTheUnusableFileBesideItAndSaysWhere) {
    TempEnvironment::writeFile(dbPath, QByteArray(8192, 'z'));
    UserDefaults::standard().setBool("OnboardingCompleted", true);
    writeApp("Chess");
    MosaroState state(environment());
    ASSERT_TRUE(state.errorMessage().has_value());
    ToastManager toasts;
    state.toastManager = &toasts;
    bool succeeded = false;
    state.createNewDatabase([&](bool ok) { succeeded = ok; });
    settle([&] { return state.isReady(); });
    ASSERT_TRUE(succeeded);
    ASSERT_TRUE(state.keptDatabaseCopy().has_value());
    EXPECT_TRUE(QFileInfo(*state.keptDatabaseCopy()).fileName().startsWith("db-unusable-"));
    EXPECT_EQ(fileBytes(*state.keptDatabaseCopy()), QByteArray(8192, 'z'));
    ASSERT_EQ(toasts.toasts().size(), 1u);
    // The copy's name, not its long path.
    EXPECT_EQ(toasts.toasts()[0].message,
              localizedFormat("previous_layout_kept", QFileInfo(*state.keptDatabaseCopy()).fileName()));
    EXPECT_EQ(allAppTitles(state.root()), QStringList{"Chess"});
}

// Holds every thread of the pool from now until the main queue next runs
// (a wait for background work runs it): what is queued meanwhile starts only
// after a stop raised before that.
class PoolHeld {
public:
    // Fills the pool with as many jobs as it has threads and returns once all of them run, so a
    // job queued afterwards has to wait. The pool must be idle beforehand. The jobs use this
    // object, so it may go only after they have ended.
    PoolHeld() : count_(QThreadPool::globalInstance()->maxThreadCount()) {
        for (int i = 0; i < count_; ++i) {
            QThreadPool::globalInstance()->start([this] {
                running_.release();
                release_.acquire();
            });
        }
        running_.acquire(count_);
        // Nothing lets go of the threads until the main queue is served. This places the start of
        // the waiting work after the point at which a quit has raised its stop and begun to wait.
        MainQueue::async([this] { release_.release(count_); });
    }

private:
    int count_;
    QSemaphore running_;
    QSemaphore release_;
};

TEST_F(StateTest, AQuitWhileANewLayoutIsMadeLeavesTheLayoutThereWhole) {
    for (int i = 0; i < 40; ++i) {
        writeApp(QStringLiteral("New%1").arg(i));
    }
    QStringList rebuilt;
    for (int i = 0; i < 40; ++i) {
        rebuilt << QStringLiteral("New%1").arg(i);
    }
    // Sorted as text, so "New10" comes before "New2". The titles read from the file are sorted the
    // same way before they are compared.
    rebuilt.sort();
    const QString source = env->home() + "/launchpad.db";
    makeLaunchpadDatabase(source);
    const QString folder = QFileInfo(dbPath).absolutePath();
    enum class Make { scratch, import, rebuild };
    const struct {
        const char* name;
        Make make;
        // The quit comes before the background part started, or once it is
        // over and its result waits for the main thread.
        bool jobDone;
        bool rebuiltLayout;
    } cases[] = {
        {"start from scratch, at once", Make::scratch, false, false},
        {"start from scratch, job done", Make::scratch, true, false},
        {"import, at once", Make::import, false, false},
        {"import, job done", Make::import, true, false},
        {"rebuild, at once", Make::rebuild, false, false},
        // A rebuild writes its whole layout into the file itself.
        {"rebuild, job done", Make::rebuild, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        auto state = readyState({"A", "B"});
        // Leftover work from the start would take up threads and keep PoolHeld from getting all of
        // them.
        QThreadPool::globalInstance()->waitForDone();
        std::optional<PoolHeld> held;
        if (!c.jobDone) {
            held.emplace();
        }
        bool succeeded = false;
        switch (c.make) {
        case Make::scratch:
            state->createNewDatabase([&](bool ok) { succeeded = ok; });
            break;
        case Make::import:
            state->importDatabase(source, false, false, [&] { succeeded = true; }, {});
            break;
        case Make::rebuild:
            state->rebuildFromFileSystem([&] { succeeded = true; });
            break;
        }
        if (c.jobDone) {
            // Waits for the pool without serving the main queue. The job is over, but its result
            // has not been put in place when the quit begins.
            QThreadPool::globalInstance()->waitForDone();
        }
        state->stopBackgroundWorkAndWait();
        // If the quit did not serve the main queue, the held threads would still be waiting here,
        // and the wait for the pool on the next line would not end.
        MainQueue::drain(); // lets go of the pool, had the quit nothing to wait for
        QThreadPool::globalInstance()->waitForDone();
        // Five seconds of clock time and five rounds of events, so a result that was only put off
        // until after the quit would still be caught.
        for (int round = 0; round < 5; ++round) {
            time.advance(1);
            QCoreApplication::processEvents();
        }

        EXPECT_FALSE(succeeded) << "the new layout was put in place during the quit";
        EXPECT_FALSE(state->isScanning());
        EXPECT_TRUE(QDir(folder).entryList({"db.new-*"}, QDir::Files).isEmpty());
        QStringList titles = allAppTitles(LaunchpadDB::open(dbPath)->loadTree());
        titles.sort();
        // A rebuild that had finished its job has already written all 40 applications into the
        // file, and that counts as a whole layout. In the other cases the file must still be the
        // old one with A and B.
        EXPECT_EQ(titles, c.rebuiltLayout ? rebuilt : (QStringList{"A", "B"}));
    }
}

namespace {

// The app titles in the file as another program reads them now, without
// waiting for a lock; "<locked>" while a write holds it.
QStringList titlesOnDisk(const QString& file) {
    try {
        // No waiting time is set on this connection, so a lock makes the query fail at once. This
        // is intended: the caller wants to know how things stand at this very moment.
        SQLite::Database c(file.toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement s(c, "SELECT title FROM apps ORDER BY title");
        QStringList out;
        while (s.executeStep()) {
            out << QString::fromStdString(s.getColumn(0).getString());
        }
        return out;
    } catch (const std::exception& e) {
        // The error's text goes into the list, so a failed comparison shows what stood in the way
        // and not just that something did.
        return {QStringLiteral("<locked>"), QString::fromUtf8(e.what())};
    }
}

} // namespace

// A save still waiting for the file (another program holds its lock) when
// the quit comes is written before the quit goes on. The lock lets go only
// once the quit is under way: as the scanner is told to finish.
TEST_F(StateTest, AQuitWritesTheSaveStillWaitingForTheFile) {
    auto state = readyState({"A", "B"});
    QThreadPool::globalInstance()->waitForDone();
    LockedFile lock(dbPath, 30000, 1);
    state->root()->pages[0]->insertItem(*app("C"));
    state->saveLayout(MosaroState::LayoutWriter::housekeeping);
    // Makes sure the save has reached the lock. Otherwise the quit might come before the save had
    // begun, which is another situation.
    ASSERT_TRUE(lock.waitedOn());
    // Called while the scanner is told to finish, a part of the quit. A quit that waited for the
    // save before getting that far would stand still until the lock ran out.
    scanner->onFinish = [&lock] { lock.release(); };

    state->stopBackgroundWorkAndWait();
    // The queue is not drained here, so the application "C" can only be in the file if the quit
    // itself waited for the save.
    EXPECT_EQ(titlesOnDisk(dbPath), (QStringList{"A", "B", "C"})) << "the quit did not wait for the save";
}

// The icon pre-cache under way when the quit comes ends before the quit
// returns. Its read is let go from the main queue only, which nothing else
// of the quit serves here (the scanner's own finish does not).
TEST_F(StateTest, AQuitWaitsForTheIconPreCacheUnderWay) {
    auto state = readyState();
    QThreadPool::globalInstance()->waitForDone();
    auto workspace = std::make_shared<HoldingWorkspace>();
    Workspace::setShared(workspace);
    struct Restore {
        ~Restore() { Workspace::setShared(nullptr); }
    } restore;
    RootPtr tree = rootWithPages(1);
    const auto stored = fill(tree->pages[0], {app("First"), app("Second")});
    std::static_pointer_cast<MosaroAppNode>(stored[0])->customPath = QStringLiteral("/precache/First.app");
    std::static_pointer_cast<MosaroAppNode>(stored[1])->customPath = QStringLiteral("/precache/Second.app");
    state->precacheIcons(tree);
    // The first icon is being read and held, and the second has not been asked for. This is the
    // state in which the quit must find the pre-cache.
    ASSERT_TRUE(workspace->waitForPaths(1));

    bool released = false;
    // Queued but not yet run. It takes effect only if the quit serves the main queue while it
    // waits, so released also tells whether the quit waited at all.
    MainQueue::async([&] {
        released = true;
        workspace->release();
    });
    state->stopBackgroundWorkAndWait();
    EXPECT_TRUE(released) << "the quit returned while the pre-cache still read an icon";
    QThreadPool::globalInstance()->waitForDone();
    // The stop is noticed between two icons: the read under way is finished, the next one is not
    // begun.
    EXPECT_EQ(workspace->paths(), QStringList{"/precache/First.app"})
        << "the pre-cache went on after the quit";
}

// The layout file moved away after the save looked at its path but before
// the save wrote to it (the save waited meanwhile for another program's
// lock): the grid becomes the new layout at the path, as when the file was
// gone before the save began, and the moved file is not written.
TEST_F(StateTest, ALayoutFileMovedWhileTheSaveWaitsForItIsMadeAnew) {
    auto state = readyState({"A", "B"});
    QThreadPool::globalInstance()->waitForDone();
    ToastManager toasts;
    state->toastManager = &toasts;
    const QString moved = dbPath + " moved";
    const QByteArray before = fileBytes(dbPath);
    {
        LockedFile lock(dbPath, 30000, 1);
        // The rename happens while the save stands at the lock, after it has looked at the path.
        // This hits the gap between looking and writing, which removing the file before the save
        // would not.
        lock.releaseWhenWaitedOn([&] {
            ASSERT_EQ(::rename(QFile::encodeName(dbPath).constData(), QFile::encodeName(moved).constData()),
                      0);
        });
        state->root()->pages[0]->insertItem(*app("C"));
        state->saveLayout(MosaroState::LayoutWriter::housekeeping);
        state->db()->drainPersistenceQueue();
        EXPECT_GE(lock.waits(), 1);
    }
    // The toast comes through the main queue after the save, so it has to be waited for even
    // though the queue of saves is already empty.
    settle([&] { return !toasts.toasts().empty(); });
    ASSERT_EQ(toasts.toasts().size(), 1u);
    EXPECT_EQ(toasts.toasts()[0].message, localized("layout_file_gone_saved_anew"));
    EXPECT_EQ(allAppTitles(LaunchpadDB::open(dbPath)->loadTree()), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(fileBytes(moved), before) << "the moved file was written";

    // A second save shows that the state now works on the new file for good and does not return to
    // the one that was moved.
    state->root()->pages[0]->insertItem(*app("D"));
    state->saveLayout(MosaroState::LayoutWriter::housekeeping);
    state->db()->drainPersistenceQueue();
    EXPECT_EQ(allAppTitles(LaunchpadDB::open(dbPath)->loadTree()), (QStringList{"A", "B", "C", "D"}));
}

TEST_F(StateTest, StartingRemovesOnlyTheUnfinishedNewFilesOfReplacements) {
    const QString folder = QFileInfo(dbPath).absolutePath();
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // For each start: with the database there, and without it (a first
    // creation that was cut short).
    for (const bool withDatabase : {true, false}) {
        SCOPED_TRACE(withDatabase ? "with a database" : "without a database");
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        if (withDatabase) {
            auto db = emptyLayoutDatabase(dbPath);
            RootPtr root = rootWithPages(1);
            root->pages[0]->insertItem(*app("A"));
            db->persistRootSync(root, false);
        }
        // An unfinished new database as a replacement leaves it, its journal,
        // and the journal files of another one.
        const QString unfinished = DatabaseCreator::temporaryPathBeside(dbPath);
        DatabaseCreator::createDatabase(unfinished);
        const QString other = DatabaseCreator::temporaryPathBeside(dbPath);
        // The first two names form a pair, a database and its journal. The other two are journals
        // whose database is gone, which must be recognised by their own names.
        const QStringList leftovers{unfinished, unfinished + "-journal", other + "-wal", other + "-shm"};
        for (const QString& path : leftovers) {
            // The unfinished database really exists and is left as it is; only the missing files
            // are filled in with a few bytes.
            if (!QFileInfo::exists(path)) {
                TempEnvironment::writeFile(path, "unfinished");
            }
        }
        // Whatever else sits there stays, byte for byte.
        const QStringList kept{folder + "/db-unusable-2026-01-02-030405",
                               folder + "/db-before-repair-2026-01-02-030405",
                               dbPath + ".aisnapshot",
                               dbPath + ".new-" + uuid.toUpper(),
                               dbPath + ".new-" + uuid + ".bak",
                               dbPath + ".new-" + uuid + "-journal.txt",
                               dbPath + ".new-not-a-uuid",
                               dbPath + ".new-",
                               folder + "/other.new-" + uuid,
                               folder + "/xdb.new-" + uuid,
                               folder + "/" + uuid + "/db.new-" + uuid};
        // These names come close without being right: capital letters in the uuid, something after
        // it, no uuid, another file's name in front, or a subfolder. Each file holds its own path,
        // so a mix-up between two of them would be noticed too.
        for (const QString& path : kept) {
            TempEnvironment::writeFile(path, path.toUtf8());
        }
        // A folder and a link of that name are not files a replacement made.
        const QString folderNamed = DatabaseCreator::temporaryPathBeside(dbPath);
        TempEnvironment::writeFile(folderNamed + "/inside", "inside");
        const QString linkNamed = DatabaseCreator::temporaryPathBeside(dbPath);
        // Points to a file that exists and must be kept. Removing the link, or following it and
        // removing its target, would both show below.
        ASSERT_TRUE(QFile::link(folder + "/db-unusable-2026-01-02-030405", linkNamed));

        // The removal is done by the constructor, so the checks follow without settling.
        MosaroState state(environment());
        for (const QString& path : leftovers) {
            EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
        }
        for (const QString& path : kept) {
            EXPECT_EQ(fileBytes(path), path.toUtf8()) << path.toStdString();
        }
        EXPECT_EQ(fileBytes(folderNamed + "/inside"), "inside");
        EXPECT_TRUE(QFileInfo(linkNamed).isSymLink());
        EXPECT_EQ(QFileInfo::exists(dbPath), withDatabase);
        if (withDatabase) {
            settle([&] { return state.isReady(); });
            EXPECT_EQ(allAppTitles(state.root()), QStringList{"A"});
        }
    }
}

TEST_F(StateTest, AFailedSaveIsShownAndTheNextSaveWritesTheChange) {
    auto state = readyState({"A", "B"});
    ToastManager toasts;
    state->toastManager = &toasts;
    // The file refuses the rows (as a full disk would): a column the save writes is gone.
    state->db()->withConnection(
        [](SQLite::Database& c) { c.exec("ALTER TABLE items RENAME COLUMN last_opened_at TO gone"); });
    // Taken with the column already renamed, so the comparison after the failed save is about rows
    // and not about the change of the schema.
    const QString before = layoutRows(dbPath);
    state->root()->pages[0]->insertItem(*app("C"));
    state->saveLayout(MosaroState::LayoutWriter::housekeeping);
    settle([&] { return !toasts.toasts().empty(); });
    ASSERT_EQ(toasts.toasts().size(), 1u);
    EXPECT_EQ(toasts.toasts()[0].type, ToastType::error);
    EXPECT_EQ(layoutRows(dbPath), before);
    // The failed save must not undo the edit on screen, because the next save writes the whole
    // tree from memory and so catches up.
    EXPECT_EQ(allAppTitles(state->root()), (QStringList{"A", "B", "C"})); // kept in memory

    // Gives the table its column back, so the same save can now succeed. The toast count stays at
    // 1, as a successful save has nothing to report.
    state->db()->withConnection(
        [](SQLite::Database& c) { c.exec("ALTER TABLE items RENAME COLUMN gone TO last_opened_at"); });
    state->saveLayout(MosaroState::LayoutWriter::housekeeping);
    state->db()->drainPersistenceQueue();
    EXPECT_EQ(allAppTitles(state->db()->loadTree()), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(toasts.toasts().size(), 1u);
}

// A layout that is read-only when the program starts (as the user it runs
// as): saves fail with a toast that says so, and the first save after the
// layout is writable again writes every change made meanwhile.
TEST_F(StateTest, ALayoutReadOnlyAtStartIsSavedWholeOnceItIsWritableAgain) {
    // In the first case the file itself could be written, but SQLite also has to create its
    // journal in the folder, so the save fails just the same.
    const struct {
        const char* name;
        mode_t fileMode;
    } cases[] = {
        {"the folder read-only", 0644},
        {"the folder and the file read-only", 0444},
    };
    UserDefaults::standard().setBool("OnboardingCompleted", true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir top;
        const QString folder = reachableLayoutFolder(top);
        {
            auto db = emptyLayoutDatabase(dbPath);
            RootPtr root = rootWithPages(1);
            fill(root->pages[0], {app("A"), app("B")});
            db->persistRootSync(root, false);
        }
        // The modes are set before the change of user, and the folder is handed over first so that
        // the new user may later change them back.
        UnprivilegedUser::handOver(folder);
        UnprivilegedUser::setMode(dbPath, c.fileMode);
        UnprivilegedUser::setMode(folder, 0555);

        UnprivilegedUser user;
        MosaroState state(environment());
        settle([&] { return state.isReady(); });
        ToastManager toasts;
        state.toastManager = &toasts;
        state.root()->pages[0]->insertItem(*app("C"));
        state.saveLayout(MosaroState::LayoutWriter::housekeeping);
        settle([&] { return !toasts.toasts().empty(); });
        ASSERT_EQ(toasts.toasts().size(), 1u);
        EXPECT_EQ(toasts.toasts()[0].message, localized("layout_save_read_only"));
        EXPECT_TRUE(toasts.toasts()[0].message.contains("read-only"));
        state.root()->pages[0]->insertItem(*app("D"));
        state.saveLayout(MosaroState::LayoutWriter::housekeeping);
        // Each failed save brings its own toast, so the number goes to 2. Nothing has been written
        // so far; C and D exist in memory only.
        settle([&] { return toasts.toasts().size() == 2; });

        UnprivilegedUser::setMode(folder, 0755);
        UnprivilegedUser::setMode(dbPath, 0644);
        // Only "E" is new, yet the save must write C and D as well. A save that wrote just the
        // latest edit would lose them.
        state.root()->pages[0]->insertItem(*app("E"));
        state.saveLayout(MosaroState::LayoutWriter::housekeeping);
        state.db()->drainPersistenceQueue();
        time.advance(0.5);
        EXPECT_EQ(allAppTitles(LaunchpadDB::open(dbPath)->loadTree()),
                  (QStringList{"A", "B", "C", "D", "E"}));
        EXPECT_EQ(toasts.toasts().size(), 2u) << "a toast for each failed save, none after";
    }
}

// The layout file deleted, replaced or moved away (with its folder) while
// the launcher runs: a save writes only to the file it opened. With nothing
// at the path any more, the grid on screen becomes the new layout there;
// with another file there now, that file is left as it is and the grid goes
// beside it under a dated name. Either way the toast says so, nothing kept
// in the file is lost (here a removed application), and later saves go to
// the grid's file.
TEST_F(StateTest, ASaveAfterTheLayoutFileWasMovedWritesTheGridToANewFile) {
    const QString folder = QFileInfo(dbPath).absolutePath();
    const QString moved = folder + " moved";
    // Beside the layout folder and not in it, so that moving the folder away does not take this
    // file along and the rename stays on one file system.
    const QString incoming = QFileInfo(folder).absolutePath() + "/incoming";
    auto otherLayout = [&] {
        auto db = emptyLayoutDatabase(incoming);
        RootPtr root = rootWithPages(1);
        root->pages[0]->insertItem(*app("Other"));
        db->persistRootSync(root, false);
    };
    auto renameOrFail = [](const QString& from, const QString& to) {
        // The assertion ends only this helper, and the failure is still recorded for the test.
        ASSERT_EQ(::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0);
    };
    const struct {
        const char* name;
        std::function<void()> change;
        bool besideOther; // else the grid is the new file at the path
    } cases[] = {
        {"the file deleted", [&] { QFile::remove(dbPath); }, false},
        {"the folder moved away", [&] { renameOrFail(folder, moved); }, false},
        {"the folder moved away and a new one made",
         [&] {
             renameOrFail(folder, moved);
             QDir().mkpath(folder);
         },
         false},
        {"another layout renamed over it",
         [&] {
             otherLayout();
             renameOrFail(incoming, dbPath);
         },
         true},
        {"a file that is no layout put in its place",
         [&] {
             QFile::remove(dbPath);
             TempEnvironment::writeFile(dbPath, "someone else's notes");
         },
         true},
        {"the folder moved away and a new one made with another layout",
         [&] {
             renameOrFail(folder, moved);
             QDir().mkpath(folder);
             otherLayout();
             renameOrFail(incoming, dbPath);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both folders are cleared for each case, since the previous one may have left a moved
        // folder, and a rename onto a folder that is not empty fails.
        QDir(moved).removeRecursively();
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        auto state = readyState({"A", "B"});
        state->stopBackgroundScanning();
        ToastManager toasts;
        state->toastManager = &toasts;
        // Lives in the database but not in the tree. Writing only the tree to the new file would
        // lose it, so finding it there later shows that the rest of the contents was carried over.
        state->db()->addRemovedApp("com.example.gone", 5);
        const QByteArray before = fileBytes(dbPath);

        c.change();
        // Whatever the change has put at the path. In the cases with another file there, these
        // bytes are compared after both saves.
        const QByteArray other = fileBytes(dbPath);
        state->root()->pages[0]->insertItem(*app("C"));
        state->saveLayout(MosaroState::LayoutWriter::housekeeping);
        state->db()->drainPersistenceQueue();
        settle([&] { return !toasts.toasts().empty(); });
        ASSERT_EQ(toasts.toasts().size(), 1u);
        EXPECT_EQ(toasts.toasts()[0].type, ToastType::warning);

        QString grid = dbPath;
        // A grid saved beside another file gets a name starting with "db-grid-". There must be
        // exactly one in those cases and none where the path was free.
        const QStringList beside = QDir(folder).entryList({"db-grid-*"}, QDir::Files);
        if (c.besideOther) {
            ASSERT_EQ(beside.size(), 1);
            grid = folder + "/" + beside[0];
            EXPECT_EQ(toasts.toasts()[0].message,
                      localizedFormat("layout_file_replaced_saved_beside", beside[0]));
            EXPECT_EQ(fileBytes(dbPath), other) << "the file at the path is not written";
        } else {
            EXPECT_TRUE(beside.isEmpty());
            EXPECT_EQ(toasts.toasts()[0].message, localized("layout_file_gone_saved_anew"));
        }
        // Only the cases that move the folder have this file. It is the one the connection had
        // open, so an unnoticed write would have gone there.
        if (QFileInfo::exists(moved + "/db")) {
            EXPECT_EQ(fileBytes(moved + "/db"), before) << "the moved file is not written";
        }
        {
            auto saved = LaunchpadDB::open(grid);
            EXPECT_EQ(allAppTitles(saved->loadTree()), (QStringList{"A", "B", "C"}));
            EXPECT_EQ(saved->removedBundleIds(), QSet<QString>{"com.example.gone"});
        }

        // The next save goes to the grid's file, without another toast.
        state->root()->pages[0]->insertItem(*app("D"));
        // This save finds the grid's file in its place, so it raises no further toast and makes no
        // second dated file.
        state->saveLayout(MosaroState::LayoutWriter::housekeeping);
        state->db()->drainPersistenceQueue();
        time.advance(0.5);
        EXPECT_EQ(toasts.toasts().size(), 1u);
        EXPECT_EQ(allAppTitles(LaunchpadDB::open(grid)->loadTree()), (QStringList{"A", "B", "C", "D"}));
        if (c.besideOther) {
            EXPECT_EQ(fileBytes(dbPath), other);
        }
    }
}

// Sorts the errors of the check by their code. Only SQLITE_BUSY means that another program has the
// file and waiting may help; damage and read errors count as a failed check, both at start and on
// reopening.
TEST_F(StateTest, OnlyALockIsInUseAndACheckThatCannotRunIsAFailedOne) {
    const struct {
        const char* name;
        int code;
        bool reopen;
        const char* message;
    } cases[] = {
        {"a damaged file at start", SQLITE_CORRUPT, false, "Database integrity check failed"},
        {"an unreadable file at start", SQLITE_IOERR_READ, false, "Database integrity check failed"},
        {"a locked file at start", SQLITE_BUSY, false, MosaroState::databaseInUseMessage},
        {"a damaged file when reopened", SQLITE_CORRUPT, true, "Database integrity check failed"},
        {"a locked file when reopened", SQLITE_BUSY, true, MosaroState::databaseInUseMessage},
    };
    UserDefaults::standard().setBool("OnboardingCompleted", true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(dbPath);
        {
            auto db = emptyLayoutDatabase(dbPath);
            RootPtr root = rootWithPages(1);
            fill(root->pages[0], {app("A"), app("B")});
            db->persistRootSync(root, false);
        }
        const QString before = layoutRows(dbPath);
        // True from the beginning for the cases at start. For the reopening ones it begins as
        // false, so the first load succeeds and the error comes only with the second check.
        auto failing = std::make_shared<std::atomic<bool>>(!c.reopen);
        MosaroState::Environment e = environment();
        // Stands in for the real check and throws in its place while the switch is on. The switch
        // is shared and atomic, so it stays valid for as long as the state keeps the function and
        // may be read from another thread.
        e.verifyIntegrity = [failing, code = c.code](LaunchpadDB& db) {
            if (*failing) {
                throw Error(QStringLiteral("SQLite"), code, QStringLiteral("the check could not run"));
            }
            return db.verifyIntegrity();
        };
        MosaroState state(e);
        if (c.reopen) {
            settle([&] { return state.isReady(); });
            *failing = true;
            state.reopenDatabase();
        }
        settle([&] { return state.errorMessage().has_value(); });
        EXPECT_EQ(state.errorMessage(), QString::fromLatin1(c.message));
        EXPECT_FALSE(state.isReady());
        // Nothing the state holds is saved over the file it could not judge.
        state.saveLayout(MosaroState::LayoutWriter::housekeeping);
        if (state.db()) {
            state.db()->drainPersistenceQueue();
        }
        EXPECT_EQ(layoutRows(dbPath), before);
    }
}

/*
 * Drives a ContentView the way a user and the rest of the program would, with key presses, clicks
 * and notifications, and checks which screen or layer shows, who has the keyboard, what is posted
 * and when the shell is asked to hide. The shared fixture writes a small tree to a database, lets
 * the view load it and then moves a controlled clock by hand, so delays can be tested on either
 * side of their limit. Tests alternate between an action, a step that runs pending events and
 * queued work, and a check. Two tests at the end build their own environment without the fixture,
 * and one of them waits in real time for a launch.
 */
#include "views/main/ContentView.h"
#include "ai/AIConfirmationPanel.h"

#include "make-sample-apps/SampleApps.h"
#include "model/DatabaseNotFoundView.h"
#include "model/LaunchpadDB.h"
#include "model/LaunchpadGroup.h"
#include "model/MosaroAppNode.h"
#include "model/MosaroPageNode.h"
#include "platform/Bundle.h"
#include "platform/Dialogs.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "settings/Configuration.h"
#include "settings/LanguageManager.h"
#include "settings/Utils.h"
#include "shell/MessageNotificationManager.h"
#include "shell/MessageNotificationView.h"
#include "shell/SwipeGestureHandler.h"
#include "shell/WindowDragEndTime.h"
#include "support/GridStateFixture.h"
#include "support/RecordingShellBridge.h"
#include "uninstall/UninstallFlow.h"
#include "views/GridTestSupport.h"
#include "views/grid/NonFocusCollectionView.h"
#include "views/grid/PageView.h"
#include "views/grid/SimpleCollectionViewItem.h"
#include "views/main/CategoryPageSelectorView.h"
#include "views/main/ContainerView.h"
#include "views/main/EditModeFocusRing.h"
#include "views/overlays/ConfirmDialog.h"
#include "views/overlays/GroupOverlay.h"
#include "views/overlays/LoadingStateView.h"
#include "views/overlays/MissingAppsOverlay.h"
#include "views/overlays/MouseTrackingViewModel.h"
#include "views/overlays/OverlayContainer.h"
#include "views/overlays/PopupKeyInterceptor.h"
#include "views/overlays/RebuildConfirmOverlay.h"
#include "views/overlays/RenameOverlay.h"
#include "views/overlays/ToastManager.h"
#include "views/preferences/OnboardingView.h"
#include "views/preferences/PreferencesOverlay.h"
#include "views/preferences/PreferencesView.h"
#include "views/toolbar/EditModeButtonView.h"
#include "views/toolbar/SearchField.h"
#include "views/toolbar/SearchToolbarView.h"

#include <SQLiteCpp/Statement.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantAnimation>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>

#include <QtWidgets/QAbstractButton>

#include <gtest/gtest.h>

using namespace mosaro;
using namespace mosaro::test;

namespace {

using Kind = KeyEventMonitor::CommandKeyCombo::Kind;
using Screen = ContentView::Screen;

// Owns what a root view needs around it and records what the view sends out. A test calls openView
// for a loaded grid, or makeView for a start-up or set-up screen, and reads the results from
// shell, posted, extraPosted and navigation. Nearly everything below reaches through the view, so
// one of these two calls, or an own make_unique, has to come first.
class ContentViewTest : public GridStateTest {
public:
    // The view is given the address of this monitor, so the monitor is declared before it: members
    // are destroyed in reverse order and the view goes first. Tests also call the monitor directly
    // to feed in key events.
    KeyEventMonitor monitor;
    RecordingShellBridge::Scope shell;
    std::unique_ptr<ContentView> view;
    // Observers registered in SetUp. Their callbacks capture this, so TearDown has to remove them
    // before the fixture dies.
    std::vector<NotificationCenter::Token> extraTokens;
    // Names of the observed notifications in the order they were posted. A test clears the list
    // just before a key press, so that what it finds afterwards came from that key.
    QStringList extraPosted;
    // The objects carried by ShouldPreventHiding, oldest first. openView does not clear this list,
    // so a test that reads it clears it itself.
    QVariantList navigation;

    void SetUp() override {
        GridStateTest::SetUp();
        // The first-use tip takes Escape and Return while it shows; the
        // tests that are about it bring it back.
        UserDefaults::standard().setBool("HasSeenEditModeTip", true);
        // Registered before any view exists, so notifications posted while a view is being
        // constructed are recorded as well.
        for (const char* name : {"SwipeLeft", "SwipeRight", "LaunchSelectedItem", "MoveSelectionUp",
                                 "MoveSelectionDown", "MoveSelectionLeft", "ShouldPreventHiding"}) {
            extraTokens.push_back(NotificationCenter::defaultCenter().addObserver(
                QString::fromLatin1(name), nullptr, [this](const Notification& n) {
                    extraPosted << n.name;
                    // This notification's name says too little: its object tells whether hiding is
                    // to be prevented, so the object is kept beside the name.
                    if (n.name == QLatin1String("ShouldPreventHiding")) {
                        navigation << n.object;
                    }
                }));
        }
    }

    void TearDown() override {
        // The observers go first, so nothing posted while the view is torn down lands in the
        // lists.
        for (auto token : extraTokens) {
            NotificationCenter::defaultCenter().removeObserver(token);
        }
        // The view can be gone because a test reset it, or have no database because it stopped at
        // onboarding. Otherwise queued writes are finished while the database still exists, before
        // the view is destroyed and the base fixture cleans up.
        if (view && view->appState() && view->appState()->db()) {
            view->appState()->db()->drainPersistenceQueue();
        }
        view.reset();
        GridStateTest::TearDown();
    }

    // The root view over a ready database holding the tree.
    void openView(const RootPtr& tree) {
        // The base fixture writes the tree, then its own state is given up so that the view loads
        // the database by itself. Queued writes are drained before state is released: afterwards
        // there is no handle left to drain, and the view could load a tree that is not complete
        // yet.
        open(tree);
        manager.reset();
        state->db()->drainPersistenceQueue();
        state.reset();
        MainQueue::drain();
        makeView();
        // Loading ends some turns after construction, so the grid has to be awaited. The extra
        // second on the clock lets start-up timers run out here instead of in the middle of a
        // test.
        settle([&] { return view->screen() == Screen::grid; });
        time.advance(1.0);
        MainQueue::drain();
        // Whatever start-up posted is dropped, so a test's first look at these lists shows its own
        // actions.
        extraPosted.clear();
        posted.clear();
    }

    void makeView() {
        // The new view is constructed before an old one held by the pointer would be destroyed. A
        // test that opens a second view therefore resets the first, or both would be attached to
        // the same monitor for a while.
        view = std::make_unique<ContentView>(toasts.get(), nullptr, &monitor, environment());
        // Tests rely on this size for positions near the edges: a pointer at y = 892 is 8 points
        // above the bottom of a window 900 high.
        view->resize(1200, 900);
        view->show();
    }

    // Needs a live view; it dereferences the view and its state without a check.
    MosaroState& appState() const { return *view->appState(); }
    // The tree as the view's database file holds it now.
    RootPtr savedViewTree() const {
        // Pending writes are finished first, then the file is read through a second handle. The
        // result is what was stored, not what the view holds in memory, so comparing both finds a
        // change that was shown but not saved.
        appState().db()->drainPersistenceQueue();
        return LaunchpadDB::open(dbPath)->loadTree();
    }
    // Looks the title up in the current tree at each call and gives null when it is missing. Tests
    // use that null to see that an item was removed, and call again after a change instead of
    // keeping an old pointer.
    ItemPtr viewItem(const QString& title) const { return find(appState().root(), title); }
    // What the shell bridge was asked to do, as text such as "hide escape 1". An empty list is the
    // proof that a key or click did not hide the window.
    QStringList hides() const { return shell.bridge->calls; }
    // Runs one turn: Qt's events first, then the work they queued on the main queue. It leaves the
    // clock alone, so delayed work also needs time.advance, and work that queues further work can
    // need a second step.
    void step() {
        QCoreApplication::processEvents();
        MainQueue::drain();
    }
    // Typed at the window, a key at a time, as the keyboard sends them.
    void type(const std::string& text) {
        // Keys go to the window, not to a chosen widget, so the current focus and the key handling
        // decide where a letter ends up. That is what the layer tests want to find out.
        for (const char c : text) {
            QTest::keyClick(view->windowHandle(), c);
        }
    }
};

TEST_F(ContentViewTest, ScreensFollowTheStartUpPhase) {
    // First start: onboarding, whatever else is set.
    makeView();
    EXPECT_EQ(view->screen(), Screen::onboarding);
    EXPECT_TRUE(qobject_cast<OnboardingView*>(view->screenWidget()));
    // An error normally brings up the set-up screen; during onboarding it has to wait, so the
    // screen must not change here.
    appState().setErrorMessage(QStringLiteral("boom"));
    EXPECT_EQ(view->screen(), Screen::onboarding);
    EXPECT_FALSE(monitor.isMonitoring());
    // Dropped before the next makeView so that two views do not share the monitor.
    view.reset();

    // Onboarding done but no database: the set-up screen, which keeps the window up.
    UserDefaults::standard().setBool("OnboardingCompleted", true);
    // The first view may have posted its own values; from here on the list belongs to the second
    // view.
    navigation.clear();
    makeView();
    settle([&] { return appState().state() == MosaroState::State::databaseNotFound; });
    auto* setup = qobject_cast<DatabaseNotFoundView*>(view->screenWidget());
    ASSERT_TRUE(setup);
    // A layout that is missing is not a failure: the screen offers its choices without an error
    // text.
    EXPECT_FALSE(setup->errorMessage());
    ASSERT_FALSE(navigation.isEmpty());
    // The newest value counts, since the state may pass through other phases before it settles on
    // the missing database.
    EXPECT_EQ(navigation.back(), QVariant(true));
    EXPECT_FALSE(monitor.isMonitoring());
}

TEST_F(ContentViewTest, AFailedCreationAtTheEndOfOnboardingShowsTheSetUpScreen) {
    // The database's folder is a plain file: creating the database cannot succeed.
    const QString blocker = env->home() + "/not-a-folder";
    test::TempEnvironment::writeFile(blocker, "x");
    auto e = environment();
    // A path below a plain file can have no folder, so creation fails for a reason that does not
    // depend on permissions or on the user running the test.
    e.databasePath = blocker + "/db";
    // Built directly instead of through makeView because the environment differs from the
    // fixture's. The view is not shown; the screen changes without that.
    view = std::make_unique<ContentView>(toasts.get(), nullptr, &monitor, e);
    ASSERT_EQ(view->screen(), Screen::onboarding);
    appState().createNewDatabase();
    settle([&] { return view->screen() == Screen::databaseSetup; });
    ASSERT_EQ(view->screen(), Screen::databaseSetup);
    auto* setup = qobject_cast<DatabaseNotFoundView*>(view->screenWidget());
    ASSERT_TRUE(setup);
    ASSERT_TRUE(setup->errorMessage());
    // The rest of the message comes from the underlying error and may vary, so just the fixed
    // beginning is compared.
    EXPECT_TRUE(setup->errorMessage()->startsWith("The new layout could not be created: "))
        << setup->errorMessage()->toStdString();
}

// A folder where the layout file belongs: the set-up screen says so, and
// starting from scratch moves the folder aside whole and shows the new grid.
TEST_F(ContentViewTest, ALayoutPathThatIsAFolderSaysSoAndStartingFromScratchKeepsIt) {
    UserDefaults::standard().setBool("OnboardingCompleted", true);
    QFile::remove(dbPath);
    // Writing a file below dbPath turns dbPath itself into a folder. Its content is checked again
    // at the end to show that the folder was moved and not emptied.
    test::TempEnvironment::writeFile(dbPath + "/notes", "the user's own");
    // The one application the new layout can find. Its property list holds an identifier and no
    // name, and the expected title is "Chess", as in the bundle's folder name.
    PropertyList::writeFile(env->systemRoot() + "/Applications/Chess.app/Contents/Info.plist",
                            QVariantMap{{"CFBundleIdentifier", "com.example.chess"}});
    makeView();
    settle([&] { return view->screen() == Screen::databaseSetup; });
    auto* setup = qobject_cast<DatabaseNotFoundView*>(view->screenWidget());
    ASSERT_TRUE(setup);
    ASSERT_TRUE(setup->errorMessage());
    EXPECT_TRUE(setup->errorMessage()->contains(dbPath + " is a folder, not a layout file"))
        << setup->errorMessage()->toStdString();

    QTest::mouseClick(view->findChild<QPushButton*>("create_db_from_scratch"), Qt::LeftButton);
    settle([&] { return view->screen() == Screen::grid; });
    EXPECT_EQ(allAppTitles(appState().root()), QStringList{"Chess"});
    // The path now holds a layout file, so the folder that stood there must have been moved before
    // the database was created.
    EXPECT_TRUE(QFileInfo(dbPath).isFile());
    ASSERT_TRUE(appState().keptDatabaseCopy());
    const QString kept = *appState().keptDatabaseCopy();
    EXPECT_TRUE(QFileInfo(kept).fileName().startsWith("db-unusable-")) << kept.toStdString();
    EXPECT_EQ(fileBytes(kept + "/notes"), "the user's own");
}

// Whatever fails on the set-up screen, the screen stays and says what went
// wrong; the file the user has is left as it is.
TEST_F(ContentViewTest, EveryFailureOnTheSetUpScreenSaysWhatWentWrongThere) {
    UserDefaults::standard().setBool("OnboardingCompleted", true);
    QFile::remove(dbPath);
    // Bytes that are not a database. The same 8192 bytes are compared after each choice, so any
    // write to the user's file would show.
    test::TempEnvironment::writeFile(dbPath, QByteArray(8192, 'z'));
    const QString junk = env->home() + "/junk.mosa";
    test::TempEnvironment::writeFile(junk, "not a layout");
    // An empty folder, used as the application bundle in the first case so that the schema cannot
    // be found.
    QTemporaryDir bundleWithoutSchema;
    QStringList alerts;
    // Answers alerts without a window and notes their titles. The handler refers to local
    // variables, which is why it is taken out again at the end of the test.
    Dialogs::setAlertHandler([&](const Dialogs::Alert& a) {
        alerts << a.title;
        return 0;
    });
    Dialogs::setFilePanelHandler([&](const Dialogs::FilePanel&) -> std::optional<QString> { return junk; });
    makeView();
    settle([&] { return view->screen() == Screen::databaseSetup; });

    // One row for each button: the button's object name, what to break just before the click, and
    // how the resulting message has to begin.
    const struct {
        const char* choice;
        std::function<void()> arrange;
        const char* says;
    } cases[] = {
        {"create_db_from_scratch", [&] { Bundle::setMainBundlePath(bundleWithoutSchema.path()); },
         "The new layout could not be created: The database schema is missing"},
        {"import_launchpad_db_short",
         [&] { test::TempEnvironment::writeFile(Utils::systemLaunchpadDatabasePath(), "not a database"); },
         "The layout could not be loaded: "},
        {"load_from_grid_file", [] {}, "The layout could not be loaded: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        // Puts a known text back before each click. The last two rows expect the same beginning,
        // so without this the wait in the third would be satisfied at once by the message left
        // over from the second.
        appState().setErrorMessage(QString::fromLatin1(MosaroState::integrityFailedMessage));
        auto* setup = qobject_cast<DatabaseNotFoundView*>(view->screenWidget());
        ASSERT_TRUE(setup);
        ASSERT_EQ(setup->errorMessage(), QString::fromLatin1(DatabaseNotFoundView::corruptedDatabaseText));
        c.arrange();
        QTest::mouseClick(view->findChild<QPushButton*>(c.choice), Qt::LeftButton);
        // The screen widget is fetched anew on each try, because it may be replaced while the
        // failure is being handled.
        settle([&] {
            const auto* shown = qobject_cast<DatabaseNotFoundView*>(view->screenWidget());
            return shown && shown->errorMessage() && shown->errorMessage()->startsWith(c.says);
        });
        // Undone at once, so the first row's missing schema does not reach the other rows.
        Bundle::setMainBundlePath(QStringLiteral(MOSARO_TEST_BUNDLE_PATH));
        // Gives delayed work a second to run; the set-up screen must still be there and the state
        // still not ready.
        time.advance(1.0);
        EXPECT_EQ(view->screen(), Screen::databaseSetup);
        EXPECT_FALSE(appState().isReady());
        EXPECT_EQ(fileBytes(dbPath), QByteArray(8192, 'z'));
    }
    // One alert for all three failures together. The messages on the screen do the rest of the
    // talking.
    EXPECT_EQ(alerts, QStringList{localized("failed_to_load_grid")});
    Dialogs::setAlertHandler(nullptr);
    Dialogs::setFilePanelHandler(nullptr);
}

TEST_F(ContentViewTest, AnErrorReplacesTheGridWithItsTextAndTearsItDown) {
    openView(tree({{"Mail", "Notes"}}));
    EXPECT_TRUE(monitor.isMonitoring());
    EXPECT_TRUE(view->isGridScreenSetUp());
    // Taken as a baseline instead of a fixed number, so adding an observer to the view does not
    // break the test. The comparison after the return to the grid uses it.
    const auto observers = ContentView::installedObserverCount();
    EXPECT_GT(observers, 0u);

    appState().setErrorMessage(QStringLiteral("disk I/O error at row 12"));
    ASSERT_EQ(view->screen(), Screen::databaseSetup);
    auto* setup = qobject_cast<DatabaseNotFoundView*>(view->screenWidget());
    ASSERT_TRUE(setup);
    EXPECT_EQ(setup->errorMessage(), QStringLiteral("disk I/O error at row 12"));
    // A file that fails its check gets the fixed text.
    appState().setErrorMessage(QString::fromLatin1(MosaroState::integrityFailedMessage));
    // The same setup pointer as before: a second error changes the text of the screen already
    // shown.
    EXPECT_EQ(setup->errorMessage(), QString::fromLatin1(DatabaseNotFoundView::corruptedDatabaseText));
    EXPECT_FALSE(monitor.isMonitoring());
    // An observer left behind would keep answering notifications for a grid that is no longer on
    // the screen.
    EXPECT_EQ(ContentView::installedObserverCount(), 0u);
    EXPECT_TRUE(view->containerView()->isHidden() || !view->containerView()->isVisible());

    // Back to the grid: one set of observers again, not two.
    appState().setErrorMessage(std::nullopt);
    ASSERT_EQ(view->screen(), Screen::grid);
    EXPECT_TRUE(monitor.isMonitoring());
    EXPECT_EQ(ContentView::installedObserverCount(), observers);
    // With two observers one empty click would be handled twice, for instance closing a group and
    // then hiding the window.
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount("HideAppFromEmptyClick"), 1u);
}

TEST_F(ContentViewTest, ReopeningTheDatabasePassesThroughLoadingAndBack) {
    openView(tree({{"Mail", "Notes"}}));
    std::vector<Screen> screens;
    // The loading screen can be gone again before anybody looks, so the changes are recorded as
    // they happen.
    QObject::connect(view.get(), &ContentView::screenChanged, [&](Screen s) { screens.push_back(s); });
    EXPECT_TRUE(view->handleCommandKey({Kind::r}));
    // The grid is already showing when the wait begins, so that condition alone would end it
    // before the reopening started. At least one recorded change is required too.
    settle([&] { return view->screen() == Screen::grid && !screens.empty(); });
    ASSERT_FALSE(screens.empty());
    EXPECT_EQ(screens.front(), Screen::loading);
    EXPECT_EQ(screens.back(), Screen::grid);
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount("HideAppFromEmptyClick"), 1u);
}

TEST_F(ContentViewTest, AnnouncedMessagesWaitInTheWindowAndShowOverEverything) {
    openView(tree({{"Mail", "Notes"}}));
    view->hide(); // announced while the window is hidden: kept all the same
    const auto post = [](const QVariant& object) {
        NotificationCenter::defaultCenter().post(QStringLiteral("ShowMessage"), object);
    };
    // The first message has no title and the second has one; both forms must be accepted.
    post(QVariant::fromValue(Message{7, std::nullopt, QStringLiteral("seven"), std::nullopt}));
    post(QVariant::fromValue(Message{8, QStringLiteral("Eight"), QStringLiteral("eight"), std::nullopt}));
    post(QVariant(9)); // not a message: ignored
    MainQueue::drain();
    MessageNotificationManager* queue = view->messageNotificationManager();
    // The first message is taken as the current one and the second waits. The queue holds what is
    // still to come, hence a size of 1 after two messages.
    ASSERT_TRUE(queue->currentMessage());
    EXPECT_EQ(queue->currentMessage()->id, 7);
    ASSERT_EQ(queue->messageQueue().size(), 1);
    EXPECT_EQ(queue->messageQueue()[0].id, 8);

    view->show();
    MainQueue::drain();
    MessageNotificationView* layer = view->messageView();
    EXPECT_TRUE(layer->isVisible());
    // The layer covers the whole root view, so the two points tested below, near the top and near
    // the bottom, both lie in it.
    EXPECT_EQ(layer->geometry(), view->rect());
    // In front of the toolbar, the grid and the overlays.
    EXPECT_EQ(view->childAt(view->width() / 2, 20), layer);
    EXPECT_EQ(view->childAt(view->width() / 2, view->height() - 5), layer);
}

TEST_F(ContentViewTest, EscapeBacksOutOfOneThingAtATime) {
    openView(tree({{"Mail", "Work[Notes,Maps]"}}));
    // Opens a group, turns on edit mode and fills the search field on top of each other. Each
    // Escape may then take away one of them, in the order listed in expected.
    view->handleAppTap(viewItem("Work"));
    appState().setIsEditMode(true);
    view->setSearchText("no");
    time.advance(0.5); // the field opens and takes the focus a moment after text arrives
    step();
    view->setIsSearchFocused(true);

    // What is open after each Escape.
    auto snapshot = [&] {
        // Names the open things in a fixed order, so one text comparison shows both what closed
        // and that nothing else did.
        QStringList open;
        const auto& s = view->viewState();
        if (s.showRenamePopup)
            open << "rename";
        if (s.isSearchFocused)
            open << "search";
        if (appState().isEditMode())
            open << "edit";
        if (appState().openGroup())
            open << "group";
        return open.join(' ');
    };
    ASSERT_EQ(snapshot(), "search edit group");
    const QStringList expected = {
        "edit group", // the search field, emptied
        "group",      // edit mode, a turn later
        "",           // the group, 0.15 s later
    };
    for (const QString& after : expected) {
        // The monitor's Escape callback defers its work. Comparing before and after the call
        // proves that; the change may appear after the step.
        const QString before = snapshot();
        monitor.onEscapeKey();
        EXPECT_EQ(snapshot(), before) << "nothing runs inside the key event";
        step();
        // 0.2 s is longer than the 0.15 s a closing group needs, so one wait serves all three
        // rounds.
        time.advance(0.2);
        step();
        EXPECT_EQ(snapshot(), after);
        EXPECT_TRUE(hides().isEmpty());
    }
    EXPECT_EQ(view->viewState().searchText, "");
    monitor.onEscapeKey();
    step();
    // With nothing left to close, the fourth Escape finally hides the window.
    EXPECT_EQ(hides(), QStringList{"hide escape 1"});

    // The rename popup goes before everything else.
    shell.bridge->calls.clear();
    view->handleRename(viewItem("Mail"));
    ASSERT_TRUE(view->viewState().showRenamePopup);
    // Called on the view itself the work is done at once, without the turn that the monitor's
    // callback puts in between; so no step is needed before the checks.
    view->handleEscapeKey();
    EXPECT_FALSE(view->viewState().showRenamePopup);
    EXPECT_FALSE(view->overlay()->renameOverlay()->flag());
    EXPECT_TRUE(hides().isEmpty());
}

TEST_F(ContentViewTest, EscapeOnTheSetUpScreenDoesNothing) {
    UserDefaults::standard().setBool("OnboardingCompleted", true);
    makeView();
    settle([&] { return appState().state() == MosaroState::State::databaseNotFound; });
    // The same Escape and the same still click would hide the window over a bare grid. Here there
    // is no grid, and the user has to be able to finish the set-up.
    view->handleEscapeKey();
    view->handleBackgroundClick({0, 0}, QPointF(300, 300));
    step();
    EXPECT_TRUE(hides().isEmpty());
}

TEST_F(ContentViewTest, BackgroundClicksHideOnlyWhenStillAndAwayFromEdgesAndDrags) {
    openView(tree({{"Mail"}}));
    // One background click: how far the pointer moved, where it is, the window mode, how long ago
    // a window drag ended, and whether the window should hide. An unset dragEndedAgo means there
    // was no drag.
    struct Case {
        const char* name;
        QPointF translation;
        QPointF pointer;
        bool windowMode;
        std::optional<double> dragEndedAgo;
        bool hides;
    };
    // The rows stand in pairs around each limit. Movement is measured as a straight distance that
    // must stay below 4: (3, 3) gives 4.24 and does not hide, though neither part reaches 4. In
    // window mode 8 points from an edge still belong to the edge and 9 do not. The wait after a
    // drag ends somewhere between 0.4 and 0.6 s.
    const Case cases[] = {
        {"still click", {0, 0}, {300, 300}, false, std::nullopt, true},
        {"moved 3.9 pt", {3.9, 0}, {300, 300}, false, std::nullopt, true},
        {"moved 4 pt", {0, 4}, {300, 300}, false, std::nullopt, false},
        {"moved 3,3 (4.24 pt)", {3, 3}, {300, 300}, false, std::nullopt, false},
        {"0.4 s after a window drag", {0, 0}, {300, 300}, false, 0.4, false},
        {"0.6 s after a window drag", {0, 0}, {300, 300}, false, 0.6, true},
        {"window mode, 8 pt from the left", {0, 0}, {8, 300}, true, std::nullopt, false},
        {"window mode, 8 pt from the bottom", {0, 0}, {300, 892}, true, std::nullopt, false},
        {"window mode, 9 pt from the left", {0, 0}, {9, 300}, true, std::nullopt, true},
        {"full screen, at the edge", {0, 0}, {2, 300}, false, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell.bridge->calls.clear();
        Configuration::shared().setWindowMode(c.windowMode ? WindowMode::window : WindowMode::fullScreen);
        // Cleared for each row, since the end of a drag is kept outside the view and would carry
        // over from the row before.
        setLastWindowDragEndTime(std::nullopt);
        if (c.dragEndedAgo) {
            // A moment in the past on the program's own clock: for the 0.4 row, now minus 0.4. No
            // waiting is needed.
            setLastWindowDragEndTime(Dispatch::clock().now() - *c.dragEndedAgo);
        }
        view->handleBackgroundClick(c.translation, c.pointer);
        EXPECT_EQ(hides(), c.hides ? QStringList{"hide click_outside 1"} : QStringList{});
    }
    // Both settings outlive the view, so they are put back for the tests that follow.
    setLastWindowDragEndTime(std::nullopt);
    Configuration::shared().setWindowMode(WindowMode::fullScreen);
}

TEST_F(ContentViewTest, AutoHiddenTopControlsShowNearTheTopOrWithASearch) {
    openView(tree({{"Mail"}}));
    Configuration::shared().setAutoHideTopControls(true);
    view->mouseTracking()->setIsMouseNearTop(false); // wherever the pointer starts
    // Three conditions are walked through one at a time. With hiding on, either a pointer near the
    // top or a search text is enough to show the controls; with hiding off they show with neither.
    EXPECT_FALSE(view->shouldShowTopControls());
    view->mouseTracking()->setIsMouseNearTop(true);
    EXPECT_TRUE(view->shouldShowTopControls());
    view->mouseTracking()->setIsMouseNearTop(false);
    view->setSearchText("m");
    EXPECT_TRUE(view->shouldShowTopControls());
    view->setSearchText("");
    EXPECT_FALSE(view->shouldShowTopControls());
    Configuration::shared().setAutoHideTopControls(false);
    EXPECT_TRUE(view->shouldShowTopControls());
}

TEST_F(ContentViewTest, OneEscapeInEditModeClosesOnlyTheMissingAppsPopup) {
    openView(tree({{"Mail"}}));
    view->activateWindow();
    // Focus and key delivery depend on an active window, so a failure here stops the test before
    // it can blame the popup.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    appState().setIsEditMode(true);
    ASSERT_TRUE(view->handleCommandKey({Kind::plus}));
    MissingAppsPopupView* popup = view->overlay()->missingAppsOverlay()->popup();
    ASSERT_TRUE(popup);
    // The popup has to be presented before it is clicked; this waits for it in real time.
    QTRY_VERIFY(popup->isPresented());
    // A click on the card takes the focus off the popup's Escape catcher.
    QTest::mouseClick(popup->content(), Qt::LeftButton, {}, QPoint(2, 2));
    step();
    // These two checks fix the starting point: the focus has left the widget that catches Escape
    // but is still inside the popup. Escape then has to be caught on its way through the window.
    ASSERT_FALSE(PopupKeyInterceptor::holdsFocus());
    ASSERT_TRUE(popup->isAncestorOf(QApplication::focusWidget()));

    // Escape through the window, as the keyboard sends it.
    QTest::keyClick(view->windowHandle(), Qt::Key_Escape);
    step();
    time.advance(0.2);
    step();
    step(); // edit mode would be left two turns later
    // The view's own flag and the overlay's flag are both checked, since the two have to be kept
    // in step.
    EXPECT_FALSE(view->viewState().showMissingAppsPopup);
    EXPECT_FALSE(view->overlay()->missingAppsOverlay()->flag());
    EXPECT_TRUE(appState().isEditMode()) << "the popup's Escape also left edit mode";
    EXPECT_TRUE(hides().isEmpty());
}

TEST_F(ContentViewTest, ReturnThroughTheWindowConfirmsTheRebuildAndLaunchesNothing) {
    // Two pages with an application each, so a Return that slipped past the dialog would have
    // something to launch.
    openView(tree({{"Mail"}, {"Notes"}}));
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    view->setShowRebuildConfirm(true);
    ConfirmDialog* dialog = view->overlay()->rebuildConfirmOverlay()->dialog();
    ASSERT_TRUE(dialog);
    QTRY_VERIFY(dialog->isPresented());

    QTest::keyClick(view->windowHandle(), Qt::Key_Return);
    step();
    EXPECT_FALSE(view->viewState().showRebuildConfirm);
    EXPECT_FALSE(extraPosted.contains("LaunchSelectedItem")) << "the grid under the popup took Return";
    // Only the confirm action rebuilds, and the rebuild ends in its toast.
    const QStringList rebuilt{localized("database_rebuilt_successfully"),
                              localized("failed_to_rebuild_database")};
    settle([&] {
        return std::any_of(toasts->toasts().begin(), toasts->toasts().end(),
                           [&](const Toast& t) { return rebuilt.contains(t.message); });
    });
    EXPECT_TRUE(std::any_of(toasts->toasts().begin(), toasts->toasts().end(), [&](const Toast& t) {
        return rebuilt.contains(t.message);
    })) << "Return did not confirm the rebuild";
}

TEST_F(ContentViewTest, KeysInThePreferencesStayThere) {
    openView(tree({{"Mail"}, {"Notes"}, {"Maps"}}));
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // Handled inside the post: the preferences view can be fetched on the next line without a
    // step.
    NotificationCenter::defaultCenter().post("ShowPreferences");
    PreferencesView* preferences = view->overlay()->preferencesOverlay()->preferencesView();
    ASSERT_TRUE(preferences);
    step();
    QSlider* slider = nullptr;
    for (QSlider* s : preferences->findChildren<QSlider*>()) {
        // Keeps the first visible slider and ignores later ones. Sliders of sections that are not
        // showing could not take the focus.
        slider = s->isVisible() && !slider ? s : slider;
    }
    ASSERT_TRUE(slider) << "the first section shows a slider";
    slider->setFocus();
    ASSERT_TRUE(slider->hasFocus());
    const int before = slider->value();
    // The arrows must not cancel out. For an ordinary slider away from its limits, Right, Down,
    // Up, Up add up to two steps forward, so the value ends up different from before.
    QTest::keyClick(view->windowHandle(), Qt::Key_Right);
    QTest::keyClick(view->windowHandle(), Qt::Key_Down);
    QTest::keyClick(view->windowHandle(), Qt::Key_Up);
    QTest::keyClick(view->windowHandle(), Qt::Key_Up);
    // A letter means nothing to a slider, so it is the key most likely to be passed on to the
    // search.
    QTest::keyClick(view->windowHandle(), Qt::Key_M);
    step();
    EXPECT_NE(slider->value(), before) << "the focused slider did not move with the arrows";
    EXPECT_FALSE(extraPosted.contains("MoveSelectionUp")) << extraPosted.join(',').toStdString();
    EXPECT_TRUE(view->viewState().searchText.isEmpty()) << "a letter went into the search field";
}

TEST_F(ContentViewTest, PreferencesOpenOnRequestStopPageSwipesAndCloseWithEscape) {
    openView(tree({{"Mail"}, {"Notes"}}));
    NotificationCenter::defaultCenter().post("ShowPreferences");
    EXPECT_TRUE(view->viewState().showPreferences);
    EXPECT_TRUE(view->overlay()->preferencesOverlay()->flag());
    // Both handlers are off while the preferences are open, the one for the root pages and the one
    // for group pages. Otherwise a swipe over the preferences would turn the page beneath.
    EXPECT_FALSE(view->swipeHandler()->isEnabled());
    EXPECT_FALSE(view->groupSwipeHandler()->isEnabled());

    view->handleEscapeKey();
    EXPECT_FALSE(view->viewState().showPreferences);
    EXPECT_FALSE(view->overlay()->preferencesOverlay()->flag());
    EXPECT_TRUE(view->swipeHandler()->isEnabled());
    EXPECT_TRUE(hides().isEmpty());
}

TEST_F(ContentViewTest, TheAIPanelOpensFromTheEditToolbarAndEscapeSparesWaitingChanges) {
    openView(tree({{"Mail"}, {"Notes"}}));
    // The button that opens the panel belongs to the edit toolbar, so edit mode comes first.
    appState().setIsEditMode(true);
    step();
    auto* button = view->findChild<QAbstractButton*>("ai_toolbar_tooltip");
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->isEnabled());
    button->click();
    ASSERT_TRUE(view->viewState().showAICommandPanel);
    ASSERT_TRUE(view->aiPanel());
    EXPECT_TRUE(view->aiPanel()->isVisible());
    button->click(); // already open: stays open
    EXPECT_TRUE(view->viewState().showAICommandPanel);

    // Two things are open, the panel and edit mode. The first Escape may close just the panel.
    view->handleEscapeKey();
    EXPECT_FALSE(view->viewState().showAICommandPanel);
    EXPECT_FALSE(view->aiPanel());
    EXPECT_TRUE(appState().isEditMode()) << "one Escape, one thing";

    // While changes wait for a decision Escape passes the panel by.
    view->setShowAICommandPanel(true);
    // Now a decision is pending, and the same key has the opposite effect: the panel stays and
    // edit mode ends, so waiting changes are not lost to a stray Escape.
    view->setAIPanelIsPendingConfirmation(true);
    view->handleEscapeKey();
    step();
    EXPECT_TRUE(view->viewState().showAICommandPanel);
    EXPECT_FALSE(appState().isEditMode());
}

TEST_F(ContentViewTest, TheOpenCommandMenuTakesTheNextClickAndEscape) {
    openView(tree({{"Mail"}}));
    Configuration::shared().setAutoHideTopControls(true);
    // Hidden controls and a pointer away from the top: the open menu has to keep them visible by
    // itself, or it would lose the bar it hangs from.
    view->mouseTracking()->setIsMouseNearTop(false);
    view->setShowHamburgerMenu(true);
    EXPECT_TRUE(view->shouldShowTopControls());
    // With the grid letting mouse events through, the next click falls to the root view, which
    // closes the menu, instead of launching an application.
    EXPECT_TRUE(view->containerView()->testAttribute(Qt::WA_TransparentForMouseEvents));

    // An empty click on the grid and a still click on the background only close the menu.
    NotificationCenter::defaultCenter().post("HideAppFromEmptyClick");
    step();
    // The notification neither closes the menu nor hides the window; the real click on the next
    // line is what closes it.
    EXPECT_TRUE(view->viewState().showHamburgerMenu);
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(5, view->height() - 5));
    EXPECT_FALSE(view->viewState().showHamburgerMenu);
    EXPECT_TRUE(hides().isEmpty());
    EXPECT_FALSE(view->containerView()->testAttribute(Qt::WA_TransparentForMouseEvents));

    view->setShowHamburgerMenu(true);
    view->handleEscapeKey();
    EXPECT_FALSE(view->viewState().showHamburgerMenu);
    EXPECT_TRUE(hides().isEmpty());
    Configuration::shared().setAutoHideTopControls(false);
}

TEST_F(ContentViewTest, WindowModeGivesTheDragStripAndItsOwnMargins) {
    openView(tree({{"Mail"}}));
    // The stack is found by its object name. In a view of 1200 by 900 its full-screen geometry
    // starts at y = 50 and is 750 high; in window mode it starts at 10 and is 890 high, because
    // the space at the bottom goes.
    QWidget* stack = view->findChild<QWidget*>("grid_stack");
    ASSERT_TRUE(stack);
    EXPECT_FALSE(view->windowDragHandle());
    EXPECT_EQ(stack->geometry(), view->rect().adjusted(0, 50, 0, -100));

    Configuration::shared().setWindowMode(WindowMode::window);
    // The handle appears and disappears with the mode, without reopening the view. It spans the
    // width and lies over the top 80 points.
    ASSERT_TRUE(view->windowDragHandle());
    EXPECT_EQ(view->windowDragHandle()->geometry(), QRect(0, 0, view->width(), 80));
    EXPECT_EQ(stack->geometry(), view->rect().adjusted(0, 10, 0, 0));
    // The zone that counts as near the top also depends on the mode: 70 points in a window, 120 in
    // full screen.
    EXPECT_EQ(view->mouseTrackingThreshold(), 70);

    Configuration::shared().setWindowMode(WindowMode::fullScreen);
    EXPECT_FALSE(view->windowDragHandle());
    EXPECT_EQ(view->mouseTrackingThreshold(), 120);
}

TEST_F(ContentViewTest, EditModeAndOpenGroupsChangeWhatEmptyClicksDo) {
    openView(tree({{"Mail", "Work[Notes,Maps]"}}));
    appState().setIsEditMode(true);
    // A still click in the middle would hide the window outside edit mode. While editing, neither
    // this path nor the notification may do so.
    view->handleBackgroundClick({0, 0}, QPointF(300, 300));
    NotificationCenter::defaultCenter().post("HideAppFromEmptyClick");
    step();
    EXPECT_TRUE(hides().isEmpty());

    appState().setIsEditMode(false);
    view->handleAppTap(viewItem("Work"));
    NotificationCenter::defaultCenter().post("HideAppFromEmptyClick");
    // Longer than the 0.15 s after which a closing group is let go.
    time.advance(0.2);
    step();
    EXPECT_FALSE(appState().openGroup()) << "the empty click closed the group";
    EXPECT_TRUE(hides().isEmpty());

    // The same notification a second time: with no group left to close it hides the window.
    NotificationCenter::defaultCenter().post("HideAppFromEmptyClick");
    step();
    EXPECT_EQ(hides(), QStringList{"hide click_outside 1"});

    // A real press and release on uncovered background is the same still click.
    shell.bridge->calls.clear();
    // In full screen the grid stack ends 100 points above the bottom, so a point 5 points above it
    // meets the bare root view.
    const QPoint corner(5, view->height() - 5);
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, corner);
    EXPECT_EQ(hides(), QStringList{"hide click_outside 1"});
}

TEST_F(ContentViewTest, CommandShortcuts) {
    openView(tree({{"Mail", "Notes"}, {"Maps"}, {"Music"}}));
    // NavigateToPage is not among the names the fixture records, and its object matters here, so
    // this test listens for itself.
    QList<QVariantMap> pages;
    auto token = NotificationCenter::defaultCenter().addObserver(
        "NavigateToPage", nullptr, [&](const Notification& n) { pages << n.object.toMap(); });

    EXPECT_TRUE(view->handleCommandKey({Kind::number, 1}));
    EXPECT_TRUE(view->handleCommandKey({Kind::number, 9}));
    ASSERT_EQ(pages.size(), 2);
    // Digits count from 1 and pages from 0: digit 1 gives index 0 and digit 9 gives 8. The 8 is
    // posted although the tree has three pages, so the range has to be checked by whoever receives
    // it.
    EXPECT_EQ(pages[0].value("targetIndex"), QVariant(qint64(0)));
    EXPECT_EQ(pages[1].value("targetIndex"), QVariant(qint64(8)));
    EXPECT_EQ(pages[1].value("isGroupView"), QVariant(false));
    EXPECT_EQ(view->containerView()->currentPage(), 0);

    EXPECT_TRUE(view->handleCommandKey({Kind::rightArrow}));
    EXPECT_EQ(extraPosted, QStringList{"SwipeRight"});

    // With a search text the page keys are consumed but post nothing.
    view->setSearchText("ma");
    extraPosted.clear();
    // Returning true keeps the key from going anywhere else, even though no page is turned while
    // results are shown.
    EXPECT_TRUE(view->handleCommandKey({Kind::number, 2}));
    EXPECT_TRUE(view->handleCommandKey({Kind::leftArrow}));
    EXPECT_EQ(pages.size(), 2);
    EXPECT_TRUE(extraPosted.isEmpty());
    view->setSearchText("");

    // Command-Delete with nothing selected is consumed and removes nothing.
    const QString before = layout(appState().root());
    // Without a selection there is nothing to remove; the whole layout is compared so that no
    // other item goes in its place.
    EXPECT_TRUE(view->handleCommandKey({Kind::backspace}));
    EXPECT_EQ(layout(appState().root()), before);
    appState().setSelectedItemIds({find(appState().root(), "Maps")->id});
    EXPECT_TRUE(view->handleCommandKey({Kind::backspace}));
    EXPECT_FALSE(find(appState().root(), "Maps"));

    EXPECT_FALSE(view->editModeRing()->isActive());
    // The same key turns edit mode on and off again, and the ring around the window follows in
    // both directions.
    EXPECT_TRUE(view->handleCommandKey({Kind::e}));
    EXPECT_TRUE(appState().isEditMode());
    EXPECT_TRUE(view->editModeRing()->isActive());
    EXPECT_TRUE(view->shouldShowTopControls());
    EXPECT_TRUE(view->handleCommandKey({Kind::e}));
    EXPECT_FALSE(appState().isEditMode());
    EXPECT_FALSE(view->editModeRing()->isActive());

    EXPECT_TRUE(view->handleCommandKey({Kind::plus}));
    EXPECT_TRUE(view->viewState().showMissingAppsPopup);
    EXPECT_TRUE(view->overlay()->missingAppsOverlay()->flag());
    // Closing goes through the view's setter, which has to lower the overlay's flag as well.
    view->setShowMissingAppsPopup(false);
    EXPECT_FALSE(view->overlay()->missingAppsOverlay()->flag());

    auto& config = Configuration::shared();
    const auto style = config.pageSelectorStyle();
    std::vector<PageSelectorStyle> seen;
    // Three presses go once round the page selector styles. The third lands on the style the test
    // began with, which also leaves the shared setting as it was.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(view->handleCommandKey({Kind::shiftA}));
        seen.push_back(config.pageSelectorStyle());
    }
    EXPECT_EQ(seen.back(), style);
    EXPECT_NE(seen[0], style);
    EXPECT_NE(seen[1], seen[0]);

    // False tells the caller that the key was not used, so it can go on to others.
    EXPECT_FALSE(view->handleCommandKey({Kind::unknown}));
    // The callback writes into a local list, so it has to be removed before the test returns.
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(ContentViewTest, KeysReachTheViewThroughTheMonitor) {
    openView(tree({{"Mail", "Work[Notes,Maps]"}}));
    // A typed letter goes into the search text without moving the focus.
    KeyEventMonitor::KeyEvent a{0, 0, "a"};
    EXPECT_TRUE(monitor.handleKeyEvent(a));
    EXPECT_EQ(view->viewState().searchText, "a");
    // The text has to reach the grid's inputs too, or the field would show a letter while the grid
    // stayed unfiltered.
    EXPECT_EQ(view->containerView()->inputs().searchText, "a");
    EXPECT_FALSE(view->viewState().isSearchFocused);
    view->setSearchText("");

    // Return and Up are posted for the page.
    EXPECT_TRUE(monitor.handleKeyEvent({36, 0, "\r"}));
    EXPECT_TRUE(monitor.handleKeyEvent({126, 0, {}}));
    EXPECT_EQ(extraPosted, (QStringList{"LaunchSelectedItem", "MoveSelectionUp"}));

    // With a group open typing is not the root view's.
    view->handleAppTap(viewItem("Work"));
    // False again means not consumed, and the search text stays empty, so the letter is free for
    // the group.
    EXPECT_FALSE(view->handleTypedCharacter("b"));
    EXPECT_EQ(view->viewState().searchText, "");
    // With the field focused neither.
    view->closeGroupWithAnimation();
    // The group is let go 0.15 s after the closing begins. Without this wait the next refusal
    // could still be due to the open group and not to the focused field.
    time.advance(0.2);
    view->setIsSearchFocused(true);
    EXPECT_FALSE(view->handleTypedCharacter("b"));
}

// Ctrl+G, Ctrl+S and Ctrl+O pressed on the window, through the key monitor.
TEST_F(ContentViewTest, ControlGSAndOFromTheKeyboard) {
    openView(tree({{"Mail", "Notes", "Maps"}}));
    QList<Dialogs::FilePanel::Kind> panels;
    // Next to the database, in a folder that exists. The file does not exist beforehand, so a size
    // above zero proves the save.
    const QString layoutFile = QFileInfo(dbPath).dir().filePath("keys.mosa");
    // Answers both panels and notes which kind was asked for: a save gets a path, an open is
    // cancelled.
    Dialogs::setFilePanelHandler([&](const Dialogs::FilePanel& panel) -> std::optional<QString> {
        panels << panel.kind;
        if (panel.kind == Dialogs::FilePanel::Kind::save) {
            return layoutFile;
        }
        return std::nullopt; // the open panel is cancelled
    });
    const auto press = [this](Qt::Key key) {
        QTest::keyClick(view->windowHandle(), key, Qt::ControlModifier);
        step();
    };

    appState().setSelectedItemIds({viewItem("Mail")->id, viewItem("Notes")->id});
    press(Qt::Key_G);
    // Grouping is seen from the parents: Mail and Maps begin on the same page, and Mail has moved
    // once their parents differ. The items are looked up again at each try, because the tree may
    // have changed.
    settle(
        [&] { return viewItem("Mail") && viewItem("Mail")->parentNode() != viewItem("Maps")->parentNode(); });
    EXPECT_NE(viewItem("Mail")->parentNode(), viewItem("Maps")->parentNode()) << "Mail went into a group";
    EXPECT_EQ(viewItem("Mail")->parentNode(), viewItem("Notes")->parentNode());
    // The new group's rename popup has the keys until Escape closes it.
    settle([&] { return view->viewState().showRenamePopup; });
    ASSERT_TRUE(view->viewState().showRenamePopup);
    QTest::keyClick(view->windowHandle(), Qt::Key_Escape);
    settle([&] { return !view->viewState().showRenamePopup; });
    ASSERT_FALSE(view->viewState().showRenamePopup);

    press(Qt::Key_S);
    // The file is awaited because the step after the key press need not be enough for it to be
    // written.
    settle([&] { return QFileInfo(layoutFile).size() > 0; });
    EXPECT_GT(QFileInfo(layoutFile).size(), 0) << "Ctrl+S saved the layout file";

    const QString before = layout(appState().root());
    press(Qt::Key_O);
    EXPECT_EQ(panels, (QList<Dialogs::FilePanel::Kind>{Dialogs::FilePanel::Kind::save,
                                                       Dialogs::FilePanel::Kind::open}));
    EXPECT_EQ(layout(appState().root()), before) << "a cancelled load changes nothing";
    Dialogs::setFilePanelHandler(nullptr);
}

TEST_F(ContentViewTest, GroupsOpenWithTheirPanelGrowingAndCountTheOpen) {
    openView(tree({{"Mail", "Work[Notes,Maps]"}}));
    auto group = std::static_pointer_cast<LaunchpadGroup>(viewItem("Work"));
    // Kept so the counter can be compared with one more than before, whatever it starts from.
    const auto opens = group->openCount;
    // Gives the open something to clear. The selection must survive the tap itself and be empty
    // one turn later.
    appState().setSelectedItemIds({viewItem("Mail")->id});

    view->handleAppTap(group);
    EXPECT_EQ(appState().openGroup(), group);
    EXPECT_EQ(group->openCount, opens + 1);
    ASSERT_TRUE(group->lastOpenedAt);
    EXPECT_FALSE(appState().selectedItemIds().isEmpty()) << "cleared only on the next turn";
    step();
    EXPECT_TRUE(appState().selectedItemIds().isEmpty());
    // The panel grows from 0.8 to 1 over 0.3 s.
    QVariantAnimation* grow = view->groupAnimation();
    ASSERT_TRUE(grow);
    EXPECT_EQ(grow->duration(), 300);
    // The animation is set to its start and its end by hand, so both values are exact and do not
    // depend on how fast the test runs.
    grow->setCurrentTime(0);
    EXPECT_DOUBLE_EQ(view->viewState().groupContentScale, 0.8);
    grow->setCurrentTime(300);
    EXPECT_DOUBLE_EQ(view->viewState().groupContentScale, 1.0);
    EXPECT_DOUBLE_EQ(view->viewState().groupContentOpacity, 1.0);
    // The open is stored.
    state = nullptr;
    appState().db()->withConnection([&](SQLite::Database& db) {
        // Read straight from the table, because the counter in memory was already checked and
        // would say nothing about storage.
        SQLite::Statement s(db, "SELECT open_count FROM items WHERE uuid = ?");
        s.bind(1, group->uuid.toStdString());
        ASSERT_TRUE(s.executeStep());
        EXPECT_EQ(s.getColumn(0).getInt(), opens + 1);
    });
    // While open: the toolbar and the root grid step back and ignore clicks.
    EXPECT_FALSE(view->shouldShowTopControls());
    // With the attribute set, a click beside the group's panel cannot reach a button or an
    // application beneath it.
    EXPECT_TRUE(view->toolbar()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(view->containerView()->testAttribute(Qt::WA_TransparentForMouseEvents));
    appState().setIsEditMode(true);
    // Edit mode within a group shows its toolbar but not the ring, which belongs to the root grid.
    EXPECT_FALSE(view->isEditModeRingActive());
    EXPECT_FALSE(view->editModeRing()->isActive());
    EXPECT_TRUE(view->shouldShowEditModeToolbar());
    appState().setIsEditMode(false);

    // Closing shrinks the panel and lets go of the group 0.15 s later.
    view->closeGroupWithAnimation();
    EXPECT_EQ(view->groupAnimation()->duration(), 150);
    // 0.1 s is inside the closing time, so the group is still there to be drawn while it shrinks.
    // Another 0.06 s makes 0.16 and passes the limit of 0.15.
    time.advance(0.1);
    EXPECT_EQ(appState().openGroup(), group);
    time.advance(0.06);
    EXPECT_FALSE(appState().openGroup());
    EXPECT_DOUBLE_EQ(view->viewState().groupContentScale, 0.8);
    EXPECT_DOUBLE_EQ(view->viewState().groupContentOpacity, 0.0);
    EXPECT_TRUE(view->shouldShowTopControls());
    EXPECT_FALSE(view->toolbar()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(ContentViewTest, RevealOpensTheGroupAtOnceAndPointsAtTheItem) {
    openView(tree({{"Mail"}, {"Notes"}, {"Maps", "Work[Calendar,Music]"}}));
    // A search and a selection are put in the way, since both would hide or compete with the
    // revealed item. The request has to clear them.
    view->setSearchText("zz");
    appState().setSelectedItemIds({viewItem("Mail")->id});
    const qint64 music = viewItem("Music")->id;
    NotificationCenter::defaultCenter().post("ShowInMosaro", music);

    ASSERT_TRUE(appState().openGroup());
    EXPECT_EQ(appState().openGroup()->title, "Work");
    ASSERT_TRUE(appState().revealRequest());
    EXPECT_EQ(appState().revealRequest()->itemId, music);
    // Pages count from 0: Work is on the third page, hence 2, and Music is on the group's first
    // page, hence 0.
    EXPECT_EQ(appState().revealRequest()->location.pageIndex, 2);
    EXPECT_EQ(appState().revealRequest()->location.groupId, appState().openGroup()->id);
    EXPECT_EQ(appState().revealRequest()->location.groupPageIndex, 0);
    // No growing here: scale and opacity are at their final values as soon as the notification
    // returns, so the item can be pointed at without waiting.
    EXPECT_DOUBLE_EQ(view->viewState().groupContentScale, 1.0);
    EXPECT_DOUBLE_EQ(view->viewState().groupContentOpacity, 1.0);
    EXPECT_EQ(view->viewState().searchText, "");
    EXPECT_TRUE(appState().selectedItemIds().isEmpty());

    // An item directly on a page closes the group at once.
    NotificationCenter::defaultCenter().post("ShowInMosaro", viewItem("Notes")->id);
    // Also without the 0.15 s delay that closeGroupWithAnimation has.
    EXPECT_FALSE(appState().openGroup());
    EXPECT_EQ(appState().revealRequest()->location.pageIndex, 1);
    EXPECT_DOUBLE_EQ(view->viewState().groupContentOpacity, 0.0);

    // Unknown ids and other objects change nothing, not even the search text.
    view->setSearchText("no");
    const auto request = appState().revealRequest();
    NotificationCenter::defaultCenter().post("ShowInMosaro", qint64(987654));
    // A title instead of an id is refused even though an item with that title exists.
    NotificationCenter::defaultCenter().post("ShowInMosaro", QStringLiteral("Notes"));
    EXPECT_EQ(appState().revealRequest(), request);
    EXPECT_EQ(view->viewState().searchText, "no");
}

TEST_F(ContentViewTest, FocusReturnsToTheSearchFieldAfterPopups) {
    openView(tree({{"Mail"}}));
    // An active window already: its activation restores the focus by itself.
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    view->setSearchText("m"); // the field stays open without the focus
    time.advance(1.0);
    EXPECT_TRUE(view->viewState().isSearchFocused) << "the window's activation gave the field the focus";
    view->setIsSearchFocused(false);

    NotificationCenter::defaultCenter().post("RestoreFocusToSearch");
    // The clock is moved to just before and just after each restore: 0.049 and 0.051 s for the
    // first, 0.148 and 0.152 s for the second.
    time.advance(0.049);
    EXPECT_FALSE(view->viewState().isSearchFocused);
    time.advance(0.002);
    EXPECT_TRUE(view->viewState().isSearchFocused) << "first restore at 0.05 s";
    // Taken away again between the two, otherwise the second restore would have nothing to change
    // and could not be seen.
    view->setIsSearchFocused(false);
    time.advance(0.097);
    EXPECT_FALSE(view->viewState().isSearchFocused);
    time.advance(0.004);
    EXPECT_TRUE(view->viewState().isSearchFocused) << "second restore at 0.15 s";
}

TEST_F(ContentViewTest, FocusHandBacksGiveTheKeyboardToTheTopLayerAndTheSearchFieldOnlyToTheBareGrid) {
    // Set before the view opens because the last row edits a page title in the category selector.
    Configuration::shared().setPageSelectorStyle(PageSelectorStyle::category);
    openView(tree({{"Mail", "Calculator", "Work[Notes,Maps]"}, {"Clock"}}));
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    const auto message = [](qint64 id) {
        NotificationCenter::defaultCenter().post(
            QStringLiteral("ShowMessage"),
            QVariant::fromValue(
                Message{id, QStringLiteral("News"), QStringLiteral("Read me"), std::nullopt}));
    };
    // One layer that can stand over the grid, with a way to open it and a way to close it. All
    // rows run through the same loop on the same view, so each close has to bring the bare grid
    // back.
    struct Case {
        const char* name;
        const char* layer; // as topKeyLayer names it
        std::function<void()> open;
        std::function<void()> close;
        bool returnIsHarmless;  // Return answered by the layer changes nothing worth guarding
        bool arrowsAreTheGrids; // the open group's selection follows the arrows
    };
    const Case cases[] = {
        {"preferences", "preferences", [&] { NotificationCenter::defaultCenter().post("ShowPreferences"); },
         [&] { view->setShowPreferences(false); }, true, false},
        {"language picker", "language picker", [&] { view->setShowLanguageSelection(true); },
         [&] { view->setShowLanguageSelection(false); }, true, false},
        {"rebuild confirmation", "rebuild confirmation", [&] { view->setShowRebuildConfirm(true); },
         [&] { view->setShowRebuildConfirm(false); }, false, false},
        {"sort dialog", "sort dialog", [&] { view->setShowSortDialog(true); },
         [&] { view->setShowSortDialog(false); }, false, false},
        {"missing applications", "missing applications", [&] { view->setShowMissingAppsPopup(true); },
         [&] { view->setShowMissingAppsPopup(false); }, true, false},
        {"rename popup", "rename popup", [&] { view->handleRename(viewItem("Mail")); },
         [&] { view->setShowRenamePopup(false); }, true, false},
        {"uninstall popup", "uninstall popup",
         [&] { UninstallFlow::of(*view->actionManager())->setPresentation(FullDiskAccessRequest{}); },
         [&] { UninstallFlow::of(*view->actionManager())->dismissUninstallPopup(); }, false, false},
        {"message card", "message card", [&] { message(41); },
         [&] { view->messageNotificationManager()->dismiss(); }, true, false},
        {"open group", "group", [&] { view->handleAppTap(viewItem("Work")); },
         [&] { view->closeGroupWithAnimation(); }, false, true},
        {"page title editor", "title editor",
         [&] { view->containerView()->categorySelector()->startRename(0); },
         [&] { view->containerView()->categorySelector()->cancelEditing(); }, false, false},
    };
    const auto handBack = [&] {
        // What a menu closing, a popup leaving or the window's return schedules.
        NotificationCenter::defaultCenter().post("RestoreFocusToSearch");
        // Covers both restores, at 0.05 and at 0.15 s.
        time.advance(0.2);
        step();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        handBack();
        ASSERT_TRUE(view->viewState().isSearchFocused) << "the bare grid gives the search field the keys";
        c.open();
        step();
        time.advance(0.6); // the layer settles: a popup's field takes the focus after 0.1 s
        step();
        // The heart of each row: the restore was asked for while the layer is open, and it must
        // give the keys to the layer and not to the search field behind it.
        handBack();
        const ContentView::KeyLayer top = view->topKeyLayer();
        EXPECT_STREQ(top.name, c.layer);
        ASSERT_TRUE(top.layer);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        // Any widget inside the layer will do, since a popup gives the focus to its field and a
        // card may keep it itself.
        EXPECT_TRUE(focus == top.layer || top.layer->isAncestorOf(focus))
            << "the keyboard is with " << focus->objectName().toStdString();
        EXPECT_FALSE(view->viewState().isSearchFocused);

        extraPosted.clear();
        // The letters begin the title of Calculator, so if they did leak into the search there
        // would be a match for a leaked Return to launch.
        type("cal");
        QTest::keyClick(view->windowHandle(), Qt::Key_Down);
        // Skipped for layers where Return would confirm something or launch from the open group,
        // as that would change the tree under the following rows.
        if (c.returnIsHarmless) {
            QTest::keyClick(view->windowHandle(), Qt::Key_Return);
        }
        step();
        EXPECT_EQ(view->viewState().searchText, "") << "typed letters reached the grid's search";
        EXPECT_FALSE(extraPosted.contains("LaunchSelectedItem")) << "Return reached the grid";
        // An exact comparison in both directions: the arrow has to reach the open group's grid and
        // must not reach a grid behind any other layer.
        EXPECT_EQ(extraPosted.contains("MoveSelectionDown"), c.arrowsAreTheGrids);

        c.close();
        step();
        time.advance(0.6);
        step();
        handBack();
        EXPECT_FALSE(view->topKeyLayer().layer) << view->topKeyLayer().name;
        EXPECT_TRUE(view->viewState().isSearchFocused) << "the search field has the keys again";
    }
}

// Whether a layer is drawn over another: the children of the root view are
// painted in their order, later over earlier.
bool drawnOver(const ContentView& view, QWidget* upper, QWidget* lower) {
    // Climbs to the ancestor that is a direct child of the root view. A widget that is null or
    // lies outside the view ends as null.
    const auto rootChild = [&view](QWidget* w) {
        while (w && w->parentWidget() != &view) {
            w = w->parentWidget();
        }
        return w;
    };
    QWidget* a = rootChild(upper);
    QWidget* b = rootChild(lower);
    // A layer that is missing counts as not drawn over, so the expectation fails instead of
    // crashing.
    if (!a || !b) {
        return false;
    }
    if (a == b) {
        // Siblings inside one overlay container: the same rule one level down.
        QWidget* parent = a;
        const auto child = [parent](QWidget* w) {
            while (w && w->parentWidget() != parent) {
                w = w->parentWidget();
            }
            return w;
        };
        // If one of the two is the container itself, the climb runs past it to null and indexOf
        // gives -1, so a container counts as lying beneath whatever is inside it.
        return parent->children().indexOf(child(upper)) > parent->children().indexOf(child(lower));
    }
    return view.children().indexOf(a) > view.children().indexOf(b);
}

TEST_F(ContentViewTest, TheLayerDrawnOnTopHasTheKeys) {
    Configuration::shared().setPageSelectorStyle(PageSelectorStyle::category);
    openView(tree({{"Mail", "Calculator"}, {"Clock"}}));
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // Lets a layer open or close completely and then asks for the focus restore, so the owner of
    // the keys is judged after the moment at which the search field could have taken them.
    const auto settleLayers = [&] {
        step();
        time.advance(0.6);
        step();
        NotificationCenter::defaultCenter().post("RestoreFocusToSearch");
        time.advance(0.2);
        step();
    };
    // Goes through the real button. The assertions inside leave just this lambda, not the test, so
    // a failure is reported and the row still goes on.
    const auto openPanel = [&] {
        appState().setIsEditMode(true);
        step();
        auto* button = view->findChild<QAbstractButton*>("ai_toolbar_tooltip");
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(view->aiPanel());
    };
    const auto message = [] {
        NotificationCenter::defaultCenter().post(
            QStringLiteral("ShowMessage"),
            QVariant::fromValue(
                Message{77, QStringLiteral("News"), QStringLiteral("Read me"), std::nullopt}));
    };
    const auto preferencesShown = [&] { return view->viewState().showPreferences; };
    // One pair of layers, the order in which they open and who should have the keys afterwards.
    // The checks are optional; a key without a check is not sent for Return and Escape.
    struct Row {
        const char* name;
        std::function<void()> openBeneath; // the layer opened first
        std::function<void()> openOver;    // then what may stand over it
        const char* owner;                 // topKeyLayer's name afterwards
        // Functions and not pointers, because the widgets exist only once the layers are open.
        // When upper is null the drawing order is not compared.
        std::function<QWidget*()> upper;   // drawn over
        std::function<QWidget*()> lower;   //   this one
        // After letters, Return and Escape at the window.
        std::function<void()> checkAfterLetters;
        std::function<void()> checkAfterReturn;
        std::function<void()> checkAfterEscape;
    };
    const Row rows[] = {
        {"the preferences under the waiting instruction panel",
         [&] {
             openPanel();
             // A waiting panel passes the keys by. It is still drawn over the preferences, but
             // they own the keyboard, so this row is the one where the owner is not the upper
             // layer.
             view->setAIPanelIsPendingConfirmation(true);
         },
         [&] { NotificationCenter::defaultCenter().post("ShowPreferences"); }, "preferences",
         [&]() -> QWidget* { return view->aiPanel(); },
         [&]() -> QWidget* { return view->overlay()->openLayers().front().second; },
         [&] { EXPECT_EQ(view->aiPanel()->instruction(), "") << "letters reached the panel's field"; },
         [&] { EXPECT_TRUE(view->aiPanel()->instruction().isEmpty()); },
         [&] {
             // The panel keeps its pending changes while Escape goes to the layer beneath it.
             EXPECT_FALSE(preferencesShown()) << "Escape did not close the preferences";
             EXPECT_TRUE(view->aiPanel()) << "Escape closed the waiting panel";
         }},
        {"the preferences asked for over the instruction panel", [&] { openPanel(); },
         [&] { NotificationCenter::defaultCenter().post("ShowPreferences"); }, "instruction panel", nullptr,
         nullptr,
         [&] {
             // While the panel has the keys, a request for the preferences is refused and not
             // queued for later.
             EXPECT_FALSE(preferencesShown()) << "the shortcut went through the panel";
             EXPECT_EQ(view->aiPanel()->instruction(), "cal");
         },
         nullptr, [&] { EXPECT_FALSE(view->aiPanel()) << "Escape did not close the panel"; }},
        {"the instruction panel with the keys off its field (a control in it went disabled)",
         [&] { openPanel(); },
         [&] {
             // Where the keys land when the focused field is disabled under them.
             view->aiPanel()->textField()->setEnabled(false);
             // The focus is now on the panel but not on its field; Escape must still be understood
             // there.
             view->aiPanel()->setFocus();
             view->aiPanel()->textField()->setEnabled(true);
         },
         "instruction panel", nullptr, nullptr, nullptr, nullptr,
         [&] { EXPECT_FALSE(view->aiPanel()) << "Escape did not close the panel"; }},
        {"a message card over the preferences",
         [&] { NotificationCenter::defaultCenter().post("ShowPreferences"); }, message, "message card",
         [&]() -> QWidget* { return view->messageView(); },
         [&]() -> QWidget* { return view->overlay()->openLayers().front().second; }, nullptr,
         [&] {
             // Return takes the card away first. The Escape that follows therefore finds the
             // preferences on top.
             EXPECT_FALSE(view->messageNotificationManager()->isShowing())
                 << "Return did not dismiss the card";
             EXPECT_TRUE(preferencesShown());
         },
         [&] { EXPECT_FALSE(preferencesShown()) << "the card's Escape did not go on to the preferences"; }},
        {"a message card arriving under the instruction panel", [&] { openPanel(); }, message,
         "instruction panel", [&]() -> QWidget* { return view->aiPanel(); },
         [&]() -> QWidget* { return view->messageView(); },
         [&] { EXPECT_EQ(view->aiPanel()->instruction(), "cal") << "letters did not reach the panel"; },
         nullptr,
         [&] {
             // The card arrived later but is beneath the panel, so one Escape removes the panel
             // and leaves the card waiting.
             EXPECT_FALSE(view->aiPanel()) << "Escape did not close the panel";
             EXPECT_TRUE(view->messageNotificationManager()->isShowing()) << "Escape closed the card";
         }},
        {"the tip under the preferences",
         [&] {
             // The tip can come up only while this flag is false. The fixture sets it to true, and
             // the end of each row does so again.
             UserDefaults::standard().setBool("HasSeenEditModeTip", false);
             view->editModeButton()->presentTipIfAllowed();
             ASSERT_TRUE(view->editModeButton()->showTip());
         },
         [&] { NotificationCenter::defaultCenter().post("ShowPreferences"); }, "preferences", nullptr,
         nullptr,
         [&] {
             EXPECT_FALSE(view->editModeButton()->showTip()) << "the tip stands over the preferences";
             // Asked for a second time: the open preferences must not merely close the tip but
             // also keep it from returning.
             view->editModeButton()->presentTipIfAllowed();
             EXPECT_FALSE(view->editModeButton()->showTip()) << "the tip came up over the preferences";
             EXPECT_EQ(view->viewState().searchText, "");
         },
         nullptr, [&] { EXPECT_FALSE(preferencesShown()); }},
        {"the page title editor when its selector goes",
         [&] { view->containerView()->categorySelector()->startRename(0); },
         // Another style chosen meanwhile (the preferences, the last run's
         // setting): the bubbles and their editor go.
         [&] { Configuration::shared().setPageSelectorStyle(PageSelectorStyle::circle); }, "grid", nullptr,
         nullptr, [&] { EXPECT_EQ(view->viewState().searchText, "cal") << "the keyboard went dead"; },
         nullptr, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each layer is settled before the next step, because a popup that takes the focus late
        // could otherwise win over the layer opened after it.
        row.openBeneath();
        settleLayers();
        row.openOver();
        settleLayers();
        EXPECT_STREQ(view->topKeyLayer().name, row.owner);
        if (row.upper) {
            EXPECT_TRUE(drawnOver(*view, row.upper(), row.lower()))
                << "the layer with the keys is drawn beneath";
        }
        // Letters, Return and Escape follow one another on the same layers, so a later check sees
        // what the earlier keys have done.
        extraPosted.clear();
        type("cal");
        step();
        if (row.checkAfterLetters) {
            row.checkAfterLetters();
        }
        if (row.checkAfterReturn) {
            QTest::keyClick(view->windowHandle(), Qt::Key_Return);
            settleLayers();
            row.checkAfterReturn();
        }
        EXPECT_FALSE(extraPosted.contains("LaunchSelectedItem")) << "Return reached the grid";
        if (row.checkAfterEscape) {
            QTest::keyClick(view->windowHandle(), Qt::Key_Escape);
            settleLayers();
            row.checkAfterEscape();
        }
        EXPECT_TRUE(hides().isEmpty()) << "a key hid the window";
        // Back to the bare grid for the next row.
        view->setShowPreferences(false);
        view->messageNotificationManager()->dismiss();
        view->setAIPanelIsPendingConfirmation(false);
        view->setShowAICommandPanel(false);
        appState().setIsEditMode(false);
        view->setSearchText("");
        view->containerView()->categorySelector()->cancelEditing();
        Configuration::shared().setPageSelectorStyle(PageSelectorStyle::category);
        UserDefaults::standard().setBool("HasSeenEditModeTip", true);
        settleLayers();
        // Over the bare grid topKeyLayer has no widget. If a layer were left open, the following
        // rows would report errors that are not their own.
        ASSERT_FALSE(view->topKeyLayer().layer) << view->topKeyLayer().name;
    }
}

// The instruction panel opened over an open group and its rename popup is
// drawn over both and has the keys: letters go to its field, Escape closes
// it alone, and the group and the popup stay as they were.
TEST_F(ContentViewTest, TheInstructionPanelOverAnOpenGroupAndAPopupHasTheKeys) {
    openView(tree({{"Mail", "Work[Notes,Maps]"}}));
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // Held on to so that the title can be compared at the end.
    const GroupPtr work = std::static_pointer_cast<LaunchpadGroup>(viewItem("Work"));
    view->handleAppTap(work);
    step();
    time.advance(0.5);
    view->handleRename(work);
    step();
    time.advance(0.2);
    step();
    ASSERT_TRUE(appState().openGroup());
    ASSERT_TRUE(view->viewState().showRenamePopup);

    // The panel's button needs edit mode, which can be turned on while the group and the popup are
    // open.
    appState().setIsEditMode(true);
    step();
    auto* button = view->findChild<QAbstractButton*>("ai_toolbar_tooltip");
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(view->aiPanel());
    step();
    time.advance(0.6);
    step();
    // Three layers are open when the focus restore fires; the keys have to stay with the panel,
    // the uppermost.
    NotificationCenter::defaultCenter().post("RestoreFocusToSearch");
    time.advance(0.2);
    step();

    EXPECT_STREQ(view->topKeyLayer().name, "instruction panel");
    type("cal");
    step();
    EXPECT_EQ(view->aiPanel()->instruction(), "cal");
    QTest::keyClick(view->windowHandle(), Qt::Key_Escape);
    step();
    time.advance(0.6);
    step();
    EXPECT_FALSE(view->aiPanel()) << "Escape did not close the panel";
    EXPECT_TRUE(view->viewState().showRenamePopup) << "Escape went past the panel to the popup";
    EXPECT_TRUE(appState().openGroup());
    // An unchanged title shows that the letters did not go into the rename field and that closing
    // the panel did not confirm it.
    EXPECT_EQ(work->title, "Work");
    EXPECT_TRUE(hides().isEmpty());
}

TEST_F(ContentViewTest, ReturnConfirmsTheRebuildAfterTheMenusHandBacks) {
    openView(tree({{"Mail"}, {"Notes"}}));
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // Chosen in the command menu: the confirmation opens, and the menu's
    // closing hands the keyboard back twice.
    view->setShowRebuildConfirm(true);
    NotificationCenter::defaultCenter().post("RestoreFocusToSearch");
    step();
    // Long enough for both restores to run while the confirmation is open. If one of them gave the
    // focus to the search field, the Return below would launch Mail.
    time.advance(0.2);
    step();
    ASSERT_TRUE(view->viewState().showRebuildConfirm);
    QTest::keyClick(view->windowHandle(), Qt::Key_Return);
    step();
    EXPECT_FALSE(view->viewState().showRebuildConfirm) << "Return did not confirm";
    EXPECT_FALSE(extraPosted.contains("LaunchSelectedItem"));
    const QStringList rebuilt{localized("database_rebuilt_successfully"),
                              localized("failed_to_rebuild_database")};
    // Serves both as the condition to wait for and as the final check, so a wait that gives up
    // still fails the test.
    const auto toasted = [&] {
        return std::any_of(toasts->toasts().begin(), toasts->toasts().end(),
                           [&](const Toast& t) { return rebuilt.contains(t.message); });
    };
    settle(toasted);
    EXPECT_TRUE(toasted()) << "no rebuild ran";
}

TEST_F(ContentViewTest, EscapeClosesOneLayerAPressAfterAGroupRenameAndUnderTheTip) {
    openView(tree({{"Mail", "Work[Notes,Maps]"}}));
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    const GroupPtr work = std::static_pointer_cast<LaunchpadGroup>(viewItem("Work"));

    // A group renamed from its title: the new name is typed over the old one,
    // and the first Escape afterwards closes the group.
    view->handleAppTap(work);
    step();
    time.advance(0.5);
    view->handleRename(work);
    step();
    time.advance(0.2);
    step();
    // Nothing clears the field first. The title equals exactly what was typed, so the popup must
    // have its old text selected when it opens.
    type("Tom & Jerry");
    QTest::keyClick(view->windowHandle(), Qt::Key_Return);
    step();
    time.advance(0.5);
    step();
    EXPECT_EQ(work->title, "Tom & Jerry");
    ASSERT_FALSE(view->viewState().showRenamePopup);
    // Return closed the popup and left the group open, so there is one layer for the following
    // Escape.
    ASSERT_TRUE(appState().openGroup());
    QTest::keyClick(view->windowHandle(), Qt::Key_Escape);
    step();
    time.advance(0.3);
    step();
    EXPECT_FALSE(appState().openGroup()) << "the first Escape did not close the group";
    EXPECT_TRUE(hides().isEmpty());

    // The edit-mode tip: the search field keeps the typing, but Return is
    // the tip's button and the first Escape closes it, not the window.
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        SCOPED_TRACE(key == Qt::Key_Escape ? "Escape" : "Return");
        // Reset in each round, as the tip is shown only to somebody who has not seen it.
        UserDefaults::standard().setBool("HasSeenEditModeTip", false);
        view->editModeButton()->presentTipIfAllowed();
        ASSERT_TRUE(view->editModeButton()->showTip());
        NotificationCenter::defaultCenter().post("RestoreFocusToSearch");
        time.advance(0.5);
        step();
        // Shows that the tip leaves letters to the search field; it takes just the two keys tried
        // here.
        QTest::keyClick(view->windowHandle(), Qt::Key_M);
        step();
        EXPECT_EQ(view->viewState().searchText, "m");
        extraPosted.clear();
        QTest::keyClick(view->windowHandle(), key);
        step();
        time.advance(0.2);
        step();
        EXPECT_FALSE(view->editModeButton()->showTip());
        EXPECT_TRUE(hides().isEmpty());
        EXPECT_FALSE(extraPosted.contains("LaunchSelectedItem"));
        // Escape would otherwise have emptied the search, and Return would have launched the
        // match. An unchanged text means the tip kept the key.
        EXPECT_EQ(view->viewState().searchText, "m") << "the key went past the tip";
        view->setSearchText("");
    }
}

TEST_F(ContentViewTest, AClickOnTheOnboardingCardIsNotAClickOnEmptySpace) {
    makeView();
    auto* onboarding = qobject_cast<OnboardingView*>(view->screenWidget());
    ASSERT_TRUE(onboarding);
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    QWidget* card = onboarding->card();
    // A spot of the card that no control covers: the card itself, or a
    // plain container or text of it there.
    std::optional<QPoint> empty;
    // Tries points 6 apart and stops both loops at the first one that fits, so the test does not
    // depend on how the card is laid out.
    for (int y = 4; y < card->height() && !empty; y += 6) {
        for (int x = 4; x < card->width() && !empty; x += 6) {
            const QWidget* under = card->childAt(x, y);
            // Compares with the exact class: a button is a QWidget too and must not count as
            // empty. Labels are let in by name because clicking on text is still a click on the
            // card.
            if (!under || under->metaObject() == &QWidget::staticMetaObject ||
                qobject_cast<const QLabel*>(under)) {
                empty = QPoint(x, y);
            }
        }
    }
    ASSERT_TRUE(empty) << "the card has no empty spot";
    // The counter hides the fixture's step method, hence this->step() in the loop.
    for (int step = 1; step <= 4; ++step) {
        SCOPED_TRACE(step);
        QTest::mouseClick(card, Qt::LeftButton, Qt::NoModifier, *empty);
        this->step();
        EXPECT_TRUE(hides().isEmpty()) << hides().join(',').toStdString();
        // When a step cannot be left yet, the loop clicks the same card again and does not force
        // its way on.
        if (onboarding->nextButton()->isEnabled()) {
            QTest::mouseClick(onboarding->nextButton(), Qt::LeftButton);
            time.advance(1.0);
            this->step();
        }
    }
    // Beside the card is the window's empty space.
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    this->step();
    // One call in total: the clicks on the card gave none, and this one shows that hiding does
    // work during onboarding.
    EXPECT_EQ(hides(), QStringList{"hide click_outside 1"});
}

TEST_F(ContentViewTest, APageRenamedFromItsBubbleKeepsWhatIsTypedWithPauses) {
    Configuration::shared().setPageSelectorStyle(PageSelectorStyle::category);
    openView(tree({{"Mail"}, {"Notes"}}));
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    time.advance(1.0);
    step();
    CategoryPageSelectorView* bubbles = view->containerView()->categorySelector();
    ASSERT_TRUE(bubbles);
    const PagePtr page = appState().root()->pages[0];

    // Rename chosen in the bubble's menu: the menu's window had the
    // keyboard, which now comes back to the grid's window.
    QWidget menu(nullptr, Qt::Window);
    menu.show();
    menu.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&menu));
    // Editing begins while the other window is still active, so the editor cannot simply rely on
    // having the focus from the start.
    bubbles->startRename(0);
    menu.hide();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    ASSERT_TRUE(bubbles->titleEditor()->isVisible());

    // A user's pace: half a second before the first key, a pause within.
    const auto pause = [&](double seconds) {
        time.advance(seconds);
        step();
    };
    pause(0.5);
    QTest::keyClick(view->windowHandle(), Qt::Key_A, Qt::ControlModifier); // select the prefilled text
    for (const char c : std::string("Too")) {
        QTest::keyClick(view->windowHandle(), c);
    }
    // The pause is longer than the delays of both restores. If one of them took the keyboard here,
    // "ls" would go to the search and the title would end as "Too".
    pause(0.3);
    for (const char c : std::string("ls")) {
        QTest::keyClick(view->windowHandle(), c);
    }
    pause(0.2);
    QTest::keyClick(view->windowHandle(), Qt::Key_Return);
    step();
    EXPECT_EQ(page->title, "Tools");
    EXPECT_TRUE(view->viewState().searchText.isEmpty()) << view->viewState().searchText.toStdString();
    EXPECT_FALSE(bubbles->titleEditor()->isVisible()) << "the editor was left floating";
}

TEST_F(ContentViewTest, RenameHooks) {
    openView(tree({{"Mail", "Work[Notes,Maps]"}}));
    ItemPtr group = viewItem("Work");
    // The object must be a group pointer. The plain text posted further down is ignored, though a
    // group with that title exists.
    NotificationCenter::defaultCenter().post(
        "ShowRenameDialog", QVariant::fromValue(std::static_pointer_cast<LaunchpadGroup>(group)));
    EXPECT_TRUE(view->viewState().showRenamePopup);
    EXPECT_EQ(view->viewState().itemToRename, group);
    EXPECT_TRUE(view->overlay()->renameOverlay()->flag()) << "the popup is up";
    view->setShowRenamePopup(false);
    EXPECT_FALSE(view->overlay()->renameOverlay()->flag());
    NotificationCenter::defaultCenter().post("ShowRenameDialog", QStringLiteral("Work"));
    EXPECT_FALSE(view->viewState().showRenamePopup);

    // The same title saves nothing (a title written behind the state's back
    // survives); a new one is stored.
    auto storedTitle = [&] {
        // Waits for queued writes first, so the answer does not depend on whether the rename was
        // stored yet. A missing row gives an empty text, which matches neither title tested.
        appState().db()->drainPersistenceQueue();
        return appState().db()->withConnection([&](SQLite::Database& db) {
            SQLite::Statement s(db, "SELECT title FROM groups WHERE item_id = ?");
            s.bind(1, static_cast<int64_t>(group->id));
            return s.executeStep() ? QString::fromStdString(s.getColumn(0).getString()) : QString();
        });
    };
    appState().db()->withConnection([&](SQLite::Database& db) {
        // Makes file and memory differ on purpose: the model still says "Work". If the rename to
        // "Work" wrote anything, "Outside" would be overwritten.
        SQLite::Statement s(db, "UPDATE groups SET title = 'Outside' WHERE item_id = ?");
        s.bind(1, static_cast<int64_t>(group->id));
        s.exec();
    });
    view->performRename(group, "Work");
    time.advance(0.1);
    EXPECT_EQ(storedTitle(), "Outside");
    view->performRename(group, "Office");
    time.advance(0.1);
    EXPECT_EQ(group->title, "Office");
    EXPECT_EQ(storedTitle(), "Office");
}

TEST_F(ContentViewTest, AddingApplicationsFillsTheOpenGroupAndForgetsTheirRemoval) {
    openView(tree({{"Mail", "Work[Notes,Maps]"}}));
    // Marks Chess as removed by the user. Unless adding it again clears the mark, a later scan
    // would have reason to leave it out.
    appState().db()->addRemovedApp("com.example.chess", 1000);
    view->handleAppTap(viewItem("Work"));
    view->handleAddSelectedApps({OsxApp{"Chess", "com.example.chess", 0, std::nullopt, std::nullopt},
                                 OsxApp{"Dice", "com.example.dice", 0, std::nullopt, std::nullopt}});
    // Dice comes second in the list, so once it is in the tree the first application can be
    // expected there as well.
    settle([&] { return find(appState().root(), "Dice") != nullptr; });
    // In this notation a group is written with its content in brackets. The additions stand behind
    // the existing items, in the order given.
    EXPECT_EQ(layout(appState().root()), "Mail Work(Notes Maps Chess Dice)");
    EXPECT_FALSE(appState().db()->removedBundleIds().contains("com.example.chess"));
    time.advance(0.2);
    EXPECT_EQ(layout(savedViewTree()), "Mail Work(Notes Maps Chess Dice)");
}

// A group whose last application is removed while it is open leaves the
// screen with the tree, and what is added afterwards lands in the grid and
// the file, also when it is added before the clean-up ran.
TEST_F(ContentViewTest, AGroupEmptiedWhileOpenClosesAndAddedApplicationsAreKept) {
    for (const bool beforeTheCleanUp : {false, true}) {
        SCOPED_TRACE(beforeTheCleanUp ? "added before the clean-up" : "added after the clean-up");
        // True in the second round. Writes are finished and the view is released before the file
        // is removed, so that the next round starts from a new database.
        if (view) {
            appState().db()->drainPersistenceQueue();
            view.reset();
            MainQueue::drain();
            ASSERT_TRUE(QFile::remove(dbPath));
        }
        openView(tree({{"Mail", "Work[Notes]"}}));
        view->handleAppTap(viewItem("Work"));
        ASSERT_TRUE(appState().openGroup());
        step();
        appState().setSelectedItemIds({viewItem("Notes")->id});
        // Through the window with a group open, so the shortcut has to work on the group's item
        // and not on the root page.
        QTest::keyClick(view->windowHandle(), Qt::Key_Backspace, Qt::ControlModifier);
        step();
        ASSERT_FALSE(viewItem("Notes")) << "Ctrl+Backspace removed it";
        if (!beforeTheCleanUp) {
            // Closed with its group at the clean-up's first step, not only at the pages' step.
            time.advance(0.15);
            step();
            EXPECT_FALSE(appState().openGroup());
            // Together with the 0.15 s before, half a second has passed, enough for the emptied
            // group to leave the pages too.
            time.advance(0.35);
            step();
            const GroupOverlay* frame = view->overlay()->groupOverlay();
            // The overlay may have been destroyed or just hidden; both are fine.
            EXPECT_TRUE(!frame || !frame->isVisible()) << "no empty frame stays";
        }
        view->handleAddSelectedApps({OsxApp{"Chess", "com.example.chess", 0, std::nullopt, std::nullopt}});
        settle([&] { return viewItem("Chess") != nullptr; });
        // In the round without an earlier wait, the clean-up runs now, after Chess was added. It
        // must not take Chess away together with the empty group.
        time.advance(0.5);
        step();
        EXPECT_FALSE(appState().openGroup());
        EXPECT_EQ(layout(appState().root()), "Mail Chess");
        EXPECT_EQ(layout(savedViewTree()), "Mail Chess");
    }
}

// The whole road through the window: the set-up screen's "create", the grid
// of installed applications, searching and launching.
TEST(ContentViewRoad, ANewLayoutShowsTheInstalledApplicationsAndLaunchesThem) {
    test::TempEnvironment env;
    LanguageManager::shared().setCurrentLanguage("en");
    UserDefaults::standard().setBool("OnboardingCompleted", true);
    const QString launchLog = env.home() + "/launches.log";
    // Starts are written to this log, which is how the test sees that the right application was
    // launched.
    test::ScopedEnvironmentVariable launchLogVariable("MOSARO_LAUNCH_LOG", QFile::encodeName(launchLog));
    RecordingShellBridge::Scope shell;
    tools::SampleOptions options;
    options.root = env.systemRoot();
    options.count = 4;
    options.icons = false;
    const auto samples = tools::makeSampleApps(options);
    ASSERT_TRUE(samples.ok());

    ToastManager toasts;
    KeyEventMonitor monitor;
    // Without an environment argument the view uses the default locations, which the temporary
    // environment set up above.
    ContentView view(&toasts, nullptr, &monitor);
    view.resize(1200, 800);
    view.show();
    // No controlled clock here, so each wait runs in real time with a limit of 20 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.screen() == Screen::databaseSetup; }, 20000));
    auto* create = view.findChild<QPushButton*>("create_db_from_scratch");
    ASSERT_TRUE(create);
    QTest::mouseClick(create, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.screen() == Screen::grid; }, 20000));
    auto* search = view.findChild<QLineEdit*>("grid_search");
    ASSERT_TRUE(search);

    const tools::SampleBundle& first = samples.bundles.front();
    ASSERT_TRUE(view.grab().save(test::screenshotPath("content-view-grid")));
    PageView* page = view.containerView()->pageView();
    ASSERT_TRUE(page);
    // One cell for each item of the first page, so the scan's result is not only in the tree but
    // also on the screen.
    EXPECT_EQ(page->collectionView()->visibleCells().size(),
              qsizetype(view.appState()->root()->pages[0]->items.size()));

    // Typing narrows the grid to the matches with the best one selected; Return launches it.
    view.setIsSearchFocused(true);
    // Four letters are enough for a partial match. Other samples may match as well, so the next
    // check is about the first result and not about their number.
    QTest::keyClicks(search, first.name.left(4));
    page = view.containerView()->pageView();
    ASSERT_FALSE(page->inputs().apps.empty());
    EXPECT_EQ(page->inputs().apps.front()->title, first.name);
    QTest::keyClick(search, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QFile f(launchLog);
            // The log does not exist until something is launched. A failed open counts as not yet,
            // and the wait tries again.
            return f.open(QIODevice::ReadOnly) && f.readAll().contains(first.bundleId.toUtf8());
        },
        20000));
    // The flag at the end of the call may be either value; what matters is that the window hides
    // because of the launch.
    EXPECT_TRUE(shell.bridge->calls.contains("hide app_launched 0") ||
                shell.bridge->calls.contains("hide app_launched 1"))
        << shell.bridge->calls.join(", ").toStdString();
    EXPECT_EQ(view.viewState().searchText, "") << "a launch empties the search";
}

TEST(ContentViewRoad, AnUnreadableDatabaseOffersANewStart) {
    test::TempEnvironment env;
    UserDefaults::standard().setBool("OnboardingCompleted", true);
    // Written before the view exists, since the view looks at the default path when it is
    // constructed.
    test::TempEnvironment::writeFile(MosaroState::defaultDatabasePath(), QByteArray(4096, 'x'));
    ToastManager toasts;
    KeyEventMonitor monitor;
    ContentView view(&toasts, nullptr, &monitor);
    // No waiting: the check has already failed by the time the constructor returns, so the first
    // screen is the set-up screen with its error.
    auto* setup = qobject_cast<DatabaseNotFoundView*>(view.screenWidget());
    ASSERT_TRUE(setup);
    EXPECT_EQ(setup->errorMessage(), QString(DatabaseNotFoundView::corruptedDatabaseText));
    // The damaged file must not block the way out: starting from scratch can still be chosen.
    EXPECT_TRUE(view.findChild<QPushButton*>("create_db_from_scratch")->isEnabled());
}

} // namespace

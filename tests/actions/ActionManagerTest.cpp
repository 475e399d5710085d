// The command entry point: what every command records, that it saves the
// tree 10 ms later (read back from the database file), and its refusals.

#include "actions/UninstallHandler.h"
#include "model/LaunchpadDB.h"
#include "platform/Dialogs.h"
#include "platform/PropertyList.h"
#include "settings/Configuration.h"
#include "settings/LanguageManager.h"
#include "support/GridStateFixture.h"

#include <gtest/gtest.h>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// Base for the command tests. start and startLayout describe the same grid, once as input for
// tree() and once as layout() prints it, so they must be changed together. A bar separates pages,
// and parentheses hold a group's children.
class ActionManagerTest : public GridStateTest {
public:
    const std::vector<QStringList> start{{"B", "A", "C", "G[X,Y]"}, {"D"}};
    static constexpr const char* startLayout = "B A C G(X Y) | D";

    // Both handlers are static and would outlast the test. A panel handler may also hold
    // references to locals of a test body, so it is dropped before the fixture is taken down.
    void TearDown() override {
        Dialogs::setFilePanelHandler(nullptr);
        UninstallHandler::setInstance(nullptr);
        GridStateTest::TearDown();
    }

    // The tree in the file stays as it was until 10 ms have passed, then it
    // is what the command made.
    void expectSavedAfterTenMilliseconds(const QString& before, const QString& after) {
        // The two steps add up to 10.1 ms and so straddle the deadline. Call this straight after
        // the command, as any time advanced in between would shift the first check past the save.
        time.advance(0.0099);
        EXPECT_EQ(layout(savedTree()), before);
        time.advance(0.0002);
        EXPECT_EQ(layout(savedTree()), after);
    }
};

} // namespace

// One table drives all commands through the same checks. It proves that one event is recorded and
// what it holds; that the event comes before the change is tested separately with removeItems.
TEST_F(ActionManagerTest, EveryCommandRecordsItsEventFirstAndSavesTenMillisecondsLater) {
    struct Case {
        const char* name;
        std::function<void(ActionManagerTest&)> run;
        const char* event;
        QVariantMap properties;
        QString after;
    };
    // Sorting inside groups is left at its default, which the expected event properties show as
    // false.
    SortConfiguration descending;
    descending.pageScope = PageScope::currentPageOnly();
    descending.direction = SortDirection::descending;
    descending.keepOnPages = true;
    descending.groupPlacement = GroupPlacementPolicy::mixed;

    const std::vector<Case> cases = {
        {"remove",
         [](auto& t) { t.manager->removeItems({t.id("C")}); },
         "mosaromac_item_removed",
         {{"item_count", 1}},
         "B A G(X Y) | D"},
        {"remove repeated ids",
         [](auto& t) {
             // Three ids but two different items, so the event must count 2.
             t.manager->removeItems({t.id("C"), t.id("C"), t.id("B")});
         },
         "mosaromac_item_removed",
         {{"item_count", 2}},
         "A G(X Y) | D"},
        {"move to group",
         [](auto& t) {
             // A joins behind X and Y: moved items go to the end of the group.
             t.manager->moveItemsToGroup({t.id("A")}, std::static_pointer_cast<LaunchpadGroup>(t.item("G")));
         },
         "mosaromac_items_moved_to_group",
         {{"item_count", 1}},
         "B C G(X Y A) | D"},
        {"reorder",
         [](auto& t) {
             // Indexes 2 and 0 are C and B, and the target 4 is the page's end before anything is
             // taken out. Removing both leaves A and G, and the two land behind them in page
             // order, B before C, not in the order given.
             t.manager->reorderItems({2, 0}, 4, t.root()->pages[0]);
         },
         "mosaromac_item_reordered",
         {{"item_count", 2}},
         "A G(X Y) B C | D"},
        {"sort everything",
         [](auto& t) { t.manager->sortEverything(); },
         "mosaromac_grid_sorted",
         {{"source", "quick"}, {"scope", "all"}, {"criteria", "alphabetical"}},
         "A B C D G(X Y)"},
        {"sort",
         [descending](auto& t) { t.manager->sortGrid(descending); },
         "mosaromac_grid_sorted",
         {{"source", "dialog"},
          {"scope", "current"},
          {"criteria", "alphabetical"},
          {"direction", "descending"},
          {"keep_on_pages", true},
          {"sort_inside_groups", false}},
         "G(X Y) C B A | D"},
        {"group the selection",
         [](auto& t) {
             // The new group's children follow the selection order, C before A, while the group
             // itself stands right after B, where A was.
             t.state->setSelectedItemIds({t.id("C"), t.id("A")});
             t.manager->groupSelectedItems();
         },
         "mosaromac_group_created",
         {{"item_count", 2}},
         "B New Group(C A) G(X Y) | D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets the grid anew, so no result depends on the case before it.
        open(tree(start));
        c.run(*this);
        const auto recorded = events();
        // Asserted rather than expected, since the next lines read the first element. A failure
        // here ends the whole test, including the remaining cases.
        ASSERT_EQ(recorded.size(), 1u);
        EXPECT_EQ(recorded[0].name, c.event);
        EXPECT_EQ(recorded[0].properties, c.properties);
        EXPECT_EQ(layout(root()), c.after);
        // The layout in memory has already changed at this point, while the file must still hold
        // the starting one.
        expectSavedAfterTenMilliseconds(startLayout, c.after);
    }
}

// While an AI change waits for Keep or Revert, only those two change the
// layout: every command that would edit the grid is refused with a message,
// and nothing moves, is recorded or saved.
TEST_F(ActionManagerTest, EveryEditIsRefusedWithAMessageWhileAnAIChangeWaits) {
    SortConfiguration all;
    const struct {
        const char* name;
        std::function<void(ActionManagerTest&)> run;
    } cases[] = {
        {"remove", [](auto& t) { t.manager->removeItems({t.id("C")}); }},
        {"uninstall", [](auto& t) { EXPECT_FALSE(t.manager->requestUninstall({t.id("C")})); }},
        {"move to group",
         [](auto& t) {
             EXPECT_FALSE(t.manager->moveItemsToGroup({t.id("A")},
                                                      std::static_pointer_cast<LaunchpadGroup>(t.item("G"))));
         }},
        {"reorder",
         [](auto& t) {
             t.manager->reorderItems({2, 0}, 4, t.root()->pages[0]);
         }},
        {"sort everything", [](auto& t) { t.manager->sortEverything(); }},
        {"sort", [all](auto& t) { t.manager->sortGrid(all); }},
        {"group the selection",
         [](auto& t) {
             t.state->setSelectedItemIds({t.id("C"), t.id("A")});
             t.manager->groupSelectedItems();
         }},
        {"resize", [](auto& t) { EXPECT_FALSE(t.manager->resizeGrid(1, 3)); }},
        {"move to a page",
         [](auto& t) {
             // Starts empty so that a callback that never ran differs from one that reported
             // false: an empty optional does not equal false.
             std::optional<bool> moved;
             t.manager->moveItemsToPage({t.id("A")}, 1, false, [&](bool result) { moved = result; });
             t.time.advance(3.0);
             EXPECT_EQ(moved, false);
         }},
        {"rename applications", [](auto& t) { t.manager->refreshAppNames(true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(tree(start));
        state->isAIPendingConfirmation = true;
        // A refused resize must leave the row setting alone too, which the layout alone might not
        // reveal.
        const qint64 rows = Configuration::shared().MAX_ROWS();
        QStringList shown;
        // The whole list is read at each change, so one message can be collected several times;
        // the duplicates are removed before comparing.
        QObject::connect(toasts.get(), &ToastManager::toastsChanged, [&] {
            for (const Toast& t : toasts->toasts()) {
                shown << t.message;
            }
        });
        c.run(*this);
        // Far beyond the 10 ms delay, so a save queued in spite of the refusal would show in the
        // file.
        time.advance(1.0);
        EXPECT_EQ(layout(root()), startLayout);
        EXPECT_EQ(layout(savedTree()), startLayout);
        EXPECT_TRUE(events().empty());
        EXPECT_EQ(Configuration::shared().MAX_ROWS(), rows);
        shown.removeDuplicates();
        EXPECT_EQ(shown, QStringList{localized("ai_change_waits_keep_or_revert_first")});
        // The slot refers to this round's shown list and must be gone before that goes out of
        // scope. The null arguments match any receiver, so all connections to this signal of the
        // toast manager are cut.
        QObject::disconnect(toasts.get(), &ToastManager::toastsChanged, nullptr, nullptr);
        state->isAIPendingConfirmation = false;
    }
}

TEST_F(ActionManagerTest, TheEventIsRecordedBeforeTheTreeChanges) {
    open(tree(start));
    QString layoutAtEvent;
    struct Spy : AnalyticsClient {
        std::function<void()> onCapture;
        void capture(const QString&, const QVariantMap&) override { onCapture(); }
    };
    auto spy = std::make_shared<Spy>();
    // Runs inside the capture call and notes the grid at that moment. If the removal came first,
    // the text would lack C; if no event came, it would stay empty. Both fail the comparison.
    spy->onCapture = [&] { layoutAtEvent = layout(root()); };
    AnalyticsService::shared().setClient(spy);
    manager->removeItems({id("C")});
    EXPECT_EQ(layoutAtEvent, startLayout);
}

// One row of three columns holds three items a page, so G no longer fits on the first page and
// moves behind D on the second.
TEST_F(ActionManagerTest, ResizingSavesAtOnceAndAgainTenMillisecondsLater) {
    open(tree(start));
    ASSERT_TRUE(manager->resizeGrid(1, 3));
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events()[0].name, "mosaromac_grid_resized");
    EXPECT_EQ(events()[0].properties, (QVariantMap{{"rows", 1}, {"columns", 3}}));
    EXPECT_EQ(layout(savedTree()), "B A C | D G(X Y)"); // the action's own save
    // Changes the title in memory without a command. The file can only show D2 if a second save
    // runs, which tells the delayed save from the immediate one.
    item("D")->title = "D2";
    time.advance(0.0099);
    EXPECT_EQ(layout(savedTree()), "B A C | D G(X Y)");
    time.advance(0.0002);
    EXPECT_EQ(layout(savedTree()), "B A C | D2 G(X Y)");
}

TEST_F(ActionManagerTest, EmptyListsAndAVanishedStateEndSilently) {
    open(tree(start));
    // A queued save would raise this count, so an equal count later shows that nothing was
    // scheduled.
    const std::size_t pending = time.clock().pendingCount();
    manager->removeItems({});
    manager->moveItemsToGroup({}, std::static_pointer_cast<LaunchpadGroup>(item("G")));
    manager->reorderItems({}, 0, root()->pages[0]);
    manager->groupSelectedItems(); // nothing selected
    // Starts true, so the check passes only if the callback ran with false, and did so before any
    // time was advanced.
    bool moved = true;
    manager->moveItemsToPage({}, 1, false, [&](bool result) { moved = result; });
    EXPECT_FALSE(moved);
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(time.clock().pendingCount(), pending);

    // A manager without a state: each command must return without touching the grid, recording an
    // event or queueing work.
    ActionManager orphan(nullptr, toasts.get());
    orphan.removeItems({id("A")});
    orphan.sortEverything();
    orphan.sortGrid({});
    EXPECT_FALSE(orphan.resizeGrid(3, 3));
    orphan.saveGridToFile();
    orphan.refreshAppNames(true);
    orphan.schedulePersist();
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(time.clock().pendingCount(), pending);
    EXPECT_EQ(layout(root()), startLayout);
}

TEST_F(ActionManagerTest, ReorderingSortsItsOwnCopySavesThenPosts) {
    open(tree({{"A", "B", "C", "D", "E", "F"}}));
    // The items F, C and D. They arrive at the front as C D F, in page order, while the caller's
    // list keeps its own order.
    const QList<qint64> indexes{5, 2, 3};
    std::size_t pendingAtPost = 0;
    // The observer runs while the notification is being posted, so it sees whether the save is
    // already queued at that moment.
    auto token = NotificationCenter::defaultCenter().addObserver(
        "DragDropComplete", nullptr,
        [&](const Notification&) { pendingAtPost = time.clock().pendingCount(); });
    const std::size_t pendingBefore = time.clock().pendingCount();
    manager->reorderItems(indexes, 0, root()->pages[0]);
    // The observer's callback refers to locals of this test, so it is taken off once the command
    // is done.
    NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(indexes, (QList<qint64>{5, 2, 3}));
    EXPECT_EQ(layout(root()), "C D F A B E");
    EXPECT_EQ(pendingAtPost, pendingBefore + 1); // the save was queued first
    EXPECT_EQ(postedNames(), QStringList{"DragDropComplete"});
    expectSavedAfterTenMilliseconds("A B C D E F", "C D F A B E");
}

TEST_F(ActionManagerTest, SavingToAFileNeverSavesTheDatabase) {
    open(tree(start));
    int panels = 0;
    Dialogs::setFilePanelHandler([&](const Dialogs::FilePanel& panel) -> std::optional<QString> {
        ++panels;
        EXPECT_EQ(panel.kind, Dialogs::FilePanel::Kind::save);
        // Returning no path stands for a cancelled panel. The event is still expected, so it does
        // not depend on a file being chosen.
        return std::nullopt;
    });
    // An unsaved change as a marker: a database save of any kind would bring A2 into the file.
    item("A")->title = "A2";
    manager->saveGridToFile();
    EXPECT_EQ(panels, 1);
    EXPECT_EQ(eventNames(), QStringList{"mosaromac_grid_saved"});
    EXPECT_TRUE(events()[0].properties.isEmpty());
    time.advance(1.0);
    EXPECT_EQ(layout(savedTree()), startLayout);
}

TEST_F(ActionManagerTest, TwoCommandsWithinTenMillisecondsBothReachTheFile) {
    open(tree(start));
    manager->removeItems({id("C")});
    time.advance(0.005);
    manager->removeItems({id("D")});
    // Now 10.1 ms after the first command but only 5.1 ms after the second. The file already lacks
    // both items, so the first save writes the tree as it stands when it fires, not as it was when
    // queued. The emptied page still shows behind the bar.
    time.advance(0.0051);
    EXPECT_EQ(layout(savedTree()), "B A G(X Y) | ");
    time.advance(0.3); // the emptied page goes in the clean-up
    EXPECT_EQ(layout(savedTree()), "B A G(X Y)");
}

TEST_F(ActionManagerTest, AGridBelowOneRowOrColumnIsRefused) {
    open(tree(start));
    for (auto [rows, columns] : std::vector<std::pair<qint64, qint64>>{{0, 5}, {5, 0}, {-1, 3}, {0, 0}}) {
        // Packs the pair into one number for the failure message: 5 rows and 0 columns give 500,
        // and -1 and 3 give -97.
        SCOPED_TRACE(rows * 100 + columns);
        EXPECT_FALSE(manager->resizeGrid(rows, columns));
    }
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(Configuration::shared().MAX_ROWS(), 5);
    EXPECT_EQ(Configuration::shared().MAX_COLS(), 7);
    EXPECT_TRUE(posted.empty());
    // Edits the tree without a command, so that a save left behind by a refused resize would be
    // noticed in the file.
    item("A")->title = "A2";
    time.advance(1.0);
    EXPECT_EQ(layout(savedTree()), startLayout);
}

TEST_F(ActionManagerTest, UninstallNeedsTheUninstallFlow) {
    open(tree(start));
    // No handler is installed yet, so the request is turned down.
    EXPECT_FALSE(manager->requestUninstall({id("A")}));

    struct Handler : UninstallHandler {
        QList<qint64> asked;
        bool requestUninstall(ActionManager&, const QList<qint64>& ids) override {
            asked = ids;
            return true;
        }
        bool canUninstall(const QList<qint64>&, const RootPtr&) override { return true; }
    };
    auto handler = std::make_shared<Handler>();
    UninstallHandler::setInstance(handler);
    EXPECT_TRUE(manager->requestUninstall({id("A"), id("B"), id("A")}));
    // The repeated A is dropped and the first occurrence keeps its place.
    EXPECT_EQ(handler->asked, (QList<qint64>{id("A"), id("B")}));
    // This handler would answer true, so the false shows that an empty list does not get as far as
    // its answer.
    EXPECT_FALSE(manager->requestUninstall({}));
    EXPECT_TRUE(events().empty());
}

TEST_F(ActionManagerTest, ContextMenuCommandsActOnTheSelectionOnlyInEditMode) {
    open(tree(start));
    const qint64 a = id("A"), b = id("B"), c = id("C");
    struct Case {
        bool editMode;
        QList<qint64> selection;
        qint64 clicked;
        QList<qint64> expected;
    };
    // The selection counts only in edit mode and only if it contains the clicked item; then it is
    // used whole and in its own order. In the second case A was clicked but B and C are selected,
    // so A alone is the result.
    const std::vector<Case> cases = {
        {true, {b, a, c}, a, {b, a, c}}, {true, {b, c}, a, {a}}, {true, {a}, a, {a}},
        {false, {b, a, c}, a, {a}},      {true, {}, a, {a}},
    };
    for (const Case& k : cases) {
        state->setIsEditMode(k.editMode);
        state->setSelectedItemIds(k.selection);
        EXPECT_EQ(resolveActionItemIds(k.clicked, *state), k.expected);
    }
}

TEST_F(ActionManagerTest, TheManagerIsFoundThroughTheState) {
    open(tree(start));
    EXPECT_EQ(ActionManager::of(*state), manager.get());
    // The state outlives its manager here, and the lookup must then give null instead of a stale
    // pointer.
    manager.reset();
    EXPECT_EQ(ActionManager::of(*state), nullptr);
}

// ---------------------------------------------------------------- application names

namespace {

class RefreshNamesTest : public ActionManagerTest {
protected:
    // Writes a minimal application under the fixture's system root and returns its path. The name
    // serves as both folder name and bundle name, so the two always agree.
    QString bundle(const QString& name, const QString& bundleId) {
        const QString path = env->systemRoot() + "/Applications/" + name + ".app";
        PropertyList::writeFile(path + "/Contents/Info.plist",
                                QVariantMap{{"CFBundleIdentifier", bundleId}, {"CFBundleName", name}});
        return path;
    }
    int changes = 0;
    // Counts from the moment of the call. Call it after the tree and its nodes are set up, so that
    // the preparation is not counted.
    void watch() {
        QObject::connect(state.get(), &MosaroState::objectWillChange, [this] { ++changes; });
    }
};

} // namespace

TEST_F(RefreshNamesTest, TitlesThatAlreadyMatchChangeNothing) {
    const QString mail = bundle("Mail", "com.example.mail");
    open(tree({{"Mail", "Other"}}));
    auto node = std::static_pointer_cast<MosaroAppNode>(item("Mail"));
    node->customPath = mail;
    node->isTitleCustom = false;
    // Other has no bundle set here and is marked as the user's own title, so it gives the refresh
    // nothing to do either.
    std::static_pointer_cast<MosaroAppNode>(item("Other"))->isTitleCustom = true;
    watch();
    const std::size_t pending = time.clock().pendingCount();
    manager->refreshAppNames(false);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(time.clock().pendingCount(), pending);
    EXPECT_TRUE(events().empty());
}

TEST_F(RefreshNamesTest, TheUsersTitleStaysUnlessAllNamesAreReset) {
    // Post is the bundle's name, while the identifier ends in mail, so a title of Post can only
    // have come from the name.
    const QString post = bundle("Post", "com.example.mail");
    open(tree({{"Letters", "post", "Mine", "Gone"}}));
    const auto node = [&](const QString& title) {
        return std::static_pointer_cast<MosaroAppNode>(item(title));
    };
    auto letters = node("Letters");
    letters->customPath = post;
    letters->isTitleCustom = true;
    // A custom path that no longer exists falls back to the bundle identifier.
    auto automatic = node("post");
    automatic->customPath = env->systemRoot() + "/Volumes/Gone/Post.app";
    automatic->bundleId = "com.example.mail";
    // An unset flag means it is not yet known whose title it is, and the refresh has to decide.
    // Here post matches Post apart from case, so it counts as automatic.
    automatic->isTitleCustom.reset();
    auto mine = node("Mine");
    mine->bundleId = "com.example.mail";
    mine->isTitleCustom.reset();
    // Neither a bundle nor an identifier anyone knows: untouched.
    auto gone = node("Gone");
    gone->bundleId = "com.example.nowhere";
    gone->isTitleCustom.reset();
    watch();

    manager->refreshAppNames(false);
    EXPECT_EQ(letters->title, "Letters");
    EXPECT_EQ(letters->isTitleCustom, true);
    EXPECT_EQ(automatic->title, "Post"); // the bundle's name, in its own spelling
    EXPECT_EQ(automatic->isTitleCustom, false);
    EXPECT_EQ(mine->title, "Mine"); // differs from the bundle's names: the user's now
    EXPECT_EQ(mine->isTitleCustom, true);
    EXPECT_FALSE(gone->isTitleCustom.has_value());
    // One notification for the whole run, although two nodes were changed.
    EXPECT_EQ(changes, 1);
    expectSavedAfterTenMilliseconds("Letters post Mine Gone", "Letters Post Mine Gone");

    // With true the flag no longer protects a title: each node whose bundle is found takes its
    // name. Gone has none and keeps its title.
    manager->refreshAppNames(true);
    EXPECT_EQ(letters->title, "Post");
    EXPECT_EQ(letters->isTitleCustom, false);
    EXPECT_EQ(mine->title, "Post");
    EXPECT_EQ(mine->isTitleCustom, false);
    EXPECT_EQ(gone->title, "Gone");
    EXPECT_EQ(changes, 2);
    expectSavedAfterTenMilliseconds("Letters Post Mine Gone", "Post Post Post Gone");
    EXPECT_TRUE(events().empty());
}

// Moving several items into a page, a group or onto an application: room
// and kind rules, result entries, fresh ids, and the command around it.

#include "actions/MoveItemsToPageAction.h"
#include "actions/ReparentItemsAction.h"
#include "support/GridStateFixture.h"

#include <gtest/gtest.h>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// These tests cover two layers. MoveItemsToPageAction::reparentItems checks room and kinds first,
// then moves all resolvable items or none, and returns one entry for each id passed in.
// ReparentItemsAction and the manager's moveItemsToGroup add what surrounds a move, such as
// emptying the selection, cleaning up empty pages, refreshing views and saving. The bare function
// leaves an emptied page behind, which shows as a trailing " | " in the layouts. A target that has
// left the tree is refused by both.
class ReparentItemsTest : public GridStateTest {
public:
    // How many result entries name a node.
    static long landed(const std::vector<NodePtr>& result) {
        return long(
            std::count_if(result.begin(), result.end(), [](const NodePtr& n) { return n != nullptr; }));
    }
    // Taken before a move, this tells copies from originals: an id found in it afterwards was not
    // made afresh.
    QList<qint64> allIds() const {
        QList<qint64> out;
        for (const NodePtr& n : MosaroModel::allNodes(root())) {
            out << n->nodeId();
        }
        return out;
    }
};

} // namespace

TEST_F(ReparentItemsTest, RoomAndKindRulesDecideBeforeAnythingMoves) {
    struct Case {
        const char* name;
        std::vector<QStringList> pages;
        QStringList moved; // "?" is an id on no item
        QString target;    // an item title, or "page N"
        qsizetype index;
        long expectedLanded;
        QString after;
    };
    const QStringList thirtyThree = numbered("T", 33);
    // A page has 5 x 7 = 35 places here, so 33 + 2 fits and 33 + 3 does not, even when the three
    // already stand on that page. One group with applications among the items stops a move onto an
    // application or into a group, and the plain items stay too. Dropped onto an application, the
    // items follow it into a new group at its place. An existing group appends them and does not
    // use the index.
    const std::vector<Case> cases = {
        {"two fit into two free places",
         {thirtyThree, {"A", "B", "C"}},
         {"A", "B"},
         "page 0",
         0,
         2,
         "A B " + thirtyThree.join(' ') + " | C"},
        {"three do not",
         {thirtyThree, {"A", "B", "C"}},
         {"A", "B", "C"},
         "page 0",
         0,
         0,
         thirtyThree.join(' ') + " | A B C"},
        {"own items count against the room",
         {thirtyThree, {"A"}},
         {"T0", "T1", "T2"},
         "page 0",
         0,
         0,
         thirtyThree.join(' ') + " | A"},
        {"past the end appends in id order",
         {{"A", "B"}, {"C", "D"}},
         {"D", "C"},
         "page 0",
         9,
         2,
         "A B D C | "},
        {"unresolved ids are skipped", {{"A"}, {"B"}}, {"?", "B"}, "page 0", 0, 1, "B A | "},
        {"repeated ids are taken once", {{"A"}, {"B", "C"}}, {"B", "B", "C"}, "page 0", 1, 2, "A B C | "},
        {"a group with applications onto an application",
         {{"A", "B", "G[X]"}},
         {"B", "G"},
         "A",
         0,
         0,
         "A B G(X)"},
        {"a group with applications into a group",
         {{"A", "G[X]", "H[Y]"}},
         {"A", "H"},
         "G",
         0,
         0,
         "A G(X) H(Y)"},
        {"a group into a page", {{"A"}, {"G[X]"}}, {"G"}, "page 0", 0, 1, "G(X) A | "},
        {"three onto an application",
         {{"A", "B"}, {"C", "D", "E"}},
         {"E", "C", "D"},
         "B",
         0,
         3,
         "A New Group(B E C D) | "},
        {"into a group", {{"A", "B", "G[X]"}}, {"B", "A"}, "G", 0, 0, "G(X B A)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(tree(c.pages));
        QList<qint64> list;
        for (const QString& t : c.moved) {
            list << (t == "?" ? 9999 : id(t));
        }
        const QList<qint64> before = allIds();
        root()->nextId(); // a counter in use, as in a running grid
        // mid(5) skips "page " and leaves the number. Both branches are turned into NodePtr
        // because the conditional needs one common type.
        const NodePtr target = c.target.startsWith("page ") ? NodePtr(root()->pages[c.target.mid(5).toInt()])
                                                            : NodePtr(item(c.target));
        const auto result = MoveItemsToPageAction::reparentItems(list, target, c.index);
        // Missing and repeated ids get an entry too, so the size follows the request and not the
        // number of items moved.
        ASSERT_EQ(result.size(), std::size_t(list.size()));
        EXPECT_EQ(landed(result), c.expectedLanded);
        EXPECT_EQ(layout(root()), c.after);
        // When anything moved, every moved item is a fresh copy.
        if (c.after != layout(tree(c.pages))) {
            for (const QString& t : c.moved) {
                if (t != "?") {
                    EXPECT_FALSE(before.contains(id(t))) << t.toStdString();
                }
            }
        }
    }
}

TEST_F(ReparentItemsTest, TheResultListsUnresolvedIdsFirst) {
    open(tree({{"A"}, {"B", "C"}}));
    const PagePtr first = root()->pages[0];
    const auto result = MoveItemsToPageAction::reparentItems({id("B"), 9999, id("C")}, first, 1);
    // The order is not that of the request, where the missing id came second. Callers must not
    // match entries to ids by position.
    EXPECT_EQ(result, (std::vector<NodePtr>{nullptr, first, first}));
}

TEST_F(ReparentItemsTest, AnOverfullPageTakesNothing) {
    open(tree({numbered("T", 10), {"A"}}));
    // Shrinking comes after the tree is built. The free places are then 9 - 10 = -1, which must
    // count as no room and not wrap to a huge unsigned number.
    GridSize::set(3, 3); // the first page now holds more than fits
    const auto result = MoveItemsToPageAction::reparentItems({id("A")}, root()->pages[0], 0);
    EXPECT_EQ(landed(result), 0);
    EXPECT_EQ(root()->pages[1]->items.size(), 1u);
}

TEST_F(ReparentItemsTest, AGroupWhosePagesAreFullGrowsAPage) {
    // One row of two, so X and Y fill the group's only page and A and B need a second one.
    GridSize::set(1, 2);
    open(tree({{"A", "G[X,Y]"}, {"B"}}));
    MoveItemsToPageAction::reparentItems({id("A"), id("B")}, item("G"), 0);
    EXPECT_EQ(layout(root()), "G(X Y / A B) | ");
}

TEST_F(ReparentItemsTest, TheCommandTidiesEmptiesTheSelectionAndRefreshesTwice) {
    open(tree({{"A", "B"}, {"C"}}));
    state->setSelectedItemIds(ids({"C"}));
    int changes = 0;
    QObject::connect(state.get(), &MosaroState::objectWillChange, [&] { ++changes; });
    ASSERT_TRUE(ReparentItemsAction(ids({"C"}), root()->pages[0], 0, *state).execute());
    EXPECT_EQ(layout(root()), "C A B | ");
    EXPECT_EQ(state->selectedItemIds().size(), 1); // on the next turn
    MainQueue::drain();
    EXPECT_TRUE(state->selectedItemIds().isEmpty());
    // Counted again after the drain, so that signals from the move and from emptying the selection
    // do not pass for the delayed ones.
    const int afterReset = changes;
    // Nothing more is signalled until 0.3 s have passed. The next step ends at 0.3001 s.
    time.advance(0.2999);
    EXPECT_EQ(changes, afterReset);
    time.advance(0.0002);
    EXPECT_EQ(layout(root()), "C A B"); // the empty page went with the clean-up
    EXPECT_GE(changes, afterReset + 2); // clean-up and the late refresh
}

TEST_F(ReparentItemsTest, NothingMovesIntoAPageThatLeftTheGrid) {
    open(tree({{"A"}, {"B"}}));
    const PagePtr second = root()->pages[1];
    // The pointer keeps the page alive and usable, so the move must check that it still belongs to
    // the root. Otherwise A would vanish from the grid into a page that is not shown.
    root()->removeChild(second);
    const qint64 b = second->items[0]->id;
    EXPECT_FALSE(ReparentItemsAction({id("A")}, second, 0, *state).execute());
    // One null entry, for the one id asked for.
    EXPECT_EQ(MoveItemsToPageAction::reparentItems({id("A")}, second, 0), std::vector<NodePtr>(1));
    EXPECT_EQ(layout(root()), "A");
    EXPECT_EQ(second->items.size(), 1u);
    // The same id shows that the page's own item was not replaced by a copy either.
    EXPECT_EQ(second->items[0]->id, b);

    // Nor into a group that was removed.
    open(tree({{"A", "G[X]"}}));
    const ItemPtr g = item("G");
    MosaroModel::removeItems({g->id}, root());
    EXPECT_FALSE(manager->moveItemsToGroup({id("A")}, std::static_pointer_cast<LaunchpadGroup>(g)));
    EXPECT_EQ(layout(root()), "A");
}

TEST_F(ReparentItemsTest, MovingToAGroupThroughTheEntryPointSaves) {
    open(tree({{"A", "B", "G[X]"}}));
    EXPECT_TRUE(
        manager->moveItemsToGroup(ids({"B", "A"}), std::static_pointer_cast<LaunchpadGroup>(item("G"))));
    // Checked at 9.9 ms and again at 10.1 ms, around the 10 ms delay of the save.
    time.advance(0.0099);
    EXPECT_EQ(layout(savedTree()), "A B G(X)");
    time.advance(0.0002);
    EXPECT_EQ(layout(savedTree()), "G(X B A)");
}

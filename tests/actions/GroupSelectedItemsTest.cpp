// Grouping the selection: where the group goes, what it holds, and the
// selections that are refused without a trace.

#include "actions/CreateGroup.h"
#include "model/LaunchpadDB.h"
#include "support/GridStateFixture.h"

#include <gtest/gtest.h>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// Grouping is driven through manager->groupSelectedItems(), and in the last test through
// createGroup, on small trees built from page lists. A test opens a tree, resolves titles to ids,
// runs the command and compares layout text, where "|" parts the pages and parentheses hold a
// group's items. The tree changes within the call, but the selection empties only once MainQueue
// is drained and the saved tree follows after about 10 ms of test clock.
class GroupSelectedItemsTest : public GridStateTest {
public:
    // Titles are looked up in the tree open at this moment, so this must come after open. Their
    // order is kept, and it decides the order inside the group.
    void select(const QStringList& titles) { state->setSelectedItemIds(ids(titles)); }
};

} // namespace

TEST_F(GroupSelectedItemsTest, TheGroupStandsWhereTheTopmostSelectedItemStood) {
    struct Case {
        const char* name;
        std::vector<QStringList> pages;
        QStringList selection;
        QString after;
    };
    // Positions are compared within their pages, not across the grid: P4 has index 4 on the first
    // page and Q1 index 1 on the second, so the group takes index 1 of the second page. With C and
    // A both at index 0, the one selected first decides.
    const std::vector<Case> cases = {
        {"selection order decides the order inside", {{"A", "B", "C"}}, {"C", "A"}, "New Group(C A) B"},
        {"across pages the smallest position wins",
         {{"P0", "P1", "P2", "P3", "P4"}, {"Q0", "Q1", "Q2"}},
         {"P4", "Q1"},
         "P0 P1 P2 P3 | Q0 New Group(P4 Q1) Q2"},
        {"ties keep the earlier selected", {{"A", "B"}, {"C", "D"}}, {"C", "A"}, "B | New Group(C A) D"},
        {"one item", {{"A", "B"}}, {"B"}, "A New Group(B)"},
        {"repeated ids count once", {{"A", "B", "C"}}, {"B", "A", "B"}, "New Group(B A) C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(tree(c.pages));
        select(c.selection);
        manager->groupSelectedItems();
        EXPECT_EQ(layout(root()), c.after);
    }
}

TEST_F(GroupSelectedItemsTest, AfterGroupingTheSelectionEmptiesTheTreeIsSavedAndTheRenameDialogOpens) {
    open(tree({{"A", "B", "C"}}));
    // Read before grouping, since looking up "A" afterwards finds the copy.
    const qint64 oldA = id("A");
    select({"A", "C"});
    state->setSelectedItemIds(ids({"A", "C"}) << 9999); // one gone meanwhile
    manager->groupSelectedItems();

    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].name, "ShowRenameDialog");
    const GroupPtr group = posted[0].object.value<GroupPtr>();
    ASSERT_TRUE(group);
    // The dialog gets the very node that stands in the tree, not a copy of it.
    EXPECT_EQ(group, std::static_pointer_cast<LaunchpadGroup>(item("New Group")));
    EXPECT_NE(id("A"), oldA);                      // moved into the group as a copy
    EXPECT_EQ(state->selectedItemIds().size(), 3); // still there for the dialog's observers
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events()[0].properties.value("item_count").toLongLong(), 3); // the missing id counts
    MainQueue::drain();
    EXPECT_TRUE(state->selectedItemIds().isEmpty());

    // The two steps end at 9.9 ms and 10.1 ms, one on each side of the save's 10 ms delay.
    time.advance(0.0099);
    EXPECT_EQ(layout(savedTree()), "A B C");
    time.advance(0.0002);
    EXPECT_EQ(layout(savedTree()), "New Group(A C) B");
}

TEST_F(GroupSelectedItemsTest, RefusedSelectionsLeaveEverythingAsItWas) {
    struct Case {
        const char* name;
        QStringList selection;
    };
    const std::vector<Case> cases = {
        {"a group among the items", {"A", "G"}},
        {"only a group", {"G"}},
        {"the first item lies inside a group", {"X", "A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(tree({{"A", "B", "G[X,Y]"}}));
        select(c.selection);
        // Counted after open and select, so that only timers the command itself adds can change
        // it.
        const std::size_t pending = time.clock().pendingCount();
        manager->groupSelectedItems();
        MainQueue::drain();
        EXPECT_EQ(layout(root()), "A B G(X Y)");
        // The ids are looked up again by title here, so an item replaced by a copy would fail this
        // as well.
        EXPECT_EQ(state->selectedItemIds(), ids(c.selection));
        EXPECT_TRUE(events().empty());
        EXPECT_TRUE(posted.empty());
        EXPECT_EQ(time.clock().pendingCount(), pending); // no save queued
    }

    // Only the first located item's page is tested.
    open(tree({{"A", "B", "G[X,Y]"}}));
    select({"A", "X"});
    manager->groupSelectedItems();
    EXPECT_EQ(layout(root()), "New Group(A X) B G(Y)");

    open(tree({{"A"}}));
    // One missing id is tolerated beside items that exist, but when no id resolves nothing is
    // grouped and no event is recorded.
    state->setSelectedItemIds({9998, 9999});
    manager->groupSelectedItems();
    EXPECT_EQ(layout(root()), "A");
    EXPECT_TRUE(events().empty());
}

TEST_F(GroupSelectedItemsTest, CreateGroupGivesEveryMovedItemAFreshId) {
    open(tree({{"A", "B"}, {"C"}}));
    // In the order A, B, C, so before[1] below is the id of B, which was not moved and keeps it.
    const QList<qint64> before = ids({"A", "B", "C"});
    const GroupPtr group = createGroup(ids({"C", "A"}), *state);
    ASSERT_TRUE(group);
    EXPECT_EQ(layout(root()), "B | New Group(C A)");
    for (const QString title : {"A", "C"}) {
        EXPECT_FALSE(before.contains(id(title))) << title.toStdString();
    }
    EXPECT_EQ(id("B"), before[1]);
    EXPECT_FALSE(createGroup({}, *state));
    EXPECT_FALSE(createGroup({12345}, *state));
}

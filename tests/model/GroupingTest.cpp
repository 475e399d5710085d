/*
 * Checks how MosaroModel moves items between pages and groups, and when it refuses. Each test
 * builds a small tree with rootWithPages and fill, calls reparentItems, createEmptyGroup or
 * makeGroup, and compares the titles left on the pages, so a lost or doubled item shows up.
 * reparentItems works on ids and returns nodes that say where items went, but a null there does
 * not by itself mean that nothing moved. Page capacity comes from the GridSize a test sets up
 * before it builds its tree.
 */
#include "ModelFixtures.h"
#include "settings/LanguageManager.h"

#include <gtest/gtest.h>

using namespace mosaro;
using namespace mosaro::test;

TEST(Grouping, DroppingItemsOnAnApplicationMakesAGroupAtItsPlace) {
    RootPtr root = rootWithPages(2);
    auto p = fill(root->pages[0], {app("P0"), app("P1"), app("P2"), app("P3"), app("X"), app("P5")});
    auto other = fill(root->pages[1], {app("Y"), app("Z"), app("W")});
    // nextId() hands out this number, so the first node made by the move gets before + 1.
    const qint64 before = root->nextId();

    auto result = MosaroModel::reparentItems({other[0]->id, other[1]->id}, p[4], 0);
    ASSERT_EQ(result.size(), 2u);
    ASSERT_TRUE(result[0]);
    // Both dropped items report the same new group.
    EXPECT_EQ(result[0], result[1]);
    auto built = std::static_pointer_cast<LaunchpadGroup>(result[0]);

    ItemPtr stored = root->pages[0]->items[4];
    ASSERT_EQ(stored->kind(), NodeKind::group);
    EXPECT_EQ(stored->title, localized("new_group"));
    auto storedGroup = std::static_pointer_cast<LaunchpadGroup>(stored);
    ASSERT_EQ(storedGroup->pages.size(), 1u);
    EXPECT_EQ(storedGroup->pages[0], built->pages[0]); // shared page
    EXPECT_EQ(titles(storedGroup->pages[0]), (QStringList{"X", "Y", "Z"}));
    EXPECT_EQ(titles(root->pages[1]), QStringList{"W"});
    // The parent links of the shared page must lead through the stored group up to the root, not
    // end at the group that was returned.
    EXPECT_EQ(storedGroup->pages[0]->items[0]->findRoot(), root);

    // Ids in order: group, group page, target copy, dropped items, stored copy.
    EXPECT_EQ(built->id, before + 1);
    EXPECT_EQ(built->pages[0]->id, before + 2);
    EXPECT_EQ(storedGroup->pages[0]->items[0]->id, before + 3);
    // Counting on from the target copy X at before + 3: Y is + 4, Z is + 5, and the stored group
    // comes last with + 6.
    EXPECT_EQ(storedGroup->pages[0]->items[2]->id, before + 5);
    EXPECT_EQ(storedGroup->id, before + 6);
}

TEST(Grouping, KindChecksRefuseBeforeAnythingChanges) {
    RootPtr root = rootWithPages(1);
    auto items = fill(root->pages[0], {app("A"), app("B")});
    auto g = std::static_pointer_cast<LaunchpadGroup>(root->pages[0]->insertItem(*group("G")));
    fill(g->addPage(), {app("C")});
    auto g2 = std::static_pointer_cast<LaunchpadGroup>(root->pages[0]->insertItem(*group("G2")));
    fill(g2->addPage(), {app("D")});
    const QStringList before = titles(root->pages[0]);

    // Also true for a result without entries, so it checks that no node was reported, not how many
    // ids were answered.
    auto empty = [](const std::vector<NodePtr>& r) {
        return std::all_of(r.begin(), r.end(), [](const NodePtr& n) { return !n; });
    };
    // B alone could join A, but the group beside it has the whole call refused: it is all or
    // nothing.
    EXPECT_TRUE(empty(MosaroModel::reparentItems({g->id, items[1]->id}, items[0], 0)));
    EXPECT_TRUE(empty(MosaroModel::reparentItems({g2->id}, g, 0)));
    EXPECT_TRUE(empty(MosaroModel::reparentItems({items[0]->id}, items[0], 0))); // into itself
    EXPECT_TRUE(empty(MosaroModel::reparentItems({9999}, g, 0)));
    EXPECT_EQ(titles(root->pages[0]), before);

    // A page inside a group accepts a group.
    auto result = MosaroModel::reparentItems({g2->id}, g->pages[0], 1);
    EXPECT_EQ(result, std::vector<NodePtr>{g->pages[0]});
    EXPECT_EQ(titles(g->pages[0]), (QStringList{"C", "G2"}));
}

TEST(Grouping, PageTargetsNeedRoomForEveryMovedItem) {
    // 5 by 7 gives 35 places a page, two more than the 33 items put there.
    GridSize size(5, 7);
    RootPtr root = rootWithPages(2);
    std::vector<ItemPtr> many;
    for (int i = 0; i < 33; ++i) {
        many.push_back(app(QString("T%1").arg(i)));
    }
    auto own = fill(root->pages[0], many);
    auto other = fill(root->pages[1], {app("A"), app("B"), app("C")});

    // 33 + 3 = 36 is over 35, so none of the three moves, although two would fit.
    auto refused = MosaroModel::reparentItems({other[0]->id, other[1]->id, other[2]->id}, root->pages[0], 0);
    EXPECT_EQ(refused, std::vector<NodePtr>(3));
    // The same sum holds for items already on the page: their own places are not deducted, so this
    // is refused too.
    refused = MosaroModel::reparentItems({own[0]->id, own[1]->id, own[2]->id}, root->pages[0], 0);
    EXPECT_EQ(refused, std::vector<NodePtr>(3));
    EXPECT_EQ(root->pages[0]->items.size(), 33u);

    // 33 + 2 = 35 fills the page exactly, which is allowed.
    auto moved = MosaroModel::reparentItems({other[0]->id, other[1]->id}, root->pages[0], 0);
    EXPECT_EQ(moved, (std::vector<NodePtr>{root->pages[0], root->pages[0]}));
    EXPECT_EQ(root->pages[0]->items.size(), 35u);
    EXPECT_EQ(titles(root->pages[1]), QStringList{"C"});
}

TEST(Grouping, MovesWithinAPageInsertAtAdvancingPositions) {
    RootPtr root = rootWithPages(1);
    auto items = fill(root->pages[0], {app("A"), app("B"), app("C"), app("D"), app("E")});
    // A leaves and goes in at 3 of what remains, giving B C D A E; B then goes in at 4, giving C D
    // A E B.
    auto result = MosaroModel::reparentItems({items[0]->id, 9999, items[1]->id}, root->pages[0], 3);
    // The null for the unknown id comes first although that id was second, so results cannot be
    // matched to ids by position.
    EXPECT_EQ(result, (std::vector<NodePtr>{nullptr, root->pages[0], root->pages[0]}));
    EXPECT_EQ(titles(root->pages[0]), (QStringList{"C", "D", "A", "E", "B"}));
    EXPECT_NE(root->pages[0]->items[2]->id, items[0]->id); // fresh ids
}

TEST(Grouping, MovingIntoAGroupUsesItsPagesAndAddsOneWhenFull) {
    GridSize size(1, 2);
    RootPtr root = rootWithPages(2);
    auto g = std::static_pointer_cast<LaunchpadGroup>(root->pages[0]->insertItem(*group("G")));
    fill(g->addPage(), {app("In1"), app("In2")});
    auto other = fill(root->pages[1], {app("A"), app("B")});
    auto result = MosaroModel::reparentItems({other[0]->id, other[1]->id}, g, 0);
    // Both entries are null although the items did move, onto a page added because In1 and In2
    // fill the two places of the first.
    EXPECT_EQ(result, std::vector<NodePtr>(2));
    ASSERT_EQ(g->pages.size(), 2u);
    EXPECT_EQ(titles(g->pages[1]), (QStringList{"A", "B"}));
    EXPECT_TRUE(root->pages[1]->items.empty());
}

TEST(Grouping, CreateEmptyGroupPlacesTheGroupItselfAndFillsIt) {
    RootPtr root = rootWithPages(2);
    auto items = fill(root->pages[0], {app("A"), app("B"), app("C")});
    auto d = fill(root->pages[1], {app("D")})[0];
    // B only marks the place: the group goes in right after it, while C and D move inside.
    GroupPtr g = MosaroModel::createEmptyGroup(root->pages[0], items[1], {items[2], d});
    EXPECT_EQ(titles(root->pages[0]), (QStringList{"A", "B", localized("new_group")}));
    EXPECT_EQ(root->pages[0]->items[2], g); // not a copy
    EXPECT_EQ(titles(g->pages[0]), (QStringList{"C", "D"}));
    EXPECT_TRUE(root->pages[1]->items.empty());

    // Without an item to follow, the group goes to the end of the page.
    GroupPtr atEnd = MosaroModel::createEmptyGroup(root->pages[1], nullptr, {});
    EXPECT_EQ(root->pages[1]->items.back(), atEnd);
}

TEST(Grouping, MakeGroupRefusesWhenTheTargetIsNotOnAPageOrIsDropped) {
    RootPtr root = rootWithPages(1);
    auto items = fill(root->pages[0], {app("A"), app("B")});
    AppPtr loose = app("Loose");
    // A target that is on no page gives the group no place to go.
    EXPECT_FALSE(MosaroModel::makeGroup({items[0]}, loose));
    EXPECT_FALSE(MosaroModel::makeGroup({items[0], items[1]}, items[0]));
    EXPECT_EQ(titles(root->pages[0]), (QStringList{"A", "B"})); // nothing lost
}

TEST(Grouping, MakeGroupKeepsDroppedItemsBeyondOneGroupPage) {
    // Two places a page, while the target and the two dropped items make three, so the group needs
    // a second page.
    GridSize size(1, 2);
    RootPtr root = rootWithPages(2);
    auto target = fill(root->pages[0], {app("T")})[0];
    auto dropped = fill(root->pages[1], {app("A"), app("B")});
    GroupPtr g = MosaroModel::makeGroup(dropped, target);
    ASSERT_TRUE(g);
    QStringList all;
    for (const auto& a : MosaroModel::collectApps(g)) {
        all << a->title;
    }
    EXPECT_EQ(all, (QStringList{"T", "A", "B"}));
}

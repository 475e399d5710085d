// Drops on a grid page: validation with its marks and room rule, the
// decision of every kind of drop, and running the decisions on a live state.

#include "views/grid/DropPlanner.h"
#include "model/LaunchpadDB.h"
#include "support/GridStateFixture.h"

#include <gtest/gtest.h>

using namespace mosaro;
using namespace mosaro::test;

namespace {

using Op = DropOperation;
using Kind = DropPlan::Kind;

// Root page 0: A B C D G1[X,Y,W]; root page 1: E F G2[Z].
class DropDecisions : public ::testing::Test {
protected:
    // Puts a grid size in force for the test. The 35 places are far more than the tree needs, so
    // room plays no part unless a test sets a smaller size.
    GridSize size{5, 7};
    // Brackets list what a group holds. The cases below count on these positions: A is 0, G1 is 4,
    // and page 0 has the gaps 0 to 5.
    RootPtr root = tree({{"A", "B", "C", "D", "G1[X,Y,W]"}, {"E", "F", "G2[Z]"}});
    PagePtr page0 = root->pages[0];
    PagePtr page1 = root->pages[1];
    // Relies on G1 being the fifth item and a group, as the static cast checks nothing. It has to
    // stay below root and page0, since members are initialised in the order of their declaration.
    PagePtr groupPage = std::static_pointer_cast<LaunchpadGroup>(page0->items[4])->pages[0];

    qint64 id(const QString& title) const { return GridStateTest::find(root, title)->id; }
    ItemPtr node(const QString& title) const { return GridStateTest::find(root, title); }

    DropPlanner onPage(const PagePtr& page) const { return DropPlanner(page, page->items, root); }

    // Without an index the text is the bare id. With one, the index is written as given and not
    // looked up, which lets a case claim a wrong source position, such as 3 for B, which stands at
    // 1.
    QString one(const QString& title, std::optional<qint64> index, const PagePtr& from) const {
        if (!index) {
            return QString::number(id(title));
        }
        return DragDataWriter::singlePayload({id(title), *index, from->id});
    }
    QString many(const std::vector<std::pair<QString, qint64>>& entries, const PagePtr& from) const {
        std::vector<DragData> items;
        for (const auto& [title, index] : entries) {
            items.push_back({id(title), index, from->id});
        }
        return DragDataWriter::multiPayload(items);
    }
};

// Which members count depends on kind. A refusal is compared by its reason, the others by target
// index and view changes, and by ids or positions where the kind has them.
struct Expected {
    Kind kind;
    QString reason = {};
    QList<qint64> ids = {};
    QString target = {}; // an item title, or "page"
    qsizetype index = -1;
    QList<qint64> positions = {};
    // The place the view gives up when a single item of this page goes into another one.
    std::optional<qsizetype> viewRemoval = std::nullopt;
    std::optional<std::pair<qsizetype, qsizetype>> viewMove = std::nullopt;
};

} // namespace

TEST_F(DropDecisions, EveryKindOfDropHasOneOutcome) {
    struct Case {
        const char* name;
        PagePtr page;
        QString text;
        qsizetype index;
        Op op;
        Expected expected;
    };
    // A removal is passed just for one item of this page dropped onto another. For items from
    // elsewhere, and for several at once, the plan has to leave it empty.
    const auto reparent = [](QList<qint64> ids, QString target, qsizetype index,
                             std::optional<qsizetype> removal = std::nullopt) {
        return Expected{Kind::reparent, {}, ids, target, index, {}, removal};
    };
    const auto refused = [](QString reason) { return Expected{Kind::refused, reason}; };
    // t is the gap as dropped, counted with the item still in its place; viewTo is where the item
    // stands once it has been taken out. Going forward they differ by one: A from 0 into gap 3
    // ends at 2. Going backward they agree: C from 2 into gap 0 ends at 0.
    const auto reorderOne = [](qsizetype s, qsizetype t, qsizetype viewTo) {
        return Expected{Kind::reorderOne, {}, {}, {}, t, {}, std::nullopt, std::make_pair(s, viewTo)};
    };
    const auto reorderMany = [](QList<qint64> positions, qsizetype t) {
        return Expected{Kind::reorderMany, {}, {}, {}, t, positions};
    };

    // An item dropped onto itself is known by its source index, or by its id when the index is
    // missing or stale, with a different reason for each. Past the end, the page's own items are
    // refused, but an item from another page dropped on index 9 goes to the page with that index
    // kept. Several ids are ordered by source index, so F at 1 and E at 0 give E, F. Ids found on
    // no page are still planned.
    const std::vector<Case> cases = {
        // One item of this page.
        {"onto itself", page0, one("B", 1, page0), 1, Op::on, refused("No grouping same item")},
        {"gap before itself", page0, one("B", 1, page0), 1, Op::before, refused("No grouping same item")},
        {"bare id onto itself", page0, one("B", {}, page0), 1, Op::on, refused("No dragging into oneself")},
        {"stale source index onto itself", page0, one("B", 3, page0), 1, Op::on,
         refused("No dragging into oneself")},
        {"group onto an item", page0, one("G1", 4, page0), 1, Op::on, refused("Disallow group into group")},
        {"onto an item inside a group", groupPage, one("X", 0, groupPage), 1, Op::on,
         refused("No grouping within groups")},
        {"onto an application", page0, one("A", 0, page0), 1, Op::on, reparent({id("A")}, "B", 0, 0)},
        {"onto a group", page0, one("C", 2, page0), 4, Op::on, reparent({id("C")}, "G1", 0, 2)},
        {"onto nothing", page0, one("A", 0, page0), 5, Op::on, refused("Drop target outside the page")},
        {"forward", page0, one("A", 0, page0), 3, Op::before, reorderOne(0, 3, 2)},
        {"gap right after itself", page0, one("A", 0, page0), 1, Op::before, reorderOne(0, 1, 0)},
        {"to the end", page0, one("D", 3, page0), 5, Op::before, reorderOne(3, 5, 4)},
        {"backward", page0, one("C", 2, page0), 0, Op::before, reorderOne(2, 0, 0)},
        {"within a group page", groupPage, one("W", 2, groupPage), 0, Op::before, reorderOne(2, 0, 0)},
        {"beyond the gaps", page0, one("A", 0, page0), 7, Op::before, refused("Invalid reorder from 0 to 7")},
        // One item of another page.
        {"other page onto an application", page0, one("E", 0, page1), 1, Op::on, reparent({id("E")}, "B", 0)},
        {"bare id from elsewhere onto an item", page0, one("E", {}, page1), 1, Op::on,
         reparent({id("E")}, "B", 0)},
        {"other page group onto an item", page0, one("G2", 2, page1), 0, Op::on,
         refused("Disallow group into group")},
        {"other page onto an item inside a group", groupPage, one("E", 0, page1), 0, Op::on,
         refused("No grouping within groups")},
        {"other page into a gap", page0, one("E", 0, page1), 2, Op::before, reparent({id("E")}, "page", 2)},
        {"other page group into a gap", page0, one("G2", 2, page1), 0, Op::before,
         reparent({id("G2")}, "page", 0)},
        {"other page into a gap of a group page", groupPage, one("E", 0, page1), 3, Op::before,
         reparent({id("E")}, "page", 3)},
        {"other page onto past the end", page0, one("E", 0, page1), 9, Op::on,
         reparent({id("E")}, "page", 9)},
        {"other page at a negative index", page0, one("E", 0, page1), -1, Op::before,
         refused("Drop target outside the page")},
        // Several items.
        {"several onto one of them", page0, many({{"A", 0}, {"C", 2}}, page0), 2, Op::on,
         refused("Drop target is one of the dragged items")},
        {"several before one of them", page0, many({{"A", 0}, {"C", 2}}, page0), 0, Op::before,
         refused("Drop target is one of the dragged items")},
        {"several forward", page0, many({{"C", 2}, {"A", 0}}, page0), 4, Op::before, reorderMany({0, 2}, 4)},
        {"several into the gap after the last of them", page0, many({{"A", 0}, {"C", 2}}, page0), 3,
         Op::before, reorderMany({0, 2}, 3)},
        {"several with a group onto an item", page0, many({{"A", 0}, {"G1", 4}}, page0), 1, Op::on,
         refused("Cannot group a group")},
        {"several onto an item", page0, many({{"C", 2}, {"A", 0}}, page0), 1, Op::on,
         reparent({id("A"), id("C")}, "B", 0)},
        {"several onto an item inside a group", groupPage, many({{"X", 0}, {"Y", 1}}, groupPage), 2, Op::on,
         refused("No grouping within groups")},
        {"several from elsewhere into a gap", page0, many({{"F", 1}, {"E", 0}}, page1), 2, Op::before,
         reparent({id("E"), id("F")}, "page", 2)},
        {"several from elsewhere with a group onto an item", page0, many({{"E", 0}, {"G2", 2}}, page1), 1,
         Op::on, refused("Cannot drop group into another group - nested groups not supported")},
        {"several from elsewhere onto an item inside a group", groupPage, many({{"E", 0}, {"F", 1}}, page1),
         0, Op::on, refused("No grouping within groups")},
        {"several from elsewhere onto an item", page0, many({{"F", 1}, {"E", 0}}, page1), 3, Op::on,
         reparent({id("E"), id("F")}, "D", 0)},
        {"mixed: only this page's items count", page0,
         DragDataWriter::multiPayload({{id("E"), 0, page1->id}, {id("C"), 2, page0->id}}), 0, Op::before,
         reorderMany({2}, 0)},
        {"several onto nothing", page0, many({{"A", 0}, {"C", 2}}, page0), 5, Op::on,
         refused("Drop target outside the page")},
        {"ids on no page", page0, DragDataWriter::multiPayload({{998, 0, 77}, {999, 1, 77}}), 1, Op::before,
         reparent({998, 999}, "page", 1)},
        {"unreadable", page0, "hello", 0, Op::before, refused("Unreadable drag data")},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The expectations count on the tree as first built, so planning has to decide without
        // moving anything.
        const DropPlan plan = onPage(c.page).plan(c.text, c.index, c.op);
        // ASSERT ends the test at a wrong kind, because the checks below read members that make
        // sense just for the expected one.
        ASSERT_EQ(plan.kind, c.expected.kind) << plan.reason.toStdString();
        EXPECT_EQ(plan.page, c.page);
        if (c.expected.kind == Kind::refused) {
            EXPECT_EQ(plan.reason, c.expected.reason);
            continue;
        }
        if (c.expected.kind == Kind::reparent) {
            EXPECT_EQ(plan.itemIds, c.expected.ids);
            if (c.expected.target == "page") {
                EXPECT_EQ(plan.targetNode, NodePtr(c.page));
            } else {
                EXPECT_EQ(plan.targetNode, NodePtr(node(c.expected.target)));
            }
        }
        if (c.expected.kind == Kind::reorderMany) {
            EXPECT_EQ(plan.positions, c.expected.positions);
        }
        if (c.expected.kind == Kind::reorderOne) {
            EXPECT_EQ(plan.sourceIndex, c.expected.viewMove->first);
        }
        // Compared for each kind but a refusal, so a view change that does not belong shows up: a
        // plan for several items, for example, must leave both of them empty.
        EXPECT_EQ(plan.targetIndex, c.expected.index);
        EXPECT_EQ(plan.viewRemoval, c.expected.viewRemoval);
        EXPECT_EQ(plan.viewMove, c.expected.viewMove);
    }
}

TEST_F(DropDecisions, AGroupDroppedOntoItsOwnPageIsRefused) {
    // As its bare id (plain text from another program) and as the grid's own payloads.
    const QString payloads[] = {one("G1", std::nullopt, page0), one("G1", 4, page0),
                                many({{"A", 0}, {"G1", 4}}, page0)};
    // G1 placed on the page it contains would make the tree hold itself. That must be refused in
    // either operation, also when G1 is just one of several dragged items.
    for (const QString& text : payloads) {
        for (Op op : {Op::before, Op::on}) {
            SCOPED_TRACE(text.toStdString() + (op == Op::on ? " on" : " before"));
            const DropPlan p = onPage(groupPage).plan(text, 1, op);
            EXPECT_EQ(p.kind, Kind::refused);
        }
    }
    // The tree itself refuses as well, and nothing moves.
    const std::vector<NodePtr> moved = MosaroModel::reparentItems({id("G1")}, groupPage, 0);
    // Null entries, or no entries at all, mean that nothing was moved. The titles below then show
    // that nothing was lost on the way either.
    EXPECT_TRUE(std::all_of(moved.begin(), moved.end(), [](const NodePtr& n) { return !n; }));
    EXPECT_EQ(titles(page0), (QStringList{"A", "B", "C", "D", "G1"}));
    EXPECT_EQ(titles(groupPage), (QStringList{"X", "Y", "W"}));
}

TEST_F(DropDecisions, TheMultiItemParserFailureIsItsOwnRefusal) {
    const DropPlan plan =
        onPage(page0).planMulti(R"({"isMultiDrag":true,"items":[{"id":"x"}]})", 0, Op::before);
    // The text is marked as multi-item but its id is a string, so the payload fails as a whole.
    // The reason differs from "Unreadable drag data", which is for text in neither form.
    EXPECT_EQ(plan.kind, Kind::refused);
    EXPECT_EQ(plan.reason, "Failed to parse multi-drag data");
}

TEST_F(DropDecisions, ValidationMarksTargetsAndKeepsToTheGaps) {
    using H = DropHighlight::Change;
    struct Case {
        const char* name;
        PagePtr page;
        std::optional<QString> text;
        qsizetype index;
        Op op;
        bool accept;
        DropHighlight highlight;
    };
    // Two answers without a mark: clear takes an earlier mark away, unchanged leaves it as it is.
    // The group page cases expect unchanged whether the drop is accepted or not.
    const DropHighlight clear{H::clear, -1, false};
    const DropHighlight unchanged{};
    const auto target = [](qsizetype i) { return DropHighlight{H::mark, i, true}; };
    // i is the item before the gap, one less than the drop index: gap 3 marks item 2, and the last
    // gap, 5, marks item 4. Gap 0 has no item before it, so it is accepted but clears the mark.
    const auto before = [](qsizetype i) { return DropHighlight{H::mark, i, false}; };
    const QString a = one("A", 0, page0);
    // Validation is looser than the plan: a drop onto the dragged item itself, or onto an item of
    // a group page, is accepted here and refused by plan. What it turns down is text without a
    // usable item and an index outside the page.
    const std::vector<Case> cases = {
        {"no text", page0, std::nullopt, 1, Op::on, false, clear},
        {"unreadable text", page0, QString("hello"), 1, Op::on, false, clear},
        {"page reorder string", page0, QString("mosaro-page-reorder:%1").arg(page0->id), 1, Op::before, false,
         clear},
        {"empty selection payload", page0, QString(R"({"isMultiDrag":true,"items":[]})"), 1, Op::before,
         false, clear},
        {"onto another item", page0, a, 1, Op::on, true, target(1)},
        {"onto itself", page0, a, 0, Op::on, true, clear},
        {"first gap", page0, a, 0, Op::before, true, clear},
        {"gap right after itself", page0, a, 1, Op::before, true, clear},
        {"a later gap", page0, a, 3, Op::before, true, before(2)},
        {"the gap after the last item", page0, a, 5, Op::before, true, before(4)},
        {"beyond the gaps", page0, a, 6, Op::before, false, clear},
        {"onto nothing", page0, a, 5, Op::on, false, clear},
        {"negative", page0, a, -1, Op::before, false, clear},
        {"group page: onto an item", groupPage, one("X", 0, groupPage), 1, Op::on, true, unchanged},
        {"group page: last gap", groupPage, one("E", 0, page1), 3, Op::before, true, unchanged},
        {"group page: onto nothing", groupPage, one("X", 0, groupPage), 3, Op::on, false, unchanged},
        {"bare id", page0, QString::number(id("E")), 2, Op::before, true, before(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DropValidation v = onPage(c.page).validate(c.text, c.index, c.op);
        EXPECT_EQ(v.accept, c.accept);
        EXPECT_EQ(v.highlight, c.highlight);
    }
}

TEST_F(DropDecisions, ItemsFromOtherPagesNeedRoomOnARootPage) {
    GridSize size(2, 3); // 6 places; page 0 holds 5 (room for 1), page 1 holds 3
    const QString oneOther = one("E", 0, page1);
    const QString twoOthers = many({{"E", 0}, {"F", 1}}, page1);
    const QString mixed = DragDataWriter::multiPayload({{id("A"), 0, page0->id}, {id("E"), 0, page1->id}});

    EXPECT_TRUE(onPage(page0).validate(oneOther, 2, Op::before).accept);
    // 5 + 2 = 7 is one more than the 6 places, while the single item before it just fitted. A page
    // without room leaves the mark alone, whereas an invalid index on a root page clears it.
    const DropValidation full = onPage(page0).validate(twoOthers, 2, Op::before);
    EXPECT_FALSE(full.accept);
    EXPECT_EQ(full.highlight.change, DropHighlight::Change::unchanged);
    EXPECT_TRUE(onPage(page0).validate(twoOthers, 1, Op::on).accept); // onto an item: no room needed
    EXPECT_TRUE(onPage(page0).validate(mixed, 2, Op::before).accept); // only E comes from elsewhere

    // MAX - 2 items: two from elsewhere fit, three do not.
    GridSize::set(2, 4); // 8 places, page 1 has 3 -> one more to make 6
    page1->insertItem(*app("H"));
    page1->insertItem(*app("I"));
    page1->insertItem(*app("J"));
    ASSERT_EQ(page1->items.size(), 6u);
    const QString two = many({{"A", 0}, {"B", 1}}, page0);
    const QString three = many({{"A", 0}, {"B", 1}, {"C", 2}}, page0);
    // 6 + 2 = 8 fills the page exactly and 6 + 3 = 9 is one too many; index 6 is the gap after the
    // last item. Dropped onto E, the same three are accepted, since they go into a group and take
    // no place on the page.
    EXPECT_TRUE(onPage(page1).validate(two, 6, Op::before).accept);
    EXPECT_FALSE(onPage(page1).validate(three, 6, Op::before).accept);
    EXPECT_TRUE(onPage(page1).validate(three, 0, Op::on).accept);

    // A group page takes anything into its gaps.
    GridSize::set(1, 1);
    // The group page already holds three items where the grid now has one place, so the room rule
    // cannot apply to it.
    EXPECT_TRUE(onPage(groupPage).validate(three, 3, Op::before).accept);
}

// ---------------------------------------------------------------- running drops

namespace {

class DropRuns : public GridStateTest {
protected:
    // open builds on what the base SetUp prepares, so it has to come second.
    void SetUp() override {
        GridStateTest::SetUp();
        open(tree({{"A", "B", "C", "D"}, {"E", "F"}}));
    }
    PagePtr page(int i) const { return root()->pages[std::size_t(i)]; }
    // Built from the live tree at each call, so a plan made after a drop sees the pages as that
    // drop left them.
    DropPlan plan(int pageIndex, const QString& text, qsizetype index, Op op) const {
        return DropPlanner(page(pageIndex), page(pageIndex)->items, root()).plan(text, index, op);
    }
    QString single(const QString& title, qsizetype index, int pageIndex) const {
        return DragDataWriter::singlePayload({id(title), index, page(pageIndex)->id});
    }
    // Saved 10 ms after the drop, not before.
    void expectSaveAfterTenMilliseconds(const QString& before, const QString& after) {
        // 9.9 ms is just short of the delay and 10.1 ms just past it. The first check would fail
        // if the drop saved at once, the second if it saved late or not at all.
        time.advance(0.0099);
        EXPECT_EQ(layout(savedTree()), before);
        time.advance(0.0002);
        EXPECT_EQ(layout(savedTree()), after);
    }
};

} // namespace

TEST_F(DropRuns, AnApplicationDroppedOntoAnotherMakesAGroupAndSaves) {
    state->setSelectedItemIds({id("C")});
    const DropPlan p = plan(0, single("C", 2, 0), 0, Op::on);
    ASSERT_EQ(p.kind, Kind::reparent);
    EXPECT_EQ(p.viewRemoval, 2);
    EXPECT_TRUE(DropPlanner::execute(p, manager.get()));
    // The new group takes the place of A, with the target first and the dropped item after it.
    EXPECT_EQ(layout(root()), "New Group(A C) B D | E F");
    EXPECT_TRUE(events().empty()); // the reparent step sends none
    EXPECT_EQ(postedNames(), QStringList{"DragDropComplete"});
    expectSaveAfterTenMilliseconds("A B C D | E F", "New Group(A C) B D | E F");
    EXPECT_TRUE(state->selectedItemIds().isEmpty());
}

TEST_F(DropRuns, TheGapRightAfterItselfChangesNothingButStillCounts) {
    // B is at 1 and the gap after it is 2, so taken out and put back it stands at 1 again. The
    // plan is still a reorder, not a refusal, and running it sends the event and the notification
    // and saves.
    const DropPlan p = plan(0, single("B", 1, 0), 2, Op::before);
    ASSERT_EQ(p.kind, Kind::reorderOne);
    EXPECT_TRUE(DropPlanner::execute(p, manager.get()));
    EXPECT_EQ(layout(root()), "A B C D | E F");
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events()[0].name, "mosaromac_item_reordered");
    EXPECT_TRUE(events()[0].properties.isEmpty());
    EXPECT_EQ(postedNames(), QStringList{"DragDropComplete"});
    item("D")->title = "D2"; // unsaved until the drop's save
    expectSaveAfterTenMilliseconds("A B C D | E F", "A B C D2 | E F");
}

TEST_F(DropRuns, OneItemMovesForwardWithinItsPage) {
    EXPECT_TRUE(DropPlanner::execute(plan(0, single("A", 0, 0), 3, Op::before), manager.get()));
    expectSaveAfterTenMilliseconds("A B C D | E F", "B C A D | E F");
}

TEST_F(DropRuns, SeveralItemsOfThePageGoThroughTheCommandEntryPoint) {
    const QString text = DragDataWriter::multiPayload({{id("D"), 3, page(0)->id}, {id("A"), 0, page(0)->id}});
    // Gap 2 lies between B and C. The two items go in there by their positions on the page, not in
    // payload order, so A comes before D.
    EXPECT_TRUE(DropPlanner::execute(plan(0, text, 2, Op::before), manager.get()));
    EXPECT_EQ(layout(root()), "B A D C | E F");
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events()[0].properties.value("item_count").toLongLong(), 2);
    expectSaveAfterTenMilliseconds("A B C D | E F", "B A D C | E F");
}

TEST_F(DropRuns, ItemsFromAnotherPageLandInTheGapWithFreshIds) {
    const qint64 oldE = id("E");
    const QString text = DragDataWriter::multiPayload({{id("F"), 1, page(1)->id}, {oldE, 0, page(1)->id}});
    EXPECT_TRUE(DropPlanner::execute(plan(0, text, 1, Op::before), manager.get()));
    // Page 1 is empty but still there: removing it is a later step that needs time to pass.
    EXPECT_EQ(layout(root()), "A E F B C D | ");
    EXPECT_NE(id("E"), oldE);
    time.advance(0.3); // the empty page goes
    EXPECT_EQ(layout(savedTree()), "A E F B C D");
}

TEST_F(DropRuns, IdsOnNoPageMoveNothingYetSaveAndReport) {
    // Neither the ids nor page 77 exist in the tree. The result is true all the same, so true
    // means that the drop was handled, not that an item moved.
    const QString text = DragDataWriter::multiPayload({{998, 0, 77}, {999, 1, 77}});
    EXPECT_TRUE(DropPlanner::execute(plan(0, text, 1, Op::before), manager.get()));
    EXPECT_EQ(layout(root()), "A B C D | E F");
    EXPECT_EQ(postedNames(), QStringList{"DragDropComplete"});
    item("D")->title = "D2"; // unsaved until the drop's save
    expectSaveAfterTenMilliseconds("A B C D | E F", "A B C D2 | E F");
}

TEST_F(DropRuns, WithoutAManagerOnlyTheViewChanges) {
    // The plans aim at real changes, a group and two reorders. As the tree stays untouched, each
    // can be made from the same layout.
    EXPECT_TRUE(DropPlanner::execute(plan(0, single("A", 0, 0), 1, Op::on), nullptr));
    EXPECT_TRUE(DropPlanner::execute(plan(0, single("A", 0, 0), 3, Op::before), nullptr));
    // A manager with no state behind it has to act like no manager: the result is true and nothing
    // is moved or posted.
    ActionManager orphan(nullptr);
    EXPECT_TRUE(DropPlanner::execute(plan(0, single("A", 0, 0), 3, Op::before), &orphan));
    EXPECT_EQ(layout(root()), "A B C D | E F");
    EXPECT_TRUE(posted.empty());
    EXPECT_TRUE(events().empty());
}

TEST_F(DropRuns, APageThatLeftTheGridTakesNothing) {
    // This pointer keeps the page object alive after its removal, so execute has to find out
    // whether the page is still in the tree; that it exists proves nothing.
    const PagePtr second = page(1);
    // Planned while the page is still in the grid, so the plan itself is a valid reparent and it
    // is the run that comes too late.
    const DropPlan p = DropPlanner(second, second->items, root()).plan(single("A", 0, 0), 0, Op::before);
    ASSERT_EQ(p.kind, Kind::reparent);
    root()->removeChild(second); // e.g. removed by a clean-up while the drop was under way
    // False tells the caller that the drop was not taken: A stays on page 0 and no notification
    // goes out.
    EXPECT_FALSE(DropPlanner::execute(p, manager.get()));
    EXPECT_EQ(layout(root()), "A B C D");
    EXPECT_TRUE(posted.empty());
}

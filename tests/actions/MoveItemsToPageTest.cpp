// Moving items to a page: the page turn first, the items a moment later, the
// save after that; invalid pages; and a page that leaves the grid meanwhile.

#include "actions/MoveItemsToPageAction.h"
#include "model/LaunchpadDB.h"
#include "support/GridStateFixture.h"

#include <gtest/gtest.h>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// Moves run as a timed chain that these tests walk through with a hand-driven clock: the page turn
// is posted at 0.3 s, the items move at 1.1 s, the callback reports at 1.4 s and the save follows
// 10 ms later. move starts the chain and notes its start, and at then steps the clock to a time
// counted from that start. Tests change the tree or the open group between stages to see what a
// later stage does with it. Requests with no usable page end inside the call with false.
class MoveItemsToPageTest : public GridStateTest {
public:
    // Empty until the callback runs, which keeps "not finished yet" apart from "finished with
    // false".
    std::optional<bool> result;
    double finishedAt = -1;
    double startedAt = 0;

    // The start is noted before the call because the callback can run inside it, as it does for
    // invalid pages. Titles are resolved now, so the ids are those of the items before the move.
    void move(const QStringList& titles, std::optional<qint64> page, bool newPage = false) {
        startedAt = time.clock().now();
        manager->moveItemsToPage(ids(titles), page, newPage, [this](bool r) {
            result = r;
            finishedAt = time.clock().now();
        });
    }
    // Steps the clock to startedAt + seconds in steps of 0.1 ms, so that work
    // queued on the way starts its own delays about when it would.
    void at(double seconds) {
        const double target = startedAt + seconds;
        // The last step is cut short so the clock does not pass the target, and the 1e-9 margin
        // keeps a rounding remainder from causing further tiny steps. A time already passed does
        // nothing.
        while (time.clock().now() < target - 1e-9) {
            time.advance(std::min(0.0001, target - time.clock().now()));
        }
    }
};

} // namespace

TEST_F(MoveItemsToPageTest, TheGridTurnsFirstTheItemsFollowAndTheSaveComesLast) {
    open(tree({{"A", "B", "C"}, {"D"}}));
    state->setSelectedItemIds(ids({"A", "C"}));
    const qint64 oldA = id("A");
    move({"C", "A"}, 1);
    EXPECT_TRUE(events().empty()); // this command records none

    at(0.299);
    EXPECT_TRUE(posted.empty());
    at(0.3002);
    ASSERT_EQ(postedNames(), QStringList{"NavigateToPage"});
    EXPECT_NEAR(posted[0].at - startedAt, 0.3, 2e-4);
    const QVariantMap object = posted[0].object.toMap();
    EXPECT_EQ(object.value("targetIndex").toLongLong(), 1);
    EXPECT_EQ(object.value("isGroupView").toBool(), false);

    at(1.099);
    EXPECT_EQ(layout(root()), "A B C | D");
    EXPECT_EQ(state->selectedItemIds().size(), 2);
    // The margin grows from 0.2 ms to 0.4 ms because each stage starts its delay only when the
    // stage before it has run, up to a step late.
    at(1.1004);
    // The order comes from the ids given, C then A, not from the selection or the old positions.
    EXPECT_EQ(layout(root()), "B | D C A");
    EXPECT_NE(id("A"), oldA);
    EXPECT_TRUE(state->selectedItemIds().isEmpty());
    // This asks whether the optional is empty, so it means that the callback has not run, not that
    // it reported false.
    EXPECT_FALSE(result);

    at(1.399);
    EXPECT_FALSE(result);
    EXPECT_EQ(layout(savedTree()), "A B C | D");
    at(1.4006);
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result);
    EXPECT_NEAR(finishedAt - startedAt, 1.4, 6e-4);
    // Measured from the actual callback time, since the steps may have made it slightly late. The
    // save is still open 9.9 ms after the callback and done at 10.1 ms.
    time.advance(finishedAt + 0.0099 - time.clock().now());
    EXPECT_EQ(layout(savedTree()), "A B C | D");
    time.advance(0.0002);
    EXPECT_EQ(layout(savedTree()), "B | D C A");
}

TEST_F(MoveItemsToPageTest, APageThatLeavesTheGridDuringThePausesTakesNothing) {
    open(tree({{"A", "B"}, {"C"}}));
    move({"A"}, 1);
    at(0.3002);
    ASSERT_EQ(postedNames(), QStringList{"NavigateToPage"});
    const PagePtr target = root()->pages[1];
    // Index 1 is now past the end. The move has to notice this when its pause is over, and it
    // reports false then, without the further 0.3 s wait of a successful move.
    root()->removeChild(target); // e.g. another command removed it
    ASSERT_EQ(root()->pages.size(), 1u);
    at(1.1004);
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    EXPECT_EQ(layout(root()), "A B");
}

TEST_F(MoveItemsToPageTest, ANewPageCleanedAwayWhileEmptyIsMadeAgain) {
    open(tree({{"A", "B"}, {"C"}}));
    // The page is added within the call, before any delay, as the third page with index 2.
    move({"A"}, std::nullopt, true); // a new, empty page
    ASSERT_EQ(root()->pages.size(), 3u);
    at(0.3002);
    ASSERT_EQ(postedNames(), QStringList{"NavigateToPage"});
    EXPECT_EQ(posted[0].object.toMap().value("targetIndex").toLongLong(), 2);

    MosaroModel::removeEmptyPages(root()); // the clean-up of an earlier edit
    ASSERT_EQ(root()->pages.size(), 2u);
    // The removed page is made again at the end when the items are due, so A is neither lost nor
    // put on page C.
    at(1.1004);
    EXPECT_EQ(layout(root()), "B | C | A");
    // Late enough for both the callback at 1.4 s and the save 10 ms after it.
    at(1.5);
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result);
    EXPECT_EQ(layout(savedTree()), "B | C | A");
}

TEST_F(MoveItemsToPageTest, AGroupClosedBeforeThePageTurnSkipsTheTurnButStillMoves) {
    open(tree({{"A", "G[X,Y]"}}));
    state->setOpenGroup(std::static_pointer_cast<LaunchpadGroup>(item("G")));
    move({"A"}, std::nullopt, true);
    const GroupPtr g = std::static_pointer_cast<LaunchpadGroup>(item("G"));
    // While a group is open, the new page belongs to that group and not to the root.
    ASSERT_EQ(g->pages.size(), 2u);
    state->closeOpenGroup();
    at(1.1004);
    EXPECT_TRUE(posted.empty());
    // The destination was fixed when the move began, so A still goes to the group's second page,
    // shown after the "/", although the group is closed by then.
    EXPECT_EQ(layout(root()), "G(X Y / A)");
    at(1.41);
    EXPECT_EQ(result, true);
}

TEST_F(MoveItemsToPageTest, ANewPageOfTheOpenGroupIsAnnouncedAsAGroupPage) {
    open(tree({{"A", "B", "G[X,Y]"}, {"C"}}));
    state->setOpenGroup(std::static_pointer_cast<LaunchpadGroup>(item("G")));
    move({"X"}, std::nullopt, true);
    at(0.3002);
    ASSERT_EQ(postedNames(), QStringList{"NavigateToPage"});
    // The index counts the group's own pages. The root has a page 1 too, so isGroupView is what
    // tells the two apart.
    EXPECT_EQ(posted[0].object.toMap(), (QVariantMap{{"targetIndex", 1}, {"isGroupView", true}}));
    at(1.41);
    EXPECT_EQ(result, true);
    EXPECT_EQ(layout(root()), "A B G(Y / X) | C");
}

TEST_F(MoveItemsToPageTest, InvalidPagesStopAtOnceAndCreateNothing) {
    open(tree({{"A"}, {"B"}}));
    // With two pages, 2 is just past the end and -1 just before the start. No page at all is
    // invalid as well, because no new page was asked for.
    for (std::optional<qint64> page :
         {std::optional<qint64>(2), std::optional<qint64>(-1), std::optional<qint64>()}) {
        // Without the reset, the false of the round before would satisfy the checks even if the
        // callback did not run.
        result.reset();
        move({"A"}, page);
        ASSERT_TRUE(result);
        EXPECT_FALSE(*result);
    }
    EXPECT_EQ(root()->pages.size(), 2u);
    // Longer than the whole 1.4 s chain, so a stage queued by mistake would have shown itself.
    time.advance(2.0);
    EXPECT_TRUE(posted.empty());
}

TEST_F(MoveItemsToPageTest, AMissingOpenGroupCreatesNoPage) {
    open(tree({{"A", "G[X]"}}));
    auto stray = std::static_pointer_cast<LaunchpadGroup>(group("Stray"));
    stray->id = 4242;
    // The state names this group as open, but it was not put into the tree. The move must find
    // that out before adding a page, and it reports false with the clock standing still.
    state->setOpenGroup(stray);
    move({"A"}, std::nullopt, true);
    EXPECT_EQ(result, false);
    EXPECT_TRUE(stray->pages.empty());
}

TEST_F(MoveItemsToPageTest, RoomAndIdsDecideWhatMoves) {
    struct Case {
        const char* name;
        std::vector<QStringList> pages;
        QStringList moved;
        qint64 page;
        QString after;
    };
    // One row of four gives four places a page. Moving A onto its own full page counts as 4 + 1
    // and is refused, while two items onto a page of two make exactly 4 and fit. Three items onto
    // a page of two would make 5, so none of them moves.
    GridSize::set(1, 4);
    const std::vector<Case> cases = {
        {"onto its own page: appended again in the order given", {{"A", "B"}}, {"B", "A"}, 0, "B A"},
        {"own items still count against the room", {{"A", "B", "C", "D"}}, {"A"}, 0, "A B C D"},
        {"exactly as much room as items", {{"A", "B"}, {"C", "D"}}, {"A", "B"}, 1, "C D A B"},
        {"one place too few: none moves", {{"A", "B", "C"}, {"D", "E"}}, {"A", "B", "C"}, 1, "A B C | D E"},
        {"vanished ids are skipped", {{"A"}, {"B"}}, {"A", "Nope", "A"}, 1, "B A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(tree(c.pages));
        QList<qint64> list;
        for (const QString& t : c.moved) {
            list << (t == "Nope" ? 9999 : id(t));
        }
        result.reset();
        // This call bypasses move, so the start has to be renewed by hand. Otherwise at would
        // count from an earlier round and not advance far enough.
        startedAt = time.clock().now();
        manager->moveItemsToPage(list, c.page, false, [this](bool r) { result = r; });
        at(1.41);
        // True also where the room was too small and nothing moved: the result does not say that
        // items changed place.
        EXPECT_EQ(result, true);
        EXPECT_EQ(layout(root()), c.after);
    }
}

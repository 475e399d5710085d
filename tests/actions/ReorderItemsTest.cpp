// Reordering within a page, one item or several together, and renaming.

#include "actions/ReorderItemsAction.h"
#include "support/GridStateFixture.h"

#include <gtest/gtest.h>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// Reordering changes a page's item list in place and keeps the same node objects, unlike moves
// between pages, which make copies. The tests call the actions directly, put the original list
// back before each case and compare the page text. A counter on objectWillChange shows that a call
// signals once, even when the order stays as it was.
class ReorderItemsTest : public GridStateTest {
public:
    int changes = 0;
    // Call this after open, so that signals from building the tree are not counted.
    void watch() {
        QObject::connect(state.get(), &MosaroState::objectWillChange, [this] { ++changes; });
    }
};

} // namespace

TEST_F(ReorderItemsTest, SeveralItemsMoveTogetherKeepingTheirOrder) {
    struct Case {
        QList<qint64> sources;
        qint64 target;
        QString after;
    };
    // The target is an index into the list before anything is taken out, so each distinct valid
    // source in front of it lowers it by one. For sources 0 and 2 with target 4, B D E remains and
    // A C goes in at 4 - 2 = 2, giving B D A C E. In the clamped case, 9 - 1 = 8 is cut to the 4
    // items left.
    const std::vector<Case> cases = {
        {{0, 2}, 4, "B D A C E"},     {{3, 4}, 1, "A D E B C"}, {{1}, 5, "A C D E B"},
        {{0, 1}, 0, "A B C D E"},     {{4, 0}, 2, "B A E C D"}, // any order in, ascending order out
        {{2, 2, 0}, 5, "B D E A C"},                            // a repeat counts once, also for the target
        {{1, 9, -1}, 0, "B A C D E"},                           // out of range: ignored, also for the target
        {{0, 7}, 9, "B C D E A"},                               // a target past the end clamps
        {{}, 2, "A B C D E"},
    };
    open(tree({{"A", "B", "C", "D", "E"}}));
    watch();
    const PagePtr page = root()->pages[0];
    const std::vector<ItemPtr> objects = page->items;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after.toStdString());
        // Indices in a case refer to A to E, so the result of the case before must be undone.
        page->items = objects;
        const int before = changes;
        reorderItemsToPosition(c.sources, c.target, page, *state);
        EXPECT_EQ(pageText(page), c.after);
        EXPECT_EQ(changes, before + 1);
    }
    // The very same objects, ids kept.
    for (const ItemPtr& item : page->items) {
        EXPECT_NE(std::find(objects.begin(), objects.end(), item), objects.end());
    }
}

TEST_F(ReorderItemsTest, OneItemLandsInFrontOfTheItemAtTheDestination) {
    struct Case {
        qsizetype source;
        qsizetype destination;
        QString after;
    };
    // Moving 0 to 2 puts A in front of C: once A is out, C stands at 1, and A goes in there.
    // Destination 4 is the end of the page, but 5 is refused rather than clamped, unlike the
    // target for several items. Source 0 to destination 1 leaves A where it is.
    const std::vector<Case> cases = {
        {0, 2, "B A C D"}, {3, 0, "D A B C"},  {1, 4, "A C D B"}, {1, 5, "A B C D"},
        {2, 2, "A B C D"}, {-1, 2, "A B C D"}, {4, 0, "A B C D"}, {0, 1, "A B C D"},
    };
    open(tree({{"A", "B", "C", "D"}}));
    watch();
    const PagePtr page = root()->pages[0];
    const std::vector<ItemPtr> objects = page->items;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after.toStdString());
        page->items = objects;
        const int before = changes;
        ReorderItemsAction(c.source, c.destination, page, *state).execute();
        EXPECT_EQ(pageText(page), c.after);
        EXPECT_EQ(changes, before + 1); // also when nothing moved
    }
}

TEST_F(ReorderItemsTest, RenamingMarksAnApplicationsTitleAsTheUsers) {
    open(tree({{"Mail", "G[X]"}}));
    watch();
    // Held by pointer, because a lookup by the old title no longer works after the rename.
    auto mail = std::static_pointer_cast<MosaroAppNode>(item("Mail"));
    mail->isTitleCustom = false;
    const qint64 mailId = mail->id;
    renameNode(*mail, "  Post ", *state);
    // The title is stored as given, with its spaces.
    EXPECT_EQ(mail->title, "  Post ");
    EXPECT_EQ(mail->isTitleCustom, true);
    EXPECT_EQ(mail->id, mailId);
    renameNode(*item("G"), "Tools", *state);
    EXPECT_EQ(item("Tools")->kind(), NodeKind::group);
    EXPECT_EQ(changes, 2);
}

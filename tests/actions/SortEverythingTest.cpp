// Sorting everything: the root and every group by title, packed from their
// first pages.

#include "actions/SortAction.h"
#include "actions/SortEverythingAction.h"
#include "settings/LanguageManager.h"
#include "support/GridStateFixture.h"

#include <gtest/gtest.h>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// Runs manager->sortEverything() on small trees and checks the order, the pages that remain and
// what is reported. The command takes no configuration: it sorts the root and the groups by title
// and packs each from its first page, at the page size GridSize gives. Pages still needed are
// reused with their ids, surplus ones go, and added ones get fresh ids. Its toast is queued, so
// shownToasts() drains the main queue before reading the list.
class SortEverythingTest : public GridStateTest {
public:
    std::vector<Toast> shownToasts() {
        MainQueue::drain();
        MainQueue::drain();
        return toasts->toasts();
    }
};

} // namespace

TEST_F(SortEverythingTest, FortyItemsOnThreePagesEndOnTwo) {
    QStringList all = numbered("T", 40);
    // The expected order uses the comparison of the sort itself, so the test does not depend on
    // how numbers within titles rank.
    std::sort(all.begin(), all.end(),
              [](const QString& a, const QString& b) { return SortAction::compareTitles(a, b) < 0; });
    QStringList shuffled = all;
    std::reverse(shuffled.begin(), shuffled.end());
    // The pages hold 10, 20 and 10 items in reverse order. At 35 to a page, the 40 items end as 35
    // and 5.
    open(tree({shuffled.mid(0, 10), shuffled.mid(10, 20), shuffled.mid(30, 10)}));
    // A title and a category mark the first two pages, to show that they are reused and not built
    // anew.
    root()->pages[0]->title = "Work";
    root()->pages[1]->categoryId = 4;
    const qint64 firstId = root()->pages[0]->id;
    const qint64 secondId = root()->pages[1]->id;

    manager->sortEverything();
    ASSERT_EQ(root()->pages.size(), 2u);
    EXPECT_EQ(pageText(root()->pages[0]), all.mid(0, 35).join(' '));
    EXPECT_EQ(pageText(root()->pages[1]), all.mid(35).join(' '));
    EXPECT_EQ(root()->pages[0]->id, firstId);
    EXPECT_EQ(root()->pages[0]->title, "Work");
    EXPECT_EQ(root()->pages[1]->id, secondId);
    EXPECT_EQ(root()->pages[1]->categoryId, 4);

    const auto shown = shownToasts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message, localized("everything_sorted_successfully"));
    EXPECT_EQ(shown[0].type, ToastType::success);
    time.advance(0.0101);
    EXPECT_EQ(layout(savedTree()), layout(root()));
}

TEST_F(SortEverythingTest, EveryGroupIsSortedTooAndTheOpenOneIsAnnounced) {
    open(tree({{"Mail", "Calendar", "mail", "G[Z,Y]"}, {"H[C,B,A]", "Apple"}}));
    const auto g = std::static_pointer_cast<LaunchpadGroup>(item("G"));
    // X starts on a second page of G and has to move to the first, ahead of Y and Z.
    g->addPage()->insertItem(*app("X"));
    state->setOpenGroup(g);
    manager->sortEverything();
    // Groups among the applications; equal titles keep their order.
    EXPECT_EQ(layout(root()), "Apple Calendar G(X Y Z) H(A B C) Mail mail");
    // The root and both groups are sorted, yet there is one notification, and it names the open
    // group.
    ASSERT_EQ(postedNames(), QStringList{"PagesRemovedAdjustCurrentPage"});
    EXPECT_EQ(posted[0].object.value<void*>(),
              static_cast<void*>(static_cast<MosaroPagesContainer*>(g.get())));
}

TEST_F(SortEverythingTest, EmptyPagesCollapseToTheFirst) {
    open(tree({{"A"}}));
    root()->pages[0]->items.clear();
    root()->addPage();
    root()->addPage();
    // Compared by pointer below, so an equal but new page would not do.
    const PagePtr first = root()->pages[0];
    manager->sortEverything();
    EXPECT_EQ(root()->pages, std::vector<PagePtr>{first});
    EXPECT_EQ(postedNames(), QStringList{"PagesRemovedAdjustCurrentPage"});
    EXPECT_EQ(shownToasts().size(), 1u);

    // A root without pages: nothing to sort, still reported.
    root()->pages.clear();
    // Clears the notification of the first run, which would otherwise be counted again. The toasts
    // are not cleared, hence two at the end.
    posted.clear();
    manager->sortEverything();
    EXPECT_TRUE(root()->pages.empty());
    EXPECT_EQ(postedNames(), QStringList{"PagesRemovedAdjustCurrentPage"});
    EXPECT_EQ(shownToasts().size(), 2u);
}

TEST_F(SortEverythingTest, NewPagesGetIdsAboveEveryIdInTheTree) {
    open(tree({{"C", "B", "A"}}));
    root()->nextId();
    // The explicit id 5000 bypasses the counter started above. A page numbered from that counter
    // could get an id below it.
    root()->pages[0]->insertItem(*app("D"), 5000);
    GridSize::set(1, 2);
    manager->sortEverything();

    EXPECT_EQ(layout(root()), "A B | C D");
    EXPECT_GT(root()->pages[1]->id, 5000);
}

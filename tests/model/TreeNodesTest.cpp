/*
 * Exercises the launchpad tree of root, pages, groups and apps: how ids are handed out, how nodes
 * are stored, moved and removed, and how titles and descriptions are built. The tests build a
 * small tree, change it, then compare order, ids and parent links. An insert leaves the node it is
 * given alone and returns the stored copy, so checks on the tree must use the returned pointer.
 * Grid size, language and page selector style are reached through static calls and shared objects,
 * so a test that depends on one sets it first.
 */
#include "ModelFixtures.h"
#include "platform/Dispatch.h"
#include "settings/LanguageManager.h"

#include <gtest/gtest.h>

using namespace mosaro;
using namespace mosaro::test;

TEST(LaunchpadRoot, HandsOutIdsAboveTheLargestInTheTree) {
    // The root itself counts in the scan: its id is 1, so an empty tree starts at 2.
    RootPtr empty = LaunchpadRoot::create();
    EXPECT_EQ(empty->nextId(), 2);
    EXPECT_EQ(empty->nextId(), 3);

    RootPtr root = LaunchpadRoot::create();
    PagePtr page = root->addPage(10);
    page->insertItem(*app("A"), 57);
    page->insertItem(*app("B"), 12);
    EXPECT_EQ(root->nextId(), 58);
    EXPECT_EQ(root->nextId(), 59);
    // A counter of 0 means "not scanned yet". The largest id stored in the tree is still 57, so
    // the next call yields 58 again; ids that were handed out but never stored are not remembered.
    root->resetIdCounter();
    EXPECT_EQ(root->nextIdCounter(), 0);
    EXPECT_EQ(root->nextId(), 58); // scans again: 59 was never stored
}

TEST(LaunchpadRoot, CreatedWithPagesAdoptsThem) {
    auto p1 = std::make_shared<MosaroPageNode>(5);
    auto p2 = std::make_shared<MosaroPageNode>(6);
    RootPtr root = LaunchpadRoot::create(std::vector<PagePtr>{p1, p2});
    EXPECT_EQ(p1->parentNode(), root);
    EXPECT_EQ(p2->findRoot(), root);
    EXPECT_TRUE(LaunchpadRoot::create()->pages.empty());
}

TEST(LaunchpadRoot, InsertTriesPagesFromTheStartPageAndAddsOneWhenAllAreFull) {
    GridSize size(1, 2); // capacity 2
    struct Case {
        std::optional<qsizetype> start;
        qsizetype expectedPage;
        std::size_t pageCount;
    };
    // Pages 0 and 2 are full and page 1 has one free slot. Starting at 2 never wraps back to page
    // 1, so a fourth page is added. No start behaves like 0 and finds page 1, while 9 lies past
    // the last page and goes straight to a new one.
    const Case cases[] = {{2, 3, 4}, {0, 1, 3}, {std::nullopt, 1, 3}, {9, 3, 4}};
    for (const Case& c : cases) {
        RootPtr root = rootWithPages(3);
        fill(root->pages[0], {app("a"), app("b")});
        fill(root->pages[1], {app("c")});
        fill(root->pages[2], {app("d"), app("e")});
        AppPtr given = app("New");
        ItemPtr stored = root->insertItemCopy(*given, c.start);
        ASSERT_TRUE(stored);
        EXPECT_EQ(root->pages.size(), c.pageCount);
        EXPECT_EQ(stored->parentNode(), root->pages[c.expectedPage]);
        EXPECT_NE(stored.get(), given.get()); // a copy
        EXPECT_EQ(given->id, 0);              // the given node is unchanged
        EXPECT_FALSE(given->parentNode());
        EXPECT_GT(stored->id, 0);
    }
}

TEST(LaunchpadRoot, MovePageUsesTheFinalIndexClampedIntoRange) {
    struct Case {
        qsizetype from;
        qsizetype to;
        QList<qint64> expected;
    };
    // The target is the index the page has afterwards, counted once it has been taken out: for
    // 0->2, removing 10 leaves 11, 12, 13, 14, and inserting at 2 puts it after 12. Targets 99 and
    // -5 clamp to the last and first place, but a source out of range changes nothing.
    const Case cases[] = {
        {0, 2, {11, 12, 10, 13, 14}},  {3, 99, {10, 11, 12, 14, 13}}, {7, 0, {10, 11, 12, 13, 14}},
        {2, -5, {12, 10, 11, 13, 14}}, {4, 4, {10, 11, 12, 13, 14}},  {-1, 2, {10, 11, 12, 13, 14}},
    };
    for (const Case& c : cases) {
        RootPtr root = LaunchpadRoot::create();
        for (qint64 id = 10; id < 15; ++id) {
            root->addPage(id);
        }
        root->movePage(c.from, c.to);
        QList<qint64> ids;
        for (const auto& p : root->pages) {
            ids << p->id;
        }
        EXPECT_EQ(ids, c.expected) << c.from << "->" << c.to;
    }
}

TEST(LaunchpadRoot, RemoveChildTakesPagesByIdentityOnly) {
    RootPtr root = rootWithPages(2);
    auto stranger = std::make_shared<MosaroPageNode>(root->pages[0]->id); // same id, other object
    // True here says only that the argument was a page, not that anything was removed; the page
    // count shows that nothing was.
    EXPECT_TRUE(root->removeChild(stranger));
    EXPECT_EQ(root->pages.size(), 2u);
    EXPECT_TRUE(root->removeChild(root->pages[1]));
    EXPECT_EQ(root->pages.size(), 1u);
    ItemPtr item = root->pages[0]->insertItem(*app("A"));
    EXPECT_FALSE(root->removeChild(item));
}

TEST(LaunchpadGroup, CopiesOwnTheirPagesSoTheRootIsFoundThroughThem) {
    RootPtr root = rootWithPages(1);
    GroupPtr g = std::static_pointer_cast<LaunchpadGroup>(root->pages[0]->insertItem(*group("G")));
    PagePtr inner = g->addPage();
    inner->insertItem(*app("A"));
    // Storing the group elsewhere stores a copy; the pages come along.
    root->pages[0]->removeChild(*g);
    // The copy shares the page objects instead of cloning them, so each page's parent link has to
    // be turned to the copy. Otherwise the walk from an app up to the root would end at the
    // detached g.
    ItemPtr moved = root->pages[0]->insertItem(*g);
    auto copy = std::static_pointer_cast<LaunchpadGroup>(moved);
    ASSERT_EQ(copy->pages.size(), 1u);
    EXPECT_EQ(copy->pages[0], inner); // same page object
    EXPECT_EQ(inner->parentNode(), copy);
    EXPECT_EQ(inner->items[0]->findRoot(), root);
    EXPECT_NE(copy->id, g->id);
    EXPECT_TRUE(copy->addPage()); // finds its root for the new id
}

TEST(LaunchpadGroup, RemoveItemSearchesPagesAndReleasesARemovedGroup) {
    RootPtr root = rootWithPages(1);
    auto g = std::static_pointer_cast<LaunchpadGroup>(root->pages[0]->insertItem(*group("G")));
    PagePtr first = g->addPage();
    PagePtr second = g->addPage();
    fill(first, {app("A")});
    ItemPtr b = fill(second, {app("B")})[0];
    auto inner = std::static_pointer_cast<LaunchpadGroup>(second->insertItem(*group("Inner")));
    PagePtr innerPage = inner->addPage();
    fill(innerPage, {app("C")});

    EXPECT_TRUE(g->removeItem(*b));
    EXPECT_EQ(titles(second), QStringList{"Inner"});
    EXPECT_FALSE(g->removeItem(*app("Nowhere")));

    // Removing a nested group also takes it apart: its page list and the items on its pages are
    // emptied and the parent links dropped, even though the test still holds pointers to both.
    EXPECT_TRUE(g->removeItem(*inner));
    EXPECT_TRUE(inner->pages.empty());
    EXPECT_TRUE(innerPage->items.empty());
    EXPECT_FALSE(innerPage->parentNode());
}

TEST(MosaroPageNode, CapacityIsRowsTimesColumnsWithEqualityAsFull) {
    GridSize size(5, 7);
    RootPtr root = rootWithPages(1);
    PagePtr page = root->pages[0];
    // 5 x 7 gives 35 places; 34 are filled here so that the next insert takes the last one.
    for (int i = 0; i < 34; ++i) {
        page->insertItem(*app(QString::number(i)));
    }
    EXPECT_TRUE(page->insertItem(*app("35th")));
    EXPECT_FALSE(page->insertItem(*app("36th")));
    EXPECT_FALSE(page->insertItemAt(*app("36th"), 0));

    // Full means the count equals the capacity exactly. With 35 items against 30 the insert still
    // succeeds, and only after cutting the page back to 30 is it refused.
    GridSize::set(5, 6); // capacity 30, the page holds 35
    EXPECT_TRUE(page->insertItem(*app("over")));
    page->items.resize(30);
    EXPECT_FALSE(page->insertItem(*app("full")));

    GridSize::set(0, 7); // never read as a capacity of 0 by a load
    EXPECT_EQ(MosaroPageNode::capacity(), 0);
}

TEST(MosaroPageNode, InsertsStoreCopiesWithTheGivenOrAFreshId) {
    RootPtr root = rootWithPages(1);
    PagePtr page = root->pages[0];
    // This call also makes the root do its scan before 500 is stored. A first scan afterwards
    // would find 500 and continue from 501.
    const qint64 counterBefore = root->nextId();
    ItemPtr fixed = page->insertItem(*app("A"), 500);
    EXPECT_EQ(fixed->id, 500);
    EXPECT_EQ(root->nextId(), counterBefore + 1); // not advanced by the given id

    fill(page, {app("B"), app("C")});
    // Positions out of range are clamped, so -3 means the front and 99 the end.
    EXPECT_TRUE(page->insertItemAt(*app("Front"), -3));
    EXPECT_TRUE(page->insertItemAt(*app("Back"), 99));
    EXPECT_EQ(titles(page), (QStringList{"Front", "A", "B", "C", "Back"}));
    EXPECT_EQ(page->items.front()->parentNode(), page);
}

TEST(MosaroPageNode, RemoveChildTakesEveryItemWithThatId) {
    RootPtr root = rootWithPages(1);
    PagePtr page = root->pages[0];
    ItemPtr a = page->insertItem(*app("A"), 40);
    page->insertItem(*app("A2"), 40);
    page->insertItem(*app("B"), 41);
    // Matching is by id, so both items with id 40 go, and a second call finds none and returns
    // false.
    EXPECT_TRUE(page->removeChild(*a));
    EXPECT_EQ(titles(page), QStringList{"B"});
    EXPECT_EQ(a->parentNode(), page); // left as it was
    EXPECT_FALSE(page->removeChild(*a));
    EXPECT_FALSE(page->removeChildWitness(root)); // not an item
}

TEST(MosaroPageNode, MoveItemTable) {
    struct Case {
        qsizetype from;
        qsizetype to;
        QStringList expected;
    };
    // Unlike movePage, the target is a gap counted before the item is taken out: 0->2 puts A in
    // front of C, which leaves it at index 1, and 0->4 is the end of four items. Targets outside 0
    // to 4 are ignored, not clamped, as are invalid sources.
    const Case cases[] = {
        {0, 2, {"B", "A", "C", "D"}},  {0, 4, {"B", "C", "D", "A"}}, {3, 0, {"D", "A", "B", "C"}},
        {1, 1, {"A", "B", "C", "D"}},  {0, 5, {"A", "B", "C", "D"}}, {-1, 2, {"A", "B", "C", "D"}},
        {2, -1, {"A", "B", "C", "D"}}, {4, 0, {"A", "B", "C", "D"}},
    };
    for (const Case& c : cases) {
        RootPtr root = rootWithPages(1);
        fill(root->pages[0], {app("A"), app("B"), app("C"), app("D")});
        // Comparing the id as well as the title shows that a move keeps the item's identity
        // instead of storing it under a fresh id.
        const qint64 idOfA = root->pages[0]->items[0]->id;
        root->pages[0]->moveItem(c.from, c.to);
        EXPECT_EQ(titles(root->pages[0]), c.expected) << c.from << "->" << c.to;
        bool keptId = false;
        for (const auto& i : root->pages[0]->items) {
            keptId |= i->title == "A" && i->id == idOfA;
        }
        EXPECT_TRUE(keptId);
    }
}

TEST(MosaroPageNode, TitlesUseTheStoredTitleThenTheCategoryThenThePageNumber) {
    LanguageManager::shared().setCurrentLanguage("en");
    auto page = std::make_shared<MosaroPageNode>(3);
    // Expected texts go through the same localization as the code under test, so the language must
    // be set before this. Page indexes start at 0 and the shown numbers at 1.
    const QString page1 = localizedFormat("page_number", qint64(1));
    EXPECT_EQ(page->displayTitle(0), page1);
    EXPECT_EQ(page->shortTitle(0), page1);

    page->title = "  Work\t";
    EXPECT_EQ(page->displayTitle(0), page1 + " (  Work\t)");
    EXPECT_EQ(page->shortTitle(0), "  Work\t");
    // Spaces and tabs alone count as no title, but a newline counts as one. The trimming serves
    // only this check; a title that passes is shown untrimmed.
    page->title = " \t ";
    EXPECT_EQ(page->displayTitle(0), page1);
    page->title = "\n";
    EXPECT_EQ(page->displayTitle(0), page1 + " (\n)");

    page->title.clear();
    // The short title uses the category under the circle style too, whereas the display title adds
    // it only under the category style.
    page->categoryId = 3;
    Configuration::shared().setPageSelectorStyle(PageSelectorStyle::circle);
    EXPECT_EQ(page->displayTitle(1), localizedFormat("page_number", qint64(2)));
    EXPECT_EQ(page->shortTitle(1), localized("category_development"));
    Configuration::shared().setPageSelectorStyle(PageSelectorStyle::category);
    EXPECT_EQ(page->displayTitle(1),
              localizedFormat("page_number", qint64(2)) + " (" + localized("category_development") + ")");
    // The configuration object is shared, so the style is put back for whatever runs next.
    Configuration::shared().setPageSelectorStyle(PageSelectorStyle::circle);
    MainQueue::drain();
}

TEST(Descriptions, NameTheParentOrMinusOne) {
    RootPtr root = rootWithPages(1);
    AppPtr loose = app("Loose");
    loose->id = 9;
    // The whole string is compared, so the missing comma before "title" is part of the expected
    // format.
    EXPECT_EQ(loose->description(), "LaunchpadApp(id: 9, type: 4, parentId: -1 title: Loose) icon: false");
    ItemPtr stored = root->pages[0]->insertItem(*group("G"), 20);
    EXPECT_EQ(stored->description(),
              QString("LaunchpadGroup(id: 20, type: 2, parentId: %1 title: G)").arg(root->pages[0]->id));
    EXPECT_EQ(root->pages[0]->description(),
              QString("LaunchpadPage(id: %1, parent: 1)").arg(root->pages[0]->id));
}

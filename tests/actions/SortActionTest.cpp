// Sorting chosen pages: scopes, keeping items on their pages or dealing
// them again, the three keys with their tie-break, group placement, sorting
// inside groups, and the metadata lookup.

#include "actions/SortAction.h"
#include "platform/SpotlightMetadata.h"
#include "settings/LanguageManager.h"
#include "support/GridStateFixture.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// Checks sorting at two levels: plain tests call static functions of SortAction on hand-built
// items and pages, while tests on this fixture run manager->sortGrid() and compare the text that
// layout() gives for the tree. Besides its configuration, the command depends on shared state: the
// page size in GridSize, the current page and open group in state, and the shared metadata index.
// Some tests shrink GridSize after open(), so that a page holds more items than now fit. Ids are
// compared across a sort, because a kept page must keep its own and an added page needs a fresh
// one.
class SortActionTest : public GridStateTest {
public:
    void TearDown() override {
        // The index is shared by the whole process, so one installed by a test would otherwise
        // feed its counts to the tests that follow.
        SpotlightMetadata::setShared(nullptr);
        GridStateTest::TearDown();
    }
    // Group placement and sorting inside groups stay at their defaults; a test that needs them
    // sets them on the returned value.
    static SortConfiguration config(PageScope scope, bool keepOnPages,
                                    SortCriteria criteria = SortCriteria::alphabetical,
                                    SortDirection direction = SortDirection::ascending) {
        SortConfiguration c;
        c.pageScope = std::move(scope);
        c.keepOnPages = keepOnPages;
        c.criteria = criteria;
        c.direction = direction;
        return c;
    }
    // Walks the whole tree, groups included as far as allNodes() lists them, and gives 0 when
    // there is no node. Read it before a sort, or the ids of added pages are counted too.
    qint64 largestId() const {
        qint64 largest = 0;
        for (const NodePtr& n : MosaroModel::allNodes(root())) {
            largest = std::max(largest, n->nodeId());
        }
        return largest;
    }
};

// Leaving out lastOpened makes an item that was never opened. The usage maps below find such an
// item by its uuid, which is "uuid-" followed by the title.
ItemPtr counted(const QString& title, qint64 openCount, std::optional<double> lastOpened = std::nullopt) {
    auto node = app(title);
    node->openCount = openCount;
    node->lastOpenedAt = lastOpened;
    return node;
}

QString titlesOf(const std::vector<ItemPtr>& items) {
    return titles(items).join(' ');
}

} // namespace

TEST(SortScope, PagesInScopeComeInIndexOrder) {
    RootPtr root = rootWithPages(5);
    const auto& p = root->pages;
    struct Case {
        const char* name;
        PageScope scope;
        qint64 current;
        std::vector<PagePtr> expected;
    };
    // Indexes outside the five pages are dropped without an error, and the order of the request
    // does not matter: {4, 1, 9} gives pages 1 and 4. The current index counts for currentPageOnly
    // alone, which is why "all" can pass 7.
    const std::vector<Case> cases = {
        {"all", PageScope::allPages(), 7, p},
        {"current", PageScope::currentPageOnly(), 2, {p[2]}},
        {"current beyond", PageScope::currentPageOnly(), 5, {}},
        {"current negative", PageScope::currentPageOnly(), -1, {}},
        {"specific", PageScope::specificPages({4, 1, 9}), 0, {p[1], p[4]}},
        {"specific none valid", PageScope::specificPages({-1, 5}), 0, {}},
        {"specific empty", PageScope::specificPages({}), 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SortAction::pagesInScope(p, c.scope, c.current), c.expected);
    }
    // Two specific scopes are equal when they name the same indexes, in whatever order they were
    // given.
    EXPECT_EQ(PageScope::specificPages({1, 4}), PageScope::specificPages({4, 1}));
    EXPECT_NE(PageScope::specificPages({1}), PageScope::specificPages({4}));
    EXPECT_EQ(PageScope::allPages(), PageScope::allPages());
    EXPECT_NE(PageScope::allPages(), PageScope::currentPageOnly());
}

TEST(SortScope, RawValuesRoundTrip) {
    for (SortCriteria c : allSortCriteria) {
        EXPECT_EQ(sortCriteriaFromRaw(rawValue(c)), c);
    }
    for (SortDirection d : allSortDirections) {
        EXPECT_EQ(sortDirectionFromRaw(rawValue(d)), d);
    }
    EXPECT_EQ(rawValue(SortCriteria::mostOpened), "mostOpened");
    EXPECT_EQ(rawValue(SortCriteria::recentlyOpened), "recentlyOpened");
    // Text that is no raw value gives nothing, instead of falling back to a default.
    EXPECT_FALSE(sortCriteriaFromRaw("Alphabetical"));
    EXPECT_FALSE(sortDirectionFromRaw("up"));
}

TEST(SortKeys, OpeningCountsAndDatesWithTheTitleTieBreak) {
    // A and C share the count 3 to bring out the tie-break. D has a negative count, which must
    // rank as 0: ascending by count, B (0) comes before D (-2) by title, where a plain comparison
    // would put D first.
    const std::vector<ItemPtr> items{counted("A", 3, 100), counted("B", 0), counted("C", 3, 300),
                                     counted("D", -2), counted("E", 7, 50)};
    const UsageMap none;
    struct Case {
        const char* name;
        SortCriteria criteria;
        SortDirection direction;
        UsageMap usage;
        QString expected;
    };
    // Each key takes the larger of the item's own value and the one in the map. B rises from 0 to
    // 10 openings, past E with 7, and its date becomes 200, between A (100) and C (300).
    UsageMap boosted;
    boosted.insert("uuid-B", AppUsageInfo{10, 200.0});
    boosted.insert("uuid-C", AppUsageInfo{1, 50.0}); // lower than its own: its own wins
    // The direction turns the key around but not the tie-break: A stays before C, and B before D,
    // whether counts rise or fall.
    const std::vector<Case> cases = {
        {"least opened first, ties by title", SortCriteria::mostOpened, SortDirection::ascending, none,
         "B D A C E"},
        {"most opened first, ties still A to Z", SortCriteria::mostOpened, SortDirection::descending, none,
         "E A C B D"},
        {"the larger of both counts", SortCriteria::mostOpened, SortDirection::descending, boosted,
         "B E A C D"},
        {"oldest first, never opened counts as 0", SortCriteria::recentlyOpened, SortDirection::ascending,
         none, "B D E A C"},
        {"the later of both dates", SortCriteria::recentlyOpened, SortDirection::descending, boosted,
         "C B A E D"},
        {"titles Z to A", SortCriteria::alphabetical, SortDirection::descending, none, "E D C B A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(titlesOf(SortAction::sortItems(items, c.criteria, c.direction, GroupPlacementPolicy::mixed,
                                                 c.usage)),
                  c.expected);
    }
}

// "Mail" and "mail" tie on each key, so the sort has to be stable. Getting the descending order by
// reversing an ascending result would swap them and fail here.
TEST(SortKeys, EqualItemsKeepTheirOrderInBothDirections) {
    auto first = app("Mail");
    auto second = app("mail");
    auto calendar = app("Calendar");
    const std::vector<ItemPtr> items{first, second, calendar};
    for (SortCriteria criteria : allSortCriteria) {
        for (SortDirection direction : allSortDirections) {
            const auto sorted =
                SortAction::sortItems(items, criteria, direction, GroupPlacementPolicy::mixed, UsageMap());
            // The search goes by pointer, because the titles cannot tell the two items apart for
            // the sort. Both iterators point into the same vector, so comparing them compares
            // positions.
            const auto a = std::find(sorted.begin(), sorted.end(), first);
            const auto b = std::find(sorted.begin(), sorted.end(), second);
            EXPECT_LT(a, b) << rawValue(criteria).toStdString() << " " << rawValue(direction).toStdString();
        }
    }
    EXPECT_EQ(titlesOf(SortAction::sortItems(items, SortCriteria::alphabetical, SortDirection::ascending,
                                             GroupPlacementPolicy::mixed, UsageMap())),
              "Calendar Mail mail");
}

TEST(SortKeys, GroupsGoBeforeAfterOrAmongTheApplications) {
    auto alpha = group("Alpha");
    auto beta = group("Beta");
    const std::vector<ItemPtr> items{app("Zed"), beta, app("Apple"), alpha};
    struct Case {
        GroupPlacementPolicy placement;
        QString expected;
    };
    // Placement is decided before the title: with beginning, Beta precedes Apple although A sorts
    // before B. With mixed, groups and applications form one list by title.
    for (const Case& c : std::vector<Case>{{GroupPlacementPolicy::beginning, "Alpha Beta Apple Zed"},
                                           {GroupPlacementPolicy::end, "Apple Zed Alpha Beta"},
                                           {GroupPlacementPolicy::mixed, "Alpha Apple Beta Zed"}}) {
        EXPECT_EQ(titlesOf(SortAction::sortItems(items, SortCriteria::alphabetical, SortDirection::ascending,
                                                 c.placement, UsageMap())),
                  c.expected);
    }
}

TEST(SortDealing, TheFirstPageInScopeStaysEvenWhenNothingIsDealt) {
    RootPtr root = rootWithPages(3);
    // A copy of the page list, since redistribute() changes root->pages and the expectation needs
    // the pages as they were.
    const auto pages = root->pages;
    // With no items to deal, page 2 goes but page 1 stays, as the first in scope. Page 0 is
    // outside the scope and is left alone.
    SortAction::redistribute({}, {pages[1], pages[2]}, *root);
    EXPECT_EQ(root->pages, (std::vector<PagePtr>{pages[0], pages[1]}));
}

TEST_F(SortActionTest, DealingGathersTheScopeOnItsFirstPages) {
    const QStringList ten{"J", "C", "H", "A", "F", "I", "B", "E", "G", "D"};
    open(tree({{"Z0"}, ten, {"Y"}, {"W"}, {"M", "K", "L"}}));
    const qint64 firstId = root()->pages[1]->id;
    const QString before = layout(root());
    // Pages 1 and 4 hold 10 + 3 = 13 items, which fit on one page. They gather on page 1, the
    // lower index although 4 is named first, and the emptied page 4 is removed. Y and W are not in
    // scope and keep their places.
    manager->sortGrid(config(PageScope::specificPages({4, 1}), false));
    EXPECT_EQ(layout(root()), "Z0 | A B C D E F G H I J K L M | Y | W");
    EXPECT_EQ(root()->pages[1]->id, firstId);
    EXPECT_NE(layout(root()), before);
    // K, L and M came from the other page. A parent left unchanged would still point to the page
    // that was removed.
    for (const ItemPtr& i : root()->pages[1]->items) {
        EXPECT_EQ(i->parentNode(), NodePtr(root()->pages[1]));
    }
}

TEST_F(SortActionTest, OverflowPagesAreAppendedAtTheEndOfTheContainer) {
    open(tree({{"E", "D", "C", "B", "A"}, {"Q"}, {"G", "F"}}));
    // Three items to a page from here on, while the first page already holds five.
    GridSize::set(1, 3);
    const qint64 largest = largestId();
    // Seven items need three pages but the scope has two: A B C go to page 0, D E F to page 2, and
    // G to a new page at the end. Q sits between them untouched.
    manager->sortGrid(config(PageScope::specificPages({0, 2}), false));
    EXPECT_EQ(layout(root()), "A B C | Q | D E F | G");
    EXPECT_GT(root()->pages[3]->id, largest);

    // Kept on their pages, an over-full page stays over-full.
    GridSize::set(5, 7);
    open(tree({{"E", "D", "C", "B", "A"}, {"Q"}}));
    GridSize::set(1, 3);
    manager->sortGrid(config(PageScope::allPages(), true));
    EXPECT_EQ(layout(root()), "A B C D E | Q");
}

TEST_F(SortActionTest, GroupsEndEachPageWhenKeptOnPages) {
    open(tree({{"Zed", "H[X]", "Apple", "G[Y]"}, {"K[Z]", "Bee"}}));
    SortConfiguration c = config(PageScope::allPages(), true);
    c.groupPlacement = GroupPlacementPolicy::end;
    // The placement applies to each page by itself, so G and H end the first page and K the
    // second; no item changes page.
    manager->sortGrid(c);
    EXPECT_EQ(layout(root()), "Apple Zed G(Y) H(X) | Bee K(Z)");
}

TEST_F(SortActionTest, InsideGroupsOnlyWhenAskedAndOnlyOnThePagesInScope) {
    open(tree({{"A", "G[D,C]"}, {"H[F,E]"}}));
    const auto g = std::static_pointer_cast<LaunchpadGroup>(item("G"));
    // G now has three pages: D C, an empty one, and five titles in reverse order.
    g->addPage();
    PagePtr third = g->addPage();
    for (const char* t : {"Z", "Y", "X", "W", "V"}) {
        third->insertItem(*app(t));
    }
    ASSERT_EQ(layout(root()), "A G(D C /  / Z Y X W V) | H(F E)");

    // The page itself is already in order, so an unchanged layout shows that the inside of G was
    // left alone.
    manager->sortGrid(config(PageScope::currentPageOnly(), true));
    EXPECT_EQ(layout(root()), "A G(D C /  / Z Y X W V) | H(F E)");

    SortConfiguration inside = config(PageScope::currentPageOnly(), true);
    inside.sortInsideGroups = true;
    // Inside a group the items are packed from its first page even though keepOnPages is set:
    // seven items on three pages become one page. H is on another page and stays unsorted.
    manager->sortGrid(inside);
    EXPECT_EQ(layout(root()), "A G(C D V W X Y Z) | H(F E)");
}

TEST_F(SortActionTest, WithAGroupOpenOnlyItsPagesAreSortedAndNewIdsAreFresh) {
    open(tree({{"B", "A", "G[Z,Y,X]"}}));
    const auto g = std::static_pointer_cast<LaunchpadGroup>(item("G"));
    state->setOpenGroup(g);
    // A stale counter: an id above it enters the tree without it.
    root()->nextId();
    g->pages[0]->insertItem(*app("Late"), 10000);
    GridSize::set(1, 2);
    // With a group open, allPages means the pages of that group, so B and A on the root stay as
    // they are. Late, X, Y and Z at two to a page need a second page, whose id must lie above the
    // 10000 just inserted.
    manager->sortGrid(config(PageScope::allPages(), false));
    EXPECT_EQ(layout(root()), "B A G(Late X / Y Z)");
    ASSERT_EQ(g->pages.size(), 2u);
    EXPECT_GT(g->pages[1]->id, 10000);
    ASSERT_EQ(postedNames(), QStringList{"PagesRemovedAdjustCurrentPage"});
    // Untyped pointers compare as bare addresses, and the MosaroPagesContainer part of a group
    // need not start where the group does. The cast therefore goes through that base first.
    EXPECT_EQ(posted[0].object.value<void*>(),
              static_cast<void*>(static_cast<MosaroPagesContainer*>(g.get())));
}

TEST_F(SortActionTest, AnEmptyScopeStillReportsAndShowsTheToast) {
    open(tree({{"B", "A"}}));
    // The tree has one page, so index 3 selects nothing.
    state->setCurrentPageIndex(3);
    int changes = 0;
    QObject::connect(state.get(), &MosaroState::objectWillChange, [&] { ++changes; });
    manager->sortGrid(config(PageScope::currentPageOnly(), true));
    EXPECT_EQ(layout(root()), "B A");
    ASSERT_EQ(postedNames(), QStringList{"PagesRemovedAdjustCurrentPage"});
    EXPECT_EQ(posted[0].object.value<void*>(),
              static_cast<void*>(static_cast<MosaroPagesContainer*>(root().get())));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(toasts->toasts().empty()); // queued, shown after the command
    // The second drain runs whatever the tasks of the first one put in the queue.
    MainQueue::drain();
    MainQueue::drain();
    ASSERT_EQ(toasts->toasts().size(), 1u);
    EXPECT_EQ(toasts->toasts()[0].message, localized("sort_completed_successfully"));
    EXPECT_EQ(toasts->toasts()[0].type, ToastType::success);
}

TEST_F(SortActionTest, UsageComesFromTheMetadataIndexWhenItHasAny) {
    // Gives three kinds of answer: an item with values, an item with none, and no item. It matches
    // the end of the path alone, so it would answer for a Used.app in any folder.
    struct Index : SpotlightMetadata {
        std::optional<Item> itemForPath(const QString& path) override {
            if (path.endsWith("Used.app")) {
                return Item{40, 5000.0};
            }
            if (path.endsWith("Empty.app")) {
                return Item{};
            }
            return std::nullopt;
        }
    };
    SpotlightMetadata::setShared(std::make_shared<Index>());
    const QString used = env->home() + "/Apps/Used.app";
    const QString empty = env->home() + "/Apps/Empty.app";
    // The lookup needs a path that exists; the contents of the folder play no part.
    QDir().mkpath(used);
    QDir().mkpath(empty);

    auto usedApp = std::static_pointer_cast<MosaroAppNode>(app("Used"));
    usedApp->customPath = used;
    auto emptyApp = std::static_pointer_cast<MosaroAppNode>(app("Empty"));
    emptyApp->customPath = empty;
    auto missing = std::static_pointer_cast<MosaroAppNode>(app("Missing"));
    // The index would know this path by its ending, so it is the absent file that keeps the entry
    // out.
    missing->customPath = env->home() + "/Apps/Gone/Used.app"; // no such file, unknown identifier
    auto twin = std::static_pointer_cast<MosaroAppNode>(usedApp->copy());
    twin->customPath = empty; // same uuid, later: replaces the entry
    const UsageMap usage = fetchUsageInfo({usedApp, emptyApp, missing, group("G")});
    // Four nodes give two entries: the missing application and the group add none. The size also
    // proves that Empty has an entry, since value() returns a default for an absent key as well.
    EXPECT_EQ(usage.size(), 2);
    EXPECT_EQ(usage.value("uuid-Used").openCount, 40);
    EXPECT_EQ(usage.value("uuid-Used").lastUsedDate, 5000.0);
    EXPECT_EQ(usage.value("uuid-Empty").openCount, 0);
    EXPECT_FALSE(usage.value("uuid-Empty").lastUsedDate);
    EXPECT_FALSE(usage.contains("uuid-Missing"));
    // The later node wins outright and the two are not merged: the count is 0 from the twin, not
    // 40.
    EXPECT_EQ(fetchUsageInfo({usedApp, twin}).value("uuid-Used").openCount, 0);

    // The standard index knows nothing: the items' own counters decide.
    SpotlightMetadata::setShared(nullptr);
    EXPECT_TRUE(fetchUsageInfo({usedApp, emptyApp}).isEmpty());
}

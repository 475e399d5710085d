/*
 * Builds small launcher trees by hand and checks how the model walks, searches, prunes and
 * dismantles them. SampleTree supplies a root with two pages and a two-page group, and keeps
 * handles to the group and its pages, so a test can still look at them after the model has dropped
 * them from the tree. Expected results are mostly lists of titles and page names, which check
 * content and order in one comparison.
 */
#include "ModelFixtures.h"

#include <gtest/gtest.h>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// Root pages P1 = [A, G, E] with group G holding Q1 = [B, C] and Q2 = [D];
// P2 = [F].
struct SampleTree {
    RootPtr root = rootWithPages(2);
    GroupPtr g;
    PagePtr q1;
    PagePtr q2;

    // The order of these calls gives the order on the page: A goes in first, then G, and E last,
    // because fill adds behind what is already there.
    SampleTree() {
        fill(root->pages[0], {app("A")});
        g = std::static_pointer_cast<LaunchpadGroup>(root->pages[0]->insertItem(*group("G")));
        q1 = g->addPage();
        q2 = g->addPage();
        fill(q1, {app("B"), app("C")});
        fill(q2, {app("D")});
        fill(root->pages[0], {app("E")});
        fill(root->pages[1], {app("F")});
    }
    // Searches the tree from the root on each call, so an item that has been removed gives nullptr
    // even while a test still holds it. With equal titles the first in walk order wins.
    ItemPtr item(const QString& title) const {
        for (const auto& node : MosaroModel::allNodes(root)) {
            if (node->isItem() && std::static_pointer_cast<MosaroItemNode>(node)->title == title) {
                return std::static_pointer_cast<MosaroItemNode>(node);
            }
        }
        return nullptr;
    }
};

// A page is named by its id, so one with id 12 reads "page12"; items go by their titles.
QStringList names(const std::vector<NodePtr>& nodes) {
    QStringList out;
    for (const auto& n : nodes) {
        switch (n->kind()) {
        case NodeKind::root:
            out << "root";
            break;
        case NodeKind::page:
            out << QString("page%1").arg(n->nodeId());
            break;
        default:
            out << std::static_pointer_cast<MosaroItemNode>(n)->title;
        }
    }
    return out;
}

} // namespace

TEST(TreeWalks, AllNodesIsADepthFirstPreOrderWalk) {
    SampleTree t;
    const QString p1 = QString("page%1").arg(t.root->pages[0]->id);
    const QString p2 = QString("page%1").arg(t.root->pages[1]->id);
    const QString q1 = QString("page%1").arg(t.q1->id);
    const QString q2 = QString("page%1").arg(t.q2->id);
    EXPECT_EQ(names(MosaroModel::allNodes(t.root)),
              (QStringList{"root", p1, "A", "G", q1, "B", "C", q2, "D", "E", p2, "F"}));
    EXPECT_EQ(names(MosaroModel::appendSubtree(t.root->pages[0])),
              (QStringList{p1, "A", "G", q1, "B", "C", q2, "D", "E"}));
    EXPECT_EQ(titlesOf(MosaroModel::allItems(t.root)), (QStringList{"A", "B", "C", "D", "E", "F"}));
    EXPECT_EQ(titlesOf(MosaroModel::allApps(t.root)), (QStringList{"A", "B", "C", "D", "E", "F"}));
    EXPECT_EQ(titlesOf(MosaroModel::collectApps(t.g)), (QStringList{"B", "C", "D"}));
    EXPECT_EQ(names(MosaroModel::allNodes(LaunchpadRoot::create())), QStringList{"root"});
}

TEST(TreeWalks, FindItemSearchesEveryLevelButNeverReturnsAPage) {
    SampleTree t;
    EXPECT_EQ(MosaroModel::findItemInRoot(t.root, t.item("D")->id), t.item("D"));
    EXPECT_EQ(MosaroModel::findItemInRoot(t.root, t.item("F")->id), t.item("F"));
    // Page ids do exist in the tree, so these two lookups check the kind of node and not just a
    // missing id as 9999 does.
    EXPECT_FALSE(MosaroModel::findItemInRoot(t.root, t.q1->id));
    EXPECT_FALSE(MosaroModel::findItemInRoot(t.root, t.root->pages[1]->id));
    EXPECT_FALSE(MosaroModel::findItemInRoot(t.root, 9999));
}

TEST(TreeWalks, RemoveItemsReportsMissingIdsAndRemovesGroupsLeftEmpty) {
    SampleTree t;
    // One unknown id makes the result false but does not stop the rest: A is gone afterwards.
    EXPECT_FALSE(MosaroModel::removeItems({t.item("A")->id, 999}, t.root));
    EXPECT_FALSE(t.item("A"));
    EXPECT_TRUE(t.item("E"));

    // Emptying Q1 and Q2 leaves G without items, so G goes too although its id was not in the
    // list.
    EXPECT_TRUE(MosaroModel::removeItems({t.item("B")->id, t.item("C")->id, t.item("D")->id}, t.root));
    EXPECT_FALSE(t.item("G"));       // the group became empty and went with them
    EXPECT_TRUE(t.g->pages.empty()); // released
    EXPECT_EQ(titles(t.root->pages[0]), QStringList{"E"});
}

TEST(TreeWalks, EmptyGroupsAreFoundAtAnyDepth) {
    RootPtr root = rootWithPages(1);
    auto outer = std::static_pointer_cast<LaunchpadGroup>(root->pages[0]->insertItem(*group("Outer")));
    PagePtr outerPage = outer->addPage();
    auto inner = std::static_pointer_cast<LaunchpadGroup>(outerPage->insertItem(*group("Inner")));
    // Inner holds just an empty page. Once Inner is gone, Outer's page is empty as well, so both
    // groups count: 2.
    inner->addPage();
    fill(root->pages[0], {app("A")});
    EXPECT_EQ(MosaroModel::removeEmptyGroups(root), 2);
    EXPECT_EQ(titles(root->pages[0]), QStringList{"A"});
    EXPECT_TRUE(outer->pages.empty());
}

TEST(TreeWalks, EmptyPagesGoButEveryContainerKeepsOne) {
    struct Case {
        std::vector<bool> full;
        std::vector<bool> remaining;
        qsizetype removed;
    };
    // With three empty pages one stays and 2 are removed; with one full page among four the 3
    // empty ones go.
    const Case cases[] = {
        {{false, false, false}, {false}, 2},      {{false, true, false}, {true}, 2},
        {{false, true, false, false}, {true}, 3}, {{false}, {false}, 0},
        {{true, true}, {true, true}, 0},
    };
    for (const Case& c : cases) {
        RootPtr root = rootWithPages(int(c.full.size()));
        for (std::size_t i = 0; i < c.full.size(); ++i) {
            if (c.full[i]) {
                fill(root->pages[i], {app("X")});
            }
        }
        EXPECT_EQ(MosaroModel::removeEmptyPages(root), c.removed);
        std::vector<bool> remaining;
        for (const auto& p : root->pages) {
            remaining.push_back(!p->items.empty());
        }
        EXPECT_EQ(remaining, c.remaining);
    }
    // A group with two empty pages keeps the second.
    RootPtr root = rootWithPages(1);
    auto g = std::static_pointer_cast<LaunchpadGroup>(root->pages[0]->insertItem(*group("G")));
    g->addPage();
    PagePtr second = g->addPage();
    EXPECT_EQ(MosaroModel::removeEmptyPages(root), 1);
    ASSERT_EQ(g->pages.size(), 1u);
    EXPECT_EQ(g->pages[0], second);
}

TEST(TreeWalks, ReleasingARootLeavesNoLinksBehind) {
    SampleTree t;
    t.item("B")->title = "B"; // still reachable before the release
    auto b = std::static_pointer_cast<MosaroAppNode>(t.item("B"));
    b->iconCache = QImage(4, 4, QImage::Format_ARGB32);
    // Collected before the release, since a walk afterwards would find no pages. The handles keep
    // the apps alive for the checks below.
    const std::vector<AppPtr> apps = MosaroModel::allApps(t.root);
    MosaroModel::releaseTree(t.root);
    EXPECT_TRUE(t.root->pages.empty());
    EXPECT_TRUE(t.g->pages.empty());
    EXPECT_TRUE(t.q1->items.empty());
    EXPECT_FALSE(t.q1->parentNode());
    for (const AppPtr& a : apps) {
        EXPECT_FALSE(a->parentNode());
        EXPECT_TRUE(a->iconCache.isNull());
    }
}

TEST(TreeWalks, DetachSubtreeKeepsTheItemsOwnParentLinks) {
    RootPtr root = rootWithPages(1);
    auto g = std::static_pointer_cast<LaunchpadGroup>(root->pages[0]->insertItem(*group("G")));
    PagePtr page = g->addPage();
    ItemPtr a = fill(page, {app("A")})[0];
    detachSubtree(g);
    EXPECT_TRUE(g->pages.empty());
    EXPECT_TRUE(page->items.empty());
    EXPECT_FALSE(page->parentNode());
    // The page no longer lists A, yet A still names it as parent; releaseTree in the test above
    // clears that link as well.
    EXPECT_EQ(a->parentNode(), page);
}

TEST(TreeWalks, ItemLocationsCompareAllFields) {
    using L = MosaroModel::ItemLocation;
    EXPECT_EQ((L{2, std::nullopt, std::nullopt}), (L{2, std::nullopt, std::nullopt}));
    // A last field of 0 is not the same as an empty one, which std::optional keeps apart.
    EXPECT_NE((L{0, 7, 0}), (L{0, 7, std::nullopt}));
    EXPECT_NE((L{1, 7, 0}), (L{0, 7, 0}));
}

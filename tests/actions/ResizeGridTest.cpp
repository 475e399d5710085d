// Resizing the grid: settings first, then every page of the root and of
// every group trimmed to the new capacity, the overflow moving on.

#include "model/LaunchpadDB.h"
#include "settings/Configuration.h"
#include "support/GridStateFixture.h"

#include <gtest/gtest.h>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// A resize goes through manager->resizeGrid, which sets the shared configuration, trims each page
// to rows times columns and moves the overflow to pages with room or to new ones. Items that stay
// keep their ids and moved ones become copies. Overflow from a group's page stays in that group.
// The tree is saved and the change announced within the call, while the view refresh comes 0.1 s
// later.
class ResizeGridTest : public GridStateTest {
public:
    QSet<qint64> allIds() const {
        QSet<qint64> out;
        for (const NodePtr& n : MosaroModel::allNodes(root())) {
            out.insert(n->nodeId());
        }
        return out;
    }
    // Takes the tree as an argument so that the saved tree can be compared in the same way as the
    // open one.
    QStringList pageLayouts(const RootPtr& tree) const {
        QStringList out;
        for (const PagePtr& p : tree->pages) {
            out << pageText(p);
        }
        return out;
    }
};

// mid stops at the end of the list, so a count that is too large gives a shorter page text.
QString join(const QStringList& titles, qsizetype from, qsizetype count) {
    return titles.mid(from, count).join(' ');
}

} // namespace

TEST_F(ResizeGridTest, TwoFullPagesOfFiveBySevenBecomeThreeByThree) {
    const QStringList p = numbered("P", 35);
    const QStringList q = numbered("Q", 35);
    open(tree({p, q}));
    const QSet<qint64> before = allIds();
    QMap<QString, qint64> keptIds;
    // The first nine of each page stay, so their ids are noted to show that they were not copied.
    for (const QString& t : p.mid(0, 9) + q.mid(0, 9)) {
        keptIds[t] = id(t);
    }

    ASSERT_TRUE(manager->resizeGrid(3, 3));
    EXPECT_EQ(Configuration::shared().MAX_ROWS(), 3);
    EXPECT_EQ(Configuration::shared().MAX_COLS(), 3);

    // Page 2's remaining 26, then page 1's remaining 26, nine a page.
    const QStringList moved = q.mid(9) + p.mid(9);
    // Of 70 items, 18 stay and 52 move on: five full pages of nine and one of seven. The overflow
    // of the second page comes before that of the first.
    const QStringList expected{join(p, 0, 9),      join(q, 0, 9),      join(moved, 0, 9),
                               join(moved, 9, 9),  join(moved, 18, 9), join(moved, 27, 9),
                               join(moved, 36, 9), join(moved, 45, 7)};
    EXPECT_EQ(pageLayouts(root()), expected);
    for (const QString& t : moved) {
        EXPECT_FALSE(before.contains(id(t))) << t.toStdString();
    }
    for (auto it = keptIds.begin(); it != keptIds.end(); ++it) {
        EXPECT_EQ(id(it.key()), it.value());
    }
    EXPECT_EQ(postedNames(), QStringList{"ConfigurationChanged"});
    // No clock step is needed here, unlike for the commands whose save waits 10 ms.
    EXPECT_EQ(pageLayouts(savedTree()), expected); // the action saved at once
}

TEST_F(ResizeGridTest, OverflowFillsEarlierPagesFirstAndGroupsKeepTheirOwn) {
    struct Case {
        const char* name;
        std::vector<QStringList> pages;
        qint64 rows, cols;
        QString after;
    };
    // In the first case a page holds 9. The second page has 12 and gives up B9 to B11, and the
    // first has 9 - 5 = 4 free places, so all three go there and no page is added. Growing does
    // not pull items forward to fill the new places.
    const std::vector<Case> cases = {
        {"earlier free places first",
         {numbered("A", 5), numbered("B", 12)},
         3,
         3,
         "A0 A1 A2 A3 A4 B9 B10 B11 | B0 B1 B2 B3 B4 B5 B6 B7 B8"},
        {"a page of exactly max stays", {numbered("A", 4)}, 2, 2, "A0 A1 A2 A3"},
        {"growing moves nothing", {numbered("A", 5), numbered("B", 2)}, 8, 12, "A0 A1 A2 A3 A4 | B0 B1"},
        {"a group page spills inside its group",
         {{"G[X0,X1,X2,X3,X4]", "A"}, {"B"}},
         1,
         3,
         "G(X0 X1 X2 / X3 X4) A | B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(tree(c.pages));
        ASSERT_TRUE(manager->resizeGrid(c.rows, c.cols));
        EXPECT_EQ(layout(root()), c.after);
        // The configuration is shared, so the size is put back before the next case builds its
        // tree.
        GridSize::set(5, 7);
    }
}

TEST_F(ResizeGridTest, GroupOverflowReachesAnEarlierGroupPageWithRoom) {
    open(tree({{"G[X0]", "A"}}));
    const auto g = std::static_pointer_cast<LaunchpadGroup>(item("G"));
    PagePtr second = g->addPage();
    for (const QString& t : numbered("Y", 4)) {
        second->insertItem(*app(t));
    }
    ASSERT_TRUE(manager->resizeGrid(1, 2));
    // With two places a page, Y2 and Y3 are too many. The page before has one place beside X0,
    // which Y2 takes, and Y3 gets a new page in the group.
    EXPECT_EQ(layout(root()), "G(X0 Y2 / Y0 Y1 / Y3) A");
}

TEST_F(ResizeGridTest, TheViewsHearOfItAndRefreshALittleLater) {
    open(tree({{"A"}}));
    int changes = 0;
    QObject::connect(state.get(), &MosaroState::objectWillChange, [&] { ++changes; });
    ASSERT_TRUE(manager->resizeGrid(4, 6));
    EXPECT_EQ(postedNames(), QStringList{"ConfigurationChanged"});
    // The announcement is already out at this point, but the state has not signalled yet. The
    // steps below end at 0.0999 s and 0.1001 s, around the delay of the one refresh.
    EXPECT_EQ(changes, 0);
    time.advance(0.0999);
    EXPECT_EQ(changes, 0);
    time.advance(0.0002);
    EXPECT_EQ(changes, 1);
}

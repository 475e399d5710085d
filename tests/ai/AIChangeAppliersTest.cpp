// Each applier on small trees: a table of the tree before, the change, the
// tree after, the count and the message.

#include "ai/AIRearrangeAction.h"
#include "model/ModelFixtures.h"
#include "platform/Folders.h"
#include "support/GridStateFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace mosaro {
namespace {

using test::GridStateTest;
using test::tree;
using Mutations = AIRearrangeAction::Mutations;

// Six titles on one page of a test tree therefore make a full page, and the "(6/6 slots)" texts
// and the partial moves below are worked out from this number.
constexpr qint64 capacity = 6; // 2 rows of 3

// The ids of the titled items; an unknown title gives an id that names nothing.
QList<qint64> idsOf(const RootPtr& root, const QStringList& titles) {
    QList<qint64> ids;
    for (const QString& title : titles) {
        const ItemPtr item = GridStateTest::find(root, title);
        // Order and repeats carry over from the titles: {"A", "A"} gives the same id twice, which
        // is how the repeated-id cases get their input.
        ids << (item ? item->id : 999999);
    }
    return ids;
}

// One row of a table. In `before` each inner list is a page and "G[A,B]" a group with its items;
// `after` is the layout text, with pages parted by " | " and a group written as "G(A B)".
struct Case {
    const char* name;
    std::vector<QStringList> before;
    const char* action;
    // A function rather than a finished value, because the ids it needs exist once the row's own
    // tree has been built.
    std::function<Mutations(const RootPtr&)> change;
    QString after;
    qint64 changes;
    // Left empty for rows that expect no message. The check reads a missing message as an empty
    // string, so the two count as equal.
    QString message = {};
};

// Shared by move_to_page, create_group and move_to_group. The ids are looked up in the given root,
// so the result fits that tree and has to be applied to the same one.
Mutations appsTo(const RootPtr& root, const QStringList& titles, std::optional<qint64> target,
                 std::optional<QString> groupName = std::nullopt) {
    Mutations m;
    m.appIds = idsOf(root, titles);
    m.targetPage = target;
    m.groupName = std::move(groupName);
    return m;
}

class AIChangeAppliers : public ::testing::Test {
protected:
    // These are the factors of the capacity, 2 * 3 = 6. Changing one without the other would make
    // the grid and the capacity handed to the appliers disagree.
    test::GridSize gridSize{2, 3};

    // Each row gets a fresh tree, so no row sees the changes of another. The checks are EXPECTs
    // under a trace with the row's name: a failing row is named and the rest still run.
    void run(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const RootPtr root = tree(c.before);
            const auto applied =
                AIRearrangeAction::apply(QString::fromLatin1(c.action), c.change(root), root, capacity);
            // The applier changes the tree in place, so the layout is read from the same root that
            // was passed in.
            EXPECT_EQ(GridStateTest::layout(root), c.after);
            EXPECT_EQ(applied.changes, c.changes);
            EXPECT_EQ(applied.message.value_or(QString()), c.message);
        }
    }
};

// Target pages count from 1, and moved items go behind what the page already holds. The count is
// of items moved, not pages made: asking for page 4 with an unknown id leaves three new empty
// pages and a count of 0. Twenty pages is the upper bound, hence the 19 separators before "A" in
// the page 20 row.
TEST_F(AIChangeAppliers, MoveToPage) {
    // The last two rows fix the order of the checks: a full target is reported before the ids
    // already on it are dropped, so moving B to its own full page gives the message and not a
    // silent 0.
    run({
        {"to an existing page",
         {{"A", "B"}, {"C"}},
         "move_to_page",
         [](auto& r) { return appsTo(r, {"A"}, 2); },
         "B | C A",
         1},
        {"out of a group",
         {{"G[A,B]"}, {"C"}},
         "move_to_page",
         [](auto& r) { return appsTo(r, {"A"}, 2); },
         "G(B) | C A",
         1},
        {"pages are appended up to the target",
         {{"A", "B"}},
         "move_to_page",
         [](auto& r) { return appsTo(r, {"A"}, 3); },
         "B |  | A",
         1},
        {"appended pages stay when nothing moves",
         {{"A"}},
         "move_to_page",
         [](auto& r) { return appsTo(r, {"Nobody"}, 4); },
         "A |  |  | ",
         0},
        {"page 20 may be made",
         {{"A"}},
         "move_to_page",
         [](auto& r) { return appsTo(r, {"A"}, 20); },
         QStringLiteral("") + QString(" | ").repeated(19) + "A",
         1},
        {"page 21 is refused", {{"A"}}, "move_to_page", [](auto& r) { return appsTo(r, {"A"}, 21); }, "A", 0},
        {"page 0 is refused", {{"A"}}, "move_to_page", [](auto& r) { return appsTo(r, {"A"}, 0); }, "A", 0},
        {"no target page",
         {{"A"}},
         "move_to_page",
         [](auto& r) { return appsTo(r, {"A"}, std::nullopt); },
         "A",
         0},
        {"no apps", {{"A"}}, "move_to_page", [](auto& r) { return appsTo(r, {}, 1); }, "A", 0},
        {"apps already there are not moved again",
         {{"A"}, {"B"}},
         "move_to_page",
         [](auto& r) {
             // B is on page 2 already, so it is skipped and keeps its place in front although it
             // is named first; A alone is counted. Page 1 stays as an empty page.
             return appsTo(r, {"B", "A"}, 2);
         },
         " | B A",
         1},
        {"repeated ids count once",
         {{"A"}, {"B"}},
         "move_to_page",
         [](auto& r) {
             // Both entries are the id of A. Taking the second as a further move would give a
             // count of 2.
             return appsTo(r, {"A", "A"}, 2);
         },
         " | B A",
         1},
        {"only as many as there are free slots",
         {{"A", "B", "C", "D", "E"}, {"F", "H", "I"}},
         "move_to_page",
         [](auto& r) {
             // Page 2 holds three items, so 6 - 3 = 3 slots are free. The first three ids in the
             // order asked for, A, B and C, move; D and E stay behind and no message is given.
             return appsTo(r, {"A", "B", "C", "D", "E"}, 2);
         },
         "D E | F H I A B C",
         3},
        {"a full page says so",
         {{"A"}, {"B", "C", "D", "E", "F", "H"}},
         "move_to_page",
         [](auto& r) { return appsTo(r, {"A"}, 2); },
         "A | B C D E F H",
         0,
         "Page 2 is full (6/6 slots). Free up some space first."},
        {"a full page says so even without candidates",
         {{"B", "C", "D", "E", "F", "H"}},
         "move_to_page",
         [](auto& r) { return appsTo(r, {"B"}, 1); },
         "B C D E F H",
         0,
         "Page 1 is full (6/6 slots). Free up some space first."},
    });
}

// The count here is of the apps that went into the group; the new group itself adds nothing to it.
// Refused names and pages leave the tree as it was, with no empty group or extra page left over.
TEST_F(AIChangeAppliers, CreateAndMoveToGroup) {
    // The accented letter is a single code unit here, so this name is 100 long however it is
    // counted.
    const QString hundred = QString(99, QLatin1Char('x')) + QStringLiteral("\u00e9"); // 100 characters
    // The letter and its accent are two code units, 99 + 2 = 101, yet one character on screen.
    // This name is accepted, which shows that the limit of 100 is not taken from QString::size().
    const QString combining =
        QString(99, QLatin1Char('x')) + QStringLiteral("e\u0301"); // 100 as the user sees it
    // One past the limit by either way of counting, so it is refused.
    const QString tooLong = QString(101, QLatin1Char('x'));
    run({
        {"a new group at the end of the target page",
         {{"A", "B", "C"}, {"D"}},
         "create_group",
         [](auto& r) {
             // The apps come from two pages, and both leave their old places. The group lands
             // behind B and C, and page 2 stays although it is now empty.
             return appsTo(r, {"A", "D"}, 1, QStringLiteral("Games"));
         },
         "B C Games(A D) | ",
         2},
        {"no target page means page 1",
         {{"A", "B"}, {"D"}},
         "create_group",
         [](auto& r) { return appsTo(r, {"D"}, std::nullopt, QStringLiteral("Games")); },
         "A B Games(D) | ",
         1},
        {"a page beyond the last is appended",
         {{"A", "B"}},
         "create_group",
         [](auto& r) { return appsTo(r, {"A"}, 3, QStringLiteral("Games")); },
         "B |  | Games(A)",
         1},
        {"page 21 is refused",
         {{"A"}},
         "create_group",
         [](auto& r) { return appsTo(r, {"A"}, 21, QStringLiteral("Games")); },
         "A",
         0},
        {"page 0 is refused",
         {{"A"}},
         "create_group",
         [](auto& r) { return appsTo(r, {"A"}, 0, QStringLiteral("Games")); },
         "A",
         0},
        {"groups among the ids are left out",
         {{"A", "G[B]"}},
         "create_group",
         [](auto& r) {
             // The id of G is dropped, so groups do not end up inside groups; A alone goes into
             // the new one and the count is 1.
             return appsTo(r, {"A", "G"}, 1, QStringLiteral("New"));
         },
         "G(B) New(A)",
         1},
        {"ids of nothing make no group",
         {{"A"}},
         "create_group",
         [](auto& r) { return appsTo(r, {"Nobody"}, 1, QStringLiteral("New")); },
         "A",
         0},
        {"repeated ids count once",
         {{"A", "B"}},
         "create_group",
         [](auto& r) {
             // The second A is ignored, and the group keeps the order in which the ids first
             // appear.
             return appsTo(r, {"A", "B", "A"}, 1, QStringLiteral("New"));
         },
         "New(A B)",
         2},
        {"a name of 100 characters",
         {{"A"}},
         "create_group",
         [hundred](auto& r) { return appsTo(r, {"A"}, 1, hundred); },
         hundred + "(A)",
         1},
        {"100 characters with a combining accent",
         {{"A"}},
         "create_group",
         [combining](auto& r) { return appsTo(r, {"A"}, 1, combining); },
         combining + "(A)",
         1},
        {"a name of 101 characters",
         {{"A"}},
         "create_group",
         [tooLong](auto& r) { return appsTo(r, {"A"}, 1, tooLong); },
         "A",
         0},
        {"an empty name",
         {{"A"}},
         "create_group",
         [](auto& r) { return appsTo(r, {"A"}, 1, QString()); },
         "A",
         0},
        {"a full page takes no new group",
         {{"A", "B", "C", "D", "E", "F"}, {"H"}},
         "create_group",
         [](auto& r) { return appsTo(r, {"H"}, 1, QStringLiteral("New")); },
         "A B C D E F | H",
         0,
         "Page 1 is full (6/6 slots). Free up some space first."},
        {"a full page whose apps go into the group",
         {{"A", "B", "C", "D", "E", "F"}, {"H"}},
         "create_group",
         [](auto& r) {
             // Page 1 has six of six slots taken, but A leaves it for the group and so frees the
             // slot the group needs. In the row above, H comes from another page, nothing is freed
             // and the change is refused.
             return appsTo(r, {"A", "H"}, 1, QStringLiteral("New"));
         },
         "B C D E F New(A H) | ",
         2},
        {"into an existing group, name in another case",
         {{"A", "Games[B]"}, {"C"}},
         "move_to_group",
         [](auto& r) {
             // The group sits on page 1 while the target says page 2: it is found by its name,
             // ignoring case, and stays where it is. The page number still has to be in range, as
             // the page 21 row shows.
             return appsTo(r, {"A", "C"}, 2, QStringLiteral("gAMES"));
         },
         "Games(B A C) | ",
         2},
        {"into a group that does not exist",
         {{"A"}},
         "move_to_group",
         [](auto& r) { return appsTo(r, {"A"}, 1, QStringLiteral("Games")); },
         "A",
         0},
        {"move_to_group refuses page 21 too",
         {{"A", "Games[B]"}},
         "move_to_group",
         [](auto& r) { return appsTo(r, {"A"}, 21, QStringLiteral("Games")); },
         "A Games(B)",
         0},
    });
}

// A sort counts as one change for the page, however many items move. The row with ids from other
// pages shows it: the order stays "A B" and the count is still 1.
TEST_F(AIChangeAppliers, SortPage) {
    const auto sort = [](std::optional<qint64> page, std::optional<QString> order, QStringList ordered = {}) {
        // Captured by value, because this function is called from run() long after the arguments
        // of `sort` are gone.
        return [=](const RootPtr& r) {
            Mutations m;
            m.page = page;
            m.order = order;
            // Without ordered titles the field is not touched at all, so the "category without
            // ids" row tests a missing list.
            if (!ordered.isEmpty()) {
                m.orderedAppIds = idsOf(r, ordered);
            }
            return m;
        };
    };
    // Stable holds in both directions: MAIL stays before Mail in the reverse row too. Simply
    // turning the ascending result round would give "Zoo Mail MAIL" there and fail.
    run({
        // Byte order would give "MAIL Mail Zoo \u00e4rger"; equal titles keep their order.
        {"alphabetical by the locale, ignoring case, stable",
         {{"MAIL", "Zoo", "Mail", "\u00e4rger"}},
         "sort_page",
         sort(1, QStringLiteral("alphabetical")),
         "\u00e4rger MAIL Mail Zoo",
         1},
        {"no order means alphabetical, groups sorted too",
         {{"b", "G[x]", "a"}},
         "sort_page",
         sort(1, std::nullopt),
         "a b G(x)",
         1},
        {"reverse, stable",
         {{"MAIL", "Zoo", "Mail", "\u00e4rger"}},
         "sort_page",
         sort(1, QStringLiteral("reverse_alphabetical")),
         "Zoo MAIL Mail \u00e4rger",
         1},
        {"category order first, the rest after",
         {{"A", "B", "C", "D"}},
         "sort_page",
         sort(1, QStringLiteral("category"), {"C", "A"}),
         "C A B D",
         1},
        {"category with ids of other pages only",
         {{"A", "B"}, {"C"}},
         "sort_page",
         sort(1, QStringLiteral("category"), {"C"}),
         "A B | C",
         1},
        {"category without ids", {{"B", "A"}}, "sort_page", sort(1, QStringLiteral("category")), "B A", 0},
        {"an unknown order", {{"B", "A"}}, "sort_page", sort(1, QStringLiteral("random")), "B A", 0},
        {"a page that does not exist", {{"B", "A"}}, "sort_page", sort(2, std::nullopt), "B A", 0},
        {"page 0", {{"B", "A"}}, "sort_page", sort(0, std::nullopt), "B A", 0},
    });
}

// The count is of the items let out. Room is the free slots plus the one the group gives up: with
// A to D and G on the page that is 6 - 5 + 1 = 2, so two items fit and three are refused with the
// message.
TEST_F(AIChangeAppliers, Ungroup) {
    const auto ungroup = [](std::optional<QString> name) {
        // The root is not needed, as the group is addressed by name and not by id.
        return [=](const RootPtr&) {
            Mutations m;
            m.groupName = name;
            return m;
        };
    };
    run({
        {"items go to the end of the group's page",
         {{"A", "G[B,C]", "D"}, {"E"}},
         "ungroup",
         ungroup(QStringLiteral("g")),
         "A D B C | E",
         2},
        {"the group's own slot counts",
         {{"A", "B", "C", "D", "G[E,F]"}},
         "ungroup",
         ungroup(QStringLiteral("G")),
         "A B C D E F",
         2},
        {"without room",
         {{"A", "B", "C", "D", "G[E,F,H]"}},
         "ungroup",
         ungroup(QStringLiteral("G")),
         "A B C D G(E F H)",
         0,
         "Not enough space on page to ungroup 'G' \u2014 3 apps need 3 slots but only 2 available. Move some "
         "apps "
         "to another page first."},
        {"an unknown group", {{"A", "G[B]"}}, "ungroup", ungroup(QStringLiteral("H")), "A G(B)", 0},
        {"no name", {{"A", "G[B]"}}, "ungroup", ungroup(std::nullopt), "A G(B)", 0},
        {"an empty group stays", {{"A", "G[]"}}, "ungroup", ungroup(QStringLiteral("G")), "A G()", 0},
    });
}

// Groups are found by their current name, pages by their number, so each action has its own helper
// filling different fields.
TEST_F(AIChangeAppliers, Rename) {
    const auto renamePage = [](std::optional<qint64> page, std::optional<QString> name) {
        return [=](const RootPtr&) {
            Mutations m;
            m.page = page;
            m.newName = name;
            return m;
        };
    };
    const auto renameGroup = [](std::optional<QString> current, std::optional<QString> name) {
        return [=](const RootPtr&) {
            Mutations m;
            m.currentName = current;
            m.newName = name;
            return m;
        };
    };
    // In the second row the name asked for is "X", yet "x" on page 1 is renamed: the first match
    // without regard to case wins over a later exact one.
    run({
        {"a group found in another case",
         {{"A", "Games[B]"}},
         "rename_group",
         renameGroup(QStringLiteral("GAMES"), QStringLiteral("Play")),
         "A Play(B)",
         1},
        {"the first matching group",
         {{"x[A]"}, {"X[B]"}},
         "rename_group",
         renameGroup(QStringLiteral("X"), QStringLiteral("Y")),
         "Y(A) | X(B)",
         1},
        {"no such group",
         {{"Games[B]"}},
         "rename_group",
         renameGroup(QStringLiteral("Work"), QStringLiteral("Play")),
         "Games(B)",
         0},
        {"no current name",
         {{"Games[B]"}},
         "rename_group",
         renameGroup(std::nullopt, QStringLiteral("Play")),
         "Games(B)",
         0},
        {"an empty new name",
         {{"Games[B]"}},
         "rename_group",
         renameGroup(QStringLiteral("Games"), QString()),
         "Games(B)",
         0},
        {"a page beyond the last", {{"A"}}, "rename_page", renamePage(2, QStringLiteral("Work")), "A", 0},
        {"an unknown action", {{"A"}}, "shuffle", renamePage(1, QStringLiteral("Work")), "A", 0},
    });
    // The table compares layouts, so a new page title is checked on the page itself. Page 2 is
    // index 1 in `pages`.
    const RootPtr root = tree({{"A"}, {"B"}});
    EXPECT_EQ(AIRearrangeAction::applyRenamePage(renamePage(2, QStringLiteral("Work"))(root), root).changes,
              1);
    EXPECT_EQ(root->pages[1]->title, QStringLiteral("Work"));
    // A name of 101 characters is refused for pages as well, and page 1 keeps its empty title.
    EXPECT_EQ(
        AIRearrangeAction::applyRenamePage(renamePage(1, QString(101, QLatin1Char('x')))(root), root).changes,
        0);
    EXPECT_EQ(root->pages[0]->title, QString());
}

TEST_F(AIChangeAppliers, RemoveCountsApplicationsAndNamesTheOnesToRecord) {
    const RootPtr root = tree({{"A", "B", "G[C]"}, {"D", "E", "F"}});
    const auto customPath = [&](const QString& title, const QString& path) {
        // The cast is unchecked, so the title has to be that of an app and not of a group.
        std::static_pointer_cast<MosaroAppNode>(GridStateTest::find(root, title))->customPath = path;
    };
    // The three paths differ in their folder: B lies outside the applications folders, D in the
    // user's own and F in the system's. The list of recorded ids below depends on this.
    customPath(QStringLiteral("B"), QStringLiteral("/opt/tools/B.app"));
    customPath(QStringLiteral("D"), Folders::userApplications() + QStringLiteral("/D.app"));
    customPath(QStringLiteral("F"), QStringLiteral("/Applications/F.app"));
    std::static_pointer_cast<MosaroAppNode>(GridStateTest::find(root, QStringLiteral("E")))->bundleId =
        QString();

    Mutations m;
    // The list mixes the awkward inputs: a group, an id of nothing and A a second time. None of
    // them may raise the count.
    m.appIds = idsOf(root, {"A", "B", "G", "D", "E", "F", "Nobody", "A"});
    const auto applied = AIRearrangeAction::applyRemove(m, root);
    EXPECT_EQ(GridStateTest::layout(root), QStringLiteral(" | "));
    EXPECT_EQ(applied.changes, 5); // the group and what it held are not counted
    // Of the five counted apps, B is left out for its path and E for its empty bundle id. C went
    // with its group and is not recorded either.
    EXPECT_EQ(applied.removedBundleIds, (QStringList{"com.example.a", "com.example.d", "com.example.f"}));
    EXPECT_EQ(AIRearrangeAction::applyRemove(Mutations{}, root).changes, 0);
}

// Moving to a page and ungrouping treat ids differently, which matters when several changes made
// from one set of ids are applied in turn.
TEST_F(AIChangeAppliers, MovedItemsTakeFreshIdsAndUngroupedOnesKeepTheirs) {
    const RootPtr root = tree({{"A", "G[B]"}, {"C"}});
    const qint64 a = GridStateTest::find(root, "A")->id;
    const ItemPtr b = GridStateTest::find(root, "B");
    const qint64 bId = b->id;

    ASSERT_EQ(AIRearrangeAction::applyMoveToPage(appsTo(root, {"A"}, 2), root, capacity).changes, 1);
    EXPECT_NE(GridStateTest::find(root, "A")->id, a);
    // A later step naming the earlier id finds nothing.
    Mutations again;
    // Page 1 has room, so the count of 0 comes from the old id alone and not from a lack of slots.
    again.appIds = QList<qint64>{a};
    again.targetPage = 1;
    EXPECT_EQ(AIRearrangeAction::applyMoveToPage(again, root, capacity).changes, 0);

    Mutations ungroup;
    ungroup.groupName = QStringLiteral("G");
    ASSERT_EQ(AIRearrangeAction::applyUngroup(ungroup, root, capacity).changes, 1);
    // This compares pointers: ungrouping moves the very same node, so references held elsewhere
    // stay good. Its parent must then be the page and no longer the group.
    EXPECT_EQ(GridStateTest::find(root, "B"), b);
    EXPECT_EQ(b->id, bId);
    EXPECT_EQ(b->parentNode(), std::static_pointer_cast<MosaroNode>(root->pages[0]));
}

} // namespace
} // namespace mosaro

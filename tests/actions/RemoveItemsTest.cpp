// Removing items: the toasts, which removed applications are recorded so
// that scans leave them out, and the path where an id is missing.

#include "actions/RemoveItemsAction.h"
#include "model/LaunchpadDB.h"
#include "platform/Folders.h"
#include "settings/LanguageManager.h"
#include "support/GridStateFixture.h"

#include <gtest/gtest.h>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// Removal is checked by its traces: the layout, the set of recorded bundle ids in the database,
// the toast, the selection and the save. A successful removal records an application only if it
// lies in an application folder and no remaining item holds the same bundle id. Toasts and the
// emptied selection come through the main queue, so shownToasts has to run before they are
// checked, while the saved tree needs the clock moved past 10 ms.
class RemoveItemsTest : public GridStateTest {
public:
    // The cast is unchecked, so the title must belong to an application and not to a group.
    void setPath(const QString& title, const QString& path) {
        std::static_pointer_cast<MosaroAppNode>(item(title))->customPath = path;
    }
    QSet<QString> recorded() const { return state->db()->removedBundleIds(); }
    // The toasts shown once the queued work ran.
    std::vector<Toast> shownToasts() {
        MainQueue::drain();
        // The second round is for work that the first one put on the queue.
        MainQueue::drain();
        return toasts->toasts();
    }
};

} // namespace

TEST_F(RemoveItemsTest, OnlyApplicationsFromTheApplicationFoldersAreRecorded) {
    const QString home = Folders::userApplications();
    struct Case {
        QString path;
        bool recorded;
    };
    // A path must lie below one of the folders, at any depth. The folder itself does not count,
    // and neither does a name that merely begins the same: "/ApplicationsOld/Mail.app" starts with
    // "/Applications" but is not inside it.
    const std::vector<Case> cases = {
        {"", true},
        {"/Applications/Mail.app", true},
        {"/Applications/Utilities/Console.app", true},
        {"/System/Applications/Notes.app", true},
        {Folders::system("/Applications") + "/Local.app", true},
        {home + "/Mine.app", true},
        {"/Applications", false},
        {"/ApplicationsOld/Mail.app", false},
        {"/Volumes/Other/Mail.app", false},
        {home, false},
        {home + "Extra/Mine.app", false},
        {env->home() + "/Downloads/Tool.app", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        MosaroAppNode node(1, "X", "uuid-x");
        // An empty path stands for a node whose customPath is left as constructed. The null string
        // further down must give the same answer.
        if (!c.path.isEmpty()) {
            node.customPath = c.path;
        }
        EXPECT_EQ(RemoveItemsAction::isRecordedLocation(node), c.recorded);
    }
    MosaroAppNode noPath(1, "X", "uuid-x");
    noPath.customPath = QString();
    EXPECT_TRUE(RemoveItemsAction::isRecordedLocation(noPath));
}

TEST_F(RemoveItemsTest, RemovingAGroupRecordsItsApplicationsAndCountsOne) {
    open(tree({{"A", "G[X,Y,Z]"}, {"B"}}));
    setPath("Y", "/Volumes/Other/Y.app"); // taken out, not recorded
    setPath("Z", "/Applications/Z.app");
    // A is selected but not removed, which shows that success empties the whole selection and not
    // just the removed ids.
    state->setSelectedItemIds(ids({"A", "G"}));
    manager->removeItems(ids({"G"}));
    EXPECT_EQ(layout(root()), "A | B");
    // X has no path of its own and counts as recorded, Z lies in an application folder, and Y on
    // another volume stays out.
    EXPECT_EQ(recorded(), (QSet<QString>{"com.example.x", "com.example.z"}));
    const auto shown = shownToasts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].type, ToastType::success);
    // The group counts as one item, however many applications it held, and even a count of one
    // uses the plural message here.
    EXPECT_EQ(shown[0].message, localizedFormat("items_removed_successfully", qint64(1)));
    EXPECT_DOUBLE_EQ(shown[0].duration, 3.0);
    EXPECT_TRUE(state->selectedItemIds().isEmpty());
    time.advance(0.0101);
    EXPECT_EQ(layout(savedTree()), "A | B");
}

TEST_F(RemoveItemsTest, RemovingTheLastApplicationOfAGroupTakesTheGroupToo) {
    open(tree({{"A", "G[X]"}}));
    manager->removeItems(ids({"X"}));
    EXPECT_EQ(layout(root()), "A");
    const auto shown = shownToasts();
    ASSERT_EQ(shown.size(), 1u);
    // A single application is named by its title. The group that vanished with it is neither named
    // nor counted.
    EXPECT_EQ(shown[0].message, localizedFormat("item_removed_successfully", QString("X")));
    EXPECT_EQ(recorded(), QSet<QString>{"com.example.x"});
}

TEST_F(RemoveItemsTest, AnApplicationAnotherItemStillHoldsIsNotRecorded) {
    open(tree({{"A", "B", "G[C,D]"}}));
    // Now A, B and C share one bundle id. It may be recorded only when the last of them goes,
    // because a scan leaving it out would concern an application still in the grid.
    for (const char* twin : {"B", "C"}) {
        std::static_pointer_cast<MosaroAppNode>(item(twin))->bundleId = "com.example.a";
    }
    manager->removeItems(ids({"A"}));
    EXPECT_TRUE(recorded().isEmpty()) << "B and C still hold it";
    manager->removeItems(ids({"G"}));
    // Removing G takes C and D. D's id has no other holder and is recorded, while C's is still
    // held by B.
    EXPECT_EQ(recorded(), QSet<QString>{"com.example.d"}) << "B still holds what C held";
    manager->removeItems(ids({"B"}));
    EXPECT_EQ(recorded(), (QSet<QString>{"com.example.a", "com.example.d"})) << "the last one";
    EXPECT_EQ(layout(root()), "");
}

TEST_F(RemoveItemsTest, SeveralItemsShowTheirCount) {
    open(tree({{"A", "B", "C"}}));
    manager->removeItems(ids({"A", "B", "A"}));
    EXPECT_EQ(layout(root()), "C");
    const auto shown = shownToasts();
    ASSERT_EQ(shown.size(), 1u);
    // The repeated A counts once, so three ids make two items.
    EXPECT_EQ(shown[0].message, localizedFormat("items_removed_successfully", qint64(2)));
}

TEST_F(RemoveItemsTest, AMissingIdTakesTheFailurePath) {
    open(tree({{"A", "B", "C"}}));
    // This location would be recorded, so the empty set below comes from the failure and not from
    // the path.
    setPath("A", "/Applications/A.app");
    state->setSelectedItemIds(ids({"A", "B"}));
    // Taken after the setup, so the difference shows only what the command and its toast start.
    const std::size_t pending = time.clock().pendingCount();
    manager->removeItems({id("A"), 9999});
    EXPECT_EQ(layout(root()), "B C"); // what could go, went
    const auto shown = shownToasts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].type, ToastType::error);
    EXPECT_EQ(shown[0].message, localized("failed_to_remove_items"));
    EXPECT_TRUE(recorded().isEmpty());
    EXPECT_EQ(state->selectedItemIds().size(), 2); // left alone
    // Only the command's save is queued (and the toast's own timer): no clean-up.
    EXPECT_EQ(time.clock().pendingCount(), pending + 2);
    // The partial removal is saved after the usual delay even though the command reports an error.
    time.advance(0.0101);
    EXPECT_EQ(layout(savedTree()), "B C");
    ASSERT_EQ(events().size(), 1u);
    // The event counts the ids asked for, the missing one included, not the items removed.
    EXPECT_EQ(events()[0].properties.value("item_count").toLongLong(), 2);
}

TEST_F(RemoveItemsTest, WithoutAToastManagerNothingIsShownButEverythingElseHappens) {
    open(tree({{"A", "B"}}));
    // Only the manager loses its toasts. The fixture's own object is still there to be read and
    // must stay empty.
    manager->setToastManager(nullptr);
    manager->removeItems(ids({"A"}));
    EXPECT_TRUE(shownToasts().empty());
    EXPECT_EQ(layout(root()), "B");
    EXPECT_EQ(recorded(), QSet<QString>{"com.example.a"});
}

// The diff of one scan on its own: what is installed against copies of the
// grid's items, with the grace bookkeeping, on a temporary tree.

#include "discovery/AppScanDiff.h"

#include "model/MosaroAppNode.h"
#include "platform/Folders.h"
#include "platform/PropertyList.h"
#include "settings/Utils.h"
#include "support/TestEnvironment.h"
#include "views/overlays/AppIdentity.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <map>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// Fixture for one or more diffs in a row. GoogleTest builds a new fixture for each test, so a test
// starts with no deadlines, but grace and rescans live on between the diff() calls inside it. That
// is how a test plays several scans at different times. A table test has to reset that state
// itself, because its rows share one fixture.
class DiffTest : public EnvironmentTest {
protected:
    // Both application folders are where tests expect a missing bundle to wait before removal. The
    // folder called elsewhere has to lie outside Utils::applicationFolders(), since the rows that
    // expect an immediate removal or a follow at once depend on it.
    QString applications = Folders::system("/Applications");
    QString homeApplications = Folders::userApplications();
    QString elsewhere = Folders::system("/Volumes/Disk");
    // The resolver that the diff works with also prepares the expected values, so two spellings of
    // one path compare as equal.
    PathResolver resolve;
    // Deadlines carried from one scan to the next. Both planning steps receive it, and tests seed
    // it or read it directly to see which items wait.
    ScanGrace grace;
    // Delays the diff asked for, in order of request. They count from the scan's own time and are
    // not points in time like the deadlines in grace.
    std::vector<Seconds> rescans;

    // The folders have to exist even when a test puts nothing in them. mkpath creates missing
    // parents and accepts a folder that is already there.
    void SetUp() override {
        QDir().mkpath(applications);
        QDir().mkpath(homeApplications);
        QDir().mkpath(elsewhere);
    }

    // A bundle on disk; its path.
    QString bundle(const QString& folder, const QString& name, const QString& bundleId = {}) {
        // Without an identifier the property list is written with no CFBundleIdentifier. Such
        // bundles are the manual ones, which tests name through manualAppId, an identifier made
        // from the path.
        QVariantMap info;
        if (!bundleId.isEmpty()) {
            info["CFBundleIdentifier"] = bundleId;
        }
        // The folder may be a subfolder such as VendorB, so two bundles of one name can sit side
        // by side.
        const QString path = folder + "/" + name + ".app";
        // A failed write is reported but the path is still returned. ASSERT_TRUE cannot be used
        // here, because it returns without a value and this method has one to return.
        EXPECT_TRUE(PropertyList::writeFile(path + "/Contents/Info.plist", info));
        return path;
    }

    // Builds what a scan would have listed without touching the disk. A record can therefore
    // differ from the bundle at its path, for instance in its title, and a bundle on disk counts
    // as listed only if a test also passes its record.
    static OsxApp record(const QString& title, const QString& bundleId, const QString& path) {
        return OsxApp{title, bundleId, 0, path, std::nullopt};
    }

    // Makes a new node and snapshots it; the snapshot's node is what later checks compare with. No
    // identifier and an empty identifier are separate cases, as are a title flag of false
    // (automatic) and one that is unset (not yet decided). The uuid comes from the title, so items
    // used together need different titles.
    static AppItemSnapshot item(const QString& title, std::optional<QString> bundleId,
                                std::optional<QString> path, std::optional<bool> isTitleCustom = false) {
        auto node = std::make_shared<MosaroAppNode>(0, title, "uuid-" + title);
        node->bundleId = bundleId;
        node->customPath = path;
        node->isTitleCustom = isTitleCustom;
        return AppItemSnapshot::of(node);
    }

    // Runs a whole diff at time now; graceElapsed answers yes unless told.
    AppChanges diff(const std::vector<OsxApp>& installed, const std::vector<AppItemSnapshot>& items,
                    Seconds now = 0, const QSet<QString>& removed = {},
                    std::function<bool(const OsxApp&)> graceElapsed = nullptr) {
        // A new AppScanDiff is made for each call, so what one scan leaves for the next travels
        // through grace. Removals are planned before updates on the same object, and the changes
        // are read after both: an item that goes must not also be moved or given a title.
        AppScanDiff d(installed, items, Utils::applicationFolders(), resolve);
        // The request for a later scan is only written down, and no timer runs. Tests move time
        // forward by passing another now.
        d.planRemovals(grace, now, [this](Seconds delay) { rescans.push_back(delay); });
        // An empty std::function means the caller does not care about the wait for new
        // applications, so the fallback lets them in at once.
        d.planUpdates(
            removed, grace, graceElapsed ? graceElapsed : [](const OsxApp&) { return true; });
        // Overwritten by each call, so it tells about the latest diff and is not a running total.
        duplicates = d.duplicateBundleIds();
        return d.changes();
    }
    int duplicates = 0;
};

// Keeps the order of the items, so comparing the result with a list of several titles also checks
// their order.
QStringList titlesOf(const std::vector<AppPtr>& items) {
    QStringList out;
    for (const auto& i : items) {
        out << i->title;
    }
    return out;
}

// ---------------------------------------------------------------- removals

TEST_F(DiffTest, TheSevenRemovalCases) {
    // These four bundles and their records are present for each row below. Since a row passes a
    // single item, the other applications may turn up as additions; this test looks at removals,
    // deadlines and rescans alone.
    const QString kept = bundle(applications, "Kept", "com.example.kept");
    const QString renamedHere = bundle(applications, "Renamed", "com.example.renamed.new");
    const QString installedElsewhere = bundle(homeApplications, "Moved", "com.example.moved");
    const QString outsideInstalled = bundle(applications, "Outside", "com.example.outside");
    const std::vector<OsxApp> installed = {
        record("Kept", "com.example.kept", kept),
        record("Renamed", "com.example.renamed.new", renamedHere),
        record("Moved", "com.example.moved", installedElsewhere),
        record("Outside", "com.example.outside", outsideInstalled),
    };

    // The three outcomes differ in what they leave behind: stays leaves no removal, deadline or
    // rescan; waits leaves a deadline and one rescan; goesNow gives a removal with neither of the
    // other two.
    enum class Expect { stays, waits, goesNow };
    struct Row {
        const char* name;
        AppItemSnapshot item;
        Expect expect;
    };
    // The whole table is built before the first diff runs, so bundles created inside it, such as
    // StillThere, are on disk for all rows. The location decides between the last two outcomes:
    // Manual.app missing from elsewhere goes at once, while ManualHere.app missing from the
    // applications folder waits.
    const std::vector<Row> rows = {
        {"1 no bundle identifier", item("NoId", std::nullopt, applications + "/Gone1.app"), Expect::stays},
        {"1 an empty bundle identifier", item("EmptyId", QString(), applications + "/Gone2.app"),
         Expect::stays},
        {"2 re-identified by the bundle at its path", item("Renamed", "com.example.renamed.old", renamedHere),
         Expect::stays},
        {"3 no path, identifier installed", item("KeptById", "com.example.kept", std::nullopt),
         Expect::stays},
        {"3 no path, identifier not installed", item("Uninstalled", "com.example.uninstalled", std::nullopt),
         Expect::waits},
        {"4 the file still exists, identifier not installed",
         item("StillThere", "com.example.notlisted", bundle(elsewhere, "StillThere")), Expect::stays},
        {"5 manual, file gone",
         item("Manual", manualAppId(elsewhere + "/Manual.app"), elsewhere + "/Manual.app"), Expect::goesNow},
        {"5 manual inside a folder, file gone: waits as any other",
         item("ManualHere", manualAppId(applications + "/ManualHere.app"), applications + "/ManualHere.app"),
         Expect::waits},
        {"6 inside a folder, gone, installed elsewhere",
         item("Moved", "com.example.moved", applications + "/Moved.app"), Expect::stays},
        {"6 inside a folder, gone, not installed",
         item("Deleted", "com.example.deleted", applications + "/Deleted.app"), Expect::waits},
        {"7 outside the folders, gone", item("Ejected", "com.example.ejected", elsewhere + "/Ejected.app"),
         Expect::goesNow},
        {"7 outside, gone, installed in a folder: followed there",
         item("Outside", "com.example.outside", elsewhere + "/Outside.app"), Expect::stays},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row has to be a first sighting. Rescans left by a waiting row would make a
        // following row that expects none fail.
        grace = {};
        rescans.clear();
        const AppChanges changes = diff(installed, {row.item});
        // One item goes in, so a single removal can only be that item.
        const bool removed = changes.removals.size() == 1;
        // A lone item waits under its bundle identifier. Twins that share an identifier need
        // another key, which a later test covers.
        const bool waiting = grace.pendingUnavailableBundleIds.contains(row.item.bundleId.value_or(""));
        switch (row.expect) {
        case Expect::stays:
            EXPECT_FALSE(removed);
            EXPECT_FALSE(waiting);
            EXPECT_TRUE(rescans.empty());
            break;
        case Expect::waits:
            EXPECT_FALSE(removed);
            EXPECT_TRUE(waiting);
            // The scan runs at 0 and the grace period is 30, so the deadline is 0 + 30 = 30. The
            // delay is also 30 but is relative: a scan at 100 would give a deadline of 130 and
            // still a delay of 30. Reading the identifier directly requires that each waiting row
            // has one.
            EXPECT_EQ(grace.pendingUnavailableBundleIds.value(*row.item.bundleId), 30.0);
            EXPECT_EQ(rescans, std::vector<Seconds>{30.0});
            break;
        // Outside the folders there is no grace: the item leaves in the scan that first misses it,
        // and no later scan is requested for it.
        case Expect::goesNow:
            EXPECT_TRUE(removed);
            EXPECT_FALSE(waiting);
            EXPECT_TRUE(rescans.empty());
            break;
        }
    }
}

TEST_F(DiffTest, AnUnavailableApplicationGoesOnlyOnceItsDeadlineHasPassed) {
    // The same snapshot goes into all three diffs, and nothing is ever written at its path. The
    // first scan at 100 sets the deadline to 130, the one at 120 is 10 short of it, and the one at
    // 130 meets it exactly.
    const auto gone = item("Deleted", "com.example.deleted", applications + "/Deleted.app");
    EXPECT_TRUE(diff({}, {gone}, 100).removals.empty());
    EXPECT_EQ(grace.pendingUnavailableBundleIds.value("com.example.deleted"), 130.0);
    // A later scan inside the period neither removes it nor moves the deadline.
    EXPECT_TRUE(diff({}, {gone}, 120).removals.empty());
    EXPECT_EQ(grace.pendingUnavailableBundleIds.value("com.example.deleted"), 130.0);
    EXPECT_EQ(rescans.size(), 1u) << "one rescan for the first sighting only";
    // At the deadline it goes and its entry with it.
    EXPECT_EQ(titlesOf(diff({}, {gone}, 130).removals), QStringList{"Deleted"});
    EXPECT_TRUE(grace.pendingUnavailableBundleIds.isEmpty());
}

TEST_F(DiffTest, AnApplicationBackWithinItsGracePeriodKeepsItsItem) {
    const auto gone = item("Deleted", "com.example.deleted", applications + "/Deleted.app");
    // Run for its effect on grace alone; it records the deadline 30 that the rest of the test
    // depends on.
    diff({}, {gone}, 0);
    ASSERT_TRUE(grace.pendingUnavailableBundleIds.contains("com.example.deleted"));
    // The bundle is created at exactly the item's path, and only after the first diff. Had it been
    // there earlier, the item would not have been missing and no deadline would exist to be
    // cleared.
    const QString back = bundle(applications, "Deleted", "com.example.deleted");
    // Time 10 is inside the period that ends at 30. Finding the application again must drop the
    // entry, not just spare the item: the last scan at 40 lies past the old deadline and would
    // otherwise be able to remove it.
    const AppChanges changes = diff({record("Deleted", "com.example.deleted", back)}, {gone}, 10);
    EXPECT_TRUE(changes.removals.empty());
    EXPECT_TRUE(grace.pendingUnavailableBundleIds.isEmpty());
    // Even past the old deadline nothing goes.
    EXPECT_TRUE(diff({record("Deleted", "com.example.deleted", back)}, {gone}, 40).removals.empty());
}

// ---------------------------------------------------------------- overrides and moves

TEST_F(DiffTest, OverridesAndPathUpdates) {
    const QString here = bundle(applications, "Editor", "com.example.editor.v2");
    const QString home = bundle(homeApplications, "Viewer", "com.example.viewer");
    const QString unnamed = bundle(applications, "Unnamed", "com.example.unnamed");
    const std::vector<OsxApp> installed = {
        record("Editor", "com.example.editor.v2", here),
        record("Viewer", "com.example.viewer", home),
        record("Unnamed", "com.example.unnamed", unnamed),
    };
    // An override is the new identifier for the item and movedTo its new path. Where one is unset,
    // the row expects no change of that kind.
    struct Row {
        const char* name;
        AppItemSnapshot item;
        std::optional<QString> override;
        std::optional<QString> movedTo;
    };
    // The Viewer rows share one installed record in the home folder and differ in the item's path:
    // missing from the applications folder, it moves; equal to the installed path, or at an old
    // path where a bundle still exists, it stays. Lost.app has neither a bundle nor a record, so
    // nothing is there to follow.
    const std::vector<Row> rows = {
        {"the bundle at its path has another identifier", item("Editor", "com.example.editor", here),
         "com.example.editor.v2", std::nullopt},
        {"an item without identifier at an installed path", item("Unnamed", std::nullopt, unnamed),
         "com.example.unnamed", std::nullopt},
        {"moved from the folders to the home folder",
         item("Viewer", "com.example.viewer", applications + "/Viewer.app"), std::nullopt, home},
        {"already at the installed path", item("Viewer", "com.example.viewer", home), std::nullopt,
         std::nullopt},
        {"still at an old path that exists",
         item("Viewer", "com.example.viewer", bundle(elsewhere, "Viewer")), std::nullopt, std::nullopt},
        {"a manual item is never moved",
         item("Lost", manualAppId(applications + "/Lost.app"), applications + "/Lost.app"), std::nullopt,
         std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Lost begins to wait in its row, so deadlines are cleared to keep the rows independent.
        // The rescans are not checked here and may pile up.
        grace = {};
        const AppChanges changes = diff(installed, {row.item});
        if (row.override) {
            // A fatal check, because the next lines read the first element. If it fails, the rest
            // of the table is not run.
            ASSERT_EQ(changes.overrides.size(), 1u);
            // The change has to name the item's own node; another node with the same title would
            // not do.
            EXPECT_EQ(changes.overrides[0].first, row.item.node);
            EXPECT_EQ(changes.overrides[0].second, *row.override);
        } else {
            EXPECT_TRUE(changes.overrides.empty());
        }
        if (row.movedTo) {
            ASSERT_EQ(changes.pathUpdates.size(), 1u);
            EXPECT_EQ(changes.pathUpdates[0].first, row.item.node);
            // Both sides are resolved, so the test asks for the same place on disk and not for the
            // same spelling.
            EXPECT_EQ(resolve(changes.pathUpdates[0].second), resolve(*row.movedTo));
        } else {
            EXPECT_TRUE(changes.pathUpdates.empty());
        }
        // The list need not be empty, since the installed applications that have no item in this
        // row are new. What must not appear is the item's own application under the identifier it
        // ends up with: for the Editor row that is com.example.editor.v2, taken from the override,
        // and not the old com.example.editor.
        for (const OsxApp& added : changes.additions) {
            EXPECT_NE(added.bundleId, row.override.value_or(row.item.bundleId.value_or("")))
                << "came in again";
        }
    }
}

TEST_F(DiffTest, AnItemGoneFromOutsideTheFoldersFollowsTheCopyInstalledHereOrGoes) {
    // A layout made on another machine names that machine's paths: the same
    // identifier installed here takes the item over; anything else goes now,
    // and a removed item is not also moved or re-titled.
    const QString installedHere = bundle(applications, "Outside", "com.example.outside");
    // Both items leave the title flag unset, the state in which the diff still has to decide
    // whether a title is custom. Neither path exists on disk, so the installed record alone
    // separates them: one has a copy to follow, the other has none.
    const auto followed = item("outside", "com.example.outside", elsewhere + "/Outside.app", std::nullopt);
    const auto gone = item("Lost", "com.example.lost", elsewhere + "/Lost.app", std::nullopt);
    const AppChanges changes =
        diff({record("Outside", "com.example.outside", installedHere)}, {followed, gone});
    // One scan at time 0 is enough, because a path outside the folders gets no grace.
    EXPECT_EQ(titlesOf(changes.removals), QStringList{"Lost"});
    ASSERT_EQ(changes.pathUpdates.size(), 1u);
    EXPECT_EQ(changes.pathUpdates[0].first, followed.node);
    EXPECT_EQ(resolve(changes.pathUpdates[0].second), resolve(installedHere));
    // Passes with no updates too. It rules out a title change for the removed node and leaves the
    // followed one free to get one.
    for (const TitleUpdate& update : changes.titleUpdates) {
        EXPECT_NE(update.item, gone.node);
    }
}

TEST_F(DiffTest, OneIdentifierInTwoFoldersCountsOnceAndTheFollowedCopyStays) {
    const QString system = bundle(applications, "Twin", "com.example.twin");
    const QString home = bundle(homeApplications, "Twin", "com.example.twin");
    const auto followed = item("Twin", "com.example.twin", home);
    // The copy in the applications folder is listed first on purpose: the item sits at the second
    // one and must not be pulled over to the first. Two records with one identifier give a count
    // of 1, and the copy without an item is not offered as an addition.
    const AppChanges changes = diff(
        {record("Twin", "com.example.twin", system), record("Twin", "com.example.twin", home)}, {followed});
    EXPECT_EQ(duplicates, 1);
    EXPECT_TRUE(changes.pathUpdates.empty());
    EXPECT_TRUE(changes.removals.empty());
    EXPECT_TRUE(changes.additions.empty());
}

TEST_F(DiffTest, ItemsWithoutIdentifierAndTwinsKeepTheirPlace) {
    // Manual bundles: one moved to the home folder, one back at its path.
    const QString toolBefore = applications + "/Tool.app";
    // Only the place after the move exists on disk; toolBefore and toolOutside are mere paths. The
    // bundle has no identifier of its own, so its manual one changes with the path, and following
    // it means updating path and identifier together.
    const QString toolAfter = bundle(homeApplications, "Tool");
    const QString toolAfterId = manualAppId(resolve(toolAfter));
    const QString toolOutside = elsewhere + "/Tool.app";
    const QString same = bundle(applications, "Same");
    const QString sameId = manualAppId(resolve(same));
    // Another spelling of the path in same. The identifiers made from the two strings differ
    // although both resolve to one bundle, so a match by identifier alone would miss it.
    const QString sameOtherForm = applications + "/../Applications/Same.app";
    const QString goneId = manualAppId(applications + "/Gone.app");
    // Two vendors' bundles of one name in subfolders; one vendor's moved home.
    const QString uninstallA = applications + "/VendorA/Uninstall.app";
    // This bundle and the one in the home folder stay on disk for all rows. Whether a row's scan
    // knows them depends on the records it lists.
    const QString uninstallB = bundle(applications + "/VendorB", "Uninstall");
    const QString uninstallAHome = bundle(homeApplications + "/VendorA", "Uninstall");
    const OsxApp uninstallBRecord = record("Uninstall", manualAppId(resolve(uninstallB)), uninstallB);
    const OsxApp uninstallAHomeRecord =
        record("Uninstall", manualAppId(resolve(uninstallAHome)), uninstallAHome);
    // One identifier in two folders; the home copy's file system went away.
    const QString twin = bundle(applications, "Twin", "com.example.twin");
    const QString twinHome = homeApplications + "/Twin.app";
    // Both twins carry com.example.twin, which is still installed, so an entry under that
    // identifier would not tell them apart. The missing copy waits under a key made from its own
    // path.
    const QString twinHomeKey = manualAppId(resolve(twinHome));
    const QString editor = bundle(applications, "Editor", "com.example.editor");
    // Shown under its localised name; its file and bundle name are "Chess".
    const QString chess = applications + "/Chess.app";
    // Written directly because bundle() sets no names. The record lists one of the two names in
    // each Chess row while the item shows the other, so recognising it requires the names in the
    // property list.
    ASSERT_TRUE(PropertyList::writeFile(chess + "/Contents/Info.plist",
                                        QVariantMap{{"CFBundleIdentifier", "com.example.chess"},
                                                    {"CFBundleName", "Chess"},
                                                    {"CFBundleDisplayName", "Schach"}}));
    const OsxApp toolRecord = record("Tool", toolAfterId, toolAfter);
    const OsxApp twinRecord = record("Twin", "com.example.twin", twin);
    const OsxApp editorRecord = record("Editor", "com.example.editor", editor);

    // The diff runs at 10. A deadline of 5 in waitingBefore is therefore over and one of 30 still
    // runs. The maps for moves and identifiers are keyed by title, so items in one row need
    // different titles.
    struct Row {
        const char* name;
        std::vector<OsxApp> installed;
        std::vector<AppItemSnapshot> items;
        QHash<QString, Seconds> waitingBefore;
        QStringList removed;                   // titles
        QStringList waiting;                   // identifiers
        std::map<QString, QString> moved;      // title -> path
        std::map<QString, QString> identified; // title -> identifier
        // The default lets rows leave this out when the person removed nothing.
        QSet<QString> removedByUser = {};
    };
    // Tool is missing from the applications folder and listed in the home folder. Without a
    // deadline it waits; with one of 5, over at 10, it takes the new path and identifier. A match
    // needs the same place below the folder, not just the same name: VendorA/Uninstall.app follows
    // to VendorA in the home folder but never to VendorB. An application the person removed, or
    // one held by another item, is not taken over.
    const std::vector<Row> rows = {
        {"a manual bundle moved to another folder: waits first",
         {toolRecord},
         {item("Tool", manualAppId(toolBefore), toolBefore)},
         {},
         {},
         {manualAppId(toolBefore)},
         {},
         {}},
        {"a manual bundle moved to another folder, its grace over: followed",
         {toolRecord},
         {item("Tool", manualAppId(toolBefore), toolBefore)},
         {{manualAppId(toolBefore), 5}},
         {},
         {},
         {{"Tool", toolAfter}},
         {{"Tool", toolAfterId}}},
        {"the same, but the person removed the application there: goes",
         {toolRecord},
         {item("Tool", manualAppId(toolBefore), toolBefore)},
         {{manualAppId(toolBefore), 5}},
         {"Tool"},
         {},
         {},
         {},
         {toolAfterId}},
        {"a manual bundle gone from outside the folders follows one put into a folder at once",
         {toolRecord},
         {item("Tool", manualAppId(toolOutside), toolOutside)},
         {},
         {},
         {},
         {{"Tool", toolAfter}},
         {{"Tool", toolAfterId}}},
        {"a vendor's bundle deleted: never followed to another vendor's of the same name",
         {uninstallBRecord},
         {item("Uninstall", manualAppId(uninstallA), uninstallA)},
         {{manualAppId(uninstallA), 5}},
         {"Uninstall"},
         {},
         {},
         {}},
        {"a vendor's folder moved to the home folder: followed to the same place there",
         {uninstallBRecord, uninstallAHomeRecord},
         {item("Uninstall", manualAppId(uninstallA), uninstallA)},
         {{manualAppId(uninstallA), 5}},
         {},
         {},
         {{"Uninstall", uninstallAHome}},
         {{"Uninstall", uninstallAHomeRecord.bundleId}}},
        {"the moved bundle's new place is held by another item: the first waits",
         {toolRecord},
         {item("Tool", manualAppId(toolBefore), toolBefore), item("Tool copy", toolAfterId, toolAfter)},
         {},
         {},
         {manualAppId(toolBefore)},
         {},
         {}},
        {"a manual bundle deleted in place: waits",
         {},
         {item("Gone", goneId, applications + "/Gone.app")},
         {},
         {},
         {goneId},
         {},
         {}},
        {"the same bundle back at its path within the grace: stays, no longer waits",
         {record("Same", sameId, same)},
         {item("Same", sameId, same)},
         {{sameId, 30}},
         {},
         {},
         {},
         {}},
        {"back at its path, under an identifier made from another form of it: no longer waits",
         {record("Same", sameId, same)},
         {item("Same", manualAppId(sameOtherForm), sameOtherForm)},
         {{manualAppId(sameOtherForm), 30}},
         {},
         {},
         {},
         {}},
        {"twins, the home copy gone: it waits, and does not follow onto the other's path",
         {twinRecord},
         {item("Twin home", "com.example.twin", twinHome), item("Twin", "com.example.twin", twin)},
         {},
         {},
         {twinHomeKey},
         {},
         {}},
        {"twins in the other order",
         {twinRecord},
         {item("Twin", "com.example.twin", twin), item("Twin home", "com.example.twin", twinHome)},
         {},
         {},
         {twinHomeKey},
         {},
         {}},
        {"twins, the home copy gone, its grace over: it goes",
         {twinRecord},
         {item("Twin home", "com.example.twin", twinHome), item("Twin", "com.example.twin", twin)},
         {{twinHomeKey, 5}},
         {"Twin home"},
         {},
         {},
         {}},
        {"neither identifier nor path: recognised by its title",
         {editorRecord},
         {item("editor", std::nullopt, std::nullopt, std::nullopt)},
         {},
         {},
         {},
         {{"editor", editor}},
         {{"editor", "com.example.editor"}}},
        {"an empty identifier and no path: the same",
         {editorRecord},
         {item("Editor", QString(), std::nullopt)},
         {},
         {},
         {},
         {{"Editor", editor}},
         {{"Editor", "com.example.editor"}}},
        {"neither identifier nor path, shown under the bundle's own name while another is listed",
         {record("Schach", "com.example.chess", chess)},
         {item("Chess", std::nullopt, std::nullopt, std::nullopt)},
         {},
         {},
         {},
         {{"Chess", chess}},
         {{"Chess", "com.example.chess"}}},
        {"neither identifier nor path, shown under the bundle's localised name",
         {record("Chess", "com.example.chess", chess)},
         {item("Schach", std::nullopt, std::nullopt, std::nullopt)},
         {},
         {},
         {},
         {{"Schach", chess}},
         {{"Schach", "com.example.chess"}}},
        {"neither identifier nor path, the application the person removed: left alone",
         {editorRecord},
         {item("Editor", std::nullopt, std::nullopt)},
         {},
         {},
         {},
         {},
         {},
         {"com.example.editor"}},
        {"neither identifier nor path, the application held by another item: left alone",
         {editorRecord},
         {item("Editor", std::nullopt, std::nullopt), item("My Editor", "com.example.editor", editor, true)},
         {},
         {},
         {},
         {},
         {}},
        {"neither identifier nor path, the bundle's path held by an item without identifier: left alone",
         {toolRecord},
         {item("Tool", std::nullopt, std::nullopt), item("Tool copy", std::nullopt, toolAfter, true)},
         {},
         {},
         {},
         {},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        grace = {};
        // Put in after the reset, so the deadlines at the start are exactly those the row names.
        grace.pendingUnavailableBundleIds = row.waitingBefore;
        rescans.clear();
        const AppChanges changes = diff(row.installed, row.items, 10, row.removedByUser);
        // QHash gives its keys in no fixed order, so they are sorted before the comparison. A row
        // expecting several would have to list them sorted too.
        QStringList waiting = grace.pendingUnavailableBundleIds.keys();
        waiting.sort();
        EXPECT_EQ(titlesOf(changes.removals), row.removed);
        EXPECT_EQ(waiting, row.waiting);
        // Collected into maps and compared as a whole, so an unexpected move fails the row just as
        // a missing one does.
        std::map<QString, QString> moved;
        for (const auto& [node, path] : changes.pathUpdates) {
            moved[node->title] = resolve(path);
        }
        std::map<QString, QString> expectedMoves;
        for (const auto& [title, path] : row.moved) {
            expectedMoves[title] = resolve(path);
        }
        EXPECT_EQ(moved, expectedMoves);
        // An override is how the diff hands an item its new identifier, for a followed bundle as
        // well as for an item recognised by its title.
        std::map<QString, QString> identified;
        for (const auto& [node, id] : changes.overrides) {
            identified[node->title] = id;
        }
        EXPECT_EQ(identified, row.identified);
        // Each listed application is either held or taken over by an item, removed by the person,
        // or manual, and none of these may be added.
        EXPECT_TRUE(changes.additions.empty()) << "nothing comes in a second time";
    }
}

TEST_F(DiffTest, ATwinWhoseCopyComesBackWithinItsGraceKeepsItsItem) {
    const QString twin = bundle(applications, "Twin", "com.example.twin");
    const QString twinHome = homeApplications + "/Twin.app";
    // Two items share an identifier, but only the copy in the applications folder exists and is
    // listed at first. The scan at 0 must therefore make exactly one entry, for the home copy.
    const std::vector<AppItemSnapshot> items = {item("Twin home", "com.example.twin", twinHome),
                                                item("Twin", "com.example.twin", twin)};
    std::vector<OsxApp> installed = {record("Twin", "com.example.twin", twin)};
    EXPECT_TRUE(diff(installed, items, 0).removals.empty());
    ASSERT_EQ(grace.pendingUnavailableBundleIds.size(), 1);
    // The home folder's file system is back.
    installed.push_back(
        record("Twin", "com.example.twin", bundle(homeApplications, "Twin", "com.example.twin")));
    // The second copy now has both a bundle and a record. At 10 its entry is dropped, and the scan
    // at 40, past the original deadline of 30, confirms that no trace of the wait is left.
    EXPECT_TRUE(diff(installed, items, 10).removals.empty());
    EXPECT_TRUE(grace.pendingUnavailableBundleIds.isEmpty());
    EXPECT_TRUE(diff(installed, items, 40).removals.empty());
}

// ---------------------------------------------------------------- additions

TEST_F(DiffTest, WhichInstalledApplicationsComeIn) {
    const QString inGrid = bundle(applications, "InGrid", "com.example.ingrid");
    const QString fresh = bundle(applications, "Fresh", "com.example.fresh");
    const QString refused = bundle(applications, "Refused", "com.example.refused");
    const QString manual = bundle(applications, "Manual");
    const std::vector<OsxApp> installed = {
        record("InGrid", "com.example.ingrid", inGrid),
        record("Fresh", "com.example.fresh", fresh),
        record("Refused", "com.example.refused", refused),
        record("Manual", manualAppId(manual), manual),
    };
    // Collects the titles for which the diff asks whether the wait is over. Asking about an
    // application that cannot come in would start a wait for nothing, so the calls matter as much
    // as the additions.
    QStringList asked;
    // Three of the four records are ruled out before the question is asked: InGrid has an item,
    // Refused is in the removed set, and Manual has an identifier made from its path. Fresh is
    // left, and the answer yes lets it in.
    const AppChanges changes = diff(installed, {item("InGrid", "com.example.ingrid", inGrid)}, 0,
                                    {"com.example.refused"}, [&](const OsxApp& r) {
                                        asked << r.title;
                                        return true;
                                    });
    EXPECT_EQ(asked, QStringList{"Fresh"})
        << "only new, not removed, not manual records wait for their grace";
    ASSERT_EQ(changes.additions.size(), 1u);
    EXPECT_EQ(changes.additions[0].bundleId, "com.example.fresh");
}

TEST_F(DiffTest, AdditionDeadlinesArePrunedOnceTheApplicationIsInTheGridOrGone) {
    const QString fresh = bundle(applications, "Fresh", "com.example.fresh");
    // Deadlines for additions are filed under the resolved path, unlike those for removals, which
    // usually go by bundle identifier.
    const QString resolvedFresh = resolve(fresh);
    // Both deadlines are 15 and the scans run at 1 and 2, so nothing here expires. An entry
    // disappears because its application is gone or already has an item, not because of time.
    grace.pendingAdditionDeadlines.insert(resolvedFresh, 15);
    grace.pendingAdditionDeadlines.insert(applications + "/Vanished.app", 15);
    // Still new: its deadline stays, the other one goes.
    diff({record("Fresh", "com.example.fresh", fresh)}, {}, 1, {}, [](const OsxApp&) { return false; });
    EXPECT_EQ(grace.pendingAdditionDeadlines.keys(), QStringList{resolvedFresh});
    // Put into the grid by other means: pruned, and not offered again.
    QStringList asked;
    // The callback would answer yes, so an application offered again by mistake would show up both
    // in asked and in the additions.
    const AppChanges changes = diff({record("Fresh", "com.example.fresh", fresh)},
                                    {item("Fresh", "com.example.fresh", fresh)}, 2, {}, [&](const OsxApp& r) {
                                        asked << r.title;
                                        return true;
                                    });
    EXPECT_TRUE(grace.pendingAdditionDeadlines.isEmpty());
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(changes.additions.empty());
}

// ---------------------------------------------------------------- titles

TEST_F(DiffTest, TitleRules) {
    const QString path = bundle(applications, "Notes", "com.example.notes");
    // The file is called Writer while its record says Writer Pro, so the row for the moved item
    // can tell the recorded title from the file name.
    const QString moved = bundle(homeApplications, "Writer", "com.example.writer");
    const std::vector<OsxApp> installed = {
        record("Notes", "com.example.notes", path),
        record("Writer Pro", "com.example.writer", moved),
    };
    struct Row {
        const char* name;
        AppItemSnapshot item;
        // When this is unset the loop stops after checking that there is no update, and isCustom
        // is not looked at.
        std::optional<QString> title; // none: no update
        bool isCustom;
    };
    // The flag decides how a difference in case counts. An automatic "notes" stays as it is, but
    // an unset "notes" is settled as automatic and becomes "Notes". An unset "My Notes" keeps its
    // text and still gets an update, because the decision that it is custom has to be recorded.
    const std::vector<Row> rows = {
        {"a custom title is kept", item("My Notes", "com.example.notes", path, true), std::nullopt, true},
        {"a custom title is kept, also one differing only in case",
         item("NOTES", "com.example.notes", path, true), std::nullopt, true},
        {"an automatic title follows the bundle", item("Old Notes", "com.example.notes", path, false),
         "Notes", false},
        {"an automatic title that differs only in case stays",
         item("notes", "com.example.notes", path, false), std::nullopt, false},
        {"unset and equal to the file name: automatic, recorded",
         item("notes", "com.example.notes", path, std::nullopt), "Notes", false},
        {"unset and the user's own: custom, recorded",
         item("My Notes", "com.example.notes", path, std::nullopt), "My Notes", true},
        {"an item that moved takes the title at its new place",
         item("Writer", "com.example.writer", applications + "/Writer.app", false), "Writer Pro", false},
        {"no installed record, no update",
         item("Ghost", "com.example.ghost", bundle(elsewhere, "Ghost"), false), std::nullopt, false},
        {"without a path, found by identifier", item("Old Notes", "com.example.notes", std::nullopt, false),
         "Notes", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        grace = {};
        const AppChanges changes = diff(installed, {row.item});
        if (!row.title) {
            EXPECT_TRUE(changes.titleUpdates.empty());
            continue;
        }
        // One item may get one update at most, even when it moves in the same scan, as Writer
        // does.
        ASSERT_EQ(changes.titleUpdates.size(), 1u);
        EXPECT_EQ(changes.titleUpdates[0].item, row.item.node);
        EXPECT_EQ(changes.titleUpdates[0].title, *row.title);
        EXPECT_EQ(changes.titleUpdates[0].isCustom, row.isCustom);
    }
}

TEST_F(DiffTest, FolderPrefixesNeedTheSlash) {
    // Fixed strings are enough, since the check is called without a fixture path and compares
    // text. Neither the folders nor the bundles need to exist.
    const QStringList folders{"/Applications", "/System/Applications"};
    struct Row {
        const char* path;
        bool inside;
    };
    // "/ApplicationsOld/Foo.app" begins with the text "/Applications" but has no slash after it,
    // so it is outside. The folder itself is not inside either, and a folder name in the middle of
    // a path, as under "/Volumes/Disk", does not count.
    for (const Row& row : std::vector<Row>{{"/Applications/Foo.app", true},
                                           {"/Applications/Utilities/Foo.app", true},
                                           {"/ApplicationsOld/Foo.app", false},
                                           {"/Applications", false},
                                           {"/System/Applications/Foo.app", true},
                                           {"/Volumes/Disk/Applications/Foo.app", false}}) {
        EXPECT_EQ(AppScanDiff::liesInside(row.path, folders), row.inside) << row.path;
    }
}

} // namespace

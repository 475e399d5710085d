/*
 * Builds application bundles and grid items in the fixture, asks buildPlan about their ids, and
 * checks where each chosen id ends up: among the candidates, among the skipped with a reason key,
 * or nowhere. The fixture's root holds the items, and its workspace answers which bundle belongs
 * to an id and which applications run, so a test fills both before it builds a plan. Permission
 * tests run the planning inside runAs as an ordinary user and assert afterwards on results
 * captured by reference. The remaining tests call the plan's helpers directly: associated data,
 * ByHost preference names and eligibility for the administrator path.
 */
#include "uninstall/UninstallFixture.h"

#include "platform/Bundle.h"
#include "uninstall/UninstallAppsAction.h"

#include <QFileInfo>

#include <unistd.h>

namespace mosaro::test {
namespace {

using namespace UninstallAppsAction;

// The setUp functions reach fixture members through a reference to this type. TEST_F bodies belong
// to a derived class, and C++ gives no protected access through a base reference, so the members
// used there must be public.
class UninstallPlanTest : public UninstallTest {};

// One chosen application and what the plan makes of it.
struct SkipCase {
    // Shown by SCOPED_TRACE, so a failure in the shared loop tells which case it belongs to.
    const char* name;
    // Builds the fixture; returns the item's id.
    std::function<qint64(UninstallPlanTest&)> setUp;
    // Compared with the reason key itself, not with a translated text, so the cases don't depend
    // on the interface language.
    const char* expectedReason; // nullptr: a candidate
};

// The cases run one after another on a single fixture. Bundles, grid items and workspace entries
// pile up, so every case that makes a bundle needs a path and a bundle id of its own.
TEST_F(UninstallPlanTest, EachApplicationIsACandidateOrSkippedForTheFirstReasonThatHolds) {
    const std::vector<SkipCase> cases{
        {"stored path and bundle id both unknown",
         [](UninstallPlanTest& t) {
             // No bundle is made at this path and the workspace gets no entry for the id, so both
             // ways of finding the application fail.
             return t.addApp(QStringLiteral("Gone"), QStringLiteral("com.example.gone"),
                             t.applications() + QStringLiteral("/Gone.app"));
         },
         "uninstall_reason_not_found"},
        {"no path and no bundle id",
         [](UninstallPlanTest& t) { return t.addApp(QStringLiteral("Nothing"), std::nullopt, std::nullopt); },
         "uninstall_reason_not_found"},
        {"stored path gone, bundle id found by the workspace",
         [](UninstallPlanTest& t) {
             // The bundle lies at Moved.app while the item stores Old/Moved.app. The stored path
             // therefore leads nowhere, and the workspace entry is what turns the item into a
             // candidate.
             const QString moved = t.makeBundle(t.applications() + QStringLiteral("/Moved.app"),
                                                QStringLiteral("com.example.moved"));
             t.workspace->bundles.insert(QStringLiteral("com.example.moved"), moved);
             return t.addApp(QStringLiteral("Moved"), QStringLiteral("com.example.moved"),
                             t.applications() + QStringLiteral("/Old/Moved.app"));
         },
         nullptr},
        {"self by an edition's identifier",
         [](UninstallPlanTest& t) {
             // The bundle's file name and place are deliberately unremarkable: the identifier
             // alone has to mark it as the launcher itself.
             const QString path = t.makeBundle(t.applications() + QStringLiteral("/Other Mosaro.app"),
                                               QStringLiteral("com.quorvane.mosaro.app.dovozi.debug"));
             return t.addApp(QStringLiteral("Mosaro"), QStringLiteral("com.quorvane.mosaro.app.dovozi.debug"),
                             path);
         },
         "uninstall_reason_mosaro"},
        {"self by its own bundle path",
         [](UninstallPlanTest& t) {
             // The reverse of the case before: the id is unrelated, so the match has to come from
             // the path of the running bundle.
             return t.addApp(QStringLiteral("Me"), QStringLiteral("com.example.notme"),
                             Bundle::main().path());
         },
         "uninstall_reason_mosaro"},
        {"system application",
         [](UninstallPlanTest& t) {
             // The system folder is looked for beneath the fixture's systemRoot(), which lets the
             // test create a system application without touching the real /System.
             const QString path =
                 t.makeBundle(t.env.systemRoot() + QStringLiteral("/System/Applications/Clock.app"),
                              QStringLiteral("com.example.clock"));
             return t.addApp(QStringLiteral("Clock"), QStringLiteral("com.example.clock"), path);
         },
         "uninstall_reason_system"},
        {"a folder merely named like System",
         [](UninstallPlanTest& t) {
             // "/SystemData" begins with the same characters as "/System". A bare string prefix
             // test would skip this tool as a system application; the comparison has to stop at a
             // folder boundary.
             const QString path = t.makeBundle(t.env.systemRoot() + QStringLiteral("/SystemData/Tool.app"),
                                               QStringLiteral("com.example.tool"));
             return t.addApp(QStringLiteral("Tool"), QStringLiteral("com.example.tool"), path);
         },
         nullptr},
        {"not an application bundle",
         [](UninstallPlanTest& t) {
             // The folder exists and has a bundle id, but its extension is not .app. It is
             // reported with the same key as an application that cannot be found.
             const QString path = t.makeBundle(t.applications() + QStringLiteral("/Plugin.bundle"),
                                               QStringLiteral("com.example.plugin"));
             return t.addApp(QStringLiteral("Plugin"), QStringLiteral("com.example.plugin"), path);
         },
         "uninstall_reason_not_found"},
        {"extension in capitals",
         [](UninstallPlanTest& t) {
             // The .app extension counts in any case here, unlike the .plist extension in
             // ByHostPreferenceName below, where capitals are refused.
             const QString path = t.makeBundle(t.applications() + QStringLiteral("/Caps.APP"),
                                               QStringLiteral("com.example.caps"));
             return t.addApp(QStringLiteral("Caps"), QStringLiteral("com.example.caps"), path);
         },
         nullptr},
        {"running, matched by bundle id",
         [](UninstallPlanTest& t) {
             const QString path = t.makeBundle(t.applications() + QStringLiteral("/Busy.app"),
                                               QStringLiteral("com.example.busy"));
             // The entry has no bundle path, so the id is all that can match.
             t.workspace->running.push_back({10, QStringLiteral("com.example.busy"), std::nullopt, {}});
             return t.addApp(QStringLiteral("Busy"), QStringLiteral("com.example.busy"), path);
         },
         "uninstall_reason_running"},
        {"running, matched by bundle path under another id",
         [](UninstallPlanTest& t) {
             const QString path = t.makeBundle(t.applications() + QStringLiteral("/Twin.app"),
                                               QStringLiteral("com.example.twin"));
             // The id differs, which leaves the path. The trailing "/./" makes the two strings
             // unequal although they name the same folder, so the match holds only if paths are
             // normalised before they are compared.
             t.workspace->running.push_back(
                 {11, QStringLiteral("com.example.other"), path + QStringLiteral("/./"), {}});
             return t.addApp(QStringLiteral("Twin"), QStringLiteral("com.example.twin"), path);
         },
         "uninstall_reason_running"},
        {"another application runs",
         [](UninstallPlanTest& t) {
             const QString path = t.makeBundle(t.applications() + QStringLiteral("/Idle.app"),
                                               QStringLiteral("com.example.idle"));
             // Neither the id nor the path of the running application is that of Idle.app, so the
             // mere presence of a running application must not cause a skip.
             t.workspace->running.push_back({12,
                                             QStringLiteral("com.example.other"),
                                             t.applications() + QStringLiteral("/Other.app"),
                                             {}});
             return t.addApp(QStringLiteral("Idle"), QStringLiteral("com.example.idle"), path);
         },
         nullptr},
    };
    for (const SkipCase& c : cases) {
        SCOPED_TRACE(c.name);
        UninstallPlanTest& self = *this;
        const qint64 id = c.setUp(self);
        // The plan is asked about this case's id alone; items left in root by earlier cases must
        // not show up in it.
        const Plan plan = buildPlan({id}, root);
        if (c.expectedReason) {
            EXPECT_TRUE(plan.candidates.empty());
            // ASSERT rather than EXPECT, because the next line indexes the list. A failure here
            // ends the whole test, so the later cases are not run.
            ASSERT_EQ(plan.skipped.size(), 1u);
            EXPECT_EQ(plan.skipped[0].reasonKey, QLatin1String(c.expectedReason));
        } else {
            EXPECT_TRUE(plan.skipped.empty());
            ASSERT_EQ(plan.candidates.size(), 1u);
            // The id comes back in itemIds even when the bundle was found somewhere other than the
            // stored path.
            EXPECT_EQ(plan.candidates[0].itemIds, QList<qint64>{id});
        }
        // The workspace outlives the round, so a running application of one case would otherwise
        // still be running in the next.
        workspace->running.clear();
    }
}

// Two reasons hold at once here, immutable and running. Expecting the protected key fixes their
// order: closing the application would not make such a bundle removable.
TEST_F(UninstallPlanTest, ImmutableBundlesAreProtectedBeforeTheRunningTest) {
    // Either inode flag must be enough by itself to protect a bundle, so they are tried
    // separately.
    const struct {
        const char* name;
        int flags;
    } cases[] = {{"system immutable", FS_IMMUTABLE_FL}, {"user immutable", FS_APPEND_FL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name becomes part of the file name, so the second round works on a fresh bundle
        // rather than the one already flagged.
        const QString path = makeBundle(applications() + QStringLiteral("/Locked ") + QLatin1String(c.name) +
                                            QStringLiteral(".app"),
                                        QStringLiteral("com.example.locked"));
        const InodeFlags flags(path, c.flags);
        // Not every file system supports these flags, and setting them can fail. GTEST_SKIP
        // returns from the test body, so the remaining case is skipped too.
        if (!flags.set) {
            GTEST_SKIP() << "this file system keeps no inode flags";
        }
        // Matches the locked bundle by id, so the plan would report "running" if it tested for
        // that first.
        workspace->running.push_back({10, QStringLiteral("com.example.locked"), std::nullopt, {}});
        const Plan plan =
            buildPlan({addApp(QStringLiteral("Locked"), QStringLiteral("com.example.locked"), path)}, root);
        ASSERT_EQ(plan.skipped.size(), 1u);
        EXPECT_EQ(plan.skipped[0].reasonKey, QStringLiteral("uninstall_reason_protected"));
        // The administrator path must refuse the bundle as well; otherwise a protected application
        // could still be offered through it.
        EXPECT_FALSE(isPrivilegedEligible({{1}, QStringLiteral("Locked"), path}));
    }
}

// Candidates are merged by the bundle they resolve to, whereas skipped items are listed one by
// one, even when two of them name the same application.
TEST_F(UninstallPlanTest, ItemsOfOneApplicationMergeIntoOneCandidateAndSkipsRepeat) {
    const QString notes =
        makeBundle(applications() + QStringLiteral("/Notes.app"), QStringLiteral("com.example.notes"));
    const QString system = makeBundle(env.systemRoot() + QStringLiteral("/System/Applications/Clock.app"),
                                      QStringLiteral("com.example.clock"));
    // Gives the notes application real data to find. Without it the empty associatedDataGroups
    // below would prove nothing.
    TempEnvironment::writeFile(library() + QStringLiteral("/Preferences/com.example.notes.plist"), "x");
    const qint64 first = addApp(QStringLiteral("Notes"), QStringLiteral("com.example.notes"), notes);
    const qint64 clock1 = addApp(QStringLiteral("Clock"), QStringLiteral("com.example.clock"), system);
    // The second item reaches the same bundle through a link in its path.
    QFile::link(applications(), env.systemRoot() + QStringLiteral("/Apps"));
    // The stored path runs through the Apps link, so as a string it differs from the first item's
    // path. The two merge only once links are resolved.
    const qint64 second = addApp(QStringLiteral("Notes copy"), QStringLiteral("com.example.notes"),
                                 env.systemRoot() + QStringLiteral("/Apps/Notes.app"));
    const qint64 clock2 = addApp(QStringLiteral("Clock 2"), QStringLiteral("com.example.clock"), system);
    // A group is a grid item but not an application. Like the id 9999 below, for which this test
    // adds no item, it must yield neither a candidate nor a skipped entry.
    const qint64 groupId =
        root->insertItemCopy(LaunchpadGroup(0, QStringLiteral("G"), QStringLiteral("g")))->id;

    // The order of the ids matters: second comes before first, so the merged candidate lists
    // {second, first} and takes its title from second, "Notes copy".
    const Plan plan = buildPlan({second, clock1, groupId, 9999, first, clock2}, root);
    ASSERT_EQ(plan.candidates.size(), 1u);
    EXPECT_EQ(plan.candidates[0].itemIds, (QList<qint64>{second, first}));
    EXPECT_EQ(plan.candidates[0].title, QStringLiteral("Notes copy"));
    // The title comes from the item stored through the link, yet the url is the resolved bundle
    // path.
    EXPECT_EQ(plan.candidates[0].url, notes);
    ASSERT_EQ(plan.skipped.size(), 2u);
    // Both clock items share a path and an id but keep separate entries, in the order in which
    // they were chosen.
    EXPECT_EQ(plan.skipped[0],
              (SkippedApp{QStringLiteral("Clock"), QStringLiteral("uninstall_reason_system")}));
    EXPECT_EQ(plan.skipped[1],
              (SkippedApp{QStringLiteral("Clock 2"), QStringLiteral("uninstall_reason_system")}));
    EXPECT_TRUE(plan.associatedDataGroups.empty()) << "data is offered for one chosen item only";

    EXPECT_EQ(buildPlan({}, root), Plan{});
    // Of three skipped entries the two with the running key stay, in their order: A and C. B was
    // skipped as a system application and drops out.
    EXPECT_EQ(runningAppTitles({{QStringLiteral("A"), QStringLiteral("uninstall_reason_running")},
                                {QStringLiteral("B"), QStringLiteral("uninstall_reason_system")},
                                {QStringLiteral("C"), QStringLiteral("uninstall_reason_running")}}),
              (QStringList{QStringLiteral("A"), QStringLiteral("C")}));
}

// What the user cannot delete is still a candidate if the administrator path can move it. Of the
// four bundles, Shared passes that way, Own passes because the user may delete it, and Deep and
// Foreign pass neither test.
TEST_F(UninstallPlanTest, AnOrdinaryUserMayUninstallWhatTheAdministratorPathCanMove) {
    // Root owns every bundle; the user can delete none of them itself.
    const QString direct =
        makeBundle(applications() + QStringLiteral("/Shared.app"), QStringLiteral("com.example.s"));
    // One folder further down than Shared.app, and that depth is what puts it out of the
    // administrator path's reach.
    const QString deeper =
        makeBundle(applications() + QStringLiteral("/Suite/Deep.app"), QStringLiteral("com.example.d"));
    // Gets mode 01777 below. Everybody may write in such a folder, but the sticky bit lets only an
    // entry's owner, the folder's owner or root remove an entry, so write permission on the folder
    // is not a sufficient test.
    const QString sticky = env.home() + QStringLiteral("/Applications");
    const QString foreign =
        makeBundle(sticky + QStringLiteral("/Foreign.app"), QStringLiteral("com.example.f"));
    const QString own = makeBundle(sticky + QStringLiteral("/Own.app"), QStringLiteral("com.example.o"));
    ::chmod(QFile::encodeName(sticky).constData(), 01777);
    ::chown(QFile::encodeName(own).constData(), nobodyUid, nobodyGid);
    openUpFixture();
    const qint64 a = addApp(QStringLiteral("Shared"), QStringLiteral("com.example.s"), direct);
    const qint64 b = addApp(QStringLiteral("Deep"), QStringLiteral("com.example.d"), deeper);
    const qint64 c = addApp(QStringLiteral("Foreign"), QStringLiteral("com.example.f"), foreign);
    const qint64 d = addApp(QStringLiteral("Own"), QStringLiteral("com.example.o"), own);

    Plan plan;
    // Both flags start as the opposite of what is expected, so the test also fails if the function
    // given to runAs is not run.
    bool requiresDirect = false;
    bool requiresOwn = true;
    // Permission checks give root a different answer than an ordinary user, so the plan has to be
    // built under the other identity. The items were added before, and the expectations follow
    // once it has ended.
    runAs(nobodyUid, nobodyGid, [&] {
        plan = buildPlan({a, b, c, d}, root);
        requiresDirect = requiresPrivileges({{a}, QStringLiteral("Shared"), direct});
        requiresOwn = requiresPrivileges({{d}, QStringLiteral("Own"), own});
    });
    ASSERT_EQ(plan.candidates.size(), 2u);
    EXPECT_EQ(plan.candidates[0].url, direct);
    EXPECT_EQ(plan.candidates[1].url, own) << "the owner may delete in a sticky folder";
    ASSERT_EQ(plan.skipped.size(), 2u);
    // Deep is not directly in the applications folder and Foreign belongs to root inside the
    // sticky folder, so both end with the permission key.
    EXPECT_EQ(plan.skipped[0],
              (SkippedApp{QStringLiteral("Deep"), QStringLiteral("uninstall_reason_permission")}));
    EXPECT_EQ(plan.skipped[1],
              (SkippedApp{QStringLiteral("Foreign"), QStringLiteral("uninstall_reason_permission")}));
    EXPECT_TRUE(requiresDirect);
    EXPECT_FALSE(requiresOwn) << "not directly in the applications folder";
}

// A link left behind after its bundle has gone would dangle, so the plan collects the links along
// with the bundle. Links that don't look like applications stay out.
TEST_F(UninstallPlanTest, AnApplicationReachedThroughLinksIsPlannedWithEveryLinkToIt) {
    // Lies outside both application folders, so the plan can connect it with them only by
    // following links.
    const QString real = makeBundle(env.systemRoot() + QStringLiteral("/Opt/Real.app"), QStringLiteral("r"));
    const QString userApplications = env.home() + QStringLiteral("/Applications");
    QDir().mkpath(userApplications);
    QDir().mkpath(applications() + QStringLiteral("/Tools"));
    // Takes the target first, then the place of the link, and returns that place so the expected
    // list can be written in one go. A failed symlink is reported but does not stop the test.
    const auto link = [](const QString& target, const QString& at) {
        EXPECT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
        return at;
    };
    // The first target is relative and so is resolved from the folder that holds the link; the
    // other two are absolute. Together they cover the applications folder, a subfolder of it and
    // the user's own folder.
    QStringList links{link(QStringLiteral("../Opt/Real.app"), applications() + QStringLiteral("/Alias.app")),
                      link(real, applications() + QStringLiteral("/Tools/Also.app")),
                      link(real, userApplications + QStringLiteral("/Real.app"))};
    // The plan's links are compared as a whole list and expected in sorted order, not in the order
    // of creation.
    links.sort();
    // This link and the next two must not be listed: one has a hidden name, one points to a bundle
    // that was never made, and one lacks the .app extension.
    link(real, applications() + QStringLiteral("/.Hidden.app"));
    link(applications() + QStringLiteral("/Gone.app"), applications() + QStringLiteral("/Dangling.app"));
    link(real, applications() + QStringLiteral("/NotABundle"));

    // The grid holds where the links lead, as the scanner stores it, or a link.
    for (const QString& stored : {real, applications() + QStringLiteral("/Alias.app")}) {
        SCOPED_TRACE(stored.toStdString());
        const qint64 id = addApp(QStringLiteral("Real"), QStringLiteral("r"), stored);
        const Plan plan = buildPlan({id}, root);
        ASSERT_EQ(plan.candidates.size(), 1u);
        EXPECT_EQ(plan.candidates[0].url, real);
        // The same full list is expected for both stored paths. When the grid holds Alias.app,
        // that link is still among those to be removed.
        EXPECT_EQ(plan.candidates[0].links, links);
    }

    // The administrator path takes links from the two application folders only.
    const QString shared = makeBundle(applications() + QStringLiteral("/Shared.app"), QStringLiteral("s"));
    const QString mine = link(shared, userApplications + QStringLiteral("/Mine.app"));
    const QString tool = link(shared, applications() + QStringLiteral("/Tools/Tool.app"));
    // The user's own Applications folder is one of the two allowed places.
    EXPECT_TRUE(isPrivilegedEligible({{1}, QStringLiteral("Shared"), shared, {mine}}));
    // One link out of place is enough to refuse the candidate: Tool.app sits in the Tools
    // subfolder, although Mine.app is fine.
    EXPECT_FALSE(isPrivilegedEligible({{1}, QStringLiteral("Shared"), shared, {mine, tool}}));
    // The path given as a link lies in Opt, outside both application folders.
    EXPECT_FALSE(isPrivilegedEligible({{1}, QStringLiteral("Shared"), shared, {real}}));
}

// The bundle's properties are chosen to try the name rules: a display name to be trimmed to "Notes
// Pro", a bundle name ".." that must not serve as a path component, and an executable name equal
// to the bundle id. The plain "Notes" is both the item's title and the bundle's file name.
TEST_F(UninstallPlanTest, AssociatedDataIsGroupedFromTheBundleIdAndTheNameTokens) {
    const QString uuid = QStringLiteral("0A1b2C3d-4E5f-6A7b-8C9d-0E1F2a3B4c5D");
    const QString bundle =
        makeBundle(applications() + QStringLiteral("/Notes.app"), QStringLiteral("com.example.notes"),
                   {{QStringLiteral("CFBundleDisplayName"), QStringLiteral(" Notes Pro\n")},
                    {QStringLiteral("CFBundleName"), QStringLiteral("..")},
                    {QStringLiteral("CFBundleExecutable"), QStringLiteral("com.example.notes")}});
    // Mixes files that belong to the application with near misses in ByHost: a name without a
    // UUID, one with the wrong extension and one with another bundle id.
    const QStringList present{
        QStringLiteral("Preferences/com.example.notes.plist"),
        QStringLiteral("Preferences/Notes Pro.plist"),
        QStringLiteral("Preferences/ByHost/com.example.notes.") + uuid + QStringLiteral(".plist"),
        QStringLiteral("Preferences/ByHost/com.example.notes.not-a-uuid.plist"),
        QStringLiteral("Preferences/ByHost/com.example.notes.") + uuid + QStringLiteral(".txt"),
        QStringLiteral("Preferences/ByHost/com.example.other.") + uuid + QStringLiteral(".plist"),
        QStringLiteral("Application Support/com.example.notes/data"),
        QStringLiteral("Containers/com.example.notes/x"),
        QStringLiteral("Caches/Notes/c"),
        QStringLiteral("Cookies/com.example.notes.binarycookies"),
    };
    for (const QString& file : present) {
        TempEnvironment::writeFile(library() + QLatin1Char('/') + file, "x");
    }
    const qint64 id = addApp(QStringLiteral("Notes"), QStringLiteral("com.example.notes"), bundle);
    const Plan plan = buildPlan({id}, root);
    ASSERT_EQ(plan.candidates.size(), 1u);

    const QString lib = library() + QLatin1Char('/');
    // Only groups with something in them are returned, and in a fixed order: settings, application
    // files, caches.
    ASSERT_EQ(plan.associatedDataGroups.size(), 3u) << "no group for the logs, none of which exist";
    const AssociatedDataGroup& settings = plan.associatedDataGroups[0];
    EXPECT_EQ(settings.titleKey, QStringLiteral("uninstall_data_settings"));
    // The executable's name equals the bundle id: its preference file is listed once.
    EXPECT_EQ(settings.urls, (QStringList{lib + QStringLiteral("Preferences/com.example.notes.plist"),
                                          lib + QStringLiteral("Preferences/Notes Pro.plist"),
                                          lib + QStringLiteral("Preferences/ByHost/com.example.notes.") +
                                              uuid + QStringLiteral(".plist")}));
    // The files were written inside these folders, but it is the folders that are offered, so
    // removing them takes the whole content along.
    EXPECT_EQ(plan.associatedDataGroups[1],
              (AssociatedDataGroup{QStringLiteral("uninstall_data_app_files"),
                                   {lib + QStringLiteral("Application Support/com.example.notes"),
                                    lib + QStringLiteral("Containers/com.example.notes")}}));
    // URLs are compared in order: the cookie file comes before the cache folder, which was found
    // by name rather than by bundle id.
    EXPECT_EQ(plan.associatedDataGroups[2],
              (AssociatedDataGroup{QStringLiteral("uninstall_data_caches"),
                                   {lib + QStringLiteral("Cookies/com.example.notes.binarycookies"),
                                    lib + QStringLiteral("Caches/Notes")}}));
}

// The id is joined to folders in the library, so it must be exactly one path component. In the
// Logs folder "../Caches" would lead to the whole Caches folder, and ".." in Caches to the library
// itself.
TEST_F(UninstallPlanTest, BundleIdsThatAreNotOneComponentGetNoData) {
    TempEnvironment::writeFile(library() + QStringLiteral("/Preferences/x.plist"), "x");
    // Matches the node's title. It must still not be offered, because without a usable bundle id
    // the name is not searched for either.
    TempEnvironment::writeFile(library() + QStringLiteral("/Caches/Tool/c"), "x");
    // A missing id and an empty one are different values of the optional, so both are tried.
    for (const std::optional<QString>& id :
         {std::optional<QString>(), std::optional<QString>(QString()),
          std::optional<QString>(QStringLiteral(".")), std::optional<QString>(QStringLiteral("..")),
          std::optional<QString>(QStringLiteral("../Caches"))}) {
        SCOPED_TRACE(id.value_or(QStringLiteral("<none>")).toStdString());
        // The node is handed over directly and has no path, so neither root nor a bundle plays a
        // part in the result.
        MosaroAppNode node(1, QStringLiteral("Tool"), QStringLiteral("u"));
        node.bundleId = id;
        EXPECT_TRUE(findAssociatedData(node).empty());
    }
}

// Removing an entry needs write permission on the folder that contains it. Both data folders are
// root's own; the difference lies in who owns Caches and Logs.
TEST_F(UninstallPlanTest, DataTheUserMayNotDeleteIsNotOffered) {
    const QString bundle =
        makeBundle(applications() + QStringLiteral("/Notes.app"), QStringLiteral("com.example.notes"));
    TempEnvironment::writeFile(library() + QStringLiteral("/Caches/com.example.notes/c"), "x");
    TempEnvironment::writeFile(library() + QStringLiteral("/Logs/com.example.notes/l"), "x");
    // The user owns the Caches folder but not the Logs folder.
    for (const QString& folder : {env.home(), library(), library() + QStringLiteral("/Caches")}) {
        ::chown(QFile::encodeName(folder).constData(), nobodyUid, nobodyGid);
    }
    // Has to come before the chmod below, so that Logs ends up as 0755: the user can look inside
    // but not remove anything from it.
    openUpFixture();
    ::chmod(QFile::encodeName(library() + QStringLiteral("/Logs")).constData(), 0755);
    MosaroAppNode node(1, QStringLiteral("Notes"), QStringLiteral("u"));
    node.bundleId = QStringLiteral("com.example.notes");
    node.customPath = bundle;
    std::vector<AssociatedDataGroup> groups;
    // Run as the ordinary user, since root could delete in both folders and the test would see two
    // groups.
    runAs(nobodyUid, nobodyGid, [&] { groups = findAssociatedData(node); });
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].titleKey, QStringLiteral("uninstall_data_caches"));
}

// The name must be the bundle id, a dot, a UUID and ".plist", with nothing added or left out.
TEST(ByHostPreferenceName, NeedsTheBundleIdAUuidAndThePlistExtension) {
    const QString id = QStringLiteral("com.example.app");
    // Each refused name breaks one rule. The third has no first hyphen but an extra digit at the
    // end, so it keeps the 36 characters of a real UUID and a check of the length alone would
    // accept it. Others have a digit too few, the non-hexadecimal G, or an id that merely starts
    // like the right one.
    const struct {
        const char* name;
        bool expected;
    } cases[] = {
        {"com.example.app.01234567-89ab-cdef-0123-456789ABCDEF.plist", true},
        {"com.example.app.01234567-89ab-cdef-0123-456789ABCDE.plist", false},
        {"com.example.app.0123456789ab-cdef-0123-456789ABCDEF0.plist", false},
        {"com.example.app.01234567-89ab-cdef-0123-456789ABCDEG.plist", false},
        {"com.example.app.01234567-89ab-cdef-0123-456789ABCDEF.PLIST", false},
        {"com.example.app01234567-89ab-cdef-0123-456789ABCDEF.plist", false},
        {"com.example.apps.01234567-89ab-cdef-0123-456789ABCDEF.plist", false},
        {"com.example.app.plist", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isByHostPreferenceName(QString::fromLatin1(c.name), id), c.expected) << c.name;
    }
}

} // namespace
} // namespace mosaro::test

/*
 * Checks how application bundles on disk become catalogue records, using folder trees written
 * below the test environment's system root and home. A test writes bundles with the fixture's
 * helpers and calls the listing, which walks application folders, resolves links, reads property
 * lists and returns records sorted by identifier. Other tests feed hand-made records or single
 * bundles to the steps around it: titles, location ranks, duplicate removal and the workspace's
 * lookup. Where log lines are counted, the log is opened before the first scan.
 */
#include "platform/Folders.h"
#include "platform/PropertyList.h"
#include "platform/Workspace.h"
#include "settings/MosaroLogger.h"
#include "settings/Utils.h"
#include "shell/LogLines.h"
#include "support/OddPropertyLists.h"
#include "support/TestEnvironment.h"
#include "views/overlays/AppIdentity.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <sys/time.h>

using namespace mosaro;

namespace {

class Catalogue : public test::EnvironmentTest {
protected:
    // The listing reports resolved paths, so the root is resolved as well; a temporary folder
    // reached through a link would not match as text.
    QString root() const { return QDir(env->systemRoot()).canonicalPath(); }
    QString apps() const { return root() + "/Applications"; }
    QString systemApps() const { return root() + "/System/Applications"; }
    QString homeApps() const { return env->home() + "/Applications"; }

    static void bundle(const QString& path, const QVariantMap& info,
                       PropertyList::Format format = PropertyList::Format::Xml) {
        ASSERT_TRUE(PropertyList::writeFile(path + "/Contents/Info.plist", info, format))
            << path.toStdString();
    }
    // The executable named here is never created, and the bundles are listed all the same.
    static QVariantMap app(const QString& id, const QString& category = {}) {
        QVariantMap info{{"CFBundleIdentifier", id}, {"CFBundleExecutable", "run"}};
        if (!category.isEmpty()) {
            info["LSApplicationCategoryType"] = category;
        }
        return info;
    }
    // lutimes dates the link itself, where utimes would follow it and date the target.
    static void setLinkTime(const QString& path, time_t seconds) {
        timeval times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::lutimes(QFile::encodeName(path).constData(), times), 0);
    }

    // A tree with the odd cases of real application folders.
    void makeTree() {
        bundle(apps() + "/Foo.app", app("com.example.foo", "public.app-category.productivity"));
        bundle(apps() + "/Binary.app", app("com.example.binary"), PropertyList::Format::Binary);
        bundle(apps() + "/.Hidden.app", app("com.example.hidden"));
        bundle(apps() + "/.folder/InHidden.app", app("com.example.inhidden"));
        // The upper-case ending does not make a bundle: Tool.APP is walked as a plain folder, so
        // Inside.app is listed and Tool is not.
        bundle(apps() + "/Tool.APP/Inside.app", app("com.example.inside"));
        bundle(apps() + "/Outer.app", app("com.example.outer"));
        bundle(apps() + "/Outer.app/Contents/Helpers/Nested.app", app("com.example.nested"));
        bundle(apps() + "/Utilities/Util.app", app("com.example.util"));
        bundle(apps() + "/NoId.app", QVariantMap{{"CFBundleName", "NoId"}});
        QFile::link(apps() + "/NoId.app", apps() + "/NoIdLink.app");
        test::TempEnvironment::writeFile(apps() + "/Junk.app/Contents/Info.plist", "not a plist");
        test::TempEnvironment::writeFile(apps() + "/readme.txt", "text");
        // Opt is not an application folder. This bundle is reached only through links, Alias.app
        // below and RealToo.app in the home folder.
        bundle(root() + "/Opt/Real.app", app("com.example.real"));
        QFile::link(root() + "/Opt/Real.app", apps() + "/Alias.app");
        QFile::link(apps(), apps() + "/Utilities/Loop"); // a cycle of links
        bundle(systemApps() + "/Calc.app", app("com.example.calc"));
        QDir().mkpath(homeApps());
        QFile::link(root() + "/Opt/Real.app", homeApps() + "/RealToo.app");
    }

    static QStringList ids(const std::vector<OsxApp>& list) {
        QStringList out;
        for (const auto& a : list) {
            out << a.bundleId;
        }
        return out;
    }
    // Returns the first match, or null if there is none. The pointer leads into the caller's
    // vector, which must outlive it.
    static const OsxApp* find(const std::vector<OsxApp>& list, const QString& id) {
        for (const auto& a : list) {
            if (a.bundleId == id) {
                return &a;
            }
        }
        return nullptr;
    }
};

} // namespace

TEST_F(Catalogue, ListsEveryBundleOnceSkippingHiddenAndNestedOnesInIdentifierOrder) {
    makeTree();
    const auto list = Utils::installedApps(std::nullopt, true);
    const QString noId = manualAppId(apps() + "/NoId.app");
    const QString junk = manualAppId(apps() + "/Junk.app");

    // com.example.real stands twice because links in two application folders lead to it. The
    // listing does not merge records with a declared identifier; resolveDuplicateApps does that.
    QStringList expected{"com.example.binary",
                         "com.example.calc",
                         "com.example.foo",
                         "com.example.inside",
                         "com.example.outer",
                         "com.example.real",
                         "com.example.real",
                         "com.example.util",
                         noId,
                         junk};
    // Which of the two made-up identifiers comes first depends on their hashes, so the expected
    // order is sorted here and not written out.
    std::sort(expected.begin(), expected.end(), Utils::ordinalLess);
    EXPECT_EQ(ids(list), expected);

    const OsxApp* foo = find(list, "com.example.foo");
    ASSERT_TRUE(foo);
    EXPECT_EQ(foo->title, "Foo");
    EXPECT_EQ(foo->customPath, apps() + "/Foo.app");
    EXPECT_EQ(foo->category, QStringLiteral("public.app-category.productivity"));
    EXPECT_GT(foo->modDate, 0);

    // A bundle without an identifier reached twice is listed once, under the
    // hash of its resolved path.
    const OsxApp* manual = find(list, noId);
    ASSERT_TRUE(manual);
    EXPECT_EQ(manual->customPath, apps() + "/NoId.app");
    // The prefix manual_app_ has 11 characters, which leaves 32 for the hash: 11 + 32 = 43.
    EXPECT_EQ(manual->bundleId.size(), 43);
    EXPECT_FALSE(manual->category);
    EXPECT_EQ(find(list, junk)->title, "Junk");
}

TEST_F(Catalogue, AStopEndsTheListingAtItsNextEntryAndGivesNothing) {
    makeTree();
    const std::vector<OsxApp> whole = Utils::installedApps(std::nullopt, true);
    int asked = 0;
    // A callback that returns false must not change the result. Its count is the number of moments
    // at which a stop is possible, and the loop below tries them one by one.
    const auto never = Utils::installedApps(std::nullopt, true, [&asked] {
        ++asked;
        return false;
    });
    ASSERT_TRUE(never);
    EXPECT_EQ(ids(*never), ids(whole));
    // Asked between entries, also inside nested folders: a stop at any of
    // those moments ends the walk there, with nothing listed.
    for (int at = 1; at <= asked; ++at) {
        int calls = 0;
        // Answers true from call number at onwards. With at = 3, two entries pass and the third
        // ends the walk; if an outer folder carried on after that, calls would reach 4.
        const auto cut = Utils::installedApps(std::nullopt, true, [&calls, at] { return ++calls >= at; });
        EXPECT_FALSE(cut) << "listed although stopped at entry " << at;
        EXPECT_EQ(calls, at) << "the walk went on after the stop at entry " << at;
    }
    EXPECT_GT(asked, 15) << "not asked for each entry";
}

// The deep files are nested far enough to exhaust the stack of a recursive reader, opening a fifo
// that has no writer blocks, and /dev/zero has no end. The reader must refuse these files, while
// their bundles still appear in the list.
TEST_F(Catalogue, OddInfoPlistsNeitherCrashNorBlockTheListingAndAreLoggedOnce) {
    bundle(apps() + "/Foo.app", app("com.example.foo"));
    struct Odd {
        const char* name;
        std::function<void(const QString&)> make; // given the Info.plist path
        const char* reason;
    };
    const Odd odds[] = {
        {"DeepXml",
         [](const QString& p) { test::TempEnvironment::writeFile(p, test::deepXmlPropertyList(200000)); },
         "nested deeper"},
        {"DeepBinary",
         [](const QString& p) { test::TempEnvironment::writeFile(p, test::deepBinaryPropertyList(200000)); },
         "nested deeper"},
        {"Fifo", [](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); },
         "not a regular file"},
        {"Zero", [](const QString& p) { ASSERT_TRUE(QFile::link("/dev/zero", p)); }, "not a regular file"},
    };
    for (const Odd& odd : odds) {
        const QString path = apps() + "/" + odd.name + ".app/Contents/Info.plist";
        // mkfifo and link do not create missing parent folders, so Contents has to exist first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        odd.make(path);
    }
    test::LogLines log(MosaroLogger::filesystem().categoryName());
    for (int scan = 0; scan < 2; ++scan) {
        SCOPED_TRACE(scan);
        const auto list = Utils::installedApps(QStringList{apps()}, false);
        // Each is what any bundle with an unreadable Info.plist is: listed
        // under its name with a made-up identifier.
        QStringList titles;
        for (const OsxApp& a : list) {
            titles << a.title;
        }
        titles.sort();
        EXPECT_EQ(titles, (QStringList{"DeepBinary", "DeepXml", "Fifo", "Foo", "Zero"}));
        for (const Odd& odd : odds) {
            const QString id = manualAppId(apps() + "/" + odd.name + ".app");
            EXPECT_TRUE(find(list, id)) << odd.name;
        }
    }
    for (const Odd& odd : odds) {
        SCOPED_TRACE(odd.name);
        const QStringList lines =
            log.lines().filter(QStringLiteral("/%1.app/Contents/Info.plist").arg(odd.name));
        // Two scans met the file, yet one line is expected: the second scan must not report it
        // again.
        ASSERT_EQ(lines.size(), 1) << log.lines().join("\n").toStdString();
        EXPECT_TRUE(lines[0].contains(QLatin1String(odd.reason))) << lines[0].toStdString();
    }
}

// In UTF-8 the byte 0xE9 opens a three-byte sequence, and the dot after it cannot continue one, so
// the name does not decode. Foo.app shows that the listing goes on past it.
TEST_F(Catalogue, ABundleWhoseNameIsNotUtf8IsLoggedOnceAsSkipped) {
    bundle(apps() + "/Foo.app", app("com.example.foo"));
    // "Café.app" written in Latin-1: no path in the code's strings reaches it.
    const QByteArray raw = QFile::encodeName(apps()) + "/Caf\xe9.app";
    ASSERT_EQ(::mkdir(raw.constData(), 0755), 0);
    ASSERT_EQ(::mkdir((raw + "/Contents").constData(), 0755), 0);
    const QByteArray plist = PropertyList::serialize(app("com.example.cafe"));
    FILE* info = std::fopen((raw + "/Contents/Info.plist").constData(), "w");
    ASSERT_TRUE(info);
    EXPECT_EQ(std::fwrite(plist.constData(), 1, size_t(plist.size()), info), size_t(plist.size()));
    std::fclose(info);
    test::LogLines log(MosaroLogger::filesystem().categoryName());
    for (int scan = 0; scan < 2; ++scan) {
        EXPECT_EQ(ids(Utils::installedApps(QStringList{apps()}, false)), QStringList{"com.example.foo"});
    }
    const QStringList lines = log.lines().filter("not valid UTF-8");
    ASSERT_EQ(lines.size(), 1) << log.lines().join("\n").toStdString();
    EXPECT_TRUE(lines[0].contains(apps() + QString::fromUtf8("/Caf\uFFFD.app"))) << lines[0].toStdString();
}

TEST_F(Catalogue, ALinkedBundleIsListedUnderItsTargetWithTheLinksOwnTime) {
    makeTree();
    // Set after the tree is made, because creating the link gives it the present time, which could
    // not be told from the target's.
    setLinkTime(apps() + "/Alias.app", 1000000000);
    // Only one folder is listed. RealToo.app in the home folder would add a second record with the
    // identifier searched for below.
    const auto list = Utils::installedApps(QStringList{apps()}, true);
    const OsxApp* real = find(list, "com.example.real");
    ASSERT_TRUE(real);
    EXPECT_EQ(real->customPath, root() + "/Opt/Real.app");
    EXPECT_EQ(real->modDate, 1000000000);
    EXPECT_EQ(real->title, "Alias");
}

TEST_F(Catalogue, BundlesAreListedUnderTheirResolvedPathsWhateverFolderLinkLeadsToThem) {
    bundle(root() + "/Opt/Suite/Writer.app", app("com.example.writer"));
    bundle(apps() + "/Plain.app", app("com.example.plain"));
    ASSERT_TRUE(QFile::link(root() + "/Opt/Suite", apps() + "/Suite"));
    ASSERT_TRUE(QFile::link(root() + "/Opt/Missing.app", apps() + "/Broken.app"));
    // The folder link is dated to 2001 while the bundles are written now, so a time taken from the
    // link fails the last check for Writer.
    setLinkTime(apps() + "/Suite", 1000000000);
    struct Case {
        const char* what;
        QString folder;
        QString title;
        QString path;
    };
    // A link to nothing has no target to resolve to, so it is listed under its own path. Writer
    // gets the same resolved path whether its folder link is met on the walk or given as the
    // start.
    const Case cases[] = {
        {"a bundle in a linked folder", apps(), "Writer", root() + "/Opt/Suite/Writer.app"},
        {"a linked folder listed itself", apps() + "/Suite", "Writer", root() + "/Opt/Suite/Writer.app"},
        {"a link to nothing", apps(), "Broken", apps() + "/Broken.app"},
        {"a bundle beside them", apps(), "Plain", apps() + "/Plain.app"},
    };
    for (const Case& c : cases) {
        const auto list = Utils::installedApps(QStringList{c.folder}, true);
        const auto found =
            std::find_if(list.begin(), list.end(), [&](const OsxApp& a) { return a.title == c.title; });
        ASSERT_NE(found, list.end()) << c.what;
        EXPECT_EQ(found->customPath, c.path) << c.what;
        // The bundle's own time, not its folder link's.
        EXPECT_GT(found->modDate, 1000000000) << c.what;
    }
}

TEST_F(Catalogue, DuplicatesAreReducedToOneBundlePerIdentifier) {
    makeTree();
    const auto list = Utils::installedApps(std::nullopt, true);
    auto [unique, duplicated] = Utils::resolveDuplicateApps(list, {});
    EXPECT_EQ(duplicated, 1);
    EXPECT_EQ(unique.size(), list.size() - 1);
    EXPECT_EQ(ids(unique).count("com.example.real"), 1);
}

// The first expectation needs the home folder to be absent, so mkpath must stay after it. The home
// folder is listed last, although it ranks before the system's when duplicates are resolved.
TEST_F(Catalogue, ApplicationFoldersIncludeTheHomeFolderOnlyWhenItExists) {
    EXPECT_EQ(Utils::applicationFolders(), (QStringList{apps(), systemApps()}));
    QDir().mkpath(homeApps());
    EXPECT_EQ(Utils::applicationFolders(), (QStringList{apps(), systemApps(), homeApps()}));
    // Missing folders contribute nothing.
    EXPECT_TRUE(Utils::installedApps(std::nullopt, true).empty());
}

// With localised names on, CrAppModeShortcutName gives the title. If it is empty or not a string,
// CFBundleDisplayName is next, and then the file name. The ending is cut in upper or lower case,
// so Empty Deluxe.APP becomes Empty Deluxe, and My.Tool.app loses only its last part.
TEST_F(Catalogue, TitlesFollowTheLocalisedNamesSetting) {
    bundle(apps() + "/Foo.app", QVariantMap{{"CFBundleIdentifier", "a"}, {"CrAppModeShortcutName", "Bar"}});
    bundle(apps() + "/Empty.app",
           QVariantMap{{"CrAppModeShortcutName", ""}, {"CFBundleDisplayName", "Empty Deluxe.APP"}});
    bundle(apps() + "/Shown.app", QVariantMap{{"CFBundleDisplayName", "Shown Name"}});
    bundle(apps() + "/My.Tool.app", QVariantMap{});
    bundle(apps() + "/NonString.app", QVariantMap{{"CrAppModeShortcutName", 5}});

    struct Case {
        QString bundle;
        bool localized;
        QString title;
    };
    const Case cases[] = {
        {"Foo.app", false, "Foo"},
        {"Foo.app", true, "Bar"},
        {"Empty.app", true, "Empty Deluxe"},
        {"Shown.app", true, "Shown Name"},
        {"Shown.app", false, "Shown"},
        {"My.Tool.app", true, "My.Tool"},
        {"NonString.app", true, "NonString"},
        {"Missing.app", true, "Missing"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utils::appRecord(apps() + "/" + c.bundle, c.localized).title, c.title)
            << c.bundle.toStdString() << " localized=" << c.localized;
    }
    EXPECT_EQ(Utils::appRecord(apps() + "/Missing.app", true).bundleId, "");
}

// Foo comes from the file name and Bar from the property list, and either one counts. Case is
// ignored but the ending is not, so Foo.app does not match.
TEST_F(Catalogue, AutomaticTitlesAreTheBaseOrTheLocalisedTitleInAnyCase) {
    bundle(apps() + "/Foo.app", QVariantMap{{"CrAppModeShortcutName", "Bar"}});
    const std::pair<QString, bool> cases[] = {
        {"foo", true}, {"FOO", true}, {"bar", true}, {"Baz", false}, {"Foo.app", false}};
    for (const auto& [title, automatic] : cases) {
        EXPECT_EQ(Utils::isAutomaticTitle(title, apps() + "/Foo.app"), automatic) << title.toStdString();
    }
}

// The ranks are 0 for /Applications, 1 for the home folder's, 2 for the system's and 3 for the
// rest. The prefix must end at a slash or at the end of the path: ApplicationsOld gets 3, where a
// plain text prefix would give 0.
TEST_F(Catalogue, LocationRankChecksWholeFolderPrefixes) {
    const QString home = homeApps();
    const std::pair<QString, int> cases[] = {
        {apps(), 0},
        {apps() + "/A.app", 0},
        {root() + "/ApplicationsOld/A.app", 3},
        {home + "/A.app", 1},
        {home, 1},
        {home + "Extra/A.app", 3},
        {systemApps() + "/A.app", 2},
        {root() + "/System/ApplicationsX/A.app", 3},
        {"", 3},
    };
    for (const auto& [path, rank] : cases) {
        EXPECT_EQ(Utils::locationRank(path, home), rank) << path.toStdString();
    }
}

TEST_F(Catalogue, ResolvingDuplicatesPrefersTheFollowedPathThenRankThenPath) {
    // Title, time and category are equal in all records, so only the identifier and path can
    // decide.
    auto rec = [](const QString& id, const QString& path) { return OsxApp{"T", id, 0, path, std::nullopt}; };
    const QString a = apps() + "/A.app";
    const QString b = apps() + "/B.app";
    const QString sys = systemApps() + "/A.app";
    const QString homeA = homeApps() + "/A.app";

    struct Case {
        std::vector<OsxApp> input;
        // Maps an identifier to its preferred path. It counts only if one of the records has that
        // path: Elsewhere.app matches none, so the rank decides.
        QHash<QString, QString> followed;
        QString chosenPath;
        // Counts identifiers that had several records, not the records dropped: three records of
        // app.one give 1, though two of them go.
        int duplicated;
    };
    // The winner often comes second, so keeping the first record would fail. A.app and B.app share
    // rank 0 and the smaller path wins; the home folder's rank 1 beats the system's 2.
    const Case cases[] = {
        {{rec("app.one", sys), rec("app.one", a)}, {}, a, 1},
        {{rec("app.one", a), rec("app.one", sys)}, {{"app.one", sys}}, sys, 1},
        {{rec("app.one", a), rec("app.one", sys)}, {{"app.one", root() + "/Elsewhere.app"}}, a, 1},
        {{rec("app.one", b), rec("app.one", a)}, {}, a, 1},
        {{rec("app.one", sys), rec("app.one", homeA)}, {}, homeA, 1},
        {{rec("app.one", sys), rec("app.one", a), rec("app.one", b)}, {}, a, 1},
        {{rec("app.one", sys)}, {}, sys, 0},
    };
    for (const Case& c : cases) {
        auto [result, duplicated] = Utils::resolveDuplicateApps(c.input, c.followed);
        ASSERT_EQ(result.size(), 1u);
        EXPECT_EQ(result[0].customPath, c.chosenPath);
        EXPECT_EQ(duplicated, c.duplicated);
    }

    auto [empty, none] = Utils::resolveDuplicateApps({}, {});
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(none, 0);

    // One record per identifier, in identifier order.
    auto [mixed, count] = Utils::resolveDuplicateApps(
        {rec("b.app", a), rec("a.app", b), rec("b.app", sys), rec("c.app", sys), rec("c.app", a)}, {});
    EXPECT_EQ(ids(mixed), (QStringList{"a.app", "b.app", "c.app"}));
    // b.app and c.app have two records each and a.app has one, so two identifiers were duplicated.
    EXPECT_EQ(count, 2);
}

TEST_F(Catalogue, TheDefaultListingReadsTheSharedSetting) {
    bundle(apps() + "/Foo.app", QVariantMap{{"CFBundleIdentifier", "a"}, {"CrAppModeShortcutName", "Bar"}});
    const auto list = Utils::installedApps();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].title, "Bar"); // localised names are on by default
}

TEST_F(Catalogue, TheWorkspaceFindsApplicationsByTheIdentifierTheirBundlesDeclare) {
    const QString root = QDir(env->systemRoot()).canonicalPath();
    const QString home = QDir(env->home()).canonicalPath();
    // The copy in /Applications is expected to win and is written last, so an answer that took the
    // first one created would be wrong.
    bundle(root + "/System/Applications/Twice.app", {{"CFBundleIdentifier", "com.example.twice"}});
    bundle(home + "/Applications/Twice.app", {{"CFBundleIdentifier", "com.example.twice"}});
    bundle(root + "/Applications/Twice.app", {{"CFBundleIdentifier", "com.example.twice"}});
    bundle(home + "/Applications/Once.app", {{"CFBundleIdentifier", "com.example.once"}});
    bundle(root + "/Applications/NoId.app", {{"CFBundleName", "NoId"}});
    bundle(root + "/Elsewhere/Outside.app", {{"CFBundleIdentifier", "com.example.outside"}});

    const auto workspace = Workspace::shared();
    EXPECT_EQ(workspace->urlForApplication("com.example.twice"), root + "/Applications/Twice.app");
    EXPECT_EQ(workspace->urlForApplication("com.example.once"), home + "/Applications/Once.app");
    // Outside.app declares this identifier but lies in no application folder, so it is not found.
    // The next check shows that case matters.
    EXPECT_EQ(workspace->urlForApplication("com.example.outside"), std::nullopt);
    EXPECT_EQ(workspace->urlForApplication("COM.EXAMPLE.ONCE"), std::nullopt);
    EXPECT_EQ(workspace->urlForApplication(""), std::nullopt);
    // The catalogue makes up "manual_app_" identifiers for bundles without one;
    // no bundle declares those.
    bool sawMadeUp = false;
    for (const OsxApp& app : Utils::installedApps(std::nullopt, false)) {
        if (app.bundleId.startsWith("manual_app_")) {
            sawMadeUp = true;
            EXPECT_EQ(workspace->urlForApplication(app.bundleId), std::nullopt);
        }
    }
    // Without a made-up identifier in the listing the loop would check nothing and still pass;
    // NoId.app supplies one.
    EXPECT_TRUE(sawMadeUp);
}

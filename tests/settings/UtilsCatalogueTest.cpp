#include "platform/Folders.h"
#include "platform/PropertyList.h"
#include "settings/Utils.h"
#include "support/TestEnvironment.h"
#include "views/overlays/AppIdentity.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/time.h>

using namespace mosaro;

namespace {

class Catalogue : public test::EnvironmentTest {
protected:
    QString root() const { return QDir(env->systemRoot()).canonicalPath(); }
    QString apps() const { return root() + "/Applications"; }
    QString systemApps() const { return root() + "/System/Applications"; }
    QString homeApps() const { return env->home() + "/Applications"; }

    static void bundle(const QString& path, const QVariantMap& info,
                       PropertyList::Format format = PropertyList::Format::Xml) {
        ASSERT_TRUE(PropertyList::writeFile(path + "/Contents/Info.plist", info, format))
            << path.toStdString();
    }
    static QVariantMap app(const QString& id, const QString& category = {}) {
        QVariantMap info{{"CFBundleIdentifier", id}, {"CFBundleExecutable", "run"}};
        if (!category.isEmpty()) {
            info["LSApplicationCategoryType"] = category;
        }
        return info;
    }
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
        bundle(apps() + "/Tool.APP/Inside.app", app("com.example.inside"));
        bundle(apps() + "/Outer.app", app("com.example.outer"));
        bundle(apps() + "/Outer.app/Contents/Helpers/Nested.app", app("com.example.nested"));
        bundle(apps() + "/Utilities/Util.app", app("com.example.util"));
        bundle(apps() + "/NoId.app", QVariantMap{{"CFBundleName", "NoId"}});
        QFile::link(apps() + "/NoId.app", apps() + "/NoIdLink.app");
        test::TempEnvironment::writeFile(apps() + "/Junk.app/Contents/Info.plist", "not a plist");
        test::TempEnvironment::writeFile(apps() + "/readme.txt", "text");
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
    EXPECT_EQ(manual->bundleId.size(), 43);
    EXPECT_FALSE(manual->category);
    EXPECT_EQ(find(list, junk)->title, "Junk");
}

TEST_F(Catalogue, ALinkedBundleIsListedUnderItsTargetWithTheLinksOwnTime) {
    makeTree();
    setLinkTime(apps() + "/Alias.app", 1000000000);
    const auto list = Utils::installedApps(QStringList{apps()}, true);
    const OsxApp* real = find(list, "com.example.real");
    ASSERT_TRUE(real);
    EXPECT_EQ(real->customPath, root() + "/Opt/Real.app");
    EXPECT_EQ(real->modDate, 1000000000);
    EXPECT_EQ(real->title, "Alias");
}

TEST_F(Catalogue, DuplicatesAreReducedToOneBundlePerIdentifier) {
    makeTree();
    const auto list = Utils::installedApps(std::nullopt, true);
    auto [unique, duplicated] = Utils::resolveDuplicateApps(list, {});
    EXPECT_EQ(duplicated, 1);
    EXPECT_EQ(unique.size(), list.size() - 1);
    EXPECT_EQ(ids(unique).count("com.example.real"), 1);
}

TEST_F(Catalogue, ApplicationFoldersIncludeTheHomeFolderOnlyWhenItExists) {
    EXPECT_EQ(Utils::applicationFolders(), (QStringList{apps(), systemApps()}));
    QDir().mkpath(homeApps());
    EXPECT_EQ(Utils::applicationFolders(), (QStringList{apps(), systemApps(), homeApps()}));
    // Missing folders contribute nothing.
    EXPECT_TRUE(Utils::installedApps(std::nullopt, true).empty());
}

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

TEST_F(Catalogue, AutomaticTitlesAreTheBaseOrTheLocalisedTitleInAnyCase) {
    bundle(apps() + "/Foo.app", QVariantMap{{"CrAppModeShortcutName", "Bar"}});
    const std::pair<QString, bool> cases[] = {
        {"foo", true}, {"FOO", true}, {"bar", true}, {"Baz", false}, {"Foo.app", false}};
    for (const auto& [title, automatic] : cases) {
        EXPECT_EQ(Utils::isAutomaticTitle(title, apps() + "/Foo.app"), automatic) << title.toStdString();
    }
}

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
    auto rec = [](const QString& id, const QString& path) { return OsxApp{"T", id, 0, path, std::nullopt}; };
    const QString a = apps() + "/A.app";
    const QString b = apps() + "/B.app";
    const QString sys = systemApps() + "/A.app";
    const QString homeA = homeApps() + "/A.app";

    struct Case {
        std::vector<OsxApp> input;
        QHash<QString, QString> followed;
        QString chosenPath;
        int duplicated;
    };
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
    EXPECT_EQ(count, 2);
}

TEST_F(Catalogue, TheDefaultListingReadsTheSharedSetting) {
    bundle(apps() + "/Foo.app", QVariantMap{{"CFBundleIdentifier", "a"}, {"CrAppModeShortcutName", "Bar"}});
    const auto list = Utils::installedApps();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].title, "Bar"); // localised names are on by default
}

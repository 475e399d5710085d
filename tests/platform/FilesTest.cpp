/*
 * Checks the path, bundle and property-list helpers on real files laid out in temporary
 * directories. Bundles are built by writing an Info.plist through PropertyList and read back
 * through Bundle and FileManager, so writer and readers are tested together. Missing or unusable
 * input is expected to give an empty result or a fallback name. Some tests change process-wide
 * state, namely the environment and the current directory.
 */
#include "platform/Bundle.h"
#include "platform/FileManager.h"
#include "platform/Folders.h"
#include "platform/PropertyList.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace mosaro;

TEST(Folders, UserFoldersFollowHomeAndSystemFoldersTheSystemRoot) {
    test::TempEnvironment env;
    const QString root = QDir(env.systemRoot()).canonicalPath();
    EXPECT_EQ(Folders::userApplicationSupport(), env.home() + "/Library/Application Support");
    EXPECT_EQ(Folders::userApplications(), env.home() + "/Applications");
    EXPECT_EQ(Folders::system("/Applications"), root + "/Applications");
    EXPECT_EQ(Folders::system("/System/Applications/"), root + "/System/Applications");

    // Without the variable the path comes back with no prefix. This step is last because the
    // checks above need the root it names.
    qunsetenv("MOSARO_SYSTEM_ROOT");
    EXPECT_EQ(Folders::system("/Applications"), "/Applications");
}

TEST(FileManager, ResolvedPathFoldsDotsAndResolvesEveryLink) {
    QTemporaryDir dir;
    // The temporary directory may itself lie behind a link, which resolvedPath() would resolve, so
    // the expected paths start from its canonical form.
    const QString base = QDir(dir.path()).canonicalPath();
    QDir().mkpath(base + "/real/Apps/Foo.app");
    QFile::link(base + "/real", base + "/link");
    QFile::link("Apps", base + "/real/relative"); // relative link target

    struct Case {
        QString input;
        QString expected;
    };
    // link/relative leads to real/relative, whose target Apps counts from the folder holding the
    // link, giving real/Apps. Names that do not exist, such as Missing.app/Contents, are kept
    // after the links before them are resolved.
    const Case cases[] = {
        {base + "/link/Apps/Foo.app", base + "/real/Apps/Foo.app"},
        {base + "/link/Apps/Foo.app/", base + "/real/Apps/Foo.app"},
        {base + "/real/./Apps/../Apps/Foo.app", base + "/real/Apps/Foo.app"},
        {base + "/link/relative/Foo.app", base + "/real/Apps/Foo.app"},
        {base + "/link/Apps/Missing.app/Contents", base + "/real/Apps/Missing.app/Contents"},
        {"/", "/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileManager::resolvedPath(c.input), c.expected) << c.input.toStdString();
    }
    // The current directory belongs to the whole process, so it is put back for later tests.
    const QString saved = QDir::currentPath();
    QDir::setCurrent(base + "/real");
    EXPECT_EQ(FileManager::resolvedPath("Apps/Foo.app"), base + "/real/Apps/Foo.app");
    QDir::setCurrent(saved);
}

TEST(FileManager, ModificationTimeIsTheLinksOwn) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("Real.app"));
    QFile::link(dir.filePath("Real.app"), dir.filePath("Alias.app"));
    EXPECT_TRUE(FileManager::modificationTime(dir.filePath("Alias.app")).has_value());
    EXPECT_FALSE(FileManager::modificationTime(dir.filePath("Nothing.app")).has_value());
}

TEST(Bundle, ReadsXmlAndBinaryInfoPlistsAndRefusesTheRest) {
    QTemporaryDir dir;
    const QVariantMap info{{"CFBundleIdentifier", "com.example.a"}, {"CFBundleExecutable", "A"}};
    PropertyList::writeFile(dir.filePath("Xml.app/Contents/Info.plist"), info, PropertyList::Format::Xml);
    PropertyList::writeFile(dir.filePath("Bin.app/Contents/Info.plist"), info, PropertyList::Format::Binary);
    PropertyList::writeFile(dir.filePath("Array.app/Contents/Info.plist"), QVariantList{1, 2});
    test::TempEnvironment::writeFile(dir.filePath("Junk.app/Contents/Info.plist"), "junk");
    QDir().mkpath(dir.filePath("Empty.app"));

    EXPECT_EQ(Bundle::readInfoPlist(dir.filePath("Xml.app")), info);
    EXPECT_EQ(Bundle::readInfoPlist(dir.filePath("Bin.app")), info);
    // In order: a list at the top instead of a dictionary, text that is no property list, a bundle
    // folder without the file, and no folder at all.
    for (const char* name : {"Array.app", "Junk.app", "Empty.app", "Missing.app"}) {
        EXPECT_FALSE(Bundle::readInfoPlist(dir.filePath(name))) << name;
    }

    auto bundle = Bundle::open(dir.filePath("Bin.app"));
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->identifier(), QStringLiteral("com.example.a"));
    EXPECT_EQ(bundle->executablePath(), dir.filePath("Bin.app") + "/Contents/MacOS/A");
    // A folder without an Info.plist still opens, with no identifier of its own; only the absent
    // folder is refused below.
    auto empty = Bundle::open(dir.filePath("Empty.app"));
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->identifier());
    EXPECT_EQ(empty->identifierOrDefault(), "com.quorvane.mosaro.app.dovozi");
    EXPECT_FALSE(Bundle::open(dir.filePath("Missing.app")));
}

TEST(Bundle, AnExecutableNameCannotLeaveTheBundle) {
    QTemporaryDir dir;
    // Counted from Contents/MacOS, the three steps up end beside Evil.app, so the name would mean
    // bin/sh outside the bundle. The bundle opens all the same, but gives no executable path.
    PropertyList::writeFile(dir.filePath("Evil.app/Contents/Info.plist"),
                            QVariantMap{{"CFBundleExecutable", "../../../bin/sh"}});
    auto bundle = Bundle::open(dir.filePath("Evil.app"));
    ASSERT_TRUE(bundle);
    EXPECT_FALSE(bundle->executablePath());
}

TEST(FileManager, DisplayNameOfABundleIsItsDisplayNameElseTheFileName) {
    QTemporaryDir dir;
    PropertyList::writeFile(dir.filePath("Foo.app/Contents/Info.plist"),
                            QVariantMap{{"CFBundleDisplayName", "Foo Deluxe"}});
    // CFBundleName alone does not count: the answer is the file name, extension included.
    PropertyList::writeFile(dir.filePath("Bar.app/Contents/Info.plist"),
                            QVariantMap{{"CFBundleName", "Bar"}});
    EXPECT_EQ(FileManager::displayName(dir.filePath("Foo.app")), "Foo Deluxe");
    EXPECT_EQ(FileManager::displayName(dir.filePath("Bar.app")), "Bar.app");
    EXPECT_EQ(FileManager::displayName(dir.filePath("Nowhere.app")), "Nowhere.app");
}

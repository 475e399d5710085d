/*
 * Launches app nodes and resolves well-known paths through Utils, first against fakes and then
 * against generated bundles on disk. With the fakes, hide, activate and open calls land in one
 * shared journal, so comparing that list proves both what happened and in which order, while a
 * manual clock decides when the delayed activation runs. With the system workspace, shell scripts
 * append a line to a log file, and waiting for that line proves that a process ran. The database
 * row, the node's own counters and the analytics events are checked side by side, because the
 * first two change together on success while the event also marks failed attempts.
 */
#include "make-sample-apps/SampleApps.h"
#include "model/MosaroAppNode.h"
#include "platform/Bundle.h"
#include "platform/Folders.h"
#include "platform/PropertyList.h"
#include "settings/LaunchFakes.h"
#include "settings/Utils.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace mosaro;

namespace {

// Shared by the fake and the real tests, so both hold the event to the same exact name.
const QString launchedEvent = QStringLiteral("mosaromac_app_launched");

// The uuid comes from the title: "Mail" gives "uuid-Mail". Rows are added and read back by that
// uuid, so nodes with the same title share a row key, and tests that want separate counters use
// separate titles. The id 7 is the same throughout and tells nothing apart.
MosaroAppNode appNode(const QString& title, const std::optional<QString>& bundleId,
                      const std::optional<QString>& customPath) {
    MosaroAppNode node(7, title, QStringLiteral("uuid-") + title);
    node.bundleId = bundleId;
    node.customPath = customPath;
    return node;
}

// Launches with the fake workspace and shell; the journal shows the order.
class UtilsLaunchFake : public test::EnvironmentTest {
protected:
    test::LaunchScope scope;
    test::ManualClockScope clock;
    // Must stay above db, whose initializer calls dbDir.filePath: members are built in the order
    // of declaration. On the way out the database pointer is released before the folder is
    // removed.
    QTemporaryDir dbDir;
    std::shared_ptr<LaunchpadDB> db = test::makeLayoutDb(dbDir.filePath("db"));

    // Folds three checks into one value: the map is filled only if exactly one event was sent and
    // it has the expected name. No event, two events or another name give an empty map, which then
    // fails the caller's comparison.
    QVariantMap eventProperties() const {
        const auto events = scope.analytics->events();
        // The size is tested first, so an empty list is not indexed.
        return events.size() == 1 && events[0].name == launchedEvent ? events[0].properties : QVariantMap();
    }
};

// A missing identifier stops the launch before any side effect, even the hide and the analytics
// event. Compare the unknown identifier further down, which fails later, after both.
TEST_F(UtilsLaunchFake, ItemsWithoutBundleIdentifierAreNotLaunchedAtAll) {
    struct Case {
        const char* name;
        std::optional<QString> bundleId;
    };
    // QString() makes an optional that has a value, namely an empty string. A check of has_value()
    // alone would stop the first case and let this one through.
    const Case cases[] = {{"absent", std::nullopt}, {"empty", QString()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scope.journal->clear();
        test::LogCapture log;
        // The custom path is filled in on purpose: a usable path does not make up for the missing
        // identifier.
        MosaroAppNode node = appNode("Lonely", c.bundleId, QStringLiteral("/Applications/Lonely.app"));
        test::addItemRow(*db, node.uuid);

        EXPECT_FALSE(Utils::launchApp(node, db.get()));

        EXPECT_TRUE(scope.journal->isEmpty()) << scope.journal->join("; ").toStdString(); // no hide, no open
        EXPECT_TRUE(scope.analytics->events().empty());
        EXPECT_EQ(test::openRow(*db, node.uuid).openCount, 0);
        EXPECT_EQ(node.openCount, 0);
        EXPECT_TRUE(log.has("Mosaro.ui", QtDebugMsg, "No bundle ID for app: Lonely"));
    }
}

// Pins the order as well as the calls: the grid is hidden, the application to return to is
// activated, and the open comes last, so the launched application is the final one asked to the
// front.
TEST_F(UtilsLaunchFake, ACustomPathLaunchHidesReactivatesOpensAndRecords) {
    struct Case {
        const char* name;
        std::optional<RunningApplication> previous;
        std::optional<RunningApplication> lastExternal;
        QStringList expectedJournal;
    };
    const QString path = "/Apps/Editor.app";
    // The ids show which candidate was taken: 11 while previous is set, 12 once it is empty, and
    // no activate entry at all when both are empty.
    const Case cases[] = {
        {"previous wins",
         test::runningApp(11, "com.prev"),
         test::runningApp(12, "com.last"),
         {"hide app_launched false", "activate com.prev 11", "open " + path}},
        {"last external as fallback",
         std::nullopt,
         test::runningApp(12, "com.last"),
         {"hide app_launched false", "activate com.last 12", "open " + path}},
        {"nothing to return to", std::nullopt, std::nullopt, {"hide app_launched false", "open " + path}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scope.journal->clear();
        scope.shell->previous = c.previous;
        scope.shell->lastExternal = c.lastExternal;
        test::LogCapture log;
        // The case name goes into the title and so into the uuid. Every case therefore counts from
        // zero in its own row, although the database is shared by the loop.
        MosaroAppNode node = appNode(QStringLiteral("Editor %1").arg(c.name), "com.example.editor", path);
        test::addItemRow(*db, node.uuid);
        // Lower bound for both timestamps. Together with currentTime() read after the launch it
        // brackets the node's time without needing an exact value.
        const double before = currentTime();

        EXPECT_TRUE(Utils::launchApp(node, db.get()));

        EXPECT_EQ(*scope.journal, c.expectedJournal);
        const test::OpenRow row = test::openRow(*db, node.uuid);
        EXPECT_EQ(row.openCount, 1);
        // Has to be fatal, since the next line dereferences the optional.
        ASSERT_TRUE(row.lastOpenedAt.has_value());
        EXPECT_GE(*row.lastOpenedAt, before);
        EXPECT_EQ(node.openCount, 1);
        ASSERT_TRUE(node.lastOpenedAt.has_value());
        EXPECT_GE(*node.lastOpenedAt, before);
        EXPECT_LE(*node.lastOpenedAt, currentTime());
        const QStringList ui = log.messages("Mosaro.ui");
        EXPECT_TRUE(ui.contains("Launching app: " + node.title));
        EXPECT_TRUE(ui.contains("Successfully launched " + node.title + " using custom path"));
        EXPECT_TRUE(scope.workspace->urlRequests.isEmpty()); // the path alone is used
    }
    // The journal is cleared per case but the recorder is not, so the three launches have left
    // three events here.
    const auto events = scope.analytics->events();
    ASSERT_EQ(events.size(), 3u);
    for (const auto& event : events) {
        EXPECT_EQ(event.name, launchedEvent);
        // Comparing the whole map also rules out extra properties, such as the path or the title.
        EXPECT_EQ(event.properties, (QVariantMap{{"app_bundle_id", "com.example.editor"}}));
    }
}

// Delayed activation belongs to the launch by bundle identifier; a launch by path does not
// schedule it.
TEST_F(UtilsLaunchFake, ACustomPathLaunchIsNotBroughtForwardLater) {
    // A matching process is listed, so a wrongly scheduled activation would find a target and show
    // up below.
    scope.workspace->running = {test::runningApp(5, "com.example.editor")};
    MosaroAppNode node = appNode("Editor", "com.example.editor", "/Apps/Editor.app");
    ASSERT_TRUE(Utils::launchApp(node, db.get()));
    // Well past the tenth of a second after which a bundle identifier launch looks for its
    // process.
    clock.advance(1.0);
    EXPECT_EQ(scope.workspace->runningQueries, 0);
    EXPECT_FALSE(scope.journal->join(";").contains("activate"));
}

// Two rules of the match: it is case-sensitive, so process 3 is passed over, and the first hit in
// list order wins, so 4 is taken rather than 5.
TEST_F(UtilsLaunchFake, ABundleIdLaunchBringsTheFirstExactMatchForwardAfterATenthOfASecond) {
    scope.workspace->installed.insert("com.example.mail", "/Apps/Mail.app");
    scope.workspace->running = {test::runningApp(3, "COM.EXAMPLE.MAIL"),
                                test::runningApp(4, "com.example.mail"),
                                test::runningApp(5, "com.example.mail")};
    MosaroAppNode node = appNode("Mail", "com.example.mail", std::nullopt);
    test::addItemRow(*db, node.uuid);
    test::LogCapture log;

    ASSERT_TRUE(Utils::launchApp(node, db.get()));
    // No activate entry yet. The running applications are looked up when the delay ends, not at
    // the launch, which gives a newly started process time to appear in the list.
    EXPECT_EQ(*scope.journal, (QStringList{"hide app_launched false", "open /Apps/Mail.app"}));
    EXPECT_EQ(test::openRow(*db, node.uuid).openCount, 1);
    EXPECT_EQ(node.openCount, 1);
    EXPECT_TRUE(log.has("Mosaro.ui", QtDebugMsg, "Successfully launched Mail using bundle ID"));

    // Half the delay: no query may have happened. The second half step reaches 0.1 s and triggers
    // the single lookup.
    clock.advance(0.05);
    EXPECT_EQ(scope.workspace->runningQueries, 0);
    clock.advance(0.05);
    EXPECT_EQ(scope.workspace->runningQueries, 1);
    EXPECT_EQ(scope.journal->last(), "activate com.example.mail 4");
    clock.advance(1.0);
    EXPECT_EQ(scope.workspace->runningQueries, 1); // no retry
}

// The identifier is looked up after the hide, the reactivation and the event. A failed lookup
// therefore leaves the grid hidden and the previous application in front, but nothing is counted
// as opened.
TEST_F(UtilsLaunchFake, AnUnknownBundleIdHidesAndReactivatesButOpensNothing) {
    scope.shell->previous = test::runningApp(9, "com.prev");
    MosaroAppNode node = appNode("Ghost", "com.example.ghost", std::nullopt);
    test::addItemRow(*db, node.uuid);
    test::LogCapture log;

    EXPECT_FALSE(Utils::launchApp(node, db.get()));

    EXPECT_EQ(*scope.journal, (QStringList{"hide app_launched false", "activate com.prev 9"}));
    // The event marks an attempt with a bundle identifier, not a successful launch.
    EXPECT_EQ(eventProperties(), (QVariantMap{{"app_bundle_id", "com.example.ghost"}}));
    EXPECT_TRUE(log.has("Mosaro.ui", QtCriticalMsg, "Could not find app with bundle ID: com.example.ghost"));
    EXPECT_EQ(test::openRow(*db, node.uuid).openCount, 0);
    EXPECT_EQ(node.openCount, 0);
    // Lets any scheduled activation come due; a failed launch must not have left one behind.
    clock.advance(1.0);
    EXPECT_EQ(scope.workspace->runningQueries, 0);
}

// A null database is allowed and does not make the launch fail. The node's counters stay untouched
// too, so they do not run ahead of what is stored.
TEST_F(UtilsLaunchFake, WithoutADatabaseNothingIsRecorded) {
    scope.workspace->installed.insert("com.example.mail", "/Apps/Mail.app");
    MosaroAppNode byPath = appNode("Editor", "com.example.editor", "/Apps/Editor.app");
    MosaroAppNode byId = appNode("Mail", "com.example.mail", std::nullopt);
    EXPECT_TRUE(Utils::launchApp(byPath, nullptr));
    EXPECT_TRUE(Utils::launchApp(byId, nullptr));
    // filter() matches substrings; the trailing space keeps the pattern to the open entries.
    EXPECT_EQ(scope.journal->filter("open ").size(), 2);
    for (const MosaroAppNode* node : {&byPath, &byId}) {
        EXPECT_EQ(node->openCount, 0);
        EXPECT_FALSE(node->lastOpenedAt.has_value());
    }
}

// Covers both routes, by path and by identifier: a refusal gives false, a critical log line with
// the reason, and no change to the row or the node.
TEST_F(UtilsLaunchFake, ARefusedOpenIsNotRecordedAndNotBroughtForward) {
    scope.workspace->refuseOpen = true;
    // The application is installed and already running, so the refusal is the one thing that can
    // keep the second launch from being recorded and brought forward.
    scope.workspace->installed.insert("com.example.mail", "/Apps/Mail.app");
    scope.workspace->running = {test::runningApp(4, "com.example.mail")};
    MosaroAppNode byPath = appNode("Editor", "com.example.editor", "/Apps/Editor.app");
    MosaroAppNode byId = appNode("Mail", "com.example.mail", std::nullopt);
    test::addItemRow(*db, byPath.uuid);
    test::addItemRow(*db, byId.uuid);
    test::LogCapture log;

    EXPECT_FALSE(Utils::launchApp(byPath, db.get()));
    EXPECT_FALSE(Utils::launchApp(byId, db.get()));
    // Without this step the zero below would prove nothing, as an activation could still be
    // waiting on the clock.
    clock.advance(1.0);

    EXPECT_EQ(scope.workspace->runningQueries, 0);
    for (const MosaroAppNode* node : {&byPath, &byId}) {
        EXPECT_EQ(test::openRow(*db, node->uuid).openCount, 0);
        EXPECT_EQ(node->openCount, 0);
    }
    EXPECT_TRUE(log.has("Mosaro.ui", QtCriticalMsg, "Refused to launch Editor: refused"));
    EXPECT_TRUE(log.has("Mosaro.ui", QtCriticalMsg, "Refused to launch Mail: refused"));
}

// The candidates surround the wanted identifier: "com.example.mailer" starts with it and
// "com.example" is its beginning. A prefix or substring comparison in either direction would pick
// one of them. The single query shows that the list was really consulted.
TEST_F(UtilsLaunchFake, ActivateRunningAppWithoutAMatchDoesNothing) {
    scope.workspace->running = {test::runningApp(3, "com.example.mailer"),
                                test::runningApp(4, "com.example")};
    Utils::activateRunningApp(*scope.workspace, "com.example.mail");
    EXPECT_EQ(scope.workspace->runningQueries, 1);
    EXPECT_TRUE(scope.journal->isEmpty());
}

// Launches through the system workspace: generated bundles whose executables
// note their launch in a log file.
class UtilsLaunchReal : public test::EnvironmentTest {
protected:
    // The fatal checks keep a test body from running after a failed setup, so the tests may call
    // front() and back() on the bundles without checking again.
    void SetUp() override {
        tree = tools::makeSampleApps({env->systemRoot(), QString(), 3, false, false});
        ASSERT_TRUE(tree.ok()) << tree.errors.join("; ").toStdString();
        ASSERT_FALSE(tree.bundles.empty());
    }

    // A bundle in the tree with a shell executable that notes tag in the log.
    QString oddBundle(const QString& name, const QVariant& executableKey, const QString& scriptName = "run",
                      bool executable = true) {
        const QString path = env->systemRoot() + "/Opt/" + name;
        QVariantMap info{{"CFBundleIdentifier", "com.example.odd"}};
        // An invalid QVariant leaves the key out altogether, while 42 is written as a number. That
        // is how one parameter covers both a missing key and one of the wrong type.
        if (executableKey.isValid()) {
            info.insert("CFBundleExecutable", executableKey);
        }
        // Not an ASSERT, because the fatal form needs a function that returns void.
        EXPECT_TRUE(PropertyList::writeFile(path + "/Contents/Info.plist", info));
        // An empty scriptName writes no script, so the key in Info.plist then names something this
        // helper did not create.
        if (!scriptName.isEmpty()) {
            writeScript(path + "/Contents/MacOS/" + scriptName, "odd", executable);
        }
        return path;
    }
    // The script appends the tag and its process id ($$) to the log. The shell reads the log's
    // path from the environment when it runs, so the launched process must inherit the variable
    // from the test.
    void writeScript(const QString& path, const QString& tag, bool executable = true) {
        test::TempEnvironment::writeFile(path, "#!/bin/sh\necho \"" + tag.toUtf8() +
                                                   " $$\" >> \"$MOSARO_LAUNCH_LOG\"\n");
        if (executable) {
            // setPermissions replaces the whole set, so the existing bits are read first and the
            // owner's execute bit is added to them.
            QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
        }
    }

    // Passing false selects the system workspace, so opens start real processes and leave no
    // journal entry; hides are still journalled.
    test::LaunchScope scope{false};
    QTemporaryDir logDir;
    QString logPath = logDir.filePath("launches.log");
    // Built after logDir and logPath, whose value it exports, and before SetUp or any launch, so
    // each script started by a test finds the variable set.
    test::ScopedEnvironmentVariable launchLog_{"MOSARO_LAUNCH_LOG", QFile::encodeName(logPath)};
    tools::SampleTree tree;
    QTemporaryDir dbDir;
    std::shared_ptr<LaunchpadDB> db = test::makeLayoutDb(dbDir.filePath("db"));
};

TEST_F(UtilsLaunchReal, ASampleAppLaunchedByItsPathRunsAndItsOpenIsRecorded) {
    const tools::SampleBundle& sample = tree.bundles.front();
    MosaroAppNode node = appNode(sample.name, sample.bundleId, sample.path);
    test::addItemRow(*db, node.uuid);
    const double before = currentTime();

    ASSERT_TRUE(Utils::launchApp(node, db.get()));

    // launchApp can return before the script has written anything, so the line is waited for
    // instead of read at once.
    EXPECT_TRUE(test::waitForLaunchLine(logPath, sample.bundleId)) << logPath.toStdString();
    const test::OpenRow row = test::openRow(*db, node.uuid);
    EXPECT_EQ(row.openCount, 1);
    ASSERT_TRUE(row.lastOpenedAt.has_value());
    EXPECT_GE(*row.lastOpenedAt, before);
    EXPECT_EQ(node.openCount, 1);
    ASSERT_TRUE(node.lastOpenedAt.has_value());
    EXPECT_GE(*node.lastOpenedAt, before);

    const auto events = scope.analytics->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, launchedEvent);
    EXPECT_EQ(events[0].properties, (QVariantMap{{"app_bundle_id", sample.bundleId}}));
    // The hide is the sole entry: the real workspace does not journal its open, and there was no
    // application to return to.
    EXPECT_EQ(*scope.journal, QStringList{"hide app_launched false"});
}

TEST_F(UtilsLaunchReal, ASampleAppLaunchedByItsBundleIdRunsAndItsOpenIsRecorded) {
    // Holds back the delayed activation, so it can be counted as pending and then released by
    // hand.
    test::ManualClockScope clock;
    const tools::SampleBundle& sample = tree.bundles.back();
    MosaroAppNode node = appNode(sample.name, sample.bundleId, std::nullopt);
    test::addItemRow(*db, node.uuid);

    ASSERT_TRUE(Utils::launchApp(node, db.get()));

    EXPECT_TRUE(test::waitForLaunchLine(logPath, sample.bundleId));
    EXPECT_EQ(test::openRow(*db, node.uuid).openCount, 1);
    EXPECT_EQ(node.openCount, 1);
    EXPECT_EQ(clock.clock().pendingCount(), 1u); // the later activation
    // Dropping to zero shows that the activation ran and did not schedule another try.
    clock.advance(0.1);
    EXPECT_EQ(clock.clock().pendingCount(), 0u);
}

// Each case carries a bundle identifier and so gets past the first check; the refusal has to come
// from examining the path or the bundle itself.
TEST_F(UtilsLaunchReal, WhatIsNotARunnableBundleIsRefusedAndNotRecorded) {
    const QString root = env->systemRoot();
    QDir().mkpath(root + "/Opt/Plain Folder");
    test::TempEnvironment::writeFile(root + "/Opt/File.app", "not a folder");
    // A script outside the bundle that an unchecked executable name would reach.
    writeScript(root + "/Opt/escape", "escaped");
    struct Case {
        const char* name;
        QString path;
    };
    // The bundles are written while this array is initialised. For Slash.app the key climbs from
    // Contents/MacOS over Contents and Slash.app to Opt and would reach the script "escape" there.
    // NoKey.app and Number.app do contain a runnable "run" script, so the key alone decides their
    // refusal.
    const Case cases[] = {
        {"plain folder", root + "/Opt/Plain Folder"},
        {"file named .app", root + "/Opt/File.app"},
        {"nothing there", root + "/Opt/Missing.app"},
        {"executable key with a slash", oddBundle("Slash.app", "../../../escape", QString())},
        {"executable key ..", oddBundle("DotDot.app", "..", QString())},
        {"executable key .", oddBundle("Dot.app", ".", QString())},
        {"no executable key", oddBundle("NoKey.app", QVariant())},
        {"executable key not a string", oddBundle("Number.app", 42)},
        {"missing executable", oddBundle("Ghost.app", "Ghost", QString())},
        {"executable without permission", oddBundle("Locked.app", "run", "run", false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MosaroAppNode node = appNode(c.name, "com.example.odd", c.path);
        test::addItemRow(*db, node.uuid);
        EXPECT_FALSE(Utils::launchApp(node, db.get()));
        EXPECT_EQ(test::openRow(*db, node.uuid).openCount, 0);
        EXPECT_EQ(node.openCount, 0);
        EXPECT_FALSE(node.lastOpenedAt.has_value());
    }
    // The grid was hidden for each: the bundle identifier was there.
    EXPECT_EQ(scope.journal->size(), int(std::size(cases)));
    // Refused launches still send their event, one per case.
    EXPECT_EQ(scope.analytics->events().size(), std::size(cases));

    // A good launch afterwards: by the time its line is there, nothing else ran.
    const tools::SampleBundle& sample = tree.bundles.front();
    MosaroAppNode good = appNode(sample.name, sample.bundleId, sample.path);
    ASSERT_TRUE(Utils::launchApp(good, db.get()));
    ASSERT_TRUE(test::waitForLaunchLine(logPath, sample.bundleId));
    const QStringList lines = test::launchLogLines(logPath);
    // A second line, tagged "odd" or "escaped", would mean that one of the refused bundles ran
    // after all.
    ASSERT_EQ(lines.size(), 1) << lines.join(" | ").toStdString();
}

class UtilsWellKnownPaths : public test::EnvironmentTest {};

TEST_F(UtilsWellKnownPaths, TheDataFolderIsMadeInApplicationSupportUnderTheBundleId) {
    const QString expected =
        env->home() + "/Library/Application Support/" + Bundle::main().identifierOrDefault();
    // The folder must be absent at first, otherwise its existence below would not show that the
    // call made it.
    ASSERT_FALSE(QFileInfo::exists(expected));
    EXPECT_EQ(Utils::appSupportDirectory(), expected);
    EXPECT_TRUE(QFileInfo(expected).isDir());
    // Again: the same folder, still there.
    test::TempEnvironment::writeFile(expected + "/db", "x");
    // A second call has to accept an existing folder. The file inside survives only if the folder
    // is not emptied or made anew.
    EXPECT_EQ(Utils::appSupportDirectory(), expected);
    EXPECT_TRUE(QFileInfo::exists(expected + "/db"));
}

TEST_F(UtilsWellKnownPaths, AMainBundleWithoutIdentifierUsesTheProductDefault) {
    QTemporaryDir bare; // a folder without Info.plist
    // The main bundle path is process-wide. It is put back right after the one call that needs it,
    // before the checks, so later tests see the usual bundle.
    Bundle::setMainBundlePath(bare.path());
    const QString folder = Utils::appSupportDirectory();
    Bundle::setMainBundlePath(QStringLiteral(MOSARO_TEST_BUNDLE_PATH));
    EXPECT_EQ(folder, env->home() + "/Library/Application Support/com.quorvane.mosaro.app.dovozi");
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

// The path is returned whether or not the folder could be created, so a caller cannot take the
// return value as proof that it exists.
TEST_F(UtilsWellKnownPaths, AFolderThatCannotBeMadeIsStillTheAnswer) {
    // "Application Support" is a file, so nothing can be made below it.
    test::TempEnvironment::writeFile(env->home() + "/Library/Application Support", "in the way");
    const QString folder = Utils::appSupportDirectory();
    EXPECT_EQ(folder, env->home() + "/Library/Application Support/" + Bundle::main().identifierOrDefault());
    EXPECT_FALSE(QFileInfo(folder).isDir());
}

TEST_F(UtilsWellKnownPaths, TheLaunchpadDatabaseLivesInThePerUserFolderUnderTheSystemRoot) {
    const QString path = Utils::systemLaunchpadDatabasePath();
    // The root is compared in canonical form: a temporary folder may be reached through symbolic
    // links, and the plain string could then differ from the returned path.
    const QString root = QDir(env->systemRoot()).canonicalPath();
    // For user id 501 the path contains "/mosaro/501/0/". The cast picks one arg() overload
    // whatever integer type getuid() has on the platform.
    EXPECT_EQ(path, root + QStringLiteral("/private/var/folders/mosaro/%1/0/com.apple.dock.launchpad/db/db")
                               .arg(static_cast<qulonglong>(::getuid())));
    EXPECT_EQ(path, Folders::system("/private/var/folders/mosaro/" + QString::number(::getuid()) +
                                    "/0/com.apple.dock.launchpad/db/db"));
}

} // namespace

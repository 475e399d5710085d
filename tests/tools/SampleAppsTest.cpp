// The sample bundle generator: what it writes, that the launcher's own readers
// accept it, and that the sample executables record their launches.

#include "make-sample-apps/SampleApps.h"

#include "platform/Bundle.h"
#include "settings/Utils.h"
#include "support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>

namespace mosaro::tools {
namespace {

using ::testing::ElementsAreArray;
using ::testing::UnorderedElementsAreArray;

// The limit for one child process, in milliseconds: a hanging program fails its test after 30
// seconds instead of blocking the run.
constexpr int processTimeoutMs = 30000;

// Names of the bundles directly inside a folder, sorted. Name filters ignore case by default, so
// CaseSensitive is what keeps Tool.APP out. Without QDir::Hidden, .Hidden.app is left out too,
// while a link to a folder, such as Alias.app, counts as a folder and is listed.
QStringList bundlesIn(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.app")},
                                  QDir::Dirs | QDir::NoDotAndDotDot | QDir::CaseSensitive, QDir::Name);
}

// A missing key gives an empty string, the same as a key with an empty value. Tests that a key is
// absent therefore use contains() instead.
QString infoString(const QVariantMap& info, const char* key) {
    return info.value(QLatin1String(key)).toString();
}

// Every item below a folder with what it is: a link's target, a file's mode
// and content hash.
std::map<QString, QString> snapshot(const QString& root) {
    std::map<QString, QString> items;
    // Hidden brings in names with a leading dot and System brings in broken links, so neither can
    // change unnoticed between two snapshots. Links are listed but not followed.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString key = QDir(root).relativeFilePath(info.filePath());
        // Must come before isDir(), which looks through a link: Alias.app would otherwise be
        // recorded as a plain folder and a changed target would go unseen.
        if (info.isSymLink()) {
            items[key] = QStringLiteral("link ") + info.symLinkTarget();
        } else if (info.isDir()) {
            items[key] = QStringLiteral("folder");
        } else {
            QFile file(info.filePath());
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << key.toStdString();
            // The mode is written in hexadecimal, then a space and the hash. Times are left out on
            // purpose of the comparison: a file rewritten with the same bytes and mode gives the
            // same entry.
            items[key] = QString::number(int(info.permissions()), 16) + QLatin1Char(' ') +
                         QString::fromLatin1(
                             QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex());
        }
    }
    return items;
}

// Gives each test its own empty root and home, both removed with the fixture. The generator gets
// these paths through its options; the process's own HOME is not changed here.
class SampleAppsTest : public ::testing::Test {
protected:
    // With withHome false the home option is an empty string, although the fixture's home folder
    // still exists. That lets a test look into it and see that nothing was written there.
    SampleOptions options(int count, bool odd, bool icons, bool withHome = true) const {
        SampleOptions o;
        o.root = root.path();
        o.home = withHome ? home.path() : QString();
        o.count = count;
        o.odd = odd;
        o.icons = icons;
        return o;
    }
    QString rootPath(const QString& relative) const { return root.path() + QLatin1Char('/') + relative; }

    QTemporaryDir root;
    QTemporaryDir home;
};

// Checks the generator's report in three directions: against the name list, against each
// Info.plist as the launcher's reader sees it, and against what the folders really hold.
TEST_F(SampleAppsTest, RegularBundlesAreSpreadOverTheFoldersWithTheirKeys) {
    const SampleTree tree = makeSampleApps(options(40, false, false));
    ASSERT_TRUE(tree.ok()) << tree.errors.join(QLatin1Char('\n')).toStdString();
    // The two counts together show that no bundle of another kind is made when the odd cases are
    // off.
    ASSERT_EQ(tree.count(SampleKind::Regular), 40);
    ASSERT_EQ(tree.bundles.size(), 40u);

    QStringList names;
    QSet<QString> ids;
    QSet<QString> categories;
    int withoutCategory = 0;
    for (const SampleBundle& bundle : tree.bundles) {
        SCOPED_TRACE(bundle.path.toStdString());
        names.append(bundle.name);
        ids.insert(bundle.bundleId);
        EXPECT_EQ(bundle.bundleId, bundleIdFor(bundle.name));
        const auto info = Bundle::readInfoPlist(bundle.path);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(infoString(*info, "CFBundleIdentifier"), bundle.bundleId);
        EXPECT_EQ(infoString(*info, "CFBundleName"), bundle.name);
        EXPECT_EQ(infoString(*info, "CFBundleDisplayName"), bundle.name);
        EXPECT_EQ(infoString(*info, "CFBundleExecutable"), bundle.executable);
        EXPECT_FALSE(info->contains(QStringLiteral("CFBundleIconFile")));
        EXPECT_TRUE(QFileInfo(bundle.path + QStringLiteral("/Contents/MacOS/") + bundle.executable).isFile());
        // The category is optional. A bundle reported without one must lack the key altogether,
        // since an empty value would be a different case for a reader.
        if (bundle.category) {
            EXPECT_EQ(infoString(*info, "LSApplicationCategoryType"), *bundle.category);
            EXPECT_TRUE(bundle.category->startsWith(QStringLiteral("public.app-category.")));
            categories.insert(*bundle.category);
        } else {
            EXPECT_FALSE(info->contains(QStringLiteral("LSApplicationCategoryType")));
            ++withoutCategory;
        }
    }
    // Order matters here: the tree lists its bundles in the order of sampleNames().
    EXPECT_THAT(names, ElementsAreArray(sampleNames(40)));
    // The set drops duplicates, so 40 entries mean 40 different identifiers.
    EXPECT_EQ(ids.size(), 40);
    EXPECT_GE(categories.size(), 8);
    EXPECT_GE(withoutCategory, 1);

    // The folders hold these bundles and nothing else.
    QStringList onDisk;
    // Each of the three folders must receive at least one bundle, so a spread that leaves one of
    // them out fails even when the total is right.
    for (const QString& folder :
         {rootPath(QStringLiteral("Applications")), rootPath(QStringLiteral("System/Applications")),
          home.path() + QStringLiteral("/Applications")}) {
        const QStringList here = bundlesIn(folder);
        EXPECT_FALSE(here.isEmpty()) << folder.toStdString();
        onDisk += here;
    }
    QStringList expected;
    for (const QString& name : sampleNames(40)) {
        expected.append(name + QStringLiteral(".app"));
    }
    // The order is ignored because the names were gathered folder by folder, each sorted. Repeats
    // still count: a bundle written into two folders would appear twice and fail.
    EXPECT_THAT(onDisk, UnorderedElementsAreArray(expected));
}

// With an empty home, the bundles that would go to the home's Applications folder have to land in
// one of the two folders under the root.
TEST_F(SampleAppsTest, WithoutAHomeEverythingStaysUnderTheRoot) {
    const SampleTree tree = makeSampleApps(options(60, false, false, false));
    ASSERT_TRUE(tree.ok());
    const QString apps = rootPath(QStringLiteral("Applications"));
    const QString system = rootPath(QStringLiteral("System/Applications"));
    for (const SampleBundle& bundle : tree.bundles) {
        // absolutePath() is the folder directly holding the bundle, so one placed deeper, in a
        // subfolder, fails as well.
        const QString folder = QFileInfo(bundle.path).absolutePath();
        EXPECT_TRUE(folder == apps || folder == system) << bundle.path.toStdString();
    }
    // The report could be right while the disk is not, so the folders are counted too: together
    // they must hold exactly 60.
    EXPECT_EQ(bundlesIn(apps).size() + bundlesIn(system).size(), 60);
    EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/Applications")));
}

// Asks for more names than the plain list has, so that numbered ones appear: the list begins with
// Calculator and later contains Calculator 2.
TEST(SampleNames, AreUniqueAndNumberedBeyondTheList) {
    const QStringList names = sampleNames(500);
    ASSERT_EQ(names.size(), 500);
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 500);
    EXPECT_EQ(names, sampleNames(500)) << "same count, same names";
    // A smaller count gives the beginning of the longer list. The name at a position thus does not
    // depend on the count, and a tree grown from 10 to 500 bundles keeps its first ten names.
    EXPECT_EQ(sampleNames(10), names.mid(0, 10));
    EXPECT_EQ(names.front(), QStringLiteral("Calculator"));
    EXPECT_TRUE(names.contains(QStringLiteral("Calculator 2")));
    EXPECT_TRUE(sampleNames(0).isEmpty());
    // Identifiers are made from names by a conversion that drops spaces and case, which could turn
    // two different names into one identifier. The 500 entries show that none collide.
    QSet<QString> ids;
    for (const QString& name : names) {
        ids.insert(bundleIdFor(name));
    }
    EXPECT_EQ(ids.size(), 500);
}

// The expected form is the com.example. prefix and the name in lower case without spaces, digits
// kept: Pixel Studio 2 becomes com.example.pixelstudio2.
TEST(SampleNames, BundleIdentifiers) {
    const std::pair<const char*, const char*> cases[] = {
        {"Notes", "com.example.notes"},
        {"Photo Booth", "com.example.photobooth"},
        {"Pixel Studio 2", "com.example.pixelstudio2"},
        {"Clipboard Keeper 12", "com.example.clipboardkeeper12"},
        {"No Identifier", "com.example.noidentifier"},
    };
    for (const auto& [name, id] : cases) {
        EXPECT_EQ(bundleIdFor(QString::fromUtf8(name)), QString::fromUtf8(id)) << name;
    }
}

// A count of 0 leaves out the regular bundles, so the tree holds just the special cases and can be
// compared completely with the table.
TEST_F(SampleAppsTest, OddCases) {
    const SampleTree tree = makeSampleApps(options(0, true, false));
    ASSERT_TRUE(tree.ok()) << tree.errors.join(QLatin1Char('\n')).toStdString();

    struct Case {
        const char* path; // under the root
        SampleKind kind;
        const char* id; // nullptr: the plist has none
        // Whether Info.plist must be in the binary form; the launcher's reader has to accept both
        // forms.
        bool binary;
    };
    const Case cases[] = {
        {"Applications/Archive Viewer.app", SampleKind::BinaryPlist, "com.example.archiveviewer", true},
        {"Applications/No Identifier.app", SampleKind::NoIdentifier, nullptr, false},
        {"Opt/Real.app", SampleKind::LinkTarget, "com.example.real", false},
        {"Applications/.Hidden.app", SampleKind::Hidden, "com.example.hidden", false},
        {"Applications/Office Suite.app", SampleKind::Container, "com.example.officesuite", false},
        {"Applications/Office Suite.app/Contents/Helpers/Suite Helper.app", SampleKind::Nested,
         "com.example.suitehelper", false},
        {"Applications/Utilities/Disk Checker.app", SampleKind::InSubfolder, "com.example.diskchecker",
         false},
        {"Applications/Utilities/Activity Viewer.app", SampleKind::InSubfolder, "com.example.activityviewer",
         false},
        {"Applications/Tool.APP/Inner Tool.app", SampleKind::InsideNonBundle, "com.example.innertool", false},
    };
    // Together with the lookup of each path below, the equal size means that the tree reports no
    // bundle beyond the table. Alias.app is missing from the table because links are reported
    // separately, in tree.links.
    ASSERT_EQ(tree.bundles.size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const QString path = rootPath(QString::fromUtf8(c.path));
        // Found by path, so the order in which the odd cases are written does not matter. The
        // ASSERT_NE after it ends the test before a missing entry is dereferenced.
        const auto written = std::find_if(tree.bundles.begin(), tree.bundles.end(),
                                          [&](const SampleBundle& b) { return b.path == path; });
        ASSERT_NE(written, tree.bundles.end());
        EXPECT_EQ(written->kind, c.kind);
        const auto info = Bundle::readInfoPlist(path);
        ASSERT_TRUE(info.has_value());
        if (c.id) {
            EXPECT_EQ(infoString(*info, "CFBundleIdentifier"), QString::fromUtf8(c.id));
        } else {
            // infoString() could not tell a missing identifier from an empty one, so the key
            // itself is looked for.
            EXPECT_FALSE(info->contains(QStringLiteral("CFBundleIdentifier")));
        }
        QFile plist(path + QStringLiteral("/Contents/Info.plist"));
        ASSERT_TRUE(plist.open(QIODevice::ReadOnly));
        // A binary property list starts with the eight bytes bplist00. The comparison works both
        // ways: the Archive Viewer must have them and the other bundles must not.
        EXPECT_EQ(plist.read(8) == "bplist00", c.binary);
    }

    // Alias.app: a relative link to the real bundle, readable through the link.
    const QFileInfo alias(rootPath(QStringLiteral("Applications/Alias.app")));
    ASSERT_TRUE(alias.isSymLink());
    // Both sides are resolved, so links within the path of the temporary folder itself do not make
    // them differ.
    EXPECT_EQ(alias.canonicalFilePath(),
              QFileInfo(rootPath(QStringLiteral("Opt/Real.app"))).canonicalFilePath());
    EXPECT_EQ(QFile::symLinkTarget(alias.filePath()), alias.canonicalFilePath());
    ASSERT_EQ(tree.links.size(), 1u);
    // Qt returns link targets as absolute paths, so the relative form is checked in the tree's own
    // record. Seen from Applications, ../Opt/Real.app leads to Opt/Real.app under the root, and it
    // still does when the whole root is moved.
    EXPECT_EQ(tree.links[0].target, QStringLiteral("../Opt/Real.app"));
    const auto aliased = Bundle::readInfoPlist(alias.filePath());
    ASSERT_TRUE(aliased.has_value());
    EXPECT_EQ(infoString(*aliased, "CFBundleIdentifier"), QStringLiteral("com.example.real"));

    // Tool.APP is a plain folder.
    const QString tool = rootPath(QStringLiteral("Applications/Tool.APP"));
    EXPECT_TRUE(QFileInfo(tool).isDir());
    // Without Contents it has nothing that makes a bundle, although Inner Tool.app lies inside it.
    EXPECT_FALSE(QFileInfo::exists(tool + QStringLiteral("/Contents")));
}

// Running the generator over its own output must succeed and change neither content, mode nor link
// target. Existing files, folders and links are all in its way on the second run.
TEST_F(SampleAppsTest, WritingAgainLeavesTheSameTree) {
    // Odd cases and icons are both on, so the link, the binary property list and the image files
    // are written twice as well.
    const SampleOptions o = options(12, true, true);
    ASSERT_TRUE(makeSampleApps(o).ok());
    const auto first = snapshot(root.path());
    const auto firstHome = snapshot(home.path());
    // More than 12 * 6 = 72 items must be in the root alone. This keeps the comparisons below from
    // passing on two nearly empty trees.
    ASSERT_GT(first.size(), 12u * 6);

    const SampleTree again = makeSampleApps(o);
    EXPECT_TRUE(again.ok()) << again.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(snapshot(root.path()), first);
    EXPECT_EQ(snapshot(home.path()), firstHome);
}

// Decodes the icons and samples their pixels, then writes the same bundles without icons into the
// same root to see the old ones removed.
TEST_F(SampleAppsTest, IconsDecodeAsRoundedSquares) {
    const SampleTree tree = makeSampleApps(options(3, false, true));
    ASSERT_TRUE(tree.ok()) << tree.errors.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(tree.bundles.size(), 3u);
    for (const SampleBundle& bundle : tree.bundles) {
        SCOPED_TRACE(bundle.name.toStdString());
        EXPECT_TRUE(bundle.hasIcon);
        const auto info = Bundle::readInfoPlist(bundle.path);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(infoString(*info, "CFBundleIconFile"), QStringLiteral("AppIcon"));

        QImageReader reader(bundle.path + QStringLiteral("/Contents/Resources/AppIcon.icns"));
        // Needs Qt's icns image plugin. Without it the format is empty and the test fails here,
        // before the pixels are looked at.
        EXPECT_EQ(reader.format(), QByteArray("icns"));
        // Fixes one pixel layout with alpha, whatever the plugin delivers. Converting a null image
        // gives a null image again, so a failed read is still caught by the next line.
        const QImage icon = reader.read().convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(icon.isNull()) << reader.errorString().toStdString();
        ASSERT_EQ(icon.size(), QSize(256, 256));
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << "corners stay clear";
        EXPECT_EQ(qAlpha(icon.pixel(30, 30)), 0) << "the square's corner is rounded";
        // The top of the middle column is already opaque at row 40, while (30, 30) is clear. So
        // the clear corner comes from the rounding and not from an empty image.
        EXPECT_EQ(qAlpha(icon.pixel(128, 40)), 255);
        // A letter in white on a coloured ground.
        int white = 0;
        int coloured = 0;
        // Leaves out a margin of 24 pixels on each side: 256 - 2 * 24 = 208, so 208 * 208 = 43264
        // pixels are looked at.
        for (int y = 24; y < 232; ++y) {
            for (int x = 24; x < 232; ++x) {
                const QRgb p = icon.pixel(x, y);
                // Counts exact opaque white. Blended pixels at the letter's edges do not match.
                white += p == qRgb(255, 255, 255) ? 1 : 0;
                // Counts opaque pixels whose three channels are not all equal, which leaves out
                // white, greys and the clear corners.
                coloured += qAlpha(p) == 255 && !(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) ? 1 : 0;
            }
        }
        EXPECT_GT(white, 500);
        // More than half of the area, 21632 pixels, must be coloured, so the letter may not cover
        // most of the ground.
        EXPECT_GT(coloured, 208 * 208 / 2);
    }

    // Without icons, earlier ones are taken away with their key.
    SampleOptions noIcons = options(3, false, false);
    ASSERT_TRUE(makeSampleApps(noIcons).ok());
    for (const SampleBundle& bundle : tree.bundles) {
        EXPECT_FALSE(QFileInfo::exists(bundle.path + QStringLiteral("/Contents/Resources/AppIcon.icns")));
        EXPECT_FALSE(Bundle::readInfoPlist(bundle.path)->contains(QStringLiteral("CFBundleIconFile")));
    }
}

// Runs an executable with the given environment changes; false when it did
// not exit cleanly with 0.
bool runExecutable(const QString& path, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(path, {});
    // Also false when the program could not be started, for example because it is not executable;
    // kill() then has nothing to do.
    if (!process.waitForFinished(processTimeoutMs)) {
        process.kill();
        // Collects the killed child, so that the QProcess is not destroyed while its program is
        // still running.
        process.waitForFinished();
        return false;
    }
    // The exit code has a meaning only after a normal exit, so the status is asked first.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Launches regular and odd bundles, which all append to one log, and compares that log line by
// line with the launches.
TEST_F(SampleAppsTest, ExecutablesRecordTheirLaunch) {
    const SampleTree tree = makeSampleApps(options(15, true, false));
    ASSERT_TRUE(tree.ok());
    QTemporaryDir logs;
    const QString log = logs.filePath(QStringLiteral("launches.log"));
    // Starts from the current environment, so the sample programs still find what they need, such
    // as PATH, and only the log's place differs.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MOSARO_LAUNCH_LOG"), log);

    // Log times are whole seconds, as these two limits are. A launch within the same second as a
    // limit therefore still passes, both limits being inclusive.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    QStringList launched;
    for (const SampleBundle& bundle : tree.bundles) {
        const QFileInfo exe(bundle.path + QStringLiteral("/Contents/MacOS/") + bundle.executable);
        SCOPED_TRACE(exe.filePath().toStdString());
        // testFlags() wants all three bits: owner, group and others must each be able to run it.
        EXPECT_TRUE(exe.permissions().testFlags(QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
        // Waits for the program to end before the next one starts. The lines must therefore be in
        // launch order, which the comparison by index below relies on.
        EXPECT_TRUE(runExecutable(exe.filePath(), environment));
        launched.append(bundle.bundleId);
    }
    const qint64 after = QDateTime::currentSecsSinceEpoch();

    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    // The newline after the last entry would otherwise give an extra, empty line and upset the
    // count.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), launched.size());
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(QLatin1Char(' '));
        // A line is the identifier, one space and the time. The assertion also guards the access
        // to fields[1].
        ASSERT_EQ(fields.size(), 2) << lines[i].toStdString();
        EXPECT_EQ(fields[0], launched[i]);
        // toLongLong() returns 0 for text that is no number, so the flag is what tells a bad time
        // apart.
        bool ok = false;
        const qint64 time = fields[1].toLongLong(&ok);
        EXPECT_TRUE(ok) << lines[i].toStdString();
        EXPECT_GE(time, before);
        EXPECT_LE(time, after);
    }
}

TEST_F(SampleAppsTest, ExecutablesLogToTheTemporaryFolderByDefault) {
    const SampleTree tree = makeSampleApps(options(1, false, false));
    ASSERT_EQ(tree.bundles.size(), 1u);
    QTemporaryDir tmp;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The variable may be set in the environment the tests run in and would then win over TMPDIR.
    environment.remove(QStringLiteral("MOSARO_LAUNCH_LOG"));
    environment.insert(QStringLiteral("TMPDIR"), tmp.path());
    const SampleBundle& bundle = tree.bundles.front();
    ASSERT_TRUE(
        runExecutable(bundle.path + QStringLiteral("/Contents/MacOS/") + bundle.executable, environment));

    QFile file(tmp.filePath(QStringLiteral("mosaro-sample-launches.log")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The log is new in this folder, so its beginning is the line of this one launch. The space
    // after the identifier rules out a longer identifier with the same start.
    EXPECT_TRUE(file.readAll().startsWith(bundle.bundleId.toUtf8() + ' '));
}

// Tests the choice of path in this process, without launching anything: MOSARO_LAUNCH_LOG wins,
// then TMPDIR with the fixed file name, then /tmp with that name.
TEST(SampleLaunchLog, FollowsTheEnvironment) {
    const QByteArray oldLog = qgetenv("MOSARO_LAUNCH_LOG");
    const QByteArray oldTmp = qgetenv("TMPDIR");
    struct Case {
        const char* log; // nullptr: unset
        const char* tmp;
        const char* expected;
    };
    const Case cases[] = {
        {"/x/launches.log", "/tmp/elsewhere", "/x/launches.log"},
        {nullptr, "/var/t", "/var/t/mosaro-sample-launches.log"},
        {nullptr, nullptr, "/tmp/mosaro-sample-launches.log"},
    };
    for (const Case& c : cases) {
        // Both variables are set or removed on each pass, so nothing from the previous row carries
        // over. The path has to be worked out anew at each call for this to hold.
        c.log ? qputenv("MOSARO_LAUNCH_LOG", c.log) : qunsetenv("MOSARO_LAUNCH_LOG");
        c.tmp ? qputenv("TMPDIR", c.tmp) : qunsetenv("TMPDIR");
        EXPECT_EQ(launchLogPath(), QString::fromUtf8(c.expected));
    }
    // A null old value means the variable was unset. The checks in the loop are EXPECT, which do
    // not leave the function, so a failed one does not skip this.
    oldLog.isNull() ? qunsetenv("MOSARO_LAUNCH_LOG") : qputenv("MOSARO_LAUNCH_LOG", oldLog);
    oldTmp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", oldTmp);
}

// Compares the generator's report with the launcher's own search for applications, which has to
// cover the folders under the system root as well as the one in HOME.
TEST(SampleCatalogue, ListsEveryRegularBundle) {
    test::TempEnvironment env;
    SampleOptions o;
    // The same two folders that TempEnvironment has put into MOSARO_SYSTEM_ROOT and HOME. With
    // other paths the bundles would be written where the search does not look.
    o.root = env.systemRoot();
    o.home = env.home();
    o.count = 50;
    o.icons = false;
    const SampleTree tree = makeSampleApps(o);
    ASSERT_TRUE(tree.ok());

    QStringList expectedIds;
    QStringList expectedTitles;
    for (const SampleBundle& bundle : tree.bundles) {
        expectedIds.append(bundle.bundleId);
        expectedTitles.append(bundle.name);
    }
    QStringList ids;
    QStringList titles;
    for (const OsxApp& app : Utils::installedApps()) {
        ids.append(app.bundleId);
        titles.append(app.title);
    }
    // An application listed twice, or one that the generator did not write, fails here just as a
    // missing one does.
    EXPECT_THAT(ids, UnorderedElementsAreArray(expectedIds));
    EXPECT_THAT(titles, UnorderedElementsAreArray(expectedTitles));
}

// Runs the built command line tool as a child process, with the rows sharing one root folder.
TEST(SampleCommandLine, ExitCodesAndTree) {
    QTemporaryDir root;
    struct Case {
        QStringList arguments;
        int exitCode;
        int bundles; // "*.app" entries of Applications and System/Applications
    };
    const QString r = root.path();
    // A missing --root, a negative count and a count that is no number each have to end with 2.
    // Their bundle count of -1 is a filler: the loop moves on before comparing it.
    const Case cases[] = {
        {{QStringLiteral("--count"), QStringLiteral("5")}, 2, -1},
        {{QStringLiteral("--root"), r, QStringLiteral("--count"), QStringLiteral("-1")}, 2, -1},
        {{QStringLiteral("--root"), r, QStringLiteral("--count"), QStringLiteral("many")}, 2, -1},
        {{QStringLiteral("--root"), r, QStringLiteral("--count"), QStringLiteral("5"),
          QStringLiteral("--no-icons")},
         0,
         5},
        {{QStringLiteral("--root"), r, QStringLiteral("--count"), QStringLiteral("7"),
          QStringLiteral("--odd")},
         0,
         7 + 4}, // with Alias.app, Archive Viewer, No Identifier and Office Suite
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        QProcess process;
        process.start(QStringLiteral(MOSARO_SAMPLE_TOOL), c.arguments);
        ASSERT_TRUE(process.waitForFinished(processTimeoutMs));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), c.exitCode) << process.readAllStandardError().toStdString();
        if (c.exitCode != 0) {
            continue;
        }
        const QStringList out =
            QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(out.size(), 1);
        // Takes the argument after --count, so the last row expects 7 in the message: the odd
        // cases are not part of that number, though they are part of the folder count below.
        EXPECT_TRUE(out[0].startsWith(
            QStringLiteral("make-sample-apps: %1 sample applications")
                .arg(c.arguments.value(c.arguments.indexOf(QStringLiteral("--count")) + 1))))
            << out[0].toStdString();
        // No home is given, so the regular bundles are all in these two folders. In the last row 7
        // + 4 = 11 are found: hidden, nested and subfolder bundles are not listed by bundlesIn(),
        // and neither is Tool.APP.
        const int found = int(bundlesIn(r + QStringLiteral("/Applications")).size() +
                              bundlesIn(r + QStringLiteral("/System/Applications")).size());
        EXPECT_EQ(found, c.bundles);
        // Clears the bundles of this row so that the next count starts from nothing. This removes
        // the root itself too, hence the mkpath() after it.
        QDir(r).removeRecursively();
        QDir().mkpath(r);
    }
}

} // namespace
} // namespace mosaro::tools

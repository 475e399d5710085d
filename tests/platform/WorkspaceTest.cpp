/*
 * Checks how Workspace opens application bundles, finds their icons and matches processes to them,
 * using bundles built on disk for each test. Launch tests let a small shell script append to a log
 * file named by an environment variable, and the test then polls that log. Icon tests give each
 * candidate file its own flat colour, so the colour of the result tells which one was chosen. The
 * application locator and the shared Workspace belong to the whole process, so the tests that
 * replace them put the usual ones back at the end.
 */
#include "platform/Workspace.h"
#include "make-sample-apps/SampleApps.h"
#include "platform/PropertyList.h"
#include "settings/Utils.h"
#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

#include <tuple>

using namespace mosaro;

namespace {

// A failed ASSERT returns from this helper only; the calling test is marked as failed but runs on.
// The Contents folder need not exist beforehand.
void writeInfo(const QString& bundle, const QVariantMap& info) {
    ASSERT_TRUE(PropertyList::writeFile(bundle + "/Contents/Info.plist", info)) << bundle.toStdString();
}

void writeIcns(const QString& path, QColor colour) {
    // QImageWriter does not create missing folders, so they are made first. The write also needs
    // Qt's icns image plugin, and fails here with its error text if that is absent.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(colour);
    QImageWriter writer(path, "icns");
    ASSERT_TRUE(writer.write(image)) << writer.errorString().toStdString();
}

// One pixel is enough to tell the icons apart, because the test images are filled with a single
// colour.
QColor centre(const QImage& image) {
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Fixture for launches. A started process inherits the environment of the test, so its script
// finds the log through MOSARO_LAUNCH_LOG.
class WorkspaceOpen : public test::EnvironmentTest {
protected:
    QStringList logLines() const {
        QFile file(logPath);
        // A log that does not exist yet counts as empty, which is the normal state until the
        // started script has written.
        return file.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
                   : QStringList();
    }
    // Waits (for the started process) until the log has a line, at most 10 s.
    QStringList waitForLines() const {
        QElapsedTimer timer;
        timer.start();
        // Returns at the first line seen, without waiting for further ones. After the time limit
        // the result is an empty list, so the caller's size check fails instead of the test
        // hanging.
        while (logLines().isEmpty() && timer.elapsed() < 10000) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        return logLines();
    }

    // The order of these three members matters: each is initialised from the one before it. They
    // are destroyed in reverse, so the variable is gone before the folder it points into.
    QTemporaryDir logDir;
    QString logPath = logDir.filePath("launches.log");
    test::ScopedEnvironmentVariable launchLog_{"MOSARO_LAUNCH_LOG", QFile::encodeName(logPath)};
};

TEST_F(WorkspaceOpen, StartsTheBundlesOwnExecutableInItsFolder) {
    // The spaces in the name make sure that the path reaches the process whole and is not split
    // like a command line.
    const QString bundle = env->systemRoot() + "/Opt/Where Am I.app";
    writeInfo(bundle, {{"CFBundleIdentifier", "com.example.where"}, {"CFBundleExecutable", "where"}});
    // The script reports its working folder and its argument count, the two things checked below.
    test::TempEnvironment::writeFile(bundle + "/Contents/MacOS/where",
                                     "#!/bin/sh\necho \"$(pwd) $#\" >> \"$MOSARO_LAUNCH_LOG\"\n");
    QFile::setPermissions(bundle + "/Contents/MacOS/where",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QString error;
    ASSERT_TRUE(Workspace::shared()->openApplication(bundle, &error)) << error.toStdString();
    const QStringList lines = waitForLines();
    ASSERT_EQ(lines.size(), 1);
    // Run in Contents/MacOS, with no arguments.
    EXPECT_EQ(lines[0], QDir(bundle + "/Contents/MacOS").canonicalPath() + " 0");
}

TEST_F(WorkspaceOpen, RefusesWhatIsNotARunnableBundle) {
    const QString opt = env->systemRoot() + "/Opt";
    QDir().mkpath(opt + "/Plain");
    test::TempEnvironment::writeFile(opt + "/File.app", "x");
    QDir().mkpath(opt + "/NoPlist.app/Contents/MacOS");
    // A valid property list whose top level is an array, so it has no keys to look up even though
    // the text of the key is in it.
    PropertyList::writeFile(opt + "/Array.app/Contents/Info.plist", QVariantList{"CFBundleExecutable"});
    // Makes a bundle whose plist names exe as its executable and returns its path. An invalid
    // QVariant leaves the key out, which is a different case from an empty string.
    const auto bundle = [&](const QString& name, const QVariant& exe) {
        QVariantMap info{{"CFBundleIdentifier", "com.example.x"}};
        if (exe.isValid()) {
            info.insert("CFBundleExecutable", exe);
        }
        writeInfo(opt + "/" + name, info);
        return opt + "/" + name;
    };
    // A runnable file where "../.." would lead.
    test::TempEnvironment::writeFile(opt + "/escape", "#!/bin/sh\necho escaped >> \"$MOSARO_LAUNCH_LOG\"\n");
    // From Slash.app/Contents/MacOS, "../../../escape" climbs through Contents and Slash.app to
    // Opt and arrives at this file. It exists and may be executed, so the launch has to be refused
    // because of the name itself.
    QFile::setPermissions(opt + "/escape", QFile::ReadOwner | QFile::ExeOwner);
    const QString unexecutable = bundle("Locked.app", "run");
    test::TempEnvironment::writeFile(unexecutable + "/Contents/MacOS/run", "#!/bin/sh\n");
    const QString directory = bundle("Folder.app", "run");
    QDir().mkpath(directory + "/Contents/MacOS/run");
    // Complete and executable, so the upper-case suffix is the only thing left to refuse it for.
    const QString upperCase = bundle("Tool.APP", "run");
    test::TempEnvironment::writeFile(upperCase + "/Contents/MacOS/run", "#!/bin/sh\n");
    QFile::setPermissions(upperCase + "/Contents/MacOS/run", QFile::ReadOwner | QFile::ExeOwner);

    const QString cases[] = {
        opt + "/Plain",
        opt + "/File.app",
        opt + "/Missing.app",
        opt + "/NoPlist.app",
        opt + "/Array.app",
        bundle("NoKey.app", QVariant()),
        bundle("Empty.app", ""),
        bundle("Number.app", 7),
        bundle("Slash.app", "../../../escape"),
        bundle("Dot.app", "."),
        bundle("DotDot.app", ".."),
        bundle("Ghost.app", "ghost"),
        unexecutable,
        directory,
        upperCase,
        QString(),
    };
    for (const QString& path : cases) {
        // A new string for each path, so a message from an earlier refusal cannot satisfy the
        // check.
        QString error;
        EXPECT_FALSE(Workspace::shared()->openApplication(path, &error)) << path.toStdString();
        EXPECT_FALSE(error.isEmpty()) << path.toStdString();
    }
}

TEST_F(WorkspaceOpen, FindsApplicationsOnlyThroughTheLocatorItIsHanded) {
    QStringList asked;
    // Records each identifier it is asked for. The empty one is missing from the list checked
    // below, so it must be answered without calling the locator.
    Workspace::setApplicationLocator([&](const QString& id) -> std::optional<QString> {
        asked << id;
        return id == "com.example.known" ? std::optional<QString>("/Somewhere/Known.app") : std::nullopt;
    });
    const auto workspace = Workspace::shared();
    EXPECT_EQ(workspace->urlForApplication("com.example.known"), "/Somewhere/Known.app");
    EXPECT_EQ(workspace->urlForApplication("com.example.other"), std::nullopt);
    EXPECT_EQ(workspace->urlForApplication(""), std::nullopt);
    EXPECT_EQ(asked, (QStringList{"com.example.known", "com.example.other"}));

    // The workspace was fetched earlier and still has to follow the change, so the locator is
    // looked up at each call. This also drops the lambda, which refers to a local variable of this
    // test.
    Workspace::setApplicationLocator(nullptr);
    EXPECT_EQ(workspace->urlForApplication("com.example.known"), std::nullopt);
    // Later tests in the same process rely on the usual locator, so it is restored here.
    Workspace::setApplicationLocator(&Utils::applicationPath);
}

TEST(WorkspaceIcons, TheNamedIconFileWinsElseTheFirstIcns) {
    QTemporaryDir dir;
    const auto bundle = [&](const QString& name, const std::optional<QString>& iconFile) {
        const QString path = dir.filePath(name);
        QVariantMap info{{"CFBundleIdentifier", "com.example.icon"}};
        if (iconFile) {
            info.insert("CFBundleIconFile", *iconFile);
        }
        writeInfo(path, info);
        return path;
    };
    const auto resources = [&](const QString& path) { return path + "/Contents/Resources/"; };

    // One bundle or path with the colour its icon should have; an empty optional means that a null
    // image is expected.
    struct Case {
        QString path;
        std::optional<QColor> expected;
    };
    std::vector<Case> cases;
    {
        const QString b = bundle("Named.app", "Main");
        // Aaa.icns comes first by name, so a result of red would mean that the name in the plist
        // was ignored.
        writeIcns(resources(b) + "Aaa.icns", Qt::red);
        writeIcns(resources(b) + "Main.icns", Qt::green);
        cases.push_back({b, QColor(Qt::green)});
    }
    {
        const QString b = bundle("WithExtension.app", "Main.icns");
        writeIcns(resources(b) + "Aaa.icns", Qt::red);
        writeIcns(resources(b) + "Main.icns", Qt::green);
        cases.push_back({b, QColor(Qt::green)});
    }
    {
        const QString b = bundle("NoKey.app", std::nullopt);
        // Zed is written before Bee, so blue shows that the first file is chosen by name and not
        // by age.
        writeIcns(resources(b) + "Zed.icns", Qt::red);
        writeIcns(resources(b) + "Bee.icns", Qt::blue);
        test::TempEnvironment::writeFile(resources(b) + "Alpha.png", "not looked at");
        cases.push_back({b, QColor(Qt::blue)});
    }
    {
        const QString b = bundle("NamedMissing.app", "Gone");
        writeIcns(resources(b) + "Other.icns", Qt::blue);
        cases.push_back({b, QColor(Qt::blue)});
    }
    {
        const QString b = bundle("NamedBroken.app", "Main");
        // The named file exists but cannot be decoded. It also sorts before Next.icns, so the
        // search for the first icon has to pass over it a second time.
        test::TempEnvironment::writeFile(resources(b) + "Main.icns", "not an icon");
        writeIcns(resources(b) + "Next.icns", Qt::blue);
        cases.push_back({b, QColor(Qt::blue)});
    }
    {
        // A name that leaves Resources is not followed.
        const QString b = bundle("Escape.app", "../../../Outside");
        // From Escape.app/Contents/Resources the three steps up lead to the temporary folder,
        // where this red icon really exists. Green therefore means that the name was rejected, not
        // merely that nothing was found there.
        writeIcns(dir.filePath("Outside.icns"), Qt::red);
        writeIcns(resources(b) + "Own.icns", Qt::green);
        cases.push_back({b, QColor(Qt::green)});
    }
    {
        const QString b = bundle("NoIcons.app", "Main");
        QDir().mkpath(resources(b));
        cases.push_back({b, std::nullopt});
    }
    test::TempEnvironment::writeFile(dir.filePath("plain.txt"), "x");
    cases.push_back({dir.filePath("plain.txt"), std::nullopt});
    cases.push_back({dir.filePath("Missing.app"), std::nullopt});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const QImage icon = Workspace::shared()->iconForFile(c.path);
        if (c.expected) {
            // Fatal, because reading a pixel of a null image would say nothing useful.
            ASSERT_FALSE(icon.isNull());
            EXPECT_EQ(centre(icon), *c.expected);
        } else {
            EXPECT_TRUE(icon.isNull());
        }
    }
}

// An icns file made by hand: PNG entries of the given types, sizes and colours.
QByteArray icnsFile(const std::vector<std::tuple<QByteArray, int, QColor>>& entries) {
    // Puts the highest byte first, as the icns format requires, whatever the byte order of the
    // machine: 264 becomes 0, 0, 1, 8.
    const auto bigEndian = [](quint32 v) {
        const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(bytes, 4);
    };
    QByteArray body;
    for (const auto& [type, side, colour] : entries) {
        QImage image(side, side, QImage::Format_ARGB32);
        image.fill(colour);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        // An entry is its four-byte type, a length and the data. The length counts the eight
        // header bytes too, so a PNG of 100 bytes is announced as 108.
        body += type + bigEndian(quint32(png.size() + 8)) + png;
    }
    // The length of the whole file follows the same rule and includes its own eight-byte header.
    return "icns" + bigEndian(quint32(body.size() + 8)) + body;
}

TEST(WorkspaceIcons, TheLargestImageOfTheFileIsTaken) {
    QTemporaryDir dir;
    const QString b = dir.filePath("Sizes.app");
    writeInfo(b, {{"CFBundleIconFile", "Icon"}});
    // The 256-pixel image is in the middle once and first once. Taking the first entry would give
    // red in the first order, and taking the last would give green and then red, so only a choice
    // by size passes both.
    const std::vector<std::tuple<QByteArray, int, QColor>> orders[] = {
        {{"ic07", 128, Qt::red}, {"ic08", 256, Qt::blue}, {"icp5", 32, Qt::green}},
        {{"ic08", 256, Qt::blue}, {"ic07", 128, Qt::red}},
    };
    for (const auto& entries : orders) {
        test::TempEnvironment::writeFile(b + "/Contents/Resources/Icon.icns", icnsFile(entries));
        const QImage icon = Workspace::shared()->iconForFile(b);
        EXPECT_EQ(icon.size(), QSize(256, 256));
        EXPECT_EQ(centre(icon), QColor(Qt::blue));
    }
}

TEST(WorkspaceProcesses, TheEnclosingBundleIsTheInnermostAppFolder) {
    struct Case {
        QString path;
        std::optional<QString> expected;
    };
    // The test creates none of these bundles, so the paths alone have to give the answer. The
    // suffix is matched with its case, and a folder called just ".app" does not count because
    // nothing stands before the suffix.
    const Case cases[] = {
        {"/A/Foo.app/Contents/MacOS/foo", "/A/Foo.app"},
        {"/A/Outer.app/Contents/Helpers/Inner.app/Contents/MacOS/inner",
         "/A/Outer.app/Contents/Helpers/Inner.app"},
        {"/usr/bin/sleep", std::nullopt},
        {"/A/Foo.APP/Contents/MacOS/foo", std::nullopt},
        {"/A/.app/run", std::nullopt},
        {"/Foo.app", std::nullopt}, // the path itself is not its own bundle
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Workspace::enclosingBundle(c.path), c.expected) << c.path.toStdString();
    }
}

TEST(WorkspaceProcesses, AProcessStartedFromABundleIsARunningApplication) {
    const QString sleep = QStandardPaths::findExecutable("sleep");
    ASSERT_FALSE(sleep.isEmpty());
    QTemporaryDir dir;
    // The system reports a process by its resolved path, so the bundle path is resolved as well;
    // otherwise a temporary folder behind a link would break the comparisons below.
    const QString bundle = QDir(dir.path()).canonicalPath() + "/Sleeper.app";
    writeInfo(bundle, {{"CFBundleIdentifier", "com.example.sleeper"}, {"CFBundleExecutable", "Sleeper"}});
    const QString exe = bundle + "/Contents/MacOS/Sleeper";
    QDir().mkpath(bundle + "/Contents/MacOS");
    // A copy of a real program is used because a script would show up as its interpreter, outside
    // the bundle.
    ASSERT_TRUE(QFile::copy(QFileInfo(sleep).canonicalFilePath(), exe));
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcess process;
    process.start(exe, {"60"});
    ASSERT_TRUE(process.waitForStarted());
    // Taken while the process runs, since QProcess gives 0 once it has ended.
    const qint64 pid = process.processId();

    std::optional<RunningApplication> found;
    bool sorted = true;
    qint64 last = 0;
    for (const RunningApplication& app : Workspace::shared()->runningApplications()) {
        EXPECT_TRUE(app.bundlePath.has_value());
        // Requires strictly rising process ids, starting above 0. Ids 10, 25, 25 would fail at the
        // third, so an application listed twice is noticed as well.
        sorted = sorted && app.processId > last;
        last = app.processId;
        if (app.processId == pid) {
            found = app;
        }
    }
    // Stopped before the fatal checks below, which could leave the test early.
    process.kill();
    process.waitForFinished();

    EXPECT_TRUE(sorted);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->bundleIdentifier, "com.example.sleeper");
    EXPECT_EQ(found->bundlePath, bundle);
    EXPECT_EQ(found->executablePath, exe);

    // This test program is not inside a bundle.
    const auto self = Workspace::applicationForProcess(::getpid());
    ASSERT_TRUE(self.has_value());
    EXPECT_FALSE(self->bundlePath.has_value());
    EXPECT_FALSE(self->bundleIdentifier.has_value());
}

TEST(WorkspaceProcesses, UnderTheOffscreenPlatformNothingIsFrontmost) {
    // The expectation below holds for this platform plugin only, so running under another one
    // stops the test here.
    ASSERT_EQ(QGuiApplication::platformName(), "offscreen");
    EXPECT_EQ(Workspace::shared()->frontmostApplication(), std::nullopt);
}

TEST(WorkspaceShared, TestsCanSwapTheWorkspaceAndPutTheSystemOneBack) {
    // Adds nothing to Workspace; it only provides an object that can be told apart from the system
    // one.
    class Quiet : public Workspace {};
    auto quiet = std::make_shared<Quiet>();
    Workspace::setShared(quiet);
    EXPECT_EQ(Workspace::shared(), quiet);
    // A null pointer brings back the system workspace and does not leave the shared one empty. The
    // local pointer still holds the old object, so its address cannot be reused and the comparison
    // below is reliable.
    Workspace::setShared(nullptr);
    EXPECT_NE(Workspace::shared(), quiet);
    EXPECT_NE(Workspace::shared(), nullptr);
}

} // namespace

/*
 * Checks where an item's icon comes from and how it is drawn. The lookup tests fill a fake
 * workspace and a layout database with plain colours, so the colour and size of the result tell
 * which source was used, while recorded requests and log messages show the path taken. Other tests
 * cover the drawing itself, the following of one link level, and generated bundles whose icons
 * come through the system workspace. The fake's state lasts for a whole test, so a loop over cases
 * has to clear it.
 */
#include "make-sample-apps/SampleApps.h"
#include "model/MosaroAppNode.h"
#include "settings/LaunchFakes.h"
#include "settings/Utils.h"
#include "support/Images.h"
#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace mosaro;

namespace {

// Tells a drawn icon from a stored one, which keeps its own size and format. A null image has
// width 0 and fails too.
bool isBitmap(const QImage& image) {
    return image.width() == 256 && image.height() == 256 &&
           image.format() == QImage::Format_ARGB32_Premultiplied;
}

TEST(UtilsIcons, RasterizingDrawsTheWholeImageIntoATransparent256Square) {
    EXPECT_TRUE(Utils::rasterizeIcon(QImage()).isNull());

    // Two halves, left red and right blue, at several sizes: stretched, not tiled.
    for (const QSize size : {QSize(2, 1), QSize(16, 16), QSize(512, 300)}) {
        SCOPED_TRACE(size.width());
        QImage source(size, QImage::Format_ARGB32);
        source.fill(Qt::blue);
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width() / 2; ++x) {
                source.setPixelColor(x, y, Qt::red);
            }
        }
        const QImage icon = Utils::rasterizeIcon(source);
        ASSERT_TRUE(isBitmap(icon));
        // The left points rule out tiling and kept proportions. A tiled 16 by 16 source would show
        // blue at x = 60, as 60 mod 16 is 12. A 512 by 300 source fitted in proportion would be
        // 150 high, leaving 53 empty rows above, and (0, 0) would be transparent.
        for (const QPoint p : {QPoint(0, 0), QPoint(60, 128), QPoint(5, 250)}) {
            EXPECT_EQ(icon.pixelColor(p), QColor(Qt::red)) << p.x() << "," << p.y();
        }
        // The sample points keep clear of the seam at x = 128, where smoothing may mix the
        // colours. The 2 by 1 source has its pixel centres at 64 and 192 once stretched; 60 and
        // 200 lie outside that span.
        for (const QPoint p : {QPoint(255, 0), QPoint(200, 128), QPoint(250, 255)}) {
            EXPECT_EQ(icon.pixelColor(p), QColor(Qt::blue)) << p.x() << "," << p.y();
        }
    }

    // Transparent parts stay transparent.
    QImage clear(32, 32, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    const QImage icon = Utils::rasterizeIcon(clear);
    ASSERT_TRUE(isBitmap(icon));
    EXPECT_EQ(qAlpha(icon.pixel(128, 128)), 0);
}

// The sources of an item's icon, with the fake workspace.
class UtilsIconsLookup : public test::EnvironmentTest {
protected:
    test::LaunchScope scope;
    QTemporaryDir dbDir;
    // Must be declared after dbDir, whose path it uses: members are built in this order and
    // destroyed in reverse, so this reference to the database goes before its folder does.
    std::shared_ptr<LaunchpadDB> db = test::makeLayoutDb(dbDir.filePath("db"));

    void storeCustomIcon(const QString& path, const QByteArray& data) {
        db->withConnection([&](SQLite::Database& c) {
            SQLite::Statement s(c, "INSERT INTO custom_icons (app_path, icon_data) VALUES (?, ?)");
            s.bind(1, path.toStdString());
            // Bound with its length as a blob, so zero bytes inside a PNG do not cut it short.
            s.bind(2, data.constData(), int(data.size()));
            s.exec();
        });
    }
};

// Green stands for the stored icon, red for the workspace's icon of the custom path and blue for
// that of the registered bundle. Several sources are filled for the same item on purpose, so that
// a wrong choice shows as a wrong colour and not as a missing icon.
TEST_F(UtilsIconsLookup, EachItemTakesItsIconFromTheRightSource) {
    const QString manualPath = "/Apps/Manual.app";
    const QString realPath = "/Apps/Real.app";
    const QString registered = "/Apps/Registered.app";
    const QImage stored = test::solidImage(32, 32, Qt::green); // not redrawn: keeps its size
    storeCustomIcon(manualPath, test::pngBytes(stored));
    storeCustomIcon(realPath, test::pngBytes(stored));
    storeCustomIcon("/Apps/Broken.app", "not an image");
    storeCustomIcon("/Apps/Empty.app", QByteArray());
    scope.workspace->icons.insert(manualPath, test::solidImage(64, 64, Qt::red));
    scope.workspace->icons.insert("/Apps/Broken.app", test::solidImage(64, 64, Qt::red));
    scope.workspace->icons.insert("/Apps/Empty.app", test::solidImage(64, 64, Qt::red));
    scope.workspace->icons.insert(realPath, test::solidImage(64, 64, Qt::red));
    scope.workspace->icons.insert(registered, test::solidImage(64, 64, Qt::blue));
    scope.workspace->installed.insert("com.example.registered", registered);
    // Gives the real identifier a working bundle as well. The case whose path is gone must still
    // end with no icon and no request; a fallback to the identifier would return blue.
    scope.workspace->installed.insert("com.example.real", registered);

    enum class Expect { Stored, FileIcon, BundleIcon, None };
    struct Case {
        const char* name;
        std::optional<QString> bundleId;
        std::optional<QString> customPath;
        bool withDb;
        Expect expect;
        QStringList urlRequests; // what the workspace was asked by identifier
    };
    const Case cases[] = {
        {"made-up id with a stored icon", "manual_app_abc", manualPath, true, Expect::Stored, {}},
        {"made-up id without a database", "manual_app_abc", manualPath, false, Expect::FileIcon, {}},
        {"made-up id without a row", "manual_app_abc", "/Apps/NoRow.app", true, Expect::None, {}},
        {"made-up id with undecodable bytes",
         "manual_app_abc",
         "/Apps/Broken.app",
         true,
         Expect::FileIcon,
         {}},
        {"made-up id with empty bytes", "manual_app_abc", "/Apps/Empty.app", true, Expect::FileIcon, {}},
        {"real id never reads the table", "com.example.real", realPath, true, Expect::FileIcon, {}},
        {"real id, path gone: no fallback", "com.example.real", "/Apps/Gone.app", true, Expect::None, {}},
        {"no path, registered id",
         "com.example.registered",
         std::nullopt,
         true,
         Expect::BundleIcon,
         {"com.example.registered"}},
        {"no path, unknown id",
         "com.example.unknown",
         std::nullopt,
         true,
         Expect::None,
         {"com.example.unknown"}},
        {"no path, made-up id is asked too",
         "manual_app_abc",
         std::nullopt,
         true,
         Expect::None,
         {"manual_app_abc"}},
        {"neither path nor id", std::nullopt, std::nullopt, true, Expect::None, {}},
        {"empty id, no path", QString(), std::nullopt, true, Expect::None, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fake workspace is shared by all cases, so requests left from the previous one would
        // spoil the comparison.
        scope.workspace->urlRequests.clear();
        MosaroAppNode node(3, c.name, "u");
        node.bundleId = c.bundleId;
        node.customPath = c.customPath;
        // Created anew for each case and before the call, so a message from an earlier case cannot
        // satisfy the checks.
        test::LogCapture log;

        const QImage icon = Utils::iconForApp(node, c.withDb ? db.get() : nullptr);

        EXPECT_EQ(scope.workspace->urlRequests, c.urlRequests);
        EXPECT_TRUE(log.has("Mosaro.filesystem", QtDebugMsg,
                            QStringLiteral("Getting icon for app: %1 (id: 3)").arg(c.name)));
        switch (c.expect) {
        case Expect::Stored:
            EXPECT_EQ(icon.size(), stored.size());
            EXPECT_EQ(icon.pixelColor(5, 5), QColor(Qt::green));
            EXPECT_TRUE(
                log.has("Mosaro.filesystem", QtDebugMsg,
                        QStringLiteral("Retrieved icon from custom_icons table for: %1").arg(c.name)));
            break;
        case Expect::FileIcon:
            // The workspace's images are 64 by 64, so a 256 square here also proves that the image
            // was redrawn, unlike a stored one.
            ASSERT_TRUE(isBitmap(icon));
            EXPECT_EQ(icon.pixelColor(128, 128), QColor(Qt::red));
            break;
        case Expect::BundleIcon:
            ASSERT_TRUE(isBitmap(icon));
            EXPECT_EQ(icon.pixelColor(128, 128), QColor(Qt::blue));
            break;
        case Expect::None:
            EXPECT_TRUE(icon.isNull());
            break;
        }
    }
}

// Reading from a table that does not exist is an SQL error. It must not reach the caller, and the
// lookup has to go on to the workspace, whose red 8 by 8 image is then drawn at full size.
TEST_F(UtilsIconsLookup, AMissingCustomIconTableIsSwallowed) {
    db->withConnection([](SQLite::Database& c) { c.exec("DROP TABLE custom_icons"); });
    scope.workspace->icons.insert("/Apps/Manual.app", test::solidImage(8, 8, Qt::red));
    MosaroAppNode node(1, "Manual", "u");
    node.bundleId = "manual_app_x";
    node.customPath = "/Apps/Manual.app";
    const QImage icon = Utils::iconForApp(node, db.get());
    ASSERT_TRUE(isBitmap(icon));
    EXPECT_EQ(icon.pixelColor(128, 128), QColor(Qt::red));
}

TEST_F(UtilsIconsLookup, NoIconIsLoggedWhenNothingGivesOne) {
    MosaroAppNode node(4, "Nothing", "u");
    test::LogCapture log;
    EXPECT_TRUE(Utils::iconForApp(node, db.get()).isNull());
    EXPECT_TRUE(log.has("Mosaro.filesystem", QtDebugMsg, "No icon could be retrieved for: Nothing"));

    node.bundleId = "com.example.none";
    EXPECT_TRUE(Utils::iconFromBundleId("com.example.none", "Nothing").isNull());
    EXPECT_TRUE(log.has("Mosaro.filesystem", QtDebugMsg, "No app found with bundle ID: com.example.none"));
}

TEST_F(UtilsIconsLookup, ACustomPathIsFollowedOneLinkLevelBeforeAskingTheWorkspace) {
    const QString folder = QDir(env->systemRoot()).canonicalPath() + "/Opt";
    QDir().mkpath(folder + "/Real.app");
    QFile::link("Real.app", folder + "/Link.app");
    QFile::link("Link.app", folder + "/Chain.app");
    // Only the final bundle has an icon in the fake, so an answer for a link proves that the link
    // was followed.
    scope.workspace->icons.insert(folder + "/Real.app", test::solidImage(4, 4, Qt::red));
    test::LogCapture log;

    EXPECT_TRUE(isBitmap(Utils::iconFromCustomPath(folder + "/Link.app", "Linked")));
    EXPECT_TRUE(Utils::iconFromCustomPath(folder + "/Chain.app", "Chained").isNull()); // one level only
    // One request for each call, made with the path one step on: Link.app leads to Real.app, while
    // Chain.app gets only as far as Link.app, for which the fake has no image.
    EXPECT_EQ(scope.workspace->iconRequests, (QStringList{folder + "/Real.app", folder + "/Link.app"}));
    EXPECT_TRUE(log.has("Mosaro.filesystem", QtDebugMsg,
                        "Attempting to get icon from custom path: " + folder + "/Link.app"));
    // Logged whether or not an image came back.
    EXPECT_TRUE(log.has("Mosaro.filesystem", QtDebugMsg,
                        "Successfully extracted icon from custom path for: Chained"));
}

TEST(UtilsIcons, ResolveSymlinksFollowsExactlyOneLevelAsStored) {
    QTemporaryDir dir;
    const QString base = dir.path();
    QDir().mkpath(base + "/Opt/Real.app");
    QDir().mkpath(base + "/Apps");
    QFile::link(base + "/Opt/Real.app", base + "/Apps/Absolute.app");
    QFile::link("../Opt/Real.app", base + "/Apps/Relative.app");
    QFile::link("Real.app", base + "/Opt/Bare.app");
    QFile::link("Bare.app", base + "/Opt/Chain.app");
    QFile::link("Nowhere.app", base + "/Opt/Dangling.app");

    struct Case {
        QString path;
        QString expected;
    };
    const Case cases[] = {
        {base + "/Opt/Real.app", base + "/Opt/Real.app"},              // not a link
        {base + "/Apps/Absolute.app", base + "/Opt/Real.app"},         // absolute destination
        {base + "/Apps/Relative.app", base + "/Apps/../Opt/Real.app"}, // not normalised
        {base + "/Opt/Bare.app", base + "/Opt/Real.app"},              // a bare name
        {base + "/Opt/Chain.app", base + "/Opt/Bare.app"},             // one level only
        {base + "/Opt/Dangling.app", base + "/Opt/Nowhere.app"},       // destination need not exist
        {base + "/Opt/Missing.app", base + "/Opt/Missing.app"},        // unreadable: unchanged
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utils::resolveSymlinks(c.path), c.expected) << c.path.toStdString();
    }

    // Opened after the loop, which also resolves Missing.app, so that the single message counted
    // below belongs to the one call that follows.
    test::LogCapture log;
    Utils::resolveSymlinks(base + "/Opt/Missing.app");
    const QStringList lines = log.messages("Mosaro.filesystem");
    ASSERT_EQ(lines.size(), 1);
    // Only the start is compared, because the text after the colon gives the reason for the
    // failure.
    EXPECT_TRUE(lines[0].startsWith("Could not resolve symlink at " + base + "/Opt/Missing.app: "))
        << lines[0].toStdString();
}

// Icons of generated bundles through the system workspace.
class UtilsIconsReal : public test::EnvironmentTest {};

TEST_F(UtilsIconsReal, AGeneratedBundleGivesItsIconByPathAndByBundleId) {
    const tools::SampleTree tree = tools::makeSampleApps({env->systemRoot(), QString(), 2, false, true});
    ASSERT_TRUE(tree.ok()) << tree.errors.join("; ").toStdString();
    const tools::SampleBundle& sample = tree.bundles.front();
    ASSERT_TRUE(sample.hasIcon);

    MosaroAppNode byPath(1, sample.name, "a");
    byPath.bundleId = sample.bundleId;
    byPath.customPath = sample.path;
    // Has no custom path, so its icon can only be found by asking the workspace for the bundle
    // identifier.
    MosaroAppNode byId(2, sample.name, "b");
    byId.bundleId = sample.bundleId;

    const QImage fromPath = Utils::iconForApp(byPath, nullptr);
    const QImage fromId = Utils::iconForApp(byId, nullptr);
    ASSERT_TRUE(isBitmap(fromPath));
    ASSERT_TRUE(isBitmap(fromId));
    // Compares the whole images, so both ways must end at the same bundle and draw it alike.
    EXPECT_EQ(fromPath, fromId);
    EXPECT_EQ(qAlpha(fromPath.pixel(128, 128)), 255); // the drawn square
    EXPECT_EQ(qAlpha(fromPath.pixel(2, 2)), 0);       // its transparent margin
}

} // namespace

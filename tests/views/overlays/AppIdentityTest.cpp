/*
 * Checks how apps are given identities and collected under them. Text is hashed to a digest, and a
 * path becomes a manual id that depends on its exact characters, so two Unicode forms of one name
 * count as different. Bundle paths are resolved through links and dot segments to one real path.
 * The two grouping tests then build small lists in memory and check which key each entry lands
 * under and that entries sharing a key keep their input order.
 */
#include "views/overlays/AppIdentity.h"
#include "model/MosaroAppNode.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace mosaro;

TEST(AppIdentity, Md5HexMatchesKnownDigestsOfTheUtf8Bytes) {
    const std::pair<QString, QString> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
        {QString::fromUtf8("\xC3\xA9"), "66ddcd97cfdeabb2f6fb8a999b4bc76f"}, // é, composed
    };
    for (const auto& [text, digest] : cases) {
        EXPECT_EQ(md5Hex(text), digest) << text.toStdString();
    }
    // One character in two normal forms gives two different ids.
    const QString composed = QString::fromUtf8("/Applications/Caf\xC3\xA9.app");
    const QString decomposed = composed.normalized(QString::NormalizationForm_D);
    EXPECT_NE(manualAppId(composed), manualAppId(decomposed));
    for (const QString& path : {composed, decomposed, QString()}) {
        // The prefix "manual_app_" has 11 characters and an MD5 digest has 32 hex digits, so the
        // length is 43 for any path, the null one included.
        const QString id = manualAppId(path);
        EXPECT_EQ(id.size(), 43);
        EXPECT_TRUE(id.startsWith("manual_app_"));
        EXPECT_EQ(id, id.toLower());
    }
}

TEST(AppIdentity, NormalizedBundlePathGoesThroughLinks) {
    QTemporaryDir dir;
    // The temporary directory may itself lie behind a link, so its canonical form is the base;
    // otherwise the expected paths below could differ from the resolved ones.
    const QString base = QDir(dir.path()).canonicalPath();
    QDir().mkpath(base + "/Real/Foo.app");
    QFile::link(base + "/Real", base + "/Apps");
    EXPECT_EQ(normalizedBundlePath(base + "/Apps/Foo.app"), base + "/Real/Foo.app");
    EXPECT_EQ(normalizedBundlePath(base + "/Apps/../Apps/./Foo.app/"), base + "/Real/Foo.app");
}

TEST(AppIdentity, GroupingKeepsInputOrderAndCaseSensitiveKeys) {
    auto rec = [](const char* id, const char* title) {
        return OsxApp{title, id, 0, std::nullopt, std::nullopt};
    };
    // The map is const, so the lookups below cannot add a key and change what is being checked.
    const auto groups =
        groupAppsByBundleId({rec("com.a", "1"), rec("com.A", "2"), rec("com.a", "3"), rec("com.b", "4")});
    ASSERT_EQ(groups.size(), 3);
    ASSERT_EQ(groups["com.a"].size(), 2u);
    EXPECT_EQ(groups["com.a"][0].title, "1");
    EXPECT_EQ(groups["com.a"][1].title, "3");
    EXPECT_EQ(groups["com.A"].size(), 1u);
    EXPECT_TRUE(groupAppsByBundleId({}).isEmpty());
}

TEST(AppIdentity, ApplicationItemsGroupUnderTheirIdentifierOrTheEmptyText) {
    auto node = [](const char* title, std::optional<QString> id) {
        auto app = std::make_shared<MosaroAppNode>(0, title, title);
        app->bundleId = id;
        return app;
    };
    const auto groups = groupAppNodesByBundleId(
        {node("1", "com.a"), node("2", std::nullopt), node("3", "com.a"), node("4", QString())});
    ASSERT_EQ(groups.size(), 2);
    ASSERT_EQ(groups["com.a"].size(), 2u);
    EXPECT_EQ(groups["com.a"][1]->title, "3");
    // A missing identifier and a null string both end up under the empty text, because a null
    // QString compares equal to an empty one.
    ASSERT_EQ(groups[""].size(), 2u);
    EXPECT_EQ(groups[""][0]->title, "2");
}

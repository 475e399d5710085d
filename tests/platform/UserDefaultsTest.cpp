#include "platform/UserDefaults.h"
#include "platform/PropertyList.h"
#include "support/OddPropertyLists.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using namespace mosaro;

TEST(UserDefaults, EveryWriteReachesTheFileAndTypesSurviveAReload) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Library/Preferences/test.plist");
    {
        UserDefaults d(path);
        d.setInteger("MAX_ROWS", 6);
        d.setDouble("PreferredIconSize", 96.0);
        d.setBool("ShowAppLabels", false);
        d.setObject("WindowMode", QStringLiteral("window"));
        d.setObject("AppLabelColor", QByteArray("bytes"));
        d.setObject("Gone", QStringLiteral("x"));
        d.remove("Gone");
        EXPECT_TRUE(d.lastError().isEmpty());
    }
    UserDefaults reloaded(path);
    EXPECT_EQ(reloaded.object("MAX_ROWS")->metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(reloaded.object("PreferredIconSize")->metaType().id(), QMetaType::Double);
    EXPECT_EQ(reloaded.object("ShowAppLabels")->metaType().id(), QMetaType::Bool);
    EXPECT_EQ(reloaded.object("WindowMode")->metaType().id(), QMetaType::QString);
    EXPECT_EQ(reloaded.object("AppLabelColor")->metaType().id(), QMetaType::QByteArray);
    EXPECT_FALSE(reloaded.contains("Gone"));
    EXPECT_EQ(reloaded.integer("MAX_ROWS"), 6);
}

TEST(UserDefaults, TypedGettersFollowThePlatformRules) {
    QTemporaryDir dir;
    UserDefaults d(dir.filePath("d.plist"));
    d.setObject("yes", QStringLiteral("YES"));
    d.setObject("textOne", QStringLiteral("1"));
    d.setObject("textNo", QStringLiteral("no"));
    d.setInteger("two", 2);
    d.setDouble("half", 0.5);
    d.setObject("data", QByteArray("x"));

    struct Case {
        const char* key;
        bool boolean;
        std::optional<QString> string;
        bool hasData;
    };
    const Case cases[] = {
        {"yes", true, QStringLiteral("YES"), false},    {"textOne", true, QStringLiteral("1"), false},
        {"textNo", false, QStringLiteral("no"), false}, {"two", true, QStringLiteral("2"), false},
        {"half", true, QStringLiteral("0.5"), false},   {"data", false, std::nullopt, true},
        {"missing", false, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(d.boolean(c.key), c.boolean);
        EXPECT_EQ(d.string(c.key), c.string);
        EXPECT_EQ(d.data(c.key).has_value(), c.hasData);
    }
}

TEST(UserDefaults, AnUnreadableFileIsKeptAsideAndNotOverwritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath("d.plist");
    test::TempEnvironment::writeFile(path, "this is not a property list");
    UserDefaults d(path);
    EXPECT_TRUE(d.keys().isEmpty());
    d.setBool("ShowInDock", true);

    QFile aside(path + ".broken");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray("this is not a property list"));
    auto fresh = PropertyList::readFile(path);
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->toMap().value("ShowInDock").toBool());
}

TEST(UserDefaults, StandardDefaultsLiveInTheHomePreferencesFolder) {
    test::TempEnvironment env;
    EXPECT_EQ(UserDefaults::standardPath(),
              env.home() + "/Library/Preferences/com.quorvane.mosaro.app.dovozi.plist");
    UserDefaults::standard().setInteger("MAX_COLS", 9);
    EXPECT_TRUE(QFileInfo::exists(UserDefaults::standardPath()));
}

TEST(UserDefaults, OddDefaultsFilesAreMovedAsideWithoutBlockingOrCrashing) {
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
    };
    const Case cases[] = {
        {"nested 200,000 levels deep (xml)",
         [](const QString& p) {
             test::TempEnvironment::writeFile(p, test::deepXmlPropertyList(200000, true));
         }},
        {"nested 200,000 levels deep (binary)",
         [](const QString& p) { test::TempEnvironment::writeFile(p, test::deepBinaryPropertyList(200000)); }},
        {"a FIFO", [](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); }},
        {"a link to /dev/zero", [](const QString& p) { ASSERT_TRUE(QFile::link("/dev/zero", p)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("d.plist");
        c.make(path);
        const bool wasLink = QFileInfo(path).isSymLink();
        UserDefaults d(path);
        EXPECT_TRUE(d.keys().isEmpty());
        const QFileInfo aside(path + ".broken");
        EXPECT_TRUE(aside.exists() || aside.isSymLink());
        EXPECT_EQ(aside.isSymLink(), wasLink);
        d.setBool("ShowInDock", true);
        const auto fresh = PropertyList::readFile(path);
        ASSERT_TRUE(fresh);
        EXPECT_EQ(fresh->toMap().keys(), QStringList{"ShowInDock"});
    }
}

TEST(UserDefaultsReals, ARealBeyondTheIntegersReadsAsTheNearestOne) {
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath("d.plist"));
    const std::pair<double, qint64> cases[] = {{1e300, std::numeric_limits<qint64>::max()},
                                               {-1e300, std::numeric_limits<qint64>::min()},
                                               {std::nan(""), 0},
                                               {-7.9, -7}};
    for (const auto& [stored, read] : cases) {
        defaults.setDouble("Real", stored);
        EXPECT_EQ(defaults.integer("Real"), read) << stored;
    }
}

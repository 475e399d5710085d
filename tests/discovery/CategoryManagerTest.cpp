/*
 * Checks the fixed category catalogue, the custom names and colours laid over it, their stored
 * JSON form and the signals sent on change. The fixture tests build a manager over a preferences
 * file in a temporary directory, change it through its setters and read the raw bytes back from
 * the same store. A manager loads its maps on construction, so tests of damaged data write the
 * store first. Tests of persistence destroy the first manager, then open the file anew through
 * restart(). The last test works on the process-wide manager and has to put its names back.
 */
#include "discovery/CategoryManager.h"
#include "platform/UserDefaults.h"
#include "settings/LanguageManager.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace mosaro;

namespace {

class CategoryManagerTest : public ::testing::Test {
protected:
    // Declaration order matters here: the path is derived from the directory and the store is
    // opened on the path. Destruction runs in reverse, so the directory is the last of the three
    // to go.
    QTemporaryDir dir;
    QString path = dir.filePath("defaults.plist");
    UserDefaults defaults{path};

    // Managers started in one test share `defaults`, so a later one loads what an earlier one
    // saved. They must not outlive the fixture.
    std::unique_ptr<CategoryManager> start() { return std::make_unique<CategoryManager>(defaults); }
    // A fresh manager over the file as written to disk, as after a restart.
    std::unique_ptr<CategoryManager> restart() {
        // The store is held in a member because the returned manager goes on using it. A second
        // call replaces it, so a manager from an earlier restart() must be gone by then.
        reread = std::make_unique<UserDefaults>(path);
        return std::make_unique<CategoryManager>(*reread);
    }
    // Parses the raw bytes under a key. A missing entry fails the test but still returns an empty
    // object, so the remaining checks run. Bytes that do not parse as an object also come back
    // empty, without a failure here.
    QJsonObject stored(const char* key) const {
        const auto data = defaults.data(QString::fromLatin1(key));
        EXPECT_TRUE(data) << key;
        return data ? QJsonDocument::fromJson(*data).object() : QJsonObject();
    }
    void storeJson(const char* key, const char* json) {
        // The text goes in unchecked, so malformed JSON can be planted. It must be a QByteArray,
        // since a string value counts as the wrong type and is not loaded even when its text is
        // valid.
        defaults.setObject(QString::fromLatin1(key), QByteArray(json));
    }

    // Null until restart() is first called.
    std::unique_ptr<UserDefaults> reread;
};

struct Row {
    int id;
    const char* name;
    const char* key;
    // Channels on the 0 to 255 scale.
    int red, green, blue;
};

// Written out by hand so that the catalogue is not compared with itself. Order counts, because row
// i is matched with entry i of builtInCategories().
const Row kExpectedCatalogue[] = {
    {1, "Internet", "category_internet", 65, 186, 228},
    {2, "Productivity", "category_productivity", 137, 188, 109},
    {3, "Development", "category_development", 233, 145, 105},
    {4, "Graphics & Design", "category_graphics_design", 141, 167, 247},
    {5, "Entertainment", "category_entertainment", 232, 138, 168},
    {6, "Games", "category_games", 200, 167, 71},
    {7, "Social Media", "category_social_media", 57, 195, 174},
    {8, "Finance", "category_finance", 199, 147, 223},
};

} // namespace

TEST(CategoryCatalogue, HoldsTheEightCategoriesWithTheirKeysAndExactDefaultColours) {
    // The sizes are asserted first, since the loop below indexes the catalogue and would run past
    // its end if it were shorter.
    ASSERT_EQ(CategoryManager::builtInCategories().size(), 8u);
    ASSERT_EQ(CategoryManager::builtInCategoryIds().size(), 8);
    ASSERT_EQ(CategoryManager::defaultCategoryColors().size(), 8);
    for (std::size_t i = 0; i < std::size(kExpectedCatalogue); ++i) {
        const Row& row = kExpectedCatalogue[i];
        SCOPED_TRACE(row.name);
        const BuiltInCategory& category = CategoryManager::builtInCategories()[i];
        EXPECT_EQ(category.id, row.id);
        EXPECT_EQ(category.name, QString::fromUtf8(row.name));
        EXPECT_EQ(category.displayNameKey, QString::fromUtf8(row.key));
        EXPECT_EQ(CategoryManager::localizationKey(category.name), QString::fromUtf8(row.key));
        // An absent name gives -1, which equals no expected id.
        EXPECT_EQ(CategoryManager::builtInCategoryIds().value(QString::fromUtf8(row.name), -1), row.id);

        const QColor color = CategoryManager::defaultCategoryColors().value(row.id);
        EXPECT_EQ(color.spec(), QColor::Rgb);
        EXPECT_EQ(color, category.defaultColor);
        // rgba64() has 16-bit channels, where an 8-bit value v becomes v * 257. For 65 that is
        // 16705, and 16705 / 65535 equals 65 / 255, so the two scales can be compared directly.
        EXPECT_DOUBLE_EQ(color.rgba64().red() / 65535.0, row.red / 255.0);
        EXPECT_DOUBLE_EQ(color.rgba64().green() / 65535.0, row.green / 255.0);
        EXPECT_DOUBLE_EQ(color.rgba64().blue() / 65535.0, row.blue / 255.0);
        EXPECT_EQ(color.rgba64().alpha(), 65535);
    }
}

TEST(CategoryCatalogue, InternalNamesMatchExactly) {
    // Near misses in case, wording, inner spacing and trailing space. The lookup neither trims nor
    // folds case.
    for (const char* name :
         {"internet", "Graphics and Design", "Graphics &Design", "Social Media ", "Unknown", ""}) {
        EXPECT_FALSE(CategoryManager::builtInCategoryIds().contains(QString::fromUtf8(name))) << name;
    }
}

TEST_F(CategoryManagerTest, EmptyDefaultsGiveNoOverridesAndWriteNothing) {
    auto manager = start();
    EXPECT_TRUE(manager->customCategoryNames().isEmpty());
    EXPECT_TRUE(manager->customCategoryColors().isEmpty());
    EXPECT_FALSE(manager->customName(2));
    EXPECT_FALSE(manager->customColor(2));
    // Building a manager and reading from it must leave the store without a single key.
    EXPECT_TRUE(defaults.keys().isEmpty());
}

TEST_F(CategoryManagerTest, SetCustomNameTrimsOnlySpacesAndTabs) {
    struct Case {
        QString given;
        // Empty when the given name is blank, which removes the override instead of storing an
        // empty text.
        std::optional<QString> kept;
    };
    // The no-break space and the ideographic space are trimmed like ordinary ones, while a newline
    // stays. QString::trimmed() would fail these cases because it strips newlines too. Spaces
    // inside the name are left alone.
    const Case cases[] = {
        {"Work", "Work"},
        {"  Work  ", "Work"},
        {"\tWork\t ", "Work"},
        {"My  Apps", "My  Apps"},
        {QString::fromUtf8("\u00a0Work\u3000"), "Work"},
        {"Work\n", "Work\n"},
        {"\nWork", "\nWork"},
        {"   ", std::nullopt},
        {"\t \t", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        // Without this the new manager would load the names left by the previous case.
        defaults.remove(CategoryManager::customNamesKey);
        auto manager = start();
        // Category 2 starts with a name so that a blank one can be seen to delete it. Category 5
        // shows that the other entries survive.
        manager->setCustomCategoryNames({{2, "Earlier"}, {5, "Films"}});
        manager->setCustomName(c.given, 2);

        EXPECT_EQ(manager->customName(2), c.kept);
        EXPECT_EQ(manager->customName(5), "Films");
        QJsonObject expected{{"5", "Films"}};
        // For a blank name the key "2" must be missing altogether, not present with an empty
        // value.
        if (c.kept) {
            expected.insert("2", *c.kept);
        }
        EXPECT_EQ(stored(CategoryManager::customNamesKey), expected);
    }
}

TEST_F(CategoryManagerTest, RenamingOneCategoryStoresAnObjectWithOnlyItsId) {
    // The temporary manager is gone at the end of this statement, so the name must have reached
    // the store by then without a separate save.
    start()->setCustomName("Work", 2);
    EXPECT_EQ(stored(CategoryManager::customNamesKey), (QJsonObject{{"2", "Work"}}));
    EXPECT_FALSE(defaults.contains(CategoryManager::customColorsKey));
}

TEST_F(CategoryManagerTest, NamesAndColoursSurviveARestart) {
    // An HSV colour, to show that the colour model is not kept: only its red, green, blue and
    // opacity come back.
    const QColor picked = QColor::fromHsvF(0.3f, 0.6f, 0.7f, 0.8f);
    const QColor half = QColor::fromRgbF(0.5f, 0.25f, 1.0f, 0.5f);
    {
        auto manager = start();
        manager->setCustomName("Work", 2);
        manager->setCustomName("Spiele", 6);
        // 42 is no built-in category, yet its name is stored and loaded like the others.
        manager->setCustomName("Elsewhere", 42);
        manager->setCustomColor(picked, 3);
        manager->setCustomColor(half, 8);
    }
    auto again = restart();
    EXPECT_EQ(again->customCategoryNames(), (CategoryNameMap{{2, "Work"}, {6, "Spiele"}, {42, "Elsewhere"}}));
    // Stops the test here if a colour is missing, before customColor(3) is dereferenced below.
    ASSERT_EQ(again->customCategoryColors().size(), 2);
    // Read back as sRGB with the same components.
    EXPECT_EQ(again->customColor(3), picked.toRgb());
    EXPECT_EQ(again->customColor(8), half);
    EXPECT_EQ(again->customColor(3)->spec(), QColor::Rgb);
}

TEST_F(CategoryManagerTest, ColoursAreStoredAsFourComponentsPerId) {
    auto manager = start();
    manager->setCustomColor(QColor::fromRgb(141, 167, 247, 51), 4);
    const QJsonObject all = stored(CategoryManager::customColorsKey);
    ASSERT_EQ(all.keys(), QStringList{"4"});
    const QJsonObject color = all.value("4").toObject();
    // QJsonObject returns its keys sorted, hence the alphabetical list.
    EXPECT_EQ(color.keys(), (QStringList{"blue", "green", "opacity", "red"}));
    // Components are stored as fractions of 1, not as 0 to 255. The opacity of 51, for example, is
    // written as 0.2.
    EXPECT_DOUBLE_EQ(color.value("red").toDouble(), 141 / 255.0);
    EXPECT_DOUBLE_EQ(color.value("green").toDouble(), 167 / 255.0);
    EXPECT_DOUBLE_EQ(color.value("blue").toDouble(), 247 / 255.0);
    EXPECT_DOUBLE_EQ(color.value("opacity").toDouble(), 51 / 255.0);
}

TEST_F(CategoryManagerTest, StoredComponentsAreReadAsSrgbAndPinnedToTheUnitRange) {
    // 0.2549019607843137 is 65 / 255. Whole numbers are accepted beside fractions, and an unknown
    // member such as "extra" does not make the entry unreadable.
    storeJson(CategoryManager::customColorsKey,
              R"({"1": {"red": 0.2549019607843137, "green": 1, "blue": 0, "opacity": 1},
                  "7": {"red": 2.5, "green": -1, "blue": 0.5, "opacity": 7, "extra": "ignored"}})");
    auto manager = start();
    EXPECT_EQ(manager->customColor(1), QColor::fromRgb(65, 255, 0));
    ASSERT_TRUE(manager->customColor(7));
    // Values outside 0 to 1 are clamped: 2.5 and 7 become 1, and -1 becomes 0. The blue 0.5 is
    // 32767.5 on the 16-bit scale and rounds up to 32768.
    const QColor pinned = *manager->customColor(7);
    EXPECT_EQ(pinned.rgba64().red(), 65535);
    EXPECT_EQ(pinned.rgba64().green(), 0);
    EXPECT_EQ(pinned.rgba64().blue(), 32768);
    EXPECT_EQ(pinned.rgba64().alpha(), 65535);
}

TEST_F(CategoryManagerTest, UnreadableStoredNamesLoadNothingAndAreKeptAsideWhenReplaced) {
    // Loading is all or nothing: the good entry "2" is dropped because "x" beside it is no id.
    // Keys must be plain integers, so "2.0", " 2" and the empty key fail, as does 99999999999,
    // which exceeds a 32-bit int. Values must be strings.
    const char* cases[] = {
        "not json",           "[\"Work\"]",        "\"Work\"",           R"({"2": "Work", "x": "Other"})",
        R"({"2.0": "Work"})", R"({" 2": "Work"})", R"({"": "Work"})",    R"({"99999999999": "Work"})",
        R"({"2": 7})",        R"({"2": null})",    R"({"2": ["Work"]})",
    };
    for (const char* json : cases) {
        SCOPED_TRACE(json);
        // Clears the copy made by the previous case, which could otherwise stand in for a missing
        // one.
        defaults.remove("CustomCategoryNames.broken");
        storeJson(CategoryManager::customNamesKey, json);
        auto manager = start();
        EXPECT_TRUE(manager->customCategoryNames().isEmpty());
        // Untouched until the names are saved again.
        EXPECT_EQ(defaults.data(CategoryManager::customNamesKey), QByteArray(json));

        // The first save is what moves the unreadable bytes to the ".broken" key. The new value
        // then holds only the new name.
        manager->setCustomName("Mine", 3);
        EXPECT_EQ(stored(CategoryManager::customNamesKey), (QJsonObject{{"3", "Mine"}}));
        EXPECT_EQ(defaults.data("CustomCategoryNames.broken"), QByteArray(json));
    }
}

TEST_F(CategoryManagerTest, UnreadableStoredColoursLoadNothingAndAreKeptAsideWhenReplaced) {
    // All four components are required and must be JSON numbers, so a missing opacity, the string
    // "1" and true are refused. In the last case the bad key "one" also discards the valid entry
    // "1".
    const char* cases[] = {
        "{",
        "[]",
        R"({"1": {"red": 1, "green": 1, "blue": 1}})",
        R"({"1": {"red": "1", "green": 1, "blue": 1, "opacity": 1}})",
        R"({"1": {"red": true, "green": 1, "blue": 1, "opacity": 1}})",
        R"({"1": [1, 1, 1, 1]})",
        R"({"1": {"red": 1, "green": 1, "blue": 1, "opacity": 1}, "one": {"red": 1, "green": 1, "blue": 1, "opacity": 1}})",
    };
    for (const char* json : cases) {
        SCOPED_TRACE(json);
        defaults.remove("CustomCategoryColors.broken");
        storeJson(CategoryManager::customColorsKey, json);
        auto manager = start();
        EXPECT_TRUE(manager->customCategoryColors().isEmpty());
        EXPECT_EQ(defaults.data(CategoryManager::customColorsKey), QByteArray(json));

        manager->setCustomColor(QColor(Qt::red), 2);
        EXPECT_EQ(stored(CategoryManager::customColorsKey).keys(), QStringList{"2"});
        EXPECT_EQ(defaults.data("CustomCategoryColors.broken"), QByteArray(json));
    }
}

TEST_F(CategoryManagerTest, StoredValuesOfTheWrongTypeLoadNothingAndAreKeptAside) {
    // The names are a map instead of JSON bytes, and the colours are a string instead of a byte
    // array. Both have sensible contents, so only their type can make them unreadable.
    const QVariant names = QVariantMap{{"2", "Work"}};
    const QVariant colors = QStringLiteral(R"({"1": {"red": 1, "green": 1, "blue": 1, "opacity": 1}})");
    defaults.setObject(CategoryManager::customNamesKey, names);
    defaults.setObject(CategoryManager::customColorsKey, colors);
    auto manager = start();
    EXPECT_TRUE(manager->customCategoryNames().isEmpty());
    EXPECT_TRUE(manager->customCategoryColors().isEmpty());

    // Resetting drops both keys but still sets the unreadable values aside first, with their
    // original type.
    manager->resetAll();
    EXPECT_FALSE(defaults.contains(CategoryManager::customNamesKey));
    EXPECT_FALSE(defaults.contains(CategoryManager::customColorsKey));
    EXPECT_EQ(defaults.object("CustomCategoryNames.broken"), names);
    EXPECT_EQ(defaults.object("CustomCategoryColors.broken"), colors);
}

TEST_F(CategoryManagerTest, ReadableStoredDataIsNotCopiedAside) {
    auto manager = start();
    manager->setCustomName("Work", 2);
    manager->setCustomName("Play", 5);
    manager->setCustomColor(QColor(Qt::blue), 1);
    manager->setCustomColor(std::nullopt, 1);
    manager->resetAll();
    // resetAll() has removed the two main keys, so a key still present here would be a needless
    // ".broken" copy. The message lists the names found.
    EXPECT_TRUE(defaults.keys().isEmpty()) << defaults.keys().join(", ").toStdString();
}

TEST_F(CategoryManagerTest, ResetAllDropsEveryOverrideAndBothKeys) {
    {
        auto manager = start();
        manager->setCustomName("Work", 2);
        manager->setCustomColor(QColor(Qt::green), 4);
        // The spies are attached after the setters, so they count only the signals sent by
        // resetAll().
        QSignalSpy names(manager.get(), &CategoryManager::customCategoryNamesChanged);
        QSignalSpy colors(manager.get(), &CategoryManager::customCategoryColorsChanged);
        manager->resetAll();
        EXPECT_EQ(names.count(), 1);
        EXPECT_EQ(colors.count(), 1);
        EXPECT_TRUE(manager->customCategoryNames().isEmpty());
        EXPECT_TRUE(manager->customCategoryColors().isEmpty());
        EXPECT_FALSE(defaults.contains(CategoryManager::customNamesKey));
        EXPECT_FALSE(defaults.contains(CategoryManager::customColorsKey));
    }
    auto again = restart();
    EXPECT_EQ(categoryDisplayName(2, *again),
              LanguageManager::shared().localizedString("category_productivity"));
    EXPECT_EQ(again->displayColor(4), CategoryManager::defaultCategoryColors().value(4));
}

TEST_F(CategoryManagerTest, EveryChangeIsAnnouncedBeforeAndPublishedAfter) {
    auto manager = start();
    QStringList events;
    // The handler records the map sizes at the moment of the signal. Old sizes prove that it is
    // sent before the change: the first rename reports names=0, and only the next change sees
    // names=1.
    QObject::connect(manager.get(), &CategoryManager::objectWillChange, [&] {
        events << QStringLiteral("will names=%1 colors=%2")
                      .arg(manager->customCategoryNames().size())
                      .arg(manager->customCategoryColors().size());
    });
    QObject::connect(manager.get(), &CategoryManager::customCategoryNamesChanged, [&] { events << "names"; });
    QObject::connect(manager.get(), &CategoryManager::customCategoryColorsChanged,
                     [&] { events << "colors"; });

    manager->setCustomName("Work", 2);
    manager->setCustomColor(QColor(Qt::red), 2);
    manager->removeCustomName(2);
    manager->setCustomColor(std::nullopt, 2);
    EXPECT_EQ(events, (QStringList{"will names=0 colors=0", "names", "will names=1 colors=0", "colors",
                                   "will names=1 colors=1", "names", "will names=0 colors=1", "colors"}));
    // Removing the last override one by one leaves an empty object under the key, whereas
    // resetAll() removes the key itself.
    EXPECT_EQ(stored(CategoryManager::customNamesKey), QJsonObject());
    EXPECT_EQ(stored(CategoryManager::customColorsKey), QJsonObject());
}

TEST_F(CategoryManagerTest, LoadReplacesOnlyTheMapsThatDecode) {
    auto manager = start();
    manager->setCustomCategoryNames({{1, "Kept"}});
    manager->setCustomCategoryColors({{1, QColor(Qt::red)}});
    // Written behind the manager's back, so its maps change only when load() is called. The names
    // decode and replace the old map, while the unreadable colours leave the red entry in place.
    storeJson(CategoryManager::customNamesKey, R"({"2": "Loaded"})");
    storeJson(CategoryManager::customColorsKey, "garbage");
    manager->load();
    EXPECT_EQ(manager->customCategoryNames(), (CategoryNameMap{{2, "Loaded"}}));
    EXPECT_EQ(manager->customCategoryColors(), (CategoryColorMap{{1, QColor(Qt::red)}}));
}

TEST_F(CategoryManagerTest, InvalidColoursAreNotStored) {
    auto manager = start();
    // A default-constructed QColor is invalid and has no components to write, so id 1 is skipped
    // on saving while id 2 goes through.
    manager->setCustomCategoryColors({{1, QColor()}, {2, QColor(Qt::white)}});
    manager->saveColors();
    EXPECT_EQ(stored(CategoryManager::customColorsKey).keys(), QStringList{"2"});
}

TEST_F(CategoryManagerTest, DisplayColourPrefersTheOverrideThenTheDefault) {
    auto manager = start();
    manager->setCustomColor(QColor(Qt::yellow), 2);
    // An override counts even for an id outside the catalogue. Without one, such an id has no
    // colour at all, as 0 and 9 show.
    manager->setCustomColor(QColor(Qt::cyan), 12);
    struct Case {
        int id;
        std::optional<QColor> expected;
    };
    const Case cases[] = {
        {1, QColor::fromRgb(65, 186, 228)},
        {2, QColor(Qt::yellow)},
        {8, QColor::fromRgb(199, 147, 223)},
        {12, QColor(Qt::cyan)},
        {0, std::nullopt},
        {9, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(manager->displayColor(c.id), c.expected) << c.id;
    }
}

TEST_F(CategoryManagerTest, DisplayNamePrefersTheOverrideThenTheLocalisedNameThenUnknown) {
    auto manager = start();
    for (const Row& row : kExpectedCatalogue) {
        const QString text = LanguageManager::shared().localizedString(QString::fromUtf8(row.key));
        // If the lookup handed back the key itself, the comparison below could hold with no
        // translation present. This check rules that out.
        EXPECT_NE(text, QString::fromUtf8(row.key)) << "no text for " << row.key;
        EXPECT_EQ(categoryDisplayName(row.id, *manager), text) << row.id;
    }
    for (int id : {0, 9, -1, 1000}) {
        EXPECT_EQ(categoryDisplayName(id, *manager), "Unknown") << id;
    }

    // Names set through the whole map are kept as given, spaces and newline included, unlike those
    // passed to setCustomName(). Id 9 shows that an override also beats "Unknown".
    manager->setCustomCategoryNames({{4, "  Art\n"}, {9, "Ninth"}});
    EXPECT_EQ(categoryDisplayName(4, *manager), "  Art\n");
    EXPECT_EQ(categoryDisplayName(9, *manager), "Ninth");
    EXPECT_EQ(categoryDisplayName(0, *manager), "Unknown");
}

TEST(CategoryDisplayName, UsesTheSharedManager) {
    CategoryManager& shared = CategoryManager::shared();
    EXPECT_EQ(&shared, &CategoryManager::shared());
    // A copy, not a reference, because the shared map is about to be replaced.
    const CategoryNameMap before = shared.customCategoryNames();
    shared.setCustomCategoryNames({{6, "Arcade"}});
    EXPECT_EQ(categoryDisplayName(6), "Arcade");
    EXPECT_EQ(categoryDisplayName(7), LanguageManager::shared().localizedString("category_social_media"));
    // The checks above are EXPECTs, which do not end the test, so the names are restored even when
    // one fails.
    shared.setCustomCategoryNames(before);
}

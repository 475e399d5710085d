/*
 * Checks how an interface language is chosen, stored and turned into texts, working from plain
 * values up to a whole manager. Detection, placeholder filling, table parsing and the language
 * list are tested as plain calls, while the manager tests share a fixture with its own defaults
 * file and small tables. Several of those tests depend on order: a code is stored before a manager
 * is built, or the signals are connected after a first assignment, so that what follows has a
 * known start.
 */
#include "settings/LanguageManager.h"
#include "platform/UserDefaults.h"
#include "settings/Language.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace mosaro;

namespace {

// Each test gets a fresh temporary directory, so a code stored by one cannot reach another. dir
// has to stay declared above defaults, because the initializer of defaults asks it for a path.
class LanguageManagerTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath("d.plist")};

    // Resources with tables for a few languages.
    QString resources() {
        // The same key has a different text in each table, so the result of looking up "hello"
        // tells which table is loaded: "Ciao" can only come from the Italian one.
        const QString root = dir.filePath("Resources");
        test::TempEnvironment::writeFile(root + "/en.lproj/Localizable.strings", "\"hello\" = \"Hello\";\n");
        test::TempEnvironment::writeFile(root + "/de.lproj/Localizable.strings", "\"hello\" = \"Hallo\";\n");
        test::TempEnvironment::writeFile(root + "/it.lproj/Localizable.strings", "\"hello\" = \"Ciao\";\n");
        return root;
    }
};

} // namespace

TEST(LanguageDetection, FollowsLangThenTheFirstPreferredLanguage) {
    struct Case {
        std::optional<QString> lang;
        QStringList preferred;
        QString expected;
    };
    // Each row gives the LANG value, the preferred list and the expected code. For "nl_NL.UTF-8"
    // with {"ja"}, LANG yields nothing that detection accepts, so the first preferred entry
    // decides and the answer is "ja". If that entry is not accepted either, as with "pt-BR", the
    // answer is "en".
    const Case cases[] = {
        {"hu_HU.UTF-8", {"de-DE"}, "hu"},
        {"de_DE.UTF-8", {}, "de"},
        {"zh_CN.UTF-8", {"en-US"}, "en"}, // "zh" is not a detectable code
        {"zh_CN.UTF-8", {"zh-CN"}, "zh-Hans"},
        {std::nullopt, {"zh-Hans-CN", "en"}, "zh-Hans"},
        {std::nullopt, {"zh-CN"}, "zh-Hans"},
        {std::nullopt, {"zh-Hant-TW"}, "en"},
        {std::nullopt, {"zh-TW"}, "en"},
        {std::nullopt, {"nl-NL", "de-DE"}, "en"}, // only the first counts
        {std::nullopt, {"it-IT"}, "en"},
        {std::nullopt, {"en-GB"}, "en"},
        {std::nullopt, {"pt-BR"}, "en"},
        {std::nullopt, {"ja-JP"}, "ja"},
        {std::nullopt, {"fr"}, "fr"},
        {std::nullopt, {}, "en"},
        {"C", {"de-AT"}, "de"},
        {"", {"hu"}, "hu"},
        {"nl_NL.UTF-8", {"ja"}, "ja"},
    };
    for (const Case& c : cases) {
        // An unset LANG prints as "<unset>", which keeps it apart from the row where LANG is set
        // but empty.
        EXPECT_EQ(LanguageManager::detectSystemLanguage(c.lang, c.preferred), c.expected)
            << c.lang.value_or("<unset>").toStdString() << " / " << c.preferred.join(',').toStdString();
    }
}

TEST_F(LanguageManagerTest, AStoredCodeWinsAndDetectionWritesNothing) {
    LanguageManager detected(defaults, resources());
    EXPECT_FALSE(defaults.contains("MosaroLanguage"));

    // The code must be in the defaults before the second manager is built, since the test is about
    // what construction picks up.
    defaults.setObject("MosaroLanguage", QStringLiteral("it"));
    LanguageManager stored(defaults, resources());
    EXPECT_EQ(stored.currentLanguage(), "it");
    EXPECT_EQ(stored.localizedString("hello"), "Ciao");
    EXPECT_TRUE(stored.bundleMatchesLanguage());
}

TEST_F(LanguageManagerTest, AssigningAnnouncesStoresWritesAndSwapsTheTableEvenForTheSameCode) {
    LanguageManager manager(defaults, resources());
    // Assigning "en" before connecting gives the trace a known old language, whatever the
    // machine's own settings led to, and keeps this first assignment out of the trace.
    manager.setCurrentLanguage("en");
    QStringList trace;
    // Both handlers read the manager while the signal is being sent. The first must still see the
    // old code and the second must already get texts from the new table, so "will:en" followed by
    // "changed:Hallo" proves the order.
    QObject::connect(&manager, &LanguageManager::objectWillChange,
                     [&] { trace << "will:" + manager.currentLanguage(); });
    QObject::connect(&manager, &LanguageManager::currentLanguageChanged,
                     [&] { trace << "changed:" + manager.localizedString("hello"); });

    manager.setCurrentLanguage("de");
    EXPECT_EQ(trace, (QStringList{"will:en", "changed:Hallo"}));
    EXPECT_EQ(defaults.string("MosaroLanguage"), QStringLiteral("de"));

    trace.clear();
    // With the key removed, finding "de" again afterwards shows that assigning the same code
    // really writes, and is not skipped as no change.
    defaults.remove("MosaroLanguage");
    manager.setCurrentLanguage("de");
    EXPECT_EQ(trace, (QStringList{"will:de", "changed:Hallo"}));
    EXPECT_EQ(defaults.string("MosaroLanguage"), QStringLiteral("de"));
}

TEST_F(LanguageManagerTest, MissingKeysShowTheKeyAndUnknownCodesFallBackToATableThatExists) {
    LanguageManager manager(defaults, resources());
    manager.setCurrentLanguage("de");
    EXPECT_EQ(manager.localizedString("no_such_key"), "no_such_key");

    // An unknown code, one shaped like a path and an empty one are each kept as the current code,
    // yet bundleMatchesLanguage() reports that the loaded table belongs to another language.
    for (const QString code : {"xx", "../de", ""}) {
        manager.setCurrentLanguage(code);
        EXPECT_EQ(manager.currentLanguage(), code);
        EXPECT_FALSE(manager.bundleMatchesLanguage());
        EXPECT_FALSE(manager.localizedString("hello").isEmpty());
    }
}

TEST(LocalizedFormat, FillsPlaceholdersWithoutALocale) {
    struct Case {
        QString format;
        QVariantList args;
        QString expected;
    };
    // Numbered placeholders pick by position, so "%2$@ before %1$@" with a, b gives "b before a".
    // "%.1f%%" turns 12.34 into "12.3%", a bare "%f" prints six decimals, and a placeholder with
    // no argument left becomes empty text.
    const Case cases[] = {
        {"%ld applications", {qint64(1234)}, "1234 applications"},
        {"%@ moved to page %d", {"Mail", 3}, "Mail moved to page 3"},
        {"%2$@ before %1$@", {"a", "b"}, "b before a"},
        {"%.1f%% done", {12.34}, "12.3% done"},
        {"%f", {1.5}, "1.500000"},
        {"no placeholders", {}, "no placeholders"},
        {"%@ and %@", {"only one"}, "only one and "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatLocalized(c.format, c.args), c.expected) << c.format.toStdString();
    }
}

TEST(StringTable, ParsesEntriesCommentsAndEscapes) {
    // Backslashes are doubled so that the parser, not the C++ compiler, meets the escapes. The
    // "quote" entry has no line break after its semicolon, so it also shows that two entries may
    // share a line. In "\U00E9t" the escape ends after four hex digits and the t is ordinary text.
    auto table = StringTable::parse(QStringLiteral("/* header\n comment */\n"
                                                   "\"plain\" = \"Plain\";\n"
                                                   "// line comment\n"
                                                   "\"quote\"=\"Say \\\"hi\\\"\\n\\tnow\";"
                                                   "\"unicode\" = \"\\U00E9t\\u00E9\";\n"
                                                   "\"percent\" = \"100% sure\";\n"));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->lookup("plain"), "Plain");
    EXPECT_EQ(table->lookup("quote"), "Say \"hi\"\n\tnow");
    EXPECT_EQ(table->lookup("unicode"), QStringLiteral("été"));
    EXPECT_EQ(table->lookup("percent"), "100% sure");
    EXPECT_EQ(table->lookup("absent"), "absent");
}

TEST(StringTable, MalformedTablesAreRejectedWithTheLine) {
    // In order: no closing semicolon, no equals sign, an unclosed string, a key without quotes, an
    // unclosed comment, and a \U escape with two digits where the accepted ones above have four.
    const char* broken[] = {"\"a\" = \"b\"", "\"a\" \"b\";", "\"a\" = \"b;",
                            "a = \"b\";",    "/* open",      "\"a\" = \"\\U12\";"};
    for (const char* text : broken) {
        QString error;
        EXPECT_FALSE(StringTable::parse(QString::fromUtf8(text), &error)) << text;
        EXPECT_TRUE(error.startsWith("line ")) << error.toStdString();
    }
}

TEST(Language, TheEightLanguagesInTheirFixedOrder) {
    QStringList codes;
    for (const Language& l : Language::allLanguages()) {
        codes << l.code;
        // QString counts UTF-16 units, and a regional indicator needs a surrogate pair, so two of
        // them make 2 x 2 = 4.
        EXPECT_EQ(l.flag.size(), 4) << l.code.toStdString(); // two regional indicators
    }
    EXPECT_EQ(codes, (QStringList{"en", "de", "nl", "fr", "it", "hu", "ja", "zh-Hans"}));
    EXPECT_EQ(Language::allLanguages()[7].nativeName, QStringLiteral("简体中文"));
    EXPECT_EQ(Language::allLanguages()[0].flag, QStringLiteral("🇺🇸"));
}

// The string tables of the bundle: every table parses, all eight hold the
// same keys with the same placeholders, and every key the code looks up is
// in every table.

#include "settings/Language.h"
#include "settings/StringTable.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace mosaro;

namespace {

// Loads one language's table from the built bundle. A failure is recorded here and an empty table
// returned, so the caller goes on and reports the keys as missing instead of reading a null
// result.
StringTable tableOf(const QString& code) {
    const QString path = QStringLiteral(MOSARO_TEST_BUNDLE_PATH) + "/Contents/Resources/" + code +
                         ".lproj/Localizable.strings";
    QString error;
    auto table = StringTable::load(path, &error);
    EXPECT_TRUE(table) << path.toStdString() << ": " << error.toStdString();
    return table ? *table : StringTable();
}

// Collects the keys by searching the source text, not by running it. Only a string literal
// directly after the opening bracket is found; a key held in a variable or put together at run
// time escapes this check.
QSet<QString> keysUsedInCode() {
    // localized("key"), localizedFormat("key", ...), LocalizationKey("key")
    static const QRegularExpression use(
        QStringLiteral(R"(\b(?:localized|localizedFormat|LocalizationKey)\(\s*"([^"]+)\")"));
    QSet<QString> keys;
    QDirIterator it(QStringLiteral(MOSARO_SOURCE_DIR) + "/src", {"*.cpp", "*.h"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        for (auto m = use.globalMatch(text); m.hasNext();) {
            keys.insert(m.next().captured(1));
        }
    }
    return keys;
}

// Lists the format placeholders of a text, repeats included. Sorting makes the order in the
// sentence irrelevant: "%ld of %@" gives "%@", "%ld". A position stays part of the match, so
// "%1$ld" and "%ld" count as different.
QStringList placeholders(const QString& text) {
    static const QRegularExpression placeholder(
        QStringLiteral(R"(%(?:\d+\$)?(?:@|(?:\.\d+)?f|l{0,2}[diu]))"));
    QStringList found;
    for (auto m = placeholder.globalMatch(text); m.hasNext();) {
        found << m.next().captured(0);
    }
    found.sort();
    return found;
}

} // namespace

TEST(StringTables, EveryLanguageHasTheSameKeysAndPlaceholdersAsEnglish) {
    const StringTable english = tableOf("en");
    // An empty English table would leave the loop below with nothing to compare, and the test
    // would pass without checking anything.
    ASSERT_FALSE(english.entries().isEmpty());
    for (const Language& language : Language::allLanguages()) {
        SCOPED_TRACE(language.code.toStdString());
        const StringTable table = tableOf(language.code);
        for (auto it = english.entries().begin(); it != english.entries().end(); ++it) {
            // Stops at the first missing key, since the lookups below would have no translation to
            // compare.
            ASSERT_TRUE(table.contains(it.key())) << "missing " << it.key().toStdString();
            EXPECT_EQ(placeholders(table.lookup(it.key())), placeholders(it.value()))
                << it.key().toStdString();
            EXPECT_FALSE(table.lookup(it.key()).trimmed().isEmpty()) << it.key().toStdString();
        }
        // The loop above finds only what is missing. This one goes the other way and finds keys
        // that English does not have.
        for (auto it = table.entries().begin(); it != table.entries().end(); ++it) {
            EXPECT_TRUE(english.contains(it.key())) << "extra " << it.key().toStdString();
        }
    }
}

TEST(StringTables, EveryKeyUsedInTheCodeIsInEveryTable) {
    const QSet<QString> used = keysUsedInCode();
    // Guards against a wrong source path: with no keys found, the loops below would pass for every
    // language.
    ASSERT_FALSE(used.isEmpty());
    for (const Language& language : Language::allLanguages()) {
        const StringTable table = tableOf(language.code);
        for (const QString& key : used) {
            EXPECT_TRUE(table.contains(key)) << language.code.toStdString() << " lacks " << key.toStdString();
        }
    }
}

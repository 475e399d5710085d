// The table of well-known shortcuts and its order-free lookup.

#include "shell/HotkeyConflictDetector.h"
#include "platform/KeyCodes.h"
#include "shell/HotkeyNotation.h"

#include <QSet>

#include <gtest/gtest.h>

#include <map>

using namespace mosaro;
using namespace mosaro::HotkeyConflictDetector;
namespace Flags = mosaro::KeyCodes::EventFlags;

namespace {

// Checks the shared table of known shortcuts from three sides. The first test pins its size, its
// first and last keys and its tallies by severity and application. The second looks up written
// combinations whose symbols stand in varied orders, and the third builds the text from event
// flags and a key code, so that notation and table are tested together. The tests read the one
// table that knownConflicts() returns and change nothing in it.
TEST(HotkeyConflictDetector, FortySevenDistinctCombinationsInTheirOrder) {
    const ConflictTable& table = knownConflicts();
    EXPECT_EQ(&table, &knownConflicts()) << "built once";
    ASSERT_EQ(table.size(), 47);
    EXPECT_EQ(table.keys().front(), QString("⌘⇧⌃4"));
    EXPECT_EQ(table.keys().back(), QString("⌘⇧↓"));

    QSet<QString> combinations;
    std::map<ConflictSeverity, int> severities;
    std::map<QString, int> applications;
    for (const QString& key : table.keys()) {
        combinations.insert(HotkeyNotation::normalized(key));
        const auto info = table.lookup(key);
        ASSERT_TRUE(info) << key.toStdString();
        ++severities[info->severity];
        ++applications[info->application];
    }
    EXPECT_EQ(combinations.size(), 47) << "no two keys mean the same combination";
    EXPECT_EQ(severities[ConflictSeverity::critical], 9);
    EXPECT_EQ(severities[ConflictSeverity::low], 4);
    EXPECT_EQ(severities[ConflictSeverity::medium], 15);
    EXPECT_EQ(severities[ConflictSeverity::high], 19);
    EXPECT_EQ(applications["System"], 20);
    EXPECT_EQ(applications["Many apps"], 14);
    EXPECT_EQ(applications["Xcode/IDEs"], 2);
    EXPECT_EQ(applications["Xcode"], 2);
    EXPECT_EQ(applications["Terminal"], 1);
    EXPECT_EQ(applications["Browsers"], 3);
    EXPECT_EQ(applications["Browsers/Terminal"], 1);
    EXPECT_EQ(applications["Text editors"], 4);
}

// Several rows repeat one combination with its symbols shuffled and expect the same entry. The
// rows without an entry show that a match needs the exact set of modifiers: ⌘⇧Z is listed, yet
// ⌃⇧⌘Z and ⌥⌘Z find nothing.
TEST(HotkeyConflictDetector, LookupIgnoresTheOrderOfTheSymbols) {
    struct Case {
        const char* displayString;
        std::optional<ConflictInfo> expected;
    };
    const Case cases[] = {
        {"⌘⇧Z", ConflictInfo{"Many apps", "Redo", ConflictSeverity::high}},
        {"⇧⌘Z", ConflictInfo{"Many apps", "Redo", ConflictSeverity::high}},
        {"⌃⇧⌘4", ConflictInfo{"System", "Screenshot to clipboard", ConflictSeverity::high}},
        {"⌘⇧⌃4", ConflictInfo{"System", "Screenshot to clipboard", ConflictSeverity::high}},
        {"⇧⌃⌘4", ConflictInfo{"System", "Screenshot to clipboard", ConflictSeverity::high}},
        {"⌃⌘Q", ConflictInfo{"System", "Lock screen", ConflictSeverity::critical}},
        {"⌃⌥⌘Space", ConflictInfo{"System", "Emoji picker", ConflictSeverity::medium}},
        {"⌘Space", ConflictInfo{"System", "Spotlight search", ConflictSeverity::critical}},
        {"⌃↑", ConflictInfo{"System", "Mission Control", ConflictSeverity::high}},
        {"F3", ConflictInfo{"System", "Mission Control", ConflictSeverity::high}},
        {"F4", ConflictInfo{"System", "Launchpad", ConflictSeverity::high}},
        {"⌘Q", ConflictInfo{"Many apps", "Quit application", ConflictSeverity::critical}},
        {"⌘R", ConflictInfo{"Many apps", "Refresh/Reload", ConflictSeverity::medium}},
        {"⇧⌘K", ConflictInfo{"Xcode", "Clean build folder", ConflictSeverity::low}},
        {"⇧⌘T", ConflictInfo{"Browsers/Terminal", "New/Reopen tab", ConflictSeverity::medium}},
        {"⇧⌘Delete", ConflictInfo{"Browsers", "Clear browsing data", ConflictSeverity::low}},
        {"⇧⌘↓", ConflictInfo{"Text editors", "Select to end", ConflictSeverity::medium}},
        // Not in the table: the default hot key, a subset or superset of an
        // entry's modifiers, a key alone, nothing.
        {"⇧⌘2", std::nullopt},
        {"⌘⇧2", std::nullopt},
        {"⌥⌘Z", std::nullopt},
        {"⌃⇧⌘Z", std::nullopt},
        {"⌘4", std::nullopt},
        {"Z", std::nullopt},
        {"⌘", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.displayString);
        // Two optionals are compared, so an expected nullopt is met by an empty result alone, and
        // a found entry must agree in application, function and severity. The text is decoded as
        // UTF-8 because the modifier symbols take several bytes.
        EXPECT_EQ(knownConflicts().lookup(QString::fromUtf8(c.displayString)), c.expected);
    }
}

// Here the text comes from hotkeyDisplayString(), which orders modifiers as ⌃⌥⇧⌘, while the table
// writes some keys differently.
TEST(HotkeyConflictDetector, WhatTheRecorderWritesFindsTheTablesEntries) {
    const auto lookup = [](quint64 flags, quint32 keyCode) {
        return knownConflicts().lookup(HotkeyNotation::hotkeyDisplayString(flags, keyCode));
    };
    // Key code 21 is the 4 key, so the text becomes "⌃⇧⌘4". The table's own key is "⌘⇧⌃4", and the
    // entry is found because lookup ignores the order.
    EXPECT_EQ(lookup(Flags::control | Flags::shift | Flags::command, 21)->function,
              QString("Screenshot to clipboard"));
    EXPECT_EQ(lookup(Flags::command, 49)->function, QString("Spotlight search"));
    // The same key as in the line before, 49 for Space, but with Control in place of Command it
    // must lead to a different entry.
    EXPECT_EQ(lookup(Flags::control, 49)->function, QString("Input source switch"));
    EXPECT_EQ(lookup(Flags::command | Flags::shift, 51)->function, QString("Clear browsing data"));
    EXPECT_EQ(lookup(Flags::command | Flags::shift, 124)->function, QString("Select to end of line"));
    // With no flags the text is the bare key name, "F3" for code 99.
    EXPECT_EQ(lookup(0, 99)->function, QString("Mission Control"));
    // Code 19 is the 2 key, which makes this the default combination; it must not be reported as a
    // conflict with the table.
    EXPECT_FALSE(lookup(Flags::command | Flags::shift, 19));
}

} // namespace

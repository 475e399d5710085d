// How hot keys are written: modifier symbols in the order ⌃⌥⇧⌘, then the
// key's name; and how a written combination is read back in any order.

#include "shell/HotkeyNotation.h"
#include "platform/KeyCodes.h"

#include <gtest/gtest.h>

using namespace mosaro;
using namespace mosaro::HotkeyNotation;
namespace Flags = mosaro::KeyCodes::EventFlags;

namespace {

constexpr quint64 cmd = Flags::command;
constexpr quint64 shift = Flags::shift;
constexpr quint64 opt = Flags::option;
constexpr quint64 ctrl = Flags::control;

TEST(HotkeyNotation, DisplayStringsPutTheSymbolsInOneOrderBeforeTheKeyName) {
    struct Case {
        quint64 flags;
        quint32 keyCode;
        const char* expected;
        quint32 carbon;
    };
    const Case cases[] = {
        {cmd | shift, 19, "⇧⌘2", 768}, // the default combination, not the default text "⌘⇧2"
        {cmd | shift | opt | ctrl, 21, "⌃⌥⇧⌘4", 0x1000 | 0x800 | 0x200 | 0x100},
        {ctrl | shift | cmd, 21, "⌃⇧⌘4", 0x1000 | 0x200 | 0x100},
        {cmd | opt, 40, "⌥⌘K", 2304},
        {shift, 0, "⇧A", 512},
        {ctrl, 123, "⌃←", 4096},
        {0, 96, "F5", 0},
        {cmd, 96, "⌘F5", 256},
        {0, 80, "F19", 0},
        {cmd, 91, "⌘8", 256}, // keypad 8 reads as the 8 of the main block
        {cmd, 28, "⌘8", 256},
        {cmd, 76, "⌘↩", 256}, // keypad Enter
        {cmd, 71, "⌘⌧", 256},
        {cmd, 117, "⌘⌦", 256},
        {opt, 50, "⌥`", 2048},
        {opt, 42, "⌥\\", 2048},
        {cmd, 116, "⌘PgUp", 256},
        {cmd, 121, "⌘PgDn", 256},
        {cmd, 114, "⌘Help", 256},
        {shift | cmd, 126, "⇧⌘↑", 768},
        // Keys named here although the conventions leave them unnamed.
        {cmd, 49, "⌘Space", 256},
        {cmd | shift, 51, "⇧⌘Delete", 768},
        {cmd, 36, "⌘↩", 256},
        {opt, 48, "⌥⇥", 2048},
        // Keys without a name add nothing.
        {cmd, 53, "⌘", 256},
        {cmd, 90, "⌘", 256},
        // Flags other than the four are dropped.
        {cmd | Flags::capsLock, 40, "⌘K", 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(hotkeyDisplayString(c.flags, c.keyCode), QString::fromUtf8(c.expected));
        EXPECT_EQ(carbonModifiers(c.flags), c.carbon);
    }
}

TEST(HotkeyNotation, EveryLetterAndDigitOfTheMainBlockHasItsName) {
    const char* letters = "ASDFHGZXCV?BQWERYT";
    for (quint32 code = 0; code <= 17; ++code) {
        if (letters[code] != '?') {
            EXPECT_EQ(keyName(code), QString(QChar(letters[code]))) << code;
        }
    }
    EXPECT_TRUE(keyName(10).isEmpty()) << "the ISO key has no name";
    const std::pair<quint32, const char*> more[] = {{31, "O"}, {32, "U"}, {34, "I"}, {35, "P"}, {37, "L"},
                                                    {38, "J"}, {40, "K"}, {45, "N"}, {46, "M"}, {18, "1"},
                                                    {19, "2"}, {20, "3"}, {21, "4"}, {23, "5"}, {22, "6"},
                                                    {26, "7"}, {28, "8"}, {25, "9"}, {29, "0"}};
    for (const auto& [code, name] : more) {
        EXPECT_EQ(keyName(code), QString::fromLatin1(name)) << code;
    }
    // The keypad's digits share the main block's names.
    const quint32 keypadDigits[] = {82, 83, 84, 85, 86, 87, 88, 89, 91, 92};
    for (int digit = 0; digit < 10; ++digit) {
        EXPECT_EQ(keyName(keypadDigits[digit]), QString::number(digit));
    }
}

TEST(HotkeyNotation, ReadingTakesTheSymbolsInAnyOrder) {
    EXPECT_EQ(parse(defaultDisplayString()), (Parts{768, "2"}));
    EXPECT_EQ(parse("⇧⌘2"), parse("⌘⇧2"));
    EXPECT_EQ(parse("⌘⇧⌃4"), (Parts{0x1000 | 0x200 | 0x100, "4"}));
    EXPECT_EQ(parse("F5"), (Parts{0, "F5"}));
    EXPECT_EQ(parse("⌘"), (Parts{256, ""}));
    EXPECT_EQ(parse(""), (Parts{0, ""}));

    EXPECT_EQ(normalized("⌘⇧⌃4"), QString("⌃⇧⌘4"));
    EXPECT_EQ(normalized("⌘⌥⌃Space"), QString("⌃⌥⌘Space"));
    EXPECT_EQ(normalized(defaultDisplayString()), hotkeyDisplayString(cmd | shift, 19));
    EXPECT_NE(normalized("⌘Z"), normalized("⌘⇧Z"));
}

} // namespace

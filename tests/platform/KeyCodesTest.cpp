// Mac key positions and modifiers against X11 keysyms and Qt keys.

#include "platform/KeyCodes.h"

#include <X11/keysym.h>

#include <gtest/gtest.h>

using namespace mosaro;

// Each pair is checked in both directions, so no two positions in the table may share a keysym.
TEST(KeyCodes, KeyPositionsMapToUnshiftedKeysymsAndBack) {
    struct Case {
        quint32 code;
        quint32 keysym;
    };
    // Position 0 is the A key, so a result of zero is a real key and cannot stand for "not found".
    const Case cases[] = {
        {0, XK_a},       {1, XK_s},      {19, XK_2},         {18, XK_1},        {29, XK_0},
        {14, XK_e},      {24, XK_equal}, {27, XK_minus},     {36, XK_Return},   {48, XK_Tab},
        {49, XK_space},  {50, XK_grave}, {51, XK_BackSpace}, {53, XK_Escape},   {117, XK_Delete},
        {122, XK_F1},    {120, XK_F2},   {99, XK_F3},        {118, XK_F4},      {96, XK_F5},
        {97, XK_F6},     {98, XK_F7},    {100, XK_F8},       {101, XK_F9},      {109, XK_F10},
        {103, XK_F11},   {111, XK_F12},  {105, XK_F13},      {107, XK_F14},     {113, XK_F15},
        {106, XK_F16},   {64, XK_F17},   {79, XK_F18},       {80, XK_F19},      {123, XK_Left},
        {124, XK_Right}, {125, XK_Down}, {126, XK_Up},       {76, XK_KP_Enter}, {82, XK_KP_0},
        {92, XK_KP_9},   {115, XK_Home},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyCodes::keysymForKeyCode(c.code), c.keysym) << c.code;
        EXPECT_EQ(KeyCodes::keyCodeForKeysym(c.keysym), c.code) << c.code;
    }
    EXPECT_EQ(KeyCodes::keyCodeForKeysym(XK_A), 0u) << "upper-case letters name the same key";
    EXPECT_FALSE(KeyCodes::keysymForKeyCode(10)) << "no key at 10 on the ANSI layout";
    EXPECT_FALSE(KeyCodes::keysymForKeyCode(200));
}

TEST(KeyCodes, EveryNamedKeyRoundTripsThroughItsQtKey) {
    int named = 0;
    // Positions without a Qt key are skipped, so the loop alone would pass if no key had a name.
    // The lower bound after it rules that out.
    for (quint32 code = 0; code < 128; ++code) {
        const auto qtKey = KeyCodes::qtKeyForKeyCode(code);
        if (!qtKey) {
            continue;
        }
        ++named;
        // Qt gives keypad digits the same keys as the digit row and tells them apart by
        // KeypadModifier. Without it, position 82 (keypad 0) could not be told from 29 (the 0
        // above the letters). Positions 79 and 80 lie inside the keypad's range but are F18 and
        // F19, so they go without the modifier.
        const bool keypad = (code >= 65 && code <= 92) && code != 79 && code != 80 && code != 64;
        const auto back = KeyCodes::keyCodeForQtKey(*qtKey, keypad ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_EQ(back, code) << code;
    }
    EXPECT_GE(named, 90);
}

TEST(KeyCodes, CommandIsControlAndControlIsMeta) {
    struct Case {
        Qt::KeyboardModifiers qt;
        quint32 carbon;
        quint64 flags;
        quint16 x11;
    };
    // Each row holds one combination in four notations. In the last row the single bits add up:
    // 0x100 + 0x200 is 768, and X11's control bit 4 with shift bit 1 makes 5.
    const Case cases[] = {
        {Qt::NoModifier, 0, 0, 0},
        {Qt::ControlModifier, 0x100, 1u << 20, 1u << 2},
        {Qt::ShiftModifier, 0x200, 1u << 17, 1u << 0},
        {Qt::AltModifier, 0x800, 1u << 19, 1u << 3},
        {Qt::MetaModifier, 0x1000, 1u << 18, 1u << 6},
        {Qt::ControlModifier | Qt::ShiftModifier, 768, (1u << 20) | (1u << 17), (1u << 2) | 1u},
    };
    for (const Case& c : cases) {
        // Carbon values are the hub: Qt modifiers convert to and from them, and the X11 mask is
        // made from them. Event flags are made straight from the Qt modifiers.
        EXPECT_EQ(KeyCodes::carbonModifiers(c.qt), c.carbon);
        EXPECT_EQ(KeyCodes::qtModifiers(c.carbon), c.qt);
        EXPECT_EQ(KeyCodes::eventFlags(c.qt), c.flags);
        EXPECT_EQ(KeyCodes::x11Modifiers(c.carbon), c.x11);
    }
    // The bit is left out of the result, so a combination compares equal whether or not Caps Lock
    // is on.
    EXPECT_EQ(KeyCodes::qtModifiers(0x400), Qt::NoModifier) << "Caps Lock is no modifier of a combination";
}

TEST(KeyCodes, ShiftedSymbolsOfTheUSLayoutNameTheKeyTheySitOn) {
    // One position can have two Qt names: 24 is reached from Key_Plus here and is the equals key
    // in the keysym table. This is checked in one direction only, since a position leads back to
    // its unshifted key.
    const std::pair<Qt::Key, quint32> cases[] = {
        {Qt::Key_Exclam, 18},    {Qt::Key_At, 19},          {Qt::Key_NumberSign, 20}, {Qt::Key_Dollar, 21},
        {Qt::Key_Percent, 23},   {Qt::Key_AsciiCircum, 22}, {Qt::Key_Ampersand, 26},  {Qt::Key_Asterisk, 28},
        {Qt::Key_ParenLeft, 25}, {Qt::Key_ParenRight, 29},  {Qt::Key_Underscore, 27}, {Qt::Key_Plus, 24},
        {Qt::Key_Question, 44},  {Qt::Key_AsciiTilde, 50},
    };
    for (const auto& [key, code] : cases) {
        EXPECT_EQ(KeyCodes::keyCodeForQtKey(key, Qt::ShiftModifier), code) << key;
    }
}

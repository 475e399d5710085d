/*
 * Translates between key events, Carbon masks and the text shown for a hot key. The table in
 * modifiers() ties each event flag to its Carbon bit and symbol, and its order fixes the order of
 * the written symbols. Writing goes from event flags to a mask, then to symbols, with the key name
 * added at the end. Reading splits a text into mask and key name, and normalized joins the two
 * steps to give one spelling per combination.
 */
#include "shell/HotkeyNotation.h"

#include "platform/KeyCodes.h"

#include <QHash>

namespace mosaro::HotkeyNotation {
namespace {

using namespace KeyCodes;

// Walking the table rather than the mask gives the fixed order. Bits outside the four modifiers
// add nothing.
QString modifierSymbols(quint32 carbonMask) {
    QString symbols;
    for (const Modifier& m : modifiers()) {
        if (carbonMask & m.carbonBit) {
            symbols += m.symbol;
        }
    }
    return symbols;
}

// Built once, on first use. Names are not unique: 29 and 82 are both "0", and 36 and 76 are both
// "↩", so a name cannot be turned back into a key code.
const QHash<quint32, QString>& keyNames() {
    static const QHash<quint32, QString> names = [] {
        QHash<quint32, QString> n;
        const std::pair<quint32, const char*> ascii[] = {
            // Letters.
            {0, "A"},
            {1, "S"},
            {2, "D"},
            {3, "F"},
            {4, "H"},
            {5, "G"},
            {6, "Z"},
            {7, "X"},
            {8, "C"},
            {9, "V"},
            {11, "B"},
            {12, "Q"},
            {13, "W"},
            {14, "E"},
            {15, "R"},
            {16, "Y"},
            {17, "T"},
            {31, "O"},
            {32, "U"},
            {34, "I"},
            {35, "P"},
            {37, "L"},
            {38, "J"},
            {40, "K"},
            {45, "N"},
            {46, "M"},
            // Digits of the main block.
            {18, "1"},
            {19, "2"},
            {20, "3"},
            {21, "4"},
            {23, "5"},
            {22, "6"},
            {26, "7"},
            {28, "8"},
            {25, "9"},
            {29, "0"},
            // Punctuation.
            {24, "="},
            {27, "-"},
            {30, "]"},
            {33, "["},
            {39, "'"},
            {41, ";"},
            {42, "\\"},
            {43, ","},
            {44, "/"},
            {47, "."},
            {50, "`"},
            // Keypad.
            {65, "."},
            {67, "*"},
            {69, "+"},
            {75, "/"},
            {78, "-"},
            {81, "="},
            {82, "0"},
            {83, "1"},
            {84, "2"},
            {85, "3"},
            {86, "4"},
            {87, "5"},
            {88, "6"},
            {89, "7"},
            {91, "8"},
            {92, "9"},
            // Function keys.
            {122, "F1"},
            {120, "F2"},
            {99, "F3"},
            {118, "F4"},
            {96, "F5"},
            {97, "F6"},
            {98, "F7"},
            {100, "F8"},
            {101, "F9"},
            {109, "F10"},
            {103, "F11"},
            {111, "F12"},
            {105, "F13"},
            {107, "F14"},
            {113, "F15"},
            {106, "F16"},
            {64, "F17"},
            {79, "F18"},
            {80, "F19"},
            // Other keys; Space and Delete as the conflict list spells them.
            {114, "Help"},
            {115, "Home"},
            {116, "PgUp"},
            {119, "End"},
            {121, "PgDn"},
            {49, "Space"},
            {51, "Delete"}};
        for (const auto& [code, name] : ascii) {
            n.insert(code, QString::fromLatin1(name));
        }
        // Kept apart from the list above because these symbols do not fit in Latin-1.
        const std::pair<quint32, const char16_t*> symbols[] = {
            {71, u"⌧"},  {76, u"↩"},  {117, u"⌦"}, {123, u"←"}, {124, u"→"},
            {125, u"↓"}, {126, u"↑"}, {36, u"↩"},  {48, u"⇥"},
        };
        for (const auto& [code, name] : symbols) {
            n.insert(code, QString::fromUtf16(name));
        }
        return n;
    }();
    return names;
}

} // namespace

// Changing the order here changes the texts of newly recorded hot keys and the result of
// normalized.
const std::array<Modifier, 4>& modifiers() {
    static const std::array<Modifier, 4> table{{
        {EventFlags::control, Carbon::controlKey, QChar(0x2303)}, // ⌃
        {EventFlags::option, Carbon::optionKey, QChar(0x2325)},   // ⌥
        {EventFlags::shift, Carbon::shiftKey, QChar(0x21E7)},     // ⇧
        {EventFlags::command, Carbon::cmdKey, QChar(0x2318)},     // ⌘
    }};
    return table;
}

// This spelling is not the written order: recording the same keys yields "⇧⌘2". Compare such texts
// through normalized, not directly.
QString defaultDisplayString() {
    return QStringLiteral("⌘⇧2");
}

// A code missing from the table gives an empty string, so the display text then consists of the
// modifier symbols alone.
QString keyName(quint32 keyCode) {
    return keyNames().value(keyCode);
}

quint32 carbonModifiers(quint64 eventFlags) {
    quint32 mask = 0;
    for (const Modifier& m : modifiers()) {
        if (eventFlags & m.eventFlag) {
            mask |= m.carbonBit;
        }
    }
    return mask;
}

// Going through the Carbon mask leaves out Caps Lock and the keypad flag, which would otherwise
// make a plain key look like a combination.
bool holdsModifier(quint64 eventFlags) {
    return carbonModifiers(eventFlags) != 0;
}

QString hotkeyDisplayString(quint64 eventFlags, quint32 keyCode) {
    return modifierSymbols(carbonModifiers(eventFlags)) + keyName(keyCode);
}

// Symbols are taken out wherever they stand, and a repeated one sets the same bit again. All other
// characters, spaces included, stay in the key name in their order, so "⌘⇧Z" gives the bits 768
// and "Z".
Parts parse(const QString& displayString) {
    Parts parts;
    for (const QChar c : displayString) {
        bool isSymbol = false;
        for (const Modifier& m : modifiers()) {
            if (c == m.symbol) {
                parts.modifiers |= m.carbonBit;
                isSymbol = true;
            }
        }
        if (!isSymbol) {
            parts.keyName += c;
        }
    }
    return parts;
}

// Normalising twice changes nothing more, and "⌘⌘C" becomes "⌘C".
QString normalized(const QString& displayString) {
    const Parts parts = parse(displayString);
    return modifierSymbols(parts.modifiers) + parts.keyName;
}

} // namespace mosaro::HotkeyNotation

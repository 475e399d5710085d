#pragma once

// How a hot key is written: the symbols of its modifiers (⌃ Control,
// ⌥ Option, ⇧ Shift, ⌘ Command, written in that order) followed by the name
// of its key ("2", "F5", "↑"). Readers take the symbols in any order.

#include <QChar>
#include <QString>

#include <array>

namespace mosaro::HotkeyNotation {

struct Modifier {
    quint64 eventFlag; // KeyCodes::EventFlags
    quint32 carbonBit; // KeyCodes::Carbon
    QChar symbol;
};

// The four modifiers in the order their symbols are written.
const std::array<Modifier, 4>& modifiers();

// What the settings show when nothing was recorded.
QString defaultDisplayString(); // "⌘⇧2"

// The name of a key position; empty for a key without one (Escape, F20...).
QString keyName(quint32 keyCode);
// The Carbon mask of the four modifiers among event flags; other flags
// (Caps Lock, the keypad) are dropped.
quint32 carbonModifiers(quint64 eventFlags);
// Whether the flags hold Shift, Control, Option or Command.
bool holdsModifier(quint64 eventFlags);
QString hotkeyDisplayString(quint64 eventFlags, quint32 keyCode);

// A display string taken apart: the Carbon mask of its symbols and the key
// name left when they are removed.
struct Parts {
    quint32 modifiers = 0;
    QString keyName;
    friend bool operator==(const Parts&, const Parts&) = default;
};
Parts parse(const QString& displayString);
// The same combination with its symbols in the written order ("⌘⇧⌃4" ->
// "⌃⇧⌘4").
QString normalized(const QString& displayString);

} // namespace mosaro::HotkeyNotation

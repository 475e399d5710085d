#pragma once

// Key codes and modifiers as the launcher stores and compares them: the Mac
// virtual key codes of the ANSI layout (positions, not characters) and the
// Carbon modifier mask, with the ways to and from Qt keys and X11 keysyms.
// Modifiers follow Qt's own mapping on the Mac: Command is Qt's Control,
// Control is Qt's Meta (the Super key here), Option is Alt, Shift is Shift.

#include <QString>
#include <Qt>

#include <cstdint>
#include <optional>

namespace mosaro::KeyCodes {

// A few virtual key codes by name.
inline constexpr quint32 keyA = 0;
inline constexpr quint32 key2 = 19;
inline constexpr quint32 keyReturn = 36;
inline constexpr quint32 keyEscape = 53;
inline constexpr quint32 keyDelete = 51;
inline constexpr quint32 keyForwardDelete = 117;
inline constexpr quint32 keyLeftArrow = 123;
inline constexpr quint32 keyRightArrow = 124;
inline constexpr quint32 keyDownArrow = 125;
inline constexpr quint32 keyUpArrow = 126;

// Carbon modifier mask bits (what the hot-key settings hold).
namespace Carbon {
inline constexpr quint32 cmdKey = 0x100;
inline constexpr quint32 shiftKey = 0x200;
inline constexpr quint32 alphaLock = 0x400;
inline constexpr quint32 optionKey = 0x800;
inline constexpr quint32 controlKey = 0x1000;
} // namespace Carbon

// Modifier flags of a key event, in the bit positions of the Mac's events.
namespace EventFlags {
inline constexpr quint64 capsLock = 1u << 16;
inline constexpr quint64 shift = 1u << 17;
inline constexpr quint64 control = 1u << 18;
inline constexpr quint64 option = 1u << 19;
inline constexpr quint64 command = 1u << 20;
} // namespace EventFlags

// X11 modifier mask bits as the server numbers them.
namespace X11 {
inline constexpr quint16 shiftMask = 1u << 0;
inline constexpr quint16 lockMask = 1u << 1;
inline constexpr quint16 controlMask = 1u << 2;
inline constexpr quint16 mod1Mask = 1u << 3; // Alt
inline constexpr quint16 mod4Mask = 1u << 6; // Super
} // namespace X11

// The X11 keysym of a key position (unshifted); nothing for unknown codes.
std::optional<quint32> keysymForKeyCode(quint32 keyCode);
// The key position of an unshifted keysym (upper-case letters count too).
std::optional<quint32> keyCodeForKeysym(quint32 keysym);

// The key position of a Qt key. Shifted symbols of the US layout ("@", "+")
// give the key they sit on; with KeypadModifier, digits and operators give
// the keypad's keys.
std::optional<quint32> keyCodeForQtKey(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// The Qt key of a key position (the unshifted one).
std::optional<int> qtKeyForKeyCode(quint32 keyCode);

quint32 carbonModifiers(Qt::KeyboardModifiers modifiers);
Qt::KeyboardModifiers qtModifiers(quint32 carbonModifiers);
quint64 eventFlags(Qt::KeyboardModifiers modifiers);
// The X11 modifier mask of a Carbon mask (Alt on Mod1, Super on Mod4).
quint16 x11Modifiers(quint32 carbonModifiers);

} // namespace mosaro::KeyCodes

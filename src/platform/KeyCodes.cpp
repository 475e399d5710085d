/*
 * Translates key positions and modifiers between Mac, X11 and Qt numbering. One constant table
 * ties each position to its keysym and Qt key; the lookups scan it through findEntry() and return
 * nothing when no row fits. Only the way from a Qt key needs several passes, because keypad and
 * main keys share Qt keys and shifted symbols have no row of their own. The modifier functions
 * build their result bit by bit and drop whatever has no counterpart. Nothing here changes state,
 * so the functions can be called in any order.
 */
#include "platform/KeyCodes.h"

#include <X11/keysym.h>

#include <array>

namespace mosaro::KeyCodes {
namespace {

// Codes and keysyms are unique across the rows, but Qt keys repeat: Key_Slash stands at 44 and
// again at the keypad's 75. A search by qtKey therefore has to say which group it means.
struct KeyEntry {
    quint32 code;   // Mac virtual key code
    quint32 keysym; // unshifted X11 keysym
    int qtKey;      // unshifted Qt key
};

// One row per key position the launcher can name.
constexpr KeyEntry keys[] = {
    {0, XK_a, Qt::Key_A},
    {1, XK_s, Qt::Key_S},
    {2, XK_d, Qt::Key_D},
    {3, XK_f, Qt::Key_F},
    {4, XK_h, Qt::Key_H},
    {5, XK_g, Qt::Key_G},
    {6, XK_z, Qt::Key_Z},
    {7, XK_x, Qt::Key_X},
    {8, XK_c, Qt::Key_C},
    {9, XK_v, Qt::Key_V},
    {11, XK_b, Qt::Key_B},
    {12, XK_q, Qt::Key_Q},
    {13, XK_w, Qt::Key_W},
    {14, XK_e, Qt::Key_E},
    {15, XK_r, Qt::Key_R},
    {16, XK_y, Qt::Key_Y},
    {17, XK_t, Qt::Key_T},
    {18, XK_1, Qt::Key_1},
    {19, XK_2, Qt::Key_2},
    {20, XK_3, Qt::Key_3},
    {21, XK_4, Qt::Key_4},
    {22, XK_6, Qt::Key_6},
    {23, XK_5, Qt::Key_5},
    {24, XK_equal, Qt::Key_Equal},
    {25, XK_9, Qt::Key_9},
    {26, XK_7, Qt::Key_7},
    {27, XK_minus, Qt::Key_Minus},
    {28, XK_8, Qt::Key_8},
    {29, XK_0, Qt::Key_0},
    {30, XK_bracketright, Qt::Key_BracketRight},
    {31, XK_o, Qt::Key_O},
    {32, XK_u, Qt::Key_U},
    {33, XK_bracketleft, Qt::Key_BracketLeft},
    {34, XK_i, Qt::Key_I},
    {35, XK_p, Qt::Key_P},
    {36, XK_Return, Qt::Key_Return},
    {37, XK_l, Qt::Key_L},
    {38, XK_j, Qt::Key_J},
    {39, XK_apostrophe, Qt::Key_Apostrophe},
    {40, XK_k, Qt::Key_K},
    {41, XK_semicolon, Qt::Key_Semicolon},
    {42, XK_backslash, Qt::Key_Backslash},
    {43, XK_comma, Qt::Key_Comma},
    {44, XK_slash, Qt::Key_Slash},
    {45, XK_n, Qt::Key_N},
    {46, XK_m, Qt::Key_M},
    {47, XK_period, Qt::Key_Period},
    {48, XK_Tab, Qt::Key_Tab},
    {49, XK_space, Qt::Key_Space},
    {50, XK_grave, Qt::Key_QuoteLeft},
    {51, XK_BackSpace, Qt::Key_Backspace},
    {53, XK_Escape, Qt::Key_Escape},
    {64, XK_F17, Qt::Key_F17},
    {65, XK_KP_Decimal, Qt::Key_Period},
    {67, XK_KP_Multiply, Qt::Key_Asterisk},
    {69, XK_KP_Add, Qt::Key_Plus},
    {71, XK_Num_Lock, Qt::Key_Clear},
    {75, XK_KP_Divide, Qt::Key_Slash},
    {76, XK_KP_Enter, Qt::Key_Enter},
    {78, XK_KP_Subtract, Qt::Key_Minus},
    {79, XK_F18, Qt::Key_F18},
    {80, XK_F19, Qt::Key_F19},
    {81, XK_KP_Equal, Qt::Key_Equal},
    {82, XK_KP_0, Qt::Key_0},
    {83, XK_KP_1, Qt::Key_1},
    {84, XK_KP_2, Qt::Key_2},
    {85, XK_KP_3, Qt::Key_3},
    {86, XK_KP_4, Qt::Key_4},
    {87, XK_KP_5, Qt::Key_5},
    {88, XK_KP_6, Qt::Key_6},
    {89, XK_KP_7, Qt::Key_7},
    {91, XK_KP_8, Qt::Key_8},
    {92, XK_KP_9, Qt::Key_9},
    {96, XK_F5, Qt::Key_F5},
    {97, XK_F6, Qt::Key_F6},
    {98, XK_F7, Qt::Key_F7},
    {99, XK_F3, Qt::Key_F3},
    {100, XK_F8, Qt::Key_F8},
    {101, XK_F9, Qt::Key_F9},
    {103, XK_F11, Qt::Key_F11},
    {105, XK_F13, Qt::Key_F13},
    {106, XK_F16, Qt::Key_F16},
    {107, XK_F14, Qt::Key_F14},
    {109, XK_F10, Qt::Key_F10},
    {111, XK_F12, Qt::Key_F12},
    {113, XK_F15, Qt::Key_F15},
    {114, XK_Help, Qt::Key_Help},
    {115, XK_Home, Qt::Key_Home},
    {116, XK_Prior, Qt::Key_PageUp},
    {117, XK_Delete, Qt::Key_Delete},
    {118, XK_F4, Qt::Key_F4},
    {119, XK_End, Qt::Key_End},
    {120, XK_F2, Qt::Key_F2},
    {121, XK_Next, Qt::Key_PageDown},
    {122, XK_F1, Qt::Key_F1},
    {123, XK_Left, Qt::Key_Left},
    {124, XK_Right, Qt::Key_Right},
    {125, XK_Down, Qt::Key_Down},
    {126, XK_Up, Qt::Key_Up},
};

// Shifted symbols of the US layout and the key they sit on.
constexpr std::array<std::pair<int, quint32>, 22> shiftedUS{{
    {Qt::Key_Exclam, 18},    {Qt::Key_At, 19},          {Qt::Key_NumberSign, 20}, {Qt::Key_Dollar, 21},
    {Qt::Key_Percent, 23},   {Qt::Key_AsciiCircum, 22}, {Qt::Key_Ampersand, 26},  {Qt::Key_Asterisk, 28},
    {Qt::Key_ParenLeft, 25}, {Qt::Key_ParenRight, 29},  {Qt::Key_Underscore, 27}, {Qt::Key_Plus, 24},
    {Qt::Key_BraceLeft, 33}, {Qt::Key_BraceRight, 30},  {Qt::Key_Bar, 42},        {Qt::Key_Colon, 41},
    {Qt::Key_QuoteDbl, 39},  {Qt::Key_AsciiTilde, 50},  {Qt::Key_Less, 43},       {Qt::Key_Greater, 47},
    {Qt::Key_Question, 44},  {Qt::Key_Backtab, 48},
}};

// Separates the rows that share a Qt key. A new keypad row needs its code covered here, or it
// would be found without the keypad modifier. The range also takes in 90, which has no row: a key
// added there would count as keypad.
constexpr bool isKeypadCode(quint32 code) {
    return code == 65 || code == 67 || code == 69 || code == 71 || code == 75 || code == 76 || code == 78 ||
           (code >= 81 && code <= 92);
}

// The first matching row wins. The pointer leads into the constant table, so it stays valid and is
// not to be freed.
template <typename F> const KeyEntry* findEntry(F&& matches) {
    for (const KeyEntry& e : keys) {
        if (matches(e)) {
            return &e;
        }
    }
    return nullptr;
}

} // namespace

// Keypad positions keep their own keysyms: 18 gives XK_1, 83 gives XK_KP_1.
std::optional<quint32> keysymForKeyCode(quint32 keyCode) {
    const KeyEntry* e = findEntry([&](const KeyEntry& k) { return k.code == keyCode; });
    return e ? std::optional<quint32>(e->keysym) : std::nullopt;
}

std::optional<quint32> keyCodeForKeysym(quint32 keysym) {
    // Capital and small letters lie a fixed distance apart, so XK_A (0x41) becomes XK_a (0x61),
    // the form the table holds. Other shifted keysyms, such as XK_at, are not folded and find
    // nothing.
    if (keysym >= XK_A && keysym <= XK_Z) {
        keysym += XK_a - XK_A;
    }
    const KeyEntry* e = findEntry([&](const KeyEntry& k) { return k.keysym == keysym; });
    return e ? std::optional<quint32>(e->code) : std::nullopt;
}

// The order of the passes decides between keys that share a symbol. Key_Plus with KeypadModifier
// stops at the keypad's 69; without it no main row fits and the shifted symbols give 24, the
// equals key.
std::optional<quint32> keyCodeForQtKey(int qtKey, Qt::KeyboardModifiers modifiers) {
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    if (keypad) {
        const KeyEntry* e =
            findEntry([&](const KeyEntry& k) { return isKeypadCode(k.code) && k.qtKey == qtKey; });
        if (e) {
            return e->code;
        }
    }
    // Also reached with KeypadModifier set when no keypad row fits: Key_Left then still gives 123.
    const KeyEntry* e =
        findEntry([&](const KeyEntry& k) { return !isKeypadCode(k.code) && k.qtKey == qtKey; });
    if (e) {
        return e->code;
    }
    // Key_Enter has only a keypad row, which the pass above skips, so without the modifier it
    // needs this case. Key_Return is a separate key and has already given 36.
    if (qtKey == Qt::Key_Enter) {
        return 76;
    }
    for (const auto& [key, code] : shiftedUS) {
        if (key == qtKey) {
            return code;
        }
    }
    return std::nullopt;
}

// The keypad distinction is lost on this way: 83 gives Key_1, and passing that back without
// KeypadModifier gives 18.
std::optional<int> qtKeyForKeyCode(quint32 keyCode) {
    const KeyEntry* e = findEntry([&](const KeyEntry& k) { return k.code == keyCode; });
    return e ? std::optional<int>(e->qtKey) : std::nullopt;
}

// Control and Shift together give 0x100 | 0x200 = 0x300. Other Qt modifiers, KeypadModifier among
// them, leave no trace in the mask.
quint32 carbonModifiers(Qt::KeyboardModifiers modifiers) {
    quint32 mask = 0;
    if (modifiers & Qt::ControlModifier) {
        mask |= Carbon::cmdKey;
    }
    if (modifiers & Qt::ShiftModifier) {
        mask |= Carbon::shiftKey;
    }
    if (modifiers & Qt::AltModifier) {
        mask |= Carbon::optionKey;
    }
    if (modifiers & Qt::MetaModifier) {
        mask |= Carbon::controlKey;
    }
    return mask;
}

// Reverses carbonModifiers() for its four bits, so a mask made of those survives the round trip.
// alphaLock is dropped.
Qt::KeyboardModifiers qtModifiers(quint32 carbon) {
    Qt::KeyboardModifiers modifiers;
    if (carbon & Carbon::cmdKey) {
        modifiers |= Qt::ControlModifier;
    }
    if (carbon & Carbon::shiftKey) {
        modifiers |= Qt::ShiftModifier;
    }
    if (carbon & Carbon::optionKey) {
        modifiers |= Qt::AltModifier;
    }
    if (carbon & Carbon::controlKey) {
        modifiers |= Qt::MetaModifier;
    }
    return modifiers;
}

// Same pairing as carbonModifiers() but with the event's bit positions: Control and Shift give
// 0x100000 | 0x20000 = 0x120000. The two masks must not be mixed.
quint64 eventFlags(Qt::KeyboardModifiers modifiers) {
    quint64 flags = 0;
    if (modifiers & Qt::ControlModifier) {
        flags |= EventFlags::command;
    }
    if (modifiers & Qt::ShiftModifier) {
        flags |= EventFlags::shift;
    }
    if (modifiers & Qt::AltModifier) {
        flags |= EventFlags::option;
    }
    if (modifiers & Qt::MetaModifier) {
        flags |= EventFlags::control;
    }
    return flags;
}

// Command with Option, 0x900, becomes 4 | 8 = 12. lockMask is never set here, whereas the server
// includes Caps Lock in an event's state; a comparison with such a state has to mask the lock bits
// first.
quint16 x11Modifiers(quint32 carbon) {
    quint16 mask = 0;
    if (carbon & Carbon::cmdKey) {
        mask |= X11::controlMask;
    }
    if (carbon & Carbon::shiftKey) {
        mask |= X11::shiftMask;
    }
    if (carbon & Carbon::optionKey) {
        mask |= X11::mod1Mask;
    }
    if (carbon & Carbon::controlKey) {
        mask |= X11::mod4Mask;
    }
    return mask;
}

} // namespace mosaro::KeyCodes

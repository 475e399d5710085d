/*
 * Spells leading modifier signs out as localised names joined with plus signs, and finds where the
 * key begins in the result.
 */
#include "views/toolbar/ShortcutText.h"

#include "settings/LanguageManager.h"

namespace mosaro::ShortcutText {

QString modifierName(QChar sign) {
    switch (sign.unicode()) {
    case 0x2318: // ⌘
        return localized("key_name_ctrl");
    case 0x21E7: // ⇧
        return localized("key_name_shift");
    case 0x2325: // ⌥
        return localized("key_name_alt");
    case 0x2303: // ⌃
        return localized("key_name_super");
    default:
        return QString(sign);
    }
}

// Stops at the first character that modifierName hands back unchanged and copies the rest whole,
// so "⌘F5" becomes "Ctrl+F5".
QString forDisplay(const QString& signs) {
    QString text;
    qsizetype i = 0;
    for (; i < signs.size(); ++i) {
        const QString name = modifierName(signs.at(i));
        if (name == QString(signs.at(i))) {
            break;
        }
        text += name + QLatin1Char('+');
    }
    return text + signs.mid(i);
}

// For "Ctrl++" the search starts at index 4, finds that plus and returns 5; a single character
// returns 0.
qsizetype keyOffset(const QString& display) {
    // The key itself may be "+": the last "+" before it ends the modifiers.
    const qsizetype plus =
        display.size() > 1 ? display.lastIndexOf(QLatin1Char('+'), display.size() - 2) : -1;
    return plus + 1;
}

} // namespace mosaro::ShortcutText

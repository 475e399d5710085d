#pragma once

// Shortcuts as this keyboard names them. The interface writes them in the
// signs of the platform it was made for (⌘ Command, ⇧ Shift, ⌥ Option,
// ⌃ Control); here ⌘ is the Ctrl key, ⌥ Alt and ⌃ Super, and each is shown by
// its name in the chosen language ("Ctrl", "Strg" ...).

#include <QString>

namespace mosaro::ShortcutText {

// The name of the key a sign stands for; the sign itself when it is none.
QString modifierName(QChar sign);
// "⌘O" -> "Ctrl+O", "⇧⌘A" -> "Shift+Ctrl+A".
QString forDisplay(const QString& signs);
// The part of forDisplay's text before the key ("Ctrl+"), for a label of its own.
qsizetype keyOffset(const QString& display);

} // namespace mosaro::ShortcutText

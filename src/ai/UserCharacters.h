#pragma once

// Counting and cutting text by user-perceived characters (grapheme
// clusters), as the user sees them, not by code units.

#include <QString>

namespace mosaro::UserCharacters {

qsizetype count(const QString& text);
// The first n characters of text.
QString prefix(const QString& text, qsizetype n);

} // namespace mosaro::UserCharacters

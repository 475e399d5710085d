/*
 * Walks grapheme boundaries to count characters or to find the code-unit position where a prefix
 * ends.
 */
#include "ai/UserCharacters.h"

#include <QTextBoundaryFinder>

namespace mosaro::UserCharacters {

namespace {
// The code-unit position after the first n characters, or -1 when text is shorter.
qsizetype boundaryAfter(const QString& text, qsizetype n, qsizetype* counted) {
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype position = 0;
    *counted = 0;
    // The count is tested first, so position stays at the nth boundary: "e", a combining accent
    // and "x" with n = 1 give 2.
    while (*counted < n && (position = graphemes.toNextBoundary()) != -1) {
        ++*counted;
    }
    return *counted == n ? (n == 0 ? 0 : position) : -1;
}
} // namespace

qsizetype count(const QString& text) {
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype n = 0;
    while (graphemes.toNextBoundary() != -1) {
        ++n;
    }
    return n;
}

QString prefix(const QString& text, qsizetype n) {
    qsizetype counted = 0;
    const qsizetype end = boundaryAfter(text, n, &counted);
    // Text shorter than n comes back whole, as it does for a negative n.
    return end < 0 ? text : text.left(end);
}

} // namespace mosaro::UserCharacters

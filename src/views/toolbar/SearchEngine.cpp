#include "views/toolbar/SearchEngine.h"

#include "model/MosaroItemNode.h"
#include "platform/Dispatch.h"
#include "shell/AnalyticsService.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <QTextBoundaryFinder>
#include <QVariantMap>

#include <algorithm>

namespace mosaro {

namespace {

// Blanks, line and paragraph separators, and the usual control whitespace.
bool isBlank(QChar c) {
    switch (c.unicode()) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x85:
        return true;
    default:
        break;
    }
    const QChar::Category category = c.category();
    return category == QChar::Separator_Space || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph;
}

QString trimBlanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(text[end - 1])) {
        --end;
    }
    return text.mid(begin, end - begin);
}

// Cut at every blank; keepEmpty keeps the pieces between adjacent blanks.
QStringList splitWords(const QString& text, bool keepEmpty) {
    QStringList words;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isBlank(text[i])) {
            if (keepEmpty || i > start) {
                words << text.mid(start, i - start);
            }
            start = i + 1;
        }
    }
    return words;
}

QString composed(const QString& text) {
    return text.normalized(QString::NormalizationForm_C);
}

// Full case mapping, the same in every locale.
QString lowerCased(const QString& text) {
    return composed(text.toLower());
}

QString upperCased(const QString& text) {
    return composed(text.toUpper());
}

// Full case folding in the user's locale: "STRASSE" and "straße" fold alike.
QString folded(const QString& text) {
    const QLocale locale;
    return composed(locale.toLower(locale.toUpper(text)));
}

// Below U+0300 every code unit is a grapheme of its own, bar CR LF.
bool isPlainPair(QChar before, QChar after) {
    return before.unicode() < 0x300 && after.unicode() < 0x300 && !(before == u'\r' && after == u'\n');
}

bool isGraphemeBoundary(const QString& text, qsizetype position) {
    if (position <= 0 || position >= text.size()) {
        return true;
    }
    if (isPlainPair(text[position - 1], text[position])) {
        return true;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(position);
    return finder.isAtBoundary();
}

QStringList graphemes(const QString& text) {
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
        out << text.mid(start, next - start);
        start = next;
    }
    return out;
}

QString firstGrapheme(const QString& text) {
    if (text.size() < 2 || isPlainPair(text[0], text[1])) {
        return text.left(1);
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    return text.left(finder.toNextBoundary());
}

// Both sides composed: a code-unit match that starts and ends on grapheme
// boundaries is a match of whole user-perceived characters.
bool hasPrefix(const QString& text, const QString& prefix) {
    return text.startsWith(prefix) && isGraphemeBoundary(text, prefix.size());
}

bool containsText(const QString& text, const QString& needle) {
    if (needle.isEmpty()) {
        return true;
    }
    for (qsizetype at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + 1)) {
        if (isGraphemeBoundary(text, at) && isGraphemeBoundary(text, at + needle.size())) {
            return true;
        }
    }
    return false;
}

// Alphabetic by its first code point; letters, letter numbers and the
// circled letters cover what titles hold.
bool isLetter(const QString& character) {
    if (character.isEmpty()) {
        return false;
    }
    char32_t c = character[0].unicode();
    if (character[0].isHighSurrogate() && character.size() > 1 && character[1].isLowSurrogate()) {
        c = QChar::surrogateToUcs4(character[0], character[1]);
    }
    return QChar::isLetter(c) || QChar::category(c) == QChar::Number_Letter || (c >= 0x24B6 && c <= 0x24E9);
}

bool allLetters(const QStringList& characters) {
    return std::all_of(characters.begin(), characters.end(), isLetter);
}

} // namespace

// The forms of a title every keystroke compares against, made once per title.
struct SearchEngine::PreparedTitle {
    QString title;             // composed
    QString lower;             // lower-cased
    QString folded;            // case-folded
    QStringList words;         // split at blanks
    QStringList lowerWords;    // each lower-cased
    QStringList upperInitials; // each word's first grapheme upper-cased
    QStringList lowerPieces;   // split at every blank, empty pieces kept, lower-cased
};

// The forms of the query, made once per search.
struct SearchEngine::PreparedQuery {
    QString text;                  // composed, trimmed
    QString lower;                 // lower-cased
    QString folded;                // case-folded
    QStringList words;             // split at blanks
    QStringList lowerWords;        // each lower-cased
    QStringList upperGraphemes;    // each grapheme upper-cased
    QStringList lowerGraphemes;    // the lower-cased text's graphemes
    bool allLetters = false;       // every grapheme a letter
    bool wordsAreInitials = false; // every word one letter
    QStringList upperWords;        // each word upper-cased
};

const SearchEngine::PreparedTitle& SearchEngine::prepared(const QString& title) {
    // Titles change rarely; the cache starts over when it grows past any real grid.
    static QHash<QString, PreparedTitle> cache;
    static QString cacheLocale;
    if (const QString locale = QLocale().name(); locale != cacheLocale) {
        cache.clear(); // case folding follows the locale
        cacheLocale = locale;
    }
    auto found = cache.constFind(title);
    if (found != cache.constEnd()) {
        return *found;
    }
    if (cache.size() > 50000) {
        cache.clear();
    }
    PreparedTitle p;
    p.title = composed(title);
    p.lower = lowerCased(p.title);
    p.folded = folded(p.lower);
    p.words = splitWords(p.title, false);
    for (const QString& word : p.words) {
        p.lowerWords << lowerCased(word);
        p.upperInitials << upperCased(firstGrapheme(word));
    }
    for (const QString& piece : splitWords(p.title, true)) {
        p.lowerPieces << lowerCased(piece);
    }
    return *cache.insert(title, std::move(p));
}

std::vector<ItemPtr> SearchEngine::search(const QString& query, const std::vector<ItemPtr>& items,
                                          qsizetype limit) {
    const QString trimmed = composed(trimBlanks(query));
    if (trimmed.isEmpty()) {
        return {};
    }
    std::vector<SearchResult> ranked = rankedResults(trimmed, items);
    const auto count = std::min<std::size_t>(ranked.size(), std::size_t(std::max<qsizetype>(limit, 0)));
    std::vector<ItemPtr> found;
    found.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        found.push_back(ranked[i].item);
    }

    const auto queryLength = qlonglong(graphemes(trimmed).size());
    const auto resultCount = qlonglong(found.size());
    MainQueue::async([queryLength, resultCount] {
        AnalyticsService::shared().captureEvent(
            QStringLiteral("mosaromac_search_performed"),
            {{QStringLiteral("query_length"), queryLength}, {QStringLiteral("result_count"), resultCount}});
    });
    return found;
}

std::vector<SearchResult> SearchEngine::rankedResults(const QString& query,
                                                      const std::vector<ItemPtr>& items) {
    std::vector<SearchResult> results;
    const QString q = composed(trimBlanks(query));
    if (q.isEmpty()) {
        return results;
    }
    const QString qL = lowerCased(q);
    const bool singleCharacter = graphemes(q).size() == 1;

    PreparedQuery wanted;
    wanted.text = q;
    wanted.lower = qL;
    wanted.folded = folded(q);
    wanted.words = splitWords(q, false);
    const QStringList characters = graphemes(q);
    wanted.allLetters = allLetters(characters);
    for (const QString& character : characters) {
        wanted.upperGraphemes << upperCased(character);
    }
    wanted.lowerGraphemes = graphemes(qL);
    wanted.wordsAreInitials = true;
    for (const QString& word : wanted.words) {
        wanted.lowerWords << lowerCased(word);
        wanted.upperWords << upperCased(word);
        const QStringList wordCharacters = graphemes(word);
        wanted.wordsAreInitials =
            wanted.wordsAreInitials && wordCharacters.size() == 1 && isLetter(wordCharacters.front());
    }
    for (const ItemPtr& item : items) {
        if (!item || item->kind() != NodeKind::app) {
            continue;
        }
        const PreparedTitle& title = prepared(item->title);
        std::optional<int> priority;
        if (singleCharacter) {
            const bool wordMatches = std::any_of(title.lowerPieces.begin(), title.lowerPieces.end(),
                                                 [&](const QString& word) { return hasPrefix(word, qL); });
            if (wordMatches) {
                priority = hasPrefix(title.lower, qL) ? 1 : 2;
            }
        } else if (wanted.words.size() == 1) {
            priority = scoreSingleWord(wanted, title);
        } else {
            priority = scoreMultiWord(wanted, title);
        }
        if (priority) {
            results.push_back({item, *priority});
        }
    }
    sortResults(results);
    return results;
}

std::optional<int> SearchEngine::scoreSingleWord(const PreparedQuery& query, const PreparedTitle& title) {
    // Initials first: "ab" is an acronym of "Abacus Bee" before it is its prefix.
    if (matchesAcronym(query, title)) {
        return 2;
    }
    if (containsText(title.folded, query.folded)) {
        if (hasPrefix(title.lower, query.lower)) {
            return 1;
        }
        const bool wordPrefix =
            std::any_of(title.lowerWords.begin(), title.lowerWords.end(),
                        [&](const QString& word) { return hasPrefix(word, query.lower); });
        return wordPrefix ? 3 : 4;
    }
    if (!query.allLetters) {
        return std::nullopt;
    }
    // The query's letters as initials of the words, in order, lower-cased.
    const QStringList& letters = query.lowerGraphemes;
    qsizetype cursor = 0;
    for (const QString& word : title.lowerWords) {
        if (cursor == letters.size()) {
            break;
        }
        if (firstGrapheme(word) == letters[cursor]) {
            ++cursor;
        }
    }
    return cursor == letters.size() ? std::optional<int>(5) : std::nullopt;
}

std::optional<int> SearchEngine::scoreMultiWord(const PreparedQuery& query, const PreparedTitle& title) {
    if (matchesInitials(query, title)) {
        return 2;
    }
    if (title.words.isEmpty()) {
        return std::nullopt;
    }
    qsizetype beginning = 0;
    for (const QString& lower : query.lowerWords) {
        const bool begins = std::any_of(title.lowerWords.begin(), title.lowerWords.end(),
                                        [&](const QString& word) { return hasPrefix(word, lower); });
        if (begins) {
            ++beginning;
            continue;
        }
        const bool inside = std::any_of(title.lowerWords.begin(), title.lowerWords.end(),
                                        [&](const QString& word) { return containsText(word, lower); });
        if (!inside) {
            return std::nullopt;
        }
    }
    if (beginning == query.lowerWords.size()) {
        return 3;
    }
    return beginning > 0 ? 4 : 5;
}

std::optional<int> SearchEngine::matchesAcronym(const PreparedQuery& query, const PreparedTitle& title) {
    if (!query.allLetters) {
        return std::nullopt;
    }
    qsizetype word = 0;
    for (const QString& letter : query.upperGraphemes) {
        bool found = false;
        while (word < title.upperInitials.size() && !found) {
            found = title.upperInitials[word] == letter;
            ++word;
        }
        if (!found) {
            return std::nullopt;
        }
    }
    return 2;
}

std::optional<int> SearchEngine::matchesInitials(const PreparedQuery& query, const PreparedTitle& title) {
    if (!query.wordsAreInitials) {
        return std::nullopt;
    }
    for (const QString& word : query.upperWords) {
        if (!title.upperInitials.contains(word)) {
            return std::nullopt;
        }
    }
    return 2;
}

void SearchEngine::sortResults(std::vector<SearchResult>& results) {
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(results.begin(), results.end(), [&](const SearchResult& a, const SearchResult& b) {
        if (a.priority != b.priority) {
            return a.priority < b.priority;
        }
        return collator.compare(a.item->title, b.item->title) < 0;
    });
}

} // namespace mosaro

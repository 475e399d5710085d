#include "views/toolbar/SearchEngine.h"

#include "model/MosaroItemNode.h"
#include "platform/Dispatch.h"
#include "shell/AnalyticsService.h"

#include <QCollator>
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

bool containsIgnoringCase(const QString& text, const QString& needle) {
    return containsText(folded(text), folded(needle));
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

    for (const ItemPtr& item : items) {
        if (!item || item->kind() != NodeKind::app) {
            continue;
        }
        const QString title = composed(item->title);
        const QString tL = lowerCased(title);
        std::optional<int> priority;
        if (singleCharacter) {
            const QStringList words = splitWords(title, true);
            const bool wordMatches = std::any_of(words.begin(), words.end(), [&](const QString& word) {
                return hasPrefix(lowerCased(word), qL);
            });
            if (wordMatches) {
                priority = hasPrefix(tL, qL) ? 1 : 2;
            }
        } else {
            priority = scoreItem(q, tL, *item);
        }
        if (priority) {
            results.push_back({item, *priority});
        }
    }
    sortResults(results);
    return results;
}

std::optional<int> SearchEngine::scoreItem(const QString& query, const QString& lowerTitle,
                                           const MosaroItemNode& item) {
    const QStringList queryWords = splitWords(query, false);
    const QStringList titleWords = splitWords(composed(item.title), false);
    QStringList lowerTitleWords;
    lowerTitleWords.reserve(titleWords.size());
    for (const QString& word : titleWords) {
        lowerTitleWords << lowerCased(word);
    }
    if (queryWords.size() == 1) {
        return scoreSingleWord(query, lowerTitle, titleWords, lowerTitleWords);
    }
    return scoreMultiWord(queryWords, titleWords, lowerTitleWords);
}

std::optional<int> SearchEngine::scoreSingleWord(const QString& query, const QString& lowerTitle,
                                                 const QStringList& titleWords,
                                                 const QStringList& lowerTitleWords) {
    // Initials first: "ab" is an acronym of "Abacus Bee" before it is its prefix.
    if (matchesAcronym(query, titleWords)) {
        return 2;
    }
    const QString queryLower = lowerCased(query);
    if (containsIgnoringCase(lowerTitle, query)) {
        if (hasPrefix(lowerTitle, queryLower)) {
            return 1;
        }
        const bool wordPrefix = std::any_of(lowerTitleWords.begin(), lowerTitleWords.end(),
                                            [&](const QString& word) { return hasPrefix(word, queryLower); });
        return wordPrefix ? 3 : 4;
    }
    if (!allLetters(graphemes(query))) {
        return std::nullopt;
    }
    // The query's letters as initials of the words, in order, lower-cased.
    const QStringList letters = graphemes(queryLower);
    qsizetype cursor = 0;
    for (const QString& word : lowerTitleWords) {
        if (cursor == letters.size()) {
            break;
        }
        if (firstGrapheme(word) == letters[cursor]) {
            ++cursor;
        }
    }
    return cursor == letters.size() ? std::optional<int>(5) : std::nullopt;
}

std::optional<int> SearchEngine::scoreMultiWord(const QStringList& queryWords, const QStringList& titleWords,
                                                const QStringList& lowerTitleWords) {
    if (matchesInitials(queryWords, titleWords)) {
        return 2;
    }
    if (titleWords.isEmpty()) {
        return std::nullopt;
    }
    qsizetype beginning = 0;
    for (const QString& queryWord : queryWords) {
        const QString lower = lowerCased(queryWord);
        const bool begins = std::any_of(lowerTitleWords.begin(), lowerTitleWords.end(),
                                        [&](const QString& word) { return hasPrefix(word, lower); });
        if (begins) {
            ++beginning;
            continue;
        }
        const bool inside = std::any_of(lowerTitleWords.begin(), lowerTitleWords.end(),
                                        [&](const QString& word) { return containsText(word, lower); });
        if (!inside) {
            return std::nullopt;
        }
    }
    if (beginning == queryWords.size()) {
        return 3;
    }
    return beginning > 0 ? 4 : 5;
}

std::optional<int> SearchEngine::matchesAcronym(const QString& query, const QStringList& titleWords) {
    const QStringList characters = graphemes(query);
    if (!allLetters(characters)) {
        return std::nullopt;
    }
    qsizetype word = 0;
    for (const QString& character : characters) {
        const QString letter = upperCased(character);
        bool found = false;
        while (word < titleWords.size() && !found) {
            found = upperCased(firstGrapheme(titleWords[word])) == letter;
            ++word;
        }
        if (!found) {
            return std::nullopt;
        }
    }
    return 2;
}

std::optional<int> SearchEngine::matchesInitials(const QStringList& queryWords,
                                                 const QStringList& titleWords) {
    for (const QString& queryWord : queryWords) {
        const QStringList characters = graphemes(queryWord);
        if (characters.size() != 1 || !isLetter(characters.front())) {
            return std::nullopt;
        }
    }
    QStringList initials;
    initials.reserve(titleWords.size());
    for (const QString& word : titleWords) {
        initials << upperCased(firstGrapheme(word));
    }
    for (const QString& queryWord : queryWords) {
        if (!initials.contains(upperCased(queryWord))) {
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

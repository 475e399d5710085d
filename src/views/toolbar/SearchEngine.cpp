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
    QStringList lowerInitials; // each lower-cased word's first grapheme
    QStringList upperInitials; // each word's first grapheme upper-cased
    QString upperInitialUnits; // the same where one code unit each, else U+0000
    QStringList lowerPieces;   // split at every blank, empty pieces kept, lower-cased
    QCollatorSortKey sortKey;  // the title's place in the locale's order, ignoring case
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

namespace {

QCollator titleCollator() {
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

} // namespace

// What the last searches met, kept for the next keystroke: the prepared
// forms by title, and the items of the last list in their order with their
// forms, so an unchanged list is walked without a lookup.
struct SearchEngine::Cache {
    struct Seen {
        const MosaroItemNode* item = nullptr;
        QString title; // held, so an equal data pointer means the same text
        std::shared_ptr<const PreparedTitle> prepared;
    };
    QString locale;
    QCollator collator = titleCollator();
    QHash<QString, std::shared_ptr<const PreparedTitle>> byTitle;
    std::vector<Seen> lastItems;

    static Cache& shared() {
        static Cache cache; // main thread only
        if (const QString name = QLocale().name(); name != cache.locale) {
            // Case folding and the order follow the locale.
            cache.byTitle.clear();
            cache.lastItems.clear();
            cache.collator = titleCollator();
            cache.locale = name;
        }
        return cache;
    }
};

std::shared_ptr<const SearchEngine::PreparedTitle> SearchEngine::prepare(const QString& title,
                                                                         const QCollator& collator) {
    auto p = std::make_shared<PreparedTitle>(PreparedTitle{.sortKey = collator.sortKey(title)});
    p->title = composed(title);
    p->lower = lowerCased(p->title);
    p->folded = folded(p->lower);
    p->words = splitWords(p->title, false);
    for (const QString& word : p->words) {
        p->lowerWords << lowerCased(word);
        p->lowerInitials << firstGrapheme(p->lowerWords.back());
        p->upperInitials << upperCased(firstGrapheme(word));
        const QString& initial = p->upperInitials.back();
        p->upperInitialUnits += initial.size() == 1 ? initial[0] : QChar(0);
    }
    for (const QString& piece : splitWords(p->title, true)) {
        p->lowerPieces << lowerCased(piece);
    }
    return p;
}

const SearchEngine::PreparedTitle& SearchEngine::prepared(Cache& cache, const MosaroItemNode& item,
                                                          std::size_t index) {
    if (index < cache.lastItems.size()) {
        const Cache::Seen& seen = cache.lastItems[index];
        if (seen.item == &item && seen.title.constData() == item.title.constData() &&
            seen.title.size() == item.title.size()) {
            return *seen.prepared;
        }
    } else {
        cache.lastItems.resize(index + 1);
    }
    auto found = cache.byTitle.constFind(item.title);
    std::shared_ptr<const PreparedTitle> p;
    if (found != cache.byTitle.constEnd()) {
        p = *found;
    } else {
        // Titles change rarely; start over when the cache grows past any real grid.
        if (cache.byTitle.size() > 50000) {
            cache.byTitle.clear();
        }
        p = prepare(item.title, cache.collator);
        cache.byTitle.insert(item.title, p);
    }
    cache.lastItems[index] = {&item, item.title, p};
    return *p;
}

std::vector<ItemPtr> SearchEngine::search(const QString& query, const std::vector<ItemPtr>& items,
                                          qsizetype limit) {
    const QString trimmed = composed(trimBlanks(query));
    if (trimmed.isEmpty()) {
        return {};
    }
    const std::vector<SearchResult> ranked = rank(trimmed, items, std::size_t(std::max<qsizetype>(limit, 0)));
    std::vector<ItemPtr> found;
    found.reserve(ranked.size());
    for (const SearchResult& result : ranked) {
        found.push_back(result.item);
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
    return rank(query, items, std::nullopt);
}

std::vector<SearchResult> SearchEngine::rank(const QString& query, const std::vector<ItemPtr>& items,
                                             std::optional<std::size_t> limit) {
    const QString q = composed(trimBlanks(query));
    if (q.isEmpty()) {
        return {};
    }
    const QString qL = lowerCased(q);
    const QStringList characters = graphemes(q);
    const bool singleCharacter = characters.size() == 1;

    PreparedQuery wanted;
    wanted.text = q;
    wanted.lower = qL;
    wanted.folded = folded(q);
    wanted.words = splitWords(q, false);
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

    Cache& cache = Cache::shared();
    std::vector<Match> matches;
    for (std::size_t index = 0; index < items.size(); ++index) {
        const ItemPtr& item = items[index];
        if (!item || item->kind() != NodeKind::app) {
            continue;
        }
        const PreparedTitle& title = prepared(cache, *item, index);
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
            matches.push_back({*priority, index, &title});
        }
    }
    return sorted(cache, std::move(matches), items, limit);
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
    for (const QString& initial : title.lowerInitials) {
        if (cursor == letters.size()) {
            break;
        }
        if (initial == letters[cursor]) {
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
    // One code unit against one code unit from the packed initials; longer
    // graphemes compare whole.
    const qsizetype words = title.upperInitialUnits.size();
    const QChar* units = title.upperInitialUnits.constData();
    qsizetype word = 0;
    for (const QString& letter : query.upperGraphemes) {
        bool found = false;
        while (word < words && !found) {
            found = letter.size() == 1 ? units[word] == letter[0] : title.upperInitials[word] == letter;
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

// By priority, then by title in the locale's order ignoring case, equal ones
// in the order they came in; only the first limit are put in order.
std::vector<SearchResult> SearchEngine::sorted(const Cache& cache, std::vector<Match> matches,
                                               const std::vector<ItemPtr>& items,
                                               std::optional<std::size_t> limit) {
    // The C locale's keys are its bytes, case and all; its comparison ignores case.
    const bool byKey = cache.collator.locale().language() != QLocale::C;
    const auto before = [&](const Match& a, const Match& b) {
        if (a.priority != b.priority) {
            return a.priority < b.priority;
        }
        const int order = byKey ? a.title->sortKey.compare(b.title->sortKey)
                                : cache.collator.compare(items[a.index]->title, items[b.index]->title);
        return order != 0 ? order < 0 : a.index < b.index;
    };
    const std::size_t count = std::min(matches.size(), limit.value_or(matches.size()));
    std::partial_sort(matches.begin(), matches.begin() + std::ptrdiff_t(count), matches.end(), before);
    std::vector<SearchResult> results;
    results.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        results.push_back({items[matches[i].index], matches[i].priority});
    }
    return results;
}

} // namespace mosaro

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

bool isGraphemeBoundary(QStringView text, qsizetype position) {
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
bool hasPrefix(QStringView text, QStringView prefix) {
    return text.startsWith(prefix) && isGraphemeBoundary(text, prefix.size());
}

bool containsText(QStringView text, QStringView needle) {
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

// The one code unit of a character that is one, else 0 (never a packed initial's match).
char16_t singleUnit(const QString& character) {
    return character.size() == 1 ? character[0].unicode() : u'\0';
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

// The forms of the query, made once per search.
struct SearchEngine::PreparedQuery {
    QString text;                     // composed, trimmed
    QString lower;                    // lower-cased
    QString folded;                   // case-folded
    QStringList words;                // split at blanks
    QStringList lowerWords;           // each lower-cased
    QStringList upperGraphemes;       // each grapheme upper-cased
    QStringList lowerGraphemes;       // the lower-cased text's graphemes
    std::vector<char16_t> upperUnits; // singleUnit of each upper-cased grapheme
    std::vector<char16_t> lowerUnits; // singleUnit of each lower-cased grapheme
    bool allLetters = false;          // every grapheme a letter
    bool wordsAreInitials = false;    // every word one letter
    QStringList upperWords;           // each word upper-cased
};

namespace {

QCollator titleCollator() {
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// The matches of the query typed before are a superset of the matches of
// this one when this one only adds characters to its last word and both are
// plain ASCII of two characters or more: every rule then compares the same
// code units one by one, and a shorter prefix of a match still matches.
// Longer characters may fold or combine differently once extended.
bool narrows(const QString& before, const QString& now) {
    if (before.size() < 2 || !now.startsWith(before)) {
        return false;
    }
    const bool ascii = std::all_of(now.begin(), now.end(), [](QChar c) { return c.unicode() < 0x80; });
    const QStringView added = QStringView(now).sliced(before.size());
    return ascii && std::none_of(added.begin(), added.end(), isBlank);
}

} // namespace

// What the last searches met, kept for the next keystroke: the prepared
// forms of every title in the table, and the items of the last list in their
// order with their titles' places, so an unchanged list is walked without a
// lookup. The matches of the last query let a query that extends it look only
// at them.
struct SearchEngine::Cache {
    static constexpr quint32 noTitle = ~quint32(0); // anything but an application
    struct Seen {
        const MosaroItemNode* item = nullptr;
        const QChar* titleData = nullptr;
        qsizetype titleSize = 0;
        quint32 title = noTitle;
    };
    QString locale;
    QCollator collator = titleCollator();
    SearchTitleTable table;
    std::vector<Seen> seen;
    std::vector<QString> held; // the titles seen, so an equal data pointer means the same text
    QString lastQuery;         // empty when the last matches are not known
    std::vector<quint32> lastMatches;

    void clear() {
        table.clear();
        seen.clear();
        held.clear();
        lastQuery.clear();
        lastMatches.clear();
    }

    static Cache& shared() {
        static Cache cache; // main thread only
        if (const QString name = QLocale().name(); name != cache.locale) {
            // Case folding and the order follow the locale.
            cache.clear();
            cache.collator = titleCollator();
            cache.locale = name;
        }
        return cache;
    }
};

quint32 SearchEngine::prepared(Cache& cache, const QString& title) {
    if (const auto found = cache.table.find(title)) {
        return *found;
    }
    SearchTitleTable::Forms forms;
    const QString text = composed(title);
    forms.lower = lowerCased(text);
    forms.folded = folded(forms.lower);
    for (const QString& word : splitWords(text, false)) {
        SearchTitleTable::WordForms w;
        w.lower = lowerCased(word);
        w.lowerInitialSize = firstGrapheme(w.lower).size();
        w.upperInitial = upperCased(firstGrapheme(word));
        forms.words.push_back(std::move(w));
    }
    return cache.table.add(title, forms, cache.collator.sortKey(title));
}

bool SearchEngine::refresh(Cache& cache, const std::vector<ItemPtr>& items) {
    // Titles change rarely; start over when the table grows past any real grid.
    if (cache.table.size() > std::max<qsizetype>(50000, 4 * qsizetype(items.size()))) {
        cache.clear();
    }
    bool changed = cache.seen.size() != items.size();
    cache.seen.resize(items.size());
    cache.held.resize(items.size());
    for (std::size_t index = 0; index < items.size(); ++index) {
        const MosaroItemNode* item = items[index].get();
        Cache::Seen& seen = cache.seen[index];
        const bool app = item && item->kind() == NodeKind::app;
        if (item == seen.item &&
            (!item || (seen.titleData == item->title.constData() && seen.titleSize == item->title.size() &&
                       (seen.title != Cache::noTitle) == app))) {
            continue;
        }
        changed = true;
        cache.held[index] = item ? item->title : QString();
        seen = {item, cache.held[index].constData(), cache.held[index].size(),
                app ? prepared(cache, item->title) : Cache::noTitle};
    }
    return changed;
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
        wanted.upperUnits.push_back(singleUnit(wanted.upperGraphemes.back()));
    }
    wanted.lowerGraphemes = graphemes(qL);
    for (const QString& character : wanted.lowerGraphemes) {
        wanted.lowerUnits.push_back(singleUnit(character));
    }
    wanted.wordsAreInitials = true;
    for (const QString& word : wanted.words) {
        wanted.lowerWords << lowerCased(word);
        wanted.upperWords << upperCased(word);
        const QStringList wordCharacters = graphemes(word);
        wanted.wordsAreInitials =
            wanted.wordsAreInitials && wordCharacters.size() == 1 && isLetter(wordCharacters.front());
    }

    Cache& cache = Cache::shared();
    const bool changed = refresh(cache, items);
    const bool narrowed = !changed && narrows(cache.lastQuery, q);
    const SearchTitleTable& table = cache.table;
    std::vector<Match> matches;
    const auto score = [&](quint32 index) {
        const quint32 titleIndex = cache.seen[index].title;
        if (titleIndex == Cache::noTitle) {
            return;
        }
        const SearchTitleTable::Title& title = table.title(titleIndex);
        std::optional<int> priority;
        if (singleCharacter) {
            priority = scoreOneCharacter(wanted, table, title);
        } else if (wanted.words.size() == 1) {
            priority = scoreSingleWord(wanted, table, title);
        } else {
            priority = scoreMultiWord(wanted, table, title);
        }
        if (priority) {
            matches.push_back({*priority, index, titleIndex});
        }
    };
    if (narrowed) {
        for (const quint32 index : cache.lastMatches) {
            score(index);
        }
    } else {
        for (std::size_t index = 0; index < items.size(); ++index) {
            score(quint32(index));
        }
    }
    cache.lastQuery = q;
    cache.lastMatches.resize(matches.size());
    std::transform(matches.begin(), matches.end(), cache.lastMatches.begin(),
                   [](const Match& m) { return m.index; });
    return sorted(cache, std::move(matches), items, limit);
}

std::optional<int> SearchEngine::scoreOneCharacter(const PreparedQuery& query, const SearchTitleTable& table,
                                                   const SearchTitleTable::Title& title) {
    // Some word begins with it; a one-unit character is one packed initial.
    const char16_t unit = singleUnit(query.lower);
    const quint32 end = title.firstWord + title.wordCount;
    bool wordMatches = false;
    for (quint32 w = title.firstWord; w < end && !wordMatches; ++w) {
        wordMatches =
            unit != 0 ? table.lowerInitialUnit(w) == unit : hasPrefix(table.lowerWord(w), query.lower);
    }
    if (!wordMatches) {
        return std::nullopt;
    }
    return hasPrefix(table.lower(title), query.lower) ? 1 : 2;
}

std::optional<int> SearchEngine::scoreSingleWord(const PreparedQuery& query, const SearchTitleTable& table,
                                                 const SearchTitleTable::Title& title) {
    // Initials first: "ab" is an acronym of "Abacus Bee" before it is its prefix.
    if (matchesAcronym(query, table, title)) {
        return 2;
    }
    const quint32 end = title.firstWord + title.wordCount;
    if (containsText(table.folded(title), query.folded)) {
        if (hasPrefix(table.lower(title), query.lower)) {
            return 1;
        }
        for (quint32 w = title.firstWord; w < end; ++w) {
            if (hasPrefix(table.lowerWord(w), query.lower)) {
                return 3;
            }
        }
        return 4;
    }
    if (!query.allLetters) {
        return std::nullopt;
    }
    // The query's letters as initials of the words, in order, lower-cased.
    const QStringList& letters = query.lowerGraphemes;
    qsizetype cursor = 0;
    for (quint32 w = title.firstWord; w < end && cursor < letters.size(); ++w) {
        const char16_t unit = query.lowerUnits[std::size_t(cursor)];
        if (unit != 0 ? table.lowerInitialUnit(w) == unit : table.lowerInitial(w) == letters[cursor]) {
            ++cursor;
        }
    }
    return cursor == letters.size() ? std::optional<int>(5) : std::nullopt;
}

std::optional<int> SearchEngine::scoreMultiWord(const PreparedQuery& query, const SearchTitleTable& table,
                                                const SearchTitleTable::Title& title) {
    if (matchesInitials(query, table, title)) {
        return 2;
    }
    if (title.wordCount == 0) {
        return std::nullopt;
    }
    const quint32 end = title.firstWord + title.wordCount;
    const auto anyWord = [&](auto&& test) {
        for (quint32 w = title.firstWord; w < end; ++w) {
            if (test(table.lowerWord(w))) {
                return true;
            }
        }
        return false;
    };
    qsizetype beginning = 0;
    for (const QString& lower : query.lowerWords) {
        if (anyWord([&](QStringView word) { return hasPrefix(word, lower); })) {
            ++beginning;
            continue;
        }
        if (!anyWord([&](QStringView word) { return containsText(word, lower); })) {
            return std::nullopt;
        }
    }
    if (beginning == query.lowerWords.size()) {
        return 3;
    }
    return beginning > 0 ? 4 : 5;
}

std::optional<int> SearchEngine::matchesAcronym(const PreparedQuery& query, const SearchTitleTable& table,
                                                const SearchTitleTable::Title& title) {
    if (!query.allLetters) {
        return std::nullopt;
    }
    // One code unit against one packed code unit; longer graphemes compare whole.
    const quint32 end = title.firstWord + title.wordCount;
    quint32 word = title.firstWord;
    for (qsizetype i = 0; i < query.upperGraphemes.size(); ++i) {
        const char16_t unit = query.upperUnits[std::size_t(i)];
        bool found = false;
        while (word < end && !found) {
            found = unit != 0 ? table.upperInitialUnit(word) == unit
                              : table.upperInitial(word) == query.upperGraphemes[i];
            ++word;
        }
        if (!found) {
            return std::nullopt;
        }
    }
    return 2;
}

std::optional<int> SearchEngine::matchesInitials(const PreparedQuery& query, const SearchTitleTable& table,
                                                 const SearchTitleTable::Title& title) {
    if (!query.wordsAreInitials) {
        return std::nullopt;
    }
    const quint32 end = title.firstWord + title.wordCount;
    for (const QString& word : query.upperWords) {
        bool found = false;
        for (quint32 w = title.firstWord; w < end && !found; ++w) {
            found = table.upperInitial(w) == word;
        }
        if (!found) {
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
        const int order = byKey ? cache.table.sortKey(a.title).compare(cache.table.sortKey(b.title))
                                : cache.collator.compare(cache.held[a.index], cache.held[b.index]);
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

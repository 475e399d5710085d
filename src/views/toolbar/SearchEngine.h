#pragma once

// Ranks the application items of the grid against the typed search text and
// hands back the best matches, best first. Titles are compared as users read
// them: grapheme clusters, canonically equivalent forms as equal, full case
// mapping (so "ß" and "SS" meet). Groups never come back.

#include "model/MosaroNode.h"
#include "views/toolbar/SearchTitleTable.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace mosaro {

struct SearchResult {
    ItemPtr item;
    // 1 best .. 5 weakest.
    int priority = 0;
};

class SearchEngine {
public:
    SearchEngine() = delete;

    // At most limit items, best first. Every non-blank query is reported to
    // analytics on the next turn of the main queue.
    static std::vector<ItemPtr> search(const QString& query, const std::vector<ItemPtr>& items,
                                       qsizetype limit);

    // Every match of the trimmed query, ranked and sorted, without limit or
    // analytics event.
    static std::vector<SearchResult> rankedResults(const QString& query, const std::vector<ItemPtr>& items);

private:
    struct PreparedQuery;
    struct Cache;
    struct Match {
        int priority = 0;
        quint32 index = 0; // in the searched items
        quint32 title = 0; // in the cache's title table
    };
    static std::vector<SearchResult> rank(const QString& query, const std::vector<ItemPtr>& items,
                                          std::optional<std::size_t> limit);
    static std::vector<SearchResult> sorted(const Cache& cache, std::vector<Match> matches,
                                            const std::vector<ItemPtr>& items,
                                            std::optional<std::size_t> limit);
    // Brings the cache's picture of the list up to date; false when nothing in it changed.
    static bool refresh(Cache& cache, const std::vector<ItemPtr>& items);
    static quint32 prepared(Cache& cache, const QString& title);
    static std::optional<int> scoreOneCharacter(const PreparedQuery& query, const SearchTitleTable& table,
                                                const SearchTitleTable::Title& title);
    static std::optional<int> scoreSingleWord(const PreparedQuery& query, const SearchTitleTable& table,
                                              const SearchTitleTable::Title& title);
    static std::optional<int> scoreMultiWord(const PreparedQuery& query, const SearchTitleTable& table,
                                             const SearchTitleTable::Title& title);
    static std::optional<int> matchesAcronym(const PreparedQuery& query, const SearchTitleTable& table,
                                             const SearchTitleTable::Title& title);
    static std::optional<int> matchesInitials(const PreparedQuery& query, const SearchTitleTable& table,
                                              const SearchTitleTable::Title& title);
};

} // namespace mosaro

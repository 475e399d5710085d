#pragma once

// Ranks the application items of the grid against the typed search text and
// hands back the best matches, best first. Titles are compared as users read
// them: grapheme clusters, canonically equivalent forms as equal, full case
// mapping (so "ß" and "SS" meet). Groups never come back.

#include "model/MosaroNode.h"

#include <QCollator>
#include <QString>
#include <QStringList>

#include <memory>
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
    struct PreparedTitle;
    struct Cache;
    struct Match {
        int priority = 0;
        std::size_t index = 0; // in the searched items
        const PreparedTitle* title = nullptr;
    };
    static std::vector<SearchResult> rank(const QString& query, const std::vector<ItemPtr>& items,
                                          std::optional<std::size_t> limit);
    static std::vector<SearchResult> sorted(const Cache& cache, std::vector<Match> matches,
                                            const std::vector<ItemPtr>& items,
                                            std::optional<std::size_t> limit);
    static std::shared_ptr<const PreparedTitle> prepare(const QString& title, const QCollator& collator);
    // The compared forms of the title of items[index], kept between keystrokes (main thread).
    static const PreparedTitle& prepared(Cache& cache, const MosaroItemNode& item, std::size_t index);
    static std::optional<int> scoreSingleWord(const PreparedQuery& query, const PreparedTitle& title);
    static std::optional<int> scoreMultiWord(const PreparedQuery& query, const PreparedTitle& title);
    static std::optional<int> matchesAcronym(const PreparedQuery& query, const PreparedTitle& title);
    static std::optional<int> matchesInitials(const PreparedQuery& query, const PreparedTitle& title);
};

} // namespace mosaro

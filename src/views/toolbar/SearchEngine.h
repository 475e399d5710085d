#pragma once

// Ranks the application items of the grid against the typed search text and
// hands back the best matches, best first. Titles are compared as users read
// them: grapheme clusters, canonically equivalent forms as equal, full case
// mapping (so "ß" and "SS" meet). Groups never come back.

#include "model/MosaroNode.h"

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
    static std::optional<int> scoreItem(const QString& query, const QString& lowerTitle,
                                        const MosaroItemNode& item);
    static std::optional<int> scoreSingleWord(const QString& query, const QString& lowerTitle,
                                              const QStringList& titleWords,
                                              const QStringList& lowerTitleWords);
    static std::optional<int> scoreMultiWord(const QStringList& queryWords, const QStringList& titleWords,
                                             const QStringList& lowerTitleWords);
    static std::optional<int> matchesAcronym(const QString& query, const QStringList& titleWords);
    static std::optional<int> matchesInitials(const QStringList& queryWords, const QStringList& titleWords);
    static void sortResults(std::vector<SearchResult>& results);
};

} // namespace mosaro

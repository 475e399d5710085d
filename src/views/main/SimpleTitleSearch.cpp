/*
 * Goes through the applications once, in the order given, and stops at the limit.
 */
#include "views/main/SimpleTitleSearch.h"

#include "model/MosaroAppNode.h"

namespace mosaro {

std::vector<ItemPtr> SimpleTitleSearch::search(const QString& query, const std::vector<AppPtr>& items,
                                               qsizetype limit) {
    std::vector<ItemPtr> results;
    const QString needle = query.trimmed();
    // Every title contains the empty string, so a blank query would otherwise match everything.
    if (needle.isEmpty()) {
        return results;
    }
    for (const AppPtr& app : items) {
        // Tested before each match, so a limit of 0 gives no results.
        if (qsizetype(results.size()) >= limit) {
            break;
        }
        if (app->title.contains(needle, Qt::CaseInsensitive)) {
            results.push_back(app);
        }
    }
    return results;
}

} // namespace mosaro

/*
 * Compares the ids to be moved with the contents of each page in the current container and reports
 * which pages can receive them. It reads the state and changes nothing, so the rows are a snapshot
 * of the moment of the call.
 */
#include "views/grid/PageSelectionData.h"

#include "model/MosaroItemNode.h"
#include "model/MosaroPageNode.h"
#include "model/MosaroState.h"

#include <algorithm>
#include <set>

namespace mosaro {

std::vector<PageSelectionRow> PageSelectionData::pages() const {
    std::vector<PageSelectionRow> rows;
    MosaroState* state = database;
    if (!state) {
        return rows;
    }
    const QList<qint64>& ids = itemIdsOverride ? *itemIdsOverride : state->selectedItemIds();
    // A set, so an id listed twice takes up one place.
    const std::set<qint64> moving(ids.begin(), ids.end());
    const qint64 currentIndex = state->currentContainerPageIndex();
    const qint64 capacity = MosaroPageNode::capacity();
    const std::vector<PagePtr>& containerPages = state->currentContainer().pages;
    rows.reserve(containerPages.size());
    for (std::size_t i = 0; i < containerPages.size(); ++i) {
        const PagePtr& page = containerPages[i];
        std::set<qint64> onPage;
        for (const ItemPtr& item : page->items) {
            onPage.insert(item->id);
        }
        // With a capacity of 35, a page of 33 items that already holds 2 of 4 moving ids has
        // missing = 2 and free = 2, so it fits.
        const qint64 missing =
            qint64(std::count_if(moving.begin(), moving.end(), [&](qint64 id) { return !onPage.count(id); }));
        // With nothing to move, missing is 0 for all pages and would mark them all, so the
        // container's page index decides instead.
        const bool isCurrent = moving.empty() ? qint64(i) == currentIndex : missing == 0;
        const qint64 free = capacity - qint64(page->items.size());
        rows.push_back({qsizetype(i), page, !isCurrent && free >= missing, isCurrent});
    }
    return rows;
}

} // namespace mosaro

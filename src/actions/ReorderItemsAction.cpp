/*
 * Edits a page's item list or an item's title directly and then calls announceChange on the state.
 * The moves change only the order within one page; with a null page they move nothing, yet the
 * change is still announced.
 */
#include "actions/ReorderItemsAction.h"

#include "model/MosaroAppNode.h"
#include "model/MosaroPageNode.h"
#include "model/MosaroState.h"
#include "settings/MosaroLogger.h"

#include <algorithm>

namespace mosaro {

void ReorderItemsAction::execute() {
    if (page) {
        page->moveItem(sourceIndex, destIndex);
    }
    appState.announceChange();
    qCDebug(MosaroLogger::general(), "Reordered item from %ld to %ld", long(sourceIndex), long(destIndex));
}

void reorderItemsToPosition(const QList<qint64>& sourceIndices, qint64 targetIndex, const PagePtr& page,
                            MosaroState& state) {
    if (page) {
        const qint64 count = qint64(page->items.size());
        QList<qint64> indices;
        for (qint64 i : sourceIndices) {
            // A repeated index would otherwise erase a second, unselected item further down.
            if (i >= 0 && i < count && !indices.contains(i)) {
                indices << i;
            }
        }
        // Highest index first, so that each erase below leaves the indices still to come valid.
        std::sort(indices.begin(), indices.end(), std::greater<>());

        std::vector<ItemPtr> moving; // ends in ascending index order
        for (qint64 i : indices) {
            moving.insert(moving.begin(), page->items[std::size_t(i)]);
        }
        for (qint64 i : indices) {
            page->items.erase(page->items.begin() + i);
        }
        // Example: moving B and D (1 and 3) of A B C D E to 4 leaves A C E; both sat below 4, so
        // the target becomes 2 and the result is A C B D E.
        const auto before =
            std::count_if(indices.begin(), indices.end(), [&](qint64 i) { return i < targetIndex; });
        const qint64 target = std::clamp<qint64>(targetIndex - before, 0, qint64(page->items.size()));
        for (std::size_t k = 0; k < moving.size(); ++k) {
            const qint64 at = std::min<qint64>(target + qint64(k), qint64(page->items.size()));
            page->items.insert(page->items.begin() + at, moving[k]);
        }
    }
    state.announceChange();
    qCDebug(MosaroLogger::general(), "Reordered %ld items to position %lld", long(sourceIndices.size()),
            static_cast<long long>(targetIndex));
}

void renameNode(MosaroItemNode& node, const QString& newTitle, MosaroState& state) {
    node.title = newTitle;
    // The cast relies on this test; other kinds just take the title.
    if (node.kind() == NodeKind::app) {
        static_cast<MosaroAppNode&>(node).isTitleCustom = true;
    }
    state.announceChange();
    qCDebug(MosaroLogger::general(), "Renamed item to: %s", qUtf8Printable(newTitle));
}

} // namespace mosaro

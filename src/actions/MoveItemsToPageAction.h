#pragma once

// Moves items to an existing or a new page of the container on screen (the
// open group, else the root). The grid turns to the page first, the items
// land there a moment later, so the user sees them arrive:
//   0.3 s  "NavigateToPage", object QVariantMap {"targetIndex": qint64, "isGroupView": bool}
//   1.1 s  the move, clean-up, selection emptied
//   1.4 s  "NavigateToPage" again (the clean-up may have moved the page), a
//          second refresh, then completion
// The destination page is checked again right before the move: if it left
// the grid meanwhile, nothing moves and the result is false.

#include "model/MosaroNode.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

namespace mosaro {

class MosaroState;

class MoveItemsToPageAction {
public:
    QList<qint64> itemIds;                 // in landing order
    std::optional<qint64> targetPageIndex; // in the current container; unused with createNewPage
    bool createNewPage = false;
    QPointer<MosaroState> appState;

    // Runs on the main queue; completion gets true when the move step ran
    // (also when it moved nothing), false when the run stopped before it.
    void execute(std::function<void(bool)> completion) const;

    // The multi-item move of the grid tree. One entry per id: the node now
    // holding the item, or nothing (unresolved ids first). A target that is
    // no longer in its tree takes nothing.
    static std::vector<NodePtr> reparentItems(const QList<qint64>& ids, const NodePtr& target,
                                              qsizetype insertionIndex);
};

} // namespace mosaro

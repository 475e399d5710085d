#pragma once

// The pages of the current container (the open group, else the root) as
// targets of a move of some items: whether a page already holds them all
// and whether it has room for the ones that would arrive. Items already on
// a page do not count against its room.

#include "model/MosaroNode.h"

#include <QList>
#include <QPointer>

#include <optional>
#include <vector>

namespace mosaro {

class MosaroState;

struct PageSelectionRow {
    qsizetype index = 0; // the page's index in the container
    PagePtr page;
    bool canFit = false;
    bool isCurrent = false;
};

struct PageSelectionData {
    QPointer<MosaroState> database;
    // The items to move instead of the state's selection.
    std::optional<QList<qint64>> itemIdsOverride;

    // One row per page, in page order; empty without a state.
    std::vector<PageSelectionRow> pages() const;
};

} // namespace mosaro

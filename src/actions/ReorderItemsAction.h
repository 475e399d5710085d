#pragma once

// In-place edits of items: one item moved within its page, several items of
// a page moved together, and renaming. Ids and item objects stay; none of
// them saves (the caller schedules the save).

#include "model/MosaroNode.h"

#include <QList>
#include <QString>

namespace mosaro {

class MosaroState;

// Moves one item of a page; destIndex counts in the list before the move (the
// item lands in front of the item now there; the item count means the end).
class ReorderItemsAction {
public:
    ReorderItemsAction(qsizetype sourceIndex, qsizetype destIndex, PagePtr page, MosaroState& appState)
        : sourceIndex(sourceIndex), destIndex(destIndex), page(std::move(page)), appState(appState) {}

    qsizetype sourceIndex;
    qsizetype destIndex;
    PagePtr page;
    MosaroState& appState;

    void execute();
};

// Moves the items at sourceIndices together to targetIndex (counted before
// the move), keeping their order. Repeated and out-of-range indices are
// ignored, also when adjusting the target.
void reorderItemsToPosition(const QList<qint64>& sourceIndices, qint64 targetIndex, const PagePtr& page,
                            MosaroState& state);

// Gives an item a new title as given; an application's title then counts as
// the user's own.
void renameNode(MosaroItemNode& node, const QString& newTitle, MosaroState& state);

} // namespace mosaro

#pragma once

// Moves several items at once into a page (at a position), into a group, or
// onto an application (which becomes a group holding it and the items), then
// tidies the tree, empties the selection and refreshes the views. Moved items
// are stored as copies with fresh ids.

#include "model/MosaroNode.h"

#include <QList>

namespace mosaro {

class MosaroState;

class ReparentItemsAction {
public:
    ReparentItemsAction(QList<qint64> itemIds, NodePtr targetNode, qsizetype targetIndex,
                        MosaroState& appState)
        : itemIds(std::move(itemIds)), targetNode(std::move(targetNode)), targetIndex(targetIndex),
          appState(appState) {}

    QList<qint64> itemIds;
    NodePtr targetNode;    // a page, a group or an application item
    qsizetype targetIndex; // position on a target page; 0 for the others
    MosaroState& appState;

    // False when the target is no longer in the state's grid: then nothing
    // moves and nothing else happens. The caller saves.
    bool execute();
};

} // namespace mosaro

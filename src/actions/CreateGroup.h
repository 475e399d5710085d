#pragma once

// Makes a new group of the items with the ids, where the one nearest the top
// of its page stood; the items move into it in the order of the ids.

#include "model/MosaroNode.h"

#include <QList>

namespace mosaro {

class MosaroState;

// A located item: the item and the page that holds it.
struct LocatedItem {
    ItemPtr item;
    PagePtr page;
};

// The items with the ids that lie on a page, in the order of the ids (each
// id once); the others are left out.
std::vector<LocatedItem> locateItems(const QList<qint64>& ids, const RootPtr& root);

// The new group, or nothing when no id names an item on a page.
GroupPtr createGroup(const QList<qint64>& itemIds, MosaroState& state);

} // namespace mosaro

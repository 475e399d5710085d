/*
 * Resolves ids to items and their pages, picks the item whose place the new group takes, and
 * leaves the building of the group to the model. locateItems is also used by callers that want to
 * check a selection before anything changes. createGroup queues the change announcement itself,
 * but saving the layout and clearing the selection stay with its caller.
 */
#include "actions/CreateGroup.h"

#include "actions/ActionSupport.h"
#include "model/LaunchpadGroup.h"
#include "model/MosaroModel.h"
#include "model/MosaroPageNode.h"
#include "model/MosaroState.h"
#include "platform/Dispatch.h"
#include "settings/MosaroLogger.h"

#include <QPointer>

#include <algorithm>
#include <limits>

namespace mosaro {

std::vector<LocatedItem> locateItems(const QList<qint64>& ids, const RootPtr& root) {
    std::vector<LocatedItem> located;
    for (qint64 id : distinctIds(ids)) {
        ItemPtr item = MosaroModel::findItemInRoot(root, id);
        NodePtr parent = item ? item->parentNode() : nullptr;
        // An unknown id and an item whose parent is not a page are both skipped. The cast below
        // relies on this kind check.
        if (!parent || parent->kind() != NodeKind::page) {
            continue;
        }
        located.push_back({item, std::static_pointer_cast<MosaroPageNode>(parent)});
    }
    return located;
}

GroupPtr createGroup(const QList<qint64>& itemIds, MosaroState& state) {
    if (itemIds.isEmpty()) {
        return nullptr;
    }
    const std::vector<LocatedItem> located = locateItems(itemIds, state.root());
    if (located.empty()) {
        qCDebug(MosaroLogger::general(), "No valid items found for grouping");
        return nullptr;
    }
    // The item nearest the top of its own page, whatever page; ties keep the earlier.
    const LocatedItem* anchor = &located.front();
    // Starting at the maximum lets the first index found win. For items at 4, 1 and 1 the anchor
    // moves to the second and stays there, because the comparison is strict. If no index is found,
    // the front item remains the anchor.
    qsizetype anchorIndex = std::numeric_limits<qsizetype>::max();
    for (const LocatedItem& pair : located) {
        const auto& items = pair.page->items;
        const auto it = std::find_if(items.begin(), items.end(),
                                     [&](const ItemPtr& i) { return i->id == pair.item->id; });
        if (it != items.end() && it - items.begin() < anchorIndex) {
            anchor = &pair;
            anchorIndex = it - items.begin();
        }
    }
    std::vector<ItemPtr> items;
    for (const LocatedItem& pair : located) {
        items.push_back(pair.item);
    }
    GroupPtr group = MosaroModel::createEmptyGroup(anchor->page, anchor->item, items);

    // The block runs after this function has returned, so it must not hold the state by reference.
    QPointer<MosaroState> self(&state);
    MainQueue::async([self] {
        if (self) {
            self->announceChange();
        }
    });
    qCDebug(MosaroLogger::general(), "Successfully grouped %ld items", long(itemIds.size()));
    return group;
}

} // namespace mosaro

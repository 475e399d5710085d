/*
 * Walks and edits the grid tree in place, keeping no state besides the tree itself. Lookups go
 * down from the root's pages and return shared pointers; edits then climb the item's weak parent
 * link and have that parent drop it. A multi-item move enters at reparentItems, which resolves all
 * ids and makes its refusals before it touches anything, then either hands over to makeGroup or
 * moves the items one by one. New groups and pages take their ids from the root, so a node must
 * still be linked up to its root when it is used as a target.
 */
#include "model/MosaroModel.h"

#include "model/LaunchpadGroup.h"
#include "model/LaunchpadRoot.h"
#include "model/MosaroAppNode.h"
#include "model/MosaroPageNode.h"
#include "settings/LanguageManager.h"
#include "settings/MosaroLogger.h"

#include <QStringList>
#include <QUuid>

#include <algorithm>

namespace mosaro {
namespace {

// Gives "[4, 9]" for two ids and "[]" for none.
QString idList(const QList<qint64>& ids) {
    QStringList parts;
    for (qint64 id : ids) {
        parts << QString::number(id);
    }
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString newUuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The kind is tested before the static cast, which checks nothing itself; null and nodes of
// another kind give null, so callers can use the result as the test.
GroupPtr asGroup(const NodePtr& node) {
    return node && node->kind() == NodeKind::group ? std::static_pointer_cast<LaunchpadGroup>(node) : nullptr;
}
PagePtr asPage(const NodePtr& node) {
    return node && node->kind() == NodeKind::page ? std::static_pointer_cast<MosaroPageNode>(node) : nullptr;
}

void appendSubtreeInto(const NodePtr& node, std::vector<NodePtr>& out) {
    out.push_back(node);
    for (const NodePtr& child : node->children()) {
        appendSubtreeInto(child, out);
    }
}

// Collects from below node only: node itself is not added, and an application passed in yields
// nothing because items have no children. Groups and pages are entered but not listed.
void allItemsInto(const NodePtr& node, std::vector<AppPtr>& out) {
    for (const NodePtr& child : node->children()) {
        switch (child->kind()) {
        case NodeKind::app:
            out.push_back(std::static_pointer_cast<MosaroAppNode>(child));
            break;
        case NodeKind::group:
        case NodeKind::page:
            allItemsInto(child, out);
            break;
        case NodeKind::root:
            break;
        }
    }
}

// Takes an item out of whatever holds it, without releasing it.
void takeOut(const ItemPtr& item) {
    // The link is weak, so an item that was never placed, or whose holder is gone, gives null and
    // has nothing to be taken out of.
    NodePtr parent = item->parentNode();
    if (!parent) {
        return;
    }
    MosaroModel::removeItemFromContainer(item, parent);
}

} // namespace

std::vector<NodePtr> MosaroModel::appendSubtree(const NodePtr& node) {
    std::vector<NodePtr> out;
    appendSubtreeInto(node, out);
    return out;
}

// The result holds shared pointers, so callers may change the tree while they go through the list.
std::vector<NodePtr> MosaroModel::allNodes(const RootPtr& root) {
    std::vector<NodePtr> out{root};
    for (const PagePtr& page : root->pages) {
        appendSubtreeInto(page, out);
    }
    return out;
}

// A match among the direct children wins over deeper ones. Below that, each child is searched to
// the bottom before the next, so with duplicate ids the first branch holding one decides.
ItemPtr MosaroModel::findItem(const NodePtr& node, qint64 id) {
    const auto children = node->children();
    for (const NodePtr& child : children) {
        if (child->nodeId() == id) {
            if (child->isItem()) {
                return std::static_pointer_cast<MosaroItemNode>(child);
            }
            break; // a page with that id ends the scan of this level
        }
    }
    for (const NodePtr& child : children) {
        if (ItemPtr hit = findItem(child, id)) {
            return hit;
        }
    }
    return nullptr;
}

// Starts at the pages, so neither the root nor a root page is ever matched by its id.
ItemPtr MosaroModel::findItemInRoot(const RootPtr& root, qint64 id) {
    for (const PagePtr& page : root->pages) {
        if (ItemPtr hit = findItem(page, id)) {
            return hit;
        }
    }
    return nullptr;
}

std::vector<AppPtr> MosaroModel::allItems(const NodePtr& node) {
    std::vector<AppPtr> out;
    allItemsInto(node, out);
    return out;
}

std::vector<AppPtr> MosaroModel::collectApps(const GroupPtr& group) {
    std::vector<AppPtr> out;
    for (const PagePtr& page : group->pages) {
        allItemsInto(page, out);
    }
    return out;
}

std::vector<AppPtr> MosaroModel::allApps(const RootPtr& root) {
    std::vector<AppPtr> out;
    for (const PagePtr& page : root->pages) {
        allItemsInto(page, out);
    }
    return out;
}

// A failed id does not stop the others. For ids {5, 5} with one item 5, the first pass removes it
// and the second finds nothing, so the result is false although the item is gone.
bool MosaroModel::removeItems(const QList<qint64>& ids, const RootPtr& root) {
    qCDebug(MosaroLogger::general(), "Removing %ld items: %s", long(ids.size()), qUtf8Printable(idList(ids)));
    bool ok = true;
    for (qint64 id : ids) {
        ItemPtr item = findItemInRoot(root, id);
        if (!item) {
            qCDebug(MosaroLogger::general(), "Could not find item with id %lld", static_cast<long long>(id));
            ok = false;
            continue;
        }
        NodePtr parent = item->parentNode();
        if (!parent) {
            qCDebug(MosaroLogger::general(), "Item %lld has no parent", static_cast<long long>(id));
            ok = false;
            continue;
        }
        if (parent->removeChild(item)) {
            qCDebug(MosaroLogger::general(), "Successfully removed item %lld", static_cast<long long>(id));
        } else {
            qCDebug(MosaroLogger::general(), "Failed to remove item %lld from parent",
                    static_cast<long long>(id));
            ok = false;
        }
    }
    // Runs even when ids failed or the list was empty, and takes groups that were already empty
    // before the call. It does not affect the result.
    if (const qsizetype groups = removeEmptyGroups(root); groups >= 1) {
        qCDebug(MosaroLogger::general(), "Removed %ld empty groups", long(groups));
    }
    return ok;
}

qsizetype MosaroModel::removeEmptyGroups(const RootPtr& root) {
    std::vector<GroupPtr> empty;
    for (const NodePtr& node : allNodes(root)) {
        // Empty means no application anywhere below, so a group holding just blank pages, or other
        // groups without applications, goes as well.
        if (GroupPtr group = asGroup(node); group && collectApps(group).empty()) {
            empty.push_back(group);
        }
    }
    for (const GroupPtr& group : empty) {
        if (NodePtr parent = group->parentNode()) {
            parent->removeChild(group);
        }
    }
    return qsizetype(empty.size());
}

qsizetype MosaroModel::removeEmptyPages(const RootPtr& root) {
    // Raw pointers suffice here: the caller's root pointer and keepAlive hold the containers until
    // the end.
    std::vector<MosaroPagesContainer*> containers{root.get()};
    std::vector<NodePtr> keepAlive;
    for (const NodePtr& node : allNodes(root)) {
        if (GroupPtr group = asGroup(node)) {
            containers.push_back(group.get());
            keepAlive.push_back(group);
        }
    }
    qsizetype removed = 0;
    for (MosaroPagesContainer* container : containers) {
        // removeChild alters container->pages, which would upset a loop running over that same
        // vector.
        const std::vector<PagePtr> snapshot = container->pages;
        for (const PagePtr& page : snapshot) {
            // Tests the live list, not the snapshot. Of three empty pages the first two go and the
            // third stays, giving 2; with an empty page before a filled one, only the empty one
            // goes.
            if (container->pages.size() < 2) {
                break;
            }
            // A page whose sole item is an empty group is not empty. Calling removeEmptyGroups
            // first lets such a page go too.
            if (page->items.empty() && container->containerNode().removeChild(page)) {
                ++removed;
            }
        }
    }
    return removed;
}

void detachSubtree(const NodePtr& node) {
    // Goes down before clearing: once the pages are emptied, what lies below can no longer be
    // reached from here.
    for (const NodePtr& child : node->children()) {
        detachSubtree(child);
    }
    if (MosaroPagesContainer* container = node->asPagesContainer()) {
        for (const PagePtr& page : container->pages) {
            page->items.clear();
            page->parent.reset();
        }
        container->pages.clear();
    }
}

// Does nothing for null or for a node that holds no pages. Everything below is cut loose, so the
// node is of no use as a container of its old content afterwards.
void MosaroModel::releaseTree(const NodePtr& node) {
    MosaroPagesContainer* container = node ? node->asPagesContainer() : nullptr;
    if (!container) {
        return;
    }
    // Gathered while the pages are still linked, since the walk depends on them. A container that
    // is not a group is taken to be the root.
    const std::vector<AppPtr> apps = node->kind() == NodeKind::group
                                         ? collectApps(std::static_pointer_cast<LaunchpadGroup>(node))
                                         : allApps(std::static_pointer_cast<LaunchpadRoot>(node));
    for (const AppPtr& app : apps) {
        // The images are dropped by hand because someone may still hold the application; its
        // memory would otherwise stay until that last pointer goes.
        app->iconCache = QImage();
        app->smallIconCache = QImage();
        app->parent.reset();
    }
    // Loops over a copy of the list, so the loop stays valid whatever happens to container->pages
    // meanwhile.
    for (const PagePtr& page : std::vector<PagePtr>(container->pages)) {
        detachSubtree(page);
    }
    for (const PagePtr& page : container->pages) {
        page->items.clear();
        page->parent.reset();
    }
    container->pages.clear();
}

// A page is asked directly, a group has its pages tried in turn until one gives the item up, and
// other nodes use their general removeChild. False means nothing was removed, also for a null
// container.
bool MosaroModel::removeItemFromContainer(const ItemPtr& item, const NodePtr& container) {
    if (PagePtr page = asPage(container)) {
        return page->removeChild(*item);
    }
    if (GroupPtr group = asGroup(container)) {
        for (const PagePtr& page : group->pages) {
            if (page->removeChild(*item)) {
                return true;
            }
        }
        return false;
    }
    return container && container->removeChild(item);
}

// Returns null, with the tree unchanged, when target is not on a page, has no root or is itself
// among the dropped items.
GroupPtr MosaroModel::makeGroup(const std::vector<ItemPtr>& dropped, const ItemPtr& target) {
    PagePtr targetPage = asPage(target->parentNode());
    if (!targetPage) {
        qCDebug(MosaroLogger::dragDrop(), "Target app has no parent page");
        return nullptr;
    }
    RootPtr root = target->findRoot();
    if (!root) {
        return nullptr;
    }
    // Checked before anything moves, so that a refusal loses nothing.
    const auto targetIt = std::find_if(targetPage->items.begin(), targetPage->items.end(),
                                       [&](const ItemPtr& i) { return i->id == target->id; });
    // Compared by id. A dropped target would be taken off its page below, and its place could then
    // no longer be found.
    const bool targetDropped =
        std::any_of(dropped.begin(), dropped.end(), [&](const ItemPtr& d) { return d->id == target->id; });
    if (targetIt == targetPage->items.end() || targetDropped) {
        qCDebug(MosaroLogger::dragDrop(), "Could not find target app position in page");
        return nullptr;
    }
    // The shared pointers in dropped keep the items alive between leaving their old places and
    // joining the group.
    for (const ItemPtr& item : dropped) {
        takeOut(item);
    }

    const qint64 groupId = root->nextId();
    const qint64 pageId = root->nextId();
    auto group = std::make_shared<LaunchpadGroup>(groupId, localized("new_group"), newUuid());
    group->addedAt = currentTime();
    auto groupPage = std::make_shared<MosaroPageNode>(pageId);
    groupPage->parent = group;
    group->pages = {groupPage};
    group->parent = targetPage;

    // The target first, then the dropped items; what does not fit the first
    // group page goes on further group pages.
    std::vector<ItemPtr> members{target};
    members.insert(members.end(), dropped.begin(), dropped.end());
    for (const ItemPtr& member : members) {
        // The target joins the group while still standing on its page, because its place there is
        // looked up next.
        if (!groupPage->insertItem(*member, root->nextId())) {
            group->insertItem(*member);
        }
    }

    // Looked up again since the dropped items may have stood before it. On [A, B, C] with A
    // dropped on C, the page is now [B, C] and the group belongs at 1, not 2.
    const auto index = std::find_if(targetPage->items.begin(), targetPage->items.end(),
                                    [&](const ItemPtr& i) { return i->id == target->id; }) -
                       targetPage->items.begin();
    // Must come before the insertion: on a page that is exactly full, it frees the place the group
    // needs.
    targetPage->removeChild(*target);
    if (!targetPage->insertItemAt(*group, index)) {
        // A page over its capacity refuses the group: it goes where there is room.
        if (auto* container =
                targetPage->parentNode() ? targetPage->parentNode()->asPagesContainer() : nullptr) {
            const auto pageIndex = std::find(container->pages.begin(), container->pages.end(), targetPage) -
                                   container->pages.begin();
            if (container->containerNode().kind() == NodeKind::root) {
                root->insertItem(*group, pageIndex);
            } else {
                static_cast<LaunchpadGroup&>(container->containerNode()).insertItem(*group, pageIndex);
            }
        }
    }
    return group;
}

GroupPtr MosaroModel::createEmptyGroup(const PagePtr& page, const ItemPtr& afterItem,
                                       const std::vector<ItemPtr>& items) {
    RootPtr root = page->findRoot();
    // A page outside any tree has no source of ids, so group and page get 0.
    const qint64 groupId = root ? root->nextId() : 0;
    auto group = std::make_shared<LaunchpadGroup>(groupId, localized("new_group"), newUuid());
    group->addedAt = currentTime();
    group->parent = page;
    auto groupPage = std::make_shared<MosaroPageNode>(root ? root->nextId() : 0);
    groupPage->parent = group;
    group->pages = {groupPage};

    // On [A, B, C], afterItem A gives 1 and the page becomes [A, group, B, C]; without afterItem,
    // or when it is not on this page, the index is 3.
    qsizetype index = qsizetype(page->items.size());
    if (afterItem) {
        auto it = std::find_if(page->items.begin(), page->items.end(),
                               [&](const ItemPtr& i) { return i->id == afterItem->id; });
        if (it != page->items.end()) {
            index = (it - page->items.begin()) + 1;
        }
    }
    // Placed before the items leave their pages, so the index is still right if some of them stand
    // on this one.
    page->items.insert(page->items.begin() + index, group);

    for (const ItemPtr& item : items) {
        if (item->parentNode()) {
            removeItemFromContainer(item, item->parentNode());
        }
        group->insertItem(*item);
    }
    qCDebug(MosaroLogger::general(), "Created empty group with id %lld at index %ld",
            static_cast<long long>(group->id), long(index));
    return group;
}

// Compares nodes by address, not id, and a node counts as within itself. From an application in a
// group the walk passes its page and then the group. Null on either side gives false.
bool MosaroModel::isWithin(const NodePtr& node, const NodePtr& ancestor) {
    for (NodePtr n = node; n && ancestor; n = n->parentNode()) {
        if (n.get() == ancestor.get()) {
            return true;
        }
    }
    return false;
}

bool MosaroModel::holds(const RootPtr& root, const NodePtr& node) {
    if (!root || !node) {
        return false;
    }
    // Walks the whole tree on each call, as just the downward links show what is really held.
    const std::vector<NodePtr> nodes = allNodes(root);
    return std::any_of(nodes.begin(), nodes.end(),
                       [&node](const NodePtr& n) { return n.get() == node.get(); });
}

std::vector<NodePtr> MosaroModel::reparentItems(const QList<qint64>& ids, const NodePtr& target,
                                                qsizetype targetIndex) {
    qCDebug(MosaroLogger::dragDrop(), "Multi-item reparent: %ld items into '%s'", long(ids.size()),
            qUtf8Printable(target->description()));
    RootPtr root = target->findRoot();
    // One null for each id, returned whenever the move is turned down as a whole; nothing has
    // moved by then.
    const std::vector<NodePtr> refused(ids.size());
    if (!root) {
        return refused;
    }

    // Each id once, in first-seen order.
    std::vector<NodePtr> result;
    // Filled completely before the first move. Its shared pointers also keep an item alive once
    // its page has let go of it.
    std::vector<std::pair<ItemPtr, NodePtr>> moves;
    QList<qint64> seen;
    for (qint64 id : ids) {
        // A repeated id is treated like one not found: {4, 4, 9} moves 4 and 9 once each, and the
        // second 4 just adds a null.
        ItemPtr item = seen.contains(id) ? nullptr : findItemInRoot(root, id);
        seen << id;
        NodePtr parent = item ? item->parentNode() : nullptr;
        if (!item || !parent) {
            qCDebug(MosaroLogger::dragDrop(), "Item %lld has no parent", static_cast<long long>(id));
            result.push_back(nullptr);
            continue;
        }
        moves.emplace_back(item, parent);
    }
    if (moves.empty()) {
        qCDebug(MosaroLogger::dragDrop(), "No movable items resolved; nothing to reparent");
        return refused;
    }
    const bool movesGroup = std::any_of(moves.begin(), moves.end(),
                                        [](const auto& m) { return m.first->kind() == NodeKind::group; });
    if (target->kind() == NodeKind::app && movesGroup) {
        qCDebug(MosaroLogger::dragDrop(), "Multi-item drop: disallow group in app conversion");
        return refused;
    }
    if (target->kind() == NodeKind::group && movesGroup) {
        qCDebug(MosaroLogger::dragDrop(), "Multi-item drop: disallow group in group");
        return refused;
    }
    if (target->kind() == NodeKind::root) {
        return refused; // the root holds pages, not items
    }
    // An item cannot move into itself, nor onto a page or group inside it:
    // the target would leave the grid with it.
    const bool targetMoved =
        std::any_of(moves.begin(), moves.end(), [&](const auto& m) { return isWithin(target, m.first); });
    // Also catches an application dropped on itself, since a node lies within itself.
    if (targetMoved) {
        qCDebug(MosaroLogger::dragDrop(), "Multi-item drop: the target lies inside a moved item");
        return refused;
    }

    if (target->kind() == NodeKind::app) {
        std::vector<ItemPtr> items;
        for (const auto& m : moves) {
            items.push_back(m.first);
        }
        GroupPtr group = makeGroup(items, std::static_pointer_cast<MosaroItemNode>(target));
        // Each id gets the same group, or null when makeGroup refused.
        return std::vector<NodePtr>(ids.size(), group);
    }

    if (PagePtr page = asPage(target)) {
        // Tested for the whole batch before anything is removed: with 3 places free, 4 items are
        // refused together. The casts keep the sum signed, as an overfull page gives a negative
        // room.
        const qint64 room = MosaroPageNode::capacity() - qint64(page->items.size());
        if (room < qint64(moves.size())) {
            qCDebug(MosaroLogger::dragDrop(), "Not enough space on target page: need %ld, available %lld",
                    long(moves.size()), static_cast<long long>(room));
            return refused;
        }
    }

    // Counts up so the items land side by side in their given order: from index 2, three items go
    // to 2, 3 and 4.
    qsizetype position = targetIndex;
    for (const auto& [item, parent] : moves) {
        // Removal comes first, so position counts without the item. Moving A to 2 on [A, B, C, D]
        // leaves [B, C, D] and then gives [B, C, A, D].
        removeItemFromContainer(item, parent);
        if (GroupPtr group = asGroup(target)) {
            // The group chooses the place itself; position is not used, and the entry for the item
            // is null.
            group->insertItem(*item);
            result.push_back(nullptr);
        } else {
            PagePtr page = asPage(target);
            result.push_back(page->insertItemAt(*item, position) ? NodePtr(page) : nullptr);
        }
        ++position;
    }
    return result;
}

} // namespace mosaro

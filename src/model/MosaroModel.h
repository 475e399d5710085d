#pragma once

// Static operations on the grid tree: walks, lookups, removal, clean-up,
// release, grouping and multi-item moves. All run on the caller's thread
// (the main thread for the live tree).

#include "model/MosaroNode.h"

#include <QList>

#include <optional>
#include <vector>

namespace mosaro {

class MosaroModel {
public:
    MosaroModel() = delete;

    // Where an item lies.
    struct ItemLocation {
        qsizetype pageIndex = 0;
        std::optional<qint64> groupId;
        std::optional<qsizetype> groupPageIndex;
        friend bool operator==(const ItemLocation&, const ItemLocation&) = default;
    };

    // The node followed by every node below it, depth first, in stored order.
    static std::vector<NodePtr> appendSubtree(const NodePtr& node);
    // The root, then each root page's subtree.
    static std::vector<NodePtr> allNodes(const RootPtr& root);

    // The item with the id below node: direct children first, then deeper.
    // Pages are never returned.
    static ItemPtr findItem(const NodePtr& node, qint64 id);
    static ItemPtr findItemInRoot(const RootPtr& root, qint64 id);

    // Applications below node in tree order (groups contribute their apps).
    static std::vector<AppPtr> allItems(const NodePtr& node);
    static std::vector<AppPtr> collectApps(const GroupPtr& group);
    static std::vector<AppPtr> allAppsInGroup(const GroupPtr& group) { return collectApps(group); }
    static std::vector<AppPtr> allApps(const RootPtr& root);

    // Removes the items; true when every id was found and removed. Empty
    // groups go afterwards.
    static bool removeItems(const QList<qint64>& ids, const RootPtr& root);
    // The number of empty groups found (each is removed).
    static qsizetype removeEmptyGroups(const RootPtr& root);
    // The number of empty pages removed; a container keeps its last page.
    static qsizetype removeEmptyPages(const RootPtr& root);

    // Takes apart a group or root that leaves the tree for good.
    static void releaseTree(const NodePtr& node);

    // Takes the item out of its container without releasing it.
    static bool removeItemFromContainer(const ItemPtr& item, const NodePtr& container);
    // Makes a group of target and the dropped items at target's place.
    static GroupPtr makeGroup(const std::vector<ItemPtr>& dropped, const ItemPtr& target);
    // Puts a new group on page (after afterItem, else at the end) holding items.
    static GroupPtr createEmptyGroup(const PagePtr& page, const ItemPtr& afterItem,
                                     const std::vector<ItemPtr>& items);
    // Whether node is ancestor or lies inside it.
    static bool isWithin(const NodePtr& node, const NodePtr& ancestor);
    // Whether node is held by the tree now: a node taken out keeps its
    // parent link, so walking up does not tell.
    static bool holds(const RootPtr& root, const NodePtr& node);
    // Moves the items into an application (a new group), a group or a page.
    static std::vector<NodePtr> reparentItems(const QList<qint64>& ids, const NodePtr& target,
                                              qsizetype targetIndex);
};

// Lets go of everything below node (pages empty their items and lose their
// parent); items keep their own parent links.
void detachSubtree(const NodePtr& node);

} // namespace mosaro

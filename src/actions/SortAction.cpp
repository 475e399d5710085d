/*
 * Sorts the items of the container on screen, over the pages in scope, and optionally the contents
 * of the groups found there. sortPages picks the pages, reads the usage figures once for
 * everything to be compared, and then either orders each page by itself or sorts all items as one
 * list and deals them out again through redistribute. Group contents are handled last by the same
 * dealing step. Item objects are moved, not copied, so the usage map, keyed by uuid, still matches
 * them throughout. Because dealing can drop pages, execute posts the page notice before it
 * announces the change.
 */
#include "actions/SortAction.h"

#include "actions/ActionSupport.h"
#include "model/LaunchpadGroup.h"
#include "model/LaunchpadRoot.h"
#include "model/MosaroAppNode.h"
#include "model/MosaroPageNode.h"
#include "model/MosaroState.h"
#include "platform/NotificationCenter.h"
#include "platform/SpotlightMetadata.h"
#include "platform/Workspace.h"
#include "settings/LanguageManager.h"
#include "settings/MosaroLogger.h"

#include <QCollator>
#include <QFileInfo>

#include <algorithm>

namespace mosaro {
namespace {

// Takes the larger of the two counters: 12 on the node and 5 in the usage map give 12. Without a
// map entry a negative stored count is read as 0.
qint64 openCountOf(const MosaroItemNode& item, const UsageMap& usage) {
    const auto it = usage.constFind(item.uuid);
    if (it != usage.constEnd()) {
        return std::max(it->openCount, item.openCount);
    }
    return std::max<qint64>(item.openCount, 0);
}

double lastUsedOf(const MosaroItemNode& item, const UsageMap& usage) {
    std::optional<double> date = item.lastOpenedAt;
    const auto it = usage.constFind(item.uuid);
    if (it != usage.constEnd() && it->lastUsedDate) {
        date = date ? std::max(*date, *it->lastUsedDate) : *it->lastUsedDate;
    }
    // An item with no date from either source counts as 0.0, which puts it before items with later
    // dates when ascending and after them when descending.
    return date.value_or(0.0);
}

template <typename T> int threeWay(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

std::vector<ItemPtr> itemsOf(const std::vector<PagePtr>& pages) {
    std::vector<ItemPtr> items;
    for (const PagePtr& page : pages) {
        items.insert(items.end(), page->items.begin(), page->items.end());
    }
    return items;
}

std::optional<QString> bundlePathOf(const MosaroAppNode& app) {
    // A custom path that no longer exists on disk falls through to the lookup by bundle id.
    if (app.customPath && !app.customPath->isEmpty() && QFileInfo::exists(*app.customPath)) {
        return *app.customPath;
    }
    if (app.bundleId && !app.bundleId->isEmpty()) {
        return Workspace::shared()->urlForApplication(*app.bundleId);
    }
    return std::nullopt;
}

} // namespace

UsageMap fetchUsageInfo(const std::vector<ItemPtr>& items) {
    UsageMap usage;
    const auto metadata = SpotlightMetadata::shared();
    for (const ItemPtr& item : items) {
        // Groups get no entry, so their rank rests on the openCount and lastOpenedAt of the group
        // node itself.
        if (item->kind() != NodeKind::app) {
            continue;
        }
        const auto path = bundlePathOf(static_cast<const MosaroAppNode&>(*item));
        if (!path) {
            continue;
        }
        const auto entry = metadata->itemForPath(*path);
        if (!entry) {
            continue;
        }
        usage.insert(item->uuid, AppUsageInfo{entry->useCount.value_or(0), entry->lastUsedDate});
    }
    return usage;
}

int SortAction::compareTitles(const QString& a, const QString& b) {
    // Built once, on the first call, since the comparison runs many times per sort; a system
    // locale changed later is not picked up.
    static const QCollator collator = [] {
        QCollator c(QLocale::system());
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    const int result = collator.compare(a, b);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

void SortAction::execute() {
    // Comes before the sort because redistribute may take ids for new pages from the root.
    appState.root()->resetIdCounter();
    sortPages(appState.currentContainer(), config, appState.currentContainerPageIndex());
    postPagesRemovedAdjustCurrentPage(appState);
    appState.announceChange();
    queueToast(
        toastManager, [] { return localized("sort_completed_successfully"); }, ToastType::success);
}

void SortAction::sortPages(MosaroPagesContainer& container, const SortConfiguration& config,
                           qint64 currentPageIndex) {
    if (container.pages.empty()) {
        return;
    }
    const std::vector<PagePtr> scope = pagesInScope(container.pages, config.pageScope, currentPageIndex);
    if (scope.empty()) {
        return;
    }
    std::vector<ItemPtr> usageList = itemsOf(scope);
    std::vector<GroupPtr> groups;
    for (const ItemPtr& item : usageList) {
        if (item->kind() == NodeKind::group) {
            groups.push_back(std::static_pointer_cast<LaunchpadGroup>(item));
        }
    }
    // Adding the inner items here lets the one fetch below cover both levels; without them
    // sortInsideGroup would see only the figures stored on the nodes.
    if (config.sortInsideGroups) {
        for (const GroupPtr& group : groups) {
            const std::vector<ItemPtr> inside = itemsOf(group->pages);
            usageList.insert(usageList.end(), inside.begin(), inside.end());
        }
    }
    const UsageMap usage = fetchUsageInfo(usageList);

    // With two pages D B and C A and a capacity of 2, sorting by title gives B D and A C in this
    // branch, and A B and C D in the other.
    if (config.keepOnPages) {
        for (const PagePtr& page : scope) {
            page->items =
                sortItems(page->items, config.criteria, config.direction, config.groupPlacement, usage);
            for (const ItemPtr& item : page->items) {
                item->parent = page;
            }
        }
    } else {
        redistribute(
            sortItems(itemsOf(scope), config.criteria, config.direction, config.groupPlacement, usage), scope,
            container);
    }
    // Each group's contents are sorted as one list and dealt over all its pages, also when
    // keepOnPages is set.
    if (config.sortInsideGroups) {
        for (const GroupPtr& group : groups) {
            sortInsideGroup(*group, config.criteria, config.direction, usage);
        }
    }
}

std::vector<PagePtr> SortAction::pagesInScope(const std::vector<PagePtr>& pages, const PageScope& scope,
                                              qint64 currentPageIndex) {
    const qint64 count = qint64(pages.size());
    switch (scope.kind) {
    case PageScope::Kind::allPages:
        return pages;
    case PageScope::Kind::currentPageOnly:
        if (currentPageIndex >= 0 && currentPageIndex < count) {
            return {pages[std::size_t(currentPageIndex)]};
        }
        return {};
    case PageScope::Kind::specificPages: {
        // Ascending order matters since redistribute fills the pages in the order of this list.
        QList<qint64> indices(scope.indices.begin(), scope.indices.end());
        std::sort(indices.begin(), indices.end());
        std::vector<PagePtr> out;
        for (qint64 i : indices) {
            if (i >= 0 && i < count) {
                out.push_back(pages[std::size_t(i)]);
            }
        }
        return out;
    }
    }
    return {};
}

std::vector<ItemPtr> SortAction::sortItems(const std::vector<ItemPtr>& items, SortCriteria criteria,
                                           SortDirection direction, GroupPlacementPolicy placement,
                                           const UsageMap& usage) {
    const auto less = [&](const ItemPtr& a, const ItemPtr& b) {
        return areInIncreasingOrder(*a, *b, criteria, usage, direction);
    };
    if (placement == GroupPlacementPolicy::mixed) {
        std::vector<ItemPtr> all = items;
        std::stable_sort(all.begin(), all.end(), less);
        return all;
    }
    std::vector<ItemPtr> groups;
    std::vector<ItemPtr> rest;
    for (const ItemPtr& item : items) {
        (item->kind() == NodeKind::group ? groups : rest).push_back(item);
    }
    std::stable_sort(groups.begin(), groups.end(), less);
    std::stable_sort(rest.begin(), rest.end(), less);
    // Groups G2 G1 and applications B A, sorted by title ascending, become G1 G2 A B with
    // beginning, else A B G1 G2.
    std::vector<ItemPtr>& first = placement == GroupPlacementPolicy::beginning ? groups : rest;
    const std::vector<ItemPtr>& second = placement == GroupPlacementPolicy::beginning ? rest : groups;
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

bool SortAction::areInIncreasingOrder(const MosaroItemNode& a, const MosaroItemNode& b, SortCriteria criteria,
                                      const UsageMap& usage, SortDirection direction) {
    const int result = compareItems(a, b, criteria, usage);
    if (result != 0) {
        return direction == SortDirection::ascending ? result < 0 : result > 0;
    }
    // Ties go by title from A to Z, even when descending: counts 5, 9, 5 give the 9 first, then
    // the two 5s by title. Equal titles give false both ways, as stable_sort requires, and keep
    // their old order.
    return compareTitles(a.title, b.title) < 0;
}

int SortAction::compareItems(const MosaroItemNode& a, const MosaroItemNode& b, SortCriteria criteria,
                             const UsageMap& usage) {
    switch (criteria) {
    case SortCriteria::alphabetical:
        return compareTitles(a.title, b.title);
    case SortCriteria::mostOpened:
        // Ascending means the smaller count first, so the most opened items lead only when the
        // direction is descending.
        return threeWay(openCountOf(a, usage), openCountOf(b, usage));
    case SortCriteria::recentlyOpened:
        return threeWay(lastUsedOf(a, usage), lastUsedOf(b, usage));
    }
    return 0;
}

void SortAction::redistribute(const std::vector<ItemPtr>& sorted, std::vector<PagePtr> pages,
                              MosaroPagesContainer& container) {
    const qint64 capacity = MosaroPageNode::capacity();
    if (capacity < 1 || pages.empty()) {
        // A stored grid of 0 rows or columns would divide by zero: leave the pages.
        qCWarning(MosaroLogger::general(), "Not dealing items over pages with a capacity of %lld",
                  static_cast<long long>(capacity));
        return;
    }
    // Ids for the pages to add are taken while every item still hangs in the
    // tree: a counter recomputed halfway through the dealing would miss the
    // items not yet dealt and hand out their ids again.
    MosaroNode& owner = container.containerNode();
    const RootPtr root = owner.findRoot();
    // Rounds up: 50 items at 20 per page need (50 - 1) / 20 + 1 = 3 pages, and 40 need 2.
    const qint64 pagesNeeded = sorted.empty() ? 0 : (qint64(sorted.size()) - 1) / capacity + 1;
    const qint64 needed = pagesNeeded - qint64(pages.size());
    std::vector<qint64> newPageIds;
    for (qint64 i = 0; i < needed && root; ++i) {
        newPageIds.push_back(root->nextId());
    }
    // The items survive the clearing because sorted holds pointers to them. It must stay behind
    // the capacity test, whose early return would otherwise leave the pages empty.
    for (const PagePtr& page : pages) {
        page->items.clear();
    }
    for (std::size_t j = 0; j < sorted.size(); ++j) {
        const std::size_t target = std::size_t(qint64(j) / capacity);
        // The target rises by at most one page per step, so a single added page is enough.
        if (target >= pages.size()) {
            const std::optional<qint64> pageId =
                newPageIds.empty() ? std::nullopt : std::optional<qint64>(newPageIds.front());
            if (!newPageIds.empty()) {
                newPageIds.erase(newPageIds.begin());
            }
            // The casts assume that an owner which is not the root is a group.
            PagePtr page = owner.kind() == NodeKind::root
                               ? static_cast<LaunchpadRoot&>(owner).addPage(pageId)
                               : static_cast<LaunchpadGroup&>(owner).addPage(pageId);
            pages.push_back(page);
        }
        const PagePtr& page = pages[target];
        sorted[j]->parent = page;
        page->items.push_back(sorted[j]);
    }
    // Starts at 1, so the first page given stays even when empty. Empty pages outside the list
    // passed in are not looked at.
    for (std::size_t i = 1; i < pages.size(); ++i) {
        if (pages[i]->items.empty()) {
            std::erase(container.pages, pages[i]);
        }
    }
}

void SortAction::sortInsideGroup(LaunchpadGroup& group, SortCriteria criteria, SortDirection direction,
                                 const UsageMap& usage) {
    if (group.pages.empty()) {
        return;
    }
    // No group placement applies at this level; the items are compared alike, whatever their kind.
    std::vector<ItemPtr> items = itemsOf(group.pages);
    std::stable_sort(items.begin(), items.end(), [&](const ItemPtr& a, const ItemPtr& b) {
        return areInIncreasingOrder(*a, *b, criteria, usage, direction);
    });
    redistribute(items, group.pages, group);
}

void postPagesRemovedAdjustCurrentPage(MosaroState& state) {
    // execute sends this whether or not pages went. The container travels as a bare address, so a
    // receiver must know the pointer type it was made from.
    NotificationCenter::defaultCenter().post(
        QStringLiteral("PagesRemovedAdjustCurrentPage"),
        QVariant::fromValue(static_cast<void*>(&state.currentContainer())));
}

} // namespace mosaro

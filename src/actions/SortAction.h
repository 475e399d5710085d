#pragma once

// Sorts chosen pages of the container on screen (the open group, else the
// root) by title, by how often or by how recently each application was
// opened: page by page, or re-dealt over the chosen pages; optionally inside
// the groups on those pages too. Items are moved, never copied: ids stay.

#include "actions/SortConfiguration.h"
#include "model/MosaroNode.h"
#include "views/overlays/ToastManager.h"

#include <QHash>
#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

namespace mosaro {

class LaunchpadGroup;
class MosaroState;

struct AppUsageInfo {
    qint64 openCount = 0;
    std::optional<double> lastUsedDate; // seconds since 1970
};
// By item uuid; only applications whose metadata could be read.
using UsageMap = QHash<QString, AppUsageInfo>;

// The metadata index's figures for the applications among items.
UsageMap fetchUsageInfo(const std::vector<ItemPtr>& items);

class SortAction {
public:
    SortAction(SortConfiguration config, MosaroState& appState, ToastManager* toastManager)
        : config(std::move(config)), appState(appState), toastManager(toastManager) {}

    SortConfiguration config;
    MosaroState& appState;
    QPointer<ToastManager> toastManager;

    void execute();

    static void sortPages(MosaroPagesContainer& container, const SortConfiguration& config,
                          qint64 currentPageIndex);
    static std::vector<PagePtr> pagesInScope(const std::vector<PagePtr>& pages, const PageScope& scope,
                                             qint64 currentPageIndex);
    // A new list, stable: groups before, after or among the applications.
    static std::vector<ItemPtr> sortItems(const std::vector<ItemPtr>& items, SortCriteria criteria,
                                          SortDirection direction, GroupPlacementPolicy placement,
                                          const UsageMap& usage);
    // The key in the direction asked for, then the title A to Z.
    static bool areInIncreasingOrder(const MosaroItemNode& a, const MosaroItemNode& b, SortCriteria criteria,
                                     const UsageMap& usage, SortDirection direction);
    // -1, 0 or 1 on the key alone.
    static int compareItems(const MosaroItemNode& a, const MosaroItemNode& b, SortCriteria criteria,
                            const UsageMap& usage);
    // Deals the items over the pages, capacity each, appending pages to the
    // container when needed; emptied pages after the first go.
    static void redistribute(const std::vector<ItemPtr>& sorted, std::vector<PagePtr> pages,
                             MosaroPagesContainer& container);
    static void sortInsideGroup(LaunchpadGroup& group, SortCriteria criteria, SortDirection direction,
                                const UsageMap& usage);

    // Localised, case-insensitive: -1, 0 or 1.
    static int compareTitles(const QString& a, const QString& b);
};

// Posts "PagesRemovedAdjustCurrentPage" with the container on screen as
// object (a void* to its MosaroPagesContainer, as the state's clean-up does).
void postPagesRemovedAdjustCurrentPage(MosaroState& state);

} // namespace mosaro

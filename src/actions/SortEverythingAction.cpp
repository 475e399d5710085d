/*
 * Sorts the root first and then each group found under it, all through sortContainer, which
 * gathers a container's items and lets SortAction deal them out again. The page adjustment and the
 * change announcement come last, once the pages have settled.
 */
#include "actions/SortEverythingAction.h"

#include "actions/ActionSupport.h"
#include "actions/SortAction.h"
#include "model/LaunchpadGroup.h"
#include "model/LaunchpadRoot.h"
#include "model/MosaroModel.h"
#include "model/MosaroPageNode.h"
#include "model/MosaroState.h"
#include "settings/LanguageManager.h"
#include "settings/MosaroLogger.h"

#include <algorithm>

namespace mosaro {
namespace {

// Every item of the container's pages by title, then dealt from its first page.
void sortContainer(MosaroPagesContainer& container) {
    if (container.pages.empty()) {
        return;
    }
    std::vector<ItemPtr> items;
    for (const PagePtr& page : container.pages) {
        items.insert(items.end(), page->items.begin(), page->items.end());
    }
    // A stable sort keeps items with equal titles in their former page order, so repeating the
    // action does not shuffle them.
    std::stable_sort(items.begin(), items.end(), [](const ItemPtr& a, const ItemPtr& b) {
        return SortAction::compareTitles(a->title, b->title) < 0;
    });
    // redistribute takes the page list by value, so it can change container.pages while it works
    // through its own copy.
    SortAction::redistribute(items, container.pages, container);
}

} // namespace

void SortEverythingAction::execute() {
    root->resetIdCounter();
    sortContainer(*root);
    for (const NodePtr& node : MosaroModel::allNodes(root)) {
        if (node->kind() == NodeKind::group) {
            sortContainer(static_cast<LaunchpadGroup&>(*node));
        }
    }
    postPagesRemovedAdjustCurrentPage(appState);
    appState.announceChange();
    qCDebug(MosaroLogger::general(), "Sorted everything alphabetically in root and all groups");
    queueToast(
        toastManager, [] { return localized("everything_sorted_successfully"); }, ToastType::success);
}

} // namespace mosaro

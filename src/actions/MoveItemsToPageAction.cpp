/*
 * Moves items to an existing or new page in timed steps, so that the grid can turn to the page
 * before the items arrive. The destination is chosen at once, the grid turns after 0.3 s, the
 * items move 0.8 s later, and a last step 0.3 s after that corrects the shown page and reports.
 * One shared Run carries ids, destination and completion through the queued blocks. Each block
 * first checks that the state still exists, and each path ends in one call of finish.
 */
#include "actions/MoveItemsToPageAction.h"

#include "actions/ActionSupport.h"
#include "model/LaunchpadGroup.h"
#include "model/LaunchpadRoot.h"
#include "model/MosaroModel.h"
#include "model/MosaroPageNode.h"
#include "model/MosaroState.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "settings/MosaroLogger.h"

#include <QVariantMap>

#include <algorithm>

namespace mosaro {
namespace {

// What one move has to remember between its delays. The queued blocks share ownership of it. The
// state is held weakly, but the destination strongly, so the page object stays valid even after
// the grid has dropped it.
struct Run {
    QList<qint64> itemIds;
    QPointer<MosaroState> state;
    PagePtr destination;
    bool newPage = false;           // the destination was made for this move
    std::optional<qint64> turnedTo; // the index the grid was turned to
    std::function<void(bool)> completion;

    void finish(bool result) const {
        if (completion) {
            completion(result);
        }
    }
};
using RunPtr = std::shared_ptr<Run>;

// A new page goes into the open group if there is one, otherwise into the root. An index refers to
// the pages of the container currently shown. Null means no destination could be found, and
// callers must test for it.
PagePtr chooseDestination(const MoveItemsToPageAction& action, MosaroState& state) {
    if (action.createNewPage) {
        const GroupPtr open = state.openGroup();
        if (!open) {
            PagePtr page = state.root()->addPage();
            qCDebug(MosaroLogger::general(), "Created new page in root with id %lld",
                    static_cast<long long>(page->id));
            return page;
        }
        // The group is looked up again by its id so that the page is added to the one that hangs
        // in the root. An open group that is not found there gives no page.
        const ItemPtr found = MosaroModel::findItemInRoot(state.root(), open->id);
        if (!found || found->kind() != NodeKind::group) {
            qCCritical(MosaroLogger::general(), "Could not find open group in root");
            return nullptr;
        }
        PagePtr page = std::static_pointer_cast<LaunchpadGroup>(found)->addPage();
        qCDebug(MosaroLogger::general(), "Created new page in group with id %lld",
                static_cast<long long>(page->id));
        return page;
    }
    const std::vector<PagePtr>& pages = state.currentContainer().pages;
    // The -1 also serves the log message when no index was given. With three pages, 0 to 2 are
    // accepted and 3 is refused.
    const qint64 index = action.targetPageIndex.value_or(-1);
    if (!action.targetPageIndex || index < 0 || index >= qint64(pages.size())) {
        qCCritical(MosaroLogger::general(), "Invalid target page index: %lld", static_cast<long long>(index));
        return nullptr;
    }
    PagePtr page = pages[std::size_t(index)];
    qCDebug(MosaroLogger::general(), "Using existing page %lld with id %lld",
            static_cast<long long>(index + 1), static_cast<long long>(page->id));
    return page;
}

void turnToPage(const RunPtr& run) {
    MosaroState* state = run->state;
    const std::vector<PagePtr>& pages = state->currentContainer().pages;
    // The page is searched by id each time, because its index can shift between the first turn and
    // the second.
    const auto it = std::find_if(pages.begin(), pages.end(),
                                 [&](const PagePtr& p) { return p->id == run->destination->id; });
    if (it == pages.end()) {
        return; // e.g. the group was closed meanwhile
    }
    const qint64 index = it - pages.begin();
    // Suppose the grid turned to index 2 and the clean-up then removed an emptied page before it.
    // The destination is now at 1, so a second request is posted. If it is still at 2, nothing is
    // posted.
    if (run->turnedTo == index) {
        return; // shown already
    }
    run->turnedTo = index;
    const QVariantMap object{{QStringLiteral("targetIndex"), index},
                             {QStringLiteral("isGroupView"), state->openGroup() != nullptr}};
    NotificationCenter::defaultCenter().post(QStringLiteral("NavigateToPage"), object);
    qCDebug(MosaroLogger::general(), "Requested navigation to page %lld", static_cast<long long>(index + 1));
}

void move(const RunPtr& run) {
    MosaroState* state = run->state;
    if (run->newPage && !isInTree(*run->destination, state->root())) {
        // The clean-up of an earlier edit takes empty pages away, this one too
        // while it waited for its items: make it again.
        MoveItemsToPageAction again;
        again.createNewPage = true;
        // The open group is read afresh, so the replacement page goes into whatever container is
        // open now. If none can be made, the old destination stays and the next check ends the
        // move.
        if (PagePtr page = chooseDestination(again, *state)) {
            run->destination = page;
        }
    }
    if (!isInTree(*run->destination, state->root())) {
        qCCritical(MosaroLogger::general(), "Destination page %lld is no longer in the grid; nothing moved",
                   static_cast<long long>(run->destination->id));
        run->finish(false);
        return;
    }
    // The item count as insertion index appends: on a page with 5 items the moved ones start at
    // index 5.
    const std::vector<NodePtr> result = MoveItemsToPageAction::reparentItems(
        run->itemIds, run->destination, qsizetype(run->destination->items.size()));
    const auto moved =
        std::count_if(result.begin(), result.end(), [](const NodePtr& n) { return n != nullptr; });
    qCDebug(MosaroLogger::general(), "Successfully moved %ld/%ld items to page", long(moved),
            long(run->itemIds.size()));
    // Has to follow the move: a new page that was still empty at this point would be cleaned away.
    state->cleanUpAfterEdit();
    state->setSelectedItemIds({});
    state->announceChange();
    MainQueue::asyncAfter(0.3, [run] {
        if (!run->state) {
            run->finish(false);
            return;
        }
        // The clean-up may have taken an emptied page before the destination
        // away: the grid follows the page the items landed on.
        turnToPage(run);
        run->state->announceChange();
        run->finish(true);
    });
}

} // namespace

void MoveItemsToPageAction::execute(std::function<void(bool)> completion) const {
    auto run = std::make_shared<Run>();
    run->itemIds = distinctIds(itemIds);
    run->state = appState;
    run->completion = std::move(completion);
    // Nothing is scheduled for an empty list or a missing state; the completion gets false before
    // execute returns.
    if (run->itemIds.isEmpty() || !run->state) {
        run->finish(false);
        return;
    }
    run->destination = chooseDestination(*this, *run->state);
    run->newPage = createNewPage;
    if (!run->destination) {
        run->finish(false);
        return;
    }
    // The state can be destroyed during either wait, so both the outer and the inner block test it
    // before using it.
    MainQueue::asyncAfter(0.3, [run] {
        if (!run->state) {
            run->finish(false);
            return;
        }
        turnToPage(run);
        MainQueue::asyncAfter(0.8, [run] {
            if (!run->state) {
                run->finish(false);
                return;
            }
            move(run);
        });
    });
}

std::vector<NodePtr> MoveItemsToPageAction::reparentItems(const QList<qint64>& ids, const NodePtr& target,
                                                          qsizetype insertionIndex) {
    // findRoot gives the root the target's links lead to, and isInTree then confirms that each
    // container on the way still holds its child. A page removed from the grid is caught here,
    // before items could be moved into it and vanish with it.
    if (!target || !isInTree(*target, target->findRoot())) {
        qCDebug(MosaroLogger::dragDrop(), "Reparent target is not in a grid; nothing to reparent");
        // One null entry for each id, so a caller that counts non-null entries gets 0 moved.
        return std::vector<NodePtr>(std::size_t(ids.size()));
    }
    return MosaroModel::reparentItems(ids, target, insertionIndex);
}

} // namespace mosaro

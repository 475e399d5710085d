/*
 * Checks that the target still hangs in the grid, hands the move to MoveItemsToPageAction, then
 * tidies up and announces the change 0.3 s later.
 */
#include "actions/ReparentItemsAction.h"

#include "actions/ActionSupport.h"
#include "actions/MoveItemsToPageAction.h"
#include "model/MosaroState.h"
#include "platform/Dispatch.h"
#include "settings/MosaroLogger.h"

#include <QPointer>

namespace mosaro {

bool ReparentItemsAction::execute() {
    if (!targetNode || !isInTree(*targetNode, appState.root())) {
        qCWarning(MosaroLogger::general(), "Reparent target is no longer in the grid; nothing moved");
        return false;
    }
    MoveItemsToPageAction::reparentItems(itemIds, targetNode, targetIndex);
    appState.cleanUpAfterEdit();
    clearSelectionNextTurn(appState);
    // The delayed block holds a QPointer and nothing of this action, since either may be gone by
    // then.
    MainQueue::asyncAfter(0.3, [state = QPointer<MosaroState>(&appState)] {
        if (state) {
            state->announceChange();
        }
    });
    qCDebug(MosaroLogger::general(), "Successfully reparented %ld items", long(itemIds.size()));
    return true;
}

} // namespace mosaro

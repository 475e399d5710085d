/*
 * Hands the grid's uninstall command to the flow that belongs to the given command entry point,
 * and answers whether the command has anything to do.
 */
#include "uninstall/UninstallFlowHandler.h"

#include "uninstall/UninstallFlow.h"

namespace mosaro {

bool UninstallFlowHandler::requestUninstall(ActionManager& manager, const QList<qint64>& itemIds) {
    UninstallFlow::of(manager)->requestUninstall(itemIds);
    return true;
}

// Running applications count too: the plan skips them, but the flow has a popup for them.
bool UninstallFlowHandler::canUninstall(const QList<qint64>& itemIds, const RootPtr& root) {
    const UninstallAppsAction::Plan plan = UninstallAppsAction::buildPlan(itemIds, root);
    return !plan.candidates.empty() || !UninstallAppsAction::runningAppTitles(plan.skipped).isEmpty();
}

void UninstallFlowHandler::install() {
    UninstallHandler::setInstance(std::make_shared<UninstallFlowHandler>());
}

} // namespace mosaro

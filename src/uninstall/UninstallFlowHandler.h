#pragma once

// Connects the grid's uninstall command to the uninstall flow of each
// command entry point.

#include "actions/UninstallHandler.h"

namespace mosaro {

class UninstallFlowHandler : public UninstallHandler {
public:
    bool requestUninstall(ActionManager& manager, const QList<qint64>& itemIds) override;
    bool canUninstall(const QList<qint64>& itemIds, const RootPtr& root) override;

    // Makes this the program's uninstall handler.
    static void install();
};

} // namespace mosaro

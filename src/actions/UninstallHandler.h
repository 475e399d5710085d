#pragma once

// Where the uninstall command of the grid goes: the uninstall flow installs
// its handler at start. Without one, the command is refused.

#include "model/MosaroNode.h"

#include <QList>

#include <memory>

namespace mosaro {

class ActionManager;

class UninstallHandler {
public:
    virtual ~UninstallHandler() = default;

    // Starts uninstalling the applications of these grid items; false when
    // the flow could not start.
    virtual bool requestUninstall(ActionManager& manager, const QList<qint64>& itemIds) = 0;
    // Whether asking to uninstall these items leads anywhere: something can
    // go, or something stands in the way that the user can end (a running
    // application).
    virtual bool canUninstall(const QList<qint64>& itemIds, const RootPtr& root) = 0;

    static std::shared_ptr<UninstallHandler> instance();
    // nullptr removes the handler.
    static void setInstance(std::shared_ptr<UninstallHandler> handler);
};

} // namespace mosaro

#pragma once

// Where the uninstall command of the grid goes: the uninstall flow installs
// its handler at start. Without one, the command is refused.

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

    static std::shared_ptr<UninstallHandler> instance();
    // nullptr removes the handler.
    static void setInstance(std::shared_ptr<UninstallHandler> handler);
};

} // namespace mosaro

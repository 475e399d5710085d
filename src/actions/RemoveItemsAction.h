#pragma once

// Takes applications and whole groups out of the grid. Removed applications
// from the usual application folders are recorded in the database's removed
// list so that scans do not bring them back; the bundles stay on disk.

#include "views/overlays/ToastManager.h"
#include <QList>
#include <QPointer>
#include <QString>

namespace mosaro {

class MosaroState;
class MosaroAppNode;

class RemoveItemsAction {
public:
    RemoveItemsAction(QList<qint64> itemIds, MosaroState& appState, ToastManager* toastManager)
        : itemIds(std::move(itemIds)), appState(appState), toastManager(toastManager) {}

    QList<qint64> itemIds;
    MosaroState& appState;
    QPointer<ToastManager> toastManager;

    void execute();

    // Whether a removed application is recorded: no custom path, or one inside
    // "/Applications/", "/System/Applications/" or "~/Applications/".
    static bool isRecordedLocation(const MosaroAppNode& app);
};

} // namespace mosaro

#pragma once

// Takes applications and whole groups out of the grid. Removed applications
// from the usual application folders are recorded in the database's removed
// list so that scans do not bring them back; the bundles stay on disk.

#include "views/overlays/ToastManager.h"
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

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

    // Adds the bundle ids to the removed_apps table of the state's database,
    // so that scans leave those applications out; failures are logged.
    static void recordRemovedApps(MosaroState& state, const QStringList& bundleIds);
};

} // namespace mosaro

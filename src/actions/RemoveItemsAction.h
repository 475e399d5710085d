#pragma once

// Takes applications and whole groups out of the grid. Removed applications
// from the usual application folders are recorded in the database's removed
// list so that scans do not bring them back; the bundles stay on disk.

#include "model/MosaroNode.h"
#include "views/overlays/ToastManager.h"
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <vector>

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

    // The bundle ids to record for the applications taken out of root:
    // those from a recorded location that no item left in root holds.
    static QStringList bundleIdsToRecord(const std::vector<AppPtr>& removed, const RootPtr& root);

    // Adds the bundle ids to the removed_apps table of the state's database,
    // so that scans leave those applications out; failures are logged.
    static void recordRemovedApps(MosaroState& state, const QStringList& bundleIds);
};

} // namespace mosaro

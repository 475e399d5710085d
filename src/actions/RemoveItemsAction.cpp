/*
 * Takes the selected applications and groups out of the grid tree, then writes the bundle ids that
 * have thereby left it to the database. execute gathers the affected applications while they still
 * hang in the tree, lets MosaroModel remove the nodes, and only then asks bundleIdsToRecord which
 * ids are gone, since that check reads what remains under root. Tidying, clearing the selection
 * and the success toast follow; a failed removal ends the run after an error toast, with nothing
 * recorded.
 */
#include "actions/RemoveItemsAction.h"

#include "actions/ActionSupport.h"
#include "model/LaunchpadDB.h"
#include "model/LaunchpadGroup.h"
#include "model/LaunchpadRoot.h"
#include "model/MosaroAppNode.h"
#include "model/MosaroModel.h"
#include "model/MosaroState.h"
#include "platform/Dispatch.h"
#include "platform/Folders.h"
#include "settings/LanguageManager.h"
#include "settings/MosaroLogger.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <iterator>

namespace mosaro {

bool RemoveItemsAction::isRecordedLocation(const MosaroAppNode& app) {
    if (!app.customPath || app.customPath->isEmpty()) {
        return true;
    }
    const QString& path = *app.customPath;
    // The folders as written, and as they lie under the system root here.
    const QStringList prefixes{
        QStringLiteral("/Applications/"),
        QStringLiteral("/System/Applications/"),
        Folders::system(QStringLiteral("/Applications")) + QLatin1Char('/'),
        Folders::system(QStringLiteral("/System/Applications")) + QLatin1Char('/'),
        Folders::userApplications() + QLatin1Char('/'),
    };
    // The trailing slash on each prefix makes the match stop at a folder boundary:
    // "/Applications/Utilities/X.app" counts, "/Applications2/X.app" does not.
    for (const QString& prefix : prefixes) {
        if (path.startsWith(prefix)) {
            return true;
        }
    }
    return false;
}

// Call this after the removal, with the same root: while the removed nodes still hang there, held
// contains their ids and nothing is returned.
QStringList RemoveItemsAction::bundleIdsToRecord(const std::vector<AppPtr>& removed, const RootPtr& root) {
    QSet<QString> held;
    for (const AppPtr& app : MosaroModel::allApps(root)) {
        if (app->bundleId) {
            held.insert(*app->bundleId);
        }
    }
    QStringList bundleIds;
    for (const AppPtr& app : removed) {
        if (app->bundleId && !app->bundleId->isEmpty() && isRecordedLocation(*app) &&
            !held.contains(*app->bundleId)) {
            bundleIds << *app->bundleId;
        }
    }
    return bundleIds;
}

void RemoveItemsAction::recordRemovedApps(MosaroState& state, const QStringList& bundleIds) {
    const auto db = state.db();
    if (!db) {
        return;
    }
    for (const QString& bundleId : bundleIds) {
        // Caught per bundle id, so that after one failed write the remaining ids are still tried.
        try {
            db->addRemovedApp(bundleId, currentTime());
        } catch (const std::exception& e) {
            qCCritical(MosaroLogger::general(), "Failed to add %s to removed_apps table: %s",
                       qUtf8Printable(bundleId), e.what());
        }
    }
}

void RemoveItemsAction::execute() {
    const QList<qint64> ids = distinctIds(itemIds);
    const RootPtr root = appState.root();

    // Worked out before anything goes.
    std::vector<AppPtr> removedApps;
    // Just the applications selected by their own id; this list serves the toast, while goingApps
    // serves the recording.
    for (const AppPtr& app : MosaroModel::allApps(root)) {
        if (ids.contains(app->id)) {
            removedApps.push_back(app);
        }
    }
    std::vector<AppPtr> goingApps;
    for (const NodePtr& node : MosaroModel::allNodes(root)) {
        if (!node->isItem() || !ids.contains(node->nodeId())) {
            continue;
        }
        // A selected group stands for the applications in it: a group of three adds three entries
        // here, though it counts as one id.
        if (node->kind() == NodeKind::group) {
            std::ranges::move(MosaroModel::allAppsInGroup(std::static_pointer_cast<LaunchpadGroup>(node)),
                              std::back_inserter(goingApps));
        } else {
            goingApps.push_back(std::static_pointer_cast<MosaroAppNode>(node));
        }
    }

    if (!MosaroModel::removeItems(ids, root)) {
        qCCritical(MosaroLogger::general(), "Failed to remove some items: %s",
                   qUtf8Printable(idListText(ids)));
        queueToast(
            toastManager, [] { return localized("failed_to_remove_items"); }, ToastType::error);
        return;
    }

    // An application that another item still holds (a second copy) is not removed.
    recordRemovedApps(appState, bundleIdsToRecord(goingApps, root));
    appState.cleanUpAfterEdit();
    clearSelectionNextTurn(appState);
    qCDebug(MosaroLogger::general(), "Successfully removed %ld items", long(ids.size()));

    // One id that names an application gets a toast with its title; a single group leaves
    // removedApps empty and gets the counted message with 1.
    if (ids.size() == 1 && !removedApps.empty()) {
        const QString title = removedApps.front()->title;
        queueToast(
            toastManager, [title] { return localizedFormat("item_removed_successfully", title); },
            ToastType::success);
    } else {
        const qint64 count = ids.size();
        queueToast(
            toastManager, [count] { return localizedFormat("items_removed_successfully", count); },
            ToastType::success);
    }
}

} // namespace mosaro

/*
 * Carries out grid commands by handing the edits to action classes or helpers and then asking the
 * state for a delayed save. Commands that take lists first drop duplicates and leave when nothing
 * remains. A false result from refused also proves that appState_ is set, so the dereferences
 * after it depend on that order. Renaming applications is done here in place, uninstalling is
 * passed to a separate handler, and a move to a page ends later, in a callback that does the
 * saving.
 */
#include "actions/ActionManager.h"

#include "actions/ActionSupport.h"
#include "actions/CreateGroup.h"
#include "actions/MoveItemsToPageAction.h"
#include "actions/RemoveItemsAction.h"
#include "actions/ReorderItemsAction.h"
#include "actions/ReparentItemsAction.h"
#include "actions/ResizeGridAction.h"
#include "actions/SortAction.h"
#include "actions/SortEverythingAction.h"
#include "actions/UninstallHandler.h"
#include "model/LaunchpadDB.h"
#include "model/LaunchpadGroup.h"
#include "model/LaunchpadRoot.h"
#include "model/MosaroAppNode.h"
#include "model/MosaroModel.h"
#include "model/MosaroPageNode.h"
#include "model/MosaroState.h"
#include "model/SaveGridAction.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/Workspace.h"
#include "settings/Configuration.h"
#include "settings/MosaroLogger.h"
#include "settings/Utils.h"
#include "shell/AnalyticsService.h"

#include <QFileInfo>
#include <QVariantMap>

namespace mosaro {
namespace {

void capture(const char* event, const QVariantMap& properties = {}) {
    AnalyticsService::shared().captureEvent(QString::fromLatin1(event), properties);
}

QString scopeName(const PageScope& scope) {
    switch (scope.kind) {
    case PageScope::Kind::allPages:
        return QStringLiteral("all");
    case PageScope::Kind::currentPageOnly:
        return QStringLiteral("current");
    case PageScope::Kind::specificPages:
        return QStringLiteral("specific");
    }
    return {};
}

// The bundle of an application node: its custom path when that exists, else
// what the workspace finds for its bundle identifier.
std::optional<QString> locateBundle(const MosaroAppNode& app) {
    // A custom path that no longer exists is not an error: the lookup falls through to the bundle
    // identifier.
    if (app.customPath && QFileInfo::exists(*app.customPath)) {
        return *app.customPath;
    }
    if (app.bundleId && !app.bundleId->isEmpty()) {
        return Workspace::shared()->urlForApplication(*app.bundleId);
    }
    return std::nullopt;
}

} // namespace

ActionManager::ActionManager(MosaroState* appState, ToastManager* toastManager, QObject* parent)
    : QObject(parent), appState_(appState), toastManager_(toastManager) {}

ActionManager* ActionManager::of(const MosaroState& state) {
    // The state holds a general object pointer, so the cast gives null both when the manager is
    // gone and when the object is of another type.
    return qobject_cast<ActionManager*>(state.actionManager.data());
}

void ActionManager::removeItems(const QList<qint64>& itemIds) {
    const QList<qint64> ids = distinctIds(itemIds);
    // The empty test comes first, so a command with nothing to do never reaches refused, which may
    // show a toast.
    if (ids.isEmpty() || refused("Removing items")) {
        return;
    }
    capture("mosaromac_item_removed", {{QStringLiteral("item_count"), qint64(ids.size())}});
    RemoveItemsAction(ids, *appState_, toastManager_).execute();
    schedulePersist();
}

bool ActionManager::requestUninstall(const QList<qint64>& itemIds) {
    const QList<qint64> ids = distinctIds(itemIds);
    if (ids.isEmpty() || refused("Uninstalling")) {
        return false;
    }
    const auto handler = UninstallHandler::instance();
    if (!handler) {
        qCWarning(MosaroLogger::general(),
                  "Uninstall requested for %ld items, but uninstalling is not available", long(ids.size()));
        return false;
    }
    return handler->requestUninstall(*this, ids);
}

bool ActionManager::moveItemsToGroup(const QList<qint64>& itemIds, const GroupPtr& group) {
    const QList<qint64> ids = distinctIds(itemIds);
    if (ids.isEmpty() || refused("Moving items into a group")) {
        return false;
    }
    capture("mosaromac_items_moved_to_group", {{QStringLiteral("item_count"), qint64(ids.size())}});
    const bool moved = ReparentItemsAction(ids, group, 0, *appState_).execute();
    // The save is scheduled whether or not the group accepted the items; only the return value
    // tells the two apart.
    schedulePersist();
    return moved;
}

// isTitleCustom has three states: true keeps the user's title, false lets the title follow the
// bundle, and unset means nobody has decided yet. A reset turns the first and last into false.
// Without a reset, the unset ones are decided here once and the answer is stored.
void ActionManager::refreshAppNames(bool resetCustomTitles) {
    if (refused("Renaming applications")) {
        return;
    }
    const bool useLocalized = Configuration::shared().useLocalizedAppNames();
    bool changed = false;
    for (const NodePtr& node : MosaroModel::allNodes(appState_->root())) {
        if (node->kind() != NodeKind::app) {
            continue;
        }
        auto& app = static_cast<MosaroAppNode&>(*node);
        const std::optional<QString> bundle = locateBundle(app);
        if (!bundle) {
            // With no bundle there is nothing to derive a title from, so title and flag both stay
            // as they are, even during a reset.
            continue;
        }
        if (resetCustomTitles) {
            // Unset counts as custom here, so a reset writes an explicit false for it. A flag that
            // is already false is left alone and does not by itself cause a save.
            if (app.isTitleCustom.value_or(true)) {
                app.isTitleCustom = false;
                changed = true;
            }
        } else if (app.isTitleCustom == true) {
            continue; // the user's title stays
        } else if (!app.isTitleCustom) {
            // First decision for a node without a flag. If the current title is not an automatic
            // one, the flag becomes true and the title is kept; otherwise it becomes false and the
            // title is refreshed below. Either way the new flag has to be saved, hence changed is
            // set even when the title stays the same.
            const bool automatic = Utils::isAutomaticTitle(app.title, *bundle);
            app.isTitleCustom = !automatic;
            changed = true;
            if (!automatic) {
                continue;
            }
        }
        const QString title = Utils::appTitle(*bundle, useLocalized, std::nullopt);
        if (title != app.title) {
            app.title = title;
            changed = true;
        }
    }
    // One announcement and one save cover the whole pass, and a pass that altered nothing causes
    // neither.
    if (changed) {
        appState_->announceChange();
        schedulePersist();
    }
}

void ActionManager::reorderItems(const QList<qint64>& sourceIndexes, qint64 destinationIndex,
                                 const PagePtr& page) {
    QList<qint64> indexes = distinctIds(sourceIndexes);
    if (indexes.isEmpty() || refused("Reordering items")) {
        return;
    }
    capture("mosaromac_item_reordered", {{QStringLiteral("item_count"), qint64(indexes.size())}});
    // distinctIds keeps first-seen order, so the positions still need sorting: {5, 2, 5} becomes
    // {5, 2} and then {2, 5}.
    std::sort(indexes.begin(), indexes.end());
    reorderItemsToPosition(indexes, destinationIndex, page, *appState_);
    schedulePersist();
    NotificationCenter::defaultCenter().post(QStringLiteral("DragDropComplete"));
}

void ActionManager::groupSelectedItems() {
    MosaroState* state = appState_;
    // The selection is read before refused is called, so the state needs its own null test in
    // front.
    if (!state || distinctIds(state->selectedItemIds()).isEmpty() || refused("Grouping")) {
        return;
    }
    const QList<qint64> selected = distinctIds(state->selectedItemIds());
    // Selected ids that do not lie on a page drop out here. The order of the ids is kept, so the
    // front entry is the first selected item that was found.
    const std::vector<LocatedItem> located = locateItems(selected, state->root());
    if (located.empty()) {
        qCDebug(MosaroLogger::general(), "No valid selected items found for grouping");
        return;
    }
    // Pages belong to the root or to a group. A group as the page's parent means the selection was
    // made inside one, and groups do not nest.
    const NodePtr firstContainer = located.front().page->parentNode();
    if (firstContainer && firstContainer->kind() == NodeKind::group) {
        qCDebug(MosaroLogger::general(), "Cannot create group within another group");
        return;
    }
    // A single group among the items rejects the whole selection. This runs before createGroup, so
    // a rejected selection leaves the grid untouched.
    for (const LocatedItem& pair : located) {
        if (pair.item->kind() == NodeKind::group) {
            qCDebug(MosaroLogger::general(), "Cannot group existing groups");
            return;
        }
    }
    const GroupPtr group = createGroup(selected, *state);
    if (!group) {
        return;
    }
    capture("mosaromac_group_created",
            {{QStringLiteral("item_count"), qint64(distinctIds(state->selectedItemIds()).size())}});
    // The selection empties on a later turn of the main queue. The event above reads it again for
    // its count, so it must not be cleared before that point. The weak pointer covers a state
    // destroyed before the block runs.
    QPointer<MosaroState> self(state);
    MainQueue::async([self] {
        if (self) {
            self->setSelectedItemIds({});
        }
    });
    schedulePersist();
    NotificationCenter::defaultCenter().post(QStringLiteral("ShowRenameDialog"), QVariant::fromValue(group));
}

void ActionManager::sortEverything() {
    if (refused("Sorting")) {
        return;
    }
    capture("mosaromac_grid_sorted", {{QStringLiteral("source"), QStringLiteral("quick")},
                                      {QStringLiteral("scope"), QStringLiteral("all")},
                                      {QStringLiteral("criteria"), QStringLiteral("alphabetical")}});
    SortEverythingAction(appState_->root(), *appState_, toastManager_).execute();
    schedulePersist();
}

void ActionManager::sortGrid(const SortConfiguration& config) {
    if (refused("Sorting")) {
        return;
    }
    capture("mosaromac_grid_sorted", {{QStringLiteral("source"), QStringLiteral("dialog")},
                                      {QStringLiteral("scope"), scopeName(config.pageScope)},
                                      {QStringLiteral("criteria"), rawValue(config.criteria)},
                                      {QStringLiteral("direction"), rawValue(config.direction)},
                                      {QStringLiteral("keep_on_pages"), config.keepOnPages},
                                      {QStringLiteral("sort_inside_groups"), config.sortInsideGroups}});
    SortAction(config, *appState_, toastManager_).execute();
    schedulePersist();
}

bool ActionManager::resizeGrid(qint64 rows, qint64 columns) {
    if (refused("Resizing the grid")) {
        return false;
    }
    // Checked before the event is recorded, so a refused size such as 0 by 5 leaves no trace in
    // the analytics.
    if (rows < 1 || columns < 1) {
        qCWarning(MosaroLogger::general(), "Refusing to resize the grid to %lld rows and %lld columns",
                  static_cast<long long>(rows), static_cast<long long>(columns));
        return false;
    }
    capture("mosaromac_grid_resized", {{QStringLiteral("rows"), rows}, {QStringLiteral("columns"), columns}});
    ResizeGridAction(rows, columns, *appState_).execute();
    schedulePersist();
    return true;
}

void ActionManager::saveGridToFile() {
    // Only the state is tested here, not refused: exporting does not edit the grid, so it also
    // works while an AI change waits.
    if (!appState_) {
        return;
    }
    capture("mosaromac_grid_saved");
    SaveGridAction::run(*appState_, toastManager_);
}

void ActionManager::moveItemsToPage(const QList<qint64>& itemIds, std::optional<qint64> targetPageIndex,
                                    bool createNewPage, std::function<void(bool)> completion) {
    const QList<qint64> ids = distinctIds(itemIds);
    // The completion is called with false before returning, so a caller waiting for it is answered
    // on this path too.
    if (ids.isEmpty() || refused("Moving items to a page")) {
        if (completion) {
            completion(false);
        }
        return;
    }
    MoveItemsToPageAction action;
    action.itemIds = ids;
    action.targetPageIndex = targetPageIndex;
    action.createNewPage = createNewPage;
    action.appState = appState_;
    // The action finishes after timed delays, and the manager may be destroyed meanwhile. The save
    // is then dropped, but the caller's completion still runs, which is why the two are tested
    // separately.
    QPointer<ActionManager> self(this);
    action.execute([self, completion = std::move(completion)](bool result) {
        if (self) {
            self->schedulePersist();
        }
        if (completion) {
            completion(result);
        }
    });
}

void ActionManager::schedulePersist() {
    if (appState_) {
        appState_->saveLayoutSoon(MosaroState::LayoutWriter::person, 0.01,
                                  "Persisting changes from ActionManager");
    }
}

bool ActionManager::refused(const char* what) const {
    // The null test has to stay first. It guards the call beside it and gives callers their
    // guarantee that appState_ can be used once this returns false.
    return !appState_ || appState_->refusesWhileAIChangeWaits(what);
}

QList<qint64> resolveActionItemIds(qint64 clickedItemId, const MosaroState& state) {
    const QList<qint64>& selected = state.selectedItemIds();
    // With 3 and 7 selected in edit mode, a click on 7 gives both ids, while a click on 9 gives 9
    // alone. Outside edit mode a click on 7 gives just 7.
    if (state.isEditMode() && selected.size() > 1 && selected.contains(clickedItemId)) {
        return selected;
    }
    return {clickedItemId};
}

} // namespace mosaro

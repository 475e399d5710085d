#pragma once

// The one way the views change the grid. Every command checks its input,
// records its analytics event before anything changes, runs its action on
// the main thread and saves the tree 0.01 s later. One per window; it holds
// the window's state and toast manager weakly and does nothing once the
// state is gone.

#include "actions/SortConfiguration.h"
#include "model/MosaroNode.h"
#include "views/overlays/ToastManager.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace mosaro {

class MosaroState;

class ActionManager : public QObject {
    Q_OBJECT
public:
    explicit ActionManager(MosaroState* appState = nullptr, ToastManager* toastManager = nullptr,
                           QObject* parent = nullptr);

    // The manager the state's views reach, if it is still there.
    static ActionManager* of(const MosaroState& state);

    MosaroState* appState() const { return appState_; }
    void setAppState(MosaroState* state) { appState_ = state; }
    ToastManager* toastManager() const { return toastManager_; }
    void setToastManager(ToastManager* manager) { toastManager_ = manager; }

    // Grid commands. Lists of ids take each id once.
    void removeItems(const QList<qint64>& itemIds);
    // Hands the items to the uninstall flow; false (logged) while none is installed.
    bool requestUninstall(const QList<qint64>& itemIds);
    // False when the group is no longer in the grid (nothing moves then).
    bool moveItemsToGroup(const QList<qint64>& itemIds, const GroupPtr& group);
    void refreshAppNames(bool resetCustomTitles);
    // sourceIndexes are positions in the page's items; posts "DragDropComplete".
    void reorderItems(const QList<qint64>& sourceIndexes, qint64 destinationIndex, const PagePtr& page);
    // Groups the selection; posts "ShowRenameDialog" with the new group
    // (object: QVariant::fromValue(GroupPtr)).
    void groupSelectedItems();
    void sortEverything();
    void sortGrid(const SortConfiguration& config);
    // False, doing nothing, for rows or columns below 1.
    bool resizeGrid(qint64 rows, qint64 columns);
    // The save panel and the layout-file export; no database save.
    void saveGridToFile();
    // Turns to the page, then moves the items there (about 1.4 s in all);
    // saves once the move has run. completion (optional) gets the move's result.
    void moveItemsToPage(const QList<qint64>& itemIds, std::optional<qint64> targetPageIndex,
                         bool createNewPage, std::function<void(bool)> completion = {});

    // One save of the whole tree 0.01 s from now, by the state's one road.
    void schedulePersist();

private:
    // Whether a command that edits the grid may not run: the state is gone,
    // or an AI change waits for Keep or Revert (then said with a toast).
    bool refused(const char* what) const;

    QPointer<MosaroState> appState_;
    QPointer<ToastManager> toastManager_;
};

// The ids a context-menu command on the clicked item acts on: the whole
// selection in edit mode when it holds the clicked id and more than one id,
// else the clicked id alone.
QList<qint64> resolveActionItemIds(qint64 clickedItemId, const MosaroState& state);

} // namespace mosaro

#pragma once

// The quick sort of the whole grid: the root's pages and every group's pages
// sorted by title (groups among the applications) and packed from the first
// page of each.

#include "model/MosaroNode.h"
#include "views/overlays/ToastManager.h"

#include <QPointer>

namespace mosaro {

class MosaroState;

class SortEverythingAction {
public:
    SortEverythingAction(RootPtr root, MosaroState& appState, ToastManager* toastManager)
        : root(std::move(root)), appState(appState), toastManager(toastManager) {}

    RootPtr root;
    MosaroState& appState;
    QPointer<ToastManager> toastManager;

    void execute();
};

} // namespace mosaro

/*
 * Shows the commands for the current selection and keeps group, rename and remove enabled to match
 * it. Changes of readiness, selection or tree all lead to updateEnabled, which works everything
 * out anew from the state and remembers nothing between calls. Group, rename and remove act at
 * once on a click, while the two page moves are queued on the main queue. State and manager are
 * held by guarded pointers, and a command whose target is gone or was not supplied does nothing.
 */
#include "views/toolbar/EditModeToolbarView.h"

#include "actions/ActionManager.h"
#include "model/MosaroItemNode.h"
#include "model/MosaroModel.h"
#include "platform/Dispatch.h"
#include "views/grid/MoveToPageMenuView.h"
#include "views/toolbar/RightToolbarButtonsView.h"
#include "views/toolbar/ToolbarIconButton.h"

#include <QtWidgets/QHBoxLayout>

namespace mosaro {

EditModeToolbarView::EditModeToolbarView(Inputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
    // The parameter has been moved from by now, so everything below has to read inputs_.
    setObjectName(QStringLiteral("edit_mode_toolbar"));
    right_ = new RightToolbarButtonsView(
        {inputs_.database, inputs_.setShowMissingAppsPopup, inputs_.setShowAICommandPanel}, this);
    group_ = new ToolbarIconButton(QStringLiteral("folder.badge.plus"),
                                   QStringLiteral("group_selected_items"), this);
    rename_ =
        new ToolbarIconButton(QStringLiteral("textformat"), QStringLiteral("rename_selected_item"), this);
    moveMenu_ = new MoveToPageMenuView(
        inputs_.database, [this](std::optional<qint64> index) { moveSelectionToPage(index); },
        [this] { moveSelectionToNewPage(); }, this);
    connect(moveMenu_, &MoveToPageMenuView::showMenuPopoverChanged, this,
            [this](bool show) { showMoveToPageMenu_ = show; });
    remove_ = new ToolbarIconButton(QStringLiteral("trash"), QStringLiteral("remove_selected_items"), this);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    // The order here is the order on screen. The casts give the list a single element type;
    // without them the loop does not compile.
    for (QWidget* w :
         {static_cast<QWidget*>(right_), static_cast<QWidget*>(group_), static_cast<QWidget*>(rename_),
          static_cast<QWidget*>(moveMenu_), static_cast<QWidget*>(remove_)}) {
        row->addWidget(w, 0, Qt::AlignVCenter);
    }

    connect(group_, &QAbstractButton::clicked, this, &EditModeToolbarView::groupSelection);
    connect(rename_, &QAbstractButton::clicked, this, &EditModeToolbarView::renameSelection);
    connect(remove_, &QAbstractButton::clicked, this, [this] {
        if (inputs_.onRemoveSelectedItems) {
            inputs_.onRemoveSelectedItems();
        }
    });
    if (MosaroState* state = inputs_.database) {
        connect(state, &MosaroState::isReadyChanged, this, &EditModeToolbarView::updateEnabled);
        connect(state, &MosaroState::selectedItemIdsChanged, this, &EditModeToolbarView::updateEnabled);
        // Whether grouping is offered depends on the kinds of the selected items, so a new tree
        // matters even when the selected ids stay the same.
        connect(state, &MosaroState::rootChanged, this, &EditModeToolbarView::updateEnabled);
        connect(state, &MosaroState::objectWillChange, this, [this] {
            // Published after the change is stored.
            QMetaObject::invokeMethod(this, &EditModeToolbarView::updateEnabled, Qt::QueuedConnection);
        });
    }
    // The signals report changes only, so the starting state is set by hand, once the buttons
    // exist.
    updateEnabled();
}

// Looks each selected id up in the tree. An id that is no longer found is passed over, and an
// empty selection or a missing tree gives false.
bool EditModeToolbarView::selectionContainsGroup() const {
    const MosaroState* state = inputs_.database;
    if (!state || !state->root()) {
        return false;
    }
    for (qint64 id : state->selectedItemIds()) {
        const ItemPtr item = MosaroModel::findItemInRoot(state->root(), id);
        if (item && item->kind() == NodeKind::group) {
            return true;
        }
    }
    return false;
}

// Two selected apps enable group and remove but not rename; one selected group enables rename and
// remove but not group. With nothing selected, or while the state is missing or not ready, all
// three are off. The move menu and the right-hand buttons are not touched here.
void EditModeToolbarView::updateEnabled() {
    const MosaroState* state = inputs_.database;
    const bool ready = state && state->isReady();
    const qsizetype count = state ? state->selectedItemIds().size() : 0;
    group_->setEnabled(ready && count > 0 && !selectionContainsGroup());
    rename_->setEnabled(ready && count == 1);
    remove_->setEnabled(ready && count > 0);
}

void EditModeToolbarView::groupSelection() {
    if (inputs_.actionManager) {
        inputs_.actionManager->groupSelectedItems();
    }
}

// The count is checked again because this can also be called directly, past the disabled button.
// If the selected id is not found in the tree, onRename is not called.
void EditModeToolbarView::renameSelection() {
    const MosaroState* state = inputs_.database;
    if (!state || state->selectedItemIds().size() != 1 || !inputs_.onRename) {
        return;
    }
    if (ItemPtr item = MosaroModel::findItemInRoot(state->root(), state->selectedItemIds().first())) {
        inputs_.onRename(item);
    }
}

void EditModeToolbarView::moveSelectionToPage(std::optional<qint64> pageIndex) {
    // No index means that no page was chosen, so nothing is queued.
    if (!pageIndex) {
        return;
    }
    // The task captures guarded pointers instead of this: the toolbar may be gone when it runs, as
    // it is dropped when edit mode ends. If the state or the manager is gone too, the task does
    // nothing.
    QPointer<MosaroState> state = inputs_.database;
    QPointer<ActionManager> manager = inputs_.actionManager;
    MainQueue::async([state, manager, index = *pageIndex] {
        if (state && manager) {
            manager->moveItemsToPage(state->selectedItemIds(), index, false);
        }
    });
}

void EditModeToolbarView::moveSelectionToNewPage() {
    QPointer<MosaroState> state = inputs_.database;
    QPointer<ActionManager> manager = inputs_.actionManager;
    MainQueue::async([state, manager] {
        if (state && manager) {
            // Here the missing index goes through to the manager, together with true, where a move
            // to an existing page passes its index and false.
            manager->moveItemsToPage(state->selectedItemIds(), std::nullopt, true);
        }
    });
}

} // namespace mosaro

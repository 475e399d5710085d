#pragma once

// The edit-mode part of the top toolbar: the AI and add-missing buttons,
// then group, rename, the move-to-page menu and remove. Each button checks
// only whether its command makes sense for the selection (disabled and
// drawn at 0.5 otherwise) and hands the work to the ActionManager or to the
// grid screen's actions. Made when edit mode begins, dropped when it ends.

#include "model/MosaroNode.h"
#include "model/MosaroState.h"

#include <QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

namespace mosaro {

class ActionManager;
class MoveToPageMenuView;
class RightToolbarButtonsView;
class ToolbarIconButton;

class EditModeToolbarView : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QPointer<MosaroState> database;
        QPointer<ActionManager> actionManager;
        std::function<void(bool)> setShowMissingAppsPopup;
        std::function<void(bool)> setShowAICommandPanel;
        std::function<void()> onRemoveSelectedItems;
        std::function<void(const ItemPtr&)> onRename;
    };

    explicit EditModeToolbarView(Inputs inputs, QWidget* parent = nullptr);

    RightToolbarButtonsView* rightButtons() const { return right_; }
    ToolbarIconButton* groupButton() const { return group_; }
    ToolbarIconButton* renameButton() const { return rename_; }
    ToolbarIconButton* removeButton() const { return remove_; }
    // The move-to-page menu between rename and remove; its popover starts closed.
    MoveToPageMenuView* moveToPageMenu() const { return moveMenu_; }
    bool showMoveToPageMenu() const { return showMoveToPageMenu_; }

    bool selectionContainsGroup() const;
    void groupSelection();
    void renameSelection();
    // The move menu's two choices. Each reads the selection when its queued
    // task runs, not when the menu was used.
    void moveSelectionToPage(std::optional<qint64> pageIndex);
    void moveSelectionToNewPage();

private:
    void updateEnabled();

    Inputs inputs_;
    RightToolbarButtonsView* right_;
    ToolbarIconButton* group_;
    ToolbarIconButton* rename_;
    MoveToPageMenuView* moveMenu_;
    ToolbarIconButton* remove_;
    bool showMoveToPageMenu_ = false;
};

} // namespace mosaro

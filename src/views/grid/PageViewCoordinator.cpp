/*
 * Answers the collection view's questions about one page from a single item list, so an index in
 * the view and an index in that list name the same item. Two kinds of selection meet here: in edit
 * mode the view's selected indexes are written to the state as ids and read back from it, while
 * outside edit mode one id held by the coordinator decides which cell is marked. Drags go to a
 * handler, with drop points first turned into an index and an operation by the layout. The
 * selection menu is built from the state's ids, and the commands that move, reveal or uninstall
 * read those ids again when they run.
 */
#include "views/grid/PageViewCoordinator.h"

#include "actions/ActionManager.h"
#include "model/MosaroItemNode.h"
#include "model/MosaroState.h"
#include "platform/Dispatch.h"
#include "views/grid/FixedColumnsFlowLayout.h"
#include "views/grid/ItemContextMenu.h"
#include "views/grid/SimpleCollectionViewItem.h"

#include <QtWidgets/QMenu>

#include <algorithm>

namespace mosaro {

// The item list and the enabled flag are starting values that setApps and setIsEnabled replace
// later; page, isGroupView and iconSize are const and stay as given for the coordinator's whole
// life.
PageView::Coordinator::Coordinator(const PageView::Inputs& inputs)
    : page(inputs.page), isGroupView(inputs.isGroupView), iconSize(inputs.iconSize),
      onAppTap(inputs.onAppTap), onRename(inputs.onRename), searchText(inputs.searchText), apps_(inputs.apps),
      appState_(inputs.appState), isEnabled_(inputs.isEnabled) {}

PageView::Coordinator::~Coordinator() = default;

PageViewKeyboardHandler& PageView::Coordinator::keyboardHandler() {
    if (!keyboardHandler_) {
        keyboardHandler_ = std::make_unique<PageViewKeyboardHandler>(*this);
    }
    return *keyboardHandler_;
}

PageViewNotificationHandler& PageView::Coordinator::notificationHandler() {
    if (!notificationHandler_) {
        notificationHandler_ = std::make_unique<PageViewNotificationHandler>(*this);
    }
    return *notificationHandler_;
}

PageViewDragDropHandler& PageView::Coordinator::dragDropHandler() {
    if (!dragDropHandler_) {
        // Page is a private base, so the conversion is allowed only inside this class; make_shared
        // constructs the handler in library code, where it would not compile. The handler must be
        // held by a shared_ptr for its weak_from_this to work.
        dragDropHandler_ =
            std::make_shared<PageViewDragDropHandler>(static_cast<PageViewDragDropHandler::Page&>(*this));
    }
    return *dragDropHandler_;
}

// Unlike setApps this also reloads, so a drop shows at once. The list has to be replaced first,
// because the reload is answered from apps_.
void PageView::Coordinator::replaceShownApps(std::vector<ItemPtr> apps) {
    apps_ = std::move(apps);
    if (collectionView) {
        collectionView->reloadData();
    }
}

QMimeData* PageView::Coordinator::pasteboardWriter(CollectionView&, qsizetype index) {
    return dragDropHandler().pasteboardWriter(index);
}

void PageView::Coordinator::draggingEnded(CollectionView&, Qt::DropAction) {
    dragDropHandler().clearHighlights();
}

std::optional<std::pair<qsizetype, DropOperation>> PageView::Coordinator::dropPosition(QPointF point) const {
    if (!layout) {
        return std::nullopt;
    }
    const auto target = layout->dropTarget(point);
    if (!target) {
        return std::nullopt;
    }
    // A target of kind onItem at index 4 gives (4, on); any other kind at index 4 gives (4,
    // before), an insertion in front of that item.
    const DropOperation op = target->kind == FixedColumnsFlowLayout::DropTarget::Kind::onItem
                                 ? DropOperation::on
                                 : DropOperation::before;
    return std::make_pair(target->index, op);
}

// A point without a target is still passed on, as index -1, because only the handler changes the
// drop mark; returning early would leave the last marked cell as it was.
bool PageView::Coordinator::validateDrop(CollectionView&, const QMimeData& data, QPointF point) {
    const auto position = dropPosition(point);
    // Outside the grid: refused, and the mark goes.
    const auto [index, op] = position.value_or(std::make_pair(qsizetype(-1), DropOperation::before));
    return dragDropHandler().validateDrop(data, index, op);
}

bool PageView::Coordinator::acceptDrop(CollectionView&, const QMimeData& data, QPointF point) {
    const auto position = dropPosition(point);
    // Nothing is changed for a drop without a position: the handler is not called, so neither the
    // page's list nor the tree is touched.
    if (!position) {
        return false;
    }
    return dragDropHandler().acceptDrop(data, position->first, position->second);
}

qsizetype PageView::Coordinator::numberOfItems(CollectionView&) {
    return qsizetype(apps_.size());
}

QVariant PageView::Coordinator::itemIdentifier(CollectionView&, qsizetype index) {
    if (index < 0 || index >= qsizetype(apps_.size())) {
        return {};
    }
    return QVariant::fromValue(apps_[std::size_t(index)]->id);
}

CollectionViewCell* PageView::Coordinator::cellForItem(CollectionView& view, qsizetype index) {
    auto* cell = static_cast<SimpleCollectionViewItem*>(
        view.dequeueReusableCell(QString::fromLatin1(SimpleCollectionViewItem::identifier), index));
    // The cell is dequeued before this check, so an index past the end of the list gives a cell
    // that has not been filled here, not a null pointer.
    if (!cell || index < 0 || index >= qsizetype(apps_.size())) {
        return cell;
    }
    const ItemPtr& item = apps_[std::size_t(index)];
    cell->itemData = item;
    cell->appState = appState_; // before configure: the icon is loaded through the state's database
    cell->configure();
    cell->onTap = onAppTap;
    cell->onRename = onRename;
    // The size the layout has worked out wins; the size from creation serves only while no layout
    // is linked.
    cell->iconSize = layout ? layout->calculatedIconSize : iconSize;
    const bool editMode = appState_ && appState_->isEditMode();
    // In edit mode the view's selected indexes decide, otherwise the keyboard selection does. The
    // latter is an id, so with 7 selected the mark stays with item 7 even when its index changes.
    const bool selected =
        editMode ? view.selectionIndexes().count(index) > 0 : selectedItemId_ && *selectedItemId_ == item->id;
    if (selected != cell->isItemSelected) {
        cell->isItemSelected = selected;
        cell->updateHighlight();
    }
    return cell;
}

// An index that has no cell at the moment is skipped. Nothing is lost in edit mode, since
// cellForItem reads the view's selection when it fills the cell.
void PageView::Coordinator::markCells(const QList<qsizetype>& indexes, bool selected) {
    if (!collectionView) {
        return;
    }
    for (qsizetype index : indexes) {
        auto* cell = static_cast<SimpleCollectionViewItem*>(collectionView->cellForItem(index));
        if (cell && cell->isItemSelected != selected) {
            cell->isItemSelected = selected;
            cell->updateHighlight();
        }
    }
}

void PageView::Coordinator::didSelectItems(CollectionView&, const QList<qsizetype>& indexes) {
    if (!appState_ || !appState_->isEditMode()) {
        return; // outside edit mode a click acts through the cell
    }
    markCells(indexes, true);
    syncSelectedItemIds();
}

void PageView::Coordinator::didDeselectItems(CollectionView&, const QList<qsizetype>& indexes) {
    if (!appState_ || !appState_->isEditMode()) {
        return;
    }
    markCells(indexes, false);
    syncSelectedItemIds();
}

// Builds the list from the view's whole selection, not from the indexes that just changed. With
// items 11, 12, 13 and indexes 0 and 2 selected, the state is given 11 and 13.
void PageView::Coordinator::syncSelectedItemIds() {
    if (!collectionView || !appState_) {
        return;
    }
    QList<qint64> ids;
    for (qsizetype index : collectionView->selectionIndexes()) {
        // setApps swaps the list without touching the view's selection, so a selected index can
        // lie past the end of a shorter list.
        if (index < qsizetype(apps_.size())) {
            ids << apps_[std::size_t(index)]->id;
        }
    }
    appState_->setSelectedItemIds(ids);
}

// The reverse of syncSelectedItemIds: here the state's ids are the source and the view follows.
// Call it once apps_ holds the new items, since ids are matched against that list.
void PageView::Coordinator::applySelectionMarks() {
    if (!collectionView || !appState_ || !appState_->isEditMode()) {
        return;
    }
    collectionView->deselectAll();
    // With items 11, 12, 13 on the page and 12 and 40 in the state, indexes becomes [1] and others
    // [0, 2]; 40 is not on this page and has no effect.
    const QList<qint64>& selected = appState_->selectedItemIds();
    QList<qsizetype> indexes;
    QList<qsizetype> others;
    for (qsizetype i = 0; i < qsizetype(apps_.size()); ++i) {
        (selected.contains(apps_[std::size_t(i)]->id) ? indexes : others) << i;
    }
    collectionView->selectItems(indexes);
    // Every cell follows the ids: after a change of the items a cell may
    // still carry the mark of the item that was there before.
    markCells(indexes, true);
    markCells(others, false);
}

void PageView::Coordinator::tapItem(const ItemPtr& item) {
    if (onAppTap) {
        // The call goes to a copy, so the function object lives until it returns even if the tap
        // replaces onAppTap or removes the page.
        auto tap = onAppTap;
        tap(item);
    }
}

void PageView::Coordinator::reloadData() {
    if (collectionView) {
        collectionView->reloadData();
    }
}

void PageView::Coordinator::invalidateLayout() {
    if (collectionView) {
        collectionView->invalidateLayout();
    }
}

void PageView::Coordinator::deselectAllItems() {
    if (collectionView) {
        collectionView->deselectAll();
    }
}

void PageView::Coordinator::clearDropHighlight() {
    dragDropHandler().clearHighlights();
}

// ---------------------------------------------------------------- selection menu

QMenu* PageView::Coordinator::makeSelectionMenu(QWidget* parent) {
    namespace M = ItemContextMenu;
    MosaroState* state = appState_;
    if (!state || !state->isEditMode() || !collectionView) {
        return nullptr;
    }
    const QList<qint64> selected = state->selectedItemIds();
    // The search runs in display order, not in the order of selection: with 11, 12, 13 shown and
    // 13, 12 selected, the anchor is item 12.
    const auto anchor = std::find_if(apps_.begin(), apps_.end(),
                                     [&](const ItemPtr& item) { return selected.contains(item->id); });
    if (anchor == apps_.end()) {
        return nullptr; // nothing of this page is selected
    }
    const RootPtr root = state->root();
    // These two helpers turn member functions into menu callbacks; the second also passes the
    // action, for commands that read their target from it. Both capture this, so the coordinator
    // must be alive when an action fires.
    const auto call = [this](void (Coordinator::*command)()) {
        return [this, command](QAction*) { (this->*command)(); };
    };
    const auto callWithSender = [this](void (Coordinator::*command)(QAction*)) {
        return [this, command](QAction* sender) { (this->*command)(sender); };
    };
    // The count covers every selected id in the state, including ids that are not on this page.
    QMenu* menu = M::makeItemContextMenu(selected.size(), false, parent);
    if (M::addShowInFinderMenuItem(*menu, selected, root, call(&Coordinator::showSelectedItemsInFinder))) {
        menu->addSeparator();
    }
    // A page of a group gets no grouping entry. Elsewhere the entry stays visible but disabled,
    // with an empty callback, when the selection cannot be grouped.
    if (!isGroupView) {
        const bool enabled = M::canGroup(selected, root);
        QAction* group = M::makeGroupMenuItem(*menu, enabled ? call(&Coordinator::groupSelectedItemsFromMenu)
                                                             : M::Action());
        group->setEnabled(enabled);
    }
    M::addMoveToGroupSubmenu(*menu, *state, {}, callWithSender(&Coordinator::moveSelectedItemsToGroup));
    M::addMoveToPageSubmenu(*menu, *state, {}, callWithSender(&Coordinator::moveSelectedItemsToPage),
                            call(&Coordinator::moveSelectedItemsToNewPage));
    menu->addSeparator();
    M::addUninstallMenuItem(*menu, selected, root, call(&Coordinator::uninstallSelectedItemsFromMenu));
    QAction* remove = M::makeRemoveMenuItem(*menu, callWithSender(&Coordinator::removeSelectedItemsFromMenu));
    // The command receives only its sender, so the anchor travels in the action's data as the item
    // from which the ids to remove are resolved.
    remove->setData(QVariant::fromValue(*anchor));
    return menu;
}

void PageView::Coordinator::showSelectionMenu(QPoint globalPosition) {
    QMenu* menu = makeSelectionMenu(collectionView);
    if (!menu) {
        return;
    }
    // popup returns while the menu is still open, so the menu frees itself on closing; as a child
    // of the collection view it also goes if the view is deleted first.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPosition);
}

namespace {

// A null state gives a null manager, so a command that has tested the manager may use appState_
// without testing it again.
ActionManager* managerOf(MosaroState* state) {
    return state ? ActionManager::of(*state) : nullptr;
}

} // namespace

void PageView::Coordinator::showSelectedItemsInFinder() {
    if (appState_) {
        ItemContextMenu::revealItemsInFinder(appState_->selectedItemIds(), appState_->root());
    }
}

void PageView::Coordinator::groupSelectedItemsFromMenu() {
    if (ActionManager* manager = managerOf(appState_)) {
        manager->groupSelectedItems();
    }
}

void PageView::Coordinator::moveSelectedItemsToGroup(QAction* sender) {
    ActionManager* manager = managerOf(appState_);
    const GroupPtr group = ItemContextMenu::groupOf(sender);
    if (manager && group) {
        manager->moveItemsToGroup(appState_->selectedItemIds(), group);
    }
}

void PageView::Coordinator::moveSelectedItemsToPage(QAction* sender) {
    QPointer<ActionManager> manager = managerOf(appState_);
    const std::optional<qint64> pageIndex = ItemContextMenu::pageIndexOf(sender);
    if (!manager || !pageIndex) {
        return;
    }
    // The ids are copied now and the move runs later from the main queue, so a selection change in
    // between does not alter what is moved. The callback holds no reference to the page, and the
    // QPointer turns null if the manager is deleted first.
    const QList<qint64> ids = appState_->selectedItemIds();
    MainQueue::async([manager, ids, pageIndex] {
        if (manager) {
            manager->moveItemsToPage(ids, pageIndex, false);
        }
    });
}

void PageView::Coordinator::moveSelectedItemsToNewPage() {
    QPointer<ActionManager> manager = managerOf(appState_);
    if (!manager) {
        return;
    }
    const QList<qint64> ids = appState_->selectedItemIds();
    MainQueue::async([manager, ids] {
        if (manager) {
            // No page index is passed; the last argument, true here and false for an existing
            // page, asks for the new page.
            manager->moveItemsToPage(ids, std::nullopt, true);
        }
    });
}

void PageView::Coordinator::uninstallSelectedItemsFromMenu() {
    if (ActionManager* manager = managerOf(appState_)) {
        manager->requestUninstall(appState_->selectedItemIds());
    }
}

void PageView::Coordinator::removeSelectedItemsFromMenu(QAction* sender) {
    ActionManager* manager = managerOf(appState_);
    const ItemPtr item = ItemContextMenu::itemOf(sender);
    if (!manager || !item || !manager->appState()) {
        return;
    }
    // The ids are resolved from the anchor and the manager's own state, not taken straight from
    // selectedItemIds as in the other commands.
    manager->removeItems(resolveActionItemIds(item->id, *manager->appState()));
}

} // namespace mosaro

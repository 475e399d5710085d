#include "views/grid/PageViewCoordinator.h"

#include "model/MosaroItemNode.h"
#include "model/MosaroState.h"
#include "views/grid/FixedColumnsFlowLayout.h"
#include "views/grid/SimpleCollectionViewItem.h"

namespace mosaro {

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
        dragDropHandler_ =
            std::make_shared<PageViewDragDropHandler>(static_cast<PageViewDragDropHandler::Page&>(*this));
    }
    return *dragDropHandler_;
}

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
    const DropOperation op = target->kind == FixedColumnsFlowLayout::DropTarget::Kind::onItem
                                 ? DropOperation::on
                                 : DropOperation::before;
    return std::make_pair(target->index, op);
}

bool PageView::Coordinator::validateDrop(CollectionView&, const QMimeData& data, QPointF point) {
    const auto position = dropPosition(point);
    // Outside the grid: refused, and the mark goes.
    const auto [index, op] = position.value_or(std::make_pair(qsizetype(-1), DropOperation::before));
    return dragDropHandler().validateDrop(data, index, op);
}

bool PageView::Coordinator::acceptDrop(CollectionView&, const QMimeData& data, QPointF point) {
    const auto position = dropPosition(point);
    if (!position) {
        return false;
    }
    return dragDropHandler().acceptDrop(data, position->first, position->second);
}

qsizetype PageView::Coordinator::numberOfItems(CollectionView&) {
    return qsizetype(apps_.size());
}

CollectionViewCell* PageView::Coordinator::cellForItem(CollectionView& view, qsizetype index) {
    auto* cell = static_cast<SimpleCollectionViewItem*>(
        view.dequeueReusableCell(QString::fromLatin1(SimpleCollectionViewItem::identifier), index));
    if (!cell || index < 0 || index >= qsizetype(apps_.size())) {
        return cell;
    }
    const ItemPtr& item = apps_[std::size_t(index)];
    cell->itemData = item;
    cell->appState = appState_; // before configure: the icon is loaded through the state's database
    cell->configure();
    cell->onTap = onAppTap;
    cell->onRename = onRename;
    cell->iconSize = layout ? layout->calculatedIconSize : iconSize;
    const bool editMode = appState_ && appState_->isEditMode();
    const bool selected =
        editMode ? view.selectionIndexes().count(index) > 0 : selectedItemId_ && *selectedItemId_ == item->id;
    if (selected != cell->isItemSelected) {
        cell->isItemSelected = selected;
        cell->updateHighlight();
    }
    return cell;
}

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

void PageView::Coordinator::syncSelectedItemIds() {
    if (!collectionView || !appState_) {
        return;
    }
    QList<qint64> ids;
    for (qsizetype index : collectionView->selectionIndexes()) {
        if (index < qsizetype(apps_.size())) {
            ids << apps_[std::size_t(index)]->id;
        }
    }
    appState_->setSelectedItemIds(ids);
}

void PageView::Coordinator::applySelectionMarks() {
    if (!collectionView || !appState_ || !appState_->isEditMode()) {
        return;
    }
    collectionView->deselectAll();
    const QList<qint64>& selected = appState_->selectedItemIds();
    QList<qsizetype> indexes;
    for (qsizetype i = 0; i < qsizetype(apps_.size()); ++i) {
        if (selected.contains(apps_[std::size_t(i)]->id)) {
            indexes << i;
        }
    }
    collectionView->selectItems(indexes);
    markCells(indexes, true);
}

void PageView::Coordinator::tapItem(const ItemPtr& item) {
    if (onAppTap) {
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

} // namespace mosaro

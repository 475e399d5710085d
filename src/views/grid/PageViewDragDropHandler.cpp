/*
 * Turns a cell into drag data, marks cells while a drag moves over the page and carries out the
 * drop. Each validateDrop asks a new DropPlanner about the position and applies the highlight
 * change it returns; acceptDrop plans again, edits a copy of the shown list, hands it to the page
 * and then executes the plan through the action manager. The page is read anew on each call, and
 * the last marked index is remembered between calls.
 */
#include "views/grid/PageViewDragDropHandler.h"

#include "actions/ActionManager.h"
#include "model/MosaroPageNode.h"
#include "model/MosaroState.h"
#include "platform/Dispatch.h"
#include "views/grid/CollectionView.h"
#include "views/grid/SimpleCollectionViewItem.h"

#include <algorithm>

namespace mosaro {
namespace {

// The cast relies on the page's data source, which dequeues its cells as SimpleCollectionViewItem;
// a page with another cell class must not use this handler.
SimpleCollectionViewItem* itemCell(CollectionView* view, qsizetype index) {
    return view ? static_cast<SimpleCollectionViewItem*>(view->cellForItem(index)) : nullptr;
}

void setDragTarget(SimpleCollectionViewItem* cell, bool isTarget) {
    // Validation runs for every movement of a drag, so the highlight is updated only when the flag
    // really changes.
    if (cell && cell->isDragTarget != isTarget) {
        cell->isDragTarget = isTarget;
        cell->updateHighlight();
    }
}

} // namespace

// ---------------------------------------------------------------- highlight

void DragHighlightManager::setHighlight(CollectionView* view, std::optional<qsizetype> index, bool isTarget) {
    // With 3 marked and 5 given, cell 3 is cleared before 5 is marked. With 3 given again this
    // step is skipped, so a drag resting on one cell causes no repeated updates.
    if (currentHighlightedIndex && (!index || *index != *currentHighlightedIndex)) {
        setDragTarget(itemCell(view, *currentHighlightedIndex), false);
    }
    if (!index) {
        currentHighlightedIndex.reset();
        return;
    }
    setDragTarget(itemCell(view, *index), isTarget);
    currentHighlightedIndex = index;
}

void DragHighlightManager::clearHighlight(CollectionView* view) {
    if (view) {
        // Goes through the visible cells instead of the remembered index, because after a reload
        // the flagged cell may no longer be the one at that index.
        for (CollectionViewCell* cell : view->visibleCells()) {
            setDragTarget(static_cast<SimpleCollectionViewItem*>(cell), false);
        }
    }
    currentHighlightedIndex.reset();
}

// ---------------------------------------------------------------- source

DragMimeData* PageViewDragDropHandler::pasteboardWriter(qsizetype index) {
    const std::vector<ItemPtr>& apps = page_.shownApps();
    const PagePtr page = page_.shownPage();
    CollectionView* view = page_.pageCollectionView();
    if (!page || index < 0 || index >= qsizetype(apps.size())) {
        return nullptr;
    }
    QList<qsizetype> selected;
    if (view) {
        for (qsizetype i : view->selectionIndexes()) {
            selected << i;
        }
    }
    // One drag carries one payload: a selection travels on its lowest item.
    const bool multi = selected.size() >= 2 && selected.contains(index);
    // With 2, 4 and 7 selected, dragging 4 or 7 gives carrier 2 and all three indexes. Dragging 5
    // gives carrier 5 and an empty selection, as does dragging the only selected cell with its own
    // index.
    const qsizetype carrier = multi ? *std::min_element(selected.begin(), selected.end()) : index;
    for (qsizetype i : multi ? selected : QList<qsizetype>{index}) {
        setDragTarget(itemCell(view, i), false);
    }
    // The shown list then holds search results, so its indexes are not positions on the page. The
    // dragged cells have already lost their drop mark by this point.
    if (!page_.pageSearchText().isEmpty()) {
        return nullptr; // no drags while search results are shown
    }
    return DragMimeData::forDraggedItem(carrier, multi ? selected : QList<qsizetype>{}, apps, page->id);
}

// ---------------------------------------------------------------- target

std::optional<QString> PageViewDragDropHandler::dragText(const QMimeData& data) {
    if (!data.hasText()) {
        return std::nullopt;
    }
    return data.text();
}

// Built for each call, so it plans with the current list and tree. Both callers have made sure of
// a page and a state before they get here.
DropPlanner PageViewDragDropHandler::planner() const {
    MosaroState* state = page_.pageState();
    return DropPlanner(page_.shownPage(), page_.shownApps(), state ? state->root() : nullptr);
}

bool PageViewDragDropHandler::validateDrop(const QMimeData& data, qsizetype proposedIndex, DropOperation op) {
    return validateDrop(dragText(data), proposedIndex, op);
}

bool PageViewDragDropHandler::validateDrop(const std::optional<QString>& text, qsizetype proposedIndex,
                                           DropOperation op) {
    if (!page_.pageState() || !page_.shownPage()) {
        return false;
    }
    const DropValidation validation = planner().validate(text, proposedIndex, op);
    CollectionView* view = page_.pageCollectionView();
    // The highlight and the answer are separate parts of the result, so the mark is updated even
    // for a position where the drop is refused.
    switch (validation.highlight.change) {
    case DropHighlight::Change::unchanged:
        break;
    case DropHighlight::Change::clear:
        highlightManager.setHighlight(view, std::nullopt, false);
        break;
    case DropHighlight::Change::mark:
        highlightManager.setHighlight(view, validation.highlight.index, validation.highlight.isTarget);
        break;
    }
    return validation.accept;
}

bool PageViewDragDropHandler::acceptDrop(const QMimeData& data, qsizetype targetIndex, DropOperation op) {
    const std::optional<QString> text = dragText(data);
    return text && acceptDrop(*text, targetIndex, op);
}

bool PageViewDragDropHandler::acceptDrop(const QString& text, qsizetype targetIndex, DropOperation op) {
    MosaroState* state = page_.pageState();
    if (!state || !page_.shownPage()) {
        return false;
    }
    const bool multi = parser_.isMultiDrag(text);
    // Text that is neither a multi-item drag nor a readable single item ends here, before any
    // planning and without the delayed clearing.
    if (!multi && !parser_.parse(text)) {
        return false;
    }
    // The plan must be made before the list is edited, since its indexes refer to the items as
    // they are shown now.
    const DropPlan plan = planner().plan(text, targetIndex, op);
    bool accepted = false;
    // Refused before the page shows anything: the dropped icons go back.
    if (plan.accepted() && !state->refusesWhileAIChangeWaits("A drop")) {
        // The page shows the change at once; the tree follows.
        std::vector<ItemPtr> apps = page_.shownApps();
        bool changed = false;
        if (plan.viewRemoval && *plan.viewRemoval >= 0 && *plan.viewRemoval < qsizetype(apps.size())) {
            apps.erase(apps.begin() + *plan.viewRemoval);
            changed = true;
        }
        if (plan.viewMove) {
            const auto [from, to] = *plan.viewMove;
            // The target is the index after the item has been taken out: moving 0 to 2 in A, B, C,
            // D gives B, C, A, D. A target of 3 puts A at the end, the furthest insertion point
            // left once the list is one shorter.
            if (from >= 0 && from < qsizetype(apps.size()) && to >= 0 && to < qsizetype(apps.size())) {
                ItemPtr moved = apps[std::size_t(from)];
                apps.erase(apps.begin() + from);
                apps.insert(apps.begin() + to, moved);
                changed = true;
            }
        }
        if (changed) {
            page_.replaceShownApps(std::move(apps));
        }
        accepted = DropPlanner::execute(plan, ActionManager::of(*state));
    }
    if (!multi) {
        // The task holds only a weak pointer, so it does nothing if the page has gone by then. It
        // is also started when the plan was refused, so the mark does not stay behind.
        std::weak_ptr<PageViewDragDropHandler> weak = weak_from_this();
        MainQueue::asyncAfter(highlightClearDelay, [weak] {
            if (auto self = weak.lock()) {
                self->clearHighlights();
            }
        });
    }
    return accepted;
}

void PageViewDragDropHandler::clearHighlights() {
    highlightManager.clearHighlight(page_.pageCollectionView());
}

} // namespace mosaro

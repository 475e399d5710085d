#pragma once

// What a drag over a grid page means, without any widget: whether the page
// offers a move and which cell to mark (validation), and what a drop does
// (a plan), which then runs through the window's ActionManager.
//
// The page widget, per drag movement:
//   auto v = DropPlanner(page, apps, state->root()).validate(text, index, op);
//   apply v.highlight to the cells; answer move when v.accept.
// On release:
//   DropPlan plan = DropPlanner(page, apps, state->root()).plan(text, index, op);
//   if (!plan.accepted()) refuse;
//   apply plan.viewRemoval / plan.viewMove to its own list and cells;
//   bool accepted = DropPlanner::execute(plan, ActionManager::of(*state));
//   after a single-item drop, clear the highlight 0.3 s later.

#include "model/MosaroNode.h"
#include "views/grid/DragData.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace mosaro {

class ActionManager;

// The collection view's proposed drop: onto the item at the index, or into
// the gap before it (the item count: the gap after the last item).
enum class DropOperation { on, before };

// What validation does to the drop-target mark of the page's cells.
struct DropHighlight {
    enum class Change {
        unchanged, // leave the marks as they are
        clear,     // no current index (the marked cell loses its mark)
        mark,      // index becomes current, its cell's drop-target flag = isTarget
    };
    Change change = Change::unchanged;
    qsizetype index = -1;
    bool isTarget = false;

    friend bool operator==(const DropHighlight&, const DropHighlight&) = default;
};

struct DropValidation {
    bool accept = false;
    DropHighlight highlight;
};

// The decided outcome of one drop.
struct DropPlan {
    enum class Kind {
        refused,
        reorderOne,  // one item of this page to targetIndex (ReorderItemsAction)
        reorderMany, // items of this page at positions to targetIndex (ActionManager::reorderItems)
        reparent,    // itemIds into targetNode (an item dropped onto, or the page at targetIndex)
    };
    Kind kind = Kind::refused;
    QString reason; // why it was refused (also logged)

    PagePtr page;
    qsizetype sourceIndex = -1;
    qsizetype targetIndex = -1;
    QList<qint64> positions;
    QList<qint64> itemIds;
    NodePtr targetNode;

    // What the page view changes in its own list before the tree is asked:
    // removes the dragged entry (grouping onto an item of the same page) or
    // moves a cell from first to second (a single reorder).
    std::optional<qsizetype> viewRemoval;
    std::optional<std::pair<qsizetype, qsizetype>> viewMove;

    QString successLog; // logged once the plan ran

    bool accepted() const { return kind != Kind::refused; }
};

class DropPlanner {
public:
    // page: the page shown; apps: its items as the view shows them; root: the
    // state's tree (to look dragged items up).
    DropPlanner(PagePtr page, std::vector<ItemPtr> apps, RootPtr root);

    // The page's own room rule and marks, for every movement of a drag.
    // text: the dragged plain text, nothing when the drag has none.
    DropValidation validate(const std::optional<QString>& text, qsizetype proposedIndex,
                            DropOperation op) const;

    // The drop entry: a multi-item payload, else a single item (or bare id).
    DropPlan plan(const QString& text, qsizetype targetIndex, DropOperation op) const;
    DropPlan planSingle(const DragData& dragged, qsizetype targetIndex, DropOperation op) const;
    DropPlan planMulti(const QString& text, qsizetype targetIndex, DropOperation op) const;

    // Runs an accepted plan; true when the drop counts as accepted. Without a
    // manager (or its state) an accepted drop changes only what the view shows.
    static bool execute(const DropPlan& plan, ActionManager* manager);

    // The one step through which drops move items into another node:
    // reparent, save, "DragDropComplete". False when the tree refused because
    // the target left the grid.
    static bool groupItems(const QList<qint64>& ids, const NodePtr& target, qsizetype targetIndex,
                           ActionManager* manager);

    bool isGroupView() const;

private:
    std::optional<qsizetype> positionOf(qint64 id) const;
    DropPlan refuse(const QString& reason) const;
    DropPlan groupOntoItem(qsizetype sourcePosition, qsizetype targetIndex, qint64 id) const;
    DropPlan reorder(qsizetype sourcePosition, qsizetype targetIndex) const;
    DropPlan crossPage(const DragData& dragged, qsizetype targetIndex, DropOperation op) const;

    PagePtr page_;
    std::vector<ItemPtr> apps_;
    RootPtr root_;
    DragDataParser parser_;
};

} // namespace mosaro

#pragma once

// The drag source and drop target of one grid page. What a drag carries and
// what a drop means are decided elsewhere (DragMimeData, DropPlanner); this
// is the page's side: it builds the data of a dragged cell, marks the drop
// target while a drag moves over the page, and on a drop updates the page's
// own list before the grid command runs.

#include "views/grid/DragData.h"
#include "views/grid/DropPlanner.h"

#include <QMimeData>
#include <QPointF>
#include <QString>

#include <memory>
#include <optional>

namespace mosaro {

class CollectionView;
class MosaroState;

// The drop-target mark of a page's cells.
class DragHighlightManager {
public:
    std::optional<qsizetype> currentHighlightedIndex;

    // Makes index the marked one (its cell's drop-target flag = isTarget);
    // nothing: no current index.
    void setHighlight(CollectionView* view, std::optional<qsizetype> index, bool isTarget);
    // Clears the flag of every visible cell.
    void clearHighlight(CollectionView* view);
};

class PageViewDragDropHandler : public std::enable_shared_from_this<PageViewDragDropHandler> {
public:
    // What the handler reads of its page.
    class Page {
    public:
        virtual ~Page() = default;
        virtual PagePtr shownPage() const = 0;
        virtual const std::vector<ItemPtr>& shownApps() const = 0;
        virtual void replaceShownApps(std::vector<ItemPtr> apps) = 0;
        virtual CollectionView* pageCollectionView() const = 0;
        virtual MosaroState* pageState() const = 0;
        virtual QString pageSearchText() const = 0;
    };

    static constexpr double highlightClearDelay = 0.3;

    explicit PageViewDragDropHandler(Page& page) : page_(page) {}

    DragHighlightManager highlightManager;

    // The data of a drag of the cell at index: the item, or the whole
    // selection when the cell belongs to a selection of two or more. Nothing
    // while a search text is shown. The caller owns the result.
    DragMimeData* pasteboardWriter(qsizetype index);

    // For every movement of a drag over the page: marks the target, answers
    // whether a drop there would be taken.
    bool validateDrop(const QMimeData& data, qsizetype proposedIndex, DropOperation op);
    bool validateDrop(const std::optional<QString>& text, qsizetype proposedIndex, DropOperation op);

    // The drop. A single-item drop clears the mark 0.3 s later.
    bool acceptDrop(const QMimeData& data, qsizetype targetIndex, DropOperation op);
    bool acceptDrop(const QString& text, qsizetype targetIndex, DropOperation op);

    void clearHighlights();

    // The plain text of a drag's data, nothing when it carries none.
    static std::optional<QString> dragText(const QMimeData& data);

private:
    DropPlanner planner() const;

    Page& page_;
    DragDataParser parser_;
};

} // namespace mosaro

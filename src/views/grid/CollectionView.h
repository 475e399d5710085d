#pragma once

// A small collection view: items laid out by a CollectionViewLayout, each
// shown by a painted cell that a data source fills. Cells are reused by
// identifier, the view keeps a selection set, finds loaded cells and hit-tests
// points through the layout's frames. Mouse events go to the cell under the
// pointer (which may hand them back to the view's own handling).

#include "views/grid/CollectionViewCell.h"
#include "views/grid/CollectionViewLayout.h"

#include <QHash>
#include <QList>
#include <QPixmap>
#include <QVariant>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QMimeData;
class QVariantAnimation;

namespace mosaro {

class CollectionView;

class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual qsizetype numberOfItems(CollectionView& view) = 0;
    // Dequeues a cell for the index and fills it.
    virtual CollectionViewCell* cellForItem(CollectionView& view, qsizetype index) = 0;
    // Selection changes made by the user (never programmatic ones).
    virtual void didSelectItems(CollectionView& view, const QList<qsizetype>& indexes);
    virtual void didDeselectItems(CollectionView& view, const QList<qsizetype>& indexes);
    // What stays the same for the item at index across reloads, so that a
    // press in progress follows its item; null: the press ends at a reload.
    virtual QVariant itemIdentifier(CollectionView& view, qsizetype index);

    // Dragging items out: the data of a drag of the item at index, nothing
    // when that item is not dragged. The caller owns the result.
    virtual QMimeData* pasteboardWriter(CollectionView& view, qsizetype index);
    // A drag that started on this view ended (dropped anywhere or cancelled).
    virtual void draggingEnded(CollectionView& view, Qt::DropAction action);
    // Dropping onto the view, point in the content's coordinates: whether a
    // drop there would be taken (called on every movement), and the drop.
    virtual bool validateDrop(CollectionView& view, const QMimeData& data, QPointF point);
    virtual bool acceptDrop(CollectionView& view, const QMimeData& data, QPointF point);
};

class CollectionView : public QWidget {
    Q_OBJECT
public:
    using CellFactory = std::function<std::unique_ptr<CollectionViewCell>()>;

    explicit CollectionView(QWidget* parent = nullptr);
    ~CollectionView() override;

    void setDataSource(CollectionViewDataSource* source) { dataSource_ = source; }
    void setCollectionViewLayout(std::unique_ptr<CollectionViewLayout> layout);
    CollectionViewLayout* collectionViewLayout() const { return layout_.get(); }

    void registerCell(const QString& identifier, CellFactory factory);
    // A cell of that identifier for the index: a waiting one, else a new one.
    CollectionViewCell* dequeueReusableCell(const QString& identifier, qsizetype index);

    // Asks the data source for everything again. A press in progress stays
    // with its item: the cell that took it shows that item again.
    void reloadData();
    // The layout is prepared again before the next use.
    void invalidateLayout();
    void layoutIfNeeded();
    qsizetype numberOfItems() const { return itemCount_; }
    // Cells made so far, shown or waiting.
    std::size_t cellCount() const { return cells_.size(); }

    CollectionViewCell* cellForItem(qsizetype index) const;
    std::vector<CollectionViewCell*> visibleCells() const;
    // The item whose frame holds the point (view coordinates).
    std::optional<qsizetype> indexAt(QPointF point) const;

    // Selection.
    bool isSelectable = true;
    bool allowsMultipleSelection = false;
    const std::set<qsizetype>& selectionIndexes() const { return selection_; }
    void selectItems(const QList<qsizetype>& indexes);
    void deselectItems(const QList<qsizetype>& indexes);
    void deselectAll();

    // The view's own answer to mouse events (what cells hand back): a press
    // on an item selects it (Ctrl toggles and Shift adds when several may be
    // selected), a press on empty space deselects everything. Notifies the
    // data source.
    virtual void handleMousePress(QMouseEvent* event);
    virtual void handleMouseDrag(QMouseEvent* event);
    virtual void handleMouseRelease(QMouseEvent* event);
    virtual void handleRightMousePress(QMouseEvent* event);

    // The content's horizontal displacement and opacity (page swipes and transitions).
    double contentOffsetX() const { return contentOffsetX_; }
    void setContentOffsetX(double offset);
    void animateContentOffsetX(double target, int milliseconds);
    // Where the displacement ends up once its animation is over.
    double contentOffsetTarget() const;
    QVariantAnimation* offsetAnimation() const { return offsetAnimation_; }
    double contentOpacity() const { return contentOpacity_; }
    void setContentOpacity(double opacity);

    void updateCell(const CollectionViewCell& cell);

    // What runs a drag of items; the default is a QDrag. Tests put their own
    // in place, since a real drag loop needs a pointer. Answers the action
    // the drop side took.
    using DragRunner =
        std::function<Qt::DropAction(std::unique_ptr<QMimeData> data, const QPixmap& image, QPoint hotSpot)>;
    DragRunner dragRunner;
    bool isDragSessionRunning() const { return dragSessionRunning_; }
    // The drag image of an item: its cell's drag painting, at full strength,
    // on a fully transparent image of the cell's size. Null without a cell.
    QPixmap dragImage(qsizetype index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // A drag of items is about to start from the pressed cell.
    virtual void dragSessionWillBegin() {}
    // Drawn over the cells, without the content's displacement.
    virtual void paintOverlay(QPainter& painter) { (void)painter; }

private:
    void place(CollectionViewCell* cell, qsizetype index);
    void loadVisibleCells();
    void noteFirstCompleteFrame() const;
    void setHoveredCell(CollectionViewCell* cell);
    CollectionViewCell* cellAt(QPointF point) const;
    void changeSelection(const std::set<qsizetype>& next, bool notify);
    // After a reload: the pressed cell, waiting for reuse, shows its item
    // again and keeps the press; the press ends when the item is gone.
    void followPress(CollectionViewCell* pressed);
    // Starts a drag of the pressed item once the pointer went far enough.
    void beginItemDragIfNeeded(QMouseEvent* event);
    bool validateDragAt(QDropEvent* event);

    CollectionViewDataSource* dataSource_ = nullptr;
    std::unique_ptr<CollectionViewLayout> layout_;
    bool layoutValid_ = false;
    qsizetype itemCount_ = 0;
    QHash<QString, CellFactory> factories_;
    std::vector<std::unique_ptr<CollectionViewCell>> cells_;
    QHash<QString, std::vector<CollectionViewCell*>> reusePool_;
    std::vector<CollectionViewCell*> visible_; // by item index, nullptr where not loaded
    std::set<qsizetype> selection_;
    CollectionViewCell* pressedCell_ = nullptr;
    QVariant pressedItem_; // the data source's identifier of the pressed item
    CollectionViewCell* hoveredCell_ = nullptr;
    QPointF pressPoint_;
    bool dragAsked_ = false; // the data source was asked for this press
    bool dragSessionRunning_ = false;
    // A plain press on an item of a multiple selection selects it alone on
    // release, so that the selection can be dragged first.
    std::optional<qsizetype> pendingSingleSelection_;
    double contentOffsetX_ = 0;
    double contentOpacity_ = 1;
    QVariantAnimation* offsetAnimation_ = nullptr;
};

} // namespace mosaro

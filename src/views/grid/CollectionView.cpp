/*
 * Fills, places, draws and recycles the grid's cells and turns mouse, drag and accessibility
 * events into calls on cells and the data source. reloadData() takes the item count, has the
 * layout compute frames and lets the data source fill cells for the items in the view;
 * paintEvent() repeats the last two steps when something was only marked as stale. cells_ owns the
 * cells, while visible_, reusePool_, pressedCell_ and hoveredCell_ hold plain pointers into it.
 * Frames are in content coordinates: adding contentOffsetX_ gives view coordinates, subtracting it
 * goes back. Mouse events go to the cell under the pointer, whose basic handlers pass them to the
 * view's handle methods, where the selection changes.
 */
#include "views/grid/CollectionView.h"

#include "platform/DragWindowShape.h"
#include "platform/ProcessClock.h"
#include "settings/MosaroLogger.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>
#include <QWindow>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <utility>

namespace mosaro {
namespace {

// One cell as an accessible element: a button named after the item, whose
// description is the item's identifier ("app_item_<id>").
class CellAccessible : public QAccessibleInterface {
public:
    CellAccessible(CollectionView* view, qsizetype index) : view_(view), index_(index) {}

    // The element is tied to an item index, not to a cell object, so after a reload it describes
    // whatever cell is then loaded at that index.
    bool isValid() const override { return view_ && view_->cellForItem(index_); }
    // With no QObject behind it, Qt cannot manage this interface by itself: child() of the list
    // registers it and the list's destructor deletes it.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QList<std::pair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation) const override {
        return {};
    }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(view_.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        const CollectionViewCell* cell = view_ ? view_->cellForItem(index_) : nullptr;
        if (!cell) {
            return {};
        }
        switch (t) {
        case QAccessible::Name:
            return cell->accessibleName();
        case QAccessible::Description:
            return cell->accessibleIdentifier();
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        const CollectionViewCell* cell = view_ ? view_->cellForItem(index_) : nullptr;
        if (!cell) {
            return {};
        }
        // From content to view coordinates, rounded outward to whole pixels, then to the screen:
        // with an offset of -30 a frame starting at x 100 is reported at x 70 of the view.
        const QRect local = cell->frame().translated(view_->contentOffsetX(), 0).toAlignedRect();
        return QRect(view_->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.selectable = view_ && view_->isSelectable;
        s.selected = view_ && view_->selectionIndexes().count(index_) > 0;
        s.invisible = !isValid();
        return s;
    }

private:
    // Becomes null when the view is destroyed, so an element still held by an assistive client
    // answers with empty values.
    QPointer<CollectionView> view_;
    qsizetype index_;
};

// The view as a list whose children are its loaded cells.
class CollectionViewAccessible : public QAccessibleWidget {
public:
    explicit CollectionViewAccessible(CollectionView* view) : QAccessibleWidget(view, QAccessible::List) {}
    ~CollectionViewAccessible() override {
        // Each id comes from registerAccessibleInterface() in child(); deleting by id also removes
        // the interface from Qt's cache.
        for (QAccessible::Id id : std::as_const(children_)) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    int childCount() const override { return int(view()->visibleCells().size()); }
    QAccessibleInterface* child(int i) const override {
        const auto cells = view()->visibleCells();
        if (i < 0 || i >= int(cells.size())) {
            return nullptr;
        }
        // i counts loaded cells only, while the cache is keyed by item index. If only items 1 and
        // 3 are loaded, child 1 is item 3.
        const qsizetype index = cells[std::size_t(i)]->index();
        // The same item index has to give the same interface object each time, because
        // indexOfChild() compares pointers.
        auto it = children_.constFind(index);
        if (it != children_.constEnd()) {
            return QAccessible::accessibleInterface(*it);
        }
        auto* cell = new CellAccessible(view(), index);
        children_.insert(index, QAccessible::registerAccessibleInterface(cell));
        return cell;
    }
    // Goes through child(), so looking for an element may create and register interfaces for the
    // cells before it.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; i < childCount(); ++i) {
            if (this->child(i) == child) {
                return i;
            }
        }
        return -1;
    }
    // Hit-tests by layout frame and then looks for a loaded cell with that index; an item without
    // a loaded cell gives no child.
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint local = view()->mapFromGlobal(QPoint(x, y));
        const auto index = view()->indexAt(local);
        const auto cells = view()->visibleCells();
        for (int i = 0; i < int(cells.size()); ++i) {
            if (index && cells[std::size_t(i)]->index() == *index) {
                return child(i);
            }
        }
        return nullptr;
    }

private:
    CollectionView* view() const { return static_cast<CollectionView*>(widget()); }
    // Filled on demand from the const child(), hence mutable. Entries stay until the destructor,
    // also for items that are no longer loaded.
    mutable QHash<qsizetype, QAccessible::Id> children_;
};

// Qt passes the class name with its namespace and tries base class names too, so subclasses of the
// view are also served. A null answer lets other factories have a go.
QAccessibleInterface* accessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("mosaro::CollectionView")) {
        if (auto* view = qobject_cast<CollectionView*>(object)) {
            return new CollectionViewAccessible(view);
        }
    }
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------- cells

void CollectionViewCell::mousePressed(QMouseEvent* event) {
    // view_ is set by dequeueReusableCell(); a cell made any other way has none and drops the
    // event.
    if (view_) {
        view_->handleMousePress(event);
    }
}

void CollectionViewCell::mouseDragged(QMouseEvent* event) {
    if (view_) {
        view_->handleMouseDrag(event);
    }
}

void CollectionViewCell::mouseReleased(QMouseEvent* event) {
    if (view_) {
        view_->handleMouseRelease(event);
    }
}

void CollectionViewCell::rightMousePressed(QMouseEvent* event) {
    if (view_) {
        view_->handleRightMousePress(event);
    }
}

void CollectionViewCell::setNeedsDisplay() {
    // An index of -1 marks a cell waiting in the reuse pool; it is not painted, so there is
    // nothing to update.
    if (view_ && index_ >= 0) {
        view_->updateCell(*this);
    }
}

void CollectionViewDataSource::didSelectItems(CollectionView&, const QList<qsizetype>&) {}
void CollectionViewDataSource::didDeselectItems(CollectionView&, const QList<qsizetype>&) {}

// A null identifier makes followPress() give up, so without an override a reload ends the press.
QVariant CollectionViewDataSource::itemIdentifier(CollectionView&, qsizetype) {
    return {};
}

// Null means that the item cannot be dragged, so beginItemDragIfNeeded() leaves the press alone.
QMimeData* CollectionViewDataSource::pasteboardWriter(CollectionView&, qsizetype) {
    return nullptr;
}

void CollectionViewDataSource::draggingEnded(CollectionView&, Qt::DropAction) {}

bool CollectionViewDataSource::validateDrop(CollectionView&, const QMimeData&, QPointF) {
    return false;
}

bool CollectionViewDataSource::acceptDrop(CollectionView&, const QMimeData&, QPointF) {
    return false;
}

// ---------------------------------------------------------------- view

CollectionView::CollectionView(QWidget* parent) : QWidget(parent) {
    // A static local is initialised once, so the factory is installed once per process however
    // many views are made.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    // Without tracking, move events arrive only while a button is held, and hovering would not be
    // noticed.
    setMouseTracking(true);
}

CollectionView::~CollectionView() {
    // Cells may reach back into the view while they go.
    visible_.clear();
    // The plain pointers go before their owner cells_, so a cell that calls the view from its
    // destructor finds no cell that is already freed.
    reusePool_.clear();
    pressedCell_ = hoveredCell_ = nullptr;
    cells_.clear();
}

void CollectionView::setCollectionViewLayout(std::unique_ptr<CollectionViewLayout> layout) {
    layout_ = std::move(layout);
    invalidateLayout();
}

// A second registration under the same identifier replaces the factory; cells made by the earlier
// one remain in use.
void CollectionView::registerCell(const QString& identifier, CellFactory factory) {
    factories_.insert(identifier, std::move(factory));
}

CollectionViewCell* CollectionView::dequeueReusableCell(const QString& identifier, qsizetype index) {
    CollectionViewCell* cell = nullptr;
    auto& pool = reusePool_[identifier];
    if (!pool.empty()) {
        // Last in, first out. followPress() depends on this order to get the pressed cell back.
        cell = pool.back();
        pool.pop_back();
        cell->prepareForReuse();
    } else {
        // An identifier that was not registered yields null, which callers treat as an item
        // without a cell.
        auto factory = factories_.value(identifier);
        if (!factory) {
            return nullptr;
        }
        // Held through unique_ptr, so the cell's address stays the same when the vector grows and
        // the plain pointers remain valid.
        cells_.push_back(factory());
        cell = cells_.back().get();
        cell->view_ = this;
    }
    // Set before the data source fills the cell; the frame comes later, in place().
    cell->index_ = index;
    return cell;
}

void CollectionView::reloadData() {
    // The pressed cell is kept out of the loop below so that followPress() can put it into the
    // pool last.
    CollectionViewCell* pressed = std::exchange(pressedCell_, nullptr);
    for (CollectionViewCell* cell : visible_) {
        if (cell && cell != pressed) {
            cell->index_ = -1;
            reusePool_[cell->reuseIdentifier()].push_back(cell);
        }
    }
    visible_.clear();
    hoveredCell_ = nullptr;
    itemCount_ = dataSource_ ? std::max<qsizetype>(dataSource_->numberOfItems(*this), 0) : 0;
    visible_.assign(std::size_t(itemCount_), nullptr);
    // The selection is kept by index, not by item identity: {2, 7} becomes {2} when five items
    // remain. The data source is not told.
    std::erase_if(selection_, [this](qsizetype i) { return i >= itemCount_; });
    layoutValid_ = false;
    // The order matters: followPress() places its cell and needs the new frames, and it must run
    // before loadVisibleCells(), which could otherwise hand the pressed cell to another item.
    layoutIfNeeded();
    followPress(pressed);
    loadVisibleCells();
    update();
}

void CollectionView::followPress(CollectionViewCell* pressed) {
    // Taken out first, so that each early return leaves nothing pending for the release.
    const std::optional<qsizetype> pending = std::exchange(pendingSingleSelection_, std::nullopt);
    if (!pressed) {
        return;
    }
    // Last in the pool: the next cell handed out.
    pressed->index_ = -1;
    reusePool_[pressed->reuseIdentifier()].push_back(pressed);
    if (!dataSource_ || pressedItem_.isNull()) {
        return;
    }
    for (qsizetype i = 0; i < itemCount_; ++i) {
        if (dataSource_->itemIdentifier(*this, i) != pressedItem_) {
            continue;
        }
        // The data source normally dequeues here. If the item now uses another reuse identifier, a
        // different cell comes back and the press ends.
        CollectionViewCell* cell = dataSource_->cellForItem(*this, i);
        if (cell) {
            visible_[std::size_t(i)] = cell;
            place(cell, i);
        }
        // A press on a cell that now shows another item must not act on it.
        if (cell == pressed) {
            pressedCell_ = cell;
            // The pending selection moves to the item's new index: pressed at 3 and now at 1, the
            // release selects 1.
            pendingSingleSelection_ = pending ? std::optional(i) : std::nullopt;
        }
        return;
    }
}

void CollectionView::invalidateLayout() {
    // Only marks the layout; the repaint requested next, or an earlier layoutIfNeeded(), does the
    // work.
    layoutValid_ = false;
    update();
}

void CollectionView::layoutIfNeeded() {
    if (!layout_) {
        return;
    }
    // A valid layout is kept unless the layout object itself says that the current size needs new
    // frames.
    if (layoutValid_ && !layout_->shouldInvalidateForBoundsChange(QSizeF(size()))) {
        return;
    }
    layout_->prepare(QSizeF(size()), itemCount_);
    layoutValid_ = true;
    // Cells already loaded must follow their new frames; items without a cell get theirs when
    // loaded.
    for (qsizetype i = 0; i < qsizetype(visible_.size()); ++i) {
        if (CollectionViewCell* cell = visible_[std::size_t(i)]) {
            place(cell, i);
        }
    }
}

void CollectionView::loadVisibleCells() {
    if (!layout_ || !dataSource_) {
        return;
    }
    // Uses the view's own rectangle without contentOffsetX_, so a swipe does not change which
    // cells are loaded. Cells loaded earlier are kept.
    for (qsizetype index : layout_->itemsInRect(QRectF(rect()))) {
        // visible_ has exactly itemCount_ slots, so a larger index from the layout must not be
        // used; a filled slot is not asked for again.
        if (index >= itemCount_ || visible_[std::size_t(index)]) {
            continue;
        }
        if (CollectionViewCell* cell = dataSource_->cellForItem(*this, index)) {
            visible_[std::size_t(index)] = cell;
            place(cell, index);
        }
    }
}

void CollectionView::place(CollectionViewCell* cell, qsizetype index) {
    cell->index_ = index;
    const QRectF frame = layout_ ? layout_->frameForItem(index).value_or(QRectF()) : QRectF();
    // layoutCell() runs only when the frame really changed, so repeated layout passes cost little.
    // An item without a frame gets an empty one.
    if (frame != cell->frame_) {
        cell->frame_ = frame;
        cell->layoutCell();
    }
}

CollectionViewCell* CollectionView::cellForItem(qsizetype index) const {
    if (index < 0 || index >= qsizetype(visible_.size())) {
        return nullptr;
    }
    return visible_[std::size_t(index)];
}

std::vector<CollectionViewCell*> CollectionView::visibleCells() const {
    std::vector<CollectionViewCell*> cells;
    for (CollectionViewCell* cell : visible_) {
        if (cell) {
            cells.push_back(cell);
        }
    }
    return cells;
}

std::optional<qsizetype> CollectionView::indexAt(QPointF point) const {
    if (!layout_) {
        return std::nullopt;
    }
    // With an offset of -200, a point at x 50 in the view is x 250 in the content.
    const QPointF content = point - QPointF(contentOffsetX_, 0);
    // Walks the frames of all items, loaded or not; where frames overlap, the lowest index wins.
    for (qsizetype i = 0; i < itemCount_; ++i) {
        if (auto frame = layout_->frameForItem(i); frame && frame->contains(content)) {
            return i;
        }
    }
    return std::nullopt;
}

CollectionViewCell* CollectionView::cellAt(QPointF point) const {
    const auto index = indexAt(point);
    return index ? cellForItem(*index) : nullptr;
}

// ---------------------------------------------------------------- selection

void CollectionView::changeSelection(const std::set<qsizetype>& next, bool notify) {
    // Both differences are taken against the old set before it is replaced: from {1, 2} to {2, 3},
    // 1 is removed and 3 added.
    QList<qsizetype> added;
    QList<qsizetype> removed;
    for (qsizetype i : next) {
        if (!selection_.count(i)) {
            added << i;
        }
    }
    for (qsizetype i : selection_) {
        if (!next.count(i)) {
            removed << i;
        }
    }
    // Stored before the callbacks, so a data source that reads selectionIndexes() sees the new
    // state; deselection is reported first.
    selection_ = next;
    if (notify && dataSource_) {
        if (!removed.isEmpty()) {
            dataSource_->didDeselectItems(*this, removed);
        }
        if (!added.isEmpty()) {
            dataSource_->didSelectItems(*this, added);
        }
    }
}

void CollectionView::selectItems(const QList<qsizetype>& indexes) {
    std::set<qsizetype> next = selection_;
    for (qsizetype i : indexes) {
        // Indexes out of range are dropped silently, which keeps every stored index below the item
        // count.
        if (i >= 0 && i < itemCount_) {
            next.insert(i);
        }
    }
    changeSelection(next, false);
}

void CollectionView::deselectItems(const QList<qsizetype>& indexes) {
    std::set<qsizetype> next = selection_;
    for (qsizetype i : indexes) {
        next.erase(i);
    }
    changeSelection(next, false);
}

void CollectionView::deselectAll() {
    changeSelection({}, false);
}

void CollectionView::handleMousePress(QMouseEvent* event) {
    if (!isSelectable) {
        return;
    }
    const auto index = indexAt(event->position());
    if (!index) {
        changeSelection({}, true);
        return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers();
    std::set<qsizetype> next;
    // Pressing 2 while {1, 2, 3} is selected leaves all three selected; handleMouseRelease()
    // reduces them to {2} unless a drag began.
    if (allowsMultipleSelection && !(mods & (Qt::ControlModifier | Qt::ShiftModifier)) &&
        selection_.size() > 1 && selection_.count(*index)) {
        pendingSingleSelection_ = *index; // decided on release: the selection may be dragged
        return;
    }
    // Ctrl is tested first and wins when both keys are held. Shift adds just the pressed item, not
    // the range up to it. Without multiple selection both keys are ignored.
    if (allowsMultipleSelection && (mods & Qt::ControlModifier)) {
        next = selection_;
        if (next.count(*index)) {
            next.erase(*index);
        } else {
            next.insert(*index);
        }
    } else if (allowsMultipleSelection && (mods & Qt::ShiftModifier)) {
        next = selection_;
        next.insert(*index);
    } else {
        next = {*index};
    }
    changeSelection(next, true);
}

void CollectionView::handleMouseDrag(QMouseEvent*) {}

void CollectionView::handleMouseRelease(QMouseEvent*) {
    // The exchange clears the pending index whatever follows, and the count check guards against
    // an index that no longer exists.
    if (const auto index = std::exchange(pendingSingleSelection_, std::nullopt);
        index && *index < itemCount_) {
        changeSelection({*index}, true);
    }
}

void CollectionView::handleRightMousePress(QMouseEvent*) {}

// ---------------------------------------------------------------- drawing

void CollectionView::setContentOffsetX(double offset) {
    // A running animation has to stop, or its next step would overwrite the offset set here.
    if (offsetAnimation_ && offsetAnimation_->state() == QAbstractAnimation::Running) {
        offsetAnimation_->stop();
    }
    contentOffsetX_ = offset;
    update();
}

void CollectionView::animateContentOffsetX(double target, int milliseconds) {
    if (!offsetAnimation_) {
        // Made on first use as a child of the view and reused afterwards, so the connection exists
        // only once.
        offsetAnimation_ = new QVariantAnimation(this);
        offsetAnimation_->setEasingCurve(QEasingCurve::OutCubic);
        connect(offsetAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            contentOffsetX_ = value.toDouble();
            update();
        });
    }
    offsetAnimation_->stop();
    offsetAnimation_->setDuration(milliseconds);
    // Starts from the present offset, so an interrupted move does not jump: stopped at -120 on the
    // way to -400, a new target of 0 runs from -120 to 0.
    offsetAnimation_->setStartValue(contentOffsetX_);
    offsetAnimation_->setEndValue(target);
    offsetAnimation_->start();
}

double CollectionView::contentOffsetTarget() const {
    if (offsetAnimation_ && offsetAnimation_->state() == QAbstractAnimation::Running) {
        return offsetAnimation_->endValue().toDouble();
    }
    return contentOffsetX_;
}

void CollectionView::setContentOpacity(double opacity) {
    contentOpacity_ = opacity;
    update();
}

void CollectionView::updateCell(const CollectionViewCell& cell) {
    // paintBounds() is relative to the cell's origin. Bounds of (-4, -4, 108, 108) in a cell at
    // (200, 50) with offset -100 give (96, 46, 108, 108), and the extra pixel on each side makes
    // (95, 45, 110, 110).
    const QRectF bounds =
        cell.paintBounds().translated(cell.frame().topLeft()).translated(contentOffsetX_, 0);
    update(bounds.toAlignedRect().adjusted(-1, -1, 1, 1));
}

void CollectionView::paintEvent(QPaintEvent* event) {
    // invalidateLayout() only marks the layout, so frames and cells are brought up to date here
    // before anything is drawn.
    layoutIfNeeded();
    loadVisibleCells();
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                           QPainter::TextAntialiasing);
    // The exposed rectangle goes into content coordinates, where the cells' frames are.
    const QRectF dirty = QRectF(event->rect()).translated(-contentOffsetX_, 0);
    painter.save();
    // QPainter opacity is absolute: a cell that sets its own replaces this value. The restore
    // after the loop keeps the overlay free of it.
    painter.setOpacity(contentOpacity_);
    painter.translate(contentOffsetX_, 0);
    for (CollectionViewCell* cell : visible_) {
        if (!cell) {
            continue;
        }
        const QPointF origin = cell->frame().topLeft();
        // Tests the paint bounds rather than the frame, since a cell may draw beyond its frame.
        if (!cell->paintBounds().translated(origin).intersects(dirty)) {
            continue;
        }
        painter.save();
        painter.translate(origin);
        cell->paint(painter);
        painter.restore();
    }
    painter.restore();
    paintOverlay(painter);
    noteFirstCompleteFrame();
}

// Start-up time as the process sees it: the first frame of a shown grid with
// every visible cell complete, logged once.
void CollectionView::noteFirstCompleteFrame() const {
    // Shared by all views in the process, so one frame is logged in total.
    static bool noted = false;
    if (noted || !window()->isVisible()) {
        return;
    }
    bool anyCell = false;
    for (const CollectionViewCell* cell : visible_) {
        if (cell) {
            if (!cell->isContentReady()) {
                // One unfinished cell is enough to wait; the next paint checks again.
                return;
            }
            anyCell = true;
        }
    }
    if (!anyCell) {
        return;
    }
    // Set before the time is read, so if no elapsed time is available nothing is logged later
    // either.
    noted = true;
    if (const auto elapsed = ProcessClock::secondsSinceStart()) {
        qCInfo(MosaroLogger::ui(), "First grid frame drawn %.0f ms after process start", *elapsed * 1000.0);
    }
}

void CollectionView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (layout_ && layout_->shouldInvalidateForBoundsChange(QSizeF(size()))) {
        invalidateLayout();
    }
    // Done at once rather than at the next paint, so a larger view has its additional cells as
    // soon as the resize is over.
    layoutIfNeeded();
    loadVisibleCells();
}

// ---------------------------------------------------------------- mouse

void CollectionView::mousePressEvent(QMouseEvent* event) {
    CollectionViewCell* cell = cellAt(event->position());
    // A right press leaves pressedCell_ and the pending selection untouched, so a left press in
    // progress goes on.
    if (event->button() == Qt::RightButton) {
        if (cell) {
            cell->rightMousePressed(event);
        } else {
            handleRightMousePress(event);
        }
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // Later moves and the release go to this cell even when the pointer has left it.
    pressedCell_ = cell;
    // Remembered now, because after a reload the index may belong to another item.
    pressedItem_ = cell && dataSource_ ? dataSource_->itemIdentifier(*this, cell->index()) : QVariant();
    pressPoint_ = event->position();
    dragAsked_ = false;
    // Cleared before the press is handed on, since handleMousePress() may set it anew.
    pendingSingleSelection_.reset();
    if (cell) {
        cell->mousePressed(event);
    } else {
        handleMousePress(event);
    }
}

// Qt sends a double-click event in place of the second press; treating it as a press keeps quick
// clicks from being lost.
void CollectionView::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}

void CollectionView::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) {
        if (pressedCell_) {
            pressedCell_->mouseDragged(event);
            // mouseDragged() may cause a reload that ends the press, so this call tests
            // pressedCell_ again. Hover stays as it is while the button is held.
            beginItemDragIfNeeded(event);
        } else {
            handleMouseDrag(event);
        }
        return;
    }
    setHoveredCell(cellAt(event->position()));
}

void CollectionView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    CollectionViewCell* cell = pressedCell_;
    // Cleared before the handler runs, so a reload it triggers does not take the finished press
    // for one in progress.
    pressedCell_ = nullptr;
    if (cell) {
        cell->mouseReleased(event);
    } else {
        handleMouseRelease(event);
    }
    setHoveredCell(cellAt(event->position()));
}

// ---------------------------------------------------------------- drag and drop

void CollectionView::beginItemDragIfNeeded(QMouseEvent* event) {
    // The distance is the sum of both axes: with a start distance of 10, moving 6 right and 4 down
    // starts a drag, 6 and 3 does not.
    if (dragAsked_ || dragSessionRunning_ || !pressedCell_ || !dataSource_ ||
        (event->position() - pressPoint_).manhattanLength() < QApplication::startDragDistance()) {
        return;
    }
    // Set before the data source is asked, so a refusal is not followed by another request on each
    // further movement.
    dragAsked_ = true;
    const qsizetype index = pressedCell_->index();
    if (index < 0) {
        return;
    }
    std::unique_ptr<QMimeData> data(dataSource_->pasteboardWriter(*this, index));
    if (!data) {
        return; // not dragged: the press goes on as a click or a swipe
    }
    // An override must leave the cell at this index loaded, because its frame is read just below.
    dragSessionWillBegin();
    qCDebug(MosaroLogger::dragDrop(), "Drag session started at index %lld", static_cast<long long>(index));
    // The selection is being dragged, so the release must no longer reduce it to one item.
    pendingSingleSelection_.reset();
    const QPixmap image = dragImage(index);
    const QPoint hotSpot = (pressPoint_ - cellForItem(index)->frame().topLeft()).toPoint();
    // The press ends here, so a reload during the drag treats the cell like any other.
    CollectionViewCell* cell = std::exchange(pressedCell_, nullptr);

    // A turned page replaces this view while the drag runs; it may be gone afterwards.
    QPointer<CollectionView> self(this);
    dragSessionRunning_ = true;
    Qt::DropAction action = Qt::IgnoreAction;
    if (dragRunner) {
        // A copy is run, since the member would be destroyed along with the view while still
        // executing.
        auto run = dragRunner;
        action = run(std::move(data), image, hotSpot);
    } else {
        auto* drag = new QDrag(window()); // the window outlives a replaced page
        // QDrag takes ownership of the data, hence release().
        drag->setMimeData(data.release());
        drag->setPixmap(image);
        drag->setHotSpot(hotSpot);
        // Without a compositing manager the image's clear parts stay clear.
        const DragWindowShape shape(image);
        // Blocks in its own event loop until the drop or cancellation, so reloads and even the
        // view's destruction can happen inside this call.
        action = drag->exec(Qt::MoveAction | Qt::LinkAction, Qt::MoveAction);
        drag->deleteLater();
    }
    if (!self) {
        return;
    }
    dragSessionRunning_ = false;
    // The release went to the drag, so the cell never sees one.
    if (std::find(visible_.begin(), visible_.end(), cell) != visible_.end()) {
        // Only a cell that is still loaded is told; one that a reload left in the reuse pool is
        // skipped.
        cell->dragSessionEnded();
    }
    if (dataSource_) {
        dataSource_->draggingEnded(*this, action);
    }
}

QPixmap CollectionView::dragImage(qsizetype index) const {
    const CollectionViewCell* cell = cellForItem(index);
    if (!cell || cell->frame().isEmpty()) {
        return {};
    }
    // The image has device pixels but is painted in logical units: a cell of 96 by 96 at ratio 2
    // gets 192 by 192 pixels.
    const qreal ratio = devicePixelRatioF();
    // An image with alpha, cleared, whatever the platform's pixmaps are: only
    // what the cell draws has colour. Nothing is faded either: where the
    // platform cannot composite the drag window it lays the image on an
    // opaque ground, and every half-transparent pixel shows that ground.
    QImage image((cell->frame().size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is moved into the pixmap.
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        const_cast<CollectionViewCell*>(cell)->paintDragImage(painter);
    }
    return QPixmap::fromImage(std::move(image));
}

bool CollectionView::validateDragAt(QDropEvent* event) {
    if (!dataSource_ || !event->mimeData()) {
        return false;
    }
    const QPointF content = event->position() - QPointF(contentOffsetX_, 0);
    return dataSource_->validateDrop(*this, *event->mimeData(), content);
}

void CollectionView::dragEnterEvent(QDragEnterEvent* event) {
    // Entering is judged by the same rule as moving; QDragEnterEvent derives from QDragMoveEvent.
    dragMoveEvent(event);
}

void CollectionView::dragMoveEvent(QDragMoveEvent* event) {
    if (validateDragAt(event)) {
        // The answer is a move, whatever action the source proposed.
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CollectionView::dropEvent(QDropEvent* event) {
    const QPointF content = event->position() - QPointF(contentOffsetX_, 0);
    // validateDrop() is not called again here, so acceptDrop() has to decide by itself whether it
    // takes the data.
    if (dataSource_ && event->mimeData() && dataSource_->acceptDrop(*this, *event->mimeData(), content)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CollectionView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHoveredCell(nullptr);
}

void CollectionView::setHoveredCell(CollectionViewCell* cell) {
    if (cell == hoveredCell_) {
        return;
    }
    CollectionViewCell* previous = hoveredCell_;
    // Updated before the callbacks, so code they run already sees the new hovered cell; the old
    // cell's exit comes before the new one's entry.
    hoveredCell_ = cell;
    if (previous) {
        previous->mouseExited();
    }
    if (cell) {
        cell->mouseEntered();
    }
}

} // namespace mosaro

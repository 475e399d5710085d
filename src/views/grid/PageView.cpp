/*
 * Hosts the collection view that shows one page of the grid and feeds it from a coordinator, which
 * is its data source. The constructor builds the view, layout and observers once; updateView()
 * then brings them in line with new inputs and the state, and reloads the cells. Swipes arrive
 * through closures placed in the swipe handler, which reach the view by a weak pointer and check
 * its flags before giving feedback. Root pages publish their layout in the state, and group pages
 * take it from there as a reference.
 */
#include "views/grid/PageView.h"

#include "model/MosaroItemNode.h"
#include "model/MosaroPageNode.h"
#include "model/MosaroState.h"
#include "platform/Dispatch.h"
#include "settings/MosaroLogger.h"
#include "shell/SwipeGestureHandler.h"
#include "views/grid/FixedColumnsFlowLayout.h"
#include "views/grid/NonFocusCollectionView.h"
#include "views/grid/PageViewCoordinator.h"
#include "views/grid/SimpleCollectionViewItem.h"

#include <algorithm>
#include <cmath>

namespace mosaro {
namespace {

// MOSARO_LOG_CELL_FRAMES=1 logs where every cell lies in its window, for
// end-to-end checks that drive the pointer.
void logCellFrames(const PageView& page, const CollectionView& view) {
    // The variable is read once per process, so changing it later has no effect.
    static const bool enabled = qEnvironmentVariableIntValue("MOSARO_LOG_CELL_FRAMES") == 1;
    if (!enabled || !page.isVisible() || view.size().isEmpty() || !page.inputs().page) {
        return;
    }
    for (const CollectionViewCell* cell : view.visibleCells()) {
        // Holds because makeCollectionView() registers SimpleCollectionViewItem as the cell class;
        // registering another kind would break this cast.
        const auto* item = static_cast<const SimpleCollectionViewItem*>(cell);
        const QRect frame = cell->frame().toAlignedRect();
        const QPoint origin = view.mapTo(view.window(), frame.topLeft());
        qCDebug(MosaroLogger::ui(), "Cell frame page=%lld index=%lld id=%lld x=%d y=%d w=%d h=%d title=%s",
                static_cast<long long>(page.inputs().page->id), static_cast<long long>(cell->index()),
                static_cast<long long>(item->itemData ? item->itemData->id : -1), origin.x(), origin.y(),
                frame.width(), frame.height(), item->itemData ? qUtf8Printable(item->itemData->title) : "");
    }
}

// The swipe feedback acts only on a page that may be swiped right now.
bool feedbackAllowed(const PassthroughCollectionView* view) {
    // A null view counts as not allowed, so the swipe closures can pass their weak pointer without
    // a check of their own.
    return view && view->isSwipeEnabled && !view->isEditMode && !view->isInSearchMode;
}

} // namespace

// The coordinator is built from inputs_, so inputs_ has to be declared before it: members are
// initialized in the order of their declaration.
PageView::PageView(Inputs inputs, QWidget* parent, QSize size)
    : QWidget(parent), inputs_(std::move(inputs)), coordinator_(std::make_unique<Coordinator>(inputs_)) {
    // The size comes first because makeCollectionView() gives the collection view the widget's
    // current rect().
    if (size.isValid()) {
        resize(size);
    }
    makeCollectionView();
    updateView(inputs_);
}

PageView::~PageView() {
    // The view goes before the coordinator it asks for cells.
    collectionView_->setDataSource(nullptr);
    // Left to the QWidget base destructor, this child would be deleted only after coordinator_ is
    // gone.
    delete collectionView_;
}

// Ends the observing that makeCollectionView() started, while the widget itself lives on.
// updateView() does not start it again.
void PageView::retire() {
    coordinator_->notificationHandler().removeObservers();
}

FixedColumnsFlowLayout* PageView::gridLayout() const {
    return coordinator_->layout;
}

// True only for a page in group view whose parent is a group with at least two pages. The kind is
// checked first because the container is then used without a null test.
bool PageView::isMultiPageGroup(const Inputs& inputs) {
    if (!inputs.isGroupView || !inputs.page) {
        return false;
    }
    NodePtr parent = inputs.page->parentNode();
    if (!parent || parent->kind() != NodeKind::group) {
        return false;
    }
    return parent->asPagesContainer()->pages.size() > 1;
}

void PageView::makeCollectionView() {
    auto* view = new NonFocusCollectionView(this);
    collectionView_ = view;
    view->setDataSource(coordinator_.get());
    view->swipeHandler = inputs_.swipeHandler;
    view->isSwipeEnabled = inputs_.isEnabled;
    view->isInSearchMode = !inputs_.searchText.isEmpty();

    auto layout = std::make_unique<FixedColumnsFlowLayout>();
    layout->isGroupView = inputs_.isGroupView;
    layout->isMultiPageGroup = isMultiPageGroup(inputs_);
    // The coordinator keeps a plain pointer, taken before the view receives ownership of the
    // layout. linkLayout() below works through that pointer.
    coordinator_->layout = layout.get();
    view->setCollectionViewLayout(std::move(layout));
    linkLayout();

    view->isSelectable = true;
    view->allowsMultipleSelection = false;
    view->setAcceptDrops(true); // plain-text drags only: the coordinator refuses the rest
    view->setObjectName(QStringLiteral("mosaro_collection_view"));
    view->setAccessibleName(QStringLiteral("Mosaro"));
    coordinator_->collectionView = view;
    // The cell class has to be registered before updateView() in the constructor first reloads the
    // data.
    view->registerCell(QString::fromLatin1(SimpleCollectionViewItem::identifier),
                       [] { return std::make_unique<SimpleCollectionViewItem>(); });
    view->setGeometry(rect());
    // The coordinator outlives its collection view (see the destructor).
    view->onEmptyAreaRightClick = [coordinator = coordinator_.get()](QPoint globalPosition) {
        coordinator->showSelectionMenu(globalPosition);
    };
    coordinator_->notificationHandler().startObserving();
    if (inputs_.swipeHandler && inputs_.isEnabled && inputs_.searchText.isEmpty()) {
        installSwipeHooks(true);
    }
}

// Runs at each update, so the root page updated last is the one whose layout the state holds. A
// group page gets null from the cast when no such layout is there.
void PageView::linkLayout() {
    FixedColumnsFlowLayout* layout = coordinator_->layout;
    MosaroState* state = inputs_.appState;
    if (!layout || !state) {
        return;
    }
    if (inputs_.isGroupView) {
        layout->referenceLayout = qobject_cast<FixedColumnsFlowLayout*>(state->rootGridLayout.data());
    } else {
        state->rootGridLayout = layout;
    }
}

// Takes the inputs by value, so the constructor can pass inputs_ itself. The coordinator and the
// view's flags are brought up to date before reloadData(), because the cells are made from them.
void PageView::updateView(Inputs inputs) {
    inputs_ = std::move(inputs);
    Coordinator& c = *coordinator_;
    NonFocusCollectionView* view = collectionView_;
    MosaroState* state = inputs_.appState;
    const bool editMode = state && state->isEditMode();
    const bool searching = !inputs_.searchText.isEmpty();

    c.setApps(inputs_.apps);
    c.setIsEnabled(inputs_.isEnabled);
    c.searchText = inputs_.searchText;
    view->isEditMode = editMode;
    view->isInSearchMode = searching;
    view->isSwipeEnabled = inputs_.isEnabled;

    if (inputs_.swipeHandler) {
        // Swipes get feedback on an enabled page outside a search; otherwise the hooks are taken
        // out. onSwipeBegin is left as it is in both cases.
        if (inputs_.isEnabled && !searching) {
            installSwipeHooks(false);
        } else {
            clearSwipeHooks();
        }
    }

    if (FixedColumnsFlowLayout* layout = c.layout) {
        // The group may have gained or lost pages since the last update.
        layout->isMultiPageGroup = isMultiPageGroup(inputs_);
        linkLayout();
    }

    if (NodePtr parent = inputs_.page ? inputs_.page->parentNode() : nullptr) {
        if (MosaroPagesContainer* container = parent->asPagesContainer()) {
            const auto& pages = container->pages;
            // The page is looked up by id, not by pointer; one that is not found counts as the
            // first. Of three pages, the one at index 0 can only swipe left (0 < 2), the one at 1
            // both ways, and the one at 2 only right. Without a parent container the two flags
            // keep their values.
            auto it = std::find_if(pages.begin(), pages.end(),
                                   [&](const PagePtr& p) { return p->id == inputs_.page->id; });
            const qsizetype i = it == pages.end() ? 0 : qsizetype(it - pages.begin());
            view->canSwipeLeft = i < qsizetype(pages.size()) - 1;
            view->canSwipeRight = i > 0;
        }
    }

    view->isSelectable = true;
    view->allowsMultipleSelection = editMode;

    // The keyboard selection: the best search result, else a reveal request once.
    const std::vector<ItemPtr>& apps = c.apps();
    // In edit mode neither branch runs, so the keyboard selection is left alone. The same holds
    // for a search without results.
    if (!editMode && searching && !apps.empty()) {
        c.setSelectedItemId(apps.front()->id);
    } else if (!searching && !editMode) {
        const auto& request = state ? state->revealRequest() : std::optional<MosaroState::RevealRequest>();
        const bool onThisPage = request && std::any_of(apps.begin(), apps.end(), [&](const ItemPtr& item) {
                                    return item->id == request->itemId;
                                });
        if (!request || !onThisPage) {
            c.setSelectedItemId(std::nullopt);
        } else if (c.appliedRevealId != request->id) {
            c.appliedRevealId = request->id;
            c.setSelectedItemId(request->itemId);
        }
    }

    view->reloadData();
    // The marks are applied after the reload, so that they go to the cells it has put in place.
    if (editMode) {
        c.applySelectionMarks();
    }
    logCellFrames(*this, *view);
}

void PageView::installSwipeHooks(bool includingBegin) {
    SwipeGestureHandler* handler = inputs_.swipeHandler;
    if (!handler) {
        return;
    }
    // The destructor does not clear the hooks, so the handler may still call them after the view
    // is gone; the QPointer is null by then and they do nothing.
    QPointer<NonFocusCollectionView> weak(collectionView_);
    if (includingBegin) {
        handler->onSwipeBegin = [] {};
    }
    handler->onSwipeProgress = [weak](double progress) {
        NonFocusCollectionView* view = weak;
        if (!feedbackAllowed(view)) {
            return;
        }
        SwipeFeedbackRenderer& renderer = view->feedbackRenderer();
        // Progress 0.5 gives offset 40, strength 0.5 and a content shift of 12. Progress -1.5
        // gives -120 and a shift of -36, but strength stops at 1.
        const double offset = 80 * progress;
        if (!renderer.leftFeedbackOverlay || !renderer.rightFeedbackOverlay) {
            renderer.ensureOverlays();
        }
        const double strength = std::min(std::abs(offset) / 80, 1.0);
        // A positive offset moves the content right and shows the left side, whose feedback
        // depends on there being an earlier page. The opposite overlay is set to 0 because a swipe
        // may turn round midway.
        if (offset > 0) {
            renderer.showLeftFeedback(view->canSwipeRight, strength);
            renderer.rightFeedbackOverlay->opacity = 0;
        } else {
            renderer.showRightFeedback(view->canSwipeLeft, strength);
            renderer.leftFeedbackOverlay->opacity = 0;
        }
        renderer.rememberTransform();
        view->setContentOffsetX(0.3 * offset);
    };
    handler->onSwipeEnd = [weak] {
        NonFocusCollectionView* view = weak;
        if (!feedbackAllowed(view)) {
            return;
        }
        view->feedbackRenderer().removeOverlays();
        view->feedbackRenderer().restoreTransform(true);
    };
    handler->onSwipeAttempted = [weak] {
        if (NonFocusCollectionView* view = weak; feedbackAllowed(view)) {
            view->feedbackRenderer().removeOverlays();
        }
        // The overlays go at once and the content returns 0.1 seconds later. In between the view
        // may be destroyed or enter edit mode, so both are checked again.
        MainQueue::asyncAfter(0.1, [weak] {
            NonFocusCollectionView* view = weak;
            if (feedbackAllowed(view)) {
                view->feedbackRenderer().restoreTransform(true);
            }
        });
    };
}

void PageView::clearSwipeHooks() {
    if (SwipeGestureHandler* handler = inputs_.swipeHandler) {
        handler->onSwipeProgress = nullptr;
        handler->onSwipeEnd = nullptr;
        handler->onSwipeAttempted = nullptr;
    }
}

void PageView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout manages the collection view, so its size is set by hand. The constructor's
    // resize() comes before that view exists, but Qt holds back a hidden widget's resize event
    // until it is shown.
    collectionView_->setGeometry(rect());
    logCellFrames(*this, *collectionView_);
}

void PageView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Frames are not logged for an invisible page, so the updates made before it was shown left no
    // entry.
    logCellFrames(*this, *collectionView_);
}

} // namespace mosaro

/*
 * Shows one page of a container at a time, turns pages with a slide and fade, and keeps the page
 * selectors, swipes, drags and shared state in step with the page shown. A change of page goes
 * through setCurrentPage, which tells the state through changePage and then redraws through
 * refresh. refresh builds or updates the page view and hands a new one to replacePageView, which
 * runs the transition. direction_ has to be set before setCurrentPage, because the animation reads
 * it. Page order, titles and categories are changed in the live pages first and saved afterwards.
 */
#include "views/main/ContainerView.h"

#include "model/LaunchpadDB.h"
#include "model/LaunchpadRoot.h"
#include "model/MosaroAppNode.h"
#include "model/MosaroModel.h"
#include "model/MosaroPageNode.h"
#include "platform/Dispatch.h"
#include "settings/Configuration.h"
#include "settings/MosaroLogger.h"
#include "shell/AnalyticsService.h"
#include "shell/SwipeGestureHandler.h"
#include "views/grid/FixedColumnsFlowLayout.h"
#include "views/grid/IconLoader.h"
#include "views/grid/NonFocusCollectionView.h"
#include "views/grid/PageView.h"
#include "views/grid/PreparedPixmaps.h"
#include "views/grid/ScaledIconCache.h"
#include "views/grid/SimpleCollectionViewItem.h"
#include "views/main/CategoryPageSelectorView.h"
#include "views/main/CirclePageSelector.h"
#include "views/toolbar/SearchEngine.h"

#include <QDragMoveEvent>
#include <QMimeData>
#include <QPainter>
#include <QVariantAnimation>
#include <QtWidgets/QBoxLayout>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace mosaro {
namespace {

// Draws whatever its owner says; takes no mouse events.
class PaintedLayer : public QWidget {
public:
    PaintedLayer(QWidget* parent, std::function<void(QPainter&)> draw)
        : QWidget(parent), draw_(std::move(draw)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        draw_(painter);
    }

private:
    std::function<void(QPainter&)> draw_;
};

// A clear layer that takes every click.
class ClickCatcher : public QWidget {
public:
    ClickCatcher(QWidget* parent, std::function<void()> onClick)
        : QWidget(parent), onClick_(std::move(onClick)) {}

protected:
    void mousePressEvent(QMouseEvent*) override { onClick_(); }

private:
    std::function<void()> onClick_;
};

// pages() returns a reference, so it needs an empty list that outlives the call when there is no
// container.
const std::vector<PagePtr> noPages;

// Checks the stored type, not whether it converts: a QVariant holding the text "3" would convert
// to 3 but is refused.
bool isIntegerType(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// One screenful of search results: rows times columns, each counted as at least 1, so 0 rows and 7
// columns give 7. A product too large for qint64 becomes its maximum instead of wrapping round.
qint64 capacityLimit() {
    const Configuration& config = Configuration::shared();
    qint64 limit = 0;
    if (__builtin_mul_overflow(std::max<qint64>(config.MAX_ROWS(), 1), std::max<qint64>(config.MAX_COLS(), 1),
                               &limit)) {
        return std::numeric_limits<qint64>::max();
    }
    return limit;
}

} // namespace

ContainerView::ContainerView(Inputs inputs, QWidget* parent) : QWidget(parent), inputs_(std::move(inputs)) {
    setObjectName(QStringLiteral("mosaro_container_view"));

    pageArea_ = new QWidget(this);
    pageArea_->setObjectName(QStringLiteral("mosaro_page_area"));
    pageArea_->setAcceptDrops(true);
    pageArea_->installEventFilter(this);
    transitionOverlay_ = new PaintedLayer(pageArea_, [this](QPainter& painter) {
        if (outgoingPage_.isNull()) {
            return;
        }
        // The old page leaves toward the edge opposite the new one's entry.
        const double width = pageArea_->width();
        // Trailing sends the old page left. In an area 800 wide at progress 0.25 it stands at x =
        // -200 with opacity 0.75, while layoutPageArea puts the new page at x = 600, so the two
        // stay one width apart.
        const double sign = direction_ == PageTransitionDirection::trailing ? -1 : 1;
        painter.setOpacity(1 - transitionProgress_);
        painter.drawPixmap(QPointF(sign * transitionProgress_ * width, 0), outgoingPage_);
    });
    transitionOverlay_->hide();

    selector_ = new CirclePageSelector;
    selector_->setTransitionDirection = [this](PageTransitionDirection direction) { direction_ = direction; };
    selector_->setCurrentPageAnimated = [this](qsizetype page) { setCurrentPage(page, true); };
    selector_->reorderDrag()->callbacks = reorderCallbacks();

    bubbles_ = new CategoryPageSelectorView;
    bubbles_->setTransitionDirection = [this](PageTransitionDirection direction) { direction_ = direction; };
    bubbles_->setCurrentPageAnimated = [this](qsizetype page) { setCurrentPage(page, true); };
    bubbles_->setIsEditingPageTitle = [this](bool editing) { setIsEditingPageTitle(editing); };
    bubbles_->onSaveTitle = [this](const PagePtr& page, const QString& title) { savePageTitle(page, title); };
    bubbles_->onCategoryChange = [this](const PagePtr& page, std::optional<qint64> id) {
        savePageCategory(page, id);
    };
    bubbles_->reorderDrag()->callbacks = reorderCallbacks();

    selectorRow_ = new QWidget(this);
    auto* row = new QHBoxLayout(selectorRow_);
    row->setContentsMargins(0, 8, 0, 0); // 8 points above the selector
    row->setSpacing(0);
    row->addStretch(1);
    row->addWidget(selector_);
    row->addWidget(bubbles_);
    row->addStretch(1);
    hiddenSelectorBand_ = new QWidget(this);
    hiddenSelectorBand_->setFixedHeight(40);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(pageArea_, 1);
    column->addSpacing(8);
    column->addWidget(selectorRow_);
    column->addWidget(hiddenSelectorBand_);

    // Not part of the column layout, so its geometry is set by hand when editing starts and again
    // when the page area resizes.
    titleEditingLayer_ = new ClickCatcher(this, [this] { setIsEditingPageTitle(false); });
    titleEditingLayer_->hide();

    if (MosaroState* state = inputs_.appState) {
        connect(state, &MosaroState::objectWillChange, this, &ContainerView::scheduleRefresh);
        connect(state, &MosaroState::revealRequestChanged, this, [this] {
            applyRevealRequest(inputs_.appState ? inputs_.appState->revealRequest() : std::nullopt);
        });
    }
    connect(&Configuration::shared(), &Configuration::objectWillChange, this,
            &ContainerView::scheduleRefresh);
    // Titles take the label colour of the window's appearance.
    connect(&Configuration::shared(), &Configuration::windowAppearanceChanged, this,
            &ContainerView::scheduleRefresh);

    // Comes last because it can reach refresh, which uses the widgets made above. It redraws only
    // if the page index changes, so refresh follows in either case.
    resetForContainer();
    refresh();
}

ContainerView::~ContainerView() {
    tearDown();
}

// ---------------------------------------------------------------- inputs

MosaroPagesContainer* ContainerView::pagesContainer() const {
    return inputs_.container ? inputs_.container->asPagesContainer() : nullptr;
}

const std::vector<PagePtr>& ContainerView::pages() const {
    MosaroPagesContainer* container = pagesContainer();
    return container ? container->pages : noPages;
}

qsizetype ContainerView::pageCount() const {
    return qsizetype(pages().size());
}

void ContainerView::setContainer(NodePtr container) {
    // Compared by object, not by node id: another node object with the same id still starts again
    // from its first or revealed page.
    if (container.get() == inputs_.container.get()) {
        return;
    }
    inputs_.container = std::move(container);
    resetForContainer();
    refresh();
}

void ContainerView::setSearchText(const QString& text) {
    const QString old = inputs_.searchText;
    inputs_.searchText = text;
    // The swipe closures depend only on whether there is a search text, so going from "a" to "ab"
    // leaves them as they are.
    if (old.isEmpty() != text.isEmpty()) {
        configureSwipeHandler();
    }
    if (!text.isEmpty() && inputs_.appState) {
        inputs_.appState->setRevealRequest(std::nullopt);
    }
    refresh();
}

void ContainerView::setIsEnabled(bool enabled) {
    if (enabled == inputs_.isEnabled) {
        return;
    }
    inputs_.isEnabled = enabled;
    refresh();
    // Swipes and observers are set again 0.1 seconds later, by which time the view may be gone,
    // hence the guarded pointer. The delayed call reads isEnabled when it runs, so after two quick
    // switches the last one counts.
    QPointer<ContainerView> self(this);
    MainQueue::asyncAfter(0.1, [self] {
        if (self) {
            self->configureSwipeHandler();
            self->registerObservers();
        }
    });
}

void ContainerView::setSwipeHandler(SwipeGestureHandler* handler) {
    if (handler == inputs_.swipeHandler) {
        return;
    }
    inputs_.swipeHandler = handler;
    configureSwipeHandler();
    refresh();
}

void ContainerView::setShowPageSelector(bool show) {
    inputs_.showPageSelector = show;
    refresh();
}

// ---------------------------------------------------------------- pages

void ContainerView::setCurrentPage(qsizetype page, bool animated) {
    // Setting the same page does nothing, not even a redraw, and callers that set a one-shot flag
    // first must check for this.
    if (page == currentPage_) {
        return;
    }
    // Only negative values are clamped here; refresh limits an index past the end to the last page
    // when it picks the page to show.
    currentPage_ = std::max<qsizetype>(page, 0);
    // A one-shot request that refresh takes and clears. changePage runs before it, so a refresh
    // that the state's signals schedule meanwhile is covered by the direct one and does nothing.
    animateNextChange_ = animated;
    changePage(currentPage_);
    refresh();
}

void ContainerView::turnToPage(qsizetype target) {
    if (target > currentPage_) {
        direction_ = PageTransitionDirection::trailing;
    } else if (target < currentPage_) {
        direction_ = PageTransitionDirection::leading;
    }
    setCurrentPage(target, true);
}

void ContainerView::showNextPage() {
    // With no pages the bound is -1, and as the counts are signed the test simply fails.
    if (inputs_.searchText.isEmpty() && currentPage_ < pageCount() - 1) {
        NotificationCenter::defaultCenter().post(QStringLiteral("ClearAllHighlighting"));
        turnToPage(currentPage_ + 1);
    }
}

void ContainerView::showPreviousPage() {
    if (inputs_.searchText.isEmpty() && currentPage_ > 0) {
        NotificationCenter::defaultCenter().post(QStringLiteral("ClearAllHighlighting"));
        turnToPage(currentPage_ - 1);
    }
}

// Tells the state the new index and, for an ordinary turn, clears what belonged to the old page:
// the reveal request and the edit-mode selection. followPage and applyRevealRequest set a flag
// just before setCurrentPage to leave this part out; each flag serves one change.
void ContainerView::changePage(qsizetype newPage) {
    MosaroState* state = inputs_.appState;
    if (state) {
        if (inputs_.isGroupView) {
            state->setCurrentGroupPageIndex(newPage);
        } else {
            state->setCurrentPageIndex(newPage);
        }
    }
    if (isFollowingReorderedPage_) {
        isFollowingReorderedPage_ = false;
        return;
    }
    if (isApplyingReveal_) {
        isApplyingReveal_ = false;
        return;
    }
    if (state) {
        state->setRevealRequest(std::nullopt);
        if (state->isEditMode()) {
            state->setSelectedItemIds({});
        }
    }
    AnalyticsService::shared().captureEvent(QStringLiteral("mosaromac_page_navigated"),
                                            {{QStringLiteral("page_index"), qint64(newPage)}});
}

// Returns true when the request names a page of this container, which is then current, even if it
// already was. A group view takes only requests for its own group that also give a page within it;
// a root view uses the outer page index.
bool ContainerView::applyRevealRequest(const std::optional<MosaroState::RevealRequest>& request) {
    if (!request) {
        return false;
    }
    qsizetype target = 0;
    if (!inputs_.isGroupView) {
        target = request->location.pageIndex;
    } else {
        const auto& location = request->location;
        if (!location.groupId || !inputs_.container || *location.groupId != inputs_.container->nodeId() ||
            !location.groupPageIndex) {
            return false;
        }
        target = *location.groupPageIndex;
    }
    if (target < 0 || target >= pageCount()) {
        return false;
    }
    // The flag is set only for a real change: setCurrentPage returns early for an equal index, and
    // a flag left over would silence the next ordinary turn.
    if (currentPage_ != target) {
        isApplyingReveal_ = true;
        setCurrentPage(target, false);
    }
    // When the page was current already, changePage hasn't run, so the state is told here.
    if (MosaroState* state = inputs_.appState) {
        if (inputs_.isGroupView) {
            state->setCurrentGroupPageIndex(target);
        } else {
            state->setCurrentPageIndex(target);
        }
    }
    return true;
}

void ContainerView::resetForContainer() {
    if (inputs_.isGroupView) {
        // A group opened for a reveal starts on the revealed page; without a usable request it
        // starts on page 0.
        if (!applyRevealRequest(inputs_.appState ? inputs_.appState->revealRequest() : std::nullopt)) {
            setCurrentPage(0, false);
        }
    } else {
        setCurrentPage(0, false);
    }
    direction_ = PageTransitionDirection::trailing;
    configureSwipeHandler();
    registerObservers();
}

// ---------------------------------------------------------------- swipes and notifications

void ContainerView::configureSwipeHandler() {
    SwipeGestureHandler* handler = inputs_.swipeHandler;
    if (!handler) {
        return;
    }
    if (inputs_.isEnabled && inputs_.searchText.isEmpty()) {
        // The closures hold a guarded pointer, so a swipe that comes after the view's end finds
        // null and does nothing.
        QPointer<ContainerView> self(this);
        handler->onSwipeLeft = [self] {
            if (self) {
                self->showNextPage();
            }
        };
        handler->onSwipeRight = [self] {
            if (self) {
                self->showPreviousPage();
            }
        };
    } else {
        handler->onSwipeLeft = nullptr;
        handler->onSwipeRight = nullptr;
    }
}

void ContainerView::registerObservers() {
    // Runs again when the container or the enabled state changes, so the old tokens go first;
    // otherwise one notification would turn two pages.
    removeObservers();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    auto add = [&](const char* name, NotificationCenter::Observer observer) {
        return center.addObserver(QString::fromLatin1(name), this, std::move(observer));
    };
    // As a notification SwipeLeft goes back one page, whereas the handler's onSwipeLeft goes
    // forward. The conditions are tested on delivery, so the observer can stay registered while a
    // search text is entered.
    const auto swipeLeft = add("SwipeLeft", [this](const Notification&) {
        if (inputs_.isEnabled && inputs_.searchText.isEmpty() && currentPage_ > 0) {
            NotificationCenter::defaultCenter().post(QStringLiteral("ClearAllHighlighting"));
            turnToPage(currentPage_ - 1);
        }
    });
    const auto swipeRight = add("SwipeRight", [this](const Notification&) {
        if (inputs_.isEnabled && inputs_.searchText.isEmpty() && currentPage_ < pageCount() - 1) {
            NotificationCenter::defaultCenter().post(QStringLiteral("ClearAllHighlighting"));
            turnToPage(currentPage_ + 1);
        }
    });
    const auto removed =
        add("PagesRemovedAdjustCurrentPage", [this](const Notification& n) { onPagesRemoved(n); });
    const auto forceRefresh = add("ForceRefreshCurrentPage", [this](const Notification&) { refresh(); });
    const auto navigate = add("NavigateToPage", [this](const Notification& n) { onNavigateToPage(n); });
    auto announce = [this](const Notification&) {
        if (inputs_.appState) {
            inputs_.appState->announceChange();
        }
    };
    const auto groupStyle = add("GroupBackgroundStyleChanged", announce);
    const auto labels = add("LabelSettingsChanged", announce);
    notificationObservers_ = {swipeLeft, swipeRight, removed, navigate, groupStyle, labels, forceRefresh};
}

void ContainerView::removeObservers() {
    for (NotificationCenter::Token token : notificationObservers_) {
        NotificationCenter::defaultCenter().removeObserver(token);
    }
    notificationObservers_.clear();
}

void ContainerView::tearDown() {
    if (SwipeGestureHandler* handler = inputs_.swipeHandler) {
        handler->onSwipeLeft = nullptr;
        handler->onSwipeRight = nullptr;
    }
    removeObservers();
}

void ContainerView::onNavigateToPage(const Notification& notification) {
    // A malformed request is dropped silently. Root and group views listen for the same name, and
    // isGroupView decides which of them answers.
    if (notification.object.metaType().id() != QMetaType::QVariantMap) {
        return;
    }
    const QVariantMap request = notification.object.toMap();
    const QVariant index = request.value(QStringLiteral("targetIndex"));
    const QVariant groupView = request.value(QStringLiteral("isGroupView"));
    if (!isIntegerType(index) || groupView.metaType().id() != QMetaType::Bool) {
        return;
    }
    const qint64 target = index.toLongLong();
    if (groupView.toBool() != inputs_.isGroupView || !inputs_.searchText.isEmpty() || target < 0 ||
        target >= pageCount() || target == currentPage_) {
        return;
    }
    NotificationCenter::defaultCenter().post(QStringLiteral("ClearAllHighlighting"));
    direction_ = currentPage_ < target ? PageTransitionDirection::trailing : PageTransitionDirection::leading;
    setCurrentPage(target, true);
    qCDebug(MosaroLogger::general(), "Navigated to page %ld via notification", long(target + 1));
}

void ContainerView::onPagesRemoved(const Notification& notification) {
    // The state posts the container that shrank, as a pointer to it.
    auto* removedFrom = static_cast<MosaroPagesContainer*>(notification.object.value<void*>());
    if (!removedFrom || !inputs_.container ||
        removedFrom->containerNode().nodeId() != inputs_.container->nodeId()) {
        return;
    }
    const qsizetype count = pageCount();
    // With 5 pages and index 4 shown, removing one leaves count 4, and the view moves to index 3.
    // An index still in range stays, and with no pages left there is nothing to move to.
    if (count >= 1 && currentPage_ >= count) {
        direction_ = PageTransitionDirection::leading;
        setCurrentPage(count - 1, false);
        qCDebug(MosaroLogger::general(), "Adjusted current page to %ld after page removal in container",
                long(count - 1));
    }
}

// ---------------------------------------------------------------- page reordering

PageReorderCallbacks ContainerView::reorderCallbacks() {
    PageReorderCallbacks callbacks;
    callbacks.setDraggingPageId = [this](std::optional<qint64> id) { setReorderDraggingPageId(id); };
    callbacks.canStartReorder = [this] {
        return inputs_.appState && !inputs_.appState->refusesWhileAIChangeWaits("Moving a page");
    };
    callbacks.onReorderPreview = [this](qint64 dragged, qint64 target) {
        previewPageReorder(dragged, target);
    };
    callbacks.onReorderCommit = [this] { commitPageReorder(); };
    callbacks.onReorderCancel = [this] { cancelPageReorder(); };
    return callbacks;
}

void ContainerView::setReorderDraggingPageId(std::optional<qint64> pageId) {
    // The order is noted only on the step from no drag to a drag, so later calls during one drag
    // can't overwrite what cancel has to restore.
    if (!reorderDraggingPageId_ && pageId) {
        reorderOriginalPageIds_ = pageIds();
    }
    reorderDraggingPageId_ = pageId;
    refresh();
}

// Moves the dragged page in the live list while the drag is still going on, so commit only has to
// save and cancel has to undo. The list refers to the container's own vector and changes with each
// move.
void ContainerView::previewPageReorder(qint64 draggedPageId, qint64 targetPageId) {
    const auto& list = pages();
    auto indexOf = [&](qint64 id) -> qsizetype {
        auto it = std::find_if(list.begin(), list.end(), [id](const PagePtr& p) { return p->id == id; });
        return it == list.end() ? -1 : qsizetype(it - list.begin());
    };
    const qsizetype from = indexOf(draggedPageId);
    const qsizetype to = indexOf(targetPageId);
    if (from < 0 || to < 0 || from == to) {
        return;
    }
    // The shown page is noted by id before the move, because afterwards currentPage_ may point at
    // another page. followPage finds the id's new index.
    const std::optional<qint64> shown = currentPage_ < pageCount()
                                            ? std::optional<qint64>(list[std::size_t(currentPage_)]->id)
                                            : std::nullopt;
    pagesContainer()->movePage(from, to);
    followPage(shown);
}

void ContainerView::followPage(std::optional<qint64> pageId) {
    ++pageOrderTick_;
    if (pageId) {
        const auto& list = pages();
        auto it = std::find_if(list.begin(), list.end(), [&](const PagePtr& p) { return p->id == *pageId; });
        const qsizetype index = it == list.end() ? -1 : qsizetype(it - list.begin());
        // setCurrentPage refreshes by itself, so this path returns; for an unchanged index it
        // would do nothing, so refresh is called directly. There is no animation, since the same
        // page stays on screen.
        if (index >= 0 && index != currentPage_) {
            isFollowingReorderedPage_ = true;
            setCurrentPage(index, false);
            return;
        }
    }
    refresh();
}

void ContainerView::commitPageReorder() {
    // Moving out of an optional leaves it engaged, so the reset is needed to mark that no drag is
    // open.
    const std::optional<QList<qint64>> original = std::move(reorderOriginalPageIds_);
    reorderOriginalPageIds_.reset();
    if (original && *original == pageIds()) {
        return; // dropped where it began: nothing to save
    }
    // A refusal may have come up since the drag began, so the check is repeated here and the noted
    // order put back.
    if (!inputs_.appState || inputs_.appState->refusesWhileAIChangeWaits("Moving a page")) {
        if (original) {
            restorePageOrder(*original);
        }
        return;
    }
    schedulePersist();
}

QList<qint64> ContainerView::pageIds() const {
    QList<qint64> ids;
    for (const PagePtr& page : pages()) {
        ids << page->id;
    }
    return ids;
}

void ContainerView::cancelPageReorder() {
    if (reorderOriginalPageIds_) {
        const QList<qint64> original = *reorderOriginalPageIds_;
        restorePageOrder(original);
        reorderOriginalPageIds_.reset();
    }
}

void ContainerView::restorePageOrder(const QList<qint64>& pageIds) {
    // A different number of pages means the noted order no longer fits, and the present order
    // stays.
    if (pageIds.size() != pageCount()) {
        return;
    }
    const auto& list = pages();
    const std::optional<qint64> shown = currentPage_ < pageCount()
                                            ? std::optional<qint64>(list[std::size_t(currentPage_)]->id)
                                            : std::nullopt;
    // Places before p are already right, so the page wanted for p is found at p or later, and
    // moving it forward disturbs none of them. From 2, 3, 1 back to 1, 2, 3 takes one move, from
    // index 2 to 0. This relies on movePage leaving the page at index p.
    for (qsizetype p = 0; p < pageIds.size(); ++p) {
        auto it = std::find_if(list.begin(), list.end(),
                               [&](const PagePtr& page) { return page->id == pageIds[p]; });
        if (it != list.end() && it - list.begin() != p) {
            pagesContainer()->movePage(it - list.begin(), p);
        }
    }
    followPage(shown);
}

void ContainerView::schedulePersist() {
    // The tree is read where it lives: the database takes its rows on the
    // main thread and writes them on its own queue.
    if (inputs_.appState) {
        inputs_.appState->saveLayoutSoon(MosaroState::LayoutWriter::person, 0.1, "Persisting database");
    }
}

void ContainerView::setIsEditingPageTitle(bool editing) {
    if (editing == isEditingPageTitle_) {
        return;
    }
    isEditingPageTitle_ = editing;
    titleEditingLayer_->setVisible(editing);
    if (editing) {
        // The layer covers the whole view, selectors included, so a press anywhere on it ends the
        // editing.
        titleEditingLayer_->setGeometry(rect());
        titleEditingLayer_->raise();
    }
    updateSelectors();
}

void ContainerView::savePageTitle(const PagePtr& page, const QString& title) {
    // The refusal is asked last, so an unchanged title never gets that far. The selectors are
    // updated even when nothing is stored, so that they show the stored title again.
    if (page->title == title || !inputs_.appState ||
        inputs_.appState->refusesWhileAIChangeWaits("Renaming a page")) {
        updateSelectors();
        return;
    }
    page->title = title;
    schedulePersist();
    updateSelectors();
}

void ContainerView::savePageCategory(const PagePtr& page, std::optional<qint64> categoryId) {
    if (page->categoryId == categoryId || !inputs_.appState ||
        inputs_.appState->refusesWhileAIChangeWaits("Giving a page a category")) {
        updateSelectors();
        return;
    }
    page->categoryId = categoryId;
    schedulePersist();
    updateSelectors();
}

// ---------------------------------------------------------------- content

std::vector<ItemPtr> ContainerView::shownItems() const {
    // A search in the root view covers the whole tree from the state's root, in a group view only
    // that group. The results get one page's capacity as their limit.
    if (!inputs_.searchText.isEmpty()) {
        NodePtr searched = inputs_.container;
        if (!inputs_.isGroupView && inputs_.appState) {
            searched = inputs_.appState->root();
        }
        if (!searched) {
            return {};
        }
        const std::vector<AppPtr> apps = MosaroModel::allItems(searched);
        return SearchEngine::search(inputs_.searchText, std::vector<ItemPtr>(apps.begin(), apps.end()),
                                    capacityLimit());
    }
    const auto& list = pages();
    if (currentPage_ < qsizetype(list.size())) {
        return list[std::size_t(currentPage_)]->items;
    }
    return {};
}

bool ContainerView::hasEdgeStrips() const {
    return pageCount() >= 2 && inputs_.searchText.isEmpty();
}

bool ContainerView::isSelectorBandShown() const {
    return !hiddenSelectorBand_->isHidden();
}

// Any number of calls before the queue runs give one redraw. A direct refresh clears the flag, and
// the queued call then finds nothing to do.
void ContainerView::scheduleRefresh() {
    if (refreshPending_) {
        return;
    }
    refreshPending_ = true;
    QPointer<ContainerView> self(this);
    MainQueue::async([self] {
        if (self && self->refreshPending_) {
            self->refresh();
        }
    });
}

void ContainerView::refresh() {
    refreshPending_ = false;
    const auto& list = pages();
    // Taken before the early return, so an unused request can't animate some later, unrelated
    // refresh.
    const bool animated = animateNextChange_;
    animateNextChange_ = false;

    updateSelectors();

    if (list.empty()) {
        if (pageView_) {
            replacePageView(nullptr, false);
        }
        return;
    }
    const qsizetype shownIndex = std::min(qsizetype(list.size()) - 1, currentPage_);
    PageView::Inputs page{list[std::size_t(shownIndex)],
                          shownItems(),
                          inputs_.appState,
                          inputs_.onAppTap,
                          inputs_.onRename,
                          inputs_.isGroupView,
                          inputs_.swipeHandler,
                          pageIconSize,
                          inputs_.isEnabled,
                          inputs_.searchText};
    // The same page keeps its view and only gets new inputs. Search results take this path too:
    // they appear in the view of the page that was current.
    if (pageView_ && pageView_->inputs().page->id == page.page->id) {
        pageView_->updateView(std::move(page));
    } else {
        auto* next = new PageView(std::move(page), pageArea_, pageArea_->size());
        prepareFirstFrame(*next);
        replacePageView(next, animated);
    }
    // The neighbours' icons are asked for once the new page has drawn its
    // first frame (the paint is already queued), never inside the turn.
    QPointer<ContainerView> self(this);
    // Compared again in the queued call: after several quick turns only the page still shown has
    // its neighbours prepared.
    const qint64 shownPageId = pageView_ ? pageView_->inputs().page->id : -1;
    MainQueue::async([self, shownIndex, shownPageId] {
        if (self && self->pageView_ && self->pageView_->inputs().page->id == shownPageId) {
            self->prefetchNeighbours(shownIndex);
        }
    });
}

void ContainerView::updateSelectors() {
    const auto& list = pages();
    const PageSelectorStyle style = Configuration::shared().pageSelectorStyle();
    const bool searching = !inputs_.searchText.isEmpty();
    // The row and the hidden style's band exclude each other, and with showPageSelector off
    // neither takes room. Both selectors get the state even when not visible, so a change of style
    // finds them up to date.
    selectorRow_->setVisible(inputs_.showPageSelector && style != PageSelectorStyle::hidden);
    hiddenSelectorBand_->setVisible(inputs_.showPageSelector && style == PageSelectorStyle::hidden);
    selector_->setVisible(style == PageSelectorStyle::circle);
    bubbles_->setVisible(style == PageSelectorStyle::category);
    selector_->setState(list, currentPage_, reorderDraggingPageId_, !searching);
    bubbles_->setState(list, currentPage_, reorderDraggingPageId_, isEditingPageTitle_, !searching);
}

void ContainerView::prefetchNeighbours(qsizetype shownIndex) {
    FixedColumnsFlowLayout* layout = pageView_ ? pageView_->gridLayout() : nullptr;
    // Pixmaps are made for an exact cell size, so there is nothing to do until the layout has one.
    // Search results don't belong to a page and have no neighbours.
    if (!layout || !inputs_.searchText.isEmpty() || !layout->preparedBoundsSize ||
        layout->preparedBoundsSize->isEmpty() || layout->itemSize.isEmpty()) {
        return;
    }
    const QSizeF cell = layout->itemSize;
    const QSizeF iconFrame = SimpleCollectionViewItem::iconFrameIn(cell).size();
    const qreal dpr = devicePixelRatioF();
    // In speed mode an icon the node let go of is read back from the
    // database first.
    std::shared_ptr<LaunchpadDB> db;
    if (inputs_.appState && Configuration::shared().optimizationMode() == OptimizationMode::speed) {
        db = inputs_.appState->db();
    }
    std::vector<PreparedPixmaps::Job> jobs;
    const auto& list = pages();
    // The current page is counted here and once more at the end, as the spare page: three pages of
    // 35 items give 35 + 35 + 35 + 35 = 140.
    qsizetype nearItems = pageView_->inputs().apps.size();
    for (qsizetype index : {shownIndex - 1, shownIndex + 1}) {
        if (index < 0 || index >= qsizetype(list.size())) {
            continue;
        }
        const std::vector<ItemPtr>& items = list[std::size_t(index)]->items;
        nearItems += qsizetype(items.size());
        std::ranges::move(SimpleCollectionViewItem::preparation(items, cell, dpr, preparedTitleColour()),
                          std::back_inserter(jobs));
        for (const ItemPtr& item : items) {
            if (item->kind() != NodeKind::app) {
                continue;
            }
            auto app = std::static_pointer_cast<MosaroAppNode>(item);
            // An icon that has to be loaded isn't there when the jobs are gathered, so it is
            // scaled in the callback, which keeps the app alive through its shared pointer.
            if (app->iconCache.isNull() && db && app->bundleId && !app->bundleId->isEmpty()) {
                IconLoader::shared().load(app, db, [app, iconFrame, dpr](bool loaded) {
                    if (loaded) {
                        ScaledIconCache::prefetch({app->iconCache}, iconFrame, dpr);
                    }
                });
            }
        }
    }
    // Room is made first, so that storing the neighbours' pixmaps doesn't push out those on
    // screen.
    makeRoomForPages(nearItems + qsizetype(pageView_->inputs().apps.size()), cell, dpr);
    PreparedPixmaps::makeAhead(std::move(jobs));
}

// Makes the page's icons and titles before the view is shown, so that its first paint finds them
// ready. The neighbours are not looked at yet; three times this page's item count allows for them.
void ContainerView::prepareFirstFrame(PageView& page) {
    FixedColumnsFlowLayout* layout = page.gridLayout();
    if (!layout || !layout->preparedBoundsSize || layout->itemSize.isEmpty()) {
        return;
    }
    const QSizeF cell = layout->itemSize;
    const qreal dpr = devicePixelRatioF();
    makeRoomForPages(3 * qsizetype(page.inputs().apps.size()), cell, dpr);
    PreparedPixmaps::makeNow(
        SimpleCollectionViewItem::preparation(page.inputs().apps, cell, dpr, preparedTitleColour()));
}

// Titles made ahead take the colour for the pages' area as a whole; a title
// over a part of the background that differs is drawn when it shows.
QColor ContainerView::preparedTitleColour() const {
    return SimpleCollectionViewItem::titleColour(this, QRectF(rect()));
}

// The shared pixmap cache holds the pages on and next to the screen, and
// one more, with room to spare.
void ContainerView::makeRoomForPages(qsizetype items, QSizeF cell, qreal dpr) {
    const QSizeF icon = SimpleCollectionViewItem::iconFrameIn(cell).size();
    const QSizeF title = SimpleCollectionViewItem::titleFrameIn(cell).size();
    // Four bytes a pixel, with the scale squared since it applies to both sides. An icon of 64 by
    // 64 and a title of 100 by 20 at scale 2 take 6096 * 4 * 4 = 97536 bytes; for 105 items the
    // doubled total is 20002 once divided by 1024.
    const double bytesPerItem =
        (icon.width() * icon.height() + title.width() * title.height()) * dpr * dpr * 4;
    PreparedPixmaps::makeRoomFor(qint64(2 * double(items) * bytesPerItem / 1024));
}

void ContainerView::replacePageView(PageView* next, bool animated) {
    PageView* old = pageView_;
    // A running turn is brought to its end first, while pageView_ is still the old view: the
    // finished handler puts that view in place at full opacity, so the snapshot below doesn't
    // catch it half faded.
    finishPageTransition();
    QPixmap snapshot;
    if (animated && old && next && isVisible() && !pageArea_->size().isEmpty()) {
        snapshot = old->grab();
    }
    pageView_ = next;
    if (next) {
        next->setGeometry(pageArea_->rect());
        // The filter lets drags over the grid reach the edge strips as well.
        next->collectionView()->installEventFilter(this);
        next->show();
    }
    if (old) {
        old->retire();
        old->hide();
        old->deleteLater(); // it may be in the middle of its own event
    }
    if (snapshot.isNull()) {
        return;
    }
    outgoingPage_ = snapshot;
    if (!transition_) {
        transition_ = new QVariantAnimation(this);
        transition_->setStartValue(0.0);
        transition_->setEndValue(1.0);
        transition_->setEasingCurve(QEasingCurve::InOutCubic);
        connect(transition_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            transitionProgress_ = value.toDouble();
            layoutPageArea();
        });
        connect(transition_, &QVariantAnimation::finished, this, [this] {
            transitionProgress_ = 1;
            outgoingPage_ = QPixmap();
            transitionOverlay_->hide();
            layoutPageArea();
        });
    }
    transition_->setDuration(pageTurnMilliseconds);
    transitionProgress_ = 0;
    transitionOverlay_->show();
    // The new view was added to the page area after the overlay and would otherwise cover it.
    transitionOverlay_->raise();
    // Puts the new view at its starting edge, fully transparent, before the first animation step,
    // so it doesn't flash in its final place.
    layoutPageArea();
    transition_->start();
}

bool ContainerView::isTransitionRunning() const {
    return transition_ && transition_->state() == QAbstractAnimation::Running;
}

void ContainerView::finishPageTransition() {
    if (isTransitionRunning()) {
        // Jumping to the last moment makes the animation finish by itself, so the finished handler
        // does the clean-up; a plain stop would leave the overlay and the snapshot behind.
        transition_->setCurrentTime(transition_->duration());
    }
}

void ContainerView::layoutPageArea() {
    const QRect area = pageArea_->rect();
    transitionOverlay_->setGeometry(area);
    transitionOverlay_->update();
    if (!pageView_) {
        return;
    }
    // The new page comes in from its direction's edge and fades in.
    const double sign = direction_ == PageTransitionDirection::trailing ? 1 : -1;
    // At progress 1 the offset is 0 and the page opaque, so a resize after a turn simply refits
    // the page; during a turn the offset is worked out again for the new width.
    const int x = int(std::round(sign * (1 - transitionProgress_) * area.width()));
    pageView_->setGeometry(area.translated(x, 0));
    pageView_->collectionView()->setContentOpacity(transitionProgress_);
}

// ---------------------------------------------------------------- events

bool ContainerView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pageArea_ && event->type() == QEvent::Resize) {
        layoutPageArea();
        if (isEditingPageTitle_) {
            titleEditingLayer_->setGeometry(rect());
        }
        return false;
    }
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        // The strips are measured in the page area, so a drag over the grid is mapped into its
        // coordinates.
        auto* widget = qobject_cast<QWidget*>(watched);
        const QPointF position = widget == pageArea_
                                     ? drag->position()
                                     : QPointF(widget->mapTo(pageArea_, drag->position().toPoint()));
        const bool accepted = handleDrag(event, position);
        // Over the grid the event goes on to the grid, which handles it itself; only the bare page
        // area accepts here.
        if (widget == pageArea_ && accepted) {
            drag->acceptProposedAction();
            return true;
        }
        return false;
    }
    case QEvent::DragLeave:
        strips_.dragLeft();
        return false;
    case QEvent::Drop:
        strips_.dragLeft();
        if (watched == pageArea_) {
            event->ignore(); // the strips never take the drop itself
            return true;
        }
        return false;
    default:
        return false;
    }
}

// True means a drag that carries text, even where no strip applies, so the page area goes on
// accepting it. Other drags return false and leave the strips untouched.
bool ContainerView::handleDrag(QEvent* event, QPointF position) {
    const auto* drag = static_cast<QDropEvent*>(event);
    // Grid items travel as plain text.
    if (!drag->mimeData() || !drag->mimeData()->hasText()) {
        return false;
    }
    if (!hasEdgeStrips()) {
        // With one page or during a search the tracker is told that the drag left, so no strip
        // entered earlier stays active.
        strips_.dragLeft();
        return true;
    }
    switch (strips_.dragMoved(position, QSizeF(pageArea_->size()))) {
    case EdgeStripTracker::Strip::left:
        if (currentPage_ > 0) {
            turnToPage(currentPage_ - 1);
        }
        break;
    case EdgeStripTracker::Strip::right:
        if (currentPage_ < pageCount() - 1) {
            turnToPage(currentPage_ + 1);
        }
        break;
    case EdgeStripTracker::Strip::none:
        break;
    }
    return true;
}

} // namespace mosaro

#pragma once

// The pages container: shows one page of the root grid or of the open group
// at a time, with the page selector (dots or category bubbles, by the
// settings) under it and two edge strips that
// turn the page while an item is dragged over them. While a search text is
// entered it shows the results in place of the page's items. It turns pages
// for swipes, the "SwipeLeft"/"SwipeRight" shortcuts and "NavigateToPage",
// pulls the page back after pages were removed, applies reveal requests,
// reorders pages for the selector and saves the tree after page edits
// (page order, title, category) that changed something.

#include "model/MosaroNode.h"
#include "model/MosaroState.h"
#include "platform/NotificationCenter.h"
#include "views/main/EdgeStripTracker.h"
#include "views/main/PageReorderDragModifier.h"
#include "views/main/PageTransitionDirection.h"

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <vector>

class QVariantAnimation;

namespace mosaro {

class CategoryPageSelectorView;
class CirclePageSelector;
class PageView;
class SwipeGestureHandler;

class ContainerView : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        NodePtr container; // the root or a group
        QPointer<MosaroState> appState;
        std::function<void(const ItemPtr&)> onAppTap;
        std::function<void(const ItemPtr&)> onRename; // may be empty
        QString searchText;
        bool showPageSelector = true;
        QPointer<SwipeGestureHandler> swipeHandler;
        bool isGroupView = false;
        bool isEnabled = true; // false while the grid lies under an open group
    };
    static constexpr double pageIconSize = 80;
    static constexpr int pageTurnMilliseconds = 300;

    explicit ContainerView(Inputs inputs, QWidget* parent = nullptr);
    // Lets go of the swipe callbacks and the observers.
    ~ContainerView() override;

    const Inputs& inputs() const { return inputs_; }
    void setContainer(NodePtr container);
    void setSearchText(const QString& text);
    void setIsEnabled(bool enabled);
    void setSwipeHandler(SwipeGestureHandler* handler);
    void setShowPageSelector(bool show);

    qsizetype currentPage() const { return currentPage_; }
    qsizetype pageCount() const;
    PageTransitionDirection pageTransitionDirection() const { return direction_; }
    void setPageTransitionDirection(PageTransitionDirection direction) { direction_ = direction; }
    // Shows another page; the transition plays when animated.
    void setCurrentPage(qsizetype page, bool animated);
    // The animated page turn: direction by the target, then the page.
    void turnToPage(qsizetype target);
    // Swipe callbacks: onSwipeLeft shows the next page, onSwipeRight the previous one.
    void showNextPage();
    void showPreviousPage();

    bool applyRevealRequest(const std::optional<MosaroState::RevealRequest>& request);
    void resetForContainer();
    void configureSwipeHandler();
    void registerObservers();
    void removeObservers();
    void tearDown();
    std::size_t observerCount() const { return notificationObservers_.size(); }

    // Page reordering for the page selectors.
    std::optional<qint64> reorderDraggingPageId() const { return reorderDraggingPageId_; }
    PageReorderCallbacks reorderCallbacks();
    QList<qint64> pageIds() const;
    void setReorderDraggingPageId(std::optional<qint64> pageId);
    void previewPageReorder(qint64 draggedPageId, qint64 targetPageId);
    void commitPageReorder();
    void cancelPageReorder();
    void restorePageOrder(const QList<qint64>& pageIds);
    void followPage(std::optional<qint64> pageId);
    void schedulePersist();
    qint64 pageOrderTick() const { return pageOrderTick_; }

    // While a page title is edited, a click anywhere ends the editing.
    bool isEditingPageTitle() const { return isEditingPageTitle_; }
    void setIsEditingPageTitle(bool editing);
    // What the bubble selector's editor and menus store: each saves when it changed something.
    void savePageTitle(const PagePtr& page, const QString& title);
    void savePageCategory(const PagePtr& page, std::optional<qint64> categoryId);

    // Builds the content again from the container and the state.
    void refresh();
    PageView* pageView() const { return pageView_; }
    CirclePageSelector* pageSelector() const { return selector_; }
    CategoryPageSelectorView* categorySelector() const { return bubbles_; }
    QWidget* pageArea() const { return pageArea_; }
    bool hasEdgeStrips() const;
    bool isSelectorBandShown() const;
    // Ends a running page transition at once.
    void finishPageTransition();
    bool isTransitionRunning() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MosaroPagesContainer* pagesContainer() const;
    const std::vector<PagePtr>& pages() const;
    std::vector<ItemPtr> shownItems() const;
    void changePage(qsizetype newPage);
    void replacePageView(PageView* next, bool animated);
    // Makes the icons and titles of the pages next to the shown one in the
    // background, ahead of a turn.
    void prefetchNeighbours(qsizetype shownIndex);
    // Makes what a new page draws and nobody made yet, over every core, before
    // its first frame.
    void prepareFirstFrame(PageView& page);
    QColor preparedTitleColour() const;
    void makeRoomForPages(qsizetype items, QSizeF cell, qreal dpr);
    void layoutPageArea();
    void scheduleRefresh();
    void updateSelectors();
    bool handleDrag(QEvent* event, QPointF position);
    void onNavigateToPage(const Notification& notification);
    void onPagesRemoved(const Notification& notification);

    Inputs inputs_;
    qsizetype currentPage_ = 0;
    PageTransitionDirection direction_ = PageTransitionDirection::trailing;
    std::vector<NotificationCenter::Token> notificationObservers_;
    bool isEditingPageTitle_ = false;
    qint64 pageOrderTick_ = 0;
    bool isFollowingReorderedPage_ = false;
    bool isApplyingReveal_ = false;
    std::optional<qint64> reorderDraggingPageId_;
    std::optional<QList<qint64>> reorderOriginalPageIds_;

    bool animateNextChange_ = false;
    bool refreshPending_ = false;
    EdgeStripTracker strips_;
    QWidget* pageArea_ = nullptr;
    PageView* pageView_ = nullptr;
    QWidget* transitionOverlay_ = nullptr;
    QPixmap outgoingPage_;
    QVariantAnimation* transition_ = nullptr;
    double transitionProgress_ = 1;
    QWidget* selectorRow_ = nullptr;
    CirclePageSelector* selector_ = nullptr;
    CategoryPageSelectorView* bubbles_ = nullptr;
    QWidget* hiddenSelectorBand_ = nullptr;
    QWidget* titleEditingLayer_ = nullptr;
};

} // namespace mosaro

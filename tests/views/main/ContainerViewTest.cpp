// The pages container: page turns by swipes, shortcuts and requests, the
// corrections after removed pages, search results, reveal requests, page
// reordering, edge strips and the dot selector.

#include "views/main/ContainerView.h"
#include "actions/MoveItemsToPageAction.h"
#include "model/LaunchpadGroup.h"
#include "platform/NotificationCenter.h"
#include "shell/SwipeGestureHandler.h"
#include "support/StateTestSupport.h"
#include "support/TestEnvironment.h"
#include "views/GridTestSupport.h"
#include "views/grid/DragData.h"
#include "views/grid/FixedColumnsFlowLayout.h"
#include "views/grid/NonFocusCollectionView.h"
#include "views/grid/PageView.h"
#include "views/grid/PageViewCoordinator.h"
#include "views/grid/PreparedPixmaps.h"
#include "views/grid/ScaledIconCache.h"
#include "views/grid/SimpleCollectionViewItem.h"
#include "views/main/CirclePageSelector.h"

#include <QMimeData>
#include <QPixmapCache>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

using namespace mosaro;

namespace {

using Direction = PageTransitionDirection;

// Gives each test a root with three pages of 35, 35 and 10 items, a swipe handler, and records of
// taps and highlight clearings. Views are locals of the test bodies, so they go away before the
// state and the swipe handler, to which they are given plain pointers.
class ContainerTest : public test::EnvironmentTest {
protected:
    void SetUp() override {
        test::addPages(state->root(), {35, 35, 10});
        clears = NotificationCenter::defaultCenter().addObserver(
            "ClearAllHighlighting", nullptr, [this](const Notification&) { ++highlightClears; });
    }
    // The observer captures this fixture, so it must be removed before the fixture is destroyed; a
    // later post would otherwise call into a dead object.
    void TearDown() override { NotificationCenter::defaultCenter().removeObserver(clears); }

    ContainerView::Inputs inputs(NodePtr container = nullptr) {
        ContainerView::Inputs in;
        // Without an argument the container is the root grid. Tests of a group pass the group here
        // and set isGroupView themselves.
        in.container = container ? container : NodePtr(state->root());
        in.appState = state.get();
        in.onAppTap = [this](const ItemPtr& item) { taps.push_back(item->id); };
        in.swipeHandler = &swipe;
        return in;
    }
    std::unique_ptr<ContainerView> make(ContainerView::Inputs in) {
        auto view = std::make_unique<ContainerView>(std::move(in));
        view->resize(1440, 900);
        // Showing the view matters: isVisible() is false for children of a hidden widget, and the
        // trackpad test needs the native window that showing creates.
        view->show();
        return view;
    }
    std::unique_ptr<ContainerView> make() { return make(inputs()); }
    // With no object the notice carries an invalid QVariant, which some tests use to post a notice
    // without a sender.
    static void post(const char* name, const QVariant& object = {}) {
        NotificationCenter::defaultCenter().post(QString::fromLatin1(name), object);
    }
    // Both values are taken as QVariant so that tests can also post values of the wrong type.
    static QVariantMap navigate(QVariant index, QVariant groupView) {
        return {{"targetIndex", index}, {"isGroupView", groupView}};
    }
    qint64 pageId(qsizetype i) const { return state->root()->pages[std::size_t(i)]->id; }
    // Reads the id from the page view's inputs, so it tells which page is really shown.
    // currentPage() is just the number and can differ from it while pages are being removed.
    static qint64 shownPageId(const ContainerView& view) { return view.pageView()->inputs().page->id; }

    test::GridSettingsScope settings;
    test::ManualClockScope time;
    test::AnalyticsScope analytics;
    std::unique_ptr<MosaroState> state = test::emptyState(env->home());
    SwipeGestureHandler swipe;
    std::vector<qint64> taps;
    int highlightClears = 0;
    NotificationCenter::Token clears = 0;
};

} // namespace

TEST_F(ContainerTest, ShowsTheCurrentPageWithItsItemsAndTheDotSelector) {
    auto view = make();
    ASSERT_TRUE(view->pageView());
    EXPECT_EQ(view->currentPage(), 0);
    EXPECT_EQ(shownPageId(*view), pageId(0));
    EXPECT_EQ(view->pageView()->collectionView()->visibleCells().size(), 35u);
    EXPECT_DOUBLE_EQ(view->pageView()->inputs().iconSize, 80);
    EXPECT_EQ(view->pageSelector()->pages().size(), 3u);
    EXPECT_TRUE(view->pageSelector()->isVisible());
    // The band is the alternative to the dots, so it must be absent while the dots are visible.
    EXPECT_FALSE(view->isSelectorBandShown());
    EXPECT_TRUE(view->hasEdgeStrips());
    EXPECT_EQ(view->observerCount(), 7u);
    EXPECT_TRUE(swipe.onSwipeLeft && swipe.onSwipeRight);
}

TEST_F(ContainerTest, NavigateToPageActsOnlyOnAValidRequestForItsKindOfContainer) {
    struct Case {
        const char* name;
        QVariant object;
        QString search;
        qsizetype page;
    };
    // The types are taken strictly. The text "2" could be converted to 2 and the number 0 to
    // false, yet both requests are ignored, while an index may be an int or a qint64.
    const Case cases[] = {
        {"a valid request", navigate(2, false), {}, 2},
        {"a 64-bit index", navigate(qint64(1), false), {}, 1},
        {"the current page", navigate(0, false), {}, 0},
        {"one past the last page", navigate(3, false), {}, 0},
        {"a negative index", navigate(-1, false), {}, 0},
        {"meant for the open group", navigate(2, true), {}, 0},
        {"an index as text", navigate("2", false), {}, 0},
        {"the kind as a number", navigate(2, 0), {}, 0},
        {"no kind", QVariantMap{{"targetIndex", 2}}, {}, 0},
        {"not a dictionary", QVariant(2), {}, 0},
        {"while searching", navigate(2, false), "app", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        highlightClears = 0;
        // A new view starts at page 0 even though the state may still hold the page index from the
        // case before, so the cases do not depend on their order.
        auto view = make();
        view->setSearchText(c.search);
        post("NavigateToPage", c.object);
        EXPECT_EQ(view->currentPage(), c.page);
        // Since the start is page 0, an expected page other than 0 also means that a turn took
        // place. Highlighting is cleared once for a turn and not at all for an ignored request or
        // one for the page already shown.
        EXPECT_EQ(highlightClears, c.page != 0 ? 1 : 0);
        if (c.page != 0) {
            EXPECT_EQ(view->pageTransitionDirection(), Direction::trailing);
            EXPECT_EQ(state->currentPageIndex(), c.page);
            EXPECT_EQ(shownPageId(*view), pageId(c.page));
        }
    }
}

TEST_F(ContainerTest, NavigateToPageTurnsTheGridEvenUnderAnOpenGroupAndSetsTheDirection) {
    ContainerView::Inputs in = inputs();
    in.isEnabled = false; // a group is open over the grid
    auto view = make(in);
    // isEnabled being false stops the swipe shortcuts, but not this request.
    post("NavigateToPage", navigate(2, false));
    EXPECT_EQ(view->currentPage(), 2);
    // The direction comes from comparing the target with the page on show: 1 is below 2, so it is
    // leading.
    post("NavigateToPage", navigate(1, false));
    EXPECT_EQ(view->currentPage(), 1);
    EXPECT_EQ(view->pageTransitionDirection(), Direction::leading);
}

TEST_F(ContainerTest, TheSwipeShortcutsTurnOnlyAnEnabledContainerWithoutSearch) {
    auto view = make();
    post("SwipeLeft"); // the previous page: there is none
    EXPECT_EQ(view->currentPage(), 0);
    EXPECT_EQ(highlightClears, 0);
    post("SwipeRight");
    EXPECT_EQ(view->currentPage(), 1);
    EXPECT_EQ(view->pageTransitionDirection(), Direction::trailing);
    post("SwipeRight");
    post("SwipeRight"); // past the last page: nothing
    EXPECT_EQ(view->currentPage(), 2);
    // Four shortcuts were posted so far, but the first and the last ran into an end. Only the two
    // that turned a page cleared the highlighting.
    EXPECT_EQ(highlightClears, 2);
    post("SwipeLeft");
    EXPECT_EQ(view->currentPage(), 1);
    EXPECT_EQ(view->pageTransitionDirection(), Direction::leading);

    view->setSearchText("app");
    // Page 0 lies before the current page 1, so there is somewhere to go; the search alone holds
    // the turn back.
    post("SwipeLeft");
    EXPECT_EQ(view->currentPage(), 1);
    // The search is ended before the view is disabled, so that the last check depends on the
    // enabled flag alone. The flag works at once, with no time passing on the clock.
    view->setSearchText("");
    view->setIsEnabled(false);
    post("SwipeLeft");
    EXPECT_EQ(view->currentPage(), 1);
}

TEST_F(ContainerTest, TheSwipeHandlersCallbacksTurnPagesButNotPastEitherEnd) {
    auto view = make();
    // Beware of the names: the handler's callbacks run opposite to the shortcuts of the same name.
    // The callback onSwipeRight goes to the previous page and onSwipeLeft to the next, whereas the
    // posted "SwipeRight" goes to the next page.
    swipe.onSwipeRight(); // the previous page of page 0
    EXPECT_EQ(view->currentPage(), 0);
    swipe.onSwipeLeft();
    swipe.onSwipeLeft();
    // The third call is made on page 2, the last one, and must change nothing, neither the page
    // nor the count of clearings.
    swipe.onSwipeLeft();
    EXPECT_EQ(view->currentPage(), 2);
    EXPECT_EQ(highlightClears, 2);
    swipe.onSwipeRight();
    EXPECT_EQ(view->currentPage(), 1);
}

TEST_F(ContainerTest, TrackpadSwipesTurnOnePagePastTheThresholdAndSnapBackBelowIt) {
    auto view = make();
    // The events below are sent to the window and not to the handler, so they reach it by way of
    // this monitor. stopMonitoring() at the end of the test undoes it.
    swipe.monitor = SwipeGestureHandler::installScrollMonitor(swipe);
    QWindow* window = view->windowHandle();
    ASSERT_TRUE(window);
    auto send = [&](Qt::ScrollPhase phase, int dx, int dy = 0) {
        const QPointF at(700, 400);
        // A trackpad event is told from a wheel step by its scroll phase. The pixel delta holds
        // the travel in points, and the angle delta is filled in as eight times that.
        QWheelEvent event(at, view->mapToGlobal(at), QPoint(dx, dy), QPoint(dx * 8, dy * 8), Qt::NoButton,
                          Qt::NoModifier, phase, false);
        QCoreApplication::sendEvent(window, &event);
    };
    auto* page = view->pageView()->collectionView();
    // The 2 points of the begin event are not counted in the travel, which is 20 + 22 = 42 after
    // the two updates.
    send(Qt::ScrollBegin, -2);
    send(Qt::ScrollUpdate, -20);
    send(Qt::ScrollUpdate, -22);
    // 42 points of travel: the page follows by 0.3 x 80 x 0.42.
    EXPECT_NEAR(page->contentOffsetX(), -0.3 * 80 * 0.42, 1e-9);
    send(Qt::ScrollEnd, 0);
    EXPECT_EQ(view->currentPage(), 0); // 42 is not beyond 50
    // This checks where the page is heading and not where it is at this instant, so the result
    // does not depend on how far the snap back has come.
    EXPECT_DOUBLE_EQ(page->contentOffsetTarget(), 0);
    EXPECT_EQ(highlightClears, 0);

    send(Qt::ScrollBegin, -2);
    send(Qt::ScrollUpdate, -30);
    // 30 + 25 = 55 points are beyond the threshold of 50, so the end of this gesture turns the
    // page. The 3 vertical points in the end event do not spoil it.
    send(Qt::ScrollUpdate, -25);
    send(Qt::ScrollEnd, 0, 3);
    EXPECT_EQ(view->currentPage(), 1);
    EXPECT_EQ(highlightClears, 1);
    EXPECT_EQ(view->pageTransitionDirection(), Direction::trailing);

    // Momentum after the flick turns nothing; a swipe to the right goes back.
    send(Qt::ScrollMomentum, -40);
    EXPECT_EQ(view->currentPage(), 1);
    // A new begin event starts a new travel, so nothing of the last gesture or its momentum counts
    // against these 60 points.
    send(Qt::ScrollBegin, 3);
    send(Qt::ScrollUpdate, 60);
    send(Qt::ScrollEnd, 0);
    EXPECT_EQ(view->currentPage(), 0);
    swipe.stopMonitoring();
}

TEST_F(ContainerTest, WheelStepsTurnPagesAtMostFourTimesASecond) {
    auto view = make();
    auto step = [&](int dy, ulong ms) {
        QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // The time stamps are set by hand, so the limit can be tested without waiting.
        event.setTimestamp(ms);
        swipe.handleScrollEvent(event);
    };
    step(-120, 1000);
    step(-120, 1200); // 0.2 s later: ignored
    EXPECT_EQ(view->currentPage(), 1);
    // The last step that counted was at 1000, so 500 ms have passed. The next one, at 1800, comes
    // 300 ms after this, again more than the quarter of a second required. The ignored step at
    // 1200 turned nothing.
    step(-120, 1500);
    EXPECT_EQ(view->currentPage(), 2);
    step(120, 1800);
    EXPECT_EQ(view->currentPage(), 1);
}

TEST_F(ContainerTest, RemovedPagesPullTheCurrentPageBackAtOnce) {
    test::addPages(state->root(), {1, 1, 0}); // pages 3 to 5, the last one empty
    auto view = make();
    post("NavigateToPage", navigate(5, false));
    // The rest of the test makes sense only from the last page, so it stops here if the request
    // was not followed.
    ASSERT_EQ(view->currentPage(), 5);
    // Ends the animation of this turn, so that the later check for a running transition speaks of
    // the correction alone.
    view->finishPageTransition();

    // The empty-page clean-up removes page 5; its notice carries the root.
    state->cleanUpAfterEdit();
    // The clean-up is not finished when the call returns. Advancing the manual clock runs what was
    // put off, including the notice that corrects the page.
    time.advance(0.3);
    EXPECT_EQ(state->root()->pages.size(), 5u);
    EXPECT_EQ(view->currentPage(), 4);
    EXPECT_EQ(view->pageTransitionDirection(), Direction::leading);
    EXPECT_FALSE(view->isTransitionRunning()); // no animation
    EXPECT_EQ(shownPageId(*view), pageId(4));

    // A sort that leaves three pages: page 2.
    state->root()->pages.resize(3);
    // The notice identifies its container by address as a void pointer. The cast to
    // MosaroPagesContainer has to come first: with several base classes the address of the base
    // part can differ from that of the whole object, and the receiver can then neither compare nor
    // cast it back correctly. The current page 4 is pulled back to the last of three, index 2.
    post("PagesRemovedAdjustCurrentPage",
         QVariant::fromValue(static_cast<void*>(static_cast<MosaroPagesContainer*>(state->root().get()))));
    EXPECT_EQ(view->currentPage(), 2);
    EXPECT_EQ(state->currentPageIndex(), 2);

    // A group's notice does not move the grid.
    auto group = std::make_shared<LaunchpadGroup>(9000, "G", "uuid-g");
    group->addPage(9001);
    // Leaves one page in the root, so page 2 is out of range. If the view acted on either of the
    // next two notices, it would move to page 0 and the check would fail.
    state->root()->pages.resize(1);
    post("PagesRemovedAdjustCurrentPage",
         QVariant::fromValue(static_cast<void*>(static_cast<MosaroPagesContainer*>(group.get()))));
    // A notice without a container names nobody and is ignored as well.
    post("PagesRemovedAdjustCurrentPage");
    EXPECT_EQ(view->currentPage(), 2);
    // Until the grid itself reports: then the one page left.
    post("PagesRemovedAdjustCurrentPage",
         QVariant::fromValue(static_cast<void*>(static_cast<MosaroPagesContainer*>(state->root().get()))));
    EXPECT_EQ(view->currentPage(), 0);
}

TEST_F(ContainerTest, AMoveToAnotherPageShowsTheMovedItemsOnThePageOnShow) {
    struct Case {
        const char* name;
        std::vector<int> sourceItems; // the moved items: all of page 0, or some
        qint64 target;
        qsizetype shownAfter; // where the target page is afterwards
    };
    // In the second case page 0 holds just the two items that are moved. It is left empty and
    // removed, so the target moves up from index 3 to index 2. In the first case 33 items stay
    // behind and the indexes do not change.
    const Case cases[] = {
        {"two of the first page", {3, 7}, 2, 2},
        {"the whole of a page before it", {0, 1}, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state->root()->pages.clear();
        test::addPages(state->root(), {c.target == 3 ? 2 : 35, 35, 10, 4, 5});
        // The page itself is kept, since its index may be another one after the move.
        const PagePtr target = state->root()->pages[std::size_t(c.target)];
        // The ids are read before the move, while the items are still on page 0.
        QList<qint64> moved;
        for (int i : c.sourceItems) {
            moved << state->root()->pages[0]->items[std::size_t(i)]->id;
        }
        auto view = make();
        state->setIsEditMode(true);
        state->setSelectedItemIds(moved);

        MoveItemsToPageAction action;
        action.itemIds = moved;
        action.targetPageIndex = c.target;
        action.appState = state.get();
        bool done = false;
        action.execute([&done](bool) { done = true; });
        // The action reports through a callback, so the clock is advanced until it has done so.
        // The main queue is then drained to let the view catch up with the model.
        test::settle(time, [&] { return done; });
        MainQueue::drain();

        ASSERT_EQ(view->currentPage(), c.shownAfter);
        ASSERT_EQ(shownPageId(*view), target->id);
        QList<qint64> shown;
        for (CollectionViewCell* cell : view->pageView()->collectionView()->visibleCells()) {
            shown << static_cast<SimpleCollectionViewItem*>(cell)->itemData->id;
        }
        QList<qint64> expected;
        for (const ItemPtr& item : target->items) {
            expected << item->id;
        }
        // The sizes are compared besides the sets, because a set would hide an item that is shown
        // twice. The order of the cells is not checked.
        EXPECT_EQ(shown.size(), expected.size());
        EXPECT_EQ(QSet<qint64>(shown.begin(), shown.end()), QSet<qint64>(expected.begin(), expected.end()));
        // The state is shared by both cases, so edit mode is left before the next one sets up its
        // pages.
        state->setIsEditMode(false);
    }
}

TEST_F(ContainerTest, APageBeyondTheLastShowsTheLastPageWithNoItemsUntilCorrected) {
    auto view = make();
    post("NavigateToPage", navigate(2, false));
    // The pages are cut without a notice, so nothing corrects the current page: it stays at 2
    // while the root has just pages 0 and 1.
    state->root()->pages.resize(2);
    post("ForceRefreshCurrentPage");
    EXPECT_EQ(shownPageId(*view), pageId(1));
    // The page view needs some page to stand for, but gets no items, so the items of page 1 are
    // not shown as if they belonged to page 2.
    EXPECT_TRUE(view->pageView()->inputs().apps.empty());
}

TEST_F(ContainerTest, SearchingShowsTheResultsAsOnePageAndHidesTheSelectorAndStrips) {
    auto view = make();
    MosaroState::RevealRequest request;
    request.itemId = state->root()->pages[0]->items[0]->id;
    // The request is set to prove that entering a search text drops it.
    state->setRevealRequest(request);
    // The capitals show that case does not matter, as the titles are written "App".
    view->setSearchText("APP 1");
    EXPECT_FALSE(state->revealRequest());
    // A reference into the page view's inputs, used only until the next change of the search text.
    const auto& shown = view->pageView()->inputs().apps;
    // Ranked: "1" beginning a word ("App 1", "App 10" ... "App 19") before
    // "1" inside one ("App 21" ... "App 71").
    QStringList titles;
    for (const auto& item : shown) {
        titles << item->title;
    }
    // 17 titles: "App 1", the ten from 10 to 19, and the six from 21 to 71.
    EXPECT_EQ(titles, (QStringList{"App 1", "App 10", "App 11", "App 12", "App 13", "App 14", "App 15",
                                   "App 16", "App 17", "App 18", "App 19", "App 21", "App 31", "App 41",
                                   "App 51", "App 61", "App 71"}));
    ASSERT_FALSE(shown.empty());
    // The first result is selected without a key press or click, which is why the launch request
    // further down opens exactly that item.
    EXPECT_EQ(view->pageView()->coordinator().selectedItemId(), shown[0]->id);
    EXPECT_FALSE(view->hasEdgeStrips());
    EXPECT_FALSE(view->pageSelector()->isClickable());
    EXPECT_TRUE(view->pageSelector()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(swipe.onSwipeLeft); // no swipes while searching
    post("LaunchSelectedItem");
    EXPECT_EQ(taps, std::vector<qint64>{shown[0]->id});

    Configuration::shared().setMAX_ROWS(1);
    Configuration::shared().setMAX_COLS(4);
    // A page of 1 row and 4 columns has four places. Far more titles contain "app", so the results
    // are cut off at one page.
    view->setSearchText("app");
    EXPECT_EQ(view->pageView()->inputs().apps.size(), 4u);

    // An empty text ends the search, and the swipe callbacks, the strips and the clickable dots
    // all return.
    view->setSearchText("");
    EXPECT_TRUE(swipe.onSwipeLeft);
    EXPECT_TRUE(view->hasEdgeStrips());
    EXPECT_TRUE(view->pageSelector()->isClickable());
}

TEST_F(ContainerTest, AGroupContainerSearchesOnlyItsOwnItems) {
    // insertItem() is given a temporary, so the test goes on with the group it returns, which is
    // the one in the page.
    auto group = std::static_pointer_cast<LaunchpadGroup>(
        state->root()->pages[2]->insertItem(LaunchpadGroup(0, "Games", "uuid-games")));
    group->addPage()->insertItem(*test::sampleApp("App Chess"));
    group->pages[0]->insertItem(*test::sampleApp("Solitaire"));
    ContainerView::Inputs in = inputs(group);
    in.isGroupView = true;
    // With one page this is false, so the group shows no selector.
    in.showPageSelector = group->pages.size() > 1;
    auto view = make(in);
    EXPECT_FALSE(view->pageSelector()->isVisible());
    view->setSearchText("app");
    // The root has plenty of titles with "App" in them; a single result shows that the search
    // stays inside the group.
    ASSERT_EQ(view->pageView()->inputs().apps.size(), 1u);
    EXPECT_EQ(view->pageView()->inputs().apps[0]->title, "App Chess");
}

TEST_F(ContainerTest, NavigatingByHandReportsItAndClearsTheRevealAndTheEditSelection) {
    auto view = make();
    state->setIsEditMode(true);
    state->setSelectedItemIds({1, 2});
    MosaroState::RevealRequest request;
    request.itemId = state->root()->pages[0]->items[1]->id;
    request.location.pageIndex = 0;
    state->setRevealRequest(request);

    // A turn by the user makes a pending reveal and the edit selection pointless, so both are
    // dropped. Compare the next test, where the reveal itself turns the page and both stay.
    post("SwipeRight");
    EXPECT_FALSE(state->revealRequest());
    EXPECT_TRUE(state->selectedItemIds().isEmpty());
    // Stops the test if nothing was recorded, because the next line reads the last event.
    ASSERT_EQ(analytics.count("mosaromac_page_navigated"), 1);
    EXPECT_EQ(analytics.recorder->events().back().properties.value("page_index"), QVariant(qint64(1)));
    EXPECT_EQ(state->currentPageIndex(), 1);
}

TEST_F(ContainerTest, ARevealRequestTurnsToItsPageQuietly) {
    auto view = make();
    state->setIsEditMode(true);
    state->setSelectedItemIds({7});
    MosaroState::RevealRequest request;
    request.itemId = state->root()->pages[2]->items[4]->id;
    request.location.pageIndex = 2;
    // No notice is posted here: setting the request on the state is enough for the view to follow
    // it.
    state->setRevealRequest(request);
    EXPECT_EQ(view->currentPage(), 2);
    EXPECT_EQ(state->currentPageIndex(), 2);
    EXPECT_TRUE(state->revealRequest());
    EXPECT_EQ(state->selectedItemIds(), QList<qint64>{7});
    // The user did not navigate, so no page navigation is reported.
    EXPECT_EQ(analytics.count("mosaromac_page_navigated"), 0);

    // A new id makes this a request of its own, apart from the one already followed.
    request.id = QUuid::createUuid();
    request.location.pageIndex = 7; // no such page
    state->setRevealRequest(request);
    EXPECT_EQ(view->currentPage(), 2);
}

TEST_F(ContainerTest, AGroupContainerStartsAtTheRevealedPageOfItsOwnGroupOnly) {
    auto group = std::static_pointer_cast<LaunchpadGroup>(
        state->root()->pages[2]->insertItemAtReturningCopy(LaunchpadGroup(0, "Work", "uuid-work"), 0));
    for (int p = 0; p < 3; ++p) {
        group->addPage()->insertItem(*test::sampleApp(QStringLiteral("W%1").arg(p)));
    }
    MosaroState::RevealRequest request;
    request.location.groupId = group->id;
    request.location.groupPageIndex = 2;
    request.itemId = group->pages[2]->items[0]->id;
    // The request is in place before the container is made, because the start page is chosen when
    // the view is set up.
    state->setRevealRequest(request);
    ContainerView::Inputs in = inputs(group);
    in.isGroupView = true;
    auto view = make(in);
    EXPECT_EQ(view->currentPage(), 2);
    // A group container reports its page in the group's own index, separate from that of the grid.
    EXPECT_EQ(state->currentGroupPageIndex(), 2);

    // A request for another group: page 0.
    request.location.groupId = 12345;
    state->setRevealRequest(request);
    // A second view is made from the same inputs, since the question is where a container starts
    // and not whether an existing one moves.
    auto other = make(in);
    EXPECT_EQ(other->currentPage(), 0);
}

TEST_F(ContainerTest, DraggingAPageDotReordersLiveAndCancellingPutsEverythingBack) {
    auto view = make();
    const QList<qint64> original{pageId(0), pageId(1), pageId(2)};
    view->setReorderDraggingPageId(original[0]);
    EXPECT_EQ(view->pageSelector()->draggingPageId(), original[0]);
    // The previews change the model itself. With the pages called A, B, C, dragging A over B gives
    // B, A, C, and going on over C gives B, C, A. The pointer passes over the dots in this way
    // during a real drag.
    view->previewPageReorder(original[0], original[1]);
    view->previewPageReorder(original[0], original[2]);
    EXPECT_EQ(pageId(2), original[0]);
    EXPECT_EQ(view->currentPage(), 2); // the shown page follows its move
    EXPECT_EQ(shownPageId(*view), original[0]);
    EXPECT_EQ(analytics.count("mosaromac_page_navigated"), 0);
    view->previewPageReorder(original[0], 999999); // unknown: nothing
    EXPECT_EQ(pageId(2), original[0]);

    // The drag is ended first and then cancelled, and the cancel still knows the order from before
    // the first preview.
    view->setReorderDraggingPageId(std::nullopt);
    view->cancelPageReorder();
    EXPECT_EQ((QList<qint64>{pageId(0), pageId(1), pageId(2)}), original);
    // The shown page is followed back by its id, so the index returns from 2 to 0.
    EXPECT_EQ(view->currentPage(), 0);
    EXPECT_EQ(shownPageId(*view), original[0]);

    // Committing keeps the new order; a later cancel has nothing to undo.
    view->setReorderDraggingPageId(original[2]);
    // C moves to the front: C, A, B. The shown page A is pushed from index 0 to 1, which the check
    // of the current page below relies on.
    view->previewPageReorder(original[2], original[0]);
    // Committing gives up the remembered order, so the cancel that follows must leave the pages as
    // they are.
    view->commitPageReorder();
    view->cancelPageReorder();
    EXPECT_EQ(pageId(0), original[2]);
    EXPECT_EQ(view->currentPage(), 1);
    const qint64 ticks = view->pageOrderTick();
    // An order that does not name as many pages as there are cannot be applied without losing
    // some. The unchanged tick shows that no reordering took place.
    view->restorePageOrder({original[0]}); // a list of the wrong length: nothing
    EXPECT_EQ(view->pageOrderTick(), ticks);
}

TEST_F(ContainerTest, DraggingAnItemIntoAnEdgeStripTurnsOnePagePerEntry) {
    auto view = make();
    // The events go straight to the page area, so no real drag loop is needed.
    QWidget* area = view->pageArea();
    QMimeData text;
    text.setText("42");
    auto drag = [&](QEvent::Type type, QPoint at) {
        // A drag starts with an enter event, which has a type of its own; later positions are sent
        // as move events.
        if (type == QEvent::DragEnter) {
            QDragEnterEvent e(at, Qt::MoveAction, &text, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(area, &e);
            return e.isAccepted();
        }
        QDragMoveEvent e(at, Qt::MoveAction, &text, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(area, &e);
        return e.isAccepted();
    };
    const int w = area->width();
    EXPECT_TRUE(drag(QEvent::DragEnter, QPoint(700, 400)));
    drag(QEvent::DragMove, QPoint(20, 400)); // the left strip on page 0
    EXPECT_EQ(view->currentPage(), 0);
    drag(QEvent::DragMove, QPoint(w - 20, 400));
    EXPECT_EQ(view->currentPage(), 1);
    EXPECT_EQ(view->pageTransitionDirection(), Direction::trailing);
    drag(QEvent::DragMove, QPoint(w - 10, 300)); // still inside: no second turn
    EXPECT_EQ(view->currentPage(), 1);
    // Leaving the strip arms it again. Without this step the next move into it would be taken as
    // staying inside.
    drag(QEvent::DragMove, QPoint(700, 300));
    drag(QEvent::DragMove, QPoint(w - 30, 300));
    EXPECT_EQ(view->currentPage(), 2);
    drag(QEvent::DragMove, QPoint(700, 300));
    drag(QEvent::DragMove, QPoint(w - 30, 300)); // the last page: nothing
    EXPECT_EQ(view->currentPage(), 2);
    EXPECT_EQ(highlightClears, 0); // strip turns do not clear highlighting
    QDropEvent drop(QPointF(w - 30, 300), Qt::MoveAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(area, &drop);
    EXPECT_FALSE(drop.isAccepted()); // the strips refuse the drop itself

    // A single page has no strips.
    state->root()->pages.resize(1);
    // Brings the view, which was on page 2, back into range without an animation. The moves into
    // the strip that follow would turn the page if the strip were still there.
    view->setCurrentPage(0, false);
    drag(QEvent::DragMove, QPoint(700, 300));
    drag(QEvent::DragMove, QPoint(w - 30, 300));
    EXPECT_EQ(view->currentPage(), 0);
    EXPECT_FALSE(view->hasEdgeStrips());
}

// In edit mode a press on an item followed by a move drags that item, or
// the whole selection when the item is one of several selected, although
// the press changed the selection and the page was drawn anew before the
// pointer moved. A press on empty space drags nothing.
TEST_F(ContainerTest, InEditModeAPressAndAMoveDragTheItemOrItsSelection) {
    auto view = make();
    view->setCurrentPage(2, false); // ten items: two rows and empty space beneath
    state->setIsEditMode(true);
    // Advancing by zero runs the work that is due now, so the view has taken up edit mode before
    // the first press.
    time.advance(0);
    const auto& items = state->root()->pages[2]->items;
    const auto idOf = [&](qsizetype i) { return items[std::size_t(i)]->id; };
    struct Row {
        const char* name;
        QList<qsizetype> selectedBefore;
        std::optional<qsizetype> pressed; // none: empty space
        QList<qsizetype> selectedAfterPress;
        QList<qsizetype> dragged; // in page order; none: no drag
    };
    // A press on an unselected item replaces the selection with that item. A press on a selected
    // one keeps the whole selection, so that it can be dragged together. A press on empty space
    // clears it.
    const Row rows[] = {
        {"nothing selected", {}, 1, {1}, {1}},
        {"others selected", {0, 2}, 1, {1}, {1}},
        {"one of the selection", {0, 1, 5}, 1, {0, 1, 5}, {0, 1, 5}},
        {"the item selected alone", {1}, 1, {1}, {1}},
        {"empty space", {0}, std::nullopt, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QList<qint64> ids;
        for (qsizetype i : row.selectedBefore) {
            ids << idOf(i);
        }
        state->setSelectedItemIds(ids);
        // Lets the selection be drawn before the press, as it would be on screen.
        time.advance(0);
        NonFocusCollectionView* page = view->pageView()->collectionView();
        std::vector<QList<qint64>> drags;
        // Takes the place of the real drag, which would block until a drop. It notes the ids that
        // would have been dragged and returns as if the drop had been a move.
        page->dragRunner = [&](std::unique_ptr<QMimeData> data, const QPixmap&, QPoint) {
            QList<qint64> dragged;
            // The text is tried as a list of several items first and then as a single one, as both
            // forms occur.
            if (const auto many = DragDataParser().parseMultiDrag(data->text())) {
                for (const DragData& entry : *many) {
                    dragged << entry.id;
                }
            } else if (const auto one = DragDataParser().parse(data->text())) {
                dragged << one->id;
            }
            drags.push_back(dragged);
            return Qt::MoveAction;
        };
        // For empty space the point is taken three item heights below the centre of item 1, which
        // is in the first row. The ten items fill two rows, so nothing is there.
        const QRectF second = page->cellForItem(1)->frame();
        const QPoint at = row.pressed ? page->cellForItem(*row.pressed)->frame().center().toPoint()
                                      : (second.center() + QPointF(0, 3 * second.height())).toPoint();
        // Both sides are optionals: for empty space both must be empty. This makes sure that the
        // press lands where the row says.
        ASSERT_EQ(page->indexAt(at), row.pressed);

        QTest::mousePress(page, Qt::LeftButton, Qt::NoModifier, at);
        // The selection the press made is drawn before the pointer moves.
        time.advance(0);
        QList<qint64> selected;
        for (qsizetype i : row.selectedAfterPress) {
            selected << idOf(i);
        }
        EXPECT_EQ(state->selectedItemIds(), selected);
        // The drawing after the press must not replace the collection view. The moves below go to
        // the same widget that got the press, and a new one would know nothing of it.
        ASSERT_EQ(view->pageView()->collectionView(), page);
        for (int step = 1; step <= 3; ++step) {
            // Every step goes at least one start distance further, so the moves are too long to be
            // taken for a click. Three are sent to show that a single drag begins, not one per
            // move.
            const QPoint to = at + QPoint(step * QApplication::startDragDistance(), step);
            // For a move event Qt expects no button as the cause and the held button in the state,
            // hence NoButton followed by LeftButton.
            QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(page->mapToGlobal(to)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(page, &move);
        }
        QTest::mouseRelease(page, Qt::LeftButton, Qt::NoModifier, at + QPoint(60, 3));
        time.advance(0);

        QList<qint64> expected;
        for (qsizetype i : row.dragged) {
            expected << idOf(i);
        }
        if (expected.isEmpty()) {
            EXPECT_TRUE(drags.empty()) << "a drag began on empty space";
        } else if (drags.size() != 1) {
            // Notes the failure without leaving the test, so the remaining rows still run and
            // drags[0] is not read from an empty list.
            ADD_FAILURE() << drags.size() << " drags began, not one";
        } else {
            EXPECT_EQ(drags[0], expected);
        }
        // The runner refers to the local list of this round, which is about to go away, while the
        // page lives on.
        page->dragRunner = nullptr;
    }
}

TEST_F(ContainerTest, AClickOnADotTurnsToItsPageInTheRightDirection) {
    auto view = make();
    CirclePageSelector* selector = view->pageSelector();
    auto click = [&](qsizetype dot) {
        QTest::mouseClick(selector, Qt::LeftButton, Qt::NoModifier,
                          selector->dotSlot(dot).center().toPoint());
    };
    click(2);
    EXPECT_EQ(view->currentPage(), 2);
    EXPECT_EQ(view->pageTransitionDirection(), Direction::trailing);
    click(1);
    EXPECT_EQ(view->currentPage(), 1);
    EXPECT_EQ(view->pageTransitionDirection(), Direction::leading);
    // The direction is leading already after the last click. Setting it to trailing shows that the
    // click on the current dot really sets it again.
    view->setPageTransitionDirection(Direction::trailing);
    click(1); // the current dot: leading, the page unchanged
    EXPECT_EQ(view->currentPage(), 1);
    EXPECT_EQ(view->pageTransitionDirection(), Direction::leading);
    // Three clicks, but just two of them changed the page; a click on the current dot is not
    // reported as navigation.
    EXPECT_EQ(analytics.count("mosaromac_page_navigated"), 2);
}

TEST_F(ContainerTest, TheSelectorStyleDecidesBetweenDotsABandAndNothing) {
    auto view = make();
    Configuration::shared().setPageSelectorStyle(PageSelectorStyle::hidden);
    // The view learns of the changed setting through the main queue, so it must be drained before
    // looking.
    MainQueue::drain();
    EXPECT_FALSE(view->pageSelector()->isVisible());
    EXPECT_TRUE(view->isSelectorBandShown());
    // Turning the selector off altogether also removes the band that the hidden style leaves in
    // place of the dots.
    view->setShowPageSelector(false);
    EXPECT_FALSE(view->isSelectorBandShown());
    EXPECT_FALSE(view->pageSelector()->isVisible());
}

TEST_F(ContainerTest, AnimatedTurnsPlayATransitionThatEndsWithTheNewPageInPlace) {
    auto view = make();
    view->turnToPage(1);
    EXPECT_TRUE(view->isTransitionRunning());
    EXPECT_EQ(shownPageId(*view), pageId(1)); // the new page is live at once
    // Jumps to the end of the animation instead of waiting for it. What the animation changed must
    // then be at its resting value: the page fills its area and is fully opaque.
    view->finishPageTransition();
    EXPECT_FALSE(view->isTransitionRunning());
    EXPECT_EQ(view->pageView()->geometry(), view->pageArea()->rect());
    EXPECT_DOUBLE_EQ(view->pageView()->collectionView()->contentOpacity(), 1);
}

TEST_F(ContainerTest, SwitchingEnabledRenewsTheHooksAFifthOfASecondLater) {
    auto view = make();
    view->setIsEnabled(false);
    // The callbacks are not taken away within the call itself but by work put off on the clock.
    EXPECT_TRUE(swipe.onSwipeLeft); // not yet
    time.advance(0.1);
    EXPECT_FALSE(swipe.onSwipeLeft);
    // The observers are replaced and not added to. A count above 7 would mean that a notice is
    // handled twice.
    EXPECT_EQ(view->observerCount(), 7u);
    view->setIsEnabled(true);
    time.advance(0.1);
    EXPECT_TRUE(swipe.onSwipeLeft);

    // The swipe handler outlives the view, so callbacks left behind would act on a view that is
    // gone.
    view.reset(); // going away lets go of the callbacks
    EXPECT_FALSE(swipe.onSwipeLeft);
    EXPECT_FALSE(swipe.onSwipeRight);
}

TEST_F(ContainerTest, AnotherContainerStartsAgainAtItsFirstPage) {
    auto view = make();
    post("SwipeRight");
    ASSERT_EQ(view->currentPage(), 1);
    RootPtr other = LaunchpadRoot::create();
    test::addPages(other, {3, 3});
    // The view stood on page 1, which the new container has as well. It still goes to page 0, so
    // this is a fresh start and not a correction of the range.
    view->setContainer(other);
    EXPECT_EQ(view->currentPage(), 0);
    EXPECT_EQ(shownPageId(*view), other->pages[0]->id);
    EXPECT_EQ(view->pageSelector()->pages().size(), 2u);
}

TEST_F(ContainerTest, TheIconsOfTheNeighbouringPagesAreScaledAhead) {
    // The cache is shared by the whole process, so icons left by earlier tests must not be
    // counted.
    QPixmapCache::clear();
    RootPtr root = LaunchpadRoot::create();
    test::addPages(root, {35, 35, 35, 35}, true);
    auto view = make(inputs(root));
    post("SwipeRight"); // page 1: its neighbours are pages 0 and 2
    // The size is taken from the layout, because the cache is asked for an icon at an exact size
    // in pixels; another size would count as missing.
    const double side = view->pageView()->gridLayout()->calculatedIconSize;
    auto cached = [&](qsizetype page) {
        int n = 0;
        for (const ItemPtr& item : root->pages[std::size_t(page)]->items) {
            const QImage& icon = static_cast<const MosaroAppNode&>(*item).iconCache;
            n += ScaledIconCache::contains(icon,
                                           ScaledIconCache::fittedPixels(icon.size(), QSizeF(side, side), 1));
        }
        return n;
    };
    // They are asked for after the new page's first frame.
    test::settle([&] { return cached(0) == 35 && cached(2) == 35 && PreparedPixmaps::pendingCount() == 0; });
    // The result of the wait is not checked, so after a timeout these two lines tell how many
    // icons were missing on which page.
    EXPECT_EQ(cached(0), 35);
    EXPECT_EQ(cached(2), 35);
    // Page 3 is two pages away from page 1, so nothing is made ahead for it.
    EXPECT_EQ(cached(3), 0);
}

TEST_F(ContainerTest, NoIconOrTitleIsMadeInTheFirstFrameOfANeighbourOrOfAFarPage) {
    QPixmapCache::clear();
    // Labels are turned on so that the titles take part in the test along with the icons.
    Configuration::shared().setShowAppLabels(true);
    RootPtr root = LaunchpadRoot::create();
    test::addPages(root, {35, 35, 35, 35, 35}, true);
    auto view = make(inputs(root));
    // Grabbing forces a first frame, and the neighbours are asked for only after that.
    view->grab();
    MainQueue::drain(); // asks for the neighbours'...
    ASSERT_TRUE(test::settle([] { return PreparedPixmaps::pendingCount() == 0; })); // ...which are made
    // The counter includes what the first page may have needed, so the later checks compare with
    // this value and not with zero.
    const quint64 before = PreparedPixmaps::madeWhileDrawing();

    // Without an animation the new page is in place at once, and the grab that follows draws its
    // very first frame.
    view->setCurrentPage(1, false); // the neighbour made in the background
    view->grab();
    EXPECT_EQ(PreparedPixmaps::madeWhileDrawing(), before);
    view->setCurrentPage(4, false); // far away: made at once before its first frame
    view->grab();
    EXPECT_EQ(PreparedPixmaps::madeWhileDrawing(), before);

    // The frame did draw what was made: every cell has its icon and title.
    ASSERT_EQ(shownPageId(*view), root->pages[4]->id);
    // An unchanged counter would also result from a frame that drew nothing, so the cells are
    // checked for having something to show.
    for (CollectionViewCell* cell : view->pageView()->collectionView()->visibleCells()) {
        auto* item = static_cast<SimpleCollectionViewItem*>(cell);
        EXPECT_FALSE(item->shownIcon().isNull());
        EXPECT_FALSE(item->titleFrame().isEmpty());
    }
}

// One grid page as a widget: cells, keyboard selection, the edit-mode
// selection, clicks, the click-and-drag swipe and its feedback.

#include "views/grid/PageView.h"
#include "actions/CreateGroup.h"
#include "platform/Appearance.h"
#include "platform/NotificationCenter.h"
#include "shell/SwipeGestureHandler.h"
#include "support/TestEnvironment.h"
#include "views/GridTestSupport.h"
#include "views/grid/FixedColumnsFlowLayout.h"
#include "views/grid/NonFocusCollectionView.h"
#include "views/grid/PageViewCoordinator.h"
#include "views/grid/SimpleCollectionViewItem.h"

#include <QAccessible>
#include <QTest>

#include <gtest/gtest.h>

using namespace mosaro;

namespace {

// The tests share one state, one swipe handler and one list of tapped ids. Each page view is a
// local of its test and so is gone before the fixture members it points to.
class PageViewTest : public test::EnvironmentTest {
protected:
    // Three pages give a first, a middle and a last one, which the swipe tests need. Titles are
    // numbered across pages: after 10 items on the first page, the second begins with App 11.
    void SetUp() override { test::addPages(state->root(), {10, 35, 4}); }

    // Reads the page's items at the time of the call, so a test that changes the model has to
    // build new inputs before it calls updateView().
    PageView::Inputs inputs(qsizetype pageIndex = 0, const QString& search = {}) {
        PageView::Inputs in;
        in.page = state->root()->pages[std::size_t(pageIndex)];
        in.apps = in.page->items;
        in.appState = state.get();
        // Launches are only recorded, in order, so a test can check both which items opened and
        // that nothing else did.
        in.onAppTap = [this](const ItemPtr& item) { taps.push_back(item->id); };
        in.isGroupView = false;
        in.swipeHandler = &swipe;
        in.isEnabled = true;
        in.searchText = search;
        return in;
    }
    // The fixed points used for empty space and for drags, such as (720, 850) and (798, 895),
    // depend on this size.
    std::unique_ptr<PageView> makePage(PageView::Inputs in) {
        auto page = std::make_unique<PageView>(std::move(in));
        page->resize(1440, 900);
        page->show(); // a hidden widget is told of its size only when shown
        return page;
    }
    // The index has to be one that has a cell, as the callers use the result without a check.
    static SimpleCollectionViewItem* cell(const PageView& page, qsizetype index) {
        return static_cast<SimpleCollectionViewItem*>(page.collectionView()->cellForItem(index));
    }
    // Taken from the laid-out frame at each call, because a cell's place can change when the page
    // is updated.
    static QPoint centre(const PageView& page, qsizetype index) {
        return cell(page, index)->frame().center().toPoint();
    }
    // Looks the id up by its present place. After a regrouping the same arguments can name another
    // item, so expectations written with it follow the model.
    qint64 idAt(qsizetype page, qsizetype index) const {
        return state->root()->pages[std::size_t(page)]->items[std::size_t(index)]->id;
    }
    void post(const char* name) { NotificationCenter::defaultCenter().post(QString::fromLatin1(name)); }

    test::GridSettingsScope settings;
    test::ManualClockScope time;
    // The initializer runs after the base class is constructed, which is why env can be used here
    // and does not have to wait for SetUp().
    std::unique_ptr<MosaroState> state = test::emptyState(env->home());
    SwipeGestureHandler swipe;
    std::vector<qint64> taps;
};

} // namespace

TEST_F(PageViewTest, ShowsEveryItemOfThePageInAPaintedCell) {
    auto page = makePage(inputs(1));
    NonFocusCollectionView* view = page->collectionView();
    EXPECT_EQ(view->objectName(), "mosaro_collection_view");
    EXPECT_EQ(view->accessibleName(), "Mosaro");
    EXPECT_EQ(view->focusPolicy(), Qt::NoFocus);
    ASSERT_EQ(view->visibleCells().size(), 35u);
    EXPECT_EQ(view->cellCount(), 35u);
    EXPECT_EQ(cell(*page, 0)->reuseIdentifier(), "SimpleItem");
    EXPECT_EQ(cell(*page, 0)->itemData->title, "App 11");
    EXPECT_DOUBLE_EQ(cell(*page, 0)->iconSize, 128); // the layout's icon size, not the 80 asked for
    EXPECT_EQ(state->rootGridLayout.data(), page->gridLayout());
    EXPECT_TRUE(page->findChildren<QWidget*>().size() == 1); // the collection view, no widget per item

    // The cells are not widgets, so a screen reader can reach them only through the children that
    // the view's own accessible interface reports. The item's id travels in the description.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->childCount(), 35);
    EXPECT_EQ(list->child(4)->text(QAccessible::Name), "App 15");
    EXPECT_EQ(list->child(4)->text(QAccessible::Description), QStringLiteral("app_item_%1").arg(idAt(1, 4)));

    // Updates reuse the cells.
    page->updateView(inputs(1));
    page->updateView(inputs(1));
    EXPECT_EQ(view->cellCount(), 35u);
}

TEST_F(PageViewTest, WithASearchTextTheFirstResultIsSelectedSoReturnLaunchesIt) {
    PageView::Inputs in = inputs(0, "app 1");
    // The results are not in page order: the first comes from the second page, the other from the
    // first. The selection has to follow the list of results and not the page passed along with
    // it.
    in.apps = {state->root()->pages[1]->items[3], state->root()->pages[0]->items[0]};
    auto page = makePage(in);
    EXPECT_EQ(page->coordinator().selectedItemId(), idAt(1, 3));
    EXPECT_TRUE(page->collectionView()->isInSearchMode);
    EXPECT_TRUE(cell(*page, 0)->isItemSelected);
    EXPECT_FALSE(cell(*page, 1)->isItemSelected);
    EXPECT_FALSE(swipe.onSwipeProgress); // no swipe feedback while searching
    // Launching goes through the keyboard selection, so Return opens the first result without a
    // move before it.
    post("LaunchSelectedItem");
    EXPECT_EQ(taps, std::vector<qint64>{idAt(1, 3)});

    // The user moves on; a search without results leaves the selection alone.
    post("MoveSelectionRight");
    // The move runs along the results, so one step right of the first is the second result, the
    // first item of page 0.
    EXPECT_EQ(page->coordinator().selectedItemId(), idAt(0, 0));
    PageView::Inputs none = inputs(0, "zzz");
    none.apps = {};
    page->updateView(none);
    EXPECT_EQ(page->coordinator().selectedItemId(), idAt(0, 0));

    // Back to the plain page without a reveal request: no selection.
    page->updateView(inputs(0));
    EXPECT_FALSE(page->coordinator().selectedItemId());
    EXPECT_FALSE(page->collectionView()->isInSearchMode);
    // Leaving the search has to install the hooks again; otherwise trackpad swipes would stay
    // without feedback until a new page view is made.
    EXPECT_TRUE(swipe.onSwipeProgress);
}

TEST_F(PageViewTest, ARevealRequestMarksItsItemOncePerPage) {
    auto page = makePage(inputs(0));
    MosaroState::RevealRequest request;
    // The request is told apart by its id and not by its item. It stays in the state after use, so
    // each page view has to remember which one it has already applied.
    request.itemId = idAt(0, 6);
    request.location.pageIndex = 0;
    state->setRevealRequest(request);
    page->updateView(inputs(0));
    EXPECT_EQ(page->coordinator().selectedItemId(), idAt(0, 6));
    // From index 6 one step left is index 5. Without that memory the next update would pull the
    // selection back to 6.
    post("MoveSelectionLeft");
    page->updateView(inputs(0)); // the same request: the user's choice stays
    EXPECT_EQ(page->coordinator().selectedItemId(), idAt(0, 5));

    // A new page view applies a pending request again; one for another page clears.
    auto again = makePage(inputs(0));
    EXPECT_EQ(again->coordinator().selectedItemId(), idAt(0, 6));
    // A fresh id makes this a new request. Its location still says page 0, so what clears the
    // selection is that the item is not among this page's items.
    request.id = QUuid::createUuid();
    request.itemId = idAt(1, 0);
    state->setRevealRequest(request);
    page->updateView(inputs(0));
    EXPECT_FALSE(page->coordinator().selectedItemId());
}

TEST_F(PageViewTest, InEditModeThePageMirrorsTheStatesSelection) {
    auto first = makePage(inputs(0));
    state->setIsEditMode(true);
    // The state's selection can hold ids of several pages. This page marks only its own two, at
    // places 1 and 3, and leaves the third id alone.
    state->setSelectedItemIds({idAt(0, 1), idAt(0, 3), idAt(1, 0)});
    // The keyboard selection is kept apart from the edit-mode one: item 8 stays stored in the
    // coordinator but gets no mark while edit mode lasts.
    first->coordinator().setSelectedItemId(idAt(0, 8)); // never touched in edit mode
    first->updateView(inputs(0));
    EXPECT_TRUE(first->collectionView()->allowsMultipleSelection);
    EXPECT_EQ(first->collectionView()->selectionIndexes(), (std::set<qsizetype>{1, 3}));
    EXPECT_TRUE(cell(*first, 1)->isItemSelected && cell(*first, 3)->isItemSelected);
    EXPECT_FALSE(cell(*first, 8)->isItemSelected);
    EXPECT_EQ(first->coordinator().selectedItemId(), idAt(0, 8));

    // Selecting on another page replaces the whole selection.
    auto second = makePage(inputs(1));
    // A plain click drops the two ids of the first page as well, although this view does not show
    // them.
    QTest::mouseClick(second->collectionView(), Qt::LeftButton, Qt::NoModifier, centre(*second, 2));
    EXPECT_EQ(state->selectedItemIds(), QList<qint64>{idAt(1, 2)});
    EXPECT_TRUE(cell(*second, 2)->isItemSelected);
    // With the modifier the id is added behind those already there, so the list keeps the order of
    // the clicks.
    QTest::mouseClick(second->collectionView(), Qt::LeftButton, Qt::ControlModifier, centre(*second, 5));
    EXPECT_EQ(state->selectedItemIds(), (QList<qint64>{idAt(1, 2), idAt(1, 5)}));
    EXPECT_TRUE(taps.empty()); // a click in edit mode never opens an item

    // Leaving edit mode deselects everything and empties the selection.
    state->setIsEditMode(false);
    // The state's selection is emptied through the main queue, so it has to be drained before the
    // check.
    MainQueue::drain();
    EXPECT_TRUE(second->collectionView()->selectionIndexes().empty());
    EXPECT_TRUE(state->selectedItemIds().isEmpty());
}

TEST_F(PageViewTest, AfterGroupingTheSelectionMarksFollowTheIdsNotTheOldPlaces) {
    auto page = makePage(inputs(0));
    state->setIsEditMode(true);
    page->updateView(inputs(0)); // as the pages container does on the change
    QTest::mouseClick(page->collectionView(), Qt::LeftButton, Qt::NoModifier, centre(*page, 2));
    QTest::mouseClick(page->collectionView(), Qt::LeftButton, Qt::ControlModifier, centre(*page, 5));
    // These ids are taken before the grouping, while places 2 and 5 still belong to the two
    // clicked items.
    ASSERT_EQ(state->selectedItemIds(), (QList<qint64>{idAt(0, 2), idAt(0, 5)}));

    // The group takes the first place; the items after the second move up.
    ASSERT_TRUE(createGroup(state->selectedItemIds(), *state));
    state->setSelectedItemIds({});
    page->updateView(inputs(0));
    // Ten items become nine, and place 5 now shows what stood at place 6. A mark kept by place
    // would sit on an item nobody selected, so each cell is checked and not only the two that were
    // clicked.
    for (qsizetype i = 0; i < qsizetype(state->root()->pages[0]->items.size()); ++i) {
        EXPECT_FALSE(cell(*page, i)->isItemSelected) << "cell " << i;
    }
    EXPECT_TRUE(page->collectionView()->selectionIndexes().empty());

    // A later selection marks exactly its own cells.
    state->setSelectedItemIds({idAt(0, 3)});
    page->updateView(inputs(0));
    // The other cells are checked too, so a mark left over from the earlier selection would show
    // up here.
    for (qsizetype i = 0; i < qsizetype(state->root()->pages[0]->items.size()); ++i) {
        EXPECT_EQ(cell(*page, i)->isItemSelected, i == 3) << "cell " << i;
    }
}

TEST_F(PageViewTest, OutsideEditModeTheViewsSelectionIsIgnored) {
    auto page = makePage(inputs(0));
    // The same click that selects in edit mode launches here, and leaves neither an id in the
    // state nor a mark on the cell.
    QTest::mouseClick(page->collectionView(), Qt::LeftButton, Qt::NoModifier, centre(*page, 2));
    EXPECT_TRUE(state->selectedItemIds().isEmpty());
    EXPECT_FALSE(cell(*page, 2)->isItemSelected);
    EXPECT_EQ(taps, std::vector<qint64>{idAt(0, 2)});
}

TEST_F(PageViewTest, AClickLaunchesOnReleaseButNotAfterAMoveOfMoreThanThreePoints) {
    auto page = makePage(inputs(0));
    auto* view = page->collectionView();
    struct Case {
        QPoint move;
        bool launches;
    };
    // The limit holds for each axis on its own: (3, 3) still launches although its diagonal is
    // about 4.2 points, while 4 points along a single axis do not.
    for (const Case& c : {Case{{0, 0}, true}, Case{{3, 0}, true}, Case{{0, -3}, true}, Case{{3, 3}, true},
                          Case{{4, 0}, false}, Case{{0, 4}, false}, Case{{-4, 1}, false}}) {
        SCOPED_TRACE(testing::Message() << c.move.x() << "," << c.move.y());
        taps.clear();
        const QPoint at = centre(*page, 4);
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_TRUE(taps.empty()); // nothing on the press
        // The first case sends no move event at all, so it covers a plain press and release.
        if (!c.move.isNull()) {
            QTest::mouseMove(view, at + c.move);
        }
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, at + c.move);
        EXPECT_EQ(taps.size(), c.launches ? 1u : 0u);
        // Four points are too many for a click and too few for a swipe, which needs more than 10,
        // so such a gesture has no effect.
        EXPECT_DOUBLE_EQ(view->contentOffsetX(), 0); // no swipe either
    }
}

TEST_F(PageViewTest, ACommandClickEntersEditModeWithThatItemSelected) {
    // The expected colour belongs to the light appearance, so the test must not depend on the
    // system's setting.
    Appearance::overrideDark(false);
    auto page = makePage(inputs(0));
    // On macOS Qt reports the Command key as ControlModifier.
    QTest::mouseClick(page->collectionView(), Qt::LeftButton, Qt::ControlModifier, centre(*page, 3));
    EXPECT_TRUE(state->isEditMode());
    EXPECT_EQ(state->selectedItemIds(), QList<qint64>{idAt(0, 3)});
    EXPECT_TRUE(taps.empty());
    page->updateView(inputs(0)); // what the container does when the state changes
    SimpleCollectionViewItem* marked = cell(*page, 3);
    EXPECT_TRUE(marked->isItemSelected);
    // The orange-red plate of the light appearance.
    EXPECT_TRUE(marked->highlightLook().visible);
    EXPECT_DOUBLE_EQ(marked->highlightLook().borderWidth, 2.5);
    // rgb() compares the colour in 8 bits per channel and leaves the plate's transparency out.
    EXPECT_EQ(marked->highlightLook().border.rgb(), QColor::fromRgbF(0.82f, 0.28f, 0.0f).rgb());
    // The override is static and would carry over into the tests that follow.
    Appearance::overrideDark(std::nullopt);
}

TEST_F(PageViewTest, AClickOnEmptySpaceAsksToHideUnlessItWasADragOrInEditMode) {
    auto page = makePage(inputs(0));
    auto* view = page->collectionView();
    int hides = 0;
    // The observer refers to a local counter, so it has to be removed before the test returns.
    auto token = NotificationCenter::defaultCenter().addObserver("HideAppFromEmptyClick", nullptr,
                                                                 [&](const Notification&) { ++hides; });
    const QPoint empty(720, 850);
    // Guards the fixed point: if a layout change put a cell there, the clicks below would launch
    // an item instead.
    ASSERT_FALSE(view->indexAt(empty));
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, empty);
    EXPECT_EQ(hides, 1);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, empty);
    // Two points are already enough to make this a drag, whereas a click on an item tolerates
    // three.
    QTest::mouseMove(view, empty + QPoint(2, 0));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, empty + QPoint(2, 0));
    EXPECT_EQ(hides, 1);
    state->setIsEditMode(true);
    page->updateView(inputs(0));
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, empty);
    EXPECT_EQ(hides, 1);
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(PageViewTest, AHorizontalDragOnThePageSwipesWithRubberBandFeedback) {
    // The second page has a neighbour on both sides, so neither direction is held back.
    auto page = makePage(inputs(1)); // the middle of three pages
    auto* view = page->collectionView();
    EXPECT_TRUE(view->canSwipeLeft && view->canSwipeRight);
    int lefts = 0;
    int rights = 0;
    swipe.onSwipeLeft = [&] { ++lefts; };
    swipe.onSwipeRight = [&] { ++rights; };
    const QPoint start(798, 895); // below the grid, between two columns
    ASSERT_FALSE(view->indexAt(start));

    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(view, start + QPoint(10, 0));
    EXPECT_DOUBLE_EQ(view->contentOffsetX(), 0); // 10 points never move the page
    QTest::mouseMove(view, start + QPoint(11, 2));
    // Past the threshold the page follows at 0.3 of the full travel, 11 × 0.3 = 3.3, and not only
    // of the part beyond 10. The strip fades in over 20 points: 0.8 × 11 / 20 = 0.44.
    EXPECT_NEAR(view->contentOffsetX(), 3.3, 1e-9);
    EXPECT_NEAR(view->feedbackRenderer().leftFeedbackOverlay->opacity, 0.8 * 11 / 20, 1e-9);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, start + QPoint(20, 2));
    EXPECT_EQ(lefts + rights, 0); // 20 points do not commit
    // The target says where the page is heading, so the check does not need the clock to advance.
    EXPECT_DOUBLE_EQ(view->contentOffsetTarget(), 0);
    EXPECT_FALSE(view->feedbackRenderer().leftFeedbackOverlay);

    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(view, start - QPoint(15, 0));
    QTest::mouseMove(view, start - QPoint(21, 0));
    // One point more than the 20 of the first drag is enough to turn the page, so the limit itself
    // is excluded.
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, start - QPoint(21, 0));
    EXPECT_EQ(lefts, 1); // dragging left shows the next page
    EXPECT_EQ(rights, 0);

    // A drag that turns mostly vertical leaves nothing behind.
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(view, start + QPoint(15, 0));
    QTest::mouseMove(view, start + QPoint(16, -40));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, start + QPoint(16, -40));
    // The total is still the one turn of the drag before: 16 points across against 40 up do not
    // count as horizontal.
    EXPECT_EQ(lefts + rights, 1);
    EXPECT_DOUBLE_EQ(view->contentOffsetTarget(), 0);
    EXPECT_FALSE(view->feedbackRenderer().leftFeedbackOverlay);
}

TEST_F(PageViewTest, DraggingTowardsAMissingPageRubberBandsInOrangeAndTurnsNothing) {
    auto page = makePage(inputs(0)); // the first page: nothing to its left
    auto* view = page->collectionView();
    EXPECT_TRUE(view->canSwipeLeft);
    EXPECT_FALSE(view->canSwipeRight);
    int turns = 0;
    swipe.onSwipeRight = [&] { ++turns; };
    const QPoint start(798, 895); // below the grid, between two columns
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(view, start + QPoint(40, 0));
    // The page gives way by 0.09 a point, 3.6 in all, against 0.3 a point when there is a page to
    // turn to.
    EXPECT_NEAR(view->contentOffsetX(), 0.09 * 40, 1e-9);
    // The strip has to be read before the release, which removes the overlay this reference points
    // into.
    const auto& strip = *view->feedbackRenderer().leftFeedbackOverlay;
    EXPECT_EQ(strip.background.rgb(), QColor(255, 149, 0).rgb());
    // Checked separately because rgb() does not include the alpha.
    EXPECT_NEAR(strip.background.alphaF(), 0.4, 0.01);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, start + QPoint(40, 0));
    // Forty points are twice the limit for a turn, so only the missing page stops it.
    EXPECT_EQ(turns, 0);
    EXPECT_DOUBLE_EQ(view->contentOffsetTarget(), 0);
}

TEST_F(PageViewTest, NoSwipeInEditModeWhileSearchingOrOnADisabledPage) {
    struct Case {
        const char* name;
        bool edit;
        QString search;
        bool enabled;
    };
    // Each case sets just one of the three conditions, so each has to block the swipe by itself.
    // The middle page is used because there a turn would otherwise be possible.
    for (const Case& c : {Case{"edit mode", true, {}, true}, Case{"search", false, "app", true},
                          Case{"disabled", false, {}, false}}) {
        SCOPED_TRACE(c.name);
        // Set before the page is made, so that it starts in the right mode; the later cases also
        // switch the first one's edit mode off again.
        state->setIsEditMode(c.edit);
        PageView::Inputs in = inputs(1, c.search);
        in.isEnabled = c.enabled;
        auto page = makePage(in);
        int turns = 0;
        // Replaced on each pass, since the counter it refers to lives only that long.
        swipe.onSwipeLeft = [&] { ++turns; };
        auto* view = page->collectionView();
        const QPoint start(798, 895); // below the grid, between two columns
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, start);
        // Sixty points are far beyond the 20 that turn a page.
        QTest::mouseMove(view, start - QPoint(60, 0));
        EXPECT_DOUBLE_EQ(view->contentOffsetX(), 0);
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, start - QPoint(60, 0));
        EXPECT_EQ(turns, 0);
    }
}

TEST_F(PageViewTest, SwipeAvailabilityFollowsThePagesPosition) {
    struct Case {
        qsizetype page;
        bool left;
        bool right;
    };
    // Left means there is a next page and right a previous one, after the direction in which the
    // content moves.
    for (const Case& c : {Case{0, true, false}, Case{1, true, true}, Case{2, false, true}}) {
        auto page = makePage(inputs(c.page));
        EXPECT_EQ(page->collectionView()->canSwipeLeft, c.left) << c.page;
        EXPECT_EQ(page->collectionView()->canSwipeRight, c.right) << c.page;
    }
    RootPtr single = LaunchpadRoot::create();
    test::addPages(single, {3});
    PageView::Inputs in = inputs(0);
    // Only the page comes from the single-page root; the state still holds three pages. The
    // neighbours therefore have to be looked up through the page itself, as the first page of the
    // state's root would allow a swipe to the left.
    in.page = single->pages[0];
    auto page = makePage(in);
    EXPECT_FALSE(page->collectionView()->canSwipeLeft);
    EXPECT_FALSE(page->collectionView()->canSwipeRight);
}

TEST_F(PageViewTest, TrackpadSwipesShowTheirProgressOnThePage) {
    auto page = makePage(inputs(0));
    auto* view = page->collectionView();
    // Calling an empty std::function throws, so the test stops here if the page has not installed
    // its hooks.
    ASSERT_TRUE(swipe.onSwipeProgress && swipe.onSwipeEnd && swipe.onSwipeAttempted && swipe.onSwipeBegin);
    swipe.onSwipeProgress(0.5);
    // Positive progress shows the left strip and moves the page right, negative the reverse. At
    // 0.5 the strip has half of its full 0.8 and the page half of its 24 points, 12.
    EXPECT_NEAR(view->feedbackRenderer().leftFeedbackOverlay->opacity, 0.8 * 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(view->feedbackRenderer().rightFeedbackOverlay->opacity, 0);
    EXPECT_DOUBLE_EQ(view->contentOffsetX(), 12);
    swipe.onSwipeProgress(-1.0);
    EXPECT_NEAR(view->feedbackRenderer().rightFeedbackOverlay->opacity, 0.8, 1e-9);
    // After a change of direction the other strip is kept but goes fully transparent, so both are
    // never seen together.
    EXPECT_DOUBLE_EQ(view->feedbackRenderer().leftFeedbackOverlay->opacity, 0);
    EXPECT_DOUBLE_EQ(view->contentOffsetX(), -24);
    swipe.onSwipeEnd();
    EXPECT_FALSE(view->feedbackRenderer().rightFeedbackOverlay);
    EXPECT_DOUBLE_EQ(view->contentOffsetTarget(), 0);

    // A committed swipe puts the page back 0.1 s later should it still be shown.
    swipe.onSwipeProgress(-0.8);
    swipe.onSwipeAttempted();
    EXPECT_FALSE(view->feedbackRenderer().rightFeedbackOverlay);
    // The strips go at once while the page keeps its offset of 19.2 points, which is 0.8 of the
    // full 24.
    EXPECT_DOUBLE_EQ(view->contentOffsetTarget(), -0.3 * 64);
    // The clock is driven by hand, so the delayed return runs here without a real wait.
    time.advance(0.1);
    EXPECT_DOUBLE_EQ(view->contentOffsetTarget(), 0);

    // Once the page is gone the hooks do nothing.
    page.reset();
    // The swipe handler belongs to the fixture and outlives the page, so its hooks are still set
    // and must not touch the view that is gone.
    swipe.onSwipeProgress(0.3);
    swipe.onSwipeEnd();
}

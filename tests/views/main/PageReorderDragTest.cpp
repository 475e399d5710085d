// Reordering pages by dragging a page's dot or bubble: what a drag previews,
// commits and cancels, and the order the database keeps afterwards.

#include "support/GridStateFixture.h"
#include "views/GridTestSupport.h"
#include "views/main/CategoryPageSelectorView.h"
#include "views/main/CirclePageSelector.h"
#include "views/main/ContainerView.h"
#include "views/main/PageReorderDragModifier.h"

#include <QDragMoveEvent>
#include <QMimeData>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mosaro;

namespace {

// One step of a drag while the platform runs it.
struct Step {
    enum Kind { enter, move, drop, leave } kind;
    QPointF at;
};

// Sends the steps of a drag to a view, as the platform would while the
// button is held, with the data the drag carries.
void playDrag(QWidget* view, const QMimeData* data, const std::vector<Step>& steps,
              bool* dropTaken = nullptr) {
    // sendEvent returns after the view has handled the event, so the events can live on the stack
    // and a step is finished before the next one begins. The data is borrowed: it has to outlive
    // the whole call, and whoever made it deletes it afterwards.
    for (const Step& step : steps) {
        switch (step.kind) {
        case Step::enter: {
            QDragEnterEvent e(step.at.toPoint(), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(view, &e);
            break;
        }
        case Step::move: {
            QDragMoveEvent e(step.at.toPoint(), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(view, &e);
            break;
        }
        case Step::drop: {
            QDropEvent e(step.at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(view, &e);
            // Acceptance has to be read here, while the event still exists. A drag without a drop
            // step leaves the flag as the caller set it, so callers choose a starting value that
            // makes the check meaningful.
            if (dropTaken) {
                *dropTaken = e.isAccepted();
            }
            break;
        }
        case Step::leave: {
            // A leave event has no position, so the step's point is ignored and the tables pass {}
            // for it.
            QDragLeaveEvent e;
            QCoreApplication::sendEvent(view, &e);
            break;
        }
        }
    }
}

// A row of three 100-point slots for the pages 11, 12 and 13, nothing
// beyond x = 300; the callbacks write what they were asked into a log.
class ReorderDragTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.resize(400, 40);
        modifier = new PageReorderDragModifier(&view);
        // The slots are half-open and y plays no part. For slot(1), x = 150 and 150 / 100 is 1 in
        // whole numbers, which gives page 12; x = 350 gives no page. The check for x >= 0 matters
        // because a small negative x would otherwise be cut to 0 and count as page 11.
        modifier->pageIdAt = [](QPointF p) -> std::optional<qint64> {
            return p.x() >= 0 && p.x() < 300 ? std::optional<qint64>(11 + qint64(p.x()) / 100) : std::nullopt;
        };
        // The mark lives in the fixture, not in the modifier: this reads what setDraggingPageId
        // below writes. Both have to use the same variable, or the modifier would not see its own
        // drag.
        modifier->draggingPageId = [this] { return dragging; };
        // An id marks the page being dragged, no id removes the mark. Both go into the same log as
        // the previews and the outcome, so the tests can check that the mark comes first and is
        // cleared last.
        modifier->callbacks.setDraggingPageId = [this](std::optional<qint64> id) {
            dragging = id;
            log.push_back(id ? "mark " + std::to_string(*id) : std::string("clear"));
        };
        modifier->callbacks.canStartReorder = [] { return true; };
        modifier->callbacks.onReorderPreview = [this](qint64 from, qint64 to) {
            log.push_back("preview " + std::to_string(from) + ">" + std::to_string(to));
        };
        modifier->callbacks.onReorderCommit = [this] { log.push_back("commit"); };
        modifier->callbacks.onReorderCancel = [this] { log.push_back("cancel"); };
    }
    // The centre of a slot: slot(2) is (250, 20), which pageIdAt turns into page 13.
    static QPointF slot(int index) { return QPointF(50 + 100 * index, 20); }

    // Declared first, so it is built before the view and is still there when the view and the
    // modifier's callbacks go.
    test::ManualClockScope time;
    QWidget view;
    PageReorderDragModifier* modifier = nullptr;
    std::optional<qint64> dragging;
    std::vector<std::string> log;
};

} // namespace

TEST_F(ReorderDragTest, ADragPreviewsOverOtherPagesAndEndsInOneCommitOrOneCancel) {
    struct Case {
        const char* name;
        int from;
        std::vector<Step> steps;
        std::vector<std::string> log;
        bool dropTaken;
    };
    const auto s = [](int index) { return slot(index); };
    // A preview is expected when the pointer reaches a page other than the dragged one. Coming
    // back over the own slot adds no entry, yet the drop there still commits. A drop at x = 350
    // has no page beneath it, so it is refused and ends in a cancel.
    const Case cases[] = {
        {"over B then C, dropped on C",
         0,
         {{Step::enter, s(0)}, {Step::move, s(1)}, {Step::move, s(2)}, {Step::drop, s(2)}},
         {"mark 11", "preview 11>12", "preview 11>13", "commit", "clear"},
         true},
        {"back over its own slot previews nothing",
         1,
         {{Step::enter, s(1)}, {Step::move, s(0)}, {Step::move, s(1)}, {Step::drop, s(1)}},
         {"mark 12", "preview 12>11", "commit", "clear"},
         true},
        {"released beside every slot: one cancel",
         0,
         {{Step::enter, s(0)},
          {Step::move, s(2)},
          {Step::move, QPointF(350, 20)},
          {Step::drop, QPointF(350, 20)}},
         {"mark 11", "preview 11>13", "cancel", "clear"},
         false},
        {"released outside the view: one cancel",
         2,
         {{Step::enter, s(2)}, {Step::move, s(0)}, {Step::leave, {}}},
         {"mark 13", "preview 13>11", "cancel", "clear"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one modifier and one log. The log is emptied here, while the mark has to
        // be gone already, which the last check of the round before makes sure of.
        log.clear();
        bool dropTaken = false;
        // Stands in for the platform's drag loop and takes over the data, so it has to delete it.
        // The lambda refers to this round's case and flag and is therefore set anew for each case.
        modifier->runDrag = [&](QMimeData* data) {
            EXPECT_EQ(data->text(), PageReorderDragModifier::dragText(11 + c.from));
            playDrag(&view, data, c.steps, &dropTaken);
            delete data;
        };
        modifier->startDrag(11 + c.from);
        // The cancel after a leave is delayed. The next test places it between 0.14 s and 0.16 s,
        // so 0.2 s is enough for all four logs to be complete.
        time.advance(0.2);
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(dropTaken, c.dropTaken);
        EXPECT_FALSE(dragging);
    }
}

TEST_F(ReorderDragTest, AReleaseOutsideCancelsAMomentLaterAndOnlyOnce) {
    modifier->runDrag = [&](QMimeData* data) {
        // The drag ends over slot 1 with neither a drop nor a leave event. The cancel therefore
        // has to follow from the end of the drag itself and not from an event the view receives.
        playDrag(&view, data, {{Step::enter, slot(0)}, {Step::move, slot(1)}});
        delete data;
    };
    modifier->startDrag(11);
    // Together with the 0.02 s below this brackets the delay: nothing at 0.14 s, cancelled at 0.16
    // s. Changing the modifier's delay means moving both steps.
    time.advance(0.14);
    EXPECT_EQ(log, (std::vector<std::string>{"mark 11", "preview 11>12"})); // not yet
    // Until the cancel comes the drag still counts as running, so the closed hand stays, and the
    // arrow returns together with the clearing of the mark.
    EXPECT_EQ(view.cursor().shape(), Qt::ClosedHandCursor);
    time.advance(0.02);
    EXPECT_EQ(log, (std::vector<std::string>{"mark 11", "preview 11>12", "cancel", "clear"}));
    EXPECT_EQ(view.cursor().shape(), Qt::ArrowCursor);
    // A second cancel from a timer left running would show up as a fifth entry within this second.
    time.advance(1);
    EXPECT_EQ(log.size(), 4u);
}

TEST_F(ReorderDragTest, TextThatIsNoPageDragPreviewsNothingAndItsDropIsRefused) {
    QMimeData item;
    item.setText("42"); // an item dragged from the grid
    // Starts as true, so the check below can pass only if the drop was delivered and came back
    // refused.
    bool dropTaken = true;
    playDrag(&view, &item, {{Step::enter, slot(0)}, {Step::move, slot(1)}, {Step::drop, slot(1)}},
             &dropTaken);
    EXPECT_FALSE(dropTaken);
    EXPECT_TRUE(log.empty());
}

TEST_F(ReorderDragTest, APageThatMayNotBeDraggedStartsNothing) {
    bool ran = false;
    modifier->runDrag = [&](QMimeData* data) {
        ran = true;
        delete data;
    };
    // Two separate gates are tried in turn. This one refuses page 12 alone, so the later attempt
    // with page 11 gets past it and has to be stopped by canStartReorder.
    modifier->canDrag = [](qint64 id) { return id != 12; };
    modifier->startDrag(12);
    modifier->callbacks.canStartReorder = [] { return false; };
    modifier->startDrag(11);
    time.advance(1);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(log.empty());
    // Asking for the drag item directly meets the same refusal: canStartReorder still says no, so
    // page 11 gets null although canDrag allows it.
    EXPECT_EQ(modifier->makeDragItem(11), nullptr);
}

// ---------------------------------------------------------------- through the pages container

namespace {

// Runs drags through a real container over three pages whose first items are A1, B1 and C1.
// dragPage plays the events into a selector, then lets delayed work finish; the tests compare the
// tree in memory with the one read back by savedTree().
class PageOrderTest : public test::GridStateTest {
protected:
    void SetUp() override {
        // The base has to be set up first, because open() and inputs() work on the state it
        // provides.
        GridStateTest::SetUp();
        open(test::tree({{"A1", "A2"}, {"B1"}, {"C1"}}));
        container = std::make_unique<ContainerView>(inputs());
        container->resize(1200, 800);
        container->show();
    }
    void TearDown() override {
        // The container was given a plain pointer to the state, so it has to go before the base
        // takes the state down. The selector style is shared by the whole process and is put back
        // for the tests that follow.
        container.reset();
        Configuration::shared().setPageSelectorStyle(PageSelectorStyle::circle);
        GridStateTest::TearDown();
    }
    ContainerView::Inputs inputs() {
        ContainerView::Inputs in;
        in.container = state->root();
        in.appState = state.get();
        return in;
    }
    QStringList firstTitles(const RootPtr& tree) const {
        QStringList out;
        for (const PagePtr& page : tree->pages) {
            // A page is recognised by its first item. An empty page adds an empty string, so the
            // list keeps one entry per page and positions still match.
            out << (page->items.empty() ? QString() : page->items.front()->title);
        }
        return out;
    }
    // Drags the page at from onto the page at to in the selector shown.
    void dragPage(QWidget* selector, PageReorderDragModifier* drag, const std::function<QPointF(int)>& at,
                  int from, int to) {
        drag->runDrag = [&](QMimeData* data) {
            std::vector<Step> steps{{Step::enter, at(from)}};
            // Walks page by page in either direction: from 2 to 0 gives enter at 2, moves at 1 and
            // 0, and a drop at 0. With from equal to to the loop does not run, leaving just enter
            // and drop. The points are all computed before the first event goes out, so a preview
            // cannot change the path.
            for (int i = from; i != to;) {
                i += to > from ? 1 : -1;
                steps.push_back({Step::move, at(i)});
            }
            steps.push_back({Step::drop, at(to)});
            playDrag(selector, data, steps);
            delete data;
        };
        // The index is looked up in the order the tree has now, so after an earlier drag the same
        // index may mean another page.
        drag->startDrag(state->root()->pages[std::size_t(from)]->id);
        // First the clock moves past delayed steps, then the queued work runs. Callers read the
        // saved tree straight after this, so both have to be done here.
        time.advance(0.5);
        MainQueue::drain();
    }
    test::GridSettingsScope settings;
    std::unique_ptr<ContainerView> container;
};

} // namespace

TEST_F(PageOrderTest, DraggingTheThirdDotBeforeTheFirstSavesTheNewOrderOnce) {
    CirclePageSelector* dots = container->pageSelector();
    // Page C1 passes over B1 and lands on A1, taking the first place; A1 and B1 keep their order
    // and each move back by one.
    dragPage(
        dots, dots->reorderDrag(), [&](int i) { return dots->dotSlot(i).center(); }, 2, 0);
    EXPECT_EQ(firstTitles(root()), (QStringList{"C1", "A1", "B1"}));
    EXPECT_FALSE(container->reorderDraggingPageId());
    EXPECT_EQ(firstTitles(savedTree()), (QStringList{"C1", "A1", "B1"}));
}

TEST_F(PageOrderTest, DraggingABubbleReordersLikeADot) {
    Configuration::shared().setPageSelectorStyle(PageSelectorStyle::category);
    // The change of style has to be worked off before the bubbles are used; the check below stops
    // the test if they are still hidden.
    MainQueue::drain();
    CategoryPageSelectorView* bubbles = container->categorySelector();
    ASSERT_TRUE(bubbles->isVisible());
    // The opposite direction to the dot test: A1 goes over B1 and C1 and ends last, while the
    // other two move forward by one.
    dragPage(
        bubbles, bubbles->reorderDrag(), [&](int i) { return bubbles->bubbleRect(i).center(); }, 0, 2);
    EXPECT_EQ(firstTitles(savedTree()), (QStringList{"B1", "C1", "A1"}));
}

TEST_F(PageOrderTest, ADropThatChangesNothingSavesNothing) {
    CirclePageSelector* dots = container->pageSelector();
    root()->pages[1]->title = QStringLiteral("unsaved"); // would reach the file with any save
    // Start and target are the same dot, so the view receives an enter and a drop with no move
    // between them.
    dragPage(
        dots, dots->reorderDrag(), [&](int i) { return dots->dotSlot(i).center(); }, 1, 1);
    // And a drag that went out and back to where it began.
    dots->reorderDrag()->runDrag = [&](QMimeData* data) {
        playDrag(dots, data,
                 {{Step::enter, dots->dotSlot(1).center()},
                  {Step::move, dots->dotSlot(2).center()},
                  {Step::move, dots->dotSlot(1).center()},
                  {Step::drop, dots->dotSlot(1).center()}});
        delete data;
    };
    // Index 1 is still page B1 here, because the drag before left the order alone.
    dots->reorderDrag()->startDrag(root()->pages[1]->id);
    time.advance(0.5);
    MainQueue::drain();
    EXPECT_EQ(firstTitles(root()), (QStringList{"A1", "B1", "C1"}));
    // The title was set in memory without going through the container, so its absence from the
    // saved tree shows that neither drag wrote anything.
    EXPECT_EQ(savedTree()->pages[1]->title, QString());
}

TEST_F(PageOrderTest, TitlesAndCategoriesAreSavedOnlyWhenTheyChangeSomething) {
    const PagePtr page = root()->pages[0];
    root()->pages[2]->title = QStringLiteral("unsaved"); // reaches the file with any save
    container->savePageTitle(page, QString());           // as it was
    container->savePageCategory(page, std::nullopt);
    time.advance(0.5);
    MainQueue::drain();
    // The marker on the third page is missing from the saved tree, so the two calls with unchanged
    // values did not write.
    EXPECT_EQ(savedTree()->pages[2]->title, QString());

    container->savePageTitle(page, QStringLiteral("Work"));
    // A different page from the one given the title, so both values have to arrive in their own
    // place and neither call may undo the other.
    container->savePageCategory(root()->pages[1], 5);
    time.advance(0.5);
    MainQueue::drain();
    const RootPtr saved = savedTree();
    EXPECT_EQ(saved->pages[0]->title, "Work");
    EXPECT_EQ(saved->pages[1]->categoryId, 5);
}

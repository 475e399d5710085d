// The move-to-page control: the room rule of its rows, the button's
// enabling, the popover's rows and what choosing one calls.

#include "views/grid/MoveToPageMenuView.h"
#include "discovery/CategoryManager.h"
#include "model/LaunchpadGroup.h"
#include "model/MosaroPageNode.h"
#include "settings/ReactiveTooltip.h"
#include "support/GridStateFixture.h"
#include "views/GridTestSupport.h"
#include "views/grid/CreateNewPageMenuItem.h"
#include "views/grid/MoveToPageButton.h"
#include "views/grid/MoveToPagePopoverContent.h"
#include "views/grid/PageMenuItem.h"
#include "views/grid/PageSelectionData.h"

#include <QTest>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// Holds one menu view together with what it reports: chosen page indexes, the count of new-page
// requests, and each change of the popover's shown state. A test opens a tree, sets a selection,
// then either reads the rows straight from the selection data or builds the view and clicks
// through it. Both routes read the same state object, so the tree has to be open before a view is
// made.
class MoveToPageMenuViewTest : public GridStateTest {
public:
    GridSettingsScope settings;
    std::vector<std::optional<qint64>> moves;
    int newPages = 0;
    std::vector<bool> popoverStates; // what the host heard, in order
    std::unique_ptr<MoveToPageMenuView> menuView;

    // The view was built on a plain pointer to the fixture's state, so it has to go before the
    // base class takes its own things down.
    void TearDown() override {
        menuView.reset();
        GridStateTest::TearDown();
    }

    void makeView() {
        // Both callbacks look back at the view that calls them, which works because they only run
        // on a click, after the pointer has been assigned.
        menuView = std::make_unique<MoveToPageMenuView>(
            state.get(),
            [this](std::optional<qint64> index) {
                // Told to close before the callback runs.
                EXPECT_FALSE(menuView->showMenuPopover());
                moves.push_back(index);
            },
            [this] {
                EXPECT_FALSE(menuView->showMenuPopover());
                ++newPages;
            });
        // Connected after construction, so the list starts with the first change a test causes and
        // not with the initial state.
        QObject::connect(menuView.get(), &MoveToPageMenuView::showMenuPopoverChanged,
                         [this](bool shown) { popoverStates.push_back(shown); });
        menuView->show();
    }
    // Without an override the rows are worked out for the current selection. An override, even an
    // empty list, is handed on as given.
    std::vector<PageSelectionRow> rows(std::optional<QList<qint64>> override = std::nullopt) const {
        return PageSelectionData{state.get(), override}.pages();
    }
    // "index:current/fits/full" per row.
    QStringList describe(const std::vector<PageSelectionRow>& rs) const {
        QStringList out;
        for (const auto& r : rs) {
            // Current is tested first, so a current page reads "current" whatever its room is.
            // Tests that care about the room of a current page have to look at canFit themselves.
            out << QString::number(r.index) + ":" + (r.isCurrent ? "current" : r.canFit ? "fits" : "full");
        }
        return out;
    }
    // Rows of earlier renderings wait hidden for their deletion.
    template <typename Row> static QList<Row*> shown(const QWidget* content) {
        QList<Row*> out;
        // Only direct children are searched, and isHidden is asked instead of isVisible: a row
        // inside a closed popover is not visible, yet it does not count as hidden unless it was
        // hidden itself.
        for (Row* row : content->findChildren<Row*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!row->isHidden()) {
                out << row;
            }
        }
        return out;
    }
    QList<PageMenuItem*> pageRows() const { return shown<PageMenuItem>(menuView->popoverContent()); }
    // Gives null for no row and also for more than one, so a check for non-null catches a
    // duplicated row too.
    CreateNewPageMenuItem* newPageRow() const {
        const auto rows = shown<CreateNewPageMenuItem>(menuView->popoverContent());
        return rows.size() == 1 ? rows[0] : nullptr;
    }
    // Finds a row by the page it stands for, not by its place in the list. The answer is null when
    // there is no such row, and it should be fetched again after anything that renders the rows
    // anew.
    PageMenuItem* visibleRow(qsizetype index) const {
        for (PageMenuItem* row : pageRows()) {
            if (row->pageIndex() == index && !row->isHidden()) {
                return row;
            }
        }
        return nullptr;
    }
    // Goes through a real click, so a disabled button keeps the popover closed. The events are
    // then processed so that queued work is done before the rows are read.
    void openPopover() {
        QTest::mouseClick(menuView->button(), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST_F(MoveToPageMenuViewTest, APageIsFullOnlyForTheItemsItDoesNotHoldYet) {
    // The pages hold 2, 34 and 1 items against a limit of 35, so the middle page has room for
    // exactly one more.
    open(tree({{"A", "B"}, numbered("F", 34), {"C"}}));
    struct Case {
        const char* name;
        QStringList ids;
        QStringList expected;
    };
    // Only items not yet on a page use up its room. For the 34-item page, A and B make 36 and it
    // is full; A and F0 bring one newcomer, make 35 and fit. A page is current when it holds the
    // whole selection, which is why A and C, lying on two pages, leave no row current.
    const std::vector<Case> cases{
        {"two from elsewhere", {"A", "B"}, {"0:current", "1:full", "2:fits"}},
        {"one already on the full page", {"A", "F0"}, {"0:fits", "1:fits", "2:fits"}},
        {"all on the full page", {"F1", "F2"}, {"0:fits", "1:current", "2:fits"}},
        {"spread over two pages", {"A", "C"}, {"0:fits", "1:full", "2:fits"}},
        {"nothing: the current page", {}, {"0:current", "1:fits", "2:fits"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state->setSelectedItemIds(ids(c.ids));
        EXPECT_EQ(describe(rows()), c.expected);
    }
    // The override stands in for the selection.
    state->setSelectedItemIds(ids({"A", "B"}));
    // A and B stay selected, yet the rows answer for C alone: its page becomes current, and the
    // middle page fits again with 34 + 1 = 35.
    EXPECT_EQ(describe(rows(ids({"C"}))), (QStringList{"0:fits", "1:fits", "2:current"}));
    // With nothing selected the current row follows the page index of the state, so moving to page
    // 2 moves the mark there.
    state->setCurrentPageIndex(2);
    state->setSelectedItemIds({});
    EXPECT_EQ(describe(rows()), (QStringList{"0:fits", "1:fits", "2:current"}));
}

TEST_F(MoveToPageMenuViewTest, WithAGroupOpenTheRowsAreTheGroupsPages) {
    open(tree({{"A", "G[X,Y]"}, {"B"}}));
    auto g = std::static_pointer_cast<LaunchpadGroup>(item("G"));
    PagePtr second = g->addPage();
    second->insertItem(*item("A"));
    state->setOpenGroup(g);
    // The group keeps a page index of its own. With nothing selected it decides the current row,
    // here the second.
    state->setCurrentGroupPageIndex(1);
    EXPECT_EQ(describe(rows()), (QStringList{"0:fits", "1:current"}));
    // X lies on the group's first page, so a selection outweighs the page index, which still says
    // 1.
    state->setSelectedItemIds(ids({"X"}));
    EXPECT_EQ(describe(rows()), (QStringList{"0:current", "1:fits"}));
}

TEST_F(MoveToPageMenuViewTest, TheButtonWaitsForASelectionOfAReadyState) {
    open(tree({{"A", "B"}}));
    makeView();
    MoveToPageButton* button = menuView->button();
    EXPECT_FALSE(button->isEnabled());
    EXPECT_DOUBLE_EQ(button->opacity(), 0.5);
    ASSERT_TRUE(button->findChild<ReactiveTooltip*>());
    EXPECT_EQ(button->findChild<ReactiveTooltip*>()->text(), "Move to Page");
    // The click on the disabled button must not get through to the popover.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(menuView->showMenuPopover());

    state->setSelectedItemIds(ids({"A"}));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_DOUBLE_EQ(button->opacity(), 1.0);
    EXPECT_EQ(button->size(), QSize(36, 36));
}

TEST_F(MoveToPageMenuViewTest, ThePopoverListsTheNewPageRowThenEveryPage) {
    open(tree({{"A", "B"}, numbered("F", 34), {"C"}}));
    // Two items from page 0 give one row of each sort: page 0 is current, page 1 would reach 36 of
    // 35, and page 2 has room.
    state->setSelectedItemIds(ids({"A", "B"}));
    makeView();
    openPopover();
    ASSERT_TRUE(menuView->showMenuPopover());
    // Exactly one report for one opening; a second entry would mean the host is told twice.
    EXPECT_EQ(popoverStates, std::vector<bool>{true});
    ASSERT_TRUE(menuView->popover() && menuView->popover()->isVisible());
    MoveToPagePopoverContent* content = menuView->popoverContent();
    EXPECT_GE(content->width(), 200);
    ASSERT_TRUE(newPageRow());
    EXPECT_EQ(content->findChild<QLabel*>("create_new_page_text")->text(), "Create New Page");
    EXPECT_TRUE(content->findChild<QFrame*>("move_to_page_divider"));

    ASSERT_EQ(pageRows().size(), 3);
    PageMenuItem* current = visibleRow(0);
    PageMenuItem* full = visibleRow(1);
    PageMenuItem* fits = visibleRow(2);
    ASSERT_TRUE(current && full && fits);
    EXPECT_EQ(current->statusKey(), "current_page");
    EXPECT_EQ(current->findChild<QLabel*>("page_status")->text(), "Current page");
    EXPECT_EQ(current->symbolName(), "doc.plaintext.fill");
    EXPECT_FALSE(current->isEnabled());
    EXPECT_DOUBLE_EQ(current->opacity(), 0.6);
    EXPECT_EQ(full->findChild<QLabel*>("page_status")->text(), "Page full");
    // The count shows what the page holds now, not what it would hold after the move. So a page
    // can read 34/35 and still be full for two items.
    EXPECT_EQ(full->findChild<QLabel*>("page_count")->text(), "34/35");
    EXPECT_FALSE(full->isEnabled());
    // Titles count from one, so the row with index 2 reads "Page 3".
    EXPECT_EQ(fits->findChild<QLabel*>("page_title")->text(), "Page 3");
    // A page that can take the items has no status label at all, not an empty one.
    EXPECT_FALSE(fits->findChild<QLabel*>("page_status"));
    EXPECT_EQ(fits->findChild<QLabel*>("page_count")->text(), "1/35");
    EXPECT_EQ(fits->symbolName(), "doc.plaintext");
    EXPECT_TRUE(fits->isEnabled());
    EXPECT_DOUBLE_EQ(fits->opacity(), 1.0);

    // Clicks on rows that cannot take the items do nothing.
    QTest::mouseClick(full, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_TRUE(moves.empty());
    EXPECT_TRUE(menuView->showMenuPopover());

    // The rows follow the selection while the popover is open.
    state->setSelectedItemIds(ids({"C"}));
    QCoreApplication::processEvents();
    // The rows are looked up afresh here, since the pointers taken above belong to the earlier
    // rendering. C alone makes page 2 current and fits on page 1, as 34 + 1 is 35.
    ASSERT_TRUE(visibleRow(2));
    EXPECT_TRUE(visibleRow(2)->isCurrent());
    EXPECT_TRUE(visibleRow(1)->canFit());
}

TEST_F(MoveToPageMenuViewTest, ChoosingARowClosesThePopoverThenCallsBack) {
    open(tree({{"A", "B"}, {"C"}}));
    state->setSelectedItemIds(ids({"A"}));
    makeView();
    openPopover();
    PageMenuItem* row = visibleRow(1);
    ASSERT_TRUE(row);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, 10));
    // Exactly one call with the zero-based index. That the popover had already closed by then is
    // checked inside the callback.
    EXPECT_EQ(moves, (std::vector<std::optional<qint64>>{1}));
    EXPECT_FALSE(menuView->showMenuPopover());
    EXPECT_FALSE(menuView->popover()->isVisible());
    EXPECT_EQ(popoverStates, (std::vector<bool>{true, false}));

    openPopover();
    ASSERT_TRUE(newPageRow());
    QTest::mouseClick(newPageRow(), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(newPages, 1);
    // Still the one move from before: a new page is asked for through its own callback, not as a
    // move without an index.
    EXPECT_EQ(moves.size(), 1u);
    EXPECT_FALSE(menuView->showMenuPopover());

    // The host may close it too; closing from outside is reported back.
    menuView->setShowMenuPopover(true);
    EXPECT_TRUE(menuView->popover()->isVisible());
    // Closes the popover widget behind the view's back; the view's own flag has to follow, or the
    // next opening would start from a wrong state.
    menuView->popover()->close();
    EXPECT_FALSE(menuView->showMenuPopover());
    // Three pairs: the page row, the new-page row, and the opening by the host that was closed
    // from outside.
    EXPECT_EQ(popoverStates, (std::vector<bool>{true, false, true, false, true, false}));
}

TEST_F(MoveToPageMenuViewTest, TheHostsCallbacksMoveTheSelectionThroughTheActionManager) {
    open(tree({{"A", "B"}, {"C"}}));
    state->setSelectedItemIds(ids({"A"}));
    // What the edit-mode toolbar supplies.
    menuView = std::make_unique<MoveToPageMenuView>(
        state.get(),
        [this](std::optional<qint64> index) {
            // A move to an existing page passes its index and false; the new-page callback passes
            // no index and true.
            manager->moveItemsToPage(state->selectedItemIds(), index, false);
        },
        [this] { manager->moveItemsToPage(state->selectedItemIds(), std::nullopt, true); });
    menuView->show();
    openPopover();
    QTest::mouseClick(visibleRow(1), Qt::LeftButton, {}, QPoint(20, 10));
    // The condition reads the saved tree and the next line the live one, so the move is looked for
    // in both. A is added after C, at the end of its new page.
    settle([&] { return layout(savedTree()) == "B | C A"; });
    EXPECT_EQ(layout(root()), "B | C A");
}

TEST_F(MoveToPageMenuViewTest, AContainerWithoutPagesShowsOnlyTheNewPageRow) {
    open(tree({{"A"}}));
    auto g = std::make_shared<LaunchpadGroup>(999, "Empty", "uuid-empty");
    state->setOpenGroup(g);
    // The content is built alone, without button or popover, and nothing is clicked, so the empty
    // arguments are enough. The divider belongs to the page rows and is missing when there are
    // none.
    MoveToPagePopoverContent content(state.get(), {}, {}, {});
    EXPECT_TRUE(content.findChild<CreateNewPageMenuItem*>());
    EXPECT_FALSE(content.findChild<QFrame*>("move_to_page_divider"));
    EXPECT_TRUE(content.findChildren<PageMenuItem*>().isEmpty());
}

TEST_F(MoveToPageMenuViewTest, RenamingACategoryRetitlesItsUntitledPages) {
    Configuration::shared().setPageSelectorStyle(PageSelectorStyle::category);
    open(tree({{"A"}, {"B"}}));
    root()->pages[1]->categoryId = 3;
    state->setSelectedItemIds(ids({"A"}));
    CategoryManager& categories = CategoryManager::shared();
    // The category manager is shared by the whole process, so the names found here are put back at
    // the end; otherwise later tests would see "My Tools".
    const CategoryNameMap before = categories.customCategoryNames();
    makeView();
    openPopover();
    ASSERT_TRUE(visibleRow(1));
    // Starts from the existing names, because the setter takes the whole map and a fresh one would
    // drop the others.
    CategoryNameMap names = before;
    names[3] = QStringLiteral("My Tools");
    categories.setCustomCategoryNames(names);
    QCoreApplication::processEvents();
    // Looked up again after the events have run, since the rename may have replaced the row found
    // before it.
    ASSERT_TRUE(visibleRow(1));
    EXPECT_EQ(visibleRow(1)->findChild<QLabel*>("page_title")->text(), "Page 2 (My Tools)");
    categories.setCustomCategoryNames(before);
}

// The right-click menu of grid items: what it offers for an application, a
// group, a search result and a selection in edit mode, and what each entry
// does to the grid (the tree and the saved database).

#include "views/grid/ItemContextMenu.h"
#include "actions/UninstallHandler.h"
#include "discovery/CategoryManager.h"
#include "model/LaunchpadGroup.h"
#include "model/MosaroAppNode.h"
#include "model/MosaroPageNode.h"
#include "platform/FileViewer.h"
#include "settings/Configuration.h"
#include "support/GridStateFixture.h"
#include "views/GridTestSupport.h"
#include "views/grid/NonFocusCollectionView.h"
#include "views/grid/PageView.h"
#include "views/grid/PageViewCoordinator.h"
#include "views/grid/SimpleCollectionViewItem.h"

#include <QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

using namespace mosaro;
using namespace mosaro::test;

namespace {

class RecordingFileViewer : public FileViewer {
public:
    std::vector<QStringList> calls;
    void activateFileViewerSelecting(const QStringList& paths) override { calls.push_back(paths); }
};

// canUninstall() answers with whatever the test put into possible, without looking at the ids.
// requestUninstall() only notes the ids and reports success, so the grid stays as it is.
class RecordingUninstall : public UninstallHandler {
public:
    std::vector<QList<qint64>> requests;
    bool possible = true;
    bool requestUninstall(ActionManager&, const QList<qint64>& itemIds) override {
        requests.push_back(itemIds);
        return true;
    }
    bool canUninstall(const QList<qint64>&, const RootPtr&) override { return possible; }
};

// Tests keep to one order: open() puts a tree in place, showPage() builds a page over it,
// enterEditMode() changes the state and refreshes that page, a right click returns the menu, and
// choose() triggers an entry. Saving comes later, so settleSave() or settle() has to run before
// savedLayout() is compared. The page keeps the items it was given, so after a change to the tree
// it is built again.
class ItemContextMenuTest : public GridStateTest {
public:
    GridSettingsScope settings;
    std::unique_ptr<PageView> page;
    std::vector<NotificationCenter::Token> revealTokens;
    std::vector<QVariant> revealed;

    void SetUp() override {
        GridStateTest::SetUp();
        // The callback captures this, so the token must be removed in TearDown; otherwise a later
        // notification would write into a destroyed fixture.
        revealTokens.push_back(NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("ShowInMosaro"), nullptr,
            [this](const Notification& n) { revealed.push_back(n.object); }));
    }
    // The popup and the page go first, while the state given to the page still exists. The
    // uninstall handler and the file viewer are set through static functions and would otherwise
    // stay in place for the next test.
    void TearDown() override {
        closeMenu();
        page.reset();
        for (auto token : revealTokens) {
            NotificationCenter::defaultCenter().removeObserver(token);
        }
        UninstallHandler::setInstance(nullptr);
        FileViewer::setShared(nullptr);
        GridStateTest::TearDown();
    }

    // The page of the root (or of the open group) as the pages container shows it.
    void showPage(qsizetype index, const QString& search = {}, bool groupView = false) {
        // With groupView the group must already be open, as its pages are read through
        // openGroup(). The index must name an existing page.
        page.reset();
        PageView::Inputs in;
        const auto& pages = groupView ? state->openGroup()->pages : root()->pages;
        in.page = pages[std::size_t(index)];
        if (search.isEmpty()) {
            in.apps = in.page->items;
        } else {
            for (const ItemPtr& i : in.page->items) {
                if (i->title.contains(search)) {
                    in.apps.push_back(i);
                }
            }
        }
        in.appState = state.get();
        in.isGroupView = groupView;
        in.searchText = search;
        page = std::make_unique<PageView>(std::move(in));
        page->resize(1440, 900);
        page->show();
    }
    NonFocusCollectionView* view() const { return page->collectionView(); }
    // Searches the page's own list, not the tree, because cells are numbered by what is shown:
    // with the search "Bet" on Alpha and Beta, Beta has index 0 although it is second in the tree.
    qsizetype indexOf(const QString& title) const {
        const auto& apps = page->inputs().apps;
        for (std::size_t i = 0; i < apps.size(); ++i) {
            if (apps[i]->title == title) {
                return qsizetype(i);
            }
        }
        ADD_FAILURE() << "not on the page: " << title.toStdString();
        return -1;
    }
    SimpleCollectionViewItem* cell(const QString& title) const {
        return static_cast<SimpleCollectionViewItem*>(view()->cellForItem(indexOf(title)));
    }
    // The state changes first; updateView() then gets the same inputs again, so that the page
    // takes in the new mode and selection. Selected items may lie on another page.
    void enterEditMode(const QStringList& selected) {
        state->setIsEditMode(true);
        state->setSelectedItemIds(ids(selected));
        page->updateView(page->inputs());
    }

    static QMenu* shownMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }
    // Loops because closing a submenu can leave its parent as the active popup. Menus and actions
    // fetched earlier are not to be used afterwards.
    static void closeMenu() {
        while (QMenu* menu = shownMenu()) {
            menu->close();
        }
        QCoreApplication::processEvents();
    }
    // A right press on the item's cell; the menu it opened, if any.
    QMenu* rightClick(const QString& title) {
        // Closing an older popup first means that the returned menu can only come from this press.
        // The menu has to open without a nested event loop, which would keep mousePress() from
        // returning.
        closeMenu();
        QTest::mousePress(view(), Qt::RightButton, {}, cell(title)->frame().center().toPoint());
        return shownMenu();
    }
    QMenu* rightClickEmptySpace() {
        closeMenu();
        // A point just inside the bottom right corner falls in the page's margin; the check below
        // fails if an item reaches it.
        const QPoint empty(view()->width() - 3, view()->height() - 3);
        EXPECT_FALSE(view()->indexAt(empty));
        QTest::mousePress(view(), Qt::RightButton, {}, empty);
        return shownMenu();
    }

    // The menu's visible lines: separators "-", entries by key, a disabled
    // entry marked "(off)".
    static QStringList lines(const QMenu* menu) {
        QStringList out;
        for (QAction* action : menu->actions()) {
            if (!action->isVisible()) {
                continue;
            }
            if (action->isSeparator()) {
                out << QStringLiteral("-");
                continue;
            }
            const QString name = action->objectName().isEmpty() ? action->text() : action->objectName();
            out << (action->isEnabled() ? name : name + QStringLiteral("(off)"));
        }
        return out;
    }
    // A hidden action counts as missing. Where several actions share a key, as the pages under
    // "move_to_page_entry" do, the first one is returned.
    static QAction* entry(const QMenu* menu, const QString& key) {
        for (QAction* action : menu->actions()) {
            if (action->objectName() == key && action->isVisible()) {
                return action;
            }
        }
        return nullptr;
    }
    static QMenu* submenu(const QMenu* menu, const QString& key) {
        QAction* action = entry(menu, key);
        return action ? action->menu() : nullptr;
    }
    // The texts of a submenu's entries ("-" for separators).
    static QStringList texts(const QMenu* menu) {
        QStringList out;
        for (QAction* action : menu->actions()) {
            out << (action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        return out;
    }
    // Chooses a visible, enabled entry as the user would.
    void choose(QAction* action) {
        // A failed check here leaves only choose(), and the calling test goes on. The null check
        // lets callers pass the result of entry() directly.
        ASSERT_TRUE(action);
        ASSERT_TRUE(action->isVisible() && action->isEnabled()) << action->text().toStdString();
        action->trigger();
        closeMenu();
    }
    void settleSave() {
        // Moves the test clock first, then runs Qt's events and drains MainQueue last, so that
        // work handed on from one stage to the next is still done within this call.
        time.advance(0.02);
        QCoreApplication::processEvents();
        MainQueue::drain();
    }
    QString savedLayout() const { return layout(savedTree()); }
};

// Each inner list of pages is one page, and "G[X,Y]" stands for a group G that holds X and Y. The
// header is compared only in cases that give one.
struct MenuCase {
    const char* name;
    std::vector<QStringList> pages;
    bool editMode;
    QStringList selected;
    QString clicked;
    QString search;
    QStringList expected; // empty: no menu opens
    QString header = {};
};

} // namespace

// Entries that cannot apply are either left out or disabled. Moving to a group is left out when no
// other group exists or a group is among the items, and a group has no Finder or uninstall entry.
// Uninstall is disabled for applications here because no uninstall handler is set.
TEST_F(ItemContextMenuTest, TheMenuOffersTheEntriesThatFitWhatWasClicked) {
    const QStringList appNoGroups{"context_menu_show_in_finder", "-",
                                  "context_menu_move_to_page",   "-",
                                  "context_menu_uninstall(off)", "context_menu_remove"};
    // In edit mode the menu acts on the selection. With nothing selected the clicked item counts
    // alone, so the header says 1 and grouping, which needs two items and no group among them, is
    // off. A click on an unselected item while others are selected opens no menu.
    const std::vector<MenuCase> cases{
        {"application, no groups", {{"A", "B"}}, false, {}, "A", {}, appNoGroups},
        {"application, a group elsewhere",
         {{"A", "B", "G[X,Y]"}},
         false,
         {},
         "A",
         {},
         {"context_menu_show_in_finder", "-", "context_menu_move_to_group", "context_menu_move_to_page", "-",
          "context_menu_uninstall(off)", "context_menu_remove"}},
        {"group",
         {{"A", "G[X,Y]", "H[Z]"}},
         false,
         {},
         "G",
         {},
         {"context_menu_move_to_page", "-", "context_menu_remove"}},
        {"search result",
         {{"Alpha", "Beta"}},
         false,
         {},
         "Beta",
         "Bet",
         {"context_menu_show_in_mosaro", "-", "context_menu_show_in_finder", "-", "context_menu_move_to_page",
          "-", "context_menu_uninstall(off)", "context_menu_remove"}},
        {"edit mode, nothing selected",
         {{"A", "B"}},
         true,
         {},
         "A",
         {},
         {"x_selected(off)", "-", "context_menu_show_in_finder", "-", "context_menu_group(off)",
          "context_menu_move_to_page", "-", "context_menu_uninstall(off)", "context_menu_remove"},
         "1 selected"},
        {"edit mode, clicked item of a selection of two",
         {{"A", "B", "C"}},
         true,
         {"A", "B"},
         "A",
         {},
         {"x_selected(off)", "-", "context_menu_show_in_finder", "-", "context_menu_group",
          "context_menu_move_to_page", "-", "context_menu_uninstall(off)", "context_menu_remove"},
         "2 selected"},
        {"edit mode, unselected item while others are selected",
         {{"A", "B", "C"}},
         true,
         {"A", "B"},
         "C",
         {},
         {}},
        {"edit mode, a group in the selection",
         {{"A", "G[X,Y]", "H[Z]"}},
         true,
         {"A", "G"},
         "G",
         {},
         {"x_selected(off)", "-", "context_menu_group(off)", "context_menu_move_to_page", "-",
          "context_menu_remove"},
         "2 selected"},
    };
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's page was built over the old tree, so it goes before open() brings in
        // a new one.
        page.reset();
        open(tree(c.pages));
        showPage(0, c.search);
        if (c.editMode) {
            enterEditMode(c.selected);
        }
        QMenu* menu = rightClick(c.clicked);
        if (c.expected.isEmpty()) {
            EXPECT_FALSE(menu);
            continue;
        }
        ASSERT_TRUE(menu);
        EXPECT_EQ(lines(menu), c.expected);
        if (!c.header.isEmpty()) {
            EXPECT_EQ(entry(menu, "x_selected")->text(), c.header);
        }
        closeMenu();
    }
}

// Outside edit mode only the clicked item goes. In edit mode a click on D, one of the selected
// items, takes A along as well, which leaves C. The first half compares the tree in memory and the
// saved one separately, as saving is a later step.
TEST_F(ItemContextMenuTest, RemoveTakesTheItemOrTheWholeSelectionOutOfTheSavedGrid) {
    open(tree({{"A", "B", "C", "D"}}));
    showPage(0);
    choose(entry(rightClick("B"), "context_menu_remove"));
    settleSave();
    EXPECT_EQ(layout(root()), "A C D");
    EXPECT_EQ(savedLayout(), "A C D");
    EXPECT_TRUE(eventNames().contains("mosaromac_item_removed"));

    showPage(0);
    enterEditMode({"A", "D"});
    choose(entry(rightClick("D"), "context_menu_remove"));
    settleSave();
    EXPECT_EQ(savedLayout(), "C");
}

// Two items remain on the page, B and the new group. The order of the members is left open, so
// both "(A C)" and "(C A)" pass.
TEST_F(ItemContextMenuTest, GroupMakesAGroupOfTheSelectionAndAsksForItsName) {
    open(tree({{"A", "B", "C"}}));
    showPage(0);
    enterEditMode({"A", "C"});
    choose(entry(rightClick("C"), "context_menu_group"));
    settleSave();
    ASSERT_EQ(root()->pages[0]->items.size(), 2u);
    EXPECT_TRUE(postedNames().contains("ShowRenameDialog"));
    const QString saved = savedLayout();
    EXPECT_TRUE(saved.contains("(A C)") || saved.contains("(C A)")) << saved.toStdString();
}

// Titles sort without regard to case, so "zed" follows both betas although it comes first in the
// grid. Groups on other pages sort by page number and then by title: Alpha precedes Early on page
// 3, against their grid order. The separator divides the two parts.
TEST_F(ItemContextMenuTest, MoveToGroupListsGroupsOfThisPageFirstThenOthersByPageAndTitle) {
    open(tree({{"A", "zed[X]", "Beta[Y]", "beta[Y2]"}, {"Q", "Mid[Z]"}, {"Early[W]", "Alpha[V]"}}));
    showPage(0);
    QMenu* menu = rightClick("A");
    ASSERT_TRUE(menu);
    QMenu* groups = submenu(menu, "context_menu_move_to_group");
    ASSERT_TRUE(groups);
    // Equal titles but for case keep grid order; other pages carry their number after a tab.
    EXPECT_EQ(texts(groups),
              (QStringList{"Beta", "beta", "zed", "-", "Mid\tPage 2", "Alpha\tPage 3", "Early\tPage 3"}));
    // The separator takes up index 3, so Mid is action 4. The moved item lands at the end of the
    // group: Mid(Z A).
    QAction* mid = groups->actions()[4];
    EXPECT_EQ(ItemContextMenu::groupOf(mid)->title, "Mid");
    choose(mid);
    settleSave();
    EXPECT_EQ(savedLayout(), "zed(X) Beta(Y) beta(Y2) | Q Mid(Z A) | Early(W) Alpha(V)");
}

// The group has to be opened before showPage(), which reads its pages from the state. X is clicked
// with nothing selected, so the menu concerns X alone.
TEST_F(ItemContextMenuTest, InsideAnOpenGroupTheGroupItselfAndTheGroupEntryAreNotOffered) {
    open(tree({{"A", "G[X,Y]", "H[Z]"}}));
    state->setOpenGroup(std::static_pointer_cast<LaunchpadGroup>(item("G")));
    showPage(0, {}, true);
    enterEditMode({});
    QMenu* menu = rightClick("X");
    ASSERT_TRUE(menu);
    EXPECT_FALSE(entry(menu, "context_menu_group"));
    QMenu* groups = submenu(menu, "context_menu_move_to_group");
    ASSERT_TRUE(groups);
    // With a group open no root page is the current one: every group shows its page.
    EXPECT_EQ(texts(groups), QStringList{"H\tPage 1"});
    // The open group's pages: its only page holds X, so only the new page is left.
    EXPECT_EQ(texts(submenu(menu, "context_menu_move_to_page")), QStringList{"New Page"});
}

// The second page holds 34 items. Two more do not fit and one more does, so the limit here is 35
// and the room needed depends on how many items would really arrive. A page is left out only if it
// holds all the items to be moved.
TEST_F(ItemContextMenuTest, MoveToPageLeavesOutThePageThatHoldsTheItemsAndMarksFullPages) {
    QStringList full = numbered("F", 34);
    open(tree({{"A", "B"}, full, {"C"}}));
    showPage(0);
    enterEditMode({"A", "B"});
    QMenu* pages = submenu(rightClick("A"), "context_menu_move_to_page");
    ASSERT_TRUE(pages);
    EXPECT_EQ(lines(pages), (QStringList{"context_menu_move_to_new_page", "-", "move_to_page_entry(off)",
                                         "move_to_page_entry"}));
    EXPECT_EQ(texts(pages), (QStringList{"New Page", "-", "Page 2", "Page 3"}));
    closeMenu();

    // One of the two already on the full page: the other one fits.
    state->setSelectedItemIds({id("A"), id("F0")});
    // F0 is already on page 2, so only A would arrive and 34 + 1 fits. Page 1 is offered now as
    // well, because F0 is not on it, which makes three page entries.
    pages = submenu(rightClick("A"), "context_menu_move_to_page");
    ASSERT_TRUE(pages);
    EXPECT_EQ(lines(pages), (QStringList{"context_menu_move_to_new_page", "-", "move_to_page_entry",
                                         "move_to_page_entry", "move_to_page_entry"}));
    closeMenu();

    state->setSelectedItemIds({});
    state->setIsEditMode(false);
    showPage(0);
    QMenu* menu = rightClick("A");
    pages = submenu(menu, "context_menu_move_to_page");
    // The last entry reads "Page 3" but carries the index 2: labels count from 1, stored indexes
    // from 0.
    QAction* third = pages->actions().last();
    EXPECT_EQ(ItemContextMenu::pageIndexOf(third), 2);
    choose(third);
    const QString moved = "B | " + full.join(' ') + " | C A";
    settle([&] { return savedLayout() == moved; });
    EXPECT_EQ(layout(root()), moved);
}

// Qt takes a single & in an action's text as a mnemonic mark and shows && as one &. A title must
// therefore have each & doubled: "R&D" becomes "R&&D", and "Rock && Roll" needs four in a row to
// show two. iconText() gives the text with the marks resolved.
TEST_F(ItemContextMenuTest, AnAmpersandInAGroupOrPageTitleIsShownAsItStands) {
    // What a menu shows: its text with the mnemonic marks taken out.
    const auto shown = [](const QMenu* menu) {
        QStringList out;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator()) {
                out << action->iconText();
            }
        }
        return out;
    };
    Configuration::shared().setPageSelectorStyle(PageSelectorStyle::category);
    open(tree({{"A", "G[X]"}, {"H[Y]"}, {"C"}, {"D"}}));
    item("G")->title = "Tom & Jerry";
    item("H")->title = "R&D";
    root()->pages[1]->title = "Rock && Roll";
    root()->pages[3]->categoryId = 4; // "Graphics & Design"
    showPage(0);
    QMenu* menu = rightClick("A");
    ASSERT_TRUE(menu);
    QMenu* groups = submenu(menu, "context_menu_move_to_group");
    QMenu* pages = submenu(menu, "context_menu_move_to_page");
    ASSERT_TRUE(groups && pages);
    EXPECT_EQ(shown(groups), (QStringList{"Tom & Jerry", "R&D\tPage 2"}));
    const QString category = categoryDisplayName(4);
    // Makes sure the category name really contains an ampersand; without one the last comparison
    // would say nothing about escaping.
    ASSERT_TRUE(category.contains(QLatin1Char('&'))) << category.toStdString();
    EXPECT_EQ(shown(pages),
              (QStringList{"New Page", "Page 2 (Rock && Roll)", "Page 3", "Page 4 (" + category + ")"}));
}

TEST_F(ItemContextMenuTest, MoveToNewPageAddsAPageAtTheEnd) {
    open(tree({{"A", "B"}, {"C"}}));
    showPage(0);
    QAction* newPage =
        entry(submenu(rightClick("B"), "context_menu_move_to_page"), "context_menu_move_to_new_page");
    ASSERT_TRUE(newPage && newPage->isEnabled());
    // Triggered directly, not through choose(), because choose() ends with closeMenu(), whose
    // event processing could run the queued move before the unchanged tree has been checked.
    newPage->trigger();
    EXPECT_EQ(layout(root()), "A B | C"); // the move runs after the menu's action returned
    closeMenu();
    settle([&] { return savedLayout() == "A | C | B"; });
    EXPECT_EQ(layout(root()), "A | C | B");
}

TEST_F(ItemContextMenuTest, ShowInMosaroPostsTheSearchResultsId) {
    open(tree({{"Alpha", "Beta"}}));
    showPage(0, "Beta");
    choose(entry(rightClick("Beta"), "context_menu_show_in_mosaro"));
    ASSERT_EQ(revealed.size(), 1u);
    EXPECT_EQ(revealed[0].toLongLong(), id("Beta"));
    EXPECT_EQ(layout(root()), "Alpha Beta");
}

// A and B both point to "Same.app/../Same.app", which cleans to one path, so the viewer gets it
// once. C has neither an existing path nor a bundle id and is left out without stopping the
// others. The single recorded call shows that the paths go over together.
TEST_F(ItemContextMenuTest, ShowInFinderRevealsEachBundleOnce) {
    auto viewer = std::make_shared<RecordingFileViewer>();
    FileViewer::setShared(viewer);
    open(tree({{"A", "B", "C"}}));
    const QString bundle = env->home() + "/Applications/Same.app";
    QDir().mkpath(bundle);
    for (const char* title : {"A", "B"}) {
        std::static_pointer_cast<MosaroAppNode>(item(title))->customPath = bundle + "/../Same.app";
    }
    auto c = std::static_pointer_cast<MosaroAppNode>(item("C"));
    c->customPath = env->home() + "/missing/C.app";
    c->bundleId = QString(); // nothing to find it by
    showPage(0);
    enterEditMode({"A", "B", "C"});
    choose(entry(rightClick("A"), "context_menu_show_in_finder"));
    ASSERT_EQ(viewer->calls.size(), 1u);
    EXPECT_EQ(viewer->calls[0], QStringList{QDir::cleanPath(bundle)});
}

// The entry passes through three states: off without a handler, off while the handler refuses, and
// on once it agrees. Only the flag changes before the last click, so canUninstall() is asked anew
// for each menu.
TEST_F(ItemContextMenuTest, UninstallIsOfferedOnlyWhenAnUninstallFlowCanActOnTheItems) {
    open(tree({{"A", "B"}}));
    showPage(0);
    QAction* off = entry(rightClick("A"), "context_menu_uninstall");
    ASSERT_TRUE(off);
    EXPECT_FALSE(off->isEnabled());
    closeMenu();

    auto handler = std::make_shared<RecordingUninstall>();
    UninstallHandler::setInstance(handler);
    handler->possible = false;
    QAction* nothingToDo = entry(rightClick("A"), "context_menu_uninstall");
    ASSERT_TRUE(nothingToDo);
    EXPECT_FALSE(nothingToDo->isEnabled());
    closeMenu();
    handler->possible = true;
    choose(entry(rightClick("A"), "context_menu_uninstall"));
    ASSERT_EQ(handler->requests.size(), 1u);
    EXPECT_EQ(handler->requests[0], QList<qint64>{id("A")});
}

// Each command gets data of the other's type: a page index where a group is needed, then a group
// where an index is needed. The value 0 would be a valid page index, so it is the type that must
// be rejected. Then the commands run with no action manager; in both parts the tree has to stay
// unchanged.
TEST_F(ItemContextMenuTest, CommandsDoNothingWithoutAManagerOrWithTheWrongRepresentedObject) {
    open(tree({{"A", "B", "G[X]"}}));
    showPage(0);
    SimpleCollectionViewItem* a = cell("A");
    QAction wrong;
    wrong.setData(QVariant::fromValue(qint64(0))); // a page index where a group belongs
    a->moveItemsToGroup(&wrong);
    wrong.setData(QVariant::fromValue(item("G"))); // an item where a page index belongs
    a->moveItemsToPage(&wrong);
    settleSave();
    EXPECT_EQ(layout(root()), "A B G(X)");

    state->actionManager = nullptr;
    a->removeItem();
    a->groupItems();
    settleSave();
    EXPECT_EQ(layout(root()), "A B G(X)");
    // The menu still opens and ends with Remove.
    QMenu* menu = rightClick("A");
    ASSERT_TRUE(menu);
    EXPECT_EQ(lines(menu).last(), "context_menu_remove");
}

// The menu covers only selected items of the page shown: with just C selected, which is on page 2,
// nothing opens. With A and B selected the entries act on both, although no item was clicked.
TEST_F(ItemContextMenuTest, EmptySpaceInEditModeOpensTheSelectionMenu) {
    open(tree({{"A", "B", "G[X,Y]"}, {"C"}}));
    showPage(0);
    EXPECT_FALSE(rightClickEmptySpace()); // not in edit mode

    enterEditMode({"C"});
    EXPECT_FALSE(rightClickEmptySpace()); // nothing of this page selected

    enterEditMode({"A", "B"});
    QMenu* menu = rightClickEmptySpace();
    ASSERT_TRUE(menu);
    EXPECT_EQ(lines(menu),
              (QStringList{"x_selected(off)", "-", "context_menu_show_in_finder", "-", "context_menu_group",
                           "context_menu_move_to_group", "context_menu_move_to_page", "-",
                           "context_menu_uninstall(off)", "context_menu_remove"}));
    EXPECT_EQ(entry(menu, "x_selected")->text(), "2 selected");
    QAction* remove = entry(menu, "context_menu_remove");
    EXPECT_EQ(ItemContextMenu::itemOf(remove)->id, id("A")); // the first selected item of the page
    // Page 1 already holds both items and is not listed, so the first page entry is page 2. A and
    // B arrive behind C in their grid order.
    choose(entry(submenu(menu, "context_menu_move_to_page"), "move_to_page_entry"));
    settle([&] { return savedLayout() == "G(X Y) | C A B"; });
    EXPECT_EQ(layout(root()), "G(X Y) | C A B");
}

// Removing two of three members leaves the group in place with a single item; it is not dissolved.
TEST_F(ItemContextMenuTest, TheSelectionMenuOfAGroupPageHasNoGroupEntryAndRemovesTheSelection) {
    open(tree({{"A", "G[X,Y,Z]"}}));
    state->setOpenGroup(std::static_pointer_cast<LaunchpadGroup>(item("G")));
    showPage(0, {}, true);
    enterEditMode({"X", "Z"});
    QMenu* menu = rightClickEmptySpace();
    ASSERT_TRUE(menu);
    EXPECT_FALSE(entry(menu, "context_menu_group"));
    choose(entry(menu, "context_menu_remove"));
    settleSave();
    EXPECT_EQ(savedLayout(), "A G(Y)");
}

// One group among the selected items is enough to drop the Finder, uninstall and move-to-group
// entries, even though A is an application and H could take it.
TEST_F(ItemContextMenuTest, TheSelectionMenuDisablesGroupingWhenAGroupIsSelected) {
    open(tree({{"A", "G[X]", "H[Y]"}}));
    showPage(0);
    enterEditMode({"A", "G"});
    QMenu* menu = rightClickEmptySpace();
    ASSERT_TRUE(menu);
    EXPECT_EQ(lines(menu), (QStringList{"x_selected(off)", "-", "context_menu_group(off)",
                                        "context_menu_move_to_page", "-", "context_menu_remove"}));
}

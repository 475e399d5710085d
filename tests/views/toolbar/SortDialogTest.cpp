// The sort dialog: its defaults, the criterion-to-direction rule, the page
// checklist, and the configuration it hands to ActionManager::sortGrid.

#include "discovery/CategoryManager.h"
#include "model/LaunchpadGroup.h"
#include "model/MosaroPageNode.h"
#include "settings/Configuration.h"
#include "settings/LanguageManager.h"
#include "support/GridStateFixture.h"
#include "views/toolbar/PageChecklistRow.h"
#include "views/toolbar/SortDialogView.h"

#include <QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollArea>

#include <gtest/gtest.h>

using namespace mosaro;
using namespace mosaro::test;

namespace {

class SortDialogTest : public GridStateTest {
protected:
    int closed = 0;
    std::unique_ptr<SortDialogView> dialog;

    // Creates and shows the dialog for the container that is current at this moment. For a group,
    // the test has to call setOpenGroup first, because both the pages and the group name are read
    // from the state here.
    void make(bool inGroup = false) {
        SortDialogView::Inputs in;
        in.actionManager = manager.get();
        in.pages = state->currentContainer().pages;
        if (inGroup) {
            in.isInGroup = true;
            in.groupName = state->openGroup()->title;
        }
        // The dialog reports that it wants to close through this callback, and the tests count the
        // calls.
        in.close = [this] { ++closed; };
        dialog = std::make_unique<SortDialogView>(in);
        dialog->show();
    }
    // Clicks the control registered under the given key. It must exist and be visible, so a test
    // cannot operate an option that the user would not see.
    void click(const char* key) {
        QCoreApplication::processEvents(); // lay out what just appeared
        QAbstractButton* b = dialog->control(key);
        ASSERT_TRUE(b) << key;
        ASSERT_TRUE(b->isVisible()) << key;
        // Check boxes and radio buttons take clicks on their mark and label only.
        const bool marked = qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b);
        // Six pixels from the left edge, at half height, lands on the mark. The centre of a wide
        // row could lie to the right of its label, where a click does nothing.
        QTest::mouseClick(b, Qt::LeftButton, {}, marked ? QPoint(6, b->height() / 2) : b->rect().center());
    }
    // Gives the properties of the first sort event found, or an empty map when there is none. Each
    // test sorts once, so there is one event to find.
    QVariantMap lastSortEvent() const {
        for (const auto& e : events()) {
            if (e.name == "mosaromac_grid_sorted") {
                return e.properties;
            }
        }
        return {};
    }
};

} // namespace

TEST_F(SortDialogTest, ReturnWithoutChangesSendsTheDefaults) {
    // Two pages of two items and one. Sorting all pages without keeping items on their pages
    // merges them, so Mike moves between Alpha and Zulu and a single page remains.
    open(tree({{"Zulu", "Alpha"}, {"Mike"}}));
    make();
    EXPECT_FALSE(dialog->moreOptions()->isVisible());
    SortConfiguration expected;
    expected.criteria = SortCriteria::alphabetical;
    expected.direction = SortDirection::ascending;
    expected.groupPlacement = GroupPlacementPolicy::beginning;
    expected.sortInsideGroups = true;
    expected.pageScope = PageScope::allPages();
    expected.keepOnPages = false;
    EXPECT_EQ(dialog->configuration(), expected);

    // Goes to the dialog itself rather than to a button, which shows that Return confirms without
    // a click.
    QTest::keyClick(dialog.get(), Qt::Key_Return);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(layout(root()), "Alpha Mike Zulu") << "dealt over the pages again";
    const QVariantMap props = lastSortEvent();
    EXPECT_EQ(props.value("source"), "dialog");
    EXPECT_EQ(props.value("scope"), "all");
    EXPECT_EQ(props.value("criteria"), "alphabetical");
    EXPECT_EQ(props.value("direction"), "ascending");
    EXPECT_EQ(props.value("sort_inside_groups"), true);
    EXPECT_EQ(props.value("keep_on_pages"), false);
}

TEST_F(SortDialogTest, CriterionPicksItsDirectionUntilTheUserChoosesAnother) {
    open(tree({{"Alpha"}}));
    make();
    click("sort_more_options");
    ASSERT_TRUE(dialog->moreOptions()->isVisible());
    struct Step {
        const char* click;
        SortCriteria criteria;
        SortDirection direction;
    };
    // The steps build on each other. Each criterion sets its own direction: descending for most
    // opened and recently opened, ascending for alphabetical. The last step changes the direction
    // alone, and the criterion must stay at recently opened.
    const std::vector<Step> steps = {
        {"sort_criteria_most_opened", SortCriteria::mostOpened, SortDirection::descending},
        {"sort_criteria_alphabetical", SortCriteria::alphabetical, SortDirection::ascending},
        {"sort_criteria_recently_opened", SortCriteria::recentlyOpened, SortDirection::descending},
        {"sort_direction_ascending", SortCriteria::recentlyOpened, SortDirection::ascending},
    };
    for (const Step& s : steps) {
        click(s.click);
        EXPECT_EQ(dialog->criteria(), s.criteria) << s.click;
        EXPECT_EQ(dialog->direction(), s.direction) << s.click;
        EXPECT_TRUE(dialog->control(s.click)->isChecked()) << s.click;
    }
    click("sort_button");
    // The event carries the direction chosen by hand, not the descending one that came with the
    // criterion.
    EXPECT_EQ(lastSortEvent().value("criteria"), "recentlyOpened");
    EXPECT_EQ(lastSortEvent().value("direction"), "ascending");
}

TEST_F(SortDialogTest, OptionsSurviveCollapsingAndSpecificPagesSendTheTicks) {
    open(tree({{"Delta", "Charlie"}, {"Bravo"}, {"Echo", "Alpha"}}));
    make();
    click("sort_more_options");
    // Each of the next clicks moves one option away from its default: groups to the end, no
    // sorting inside groups, items kept on their pages.
    click("sort_groups_after");
    click("sort_inside_groups");
    click("sort_keep_on_pages");
    click("sort_scope_specific_pages");
    ASSERT_TRUE(dialog->checklist()->isVisible());
    ASSERT_EQ(dialog->checklistRows().size(), 3u);
    EXPECT_LE(dialog->checklist()->height(), SortDialogView::checklistMaxHeight);
    PageChecklistRow* third = dialog->checklistRows()[2];
    // The third page holds two items, Echo and Alpha.
    EXPECT_EQ(third->countText(), "2");
    QTest::mouseClick(dialog->checklistRows()[1], Qt::LeftButton);
    QTest::mouseClick(dialog->checklistRows()[1], Qt::LeftButton); // twice: as it was
    // The pages are ticked out of order, third before first. The result is a set of indices, so
    // {0, 2} is expected either way.
    QTest::mouseClick(third, Qt::LeftButton);
    QTest::mouseClick(dialog->checklistRows()[0], Qt::LeftButton);
    EXPECT_TRUE(third->isSelected());
    // Another scope and back: the same ticks.
    click("sort_scope_all_pages");
    EXPECT_FALSE(dialog->checklist()->isVisible());
    click("sort_scope_specific_pages");
    EXPECT_EQ(dialog->selectedPageIndices(), (QSet<qint64>{0, 2}));
    click("sort_more_options"); // collapsed: the choices stay

    SortConfiguration expected;
    expected.groupPlacement = GroupPlacementPolicy::end;
    expected.sortInsideGroups = false;
    expected.keepOnPages = true;
    expected.pageScope = PageScope::specificPages({0, 2});
    EXPECT_EQ(dialog->configuration(), expected);
    click("sort_button");
    // Pages 0 and 2 are sorted within themselves and Bravo, on the page that was not ticked, keeps
    // its place. Without keepOnPages the items could move between the pages.
    EXPECT_EQ(layout(root()), "Charlie Delta | Bravo | Alpha Echo");
    EXPECT_EQ(lastSortEvent().value("scope"), "specific");
}

TEST_F(SortDialogTest, NoTickedPageSendsAnEmptySetAndChangesNothing) {
    open(tree({{"Delta", "Charlie"}}));
    make();
    click("sort_more_options");
    click("sort_scope_specific_pages");
    // An empty set of pages must not be taken for all pages: Delta stays before Charlie, although
    // the dialog closes and the event is sent as usual.
    click("sort_button");
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(layout(root()), "Delta Charlie");
    EXPECT_EQ(lastSortEvent().value("scope"), "specific");
}

TEST_F(SortDialogTest, InAGroupOnlyCriterionAndDirectionAreOffered) {
    open(tree({{"Alpha", "G[Zulu,Mike]"}}));
    // The cast is unchecked and relies on "G" having been built as a group by the tree above.
    state->setOpenGroup(std::static_pointer_cast<LaunchpadGroup>(item("G")));
    make(true);
    EXPECT_EQ(dialog->titleText(), localized("sort_dialog_title") + QString::fromUtf8(" · G"));
    // In a group the options section is not created at all, so there is a null pointer here rather
    // than a hidden widget.
    EXPECT_EQ(dialog->moreOptions(), nullptr);
    EXPECT_EQ(dialog->control("sort_more_options"), nullptr);
    EXPECT_TRUE(dialog->control("sort_direction_descending")->isVisible());
    click("sort_direction_descending");
    click("sort_button");
    SortConfiguration expected;
    expected.direction = SortDirection::descending;
    expected.groupPlacement = GroupPlacementPolicy::beginning;
    expected.sortInsideGroups = true;
    EXPECT_EQ(dialog->configuration(), expected);
    // The descending order applies inside the group and gives Zulu before Mike. The root is left
    // alone: sorted the same way, it would have G before Alpha.
    EXPECT_EQ(layout(root()), "Alpha G(Zulu Mike)");
}

TEST_F(SortDialogTest, CategoryDotOnlyWithTheCategorySelectorAndAColour) {
    RootPtr t = tree({{"Alpha"}, {"Beta"}});
    // Only the first page gets a category, and it is set before the state opens the tree.
    t->pages[0]->categoryId = 1;
    open(t);
    Configuration::shared().setPageSelectorStyle(PageSelectorStyle::circle);
    make();
    click("sort_more_options");
    click("sort_scope_specific_pages");
    EXPECT_FALSE(dialog->checklistRows()[0]->showsCategoryDot());
    // The dialog stays open while the style changes, and the row must answer for the new style
    // without being rebuilt.
    Configuration::shared().setPageSelectorStyle(PageSelectorStyle::category);
    EXPECT_TRUE(dialog->checklistRows()[0]->showsCategoryDot());
    EXPECT_FALSE(dialog->checklistRows()[1]->showsCategoryDot()) << "a page without a category";
    EXPECT_EQ(PageChecklistRow::categoryColor(*root()->pages[0]),
              CategoryManager::defaultCategoryColors().value(1));
    // Sets the shared configuration back to the circle style, so the category style does not carry
    // over into other tests.
    Configuration::shared().setPageSelectorStyle(PageSelectorStyle::circle);
}

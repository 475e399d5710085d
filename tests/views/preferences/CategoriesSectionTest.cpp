// The categories tab: renaming in place, own colours, the per-row and
// overall resets, and names that follow the language.

#include "views/preferences/CategoriesSection.h"
#include "discovery/CategoryManager.h"
#include "views/preferences/PositionedColorPicker.h"
#include "views/preferences/PreferencesFixture.h"
#include "views/preferences/PreferencesView.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// Puts a live section over a real CategoryManager, acts on its rows with mouse and key events,
// then checks both what the rows show and what the manager and the defaults hold. Rows count from
// 0 but category ids from 1, so rows()[5] is category 6. Tests that need a custom name from the
// start set it on the manager before makeSection; the others go through rename or the row itself.
class CategoriesSectionTest : public PreferencesTest {
protected:
    // Renaming depends on keyboard focus, so the window must be active and not merely shown. A
    // failed wait is recorded as a failure, but the section is still returned.
    std::unique_ptr<CategoriesSection> makeSection() {
        auto section = std::make_unique<CategoriesSection>(PreferencesView::builtInCategories(), nullptr,
                                                           categories, *languages);
        section->resize(600, 800);
        section->show();
        section->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(section.get()));
        return section;
    }
    // Clicking the label opens the field, and selecting all makes typed text replace the old name
    // instead of joining it. The ASSERT lines leave only this helper, so after a failure the
    // calling test goes on.
    void rename(CategoryRow* row, const QString& text, Qt::Key finish) {
        QTest::mouseClick(row->nameLabel(), Qt::LeftButton);
        ASSERT_TRUE(row->isEditingName());
        ASSERT_TRUE(row->nameField()->hasFocus());
        row->nameField()->selectAll();
        // A null string types nothing and finishes with the text the field opened with. A blank
        // string such as "   " is not null, so it is typed.
        if (!text.isNull()) {
            QTest::keyClicks(row->nameField(), text);
        }
        QTest::keyClick(row->nameField(), finish);
    }
    // Sends the event straight to the row, so the result doesn't depend on where the real pointer
    // is. sendEvent delivers before it returns, which is why events on the stack are enough.
    static void hover(CategoryRow* row, bool inside) {
        QEvent leave(QEvent::Leave);
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(row, inside ? static_cast<QEvent*>(&enter) : &leave);
    }

    CategoryManager categories{UserDefaults::standard()};
};

TEST_F(CategoriesSectionTest, RowsShowTheDefaultsWithADividerBetweenEachPair) {
    auto section = makeSection();
    ASSERT_EQ(section->rows().size(), 8u);
    EXPECT_EQ(section->dividers().size(), 7u);
    CategoryRow* graphics = section->rows()[3];
    EXPECT_EQ(graphics->nameLabel()->text(), languages->localizedString("category_graphics_design"));
    EXPECT_TRUE(graphics->customCaption()->isHidden());
    EXPECT_TRUE(graphics->resetColorButton()->isHidden());
    // Row 3 is category 4, and the colours are looked up by category id, hence 4 and not 3.
    EXPECT_EQ(graphics->colorWell()->color(), CategoryManager::defaultCategoryColors()[4]);
}

TEST_F(CategoriesSectionTest, RenameStoresTrimmedNamesAndBlankRemovesThem) {
    auto section = makeSection();
    CategoryRow* row = section->rows()[1];
    rename(row, QStringLiteral("  Work \t"), Qt::Key_Return);
    EXPECT_FALSE(row->isEditingName());
    EXPECT_EQ(categories.customName(2), QStringLiteral("Work"));
    EXPECT_EQ(row->nameLabel()->text(), QStringLiteral("Work"));
    EXPECT_FALSE(row->customCaption()->isHidden());
    EXPECT_TRUE(defaults().object(QLatin1String(CategoryManager::customNamesKey)));

    // Blank text removes the stored entry instead of storing an empty name, so the label falls
    // back to the localized default.
    rename(row, QStringLiteral("   "), Qt::Key_Return);
    EXPECT_FALSE(categories.customName(2));
    EXPECT_EQ(row->nameLabel()->text(), languages->localizedString("category_productivity"));
}

TEST_F(CategoriesSectionTest, ReturnAtOnceKeepsTheShownDefaultAsACustomName) {
    auto section = makeSection();
    CategoryRow* row = section->rows()[0];
    // The field opens with the shown name, so Return without typing stores that default text as a
    // custom name, and the caption appears although the label reads the same.
    rename(row, QString(), Qt::Key_Return);
    EXPECT_EQ(categories.customName(1), languages->localizedString("category_internet"));
    EXPECT_FALSE(row->customCaption()->isHidden());
    // A custom name alone doesn't show the reset button; the pointer must also be over the row.
    EXPECT_TRUE(row->resetNameButton()->isHidden());
    hover(row, true);
    EXPECT_FALSE(row->resetNameButton()->isHidden());
    QTest::mouseClick(row->resetNameButton(), Qt::LeftButton);
    EXPECT_FALSE(categories.customName(1));
    EXPECT_TRUE(row->customCaption()->isHidden());
    hover(row, false);
}

TEST_F(CategoriesSectionTest, EscapeAndTheCrossLeaveTheStoredName) {
    categories.setCustomName(QStringLiteral("Web"), 1);
    auto section = makeSection();
    CategoryRow* row = section->rows()[0];
    rename(row, QStringLiteral("Other"), Qt::Key_Escape);
    EXPECT_FALSE(row->isEditingName());
    EXPECT_TRUE(row->editingName().isEmpty());
    EXPECT_EQ(categories.customName(1), QStringLiteral("Web"));

    // Opening again shows the stored name, which proves that the abandoned "Other" was not kept
    // for the next edit. The colour well gives way while the field is open.
    QTest::mouseClick(row->nameLabel(), Qt::LeftButton);
    EXPECT_EQ(row->nameField()->text(), QStringLiteral("Web"));
    EXPECT_TRUE(row->colorWell()->isHidden());
    // Typing first gives the cross something to discard; without it, cancelling and storing would
    // end in the same name.
    QTest::keyClicks(row->nameField(), QStringLiteral("x"));
    QTest::mouseClick(row->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(categories.customName(1), QStringLiteral("Web"));
    EXPECT_FALSE(row->colorWell()->isHidden());
}

TEST_F(CategoriesSectionTest, ColoursAndTheOverallReset) {
    auto section = makeSection();
    CategoryRow* row = section->rows()[5];
    row->setCategoryColor(CategoryManager::defaultCategoryColors()[6]);
    // The default picked still counts as the category's own.
    EXPECT_TRUE(categories.customColor(6));
    EXPECT_FALSE(row->resetColorButton()->isHidden());
    QTest::mouseClick(row->resetColorButton(), Qt::LeftButton);
    EXPECT_FALSE(categories.customColor(6));
    EXPECT_TRUE(row->resetColorButton()->isHidden());

    // One category gets both a colour and a name, so the overall reset has to clear both kinds.
    row->setCategoryColor(Qt::red);
    categories.setCustomName(QStringLiteral("Play"), 6);
    QTest::mouseClick(section->resetButton(), Qt::LeftButton);
    EXPECT_TRUE(categories.customCategoryNames().isEmpty());
    EXPECT_TRUE(categories.customCategoryColors().isEmpty());
    // The reset removes the keys themselves; an empty map left in the defaults would fail here.
    EXPECT_FALSE(defaults().object(QLatin1String(CategoryManager::customNamesKey)));
    EXPECT_FALSE(defaults().object(QLatin1String(CategoryManager::customColorsKey)));
    EXPECT_EQ(row->nameLabel()->text(), languages->localizedString("category_games"));
}

TEST_F(CategoriesSectionTest, DefaultNamesFollowTheLanguageAndCustomNamesStay) {
    categories.setCustomName(QStringLiteral("Money"), 8);
    auto section = makeSection();
    // The section already exists when the language changes, so its labels must update in place.
    languages->setCurrentLanguage(QStringLiteral("de"));
    EXPECT_EQ(section->rows()[0]->nameLabel()->text(), languages->localizedString("category_internet"));
    EXPECT_EQ(section->rows()[4]->nameLabel()->text(),
              languages->bundle()->lookup(QStringLiteral("category_entertainment")));
    EXPECT_EQ(section->rows()[7]->nameLabel()->text(), QStringLiteral("Money"));
}

TEST_F(CategoriesSectionTest, TheCustomCaptionIsInTheChosenLanguage) {
    categories.setCustomName(QStringLiteral("Money"), 8);
    auto section = makeSection();
    QLabel* caption = section->rows()[7]->customCaption();
    // isVisible also needs every parent to be shown, while isHidden only tells whether the widget
    // itself was hidden.
    ASSERT_TRUE(caption->isVisible());
    EXPECT_EQ(caption->text(), QStringLiteral("(custom)"));
    // A row with its default name shows none.
    EXPECT_TRUE(section->rows()[0]->customCaption()->isHidden());
    for (const char* code : {"de", "fr"}) {
        SCOPED_TRACE(code);
        languages->setCurrentLanguage(QString::fromLatin1(code));
        // Stops unless the bundle is the one for the new language; otherwise the lookups below
        // would compare against the wrong texts.
        ASSERT_TRUE(languages->bundleMatchesLanguage());
        EXPECT_EQ(caption->text(), languages->bundle()->lookup(QStringLiteral("category_custom_caption")));
        // The comparison with the bundle would also pass if the bundle still returned the English
        // text, so the caption must differ from that too.
        EXPECT_NE(caption->text(), QStringLiteral("(custom)"));
        EXPECT_TRUE(caption->isVisible());
        EXPECT_EQ(section->rows()[7]->nameLabel()->text(), QStringLiteral("Money"));
    }
    // A section made while the language is French starts in French.
    auto another = makeSection();
    EXPECT_EQ(another->rows()[7]->customCaption()->text(),
              languages->bundle()->lookup(QStringLiteral("category_custom_caption")));
}

} // namespace

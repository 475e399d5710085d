// The preferences panel: its tabs, the section shown for each, closing it
// in every way, and the language of its texts.

#include "views/overlays/OverlayContainer.h"
#include "views/overlays/PopupBaseView.h"
#include "views/preferences/AppearanceSection.h"
#include "views/preferences/CategoriesSection.h"
#include "views/preferences/GridLayoutSection.h"
#include "views/preferences/KeyboardShortcutsSection.h"
#include "views/preferences/OthersSection.h"
#include "views/preferences/PreferencesFixture.h"
#include "views/preferences/PreferencesOverlay.h"
#include "views/preferences/PreferencesView.h"

#include <QSignalSpy>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// Drives the preferences view and its two hosts, the overlay and the overlay stack, with mouse and
// key events and compares what they show afterwards. Sidebar rows are clicked by number, in the
// order of allPreferenceTabs(), and a tab's raw value doubles as the key of its text in the
// language table. Tests of the view itself share the fixture's language manager: they switch it
// and look up the expected words in the table it holds after the switch. The hosts are opened
// through a flag, and a signal spy counts how often a closing is reported.
TEST(PreferenceTabs, RawValuesAreTheLabelKeysInSidebarOrder) {
    const QStringList raws{"appearance", "layout", "categories", "activation", "others"};
    ASSERT_EQ(allPreferenceTabs().size(), 5u);
    for (size_t i = 0; i < allPreferenceTabs().size(); ++i) {
        EXPECT_EQ(rawValue(allPreferenceTabs()[i]), raws[int(i)]);
        EXPECT_EQ(preferenceTabFromRaw(raws[int(i)]), allPreferenceTabs()[i]);
    }
    // Near misses must not parse: the keyboard tab's raw value is "activation", so "keyboard" is
    // refused, and "Appearance" fails because the match is case-sensitive.
    for (const char* other : {"gridLayout", "keyboard", "Appearance", ""}) {
        EXPECT_FALSE(preferenceTabFromRaw(QString::fromLatin1(other))) << other;
    }
}

class PreferencesPanelTest : public PreferencesTest {
protected:
    // The click goes to the viewport because an item view takes its mouse events there, and
    // visualItemRect() is given in viewport coordinates.
    void clickTab(PreferencesView& view, int row) {
        QListWidget* list = view.sidebar();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
    }
};

TEST_F(PreferencesPanelTest, EachTabShowsItsOwnSectionBuiltAfresh) {
    PreferencesView view([] {}, nullptr, nullptr, *languages);
    show(view, view.sizeHint());
    EXPECT_EQ(view.selectedTab(), PreferenceTab::appearance);
    EXPECT_NE(qobject_cast<AppearanceSection*>(view.currentSection()), nullptr);
    EXPECT_GE(view.sidebar()->parentWidget()->width(), PreferencesView::sidebarMinimumWidth);

    struct Case {
        int row;
        const char* sectionClass;
        QString title;
    };
    // Row 0 comes last because the view starts on it: a click on the tab already chosen keeps its
    // section, and the wait for the old section's end would then time out.
    const std::vector<Case> cases{
        {1, "mosaro::GridLayoutSection", languages->localizedString("layout")},
        {2, "mosaro::CategoriesSection", "Categories"},
        {3, "mosaro::KeyboardShortcutsSection", "Activation"},
        {4, "mosaro::OthersSection", "Others"},
        {0, "mosaro::AppearanceSection", "Appearance"},
    };
    for (const Case& c : cases) {
        // The guarded pointer turns null once the old section is destroyed, which the wait at the
        // end of the loop looks for. It allows two seconds, so the deletion may come on a later
        // event loop turn.
        QPointer<QWidget> before = view.currentSection();
        clickTab(view, c.row);
        ASSERT_NE(view.currentSection(), nullptr);
        // The exact class name is compared, namespace included; a qobject_cast would also accept a
        // subclass.
        EXPECT_STREQ(view.currentSection()->metaObject()->className(), c.sectionClass);
        EXPECT_EQ(view.detailTitle()->text(), c.title);
        EXPECT_TRUE(QTest::qWaitFor([&before] { return before.isNull(); }, 2000)) << c.sectionClass;
    }
    // The same tab again keeps its section; another and back builds a new one.
    QPointer<QWidget> appearance = view.currentSection();
    clickTab(view, 0);
    EXPECT_EQ(view.currentSection(), appearance.data());
    clickTab(view, 4);
    clickTab(view, 0);
    // If the old section is already gone, data() is null and this still demands that a section is
    // shown.
    EXPECT_NE(view.currentSection(), appearance.data());
}

TEST_F(PreferencesPanelTest, WithoutASelectionOnlyThePlaceholderShows) {
    PreferencesView view([] {}, nullptr, nullptr, *languages);
    show(view, view.sizeHint());
    // The view has to cope with an empty selection: no tab, no section, but a full sidebar from
    // which a click on row 3 leads back to a section.
    view.sidebar()->clearSelection();
    EXPECT_FALSE(view.selectedTab());
    EXPECT_EQ(view.currentSection(), nullptr);
    EXPECT_FALSE(view.placeholder()->isHidden());
    EXPECT_EQ(view.sidebar()->count(), 5);
    clickTab(view, 3);
    EXPECT_TRUE(view.placeholder()->isHidden());
    EXPECT_EQ(view.selectedTab(), PreferenceTab::keyboard);
}

TEST_F(PreferencesPanelTest, ALanguageSwitchRetranslatesTheSidebarAndTheLayoutTitleAtOnce) {
    PreferencesView view([] {}, nullptr, nullptr, *languages);
    show(view, view.sizeHint());
    clickTab(view, 1);
    EXPECT_EQ(view.detailTitle()->text(), languages->localizedString(QStringLiteral("layout")));
    languages->setCurrentLanguage(QStringLiteral("de"));
    // Fetched after the switch, so the expected words come from the German table. No events are
    // processed in between: the texts must have changed by the time setCurrentLanguage() returns.
    const auto table = languages->bundle();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(view.sidebar()->item(i)->text(), table->lookup(rawValue(allPreferenceTabs()[size_t(i)])));
    }
    EXPECT_EQ(view.detailTitle()->text(), table->lookup(QStringLiteral("layout")));
    // Guards the comparisons above, which would also hold if the lookup itself still gave the
    // English word.
    EXPECT_NE(view.sidebar()->item(0)->text(), QStringLiteral("Appearance"));
    // The section's own texts follow too.
    auto* section = qobject_cast<GridLayoutSection*>(view.currentSection());
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->resizeButton()->text(), table->lookup(QStringLiteral("resize_grid")));
    // Every other title follows too.
    clickTab(view, 0);
    EXPECT_EQ(view.detailTitle()->text(), table->lookup(QStringLiteral("appearance")));
    EXPECT_NE(view.detailTitle()->text(), QStringLiteral("Appearance"));
}

TEST_F(PreferencesPanelTest, EveryTitleAndThePlaceholderAreInTheChosenLanguage) {
    PreferencesView view([] {}, nullptr, nullptr, *languages);
    show(view, view.sizeHint());
    EXPECT_EQ(view.sidebarTitle()->text(), QStringLiteral("Settings"));
    // Found once and kept: the same label must change its text with each language, not be replaced
    // by another.
    auto* placeholderText = view.placeholder()->findChild<QLabel*>(QStringLiteral("no_section_text"));
    ASSERT_NE(placeholderText, nullptr);
    EXPECT_EQ(placeholderText->text(), QStringLiteral("Select a category"));
    for (const char* code : {"de", "fr"}) {
        SCOPED_TRACE(code);
        languages->setCurrentLanguage(QString::fromLatin1(code));
        // The expected words below are only worth comparing once the manager reports that its
        // table belongs to the chosen language.
        ASSERT_TRUE(languages->bundleMatchesLanguage());
        const auto table = languages->bundle();
        EXPECT_EQ(view.sidebarTitle()->text(), table->lookup(QStringLiteral("settings_title")));
        EXPECT_NE(view.sidebarTitle()->text(), QStringLiteral("Settings"));
        for (int row = 0; row < 5; ++row) {
            const PreferenceTab tab = allPreferenceTabs()[size_t(row)];
            clickTab(view, row);
            ASSERT_EQ(view.selectedTab(), tab);
            EXPECT_EQ(view.detailTitle()->text(), table->lookup(rawValue(tab)));
            EXPECT_EQ(view.title(tab), table->lookup(rawValue(tab)));
            // The title shown is the sidebar's word for the tab.
            EXPECT_EQ(view.detailTitle()->text(), view.sidebar()->item(row)->text());
        }
        // The loop ended on row 4, so the view goes back to row 0, whose English title is known
        // and must not appear.
        clickTab(view, 0);
        EXPECT_NE(view.detailTitle()->text(), QStringLiteral("Appearance"));
        view.sidebar()->clearSelection();
        ASSERT_TRUE(placeholderText->isVisible());
        EXPECT_EQ(placeholderText->text(), table->lookup(QStringLiteral("select_a_category")));
        EXPECT_NE(placeholderText->text(), QStringLiteral("Select a category"));
        // Gives the view a selection again, so the next language does not start from the
        // placeholder.
        clickTab(view, 0);
    }
}

TEST_F(PreferencesPanelTest, TheOverlayOpensOnAppearanceAndClosesByButtonBackdropAndEscape) {
    QWidget window;
    PreferencesOverlay overlay(nullptr, &window);
    show(window, {1100, 800});
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QSignalSpy closed(&overlay, &PopupLayer::flagCleared);

    enum class Close { button, backdrop, escape };
    // One overlay is opened and closed three times, so each pass also proves that the way of
    // closing before it left the overlay fit to open again.
    for (Close how : {Close::button, Close::backdrop, Close::escape}) {
        overlay.setShowPreferences(true);
        // Asked for anew after each opening, since closing leaves the overlay without a popup.
        PreferencesView* view = overlay.preferencesView();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->selectedTab(), PreferenceTab::appearance);
        // Left on another tab, the next opening still starts on appearance.
        clickTab(*view, 2);
        switch (how) {
        case Close::button:
            QTest::mouseClick(view->closeButton(), Qt::LeftButton);
            break;
        case Close::backdrop:
            // The popup itself is clicked 5 pixels from its top left corner, which in a window of
            // 1100 by 800 lies outside the panel.
            QTest::mouseClick(overlay.currentPopup(), Qt::LeftButton, {}, QPoint(5, 5));
            break;
        case Close::escape:
            // Escape is sent to the sidebar list rather than to the overlay, so it must work from
            // a child of the panel too.
            QTest::keyClick(view->sidebar(), Qt::Key_Escape);
            break;
        }
        EXPECT_FALSE(overlay.showPreferences());
        EXPECT_EQ(overlay.currentPopup(), nullptr);
    }
    // One report for each pass of the loop; a second signal for the same closing would show up
    // here.
    EXPECT_EQ(closed.count(), 3);
    // The owner clearing its flag closes it without a report.
    overlay.setShowPreferences(true);
    overlay.setShowPreferences(false);
    EXPECT_EQ(overlay.currentPopup(), nullptr);
    // The count stays at 3: flagCleared tells the owner of closings it did not ask for.
    EXPECT_EQ(closed.count(), 3);
}

} // namespace

namespace {

TEST_F(PreferencesPanelTest, TheOverlayStackShowsThePanelAboveTheGroupAndReportsItsClosing) {
    QWidget window;
    OverlayContainer stack(OverlayContainer::Inputs{}, &window);
    show(window, {1100, 800});
    stack.setGeometry(window.rect());
    // Without a layer the stack hides itself, although it has been given the size of the whole
    // window.
    EXPECT_TRUE(stack.isHidden());
    QSignalSpy closed(&stack, &OverlayContainer::preferencesClosed);
    stack.setShowPreferences(true);
    EXPECT_TRUE(stack.hasLayers());
    EXPECT_FALSE(stack.isHidden());
    PreferencesView* view = stack.preferencesOverlay()->preferencesView();
    ASSERT_NE(view, nullptr);
    QTest::mouseClick(view->closeButton(), Qt::LeftButton);
    // The click on the button inside the panel has to pass through the overlay and come out of the
    // stack as exactly one signal.
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(stack.hasLayers());
}

} // namespace

// Edit mode from the toolbar: the round switch with its first-use tip, and
// the edit-mode toolbar whose buttons follow the selection and hand their
// work to the ActionManager.

#include "platform/Appearance.h"
#include "platform/UserDefaults.h"
#include "settings/Configuration.h"
#include "settings/LanguageManager.h"
#include "settings/ReactiveTooltip.h"
#include "support/GridStateFixture.h"
#include "views/grid/MoveToPageButton.h"
#include "views/grid/MoveToPageMenuView.h"
#include "views/toolbar/EditModeButtonView.h"
#include "views/toolbar/EditModeTipView.h"
#include "views/toolbar/EditModeToolbarView.h"
#include "views/toolbar/RightToolbarButtonsView.h"
#include "views/toolbar/ToolbarIconButton.h"

#include <QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// Fixture for the round button: a plain window hosts it, and a recorder keeps the payload of each
// EditModeChanged notification. Tests create buttons as locals parented to this window. They are
// destroyed when the test body ends, before the window member, so the window does not try to
// delete a stack object.
class EditModeButtonTest : public GridStateTest {
protected:
    QWidget window;
    // Payloads in posting order, so a test can check the sequence and also catch a duplicate
    // notification.
    std::vector<bool> editModeNotes;
    NotificationCenter::Token token{};

    void SetUp() override {
        GridStateTest::SetUp();
        window.resize(900, 600);
        token = NotificationCenter::defaultCenter().addObserver(
            "EditModeChanged", nullptr,
            [this](const Notification& n) { editModeNotes.push_back(n.object.toBool()); });
    }
    // The observer lambda captures this, so it has to be unregistered while the fixture still
    // exists; it goes first, before the base class tears down.
    void TearDown() override {
        NotificationCenter::defaultCenter().removeObserver(token);
        GridStateTest::TearDown();
    }
    // Reads the stored flag instead of asking the button, which lets a test tell a tip that merely
    // closed from one that was remembered.
    bool hasSeenTip() const { return UserDefaults::standard().boolean("HasSeenEditModeTip"); }
};

} // namespace

TEST_F(EditModeButtonTest, ClickTogglesEditModeAndTheLookFollows) {
    open(tree({{"Alpha", "Beta"}}));
    // Set before the button is built, because a button that finds this flag true does not schedule
    // its tip, and the clicks below then meet no popover.
    UserDefaults::standard().setBool("HasSeenEditModeTip", true);
    EditModeButtonView button(state.get(), &window);
    window.show();
    EXPECT_EQ(button.symbolName(), "pencil.circle");
    EXPECT_EQ(button.trailingPadding(), 20);
    // QRect::right() is left + width - 1, hence the extra 1: in a 900 wide window with 20 of
    // padding the expected edge is 879.
    EXPECT_EQ(button.geometry().right(), window.width() - 20 - 1);
    EXPECT_EQ(button.background().fill, QColor(0, 0, 0, qRound(0.28 * 255)));

    // Selected up front so that leaving edit mode has something to clear; with an empty selection
    // the check further down would pass trivially.
    state->setSelectedItemIds(ids({"Alpha"}));
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_TRUE(state->isEditMode());
    EXPECT_EQ(button.symbolName(), "checkmark.circle.fill");
    EXPECT_EQ(button.symbolColor(), EditModeButtonView::accent());
    EXPECT_EQ(button.geometry().right(), window.width() - 14 - 1) << "moves 6 points towards the edge";

    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_FALSE(state->isEditMode());
    // Drained before the selection is read, so a clear that is queued instead of done at once has
    // had its turn.
    MainQueue::drain();
    EXPECT_TRUE(state->selectedItemIds().isEmpty()) << "leaving edit mode clears the selection";
    EXPECT_EQ(editModeNotes, (std::vector<bool>{true, false}));
}

TEST_F(EditModeButtonTest, AccentAndBackgroundFollowTheAppearance) {
    open(tree({{"Alpha"}}));
    UserDefaults::standard().setBool("HasSeenEditModeTip", true);
    EditModeButtonView button(state.get(), &window);
    state->setIsEditMode(true);
    // Pinning the appearance makes the expected colours independent of the system setting on the
    // machine running the test.
    Appearance::overrideDark(false);
    const QColor light = QColor::fromRgbF(0.82f, 0.28f, 0.0f);
    EXPECT_EQ(EditModeButtonView::accent(), light);
    QColor fill = light;
    fill.setAlphaF(0.48);
    EXPECT_EQ(button.background().fill, fill);
    Appearance::overrideDark(true);
    EXPECT_EQ(EditModeButtonView::accent(), Appearance::systemOrange());
    QColor stroke = Appearance::systemOrange();
    stroke.setAlphaF(0.6);
    EXPECT_EQ(button.background().stroke, stroke);
    // The override is set through a static call and would outlive this test. The checks above are
    // EXPECTs, which do not return on failure, so this reset is still reached.
    Appearance::overrideDark(std::nullopt);
}

TEST_F(EditModeButtonTest, OpacityAndGapFollowReadinessTopControlsAndWindowMode) {
    open(tree({{"Alpha"}}));
    UserDefaults::standard().setBool("HasSeenEditModeTip", true);
    EditModeButtonView button(state.get(), &window);
    window.show();
    EXPECT_EQ(button.drawnOpacity(), 1.0);
    button.setShouldShowToolbar(false);
    EXPECT_EQ(button.drawnOpacity(), 0.0);
    // Zero opacity alone would leave an invisible widget catching clicks; with this attribute Qt
    // delivers them to whatever lies beneath.
    EXPECT_TRUE(button.testAttribute(Qt::WA_TransparentForMouseEvents));

    Configuration::shared().setWindowMode(WindowMode::window);
    EXPECT_EQ(button.topPadding(), 10);
    EXPECT_EQ(button.y(), 10);
    Configuration::shared().setWindowMode(WindowMode::fullScreen);
    EXPECT_EQ(button.y(), 50);

    // Not ready: dimmed, and clicks do nothing.
    state->rebuildFromFileSystem();
    ASSERT_FALSE(state->isReady());
    // setShouldShowToolbar(false) is still in force here, yet 0.5 is expected and not 0.
    EXPECT_EQ(button.drawnOpacity(), 0.5);
    EXPECT_FALSE(button.isEnabled());
    // Switched back on so that the hidden state cannot be what swallows the click; only the
    // missing readiness may block it.
    button.setShouldShowToolbar(true);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_FALSE(state->isEditMode());
    settle([&] { return state->isReady(); });
}

TEST_F(EditModeButtonTest, TipOpensOnceAfterTheDelayAndAnyCloseRemembersIt) {
    open(tree({{"Alpha"}}));
    {
        EditModeButtonView button(state.get(), &window);
        window.show();
        EXPECT_TRUE(button.tipScheduled());
        // The delay is 0.8 s: at 0.7 nothing may be open yet, and the further 0.1 reaches the
        // deadline.
        time.advance(0.7);
        MainQueue::drain();
        EXPECT_FALSE(button.showTip());
        time.advance(0.1);
        settle([&] { return button.showTip(); });
        ASSERT_TRUE(button.tipPopover());
        EXPECT_TRUE(button.tipPopover()->isVisible());
        EXPECT_FALSE(button.tooltip()->isEnabled()) << "no hover tooltip while the tip is open";
        button.setShouldShowToolbar(false);
        EXPECT_EQ(button.drawnOpacity(), 1.0) << "the tip keeps the button visible";
        // Opening the tip does not store the flag; closing it does, as the checks after the click
        // show.
        EXPECT_FALSE(hasSeenTip());

        // A click elsewhere closes the tip and still reaches what was clicked.
        auto* other = new QPushButton(&window);
        other->show();
        int clicks = 0;
        QObject::connect(other, &QPushButton::clicked, [&clicks] { ++clicks; });
        QTest::mouseClick(other, Qt::LeftButton);
        EXPECT_EQ(clicks, 1);
        EXPECT_FALSE(button.showTip());
        EXPECT_TRUE(hasSeenTip());
        EXPECT_TRUE(button.tooltip()->isEnabled());
    }
    // A second button stands for the next launch. It reads the stored flag and schedules nothing,
    // so even 1.0 s, longer than the delay, brings no tip.
    EditModeButtonView again(state.get(), &window);
    again.show();
    EXPECT_FALSE(again.tipScheduled());
    time.advance(1.0);
    MainQueue::drain();
    EXPECT_FALSE(again.showTip());
}

TEST_F(EditModeButtonTest, TheTipGoesWithTheGridWindowAndNeverOpensOverAHiddenOne) {
    open(tree({{"Alpha"}}));
    struct Case {
        const char* name;
        double hideAfter; // seconds after the button is shown
        bool remembered;  // the tip was on screen, so it counts as seen
    };
    // Measured against the 0.8 s delay: 1.0 is past it, so the tip is open when the window hides,
    // while 0.4 is still inside it. The later 1.0 s step takes the second case to 1.4, well beyond
    // the moment the tip would have opened.
    const Case cases[] = {
        {"hidden while the tip is open", 1.0, true},
        {"hidden during the delay", 0.4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset on each pass, because the first case leaves the flag true and the second would
        // then schedule nothing.
        UserDefaults::standard().setBool("HasSeenEditModeTip", false);
        QWidget grid; // a window of its own, like the grid window
        grid.resize(900, 600);
        EditModeButtonView button(state.get(), &grid);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
        time.advance(c.hideAfter);
        MainQueue::drain();
        // QPointer becomes null if the popover is deleted, so the visibility check after the hide
        // is valid whether the popover was hidden or destroyed.
        QPointer<QFrame> popover = button.tipPopover();
        ASSERT_EQ(popover != nullptr, c.remembered) << "the tip is open before the hide";
        grid.hide();
        time.advance(1.0);
        MainQueue::drain();
        QCoreApplication::processEvents();
        EXPECT_FALSE(button.showTip());
        EXPECT_FALSE(popover && popover->isVisible());
        // Searches the application's top-level widgets by object name, which also finds a popover
        // that the button itself no longer reports.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            EXPECT_FALSE(top->isVisible() && top->objectName() == "edit_mode_tip_popover");
        }
        EXPECT_EQ(hasSeenTip(), c.remembered);
    }
}

TEST_F(EditModeButtonTest, GotItStoresTheFlagAndAQuitDuringTheDelayDoesNot) {
    open(tree({{"Alpha"}}));
    {
        // On the heap so it can be deleted in the middle of the delay; the time step after the
        // delete passes the deadline with the button already gone.
        auto* button = new EditModeButtonView(state.get(), &window);
        window.show();
        EXPECT_TRUE(button->tipScheduled());
        delete button; // the application goes away during the 0.8 s
        time.advance(1.0);
        MainQueue::drain();
        EXPECT_FALSE(hasSeenTip());
    }
    EditModeButtonView button(state.get(), &window);
    // The window is already visible from the block above, and Qt does not show a child added to a
    // visible parent until show() is called on it.
    button.show();
    time.advance(0.8);
    settle([&] { return button.showTip(); });
    ASSERT_TRUE(button.tipView());
    QTest::mouseClick(button.tipView()->gotItButton(), Qt::LeftButton);
    EXPECT_FALSE(button.showTip());
    EXPECT_TRUE(hasSeenTip());
}

TEST_F(EditModeButtonTest, TheTipNamesTheKeyThatAddsToTheSelection) {
    open(tree({{"Alpha"}}));
    EditModeButtonView button(state.get(), &window);
    window.show();
    time.advance(0.8);
    settle([&] { return button.showTip(); });
    ASSERT_TRUE(button.tipView());
    // Collects the labels afresh on each call, so texts changed or labels replaced by a language
    // switch are seen.
    const auto shownTexts = [&] {
        QStringList texts;
        for (const QLabel* label : button.tipView()->findChildren<QLabel*>()) {
            texts << label->text();
        }
        return texts;
    };
    for (const char* code : {"en", "de"}) {
        SCOPED_TRACE(code);
        LanguageManager::shared().setCurrentLanguage(QString::fromLatin1(code));
        QCoreApplication::processEvents();
        const QStringList texts = shownTexts();
        EXPECT_TRUE(texts.contains(localized("key_name_ctrl"))) << texts.join(" | ").toStdString();
        EXPECT_TRUE(texts.contains(localized("edit_mode_tip_select_body")));
        EXPECT_TRUE(localized("edit_mode_tip_select_body").contains(localized("key_name_ctrl")));
        // Both words are looked for in both languages, so a label left over from the other
        // language is caught too.
        for (const QString& text : texts) {
            EXPECT_FALSE(text.contains(QStringLiteral("Command")) || text.contains(QStringLiteral("Befehl")))
                << text.toStdString();
        }
    }
    // The language manager is shared, so English is put back for whatever runs next.
    LanguageManager::shared().setCurrentLanguage(QStringLiteral("en"));
    button.dismissTip();
}

TEST_F(EditModeButtonTest, TipWaitsForTheGridAndIsNotRepeatedInOneLife) {
    open(tree({{"Alpha"}}));
    state->rebuildFromFileSystem();
    ASSERT_FALSE(state->isReady());
    {
        // On screen before the grid is ready: scheduled when it becomes ready.
        EditModeButtonView button(state.get(), &window);
        window.show();
        EXPECT_FALSE(button.tipScheduled());
        settle([&] { return state->isReady(); });
        EXPECT_TRUE(button.tipScheduled());
        settle([&] { return button.showTip(); });
        EXPECT_TRUE(button.tipWasPresented());
        button.dismissTip();
    }
    // Dismissing the first tip stored the flag; it is cleared so that the second button schedules
    // again.
    UserDefaults::standard().setBool("HasSeenEditModeTip", false);
    EditModeButtonView button(state.get(), &window);
    button.show();
    ASSERT_TRUE(button.tipScheduled());
    // The delay runs out while the grid is rebuilt: nothing, and no second request later.
    state->rebuildFromFileSystem();
    // The deadline falls while the state is not ready, and the request is dropped, not postponed:
    // readiness returns and 2.0 s more pass without a tip.
    time.advance(0.8);
    MainQueue::drain();
    EXPECT_FALSE(button.showTip());
    settle([&] { return state->isReady(); });
    time.advance(2.0);
    MainQueue::drain();
    QCoreApplication::processEvents();
    EXPECT_FALSE(button.showTip());
    EXPECT_FALSE(button.tipWasPresented());
}

// ---- Edit-mode toolbar -------------------------------------------------------

namespace {

// Fixture for the toolbar: its callbacks only append to a log, so a test can check which ones ran,
// with what and in which order, while the items themselves stay untouched.
class EditModeToolbarTest : public GridStateTest {
protected:
    QStringList log;
    std::unique_ptr<EditModeToolbarView> toolbar;

    // The raw pointers are taken at this moment, so each test calls open() before make().
    void make() {
        EditModeToolbarView::Inputs in;
        in.database = state.get();
        in.actionManager = manager.get();
        in.setShowMissingAppsPopup = [this](bool v) {
            log << QStringLiteral("missing ") + (v ? "on" : "off");
        };
        in.onRemoveSelectedItems = [this] { log << "remove"; };
        in.onRename = [this](const ItemPtr& item) { log << "rename " + item->title; };
        toolbar = std::make_unique<EditModeToolbarView>(in);
        toolbar->show();
    }
    // Packs the three enabled states into one string in the order group, rename, remove, with a
    // dash for disabled: "G-X" means that only rename is off.
    QString enabled() const {
        return QString("%1%2%3")
            .arg(toolbar->groupButton()->isEnabled() ? 'G' : '-')
            .arg(toolbar->renameButton()->isEnabled() ? 'R' : '-')
            .arg(toolbar->removeButton()->isEnabled() ? 'X' : '-');
    }
};

} // namespace

TEST_F(EditModeToolbarTest, ButtonsFollowTheSelection) {
    open(tree({{"Alpha", "Beta", "G[Gamma,Delta]"}}));
    make();
    struct Case {
        QStringList selection;
        const char* expected;
    };
    // Remove needs any selection, rename exactly one item, and group a selection without an
    // existing group. So Alpha with Beta loses only R, Alpha with the group G loses both G and R,
    // and the group alone loses just G.
    const std::vector<Case> cases = {
        {{}, "---"}, {{"Alpha"}, "GRX"}, {{"Alpha", "Beta"}, "G-X"}, {{"Alpha", "G"}, "--X"}, {{"G"}, "-RX"},
    };
    for (const Case& c : cases) {
        state->setSelectedItemIds(ids(c.selection));
        QCoreApplication::processEvents();
        EXPECT_EQ(enabled(), c.expected) << c.selection.join(",").toStdString();
    }
    // The last case selected the group, so the group button is still disabled here and drawn at
    // half strength.
    EXPECT_EQ(toolbar->groupButton()->drawnOpacity(), 0.5);
    // An id that no longer resolves: rename is enabled but does nothing.
    state->setSelectedItemIds({999999});
    QCoreApplication::processEvents();
    EXPECT_EQ(enabled(), "GRX");
    QTest::mouseClick(toolbar->renameButton(), Qt::LeftButton);
    EXPECT_TRUE(log.isEmpty());

    // Not ready: everything disabled whatever the selection.
    state->setSelectedItemIds(ids({"Alpha"}));
    state->rebuildFromFileSystem();
    QCoreApplication::processEvents();
    EXPECT_EQ(enabled(), "---");
    EXPECT_FALSE(toolbar->rightButtons()->addMissingButton()->isEnabled());
    settle([&] { return state->isReady(); });
}

TEST_F(EditModeToolbarTest, ClicksReachTheActionManagerAndTheGridScreen) {
    open(tree({{"Alpha", "Beta", "Gamma"}}));
    make();
    state->setSelectedItemIds(ids({"Beta"}));
    QCoreApplication::processEvents();
    QTest::mouseClick(toolbar->renameButton(), Qt::LeftButton);
    QTest::mouseClick(toolbar->removeButton(), Qt::LeftButton);
    QTest::mouseClick(toolbar->rightButtons()->addMissingButton(), Qt::LeftButton);
    // The remove callback just logs, which is why Beta is still in the layout after grouping.
    EXPECT_EQ(log, (QStringList{"rename Beta", "remove", "missing on"}));
    // No AI panel owner: its button stays in place, disabled.
    EXPECT_FALSE(toolbar->rightButtons()->aiButton()->isEnabled());
    EXPECT_EQ(toolbar->rightButtons()->aiButton()->drawnOpacity(), 0.5);

    state->setSelectedItemIds(ids({"Alpha", "Gamma"}));
    QCoreApplication::processEvents();
    QTest::mouseClick(toolbar->groupButton(), Qt::LeftButton);
    // The new group takes Alpha's place at the front, and Gamma joins it from behind Beta.
    EXPECT_EQ(layout(root()), "New Group(Alpha Gamma) Beta");
    EXPECT_TRUE(postedNames().contains("ShowRenameDialog"));
}

TEST_F(EditModeToolbarTest, MovesReadTheSelectionWhenTheirTaskRuns) {
    open(tree({{"Alpha", "Beta"}, {"Gamma"}}));
    make();
    state->setSelectedItemIds(ids({"Alpha"}));
    toolbar->moveSelectionToPage(std::nullopt); // no index: nothing
    // Page indexes start at 0, so 1 is the page holding Gamma.
    toolbar->moveSelectionToPage(1);
    // The queued move looks up the selection when it runs, so Beta travels and Alpha stays
    // although Alpha was selected at the time of the call.
    state->setSelectedItemIds(ids({"Beta"})); // changed before the task runs
    settle([&] { return root()->pages.size() == 2 && root()->pages[1]->items.size() == 2; });
    EXPECT_EQ(layout(root()), "Alpha | Gamma Beta");
    time.advance(2.0); // the first move's clean-up is done
    MainQueue::drain();

    state->setSelectedItemIds(ids({"Gamma"}));
    toolbar->moveSelectionToNewPage();
    // Gamma leaves the page it shared with Beta and lands on a third page added at the end.
    settle([&] { return layout(root()) == "Alpha | Beta | Gamma"; });
}

TEST_F(EditModeToolbarTest, MoveMenuSitsBetweenRenameAndRemoveAndMovesTheSelection) {
    open(tree({{"Alpha", "Beta"}, {"Gamma"}}));
    make();
    QCoreApplication::processEvents();
    MoveToPageMenuView* menu = toolbar->moveToPageMenu();
    ASSERT_TRUE(menu);
    EXPECT_LT(toolbar->renameButton()->geometry().right(), menu->geometry().left());
    EXPECT_LT(menu->geometry().right(), toolbar->removeButton()->geometry().left());
    EXPECT_FALSE(toolbar->showMoveToPageMenu());

    state->setSelectedItemIds(ids({"Alpha"}));
    QCoreApplication::processEvents();
    QTest::mouseClick(menu->button(), Qt::LeftButton);
    ASSERT_TRUE(toolbar->showMoveToPageMenu());
    ASSERT_TRUE(menu->popover());
    // The row is found by object name, whose number is the zero-based page index: page_row_1 is
    // the second page, hence "Gamma Alpha" at the end.
    auto* row = menu->popover()->findChild<QAbstractButton*>("page_row_1");
    ASSERT_TRUE(row);
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    // The menu closes with the click itself, while the move is awaited separately below.
    EXPECT_FALSE(toolbar->showMoveToPageMenu());
    settle([&] { return layout(root()) == "Beta | Gamma Alpha"; });
}

// The sort dialog, rebuild confirmation and language picker layers of the
// overlay stack: their drawing order, what the sort dialog is given, and the
// rebuild's outcome toast.

#include "model/LaunchpadGroup.h"
#include "settings/LanguageManager.h"
#include "settings/LanguageSelectionView.h"
#include "settings/ReactiveLocalizedText.h"
#include "support/GridStateFixture.h"
#include "views/overlays/ConfirmDialog.h"
#include "views/overlays/GroupOverlay.h"
#include "views/overlays/LanguageSelectionOverlay.h"
#include "views/overlays/OverlayContainer.h"
#include "views/overlays/RebuildConfirmOverlay.h"
#include "views/overlays/RenameOverlay.h"
#include "views/overlays/SortDialogOverlay.h"
#include "views/toolbar/PageChecklistRow.h"
#include "views/toolbar/SortDialogView.h"

#include <QSignalSpy>
#include <QTest>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// Puts an OverlayContainer over a bare window, drives it through its flag setters and looks at
// what follows: the order of the layers, the dialogs they build, the closed signals and the
// toasts. The grid state, the managers and helpers such as open, item and settle come from
// GridStateTest. A test calls open before make, because make passes on the raw pointers that the
// fixture holds at that moment. After that it sets a flag, reaches the dialog through its layer
// and clicks or types in it.
class OverlayLayersTest : public GridStateTest {
protected:
    QWidget window;
    // Declared after window and so destroyed before it. The container is also a child of window:
    // going first takes it off the child list, while in the other order it would be deleted twice.
    std::unique_ptr<OverlayContainer> overlay;

    void make() {
        window.resize(900, 700);
        OverlayContainer::Inputs in;
        in.database = state.get();
        in.actionManager = manager.get();
        in.toastManager = toasts.get();
        // Empty callbacks, since no test here goes as far as renaming an item.
        in.handleRename = [](const ItemPtr&) {};
        in.performRename = [](const ItemPtr&, const QString&) {};
        overlay = std::make_unique<OverlayContainer>(in, &window);
        overlay->setGeometry(window.rect());
        window.show();
    }
    // Index among the container's children: later is in front.
    int depth(QWidget* w) const { return int(overlay->children().indexOf(w)); }
    // Drains the main queue first, so that toasts still waiting there are listed too. A type other
    // than success is written as (error).
    QStringList toastTexts() {
        MainQueue::drain();
        QStringList out;
        for (const Toast& t : toasts->toasts()) {
            out << t.message + (t.type == ToastType::success ? " (success)" : " (error)");
        }
        return out;
    }
};

} // namespace

TEST_F(OverlayLayersTest, LayersStackInTheirDrawingOrder) {
    open(tree({{"Alpha", "G[Beta]"}}));
    make();
    // The flags are set in an order unlike the expected one (sort first, group last), so the
    // indexes below can't simply mirror the order of the calls.
    overlay->setShowSortDialog(true);
    overlay->setRenameTarget(item("Alpha"));
    overlay->setShowRenamePopup(true);
    overlay->setShowLanguageSelection(true);
    overlay->setShowRebuildConfirm(true);
    // The cast is unchecked: item("G") has to be a group, as it is in the tree above.
    overlay->setOpenGroup(std::static_pointer_cast<LaunchpadGroup>(item("G")));
    ASSERT_TRUE(overlay->groupOverlay());
    // indexOf gives -1 for a widget that is not a direct child, so depth is of use only for the
    // layers themselves.
    const int language = depth(overlay->languageSelectionOverlay());
    const int rebuild = depth(overlay->rebuildConfirmOverlay());
    const int group = depth(overlay->groupOverlay());
    const int rename = depth(overlay->renameOverlay());
    const int sort = depth(overlay->sortDialogOverlay());
    EXPECT_LT(language, rebuild);
    EXPECT_LT(rebuild, group);
    EXPECT_LT(group, rename);
    EXPECT_LT(rename, sort);
    EXPECT_TRUE(overlay->hasLayers());
}

TEST_F(OverlayLayersTest, SortDialogGetsTheCurrentContainerAndClosesItsFlag) {
    open(tree({{"Alpha"}, {"Bravo"}, {"G[Zulu,Mike]"}}));
    make();
    QSignalSpy closed(overlay.get(), &OverlayContainer::sortDialogClosed);
    overlay->setShowSortDialog(true);
    SortDialogView* dialog = overlay->sortDialogOverlay()->dialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->titleText(), localized("sort_dialog_title"));
    // One row for each of the three pages at the root.
    EXPECT_EQ(dialog->checklistRows().size(), 3u);
    EXPECT_TRUE(dialog->control("sort_more_options"));
    // Escape closes without sorting.
    QTest::keyClick(&window, Qt::Key_Escape);
    // Lets queued work run before the signal is counted and the dialog is asked for again.
    QCoreApplication::processEvents();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(overlay->sortDialogOverlay()->dialog(), nullptr);
    EXPECT_FALSE(eventNames().contains("mosaromac_grid_sorted"));

    // Inside a group: its pages and title.
    state->setOpenGroup(std::static_pointer_cast<LaunchpadGroup>(item("G")));
    // The test has not set the flag back to false itself. That a new dialog comes up shows that
    // closing the first one cleared it.
    overlay->setShowSortDialog(true);
    dialog = overlay->sortDialogOverlay()->dialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->titleText(), localized("sort_dialog_title") + QString::fromUtf8(" · G"));
    // Unlike at the root, control gives null here: the button for more options is left out inside
    // a group.
    EXPECT_EQ(dialog->control("sort_more_options"), nullptr);
    QTest::mouseClick(dialog->sortButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(closed.count(), 2);
    // Zulu, Mike has become Mike, Zulu inside G, and the top level reads as before.
    EXPECT_EQ(layout(root()), "Alpha | Bravo | G(Mike Zulu)");
    EXPECT_TRUE(eventNames().contains("mosaromac_grid_sorted"));
}

TEST_F(OverlayLayersTest, ConfirmedRebuildShowsItsToastAndCancelDoesNothing) {
    open(tree({{"Alpha"}}));
    make();
    QSignalSpy closed(overlay.get(), &OverlayContainer::rebuildConfirmClosed);
    overlay->setShowRebuildConfirm(true);
    ConfirmDialog* dialog = overlay->rebuildConfirmOverlay()->dialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->titleLabel()->key(), "confirm_rebuild");
    EXPECT_EQ(dialog->messageLabel()->key(), "confirm_rebuild_message");
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(closed.count(), 1);
    // Cancelling leaves the state ready, whereas the confirmed rebuild below takes it out of ready
    // at once.
    EXPECT_TRUE(state->isReady());
    EXPECT_TRUE(toastTexts().isEmpty());

    overlay->setShowRebuildConfirm(true);
    // The dialog is fetched anew, as the cancelled one is closed and must not be used again.
    QTest::mouseClick(overlay->rebuildConfirmOverlay()->dialog()->confirmButton(), Qt::LeftButton);
    // Checked with no event processing in between: the click itself closes the dialog and starts
    // the rebuild.
    EXPECT_EQ(closed.count(), 2);
    EXPECT_FALSE(state->isReady());
    // Waits for both conditions, because a ready state alone would not show that the toast has
    // arrived.
    settle([&] { return state->isReady() && !toasts->toasts().empty(); });
    EXPECT_EQ(toastTexts(), QStringList{localized("database_rebuilt_successfully") + " (success)"});
}

TEST_F(OverlayLayersTest, LanguagePickerIsFreshAtEveryOpening) {
    open(tree({{"Alpha"}}));
    make();
    QSignalSpy closed(overlay.get(), &OverlayContainer::languageSelectionClosed);
    overlay->setShowLanguageSelection(true);
    LanguageSelectionView* picker = overlay->languageSelectionOverlay()->picker();
    ASSERT_TRUE(picker);
    // Remembered, not written out, because the selected language depends on the settings the test
    // runs with.
    const QString current = picker->selectedLanguage();
    // Has to differ from the current language, or a picker that kept the old choice would go
    // unnoticed: de becomes fr, anything else becomes de.
    picker->setSelectedLanguage(current == "de" ? "fr" : "de");
    QTest::mouseClick(picker->cancelButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(closed.count(), 1);
    overlay->setShowLanguageSelection(false);
    overlay->setShowLanguageSelection(true);
    ASSERT_TRUE(overlay->languageSelectionOverlay()->picker());
    EXPECT_EQ(overlay->languageSelectionOverlay()->picker()->selectedLanguage(), current);
}

// The page's notification observers.

#include "views/grid/PageViewNotificationHandler.h"
#include "platform/NotificationCenter.h"
#include "support/TestEnvironment.h"
#include "views/GridTestSupport.h"
#include "views/grid/FakeCoordinator.h"

#include <gtest/gtest.h>

using namespace mosaro;

namespace {

// The observer counts are checked against these names one by one, while the total is checked as
// the literal 11u. A notification added to the handler therefore needs an entry here and a new
// total.
const char* const observedNames[] = {"ItemSizingChanged",    "ConfigurationChanged", "AppIconsRefreshed",
                                     "ClearAllHighlighting", "MoveSelectionUp",      "MoveSelectionDown",
                                     "MoveSelectionLeft",    "MoveSelectionRight",   "LaunchSelectedItem",
                                     "ClearSelection",       "EditModeChanged"};

// Without an object the notification carries an invalid QVariant, which the icon refresh test uses
// as the case of an unknown sender.
void post(const char* name, const QVariant& object = {}) {
    NotificationCenter::defaultCenter().post(QString::fromLatin1(name), object);
}

class NotificationHandlerTest : public test::EnvironmentTest {
protected:
    // Ids 10 to 13 fill less than one row of 7, so a move down ends at the last item and a move up
    // at the first. The page gets a plain pointer to the state; the fixture keeps ownership and,
    // by member order, destroys the page first.
    void SetUp() override {
        state = test::emptyState(env->home());
        page.state = state.get();
        for (int i = 0; i < 4; ++i) {
            auto app = test::sampleApp(QString::number(i));
            app->id = 10 + i;
            page.items.push_back(app);
        }
    }
    test::GridSettingsScope settings;
    std::unique_ptr<MosaroState> state;
    test::FakeCoordinator page;
};

} // namespace

TEST_F(NotificationHandlerTest, StartingTwiceLeavesElevenObserversOneForEachName) {
    // The default center is shared by the whole process and may already hold observers of these
    // names, so the test compares against a baseline instead of fixed numbers.
    std::map<std::string, std::size_t> before;
    for (const char* name : observedNames) {
        before[name] = NotificationCenter::defaultCenter().observerCount(name);
    }
    {
        // The inner block ends the handler's life before the last loop, which then checks that its
        // observers went with it.
        PageViewNotificationHandler handler(page);
        handler.startObserving();
        handler.startObserving();
        EXPECT_EQ(handler.observerCount(), 11u);
        for (const char* name : observedNames) {
            EXPECT_EQ(NotificationCenter::defaultCenter().observerCount(name), before[name] + 1) << name;
        }
    }
    for (const char* name : observedNames) {
        EXPECT_EQ(NotificationCenter::defaultCenter().observerCount(name), before[name]) << name;
    }
}

TEST_F(NotificationHandlerTest, KeyboardNotificationsActOnlyOnAnEnabledPage) {
    PageViewNotificationHandler handler(page);
    handler.startObserving();
    page.enabled = false;
    post("MoveSelectionDown");
    post("LaunchSelectedItem");
    EXPECT_FALSE(page.selection);
    EXPECT_EQ(page.reloads, 0);

    page.enabled = true;
    // With nothing selected any move picks the first item, id 10.
    post("MoveSelectionRight");
    EXPECT_EQ(page.selection, 10);
    post("MoveSelectionRight");
    post("MoveSelectionDown"); // 7 columns: nothing further, the last item
    EXPECT_EQ(page.selection, 13);
    post("MoveSelectionUp");
    EXPECT_EQ(page.selection, 10);
    post("MoveSelectionLeft");
    EXPECT_EQ(page.selection, 10);
    // Five moves give five reloads: the last one, left from the first item, reloads although the
    // selection stays at 10.
    EXPECT_EQ(page.reloads, 5);

    post("LaunchSelectedItem");
    EXPECT_EQ(page.taps, std::vector<qint64>{10});

    // Return without a selection, or with one no longer on the page, launches nothing.
    page.selection.reset();
    post("LaunchSelectedItem");
    page.selection = 77;
    post("LaunchSelectedItem");
    EXPECT_EQ(page.taps.size(), 1u);
}

TEST_F(NotificationHandlerTest, SelectionAndHighlightResetsReachEveryPage) {
    PageViewNotificationHandler handler(page);
    handler.startObserving();
    page.enabled = false; // not the active container: still cleared
    page.selection = 11;
    post("ClearSelection");
    EXPECT_FALSE(page.selection);
    EXPECT_EQ(page.reloads, 1);
    post("ClearAllHighlighting");
    EXPECT_EQ(page.highlightClears, 1);
    // Without a view there is nothing to clear, so the count stays at 1.
    page.hasView = false;
    post("ClearAllHighlighting");
    EXPECT_EQ(page.highlightClears, 1);
}

TEST_F(NotificationHandlerTest, LayoutNotificationsInvalidateAndIconsReloadOnlyForTheirOwnState) {
    PageViewNotificationHandler handler(page);
    handler.startObserving();
    post("ItemSizingChanged");
    EXPECT_EQ(page.invalidations, 1);
    EXPECT_EQ(page.reloads, 1);
    // A configuration change only invalidates the layout, while a sizing change also reloads.
    post("ConfigurationChanged");
    EXPECT_EQ(page.invalidations, 2);
    EXPECT_EQ(page.reloads, 1);

    // Another state, no object and a plain number must all be ignored. The cast to QObject*
    // matters because QVariant::fromValue records the static type of its argument.
    auto other = test::emptyState(env->home());
    post("AppIconsRefreshed", QVariant::fromValue(static_cast<QObject*>(other.get())));
    post("AppIconsRefreshed");
    post("AppIconsRefreshed", QVariant(42));
    EXPECT_EQ(page.reloads, 1);
    post("AppIconsRefreshed", QVariant::fromValue(static_cast<QObject*>(state.get())));
    EXPECT_EQ(page.reloads, 2);
}

TEST_F(NotificationHandlerTest, LeavingEditModeDeselectsAndEmptiesTheSelectionAfterwards) {
    PageViewNotificationHandler handler(page);
    handler.startObserving();
    state->setIsEditMode(true); // posts EditModeChanged
    EXPECT_EQ(page.reloads, 1);
    EXPECT_EQ(page.deselections, 0);
    state->setSelectedItemIds({10, 11});

    state->setIsEditMode(false);
    EXPECT_EQ(page.reloads, 2);
    EXPECT_EQ(page.deselections, 1);
    EXPECT_EQ(state->selectedItemIds(), (QList<qint64>{10, 11})); // emptied on the main queue
    // Until the queue is drained the ids are still there, so code that runs during the
    // notification can read them.
    MainQueue::drain();
    EXPECT_TRUE(state->selectedItemIds().isEmpty());
}

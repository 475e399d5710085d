// The window content stand-in hands its state to the delegate and tells the
// shell when hiding must be prevented.

#include "ShellFakes.h"

#include "model/MosaroState.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "shell/AppDelegate.h"
#include "shell/GridContentHost.h"
#include "shell/HotkeyManager.h"
#include "shell/ScreenManager.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// Runs a GridContentHost over an AppDelegate built from the fakes, shows it and reads what it
// posted under ShouldPreventHiding. The constructor's observer appends each notification's object
// to posted, so its front is the first answer and its back the latest one for the state the
// delegate has reached.
class GridContentHostTest : public ShellTest {
protected:
    GridContentHostTest() {
        NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("ShouldPreventHiding"), &guard,
            [this](const Notification& n) { posted << n.object; });
    }

    QObject guard;
    QVariantList posted;
    HotkeyManager hotkeys{hotKeys};
    ScreenManager screenManager{screens};
    // Holds pointers to the two managers above, so it has to be declared after them: built last,
    // destroyed first.
    AppDelegate delegate{&hotkeys, &screenManager};
};

TEST_F(GridContentHostTest, TheDatabaseNotFoundScreenPreventsHiding) {
    UserDefaults::standard().setBool(QStringLiteral("OnboardingCompleted"), true); // and no database
    GridContentHost host(delegate);
    ASSERT_TRUE(delegate.appState());
    host.show();
    ASSERT_FALSE(posted.isEmpty()) << "posted when first shown";
    // QVariant compares numbers across types, so a posted int 1 would equal true; the type is
    // therefore checked separately.
    EXPECT_EQ(posted.front().metaType().id(), QMetaType::Bool);
    // The state changes only while events are processed, so the test waits before reading the last
    // post.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return delegate.appState()->state() == MosaroState::State::databaseNotFound; }));
    EXPECT_EQ(posted.back(), QVariant(true));
}

TEST_F(GridContentHostTest, OnboardingDoesNotPreventHiding) {
    GridContentHost host(delegate);
    host.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(delegate.appState()->state(), MosaroState::State::onboarding);
    ASSERT_FALSE(posted.isEmpty());
    EXPECT_EQ(posted.back(), QVariant(false));
}

} // namespace

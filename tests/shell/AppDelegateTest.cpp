// The grid window's show, hide and fade state machine, activation and focus
// handling, and window mode, driven by the manual clock.

#include "ShellFakes.h"
#include "support/Alerts.h"

#include "model/LaunchpadGroup.h"
#include "model/LaunchpadRoot.h"
#include "model/MosaroAppNode.h"
#include "model/MosaroPageNode.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "settings/Configuration.h"
#include "shell/AppDelegate.h"
#include "shell/HotkeyManager.h"
#include "shell/KeyableWindow.h"
#include "shell/ScreenManager.h"
#include "shell/WindowSizeHook.h"

#include "views/main/PlatformDialogs.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// Every test gets a fresh delegate on top of the fakes and the manual clock of ShellTest. No
// window exists until showWindow has run. Delayed work moves with the clock, posted work with
// MainQueue::drain() and window-system events with settle(), so a test has to drive whichever of
// the three its step depends on.
class AppDelegateTest : public ShellTest {
protected:
    AppDelegateTest() {
        // A bare widget stands in for the real grid; its object name lets a test recognise it as
        // the window's content.
        delegate.setContentFactory([](AppDelegate&) {
            auto* content = new QWidget;
            content->setObjectName(QStringLiteral("content"));
            return content;
        });
        // Counts the "ClearSelection" posts. A hide sends one early, not at the end of its fade: a
        // test below already finds it 0.1 s into the fade-out.
        NotificationCenter::defaultCenter().addObserver(QStringLiteral("ClearSelection"), &guard,
                                                        [this](const Notification&) { ++clearSelections; });
    }
    // Configuration is shared by the whole process, so window mode and column count are put back
    // for the tests that follow.
    ~AppDelegateTest() override {
        Configuration::shared().setWindowMode(WindowMode::fullScreen);
        Configuration::shared().setMAX_COLS(7);
    }

    KeyableWindow* window() const { return delegate.customWindow(); }
    // Advances by exactly one fade, which is enough for the completion due at its end to run.
    void fade() { clock.advance(AppDelegate::fadeDuration); }
    // Lets window-system events (activation) arrive.
    static void settle() { QCoreApplication::processEvents(); }

    // Activation comes from the window system and not from the manual clock, so events are
    // processed after the fade. Without that step the window might not be key yet.
    void showAndSettle(const QString& trigger = QStringLiteral("hotkey")) {
        delegate.showWindow(true, trigger);
        fade();
        settle();
    }

    static std::optional<QString> ownBundleId() { return Bundle::main().identifier(); }

    QObject guard;
    int clearSelections = 0;
    HotkeyManager hotkeys{hotKeys};
    ScreenManager screenManager{screens};
    // Declared last because it is given pointers to the two managers: they are built before it and
    // destroyed after it.
    AppDelegate delegate{&hotkeys, &screenManager};
};

TEST_F(AppDelegateTest, AShowFadesTheWindowInAndAHideFadesItOutAndOrdersItOut) {
    delegate.showWindow(true, QStringLiteral("hotkey"));
    ASSERT_TRUE(window());
    EXPECT_TRUE(window()->isVisible());
    // Already visible to Qt but fully transparent: the window is ordered in first and the fade
    // then raises its opacity.
    EXPECT_DOUBLE_EQ(window()->windowOpacity(), 0.0);
    EXPECT_EQ(window()->windowTitle(), QStringLiteral("Mosaro"));
    EXPECT_EQ(window()->contentView()->objectName(), QStringLiteral("content"));

    fade();
    EXPECT_DOUBLE_EQ(window()->windowOpacity(), 1.0);
    EXPECT_TRUE(delegate.isGridVisible());

    delegate.hideWindow(QStringLiteral("escape"), true);
    EXPECT_TRUE(delegate.isHidingWindow());
    EXPECT_TRUE(window()->isVisible()); // still fading
    fade();
    // The window is ordered out by the end of the fade, not by the call to hideWindow, and the
    // hiding flag falls at the same time.
    EXPECT_FALSE(window()->isVisible());
    EXPECT_FALSE(delegate.isHidingWindow());
    EXPECT_DOUBLE_EQ(window()->windowOpacity(), 0.0);
    EXPECT_EQ(clearSelections, 1);
    EXPECT_FALSE(delegate.isGridVisible());
}

TEST_F(AppDelegateTest, AHideDuringAFadeOutDoesNothing) {
    showAndSettle();
    delegate.hideWindow(QStringLiteral("hotkey"), true);
    // The number identifies the current fade. If the second hide started another one it would
    // change, and the window would disappear later than planned.
    const qint64 generation = delegate.animationGeneration();
    clock.advance(0.1);
    delegate.hideWindow(QStringLiteral("escape"), true);

    EXPECT_EQ(delegate.animationGeneration(), generation) << "no second fade";
    EXPECT_EQ(count(QStringLiteral("mosaromac_grid_hidden")), 1) << "no second event";
    EXPECT_EQ(clearSelections, 1);
    // 0.1 + 0.2 s completes the first fade on its original schedule.
    clock.advance(0.2);
    EXPECT_FALSE(window()->isVisible());
}

// Timeline: the fade-out starts at 0 and would end at 0.3 s; the show comes at 0.1 s and its own
// fade ends at 0.4 s. The completion due at 0.3 s must find itself outdated, or it would order out
// a window that is being shown.
TEST_F(AppDelegateTest, AShowDuringAFadeOutEndsVisibleAndIsNotOrderedOutByTheOldFade) {
    showAndSettle();
    delegate.hideWindow(QStringLiteral("hotkey"), true);
    clock.advance(0.1);
    delegate.showWindow(true, QStringLiteral("hotkey"));
    EXPECT_FALSE(delegate.isHidingWindow());
    EXPECT_DOUBLE_EQ(window()->windowOpacity(), 0.0) << "the show starts from alpha 0";

    clock.advance(0.2); // the old fade-out's completion comes due here
    EXPECT_TRUE(window()->isVisible());
    clock.advance(0.1);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_DOUBLE_EQ(window()->windowOpacity(), 1.0);
    // Goes past the later follow-up work of the show as well, which must not hide the window
    // either.
    clock.advance(2.0);
    EXPECT_TRUE(window()->isVisible());
}

TEST_F(AppDelegateTest, GridCountsAsVisibleOnlyAboveAlphaPointOneAndWhenActiveOrKey) {
    struct Case {
        double alpha;
        bool active;
        bool expected;
    };
    // The limit itself does not count: 0.1 is not visible, 0.11 is. The application is active in
    // all five cases, so alpha alone decides here.
    const Case cases[] = {
        {1.0, true, true}, {0.1, true, false}, {0.11, true, true}, {0.05, true, false}, {0.5, true, true},
    };
    EXPECT_FALSE(delegate.isGridVisible()) << "no window yet";
    showAndSettle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        activation->active = c.active;
        window()->setWindowOpacity(c.alpha);
        EXPECT_EQ(delegate.isGridVisible(), c.expected);
    }

    // Opaque and visible, but the application inactive and another window key.
    window()->setWindowOpacity(1.0);
    // Takes away both conditions, the active application and the key window. Afterwards just the
    // key status comes back, which shows that either one is sufficient.
    activation->active = false;
    QWidget other;
    other.show();
    other.activateWindow();
    settle();
    ASSERT_FALSE(window()->isKeyWindow());
    EXPECT_FALSE(delegate.isGridVisible());
    window()->activateWindow();
    settle();
    ASSERT_TRUE(window()->isKeyWindow());
    EXPECT_TRUE(delegate.isGridVisible()) << "key is enough";
}

TEST_F(AppDelegateTest, AHideAtAlmostZeroAlphaCompletesAtOnceAndTheRefocusLeavesItHidden) {
    workspace->front = app(42, QStringLiteral("com.example.other"));
    // The clock has not moved, so there is nothing to fade out. The hide has to finish inside the
    // call, including the policy change that otherwise waits for the end of the fade.
    delegate.showWindow(true, QStringLiteral("hotkey")); // alpha still 0
    delegate.hideWindow(QStringLiteral("escape"), true);
    EXPECT_FALSE(window()->isVisible());
    EXPECT_FALSE(delegate.isHidingWindow());
    EXPECT_EQ(activation->activated, std::vector<qint64>{42});
    EXPECT_EQ(activation->policies, std::vector<ActivationPolicy>{ActivationPolicy::accessory});

    // Work scheduled by the show is still waiting on the clock. When it runs it must accept that
    // the window has been hidden, not bring it back.
    clock.advance(2.0); // the re-focus and observers of the show come due
    EXPECT_FALSE(window()->isVisible());
}

TEST_F(AppDelegateTest, ThePreviousApplicationIsTheFrontmostOtherOneElseTheLastExternalOne) {
    struct Case {
        const char* name;
        std::optional<RunningApplication> front;
        std::optional<RunningApplication> lastExternal;
        std::optional<qint64> expected;
    };
    // The last external application is a fallback just for the case that this application is
    // itself in front. With nothing in front it is not used, although 9 is available.
    const Case cases[] = {
        {"another application in front", app(42, QStringLiteral("com.example.other")), app(9, "com.last"),
         42},
        {"this application in front", app(1, ownBundleId()), app(9, "com.last"), 9},
        {"this one in front, no last one", app(1, ownBundleId()), std::nullopt, std::nullopt},
        {"nothing in front", std::nullopt, app(9, "com.last"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        workspace->front = c.front;
        delegate.lastExternalApp = c.lastExternal;
        // A remembered application is kept by later shows, so without the reset the first case
        // would decide all the others.
        delegate.previousApp.reset();
        delegate.showWindow(true, QStringLiteral("hotkey"));
        ASSERT_EQ(delegate.previousApp.has_value(), c.expected.has_value());
        if (c.expected) {
            EXPECT_EQ(delegate.previousApp->processId, *c.expected);
        }
        fade();
        if (c.expected) {
            // A later show while one is remembered keeps it.
            workspace->front = app(77, QStringLiteral("com.example.later"));
            // Process 77 is in front now, but 42 is still remembered: a show does not replace an
            // application that no hide has consumed yet.
            delegate.showWindow(true, QStringLiteral("hotkey"));
            EXPECT_EQ(delegate.previousApp->processId, *c.expected);
            fade();
        }
    }
}

// The journal is read twice: before the clock moves, for what hideWindow does itself, and after
// the fade, for what its completion does. In full screen the other application is activated at
// once, in window mode when the grid has gone.
TEST_F(AppDelegateTest,
       HidingReactivatesThePreviousApplicationBeforeTheFadeInFullScreenAndAfterItInWindowMode) {
    struct Case {
        WindowMode mode;
        bool reactivate;
        QStringList atHide;
        QStringList afterFade;
    };
    const Case cases[] = {
        {WindowMode::fullScreen, true, {"menubar 0.005", "activate 42"}, {"policy"}},
        {WindowMode::window, true, {}, {"activate 42", "policy"}},
        {WindowMode::fullScreen, false, {"menubar 0.005"}, {"policy"}},
        {WindowMode::window, false, {}, {"policy"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(enumRaw(c.mode)).arg(c.reactivate).toStdString());
        Configuration::shared().setWindowMode(c.mode);
        workspace->front = app(42, QStringLiteral("com.example.other"));
        showAndSettle();
        ASSERT_TRUE(delegate.previousApp);
        // Drops the entries made by the show, so the lists hold the hide alone.
        activation->journal.clear();
        delegate.hideWindow(QStringLiteral("hotkey"), c.reactivate);
        // Cleared right away even in window mode, where the activation is still to come. The
        // pending completion therefore cannot rely on this field for its target.
        EXPECT_FALSE(delegate.previousApp) << "cleared in both cases";
        EXPECT_EQ(activation->journal, c.atHide);
        activation->journal.clear();
        fade();
        EXPECT_EQ(activation->journal, c.afterFade);
        EXPECT_FALSE(window()->isVisible());
    }
}

// With the default setting a hide ends in the accessory policy; ShowInDock turns that into
// regular, which keeps the Dock icon.
TEST_F(AppDelegateTest, ThePolicyAfterAHideFollowsShowInDock) {
    UserDefaults::standard().setBool(QStringLiteral("ShowInDock"), true);
    showAndSettle();
    delegate.hideWindow(QStringLiteral("escape"), false);
    fade();
    EXPECT_EQ(activation->policies, std::vector<ActivationPolicy>{ActivationPolicy::regular});
}

TEST_F(AppDelegateTest, FullScreenShowsCallTheMenuBarWithOneAndWindowModeMakesNoCall) {
    showAndSettle();
    ASSERT_FALSE(activation->menuBarCalls.empty());
    EXPECT_EQ(activation->menuBarCalls.back(), (AppActivation::MenuBarCall{0.0, 1.0, 1.0}));
    delegate.hideWindow(QStringLiteral("escape"), false);
    fade();

    Configuration::shared().setWindowMode(WindowMode::window);
    // Cleared after the switch to window mode, so calls from the full-screen part above do not
    // count.
    activation->menuBarCalls.clear();
    showAndSettle();
    delegate.hideWindow(QStringLiteral("escape"), false);
    fade();
    EXPECT_TRUE(activation->menuBarCalls.empty());
}

TEST_F(AppDelegateTest, TheShownEventComesOneSecondLaterWithItsTenProperties) {
    delegate.showWindow(true, QStringLiteral("hot_corner"));
    // The event waits a full second from the show and is not tied to the end of the fade: 0.99 s
    // is too early, one more hundredth brings it.
    clock.advance(0.99);
    EXPECT_EQ(count(QStringLiteral("mosaromac_grid_shown")), 0);
    clock.advance(0.01);
    ASSERT_EQ(count(QStringLiteral("mosaromac_grid_shown")), 1);
    const QVariantMap props = analytics->events().back().properties;
    EXPECT_EQ(props.size(), 10);
    EXPECT_EQ(props.value("trigger"), QVariant(QStringLiteral("hot_corner")));
    EXPECT_EQ(props.value("session_show_count").toLongLong(), 1);
    EXPECT_EQ(props.value("app_count").toLongLong(), 0) << "no state";
    EXPECT_EQ(props.value("scanner_scan_count").toLongLong(), 0);
    const double memory = props.value("memory_mb").toDouble();
    EXPECT_GT(memory, 0.0);
    // The value is measured from the running process and cannot be predicted. Rounding it again to
    // one decimal must therefore leave it unchanged.
    EXPECT_DOUBLE_EQ(std::round(memory * 10) / 10, memory) << "one decimal";

    delegate.hideWindow(QStringLiteral("escape"), false);
    fade();
    const auto events = analytics->events();
    // Searched by name because the recorder also holds the shown event from before.
    const auto hidden = std::find_if(events.begin(), events.end(),
                                     [](const auto& e) { return e.name == "mosaromac_grid_hidden"; });
    ASSERT_NE(hidden, events.end());
    EXPECT_EQ(hidden->properties, (QVariantMap{{"trigger", "escape"}}));

    delegate.showWindow(true, QStringLiteral("hotkey"));
    clock.advance(1.0);
    // The count belongs to the session: a hide in between does not reset it.
    EXPECT_EQ(analytics->events().back().properties.value("session_show_count").toLongLong(), 2);
}

TEST_F(AppDelegateTest, TheShownPropertiesCountApplicationsOnPagesAndInGroups) {
    RootPtr root = LaunchpadRoot::create();
    int made = 0;
    for (int p = 0; p < 3; ++p) {
        PagePtr page = root->addPage();
        // Pages of 14, 14 and 12 applications make 40. Two groups of five bring the total to 50;
        // the groups themselves are not counted, or it would be 52.
        for (int i = 0; i < (p == 2 ? 12 : 14); ++i) {
            page->insertItem(
                MosaroAppNode(0, QStringLiteral("App %1").arg(made), QStringLiteral("u%1").arg(made)));
            ++made;
        }
    }
    ASSERT_EQ(made, 40);
    for (int g = 0; g < 2; ++g) {
        auto group = std::make_shared<LaunchpadGroup>(0, QStringLiteral("Group %1").arg(g),
                                                      QStringLiteral("g%1").arg(g));
        for (int i = 0; i < 5; ++i) {
            group->insertItem(
                MosaroAppNode(0, QStringLiteral("In %1 %2").arg(g).arg(i), QStringLiteral("x")));
        }
        // The group becomes the fifteenth item of its page. The insert is asserted because a
        // rejected group would quietly lower the expected count.
        ASSERT_TRUE(root->pages[g]->insertItem(*group));
    }
    // Five different numbers, so two swapped counters would show up in the comparison.
    MosaroState::ScannerCumulativeDiagnostics diagnostics{1, 2, 3, 4, 5};
    const QVariantMap props =
        AppDelegate::gridShownProperties(QStringLiteral("status_bar"), 123.456, 7, root, 11, diagnostics);
    const QVariantMap expected{
        {"trigger", "status_bar"},
        {"memory_mb", 123.5},
        {"app_count", qint64(50)},
        {"session_show_count", qint64(7)},
        {"scanner_scan_count", qint64(11)},
        {"scanner_added_app_count", qint64(1)},
        {"scanner_removed_app_count", qint64(2)},
        {"scanner_path_update_count", qint64(3)},
        {"scanner_duplicate_bundle_id_count", qint64(4)},
        {"scanner_icon_serialization_count", qint64(5)},
    };
    EXPECT_EQ(props, expected);
}

// 12.25 can be held exactly in binary and settles the tie rule: 122.5 becomes 123 and so 12.3,
// where rounding to even would give 12.2.
TEST_F(AppDelegateTest, MegabytesAreRoundedHalfAwayFromZeroToOneDecimal) {
    const std::pair<double, double> cases[] = {
        {0, 0}, {12.25, 12.3}, {12.24, 12.2}, {99.95, 100.0}, {0.04, 0.0}};
    for (const auto& [in, out] : cases) {
        EXPECT_DOUBLE_EQ(AppDelegate::roundedMegabytes(in), out) << in;
    }
}

// With false the window is prepared but stays off screen. It counts neither as a show of the
// session nor as an event, even after the delay has passed.
TEST_F(AppDelegateTest, ALaunchAtLoginBuildsTheWindowTransparentAndUnshownWithNoShownEvent) {
    delegate.showWindow(false, QStringLiteral("app_start"));
    ASSERT_TRUE(window());
    EXPECT_FALSE(window()->isVisible());
    EXPECT_DOUBLE_EQ(window()->windowOpacity(), 0.0);
    clock.advance(3.0);
    EXPECT_EQ(count(QStringLiteral("mosaromac_grid_shown")), 0);
    EXPECT_EQ(delegate.sessionGridShowCount(), 0);
    EXPECT_FALSE(window()->isVisible());

    // A hide of a window that is not on screen returns without an event, so hidden events do not
    // outnumber real shows.
    delegate.hideWindow(QStringLiteral("hotkey"), true); // not shown: nothing
    EXPECT_EQ(count(QStringLiteral("mosaromac_grid_hidden")), 0);
}

TEST_F(AppDelegateTest, LosingActivationHidesWithFocusLostUnlessHidingIsPrevented) {
    delegate.setupObservers();
    workspace->front = app(42, QStringLiteral("com.example.other"));
    struct Case {
        const char* name;
        QVariant prevent; // posted with "ShouldPreventHiding"; invalid: nothing posted
        bool hides;
    };
    // The prevention flag is state that lasts between posts. The string case matters because
    // QVariant would convert "true" to a true Boolean; the receiver must check the type, not just
    // call toBool().
    const Case cases[] = {
        {"nothing posted", QVariant(), true},
        {"prevented", QVariant(true), false},
        {"allowed again", QVariant(false), true},
        {"not a Boolean is ignored", QVariant(QStringLiteral("true")), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.prevent.isValid()) {
            NotificationCenter::defaultCenter().post(QStringLiteral("ShouldPreventHiding"), c.prevent);
        }
        showAndSettle();
        activation->journal.clear();
        const int hiddenBefore = count(QStringLiteral("mosaromac_grid_hidden"));
        // The reaction arrives through the main queue and then starts a fade, so drain() and
        // fade() are both needed, in this order, before the result can be read.
        activation->resignActive();
        MainQueue::drain();
        fade();
        EXPECT_EQ(!window()->isVisible(), c.hides);
        if (c.hides) {
            EXPECT_EQ(count(QStringLiteral("mosaromac_grid_hidden")), hiddenBefore + 1);
            EXPECT_EQ(lastTrigger("mosaromac_grid_hidden"), QVariant("focus_lost"));
            EXPECT_FALSE(activation->journal.contains(QStringLiteral("activate 42")))
                << "the clicked application is in front already";
        }
        activation->becomeActive();
        MainQueue::drain();
        // Lifts the prevention, so the next case starts from the permissive state.
        NotificationCenter::defaultCenter().post(QStringLiteral("ShouldPreventHiding"), false);
        MainQueue::drain();
    }
}

TEST_F(AppDelegateTest, LosingKeyStatusHidesOnlyWhenTheApplicationIsInactiveTooAfterAShortWhile) {
    showAndSettle();
    // The window's loss of key status is not watched from the moment of the show, so the test
    // first waits until that observer exists.
    clock.advance(1.0); // the resign-key observer is in place
    QWidget other;
    other.show();
    other.activateWindow();
    settle();
    ASSERT_FALSE(window()->isKeyWindow());

    // Another window of this application took the focus: nothing hides.
    emit window()->didResignKey();
    // When the delayed check runs, the fake still reports the application as active, so the loss
    // of key status alone does not hide the grid.
    clock.advance(AppDelegate::focusLostCheckDelay);
    EXPECT_TRUE(window()->isVisible());

    activation->active = false;
    emit window()->didResignKey();
    // 0.04 s is just before the check and 0.01 s more reaches it. The event is counted at once,
    // without waiting for the fade.
    clock.advance(0.04);
    EXPECT_EQ(count(QStringLiteral("mosaromac_grid_hidden")), 0) << "not before 0.05 s";
    clock.advance(0.01);
    EXPECT_EQ(count(QStringLiteral("mosaromac_grid_hidden")), 1);
    EXPECT_EQ(lastTrigger("mosaromac_grid_hidden"), QVariant("focus_lost"));
}

// The reaction to the resign signal must ask whether the application is active when it runs, since
// the signal may already be out of date. The first half sends the signal alone; the second half
// also changes the state.
TEST_F(AppDelegateTest, FocusPassingToAnotherWindowOfOursIsNotFocusLost) {
    delegate.setupObservers();
    showAndSettle();
    clock.advance(1.0); // the resign-key observer is in place
    QWidget alert(nullptr, Qt::Dialog);
    alert.show();
    alert.activateWindow();
    settle();

    // The platform called the application inactive while the focus passed
    // to the alert; when the reaction runs, the application is active.
    emit activation->didResignActive();
    MainQueue::drain();
    clock.advance(AppDelegate::focusLostCheckDelay);
    fade();
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(count(QStringLiteral("mosaromac_grid_hidden")), 0);

    // Another application took the focus: the grid goes.
    activation->resignActive();
    MainQueue::drain();
    fade();
    EXPECT_FALSE(window()->isVisible());
    EXPECT_EQ(lastTrigger("mosaromac_grid_hidden"), QVariant("focus_lost"));
}

// Process 5 is remembered only in the first case. This application must not remember itself, or a
// later hide would try to return to the one being hidden.
TEST_F(AppDelegateTest, AnotherApplicationBecomingActiveIsRememberedOnlyWhileThisOneIsInactive) {
    delegate.setupObservers();
    const struct {
        bool thisActive;
        std::optional<QString> bundleId;
        bool remembered;
    } cases[] = {
        {false, QStringLiteral("com.example.a"), true},
        {true, QStringLiteral("com.example.b"), false},
        {false, ownBundleId(), false},
    };
    for (const auto& c : cases) {
        // Clears what an earlier case stored, which would otherwise look like a new entry.
        delegate.lastExternalApp.reset();
        activation->active = c.thisActive;
        emit activation->didActivateApplication(app(5, c.bundleId));
        MainQueue::drain();
        EXPECT_EQ(delegate.lastExternalApp.has_value(), c.remembered);
    }
}

TEST_F(AppDelegateTest, BecomingActiveShowsTheGridLaterOnlyWithADockIcon) {
    // Without a Dock icon an activation is ignored entirely: not even an invisible window is
    // built.
    delegate.handleAppBecameActive();
    clock.advance(1.0);
    EXPECT_FALSE(window()) << "ShowInDock is false";

    UserDefaults::standard().setBool(QStringLiteral("ShowInDock"), true);
    delegate.handleAppBecameActive();
    // The show is delayed by 0.1 s: nothing at 0.09 s, a visible window one hundredth later.
    clock.advance(0.09);
    EXPECT_FALSE(window());
    clock.advance(0.01);
    ASSERT_TRUE(window());
    EXPECT_TRUE(window()->isVisible());
}

// One handler does both jobs, and the state of the grid decides. The fade and the window events
// must have gone through before the second click, so that it meets a grid that counts as visible.
TEST_F(AppDelegateTest, ADockClickTogglesTheGrid) {
    workspace->front = app(42, QStringLiteral("com.example.other"));
    EXPECT_TRUE(delegate.handleDockClick());
    fade();
    settle();
    EXPECT_TRUE(window()->isVisible());
    EXPECT_TRUE(delegate.handleDockClick());
    fade();
    EXPECT_FALSE(window()->isVisible());
    // Hiding by a second click returns to the application that was in front before the first.
    EXPECT_EQ(activation->activated, std::vector<qint64>{42});
    EXPECT_EQ(lastTrigger("mosaromac_grid_hidden"), QVariant("dock_icon"));
}

TEST_F(AppDelegateTest, AnotherInstancesRequestShowsTheGridAndTellsTheUser) {
    delegate.handleShowWindowRequest();
    ASSERT_TRUE(window());
    EXPECT_TRUE(window()->isVisible());
    // The alert is captured as text here, not displayed. The size is asserted before front() is
    // used.
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts.front().startsWith(QStringLiteral("Mosaro Is Already Running | ")))
        << alerts.front().toStdString();
    clock.advance(1.0);
    EXPECT_EQ(analytics->events().back().properties.value("trigger"), QVariant("unknown"));
}

TEST_F(AppDelegateTest, TheAlreadyRunningAlertStaysInFrontOfTheGridWithTheKeyboard) {
    delegate.setupObservers();
    PlatformDialogs::install();
    bool sawAlert = false;
    bool parentIsGrid = false, onTop = false, keptKeyboard = false, gridShown = false, closedByReturn = false;
    // Queued before the call below, which blocks while the alert is open. The timer fires inside
    // the alert's own event loop, the one place where the test can act on it. Findings are stored
    // in flags and checked after the call has returned.
    QTimer::singleShot(0, [&] {
        QPointer<QMessageBox> alert = openAlert();
        if (!alert) {
            return;
        }
        sawAlert = true;
        parentIsGrid = alert->parentWidget() == window();
        onTop = alert->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        // Waits in real time for the alert to become active. keptKeyboard needs this first, then
        // the same window still active after all the delayed work of the show.
        const bool alertActive = QTest::qWaitForWindowActive(alert);
        clock.advance(2.0); // the fade, the show's re-focus and the resign-key observer
        settle();
        keptKeyboard = alertActive && QApplication::activeWindow() == alert;
        gridShown = window()->isVisible();
        QTest::keyClick(alert->windowHandle(), Qt::Key_Return);
        closedByReturn = !alert->isVisible();
        // A way out if Return did not close the alert: without it handleShowWindowRequest would
        // not return and the test would hang.
        if (alert->isVisible()) {
            alert->done(-1);
        }
    });
    delegate.handleShowWindowRequest();
    ASSERT_TRUE(sawAlert) << "no alert";
    EXPECT_TRUE(parentIsGrid);
    EXPECT_TRUE(onTop) << "the grid stays on top, so does its alert";
    EXPECT_TRUE(keptKeyboard) << "the grid's re-focus took the keyboard from the alert";
    EXPECT_TRUE(gridShown);
    EXPECT_TRUE(closedByReturn);
    EXPECT_TRUE(QTest::qWaitForWindowActive(window())) << "the grid has the keyboard again";
    clock.advance(1.0);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(count(QStringLiteral("mosaromac_grid_hidden")), 0);
}

TEST_F(AppDelegateTest, TheHotKeyTogglesTheGridThroughTheBridge) {
    // Connects the hot key to the delegate; without it a press would have no grid to toggle.
    delegate.installHooks();
    workspace->front = app(42, QStringLiteral("com.example.other"));
    hotkeys.registerHotkey();
    hotKeys->press(HotkeyManager::hotKeyID);
    // A press is delivered through the main queue, so nothing has happened to the window before
    // this drain.
    MainQueue::drain();
    fade();
    settle();
    ASSERT_TRUE(window());
    EXPECT_TRUE(window()->isVisible());
    hotKeys->press(HotkeyManager::hotKeyID);
    MainQueue::drain();
    fade();
    EXPECT_FALSE(window()->isVisible());
    EXPECT_EQ(activation->activated, std::vector<qint64>{42});
    clock.advance(1.0);
    QStringList triggers;
    for (const auto& e : analytics->events()) {
        triggers << e.name + QLatin1Char(' ') + e.properties.value("trigger").toString();
    }
    // The hidden event comes first although the show came first: it is sent at once, while the
    // shown event waits for its full second, and arrives even though the grid has already gone.
    EXPECT_EQ(triggers, (QStringList{"mosaromac_grid_hidden hotkey", "mosaromac_grid_shown hotkey"}));
}

// ---------------------------------------------------------------- window mode

TEST_F(AppDelegateTest, TheFirstWindowTakesTheParametersOfItsMode) {
    screens->list.push_back(screen(QStringLiteral("two"), QRectF(1440, 0, 1920, 1080),
                                   QRectF(1440, 0, 1920, 1050), 8, QStringLiteral("UUID-B")));
    // The second screen spans x from 1440 to 3360, so the mouse at 2000 lies on it. The window
    // takes its full height of 1080, not the 1050 of its visible frame.
    screens->mouse = QPointF(2000, 500);
    delegate.showWindow(true, QStringLiteral("hotkey"));
    MainQueue::drain();
    EXPECT_EQ(window()->level(), KeyableWindow::levelGrid);
    EXPECT_EQ(window()->collectionBehavior(), 9);
    EXPECT_FALSE(window()->hasShadow());
    EXPECT_EQ(window()->geometry(), QRect(1440, 0, 1920, 1080)) << "the screen under the mouse";
    EXPECT_EQ(window()->styleMask(), 32768);
}

TEST_F(AppDelegateTest, TheFirstWindowInWindowModeIsARoundedResizableWindowInsideTheVisibleFrame) {
    Configuration::shared().setWindowMode(WindowMode::window);
    delegate.showWindow(true, QStringLiteral("hotkey"));
    MainQueue::drain();
    EXPECT_EQ(window()->level(), KeyableWindow::levelGrid);
    EXPECT_EQ(window()->collectionBehavior(), 1);
    EXPECT_TRUE(window()->hasShadow());
    EXPECT_DOUBLE_EQ(window()->cornerRadius(), 16);
    EXPECT_EQ(window()->styleMask(), 32776);
    EXPECT_EQ(window()->windowTitle(), QStringLiteral("Mosaro"));
    // Fifty points stay free on the left and right: 50 + 1340 + 50 = 1440. Below, 75 + 775 leaves
    // 50 of 900. The top margin is 75 because the inset starts from the visible frame and not from
    // the edge of the screen.
    EXPECT_EQ(window()->geometry(), QRect(50, 75, 1340, 775));
    EXPECT_EQ(window()->minimumSize(), QSize(900, 600));
    ASSERT_TRUE(window()->windowDelegate());
}

TEST_F(AppDelegateTest, SwitchingModesSetsLevelBehaviourAndTheMenuBarCall) {
    showAndSettle();
    Configuration::shared().setWindowMode(WindowMode::window);
    delegate.applyWindowMode();
    // A switch gives the normal level, whereas a window first shown in window mode, as in the test
    // above, has the grid level.
    EXPECT_EQ(window()->level(), KeyableWindow::levelNormal);
    EXPECT_EQ(window()->collectionBehavior(), 1);
    EXPECT_EQ(activation->menuBarCalls.back().third, 0.005);
    EXPECT_EQ(window()->geometry(), QRect(50, 75, 1340, 775));
    EXPECT_TRUE(window()->isVisible()) << "visibility is not touched";

    Configuration::shared().setWindowMode(WindowMode::fullScreen);
    delegate.applyWindowMode();
    EXPECT_EQ(window()->level(), KeyableWindow::levelGrid);
    EXPECT_EQ(window()->collectionBehavior(), 9);
    EXPECT_EQ(activation->menuBarCalls.back().third, 1.0);
    // The minimum of window mode is lifted again, so it cannot keep the full-screen window larger
    // than its screen.
    EXPECT_EQ(window()->minimumSize(), QSize(0, 0));
    EXPECT_EQ(window()->geometry(), QRect(0, 0, 1440, 900));
    EXPECT_DOUBLE_EQ(window()->cornerRadius(), 0);
}

TEST_F(AppDelegateTest, SwitchingTheModeOfAShownWindowIsNoLossOfFocus) {
    delegate.setupObservers();
    showAndSettle();
    clock.advance(AppDelegate::resignKeyObserverDelay); // the resign-key observer is in place
    // Sends both signs of lost focus, one from the application and one from the window. It then
    // lets the queue, the delayed check and a whole fade pass, so a hide by either route would be
    // finished when it returns.
    const auto loseFocus = [this] {
        activation->resignActive();
        emit window()->didResignKey();
        MainQueue::drain();
        clock.advance(AppDelegate::focusLostCheckDelay);
        fade();
    };

    // The native window is made anew: the application is inactive a moment.
    Configuration::shared().setWindowMode(WindowMode::window);
    delegate.applyWindowMode();
    // While this flag is set, both signs are taken as a side effect of the switch and the grid
    // stays.
    EXPECT_TRUE(delegate.isSwitchingWindowMode());
    loseFocus();
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(count(QStringLiteral("mosaromac_grid_hidden")), 0);

    // Active again, the switch is over: a real loss hides as before.
    activation->becomeActive();
    MainQueue::drain();
    EXPECT_FALSE(delegate.isSwitchingWindowMode());
    loseFocus();
    EXPECT_FALSE(window()->isVisible());
    EXPECT_EQ(lastTrigger("mosaromac_grid_hidden"), QVariant("focus_lost"));

    // A switch that never cost the focus ends after its grace.
    activation->becomeActive();
    showAndSettle();
    Configuration::shared().setWindowMode(WindowMode::fullScreen);
    delegate.applyWindowMode();
    EXPECT_TRUE(delegate.isSwitchingWindowMode());
    // No activation arrives in this part, so time alone must end the switch. Otherwise the flag
    // would stay set and later real losses of focus would be ignored.
    clock.advance(AppDelegate::windowModeSwitchGrace);
    EXPECT_FALSE(delegate.isSwitchingWindowMode());
}

TEST_F(AppDelegateTest, ARisingMinimumWidthWidensTheWindowAboutItsCentreWithinTheScreen) {
    Configuration::shared().setWindowMode(WindowMode::window);
    showAndSettle();
    struct Case {
        int x;
        int expectedX;
    };
    // The width grows by 100, so the left edge moves 50 to the left: 300 becomes 250. From 0 it
    // would be -50 and is held at 0. From 400 it would be 350, but 350 + 1100 passes the right
    // edge at 1440, so 340 is the limit.
    for (const Case c : {Case{300, 250}, Case{0, 0}, Case{400, 340}}) {
        SCOPED_TRACE(c.x);
        // Back to seven columns first: while the minimum of 1100 from the previous case applies,
        // the window could not be set to a width of 1000.
        Configuration::shared().setMAX_COLS(7);
        delegate.updateWindowMinimumSize();
        window()->setGeometry(c.x, 100, 1000, 700);
        Configuration::shared().setMAX_COLS(15); // 15 x 60 + 200 = 1100
        delegate.updateWindowMinimumSize();
        EXPECT_EQ(window()->geometry(), QRect(c.expectedX, 100, 1100, 700));
        EXPECT_EQ(window()->minimumWidth(), 1100);
    }
}

TEST_F(AppDelegateTest, ResettingTheFrameForgetsSavedFramesAndInsetsTheVisibleFrame) {
    Configuration::shared().setWindowMode(WindowMode::window);
    showAndSettle();
    window()->setGeometry(10, 40, 1000, 700);
    MainQueue::drain();
    // A frame must have been saved beforehand, otherwise its absence after the reset would prove
    // nothing.
    ASSERT_TRUE(UserDefaults::standard().contains(QLatin1String(ScreenManager::framesDefaultsKey)));
    delegate.resetWindowFrame();
    EXPECT_FALSE(UserDefaults::standard().contains(QLatin1String(ScreenManager::framesDefaultsKey)));
    EXPECT_EQ(window()->geometry(), QRect(50, 75, 1340, 775));
}

TEST_F(AppDelegateTest, MovesAndResizesSaveTheFrameOnlyInWindowMode) {
    showAndSettle();
    // A full-screen window is moved like this too, and storing that would overwrite the user's
    // window frame with one that does not belong to window mode.
    window()->setGeometry(20, 30, 1000, 700);
    MainQueue::drain();
    EXPECT_FALSE(UserDefaults::standard().contains(QLatin1String(ScreenManager::framesDefaultsKey)));

    delegate.hideWindow(QStringLiteral("escape"), false);
    fade();
    Configuration::shared().setWindowMode(WindowMode::window);
    showAndSettle();
    window()->setGeometry(20, 30, 1000, 700);
    // The frame is saved through the main queue, so the defaults are read after it has been
    // drained.
    MainQueue::drain();
    const QVariantMap frames =
        UserDefaults::standard().object(QLatin1String(ScreenManager::framesDefaultsKey))->toMap();
    // Frames are stored per display, under "display_" and the UUID of the screen, so each monitor
    // can keep its own position.
    EXPECT_EQ(ScreenManager::frameFromEntry(frames.value(QStringLiteral("display_UUID-A"))),
              QRectF(20, 30, 1000, 700));
}

// The path runs from the static hook through the updater set by installHooks to the delegate. The
// numbers are those of the direct call: 15 columns need 1100, and the left edge moves from 300 to
// 250.
TEST_F(AppDelegateTest, TheWindowSizeHookReachesTheDelegate) {
    Configuration::shared().setWindowMode(WindowMode::window);
    delegate.installHooks();
    showAndSettle();
    window()->setGeometry(300, 100, 1000, 700);
    Configuration::shared().setMAX_COLS(15);
    WindowSizeHook::updateWindowMinimumSize();
    EXPECT_EQ(window()->geometry(), QRect(250, 100, 1100, 700));
}

} // namespace

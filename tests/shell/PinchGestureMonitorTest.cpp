// The pinch gesture: the stored finger count and monitoring, the permission
// and wake, and what the helper's lines do to the grid window (opacity
// while the fingers move, the release thresholds 0.25 and 0.75, the
// finishing fade and the hide through the shell).

#include "LogLines.h"
#include "PinchHelperEnvironment.h"
#include "ShellFakes.h"

#include "platform/AccessibilityPermission.h"
#include "platform/SystemWake.h"
#include "platform/UserDefaults.h"
#include "settings/Configuration.h"
#include "shell/AppDelegate.h"
#include "shell/HotkeyManager.h"
#include "shell/KeyableWindow.h"
#include "shell/PinchGestureMonitor.h"
#include "shell/ScreenManager.h"

#include <QSignalSpy>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// Window opacity is kept in steps of 1/255.
constexpr double opacityStep = 1.0 / 255;

// A client that starts no process: it records launches and writes.
class RecordingClient : public PinchHelperClient {
public:
    std::vector<int> launches; // the finger count of each
    QStringList written;
    // Copies fingerCount as it stands at the moment of the call, so a launch made before the new
    // count was handed to the client would show up in the list as the old number.
    void launchHelper() override { launches.push_back(fingerCount); }

protected:
    // Claims an input although no process exists. Without it the client would skip its writes and
    // the ANCHOR answers could not be checked.
    bool hasHelperInput() const override { return true; }
    bool writeToHelper(const QByteArray& bytes, QString*) override {
        written << QString::fromUtf8(bytes);
        return true;
    }
};

class PinchTest : public ShellTest {
protected:
    // Trust is granted up front, so a test about the missing permission has to withdraw it before
    // it builds a monitor. The factory supplies a bare QWidget, which is enough for the delegate
    // to build its window.
    PinchTest() {
        AccessibilityPermission::setTrustedOverride(true);
        delegate.setContentFactory([](AppDelegate&) { return new QWidget; });
    }
    // These settings belong to the process, not to the fixture, and would leak into the next test.
    // The request handler matters most: a test installs a lambda that holds one of its locals by
    // reference.
    ~PinchTest() override {
        AccessibilityPermission::setTrustedOverride(std::nullopt);
        AccessibilityPermission::setRequestHandler(nullptr);
        Configuration::shared().setWindowMode(WindowMode::fullScreen);
    }

    // The stored count is read while the monitor is constructed, so call store() first when the
    // test needs one. The raw pointer is taken before the move. The monitor owns the client, so
    // client dangles once that monitor is destroyed, and a second call replaces it.
    std::unique_ptr<PinchGestureMonitor> makeMonitor() {
        auto owned = std::make_unique<RecordingClient>();
        client = owned.get();
        auto monitor = std::make_unique<PinchGestureMonitor>(std::move(owned));
        monitor->setDelegate(&delegate);
        return monitor;
    }
    // No value removes the key, which keeps "nothing stored" apart from a stored 0.
    void store(std::optional<qint64> count) {
        if (count) {
            UserDefaults::standard().setInteger(QLatin1String(PinchGestureMonitor::defaultsKey), *count);
        } else {
            UserDefaults::standard().remove(QLatin1String(PinchGestureMonitor::defaultsKey));
        }
    }

    // Null until showWindow has built the window, which both grid helpers below cause.
    KeyableWindow* window() const { return delegate.customWindow(); }
    // The grid window built but not shown, as after a launch at login.
    void hiddenGrid() { delegate.showWindow(false, QStringLiteral("app_start")); }
    // Three steps bring the grid to rest: the first advance finishes the fade, the event loop
    // delivers the pending activation, and the second advance lets the delayed shown event go out.
    // A count taken afterwards therefore already holds the event of the hotkey.
    void shownGrid() {
        delegate.showWindow(true, QStringLiteral("hotkey"));
        clock.advance(AppDelegate::fadeDuration);
        QCoreApplication::processEvents();
        clock.advance(AppDelegate::shownEventDelay);
    }
    // Feeds the client's parser directly, so the effects on the window can be checked as soon as
    // this returns. A monitor must exist, since makeMonitor sets client.
    void helper(const QByteArray& lines) { client->consumeOutput(lines); }

    HotkeyManager hotkeys{hotKeys};
    ScreenManager screenManager{screens};
    // Declared after the two managers because it is given their addresses: they are built before
    // it and destroyed after it.
    AppDelegate delegate{&hotkeys, &screenManager};
    RecordingClient* client = nullptr;
};

TEST(PinchFingerCount, RawValuesAreTheStoredIntegers) {
    std::vector<int> raws;
    for (const PinchFingerCount count : allPinchFingerCounts()) {
        raws.push_back(rawValue(count));
        EXPECT_EQ(pinchFingerCountFromRaw(rawValue(count)), count);
    }
    // The order counts too: the list offers three, then four, and the disabled value 0 last.
    EXPECT_EQ(raws, (std::vector<int>{3, 4, 0}));
    // An unknown number gives no value here rather than falling back to disabled. The fallback is
    // left to the reader of the stored setting, as the next test shows.
    for (const int raw : {1, 2, 5, -3, 40}) {
        EXPECT_FALSE(pinchFingerCountFromRaw(raw)) << raw;
    }
}

TEST_F(PinchTest, TheStoredCountDecidesWhetherTheHelperStartsAtCreation) {
    struct Case {
        std::optional<qint64> stored;
        PinchFingerCount count;
        std::vector<int> launches;
    };
    // Anything but 3 or 4 ends up disabled. The last row is 2^33 + 3 = 8589934595, whose low 32
    // bits are 3: cutting the stored 64-bit integer down to int before the check would wrongly
    // give three fingers.
    const Case cases[] = {
        {std::nullopt, PinchFingerCount::disabled, {}},
        {0, PinchFingerCount::disabled, {}},
        {3, PinchFingerCount::three, {3}},
        {4, PinchFingerCount::four, {4}},
        {7, PinchFingerCount::disabled, {}},
        {-4, PinchFingerCount::disabled, {}},
        {qint64(1) << 33 | 3, PinchFingerCount::disabled, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? *c.stored : -1);
        store(c.stored);
        auto monitor = makeMonitor();
        EXPECT_EQ(monitor->fingerCount(), c.count);
        EXPECT_EQ(client->launches, c.launches);
        EXPECT_EQ(monitor->isMonitoring(), !c.launches.empty());
        EXPECT_EQ(client->isRunning(), !c.launches.empty());
        // Nothing is written back.
        EXPECT_EQ(
            UserDefaults::standard().object(QLatin1String(PinchGestureMonitor::defaultsKey)).has_value(),
            c.stored.has_value());
    }
}

TEST_F(PinchTest, EveryAssignmentOfTheCountRestartsMonitoring) {
    LogLines log("Mosaro.general");
    auto monitor = makeMonitor();
    QSignalSpy changed(monitor.get(), &PinchGestureMonitor::fingerCountChanged);
    QSignalSpy monitoring(monitor.get(), &PinchGestureMonitor::isMonitoringChanged);

    monitor->setFingerCount(PinchFingerCount::three);
    EXPECT_EQ(client->launches, std::vector<int>{3});
    EXPECT_TRUE(monitor->isMonitoring());
    EXPECT_EQ(client->fingerCount, 3);
    // The first check finds the permission new and starts from inside the start.
    EXPECT_EQ(log.count(QStringLiteral("Pinch gesture monitoring started (3 fingers)")), 2);

    monitor->setFingerCount(PinchFingerCount::four);
    EXPECT_EQ(client->launches, (std::vector<int>{3, 4})) << "stopped, then started with 4";
    monitor->setFingerCount(PinchFingerCount::four);
    // Assigning the count it already has still stops and relaunches the helper. There is no
    // shortcut for an equal value, although the change signal stays silent, as the count of 3
    // below shows.
    EXPECT_EQ(client->launches, (std::vector<int>{3, 4, 4}));
    monitor->restartMonitoring();
    EXPECT_EQ(client->launches, (std::vector<int>{3, 4, 4, 4}));

    // A start while the client runs keeps its helper.
    monitor->startMonitoring();
    EXPECT_EQ(client->launches.size(), 4u);
    // One line for each of the four calls made with 4 fingers: two assignments, the restart and
    // the plain start. The last one logs although it launches nothing, so log lines and launches
    // must not be equated.
    EXPECT_EQ(log.count(QStringLiteral("Pinch gesture monitoring started (4 fingers)")), 4);

    monitor->setFingerCount(PinchFingerCount::disabled);
    EXPECT_FALSE(monitor->isMonitoring());
    EXPECT_FALSE(client->isRunning());
    // An explicit start does not override the disabled setting.
    monitor->startMonitoring();
    EXPECT_FALSE(monitor->isMonitoring());
    EXPECT_EQ(client->launches.size(), 4u);
    EXPECT_EQ(changed.count(), 3); // three, four, disabled
    EXPECT_EQ(changed.last().first().value<PinchFingerCount>(), PinchFingerCount::disabled);
    // A restart may switch the flag off and on again, so the exact number of signals is left open.
    // What must hold is that the last one reports false.
    EXPECT_GE(monitoring.count(), 2);
    EXPECT_FALSE(monitoring.last().first().toBool());
}

TEST_F(PinchTest, WithoutThePermissionTheHelperRunsAndAGrantIsPickedUpOnActivation) {
    LogLines log("Mosaro.general");
    // Has to come before makeMonitor, because the fixture's constructor has already granted trust.
    AccessibilityPermission::setTrustedOverride(false);
    auto monitor = makeMonitor();
    monitor->setFingerCount(PinchFingerCount::four);
    EXPECT_FALSE(monitor->hasAccessibilityPermission());
    EXPECT_TRUE(monitor->isMonitoring()) << "the helper waits for trust by itself";
    EXPECT_EQ(client->launches, std::vector<int>{4});

    int requests = 0;
    AccessibilityPermission::setRequestHandler([&] { ++requests; });
    monitor->requestAccessibilityPermission();
    EXPECT_EQ(requests, 1);
    EXPECT_FALSE(monitor->hasAccessibilityPermission()) << "asking grants nothing by itself";

    QSignalSpy granted(monitor.get(), &PinchGestureMonitor::hasAccessibilityPermissionChanged);
    AccessibilityPermission::setTrustedOverride(true);
    // Becoming active is what makes the monitor read the permission again. The grant alone sends
    // no notice, and the drain runs the work that the activation put on the main queue.
    activation->becomeActive();
    MainQueue::drain();
    EXPECT_TRUE(monitor->hasAccessibilityPermission());
    EXPECT_EQ(granted.count(), 1);
    // One line from the assignment without trust, one from the new start that the grant causes.
    EXPECT_EQ(log.count(QStringLiteral("Pinch gesture monitoring started (4 fingers)")), 2);
    EXPECT_EQ(client->launches.size(), 1u) << "the running helper is kept";
}

TEST_F(PinchTest, AWakeRespawnsTheHelperOnlyWhileMonitoring) {
    LogLines log("Mosaro.pinch");
    auto monitor = makeMonitor();
    // Nothing is stored, so the monitor is disabled and this first wake must pass without a
    // launch. It must not log either: the single line expected at the end belongs to the second
    // wake.
    SystemWake::shared().notifyDidWake();
    MainQueue::drain();
    EXPECT_TRUE(client->launches.empty());

    monitor->setFingerCount(PinchFingerCount::three);
    SystemWake::shared().notifyDidWake();
    MainQueue::drain();
    EXPECT_EQ(client->launches, (std::vector<int>{3, 3}));
    // A respawn after a wake is not a failure and uses up none of the relaunch attempts.
    EXPECT_EQ(client->restartAttempts(), 0);
    EXPECT_EQ(log.count(QStringLiteral("didWakeNotification: respawning pinch helper")), 1);
}

TEST(PinchRelease, ThresholdDependsOnWhetherTheGridWasFullyShown) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double anchor;
        double value;
        double target;
    };
    // The anchor picks the threshold. Below 1 the grid counts as not fully shown and 0.25 is
    // enough to show it, so 0.99 with 0.74 gives 1. From 1 upwards 0.75 is needed to keep it, so 1
    // with 0.74 gives 0. Both thresholds are inclusive. An anchor that is not a number is treated
    // as not fully shown, and such a value hides.
    const Case cases[] = {
        {0, 0.24, 0}, {0, 0.25, 1},   {0.5, 0.25, 1}, {0.99, 0.74, 1}, {1, 0.74, 0},
        {1, 0.75, 1}, {1.2, 0.74, 0}, {nan, 0.3, 1},  {0, nan, 0},     {1, nan, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PinchGestureMonitor::releaseTarget(c.anchor, c.value), c.target)
            << "anchor " << c.anchor << " value " << c.value;
    }
}

// One gesture from the helper's lines: the grid hidden or shown at the
// start, the progress values, then a release with a value or a cancel.
struct GestureCase {
    // Becomes part of the gtest name, which allows only letters, digits and underscores, hence
    // 0_25 for 0.25.
    const char* name;
    bool startShown;
    std::vector<double> progress;
    std::optional<double> release; // none: CANCEL
    bool endShown;
    // The rest of the shell's fade the release leaves, when it stays.
    double finishingFade;
};

class PinchGestures : public PinchTest, public ::testing::WithParamInterface<GestureCase> {};

TEST_P(PinchGestures, ProgressSetsTheOpacityAndTheReleaseDecides) {
    const GestureCase& c = GetParam();
    auto monitor = makeMonitor();
    monitor->setFingerCount(PinchFingerCount::four);
    c.startShown ? shownGrid() : hiddenGrid();
    ASSERT_TRUE(window());
    // A hidden grid: another application is in front.
    activation->active = c.startShown;
    // Taken as a baseline because a grid that starts shown has already sent one shown event, with
    // the hotkey as its trigger.
    const int shownBefore = count(QStringLiteral("mosaromac_grid_shown"));
    const int activationsBefore = activation->selfActivations;
    // Drops the calls made while the grid was being set up, so that front() below is the first
    // call of the gesture.
    activation->menuBarCalls.clear();

    helper("ANCHOR 41\n");
    // The answer repeats the helper's number 41 and carries the opacity the gesture starts from.
    EXPECT_EQ(client->written.last(),
              c.startShown ? QStringLiteral("ANCHOR 41 1.0\n") : QStringLiteral("ANCHOR 41 0.0\n"));
    EXPECT_TRUE(delegate.shouldPreventHiding);

    // Stays true once a value has reached the show threshold. In the case 0.3 then 0.0 the window
    // must remain key at 0.0, since falling back does not undo the activation.
    bool key = false;
    for (const double p : c.progress) {
        helper(QStringLiteral("PROGRESS %1\n").arg(p).toUtf8());
        QCoreApplication::processEvents(); // activation arrives
        EXPECT_TRUE(window()->isVisible()) << p;
        EXPECT_NEAR(window()->windowOpacity(), p, opacityStep);
        key = key || p >= PinchGestureMonitor::showThreshold;
        // A grid that starts shown belongs to an application that is already active, so there is
        // no step forward to observe.
        if (!c.startShown) {
            EXPECT_EQ(activation->selfActivations > activationsBefore, key)
                << "the application comes forward from 0.25 on, at " << p;
            if (key) {
                EXPECT_TRUE(window()->isKeyWindow()) << p;
            }
        }
    }
    if (!c.startShown) {
        if (!c.progress.empty()) {
            EXPECT_EQ(activation->menuBarCalls.front(), (AppActivation::MenuBarCall{0.0, 1.0, 1.0}));
        }
    }

    helper(c.release ? QStringLiteral("RELEASE %1\n").arg(*c.release).toUtf8() : QByteArray("CANCEL\n"));
    if (c.endShown) {
        EXPECT_TRUE(window()->isVisible());
        if (c.finishingFade > 0) {
            EXPECT_TRUE(delegate.shouldPreventHiding) << "until the fade is over";
            // Looks 5 ms before the computed end, where the fade must still be running, and then 5
            // ms after it. This pins the length of the fade from both sides.
            clock.advance(c.finishingFade - 0.005);
            EXPECT_LT(window()->windowOpacity(), 1.0);
            EXPECT_TRUE(delegate.shouldPreventHiding);
            clock.advance(0.01);
        }
        EXPECT_DOUBLE_EQ(window()->windowOpacity(), 1.0);
        EXPECT_FALSE(delegate.shouldPreventHiding);
        clock.advance(AppDelegate::shownEventDelay);
        // A shown grid whose gesture is cancelled without any progress was left alone, so it must
        // not be counted as shown a second time.
        const bool counted = !c.progress.empty() || !c.startShown;
        EXPECT_EQ(count(QStringLiteral("mosaromac_grid_shown")), shownBefore + (counted ? 1 : 0));
        if (counted) {
            EXPECT_EQ(lastTrigger(QStringLiteral("mosaromac_grid_shown")), QStringLiteral("pinch_gesture"));
        }
        EXPECT_EQ(count(QStringLiteral("mosaromac_grid_hidden")), 0);
    } else {
        EXPECT_FALSE(delegate.shouldPreventHiding);
        // Also holds for the cancelled gesture without progress: the hide makes this call even if
        // the window never reached the screen.
        EXPECT_EQ(activation->menuBarCalls.back(), (AppActivation::MenuBarCall{0.0, 1.0, 0.005}));
        clock.advance(AppDelegate::fadeDuration + AppDelegate::shownEventDelay);
        EXPECT_FALSE(window()->isVisible());
        // A hidden event is due only for a window that was on screen, either from the start or
        // through a progress line.
        const bool wasOnScreen = c.startShown || !c.progress.empty();
        EXPECT_EQ(count(QStringLiteral("mosaromac_grid_hidden")), wasOnScreen ? 1 : 0);
        if (wasOnScreen) {
            EXPECT_EQ(lastTrigger(QStringLiteral("mosaromac_grid_hidden")), QStringLiteral("pinch_gesture"));
        }
        EXPECT_EQ(count(QStringLiteral("mosaromac_grid_shown")), shownBefore);
    }
}

// The finishing fade is the remaining part of a 0.3 s fade. A release at 0.3 leaves 0.7 of the
// way, so 0.7 * 0.3 = 0.21 s, and one at 0.8 leaves 0.2 * 0.3 = 0.06 s. At 0.97 the rest is so
// small that the window is set to full opacity at once, hence 0.
const GestureCase gestureCases[] = {
    {"HiddenPinchedTo0_2Hides", false, {0.1, 0.2}, 0.2, false, 0},
    {"HiddenPinchedTo0_25Shows", false, {0.1, 0.25}, 0.25, true, 0.225},
    {"HiddenPinchedTo0_3FadesInFor0_21", false, {0.1, 0.3}, 0.3, true, 0.21},
    {"HiddenPinchedTo0_97IsSetAtOnce", false, {0.5, 0.97}, 0.97, true, 0},
    {"HiddenPinchedBackTo0Hides", false, {0.3, 0.0}, 0.0, false, 0},
    {"HiddenCancelledTouchesNothing", false, {}, std::nullopt, false, 0},
    {"ShownSpreadTo0_8StaysWithAFadeOf0_06", true, {0.9, 0.8}, 0.8, true, 0.06},
    {"ShownSpreadTo0_75Stays", true, {0.75}, 0.75, true, 0.075},
    {"ShownSpreadTo0_7Hides", true, {0.9, 0.7}, 0.7, false, 0},
    {"ShownCancelledStays", true, {}, std::nullopt, true, 0},
};

INSTANTIATE_TEST_SUITE_P(Table, PinchGestures, ::testing::ValuesIn(gestureCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PinchTest, InWindowModeNoMenuBarCallIsMade) {
    Configuration::shared().setWindowMode(WindowMode::window);
    auto monitor = makeMonitor();
    monitor->setFingerCount(PinchFingerCount::four);
    hiddenGrid();
    activation->menuBarCalls.clear();
    // One run through showing, falling to zero, rising again and a release that hides, so each of
    // these paths is checked for menu bar calls.
    helper("ANCHOR 1\nPROGRESS 0.3\nPROGRESS 0\nPROGRESS 0.4\nRELEASE 0.1\n");
    clock.advance(AppDelegate::fadeDuration);
    EXPECT_FALSE(window()->isVisible());
    EXPECT_TRUE(activation->menuBarCalls.empty());
}

TEST_F(PinchTest, AProgressOfZeroInFullScreenGivesTheMenuBarBackButKeepsTheWindow) {
    auto monitor = makeMonitor();
    monitor->setFingerCount(PinchFingerCount::four);
    hiddenGrid();
    helper("ANCHOR 1\nPROGRESS 0.3\n");
    // Forgets the calls of the first progress line, leaving just the one caused by the return to
    // zero.
    activation->menuBarCalls.clear();
    helper("PROGRESS 0\n");
    EXPECT_EQ(activation->menuBarCalls, (std::vector<AppActivation::MenuBarCall>{{0.0, 1.0, 0.005}}));
    // The gesture is still open at zero: the fingers may close again, so the window is transparent
    // but not ordered out.
    EXPECT_TRUE(window()->isVisible());
    EXPECT_DOUBLE_EQ(window()->windowOpacity(), 0.0);
}

TEST_F(PinchTest, ProgressOutsideTheRangeIsClamped) {
    auto monitor = makeMonitor();
    monitor->setFingerCount(PinchFingerCount::four);
    hiddenGrid();
    helper("ANCHOR 1\nPROGRESS 1.5\n");
    // Exact comparison works here because 0 and 1 are whole steps of 1/255, unlike the values in
    // between.
    EXPECT_DOUBLE_EQ(window()->windowOpacity(), 1.0);
    helper("PROGRESS -0.5\n");
    EXPECT_DOUBLE_EQ(window()->windowOpacity(), 0.0);
}

TEST_F(PinchTest, WithoutAWindowTheGestureStartsAtZeroAndChangesNothing) {
    auto monitor = makeMonitor();
    monitor->setFingerCount(PinchFingerCount::four);
    ASSERT_FALSE(window());
    // The ANCHOR still gets its answer without a window. The later lines have nothing to act on
    // and must not build one.
    helper("ANCHOR 5\nPROGRESS 0.6\nRELEASE 0.6\n");
    EXPECT_EQ(client->written, QStringList({"ANCHOR 5 0.0\n"}));
    EXPECT_FALSE(window());
    EXPECT_TRUE(delegate.shouldPreventHiding) << "left set until the shell clears it";
    EXPECT_EQ(count(QStringLiteral("mosaromac_grid_shown")), 0);
}

TEST_F(PinchTest, ANewGestureDuringTheFinishingFadeKeepsItsOwnHold) {
    auto monitor = makeMonitor();
    monitor->setFingerCount(PinchFingerCount::four);
    hiddenGrid();
    helper("ANCHOR 1\nPROGRESS 0.4\nRELEASE 0.4\n");
    // The release at 0.4 leaves a fade of 0.6 * 0.3 = 0.18 s, so 0.05 s stops in the middle of it
    // and the new gesture meets a half-finished opacity.
    clock.advance(0.05);
    helper("ANCHOR 2\n");
    const double anchor = monitor->monitor().anchorProgress();
    EXPECT_DOUBLE_EQ(anchor, window()->windowOpacity()) << "the anchor is where the fade was caught";
    // Far beyond the 0.18 s, so any end handler left over from the first fade would have run by
    // now.
    clock.advance(1.0);
    EXPECT_TRUE(delegate.shouldPreventHiding) << "the old fade's end does not release the new gesture";
    EXPECT_DOUBLE_EQ(window()->windowOpacity(), anchor) << "nor does it move the window";
    // The anchor was caught below 1, so the lower threshold applies and 0.9 shows the grid. A full
    // fade duration covers whatever part was left.
    helper("RELEASE 0.9\n");
    clock.advance(PinchGestureMonitor::fadeDuration);
    EXPECT_DOUBLE_EQ(window()->windowOpacity(), 1.0);
    EXPECT_FALSE(delegate.shouldPreventHiding);
}

TEST_F(PinchTest, AFocusLossDuringAGestureDoesNotHideTheGrid) {
    auto monitor = makeMonitor();
    monitor->setFingerCount(PinchFingerCount::four);
    // Without the observers the loss of focus would not reach the delegate, and the test would
    // pass without checking anything.
    delegate.setupObservers();
    shownGrid();
    // No release follows, so the hold against hiding is still set when the application resigns.
    helper("ANCHOR 1\nPROGRESS 0.9\n");
    activation->resignActive();
    MainQueue::drain();
    clock.advance(1.0);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(count(QStringLiteral("mosaromac_grid_hidden")), 0);
}

TEST_F(PinchTest, TheDelegateTakesTheSharedMonitorsAndTerminationStopsTheHelper) {
    // Needed because this test works with the shared monitor and its own client, which starts a
    // real process instead of recording launches.
    HelperEnvironment helperEnv;
    PinchGestureMonitor& shared = PinchGestureMonitor::shared();
    EXPECT_EQ(&delegate.pinchGestureMonitor(), &shared);
    EXPECT_EQ(shared.monitor().executable(), PinchHelperClient::bundledHelperPath());
    shared.setFingerCount(PinchFingerCount::three); // the real helper
    EXPECT_TRUE(shared.monitor().isRunning());
    EXPECT_GT(shared.monitor().processId(), 0);

    // The helper has to be gone when this returns: the checks below follow directly, with no wait
    // in between.
    delegate.applicationWillTerminate();
    EXPECT_FALSE(shared.isMonitoring());
    EXPECT_FALSE(shared.monitor().isRunning());
    EXPECT_EQ(shared.monitor().processId(), 0);
    EXPECT_EQ(eventNames().last(), QStringLiteral("mosaromac_app_quit"));
    // The shared monitor outlives the test, so its count is set back for the tests that follow.
    shared.setFingerCount(PinchFingerCount::disabled);
}

} // namespace

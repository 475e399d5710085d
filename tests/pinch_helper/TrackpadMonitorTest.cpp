// The monitor's life (start, stop, finger count, the retry while no touchpad
// can be read, a lost touchpad) and its geometry: classify and the mean
// distance between fingers.

#include "PinchTestSupport.h"

#include "pinch_helper/PinchLog.h"
#include "pinch_helper/TrackpadMonitor.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <cmath>

namespace mosaro::test {
namespace {

using Classification = TrackpadMonitor::Classification;

// A real TrackpadMonitor runs here on fakes. Touch frames go in through tap.send, and what the
// monitor reports comes back through its callbacks, which append a verb and a number to out. Tests
// advance clock and fire timers by hand, so cool-down and retry are reached without waiting.
// Assertions then read the order of verbs in out together with the monitor's own getters.
class TrackpadMonitorTest : public ::testing::Test {
protected:
    TrackpadMonitorTest() {
        monitor.onTapInstalled = [this] { out.push_back({"READY", 0}); };
        monitor.onTapFailed = [this] { out.push_back({"TAPFAIL", 0}); };
        // Out carries one number whatever the verb, so the id is cast to double; small ids such as
        // 1 stay exact.
        monitor.onGestureStart = [this](std::uint64_t id) {
            out.push_back({"ANCHOR", static_cast<double>(id)});
        };
        monitor.onProgress = [this](double p) { out.push_back({"PROGRESS", p}); };
        monitor.onRelease = [this](double p) { out.push_back({"RELEASE", p}); };
        monitor.onGestureCancel = [this] { out.push_back({"CANCEL", 0}); };
    }

    // Drops the numbers, so a test can compare kind and order of callbacks without matching
    // floating-point progress values.
    std::vector<std::string> verbs() const {
        std::vector<std::string> result;
        for (const Out& o : out) {
            result.push_back(o.verb);
        }
        return result;
    }

    // Declaration order matters: members are destroyed in reverse, so monitor goes first, while
    // the fakes it was built from and the log its callbacks write to still exist.
    std::vector<Out> out;
    FakeTap tap;
    FakeDesktop desktop{out};
    ManualPinchClock clock;
    ManualTimers timers;
    TrackpadMonitor monitor{tap, desktop, clock, timers};
};

TEST_F(TrackpadMonitorTest, StartsWithThreeFingersAndNothingInstalled) {
    EXPECT_EQ(monitor.fingerCount(), 3);
    EXPECT_FALSE(monitor.isRunning());
    EXPECT_EQ(monitor.deviceCount(), 0);
    EXPECT_EQ(tap.installs, 0);
}

TEST_F(TrackpadMonitorTest, FourFingersAskForAnActiveFilterOtherCountsOnlyListen) {
    monitor.setFingerCount(4);
    EXPECT_EQ(tap.installs, 0); // not running: only stored
    monitor.start();
    EXPECT_TRUE(tap.lastActiveFilter);
    EXPECT_EQ(monitor.deviceCount(), 1);
    EXPECT_EQ(TrackpadMonitor::current(), &monitor);

    // On a running monitor a new count is a stop followed by a start: one remove, a second install
    // with the filter the new count needs, and a second READY.
    monitor.setFingerCount(3);
    EXPECT_EQ(tap.removes, 1);
    EXPECT_EQ(tap.installs, 2);
    EXPECT_FALSE(tap.lastActiveFilter);
    EXPECT_EQ(verbs(), (std::vector<std::string>{"READY", "READY"}));
}

// Both calls are guarded by the running state. Without that, a stop before any start would remove
// a tap that was not installed, and a second start would install twice and report READY twice.
TEST_F(TrackpadMonitorTest, StartTwiceInstallsOnceAndStopWhileStoppedDoesNothing) {
    monitor.stop();
    EXPECT_EQ(tap.removes, 0);
    monitor.start();
    monitor.start();
    EXPECT_EQ(tap.installs, 1);
    EXPECT_EQ(verbs(), std::vector<std::string>{"READY"});
    monitor.stop();
    EXPECT_EQ(tap.removes, 1);
    EXPECT_EQ(monitor.deviceCount(), 0);
    EXPECT_EQ(TrackpadMonitor::current(), nullptr);
}

TEST_F(TrackpadMonitorTest, ChangingTheCountDropsAGestureWithoutACallback) {
    monitor.start();
    EXPECT_TRUE(tap.send(touchEvent(ring(3, 0.3, TouchPhase::Began))));
    ASSERT_TRUE(monitor.gestureActive());
    // Forgets the READY and ANCHOR of the first start, so what follows in out comes from the
    // change of count alone.
    out.clear();
    monitor.setFingerCount(4);
    EXPECT_FALSE(monitor.gestureActive());
    EXPECT_EQ(verbs(), std::vector<std::string>{"READY"}); // the new tap, no CANCEL
    EXPECT_TRUE(tap.lastActiveFilter);
    // The stop marked a release: four fingers start nothing during the cool-down.
    EXPECT_EQ(monitor.lastReleaseTime(), clock.now());
    // The clock has not moved since the release time was set, so no time has passed and the
    // cool-down must still hold. The send below returns true all the same, so the empty log is
    // what shows that no gesture began.
    out.clear();
    EXPECT_TRUE(tap.send(touchEvent(ring(4, 0.3, TouchPhase::Began))));
    EXPECT_TRUE(out.empty());
}

// A failed install leaves the monitor running but waiting, with one timer alive. Each tick first
// looks at whether a touchpad is available and tries an install only then. A failed try reports
// again and leaves one timer waiting; a successful one reports READY and ends the waiting.
TEST_F(TrackpadMonitorTest, FailedTapReportsOnceThenRetriesSilentlyUntilATouchpadAppears) {
    tap.installSucceeds = false;
    tap.available = false;
    monitor.start();
    EXPECT_EQ(verbs(), std::vector<std::string>{"TAPFAIL"});
    EXPECT_TRUE(monitor.isRunning());
    EXPECT_TRUE(monitor.isWaitingForPermission());
    EXPECT_EQ(timers.liveTimers(), 1u);

    // Both ticks find nothing available and end before an install, which is why installs stays at
    // 1 and TAPFAIL is not repeated.
    timers.fire();
    timers.fire();
    EXPECT_EQ(verbs(), std::vector<std::string>{"TAPFAIL"});
    EXPECT_EQ(tap.installs, 1);

    // A pad shows up but still cannot be opened: one more failure, a new timer.
    tap.available = true;
    timers.fire();
    EXPECT_EQ(verbs(), (std::vector<std::string>{"TAPFAIL", "TAPFAIL"}));
    EXPECT_EQ(timers.liveTimers(), 1u);

    tap.installSucceeds = true;
    timers.fire();
    EXPECT_EQ(verbs(), (std::vector<std::string>{"TAPFAIL", "TAPFAIL", "READY"}));
    EXPECT_EQ(timers.liveTimers(), 0u);
    EXPECT_FALSE(monitor.isWaitingForPermission());
    EXPECT_EQ(monitor.deviceCount(), 1);
}

TEST_F(TrackpadMonitorTest, StopEndsTheRetry) {
    tap.installSucceeds = false;
    monitor.start();
    ASSERT_EQ(timers.liveTimers(), 1u);
    monitor.stop();
    EXPECT_EQ(timers.liveTimers(), 0u);
    // Installing is made possible before the fire, so a retry that outlived the stop would show up
    // as a READY.
    tap.installSucceeds = true;
    timers.fire();
    EXPECT_EQ(verbs(), std::vector<std::string>{"TAPFAIL"});
}

// Unlike a change of finger count, this reinstall keeps the gesture state: the pending anchor must
// outlast the remove and the install, or fingers already resting on the pad would lose their
// gesture.
TEST_F(TrackpadMonitorTest, LostTouchpadIsInstalledAgainLaterAndTheGestureSurvives) {
    monitor.setFingerCount(4);
    monitor.start();
    tap.send(touchEvent(ring(4, 0.3, TouchPhase::Began)));
    ASSERT_TRUE(monitor.pendingAnchor());
    out.clear();

    // The loss is reported from the tap's own callback. The reinstall is posted rather than run
    // there, because it removes the very tap that is still delivering.
    tap.lost();
    EXPECT_EQ(timers.postedCount(), 1u); // not from inside the delivery
    EXPECT_EQ(tap.removes, 0);
    timers.runPosted();
    EXPECT_EQ(tap.removes, 1);
    EXPECT_EQ(tap.installs, 2);
    EXPECT_EQ(verbs(), std::vector<std::string>{"READY"});
    EXPECT_TRUE(monitor.pendingAnchor());

    // Anchor id 1 is the gesture begun before the loss, so its acceptance shows that the id
    // survived too. The spread then goes from 0.3 to 0.24, a change of 0.06 in size and above the
    // 0.04 that commits a pinch at once, hence one PROGRESS.
    monitor.provideAnchor(1, 0.0);
    out.clear();
    tap.send(touchEvent(ring(4, 0.24)));
    EXPECT_EQ(verbs(), std::vector<std::string>{"PROGRESS"});
}

TEST_F(TrackpadMonitorTest, LostTouchpadOfAStoppedMonitorIsLeftAlone) {
    monitor.start();
    // Copied before the stop, so the late report can be made whatever the stop does to the tap's
    // own member.
    const auto lost = tap.lost;
    monitor.stop();
    lost();
    timers.runPosted();
    EXPECT_EQ(tap.installs, 1);
}

// The destructor has to withdraw the monitor from current() and from the tap. The fixture's own
// monitor shares this tap but was not started, so after the reset no receiver is left and send
// returns false.
TEST_F(TrackpadMonitorTest, ADestroyedMonitorIsNeverCalled) {
    auto other = std::make_unique<TrackpadMonitor>(tap, desktop, clock, timers);
    other->start();
    ASSERT_EQ(TrackpadMonitor::current(), other.get());
    other.reset();
    EXPECT_EQ(TrackpadMonitor::current(), nullptr);
    EXPECT_FALSE(tap.send(touchEvent(ring(3, 0.3, TouchPhase::Began))));
}

// Three frames reach the monitor but only the Began one costs a desktop query. The later ones must
// not ask again, even though the spread keeps changing.
TEST_F(TrackpadMonitorTest, TheDesktopIsAskedOnlyAtAStart) {
    monitor.setFingerCount(4);
    monitor.start();
    tap.send(touchEvent(ring(4, 0.3, TouchPhase::Began)));
    monitor.provideAnchor(1, 0.0);
    tap.send(touchEvent(ring(4, 0.27)));
    tap.send(touchEvent(ring(4, 0.24)));
    EXPECT_EQ(desktop.queries, 1);
    EXPECT_FALSE(monitor.desktopActiveAtAnchor());
}

TEST_F(TrackpadMonitorTest, ResetStateKeepsTheIdAndTheYieldFields) {
    monitor.setFingerCount(4);
    monitor.start();
    tap.send(touchEvent(ring(4, 0.3, TouchPhase::Began)));
    monitor.provideAnchor(1, 0.5);
    tap.send(touchEvent(ring(4, 0.3, TouchPhase::Moved, 0.55))); // a swipe on an open grid: held
    clock.advance(2);
    // With false the gesture ends without counting as a release, so lastReleaseTime keeps its
    // initial 0. With true, below, the same reset also stamps the current clock time.
    monitor.resetState(false);
    EXPECT_FALSE(monitor.gestureActive());
    EXPECT_EQ(monitor.anchorProgress(), 0);
    EXPECT_EQ(monitor.lastProgress(), 0);
    EXPECT_EQ(monitor.anchorSpread(), 0);
    EXPECT_EQ(monitor.gestureID(), 1u);
    EXPECT_EQ(monitor.lastReleaseTime(), 0);
    monitor.resetState(true);
    EXPECT_EQ(monitor.lastReleaseTime(), clock.now());
}

// Logged messages of the recogniser's category.
class LogCapture {
public:
    // The list is shared by all captures, so it is emptied before the handler goes in; lines from
    // an earlier test would otherwise be counted. While a capture lives, messages of other
    // categories are dropped.
    LogCapture() {
        messages().clear();
        previous_ =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
                // The category is a C string that may be null. Wrapping it in QByteArray compares
                // the text; comparing the bare pointers would compare addresses.
                if (context.category && QByteArray(context.category) == pinchLog().categoryName()) {
                    messages().push_back(text.toStdString());
                }
            });
    }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    // qInstallMessageHandler takes a plain function pointer, so the lambda cannot capture this; a
    // static list is how it reaches the storage.
    static std::vector<std::string>& messages() {
        static std::vector<std::string> list;
        return list;
    }

private:
    QtMessageHandler previous_;
};

TEST_F(TrackpadMonitorTest, YieldingToASwipeIsLogged) {
    LogCapture capture;
    monitor.setFingerCount(4);
    monitor.start();
    // Exact binary positions, so the spread change is exactly 0.
    const auto square = [](double dx, TouchPhase phase) {
        return std::vector<Touch>{touchAt(1, 0.25 + dx, 0.25, phase), touchAt(2, 0.75 + dx, 0.25, phase),
                                  touchAt(3, 0.25 + dx, 0.75, phase), touchAt(4, 0.75 + dx, 0.75, phase)};
    };
    tap.send(touchEvent(square(0, TouchPhase::Began)));
    monitor.provideAnchor(1, 0.0);
    // All four fingers shift right by 3/64 = 0.046875, logged as 0.047. Equal movements give
    // coherence 1 and leave the distances between fingers unchanged, which makes this a swipe.
    EXPECT_FALSE(tap.send(touchEvent(square(0.046875, TouchPhase::Moved))));
    ASSERT_EQ(LogCapture::messages().size(), 1u);
    EXPECT_EQ(LogCapture::messages()[0],
              "[Pinch] swipe: fingers=4 travel=0.047 coherence=1.00 spread=0.000 — yielding gesture");
}

TEST_F(TrackpadMonitorTest, YieldingToADockSwipeIsLogged) {
    LogCapture capture;
    monitor.start();
    tap.send(dockSwipe(2));
    ASSERT_EQ(LogCapture::messages().size(), 1u);
    EXPECT_EQ(LogCapture::messages()[0], "[Pinch] system dock swipe (motion 2) — yielding gesture");
    tap.send(dockSwipe(2)); // already yielding: no second line
    EXPECT_EQ(LogCapture::messages().size(), 1u);
}

// classify, row by row.

struct ClassifyRow {
    // Also becomes the test's name through the generator below, so it must be unique and made of
    // letters, digits or underscores.
    std::string name;
    // Reaches classify through positions(), which drops unnamed touches, while now is passed raw
    // and classify has to skip them itself.
    std::vector<Touch> anchors;
    std::vector<Touch> now;
    Classification expected;
    // Fingers whose identity occurs in both lists. With fewer than two there is no distance to
    // compare, so the verdict stays undecided.
    std::size_t pairs;
};

// GoogleTest prints a parameter with this operator; without it a failure would show the row's raw
// bytes.
std::ostream& operator<<(std::ostream& os, const ClassifyRow& row) {
    return os << row.name;
}

class ClassifyTable : public ::testing::TestWithParam<ClassifyRow> {};

// Travel is the length of the fingers' mean movement; coherence is that length divided by the mean
// of their single lengths. In the swipe row the moves (0.04778, 0.024) and (0.05222, -0.024)
// average to (0.05, 0), so travel is 0.05. Their lengths, about 0.0535 and 0.0575, average 0.0555,
// which gives a coherence of about 0.9.
TEST_P(ClassifyTable, GivesTheVerdict) {
    const ClassifyRow& row = GetParam();
    const auto verdict = TrackpadMonitor::classify(TrackpadMonitor::positions(row.anchors), row.now);
    EXPECT_EQ(verdict.classification, row.expected)
        << "travel " << verdict.travel << " coherence " << verdict.coherence << " spread "
        << verdict.spreadChange;
    EXPECT_EQ(verdict.pairs, row.pairs);
}

// touchAt needs an id, so 0 is passed and then cleared again; the touch ends with no identity at
// all.
Touch unnamed(double x, double y) {
    Touch touch = touchAt(0, x, y);
    touch.identity.reset();
    return touch;
}

// ClassifyGeometry picks rows 2, 5 and 6 by index, so new rows belong at the end. Two rows show
// how spread is weighed against travel, both with a spread change of 0.02. In
// SpreadAboveItsShareOfTravelIsAPinch travel is 0.03 and 0.6 × 0.03 = 0.018 lies below it. In
// CoherentMoveWithTooMuchSpreadIsNoSwipe travel is 0.05 and 0.6 × 0.05 = 0.03 lies above it, yet
// 0.02 is too much for a swipe.
const ClassifyRow classifyRows[] = {
    {"NoMovementIsUndecided",
     {touchAt(1, 0.3, 0.5), touchAt(2, 0.5, 0.5)},
     {touchAt(1, 0.3, 0.5), touchAt(2, 0.5, 0.5)},
     Classification::undecided,
     2},
    {"OnePairIsUndecided",
     {touchAt(1, 0.3, 0.5), touchAt(2, 0.5, 0.5)},
     {touchAt(1, 0.2, 0.5), touchAt(3, 0.9, 0.5)},
     Classification::undecided,
     1},
    // Spread change exactly 0.04 with a large coherent move: a pinch at once.
    {"SpreadChangeOfExactlyForceCommitIsAPinch",
     {touchAt(1, 0.0, 0.5), touchAt(2, 0.04, 0.5)},
     {touchAt(1, 0.0, 0.7), touchAt(2, 0.08, 0.7)},
     Classification::pinch,
     2},
    {"JustBelowForceCommitWithLargeTravelIsUndecided",
     {touchAt(1, 0.0, 0.5), touchAt(2, 0.04, 0.5)},
     {touchAt(1, 0.0, 0.7), touchAt(2, 0.0799, 0.7)},
     Classification::undecided,
     2},
    {"NegativeSpreadCountsByItsSize",
     {touchAt(1, 0.3, 0.5), touchAt(2, 0.5, 0.5)},
     {touchAt(1, 0.33, 0.5), touchAt(2, 0.47, 0.5)},
     Classification::pinch,
     2},
    // Travel 0.05, coherence about 0.9, spread change about 0.01.
    {"CoherentMoveWithSmallSpreadIsASwipe",
     {touchAt(1, 0.3, 0.5), touchAt(2, 0.5, 0.5)},
     {touchAt(1, 0.34778, 0.524), touchAt(2, 0.55222, 0.476)},
     Classification::swipe,
     2},
    // Spread 0.03, travel 0.06, coherence about 0.53: 0.6 × 0.06 = 0.036 > 0.03.
    {"SpreadBelowItsShareOfTravelIsUndecided",
     {touchAt(1, 0.3, 0.5), touchAt(2, 0.5, 0.5)},
     {touchAt(1, 0.3432, 0.66), touchAt(2, 0.4568, 0.46)},
     Classification::undecided,
     2},
    {"SpreadAboveItsShareOfTravelIsAPinch",
     {touchAt(1, 0.3, 0.5), touchAt(2, 0.5, 0.5)},
     {touchAt(1, 0.29, 0.53), touchAt(2, 0.51, 0.53)},
     Classification::pinch,
     2},
    {"CoherentMoveWithTooMuchSpreadIsNoSwipe",
     {touchAt(1, 0.3, 0.5), touchAt(2, 0.5, 0.5)},
     {touchAt(1, 0.34, 0.5), touchAt(2, 0.56, 0.5)},
     Classification::undecided,
     2},
    {"ShortCoherentMoveIsUndecided",
     {touchAt(1, 0.3, 0.5), touchAt(2, 0.5, 0.5)},
     {touchAt(1, 0.33, 0.5), touchAt(2, 0.53, 0.5)},
     Classification::undecided,
     2},
    {"AddedAndUnnamedFingersAreLeftOut",
     {touchAt(1, 0.3, 0.5), touchAt(2, 0.5, 0.5), unnamed(0.4, 0.4)},
     {touchAt(1, 0.3, 0.5), touchAt(2, 0.5, 0.5), touchAt(3, 0.9, 0.9), unnamed(0.1, 0.1)},
     Classification::undecided,
     2},
};

INSTANTIATE_TEST_SUITE_P(Rows, ClassifyTable, ::testing::ValuesIn(classifyRows),
                         [](const ::testing::TestParamInfo<ClassifyRow>& info) { return info.param.name; });

// A row can give the expected verdict for the wrong reason, so three of them are measured.
// Undecided in row 6, for instance, must come from the spread's share of travel, with the
// coherence too low for a swipe.
TEST(ClassifyGeometry, RowsHaveTheNumbersTheyClaim) {
    const auto swipe =
        TrackpadMonitor::classify(TrackpadMonitor::positions(classifyRows[5].anchors), classifyRows[5].now);
    EXPECT_NEAR(swipe.travel, 0.05, 1e-9);
    EXPECT_NEAR(swipe.coherence, 0.9, 0.002);
    EXPECT_NEAR(swipe.spreadChange, 0.01, 1e-4);
    const auto undecided =
        TrackpadMonitor::classify(TrackpadMonitor::positions(classifyRows[6].anchors), classifyRows[6].now);
    EXPECT_NEAR(undecided.travel, 0.06, 1e-9);
    EXPECT_LT(undecided.coherence, 0.8);
    EXPECT_NEAR(undecided.spreadChange, 0.03, 1e-3);
    EXPECT_LT(std::fabs(undecided.spreadChange), 0.6 * undecided.travel);
    const auto exact =
        TrackpadMonitor::classify(TrackpadMonitor::positions(classifyRows[2].anchors), classifyRows[2].now);
    // Equality holds because one finger sits at 0 and the double 0.08 is exactly twice 0.04, so
    // the subtraction does not round. Other positions could land just below the limit.
    EXPECT_EQ(exact.spreadChange, 0.04);
}

// No points or a single one form no pair and give 0 instead of a division by zero. The unit square
// has six pairs, four sides of 1 and two diagonals of √2, so the mean is about 1.138. The last
// check shows that ring's second argument is this mean distance, which the gesture tests rely on
// for their spreads.
TEST(MeanPairwiseDistance, AveragesOverAllUnorderedPairs) {
    using Points = std::vector<TouchPoint>;
    EXPECT_EQ(TrackpadMonitor::meanPairwiseDistance(Points{}), 0);
    EXPECT_EQ(TrackpadMonitor::meanPairwiseDistance(Points{{0.2, 0.2}}), 0);
    EXPECT_DOUBLE_EQ(TrackpadMonitor::meanPairwiseDistance(Points{{0, 0}, {0.3, 0.4}}), 0.5);
    EXPECT_DOUBLE_EQ(TrackpadMonitor::meanPairwiseDistance(Points{{0, 0}, {1, 0}, {0, 1}, {1, 1}}),
                     (4 + 2 * std::sqrt(2.0)) / 6);
    EXPECT_NEAR(TrackpadMonitor::meanPairwiseDistance(ring(5, 0.3)), 0.3, 1e-12);
}

// Touches are looked up by identity, so neither the order of the input nor the unnamed touch in
// the middle shifts an entry.
TEST(Positions, MapIdentitiesAndSkipUnnamedTouches) {
    const auto map =
        TrackpadMonitor::positions({touchAt(7, 0.1, 0.2), unnamed(0.5, 0.5), touchAt(3, 0.9, 0.8)});
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(7).x, 0.1);
    EXPECT_EQ(map.at(3).y, 0.8);
}

} // namespace
} // namespace mosaro::test

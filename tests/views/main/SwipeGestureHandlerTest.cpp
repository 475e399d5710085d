// Page swipes from trackpad phases and mouse-wheel steps.

#include "shell/SwipeGestureHandler.h"

#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace mosaro;

namespace {

using Phase = SwipeGestureHandler::Phase;
using Event = SwipeGestureHandler::ScrollEvent;

// Builds one phase of a trackpad gesture. No timestamp is set, because the tests judge tracked
// swipes by their travel alone.
Event trackpad(Phase phase, double dx, double dy = 0) {
    Event e;
    e.phase = phase;
    e.scrollingDeltaX = dx;
    e.scrollingDeltaY = dy;
    return e;
}

// Builds a wheel step by leaving the phase at its default. The timestamp is in seconds and is what
// the limit on vertical steps is measured with.
Event wheel(double dx, double dy, double timestamp) {
    Event e;
    e.scrollingDeltaX = dx;
    e.scrollingDeltaY = dy;
    e.timestamp = timestamp;
    return e;
}

// Records the callbacks in the order they come.
struct Recorder {
    // The handler's callbacks keep a pointer to this recorder, so it must stay where it is,
    // uncopied, and no event may be sent once it is gone.
    explicit Recorder(SwipeGestureHandler& handler) {
        handler.onSwipeLeft = [this] { calls.push_back("left"); };
        handler.onSwipeRight = [this] { calls.push_back("right"); };
        handler.onSwipeBegin = [this] { calls.push_back("begin"); };
        handler.onSwipeEnd = [this] { calls.push_back("end"); };
        handler.onSwipeAttempted = [this] { calls.push_back("attempted"); };
        // Kept apart from the calls, so the tests can compare the order of calls without listing a
        // progress value for each change.
        handler.onSwipeProgress = [this](double p) { progress.push_back(p); };
    }
    std::vector<std::string> calls;
    std::vector<double> progress;
};

} // namespace

TEST(SwipeGestureHandler, ATrackedSwipeCommitsOnlyBeyondFiftyPoints) {
    struct Case {
        std::vector<double> deltas;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {{-20, -30}, {"begin", "end"}},                   // -50: not beyond
        {{-20, -31}, {"begin", "attempted", "left"}},     // -51
        {{20, 31}, {"begin", "attempted", "right"}},      // +51
        {{60, -70, -45}, {"begin", "attempted", "left"}}, // the net travel decides
        {{80, -30}, {"begin", "end"}},                    // +50 net
    };
    for (const Case& c : cases) {
        SwipeGestureHandler handler;
        Recorder r(handler);
        // The travel of the first event does not count. In the first case the changes add up to
        // -50; with this -1 and the closing 0.5 it would be -50.5 and the swipe would commit.
        handler.handleScrollEvent(trackpad(Phase::began, -1));
        for (double d : c.deltas) {
            handler.handleScrollEvent(trackpad(Phase::changed, d));
        }
        // The decision falls here. Beyond fifty points the calls are attempted and then the
        // direction, with no end; otherwise there is just an end.
        handler.handleScrollEvent(trackpad(Phase::ended, 0.5));
        EXPECT_EQ(r.calls, c.calls);
        EXPECT_FALSE(handler.isTracking);
        EXPECT_DOUBLE_EQ(handler.accumulatedDeltaX, 0);
    }
}

TEST(SwipeGestureHandler, ProgressIsTheTravelOverAHundredWithinMinusOneAndOne) {
    SwipeGestureHandler handler;
    Recorder r(handler);
    handler.handleScrollEvent(trackpad(Phase::began, 1));
    // The running totals are 30, 70, 120 and -180. Divided by a hundred, the last two lie outside
    // the range and are held at 1 and -1.
    for (double d : {30.0, 40.0, 50.0, -300.0}) {
        handler.handleScrollEvent(trackpad(Phase::changed, d));
    }
    EXPECT_EQ(r.progress, (std::vector<double>{0.3, 0.7, 1.0, -1.0}));
}

TEST(SwipeGestureHandler, AMostlyVerticalStartIsNeverTrackedButATrackedSwipeAlwaysEnds) {
    SwipeGestureHandler handler;
    Recorder r(handler);
    // Tracking is decided by this first event: 5 down outweighs 1 across, so the changes and the
    // end that follow are dropped, even the 80 points across.
    handler.handleScrollEvent(trackpad(Phase::began, 1, 5));
    handler.handleScrollEvent(trackpad(Phase::changed, 80, 1)); // turns horizontal: too late
    handler.handleScrollEvent(trackpad(Phase::ended, 0, 3));
    EXPECT_TRUE(r.calls.empty());
    EXPECT_FALSE(handler.isTracking);

    // Starts mostly across, so it is tracked. The total comes to -60 from the next change alone,
    // which is enough for a left turn at the end.
    handler.handleScrollEvent(trackpad(Phase::began, -3, 1));
    handler.handleScrollEvent(trackpad(Phase::changed, -60, 2));
    handler.handleScrollEvent(trackpad(Phase::changed, 0, 9)); // vertical change while tracking: ignored
    handler.handleScrollEvent(trackpad(Phase::ended, 0, 7));   // vertical end: still ends the swipe
    EXPECT_EQ(r.calls, (std::vector<std::string>{"begin", "attempted", "left"}));

    handler.handleScrollEvent(trackpad(Phase::began, -3));
    // A cancelled swipe ends without a turn, and as with a normal end the vertical travel of the
    // closing event does not keep it from ending.
    handler.handleScrollEvent(trackpad(Phase::cancelled, 0, 4));
    EXPECT_EQ(r.calls.back(), "end");
}

TEST(SwipeGestureHandler, VerticalWheelStepsTurnAtMostOnePagePerQuarterSecond) {
    SwipeGestureHandler handler;
    Recorder r(handler);
    handler.handleScrollEvent(wheel(0, -1, 10.0));  // down: left
    handler.handleScrollEvent(wheel(0, -1, 10.2));  // 0.2 s later: ignored
    handler.handleScrollEvent(wheel(0, 1, 10.5));   // 0.3 s after the last turn: up, right
    handler.handleScrollEvent(wheel(-1, 0, 10.51)); // horizontal: never limited
    // The larger movement decides: 2 across beats 1 up, so this is a left turn. It comes 0.01 s
    // after the turn before and is still taken, as horizontal steps are not held back.
    handler.handleScrollEvent(wheel(-2, 1, 10.52));
    handler.handleScrollEvent(wheel(2, 0, 10.53));
    handler.handleScrollEvent(wheel(1, -1, 11.0)); // equal magnitudes: nothing
    // The time since the last turn is long enough for this and the step before it, so it is the
    // lack of a leading direction that keeps them from turning.
    handler.handleScrollEvent(wheel(0, 0, 12.0));
    EXPECT_EQ(r.calls, (std::vector<std::string>{"left", "right", "left", "left", "right"}));
}

TEST(SwipeGestureHandler, MomentumAndDisabledHandlersTurnNothing) {
    SwipeGestureHandler handler;
    Recorder r(handler);
    // As a plain wheel step, -30 across would turn the page. The momentum phase set on it is the
    // single reason it is ignored.
    Event momentum = wheel(-30, 0, 1);
    momentum.momentumPhase = Phase::changed;
    handler.handleScrollEvent(momentum);
    EXPECT_TRUE(r.calls.empty());

    handler.setIsEnabled(false);
    handler.handleScrollEvent(wheel(-1, 0, 2));
    handler.handleScrollEvent(trackpad(Phase::began, -3));
    // Called directly, past handleScrollEvent, to show that the wheel path checks the switch as
    // well.
    handler.handleMouseWheel(0, 1, 3);
    EXPECT_TRUE(r.calls.empty());
}

TEST(SwipeGestureHandler, SwitchingOffDuringASwipeEndsItWithoutATurn) {
    SwipeGestureHandler handler;
    Recorder r(handler);
    // A first turn at 5.0 s, so that there is a last turn time to forget when the handler is
    // switched off.
    handler.handleScrollEvent(wheel(0, 1, 5.0));
    handler.handleScrollEvent(trackpad(Phase::began, -3));
    handler.handleScrollEvent(trackpad(Phase::changed, -80));
    // The total is already -80, enough for a left turn, but switching off has to close the swipe
    // with an end and no turn.
    handler.setIsEnabled(false);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"right", "begin", "end"}));
    EXPECT_FALSE(handler.isTracking);
    EXPECT_TRUE(std::isinf(handler.lastMouseWheelNavigationTime));
    handler.setIsEnabled(true);
    // Only 0.1 s after the turn at 5.0 s, so this step would be ignored if the old time were still
    // kept.
    handler.handleScrollEvent(wheel(0, 1, 5.1)); // the wheel's last turn was forgotten
    EXPECT_EQ(r.calls.back(), "right");
    // The four calls are right, begin, end and right; a needless end from this switch would make
    // five.
    handler.setIsEnabled(false); // not tracking: no end
    EXPECT_EQ(r.calls.size(), 4u);
}

TEST(SwipeGestureHandler, QtWheelEventsMapToPhasesAndDeltas) {
    const QPointF at(10, 10);
    // Carries both pixel and angle deltas. The expected -6 and 1 are the pixel values, so these
    // win when a device supplies them.
    QWheelEvent begin(at, at, QPoint(-6, 1), QPoint(-48, 8), Qt::NoButton, Qt::NoModifier, Qt::ScrollBegin,
                      false);
    // Qt counts in milliseconds, the handler in seconds: 2500 becomes 2.5.
    begin.setTimestamp(2500);
    Event e = Event::from(begin);
    EXPECT_EQ(e.phase, Phase::began);
    EXPECT_EQ(e.momentumPhase, Phase::none);
    EXPECT_DOUBLE_EQ(e.scrollingDeltaX, -6); // points from a precise device
    EXPECT_DOUBLE_EQ(e.scrollingDeltaY, 1);
    EXPECT_DOUBLE_EQ(e.timestamp, 2.5);

    // There is no pixel delta here, so the angle is used: -120, Qt's value for one notch, becomes
    // -1.
    QWheelEvent notch(at, at, QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    e = Event::from(notch);
    EXPECT_EQ(e.phase, Phase::none);
    EXPECT_DOUBLE_EQ(e.scrollingDeltaY, -1); // one line per notch

    QWheelEvent glide(at, at, QPoint(-9, 0), QPoint(), Qt::NoButton, Qt::NoModifier, Qt::ScrollMomentum,
                      false);
    e = Event::from(glide);
    // Momentum appears in its own field and leaves the phase empty, so gliding after a swipe
    // cannot be taken for the start or change of a new one.
    EXPECT_EQ(e.phase, Phase::none);
    EXPECT_EQ(e.momentumPhase, Phase::changed);

    QWheelEvent end(at, at, QPoint(), QPoint(), Qt::NoButton, Qt::NoModifier, Qt::ScrollEnd, false);
    EXPECT_EQ(Event::from(end).phase, Phase::ended);
}

TEST(SwipeGestureHandler, ReleasingItStopsTheMonitorAndDropsTheCallbacks) {
    auto handler = std::make_unique<SwipeGestureHandler>();
    bool called = false;
    handler->onSwipeLeft = [&] { called = true; };
    handler->monitor = SwipeGestureHandler::installScrollMonitor(*handler);
    // A QPointer becomes null when its object is deleted, so it shows that stopMonitoring
    // destroyed the monitor and did not merely let go of it.
    QPointer<QObject> monitor = handler->monitor.get();
    handler->stopMonitoring();
    EXPECT_FALSE(monitor);
    handler->clearCallbacks();
    // A step to the left would call onSwipeLeft. With the callbacks dropped it has to pass without
    // a call, and without a failure on the empty functions.
    handler->handleMouseWheel(-1, 0, 1);
    EXPECT_FALSE(called);
}

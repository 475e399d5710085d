// The pinch recogniser frame by frame: tables of touch frames, anchor
// answers and Dock swipes, each with the answer (swallow or pass) and the
// callbacks it must give.

#include "PinchTestSupport.h"

#include "pinch_helper/TrackpadMonitor.h"

#include <gtest/gtest.h>

#include <ostream>

namespace mosaro::test {
namespace {

using P = TouchPhase;

// The kind decides which fields count: event uses t, event and swallow, anchor uses id and
// progress, desktop uses desktopShown. The list out is compared for each kind, so an empty one
// demands that no callback comes.
struct Step {
    enum class Kind { event, anchor, desktop };
    Kind kind = Kind::event;
    // Counted from the start and not from the step before. Only event steps set the clock; the
    // others happen at the time of the last event.
    double t = 0; // seconds after the start of the scenario
    GestureEvent event;
    bool swallow = false;
    std::uint64_t id = 0;
    double progress = 0;
    bool desktopShown = false;
    std::vector<Out> out;
};

// Leaves kind at its default, event. Without a list of outs the frame must cause no callback.
Step at(double t, GestureEvent event, bool swallow, std::vector<Out> out = {}) {
    Step step;
    step.t = t;
    step.event = std::move(event);
    step.swallow = swallow;
    step.out = std::move(out);
    return step;
}

// Short form for plain touch frames. An empty frame has to be written as std::vector<Touch>{},
// because bare braces would not say which overload is meant.
Step at(double t, std::vector<Touch> touches, bool swallow, std::vector<Out> out = {}) {
    return at(t, touchEvent(std::move(touches)), swallow, std::move(out));
}

// The app's answer to an ANCHOR callback. Its out stays empty, so taking the anchor must not
// report anything by itself; the first progress comes with a later frame. With the anchor 0.5 and
// the spread going from 0.30 to 0.27, that frame gives 0.5 + 0.2 = 0.7.
Step answer(std::uint64_t id, double progress) {
    Step step;
    step.kind = Step::Kind::anchor;
    step.id = id;
    step.progress = progress;
    return step;
}

// The desktop changes outside the recogniser.
Step desktopBecomes(bool shown) {
    // The runner writes the fake's flag directly instead of calling set, so no DESKTOP entry
    // appears and the recogniser can learn of the change only by asking isActive.
    Step step;
    step.kind = Step::Kind::desktop;
    step.desktopShown = shown;
    return step;
}

// Names for the answer of the event handler: true keeps the event from the system, false lets it
// through.
constexpr bool swallow = true;
constexpr bool pass = false;

// The phase defaults to Moved, so a first frame asks for Began. Changing cx alone moves all
// fingers together and leaves the spread as it is: 0.5 to 0.55 is a pure sideways swipe without
// any pinch.
std::vector<Touch> r4(double spread, P phase = P::Moved, double cx = 0.5) {
    return ring(4, spread, phase, cx);
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct Scenario {
    std::string name;
    int fingers = 4;
    bool desktopShownAtStart = false;
    std::vector<Step> steps;
};

// Lets GoogleTest print the scenario's name for the parameter instead of a dump of its bytes.
std::ostream& operator<<(std::ostream& os, const Scenario& scenario) {
    return os << scenario.name;
}

// For failure messages only. std::to_string gives six decimals, so 0.2 shows as 0.200000, and two
// values that differ by less than that can look alike here and still fail the check.
std::string describe(const std::vector<Out>& outs) {
    std::string text;
    for (const Out& out : outs) {
        text += (text.empty() ? "" : ", ") + out.verb + " " + std::to_string(out.value);
    }
    return "[" + text + "]";
}

// Holds no state: the test body builds its own fakes and monitor, so nothing carries over from one
// scenario to the next.
class PinchRecognitionTable : public ::testing::TestWithParam<Scenario> {};

TEST_P(PinchRecognitionTable, GivesTheAnswersAndLinesOfEachFrame) {
    const Scenario& scenario = GetParam();
    // One log shared by the monitor's callbacks and the fake desktop, so the order between them is
    // checked too, such as DESKTOP before RELEASE. It is declared first because the others keep
    // references to it and must go before it.
    std::vector<Out> out;
    FakeTap tap;
    FakeDesktop desktop(out);
    // Set before the monitor exists, so the desktop counts as shown from the first frame on.
    desktop.active = scenario.desktopShownAtStart;
    ManualPinchClock clock;
    // This test never fires a timer or runs a posted task, so each expected callback has to come
    // directly from the step that is being played.
    ManualTimers timers;
    // Declared after the fakes, so it is destroyed before the objects it was given.
    TrackpadMonitor monitor(tap, desktop, clock, timers);
    // Ids share the double field of Out with progress, which is exact up to 2^53; the table only
    // uses 1 and 2.
    monitor.onGestureStart = [&](std::uint64_t id) { out.push_back({"ANCHOR", static_cast<double>(id)}); };
    monitor.onProgress = [&](double p) { out.push_back({"PROGRESS", p}); };
    monitor.onRelease = [&](double p) { out.push_back({"RELEASE", p}); };
    monitor.onGestureCancel = [&] { out.push_back({"CANCEL", 0}); };
    monitor.setFingerCount(scenario.fingers);
    monitor.start();
    // Without an installed handler the fake's send returns false, which looks the same as pass, so
    // going on would give misleading results.
    ASSERT_TRUE(tap.installed);

    // Step times are added to this, so the table does not depend on the time at which the manual
    // clock begins.
    const double start = clock.now();
    for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
        const Step& step = scenario.steps[i];
        // The index starts at 0 and counts anchor and desktop steps as well; those report time 0
        // because they have none.
        SCOPED_TRACE("step " + std::to_string(i) + " at " + std::to_string(step.t));
        // Keeps the check to what this one step caused, and before the first step drops whatever
        // the start recorded.
        out.clear();
        switch (step.kind) {
        case Step::Kind::anchor:
            monitor.provideAnchor(step.id, step.progress);
            break;
        case Step::Kind::desktop:
            desktop.active = step.desktopShown;
            break;
        case Step::Kind::event:
            // The clock must move before the event is sent, since cool-down, pause and tail are
            // judged by the time at which the frame arrives.
            clock.set(start + step.t);
            EXPECT_EQ(tap.send(step.event), step.swallow);
            break;
        }
        // Ends the test on a different count, because the loop below uses the same index for both
        // lists.
        ASSERT_EQ(out.size(), step.out.size()) << "got " << describe(out) << ", want " << describe(step.out);
        for (std::size_t k = 0; k < out.size(); ++k) {
            EXPECT_EQ(out[k].verb, step.out[k].verb);
            // The ring's positions come from sines and cosines, so the spread computed from them
            // is only nearly the round number in the table.
            EXPECT_NEAR(out[k].value, step.out[k].value, 1e-9) << out[k].verb;
        }
    }
}

// Progress is the anchor plus the spread lost divided by 0.15, held between 0 and 1: from 0.30 to
// 0.24 adds 0.4, and to 0.12 would add 0.8 + 0.4 and ends at 1.0. Spreading subtracts, so 0.33 on
// an anchor of 1.0 gives 0.8. The desktop is not yet shown at a gain of 0.10 but is at 0.13. A new
// gesture is refused 0.14 s after a release and accepted after 0.31 s. After a release on an open
// grid, a Dock swipe is swallowed 0.99 s later and passes 1.01 s later.
const Scenario scenarios[] = {
    {"FourFingerPinchFromHiddenGrid",
     4,
     false,
     {
         at(0.00, r4(0.30, P::Began), swallow, {{"ANCHOR", 1}}),
         at(0.01, r4(0.27), swallow), // no progress before the anchor
         answer(1, 0.0), at(0.02, r4(0.27), swallow, {{"PROGRESS", 0.2}}),
         at(0.03, r4(0.24), swallow, {{"PROGRESS", 0.4}}), at(0.04, r4(0.18), swallow, {{"PROGRESS", 0.8}}),
         at(0.05, r4(0.12), swallow, {{"PROGRESS", 1.0}}), // clamped
         at(0.06, lifting(r4(0.12)), swallow, {{"RELEASE", 1.0}}),
         at(0.07, ring(3, 0.12), pass),                          // three fingers left: not ours
         at(0.20, r4(0.30, P::Began), swallow),                  // cool-down: no new gesture
         at(0.37, r4(0.30, P::Began), swallow, {{"ANCHOR", 2}}), // 0.31 s after the release
     }},
    {"FourFingerSpreadShowsTheDesktop",
     4,
     false,
     {
         at(0.00, r4(0.30, P::Began), swallow, {{"ANCHOR", 1}}),
         answer(1, 0.0),
         at(0.01, r4(0.33), swallow, {{"PROGRESS", 0.0}}),
         at(0.02, r4(0.40), swallow, {{"PROGRESS", 0.0}}),
         at(0.03, r4(0.43), swallow, {{"DESKTOP", 1}, {"RELEASE", 0.0}}),
         at(0.04, r4(0.45), swallow), // cool-down
         at(0.05, lifting(r4(0.45), 4), swallow),
         at(0.60, untouchedEvent(), pass),
     }},
    {"ThreeFingerSpreadNeverShowsTheDesktop",
     3,
     false,
     {
         at(0.00, ring(3, 0.30, P::Began), swallow, {{"ANCHOR", 1}}),
         answer(1, 0.0),
         at(0.01, ring(3, 0.43), swallow, {{"PROGRESS", 0.0}}),
         at(0.02, lifting(ring(3, 0.45)), swallow, {{"RELEASE", 0.0}}),
     }},
    {"DesktopShownAtTheStartIsHiddenAgainOnLift",
     4,
     true,
     {
         at(0.00, r4(0.30, P::Began), swallow, {{"ANCHOR", 1}}),
         answer(1, 0.0),
         at(0.01, r4(0.27), swallow), // no progress while the desktop is shown
         at(0.02, r4(0.20), swallow),
         at(0.03, lifting(r4(0.20)), swallow, {{"DESKTOP", 0}, {"RELEASE", 0.0}}),
     }},
    {"DesktopHiddenMeanwhileIsLeftAlone",
     4,
     true,
     {
         at(0.00, r4(0.30, P::Began), swallow, {{"ANCHOR", 1}}),
         answer(1, 0.0),
         at(0.01, r4(0.27), swallow),
         desktopBecomes(false),
         at(0.02, lifting(r4(0.27)), swallow, {{"RELEASE", 0.0}}),
     }},
    {"DesktopShownWithOpenGridDoesNotHoldProgress",
     4,
     true,
     {
         at(0.00, r4(0.30, P::Began), swallow, {{"ANCHOR", 1}}),
         answer(1, 1.0),
         at(0.01, r4(0.33), swallow, {{"PROGRESS", 0.8}}),
         at(0.02, lifting(r4(0.33)), swallow, {{"RELEASE", 0.8}}),
     }},
    {"ThreeFingersNeedExactlyThreeNonRestingTouches",
     3,
     false,
     {
         at(0.00, ring(4, 0.30, P::Began), pass),
         at(0.01, ring(5, 0.30, P::Began), pass),
         at(0.02, ring(2, 0.30, P::Began), pass),
         at(0.03, withRestingThumb(ring(3, 0.30, P::Began)), swallow, {{"ANCHOR", 1}}),
     }},
    {"FiveFingersCountWithFourConfigured",
     4,
     false,
     {
         at(0.00, ring(5, 0.30, P::Began), swallow, {{"ANCHOR", 1}}),
         answer(1, 0.0),
         at(0.01, ring(5, 0.27), swallow, {{"PROGRESS", 0.2}}),
     }},
    {"RestingThumbIsNoFinger",
     4,
     false,
     {
         at(0.00, withRestingThumb(ring(3, 0.30, P::Began)), pass),
         at(0.01, withRestingThumb(r4(0.30, P::Began)), swallow, {{"ANCHOR", 1}}),
     }},
    {"LiftWhileWaitingCancels",
     4,
     false,
     {
         at(0.00, r4(0.30, P::Began), swallow, {{"ANCHOR", 1}}),
         at(0.01, lifting(r4(0.30)), swallow, {{"CANCEL", 0}}),
         at(0.10, r4(0.30, P::Began), swallow), // cool-down after a cancel too
         at(0.40, r4(0.30, P::Began), swallow, {{"ANCHOR", 2}}),
         answer(1, 0.5), // stale: gesture 2 keeps waiting
         at(0.41, r4(0.27), swallow),
         answer(2, 0.5),
         at(0.42, r4(0.27), swallow, {{"PROGRESS", 0.7}}),
         answer(2, 0.0), // after acceptance: ignored
         at(0.43, r4(0.24), swallow, {{"PROGRESS", 0.9}}),
     }},
    {"AnchorAboveOneCountsAsOne",
     4,
     false,
     {
         at(0.00, r4(0.30, P::Began), swallow, {{"ANCHOR", 1}}),
         answer(1, 1.5),
         at(0.01, r4(0.33), swallow, {{"PROGRESS", 0.8}}),
         at(0.02, lifting(r4(0.33)), swallow, {{"RELEASE", 0.8}}),
     }},
    {"LiftWithoutMovementReleasesWithTheAnchor",
     4,
     false,
     {
         at(0.00, r4(0.30, P::Began), swallow, {{"ANCHOR", 1}}),
         answer(1, 0.5),
         at(0.01, lifting(r4(0.30)), swallow, {{"RELEASE", 0.5}}),
     }},
    {"CoherentSwipeOnHiddenGridYieldsUntilLift",
     4,
     false,
     {
         at(0.00, r4(0.30, P::Began), swallow, {{"ANCHOR", 1}}), answer(1, 0.0),
         at(0.01, r4(0.30, P::Moved, 0.55), pass, {{"RELEASE", 0.0}}),
         at(0.02, r4(0.30, P::Moved, 0.58), pass), at(0.03, dockSwipe(1), pass),
         at(0.04, lifting(r4(0.30, P::Moved, 0.60), 4), pass),
         at(0.05, r4(0.30, P::Began), swallow, {{"ANCHOR", 2}}), // no cool-down after yielding
     }},
    {"YieldingEndsAfterAPauseOfMoreThanASecond",
     4,
     false,
     {
         at(0.00, r4(0.30, P::Began), swallow, {{"ANCHOR", 1}}),
         answer(1, 0.0),
         at(0.01, r4(0.30, P::Moved, 0.55), pass, {{"RELEASE", 0.0}}),
         at(0.50, r4(0.30, P::Moved, 0.58), pass),
         at(1.50, r4(0.30, P::Moved, 0.58), pass), // exactly one second: still yielding
         at(2.60, r4(0.30, P::Moved, 0.58), swallow, {{"ANCHOR", 2}}),
     }},
    {"SwipeOnOpenGridIsHeldAndJudgedAgain",
     4,
     false,
     {
         at(0.00, r4(0.30, P::Began), swallow, {{"ANCHOR", 1}}),
         answer(1, 0.5),
         at(0.01, r4(0.30, P::Moved, 0.55), swallow),
         at(0.02, r4(0.27), swallow, {{"PROGRESS", 0.7}}),
     }},
    {"DockSwipesWhileWaitingAreSwallowed",
     4,
     false,
     {
         at(0.00, r4(0.30, P::Began), swallow, {{"ANCHOR", 1}}),
         at(0.01, dockSwipe(1), swallow),
         at(0.02, dockSwipe(2), swallow),
         at(0.03, dockSwipe(3), swallow),
         at(0.04, dockSwipe(9), pass),
         at(0.05, lifting(r4(0.30)), swallow, {{"CANCEL", 0}}),
     }},
    {"DockPinchPassesWithThreeFingers",
     3,
     false,
     {
         at(0.00, dockSwipe(3), pass),
     }},
    {"HorizontalDockSwipeAbandonsUnclassifiedGesture",
     4,
     false,
     {
         at(0.00, r4(0.30, P::Began), swallow, {{"ANCHOR", 1}}),
         answer(1, 0.0),
         at(0.01, r4(0.30), swallow), // undecided
         at(0.02, dockSwipe(1), pass, {{"RELEASE", 0.0}}),
         at(0.03, r4(0.27), pass),
         at(0.04, dockSwipe(1), pass),
     }},
    {"CommittedPinchSwallowsVerticalButYieldsToHorizontalSwipe",
     4,
     false,
     {
         at(0.00, r4(0.30, P::Began), swallow, {{"ANCHOR", 1}}), answer(1, 0.0),
         at(0.01, r4(0.24), swallow, {{"PROGRESS", 0.4}}), at(0.02, dockSwipe(2), swallow),
         at(0.03, dockSwipe(1), pass, {{"RELEASE", 0.0}}), // back to the anchor
     }},
    {"OpenGridSwallowsDockSwipes",
     4,
     false,
     {
         at(0.00, r4(0.30, P::Began), swallow, {{"ANCHOR", 1}}),
         answer(1, 0.6),
         at(0.01, dockSwipe(1), swallow),
         at(0.02, dockSwipe(2), swallow),
     }},
    {"DockSwipeWithoutGestureYieldsUntilLift",
     4,
     false,
     {
         at(0.00, dockSwipe(1), pass),
         at(0.01, r4(0.30, P::Began), pass),
         at(0.02, lifting(r4(0.30), 4), pass),
         at(0.03, r4(0.30, P::Began), swallow, {{"ANCHOR", 1}}),
     }},
    {"TailAfterLiftingOneOfFiveOnOpenGrid",
     4,
     false,
     {
         at(0.00, ring(5, 0.30, P::Began), swallow, {{"ANCHOR", 1}}), answer(1, 0.5),
         at(0.01, lifting(ring(5, 0.30)), swallow, {{"RELEASE", 0.5}}),
         at(0.02, r4(0.30), swallow), // cool-down
         at(0.50, dockSwipe(1), swallow), at(1.00, dockSwipe(2), swallow),
         at(1.02, dockSwipe(1), pass), // the tail is over
     }},
    {"LiftingEveryFingerEndsTheTail",
     4,
     false,
     {
         at(0.00, ring(5, 0.30, P::Began), swallow, {{"ANCHOR", 1}}),
         answer(1, 0.5),
         at(0.01, lifting(ring(5, 0.30)), swallow, {{"RELEASE", 0.5}}),
         at(0.10, lifting(r4(0.30), 4), swallow), // fingers were enough a moment ago
         at(0.20, dockSwipe(1), pass),
     }},
    {"NoTailOnHiddenGrid",
     4,
     false,
     {
         at(0.00, ring(5, 0.30, P::Began), swallow, {{"ANCHOR", 1}}),
         answer(1, 0.0),
         at(0.01, lifting(ring(5, 0.30)), swallow, {{"RELEASE", 0.0}}),
         at(0.20, dockSwipe(1), pass),
     }},
    {"FewerFingersForAMomentKeepTheGesture",
     4,
     false,
     {
         at(0.00, r4(0.30, P::Began), swallow, {{"ANCHOR", 1}}),
         answer(1, 0.0),
         at(0.01, r4(0.27), swallow, {{"PROGRESS", 0.2}}),
         at(0.02, ring(3, 0.25), swallow),
         at(0.03, r4(0.24), swallow, {{"PROGRESS", 0.4}}),
     }},
    {"EventsWithoutTouchesGetTheDefaultAnswer",
     4,
     false,
     {
         at(0.00, untouchedEvent(), pass),
         at(0.01, r4(0.30, P::Began), swallow, {{"ANCHOR", 1}}),
         at(0.02, untouchedEvent(), swallow), // a gesture is active
         at(0.03, lifting(r4(0.30)), swallow, {{"CANCEL", 0}}),
         at(0.30, untouchedEvent(), swallow), // four fingers 0.29 s ago
         at(0.60, untouchedEvent(), pass),
     }},
    {"EmptyFramesNeverStartAGesture",
     0,
     false,
     {
         at(0.00, std::vector<Touch>{}, pass),
         at(0.01, withRestingThumb({}), pass),
     }},
};

// Runs each entry of the table as a test of its own, named after the scenario, so a single one can
// be picked with a filter. A new case needs only a new entry above.
INSTANTIATE_TEST_SUITE_P(Frames, PinchRecognitionTable, ::testing::ValuesIn(scenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return info.param.name; });

} // namespace
} // namespace mosaro::test

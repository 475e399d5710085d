// The touch sources: reports of the touchpad's slots turned into touches,
// the search for a touchpad, and the replay file's lines.

#include "platform/gesture/EvdevGestureTap.h"
#include "platform/gesture/ReplayGestureTap.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace mosaro::test {
namespace {

using Slot = TouchSlotFrames::Slot;

// Each call to frame takes the state of the slots and compares it with the call before, so the
// order of the calls below matters. A finger is followed by its identity, the first field of Slot,
// and not by its slot.
TEST(TouchSlotFrames, GivesPhasesFromOneReportToTheNext) {
    TouchSlotFrames frames;
    // x runs from 0 to 1000 and y from 0 to 500, so raw (250, 100) becomes (0.25, 0.2).
    frames.setRange(0, 1000, 0, 500);
    EXPECT_FALSE(frames.frame({Slot{}, Slot{}}).has_value()); // nothing on the pad

    auto touches = frames.frame({Slot{7, 250, 100, false}, Slot{}});
    ASSERT_TRUE(touches.has_value());
    ASSERT_EQ(touches->size(), 1u);
    EXPECT_EQ((*touches)[0].identity, 7u);
    EXPECT_EQ((*touches)[0].phase, TouchPhase::Began);
    EXPECT_DOUBLE_EQ((*touches)[0].position.x, 0.25);
    EXPECT_DOUBLE_EQ((*touches)[0].position.y, 0.2);

    touches = frames.frame({Slot{7, 250, 100, false}, Slot{8, 900, 400, true}});
    ASSERT_EQ(touches->size(), 2u);
    EXPECT_EQ((*touches)[0].phase, TouchPhase::Stationary);
    EXPECT_EQ((*touches)[1].phase, TouchPhase::Began);
    EXPECT_TRUE((*touches)[1].resting);

    // Finger 7 moves from 250 to 300, and the second slot is empty. Finger 8 has no position in
    // this report, so its Ended touch repeats the last one, 900 / 1000 = 0.9.
    touches = frames.frame({Slot{7, 300, 100, false}, Slot{}});
    ASSERT_EQ(touches->size(), 2u);
    EXPECT_EQ((*touches)[0].phase, TouchPhase::Moved);
    EXPECT_EQ((*touches)[1].phase, TouchPhase::Ended);
    EXPECT_EQ((*touches)[1].identity, 8u);
    EXPECT_DOUBLE_EQ((*touches)[1].position.x, 0.9); // where it left

    // A new finger in the same slot within one report: one ended, one began.
    touches = frames.frame({Slot{9, 500, 250, false}, Slot{}});
    ASSERT_EQ(touches->size(), 2u);
    EXPECT_EQ((*touches)[0].identity, 7u);
    EXPECT_EQ((*touches)[0].phase, TouchPhase::Ended);
    EXPECT_EQ((*touches)[1].identity, 9u);
    EXPECT_EQ((*touches)[1].phase, TouchPhase::Began);

    // The report that lifts the last finger still has a value, to carry the Ended touch. The next
    // one, empty before and after, has none.
    touches = frames.frame({Slot{}, Slot{}});
    ASSERT_EQ(touches->size(), 1u);
    EXPECT_EQ((*touches)[0].phase, TouchPhase::Ended);
    EXPECT_FALSE(frames.frame({Slot{}, Slot{}}).has_value());
}

TEST(TouchSlotFrames, KeepsPositionsInsideTheUnitSquareAndSurvivesAnEmptyRange) {
    TouchSlotFrames frames;
    // A plain division by the x range would divide by zero, and y runs backwards. A NaN would fail
    // the comparisons below, since it is neither >= 0 nor <= 1.
    frames.setRange(100, 100, 0, -5);
    const auto touches = frames.frame({Slot{1, 5000, -70, false}});
    ASSERT_TRUE(touches.has_value());
    EXPECT_GE((*touches)[0].position.x, 0.0);
    EXPECT_LE((*touches)[0].position.x, 1.0);
    EXPECT_GE((*touches)[0].position.y, 0.0);
    EXPECT_LE((*touches)[0].position.y, 1.0);
}

TEST(EvdevGestureTap, FindsNoTouchpadInAnEmptyFolder) {
    QTemporaryDir folder;
    EvdevGestureTap tap(folder.path().toStdString());
    EXPECT_FALSE(tap.isAvailable());
    EXPECT_FALSE(tap.install(
        true, [](const GestureEvent&) { return false; }, [] {}));
    EXPECT_TRUE(tap.devicePath().empty());
}

TEST(EvdevGestureTap, SkipsFilesThatAreNoInputDevices) {
    QTemporaryDir folder;
    // event0 and event1 are named like device nodes but are ordinary files, so the name alone must
    // not be enough. The other two do not have the eventN form.
    for (const char* name : {"event0", "event1", "mouse0", "eventx"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a device");
    }
    EvdevGestureTap tap(folder.path().toStdString());
    EXPECT_FALSE(tap.isAvailable());
    EXPECT_FALSE(tap.install(
        false, [](const GestureEvent&) { return false; }, [] {}));
}

TEST(EvdevGestureTap, AMissingFolderIsNoTouchpad) {
    EvdevGestureTap tap("/nonexistent/mosaro-input");
    EXPECT_FALSE(tap.isAvailable());
}

TEST(ReplayLines, ReadEveryKindOfEntry) {
    std::string error;
    // A touch reads identity:phase:x,y with an optional :rest at the end, and a dash stands for a
    // touch without an identity.
    auto entry = ReplayGestureTap::parseLine(
        "frame 0.25 1:began:0.3,0.4 -:moved:0.5,0.6 3:stationary:0.1,0.9:rest", error);
    ASSERT_TRUE(entry.has_value()) << error;
    EXPECT_EQ(entry->time, 0.25);
    EXPECT_EQ(entry->event.type, GestureEvent::gestureType);
    ASSERT_TRUE(entry->event.touches.has_value());
    const auto& touches = *entry->event.touches;
    ASSERT_EQ(touches.size(), 3u);
    EXPECT_EQ(touches[0].identity, 1u);
    EXPECT_EQ(touches[0].phase, TouchPhase::Began);
    EXPECT_EQ(touches[0].position.x, 0.3);
    EXPECT_EQ(touches[0].position.y, 0.4);
    EXPECT_FALSE(touches[1].identity.has_value());
    EXPECT_TRUE(touches[2].resting);
    EXPECT_EQ(touches[2].phase, TouchPhase::Stationary);

    // A frame without touches has an empty list, while untouched below has no list at all; the two
    // are different events.
    entry = ReplayGestureTap::parseLine("frame 1", error);
    ASSERT_TRUE(entry.has_value());
    EXPECT_TRUE(entry->event.touches->empty());

    entry = ReplayGestureTap::parseLine("untouched 2.5", error);
    ASSERT_TRUE(entry.has_value());
    EXPECT_FALSE(entry->event.touches.has_value());

    // Leading blanks, a tab between words and a carriage return at the end are all accepted. 3 is
    // the time and 1 the motion.
    entry = ReplayGestureTap::parseLine("  swipe\t3 1\r", error);
    ASSERT_TRUE(entry.has_value()) << error;
    EXPECT_EQ(entry->event.type, GestureEvent::dockSwipeEventType);
    EXPECT_EQ(entry->event.hidType, 23);
    EXPECT_EQ(entry->event.swipeMotion, 1);

    entry = ReplayGestureTap::parseLine("wait", error);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->kind, ReplayGestureTap::Entry::Kind::wait);

    // No entry comes back here either, so the empty error is what tells a skipped line from a bad
    // one.
    for (const char* skipped : {"", "   ", "# a comment", "  # indented"}) {
        EXPECT_FALSE(ReplayGestureTap::parseLine(skipped, error).has_value());
        EXPECT_TRUE(error.empty()) << skipped;
    }
}

TEST(ReplayLines, RefuseWhatDoesNotRead) {
    // Among these are a missing time, a surplus word, an unknown phase and nan, which common
    // number parsers accept but which is no position.
    const char* bad[] = {
        "frame",
        "frame x",
        "frame 0 1:began:0.3",
        "frame 0 1:jumped:0.3,0.4",
        "frame 0 a:began:0.3,0.4",
        "frame 0 1:began:0.3,0.4:sitting",
        "frame 0 1:began:0.3,nan",
        "swipe 0",
        "swipe 0 x",
        "swipe 0 1 2",
        "untouched",
        "untouched 0 1",
        "wait 1",
        "tap 0",
    };
    for (const char* line : bad) {
        std::string error;
        EXPECT_FALSE(ReplayGestureTap::parseLine(line, error).has_value()) << line;
        EXPECT_FALSE(error.empty()) << line;
    }
}

TEST(ReplayGestureTap, PlaysUpToEachWaitAndGoesOnWhenResumed) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("replay.txt"));
    {
        // The inner scope closes the file, and so writes it out, before the tap reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The bogus line is skipped without ending the replay: the frame before it and the entries
        // after it all arrive.
        file.write("frame 0.5 1:began:0.1,0.1\nbogus line\nwait\nuntouched 0.75\nswipe 1 2\n");
    }
    std::vector<double> times;
    std::vector<int> types;
    // With this pace the last argument receives each entry's time, and the loop does not wait for
    // those times to pass.
    ReplayGestureTap tap(path.toStdString(), ReplayGestureTap::Pace::frameClock,
                         [&](double t) { times.push_back(t); });
    ASSERT_TRUE(tap.isAvailable());
    ASSERT_TRUE(tap.install(
        false,
        [&](const GestureEvent& event) {
            types.push_back(event.type);
            return false;
        },
        [] {}));
    EXPECT_TRUE(types.empty()); // nothing before the loop runs
    QCoreApplication::processEvents();
    EXPECT_EQ(types, std::vector<int>{29});
    EXPECT_TRUE(tap.isWaiting());
    // A second turn of the loop brings nothing while the tap waits; it goes on after resume.
    QCoreApplication::processEvents();
    EXPECT_EQ(types.size(), 1u);

    tap.resume();
    QCoreApplication::processEvents();
    EXPECT_EQ(types, (std::vector<int>{29, 29, 30}));
    EXPECT_EQ(times, (std::vector<double>{0.5, 0.75, 1.0}));
}

// Real-time pacing, checked only from below: no entry comes before its time
// (counted again from a resume), which a busy machine cannot make fail. A
// replay that ignored the pace would deliver everything at once.
TEST(ReplayGestureTap, InRealTimeNoEntryComesBeforeItsTime) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("replay.txt"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("frame 0 1:began:0.1,0.1\nframe 0.2 1:moved:0.2,0.1\nframe 0.4 1:moved:0.3,0.1\n"
                   "wait\nframe 1.0 1:moved:0.4,0.1\nframe 1.3 1:ended:0.4,0.1\n");
    }
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    std::vector<double> elapsed; // since the install, or since the resume after the wait
    // Taken before the tap exists, so the measured times can be too long but not too short, which
    // a lower bound allows. The callback reads base by reference, so setting it again before
    // resume restarts the count.
    Clock::time_point base = Clock::now();
    ReplayGestureTap tap(path.toStdString(), ReplayGestureTap::Pace::realTime);
    ASSERT_TRUE(tap.install(
        false,
        [&](const GestureEvent&) {
            elapsed.push_back(seconds(Clock::now() - base));
            return false;
        },
        [] {}));
    const auto waitFor = [](const std::function<bool()>& done) {
        QDeadlineTimer limit(20000); // a failure, not a measurement
        // The loop runs in slices of at most 50 ms, so done and the limit are looked at again even
        // when no event arrives.
        while (!done() && !limit.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        return done();
    };
    ASSERT_TRUE(waitFor([&] { return tap.isWaiting(); }));
    ASSERT_EQ(elapsed.size(), 3u);
    base = Clock::now();
    tap.resume();
    ASSERT_TRUE(waitFor([&] { return elapsed.size() == 5; }));

    // Each entry's time from its start: 0, 0.2, 0.4, then 0 and 0.3 after the resume.
    const double due[] = {0, 0.2, 0.4, 0, 0.3};
    // Entry 1 is due at 0.2 s, so it must take at least 0.2 * 0.95 - 0.001 = 0.189 s. The first
    // entry after the wait sets a new zero, which makes the last one due at 1.3 - 1.0 = 0.3.
    for (std::size_t i = 0; i < 5; ++i) {
        // Timers may fire up to 5 % early, and whole milliseconds are asked for.
        EXPECT_GE(elapsed[i], due[i] * 0.95 - 0.001) << "entry " << i;
    }
}

TEST(ReplayGestureTap, RemovedTapDeliversNothingMore) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("replay.txt"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("frame 0 1:began:0.1,0.1\nframe 0.1 1:moved:0.2,0.1\n");
    }
    int delivered = 0;
    ReplayGestureTap tap(path.toStdString(), ReplayGestureTap::Pace::frameClock);
    ASSERT_TRUE(tap.install(
        false,
        [&](const GestureEvent&) {
            ++delivered;
            // The second frame is still to come at this point, and removing the tap must drop it.
            // The two turns of the loop below would give it time to show up.
            tap.remove(); // from inside a delivery
            return false;
        },
        [] {}));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, 1);
}

TEST(ReplayGestureTap, AMissingFileCannotBeInstalled) {
    ReplayGestureTap tap("/nonexistent/mosaro-replay.txt", ReplayGestureTap::Pace::frameClock);
    EXPECT_FALSE(tap.isAvailable());
    EXPECT_FALSE(tap.install(
        false, [](const GestureEvent&) { return false; }, [] {}));
}

} // namespace
} // namespace mosaro::test

// The application's end of the pinch helper: its line handling, and the
// supervision of real processes (the built MosaroPinchHelper fed by a replay
// file, and small shell scripts that misbehave on purpose). Timers run on
// the manual clock; process output is waited for with bounded waits.

#include "LogLines.h"
#include "PinchHelperEnvironment.h"

#include "shell/PinchHelperClient.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <numbers>
#include <vector>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// An upper bound in milliseconds, spent in full only when a condition fails to come true. A
// passing wait ends as soon as its predicate holds.
constexpr int kWaitMs = 20000;

// Runs the event loop while it waits, which is what lets process output and exits arrive. It does
// not move the manual clock, so timers of the client stay where they are. The result is false on a
// timeout, so callers have to check it.
template <typename Predicate> bool waitFor(Predicate predicate) {
    return QTest::qWaitFor(predicate, kWaitMs);
}

// What the owner was told, in order: "start", "progress <p>", "release <p>".
struct Owner {
    QStringList events;
    // Handed back to the client at the start of a gesture, so set it before the first ANCHOR line
    // arrives.
    double anchor = 0;

    // The callbacks keep a pointer to this object, so it must stay in place while the client can
    // still call them.
    void attach(PinchHelperClient& client) {
        client.onGestureStart = [this] {
            events << QStringLiteral("start");
            return anchor;
        };
        // The default number format keeps six significant digits. Values read back through
        // values() are rounded accordingly, so the close comparisons below work because the
        // expected numbers are short ones such as 0.2.
        client.onProgress = [this](double p) { events << QStringLiteral("progress %1").arg(p); };
        client.onRelease = [this](double p) { events << QStringLiteral("release %1").arg(p); };
    }
    // Matches the kind followed by a blank, so "start", which carries no number, is not picked up
    // by any kind.
    std::vector<double> values(const QString& kind) const {
        std::vector<double> out;
        for (const QString& event : events) {
            if (event.startsWith(kind + QLatin1Char(' '))) {
                out.push_back(event.mid(kind.size() + 1).toDouble());
            }
        }
        return out;
    }
};

// A client whose writes go into a list instead of a helper.
class LineClient : public PinchHelperClient {
public:
    QStringList written;
    // False plays a client without a running helper, where a send must leave no trace.
    bool haveInput = true;
    bool writeFails = false;

protected:
    bool hasHelperInput() const override { return haveInput; }
    // On failure the text goes out through error and ends up in the client's log line, which a
    // test below compares in full.
    bool writeToHelper(const QByteArray& bytes, QString* error) override {
        if (writeFails) {
            *error = QStringLiteral("Broken pipe");
            return false;
        }
        written << QString::fromUtf8(bytes);
        return true;
    }
};

struct LineCase {
    const char* name;
    // Each chunk is one call of consumeOutput, as one read from the pipe would be. Line ends need
    // not fall on chunk borders.
    std::vector<QByteArray> chunks;
    double anchor;
    QStringList events;
    QStringList written;
    bool ready;
    // Whether a gesture is still open after the last chunk: true after an answered ANCHOR, false
    // again after RELEASE or CANCEL.
    bool inFlight;
};

class PinchHelperClientLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(PinchHelperClientLines, HandlesTheHelperOutput) {
    const LineCase& c = GetParam();
    LineClient client;
    Owner owner;
    owner.anchor = c.anchor;
    owner.attach(client);
    // The same client takes all chunks, because an unfinished line has to survive from one call to
    // the next.
    for (const QByteArray& chunk : c.chunks) {
        client.consumeOutput(chunk);
    }
    EXPECT_EQ(owner.events, c.events);
    EXPECT_EQ(client.written, c.written);
    EXPECT_EQ(client.isHelperReady(), c.ready);
    EXPECT_EQ(client.gestureInFlight(), c.inFlight);
}

// The anchor number is an unsigned 64-bit integer: 18446744073709551615 is its largest value and
// is accepted, even with a plus sign, while one more is malformed. Blanks may precede the verb,
// but a second blank before the number, a blank after it or a carriage return spoils the line. The
// answer for 5/13 uses the fewest digits that read back as the same double, yet whole numbers keep
// their ".0". After an overlong line, parsing resumes behind the next line end.
const LineCase lineCases[] = {
    {"PiecesAreJoined", {"REA", "DY\nPROG", "RESS 0.5\n"}, 0, {"progress 0.5"}, {}, true, false},
    {"ACharacterSplitAcrossChunksIsJoinedBeforeDecoding",
     {"READY \xe2\x9c", "\x93\n"},
     0,
     {},
     {},
     true,
     false},
    {"TwoLinesInOneChunkInOrder",
     {"PROGRESS 0.1\nPROGRESS 0.2\n"},
     0,
     {"progress 0.1", "progress 0.2"},
     {},
     false,
     false},
    {"EmptyLinesAreSkipped", {"\n\nPROGRESS 0.3\n"}, 0, {"progress 0.3"}, {}, false, false},
    {"OutputThatIsNotUtf8IsDropped",
     {"PROGRESS 0.4\xff\nPROGRESS 0.6\n"},
     0,
     {"progress 0.6"},
     {},
     false,
     false},
    {"AnchorIsAnsweredWithZero", {"ANCHOR 12\n"}, 0, {"start"}, {"ANCHOR 12 0.0\n"}, false, true},
    {"AnchorIsAnsweredWithOne", {"ANCHOR 12\n"}, 1, {"start"}, {"ANCHOR 12 1.0\n"}, false, true},
    {"AnchorAnswerIsTheShortestRoundTrip",
     {"ANCHOR +18446744073709551615\n"},
     5.0 / 13.0,
     {"start"},
     {"ANCHOR 18446744073709551615 0.38461538461538464\n"},
     false,
     true},
    {"MalformedAnchorsStartNothing",
     {"ANCHOR abc\nANCHOR -5\nANCHOR\nANCHOR \nANCHOR 18446744073709551616\nANCHOR  12\nANCHOR 1.5\n"},
     0,
     {},
     {},
     false,
     false},
    {"ProgressIsPassedOn", {"PROGRESS 0.37\n"}, 0, {"progress 0.37"}, {}, false, false},
    {"MalformedProgressCallsNothing",
     {"PROGRESS\nPROGRESS abc\nPROGRESS  0.37\nPROGRESS 0.37 \nPROGRESS 0.5\r\n"},
     0,
     {},
     {},
     false,
     false},
    // Never an opacity that is not a number.
    {"NonFiniteProgressIsDropped", {"PROGRESS nan\nPROGRESS inf\nRELEASE -inf\n"}, 0, {}, {}, false, false},
    {"BlanksBeforeTheVerbAreSkipped", {"   PROGRESS 0.5\n"}, 0, {"progress 0.5"}, {}, false, false},
    {"VerbsAreCaseSensitiveAndUnknownOnesIgnored",
     {"ready\nHELLO 1\nProgress 0.5\n"},
     0,
     {},
     {},
     false,
     false},
    {"ExtraTextAfterAVerbWithoutArgumentIsIgnored", {"READY now\n"}, 0, {}, {}, true, false},
    {"CancelReleasesAtTheAnchor",
     {"ANCHOR 3\nCANCEL\n"},
     0,
     {"start", "release 0"},
     {"ANCHOR 3 0.0\n"},
     false,
     false},
    {"ReleaseEndsTheGesture",
     {"ANCHOR 4\nPROGRESS 0.6\nRELEASE 0.65\n"},
     0.5,
     {"start", "progress 0.6", "release 0.65"},
     {"ANCHOR 4 0.5\n"},
     false,
     false},
    {"ALineWithoutEndIsDroppedWhenTooLong",
     {QByteArray(PinchHelperClient::maxPendingBytes + 1, 'x'), "yyy\nPROGRESS 0.9\n"},
     0,
     {"progress 0.9"},
     {},
     false,
     false},
};

INSTANTIATE_TEST_SUITE_P(Table, PinchHelperClientLines, ::testing::ValuesIn(lineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PinchHelperClient, MissingCallbacksAreSkippedAndTheAnchorIsZero) {
    LineClient client;
    // Two gestures, one ended by each verb, so every callback the client might use is missing
    // once.
    client.consumeOutput("ANCHOR 5\nPROGRESS 0.5\nRELEASE 0.5\nANCHOR 6\nCANCEL\n");
    EXPECT_EQ(client.written, QStringList({"ANCHOR 5 0.0\n", "ANCHOR 6 0.0\n"}));
    EXPECT_DOUBLE_EQ(client.anchorProgress(), 0.0);
    EXPECT_FALSE(client.gestureInFlight());
}

TEST(PinchHelperClient, DroppedLinesAndFailedWritesAreLogged) {
    LogLines log("Mosaro.pinch");
    LineClient client;
    client.consumeOutput("PROGRESS abc\nREADY\n");
    EXPECT_EQ(log.containing(QStringLiteral("dropped malformed helper line")), 1);
    EXPECT_EQ(log.count(QStringLiteral("PinchHelperClient: helper tap is live")), 1);

    // From here writes fail, but the ANCHOR line itself is well formed, so the gesture opens and
    // only its answer is lost.
    client.writeFails = true;
    client.consumeOutput("ANCHOR 9\n");
    EXPECT_EQ(log.count(QStringLiteral("PinchHelperClient: write to helper failed: Broken pipe")), 1);
    EXPECT_TRUE(client.gestureInFlight()) << "a failed write changes nothing else";

    // Without a helper nothing is written and nothing is logged.
    client.writeFails = false;
    client.haveInput = false;
    client.send(QStringLiteral("QUIT"));
    EXPECT_TRUE(client.written.isEmpty());
    // The log keeps its earlier lines, so 1 is still the failure from above and the send added
    // none.
    EXPECT_EQ(log.containing(QStringLiteral("write to helper failed")), 1);
}

// ---------------------------------------------------------------- real processes

// One replay frame of n fingers evenly on a circle whose mean pairwise
// distance is spread; the last `lifted` fingers in the phase ended.
QString frame(double t, double spread, const char* phase = "moved", int lifted = 0) {
    // Four fingers, matching the fingerCount of 4 that the tests with these frames give to the
    // client.
    constexpr int n = 4;
    // Sums the distances between all pairs of points on a circle of radius 1. Four points have
    // four sides of 1.414 and two diagonals of 2, so the mean is 9.657 / 6 = 1.609.
    double unitSpread = 0;
    int pairs = 0;
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            const double a = 2 * std::numbers::pi * i / n;
            const double b = 2 * std::numbers::pi * j / n;
            unitSpread += std::hypot(std::cos(a) - std::cos(b), std::sin(a) - std::sin(b));
            ++pairs;
        }
    }
    // Distances grow in proportion to the radius, so dividing by the mean for radius 1 gives the
    // wanted spread: 0.30 / 1.609 = 0.186.
    const double radius = spread / (unitSpread / pairs);
    // Seventeen significant digits are enough to read back exactly the same double, so the replay
    // adds no rounding of its own.
    QString line = QStringLiteral("frame %1").arg(t, 0, 'g', 17);
    for (int i = 0; i < n; ++i) {
        const double angle = 2 * std::numbers::pi * i / n;
        // Counts from the end: with one finger lifted index 3 is ended, with four all of them are,
        // and the phase argument then no longer matters.
        const char* p = i >= n - lifted ? "ended" : phase;
        line += QStringLiteral(" %1:%2:%3,%4")
                    .arg(i + 1)
                    .arg(QLatin1String(p))
                    .arg(0.5 + radius * std::cos(angle), 0, 'g', 17)
                    .arg(0.5 + radius * std::sin(angle), 0, 'g', 17);
    }
    return line;
}

class PinchHelperSupervision : public EnvironmentTest {
protected:
    // Bundles of processes stopped by the client are gone (reaped).
    bool noProcessesLeft(const PinchHelperClient& client) {
        // Each process is a child object of the client, so an empty list means that the stopped
        // ones have finished and been deleted. This takes turns of the event loop, hence the wait.
        return waitFor([&] { return client.findChildren<QProcess*>().isEmpty(); });
    }

    // Built before the test body creates a client, so the timers of that client run on this clock
    // from the start.
    ManualClockScope clock;
    HelperEnvironment helperEnv;
    LogLines log{"Mosaro.pinch"};
};

TEST_F(PinchHelperSupervision, RunsTheBundledHelperAndAnswersItsGesture) {
    // Four fingers close from a spread of 0.30 to 0.12, then one finger lifts, then all. The
    // anchor stays at its default of 0, as for a hidden grid.
    helperEnv.replay({
        frame(0.00, 0.30, "began"),
        QStringLiteral("wait"),
        frame(0.02, 0.27),
        frame(0.03, 0.24),
        frame(0.04, 0.12),
        frame(0.05, 0.12, "moved", 1),
        frame(0.06, 0.12, "moved", 4),
    });
    PinchHelperClient client;
    EXPECT_TRUE(
        client.executable().endsWith(QStringLiteral("MosaroMac.app/Contents/MacOS/MosaroPinchHelper")));
    ASSERT_TRUE(QFileInfo(client.executable()).isExecutable()) << client.executable().toStdString();
    Owner owner;
    owner.attach(client);
    client.fingerCount = 4;
    QSignalSpy launched(&client, &PinchHelperClient::helperLaunched);

    client.startSupervision();
    // The launch happens inside startSupervision, so no wait is needed before this check.
    ASSERT_EQ(launched.count(), 1);
    EXPECT_GT(client.processId(), 0);
    EXPECT_TRUE(client.hasReadyCheck());
    ASSERT_TRUE(waitFor([&] { return client.isHelperReady(); }));
    // READY cancels the check that would otherwise cycle the helper after the timeout.
    EXPECT_FALSE(client.hasReadyCheck());
    ASSERT_TRUE(waitFor([&] { return !owner.values(QStringLiteral("release")).empty(); }))
        << owner.events.join(',').toStdString();

    EXPECT_EQ(owner.events.first(), QStringLiteral("start"));
    const auto progress = owner.values(QStringLiteral("progress"));
    // The three moving frames give one value each. The frames with lifted fingers must not add a
    // fourth.
    ASSERT_EQ(progress.size(), 3u) << owner.events.join(',').toStdString();
    // The progress is twice the relative shrinkage: (0.30 - 0.27) / 0.30 = 0.1 gives 0.2, and 0.24
    // gives 0.4 in the same way. At 0.12 the result would be 1.2, which is limited to 1.
    EXPECT_NEAR(progress[0], 0.2, 1e-9);
    EXPECT_NEAR(progress[1], 0.4, 1e-9);
    EXPECT_NEAR(progress[2], 1.0, 1e-9);
    EXPECT_NEAR(owner.values(QStringLiteral("release")).front(), 1.0, 1e-9);
    EXPECT_FALSE(client.gestureInFlight());

    client.stop();
    EXPECT_FALSE(client.isRunning());
    EXPECT_EQ(client.processId(), 0);
    EXPECT_TRUE(noProcessesLeft(client));
    // Longer than both the 5 s ready timeout and the longest relaunch delay of 10 s, so a timer
    // left behind by stop would show itself.
    clock.advance(20);
    EXPECT_EQ(launched.count(), 1) << "a stopped helper is not relaunched";
}

TEST_F(PinchHelperSupervision, AHelperWaitingForTrustIsNeverCycled) {
    helperEnv.missingReplay(); // the tap fails as without a touchpad
    PinchHelperClient client;
    QSignalSpy launched(&client, &PinchHelperClient::helperLaunched);
    client.startSupervision();
    ASSERT_TRUE(
        waitFor([&] { return log.containing(QStringLiteral("could not install its event tap")) > 0; }));
    // Remembered because an unchanged process number is the proof that the helper was left alone.
    const qint64 pid = client.processId();
    // The message tells the client that the helper is alive but cannot listen yet, so waiting for
    // READY no longer has a deadline.
    EXPECT_FALSE(client.hasReadyCheck());

    // Twenty timeouts in a row. With the ready check still armed, the helper would have been
    // replaced long before.
    clock.advance(PinchHelperClient::readyTimeout * 20);
    EXPECT_EQ(client.processId(), pid);
    EXPECT_EQ(launched.count(), 1);
    EXPECT_FALSE(client.hasPendingRestart());
    EXPECT_EQ(log.containing(QStringLiteral("never reported READY")), 0);
    client.stop();
}

TEST_F(PinchHelperSupervision, AHelperKilledMidGestureClosesTheGestureOutOnceAndIsRelaunched) {
    helperEnv.replay({
        frame(0.00, 0.30, "began"),
        QStringLiteral("wait"),
        frame(0.02, 0.27),
        QStringLiteral("wait"), // holds the gesture open
        frame(0.03, 0.24),
    });
    PinchHelperClient client;
    client.fingerCount = 4;
    Owner owner;
    owner.anchor = 0.5;
    owner.attach(client);
    QSignalSpy launched(&client, &PinchHelperClient::helperLaunched);
    client.startSupervision();
    // Waiting for a progress value makes sure that the gesture is open when the process is killed.
    // Killed earlier, there would be nothing to close.
    ASSERT_TRUE(waitFor([&] { return !owner.values(QStringLiteral("progress")).empty(); }))
        << owner.events.join(',').toStdString();
    ASSERT_TRUE(client.gestureInFlight());
    const qint64 pid = client.processId();

    ::kill(pid_t(pid), SIGKILL);
    // SIGKILL cannot be caught, so the helper has no chance to write a RELEASE. The one seen here
    // is made by the client when it notices the exit.
    ASSERT_TRUE(waitFor([&] { return !owner.values(QStringLiteral("release")).empty(); }));
    // The release carries the anchor of 0.5 and not the last progress, so the owner decides as if
    // the gesture had been cancelled.
    EXPECT_EQ(owner.values(QStringLiteral("release")), std::vector<double>{0.5});
    EXPECT_FALSE(client.gestureInFlight());
    EXPECT_EQ(client.processId(), 0);
    EXPECT_TRUE(client.hasPendingRestart());
    EXPECT_EQ(client.restartAttempts(), 1) << "READY had set the count back";
    EXPECT_EQ(log.count(QStringLiteral(
                  "PinchHelperClient: helper exited unexpectedly — relaunch 1/5 in 0.500000s")),
              1);

    // Stops 50 ms short of the 0.5 s delay. The next step ends at 0.55 s, just past it.
    clock.advance(0.45);
    EXPECT_EQ(launched.count(), 1);
    clock.advance(0.1);
    ASSERT_EQ(launched.count(), 2);
    EXPECT_NE(client.processId(), pid);
    EXPECT_EQ(owner.values(QStringLiteral("release")).size(), 1u) << "exactly one release";
    client.stop();
}

TEST_F(PinchHelperSupervision, ASilentHelperIsCycledWithGrowingDelaysThenGivenUpUntilARespawn) {
    // The script replaces itself with cat, which stays alive reading its input and prints nothing.
    // Neither an exit nor a READY can occur, so the ready timeout alone drives this test.
    PinchHelperClient client(
        helperEnv.script(QStringLiteral("silent.sh"), QStringLiteral("exec cat >/dev/null")));
    QSignalSpy launched(&client, &PinchHelperClient::helperLaunched);
    client.startSupervision();
    ASSERT_EQ(launched.count(), 1);

    // Each round is one failed helper: 5 s without READY, then the delay for that round. In the
    // first round the process starts at 0 s, is stopped at 5 s and is replaced at 5.5 s. The small
    // steps of 0.05 s check that neither happens early.
    for (std::size_t i = 0; i < PinchHelperClient::restartBackoff.size(); ++i) {
        const double delay = PinchHelperClient::restartBackoff[i];
        clock.advance(PinchHelperClient::readyTimeout - 0.05);
        ASSERT_GT(client.processId(), 0) << "not cycled before 5 s";
        clock.advance(0.05);
        EXPECT_EQ(client.processId(), 0) << "stopped after 5 s";
        EXPECT_TRUE(client.hasPendingRestart());
        // READY does not arrive, so nothing sets the count back and each round moves on to the
        // next, longer delay.
        EXPECT_EQ(client.restartAttempts(), int(i) + 1);
        clock.advance(delay - 0.05);
        EXPECT_EQ(launched.count(), int(i) + 1) << "relaunch " << i << " not before " << delay << " s";
        clock.advance(0.05);
        EXPECT_EQ(launched.count(), int(i) + 2) << "relaunch " << i << " after " << delay << " s";
    }
    EXPECT_EQ(log.count(QStringLiteral(
                  "PinchHelperClient: helper never reported READY — relaunch 1/5 in 0.500000s")),
              1);
    EXPECT_EQ(log.count(QStringLiteral(
                  "PinchHelperClient: helper never reported READY — relaunch 5/5 in 10.000000s")),
              1);

    // The sixth failure in a row gives up.
    clock.advance(PinchHelperClient::readyTimeout);
    EXPECT_EQ(log.count(QStringLiteral(
                  "PinchHelperClient: helper never reported READY — giving up after 5 attempts. "
                  "Pinch stays off until monitoring is restarted.")),
              1);
    EXPECT_FALSE(client.hasPendingRestart());
    // Supervision is still on although no process is left. This is what allows a later respawn to
    // work without a new start.
    EXPECT_TRUE(client.isRunning());
    clock.advance(60);
    // The first launch and five relaunches, with nothing added during the idle minute.
    EXPECT_EQ(launched.count(), 6);

    // A wake brings it back at once, the count at 0.
    client.respawn();
    EXPECT_EQ(launched.count(), 7);
    EXPECT_EQ(client.restartAttempts(), 0);
    EXPECT_EQ(log.count(QStringLiteral("PinchHelperClient: respawning helper process")), 1);
    client.stop();
    EXPECT_TRUE(noProcessesLeft(client));
}

TEST_F(PinchHelperSupervision, AFailedLaunchIsRetriedUnlessSupervisionStops) {
    PinchHelperClient client(helperEnv.path(QStringLiteral("missing-helper")));
    QSignalSpy launched(&client, &PinchHelperClient::helperLaunched);
    client.startSupervision();
    // The signal stands for a process that really started, so a failed attempt does not emit it.
    EXPECT_EQ(launched.count(), 0);
    EXPECT_EQ(log.containing(QStringLiteral("PinchHelperClient: failed to launch helper:")), 1);
    EXPECT_EQ(log.count(QStringLiteral("PinchHelperClient: launch failed — relaunch 1/5 in 0.500000s")), 1);
    EXPECT_TRUE(client.hasPendingRestart());

    // The retry fails as well, and the second failure in a row moves on to the next delay of 1 s.
    clock.advance(0.5);
    EXPECT_EQ(log.count(QStringLiteral("PinchHelperClient: launch failed — relaunch 2/5 in 1.000000s")), 1);

    client.stop();
    EXPECT_FALSE(client.hasPendingRestart());
    clock.advance(30);
    // The first attempt and its one retry. The stop has cancelled the relaunch that was due a
    // second later.
    EXPECT_EQ(log.containing(QStringLiteral("failed to launch helper")), 2) << "no launch after the stop";
    client.respawn(); // not running: nothing
    EXPECT_EQ(log.containing(QStringLiteral("failed to launch helper")), 2);
}

TEST_F(PinchHelperSupervision, OnlyAFullPathIsEverRun) {
    // A bare name would be looked up in PATH, a relative one in the working folder.
    for (const QString& name : {QStringLiteral("sh"), QStringLiteral("Contents/MacOS/MosaroPinchHelper")}) {
        PinchHelperClient client(name);
        QSignalSpy launched(&client, &PinchHelperClient::helperLaunched);
        client.startSupervision();
        EXPECT_EQ(launched.count(), 0) << name.toStdString();
        // A refused path is treated like any other failed launch, so a relaunch is scheduled and
        // has to be stopped.
        EXPECT_TRUE(client.hasPendingRestart());
        client.stop();
    }
    // One line for each name, worded as a missing bundled helper: the refusal comes before an
    // attempt to start a process.
    EXPECT_EQ(
        log.count(QStringLiteral("PinchHelperClient: failed to launch helper: no helper in our own bundle")),
        2);
}

TEST_F(PinchHelperSupervision, StoppingWritesQuitAndTheExitIsNotTakenForACrash) {
    // Ignores the termination signal, so it lives to read QUIT.
    const QString input = helperEnv.path(QStringLiteral("input.txt"));
    // The script opens a gesture, stores the answer it reads and only then releases, so the anchor
    // answer is sure to be the first line in the file. It then copies each further line and leaves
    // with code 0 on QUIT.
    const QString body = QStringLiteral("trap '' TERM\n"
                                        "echo READY\n"
                                        "echo 'ANCHOR 7'\n"
                                        "IFS= read -r line; printf '%s\\n' \"$line\" >> '%1'\n"
                                        "echo 'RELEASE 0.9'\n"
                                        "while IFS= read -r line; do\n"
                                        "  printf '%s\\n' \"$line\" >> '%1'\n"
                                        "  [ \"$line\" = QUIT ] && exit 0\n"
                                        "done")
                             .arg(input);
    PinchHelperClient client(helperEnv.script(QStringLiteral("polite.sh"), body));
    Owner owner;
    owner.anchor = 1;
    owner.attach(client);
    QSignalSpy launched(&client, &PinchHelperClient::helperLaunched);
    client.startSupervision();
    // The release proves that the script has read the anchor answer and is now on its way into the
    // loop that waits for QUIT.
    ASSERT_TRUE(waitFor([&] { return !owner.values(QStringLiteral("release")).empty(); }));
    EXPECT_EQ(owner.events, QStringList({"start", "release 0.9"}));
    EXPECT_TRUE(client.isHelperReady());

    client.stop();
    // The script writes the file in its own time after stop has returned, so the content has to be
    // polled.
    ASSERT_TRUE(waitFor(
        [&] { return helperEnv.read(QStringLiteral("input.txt")).contains(QStringLiteral("QUIT")); }));
    // Comparing the whole file also shows that nothing else was written to the helper, before or
    // after QUIT.
    EXPECT_EQ(helperEnv.read(QStringLiteral("input.txt")), QStringLiteral("ANCHOR 7 1.0\nQUIT\n"));
    EXPECT_TRUE(noProcessesLeft(client));
    clock.advance(30);
    EXPECT_EQ(launched.count(), 1);
    // The gesture had been released before the stop, so stopping must not add a second release at
    // the anchor.
    EXPECT_EQ(owner.events, QStringList({"start", "release 0.9"})) << "no gesture was open";
    EXPECT_EQ(log.containing(QStringLiteral("exited unexpectedly")), 0);
}

TEST_F(PinchHelperSupervision, AHelperThatDiesAfterReadyStartsTheBackOffAgain) {
    // The script prints READY and ends at once, so each run counts as a healthy start followed by
    // an unexpected exit.
    PinchHelperClient client(helperEnv.script(QStringLiteral("short.sh"), QStringLiteral("echo READY")));
    QSignalSpy launched(&client, &PinchHelperClient::helperLaunched);
    client.startSupervision();
    for (int round = 1; round <= 3; ++round) {
        // The exit comes from a real process, so it is waited for, while the delay after it runs
        // on the manual clock.
        ASSERT_TRUE(waitFor([&] { return client.hasPendingRestart(); })) << "round " << round;
        // Each READY clears the count and the exit raises it to 1 again. The delay therefore stays
        // at 0.5 s in each round, and this helper does not come nearer to being given up.
        EXPECT_EQ(client.restartAttempts(), 1) << "READY set the count back";
        clock.advance(0.5);
        EXPECT_EQ(launched.count(), round + 1);
    }
    EXPECT_EQ(log.count(QStringLiteral(
                  "PinchHelperClient: helper exited unexpectedly — relaunch 1/5 in 0.500000s")),
              3);
    client.stop();
}

} // namespace

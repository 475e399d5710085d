// The real MosaroPinchHelper over its pipes, fed by the replay source
// (MOSARO_PINCH_REPLAY) or, for the missing-touchpad case, by an input
// folder without devices (MOSARO_PINCH_INPUT_DIR).

#include "PinchTestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sstream>

namespace mosaro::test {
namespace {

// Bounds every blocking wait, so a helper that hangs fails its test instead of stalling the run.
constexpr int kDeadlineMs = 20000;

std::string phaseName(TouchPhase phase) {
    switch (phase) {
    case TouchPhase::Began:
        return "began";
    case TouchPhase::Moved:
        return "moved";
    case TouchPhase::Stationary:
        return "stationary";
    case TouchPhase::Ended:
        return "ended";
    case TouchPhase::Cancelled:
        return "cancelled";
    }
    // Reached only by a value outside the enumerators; the switch covers the named ones.
    return "moved";
}

// One "frame" line of a replay file.
std::string frame(double t, const std::vector<Touch>& touches) {
    std::ostringstream line;
    // 17 significant digits bring a double back exactly when the helper reads it, so the progress
    // checks can ask for 1e-9.
    line.precision(17);
    line << "frame " << t;
    for (const Touch& touch : touches) {
        line << ' ' << *touch.identity << ':' << phaseName(touch.phase) << ':' << touch.position.x << ','
             << touch.position.y;
    }
    return line.str();
}

// Runs one helper process in a temporary folder of its own, which holds its log and replay file.
// Set up the environment with replay or setEnv before start, since start hands over the variables
// as they are then; afterwards talk to the helper with write and readLine. A test that breaks off
// early leaves the helper running, and the destructor ends it.
class HelperProcess {
public:
    HelperProcess() {
        env_ = QProcessEnvironment::systemEnvironment();
        // Variables set in the shell that runs the tests would otherwise reach the helper and
        // could change its source, pace or logging.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "MOSARO_PINCH_REPLAY",
                                 "MOSARO_PINCH_REPLAY_PACE", "MOSARO_PINCH_INPUT_DIR", "QT_LOGGING_RULES"}) {
            env_.remove(QString::fromLatin1(name));
        }
        env_.insert(QStringLiteral("MOSARO_PINCH_LOG"), logPath());
    }
    ~HelperProcess() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(kDeadlineMs);
        }
    }

    QString path(const QString& name) const { return dir_.filePath(name); }
    QString logPath() const { return path(QStringLiteral("helper.log")); }

    // Writes the replay file and points the helper at it.
    void replay(const std::vector<std::string>& lines) {
        writeReplay(replayPath(), lines);
        env_.insert(QStringLiteral("MOSARO_PINCH_REPLAY"), replayPath());
    }
    QString replayPath() const { return path(QStringLiteral("replay.txt")); }
    static void writeReplay(const QString& file, const std::vector<std::string>& lines) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        for (const std::string& line : lines) {
            out.write(QByteArray::fromStdString(line + "\n"));
        }
    }
    void setEnv(const QString& name, const QString& value) { env_.insert(name, value); }

    void start(const QStringList& arguments = {QStringLiteral("4")}) {
        process_.setProcessEnvironment(env_);
        process_.start(QStringLiteral(MOSARO_PINCH_HELPER), arguments);
        ASSERT_TRUE(process_.waitForStarted(kDeadlineMs));
    }

    // The next line of standard output, or "<none>" when none came in time
    // or the helper ended.
    std::string readLine() {
        // One deadline covers the whole loop, so output arriving in pieces does not extend it.
        QDeadlineTimer deadline(kDeadlineMs);
        while (!process_.canReadLine()) {
            // Looked at only while no whole line is buffered, so lines written just before the
            // helper ended are still returned.
            if (process_.state() == QProcess::NotRunning || deadline.hasExpired()) {
                return "<none>";
            }
            // The wait is kept at 1 ms or more, as a negative value would mean no limit.
            process_.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
        }
        QByteArray line = process_.readLine();
        line.chop(1);
        return line.toStdString();
    }

    // A line "VERB number" whose number lies within 1e-9 of value.
    void expectLine(const std::string& verb, double value) {
        const std::string line = readLine();
        ASSERT_EQ(line.substr(0, verb.size() + 1), verb + " ") << line;
        EXPECT_NEAR(std::stod(line.substr(verb.size() + 1)), value, 1e-9) << line;
    }

    void write(const std::string& text) {
        process_.write(QByteArray::fromStdString(text));
        process_.waitForBytesWritten(kDeadlineMs);
    }
    void closeInput() { process_.closeWriteChannel(); }

    // Waits for the end; the exit code, or -1 when it did not end normally.
    int waitForExit() {
        if (!process_.waitForFinished(kDeadlineMs) || process_.exitStatus() != QProcess::NormalExit) {
            return -1;
        }
        return process_.exitCode();
    }
    // Everything the helper wrote after the lines already read.
    std::vector<std::string> remainingLines() {
        std::vector<std::string> lines;
        const QList<QByteArray> pieces = process_.readAllStandardOutput().split('\n');
        for (const QByteArray& piece : pieces) {
            // Output that ends in a newline leaves an empty last piece after the split: one CANCEL
            // line gives "CANCEL" and "".
            if (!piece.isEmpty()) {
                lines.push_back(piece.toStdString());
            }
        }
        return lines;
    }
    QByteArray standardError() { return process_.readAllStandardError(); }
    QString log() const {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    qint64 pid() const { return process_.processId(); }

private:
    // Members are destroyed from the last to the first, so the process is gone before its folder
    // is removed.
    QTemporaryDir dir_;
    QProcessEnvironment env_;
    QProcess process_;
};

std::vector<Touch> r4(double spread, TouchPhase phase = TouchPhase::Moved) {
    return ring(4, spread, phase);
}

TEST(PinchHelperProcess, ReportsTwoGesturesLineByLine) {
    HelperProcess helper;
    // Each wait holds the replay until the anchor is answered, so no later frame can overtake the
    // answer.
    helper.replay({
        frame(0.00, r4(0.30, TouchPhase::Began)),
        "wait",
        frame(0.02, r4(0.27)),
        frame(0.03, r4(0.24)),
        frame(0.04, r4(0.12)),
        frame(0.05, lifting(r4(0.12))),
        frame(0.06, lifting(r4(0.12), 4)),
        frame(0.50, r4(0.30, TouchPhase::Began)),
        "wait",
        frame(0.51, lifting(r4(0.30))),
    });
    helper.start();
    EXPECT_EQ(helper.readLine(), "READY");
    EXPECT_EQ(helper.readLine(), "ANCHOR 1");
    helper.write("ANCHOR 1 0.0\n");
    // The spread has shrunk from 0.30 to 0.27, a tenth, which counts as 0.2; at 0.24 it is a fifth
    // and 0.4. At 0.12 the same rule would give 1.2, reported as 1.0.
    helper.expectLine("PROGRESS", 0.2);
    helper.expectLine("PROGRESS", 0.4);
    EXPECT_EQ(helper.readLine(), "PROGRESS 1.0");
    EXPECT_EQ(helper.readLine(), "RELEASE 1.0");
    EXPECT_EQ(helper.readLine(), "ANCHOR 2"); // only after gesture 1 ended
    // The answer may come in pieces.
    helper.write("ANCH");
    helper.write("OR 2 0.");
    helper.write("5\n");
    // The anchor of 0.5 is the starting progress, and the fingers did not move before lifting. A
    // helper acting on the input before its newline would have read "0." and released at 0.
    EXPECT_EQ(helper.readLine(), "RELEASE 0.5");
    helper.write("QUIT\n");
    EXPECT_EQ(helper.waitForExit(), 0);
    EXPECT_TRUE(helper.remainingLines().empty());
    EXPECT_TRUE(helper.standardError().isEmpty());
}

TEST(PinchHelperProcess, AcceptsTolerantAnchorAnswersAndIgnoresMalformedOnes) {
    HelperProcess helper;
    helper.replay({
        frame(0.00, r4(0.30, TouchPhase::Began)),
        "wait",
        frame(0.01, r4(0.27)),
        frame(0.02, lifting(r4(0.27))),
    });
    helper.start();
    ASSERT_EQ(helper.readLine(), "READY");
    ASSERT_EQ(helper.readLine(), "ANCHOR 1");
    // Each refused answer carries its own progress: had one been taken, the
    // progress below would show it.
    const char* malformed[] = {
        "ANCHOR 1 0.25 9\n", "ANCHOR 1\n",     "ANCHOR x1 0.25\n", "ANCHOR -1 0.25\n",
        "ANCHOR 1 abc\n",    "ANCHOR 1 nan\n", "ANCHOR 1 inf\n",   "ANCHOR 1 0x1p-2\n",
    };
    // Anchor and movement add up: the accepted 0.5 and the 0.2 for a spread of 0.27 give 0.7. Had
    // 0.25 been taken, the result would be 0.45. 0x1p-2 is 0.25 in hexadecimal floating-point
    // form, which strtod would accept.
    for (const char* line : malformed) {
        helper.write(line);
    }
    // The verb is case-sensitive; taking this line would give 0.325.
    helper.write("anchor 1 0.125\n");
    helper.write("ANCHOR 2 0.375\n"); // another gesture's id
    helper.write("PROGRESS 0.625\n");
    helper.write("\n   \n");
    // Longer than the 1024-character limit. The line is dropped as a whole and its newline ends
    // it, so the answer after it is read normally.
    helper.write(std::string(5000, 'A') + "\n");
    helper.write("   ANCHOR  1   0.5  \r\n");
    helper.expectLine("PROGRESS", 0.7);
    helper.expectLine("RELEASE", 0.7);
    helper.write("QUIT\n");
    EXPECT_EQ(helper.waitForExit(), 0);
    EXPECT_TRUE(helper.remainingLines().empty());
    EXPECT_TRUE(helper.standardError().isEmpty());
    // Read after the exit, when the helper writes no more. The count of 8 matches the malformed
    // answers, so the wrong case, the other id and the unknown verb are not logged under this
    // message.
    const QString log = helper.log();
    EXPECT_EQ(log.count(QStringLiteral("[Pinch] ignored anchor answer with bad arguments")), 8)
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("\"ANCHOR 1 0x1p-2\""))) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("[Pinch] ignored an input line longer than 1024 characters")), 1);
}

TEST(PinchHelperProcess, QuitWithFurtherWordsEndsAtOnce) {
    HelperProcess helper;
    helper.replay({frame(0.00, r4(0.30, TouchPhase::Began)), "wait"});
    helper.start();
    ASSERT_EQ(helper.readLine(), "READY");
    ASSERT_EQ(helper.readLine(), "ANCHOR 1");
    helper.write("QUIT now please\n");
    EXPECT_EQ(helper.waitForExit(), 0);
    EXPECT_TRUE(helper.remainingLines().empty()); // no CANCEL for the waiting gesture
}

TEST(PinchHelperProcess, EndOfInputInTheMiddleOfAGestureEndsWithoutALine) {
    HelperProcess helper;
    helper.replay({
        frame(0.00, r4(0.30, TouchPhase::Began)), "wait", frame(0.01, r4(0.27)),
        "wait", // held here after the anchor
    });
    helper.start();
    ASSERT_EQ(helper.readLine(), "READY");
    ASSERT_EQ(helper.readLine(), "ANCHOR 1");
    helper.write("ANCHOR 1 0.0\n");
    // Reading this line first makes sure the gesture is under way when the input closes; after
    // that neither RELEASE nor CANCEL may come.
    helper.expectLine("PROGRESS", 0.2);
    helper.closeInput();
    EXPECT_EQ(helper.waitForExit(), 0);
    EXPECT_TRUE(helper.remainingLines().empty());
}

TEST(PinchHelperProcess, EndOfInputRightAwayEndsTheHelper) {
    HelperProcess helper;
    helper.replay({});
    helper.start();
    ASSERT_EQ(helper.readLine(), "READY");
    helper.closeInput();
    EXPECT_EQ(helper.waitForExit(), 0);
}

struct CountRow {
    std::string name;
    QStringList arguments;
    std::vector<std::string> lines;
};

// GoogleTest prints the parameter with this when a test fails; without it the bytes of the row
// would appear.
std::ostream& operator<<(std::ostream& os, const CountRow& row) {
    return os << row.name;
}

class PinchHelperFingerCount : public ::testing::TestWithParam<CountRow> {};

// Three gestures, with three, four and five fingers, each touching down and lifting.
TEST_P(PinchHelperFingerCount, DecidesWhichFingersMakeAGesture) {
    HelperProcess helper;
    // No wait and no answers here: a gesture that is accepted asks for its anchor and, as it lifts
    // unanswered, ends in CANCEL.
    helper.replay({
        frame(0.00, ring(3, 0.3, TouchPhase::Began)),
        frame(0.01, lifting(ring(3, 0.3), 3)),
        frame(1.00, ring(4, 0.3, TouchPhase::Began)),
        frame(1.01, lifting(ring(4, 0.3), 4)),
        frame(2.00, ring(5, 0.3, TouchPhase::Began)),
        frame(2.01, lifting(ring(5, 0.3), 5)),
    });
    helper.start(GetParam().arguments);
    ASSERT_EQ(helper.readLine(), "READY");
    // The replay was queued before READY went out, so it has played when QUIT is read.
    helper.write("QUIT\n");
    EXPECT_EQ(helper.waitForExit(), 0);
    EXPECT_EQ(helper.remainingLines(), GetParam().lines);
}

// Two of the three gestures are accepted. Ids count accepted gestures, so the refused one leaves
// no gap.
const std::vector<std::string> fourFingers = {"ANCHOR 1", "CANCEL", "ANCHOR 2", "CANCEL"};
const std::vector<std::string> threeFingers = {"ANCHOR 1", "CANCEL"};

// No argument, a word, an empty one and 0 all fall back to four fingers; +3 reads as 3, and a
// second argument is ignored. The row names become part of the test names, where GoogleTest does
// not allow a sign such as +.
INSTANTIATE_TEST_SUITE_P(
    Arguments, PinchHelperFingerCount,
    ::testing::Values(CountRow{"None", {}, fourFingers},
                      CountRow{"Word", {QStringLiteral("three")}, fourFingers},
                      CountRow{"Empty", {QString()}, fourFingers},
                      CountRow{"Three", {QStringLiteral("3")}, threeFingers},
                      CountRow{"PlusThree", {QStringLiteral("+3")}, threeFingers},
                      CountRow{"FirstOfTwo", {QStringLiteral("3"), QStringLiteral("4")}, threeFingers},
                      CountRow{"Four", {QStringLiteral("4")}, fourFingers},
                      CountRow{"Zero", {QStringLiteral("0")}, fourFingers}),
    [](const ::testing::TestParamInfo<CountRow>& info) { return info.param.name; });

TEST(PinchHelperProcess, MissingReplayFileFailsTheTapUntilItAppears) {
    HelperProcess helper;
    helper.setEnv(QStringLiteral("MOSARO_PINCH_REPLAY"), helper.replayPath()); // not written yet
    helper.start();
    // The failure is reported once: the next line is already READY, however many tries come
    // between.
    EXPECT_EQ(helper.readLine(), "TAPFAIL");
    HelperProcess::writeReplay(helper.replayPath(), {frame(0.00, r4(0.30, TouchPhase::Began))});
    // The retry finds it within a second or so.
    EXPECT_EQ(helper.readLine(), "READY");
    EXPECT_EQ(helper.readLine(), "ANCHOR 1");
    helper.write("QUIT\n");
    EXPECT_EQ(helper.waitForExit(), 0);
    EXPECT_TRUE(helper.standardError().isEmpty());
}

TEST(PinchHelperProcess, NoReadableTouchpadPrintsTapFail) {
    HelperProcess helper;
    QDir().mkpath(helper.path(QStringLiteral("input")));
    // With no replay variable set, the helper looks for a touchpad in this folder, which is empty.
    helper.setEnv(QStringLiteral("MOSARO_PINCH_INPUT_DIR"), helper.path(QStringLiteral("input")));
    helper.start();
    EXPECT_EQ(helper.readLine(), "TAPFAIL");
    helper.write("QUIT\n");
    EXPECT_EQ(helper.waitForExit(), 0);
    EXPECT_TRUE(helper.remainingLines().empty());
    EXPECT_TRUE(helper.standardError().isEmpty());
}

TEST(PinchHelperProcess, ReadsStandardInputOnANamedThread) {
    HelperProcess helper;
    helper.replay({});
    helper.start();
    ASSERT_EQ(helper.readLine(), "READY");
    // The kernel keeps the first 15 bytes of a thread's name.
    QStringList names;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(helper.pid()));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        // A thread can end between the listing and this read, so a file that does not open is
        // passed over.
        if (comm.open(QIODevice::ReadOnly)) {
            names << QString::fromUtf8(comm.readAll()).trimmed();
        }
    }
    EXPECT_TRUE(names.contains(QStringLiteral("MosaroPinchHelper.stdin").left(15)))
        << names.join(',').toStdString();
    helper.write("QUIT\n");
    EXPECT_EQ(helper.waitForExit(), 0);
}

// The pace variable reaches the replay: the last frame, 0.1 s into the
// replay, cannot be answered sooner after the start (a lower bound only; the
// pacing itself is tested with the replay tap).
TEST(PinchHelperProcess, PlaysFramesInRealTimeWhenAsked) {
    HelperProcess helper;
    helper.setEnv(QStringLiteral("MOSARO_PINCH_REPLAY_PACE"), QStringLiteral("real"));
    helper.replay({
        frame(0.00, r4(0.30, TouchPhase::Began)),
        frame(0.05, r4(0.30)),
        frame(0.10, lifting(r4(0.30), 4)),
    });
    QElapsedTimer sinceStart;
    // Started before the helper, so its start-up time can only add to the result.
    sinceStart.start();
    helper.start();
    EXPECT_EQ(helper.readLine(), "READY");
    EXPECT_EQ(helper.readLine(), "ANCHOR 1");
    EXPECT_EQ(helper.readLine(), "CANCEL");
    // The last frame is due at 100 ms; 95 leaves room for timers that fire up to 5 % early.
    EXPECT_GE(sinceStart.elapsed(), 95) << "the frames came before their times";
    helper.write("QUIT\n");
    EXPECT_EQ(helper.waitForExit(), 0);
}

} // namespace
} // namespace mosaro::test

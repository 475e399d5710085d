// MosaroPinchHelper: watches the trackpad for a pinch and reports it to the
// application as lines on standard output; reads the application's answers
// on standard input. One optional argument, the finger count (4 by default).
//
// Environment:
//   MOSARO_PINCH_REPLAY       play touch frames from this file instead of the
//                             touchpad (format in ReplayGestureTap.h); a
//                             missing file fails the tap like a missing pad
//   MOSARO_PINCH_REPLAY_PACE  "real": play the frames at their times on the
//                             real clock; otherwise all at once, with the
//                             helper's clock reading each frame's time
//   MOSARO_PINCH_INPUT_DIR    where to look for the touchpad's event* device
//                             (default /dev/input)
//   MOSARO_PINCH_LOG          write the log to this file instead of syslog

#include "pinch_helper/PinchClock.h"
#include "pinch_helper/PinchLog.h"
#include "pinch_helper/PinchProtocol.h"
#include "pinch_helper/TrackpadMonitor.h"
#include "platform/gesture/EvdevGestureTap.h"
#include "platform/gesture/HelperLogSink.h"
#include "platform/gesture/ReplayGestureTap.h"
#include "platform/gesture/ShowDesktop.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

using namespace mosaro;

namespace {

// The one monitor, the stdin reader and the count from the command line.
TrackpadMonitor* monitor = nullptr;
QThread* stdinThread = nullptr;
int initialFingerCount = 4;

ReplayGestureTap* replayTap = nullptr;

void emitLine(const std::string& line) {
    const std::string text = line + '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void onMain(std::function<void()> task) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
}

// The end is immediate: no line, no clean-up, a gesture in progress just stops.
void endProcess() {
    std::_Exit(0);
}

void readStandardInput() {
    namespace protocol = pinch_protocol;
    for (;;) {
        bool overlong = false;
        const auto line = protocol::readLine(stdin, overlong);
        if (!line) {
            break;
        }
        if (overlong) {
            onMain([] {
                qCInfo(pinchLog(), "[Pinch] ignored an input line longer than %zu characters",
                       protocol::maxLineLength);
            });
            continue;
        }
        const protocol::InputLine input = protocol::parseInputLine(*line);
        switch (input.kind) {
        case protocol::InputLine::Kind::Anchor:
            onMain([id = input.id, progress = input.progress] {
                monitor->provideAnchor(id, progress);
                // A replay waits until its gesture got the anchor.
                if (replayTap && !monitor->pendingAnchor()) {
                    replayTap->resume();
                }
            });
            break;
        case protocol::InputLine::Kind::MalformedAnchor:
            onMain([quoted = protocol::quotedForLog(*line)] {
                qCInfo(pinchLog(), "[Pinch] ignored anchor answer with bad arguments: \"%s\"",
                       quoted.c_str());
            });
            break;
        case protocol::InputLine::Kind::Quit:
            onMain(endProcess);
            break;
        case protocol::InputLine::Kind::Empty:
        case protocol::InputLine::Kind::Other:
            break;
        }
    }
    onMain(endProcess);
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

} // namespace

int main(int argc, char* argv[]) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);

    QCoreApplication app(argc, argv);
    installHelperLogSink();

    std::unique_ptr<PinchClock> clock;
    std::unique_ptr<GestureTap> tap;
    const std::string replayPath = environment("MOSARO_PINCH_REPLAY");
    if (!replayPath.empty()) {
        if (environment("MOSARO_PINCH_REPLAY_PACE") == "real") {
            clock = std::make_unique<SystemPinchClock>();
            tap = std::make_unique<ReplayGestureTap>(replayPath, ReplayGestureTap::Pace::realTime);
        } else {
            auto manual = std::make_unique<ManualPinchClock>();
            const double start = manual->now();
            ManualPinchClock* manualClock = manual.get();
            clock = std::move(manual);
            tap = std::make_unique<ReplayGestureTap>(
                replayPath, ReplayGestureTap::Pace::frameClock,
                [manualClock, start](double t) { manualClock->set(start + t); });
        }
        replayTap = static_cast<ReplayGestureTap*>(tap.get());
    } else {
        const std::string folder = environment("MOSARO_PINCH_INPUT_DIR");
        clock = std::make_unique<SystemPinchClock>();
        tap = std::make_unique<EvdevGestureTap>(folder.empty() ? std::string("/dev/input") : folder);
    }
    const std::unique_ptr<ShowDesktop> desktop = makeXcbShowDesktop();
    QtPinchTimers timers;

    monitor = new TrackpadMonitor(*tap, *desktop, *clock, timers);
    monitor->onTapInstalled = [] { emitLine(pinch_protocol::readyLine()); };
    monitor->onTapFailed = [] { emitLine(pinch_protocol::tapFailLine()); };
    monitor->onGestureStart = [](std::uint64_t id) { emitLine(pinch_protocol::anchorLine(id)); };
    monitor->onGestureCancel = [] { emitLine(pinch_protocol::cancelLine()); };
    monitor->onProgress = [](double progress) { emitLine(pinch_protocol::progressLine(progress)); };
    monitor->onRelease = [](double progress) { emitLine(pinch_protocol::releaseLine(progress)); };

    stdinThread = QThread::create(readStandardInput);
    stdinThread->setObjectName(QStringLiteral("MosaroPinchHelper.stdin"));
    stdinThread->start();

    initialFingerCount = pinch_protocol::fingerCountFromArguments(argc, argv);
    if (const auto given = argc >= 2 ? pinch_protocol::parseFingerCount(argv[1]) : std::nullopt;
        given && *given < 2) {
        qCInfo(pinchLog(), "[Pinch] a finger count of %d makes no pinch; using 4", *given);
    }
    monitor->setFingerCount(initialFingerCount);
    monitor->start();

    return QCoreApplication::exec();
}

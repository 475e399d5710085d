/*
 * Runs the pinch helper as a child process and talks to it in lines over standard input and
 * output. Output is cut into lines by consumeOutput() and acted on in handleLine(), which calls
 * the owner's callbacks; send() carries answers back. running_ says that supervision is wanted,
 * process_ is the current helper. A helper that fails to launch, exits by itself or misses its
 * READY deadline is replaced after a delay from restartBackoff until the attempts run out. When a
 * helper is stopped or exits, teardown() resets the state and closes a gesture left open.
 */
#include "shell/PinchHelperClient.h"

#include "pinch_helper/PinchNumberFormat.h"
#include "platform/Bundle.h"
#include "settings/MosaroLogger.h"

#include <QDir>
#include <QProcess>
#include <QStringDecoder>
#include <QTimer>

#include <optional>
#include <string>
#include <string_view>

namespace mosaro {
namespace {

// A stopped helper that is still there after this long is killed.
constexpr int reapAfterMs = 2000;

// Splits a helper line at its first blank: blanks before the verb are
// skipped, the argument is everything after the blank after the verb.
struct SplitLine {
    // Both views point into the caller's text and must not outlive it.
    std::string_view verb;
    // Unset for a line without a blank and also for one with nothing after it, so callers have one
    // case to test.
    std::optional<std::string_view> argument;
};

// "  PROGRESS 0.5" loses its two leading blanks, has its next blank at index 8 and gives PROGRESS
// with 0.5. A line of blanks gives an empty verb, which handleLine() logs as malformed.
SplitLine splitLine(std::string_view line) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        return {};
    }
    line.remove_prefix(start);
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) {
        return {line, std::nullopt};
    }
    const std::string_view argument = line.substr(blank + 1);
    return {line.substr(0, blank), argument.empty() ? std::nullopt : std::optional(argument)};
}

// A line for the log: at most 80 bytes, quoted and escaped by QDebug.
QByteArray shown(const QString& line) {
    return line.toUtf8().left(80);
}

} // namespace

// Launches nothing yet. Without a bundle the fallback path is empty, which launchHelper() refuses
// as not absolute.
PinchHelperClient::PinchHelperClient(QString executable, QObject* parent)
    : QObject(parent), executable_(executable.isEmpty() ? bundledHelperPath() : std::move(executable)) {}

PinchHelperClient::~PinchHelperClient() {
    // The owner may be gone already: no callbacks on the way out.
    onProgress = nullptr;
    onRelease = nullptr;
    onGestureStart = nullptr;
    // Does nothing when supervision is already off, hence the separate teardown(); after a real
    // stop that one finds nothing left to clear.
    stop();
    teardown();
}

QString PinchHelperClient::bundledHelperPath() {
    const QString bundle = Bundle::main().path();
    if (bundle.isEmpty()) {
        return {};
    }
    return QDir(bundle).filePath(QStringLiteral("Contents/MacOS/MosaroPinchHelper"));
}

qint64 PinchHelperClient::processId() const {
    return process_ ? process_->processId() : 0;
}

// running_ stays true even after the client has given up, so a new start then needs stop() first,
// as restartMonitoring() does it.
void PinchHelperClient::startSupervision() {
    if (running_) {
        return;
    }
    running_ = true;
    restartAttempts_ = 0;
    launchHelper();
}

// Reached only with no current helper. process_ is set once the process has started, so a failed
// start leaves it null and goes to the backoff.
void PinchHelperClient::launchHelper() {
    // Only a full path: never a program looked up in PATH or the working folder.
    if (!QDir::isAbsolutePath(executable_)) {
        qCCritical(MosaroLogger::pinch(), "PinchHelperClient: failed to launch helper: %s",
                   "no helper in our own bundle");
        scheduleRelaunch(QStringLiteral("launch failed"));
        return;
    }
    auto* process = new QProcess(this);
    process->setProgram(executable_);
    process->setArguments({QString::number(fingerCount)});
    // Nothing here reads standard error, which QProcess would otherwise keep in its buffer.
    process->setStandardErrorFile(QProcess::nullDevice());
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process] {
        if (process == process_) {
            readOutput();
        }
    });
    connect(process, &QProcess::finished, this, [this, process] { helperExited(process); });
    // Only write errors are logged here: a failed start is dealt with below, and a crash arrives
    // as finished.
    connect(process, &QProcess::errorOccurred, this, [process](QProcess::ProcessError error) {
        if (error == QProcess::WriteError) {
            qCInfo(MosaroLogger::pinch(), "PinchHelperClient: write to helper failed: %s",
                   qUtf8Printable(process->errorString()));
        }
    });
    process->start();
    // A program that cannot be started never emits finished, so helperExited() would not hear of
    // it; the retry is scheduled here.
    if (!process->waitForStarted()) {
        qCCritical(MosaroLogger::pinch(), "PinchHelperClient: failed to launch helper: %s",
                   qUtf8Printable(process->errorString()));
        disconnectProcess(process);
        process->deleteLater();
        scheduleRelaunch(QStringLiteral("launch failed"));
        return;
    }
    process_ = process;
    qCInfo(MosaroLogger::pinch(), "PinchHelperClient: spawned helper pid=%lld",
           static_cast<long long>(process->processId()));
    emit helperLaunched(process->processId());
    // Started is not yet ready: this sets the deadline for the helper's READY line.
    armReadyCheck();
}

// Cuts only the connections received by this client. The deleteLater connection that stopHelper()
// makes on the process itself is not touched.
void PinchHelperClient::disconnectProcess(QProcess* process) {
    disconnect(process, nullptr, this, nullptr);
}

void PinchHelperClient::readOutput() {
    if (!process_) {
        return;
    }
    const QByteArray bytes = process_->readAllStandardOutput();
    if (!bytes.isEmpty()) {
        consumeOutput(bytes);
    }
}

// Reads may end anywhere: after READY, a line end and PROG, the first line is handled and PROG
// waits for its rest. A callback may lead to teardown(), which empties lineBuffer_; each pass
// searches the buffer afresh, so the loop then ends.
void PinchHelperClient::consumeOutput(const QByteArray& bytes) {
    lineBuffer_.append(bytes);
    for (;;) {
        const qsizetype end = lineBuffer_.indexOf('\n');
        if (end < 0) {
            // A line that never ends is not kept in memory.
            if (lineBuffer_.size() > maxPendingBytes) {
                qCInfo(MosaroLogger::pinch(),
                       "PinchHelperClient: dropped %lld bytes of output without a line end",
                       static_cast<long long>(lineBuffer_.size()));
                // The start of the line is gone, so the flag has everything up to the next line
                // end skipped; the tail would otherwise be handled as a line of its own.
                lineBuffer_.clear();
                discardingLine_ = true;
            }
            return;
        }
        const QByteArray raw = lineBuffer_.left(end);
        lineBuffer_.remove(0, end + 1);
        if (discardingLine_) {
            discardingLine_ = false; // the end of the dropped line
            continue;
        }
        if (raw.isEmpty()) {
            continue;
        }
        // Stateless, so a character cut off at the end of a line is an error of that line and is
        // not carried into the next.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString line = decoder.decode(raw);
        if (decoder.hasError()) {
            qCInfo(MosaroLogger::pinch())
                << "PinchHelperClient: dropped helper output that is not UTF-8:" << raw.left(80);
            continue;
        }
        handleLine(line);
    }
}

void PinchHelperClient::handleLine(const QString& line) {
    const std::string text = line.toStdString();
    const SplitLine split = splitLine(text);
    const auto number = [&] {
        return split.argument ? pinch_number::parseDouble(*split.argument) : std::nullopt;
    };
    if (split.verb == "READY") {
        isHelperReady_ = true;
        // Counting starts over, so only failures with no READY in between use up the attempts.
        restartAttempts_ = 0;
        if (readyCheck_) {
            readyCheck_->cancel();
            readyCheck_.reset();
        }
        qCInfo(MosaroLogger::pinch(), "PinchHelperClient: helper tap is live");
        return;
    }
    if (split.verb == "TAPFAIL") {
        // The deadline is dropped and the helper kept, since it goes on waiting for trust.
        // isHelperReady_ stays false until a READY comes.
        if (readyCheck_) {
            readyCheck_->cancel();
            readyCheck_.reset();
        }
        qCCritical(
            MosaroLogger::pinch(),
            "PinchHelperClient: helper could not install its event tap — waiting for Accessibility trust");
        return;
    }
    if (split.verb == "ANCHOR") {
        const auto id = split.argument ? pinch_number::parseUInt64(*split.argument) : std::nullopt;
        // The id goes back unchanged: ANCHOR 7 on a half-faded grid is answered with 7 and 0.5. An
        // id that does not parse gets no answer and opens no gesture.
        if (id) {
            const double anchor = onGestureStart ? onGestureStart() : 0.0;
            anchorProgress_ = anchor;
            gestureInFlight_ = true;
            send(QStringLiteral("ANCHOR %1 %2")
                     .arg(QString::number(*id), QString::fromStdString(pinch_number::formatDouble(anchor))));
            return;
        }
    } else if (split.verb == "PROGRESS") {
        if (const auto value = number()) {
            if (onProgress) {
                onProgress(*value);
            }
            return;
        }
    } else if (split.verb == "RELEASE") {
        if (const auto value = number()) {
            // Cleared before the callback: if the owner stops the client from there, teardown()
            // does not release the same gesture twice.
            gestureInFlight_ = false;
            if (onRelease) {
                onRelease(*value);
            }
            return;
        }
    } else if (split.verb == "CANCEL") {
        gestureInFlight_ = false;
        if (onRelease) {
            // Released at the value it began with. In PinchGestureMonitor a grid that was at 1
            // passes 0.75 and stays, and one at 0 misses 0.25 and hides.
            onRelease(anchorProgress_);
        }
        return;
    }
    qCInfo(MosaroLogger::pinch()) << "PinchHelperClient: dropped malformed helper line" << shown(line);
}

bool PinchHelperClient::hasHelperInput() const {
    return process_ != nullptr;
}

// Needs a current process_, which send() checks. A write that QProcess takes only in part counts
// as failed, and error is filled only on failure.
bool PinchHelperClient::writeToHelper(const QByteArray& bytes, QString* error) {
    if (process_->state() != QProcess::Running || process_->write(bytes) != bytes.size()) {
        *error = process_->errorString();
        return false;
    }
    // Out now rather than on the next turn of the loop.
    process_->waitForBytesWritten(100);
    return true;
}

// Adds the line end, so callers pass the bare line. Without a helper the line is dropped; a failed
// write is only logged, as replacing the helper is left to its exit.
void PinchHelperClient::send(const QString& line) {
    if (!hasHelperInput()) {
        return;
    }
    QString error;
    if (!writeToHelper((line + QLatin1Char('\n')).toUtf8(), &error)) {
        qCInfo(MosaroLogger::pinch(), "PinchHelperClient: write to helper failed: %s", qUtf8Printable(error));
    }
}

void PinchHelperClient::stopHelper() {
    QProcess* process = process_;
    if (!process) {
        return;
    }
    // Its exit is neither read nor taken for a crash.
    disconnectProcess(process);
    // Must come before teardown(), which clears the process_ that send() writes to. The local
    // pointer serves for the rest.
    send(QStringLiteral("QUIT"));
    process->terminate();
    teardown();
    // Reaped when it has gone; killed if it lingers.
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
    } else {
        // Both the connection and the timer belong to the process, so they work without the
        // client. If the process is deleted within the two seconds, the kill is never sent.
        connect(process, &QProcess::finished, process, &QObject::deleteLater);
        QTimer::singleShot(reapAfterMs, process, [process] { process->kill(); });
    }
    emit helperStopped();
}

// Neither ends nor deletes the process, which is up to the caller. process_ is null before the
// gesture is closed out, so the owner's callback finds the client without a helper.
void PinchHelperClient::teardown() {
    if (process_) {
        disconnectProcess(process_);
    }
    process_ = nullptr;
    lineBuffer_.clear();
    discardingLine_ = false;
    isHelperReady_ = false;
    if (readyCheck_) {
        readyCheck_->cancel();
        readyCheck_.reset();
    }
    closeOutGesture();
}

// Gives an open gesture the release its helper can no longer send; the grid would otherwise stay
// half faded with hiding still prevented.
void PinchHelperClient::closeOutGesture() {
    if (!gestureInFlight_) {
        return;
    }
    gestureInFlight_ = false;
    qCInfo(MosaroLogger::pinch(),
           "PinchHelperClient: helper went away mid-gesture — closing the gesture out");
    if (onRelease) {
        onRelease(anchorProgress_);
    }
}

void PinchHelperClient::armReadyCheck() {
    if (readyCheck_) {
        readyCheck_->cancel();
    }
    QPointer<PinchHelperClient> self(this);
    // Does nothing when the client is gone, supervision has ended or READY came in time.
    auto check = std::make_shared<WorkItem>([self] {
        if (!self || !self->running_ || self->isHelperReady_) {
            return;
        }
        self->readyCheck_.reset();
        qCCritical(MosaroLogger::pinch(), "PinchHelperClient: helper never reported READY — cycling it");
        // stopHelper() disconnects the process, so its exit schedules nothing; the relaunch has to
        // be asked for here.
        self->stopHelper();
        self->scheduleRelaunch(QStringLiteral("helper never reported READY"));
    });
    readyCheck_ = check;
    MainQueue::asyncAfter(readyTimeout, check);
}

// A relaunch that is already waiting is kept, so overlapping reports of failure do not spend two
// attempts.
void PinchHelperClient::scheduleRelaunch(const QString& reason) {
    if (!running_ || pendingRestart_) {
        return;
    }
    const auto count = static_cast<int>(restartBackoff.size());
    if (restartAttempts_ >= count) {
        qCCritical(MosaroLogger::pinch(),
                   "PinchHelperClient: %s — giving up after %d attempts. Pinch stays off until monitoring is "
                   "restarted.",
                   qUtf8Printable(reason), count);
        return;
    }
    // The attempts so far pick the delay: the first failure takes entry 0, the second entry 1.
    // Once each entry has been used without a READY, the next failure gives up above.
    const double delay = restartBackoff[static_cast<std::size_t>(restartAttempts_)];
    ++restartAttempts_;
    qCInfo(MosaroLogger::pinch(), "PinchHelperClient: %s — relaunch %d/%d in %fs", qUtf8Printable(reason),
           restartAttempts_, count, delay);
    QPointer<PinchHelperClient> self(this);
    auto relaunch = std::make_shared<WorkItem>([self] {
        if (!self || !self->running_) {
            return;
        }
        // Cleared before the launch: if that fails at once, scheduleRelaunch() would find it still
        // set and plan nothing.
        self->pendingRestart_.reset();
        self->launchHelper();
    });
    pendingRestart_ = relaunch;
    MainQueue::asyncAfter(delay, relaunch);
}

// Reached only for exits that were not asked for, since stopHelper() disconnects first.
void PinchHelperClient::helperExited(QProcess* process) {
    if (process != process_) {
        process->deleteLater();
        return;
    }
    // What it wrote before it went is still handled.
    readOutput();
    process->deleteLater();
    // Handling the last lines may have led the owner to call stop(), which has cleaned up by then.
    if (!running_) {
        return;
    }
    teardown();
    scheduleRelaunch(QStringLiteral("helper exited unexpectedly"));
}

void PinchHelperClient::stop() {
    if (!running_) {
        return;
    }
    // Cleared first, so that a relaunch or ready check still under way finds supervision ended and
    // does nothing.
    running_ = false;
    if (pendingRestart_) {
        pendingRestart_->cancel();
        pendingRestart_.reset();
    }
    stopHelper();
}

void PinchHelperClient::respawn() {
    if (!running_) {
        return;
    }
    qCInfo(MosaroLogger::pinch(), "PinchHelperClient: respawning helper process");
    // The helper gets a full set of attempts, even if the client had given up before. The waiting
    // relaunch is cancelled because it would launch a second helper beside the one started here.
    restartAttempts_ = 0;
    if (pendingRestart_) {
        pendingRestart_->cancel();
        pendingRestart_.reset();
    }
    stopHelper();
    launchHelper();
}

} // namespace mosaro

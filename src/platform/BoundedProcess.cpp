/*
 * Starts a program through QProcess and waits for it in short slices, checking between them the
 * deadline and the caller's keepGoing, then collects its exit and output.
 */
#include "platform/BoundedProcess.h"

#include <QDeadlineTimer>
#include <QProcess>

#include <sys/resource.h>
#include <unistd.h>

namespace mosaro::BoundedProcess {

Result run(const QString& program, const QStringList& arguments, const Limits& limits) {
    Result result;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    const qint64 maxFileBytes = limits.maxFileBytes;
    // Runs in the child between fork and exec, so it keeps to plain system calls and a number
    // copied beforehand.
    process.setChildProcessModifier([maxFileBytes] {
        ::setsid();
        if (maxFileBytes > 0) {
            const rlimit size{rlim_t(maxFileBytes), rlim_t(maxFileBytes)};
            ::setrlimit(RLIMIT_FSIZE, &size);
        }
    });
    // Counts from before the start, so a slow launch uses up the same limit.
    const QDeadlineTimer deadline(limits.timeLimitMs);
    process.start();
    if (!process.waitForStarted(int(std::max<qint64>(deadline.remainingTime(), 0)))) {
        result.errorString = process.errorString();
        process.kill();
        process.waitForFinished(-1);
        return result;
    }
    for (;;) {
        const qint64 left = deadline.remainingTime();
        // Waits for the shorter of time left and poll interval: with 120 ms left and a 50 ms
        // interval, about 50, 50 and 20. The floor of 0 matters because Qt takes a negative time
        // as no limit.
        if (process.waitForFinished(
                int(std::min<qint64>(std::max<qint64>(left, 0), limits.pollIntervalMs)))) {
            result.outcome = Result::Outcome::finished;
            break;
        }
        // waitForFinished also returns false for a process that has already ended.
        if (process.state() == QProcess::NotRunning) {
            result.outcome = Result::Outcome::finished;
            break;
        }
        if (deadline.hasExpired()) {
            result.outcome = Result::Outcome::timedOut;
            break;
        }
        if (limits.keepGoing && !limits.keepGoing()) {
            result.outcome = Result::Outcome::stopped;
            break;
        }
    }
    if (result.outcome != Result::Outcome::finished) {
        // The wait reaps the killed child, and output it wrote before is still read below.
        process.kill();
        process.waitForFinished(-1);
    }
    result.normalExit = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    result.errorString = process.errorString();
    return result;
}

} // namespace mosaro::BoundedProcess

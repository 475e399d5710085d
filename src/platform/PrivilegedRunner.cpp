/*
 * Starts a program through the elevation command, sends it the input, waits for its end and
 * reports either its output or a reason for failure. run() collects the facts of the process and
 * interpret() alone decides what they mean, so that the decision can be checked without starting
 * anything. The shared runner sits in a slot behind a mutex; callers hold their own reference, so
 * replacing it does not end a run in progress.
 */
#include "platform/PrivilegedRunner.h"

#include "settings/MosaroLogger.h"

#include <QProcess>

#include <mutex>

namespace mosaro {
namespace {

std::mutex runnerMutex;
std::shared_ptr<PrivilegedRunner>& runnerSlot() {
    static std::shared_ptr<PrivilegedRunner> runner = std::make_shared<PrivilegedRunner>();
    return runner;
}

} // namespace

std::shared_ptr<PrivilegedRunner> PrivilegedRunner::shared() {
    std::lock_guard lock(runnerMutex);
    return runnerSlot();
}

void PrivilegedRunner::setShared(std::shared_ptr<PrivilegedRunner> runner) {
    std::lock_guard lock(runnerMutex);
    runnerSlot() = runner ? std::move(runner) : std::make_shared<PrivilegedRunner>();
}

QString PrivilegedRunner::elevationCommand() {
    const QString configured = qEnvironmentVariable("MOSARO_PKEXEC");
    // A variable that is set but empty counts as unset.
    return configured.isEmpty() ? QStringLiteral("pkexec") : configured;
}

PrivilegedRunResult PrivilegedRunner::interpret(bool started, int exitCode, const QByteArray& output,
                                                const QByteArray& errorOutput) {
    if (!started) {
        return {QString(), QStringLiteral("The administrator helper could not be started.")};
    }
    // Code 126 with blank error output gives "User canceled."; 127 with some text gives that text,
    // trimmed. Another code, such as 1, still counts as a completed run: its output is returned
    // and no error is set.
    if (exitCode == 126 || exitCode == 127) {
        const QString reason = QString::fromUtf8(errorOutput).trimmed();
        return {QString(), reason.isEmpty() ? QStringLiteral("User canceled.") : reason};
    }
    return {QString::fromUtf8(output), std::nullopt};
}

PrivilegedRunResult PrivilegedRunner::run(const QString& program, const QStringList& arguments,
                                          const QByteArray& input) {
    QProcess process;
    process.setProgram(elevationCommand());
    process.setArguments(QStringList{program} + arguments);
    process.start();
    const bool started = process.waitForStarted(-1);
    if (started) {
        process.write(input);
        // Closing the channel, once the pending input is written, gives the program its end of
        // input. A program that reads until then would otherwise never finish, and the unlimited
        // wait below would never return.
        process.closeWriteChannel();
        // The password prompt may take as long as the user needs.
        process.waitForFinished(-1);
    }
    // A crash counts as not having run, so interpret() ignores its exit code and drops its output.
    const bool ran = started && process.exitStatus() == QProcess::NormalExit;
    if (!ran) {
        qCWarning(MosaroLogger::general(), "Administrator helper did not run: %s",
                  qUtf8Printable(process.errorString()));
    }
    return interpret(ran, process.exitCode(), process.readAllStandardOutput(),
                     process.readAllStandardError());
}

} // namespace mosaro

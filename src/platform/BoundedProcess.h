#pragma once

// Runs a helper program to its end on the calling thread, within limits: a
// time limit for the whole run, a size limit for each file it writes, and a
// check polled while it runs that can stop it. The program gets no input and
// a session of its own, so it cannot ask anything on a terminal.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace mosaro::BoundedProcess {

struct Limits {
    int timeLimitMs = 30000;
    // Largest file the program may write; a write beyond it ends the program.
    // Zero or less: no limit.
    qint64 maxFileBytes = 0;
    // Polled every pollIntervalMs while the program runs; false stops it.
    std::function<bool()> keepGoing;
    int pollIntervalMs = 50;
};

struct Result {
    enum class Outcome { finished, failedToStart, timedOut, stopped };
    Outcome outcome = Outcome::failedToStart;
    // For a finished run: whether the program exited by itself, and how.
    bool normalExit = false;
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
    QString errorString;

    bool succeeded() const { return outcome == Outcome::finished && normalExit && exitCode == 0; }
};

Result run(const QString& program, const QStringList& arguments, const Limits& limits);

} // namespace mosaro::BoundedProcess

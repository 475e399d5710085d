#pragma once

// The requests to end the program that come as POSIX signals (SIGTERM from
// a logout or kill, SIGINT from a terminal, SIGHUP from a closed session),
// delivered as a Qt signal on the main thread. The handler itself only
// writes the signal's number into a pipe; a socket notifier reads it in the
// event loop, where anything may be done with it. A signal that was ignored
// when the program started (nohup, a background job) stays ignored.

#include <QObject>
#include <QString>

class QSocketNotifier;

namespace mosaro {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers on first use, on the calling (main) thread; the
    // object lives until exit.
    static TerminationSignals& install();

    // "SIGTERM", "SIGINT", "SIGHUP", else the number.
    static QString name(int signalNumber);

signals:
    void received(int signalNumber);

private:
    TerminationSignals();
    void readPipe();

    QSocketNotifier* notifier_ = nullptr;
};

} // namespace mosaro

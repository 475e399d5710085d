/*
 * Carries termination signals from the handler through a pipe into the event loop, where readPipe
 * emits received for each byte. The pipe and its notifier are set up before the handlers, so a
 * signal that arrives at once already finds a valid descriptor. If the pipe cannot be made, no
 * handler is installed and the signals keep their former effect.
 */
#include "platform/TerminationSignals.h"

#include "settings/MosaroLogger.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace mosaro {

namespace {

constexpr int handledSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe between the handler and the event loop: [0] read, [1] write.
int signalPipe[2] = {-1, -1};

// Async-signal-safe: one write, errno left as it was.
void onTerminationSignal(int signalNumber) {
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // The write end does not block: with a full pipe the byte is dropped instead of the
    // interrupted thread hanging in the handler.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

TerminationSignals& TerminationSignals::install() {
    // Never deleted, since the handlers stay installed and rely on the pipe being read.
    static auto* instance = new TerminationSignals; // lives until exit
    return *instance;
}

TerminationSignals::TerminationSignals() {
    // The read end must not block either, because readPipe reads until nothing is left.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCCritical(MosaroLogger::general(), "Could not make the signal pipe: %s", std::strerror(errno));
        return;
    }
    notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // Lets many system calls that the signal interrupts resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : handledSignals) {
        // A signal the starter chose to ignore (nohup, a background job)
        // stays ignored.
        struct sigaction current {};
        if (::sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
            qCInfo(MosaroLogger::general(), "%s is ignored, as it was at start",
                   qUtf8Printable(name(signalNumber)));
            continue;
        }
        if (::sigaction(signalNumber, &action, nullptr) != 0) {
            qCCritical(MosaroLogger::general(), "Could not handle %s: %s", qUtf8Printable(name(signalNumber)),
                       std::strerror(errno));
        }
    }
}

void TerminationSignals::readPipe() {
    unsigned char bytes[16];
    ssize_t count = 0;
    // Ends when read returns -1 on the empty pipe. Several signals may have gathered by then, and
    // each gets its own emit, in the order they were written.
    while ((count = ::read(signalPipe[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            emit received(bytes[i]);
        }
    }
}

QString TerminationSignals::name(int signalNumber) {
    switch (signalNumber) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QString::number(signalNumber);
    }
}

} // namespace mosaro

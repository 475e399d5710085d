#pragma once

// A private X server (Xvfb) for the tests of the X11 stand-ins, on a free
// display.

#include <QByteArray>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <string>

#include <unistd.h>

namespace mosaro::test {

class PrivateXServer {
public:
    PrivateXServer() {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) {
            error = "Xvfb is not installed (scripts/install-deps)";
            return;
        }
        // Display numbers of our own choosing, tried in turn: given a number,
        // the server takes that display's lock before it opens a socket; left
        // to find a free display itself, it opens sockets of displays in use
        // on its way.
        for (int attempt = 0; attempt < 20 && display.isEmpty(); ++attempt) {
            start(xvfb, 100 + int(QRandomGenerator::global()->bounded(20000)));
        }
        if (display.isEmpty()) {
            error = "Xvfb found no free display";
        }
    }
    ~PrivateXServer() {
        // Terminated, not killed: Xvfb then removes its lock file and socket.
        // A lock left behind is taken as stale by the next server, and two
        // servers starting at once can both take it and share one display.
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    QByteArray display;
    std::string error;

private:
    // Xvfb writes the display number on the file descriptor it is given once
    // it accepts clients, and ends at once when the display is taken.
    void start(const QString& xvfb, int number) {
        int fds[2];
        if (::pipe(fds) != 0) {
            return;
        }
        process_.setProgram(xvfb);
        process_.setArguments({":" + QString::number(number), "-displayfd", QString::number(fds[1]),
                               "-noreset", "-screen", "0", "640x480x24", "-nolisten", "tcp"});
        process_.setChildProcessModifier([fd = fds[0]] { ::close(fd); });
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.start();
        ::close(fds[1]);
        QByteArray written;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') {
            written += c;
        }
        ::close(fds[0]);
        if (written.isEmpty()) {
            process_.waitForFinished(5000);
            return;
        }
        display = ":" + written;
    }

    QProcess process_;
};

} // namespace mosaro::test

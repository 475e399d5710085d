#pragma once

// A private X server (Xvfb) for the tests of the X11 stand-ins: started on a
// free display, which it reports through a pipe once it accepts clients.

#include <QByteArray>
#include <QProcess>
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
        // Xvfb writes the display number on the file descriptor it is given.
        int fds[2];
        if (::pipe(fds) != 0) {
            error = "no pipe";
            return;
        }
        process_.setProgram(xvfb);
        process_.setArguments(
            {"-displayfd", QString::number(fds[1]), "-screen", "0", "640x480x24", "-nolisten", "tcp"});
        process_.setChildProcessModifier([fd = fds[0]] { ::close(fd); });
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.start();
        ::close(fds[1]);
        QByteArray number;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        ::close(fds[0]);
        if (number.isEmpty()) {
            error = "Xvfb gave no display";
            return;
        }
        display = ":" + number;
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
    QProcess process_;
};

} // namespace mosaro::test

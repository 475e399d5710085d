/*
 * Sends Qt's log messages to one destination, chosen once at install time: an append-mode file
 * when one could be opened, else syslog. The choice is made before the handler is installed. The
 * handler reads it through the shared file pointer under a mutex, since Qt calls a message handler
 * from whichever thread logs.
 */
#include "platform/gesture/HelperLogSink.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <syslog.h>

namespace mosaro {

namespace {

std::mutex sinkMutex;
std::FILE* logFile = nullptr;

int priorityFor(QtMsgType type) {
    switch (type) {
    case QtDebugMsg:
        return LOG_DEBUG;
    case QtInfoMsg:
        return LOG_NOTICE;
    case QtWarningMsg:
        return LOG_WARNING;
    case QtCriticalMsg:
        return LOG_ERR;
    case QtFatalMsg:
        return LOG_CRIT;
    }
    return LOG_NOTICE;
}

void writeMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const QByteArray text = message.toUtf8();
    const char* category = context.category ? context.category : "default";
    std::lock_guard<std::mutex> lock(sinkMutex);
    if (logFile) {
        std::fprintf(logFile, "%s: %s\n", category, text.constData());
        // Flushed per message, so a line is written out even when the process ends right after it,
        // as with a fatal message.
        std::fflush(logFile);
    } else {
        syslog(priorityFor(type), "%s: %s", category, text.constData());
    }
}

} // namespace

void installHelperLogSink() {
    {
        std::lock_guard<std::mutex> lock(sinkMutex);
        const char* path = std::getenv("MOSARO_PINCH_LOG");
        if (path && *path) {
            logFile = std::fopen(path, "a");
        }
        // Also taken when the named file could not be opened.
        if (!logFile) {
            openlog("MosaroPinchHelper", LOG_PID, LOG_USER);
        }
    }
    qInstallMessageHandler(writeMessage);
}

} // namespace mosaro

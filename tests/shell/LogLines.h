/*
 * Swaps in a Qt message handler for the object's lifetime and keeps the messages whose category
 * matches, so a test can count them afterwards. Qt calls the handler as a plain function with no
 * user pointer, so it finds the capturing object through the static current(). The destructor puts
 * the earlier handler back.
 */
#pragma once

// The log lines of one category while in scope (main thread).

#include <QByteArray>
#include <QStringList>
#include <QtGlobal>

namespace mosaro::test {

class LogLines {
public:
    explicit LogLines(const char* category) : category_(category) {
        current() = this;
        previous_ = qInstallMessageHandler(&LogLines::handle);
    }
    ~LogLines() {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    const QStringList& lines() const { return lines_; }
    int count(const QString& line) const { return int(lines_.count(line)); }
    // Lines that contain the text.
    int containing(const QString& text) const { return int(lines_.filter(text).size()); }

private:
    static LogLines*& current() {
        static LogLines* capture = nullptr;
        return capture;
    }
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message) {
        LogLines* capture = current();
        // Messages of other categories are dropped here, not passed on to the previous handler.
        if (capture && context.category && capture->category_ == context.category) {
            capture->lines_ << message;
        }
    }

    QByteArray category_;
    QtMessageHandler previous_ = nullptr;
    QStringList lines_;
};

} // namespace mosaro::test

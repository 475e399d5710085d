#pragma once

// What the tests of the application state share: a scanner that only counts
// how it is used, the layout database's path in a test HOME, and a loop that
// keeps the main queue and the manual clock going until background work has
// handed its results over.

#include "discovery/AppScanner.h"
#include "model/MosaroAppNode.h"
#include "model/MosaroModel.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace mosaro::test {

struct ScannerLog {
    int created = 0;
    int started = 0;
    int stopped = 0;
    // Run by stopAndWait(), after the stop.
    std::function<void()> onFinish;
};

class FakeScanner : public AppScanner {
public:
    explicit FakeScanner(std::shared_ptr<ScannerLog> log) : log_(std::move(log)) {}
    void start(MosaroState&) override { ++log_->started; }
    void stop() override { ++log_->stopped; }
    void stopAndWait() override {
        stop();
        if (log_->onFinish) {
            log_->onFinish();
        }
    }

private:
    std::shared_ptr<ScannerLog> log_;
};

inline AppScannerFactory countingScannerFactory(std::shared_ptr<ScannerLog> log) {
    return [log] {
        ++log->created;
        return std::make_unique<FakeScanner>(log);
    };
}

// "db" in the application data folder of the test's HOME.
inline QString layoutDatabasePath(const TempEnvironment& env) {
    return env.home() + "/Library/Application Support/com.quorvane.mosaro.app.dovozi/db";
}

// Runs the main loop and advances the manual clock until done.
inline void settle(ManualClockScope& time, const std::function<bool()>& done) {
    QDeadlineTimer deadline(20000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        time.advance(0.1);
        QThread::msleep(1);
    }
    ASSERT_TRUE(done()) << "timed out";
}

inline QStringList allAppTitles(const RootPtr& root) {
    QStringList out;
    for (const AppPtr& a : MosaroModel::allApps(root)) {
        out << a->title;
    }
    return out;
}

inline QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace mosaro::test

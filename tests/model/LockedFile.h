#pragma once

// Another program holding a layout database locked: a second connection in
// an exclusive transaction. It can let go as soon as our code starts waiting
// for the lock, from a thread of its own (the waiting may block the main
// thread). The wait budget is set for the test and restored afterwards.

#include "model/LaunchpadDB.h"

#include <SQLiteCpp/Database.h>

#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace mosaro::test {

class LockedFile {
public:
    // Holds path locked; waitMs and attempts are the program's budget meanwhile.
    LockedFile(const QString& path, int waitMs, int attempts)
        : previous_(LaunchpadDB::busyPolicy()), signal_(std::make_shared<Signal>()),
          lock_(path.toStdString(), SQLite::OPEN_READWRITE) {
        LaunchpadDB::BusyPolicy policy;
        policy.waitMs = waitMs;
        policy.attempts = attempts;
        policy.onWait = [signal = signal_] {
            std::lock_guard guard(signal->mutex);
            ++signal->waits;
            signal->changed.notify_all();
        };
        LaunchpadDB::setBusyPolicy(policy);
        lock_.exec("BEGIN EXCLUSIVE");
    }
    ~LockedFile() {
        if (releaser_.joinable()) {
            releaser_.join();
        }
        if (held_) {
            lock_.exec("ROLLBACK");
        }
        LaunchpadDB::setBusyPolicy(previous_);
    }
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    // Lets go once our code has started waiting for the lock (or after a
    // long limit, so that a test that never waits still ends); first runs
    // before, while the lock is still held.
    void releaseWhenWaitedOn(std::function<void()> first = {}) {
        releaser_ = std::thread([this, first = std::move(first)] {
            waitedOn();
            if (first) {
                first();
            }
            release();
        });
    }

    // Whether our code has started waiting for the lock, waiting (bounded) for it.
    bool waitedOn() const {
        std::unique_lock guard(signal_->mutex);
        return signal_->changed.wait_for(guard, std::chrono::seconds(30),
                                         [this] { return signal_->waits > 0; });
    }

    // Lets go now, from the one thread that uses the lock meanwhile.
    void release() {
        if (held_) {
            lock_.exec("COMMIT");
            held_ = false;
        }
    }

    int waits() const {
        std::lock_guard guard(signal_->mutex);
        return signal_->waits;
    }

private:
    struct Signal {
        mutable std::mutex mutex;
        std::condition_variable changed;
        int waits = 0;
    };
    LaunchpadDB::BusyPolicy previous_;
    std::shared_ptr<Signal> signal_;
    SQLite::Database lock_;
    std::thread releaser_;
    bool held_ = true;
};

} // namespace mosaro::test

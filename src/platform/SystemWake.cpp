/*
 * Polls the difference between two clocks and emits didWake when it has grown enough since the
 * last check. The timer needs a running event loop in the thread that makes the object.
 */
#include "platform/SystemWake.h"

#include "settings/MosaroLogger.h"

#include <QTimer>

#include <ctime>

namespace mosaro {
namespace {

double secondsOf(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Time spent suspended since boot.
double suspendedSeconds() {
    return secondsOf(CLOCK_BOOTTIME) - secondsOf(CLOCK_MONOTONIC);
}

} // namespace

SystemWake::SystemWake(bool watch) {
    if (!watch) {
        return;
    }
    // Suspends before this moment are part of the baseline and are not announced.
    lastGap_ = suspendedSeconds();
    timer_ = new QTimer(this);
    timer_->setInterval(checkIntervalMs);
    connect(timer_, &QTimer::timeout, this, &SystemWake::check);
    timer_->start();
}

SystemWake::~SystemWake() = default;

SystemWake& SystemWake::shared() {
    static auto* wake = new SystemWake; // lives until exit
    return *wake;
}

void SystemWake::notifyDidWake() {
    emit didWake();
}

void SystemWake::check() {
    const double gap = suspendedSeconds();
    const double slept = gap - lastGap_;
    // Stored at every check, so a sleep is announced once and small jitter does not add up. A gap
    // going from 100 to 160 counts as 60 seconds slept.
    lastGap_ = gap;
    if (slept >= minimumSleepSeconds) {
        qCInfo(MosaroLogger::general(), "Woke after %.0f s of sleep", slept);
        notifyDidWake();
    }
}

} // namespace mosaro

/*
 * Backs the clock and timer interfaces with the steady clock and Qt. A repeating tick lives as
 * long as its handle, while a posted task waits in the event queue and runs in the application
 * object's thread.
 */
#include "pinch_helper/PinchClock.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <chrono>

namespace mosaro {

double SystemPinchClock::now() const {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return 1000000.0 + std::chrono::duration<double>(since).count();
}

namespace {

class QtPinchTimer : public PinchTimer {
public:
    QtPinchTimer(double interval, std::function<void()> tick) : timer_(new QTimer) {
        // The fraction of a millisecond is cut off: 1.0 s gives 1000, 0.0005 s gives 0.
        timer_->setInterval(static_cast<int>(interval * 1000));
        // The timer doubles as context object, so the connection ends with it.
        QObject::connect(timer_, &QTimer::timeout, timer_, std::move(tick));
        timer_->start();
    }
    ~QtPinchTimer() override {
        // The tick may be the one destroying us: let the loop delete it.
        if (timer_) {
            timer_->stop();
            timer_->deleteLater();
        }
    }

private:
    QPointer<QTimer> timer_;
};

} // namespace

std::unique_ptr<PinchTimer> QtPinchTimers::repeat(double interval, std::function<void()> tick) {
    return std::make_unique<QtPinchTimer>(interval, std::move(tick));
}

void QtPinchTimers::post(std::function<void()> task) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
}

} // namespace mosaro

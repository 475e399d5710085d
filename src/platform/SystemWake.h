#pragma once

// The workspace's did-wake notification: tells when the computer woke from
// sleep. A suspend shows as the boot-time clock running ahead of the
// monotonic clock (which stops while suspended); the standard source checks
// the two on a timer. Tests call notifyDidWake themselves.

#include <QObject>

#include <memory>

class QTimer;

namespace mosaro {

class SystemWake : public QObject {
    Q_OBJECT
public:
    static constexpr int checkIntervalMs = 5000;
    // A gap smaller than this is timer jitter, not sleep.
    static constexpr double minimumSleepSeconds = 2.0;

    // watch false: only notifyDidWake announces a wake.
    explicit SystemWake(bool watch = true);
    ~SystemWake() override;

    static SystemWake& shared();

    void notifyDidWake();

signals:
    void didWake();

private:
    void check();

    QTimer* timer_ = nullptr;
    double lastGap_ = 0;
};

} // namespace mosaro

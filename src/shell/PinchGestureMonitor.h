#pragma once

// The trackpad pinch: the chosen finger count ("PinchFingerCount": 3, 4 or 0
// for off), the helper client that reports the gesture, and what the
// gesture does to the grid window. While the fingers move the window's
// opacity follows the progress directly; on release the grid stays (a short
// fade to 1 of its own) or hides through the shell. A gesture that started
// on a fully shown grid needs 0.75 to stay, any other 0.25 to show.

#include "shell/PinchHelperClient.h"

#include <QMetaType>
#include <QObject>
#include <QPointer>

#include <array>
#include <memory>
#include <optional>

class QPropertyAnimation;

namespace mosaro {

class AppDelegate;

enum class PinchFingerCount { three = 3, four = 4, disabled = 0 };

// three, four, disabled.
const std::array<PinchFingerCount, 3>& allPinchFingerCounts();
std::optional<PinchFingerCount> pinchFingerCountFromRaw(int raw);
inline int rawValue(PinchFingerCount count) {
    return static_cast<int>(count);
}

class PinchGestureMonitor : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isMonitoring READ isMonitoring NOTIFY isMonitoringChanged)
    Q_PROPERTY(bool hasAccessibilityPermission READ hasAccessibilityPermission NOTIFY
                   hasAccessibilityPermissionChanged)
public:
    static constexpr const char* defaultsKey = "PinchFingerCount";
    static constexpr double showThreshold = 0.25;
    static constexpr double stayVisibleThreshold = 0.75;
    static constexpr double fadeDuration = 0.3;

    // client: the helper client to own; nothing makes one that runs our
    // bundle's helper. Reads the stored count and, for 3 or 4, starts the
    // helper at once; watches activation and wake.
    explicit PinchGestureMonitor(std::unique_ptr<PinchHelperClient> client = nullptr,
                                 QObject* parent = nullptr);
    ~PinchGestureMonitor() override;

    // The one monitor of the process, created on first use.
    static PinchGestureMonitor& shared();

    PinchFingerCount fingerCount() const { return fingerCount_; }
    // Every assignment restarts monitoring.
    void setFingerCount(PinchFingerCount count);
    bool isMonitoring() const { return isMonitoring_; }
    bool hasAccessibilityPermission() const { return hasAccessibilityPermission_; }
    // The helper client.
    PinchHelperClient& monitor() const { return *monitor_; }

    // The delegate whose window the gesture fades; without one,
    // AppDelegate::shared() once it exists.
    void setDelegate(AppDelegate* delegate);

    // Switches the feature on for the current count.
    void startMonitoring();
    // Stops, then starts again unless the count is disabled.
    void restartMonitoring();
    // Stops the client and clears isMonitoring (also at termination).
    void stopMonitoring();
    // Refreshes the permission without asking; starts when it just appeared.
    void checkAccessibilityPermission();
    void requestAccessibilityPermission();

    // The client's callbacks.
    double gestureDidStart();
    void applyGestureProgress(double progress);
    void releaseGesture(double value);
    void finishGesture(double target);
    // 1 when the release keeps the grid, else 0.
    static double releaseTarget(double anchor, double value);

    void handleAppBecameActive();
    void handleDidWake();

signals:
    void fingerCountChanged(mosaro::PinchFingerCount count);
    void isMonitoringChanged(bool monitoring);
    void hasAccessibilityPermissionChanged(bool granted);

private:
    AppDelegate* delegate() const;
    void setIsMonitoring(bool monitoring);
    void setHasAccessibilityPermission(bool granted);
    void stopFinishingFade();

    bool isMonitoring_ = false;
    bool hasAccessibilityPermission_ = false;
    PinchFingerCount fingerCount_ = PinchFingerCount::disabled;
    std::unique_ptr<PinchHelperClient> monitor_;
    QPointer<AppDelegate> delegate_;
    QPointer<QPropertyAnimation> finishingFade_;
    quint64 fadeGeneration_ = 0;
};

} // namespace mosaro

Q_DECLARE_METATYPE(mosaro::PinchFingerCount)

#pragma once

// Hot corners: pushing the pointer into the chosen corner of the main screen
// toggles the grid window. The corner is kept under "HotCornerPosition";
// mouse movements come from a global and a local event monitor, which run
// only with the Accessibility permission. The corner fires once when the
// pointer reaches the 5-point zone and re-arms only after the pointer has
// left the 50-point zone, so a pointer resting in the corner toggles once.

#include <QDateTime>
#include <QMetaType>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <array>
#include <memory>
#include <optional>

namespace mosaro {

class PointerMotionSource;
class ScreenSource;

enum class HotCorner { topLeft, topRight, bottomLeft, bottomRight, disabled };

// "Top Left", "Top Right", "Bottom Left", "Bottom Right", "Disabled".
QString rawValue(HotCorner corner);
std::optional<HotCorner> hotCornerFromRaw(const QString& raw);
// In their order: the four corners, then disabled.
const std::array<HotCorner, 5>& allHotCorners();

// Whether point lies in the zone of size t of the corner: inside the frame
// (edges included) and within t of both of the corner's edges. Frames and
// points are in Qt's global coordinates (y downwards), so the top edge is
// the frame's minimum y. Never for disabled.
bool hotCornerZoneContains(HotCorner corner, const QRectF& frame, const QPointF& point, double t);

class HotCornerMonitor : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isMonitoring READ isMonitoring NOTIFY isMonitoringChanged)
    Q_PROPERTY(bool hasAccessibilityPermission READ hasAccessibilityPermission NOTIFY
                   hasAccessibilityPermissionChanged)
public:
    static constexpr const char* defaultsKey = "HotCornerPosition";
    static constexpr double triggerThreshold = 5.0;
    static constexpr double exitThreshold = 50.0;

    // pointer and screens: the sources to use; nothing takes the shared ones
    // at every call. Reads the stored corner (writing "Disabled" when it is
    // missing or not valid) and watches activation and wake; starts nothing.
    explicit HotCornerMonitor(std::shared_ptr<PointerMotionSource> pointer = nullptr,
                              std::shared_ptr<ScreenSource> screens = nullptr, QObject* parent = nullptr);
    ~HotCornerMonitor() override;

    // The one monitor of the process, created on first use.
    static HotCornerMonitor& shared();

    HotCorner activeCorner() const { return activeCorner_; }
    bool isMonitoring() const { return isMonitoring_; }
    bool hasAccessibilityPermission() const { return hasAccessibilityPermission_; }
    std::optional<QDateTime> lastTriggerTime() const { return lastTriggerTime_; }
    // The latch: fired, and the pointer has not left the re-arm zone since.
    bool isInTriggerZone() const { return isInTriggerZone_; }

    // Makes the corner the active one, stores it, and starts or stops.
    virtual void setCorner(HotCorner corner);
    // Starts watching when a corner is set and the permission is there.
    virtual void startMonitoring();
    virtual void stopMonitoring();
    // Refreshes the permission without asking; starts when it just appeared.
    virtual void checkAccessibilityPermission();
    // Toggles the grid on the main queue.
    virtual void triggerHotCorner();
    // Asks the user for the permission.
    void requestAccessibilityPermission();

    // Every mouse-moved event of either monitor.
    void handleMouseMoved();
    // The application became active / the computer woke.
    void handleAppBecameActive();
    void handleDidWake();

signals:
    void isMonitoringChanged(bool monitoring);
    void hasAccessibilityPermissionChanged(bool granted);
    void activeCornerChanged(mosaro::HotCorner corner);
    void lastTriggerTimeChanged();

private:
    std::shared_ptr<PointerMotionSource> pointer() const;
    std::shared_ptr<ScreenSource> screens() const;
    void setIsMonitoring(bool monitoring);
    void setHasAccessibilityPermission(bool granted);
    void removeMonitors();

    bool isMonitoring_ = false;
    bool hasAccessibilityPermission_ = false;
    std::optional<QDateTime> lastTriggerTime_;
    quint64 globalEventMonitor_ = 0;
    quint64 localEventMonitor_ = 0;
    HotCorner activeCorner_ = HotCorner::disabled;
    bool isInTriggerZone_ = false;

    std::shared_ptr<PointerMotionSource> pointer_;
    std::shared_ptr<ScreenSource> screens_;
    // The source the monitors were installed on.
    std::shared_ptr<PointerMotionSource> installedOn_;
};

} // namespace mosaro

Q_DECLARE_METATYPE(mosaro::HotCorner)

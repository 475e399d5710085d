// Hot corners: the corner zones and the latch, the stored corner, starting
// and stopping with the Accessibility permission, wake, and the toggle of
// the grid through the shell.

#include "LogLines.h"
#include "ShellFakes.h"

#include "platform/AccessibilityPermission.h"
#include "platform/PointerMotionSource.h"
#include "platform/SystemWake.h"
#include "platform/UserDefaults.h"
#include "shell/AppDelegate.h"
#include "shell/HotCornerMonitor.h"
#include "shell/HotkeyManager.h"
#include "shell/KeyableWindow.h"
#include "shell/ScreenManager.h"
#include "support/RecordingShellBridge.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// Drives HotCornerMonitor by hand: a test sets the fake mouse position, delivers a motion event,
// drains the main queue and reads the show and hide calls the recording bridge kept. The zone and
// raw value functions are tested on their own, without a monitor. The last test replaces the
// recording bridge with a delegate's and lets a polling source read the pointer as the clock
// advances. The permission override and the shared bridge are process-wide, so tests that change
// them also put them back.
const QRectF mainFrame(0, 0, 1440, 900);

// Sets up two screens side by side: the second starts at x 1440, exactly where the main one ends,
// so the main screen's right-hand corners border on another screen. Permission is granted by
// default, which lets setCorner start monitoring at once.
class HotCornerTest : public ShellTest {
protected:
    HotCornerTest() {
        screens->list = {screen(QStringLiteral("main"), mainFrame, QRectF(0, 25, 1440, 875)),
                         screen(QStringLiteral("right"), QRectF(1440, 0, 1920, 1080),
                                QRectF(1440, 0, 1920, 1080), 8, QStringLiteral("UUID-B"))};
        screens->main = screens->list.front();
        AccessibilityPermission::setTrustedOverride(true);
    }
    ~HotCornerTest() override {
        // Both settings are static and would otherwise carry over into later tests; nullopt drops
        // the override.
        AccessibilityPermission::setTrustedOverride(std::nullopt);
        AccessibilityPermission::setRequestHandler(nullptr);
    }

    // The monitor reads the stored corner while it is constructed but installs nothing until it is
    // started, so tests can prepare the defaults first.
    std::unique_ptr<HotCornerMonitor> makeMonitor() {
        return std::make_unique<HotCornerMonitor>(pointer, screens);
    }
    // Moves the pointer and lets the toggle run.
    void moveTo(double x, double y) {
        screens->mouse = QPointF(x, y);
        // False here, as opposed to true where a test plays the local monitor.
        pointer->deliverMouseMoved(false);
        // The monitor queues the toggle instead of running it during delivery, so without this no
        // call would be recorded yet.
        MainQueue::drain();
    }
    QString stored() const {
        return UserDefaults::standard()
            .string(QLatin1String(HotCornerMonitor::defaultsKey))
            .value_or(QString());
    }

    // Built with false, so motion comes from deliverMouseMoved; the last test uses the default,
    // polling form. Shared with the monitor, which lets tests count the installed monitors from
    // outside.
    std::shared_ptr<PointerMotionSource> pointer = std::make_shared<PointerMotionSource>(false);
    // Records calls as text in bridge->calls; bridge->visible decides whether the next toggle is a
    // show or a hide.
    RecordingShellBridge::Scope shell;
};

TEST(HotCorner, RawValuesRoundTripAndNothingElseMakesACorner) {
    QStringList raws;
    for (const HotCorner corner : allHotCorners()) {
        raws << rawValue(corner);
        EXPECT_EQ(hotCornerFromRaw(rawValue(corner)), corner);
    }
    EXPECT_EQ(raws, QStringList({"Top Left", "Top Right", "Bottom Left", "Bottom Right", "Disabled"}));
    // Matching is exact: case, inner space and a trailing space all count.
    for (const char* raw : {"", "top left", "TopLeft", "Top Left ", "Middle"}) {
        EXPECT_FALSE(hotCornerFromRaw(QString::fromLatin1(raw))) << raw;
    }
}

// The point just inside and just outside each corner's zones (y downwards:
// the top edge is y 0, the bottom edge y 900).
struct ZoneCase {
    HotCorner corner;
    QPointF inside5;   // in the 5-point zone, on its inner edge
    QPointF outside5;  // one point further in
    QPointF inside50;  // on the inner edge of the 50-point zone
    QPointF outside50; // one point further in
};

// The far edges are measured back from 1440 and 900: five points give x 1435 and y 895, fifty give
// 1390 and 850. Every outside point breaks the limit on one axis only, such as (6, 0) for the top
// left, so a zone that tested just one axis would be caught.
const ZoneCase zoneCases[] = {
    {HotCorner::topLeft, {5, 5}, {6, 0}, {50, 50}, {0, 51}},
    {HotCorner::topRight, {1435, 5}, {1434, 0}, {1390, 50}, {1440, 51}},
    {HotCorner::bottomLeft, {5, 895}, {0, 894}, {50, 850}, {51, 900}},
    {HotCorner::bottomRight, {1435, 895}, {1434, 900}, {1390, 850}, {1440, 849}},
};

TEST(HotCorner, ZonesIncludeTheirEdgesAndStayInsideTheFrame) {
    for (const ZoneCase& c : zoneCases) {
        const QString name = rawValue(c.corner);
        EXPECT_TRUE(hotCornerZoneContains(c.corner, mainFrame, c.inside5, 5)) << name.toStdString();
        EXPECT_FALSE(hotCornerZoneContains(c.corner, mainFrame, c.outside5, 5)) << name.toStdString();
        EXPECT_TRUE(hotCornerZoneContains(c.corner, mainFrame, c.inside50, 50)) << name.toStdString();
        EXPECT_FALSE(hotCornerZoneContains(c.corner, mainFrame, c.outside50, 50)) << name.toStdString();
        // Disabled has no zone, even at a point that lies in a real corner.
        EXPECT_FALSE(hotCornerZoneContains(HotCorner::disabled, mainFrame, c.inside5, 5));
        // The same spot of another corner is far away.
        for (const ZoneCase& other : zoneCases) {
            if (other.corner != c.corner) {
                EXPECT_FALSE(hotCornerZoneContains(other.corner, mainFrame, c.inside5, 50))
                    << name.toStdString();
            }
        }
    }
    // Past the frame's edge is outside every zone.
    EXPECT_FALSE(hotCornerZoneContains(HotCorner::topLeft, mainFrame, QPointF(-1, 0), 5));
    // The edge 1440 itself still belongs to the frame; 1441 is one point past it.
    EXPECT_FALSE(hotCornerZoneContains(HotCorner::bottomRight, mainFrame, QPointF(1441, 900), 5));
}

TEST_F(HotCornerTest, EachCornerFiresOnceUntilThePointerLeavesTheReArmZone) {
    for (const ZoneCase& c : zoneCases) {
        SCOPED_TRACE(rawValue(c.corner).toStdString());
        // The bridge outlives each pass of the loop while the monitor is new, so old calls are
        // cleared and the latch starts open.
        shell.bridge->calls.clear();
        auto monitor = makeMonitor();
        monitor->setCorner(c.corner);
        ASSERT_TRUE(monitor->isMonitoring());

        moveTo(c.outside5.x(), c.outside5.y());
        EXPECT_TRUE(shell.bridge->calls.isEmpty()) << "6 points away does not fire";
        moveTo(c.inside5.x(), c.inside5.y());
        EXPECT_EQ(shell.bridge->calls, QStringList({"show 1 hot_corner"}));
        EXPECT_TRUE(monitor->isInTriggerZone());
        EXPECT_TRUE(monitor->lastTriggerTime());

        // Resting and jiggling in the corner, and 30 points out and back: once.
        moveTo(c.inside5.x(), c.inside5.y());
        // For the top left this goes to (6, 0) and (50, 50): outside the 5-point trigger zone but
        // still within the 50-point one, so the latch holds and the return to (5, 5) adds no call.
        moveTo(c.outside5.x(), c.outside5.y());
        moveTo(c.inside50.x(), c.inside50.y());
        moveTo(c.inside5.x(), c.inside5.y());
        EXPECT_EQ(shell.bridge->calls.size(), 1);

        // Leaving the 50-point zone re-arms; the grid is shown now, so it hides.
        shell.bridge->visible = true;
        // One point beyond the large zone, (0, 51) for the top left, is enough to open the latch.
        moveTo(c.outside50.x(), c.outside50.y());
        EXPECT_FALSE(monitor->isInTriggerZone());
        moveTo(c.inside5.x(), c.inside5.y());
        EXPECT_EQ(shell.bridge->calls, QStringList({"show 1 hot_corner", "hide hot_corner 1"}));
        // The next corner's first entry expects a show again.
        shell.bridge->visible = false;
    }
}

TEST_F(HotCornerTest, BottomRightFiresFiveInButNotSixAlongTheEdge) {
    auto monitor = makeMonitor();
    monitor->setCorner(HotCorner::bottomRight);
    // On the bottom edge, but x 1434 is six points from the corner; being close on one axis is not
    // enough.
    moveTo(1440 - 6, 900);
    EXPECT_TRUE(shell.bridge->calls.isEmpty());
    moveTo(1440 - 5, 900 - 5);
    EXPECT_EQ(shell.bridge->calls, QStringList({"show 1 hot_corner"}));
}

TEST_F(HotCornerTest, AnotherScreenReArmsAndTheToggleRunsOnTheMainQueue) {
    auto monitor = makeMonitor();
    monitor->setCorner(HotCorner::topRight);
    // moveTo would drain the queue at once, so the event is delivered directly to look at the
    // calls in between.
    screens->mouse = QPointF(1439, 0);
    pointer->deliverMouseMoved(true); // the local monitor reports too
    EXPECT_TRUE(shell.bridge->calls.isEmpty()) << "not while the event is delivered";
    MainQueue::drain();
    EXPECT_EQ(shell.bridge->calls.size(), 1);

    // x 1500 is past the main frame's right edge at 1440, so the pointer has left the re-arm zone
    // without moving inwards, and coming back fires a second time.
    moveTo(1500, 10); // onto the right-hand screen, next to the corner
    EXPECT_FALSE(monitor->isInTriggerZone());
    moveTo(1439, 0);
    EXPECT_EQ(shell.bridge->calls.size(), 2);
}

TEST_F(HotCornerTest, WithoutAFocusedWindowTheFirstScreenIsTheMainOneAndWithoutScreensNothingHappens) {
    auto monitor = makeMonitor();
    monitor->setCorner(HotCorner::bottomLeft);
    // With no main screen the monitor falls back to the front of the list, whose bottom left
    // corner is (0, 900).
    screens->main.reset();
    moveTo(0, 900);
    EXPECT_EQ(shell.bridge->calls.size(), 1);

    // Opens the latch first; otherwise the missing second call could be due to the latch rather
    // than to the empty screen list.
    moveTo(700, 400);
    screens->list.clear();
    moveTo(0, 900);
    EXPECT_EQ(shell.bridge->calls.size(), 1);
    EXPECT_FALSE(monitor->isInTriggerZone());
}

TEST_F(HotCornerTest, TheStoredCornerIsReadAndAnInvalidOneReplacedByDisabled) {
    struct Case {
        // Empty means nothing is stored. A QVariant rather than a string, so that a value of the
        // wrong type can be tried too.
        std::optional<QVariant> stored;
        HotCorner expected;
        QString afterwards;
    };
    // The number 2 is not taken as an index into the corners: like an unknown name, it ends as
    // Disabled.
    const Case cases[] = {
        {std::nullopt, HotCorner::disabled, QStringLiteral("Disabled")},
        {QVariant(QStringLiteral("Bottom Left")), HotCorner::bottomLeft, QStringLiteral("Bottom Left")},
        {QVariant(QStringLiteral("Top Right")), HotCorner::topRight, QStringLiteral("Top Right")},
        {QVariant(QStringLiteral("Center")), HotCorner::disabled, QStringLiteral("Disabled")},
        {QVariant(qint64(2)), HotCorner::disabled, QStringLiteral("Disabled")},
    };
    for (const Case& c : cases) {
        // Written on every pass, since the monitor of the previous pass left its own value in the
        // defaults.
        UserDefaults::standard().setObject(QLatin1String(HotCornerMonitor::defaultsKey),
                                           c.stored.value_or(QVariant()));
        // Construction alone rewrites a missing or invalid value, as the stored text below shows.
        auto monitor = makeMonitor();
        EXPECT_EQ(monitor->activeCorner(), c.expected) << c.afterwards.toStdString();
        EXPECT_EQ(stored(), c.afterwards);
        EXPECT_FALSE(monitor->isMonitoring()) << "nothing starts on creation";
        EXPECT_EQ(pointer->monitorCount(), 0u);
    }
}

TEST_F(HotCornerTest, ChoosingACornerStoresItAndStartsChoosingDisabledStops) {
    LogLines log("Mosaro.general");
    auto monitor = makeMonitor();
    // The corner is still Disabled, so an explicit start is refused and only logged.
    monitor->startMonitoring();
    EXPECT_EQ(log.count(QStringLiteral("Hot corner is disabled - not starting monitoring")), 1);
    // The spies are created after the refused start, so they see just the three setCorner calls
    // below.
    QSignalSpy monitoring(monitor.get(), &HotCornerMonitor::isMonitoringChanged);
    QSignalSpy corner(monitor.get(), &HotCornerMonitor::activeCornerChanged);

    monitor->setCorner(HotCorner::topLeft);
    EXPECT_EQ(stored(), QStringLiteral("Top Left"));
    EXPECT_TRUE(monitor->isMonitoring());
    EXPECT_TRUE(monitor->hasAccessibilityPermission());
    EXPECT_EQ(pointer->monitorCount(), 2u) << "a global and a local monitor";
    // The first check finds the permission new and starts from inside the
    // start; the outer start replaces that pair.
    EXPECT_EQ(log.count(QStringLiteral("Hot corner monitoring started for Top Left")), 2);

    // Another corner replaces the pair.
    monitor->setCorner(HotCorner::bottomRight);
    EXPECT_EQ(stored(), QStringLiteral("Bottom Right"));
    EXPECT_EQ(pointer->monitorCount(), 2u);

    // Fires the one toggle that the final count expects and closes the latch, so that stopping has
    // something to reset.
    moveTo(1440, 900);
    EXPECT_TRUE(monitor->isInTriggerZone());
    monitor->setCorner(HotCorner::disabled);
    EXPECT_EQ(stored(), QStringLiteral("Disabled"));
    EXPECT_FALSE(monitor->isMonitoring());
    EXPECT_FALSE(monitor->isInTriggerZone()) << "stopping re-arms";
    EXPECT_EQ(pointer->monitorCount(), 0u);
    // Restarts may emit more changes in between, so only a lower bound and the first and last
    // values are checked.
    ASSERT_GE(monitoring.count(), 2);
    EXPECT_TRUE(monitoring.first().first().toBool());
    EXPECT_FALSE(monitoring.last().first().toBool());
    EXPECT_EQ(corner.count(), 3);
    EXPECT_EQ(corner.last().first().value<HotCorner>(), HotCorner::disabled);
    // Visits both corners chosen earlier; neither may still be watched.
    moveTo(0, 0);
    moveTo(1440, 900);
    EXPECT_EQ(shell.bridge->calls.size(), 1) << "no toggle while stopped";
}

TEST_F(HotCornerTest, WithoutThePermissionNothingRunsUntilItIsGrantedAndTheAppIsActivated) {
    LogLines log("Mosaro.general");
    AccessibilityPermission::setTrustedOverride(false);
    auto monitor = makeMonitor();
    monitor->setCorner(HotCorner::topLeft);
    // The choice is stored even though monitoring cannot start, so it is there to be used once
    // permission arrives.
    EXPECT_EQ(stored(), QStringLiteral("Top Left"));
    EXPECT_FALSE(monitor->isMonitoring());
    EXPECT_FALSE(monitor->hasAccessibilityPermission());
    EXPECT_EQ(pointer->monitorCount(), 0u);
    EXPECT_EQ(log.count(QStringLiteral("No accessibility permission - cannot monitor hot corners")), 1);

    // Asking runs the request; the grant is only seen by a later check.
    int requests = 0;
    // The handler grants at once, yet monitoring stays off: the request itself does not check the
    // permission again.
    AccessibilityPermission::setRequestHandler([&] {
        ++requests;
        AccessibilityPermission::setTrustedOverride(true);
    });
    monitor->requestAccessibilityPermission();
    EXPECT_EQ(requests, 1);
    EXPECT_FALSE(monitor->isMonitoring());

    // Activation triggers the new check, which runs from the main queue and starts the corner
    // chosen earlier.
    activation->becomeActive();
    MainQueue::drain();
    EXPECT_TRUE(monitor->hasAccessibilityPermission());
    EXPECT_TRUE(monitor->isMonitoring());
    EXPECT_EQ(pointer->monitorCount(), 2u);
    EXPECT_EQ(log.count(QStringLiteral("Accessibility permission granted - starting hot corner monitoring")),
              1);
    // Shows that the monitors installed after the grant really receive motion.
    moveTo(0, 0);
    EXPECT_EQ(shell.bridge->calls, QStringList({"show 1 hot_corner"}));
}

TEST_F(HotCornerTest, AWakeRenewsRunningMonitorsOnly) {
    auto monitor = makeMonitor();
    // No corner is chosen yet, so waking must not start anything.
    SystemWake::shared().notifyDidWake();
    MainQueue::drain();
    EXPECT_FALSE(monitor->isMonitoring());
    EXPECT_EQ(pointer->monitorCount(), 0u);

    monitor->setCorner(HotCorner::topLeft);
    // Opened after setCorner so that its start lines are not counted. The permission is already
    // known by now, so the wake logs a single start, not the two of a first one.
    LogLines log("Mosaro.general");
    SystemWake::shared().notifyDidWake();
    MainQueue::drain();
    EXPECT_TRUE(monitor->isMonitoring());
    EXPECT_EQ(pointer->monitorCount(), 2u) << "fresh monitors replace the old pair";
    EXPECT_EQ(log.count(QStringLiteral("Hot corner monitoring started for Top Left")), 1);
    monitor.reset();
    EXPECT_EQ(pointer->monitorCount(), 0u) << "a destroyed monitor leaves nothing installed";
}

// The standard source polls the pointer on the clock, and the delegate's
// bridge toggles the real grid window.
TEST_F(HotCornerTest, APolledPointerInTheCornerTogglesTheGridWindow) {
    // Takes the recording bridge out before the delegate's hooks go in, so toggles reach the real
    // window.
    ShellBridge::setShared(nullptr);
    HotkeyManager hotkeys{hotKeys};
    ScreenManager screenManager{screens};
    AppDelegate delegate{&hotkeys, &screenManager};
    // A plain widget is enough, as only the window's visibility matters here.
    delegate.setContentFactory([](AppDelegate&) { return new QWidget; });
    delegate.installHooks();
    EXPECT_EQ(&delegate.hotCornerMonitor(), &HotCornerMonitor::shared());

    auto polled = std::make_shared<PointerMotionSource>();
    // A separate monitor on the fake screens, not the shared one the delegate refers to.
    HotCornerMonitor monitor(polled, screens);
    // The first poll sees the pointer away from the corner, so the second one, at (2, 2), is a
    // move into it.
    screens->mouse = QPointF(700, 400);
    monitor.setCorner(HotCorner::topLeft);
    clock.advance(PointerMotionSource::pollInterval);
    screens->mouse = QPointF(2, 2);
    clock.advance(PointerMotionSource::pollInterval);
    MainQueue::drain(); // the toggle the poll queued
    ASSERT_TRUE(delegate.customWindow());
    EXPECT_TRUE(delegate.customWindow()->isVisible());
    // The shown event is reported only after this delay, so it is not in the list before the clock
    // advances.
    clock.advance(AppDelegate::shownEventDelay);
    EXPECT_EQ(analytics->events().back().properties.value(QStringLiteral("trigger")),
              QStringLiteral("hot_corner"));

    // Still in the corner: no second toggle, however long it rests there.
    clock.advance(1.0);
    EXPECT_TRUE(delegate.customWindow()->isVisible());
    monitor.setCorner(HotCorner::disabled);
    EXPECT_EQ(polled->monitorCount(), 0u);
    // Leaves the corner and enters it again with a poll each time, which would re-arm and hide the
    // visible grid if the monitor were still running.
    screens->mouse = QPointF(700, 400);
    clock.advance(PointerMotionSource::pollInterval);
    screens->mouse = QPointF(0, 0);
    clock.advance(PointerMotionSource::pollInterval);
    MainQueue::drain();
    EXPECT_EQ(eventNames().count(QStringLiteral("mosaromac_grid_hidden")), 0) << "off: no toggle";
    // The delegate is local to this test, so its bridge is withdrawn before it is destroyed.
    ShellBridge::setShared(nullptr);
}

} // namespace

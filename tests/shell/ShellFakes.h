#pragma once

// Stand-ins for the shell tests: the application's activation, the screens,
// the hot-key registrar and the workspace's frontmost application, all
// recording what they are asked; and a fixture that installs them with a
// fresh HOME, a manual clock and a recording analytics client.

#include "platform/AppActivation.h"
#include "platform/Dialogs.h"
#include "platform/GlobalHotKey.h"
#include "platform/ScreenSource.h"
#include "platform/Workspace.h"
#include "shell/AnalyticsService.h"
#include "shell/ShellBridge.h"
#include "support/RecordingAnalytics.h"
#include "support/TestEnvironment.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace mosaro::test {

// Every application made here has the same path, so tell them apart by process id or bundle
// identifier.
inline RunningApplication app(qint64 pid, const std::optional<QString>& bundleId) {
    RunningApplication a;
    a.processId = pid;
    a.bundleIdentifier = bundleId;
    a.executablePath = QStringLiteral("/Applications/x.app/Contents/MacOS/x");
    return a;
}

class FakeActivation : public AppActivation {
public:
    FakeActivation() : AppActivation(false) {}

    bool active = true;
    std::vector<qint64> activated; // process ids, in order
    std::vector<ActivationPolicy> policies;
    std::vector<MenuBarCall> menuBarCalls;
    int selfActivations = 0;
    // What happened, in order: "activate <pid>", "policy", "menubar <third>".
    QStringList journal;

    bool isActive() const override { return active; }
    void activateIgnoringOtherApps() override { ++selfActivations; }
    void setActivationPolicy(ActivationPolicy policy) override {
        policies.push_back(policy);
        journal << QStringLiteral("policy");
        // Passed on after recording, so the base class's own handling of the policy still runs.
        AppActivation::setActivationPolicy(policy);
    }
    void setMenuBarInsetAndAlpha(double inset, double alpha, double third) override {
        menuBarCalls.push_back({inset, alpha, third});
        journal << QStringLiteral("menubar %1").arg(third);
    }
    bool activate(const RunningApplication& application) override {
        activated.push_back(application.processId);
        journal << QStringLiteral("activate %1").arg(application.processId);
        return true;
    }
    void resignActive() {
        // Set before the signal, so that a slot asking isActive gets the new state.
        active = false;
        emit didResignActive();
    }
    void becomeActive() {
        active = true;
        emit didBecomeActive();
    }
};

class FakeScreens : public ScreenSource {
public:
    std::vector<ScreenInfo> list;
    std::optional<ScreenInfo> main;
    QPointF mouse;

    std::vector<ScreenInfo> screens() const override { return list; }
    std::optional<ScreenInfo> mainScreen() const override { return main; }
    QPointF mouseLocation() const override { return mouse; }
    // Sends the signal alone: change list or main first, since a receiver may read them right
    // away.
    void changed() { emit screenParametersChanged(); }
};

// The default number and UUID are the same for each call, so a test with more than one screen has
// to pass its own where saved frames matter, or the screens share a key.
inline ScreenInfo screen(const QString& name, const QRectF& frame, const QRectF& visible,
                         std::optional<quint32> number = 7,
                         std::optional<QString> uuid = QStringLiteral("UUID-A")) {
    return ScreenInfo{name, frame, visible, number, uuid};
}

class FakeHotKeys : public GlobalHotKey {
public:
    struct Registration {
        quint32 keyCode;
        quint32 modifiers;
        HotKeyID id;
        HotKeyRef ref;
    };
    // What is registered now; history also keeps what has since been unregistered.
    std::vector<Registration> active;
    std::vector<Registration> history;
    int failWith = noErr;
    HotKeyRef next = 1;

    int registerHotKey(quint32 keyCode, quint32 modifiers, HotKeyID hotKeyId, HotKeyRef* ref) override {
        // A refused registration leaves ref, active and history untouched and uses up no
        // reference.
        if (failWith != noErr) {
            return failWith;
        }
        Registration r{keyCode, modifiers, hotKeyId, next++};
        active.push_back(r);
        history.push_back(r);
        *ref = r.ref;
        return noErr;
    }
    int unregisterHotKey(HotKeyRef ref) override {
        const auto before = active.size();
        std::erase_if(active, [ref](const Registration& r) { return r.ref == ref; });
        // The size changes only if ref was found. References count up and aren't reused, so
        // unregistering the same one twice gives eventHotKeyInvalidErr the second time.
        return before == active.size() ? eventHotKeyInvalidErr : noErr;
    }
    // A press of whatever combination is registered under the id.
    void press(HotKeyID id) { deliverPress(id); }
};

class FrontmostWorkspace : public Workspace {
public:
    // Set separately from running: a front application isn't added to that list.
    std::optional<RunningApplication> front;
    std::vector<RunningApplication> running;
    std::optional<RunningApplication> frontmostApplication() override { return front; }
    std::vector<RunningApplication> runningApplications() override { return running; }
};

// A fresh HOME, a manual clock, recording analytics (every sampled event
// kept), and the fakes above installed as the shared ones.
class ShellTest : public EnvironmentTest {
protected:
    // The fakes are declared further down but exist by now, since members are initialised before
    // the constructor body runs.
    ShellTest() {
        AnalyticsService::shared().setClient(analytics);
        AnalyticsService::shared().setRandomSource([] { return 0.0; });
        AppActivation::setShared(activation);
        ScreenSource::setShared(screens);
        Workspace::setShared(workspace);
        GlobalHotKey::setShared(hotKeys);
        // The handler captures this, so it must be gone before the fixture is; the destructor
        // removes it first. Each alert is kept as one string, its title and text joined by a bar,
        // and answered with 0.
        Dialogs::setAlertHandler([this](const Dialogs::Alert& alert) {
            alerts << alert.title + QStringLiteral(" | ") + alert.informativeText;
            return 0;
        });
        screens->list = {screen(QStringLiteral("one"), QRectF(0, 0, 1440, 900), QRectF(0, 25, 1440, 875))};
        screens->mouse = QPointF(100, 100);
    }
    ~ShellTest() override {
        Dialogs::setAlertHandler(nullptr);
        GlobalHotKey::setShared(nullptr);
        Workspace::setShared(nullptr);
        ScreenSource::setShared(nullptr);
        AppActivation::setShared(nullptr);
        // The constructor sets no bridge; this clears one that a test installed.
        ShellBridge::setShared(nullptr);
        AnalyticsService::shared().setClient(nullptr);
        AnalyticsService::shared().setRandomSource([] { return 0.0; });
    }

    QStringList eventNames() const {
        QStringList names;
        for (const auto& e : analytics->events()) {
            names << e.name;
        }
        return names;
    }
    int count(const QString& event) const { return int(eventNames().count(event)); }
    // The trigger of the last event of that name.
    QVariant lastTrigger(const QString& event) const {
        // Held in a variable so that both reverse iterators belong to the same list.
        const auto events = analytics->events();
        for (auto it = events.rbegin(); it != events.rend(); ++it) {
            if (it->name == event) {
                return it->properties.value(QStringLiteral("trigger"));
            }
        }
        // An event that never came and one without a trigger both give an invalid QVariant.
        return {};
    }

    // Declared before the fakes, so it is destroyed after the fixture has let go of them.
    ManualClockScope clock;
    std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
    std::shared_ptr<FakeActivation> activation = std::make_shared<FakeActivation>();
    std::shared_ptr<FakeScreens> screens = std::make_shared<FakeScreens>();
    std::shared_ptr<FrontmostWorkspace> workspace = std::make_shared<FrontmostWorkspace>();
    std::shared_ptr<FakeHotKeys> hotKeys = std::make_shared<FakeHotKeys>();
    QStringList alerts;
};

} // namespace mosaro::test

#pragma once

// What the onboarding tests share: a fresh HOME, a manual clock, recording
// analytics, activation and shell, a language manager over the built string
// tables, an application state in its onboarding phase, and monitors with
// both gestures switched off.

#include "model/MosaroState.h"
#include "platform/AccessibilityPermission.h"
#include "platform/Dialogs.h"
#include "platform/UserDefaults.h"
#include "settings/LanguageManager.h"
#include "settings/StringTable.h"
#include "shell/AnalyticsService.h"
#include "shell/HotCornerMonitor.h"
#include "shell/PinchGestureMonitor.h"
#include "shell/ShellFakes.h"
#include "support/BuiltStringTables.h"
#include "support/RecordingAnalytics.h"
#include "support/RecordingShellBridge.h"
#include "support/TestEnvironment.h"

#include <QTemporaryDir>
#include <QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

#include <memory>

namespace mosaro::test {

// "name" or "name {key=value, ...}" with the keys sorted; text values in
// quotes, so that 1 and "1" differ.
inline QString describe(const RecordingAnalytics::Event& event) {
    QStringList properties;
    for (auto it = event.properties.begin(); it != event.properties.end(); ++it) {
        const QVariant& value = it.value();
        QString text = value.toString();
        if (value.typeId() == QMetaType::QString) {
            text = '"' + text + '"';
        }
        properties << it.key() + "=" + text;
    }
    return properties.isEmpty() ? event.name : event.name + " {" + properties.join(", ") + "}";
}

class OnboardingTest : public EnvironmentTest {
protected:
    OnboardingTest() {
        AppActivation::setShared(activation);
        AnalyticsService::shared().setClient(analytics);
        AccessibilityPermission::setTrustedOverride(true);
        AccessibilityPermission::setRequestHandler([this] { ++permissionRequests; });
        Dialogs::setAlertHandler([this](const Dialogs::Alert& alert) {
            alerts << alert.title;
            return 0;
        });
        Dialogs::setFilePanelHandler([this](const Dialogs::FilePanel& panel) -> std::optional<QString> {
            panels << panel.title;
            return std::nullopt;
        });
        resetMonitors();
        languageDefaults.setObject(LanguageManager::languageKey, QStringLiteral("en"));
        languages = std::make_unique<LanguageManager>(languageDefaults, bundleResources());

        MosaroState::Environment e;
        e.databasePath = env->home() + "/support/db";
        e.launchArguments = {"MosaroMac", "-ui-testing"};
        e.defaults = UserDefaults::standardShared();
        state = std::make_unique<MosaroState>(e);
    }

    ~OnboardingTest() override {
        // A database still being made reports to a state that is gone.
        EXPECT_TRUE(
            QTest::qWaitFor([this] { return state->state() != MosaroState::State::loadingApps; }, 10000));
        state.reset();
        MainQueue::drain();
        resetMonitors();
        Dialogs::setAlertHandler(nullptr);
        Dialogs::setFilePanelHandler(nullptr);
        AccessibilityPermission::setRequestHandler(nullptr);
        AccessibilityPermission::setTrustedOverride(std::nullopt);
        AnalyticsService::shared().setClient(nullptr);
        AppActivation::setShared(nullptr);
    }

    // Both gestures off, the permission known, no helper running.
    static void resetMonitors() {
        HotCornerMonitor::shared().setCorner(HotCorner::disabled);
        PinchGestureMonitor::shared().setFingerCount(PinchFingerCount::disabled);
        PinchGestureMonitor::shared().checkAccessibilityPermission();
    }

    QStringList eventNames() const {
        QStringList names;
        for (const auto& event : analytics->events()) {
            names << describe(event);
        }
        return names;
    }

    // Shows a top-level widget with the keyboard focus.
    static void showActive(QWidget& widget, QSize size = {900, 760}) {
        widget.resize(size);
        widget.show();
        widget.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
    }

    ManualClockScope clock;
    RecordingShellBridge::Scope shell;
    std::shared_ptr<FakeActivation> activation = std::make_shared<FakeActivation>();
    std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
    int permissionRequests = 0;
    QStringList alerts;
    QStringList panels;
    QTemporaryDir languageDir;
    UserDefaults languageDefaults{languageDir.filePath("languages.plist")};
    std::unique_ptr<LanguageManager> languages;
    std::unique_ptr<MosaroState> state;
};

} // namespace mosaro::test

#pragma once

// What the preferences tests share: a fresh HOME with a manual clock, a
// language manager over the built string tables, recorded shell actions and
// activation policies, both gestures off, and helpers to show a widget,
// pass the short start-up window of a section and find controls by name.

#include "platform/AccessibilityPermission.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "settings/Configuration.h"
#include "settings/LanguageManager.h"
#include "shell/HotCornerMonitor.h"
#include "shell/PinchGestureMonitor.h"
#include "shell/ShellFakes.h"
#include "support/TestEnvironment.h"
#include "views/preferences/AppearanceSection.h"

#include <QTemporaryDir>
#include <QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QScrollArea>

#include <gtest/gtest.h>

#include <memory>

namespace mosaro::test {

class PreferencesTest : public EnvironmentTest {
protected:
    PreferencesTest() {
        AppActivation::setShared(activation);
        AccessibilityPermission::setTrustedOverride(true);
        AccessibilityPermission::setRequestHandler([this] { ++permissionRequests; });
        HotCornerMonitor::shared().setCorner(HotCorner::disabled);
        PinchGestureMonitor::shared().setFingerCount(PinchFingerCount::disabled);
        HotCornerMonitor::shared().checkAccessibilityPermission();
        PinchGestureMonitor::shared().checkAccessibilityPermission();
        languageDefaults.setObject(LanguageManager::languageKey, QStringLiteral("en"));
        languages = std::make_unique<LanguageManager>(
            languageDefaults, QStringLiteral(MOSARO_TEST_BUNDLE_PATH) + "/Contents/Resources");
        AppearanceSection::setShellActions({
            [this] { shellCalls << QStringLiteral("statusBar"); },
            [this] { shellCalls << QStringLiteral("iconStyle"); },
            [this] { shellCalls << QStringLiteral("windowMode"); },
            [this] { shellCalls << QStringLiteral("resetFrame"); },
        });
    }

    ~PreferencesTest() override {
        MainQueue::drain();
        AppearanceSection::setShellActions({});
        HotCornerMonitor::shared().setCorner(HotCorner::disabled);
        PinchGestureMonitor::shared().setFingerCount(PinchFingerCount::disabled);
        AccessibilityPermission::setRequestHandler(nullptr);
        AccessibilityPermission::setTrustedOverride(std::nullopt);
        AppActivation::setShared(nullptr);
    }

    UserDefaults& defaults() { return UserDefaults::standard(); }
    Configuration& config() { return Configuration::shared(); }

    // Shows a top-level widget and lets it settle.
    static void show(QWidget& widget, QSize size = {760, 900}) {
        widget.resize(size);
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    }
    // A section in a scroll view, shown like the panel shows it.
    template <typename T> T* showScrolled(std::unique_ptr<T> section, QSize size = {640, 560}) {
        T* raw = section.get();
        scroller = std::make_unique<QScrollArea>();
        scroller->setWidgetResizable(true);
        scroller->setWidget(section.release());
        show(*scroller, size);
        return raw;
    }
    // Past the first 0.1 s of a section, when changes start to count.
    void settle() {
        clock.advance(0.2);
        MainQueue::drain();
    }
    static void choose(QComboBox* picker, int index) {
        ASSERT_NE(picker, nullptr);
        picker->setCurrentIndex(index);
    }
    template <typename T = QAbstractButton> static T* find(QWidget& root, const QString& name) {
        T* found = root.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    static void click(QAbstractButton* button) {
        ASSERT_NE(button, nullptr);
        // Scrolled into view first, as the panel shows its sections.
        for (QWidget* w = button->parentWidget(); w; w = w->parentWidget()) {
            if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
                scroll->ensureWidgetVisible(button);
                break;
            }
        }
        ASSERT_TRUE(button->isVisible()) << button->objectName().toStdString();
        // Near the leading edge: a check box or radio button reacts only on its box and text.
        QTest::mouseClick(button, Qt::LeftButton, {},
                          QPoint(std::min(button->width() / 2, 8), button->height() / 2));
    }

    ManualClockScope clock;
    std::shared_ptr<FakeActivation> activation = std::make_shared<FakeActivation>();
    int permissionRequests = 0;
    QStringList shellCalls;
    QTemporaryDir languageDir;
    UserDefaults languageDefaults{languageDir.filePath("languages.plist")};
    std::unique_ptr<LanguageManager> languages;
    std::unique_ptr<QScrollArea> scroller;
};

} // namespace mosaro::test

/*
 * Checks the wording of the about alert and the ways it is shown and closed. aboutText turns an
 * optional info map into the alert's two texts, and the window tests compare the live alert with
 * what aboutText gives for the main bundle. With an active window the alert is a window-modal
 * sheet and showAboutPanel returns at once. Without one the call waits in the alert's own loop, so
 * whatever closes the alert has to be queued beforehand.
 */
#include "settings/AboutPanel.h"
#include "platform/Bundle.h"
#include "support/Alerts.h"

#include "shell/KeyEventMonitor.h"

#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace mosaro;
using mosaro::test::openAlert;

namespace {

TEST(AboutPanel, VersionAndBuildEachFallBackOnTheirOwn) {
    struct Case {
        std::optional<QVariantMap> info;
        const char* expected;
    };
    // A value counts only if it is a string: the numbers 2 and 210 read as missing, just like an
    // absent key or no map at all. One missing half leaves the other intact.
    const Case cases[] = {
        {QVariantMap{{"CFBundleShortVersionString", "2.1"}, {"CFBundleVersion", "210"}},
         "Version 2.1 (Build 210)"},
        {QVariantMap{{"CFBundleShortVersionString", "2.1"}}, "Version 2.1 (Build Unknown)"},
        {QVariantMap{{"CFBundleVersion", "210"}}, "Version Unknown (Build 210)"},
        {QVariantMap{{"CFBundleShortVersionString", 2}, {"CFBundleVersion", 210}},
         "Version Unknown (Build Unknown)"},
        {std::nullopt, "Version Unknown (Build Unknown)"},
    };
    for (const Case& c : cases) {
        const AboutText text = aboutText(c.info);
        EXPECT_EQ(text.message, "Mosaro");
        EXPECT_EQ(text.informative, c.expected);
    }
}

TEST(AboutPanel, ASheetOnTheActiveWindowReturnsAtOnce) {
    QWidget window;
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_EQ(QApplication::activeWindow(), &window);

    showAboutPanel();

    QMessageBox* alert = window.findChild<QMessageBox*>();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_EQ(alert->text(), "Mosaro");
    EXPECT_EQ(alert->informativeText(), aboutText(Bundle::main().infoDictionary()).informative);
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().front()->text(), "OK");
    alert->buttons().front()->click();
    EXPECT_FALSE(alert->isVisible());
}

TEST(AboutPanel, ReturnSpaceAndEscapeCloseItWhileTheGridWatchesKeys) {
    // The callbacks record what gets past the alert to the grid's key handling. The list has to
    // stay empty through all three keys.
    KeyEventMonitor monitor;
    QStringList gridKeys;
    monitor.onReturnKey = [&] { gridKeys << "return"; };
    monitor.onEscapeKey = [&] { gridKeys << "escape"; };
    monitor.onTypedCharacter = [&](const QString& text) {
        gridKeys << text;
        return true;
    };
    QWidget window;
    window.show();
    monitor.startMonitoring();
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Escape}) {
        // toString hands over a new[] string.
        const std::unique_ptr<char[]> keyName(QTest::toString(key));
        SCOPED_TRACE(keyName.get());
        // Closing the previous round's alert may have moved the activation. With no active window
        // showAboutPanel would block here and the key below would never be sent.
        QApplication::setActiveWindow(&window);
        showAboutPanel();
        // The key may hide the alert or delete it. The guarded pointer turns null on deletion, so
        // both outcomes can be checked.
        QPointer<QMessageBox> alert = openAlert();
        ASSERT_TRUE(alert);
        ASSERT_TRUE(QTest::qWaitForWindowActive(alert));
        QTest::keyClick(alert->windowHandle(), key);
        EXPECT_TRUE(!alert || !alert->isVisible());
        if (alert) {
            alert->close();
        }
    }
    EXPECT_TRUE(gridKeys.isEmpty()) << gridKeys.join(',').toStdString();
    monitor.stopMonitoring();
}

TEST(AboutPanel, WithoutAWindowItRunsModally) {
    QApplication::setActiveWindow(nullptr);
    QString seen;
    // Runs inside the alert's own loop, which showAboutPanel waits in.
    QTimer::singleShot(0, [&] {
        if (QMessageBox* alert = openAlert()) {
            // The text is read before the click, because the click ends the loop and the alert
            // with it.
            seen = alert->informativeText();
            alert->buttons().front()->click();
        }
    });
    showAboutPanel();
    EXPECT_EQ(seen, aboutText(Bundle::main().infoDictionary()).informative);
    EXPECT_TRUE(seen.startsWith("Version 1.0.0 (Build "));
}

} // namespace

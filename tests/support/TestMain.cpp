// Test main: an offscreen Qt application, a temporary HOME for the whole run
// (tests never see the real one), and the built bundle as the main bundle so
// that its resources are found.

#include "support/SkipStatusPrinter.h"

#include "platform/Bundle.h"
#include "platform/Workspace.h"
#include "settings/TypeScale.h"
#include "settings/Utils.h"

#include <QTemporaryDir>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    qputenv("LANG", "en_US.UTF-8");
    ::testing::InitGoogleTest(&argc, argv);
    mosaro::test::SkipStatusPrinter::install();
    QApplication app(argc, argv);
    mosaro::TypeScale::installApplicationFont(); // as the program does
    mosaro::Bundle::setMainBundlePath(QStringLiteral(MOSARO_TEST_BUNDLE_PATH));
    // As the program does at start.
    mosaro::Workspace::setApplicationLocator(&mosaro::Utils::applicationPath);
    const int result = RUN_ALL_TESTS();
    // What the last test handed to deleteLater goes before the application
    // does (an exchange still open goes with the application): the leak check
    // at exit then sees only real leaks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A skipped run says so by its exit status alone: a leak report at exit
    // still replaces the status and fails the test.
    return mosaro::test::SkipStatusPrinter::exitStatus(result);
}

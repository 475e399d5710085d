/*
 * Starts the launcher: sets up the QApplication, installs the process-wide hooks, then builds the
 * application object and runs the event loop.
 */
#include "discovery/AppScannerWorker.h"
#include "model/MosaroState.h"
#include "platform/Workspace.h"
#include "settings/TypeScale.h"
#include "settings/Utils.h"
#include "shell/MosaroApp.h"
#include "uninstall/UninstallFlowHandler.h"
#include "views/main/PlatformDialogs.h"
#include "views/main/ViewTraceLogger.h"
#include "views/overlays/CustomTooltipManager.h"

#include <QtWidgets/QApplication>

int main(int argc, char* argv[]) {
    // Comes first because the font and widget setup below needs it. Locals are destroyed in
    // reverse order, so it also outlives the launcher object after exec returns.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mosaro"));
    mosaro::TypeScale::installApplicationFont();
    mosaro::PlatformDialogs::install();
    mosaro::CustomTooltipManager::install();
    mosaro::ViewTraceLogger::installIfRequested();
    mosaro::MosaroState::setDefaultScannerFactory(
        [] { return std::make_unique<mosaro::AppScannerWorker>(); });
    mosaro::Workspace::setApplicationLocator(&mosaro::Utils::applicationPath);
    mosaro::UninstallFlowHandler::install();
    // One instance per user: a second launch asks the first to show and ends.
    mosaro::MosaroApp mosaro;
    return QApplication::exec();
}

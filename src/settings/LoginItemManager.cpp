/*
 * Turns starting at login on or off through the platform's login item service, and judges whether
 * this run was started that way. currentLaunchFacts gathers the inputs, and the static
 * wasLaunchedAtLogin decides from them alone, so the decision can be run on made-up facts.
 */
#include "settings/LoginItemManager.h"

#include "model/MosaroItemNode.h"
#include "platform/Bundle.h"
#include "platform/LoginItemService.h"
#include "platform/ProcessInfo.h"
#include "settings/MosaroLogger.h"
#include "shell/ShellBridge.h"

#include <QCoreApplication>

namespace mosaro {

LoginItemManager& LoginItemManager::shared() {
    static auto* instance = new LoginItemManager; // lives until exit
    return *instance;
}

bool LoginItemManager::isEnabled() const {
    // Asks the service on every call; no copy of the state is kept here.
    return LoginItemService::mainAppService()->status() == LoginItemService::Status::enabled;
}

void LoginItemManager::setEnabled(bool enabled) {
    const auto service = LoginItemService::mainAppService();
    if (enabled) {
        service->registerService();
        qCInfo(MosaroLogger::general(), "Successfully registered app for login");
    } else {
        service->unregisterService();
        qCInfo(MosaroLogger::general(), "Successfully unregistered app from login");
    }
}

double LoginItemManager::processStartTime() const {
    return ProcessInfo::processStartTime();
}

LoginItemManager::LaunchFacts LoginItemManager::currentLaunchFacts() const {
    LaunchFacts facts;
    facts.applicationHidden = ShellBridge::shared()->isApplicationHidden();
    // The argument list is only available while an application object exists, so without one it
    // stays empty.
    facts.arguments = QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
    facts.frontmostApplication = Workspace::shared()->frontmostApplication();
    facts.ownBundleIdentifier = Bundle::main().identifier();
    facts.systemUptime = ProcessInfo::systemUptime();
    facts.now = currentTime();
    facts.processStartTime = processStartTime();
    return facts;
}

bool LoginItemManager::wasLaunchedAtLogin(const LaunchFacts& facts) {
    // There is no launch event saying "login item" here; the autostart entry
    // passes "--hidden" instead.
    if (facts.applicationHidden) {
        return true;
    }
    if (facts.arguments.contains(QStringLiteral("--hidden"))) {
        return true;
    }
    if (!facts.frontmostApplication) {
        return false;
    }
    // Being frontmost already counts as a start by the user, whatever the timing below would say.
    if (facts.frontmostApplication->bundleIdentifier == facts.ownBundleIdentifier) {
        return false;
    }
    // Without a start time there is nothing to compare: show the window.
    if (facts.processStartTime <= 0) {
        return false;
    }
    // Subtracting the process's age from the uptime gives the uptime at its start. With uptime
    // 130, now 1000 and start 950 that is 130 - 50 = 80, a login launch; with uptime 5000 it is
    // 4950, not one.
    return facts.systemUptime - (facts.now - facts.processStartTime) < 100;
}

bool LoginItemManager::wasLaunchedAtLogin() const {
    return wasLaunchedAtLogin(currentLaunchFacts());
}

} // namespace mosaro

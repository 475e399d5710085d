// Launching applications and the well-known paths.

#include "settings/Utils.h"

#include "model/LaunchpadDB.h"
#include "model/MosaroAppNode.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/Folders.h"
#include "platform/ProcessInfo.h"
#include "platform/Workspace.h"
#include "settings/MosaroLogger.h"
#include "shell/AnalyticsService.h"
#include "shell/ShellBridge.h"

#include <QDir>
#include <QFileInfo>

namespace mosaro {
namespace {

// Updates the stored record and the node in memory together, so both show the new open without a
// reload. With a null db both are left alone, the node included.
void recordOpen(MosaroAppNode& app, LaunchpadDB* db) {
    if (!db) {
        return;
    }
    db->recordOpen(app.uuid);
    app.openCount += 1;
    app.lastOpenedAt = currentTime();
}

} // namespace

// Returns true only once the workspace has accepted the open request. Past the bundle ID check,
// the event is captured and the grid is told to hide before anything opens, so a failed launch
// still closes the grid but records no open.
bool Utils::launchApp(MosaroAppNode& app, LaunchpadDB* db) {
    const auto& log = MosaroLogger::ui();
    qCDebug(log, "Launching app: %s", qUtf8Printable(app.title));
    if (!app.bundleId || app.bundleId->isEmpty()) {
        qCDebug(log, "No bundle ID for app: %s", qUtf8Printable(app.title));
        return false;
    }
    const QString bundleId = *app.bundleId;
    AnalyticsService::shared().captureEvent(QStringLiteral("mosaromac_app_launched"),
                                            {{QStringLiteral("app_bundle_id"), bundleId}});

    // Read before hiding: hiding clears previousApp.
    const auto shell = ShellBridge::shared();
    std::optional<RunningApplication> previous = shell->previousApp();
    if (!previous) {
        previous = shell->lastExternalApp();
    }
    // Passing false keeps the hide from activating the previous app when its fade ends. That app
    // is activated below instead, before the new one opens, so it cannot come up on top of it.
    shell->hideWindow(QStringLiteral("app_launched"), false);

    const auto workspace = Workspace::shared();
    if (previous) {
        workspace->activate(*previous);
    }

    QString refusal;
    if (app.customPath) {
        if (!workspace->openApplication(*app.customPath, &refusal)) {
            qCCritical(log, "Refused to launch %s: %s", qUtf8Printable(app.title), qUtf8Printable(refusal));
            return false;
        }
        qCDebug(log, "Successfully launched %s using custom path", qUtf8Printable(app.title));
        recordOpen(app, db);
        return true;
    }

    const std::optional<QString> location = workspace->urlForApplication(bundleId);
    if (!location) {
        qCCritical(log, "Could not find app with bundle ID: %s", qUtf8Printable(bundleId));
        return false;
    }
    if (!workspace->openApplication(*location, &refusal)) {
        qCCritical(log, "Refused to launch %s: %s", qUtf8Printable(app.title), qUtf8Printable(refusal));
        return false;
    }
    qCDebug(log, "Successfully launched %s using bundle ID", qUtf8Printable(app.title));
    recordOpen(app, db);
    // Brings the launched app forward by its ID a tenth of a second later. If it is not running by
    // then, the search matches nothing and no second try follows.
    MainQueue::asyncAfter(0.1, [workspace, bundleId] { activateRunningApp(*workspace, bundleId); });
    return true;
}

void Utils::activateRunningApp(Workspace& workspace, const QString& bundleId) {
    for (const RunningApplication& running : workspace.runningApplications()) {
        if (running.bundleIdentifier == bundleId) {
            workspace.activate(running);
            return;
        }
    }
}

QString Utils::appSupportDirectory() {
    const QString support = Folders::userApplicationSupport();
    if (support.isEmpty()) {
        qCCritical(MosaroLogger::filesystem(), "App support dir not found");
        return {};
    }
    // Support folder /Library/S and identifier a.b give /Library/S/a.b. The empty result above
    // means no support folder, so test for it before appending a file name.
    const QString path = support + QLatin1Char('/') + Bundle::main().identifierOrDefault();
    if (!QFileInfo::exists(path)) {
        QDir().mkpath(path); // a folder that cannot be made is still the answer
    }
    return path;
}

// A user directory of /var/folders/x/y/0/ gives
// /private/var/folders/x/y/0/com.apple.dock.launchpad/db/db. On macOS /var is a link into
// /private.
QString Utils::systemLaunchpadDatabasePath() {
    // The per-user folder comes with its trailing "/".
    return Folders::system(QStringLiteral("/private") + ProcessInfo::darwinUserDirectory() +
                           QStringLiteral("com.apple.dock.launchpad/db/db"));
}

} // namespace mosaro

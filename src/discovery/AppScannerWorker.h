#pragma once

// The application scanner: keeps the grid in step with the application
// folders while the launcher runs. It watches the folders, rescans them
// (debounced), compares what is installed with the grid's applications,
// applies the difference, refreshes the icons of bundles that changed and
// checks now and then the applications kept outside the folders.
//
// Scanner work runs on one serial queue, "com.mosaro.scanner"; reading and
// comparing icons on a second one of low priority, so that a folder change
// never waits for icons, which go in small batches, the items on and near
// the page on show first. The grid and
// the state are read and changed on the main thread only: the queue hops
// there synchronously (the main thread never waits for the queue). stop()
// takes effect at once: nothing of the scanner runs after it, also work that
// was already queued; its bookkeeping is cleared on the queue.

#include "discovery/AppScanDiff.h"
#include "discovery/AppScanner.h"
#include "platform/Dispatch.h"
#include "settings/Error.h"
#include "settings/OsxApp.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace mosaro {

class MosaroState;

class AppScannerWorker : public QObject, public AppScanner {
    Q_OBJECT
    Q_PROPERTY(QDateTime lastScanTime READ lastScanTime NOTIFY lastScanTimeChanged)
    Q_PROPERTY(qint64 lastRemovedAppsCount READ lastRemovedAppsCount NOTIFY lastRemovedAppsCountChanged)
    Q_PROPERTY(qint64 lastAddedAppsCount READ lastAddedAppsCount NOTIFY lastAddedAppsCountChanged)

public:
    struct Options {
        // What the stream watches; by default "/Applications",
        // "/System/Applications" (under the system root) and "~/Applications",
        // each picked up when it appears.
        std::optional<QStringList> watchedFolders;
        // Off: no kernel watch; batches only come through streamCallback.
        bool watchFileSystem = true;
    };

    static constexpr const char* queueLabel = "com.mosaro.scanner";
    static constexpr const char* iconQueueLabel = "com.mosaro.scanner.icons";
    static constexpr Seconds streamLatency = 2.0;
    static constexpr Seconds filesystemScanInterval = 2.0;
    static constexpr Seconds externalAppsCheckInterval = 60.0;
    static constexpr Seconds iconRefreshDelay = 5.0;
    static constexpr Seconds newAppGracePeriod = 15.0;
    static constexpr Seconds unavailableAppGracePeriod = 30.0;

    // What one scan gives.
    struct ScanResult {
        std::vector<AppPtr> removed;
        std::vector<OsxApp> added;
        qint64 pathUpdates = 0;
        qint64 duplicateBundleIds = 0;
        qint64 iconsSerialized = 0;
    };
    // What applying gives back to the waiting scan.
    struct ApplyResult {
        std::vector<AppPtr> removed;
        std::vector<OsxApp> added;
        std::optional<Error> error; // of a failed save
    };

    AppScannerWorker();
    explicit AppScannerWorker(Options options);
    ~AppScannerWorker() override;

    // Main thread. A second start without a stop changes nothing.
    void start(MosaroState& state) override;
    // Any thread, any number of times.
    void stop() override;
    // Main thread: stop(), then waits for what runs or waits on either
    // queue (a scan or an icon pass gives up at its next item, the rest does
    // nothing); nothing of the scanner runs afterwards.
    void stopAndWait() override;
    bool isStarted() const;
    // Started, and the folders present at start are watched all the way down.
    bool isWatchingFolders() const;

    // Main thread: hands the check of applications outside the folders to the queue.
    void checkExternalApps();

    // On the queue (handleEventPaths also on the main thread while the
    // queue waits for it). Each does nothing unless the scanner is started.
    //
    // Cuts paths down to their bundles and (re)arms each bundle's icon refresh.
    void handleEventPaths(const QStringList& paths);
    // Reads the icon of every grid application at the bundle path again
    // (not on the main thread).
    void refreshIcon(const QString& bundlePath);
    // Whether the record's addition grace period is over; its first sighting
    // starts the period and arms the rescan at its end.
    bool additionGraceElapsed(const OsxApp& record);
    // Arms the debounced scan unless one is pending.
    void scheduleFilesystemScan();
    // One scan now, unless one is running.
    void handleFilesystemChange();
    // One scan with its diagnostics; throws the scan's Error.
    ScanResult scanForAppChanges();
    // Snapshot, diff and apply; throws Error ("AppScannerError" 1 without a database).
    ScanResult snapshotAndDiff();
    // What one batch of the stream does: icon refreshes, then the debounced scan.
    void streamCallback(const QStringList& paths);

    // Main thread.
    ApplyResult applyChanges(MosaroState& state, const AppChanges& changes);
    bool addApp(const OsxApp& record, MosaroState& state);
    void publishScanResult(const std::vector<AppPtr>& removed, const std::vector<OsxApp>& added,
                           MosaroState& state);

    // Runs task on the scanner's queue after what is already there (also
    // when the scanner is stopped).
    void performOnQueue(Task task);
    // The same on the icon queue.
    void performOnIconQueue(Task task);

    // Whether the folder watch goes into a folder below an application
    // folder (its path relative to it): every folder but those inside a
    // bundle deeper than its Contents and Contents/Resources.
    static bool watchesFolder(const QString& relativePath);

    // The queue's bookkeeping; read on the queue.
    QStringList pendingIconRefreshes() const;
    QHash<QString, Seconds> pendingAdditionDeadlines() const;
    QHash<QString, Seconds> pendingUnavailableBundleIds() const;
    bool isScanPending() const;
    bool isProcessingChange() const;

    // Published, main thread.
    QDateTime lastScanTime() const { return lastScanTime_; }
    qint64 lastRemovedAppsCount() const { return lastRemovedAppsCount_; }
    qint64 lastAddedAppsCount() const { return lastAddedAppsCount_; }

signals:
    void lastScanTimeChanged();
    void lastRemovedAppsCountChanged();
    void lastAddedAppsCountChanged();
    // Newly installed applications came in: the user's attention is asked
    // for once (the application's windows are alerted).
    void userAttentionRequested();

private:
    class Core;
    std::shared_ptr<Core> core_;
    QDateTime lastScanTime_;
    qint64 lastRemovedAppsCount_ = 0;
    qint64 lastAddedAppsCount_ = 0;
};

} // namespace mosaro

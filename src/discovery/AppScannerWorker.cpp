/*
 * Keeps the grid of applications in step with the bundles on disk. A folder event on the scanner's
 * serial queue leads two ways: each touched bundle gets a delayed icon refresh that ends on a
 * second, slower queue, and one delayed scan lists the installed bundles, compares them with a
 * snapshot of the grid and plans the changes. The grid itself is read and changed on the main
 * thread, where the queue waits for the result and the outcome is then published. A main-thread
 * timer separately checks items lying outside the application folders. Work carries the session
 * number of the start it belongs to, and a stop invalidates that number, so queued tasks fall
 * silent without being waited for.
 */
#include "discovery/AppScannerWorker.h"

#include "model/LaunchpadDB.h"
#include "model/LaunchpadGroup.h"
#include "model/LaunchpadRoot.h"
#include "model/MosaroAppNode.h"
#include "model/MosaroModel.h"
#include "model/MosaroPageNode.h"
#include "model/MosaroState.h"
#include "platform/FileManager.h"
#include "platform/FolderWatcher.h"
#include "platform/Folders.h"
#include "platform/MemoryFootprint.h"
#include "platform/NotificationCenter.h"
#include "platform/TaskGroup.h"
#include "platform/UserDefaults.h"
#include "settings/Configuration.h"
#include "settings/MosaroLogger.h"
#include "settings/Utils.h"

#include <QCollator>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace mosaro {
namespace {

const QLoggingCategory& scannerLog() {
    return MosaroLogger::filesystem();
}

// Work given up because the scanner was stopped (or its state went away).
class Stopped : public Error {
public:
    // Caught ahead of the general handlers in the scan code, so a stop in the middle of a scan
    // ends it quietly and leaves no error in the log.
    Stopped() : Error(QStringLiteral("AppScannerError"), 2, QStringLiteral("Scanner stopped")) {}
};

// Flattens the tree and keeps the application nodes; the kind test is what makes the static cast
// valid. A null root gives an empty list, so callers pass state.root() unchecked. The nodes are
// the live ones, which is why the callers run this on the main thread.
std::vector<AppPtr> appItems(const RootPtr& root) {
    std::vector<AppPtr> apps;
    if (!root) {
        return apps;
    }
    for (const NodePtr& node : MosaroModel::allNodes(root)) {
        if (node->kind() == NodeKind::app) {
            apps.push_back(std::static_pointer_cast<MosaroAppNode>(node));
        }
    }
    return apps;
}

// Takes item out of the grid: each root page in order, first the page
// itself, then the groups lying on it.
bool removeFromTree(const RootPtr& root, const MosaroAppNode& item) {
    for (const PagePtr& page : root->pages) {
        if (page->removeChild(static_cast<const MosaroItemNode&>(item))) {
            return true;
        }
        for (const ItemPtr& entry : page->items) {
            if (entry->kind() == NodeKind::group &&
                std::static_pointer_cast<LaunchpadGroup>(entry)->removeItem(item)) {
                return true;
            }
        }
    }
    // Not found, for instance because the item left the grid after the change was planned. Callers
    // then leave it out of their count of removals.
    return false;
}

// New applications come in unless the user said no: only the Boolean false counts.
bool addsNewAppsAutomatically() {
    // A missing value, the number 0 or the text "false" all leave additions on, since none of them
    // has the Boolean type.
    const auto value = UserDefaults::standard().object(QStringLiteral("AddNewAppsAutomatically"));
    return !(value && value->metaType().id() == QMetaType::Bool && !value->toBool());
}

// Upper-case hexadecimal with hyphens and no braces, 36 characters in all.
QString newUuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// How late a grace rescan may come for a deadline it serves.
constexpr Seconds rescanSlack = 1.0;

// Icon refreshes are handed to their own queue in batches of this many
// bundles' items at most, so that a stop or a scan never waits long.
constexpr std::size_t iconRefreshChunk = 16;

// Used for the watcher when the options name no folders. A scan does not read this list: it asks
// Utils::applicationFolders() for the folders to go through.
QStringList defaultWatchedFolders() {
    return {Folders::system(QStringLiteral("/Applications")),
            Folders::system(QStringLiteral("/System/Applications")), Folders::userApplications()};
}

} // namespace

// The scanner's working part. It outlives the worker object while one of its
// tasks runs, so the worker can be dropped from the main thread at any time
// without waiting for the queue.
class AppScannerWorker::Core : public std::enable_shared_from_this<Core> {
public:
    Core(AppScannerWorker* owner, Options options)
        : owner(owner), options(std::move(options)), queue(queueLabel, QualityOfService::Utility),
          iconQueue(iconQueueLabel, QualityOfService::Background) {
        grace.newAppGracePeriod = newAppGracePeriod;
        grace.unavailableAppGracePeriod = unavailableAppGracePeriod;
    }

    QPointer<AppScannerWorker> owner; // main thread only
    const Options options;
    // Serial, so scans, the delayed icon tasks and the bookkeeping follow one another and the
    // tables below need no lock of their own.
    SerialQueue queue;
    // Reading and comparing icons, the slow part, runs here: a folder change
    // on the scanner's queue never waits for it.
    SerialQueue iconQueue;
    // The bundles whose icons are due, handed from the queue to the icon
    // queue; guarded by iconMutex.
    std::mutex iconMutex;
    // The list keeps the order in which bundles came due, the set answers whether one is already
    // in it. Both change together under the lock.
    QStringList dueIcons;
    QSet<QString> dueIconSet;
    // True from the moment a drain is queued until that drain has taken the list over.
    bool iconDrainArmed = false;

    // Guarded by mutex. A session is one start; 0 while stopped.
    mutable std::mutex mutex;
    QPointer<MosaroState> appState;
    // Compared with the number a task was given when it was made. sessions only counts up, so a
    // restart cannot revive old work: start gives 1, stop sets session to 0, the next start gives
    // 2, and a task still carrying 1 does nothing.
    quint64 session = 0;
    quint64 sessions = 0;
    // Null while running with options.watchFileSystem off; streamRunning, not this pointer, says
    // whether the scanner is started.
    std::unique_ptr<FolderWatcher> eventStream;
    bool streamRunning = false;
    // A single-shot timer: every firing arms its successor.
    WorkItemPtr externalAppsTimer;

    // The queue's, or the main thread's while the queue waits for it.
    std::atomic<bool> isProcessingChange{false};
    // Set while a scan waits for its delay, and empty again as soon as that scan begins.
    WorkItemPtr filesystemScanTask;
    // The deadlines that new and vanished applications must reach before the grid follows. They
    // outlast a single scan and are dropped at a stop.
    ScanGrace grace;
    // The refreshes still in their delay, keyed by resolved bundle path, with one task at most for
    // a bundle.
    QHash<QString, WorkItemPtr> iconRefreshTasks;
    // due is a reading of Dispatch::clock(), the same clock the grace deadlines use, so the two
    // can be compared directly.
    struct ArmedRescan {
        Seconds due;
        WorkItemPtr task;
    };
    std::vector<ArmedRescan> armedRescans; // the grace rescans to come
    // Remembers resolved paths, so it has to be emptied whenever the disk may have changed. addApp
    // uses it from the main thread, while the queue waits there.
    PathResolver resolvePath;

    // Work reads this once at its beginning and tests against that number from then on. Reading it
    // afresh in the middle could adopt the session of a later start.
    quint64 liveSession() const {
        std::lock_guard lock(mutex);
        return session;
    }
    // The test for 0 matters: work that read the session while stopped holds 0, which would
    // otherwise equal the stopped scanner's session and count as live.
    bool isLive(quint64 s) const {
        std::lock_guard lock(mutex);
        return s != 0 && s == session;
    }
    // The lock is released before the caller uses the pointer, so the pointer is good for use on
    // the main thread, or as a mere test for null.
    MosaroState* stateFor(quint64 s) const {
        std::lock_guard lock(mutex);
        return s != 0 && s == session ? appState.data() : nullptr;
    }

    // Runs f with the state on the main thread while session s lasts; false
    // when it did not run.
    bool onMain(quint64 s, const std::function<void(MosaroState&)>& f) {
        bool ran = false;
        // The session is tested inside the block, not before it: a stop that the main thread
        // handles first makes the block do nothing. The calling thread waits meanwhile and must
        // not hold the mutex, which stateFor takes again.
        MainQueue::sync([&] {
            if (MosaroState* state = stateFor(s)) {
                f(*state);
                ran = true;
            }
        });
        return ran;
    }

    // A task that does its work only while session s lasts.
    Task guarded(quint64 s, std::function<void(Core&)> f) {
        // The task holds a weak reference, so a delayed one does not keep the core alive until its
        // time comes; the locked pointer then keeps it for the length of the run. The session is
        // tested once, before f, and longer work has to test it again itself.
        return [weak = weak_from_this(), s, f = std::move(f)] {
            auto self = weak.lock();
            if (self && self->isLive(s)) {
                f(*self);
            }
        };
    }

    // ------------------------------------------------------------ life

    void start(MosaroState& state) {
        quint64 s = 0;
        {
            std::lock_guard lock(mutex);
            // A second start while running keeps the session, the watcher and the timers as they
            // are.
            if (streamRunning) {
                return;
            }
            appState = &state;
            session = ++sessions;
            s = session;
        }
        // Asked for here to learn whether there is anything to scan; each scan asks again and so
        // works with the folders of its own time.
        const QStringList folders = Utils::applicationFolders();
        if (folders.isEmpty()) {
            qCCritical(scannerLog(), "No app directories found to watch");
            return;
        }
        qCInfo(scannerLog(), "Starting FSEvent-based app scanning on %ld directories", long(folders.size()));

        std::unique_ptr<FolderWatcher> stream;
        // Stays true when no watcher is wanted, so a scanner without file watching still makes its
        // first pass and answers direct calls.
        bool created = true;
        if (options.watchFileSystem) {
            std::weak_ptr<Core> weak = weak_from_this();
            stream =
                std::make_unique<FolderWatcher>(options.watchedFolders.value_or(defaultWatchedFolders()),
                                                streamLatency, queue, [weak, s](const QStringList& paths) {
                                                    // The core owns the watcher and the watcher owns
                                                    // this callback, so a strong reference here would
                                                    // keep both alive for good.
                                                    auto self = weak.lock();
                                                    if (self && self->isLive(s)) {
                                                        self->streamCallback(paths);
                                                    }
                                                });
            stream->setWatchRule(&AppScannerWorker::watchesFolder);
            created = stream->start();
        }
        if (!created) {
            qCCritical(scannerLog(), "Failed to create FSEventStream");
        } else {
            {
                std::lock_guard lock(mutex);
                eventStream = std::move(stream);
                streamRunning = true;
            }
            qCInfo(scannerLog(), "FSEventStream started");
            // Queued rather than called, so start() returns without waiting for a listing of the
            // folders.
            queue.async(guarded(s, [](Core& core) { core.firstPass(); }));
        }
        // Stands outside the branch above, so the items outside the folders are checked even when
        // the watcher could not be created. The session test drops it if a stop comes before its
        // turn.
        MainQueue::async([weak = weak_from_this(), s] {
            auto self = weak.lock();
            if (self && self->isLive(s)) {
                self->checkExternalApps();
                self->armExternalTimer(s);
            }
        });
    }

    void stop() {
        std::unique_ptr<FolderWatcher> stream;
        WorkItemPtr timer;
        bool wasStarted = false;
        {
            // The watcher and the timer are taken out under the lock but stopped after it is
            // released, because the watcher's callback takes the same mutex to test its session.
            std::lock_guard lock(mutex);
            wasStarted = session != 0;
            stream = std::move(eventStream);
            streamRunning = false;
            timer = std::move(externalAppsTimer);
            // From here on every guarded task still queued finds its session over and returns at
            // once. Running work notices at its next test.
            session = 0;
            appState = nullptr;
        }
        // Both are null on a repeated stop, so stopping twice, or destroying a stopped worker,
        // does no more than clear empty tables again.
        if (stream) {
            stream->stop();
        }
        if (timer) {
            timer->cancel();
        }
        // The bookkeeping belongs to the queue: cleared there, after
        // whatever runs now. The last reference may go with this task, so
        // it is let go inside the task, not when the queue drops the task.
        queue.async([keep = std::make_shared<std::shared_ptr<Core>>(shared_from_this())] {
            const std::shared_ptr<Core> self = std::move(*keep);
            self->clearBookkeeping();
        });
        if (wasStarted) {
            qCInfo(scannerLog(), "FSEventStream stopped");
        }
    }

    void clearBookkeeping() {
        // Runs on the queue, behind whatever was at work when the stop came. A start straight
        // after the stop queues its first pass behind this task, so the new session finds empty
        // tables and loses none of its own entries.
        if (filesystemScanTask) {
            filesystemScanTask->cancel();
            filesystemScanTask.reset();
        }
        grace.clear();
        for (const WorkItemPtr& task : std::as_const(iconRefreshTasks)) {
            task->cancel();
        }
        iconRefreshTasks.clear();
        {
            // A drain still queued belongs to the session that ended.
            std::lock_guard lock(iconMutex);
            dueIcons.clear();
            dueIconSet.clear();
            iconDrainArmed = false;
        }
        for (const ArmedRescan& armed : armedRescans) {
            armed.task->cancel();
        }
        armedRescans.clear();
        resolvePath.clear();
    }

    bool isStarted() const {
        // Reports a running scanner even when no folder watcher was asked for.
        std::lock_guard lock(mutex);
        return streamRunning;
    }

    bool isWatchingFolders() const {
        std::lock_guard lock(mutex);
        // Without a watcher of its own the scanner counts as watching; with one, the watcher's own
        // answer decides.
        return streamRunning && (!eventStream || eventStream->isWatching());
    }

    void firstPass() {
        // Comes first because the scan changes the grid before it returns: the paths collected
        // below then include the applications it added and leave out those it removed.
        handleFilesystemChange();
        QStringList paths;
        if (!onMain(liveSession(), [&](MosaroState& state) {
                for (const AppPtr& app : appItems(state.root())) {
                    if (app->customPath) {
                        paths << *app->customPath;
                    }
                }
            })) {
            return;
        }
        // Treats every application in the grid as if its bundle had just changed, which catches
        // icons that changed while no scanner was running.
        handleEventPaths(paths);
    }

    void streamCallback(const QStringList& paths) {
        if (!liveSession()) {
            return;
        }
        resolvePath.clear(); // something changed on disk
        handleEventPaths(paths);
        // Comes after the icon work is planned, and merely arms a delayed scan, so the callback
        // returns quickly even in a long run of events.
        scheduleFilesystemScan();
    }

    // ------------------------------------------------------------ icons

    void handleEventPaths(const QStringList& paths) {
        // Reduces the changed paths to the bundles they lie in and gives each bundle a delayed
        // icon refresh. Works on iconRefreshTasks without a lock, so it belongs on the queue, or
        // on the main thread while the queue waits for it.
        const quint64 s = liveSession();
        if (!s) {
            return;
        }
        // One installation can report many paths inside the same bundle; each bundle path is
        // resolved once per call.
        QHash<QString, QString> resolvedBundles;
        QSet<QString> bundles;
        for (const QString& path : paths) {
            const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
            qsizetype at = -1;
            // The first match from the left is the outermost bundle. A change in
            // /Applications/A.app/Contents/Helpers/B.app therefore refreshes A.app, the one an
            // item in the grid can stand for.
            for (qsizetype i = 0; i < parts.size(); ++i) {
                if (parts[i].endsWith(QLatin1String(".app"))) {
                    at = i;
                    break;
                }
            }
            // Paths outside any bundle are left to the scan, and so are bundles with a hidden name
            // such as .A.app.
            if (at < 0 || parts[at].startsWith(QLatin1Char('.'))) {
                continue;
            }
            // Splitting lost the leading slash, which is put back for absolute paths. For
            // /Applications/A.app/Contents/Resources/x.icns the match is at index 1, the first 2
            // parts are kept and the result is /Applications/A.app.
            const QString bundle = (path.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString()) +
                                   parts.mid(0, at + 1).join('/');
            auto found = resolvedBundles.constFind(bundle);
            if (found == resolvedBundles.constEnd()) {
                found = resolvedBundles.insert(bundle, FileManager::resolvedPath(bundle));
            }
            // Collected after resolving, so two spellings of the same bundle end as one refresh.
            bundles.insert(*found);
        }
        for (const QString& bundle : std::as_const(bundles)) {
            // A new event restarts the delay: while a bundle is still being written, its icon is
            // not read until the events have paused for iconRefreshDelay.
            if (const WorkItemPtr pending = iconRefreshTasks.value(bundle)) {
                pending->cancel();
            }
            auto task = std::make_shared<WorkItem>(guarded(s, [bundle](Core& core) {
                // Taken out as the task fires, since an entry stands for a refresh still waiting.
                // An event from now on gets a task of its own.
                core.iconRefreshTasks.remove(bundle);
                core.handIconRefresh(bundle);
            }));
            iconRefreshTasks.insert(bundle, task);
            queue.asyncAfter(iconRefreshDelay, task);
        }
    }

    // On the queue: bundle's icons are due. They join the icon queue's next
    // batch; one drain is armed at a time.
    void handIconRefresh(const QString& bundle) {
        const quint64 s = liveSession();
        if (!s) {
            return;
        }
        std::lock_guard lock(iconMutex);
        // A bundle that comes due again before the drain keeps its place and is not read twice.
        if (!dueIconSet.contains(bundle)) {
            dueIconSet.insert(bundle);
            dueIcons.append(bundle);
        }
        // The armed drain takes the whole list under this same lock, so it will find the bundle
        // just added. Ten bundles that come due before it runs cost one pass over the grid.
        if (iconDrainArmed) {
            return;
        }
        iconDrainArmed = true;
        iconQueue.async(guarded(s, [](Core& core) { core.drainIconRefreshes(); }));
    }

    // On the icon queue: every bundle due so far, in one pass over the grid.
    void drainIconRefreshes() {
        QStringList bundles;
        {
            std::lock_guard lock(iconMutex);
            // List, set and flag change hands in one step. A bundle added after the lock is
            // released finds the flag down and arms another drain, so none is left lying.
            bundles.swap(dueIcons);
            dueIconSet.clear();
            iconDrainArmed = false;
        }
        refreshIcons(bundles);
    }

    // Reads the icons of the grid's items at the given bundle paths again,
    // those on and near the page on show first, and stores the ones that
    // changed. Runs on the icon queue (or a test's thread), never on the
    // main thread.
    void refreshIcons(const QStringList& bundlePaths) {
        const quint64 s = liveSession();
        QSet<QString> bundles;
        for (const QString& path : bundlePaths) {
            // A bundle that is gone is skipped and its item keeps the stored icon; whether the
            // item goes is for the scans and the external check to decide. The paths must be
            // resolved ones, as they are compared with resolved item paths below.
            if (QFileInfo::exists(path)) {
                bundles.insert(path);
            }
        }
        if (!s || bundles.isEmpty()) {
            return;
        }
        // A copy of what reading an icon needs, so the live node is not read off the main thread.
        // The node itself is carried along to receive the finished icon there.
        struct Candidate {
            AppPtr node;
            qint64 id = 0;
            QString title;
            QString uuid;
            std::optional<QString> bundleId;
            QString customPath;
        };
        std::vector<Candidate> candidates;
        std::shared_ptr<LaunchpadDB> db;
        if (!onMain(s,
                    [&](MosaroState& state) {
                        db = state.db();
                        if (!db) {
                            return;
                        }
                        const QSet<const MosaroAppNode*> near = state.appsNearTheShownPage(state.root());
                        std::vector<Candidate> far;
                        // Two passes in one: items near the shown page go straight into
                        // candidates, the others wait in far and are appended. With 30 near items
                        // and 200 others, the 30 come first and their new icons appear without
                        // waiting for the rest.
                        for (const AppPtr& app : appItems(state.root())) {
                            if (app->customPath) {
                                (near.contains(app.get()) ? candidates : far)
                                    .push_back({app, app->id, app->title, app->uuid, app->bundleId,
                                                *app->customPath});
                            }
                        }
                        candidates.insert(candidates.end(), std::make_move_iterator(far.begin()),
                                          std::make_move_iterator(far.end()));
                    }) ||
            !db) {
            return;
        }
        // This queue's own resolutions: the scanner's queue keeps its own.
        PathResolver resolve;
        // Points into candidates, which is complete by now; adding to that vector from here on
        // would leave these pointers dangling.
        std::vector<const Candidate*> chunk;
        for (const Candidate& candidate : candidates) {
            // Both sides are resolved paths. Several items may share one bundle, and each of them
            // is refreshed.
            if (!bundles.contains(resolve(candidate.customPath))) {
                continue;
            }
            chunk.push_back(&candidate);
            // Each full chunk is stored and shown before the next one is read. With 40 matching
            // items the chunks are 16, 16 and 8.
            if (chunk.size() == iconRefreshChunk) {
                if (!refreshChunk(s, db, chunk)) {
                    return;
                }
                chunk.clear();
            }
        }
        // The remainder, which may be empty, for instance after exactly 32 matches; an empty chunk
        // stores nothing and announces nothing.
        refreshChunk(s, db, chunk);
    }

    // The icons of a few items: read, compared with the stored ones, and
    // those that changed stored and shown. False once the scanner stopped.
    template <typename Candidate>
    bool refreshChunk(quint64 s, const std::shared_ptr<LaunchpadDB>& db,
                      const std::vector<const Candidate*>& chunk) {
        if (!isLive(s)) {
            return false;
        }
        struct Changed {
            AppPtr node;
            QImage icon;
            QString title;
        };
        std::vector<Changed> stored;
        for (const Candidate* candidate : chunk) {
            if (!isLive(s)) {
                return false; // a stop waits for one icon at most
            }
            // A throwaway node built from the copies, because the icon reader takes a node and the
            // live one belongs to the main thread.
            MosaroAppNode probe(candidate->id, candidate->title, candidate->uuid);
            probe.bundleId = candidate->bundleId;
            probe.customPath = candidate->customPath;
            const QImage icon = Utils::iconForApp(probe, nullptr);
            // An unreadable icon leaves the stored one in place instead of replacing it with
            // nothing.
            if (icon.isNull()) {
                continue;
            }
            const std::optional<QByteArray> fresh = LaunchpadDB::pngData(icon);
            if (!fresh) {
                continue;
            }
            try {
                const std::optional<QByteArray> cached = db->cachedIconData(candidate->uuid);
                // Compares the encoded bytes, so an unchanged picture costs no write and no
                // redraw. With nothing stored yet, the icon counts as changed.
                if (cached && *cached == *fresh) {
                    continue;
                }
                // Stored first: an item away from the pages on show keeps no
                // decoded icon and reads the new one back when it is drawn,
                // as every other icon there does.
                db->persistIcons({candidate->id, candidate->uuid, candidate->title, icon, QImage()});
            } catch (const std::exception& e) {
                qCCritical(scannerLog(), "Icon refresh failed for '%s': %s", qUtf8Printable(candidate->title),
                           e.what());
                // One item's database error costs that item alone; the others in the chunk go on.
                continue;
            }
            qCInfo(scannerLog(), "Refreshed cached icon for '%s' after bundle changes",
                   qUtf8Printable(candidate->title));
            stored.push_back({candidate->node, icon, candidate->title});
        }
        if (stored.empty()) {
            // Nothing changed is not a reason to end the run, so the result depends on the session
            // alone.
            return isLive(s);
        }
        return onMain(s, [&](MosaroState& state) {
            // Determined anew, because the user may have turned the page while the icons were
            // being read.
            const QSet<const MosaroAppNode*> near = state.appsNearTheShownPage(state.root());
            for (const Changed& c : stored) {
                c.node->iconCache = near.contains(c.node.get()) ? c.icon : QImage();
                // Dropped for near items as well, so that no small picture of the old icon
                // outlives the new one.
                c.node->smallIconCache = QImage();
            }
            state.announceChange();
            NotificationCenter::defaultCenter().post(QStringLiteral("AppIconsRefreshed"),
                                                     QVariant::fromValue(static_cast<QObject*>(&state)));
        });
    }

    // ------------------------------------------------------------ scans

    void scheduleFilesystemScan() {
        const quint64 s = liveSession();
        if (!s || filesystemScanTask) {
            return; // the pending scan will see this change too
        }
        auto task = std::make_shared<WorkItem>(guarded(s, [](Core& core) {
            // Emptied before the scan starts, so a change reported from then on arms a new scan
            // instead of relying on one that may already have passed that folder. Unlike an icon
            // refresh, a waiting scan is not pushed back by further events.
            core.filesystemScanTask.reset();
            core.handleFilesystemChange();
        }));
        filesystemScanTask = task;
        queue.asyncAfter(filesystemScanInterval, task);
    }

    // One rescan serves every deadline that ends at about the same time:
    // a batch of new or vanished applications costs one scan, not one each.
    // A rescan due a little earlier than asked is moved to the later time.
    void armRescan(Seconds delay) {
        const quint64 s = liveSession();
        if (!s) {
            return;
        }
        const Seconds now = Dispatch::clock().now();
        const Seconds due = now + delay;
        // Entries whose time has passed can serve no new deadline. They leave the list, but their
        // tasks are not cancelled and still run.
        std::erase_if(armedRescans, [now](const ArmedRescan& armed) { return armed.due < now; });
        for (auto it = armedRescans.begin(); it != armedRescans.end(); ++it) {
            // An armed rescan up to one second later than the deadline will do. For a deadline at
            // 100.0 one armed for 100.6 is kept, and nothing new is armed.
            if (it->due >= due && it->due <= due + rescanSlack) {
                return;
            }
            // An armed rescan slightly too early would find this deadline still open. For a
            // deadline at 100.0 one armed for 99.4 is cancelled and armed again for 100.0, by
            // which time the earlier deadline has passed too.
            if (it->due < due && it->due >= due - rescanSlack) {
                it->task->cancel();
                // Erasing invalidates the iterator, so the loop must end here.
                armedRescans.erase(it);
                break;
            }
        }
        auto task = std::make_shared<WorkItem>(guarded(s, [due](Core& core) {
            // Exact comparison of the times works because both are copies of the same value. The
            // entry goes before the scan, which may arm rescans of its own.
            std::erase_if(core.armedRescans, [due](const ArmedRescan& armed) { return armed.due == due; });
            core.handleFilesystemChange();
        }));
        armedRescans.push_back({due, task});
        queue.asyncAfter(delay, task);
    }

    // One complete scan on the calling thread, with its failures logged here rather than passed
    // on. When it returns, the grid already holds the changes; the counts and the signals follow
    // later on the main thread.
    void handleFilesystemChange() {
        // The serial queue keeps its own scans apart; the flag also turns away a call made from
        // another thread while a scan is at work.
        if (isProcessingChange.load()) {
            qCDebug(scannerLog(), "Skipping filesystem event \u2014 scan already in progress");
            return;
        }
        const quint64 s = liveSession();
        {
            // Under the lock stop() takes, so the state cannot go meanwhile.
            std::lock_guard lock(mutex);
            MosaroState* state = s != 0 && s == session ? appState.data() : nullptr;
            if (!state) {
                return;
            }
            state->incrementScannerScanCount();
        }
        isProcessingChange.store(true);
        qCInfo(scannerLog(), "App directory change detected, scanning for app changes");
        ScanResult result;
        try {
            result = scanForAppChanges();
        } catch (const Stopped&) {
            // Every way out after the flag was raised lowers it again. Left up, it would turn away
            // each later scan.
            isProcessingChange.store(false);
            return;
        } catch (const std::exception& e) {
            // Error carries a description of its own; other exceptions have nothing but what().
            const QString message = dynamic_cast<const Error*>(&e)
                                        ? static_cast<const Error&>(e).description()
                                        : QString::fromUtf8(e.what());
            qCCritical(scannerLog(), "Error scanning for app changes: %s", qUtf8Printable(message));
            isProcessingChange.store(false);
            return;
        }
        isProcessingChange.store(false);
        // Not waited for, so the queue is free again at once. The session is tested on arrival,
        // and a result overtaken by a stop goes unpublished.
        MainQueue::async([weak = weak_from_this(), s, removed = std::move(result.removed),
                          added = std::move(result.added)] {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            MosaroState* state = self->stateFor(s);
            // Read here because the pointer to the worker belongs to the main thread; it is null
            // when the worker has been destroyed in the meantime.
            AppScannerWorker* worker = self->owner.data();
            if (state && worker) {
                worker->publishScanResult(removed, added, *state);
            }
        });
    }

    // Wraps the scan proper with memory readings before and after it and adds its counts to the
    // state's diagnostics. Failures are logged and passed on, a stop is passed on without a log
    // line.
    ScanResult scanForAppChanges() {
        const auto& log = scannerLog();
        const double start = MemoryFootprint::megabytes();
        qCDebug(log, "Scanner memory stage=scan_start footprint_mb=%.2f", start);
        ScanResult result;
        try {
            result = snapshotAndDiff();
        } catch (const Stopped&) {
            throw;
        } catch (...) {
            const double now = MemoryFootprint::megabytes();
            qCDebug(
                log,
                "Scanner memory stage=scan_completion_after_pool footprint_mb=%.2f delta_mb=%.2f failed=true",
                now, now - start);
            // Throws the same exception on, with its type intact, so the caller can still tell an
            // Error from other failures.
            throw;
        }
        const double now = MemoryFootprint::megabytes();
        {
            // This runs off the main thread, so the lock that stop() needs is held for as long as
            // the state is in use.
            std::lock_guard lock(mutex);
            if (MosaroState* state = session != 0 ? appState.data() : nullptr) {
                state->addScannerDiagnostics(qint64(result.added.size()), qint64(result.removed.size()),
                                             result.pathUpdates, result.duplicateBundleIds,
                                             result.iconsSerialized);
            }
        }
        qCDebug(log,
                "Scanner memory stage=scan_completion_after_pool footprint_mb=%.2f delta_mb=%.2f added=%ld "
                "removed=%ld path_updates=%ld duplicate_bundle_ids=%ld icons_serialized=%ld",
                now, now - start, long(result.added.size()), long(result.removed.size()),
                long(result.pathUpdates), long(result.duplicateBundleIds), long(result.iconsSerialized));
        return result;
    }

    // The bundles in the folders; nothing when session s ends while they
    // are listed.
    std::optional<std::vector<OsxApp>> listInstalled(quint64 s, const QStringList& folders, bool localized) {
        // The listing asks the callback whether to give up, so a stop need not wait until every
        // folder has been read.
        return Utils::installedApps(folders, localized, [this, s] { return !isLive(s); });
    }

    // The order is fixed: copy the grid, list the folders, plan removals, plan updates and
    // additions, then apply it all in one visit to the main thread. Nothing in the grid changes
    // before the last step, so a stop or an error earlier leaves it as it was.
    ScanResult snapshotAndDiff() {
        const auto& log = scannerLog();
        const quint64 s = liveSession();
        if (!s) {
            throw Stopped();
        }
        // The grid's applications, copied here: the diff never reads live
        // items off the main thread.
        std::vector<AppItemSnapshot> items;
        std::shared_ptr<LaunchpadDB> db;
        bool localized = false;
        // Setting, database and items are taken in the same visit and belong to one moment. The
        // slow listing and comparison after it do not hold up the main thread.
        if (!onMain(s, [&](MosaroState& state) {
                localized = Configuration::shared().useLocalizedAppNames();
                db = state.db();
                for (const AppPtr& app : appItems(state.root())) {
                    items.push_back(AppItemSnapshot::of(app));
                }
            })) {
            throw Stopped();
        }
        const QStringList folders = Utils::applicationFolders();
        std::optional<std::vector<OsxApp>> listed = listInstalled(s, folders, localized);
        if (!listed) {
            throw Stopped();
        }
        std::vector<OsxApp> installed = std::move(*listed);
        qCDebug(log,
                "Scanner memory stage=after_get_osx_apps footprint_mb=%.2f discovered_apps=%ld "
                "scanned_directories=%ld",
                MemoryFootprint::megabytes(), long(installed.size()), long(folders.size()));

        // Paths remembered from an earlier scan may resolve differently now. The cache is then
        // filled with the paths just listed, which spares resolving them a second time.
        resolvePath.clear();
        for (const OsxApp& record : installed) {
            if (record.customPath) {
                resolvePath.addResolved(*record.customPath); // the listing resolved them
            }
        }
        AppScanDiff diff(std::move(installed), std::move(items), folders, resolvePath);
        // Hands over the lasting grace table and a way to ask for another scan, so an item whose
        // application is missing can be looked at again when its grace period ends, without any
        // folder event.
        diff.planRemovals(grace, Dispatch::clock().now(), [this](Seconds delay) { armRescan(delay); });
        if (!db) {
            throw Error(QStringLiteral("AppScannerError"), 1, QStringLiteral("Database not available"));
        }
        const QSet<QString> removed = db->removedBundleIds();
        // additionGraceElapsed is asked about new applications, so a bundle that has just appeared
        // is held back until its own deadline.
        diff.planUpdates(removed, grace,
                         [this](const OsxApp& record) { return additionGraceElapsed(record); });
        const AppChanges& changes = diff.changes();
        qCDebug(log,
                "Scanner memory stage=after_snapshot_and_diff footprint_mb=%.2f discovered_apps=%ld "
                "scanned_directories=%ld added_candidates=%ld removed_candidates=%ld path_updates=%ld "
                "title_updates=%ld duplicate_bundle_ids=%ld",
                MemoryFootprint::megabytes(), long(diff.installedCount()), long(diff.folderCount()),
                long(changes.additions.size()), long(changes.removals.size()),
                long(changes.pathUpdates.size()), long(changes.titleUpdates.size()),
                long(diff.duplicateBundleIds()));

        ApplyResult applied;
        // The queue stands still during this call. That is what allows addApp, on the main thread,
        // to touch the grace table, the resolved paths and the icon tasks.
        if (!onMain(s, [&](MosaroState& state) { applied = applyChanges(state, changes); })) {
            throw Stopped();
        }
        // The error travels back as a value and is thrown here, on the scanning thread, rather
        // than out of the block on the main thread.
        if (applied.error) {
            throw *applied.error;
        }
        // removed and added are what really changed in the grid, while the path updates are
        // counted as planned. The final 0 stands for the icons, since a scan writes none.
        return ScanResult{std::move(applied.removed), std::move(applied.added),
                          qint64(changes.pathUpdates.size()), qint64(diff.duplicateBundleIds()), 0};
    }

    // Answers whether a new bundle has been known long enough to be added, and starts its clock
    // the first time it is asked. With a period of 5, a bundle first seen at 100 gets the deadline
    // 105: a scan at 102 says no, the rescan at 105 says yes.
    bool additionGraceElapsed(const OsxApp& record) {
        if (!record.customPath) {
            return false; // never added
        }
        // Keyed by resolved path, so the same bundle reached by another spelling does not get a
        // second deadline.
        const QString key = resolvePath(*record.customPath);
        const Seconds now = Dispatch::clock().now();
        auto deadline = grace.pendingAdditionDeadlines.find(key);
        if (deadline == grace.pendingAdditionDeadlines.end()) {
            deadline = grace.pendingAdditionDeadlines.insert(key, now + grace.newAppGracePeriod);
            // With a period of 0 the deadline is now, the answer is yes at once and no rescan is
            // needed.
            if (grace.newAppGracePeriod > 0) {
                armRescan(grace.newAppGracePeriod);
            }
        }
        return now >= *deadline;
    }

    // ------------------------------------------------------------ applying (main thread)

    ApplyResult applyChanges(MosaroState& state, const AppChanges& changes) {
        const auto& log = scannerLog();
        const RootPtr root = state.root();
        ApplyResult result;
        // The empty result carries no error, so the scan ends as an ordinary one without changes.
        if (state.isAIPendingConfirmation) {
            // The scanner stops for the change; a scan after Keep or Revert finds it all again.
            qCInfo(log, "Changes found while an AI change waits are left for the scan after it");
            return result;
        }
        // Before the additions, so an item leaving in this scan does not count as a duplicate of
        // one coming in.
        for (const AppPtr& item : changes.removals) {
            if (root && removeFromTree(root, *item)) {
                result.removed.push_back(item);
            } else {
                qCDebug(log, "Failed to remove '%s' from grid tree", qUtf8Printable(item->title));
            }
        }
        // When the user turned additions off, the planned ones are dropped here; removals, paths,
        // identifiers and titles are still applied.
        if (addsNewAppsAutomatically()) {
            for (const OsxApp& record : changes.additions) {
                if (addApp(record, state)) {
                    result.added.push_back(record);
                }
            }
        }
        for (const auto& [item, bundleId] : changes.overrides) {
            item->bundleId = bundleId;
        }
        for (const auto& [item, path] : changes.pathUpdates) {
            item->customPath = path;
        }
        for (const TitleUpdate& update : changes.titleUpdates) {
            update.item->title = update.title;
            update.item->isTitleCustom = update.isCustom;
        }
        // Titles and identifiers are announced at once because publishing a scan announces
        // additions and removals alone. A changed path on its own is not announced.
        if (!changes.titleUpdates.empty() || !changes.overrides.empty()) {
            state.announceChange();
        }
        qCDebug(log,
                "Scanner memory stage=after_tree_mutation footprint_mb=%.2f added=%ld removed=%ld "
                "path_updates=%ld "
                "title_updates=%ld",
                MemoryFootprint::megabytes(), long(result.added.size()), long(result.removed.size()),
                long(changes.pathUpdates.size()), long(changes.titleUpdates.size()));

        if (!result.removed.empty()) {
            state.cleanUpAfterEdit(); // groups and pages the removals emptied
        }
        const bool changed = !result.removed.empty() || !changes.overrides.empty() || !result.added.empty() ||
                             !changes.pathUpdates.empty() || !changes.titleUpdates.empty();
        // One save covers the whole scan, and a scan that changed nothing writes nothing. Waiting
        // for it lets the scan report a failed write as its own failure.
        if (changed && root) {
            try {
                state.saveLayoutAndWait(MosaroState::LayoutWriter::scanner);
            } catch (const std::exception& e) {
                Error error = dynamic_cast<const Error*>(&e) ? static_cast<const Error&>(e) : sqliteError(e);
                qCCritical(log, "Persist failed: %s", qUtf8Printable(error.description()));
                result.error = std::move(error);
                // No publication follows a failed scan, but the grid did change.
                if (!result.removed.empty() || !result.added.empty()) {
                    state.announceChange();
                }
            }
        }
        qCDebug(log,
                "Scanner memory stage=after_database_persistence footprint_mb=%.2f icons_serialized=0 "
                "persisted=%s",
                MemoryFootprint::megabytes(), changed && !result.error ? "true" : "false");
        return result;
    }

    // Puts a new application into the grid and answers whether it did. It looks for duplicates
    // again because the plan was made from a snapshot: the user, or an earlier addition of this
    // very scan, may have brought the same application in since.
    bool addApp(const OsxApp& record, MosaroState& state) {
        const RootPtr root = state.root();
        if (!root) {
            return false;
        }
        const std::optional<QString> resolved =
            record.customPath ? std::optional<QString>(resolvePath(*record.customPath)) : std::nullopt;
        for (const AppPtr& app : appItems(root)) {
            if (app->bundleId && *app->bundleId == record.bundleId) {
                return false;
            }
            // Catches the same bundle under a different identifier. Items or records without a
            // path can match by identifier alone.
            if (resolved && app->customPath && resolvePath(*app->customPath) == *resolved) {
                return false;
            }
        }
        MosaroAppNode item(0, record.title, newUuid());
        item.addedAt = currentTime();
        item.openCount = 0;
        item.bundleId = record.bundleId;
        item.customPath = record.customPath;
        item.modDate = record.modDate;
        item.isTitleCustom = false;
        root->insertItem(item);
        if (resolved) {
            // The wait is over. Removing the entry means that the same path, should it vanish and
            // come back, starts a fresh grace period.
            grace.pendingAdditionDeadlines.remove(*resolved);
            handleEventPaths({*resolved}); // its icon is read shortly
        }
        qCDebug(scannerLog(), "Added new app '%s' to grid", qUtf8Printable(record.title));
        return true;
    }

    // ------------------------------------------------------------ outside the folders

    void checkExternalApps() {
        const quint64 s = liveSession();
        // Ends quietly when stopped or when the state is gone. Otherwise the looking at files is
        // left to the queue, so the calling thread does not wait for the disk.
        if (!stateFor(s)) {
            return;
        }
        queue.async(guarded(s, [s](Core& core) { core.runExternalCheck(s); }));
    }

    void armExternalTimer(quint64 s) {
        auto timer = std::make_shared<WorkItem>([weak = weak_from_this(), s] {
            auto self = weak.lock();
            if (self && self->isLive(s)) {
                // The next timer is armed after this check is handed on, so there is one pending
                // timer at a time and the chain ends with the session.
                self->checkExternalApps();
                self->armExternalTimer(s);
            }
        });
        {
            std::lock_guard lock(mutex);
            // Tested and stored under one lock: a stop either comes first, and the timer is not
            // armed, or comes later and finds it here to cancel.
            if (session != s) {
                return;
            }
            if (externalAppsTimer) {
                externalAppsTimer->cancel();
            }
            externalAppsTimer = timer;
        }
        MainQueue::asyncAfter(externalAppsCheckInterval, timer);
    }

    // The missing items that an application installed here takes over,
    // with its path and the identifier it takes (when another): a scan's own
    // matching over the whole grid, so that no item follows a bundle to a
    // path another item holds, nor to an application the user removed.
    // Nothing when the removed applications cannot be read.
    template <typename External>
    std::optional<AppChanges> installedElsewhere(quint64 s, const std::vector<const External*>& missing,
                                                 std::vector<AppItemSnapshot> items,
                                                 const QStringList& folders, bool localized,
                                                 const std::shared_ptr<LaunchpadDB>& db) {
        AppChanges followed;
        // With nothing missing there is no need to list the folders, by far the costlier part.
        if (missing.empty()) {
            return followed;
        }
        std::optional<std::vector<OsxApp>> installed = listInstalled(s, folders, localized);
        if (!installed) {
            // The listing was abandoned because the session ended. An empty answer is enough,
            // since the caller's step on the main thread will refuse to run as well.
            return followed;
        }
        QSet<QString> removed;
        try {
            removed = db ? db->removedBundleIds() : QSet<QString>();
        } catch (const std::exception& e) {
            qCCritical(scannerLog(), "checkExternalApps: removed applications unreadable: %s", e.what());
            // Different from an empty answer: the caller gives up this round, and so takes no item
            // out of the grid on incomplete knowledge.
            return std::nullopt;
        }
        PathResolver resolve;
        AppScanDiff diff(std::move(*installed), std::move(items), folders, resolve);
        // A grace table of its own keeps this side calculation from disturbing the deadlines of
        // the real scans. The empty callback arms no rescan, and the one that says no holds back
        // additions.
        ScanGrace unused;
        diff.planRemovals(unused, Dispatch::clock().now(), [](Seconds) {});
        diff.planUpdates(removed, unused, [](const OsxApp&) { return false; });
        // Identity of the node decides, not its title or path, as several items may share those.
        auto isMissing = [&missing](const AppPtr& node) {
            return std::any_of(missing.begin(), missing.end(),
                               [&node](const External* external) { return external->node == node; });
        };
        // The comparison covers the whole grid, but changes to items that are not missing are left
        // to the regular scan.
        for (const auto& update : diff.changes().pathUpdates) {
            if (isMissing(update.first)) {
                followed.pathUpdates.push_back(update);
            }
        }
        for (const auto& override : diff.changes().overrides) {
            if (isMissing(override.first)) {
                followed.overrides.push_back(override);
            }
        }
        return followed;
    }

    // Looks after the items whose bundles lie outside the application folders, which no folder
    // scan covers. An item whose bundle is gone follows an installed copy if there is one and
    // leaves the grid otherwise; the others get their automatic titles brought up to date.
    void runExternalCheck(quint64 s) {
        const auto& log = scannerLog();
        const QStringList folders = Utils::applicationFolders();
        struct External {
            AppPtr node;
            QString title;
            QString path;
            std::optional<bool> isTitleCustom;
            std::optional<QString> bundleId;
        };
        std::vector<External> externals;
        std::vector<AppItemSnapshot> items;
        std::shared_ptr<LaunchpadDB> db;
        bool localized = false;
        if (!onMain(s,
                    [&](MosaroState& state) {
                        localized = Configuration::shared().useLocalizedAppNames();
                        db = state.db();
                        for (const AppPtr& app : appItems(state.root())) {
                            // Every application goes into items, not just the external ones,
                            // because the matching must know which paths are already taken.
                            items.push_back(AppItemSnapshot::of(app));
                            if (app->customPath && !AppScanDiff::liesInside(*app->customPath, folders)) {
                                externals.push_back(
                                    {app, app->title, *app->customPath, app->isTitleCustom, app->bundleId});
                            }
                        }
                    }) ||
            externals.empty()) {
            return;
        }

        // Points into externals, which must stay unchanged until the block on the main thread has
        // finished.
        std::vector<const External*> missing;
        std::vector<TitleUpdate> titles;
        for (const External& external : externals) {
            if (!QFileInfo::exists(external.path)) {
                qCDebug(log, "checkExternalApps: '%s' no longer exists at %s", qUtf8Printable(external.title),
                        qUtf8Printable(external.path));
                missing.push_back(&external);
                continue;
            }
            // For an item that was never marked, the title itself decides: if it is one the path
            // would give automatically, it counts as automatic, otherwise as the user's own.
            const bool isCustom = external.isTitleCustom
                                      ? *external.isTitleCustom
                                      : !Utils::isAutomaticTitle(external.title, external.path);
            const QString title =
                isCustom ? external.title : Utils::appTitle(external.path, localized, std::nullopt);
            // An unmarked item is written even when its title stays the same, so that its mark is
            // settled from now on. A marked one is written when the title differs.
            if (!external.isTitleCustom || external.title != title) {
                titles.push_back({external.node, title, isCustom});
            }
        }
        const std::optional<AppChanges> found =
            installedElsewhere(s, missing, std::move(items), folders, localized, db);
        if (!found) {
            return; // tried again at the next check
        }
        const AppChanges& elsewhere = *found;
        const std::vector<std::pair<AppPtr, QString>>& followed = elsewhere.pathUpdates;
        // What follows an installed copy is no longer missing; the rest of the list is what will
        // be removed.
        std::erase_if(missing, [&followed](const External* external) {
            return std::any_of(followed.begin(), followed.end(),
                               [external](const auto& update) { return update.first == external->node; });
        });
        if (!missing.empty()) {
            qCInfo(log, "checkExternalApps: %ld external apps no longer exist, removing",
                   long(missing.size()));
        }
        if (missing.empty() && titles.empty() && followed.empty()) {
            return;
        }
        onMain(s, [&](MosaroState& state) {
            // Leaves everything as it is. Nothing was noted down, so the next check finds the same
            // differences again.
            if (state.isAIPendingConfirmation) {
                return; // looked at again after Keep or Revert
            }
            const RootPtr root = state.root();
            int removed = 0;
            for (const auto& [item, path] : followed) {
                qCDebug(log, "checkExternalApps: '%s' follows the copy installed at %s",
                        qUtf8Printable(item->title), qUtf8Printable(path));
                item->customPath = path;
            }
            for (const auto& [item, bundleId] : elsewhere.overrides) {
                item->bundleId = bundleId;
            }
            for (const External* external : missing) {
                // The item may have left the grid since the files were looked at; it is then not
                // counted, and the tidying up below is not done on its account.
                if (root && removeFromTree(root, *external->node)) {
                    qCDebug(log, "checkExternalApps: removed '%s' from grid",
                            qUtf8Printable(external->title));
                    ++removed;
                }
            }
            for (const TitleUpdate& update : titles) {
                update.item->title = update.title;
                update.item->isTitleCustom = update.isCustom;
            }
            if (removed == 0 && titles.empty() && followed.empty()) {
                return;
            }
            if (removed > 0) {
                state.cleanUpAfterEdit();
            }
            if (root) {
                try {
                    state.saveLayoutAndWait(MosaroState::LayoutWriter::scanner);
                } catch (const std::exception& e) {
                    const QString message = dynamic_cast<const Error*>(&e)
                                                ? static_cast<const Error&>(e).description()
                                                : QString::fromUtf8(e.what());
                    qCCritical(log, "checkExternalApps: persist failed: %s", qUtf8Printable(message));
                }
            }
            // Saved or not, the grid changed.
            state.announceChange();
        });
    }
};

// ---------------------------------------------------------------- AppScannerWorker

AppScannerWorker::AppScannerWorker() : AppScannerWorker(Options{}) {}

AppScannerWorker::AppScannerWorker(Options options)
    : core_(std::make_shared<Core>(this, std::move(options))) {}

// Does not wait for the queues. Work in progress holds its own reference to the core, and the task
// that stop() queues releases the last one.
AppScannerWorker::~AppScannerWorker() {
    core_->stop();
}

void AppScannerWorker::start(MosaroState& state) {
    core_->start(state);
}
void AppScannerWorker::stop() {
    core_->stop();
}
void AppScannerWorker::stopAndWait() {
    core_->stop();
    // In this order: what the scanner's queue hands the icon queue comes
    // before the second wait.
    TaskGroup::waitForQueue(core_->queue);
    TaskGroup::waitForQueue(core_->iconQueue);
}
bool AppScannerWorker::isStarted() const {
    return core_->isStarted();
}
bool AppScannerWorker::isWatchingFolders() const {
    return core_->isWatchingFolders();
}
void AppScannerWorker::checkExternalApps() {
    core_->checkExternalApps();
}
// Runs on the calling thread, as do the calls below that pass straight through. They touch the
// queue's tables without a lock, so a caller elsewhere goes through performOnQueue or makes sure
// the queue is at rest.
void AppScannerWorker::handleEventPaths(const QStringList& paths) {
    core_->handleEventPaths(paths);
}
// Reads and stores the icon before returning, without the delay or the icon queue. The path must
// be in resolved form to match an item.
void AppScannerWorker::refreshIcon(const QString& bundlePath) {
    core_->refreshIcons({bundlePath});
}
bool AppScannerWorker::additionGraceElapsed(const OsxApp& record) {
    return core_->additionGraceElapsed(record);
}
void AppScannerWorker::scheduleFilesystemScan() {
    core_->scheduleFilesystemScan();
}
void AppScannerWorker::handleFilesystemChange() {
    core_->handleFilesystemChange();
}
AppScannerWorker::ScanResult AppScannerWorker::scanForAppChanges() {
    return core_->scanForAppChanges();
}
AppScannerWorker::ScanResult AppScannerWorker::snapshotAndDiff() {
    return core_->snapshotAndDiff();
}
void AppScannerWorker::streamCallback(const QStringList& paths) {
    core_->streamCallback(paths);
}

AppScannerWorker::ApplyResult AppScannerWorker::applyChanges(MosaroState& state, const AppChanges& changes) {
    return core_->applyChanges(state, changes);
}

bool AppScannerWorker::addApp(const OsxApp& record, MosaroState& state) {
    return core_->addApp(record, state);
}

// Not tied to a session: the task runs whether or not the scanner is started.
void AppScannerWorker::performOnQueue(Task task) {
    core_->queue.async(std::move(task));
}

void AppScannerWorker::performOnIconQueue(Task task) {
    core_->iconQueue.async(std::move(task));
}

bool AppScannerWorker::watchesFolder(const QString& relativePath) {
    // Inside a bundle only what an icon or Info.plist change touches:
    // the bundle itself, its Contents and Contents/Resources.
    const QStringList parts = relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (parts[i].endsWith(QLatin1String(".app"))) {
            // Counts the levels below the bundle. A.app gives 0 and A.app/Contents gives 1, both
            // watched; at 2 Contents/Resources is watched and Contents/MacOS is not; anything
            // deeper is left out. The tests for the count come first where needed, so no part
            // beyond the end is read.
            const qsizetype inside = parts.size() - i - 1;
            return inside == 0 ||
                   (parts[i + 1] == QLatin1String("Contents") &&
                    (inside == 1 || (inside == 2 && parts[i + 2] == QLatin1String("Resources"))));
        }
    }
    // Folders outside any bundle are all watched, since applications may be put into them.
    return true;
}

// This and the next three getters read the queue's own data without a lock. The answer is
// dependable inside a task on the queue or while the queue is idle.
QStringList AppScannerWorker::pendingIconRefreshes() const {
    return core_->iconRefreshTasks.keys();
}

QHash<QString, Seconds> AppScannerWorker::pendingAdditionDeadlines() const {
    return core_->grace.pendingAdditionDeadlines;
}

QHash<QString, Seconds> AppScannerWorker::pendingUnavailableBundleIds() const {
    return core_->grace.pendingUnavailableBundleIds;
}

bool AppScannerWorker::isScanPending() const {
    return core_->filesystemScanTask != nullptr;
}

// An atomic flag, so this one may be asked from any thread.
bool AppScannerWorker::isProcessingChange() const {
    return core_->isProcessingChange.load();
}

void AppScannerWorker::publishScanResult(const std::vector<AppPtr>& removed, const std::vector<OsxApp>& added,
                                         MosaroState& state) {
    // Time and counts are set and signalled for every published scan, also one that found nothing,
    // so the counts go back to 0 instead of keeping those of an older scan.
    lastScanTime_ = QDateTime::currentDateTime();
    emit lastScanTimeChanged();
    lastRemovedAppsCount_ = qint64(removed.size());
    emit lastRemovedAppsCountChanged();
    lastAddedAppsCount_ = qint64(added.size());
    emit lastAddedAppsCountChanged();
    if (removed.empty() && added.empty()) {
        return;
    }
    QStringList summary;
    if (!removed.empty()) {
        summary << QStringLiteral("Removed %1 unavailable apps").arg(removed.size());
    }
    if (!added.empty()) {
        summary << QStringLiteral("Added %1 newly installed apps").arg(added.size());
    }
    qCInfo(scannerLog(), "%s", qUtf8Printable(summary.join(QStringLiteral(", "))));
    if (!added.empty()) {
        emit userAttentionRequested();
        // Windows exist only under a GUI application. Under a plain QCoreApplication, or with none
        // at all, the signal above is the whole notice.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            for (QWindow* window : QGuiApplication::topLevelWindows()) {
                if (window->isVisible()) {
                    // A duration of 0 keeps the alert up until the window becomes active.
                    window->alert(0);
                }
            }
        }
    }
    // Additions and removals become visible here, once per scan, after the grid has been saved.
    state.announceChange();
}

} // namespace mosaro

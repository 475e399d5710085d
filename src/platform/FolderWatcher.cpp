/*
 * A single reader thread turns inotify events into changed paths, and the given serial queue hands
 * them on in batches. start opens the inotify and wake descriptors and launches run, which sets up
 * the first watches through checkRoots and addTree and then passes each kernel event to handle.
 * handle keeps the watch tables in step with the disk and calls report, which gathers paths under
 * batchMutex and arms one delayed deliver per batch. The tables belong to the reader alone; the
 * batch is shared with the queue. stop sets a flag, wakes and joins the reader, and only then
 * closes the descriptors.
 */
#include "platform/FolderWatcher.h"

#include "settings/MosaroLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace mosaro {
namespace {

// inotify keeps one watch per folder and instance, so a folder can be in a tree and above a
// missing root at once. IN_MASK_ADD joins the two masks; without it the later call would replace
// the earlier one's events.
constexpr uint32_t treeMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM |
                              IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_MASK_ADD;
// Above a folder that is still missing: only what could bring it into being.
constexpr uint32_t ancestorMask =
    IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_MASK_ADD;

bool isDirectory(const QString& path) {
    const QFileInfo info(path);
    return info.isDir();
}

bool isBelowOrAt(const QString& path, const QString& folder) {
    // The slash keeps "/a/bc" from counting as below "/a/b".
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

} // namespace

// Held by the watcher and by the reader thread's function. Delayed deliveries hold it weakly, so
// one still waiting does not keep it alive.
struct FolderWatcher::Shared : std::enable_shared_from_this<Shared> {
    struct Watch {
        QString path;
        bool tree = false;     // part of a watched folder's tree
        bool ancestor = false; // above a folder that is missing
    };
    struct Root {
        QString path;
        bool present = false;
    };

    QStringList folders;
    Seconds latency = 0;
    WatchRule rule;
    std::atomic<int> watchCount{0};
    SerialQueue* queue = nullptr;
    Callback callback;

    int inotifyFd = -1;
    int wakeFd = -1;
    std::thread reader;
    std::atomic<bool> running{false};
    std::atomic<bool> stopped{false};
    std::atomic<bool> watching{false};

    // Reader thread only (and start, before the thread runs).
    std::unordered_map<int, Watch> watches;
    // The way back from a path to its descriptor, for tree watches only. It has to change together
    // with watches.
    QHash<QString, int> treeWatches;
    std::vector<Root> roots;
    bool warnedAboutLimit = false;

    // The batch being gathered, shared with the delivery on the queue.
    std::mutex batchMutex;
    QStringList batch;
    // The same paths as batch, for a quick duplicate check; both change under batchMutex.
    QSet<QString> inBatch;
    bool deliveryArmed = false;

    // Paths A, B, A within one latency give the batch A, B. The first path arms the delivery and
    // later ones join it without moving its time.
    void report(const QString& path) {
        std::lock_guard lock(batchMutex);
        if (inBatch.contains(path)) {
            return;
        }
        inBatch.insert(path);
        batch.append(path);
        if (deliveryArmed) {
            return;
        }
        deliveryArmed = true;
        std::weak_ptr<Shared> weak = weak_from_this();
        queue->asyncAfter(latency, [weak] {
            if (auto self = weak.lock()) {
                self->deliver();
            }
        });
    }

    void deliver() {
        QStringList paths;
        {
            // The batch is taken and the flag cleared in one step, so a path reported from here on
            // arms a new delivery. The callback runs outside the lock and does not hold up the
            // reader.
            std::lock_guard lock(batchMutex);
            paths.swap(batch);
            inBatch.clear();
            deliveryArmed = false;
        }
        if (stopped.load() || paths.isEmpty()) {
            return;
        }
        callback(paths);
    }

    int addWatch(const QString& path, uint32_t mask) {
        const int wd = inotify_add_watch(inotifyFd, QFile::encodeName(path).constData(), mask);
        // Once the limit is reached, each further folder of a large tree would fail the same way,
        // so this is logged once. Other failures, such as a folder that has just gone, only show
        // in the negative result.
        if (wd < 0 && (errno == ENOSPC || errno == ENOMEM) && !warnedAboutLimit) {
            warnedAboutLimit = true;
            qCWarning(MosaroLogger::filesystem(), "Folder watch limit reached at %s: %s",
                      qUtf8Printable(path), std::strerror(errno));
        }
        return wd;
    }

    // Watches folder and every folder below it (links are not followed).
    // With announce, what is found is reported: it appeared after start.
    void addTree(const QString& folder, bool announce) {
        std::vector<QString> pending{folder};
        // A stop does not wait for the rest of a large tree.
        while (!pending.empty() && !stopped.load()) {
            const QString dir = pending.back();
            pending.pop_back();
            // The watch comes before the listing: a subfolder made in between shows up in the
            // listing, as an event, or both. Seeing it twice does no harm, since the kernel
            // returns the same descriptor and the batch drops repeats.
            const int wd = addWatch(dir, treeMask);
            // Reported once watched: whatever happens in it from now on is seen.
            if (announce) {
                report(dir);
            }
            if (wd < 0) {
                // A folder that can't be watched is left out with everything below it.
                continue;
            }
            // This may be an entry that already serves as an ancestor; that flag is kept.
            Watch& watch = watches[wd];
            watch.path = dir;
            watch.tree = true;
            treeWatches.insert(dir, wd);
            const QFileInfoList children = QDir(dir).entryInfoList(
                QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                QDir::Unsorted);
            for (const QFileInfo& child : children) {
                if (wanted(child.filePath())) {
                    pending.push_back(child.filePath());
                } else if (announce) {
                    // Made after start, before its folder was watched:
                    // reported once, as its creation would have been.
                    report(child.filePath());
                }
            }
        }
    }

    // Whether the rule lets path, a folder below a root, be watched.
    bool wanted(const QString& path) const {
        if (!rule) {
            return true;
        }
        // The first root that contains path decides. With root "/a", the path "/a/Utilities/x"
        // reaches the rule as "Utilities/x". The roots themselves are not put to the rule.
        for (const Root& root : roots) {
            if (path.startsWith(root.path + QLatin1Char('/'))) {
                return rule(path.mid(root.path.size() + 1));
            }
        }
        return true;
    }

    // Stops watching folder and everything below it.
    void removeTree(const QString& folder) {
        for (auto it = treeWatches.begin(); it != treeWatches.end();) {
            if (!isBelowOrAt(it.key(), folder)) {
                ++it;
                continue;
            }
            const int wd = it.value();
            it = treeWatches.erase(it);
            auto found = watches.find(wd);
            if (found == watches.end()) {
                continue;
            }
            // A root that is still missing may depend on this watch, so it only loses its tree
            // role.
            if (found->second.ancestor) {
                found->second.tree = false;
            } else {
                // The kernel answers with IN_IGNORED for this descriptor; handle no longer finds
                // it in watches and drops the event.
                inotify_rm_watch(inotifyFd, wd);
                watches.erase(found);
            }
        }
    }

    // Watches the roots that exist and, for those that do not, the nearest
    // folder above them that does.
    void checkRoots(bool announce) {
        for (Root& root : roots) {
            if (root.present) {
                continue;
            }
            // Watched first, looked at again: a folder made between the look
            // and the watch would otherwise never be announced.
            QString watched;
            // With root "/a/b/c" and only "/a" there, "/a" is watched and the search repeated. If
            // it finds "/a" again, the loop ends; if "/a/b" has appeared meanwhile, that is
            // watched too and the search goes on.
            while (!root.present) {
                if (isDirectory(root.path)) {
                    root.present = true;
                    addTree(root.path, announce);
                    break;
                }
                const QString above = nearestExisting(root.path);
                if (above == watched) {
                    break;
                }
                watchAsAncestor(above);
                watched = above;
            }
        }
    }

    // Starts at the parent and climbs: for "/a/b/c" with only "/a" there, it tries "/a/b" and
    // returns "/a". The root folder ends the climb.
    static QString nearestExisting(const QString& path) {
        QString above = QFileInfo(path).path();
        while (!isDirectory(above) && above != QLatin1String("/") && !above.isEmpty()) {
            above = QFileInfo(above).path();
        }
        return above;
    }

    void watchAsAncestor(const QString& folder) {
        const int wd = addWatch(folder, ancestorMask);
        if (wd >= 0) {
            Watch& watch = watches[wd];
            // An entry that is already in use keeps its path, because treeWatches is keyed by it.
            if (watch.path.isEmpty()) {
                watch.path = folder;
            }
            watch.ancestor = true;
        }
    }

    Root* rootAt(const QString& path) {
        for (Root& root : roots) {
            if (root.path == path) {
                return &root;
            }
        }
        return nullptr;
    }

    // A root that was moved still exists elsewhere, so its watches must be removed or they would
    // go on reporting under the old path. present has to be false before checkRoots, which passes
    // over present roots; if the root is already back, it is watched and announced at once.
    void rootWentAway(Root& root) {
        removeTree(root.path);
        root.present = false;
        report(root.path);
        checkRoots(true);
    }

    void handle(const inotify_event& event) {
        // This event carries no valid descriptor, so it has to be handled before the lookup.
        if (event.mask & IN_Q_OVERFLOW) {
            // Events were lost: everything may have changed.
            for (const Root& root : roots) {
                report(root.path);
            }
            return;
        }
        auto found = watches.find(event.wd);
        if (found == watches.end()) {
            return; // a watch we already dropped
        }
        // A copy, because the calls below can add and erase entries in watches.
        const Watch watch = found->second;
        if (event.mask & IN_IGNORED) {
            watches.erase(found);
            // The path may already belong to a newer watch, if the folder was made again; the old
            // descriptor's end must not remove that one.
            if (watch.tree && treeWatches.value(watch.path, -1) == event.wd) {
                treeWatches.remove(watch.path);
                if (Root* root = rootAt(watch.path); root && root->present) {
                    rootWentAway(*root);
                }
            }
            // The ancestor itself is gone, so the next existing folder further up has to take
            // over.
            if (watch.ancestor) {
                checkRoots(true);
            }
            return;
        }
        const QString name = event.len > 0 ? QFile::decodeName(event.name) : QString();
        // Events about the watched folder itself carry no name, and then its own path is the one
        // that changed.
        const QString path = name.isEmpty() ? watch.path : watch.path + QLatin1Char('/') + name;
        const bool isDir = event.mask & IN_ISDIR;

        // Done before the tree part, since a watch with both roles needs both.
        if (watch.ancestor && (event.mask & (IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF))) {
            checkRoots(true);
        }
        if (!watch.tree) {
            return;
        }
        if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
            if (Root* root = rootAt(watch.path); root && root->present) {
                rootWentAway(*root);
            } else {
                // A folder below a root only needs reporting here: its parent's own event removes
                // the watches.
                report(path);
            }
            return;
        }
        // A folder moved in can bring a whole tree along, so it is walked like a new one. One the
        // rule turns down goes on to the plain report below.
        if (isDir && (event.mask & (IN_CREATE | IN_MOVED_TO)) && wanted(path)) {
            addTree(path, true); // reports it
            return;
        }
        report(path);
        // A folder moved away keeps its kernel watches. If it was only renamed within the tree,
        // IN_MOVED_TO adds it again under the new name.
        if (isDir && (event.mask & (IN_MOVED_FROM | IN_DELETE))) {
            removeTree(path);
        }
    }

    void run() {
        pthread_setname_np(pthread_self(), "mosaro.watcher");
        // What is there at the start is watched without being reported. Changes made meanwhile
        // wait in the inotify queue until the loop reads them.
        checkRoots(false);
        // Watches on ancestors are counted too.
        watchCount.store(int(watches.size()));
        watching.store(true);
        // Aligned because events are read in place. An event takes at most 272 bytes, a 16-byte
        // header and a name of up to 256 with its ending null, so at least 60 fit.
        alignas(inotify_event) char buffer[16 * 1024];
        pollfd fds[2] = {{inotifyFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        while (!stopped.load()) {
            fds[0].revents = 0;
            fds[1].revents = 0;
            // There is no timeout: without file events, only the wake descriptor ends this wait.
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                qCCritical(MosaroLogger::filesystem(), "Folder watcher stopped: %s", std::strerror(errno));
                return;
            }
            if (fds[1].revents != 0 || stopped.load()) {
                return;
            }
            const ssize_t length = read(inotifyFd, buffer, sizeof buffer);
            if (length <= 0) {
                if (length < 0 && (errno == EINTR || errno == EAGAIN)) {
                    continue;
                }
                return;
            }
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                handle(*event);
                // len includes the nulls that pad the name, so this lands exactly on the next
                // event.
                offset += ssize_t(sizeof(inotify_event) + event->len);
            }
            watchCount.store(int(watches.size()));
        }
    }
};

FolderWatcher::FolderWatcher(QStringList folders, Seconds latency, SerialQueue& queue, Callback callback)
    : folders_(std::move(folders)), latency_(latency), d_(std::make_shared<Shared>()) {
    d_->folders = folders_;
    d_->latency = latency;
    d_->queue = &queue;
    d_->callback = std::move(callback);
    for (const QString& folder : folders_) {
        // Cleaned, so that "/a/b/" becomes "/a/b" and matches the paths built from events.
        // folders() still returns the paths as given.
        d_->roots.push_back({QDir::cleanPath(folder), false});
    }
}

FolderWatcher::~FolderWatcher() {
    stop();
}

bool FolderWatcher::start() {
    if (d_->running.load()) {
        return true;
    }
    if (d_->stopped.load()) {
        return false; // a stopped watcher stays stopped
    }
    d_->inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (d_->inotifyFd < 0) {
        qCCritical(MosaroLogger::filesystem(), "inotify_init1 failed: %s", std::strerror(errno));
        return false;
    }
    d_->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (d_->wakeFd < 0) {
        qCCritical(MosaroLogger::filesystem(), "eventfd failed: %s", std::strerror(errno));
        // Closed again so that a later start begins afresh.
        close(d_->inotifyFd);
        d_->inotifyFd = -1;
        return false;
    }
    // Set before the thread starts: from here on setWatchRule changes nothing, and the reader can
    // use the rule without a lock.
    d_->running.store(true);
    d_->reader = std::thread([shared = d_] { shared->run(); });
    return true;
}

void FolderWatcher::stop() {
    // Set before the wake-up, so the reader and any waiting delivery see it. Without an earlier
    // start this alone keeps the watcher from ever starting.
    d_->stopped.store(true);
    // The exchange lets one caller alone join the thread and close the descriptors.
    if (!d_->running.exchange(false)) {
        return;
    }
    const uint64_t one = 1;
    if (write(d_->wakeFd, &one, sizeof one) < 0) {
        qCWarning(MosaroLogger::filesystem(), "Could not wake the folder watcher: %s", std::strerror(errno));
    }
    if (d_->reader.joinable()) {
        d_->reader.join(); // the reader never waits for anyone
    }
    // Only after the join, since the reader polls and reads both descriptors until it ends.
    close(d_->wakeFd);
    close(d_->inotifyFd);
    d_->wakeFd = -1;
    d_->inotifyFd = -1;
    std::lock_guard lock(d_->batchMutex);
    d_->batch.clear();
    d_->inBatch.clear();
}

void FolderWatcher::setWatchRule(WatchRule rule) {
    if (!d_->running.load()) {
        d_->rule = std::move(rule);
    }
}

int FolderWatcher::watchCount() const {
    return d_->watchCount.load();
}

bool FolderWatcher::isRunning() const {
    return d_->running.load();
}

bool FolderWatcher::isWatching() const {
    // watching is not reset by stop, so running has to be asked as well.
    return d_->running.load() && d_->watching.load();
}

} // namespace mosaro

#pragma once

// A stream of file-system events over a few folders and everything below
// them, in the manner of an FSEvents stream: each event is the path of the
// file or folder that changed, events are gathered for the latency (counted
// from the first event of a batch) and then handed over together, on the
// given serial queue. Folders that do not exist yet are picked up when they
// appear; a watched folder that goes away is watched for again. Only events
// from start on are reported. Backed by inotify, one watch per folder: a
// rule can leave folders below the watched ones unwatched (a change inside
// one is then not seen; its creation still is).

#include "platform/Dispatch.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace mosaro {

class FolderWatcher {
public:
    // The paths of one batch, each once, in the order first seen.
    using Callback = std::function<void(const QStringList& paths)>;
    // Whether a folder below a watched one is watched too, given its path
    // relative to that watched folder ("Utilities", "Foo.app/Contents").
    using WatchRule = std::function<bool(const QString& relativePath)>;

    // queue must outlive the watcher.
    FolderWatcher(QStringList folders, Seconds latency, SerialQueue& queue, Callback callback);
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    // Starts watching in the background; false when the kernel refused the
    // watcher (nothing will be reported then). Again after start: true.
    bool start();
    // Before start: which folders below the watched ones are watched (all
    // by default).
    void setWatchRule(WatchRule rule);
    // How many folders are watched now (reader thread's count; for tests
    // and diagnostics).
    int watchCount() const;
    // No batch is handed over once this has returned. Any thread.
    void stop();

    bool isRunning() const;
    // True once the folders present at start are watched (all the way down).
    bool isWatching() const;

    const QStringList& folders() const { return folders_; }
    Seconds latency() const { return latency_; }

private:
    struct Shared;
    QStringList folders_;
    Seconds latency_;
    std::shared_ptr<Shared> d_;
};

} // namespace mosaro

#pragma once

// One scan's comparison of what is installed with the grid's applications:
// which items go (some after a grace period), which installed applications
// come in (after theirs), which items follow a moved bundle, take another
// bundle identifier or get a new automatic title. Works on copies of the
// items' fields, so it runs off the main thread; the item pointers are only
// carried along for the apply step.

#include "model/MosaroNode.h"
#include "platform/Dispatch.h"
#include "settings/OsxApp.h"

#include <QCollator>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace mosaro {

// What the diff reads of one application item, copied on the main thread.
struct AppItemSnapshot {
    AppPtr node; // for the apply step; never read off the main thread
    QString title;
    std::optional<QString> bundleId;
    std::optional<QString> customPath;
    std::optional<bool> isTitleCustom;

    // Main thread.
    static AppItemSnapshot of(const AppPtr& node);
};

struct TitleUpdate {
    AppPtr item;
    QString title;
    bool isCustom = false;
};

// What one scan changes in the grid.
struct AppChanges {
    std::vector<AppPtr> removals;
    std::vector<OsxApp> additions;                       // ready after their grace period
    std::vector<std::pair<AppPtr, QString>> overrides;   // item, new bundle identifier
    std::vector<std::pair<AppPtr, QString>> pathUpdates; // item, new raw path
    std::vector<TitleUpdate> titleUpdates;
};

// The grace bookkeeping kept from scan to scan. Times are Dispatch::clock() seconds.
struct ScanGrace {
    // Resolved bundle path -> when the application there may be added.
    QHash<QString, Seconds> pendingAdditionDeadlines;
    // Bundle identifier -> when its item may be removed.
    QHash<QString, Seconds> pendingUnavailableBundleIds;
    Seconds newAppGracePeriod = 15.0;
    Seconds unavailableAppGracePeriod = 30.0;

    void clear() {
        pendingAdditionDeadlines.clear();
        pendingUnavailableBundleIds.clear();
    }
};

// Resolved paths (standardised, links resolved), each looked up once until cleared.
class PathResolver {
public:
    QString operator()(const QString& path);
    // A path known to be resolved already (as the listing gives them).
    void addResolved(const QString& path) { cache_.insert(path, path); }
    void clear() { cache_.clear(); }

private:
    QHash<QString, QString> cache_;
};

class AppScanDiff {
public:
    AppScanDiff(std::vector<OsxApp> installed, std::vector<AppItemSnapshot> items, QStringList folders,
                PathResolver& resolve);

    // Overrides, duplicates, moves and removals, with the removal grace: an
    // unavailable application waits; armRescan(delay) is asked for the rescan
    // that will find its deadline passed. Needs no database.
    void planRemovals(ScanGrace& grace, Seconds now, const std::function<void(Seconds)>& armRescan);

    // The items recognised as an application no item holds (never one the
    // user removed), additions (graceElapsed keeps the addition deadlines
    // and answers whether a record may come in now), path and title
    // updates. After planRemovals.
    void planUpdates(const QSet<QString>& removedBundleIds, ScanGrace& grace,
                     const std::function<bool(const OsxApp&)>& graceElapsed);

    const AppChanges& changes() const { return changes_; }
    std::size_t installedCount() const { return installed_.size(); }
    std::size_t folderCount() const { return std::size_t(folders_.size()); }
    int duplicateBundleIds() const { return duplicates_; }

    static bool isManual(const QString& bundleId);
    // The raw path begins with one of the folders followed by "/".
    static bool liesInside(const QString& path, const QStringList& folders);

private:
    void planMoves();
    bool isRemovalCandidate(std::size_t index) const;
    QString graceKey(std::size_t index) const;
    void identifyUnheldApplications(const QSet<QString>& removedBundleIds);
    QString placeInFolders(const QString& resolvedPath) const;
    bool goesBy(std::size_t record, const QString& title);
    std::optional<QString> effectiveBundleId(std::size_t index) const;
    std::optional<TitleUpdate> titleUpdate(std::size_t index, const QHash<QString, std::size_t>& byIdAndPath,
                                           const QHash<QString, std::size_t>& byId);

    std::vector<OsxApp> installed_;
    std::vector<AppItemSnapshot> items_;
    QStringList folders_;
    QStringList resolvedFolders_;
    PathResolver& resolve_;
    QCollator collator_;

    bool existsAt(std::size_t index) const; // a file at the item's raw path
    QSet<QString> itemPaths() const;        // the resolved paths the items hold

    std::vector<QString> resolvedItemPaths_; // empty without a custom path
    mutable std::vector<std::optional<bool>> exists_;
    QHash<std::size_t, QString> overrides_; // item index -> bundle identifier
    QHash<std::size_t, QStringList> names_; // record index in resolved_ -> the names its bundle goes by
    QSet<QString> gridIds_;
    std::vector<OsxApp> resolved_; // one record per bundle identifier
    int duplicates_ = 0;
    QSet<QString> installedIds_;
    QHash<QString, QString> installedPaths_;
    std::vector<bool> removing_;
    QHash<std::size_t, QString> movedTo_; // item index -> new raw path (followed or recognised)
    AppChanges changes_;
};

} // namespace mosaro

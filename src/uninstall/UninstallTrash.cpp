// Moving applications and their data to the Trash with the user's own rights.

#include "platform/Dispatch.h"
#include "platform/Trash.h"
#include "settings/LanguageManager.h"
#include "uninstall/UninstallAppsAction.h"

#include <QDir>

#include <memory>

namespace mosaro::UninstallAppsAction {

// Each path goes to the Trash in a call of its own, so one failure does not stop the rest, and
// only the first error text is kept. The functions ending in Now do the work on the calling thread
// and sort their input by looking up cleaned paths among what moved. The callback forms copy their
// input into a background job that runs the matching Now function, then hand the result over on
// the main queue.
RecycleResult recycle(const QStringList& urls) {
    RecycleResult result;
    for (const QString& url : urls) {
        QString error;
        if (const auto moved = Trash::trashItem(url, &error)) {
            result.movedURLs.insert(url, *moved);
        } else if (!result.errorDescription) {
            result.errorDescription = error;
        }
    }
    return result;
}

namespace {

// Cleaning makes spellings such as "/Applications/A.app/" and "/Applications/A.app" compare equal,
// so a caller must clean a path before looking it up here.
QSet<QString> standardisedKeys(const RecycleResult& result) {
    QSet<QString> moved;
    for (auto it = result.movedURLs.cbegin(); it != result.movedURLs.cend(); ++it) {
        moved.insert(QDir::cleanPath(it.key()));
    }
    return moved;
}

// Work on the user-initiated queue, its result back on the main thread.
template <typename T> void inBackground(std::function<T()> work, std::function<void(T)> done) {
    GlobalQueue::async(
        [work = std::move(work), done = std::move(done)]() mutable {
            // The shared holder lets the main-queue task be copied without copying the result,
            // which is moved out once for the callback.
            auto result = std::make_shared<T>(work());
            MainQueue::async([done = std::move(done), result] {
                if (done) {
                    done(std::move(*result));
                }
            });
        },
        QualityOfService::UserInitiated);
}

// A bundle and the links that lead to it go together: when a link does not
// move, what moved already is put back.
void recycleWithLinks(const Candidate& candidate, RecycleResult& result) {
    QString error;
    std::vector<std::pair<QString, QString>> moved; // trashed -> original
    // The bundle comes first, so moved.front() below is its place in the Trash.
    for (const QString& path : QStringList{candidate.url} + candidate.links) {
        if (const auto trashed = Trash::trashItem(path, &error)) {
            moved.emplace_back(*trashed, path);
            continue;
        }
        // Undone newest first. With links L1 and L2, a failure at L2 puts back L1, then the
        // bundle; nothing enters movedURLs, so the candidate counts as failed.
        while (!moved.empty()) {
            Trash::putBack(moved.back().first, moved.back().second);
            moved.pop_back();
        }
        if (!result.errorDescription) {
            result.errorDescription = error;
        }
        return;
    }
    // Only the bundle is recorded, since callers sort candidates by its path alone.
    result.movedURLs.insert(candidate.url, moved.front().first);
}

} // namespace

Result moveApplicationsToTrashNow(const std::vector<Candidate>& candidates) {
    Result result;
    if (candidates.empty()) {
        return result;
    }
    RecycleResult recycled;
    for (const Candidate& candidate : candidates) {
        if (candidate.links.isEmpty()) {
            const RecycleResult one = recycle({candidate.url});
            recycled.movedURLs.insert(one.movedURLs);
            // An error can therefore accompany a result in which other candidates succeeded.
            if (!recycled.errorDescription) {
                recycled.errorDescription = one.errorDescription;
            }
        } else {
            recycleWithLinks(candidate, recycled);
        }
    }
    const QSet<QString> moved = standardisedKeys(recycled);
    for (const Candidate& candidate : candidates) {
        (moved.contains(QDir::cleanPath(candidate.url)) ? result.succeeded : result.failed)
            .push_back(candidate);
    }
    result.errorDescription = recycled.errorDescription;
    return result;
}

AssociatedDataResult moveAssociatedDataToTrashNow(const QStringList& urls) {
    AssociatedDataResult result;
    if (urls.isEmpty()) {
        return result;
    }
    // Two spellings of one path must become one entry, or the second attempt would fail on an item
    // already moved. The failed list holds these cleaned paths, not the spellings given.
    QStringList unique;
    for (const QString& url : urls) {
        const QString standard = QDir::cleanPath(url);
        if (!unique.contains(standard)) {
            unique << standard;
        }
    }
    const RecycleResult recycled = recycle(unique);
    const QSet<QString> moved = standardisedKeys(recycled);
    for (const QString& url : unique) {
        if (!moved.contains(url)) {
            result.failed << url;
        }
    }
    result.errorDescription = recycled.errorDescription;
    return result;
}

void moveApplicationsToTrash(const std::vector<Candidate>& candidates, std::function<void(Result)> done) {
    if (candidates.empty()) {
        // With nothing to move, the callback runs at once on the calling thread, before this
        // function returns.
        done(Result{});
        return;
    }
    inBackground<Result>([candidates] { return moveApplicationsToTrashNow(candidates); }, std::move(done));
}

void moveAssociatedDataToTrash(const QStringList& urls, std::function<void(AssociatedDataResult)> done) {
    if (urls.isEmpty()) {
        done(AssociatedDataResult{});
        return;
    }
    inBackground<AssociatedDataResult>([urls] { return moveAssociatedDataToTrashNow(urls); },
                                       std::move(done));
}

void moveWithPrivileges(const std::vector<Candidate>& candidates, const QStringList& dataURLs,
                        std::function<void(PrivilegedBatchResult)> done) {
    // The text is looked up before the job starts, so the background work only carries a finished
    // string.
    const QString fallback = localized("uninstall_unknown_error");
    inBackground<PrivilegedBatchResult>(
        [candidates, dataURLs, fallback] { return moveWithPrivilegesNow(candidates, dataURLs, fallback); },
        std::move(done));
}

} // namespace mosaro::UninstallAppsAction

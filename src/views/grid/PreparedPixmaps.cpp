/*
 * Fills QPixmapCache from three sides: makeAhead() works in the background, makeNow() blocks until
 * its jobs are done, and pixmap() makes at draw time what neither has prepared. The jobs yield a
 * QImage, and turning it into a pixmap and storing it is left to the main thread, where both
 * belong.
 */
#include "views/grid/PreparedPixmaps.h"

#include "platform/Dispatch.h"

#include <QPixmapCache>
#include <QSet>

#include <climits>

namespace mosaro {
namespace {

// Main thread only.
QSet<QString>& pending() {
    static QSet<QString> keys;
    return keys;
}

quint64 madeOnDemand = 0;

void insert(const QString& key, QImage image) {
    QPixmapCache::insert(key, QPixmap::fromImage(std::move(image), Qt::NoFormatConversion));
}

} // namespace

bool PreparedPixmaps::contains(const QString& key) {
    QPixmap found;
    return QPixmapCache::find(key, &found);
}

QPixmap PreparedPixmaps::pixmap(const QString& key, const Make& make) {
    QPixmap found;
    if (!QPixmapCache::find(key, &found)) {
        ++madeOnDemand;
        found = QPixmap::fromImage(make(), Qt::NoFormatConversion);
        // The caller gets the local copy, so a pixmap too large for the cache is still drawn.
        QPixmapCache::insert(key, found);
    }
    return found;
}

void PreparedPixmaps::makeAhead(std::vector<Job> jobs) {
    for (Job& job : jobs) {
        if (pending().contains(job.key) || contains(job.key)) {
            continue;
        }
        // Marked before the job is moved away, and until its result is stored, so that the same
        // key is not made twice.
        pending().insert(job.key);
        GlobalQueue::async(
            [job = std::move(job)] {
                QImage image = job.make();
                MainQueue::async([key = job.key, image = std::move(image)]() mutable {
                    pending().remove(key);
                    insert(key, std::move(image));
                });
            },
            QualityOfService::Utility);
    }
}

void PreparedPixmaps::makeNow(std::vector<Job> jobs) {
    // Drops repeated keys as well, so that one icon used twice is made once.
    QSet<QString> seen;
    std::erase_if(jobs, [&seen](const Job& job) {
        if (seen.contains(job.key) || contains(job.key)) {
            return true;
        }
        seen.insert(job.key);
        return false;
    });
    // Sized beforehand: each thread writes its own slot, which needs no lock.
    std::vector<QImage> made(jobs.size());
    GlobalQueue::concurrentPerform(jobs.size(), [&](std::size_t i) { made[i] = jobs[i].make(); });
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        insert(jobs[i].key, std::move(made[i]));
    }
}

void PreparedPixmaps::makeRoomFor(qint64 kilobytes) {
    if (kilobytes > QPixmapCache::cacheLimit()) {
        QPixmapCache::setCacheLimit(int(std::min<qint64>(kilobytes, INT_MAX)));
    }
}

qsizetype PreparedPixmaps::pendingCount() {
    return pending().size();
}

quint64 PreparedPixmaps::madeWhileDrawing() {
    return madeOnDemand;
}

} // namespace mosaro

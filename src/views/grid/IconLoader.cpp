/*
 * Fills a node's icon cache, either at once from the database or through a background decode that
 * tries the database before the bundle. Requests for a node already being decoded join its entry
 * in pending_, and finish answers them together on the main thread.
 */
#include "views/grid/IconLoader.h"

#include "model/LaunchpadDB.h"
#include "model/MosaroAppNode.h"
#include "platform/Dispatch.h"
#include "settings/Utils.h"

#include <QImage>

namespace mosaro {
namespace {

// The icon saved in the database, cheaper than drawing it from the bundle
// again; null when there is none.
QImage storedIcon(const MosaroAppNode& app, LaunchpadDB* db) {
    if (!db) {
        return {};
    }
    try {
        return db->cachedIcon(app.uuid);
    } catch (const std::exception&) {
        // A failed read counts as no stored icon, so load falls back to Utils::iconForApp.
        return {};
    }
}

} // namespace

IconLoader& IconLoader::shared() {
    static IconLoader loader;
    return loader;
}

bool IconLoader::loadStored(const AppPtr& app, LaunchpadDB* db) {
    if (app->iconCache.isNull()) {
        app->iconCache = storedIcon(*app, db);
    }
    return !app->iconCache.isNull();
}

void IconLoader::load(const AppPtr& app, const std::shared_ptr<LaunchpadDB>& db, Completion done) {
    if (!app->iconCache.isNull()) {
        if (done) {
            done(true);
        }
        return;
    }
    auto it = pending_.find(app.get());
    if (it != pending_.end()) {
        it->push_back(std::move(done));
        return;
    }
    pending_.insert(app.get(), {std::move(done)});
    // The lookup reads a copy: the node itself stays on the main thread.
    std::shared_ptr<const MosaroAppNode> snapshot = app->copy();
    // Capturing app keeps the node alive until finish has run, so its address stays a valid key in
    // pending_.
    GlobalQueue::async(
        [app, snapshot, db] {
            QImage icon = storedIcon(*snapshot, db.get());
            if (icon.isNull()) {
                icon = Utils::iconForApp(*snapshot, db.get());
            }
            MainQueue::async([app, icon = std::move(icon)] { IconLoader::shared().finish(app, icon); });
        },
        QualityOfService::UserInitiated);
}

void IconLoader::finish(const AppPtr& app, const QImage& icon) {
    // Taken out before the callbacks run, so one of them may call load again without touching this
    // list.
    std::vector<Completion> waiting = pending_.take(app.get());
    // An icon that loadStored put there meanwhile is kept.
    if (app->iconCache.isNull() && !icon.isNull()) {
        app->iconCache = icon;
    }
    const bool loaded = !app->iconCache.isNull();
    for (const Completion& done : waiting) {
        if (done) {
            done(loaded);
        }
    }
}

} // namespace mosaro

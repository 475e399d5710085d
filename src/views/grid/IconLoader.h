#pragma once

// Application icons for the grid cells: decoded on a global queue, stored in
// the node's icon cache on the main thread, one decode per node at a time
// however many cells ask for it.

#include "model/MosaroNode.h"

#include <QHash>
#include <QImage>

#include <functional>
#include <memory>
#include <vector>

namespace mosaro {

class LaunchpadDB;

class IconLoader {
public:
    // Called on the main thread: true when the node now has an icon.
    using Completion = std::function<void(bool loaded)>;

    static IconLoader& shared();

    // Loads the node's icon unless it has one already (then done runs at
    // once). Main thread only.
    void load(const AppPtr& app, const std::shared_ptr<LaunchpadDB>& db, Completion done);
    // Reads the node's icon back from the database now, unless it has one
    // already; true when it has one afterwards. Main thread only.
    bool loadStored(const AppPtr& app, LaunchpadDB* db);
    // Decodes under way.
    qsizetype pendingCount() const { return pending_.size(); }

private:
    void finish(const AppPtr& app, const QImage& icon);

    QHash<const MosaroAppNode*, std::vector<Completion>> pending_;
};

} // namespace mosaro

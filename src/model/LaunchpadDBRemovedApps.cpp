// The removed-applications list (table removed_apps).

#include "model/LaunchpadDB.h"
#include "model/MosaroAppNode.h"
#include "model/MosaroModel.h"
#include "settings/MosaroLogger.h"
#include "settings/Utils.h"

#include <SQLiteCpp/Statement.h>

namespace mosaro {

// Keeps the removed_apps table, which maps bundle IDs to removal times, through the shared
// connection. Seeding compares the installed apps with the loaded tree and records the difference,
// but only while the table is empty, so existing records are never overwritten by it. The add,
// delete, read, copy and clear methods each run their SQL inside withConnection and turn
// exceptions raised there into sqliteError. Clearing the table makes a later seeding call do its
// full scan again.
void LaunchpadDB::seedRemovedApps() {
    try {
        const qint64 count = withConnection([](SQLite::Database& db) {
            SQLite::Statement s(db, "SELECT COUNT(*) FROM removed_apps");
            s.executeStep();
            return qint64(s.getColumn(0).getInt64());
        });
        if (count != 0) {
            return;
        }
    } catch (const std::exception& e) {
        throw sqliteError(e);
    }
    qCInfo(MosaroLogger::database(), "Populating removed_apps table with currently missing apps");
    const RootPtr root = loadTree();
    const std::vector<OsxApp> missing = installedAppsMissingFromTree(root);
    // One timestamp is taken before the loop, so all rows of a seeding run share the same
    // removed_at.
    const double now = currentTime();
    for (const OsxApp& app : missing) {
        addRemovedApp(app.bundleId, now);
    }
    qCInfo(MosaroLogger::database(), "Added %ld missing apps to removed_apps table", long(missing.size()));
}

// Collects the bundle IDs of the app nodes in the tree, then keeps the installed apps whose ID is
// not among them. With A and B in the tree and A, B and C installed, the result is C alone.
std::vector<OsxApp> LaunchpadDB::installedAppsMissingFromTree(const RootPtr& root) {
    QSet<QString> present;
    for (const NodePtr& node : MosaroModel::allNodes(root)) {
        if (node->kind() == NodeKind::app) {
            const auto& app = static_cast<const MosaroAppNode&>(*node);
            // Nodes without a bundle ID cannot be matched against installed apps, so they add
            // nothing to the set.
            if (app.bundleId) {
                present.insert(*app.bundleId);
            }
        }
    }
    std::vector<OsxApp> missing;
    for (OsxApp& app : Utils::installedApps()) {
        if (!present.contains(app.bundleId)) {
            missing.push_back(std::move(app));
        }
    }
    return missing;
}

void LaunchpadDB::addRemovedApp(const QString& bundleId, double removedAt) {
    try {
        withConnection([&](SQLite::Database& db) {
            SQLite::Statement s(db,
                                "INSERT OR REPLACE INTO removed_apps (bundle_id, removed_at) VALUES (?, ?)");
            s.bind(1, bundleId.toStdString());
            s.bind(2, removedAt);
            s.exec();
        });
    } catch (const std::exception& e) {
        throw sqliteError(e);
    }
    qCDebug(MosaroLogger::database(), "Added %s to removed_apps table", qUtf8Printable(bundleId));
}

void LaunchpadDB::deleteRemovedApp(const QString& bundleId) {
    int changed = 0;
    try {
        // exec returns the number of rows deleted; zero means the ID was not listed, which is not
        // an error and is not logged.
        changed = withConnection([&](SQLite::Database& db) {
            SQLite::Statement s(db, "DELETE FROM removed_apps WHERE bundle_id = ?");
            s.bind(1, bundleId.toStdString());
            return s.exec();
        });
    } catch (const std::exception& e) {
        throw sqliteError(e);
    }
    if (changed > 0) {
        qCDebug(MosaroLogger::database(), "Removed %s from removed_apps table", qUtf8Printable(bundleId));
    }
}

QSet<QString> LaunchpadDB::removedBundleIds() {
    try {
        return withConnection([](SQLite::Database& db) {
            QSet<QString> ids;
            SQLite::Statement s(db, "SELECT bundle_id FROM removed_apps");
            while (s.executeStep()) {
                const SQLite::Column c = s.getColumn(0);
                // NULL and other non-text values are left out of the set.
                if (c.isText()) {
                    ids.insert(QString::fromUtf8(c.getText(), c.getBytes()));
                }
            }
            return ids;
        });
    } catch (const std::exception& e) {
        throw sqliteError(e);
    }
}

void LaunchpadDB::copyRemovedApps(LaunchpadDB& target) {
    // Rows are buffered first, so the source query is finished before any write to the target
    // begins.
    std::vector<std::pair<QString, double>> rows;
    try {
        withConnection([&](SQLite::Database& db) {
            SQLite::Statement s(db, "SELECT bundle_id, removed_at FROM removed_apps");
            while (s.executeStep()) {
                rows.emplace_back(QString::fromStdString(s.getColumn(0).getString()),
                                  s.getColumn(1).getDouble());
            }
        });
    } catch (const std::exception& e) {
        throw sqliteError(e);
    }
    for (const auto& [bundleId, removedAt] : rows) {
        // The original removal time is carried over instead of the time of the copy.
        target.addRemovedApp(bundleId, removedAt);
    }
}

void LaunchpadDB::clearRemovedApps() {
    qCInfo(MosaroLogger::database(), "Clearing removed_apps table");
    try {
        withConnection([](SQLite::Database& db) { db.exec("DELETE FROM removed_apps"); });
    } catch (const std::exception& e) {
        throw sqliteError(e);
    }
}

} // namespace mosaro

// Row writers, recorded opens, the icon cache and custom icons.

#include "model/LaunchpadDB.h"
#include "model/LaunchpadGroup.h"
#include "model/LaunchpadRoot.h"
#include "model/MosaroAppNode.h"
#include "model/MosaroModel.h"
#include "settings/MosaroLogger.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <sqlite3.h>

#include <QBuffer>
#include <QPainter>
#include <QSet>

namespace mosaro {
namespace {

// Writes pages, items, apps and groups as table rows, counts opens, and stores and reads icon
// images. The row writers hold connectionMutex_ while they bind and run a statement, and hand
// failures to skipOrRethrow, which drops a row refused by a constraint and throws on anything
// else. Overloads taking tree nodes only build a row struct and delegate to the overload that
// locks. Icons are encoded to PNG before the lock is taken, then replace the image_cache row for
// their uuid in one transaction.
void bindText(SQLite::Statement& s, int index, const QString& value) {
    s.bind(index, value.toStdString());
}

// The index is used here only for the NULL case; the callback must bind the value to that same
// index itself. NULL is bound explicitly because SQLite keeps earlier bindings when a statement is
// reset, so a reused statement could otherwise carry over the previous row's value.
template <typename T, typename Bind>
void bindOptional(SQLite::Statement& s, int index, const std::optional<T>& value, Bind bind) {
    if (value) {
        bind(*value);
    } else {
        s.bind(index); // NULL
    }
}

// An empty byte array is still a value and is bound as a zero-length blob; only an absent optional
// becomes NULL.
void bindBlob(SQLite::Statement& s, int index, const std::optional<QByteArray>& data) {
    if (data) {
        s.bind(index, data->constData(), int(data->size()));
    } else {
        s.bind(index);
    }
}

// The bytes are copied because SQLite's column memory is valid only until the statement steps
// again or is reset. NULL and numeric columns give nullopt.
std::optional<QByteArray> blobColumn(const SQLite::Column& c) {
    if (!c.isBlob() && !c.isText()) {
        return std::nullopt;
    }
    return QByteArray(static_cast<const char*>(c.getBlob()), c.getBytes());
}

// A row refused by a constraint is skipped by itself ("duplicate" only when
// its key is taken); any other failure (a missing column, a full disk) is
// the save's failure.
void skipOrRethrow(const std::exception& e, const char* kind, qint64 id, const QString& what) {
    const Error error = sqliteError(e);
    const int code = error.code();
    // The low byte of an extended SQLite code is its primary code. For example,
    // SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067 & 0xff is 19, which is SQLITE_CONSTRAINT. The
    // domain is tested too, since the same number from another source would mean something else.
    if (error.domain() != QLatin1String("SQLite") || (code & 0xff) != SQLITE_CONSTRAINT) {
        qCCritical(MosaroLogger::database(), "Failed to insert %s with ID %lld: %s", kind,
                   static_cast<long long>(id), qUtf8Printable(error.description()));
        throw error;
    }
    if (code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_UNIQUE ||
        code == SQLITE_CONSTRAINT_ROWID) {
        qCCritical(MosaroLogger::database(), "Skipping duplicate %s with ID %lld: %s", kind,
                   static_cast<long long>(id), qUtf8Printable(what));
    } else {
        qCCritical(MosaroLogger::database(), "Skipping %s with ID %lld (%s): %s", kind,
                   static_cast<long long>(id), qUtf8Printable(what), qUtf8Printable(error.description()));
    }
}

} // namespace

// Writes the items row with type 3 first, then the groups row that refers to it by item_id. If a
// constraint refuses the first insert, control jumps to the catch block and the groups insert is
// not tried.
void LaunchpadDB::insertPage(qint64 pageId, qint64 parentId, qint64 ordering, const QString& uuid,
                             const std::optional<QString>& title, const std::optional<qint64>& categoryId) {
    qCDebug(MosaroLogger::database(), "Inserting page: %lld with categoryId: %lld",
            static_cast<long long>(pageId), static_cast<long long>(categoryId.value_or(-1)));
    // The lock covers binding as well as execution, so no other holder of the mutex can change a
    // statement's parameters in between.
    std::lock_guard lock(connectionMutex_);
    try {
        SQLite::Statement& item =
            cached("INSERT INTO items (rowid, uuid, parent_id, ordering, type) VALUES (?, ?, ?, ?, 3)");
        item.bind(1, static_cast<int64_t>(pageId));
        bindText(item, 2, uuid);
        item.bind(3, static_cast<int64_t>(parentId));
        item.bind(4, static_cast<int64_t>(ordering));
        item.exec();
        if (!title && !categoryId) {
            return; // the root marker has no groups row
        }
        SQLite::Statement& group =
            cached("INSERT INTO groups (item_id, title, category_id) VALUES (?, ?, ?)");
        group.bind(1, static_cast<int64_t>(pageId));
        // A page with a category but no title gets an empty title, while a page with a title but
        // no category gets a NULL category_id.
        bindText(group, 2, title.value_or(QString()));
        bindOptional(group, 3, categoryId, [&](qint64 v) { group.bind(3, static_cast<int64_t>(v)); });
        group.exec();
    } catch (const std::exception& e) {
        skipOrRethrow(e, "page", pageId, uuid);
    }
}

void LaunchpadDB::insertItem(const ItemRow& row) {
    std::lock_guard lock(connectionMutex_);
    try {
        SQLite::Statement& s = cached("INSERT INTO items (rowid, uuid, parent_id, ordering, type, added_at, "
                                      "open_count, last_opened_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        s.bind(1, static_cast<int64_t>(row.id));
        bindText(s, 2, row.uuid);
        s.bind(3, static_cast<int64_t>(row.parentId));
        s.bind(4, static_cast<int64_t>(row.ordering));
        s.bind(5, static_cast<int64_t>(row.type));
        // An absent time is stored as NULL, which keeps it distinct from a time of 0.
        bindOptional(s, 6, row.addedAt, [&](double v) { s.bind(6, v); });
        s.bind(7, static_cast<int64_t>(row.openCount));
        bindOptional(s, 8, row.lastOpenedAt, [&](double v) { s.bind(8, v); });
        s.exec();
    } catch (const std::exception& e) {
        skipOrRethrow(e, "item", row.id, row.uuid);
    }
}

void LaunchpadDB::insertItem(const MosaroItemNode& item, qint64 ordering) {
    NodePtr parent = item.parentNode();
    // A node without a parent is stored under the root ID. The parent ID comes from the live tree,
    // while the ordering is supplied by the caller.
    insertItem(ItemRow{item.id, item.uuid, parent ? parent->nodeId() : LaunchpadRoot::rootId, ordering,
                       item.type, item.addedAt, item.openCount, item.lastOpenedAt, item.description(),
                       false});
}

void LaunchpadDB::insertApp(const AppRow& row) {
    std::lock_guard lock(connectionMutex_);
    try {
        SQLite::Statement& s =
            cached("INSERT INTO apps (item_id, title, bundleid, category_id, moddate, custom_path, "
                   "bookmark, title_is_custom) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        s.bind(1, static_cast<int64_t>(row.id));
        bindText(s, 2, row.title);
        bindOptional(s, 3, row.bundleId, [&](const QString& v) { bindText(s, 3, v); }); // NULL stays NULL
        // Unlike the optional text columns, a missing category or modification date is stored as
        // 0, not NULL.
        s.bind(4, static_cast<int64_t>(row.categoryId.value_or(0)));
        s.bind(5, row.modDate.value_or(0.0));
        bindOptional(s, 6, row.customPath, [&](const QString& v) { bindText(s, 6, v); });
        bindBlob(s, 7, row.bookmark);
        // An unknown flag counts as a custom title: nullopt and true are stored as 1, and only an
        // explicit false as 0.
        s.bind(8, row.isTitleCustom.value_or(true) ? 1 : 0);
        s.exec();
    } catch (const std::exception& e) {
        skipOrRethrow(e, "app", row.id, row.title);
    }
}

void LaunchpadDB::insertApp(const MosaroAppNode& app) {
    insertApp(AppRow{app.id, app.title, app.bundleId, app.categoryId, app.modDate, app.customPath,
                     app.bookmark, app.isTitleCustom});
}

void LaunchpadDB::insertGroup(const GroupRow& row) {
    // The log falls back to the row ID when the description is empty.
    qCDebug(MosaroLogger::database(), "Inserting group: %s",
            qUtf8Printable(row.description.isEmpty() ? QString::number(row.id) : row.description));
    std::lock_guard lock(connectionMutex_);
    try {
        SQLite::Statement& s = cached("INSERT INTO groups (item_id, title, category_id) VALUES (?, ?, ?)");
        s.bind(1, static_cast<int64_t>(row.id));
        bindText(s, 2, row.title);
        // A missing category becomes 0 here, whereas insertPage writes NULL to the same column.
        s.bind(3, static_cast<int64_t>(row.categoryId.value_or(0)));
        s.exec();
    } catch (const std::exception& e) {
        skipOrRethrow(e, "group", row.id, row.title);
    }
}

void LaunchpadDB::insertGroup(const LaunchpadGroup& group) {
    insertGroup(GroupRow{group.id, group.title, group.categoryId, group.description()});
}

// Failures are logged and not thrown, so a database error raised here does not reach whoever
// reports the open.
void LaunchpadDB::recordOpen(const QString& uuid) {
    std::lock_guard lock(connectionMutex_);
    try {
        // The increment is done inside SQL, so the count need not be read first. A uuid with no
        // row updates nothing and shows up only as 0 in the debug log.
        SQLite::Statement s(
            *db_, "UPDATE items SET open_count = open_count + 1, last_opened_at = ? WHERE uuid = ?");
        s.bind(1, currentTime());
        bindText(s, 2, uuid);
        const int changed = s.exec();
        qCDebug(MosaroLogger::database(), "Recorded open for item %s \u2014 rows updated: %ld",
                qUtf8Printable(uuid), long(changed));
    } catch (const std::exception& e) {
        qCCritical(MosaroLogger::database(), "Failed to record open for item %s: %s", qUtf8Printable(uuid),
                   qUtf8Printable(sqliteError(e).description()));
    }
}

// Returns nullopt for a null image or a failed encoding, which bindBlob then stores as NULL.
std::optional<QByteArray> LaunchpadDB::pngData(const QImage& image) {
    if (image.isNull()) {
        return std::nullopt;
    }
    // The buffer writes straight into this array, so the array is declared first and outlives it.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Compression factor 0.7 of the platform encoder: moderate compression.
    if (!image.save(&buffer, "PNG", 30)) {
        return std::nullopt;
    }
    return bytes;
}

void LaunchpadDB::persistIcons(const IconEntry& app) {
    const std::optional<QByteArray> large = pngData(app.icon);
    std::optional<QByteArray> small;
    if (!app.smallIcon.isNull()) {
        // The whole small icon redrawn at 60 x 60.
        QImage canvas(60, 60, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has uninitialised pixels, so the canvas must be cleared before a partly
        // transparent icon is blended onto it. The icon is stretched to fill the square: a 120 x
        // 60 source is halved in width only.
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(QRectF(0, 0, 60, 60), app.smallIcon, QRectF(app.smallIcon.rect()));
        // Painting is ended before the canvas is read for encoding.
        painter.end();
        small = pngData(canvas);
    }
    // Scaling and encoding are finished by now, so the mutex is held only for the database work.
    std::lock_guard lock(connectionMutex_);
    try {
        // SQLite does not nest BEGIN, so this must not be called while a transaction is open on
        // the connection. It stands outside the inner try so that a failed BEGIN does not trigger
        // a rollback of a transaction that was not started here.
        db_->exec("BEGIN DEFERRED TRANSACTION");
        try {
            // Old rows are removed by uuid, not by item ID, so an item whose ID has changed still
            // replaces its earlier icons.
            SQLite::Statement remove(*db_, "DELETE FROM image_cache WHERE uuid = ?");
            bindText(remove, 1, app.uuid);
            remove.exec();
            SQLite::Statement insert(
                *db_, "INSERT INTO image_cache (item_id, uuid, size_big, size_mini, image_data, "
                      "image_data_mini) VALUES (?, ?, 256, 60, ?, ?)");
            insert.bind(1, static_cast<int64_t>(app.id));
            bindText(insert, 2, app.uuid);
            // The row is written even when an image is absent, with NULL in that column.
            bindBlob(insert, 3, large);
            bindBlob(insert, 4, small);
            insert.exec();
            db_->exec("COMMIT TRANSACTION");
        } catch (...) {
            // tryExec reports failure through its return value instead of throwing, so the
            // original exception is the one passed on.
            db_->tryExec("ROLLBACK TRANSACTION");
            throw;
        }
    } catch (const std::exception& e) {
        throw sqliteError(e);
    }
}

void LaunchpadDB::persistIcons(const MosaroAppNode& app) {
    persistIcons(IconEntry{app.id, app.uuid, app.title, app.iconCache, app.smallIconCache});
}

namespace {

// The text values of the one column the query selects.
QSet<QString> uuidsOf(LaunchpadDB& db, const char* sql) {
    QSet<QString> uuids;
    try {
        db.withConnection([&](SQLite::Database& connection) {
            SQLite::Statement query(connection, sql);
            while (query.executeStep()) {
                const SQLite::Column c = query.getColumn(0);
                if (c.isText()) {
                    uuids.insert(QString::fromUtf8(c.getText(), c.getBytes()));
                }
            }
        });
    } catch (const std::exception& e) {
        throw sqliteError(e);
    }
    return uuids;
}

} // namespace

QSet<QString> LaunchpadDB::uuidsWithStoredIcon() {
    // Rows whose large image is NULL do not count here, although persistMissingIcons does treat
    // them as stored.
    return uuidsOf(*this, "SELECT uuid FROM image_cache WHERE image_data IS NOT NULL");
}

void LaunchpadDB::persistMissingIcons(const std::vector<IconEntry>& apps) {
    qCInfo(MosaroLogger::database(), "Starting icon persistence for missing icons");
    // Read once before the loop. Any row counts as stored, whatever its image columns hold, so
    // existing rows are not rewritten.
    const QSet<QString> stored = uuidsOf(*this, "SELECT uuid FROM image_cache");
    QSet<QString> handled;
    for (const IconEntry& app : apps) {
        // The flag is checked between apps, so an app already being written is completed before
        // the loop stops.
        if (missingIconsStopped_.load()) {
            qCInfo(MosaroLogger::database(), "Icon persistence stopped: quitting");
            return;
        }
        // The stored set is not updated during the loop, so this set keeps a repeated uuid from
        // being written twice. The first entry decides: if it has no icons, a later entry with the
        // same uuid is still passed over.
        if (handled.contains(app.uuid)) {
            continue;
        }
        // An app with neither icon gets no row, which lets a later run store its icons once they
        // are loaded.
        if (!stored.contains(app.uuid) && (!app.icon.isNull() || !app.smallIcon.isNull())) {
            qCDebug(MosaroLogger::database(), "Persisting icons for app: %s (id: %lld)",
                    qUtf8Printable(app.title), static_cast<long long>(app.id));
            persistIcons(app);
        }
        handled.insert(app.uuid);
    }
    qCInfo(MosaroLogger::database(), "Completed icon persistence");
}

void LaunchpadDB::persistMissingIcons(const RootPtr& root) {
    persistMissingIcons(snapshot(root).apps);
}

// nullopt covers both a uuid without a row and a row whose image_data is NULL.
std::optional<QByteArray> LaunchpadDB::cachedIconData(const QString& uuid) {
    std::lock_guard lock(connectionMutex_);
    try {
        SQLite::Statement s(*db_, "SELECT image_data FROM image_cache WHERE uuid = ? LIMIT 1");
        bindText(s, 1, uuid);
        if (!s.executeStep()) {
            return std::nullopt;
        }
        return blobColumn(s.getColumn(0));
    } catch (const std::exception& e) {
        throw sqliteError(e);
    }
}

QImage LaunchpadDB::cachedIcon(const QString& uuid) {
    const std::optional<QByteArray> data = cachedIconData(uuid);
    // The result is a null image when nothing is stored and also when the bytes cannot be decoded,
    // so callers test isNull.
    return data ? QImage::fromData(*data) : QImage();
}

// Custom icons are looked up by application path, not by item uuid as in image_cache.
std::optional<QByteArray> LaunchpadDB::customIconData(const QString& appPath) {
    std::lock_guard lock(connectionMutex_);
    try {
        SQLite::Statement s(*db_, "SELECT icon_data FROM custom_icons WHERE app_path = ? LIMIT 1");
        bindText(s, 1, appPath);
        if (!s.executeStep()) {
            return std::nullopt;
        }
        return blobColumn(s.getColumn(0));
    } catch (const std::exception& e) {
        throw sqliteError(e);
    }
}

void LaunchpadDB::copyCustomIcons(LaunchpadDB& target) {
    struct Row {
        std::string path;
        std::optional<QByteArray> icon;
        std::optional<QByteArray> mini;
    };
    // All rows are copied into memory first, so the source statement is closed before the target
    // is written. The blobs own their bytes and stay valid after the query ends.
    std::vector<Row> rows;
    try {
        withConnection([&](SQLite::Database& db) {
            SQLite::Statement s(db, "SELECT app_path, icon_data, icon_data_mini FROM custom_icons");
            while (s.executeStep()) {
                rows.push_back(
                    {s.getColumn(0).getString(), blobColumn(s.getColumn(1)), blobColumn(s.getColumn(2))});
            }
        });
        for (const Row& row : rows) {
            target.withConnection([&](SQLite::Database& db) {
                // Existing target rows that conflict on a unique key are replaced, and the others
                // stay. NULL images are carried over as NULL.
                SQLite::Statement s(
                    db, "INSERT OR REPLACE INTO custom_icons (app_path, icon_data, icon_data_mini) "
                        "VALUES (?, ?, ?)");
                s.bind(1, row.path);
                bindBlob(s, 2, row.icon);
                bindBlob(s, 3, row.mini);
                s.exec();
            });
        }
    } catch (const std::exception& e) {
        throw sqliteError(e);
    }
}

} // namespace mosaro

#include "model/LaunchpadDB.h"

#include "model/MosaroItemNode.h"
#include "settings/MosaroLogger.h"

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>

#include <sqlite3.h>

namespace mosaro {

Error sqliteError(const std::exception& e) {
    if (const auto* sqlite = dynamic_cast<const SQLite::Exception*>(&e)) {
        return Error(QStringLiteral("SQLite"), sqlite->getExtendedErrorCode(),
                     QString::fromUtf8(sqlite->what()));
    }
    if (const auto* error = dynamic_cast<const Error*>(&e)) {
        return *error;
    }
    return Error(QStringLiteral("SQLite"), SQLITE_ERROR, QString::fromUtf8(e.what()));
}

namespace {
const int kOpenFlags =
    SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_FULLMUTEX | SQLite::OPEN_URI;

// A file name as SQLite takes it with URI names allowed: a plain path that
// happens to start with "file:" must not be read as a URI.
std::string sqliteFileName(const QString& path) {
    if (path.startsWith(QLatin1String("file:"))) {
        return QStringLiteral("./").append(path).toStdString();
    }
    return path.toStdString();
}
} // namespace

LaunchpadDB::LaunchpadDB(std::unique_ptr<SQLite::Database> db)
    : persistenceQueue_(
          std::make_unique<SerialQueue>(persistenceQueueLabel, QualityOfService::UserInitiated)),
      db_(std::move(db)) {
    // Another connection on the file (a reader, a copy being taken) holds
    // its lock only briefly: wait for it rather than fail the statement.
    db_->setBusyTimeout(busyTimeoutMs);
}

LaunchpadDB::~LaunchpadDB() {
    // Requests still waiting find the object gone and do nothing.
    persistenceQueue_.reset();
}

std::shared_ptr<LaunchpadDB> LaunchpadDB::open(const QString& path) {
    qCInfo(MosaroLogger::database(), "Initializing database with path: %s", qUtf8Printable(path));
    std::unique_ptr<SQLite::Database> db;
    try {
        db = std::make_unique<SQLite::Database>(sqliteFileName(path), kOpenFlags);
    } catch (const std::exception& e) {
        qCCritical(MosaroLogger::database(), "Error initializing database: %s",
                   qUtf8Printable(sqliteError(e).description()));
        try {
            db = std::make_unique<SQLite::Database>(std::string(), kOpenFlags);
        } catch (const std::exception& second) {
            throw sqliteError(second);
        }
    }
    return std::shared_ptr<LaunchpadDB>(new LaunchpadDB(std::move(db)));
}

std::shared_ptr<LaunchpadDB> LaunchpadDB::fromConnection(SQLite::Database&& connection) {
    return std::shared_ptr<LaunchpadDB>(
        new LaunchpadDB(std::make_unique<SQLite::Database>(std::move(connection))));
}

SQLite::Statement& LaunchpadDB::cached(const std::string& sql) {
    auto& slot = statements_[sql];
    if (!slot) {
        slot = std::make_unique<SQLite::Statement>(*db_, sql);
    } else {
        // A failed step of the last use must not fail this one.
        slot->tryReset();
        slot->clearBindings();
    }
    return *slot;
}

QString LaunchpadDB::path() const {
    std::lock_guard lock(connectionMutex_);
    const char* file = sqlite3_db_filename(db_->getHandle(), "main");
    return QString::fromUtf8(file ? file : "");
}

bool LaunchpadDB::runIntegrityCheck() {
    std::lock_guard lock(connectionMutex_);
    try {
        SQLite::Statement check(*db_, "PRAGMA integrity_check");
        if (!check.executeStep()) {
            return false;
        }
        const SQLite::Column first = check.getColumn(0);
        return first.isText() && std::string(first.getText()) == "ok";
    } catch (const std::exception& e) {
        throw sqliteError(e);
    }
}

bool LaunchpadDB::verifyIntegrity() {
    try {
        if (runIntegrityCheck()) {
            return true;
        }
        qCCritical(MosaroLogger::database(), "Database integrity check failed, attempting REINDEX");
        withConnection([](SQLite::Database& db) { db.exec("REINDEX;"); });
        if (runIntegrityCheck()) {
            qCInfo(MosaroLogger::database(), "REINDEX repaired the database");
            return true;
        }
        qCCritical(MosaroLogger::database(), "Database still fails integrity check after REINDEX");
        return false;
    } catch (const std::exception& e) {
        qCCritical(MosaroLogger::database(), "Failed to run database integrity check: %s",
                   qUtf8Printable(sqliteError(e).description()));
        return false;
    }
}

void LaunchpadDB::clearImageCache() {
    qCInfo(MosaroLogger::database(), "Clearing image cache");
    try {
        withConnection([](SQLite::Database& db) { db.exec("DELETE FROM image_cache"); });
    } catch (const std::exception& e) {
        throw sqliteError(e);
    }
}

void LaunchpadDB::runMigrations() {
    qCInfo(MosaroLogger::database(), "Running database migrations");
    // Each step is a statement of its own; a column that exists already makes
    // its ALTER fail, which is how the steps detect it.
    auto alter = [this](const char* sql, const char* success, const char* failure,
                        const std::function<void()>& after = {}) {
        try {
            withConnection([sql](SQLite::Database& db) { db.exec(sql); });
            qCInfo(MosaroLogger::database(), "%s", success);
            if (after) {
                after();
            }
        } catch (const std::exception& e) {
            qCDebug(MosaroLogger::database(), "%s: %s", failure,
                    qUtf8Printable(sqliteError(e).description()));
        }
    };

    alter("ALTER TABLE image_cache ADD COLUMN uuid VARCHAR;", "Added uuid column to image_cache table",
          "Failed to add uuid column to image_cache (likely already exists)", [this] { clearImageCache(); });
    alter("ALTER TABLE apps ADD COLUMN custom_path VARCHAR;", "Added custom_path column to apps table",
          "Failed to add custom_path column to apps table (likely already exists)");
    withConnection([](SQLite::Database& db) {
        db.tryExec("CREATE TABLE IF NOT EXISTS custom_icons (app_path VARCHAR PRIMARY KEY, icon_data BLOB, "
                   "icon_data_mini BLOB);");
    });
    // The new list is filled only after the remaining columns exist: the
    // seeding loads the tree, and the item query names those columns.
    bool seedNewList = false;
    try {
        const bool missing = withConnection([](SQLite::Database& db) {
            SQLite::Statement count(
                db, "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='removed_apps'");
            count.executeStep();
            return count.getColumn(0).getInt64() == 0;
        });
        if (missing) {
            withConnection([](SQLite::Database& db) {
                db.exec("CREATE TABLE removed_apps (bundle_id VARCHAR PRIMARY KEY, removed_at REAL);");
            });
            qCInfo(MosaroLogger::database(), "Created removed_apps table");
            seedNewList = true;
        }
    } catch (const std::exception& e) {
        qCCritical(MosaroLogger::database(), "Failed to create removed_apps table: %s",
                   qUtf8Printable(sqliteError(e).description()));
    }
    alter("ALTER TABLE items ADD COLUMN added_at REAL;", "Added added_at column to items table",
          "Failed to add added_at column to items table (likely already exists)");
    alter("ALTER TABLE items ADD COLUMN open_count INTEGER NOT NULL DEFAULT 0;",
          "Added open_count column to items table",
          "Failed to add open_count column to items table (likely already exists)");
    alter("ALTER TABLE items ADD COLUMN last_opened_at REAL;", "Added last_opened_at column to items table",
          "Failed to add last_opened_at column to items table (likely already exists)");
    alter("ALTER TABLE apps ADD COLUMN title_is_custom INTEGER;",
          "Added title_is_custom column to apps table",
          "Failed to add title_is_custom column to apps (likely already exists)");
    // Indexes for the loader's lookups by parent and by icon uuid; without
    // them every page query reads the whole table.
    withConnection([](SQLite::Database& db) {
        db.tryExec("CREATE INDEX IF NOT EXISTS items_parent_ordering ON items (parent_id, ordering);");
        db.tryExec("CREATE INDEX IF NOT EXISTS image_cache_uuid ON image_cache (uuid);");
    });
    if (seedNewList) {
        try {
            seedRemovedApps();
        } catch (const std::exception& e) {
            qCCritical(MosaroLogger::database(), "Failed to create removed_apps table: %s",
                       qUtf8Printable(sqliteError(e).description()));
        }
    }
    try {
        const double now = currentTime();
        withConnection([now](SQLite::Database& db) {
            SQLite::Statement backfill(db, "UPDATE items SET added_at = ? WHERE added_at IS NULL;");
            backfill.bind(1, now);
            backfill.exec();
        });
    } catch (const std::exception& e) {
        qCDebug(MosaroLogger::database(), "Failed to backfill added_at for legacy items: %s",
                qUtf8Printable(sqliteError(e).description()));
    }
    qCInfo(MosaroLogger::database(), "Database migrations completed");
}

} // namespace mosaro

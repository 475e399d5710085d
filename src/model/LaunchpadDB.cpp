/*
 * Holds the connection to a layout database and keeps it usable: it waits out locks, checks and
 * repairs the file, brings older tables up to date and can move to another file. open and
 * fromConnection both end in the constructor, which sets the busy handler and notes the file's
 * device and inode. That identity lets reopenForWriting refuse a file that was swapped, while
 * writeToNewFile saves the content to a fresh one. Both pass their new connection to
 * adoptConnection, which first drops the statements compiled on the old one. Exceptions are turned
 * into Error values by sqliteError.
 */
#include "model/LaunchpadDB.h"

#include "model/DatabaseCreator.h"
#include "model/MosaroItemNode.h"
#include "settings/MosaroLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>

#include <sqlite3.h>

#include <cerrno>

#include <sys/stat.h>

namespace mosaro {

// Turns a caught exception into an Error. A SQLite exception gives its extended code, an Error
// passes through with its own domain and code, and anything else becomes a plain SQLITE_ERROR.
// Callers that test the code must test the domain too, since the codes of other domains overlap
// with SQLite's.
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
// OPEN_CREATE makes a missing file, so the places that must only open an existing one mask it off.
// OPEN_FULLMUTEX has SQLite serialize calls on the connection.
const int kOpenFlags =
    SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_FULLMUTEX | SQLite::OPEN_URI;

// A file name as SQLite takes it with URI names allowed: a plain path that
// happens to start with "file:" must not be read as a URI.
std::string sqliteFileName(const QString& path) {
    // Only a relative name can start this way: "file:layout" becomes "./file:layout", which names
    // the same file but no longer looks like a URI.
    if (path.startsWith(QLatin1String("file:"))) {
        return QStringLiteral("./").append(path).toStdString();
    }
    return path.toStdString();
}
} // namespace

namespace {
// Guards the one policy that all connections of the process share.
std::mutex busyPolicyMutex;
LaunchpadDB::BusyPolicy& busyPolicySlot() {
    static LaunchpadDB::BusyPolicy policy;
    return policy;
}

// The device and inode of the file at path; none when nothing is there.
std::optional<std::pair<quint64, quint64>> fileIdentity(const QString& path) {
    struct stat info {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return std::nullopt;
    }
    // A rename keeps this pair, while another file put under the same name has a different one,
    // which comparing paths alone would miss.
    return std::make_pair(quint64(info.st_dev), quint64(info.st_ino));
}

// Copies a whole database into another connection's main database.
void copyDatabase(sqlite3* from, sqlite3* to) {
    // sqlite3_backup_init records its errors in the destination connection, so the code is read
    // from there.
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup) {
        throw SQLite::Exception(to, sqlite3_errcode(to));
    }
    // A page count of -1 copies all remaining pages in one step, and success is SQLITE_DONE, not
    // SQLITE_OK. finish is called whatever the step returned, because it releases the backup
    // object.
    const int stepped = sqlite3_backup_step(backup, -1);
    const int finished = sqlite3_backup_finish(backup);
    // The step's result is tested first: when the step stopped at SQLITE_BUSY or SQLITE_LOCKED,
    // finish can still return SQLITE_OK. The Error keeps the "SQLite" domain, so isBusy recognizes
    // such a stop.
    if (stepped != SQLITE_DONE) {
        throw Error(QStringLiteral("SQLite"), stepped, QString::fromUtf8(sqlite3_errstr(stepped)));
    }
    if (finished != SQLITE_OK) {
        throw SQLite::Exception(to, finished);
    }
}
} // namespace

LaunchpadDB::BusyPolicy LaunchpadDB::busyPolicy() {
    // Returns a copy made under the lock, so the caller can run onWait without holding the mutex.
    std::lock_guard lock(busyPolicyMutex);
    return busyPolicySlot();
}

void LaunchpadDB::setBusyPolicy(BusyPolicy policy) {
    std::lock_guard lock(busyPolicyMutex);
    busyPolicySlot() = std::move(policy);
}

// The low byte of an extended code is its primary code. SQLITE_READONLY_DBMOVED is 1032, and 1032
// & 0xff is 8, the value of SQLITE_READONLY, so it has to be ruled out by its full code.
bool LaunchpadDB::isReadOnly(const Error& error) {
    // A file moved or deleted under the connection is refused as read-only
    // too, but it is not.
    return error.domain() == QLatin1String("SQLite") && (error.code() & 0xff) == SQLITE_READONLY &&
           error.code() != SQLITE_READONLY_DBMOVED;
}

bool LaunchpadDB::isBusy(const std::exception& e) {
    const Error error = sqliteError(e);
    const int primary = error.code() & 0xff;
    // The domain test matters: SQLITE_BUSY is 5, and DatabaseCreator has a code 5 of its own that
    // has nothing to do with locks. Extended codes count as well, such as 517 for
    // SQLITE_BUSY_SNAPSHOT, whose low byte is 5.
    return error.domain() == QLatin1String("SQLite") && (primary == SQLITE_BUSY || primary == SQLITE_LOCKED);
}

// attempt counts from zero, so 0 of 3 is logged as "1 of 3".
void LaunchpadDB::logBusyRetry(int attempt, int attempts) {
    qCWarning(MosaroLogger::database(),
              "Database is still locked by another program, trying again (%d of %d)", attempt + 1, attempts);
}

// SQLite calls this while a lock is in the way, with context set to the object given at
// registration. Returning 1 makes it try the lock again; returning 0 makes the statement fail as
// busy. count is the number of earlier calls for the same lock.
int LaunchpadDB::busyHandler(void* context, int count) {
    auto* self = static_cast<LaunchpadDB*>(context);
    const BusyPolicy policy = busyPolicy();
    // A count of 0 marks a new wait, so the clock starts over here and onWait is called once per
    // wait, not once per try.
    if (count == 0) {
        self->busySince_.start();
        qCInfo(MosaroLogger::database(), "Database is locked by another program, waiting up to %d ms",
               policy.waitMs);
        if (policy.onWait) {
            policy.onWait();
        }
    }
    if (self->busySince_.elapsed() >= policy.waitMs) {
        return 0;
    }
    // The pauses grow from 1 ms at count 0 to 20 ms at count 19 and stay there: a short lock is
    // noticed quickly, and a long one is not polled too often.
    QThread::msleep(std::min<qint64>(count + 1, 20));
    return 1;
}

LaunchpadDB::LaunchpadDB(std::unique_ptr<SQLite::Database> db)
    : persistenceQueue_(
          std::make_unique<SerialQueue>(persistenceQueueLabel, QualityOfService::UserInitiated)),
      db_(std::move(db)) {
    // Another connection on the file (a reader, a backup tool) holds its
    // lock for a while: wait for it rather than fail the statement.
    sqlite3_busy_handler(db_->getHandle(), &LaunchpadDB::busyHandler, this);
    // A temporary database has no file name, so fileId_ stays unset; the other methods take that
    // as having no file to compare.
    fileId_ = fileIdentity(path());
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
        // When the file cannot be opened, an unnamed temporary database takes its place, so the
        // caller still gets a working object, but path() is then empty and nothing in it outlives
        // the connection. Only a failure of this second try is thrown.
        try {
            db = std::make_unique<SQLite::Database>(std::string(), kOpenFlags);
        } catch (const std::exception& second) {
            throw sqliteError(second);
        }
    }
    return std::shared_ptr<LaunchpadDB>(new LaunchpadDB(std::move(db)));
}

bool LaunchpadDB::reopenForWriting() {
    if (sqlite3_db_readonly(db_->getHandle(), "main") != 1) {
        return false; // the connection can write: the folder refused the journal
    }
    const QString file = path();
    // Opening by path is right only while the path still leads to the file first opened; otherwise
    // later writes would land in someone else's file.
    if (!fileId_ || fileIdentity(file) != fileId_) {
        qCWarning(MosaroLogger::database(),
                  "The layout file was replaced or removed; it is not opened again");
        return false;
    }
    std::unique_ptr<SQLite::Database> fresh;
    try {
        // Never created here: only the file that was opened is written.
        fresh = std::make_unique<SQLite::Database>(sqliteFileName(file), kOpenFlags & ~SQLite::OPEN_CREATE);
    } catch (const std::exception& e) {
        qCWarning(MosaroLogger::database(), "Could not open the layout file again: %s",
                  qUtf8Printable(sqliteError(e).description()));
        return false;
    }
    // SQLite may open a write-protected file read-only although writing was asked for, so a
    // successful open proves nothing yet. The identity is compared again because the file could
    // have been swapped between the first comparison and the open.
    if (sqlite3_db_readonly(fresh->getHandle(), "main") != 0 || fileIdentity(file) != fileId_) {
        return false; // still read-only
    }
    adoptConnection(std::move(fresh));
    qCInfo(MosaroLogger::database(), "The layout file can be written again; opened it again for writing");
    return true;
}

void LaunchpadDB::adoptConnection(std::unique_ptr<SQLite::Database> connection) {
    // Statements belong to the connection that compiled them and must be finalized before it
    // closes, which happens when db_ is assigned below. A busy handler is also set per connection,
    // so the new one needs its own. fileId_ comes last because path() reads db_.
    statements_.clear();
    rowStatements_.clear();
    sqlite3_busy_handler(connection->getHandle(), &LaunchpadDB::busyHandler, this);
    db_ = std::move(connection);
    fileId_ = fileIdentity(path());
}

bool LaunchpadDB::pathNamesOpenedFile() const {
    if (!fileId_) {
        return true; // a temporary database
    }
    struct stat info {};
    if (::stat(QFile::encodeName(path()).constData(), &info) != 0) {
        // Only a missing file or folder counts as gone. Another failure, such as a folder that may
        // not be searched, does not show that the file has moved, so the answer stays true.
        return errno != ENOENT && errno != ENOTDIR;
    }
    return std::make_pair(quint64(info.st_dev), quint64(info.st_ino)) == *fileId_;
}

// Saves the grid when the path no longer leads to the open file: copies the open database to a
// temporary file, writes tree into it, installs it and continues on the installed file. Another
// file found at the path is left alone and the new one goes beside it. Any failure is thrown as
// fileMovedErrorCode with the cause in its text.
LaunchpadDB::FileChange LaunchpadDB::writeToNewFile(const TreeSnapshot& tree) {
    const QString file = path();
    const QString fresh = DatabaseCreator::temporaryPathBeside(file);
    auto removeFresh = [&fresh] {
        QFile::remove(fresh);
        DatabaseCreator::removeCompanionFiles(fresh);
    };
    try {
        // The folder itself may have been moved away.
        if (!QDir().mkpath(QFileInfo(file).absolutePath())) {
            throw Error(QStringLiteral("NSCocoaErrorDomain"), 512,
                        QStringLiteral("Could not make the folder of ") + file);
        }
        {
            // The open file, gone from the path or not, still holds the
            // icons, the removed applications and the custom icons.
            SQLite::Database copy(sqliteFileName(fresh), kOpenFlags);
            // The open connection still reaches its file after a rename or delete, so the content
            // can be read from it although the path no longer leads there.
            copyDatabase(db_->getHandle(), copy.getHandle());
            // writer takes over the copy's connection and lives only in this block, so the
            // connection is closed before the file is checked and renamed.
            const auto writer = fromConnection(std::move(copy));
            writer->aiChangeUndecided_ = aiChangeUndecided_;
            writer->writeRows(tree);
        }
        const DatabaseCreator::Installed placed = DatabaseCreator::installLayoutFile(
            fresh, file, DatabaseCreator::IfTaken::writeBeside, QString::fromLatin1(keptBesideReason));
        // Opened without OPEN_CREATE: if the installed file vanished in the meantime, this fails
        // instead of starting an empty database in its place.
        adoptConnection(std::make_unique<SQLite::Database>(sqliteFileName(placed.path),
                                                           kOpenFlags & ~SQLite::OPEN_CREATE));
        const FileChange change{
            placed.path == file ? FileChange::Kind::madeAnew : FileChange::Kind::keptBeside, placed.path};
        qCWarning(MosaroLogger::database(), "The layout file %s was %s; the grid was saved to %s",
                  qUtf8Printable(file),
                  change.kind == FileChange::Kind::madeAnew ? "moved away or deleted"
                                                            : "replaced by another file",
                  qUtf8Printable(placed.path));
        return change;
    } catch (const std::exception& e) {
        removeFresh();
        throw Error(
            QStringLiteral("LaunchpadDB"), fileMovedErrorCode,
            QStringLiteral("The layout file was moved, replaced or deleted, and the grid could not be "
                           "saved anew: ") +
                sqliteError(e).description());
    }
}

std::shared_ptr<LaunchpadDB> LaunchpadDB::fromConnection(SQLite::Database&& connection) {
    return std::shared_ptr<LaunchpadDB>(
        new LaunchpadDB(std::make_unique<SQLite::Database>(std::move(connection))));
}

// Compiles sql on first use and hands out the same statement afterwards, reset and without
// bindings. The reference stays valid until statements_ is cleared. Two uses of the same text must
// not overlap, since the second call resets the first. If compiling throws, the slot stays empty
// and the next call tries again.
SQLite::Statement& LaunchpadDB::cached(const std::string& sql) {
    auto& slot = statements_[sql];
    if (!slot) {
        slot = std::make_unique<SQLite::Statement>(*db_, sql);
    } else {
        // A failed step of the last use must not fail this one.
        slot->tryReset();
        // A reset keeps the bound values, so without this a parameter left unbound would carry the
        // value of the last use.
        slot->clearBindings();
    }
    return *slot;
}

void LaunchpadDB::StatementFinalizer::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

// The same scheme as cached, for callers that step the raw statement. The cache owns the pointer,
// so callers must not finalize it.
sqlite3_stmt* LaunchpadDB::cachedRows(const std::string& sql) {
    auto& slot = rowStatements_[sql];
    if (!slot) {
        sqlite3_stmt* prepared = nullptr;
        const int result = sqlite3_prepare_v3(db_->getHandle(), sql.c_str(), int(sql.size()),
                                              SQLITE_PREPARE_PERSISTENT, &prepared, nullptr);
        if (result != SQLITE_OK) {
            sqlite3_finalize(prepared);
            throw SQLite::Exception(db_->getHandle(), result);
        }
        slot.reset(prepared);
    } else {
        // The return value is ignored on purpose: sqlite3_reset repeats the error of the last
        // step, which does not concern the new use.
        sqlite3_reset(slot.get());
        sqlite3_clear_bindings(slot.get());
    }
    return slot.get();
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
        // A sound database gives the single row "ok"; otherwise the rows describe problems, so the
        // first row is enough to decide.
        const SQLite::Column first = check.getColumn(0);
        return first.isText() && std::string(first.getText()) == "ok";
    } catch (const std::exception& e) {
        throw sqliteError(e);
    }
}

// Records the verdict in judgedUnusable_, and a later check that passes clears it again. When
// checkIntegrity throws, the assignment here is skipped, which is why that method sets the flag
// itself for a busy file.
bool LaunchpadDB::verifyIntegrity() {
    const bool healthy = checkIntegrity();
    std::lock_guard lock(connectionMutex_);
    judgedUnusable_ = !healthy;
    return healthy;
}

void LaunchpadDB::judgeUnusable() {
    std::lock_guard lock(connectionMutex_);
    judgedUnusable_ = true;
}

// Has three outcomes. A pass, at once or after the repair, returns true; a failed repair or an
// error other than a lock returns false; a file still locked after the retries throws. Repair is
// tried only when the check ran and reported problems, not when it could not run.
bool LaunchpadDB::checkIntegrity() {
    bool passes = false;
    try {
        passes = retryWhileBusy([this] { return runIntegrityCheck(); });
    } catch (const std::exception& e) {
        const Error error = sqliteError(e);
        if (isBusy(e)) {
            // A file another program holds is not a damaged one.
            qCCritical(MosaroLogger::database(), "Database is in use by another program: %s",
                       qUtf8Printable(error.description()));
            std::lock_guard lock(connectionMutex_);
            judgedUnusable_ = true;
            throw error;
        }
        qCCritical(MosaroLogger::database(), "Failed to run database integrity check: %s",
                   qUtf8Printable(error.description()));
        return false;
    }
    if (passes) {
        return true;
    }
    qCCritical(MosaroLogger::database(), "Database integrity check failed, attempting REINDEX");
    return repairOnCopy();
}

bool LaunchpadDB::repairOnCopy() {
    const QString live = path();
    if (live.isEmpty()) {
        return false; // a temporary database holds nothing to repair
    }
    // The repair runs on a copy; the user's file changes only when the
    // repaired copy passes, and the file as it was is kept beside it.
    const QString work = DatabaseCreator::temporaryPathBeside(live);
    auto removeWork = [&work] {
        QFile::remove(work);
        DatabaseCreator::removeCompanionFiles(work);
    };
    try {
        std::lock_guard lock(connectionMutex_);
        SQLite::Database copy(work.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        copyDatabase(db_->getHandle(), copy.getHandle());
        // REINDEX builds the indexes again from the table rows, so it mends damage in an index
        // only. Damage in the tables themselves remains, and the check that follows finds it.
        copy.exec("REINDEX;");
        SQLite::Statement check(copy, "PRAGMA integrity_check");
        const bool repaired = check.executeStep() && check.getColumn(0).isText() &&
                              std::string(check.getColumn(0).getText()) == "ok";
        // Ends the statement's read on the copy before the copy serves as the source for writing
        // back.
        check.reset();
        if (!repaired) {
            qCCritical(MosaroLogger::database(), "Database still fails integrity check after REINDEX");
            removeWork();
            return false;
        }
        // Must come before the write below: if the old file cannot be kept, this throws and the
        // live database has not been touched.
        const QString kept = DatabaseCreator::keepDatedCopy(live, QStringLiteral("before-repair"));
        // Writes the pages back through the open connection instead of renaming the copy over the
        // file, so the connection and fileId_ stay valid. The cached statements were compiled
        // before the content changed and are dropped.
        copyDatabase(copy.getHandle(), db_->getHandle());
        statements_.clear();
        rowStatements_.clear();
        qCInfo(MosaroLogger::database(), "REINDEX repaired the database; the file as it was is kept at %s",
               qUtf8Printable(kept));
    } catch (const std::exception& e) {
        qCCritical(MosaroLogger::database(), "Failed to run database integrity check: %s",
                   qUtf8Printable(sqliteError(e).description()));
        removeWork();
        return false;
    }
    removeWork();
    // The verdict comes from the live database after the write back, not from the copy that
    // passed.
    try {
        return runIntegrityCheck();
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
    // One transaction, on this connection alone: it is kept only when the
    // loader can still read the file afterwards, so a file that would not
    // load is left as it was.
    std::lock_guard lock(connectionMutex_);
    try {
        // IMMEDIATE takes the write lock at the start, so a locked or read-only file fails here,
        // before any step has run. The migrations are then skipped with a log entry, and the
        // caller gets no error.
        db_->exec("BEGIN IMMEDIATE TRANSACTION");
    } catch (const std::exception& e) {
        qCCritical(MosaroLogger::database(), "Database migrations not run: %s",
                   qUtf8Printable(sqliteError(e).description()));
        return;
    }
    runMigrationSteps();
    try {
        checkLoadStatements();
    } catch (const std::exception& e) {
        db_->tryExec("ROLLBACK TRANSACTION");
        qCCritical(MosaroLogger::database(),
                   "Database migrations undone: the layout could not be loaded after them (%s)",
                   qUtf8Printable(sqliteError(e).description()));
        return;
    }
    try {
        db_->exec("COMMIT TRANSACTION");
    } catch (const std::exception& e) {
        // A commit that failed as busy leaves the transaction open, so it is ended here. tryExec
        // does not throw, which suits the case where SQLite has already rolled back by itself.
        db_->tryExec("ROLLBACK TRANSACTION");
        qCCritical(MosaroLogger::database(), "Database migrations not kept: %s",
                   qUtf8Printable(sqliteError(e).description()));
        return;
    }
    qCInfo(MosaroLogger::database(), "Database migrations completed");
}

// Runs inside the transaction of runMigrations and can be repeated on a file that is already up to
// date. A step that fails is undone by itself and the next one still runs; whether the result is
// kept is decided afterwards by checkLoadStatements.
void LaunchpadDB::runMigrationSteps() {
    // A layout whose icon cache table is gone lacks only its icons: the
    // table is made again, empty.
    try {
        const bool missing =
            withConnection([](SQLite::Database& db) { return !db.tableExists("image_cache"); });
        if (missing) {
            withConnection([](SQLite::Database& db) {
                db.exec("CREATE TABLE image_cache (item_id INTEGER, size_big INTEGER, size_mini INTEGER, "
                        "image_data BLOB, image_data_mini BLOB, uuid VARCHAR);");
            });
            qCInfo(MosaroLogger::database(), "Created the missing image_cache table");
        }
    } catch (const std::exception& e) {
        qCCritical(MosaroLogger::database(), "Failed to create the missing image_cache table: %s",
                   qUtf8Printable(sqliteError(e).description()));
    }
    // Each step is a statement of its own; a column that exists already makes
    // its ALTER fail, which is how the steps detect it.
    auto alter = [this](const char* sql, const char* success, const char* failure,
                        const std::function<void()>& after = {}) {
        // A failure is logged at debug level only, because on an up-to-date file each of these
        // statements fails. after runs only when the column was really added.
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

    // Rows cached before the column existed have no uuid, so the cache is emptied once. A table
    // just created above already has the column: the ALTER fails and nothing is cleared.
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
            // Set only after the table was really created, so a list that exists already is never
            // seeded again.
            seedNewList = true;
        }
    } catch (const std::exception& e) {
        qCCritical(MosaroLogger::database(), "Failed to create removed_apps table: %s",
                   qUtf8Printable(sqliteError(e).description()));
    }
    alter("ALTER TABLE items ADD COLUMN added_at REAL;", "Added added_at column to items table",
          "Failed to add added_at column to items table (likely already exists)");
    // SQLite accepts a new NOT NULL column only with a default that is not NULL; existing rows
    // then read 0. The other columns added here may be NULL, and older rows start out that way.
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
            // A list filled from a tree that could not be read would hold
            // every installed application: drop it and seed it at the next open.
            withConnection([](SQLite::Database& db) { db.tryExec("DROP TABLE IF EXISTS removed_apps;"); });
        }
    }
    // Rows that had no date all get the same time. The NULL test leaves dates set earlier alone
    // when the migrations run again.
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
}

} // namespace mosaro

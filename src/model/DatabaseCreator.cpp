/*
 * Creates, checks, imports and puts in place the SQLite file of the grid, and builds the first
 * tree from the installed applications. A new file is meant to be prepared under a temporary name
 * beside its destination; installLayoutFile then flushes it, validates it and moves it into place,
 * so a bad file is refused while the old one is still there. Journal files are handled along with
 * their database throughout, because SQLite pairs them by name. The small helpers return 0 or an
 * errno, and the methods throw an Error where the failure matters. The replaceable sync function
 * is shared state under a mutex.
 */
#include "model/DatabaseCreator.h"

#include "discovery/PageTitleGenerator.h"
#include "model/LaunchpadDB.h"
#include "model/LaunchpadRoot.h"
#include "platform/Bundle.h"
#include "platform/RegularFile.h"
#include "settings/Configuration.h"
#include "settings/Error.h"
#include "settings/MosaroLogger.h"
#include "settings/Utils.h"
#include "views/overlays/AppIdentity.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace mosaro {
namespace {

// Connections that become a LaunchpadDB are shared across threads.
const int kReadWriteFlags = SQLite::OPEN_READWRITE | SQLite::OPEN_FULLMUTEX | SQLite::OPEN_URI;
const int kReadOnlyFlags = SQLite::OPEN_READONLY | SQLite::OPEN_FULLMUTEX;

// SQLite looks for these beside a database by name alone, so what one file leaves behind could be
// applied to another that takes over its name.
const char* const kCompanionSuffixes[] = {"-journal", "-wal", "-shm"};

// A plain path as SQLite takes it: one that starts with "file:" must not be
// read as a URI.
std::string sqliteFileName(const QString& path) {
    // "file:x" becomes "./file:x", which is the same relative path but no longer starts like a
    // URI. Absolute paths start with a slash and pass unchanged.
    if (path.startsWith(QLatin1String("file:"))) {
        return QStringLiteral("./").append(path).toStdString();
    }
    return path.toStdString();
}

QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

// The codes used here: 1 no file, 2 not a database, 3 a required table missing or not checkable, 4
// failed integrity check, 5 layout not readable.
Error creatorError(int code, const QString& text) {
    return Error(QString::fromLatin1(DatabaseCreator::errorDomain), code, text);
}

// Takes the error number as an argument, since building the text could overwrite errno.
Error posixError(int err, const QString& action, const QString& path) {
    return Error(QStringLiteral("NSPOSIXErrorDomain"), err,
                 action + QLatin1Char(' ') + path + QStringLiteral(": ") +
                     QString::fromLocal8Bit(std::strerror(err)));
}

// Something (also a dangling link) exists at path.
bool entryExists(const QString& path) {
    struct stat info {};
    // A failed lstat counts as "nothing there", whatever the cause. Links are not followed.
    return ::lstat(nativePath(path).constData(), &info) == 0;
}

// 0 when nothing is left at path, else the errno of the failed removal.
int removeEntry(const QString& path) {
    const QByteArray native = nativePath(path);
    // A file that was already gone counts as removed. A folder is not removed; its errno is
    // returned.
    if (::unlink(native.constData()) == 0 || errno == ENOENT) {
        return 0;
    }
    return errno;
}

// 0 when none of path's journal files is left, else the first errno.
int removeCompanions(const QString& path) {
    int first = 0;
    for (const char* suffix : kCompanionSuffixes) {
        const int err = removeEntry(path + QLatin1String(suffix));
        // The loop goes on after a failure, so one stubborn file does not keep the others in
        // place.
        if (first == 0) {
            first = err;
        }
    }
    return first;
}

// Ignores failures on purpose of its callers: they clean up after another error, and that is the
// one to report.
void removeFileAndCompanions(const QString& path) {
    removeEntry(path);
    removeCompanions(path);
}

// Guards the slot below. syncFile holds it while the function runs, so a sync function must not
// call setFileSync itself.
std::mutex fileSyncMutex;
DatabaseCreator::FileSync& fileSyncSlot() {
    static DatabaseCreator::FileSync sync;
    return sync;
}

// 0 when the file's content is on disk, else the errno.
int syncFile(const QString& path) {
    {
        std::lock_guard lock(fileSyncMutex);
        if (const DatabaseCreator::FileSync& sync = fileSyncSlot()) {
            return sync(path);
        }
    }
    return RegularFile::syncContent(path);
}

// "name" with inner double quotes doubled, for names read from the file.
std::string quotedIdentifier(const std::string& name) {
    // Names cannot be bound as parameters in a DROP statement, so they go into the SQL text: a"b
    // becomes "a""b".
    std::string quoted = "\"";
    for (char c : name) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

// A file that came from elsewhere: no schema tricks while we clean it up.
void hardenConnection(SQLite::Database& db) {
    // Both settings belong to the connection and not to the file, so writeImportCopy makes them
    // for the source and again for the copy.
    sqlite3_db_config(db.getHandle(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    db.exec("PRAGMA trusted_schema = OFF;");
}

// Collects the names before returning, so the query on sqlite_master is finished when the caller
// starts to drop what it listed.
std::vector<std::string> schemaObjectNames(SQLite::Database& db, const char* type) {
    SQLite::Statement query(db, "SELECT name FROM sqlite_master WHERE type = ?");
    query.bind(1, type);
    std::vector<std::string> names;
    while (query.executeStep()) {
        names.push_back(query.getColumn(0).getString());
    }
    return names;
}

bool quickCheckPasses(SQLite::Database& db) {
    SQLite::Statement check(db, "PRAGMA quick_check");
    if (!check.executeStep()) {
        return false;
    }
    const SQLite::Column first = check.getColumn(0);
    return first.isText() && first.getString() == "ok";
}

} // namespace

// validateDatabase looks for these names and not for columns. The import depends on some of them
// directly, as it empties image_cache and may update apps.
const QStringList& DatabaseCreator::requiredTables() {
    static const QStringList tables{QStringLiteral("items"),       QStringLiteral("apps"),
                                    QStringLiteral("groups"),      QStringLiteral("categories"),
                                    QStringLiteral("app_sources"), QStringLiteral("image_cache")};
    return tables;
}

QString DatabaseCreator::applicationDatabasePath() {
    return Utils::appSupportDirectory() + QStringLiteral("/db");
}

bool DatabaseCreator::removeCompanionFiles(const QString& path) {
    return removeCompanions(path) == 0;
}

// Something must exist at path, otherwise the copy fails and this throws. A regular file stays
// where it is and is copied, so the later replacement can still fail without losing it; the
// returned path is where the old content can be found.
QString DatabaseCreator::keepDatedCopy(const QString& path, const QString& reason) {
    // isFile follows links: a link to a regular file is copied by content, while a dangling link
    // takes the branch that moves it aside.
    if (entryExists(path) && !QFileInfo(path).isFile()) {
        // A folder (or anything else that is no file) cannot be copied as it
        // is: it is moved aside whole under the dated name.
        QString error;
        const std::optional<QString> moved = RegularFile::moveAside(path, QLatin1Char('-') + reason, &error);
        if (!moved) {
            throw Error(QStringLiteral("NSCocoaErrorDomain"), 512,
                        QStringLiteral("Could not move ") + path + QStringLiteral(" aside: ") + error);
        }
        qCInfo(MosaroLogger::database(), "Moved %s aside to %s", qUtf8Printable(path),
               qUtf8Printable(*moved));
        return *moved;
    }
    const QString base = path + QLatin1Char('-') + reason;
    const QDateTime now = QDateTime::currentDateTime();
    QString kept = RegularFile::datedName(base, now);
    // The first attempt has no number; if that name is taken, 2, 3 and so on are tried until one
    // is free.
    for (int n = 2; entryExists(kept); ++n) {
        kept = RegularFile::datedName(base, now, n);
    }
    // A journal of another program's unfinished write goes with it, so
    // that opening the copy settles it as it would have settled the file.
    for (const QString& suffix : {QString(), QStringLiteral("-journal"), QStringLiteral("-wal")}) {
        // Journals are optional, the file itself (the empty suffix) is not. "-shm" is left out
        // because SQLite rebuilds it from the "-wal" file.
        if (!suffix.isEmpty() && !entryExists(path + suffix)) {
            continue;
        }
        QFile source(path + suffix);
        if (!source.copy(kept + suffix)) {
            const QString reasonText = source.errorString();
            // Drops what was copied so far, since a database kept without its journal could open
            // with different content than the original.
            removeFileAndCompanions(kept);
            throw Error(QStringLiteral("NSCocoaErrorDomain"), 512,
                        QStringLiteral("Could not keep a copy of ") + path + QStringLiteral(": ") +
                            reasonText);
        }
    }
    RegularFile::syncFolderOf(kept);
    qCInfo(MosaroLogger::database(), "Kept a copy of %s at %s", qUtf8Printable(path), qUtf8Printable(kept));
    RegularFile::keepNamed(kept);
    // Comes after the new copy is complete: a failed copy has thrown before this point and costs
    // no older one.
    RegularFile::pruneDatedNames(base);
    return kept;
}

// Throws at the first problem and opens the file read-only. It proves that the tables exist, not
// that their content is sound; validateLayoutFile adds that check.
void DatabaseCreator::validateDatabase(const QString& path) {
    if (!QFileInfo::exists(path)) {
        throw creatorError(1, QStringLiteral("Database file not found at ") + path);
    }
    if (QFileInfo(path).isDir()) {
        throw creatorError(2, QStringLiteral("File is not a valid SQLite database"));
    }
    std::optional<SQLite::Database> db;
    try {
        // SQLite reads the file no earlier than the first query. A text file therefore usually
        // passes here and is refused below with code 3, and an empty file counts as a database
        // that lacks "items".
        db.emplace(sqliteFileName(path), kReadOnlyFlags);
    } catch (const std::exception&) {
        throw creatorError(2, QStringLiteral("File is not a valid SQLite database"));
    }
    for (const QString& table : requiredTables()) {
        bool found = false;
        try {
            SQLite::Statement query(*db, "SELECT name FROM sqlite_master WHERE type='table' AND name=?");
            query.bind(1, table.toStdString());
            found = query.executeStep();
        } catch (const std::exception& e) {
            throw creatorError(3, QStringLiteral("Failed to validate table ") + table + QStringLiteral(": ") +
                                      QString::fromUtf8(e.what()));
        }
        if (!found) {
            throw creatorError(3, QStringLiteral("Missing required table: ") + table);
        }
    }
    qCInfo(MosaroLogger::database(), "Database validation successful for %s", qUtf8Printable(path));
}

void DatabaseCreator::validateLayoutFile(const QString& path) {
    validateDatabase(path);
    // Held back until the try block is over: the connection is closed by then, and the catch
    // cannot turn a code 4 into a code 5.
    std::optional<Error> refused;
    try {
        SQLite::Database db(sqliteFileName(path), kReadOnlyFlags);
        if (!quickCheckPasses(db)) {
            refused = creatorError(4, QStringLiteral("The layout failed the integrity check"));
        } else {
            LaunchpadDB::checkLoadStatements(db);
        }
    } catch (const std::exception& e) {
        refused =
            creatorError(5, QStringLiteral("The layout cannot be read: ") + sqliteError(e).description());
    }
    if (refused) {
        throw *refused;
    }
}

// An empty function brings back RegularFile::syncContent.
void DatabaseCreator::setFileSync(FileSync sync) {
    std::lock_guard lock(fileSyncMutex);
    fileSyncSlot() = std::move(sync);
}

DatabaseCreator::Installed DatabaseCreator::installLayoutFile(const QString& prepared,
                                                              const QString& destination, IfTaken ifTaken,
                                                              const QString& reason) {
    // Flushed before the move, because a rename can reach the disk ahead of the data and leave a
    // damaged file under the final name after a power cut.
    if (const int err = syncFile(prepared)) {
        throw posixError(err, QStringLiteral("Could not write to disk"), prepared);
    }
    // Checked before anything at the destination is touched, so a refused file changes nothing
    // there.
    validateLayoutFile(prepared);
    Installed placed{destination, std::nullopt};
    // The other two modes both replace the destination; they differ in whether a dated copy is
    // made first. If that copy fails, the exception leaves the old file in place.
    if (ifTaken != IfTaken::writeBeside) {
        if (ifTaken == IfTaken::keepDatedCopy && entryExists(destination)) {
            placed.keptCopy = keepDatedCopy(destination, reason);
        }
        replaceDatabaseFile(prepared, destination);
        return placed;
    }
    // The journal of a file that is gone must not be played into the new one.
    if (!entryExists(destination)) {
        // Reached when no file holds the destination name. Beside an existing file the journal is
        // that file's own and may hold an unfinished write.
        if (const int err = removeCompanions(destination)) {
            throw posixError(err, QStringLiteral("Could not remove the journal files of"), destination);
        }
    }
    // The check above does not reserve the name, as another process can take it in between. The
    // outcome of the move decides, with EEXIST meaning taken.
    const int err = RegularFile::moveIfFree(prepared, destination);
    if (err == 0) {
        return placed;
    }
    if (err != EEXIST) {
        throw posixError(err, QStringLiteral("Could not move the new database to"), destination);
    }
    QString reasonText;
    const std::optional<QString> beside =
        RegularFile::moveToDatedName(prepared, destination + QLatin1Char('-') + reason, &reasonText);
    if (!beside) {
        throw Error(QStringLiteral("NSCocoaErrorDomain"), 512,
                    QStringLiteral("Could not put the new database beside ") + destination +
                        QStringLiteral(": ") + reasonText);
    }
    // The caller has to use this path from now on, as the file did not get the destination name.
    placed.path = *beside;
    return placed;
}

// Whatever is at path is deleted for good, so a caller that wants the old file must keep a copy
// first. A missing schema resource gives nullopt; the other failures throw.
std::optional<SQLite::Database> DatabaseCreator::createDatabase(const QString& path) {
    qCInfo(MosaroLogger::database(), "Creating Launchpad database... %s", qUtf8Printable(path));
    const std::optional<QString> schemaPath =
        Bundle::main().pathForResource(QStringLiteral("db"), QStringLiteral("schema"));
    if (!schemaPath) {
        qCCritical(MosaroLogger::database(), "db_schema asset not found in bundle");
        return std::nullopt;
    }
    // Read before anything on disk changes.
    QFile schemaFile(*schemaPath);
    if (!schemaFile.open(QIODevice::ReadOnly)) {
        throw Error(QStringLiteral("NSCocoaErrorDomain"), 256,
                    QStringLiteral("Could not read ") + *schemaPath + QStringLiteral(": ") +
                        schemaFile.errorString());
    }
    const QByteArray schema = schemaFile.readAll();
    qCDebug(MosaroLogger::database(), "Database schema loaded");

    if (entryExists(path)) {
        if (const int err = removeEntry(path)) {
            throw posixError(err, QStringLiteral("Could not remove"), path);
        }
    }
    // A stale journal beside a new file would be played into it.
    if (const int err = removeCompanions(path)) {
        throw posixError(err, QStringLiteral("Could not remove the journal files of"), path);
    }
    try {
        SQLite::Database db(sqliteFileName(path), kReadWriteFlags | SQLite::OPEN_CREATE);
        db.exec(schema.constData());
        return db;
    } catch (const std::exception& e) {
        // The connection was local to the try block and is closed by now, so a half-built file can
        // be removed with its journals.
        removeFileAndCompanions(path);
        throw sqliteError(e);
    }
}

// Staying in the destination's folder keeps the final rename within one file system.
// removeLeftoverTemporaryFiles recognises exactly this form of name, so the two have to change
// together.
QString DatabaseCreator::temporaryPathBeside(const QString& destination) {
    return destination + QStringLiteral(".new-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Must not run while a replacement of the same destination is in progress, because a temporary
// file in use looks just like a leftover.
int DatabaseCreator::removeLeftoverTemporaryFiles(const QString& destination) {
    const QFileInfo target(destination);
    // temporaryPathBeside's names: a lower-case UUID after ".new-".
    static const QString kTemporaryName = QStringLiteral(
        "\\.new-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}(-journal|-wal|-shm)?");
    // The file name is escaped so that a dot in it matches a dot, and anchoring leaves longer
    // names alone, such as one with ".bak" after the UUID.
    const QRegularExpression ours(
        QRegularExpression::anchoredPattern(QRegularExpression::escape(target.fileName()) + kTemporaryName));
    const QDir folder = target.absoluteDir();
    int removed = 0;
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!ours.match(name).hasMatch()) {
            continue;
        }
        const QString path = folder.filePath(name);
        struct stat info {};
        // The folder listing follows links, lstat does not, so a link with a matching name is
        // skipped.
        if (::lstat(nativePath(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
            continue;
        }
        if (const int err = removeEntry(path)) {
            qCWarning(MosaroLogger::database(), "Could not remove %s: %s", qUtf8Printable(path),
                      std::strerror(err));
            continue;
        }
        qCInfo(MosaroLogger::database(),
               "Removed %s, left by a replacement of the database that did not finish", qUtf8Printable(path));
        ++removed;
    }
    return removed;
}

// Validating first reports an unsuitable source with its own error code before a copy is begun.
void DatabaseCreator::prepareImport(const QString& sourcePath, bool clearBookmarks, const QString& copyPath) {
    validateDatabase(sourcePath);
    writeImportCopy(sourcePath, clearBookmarks, copyPath);
}

// The source is opened read-only, and the changes are made to the copy.
void DatabaseCreator::writeImportCopy(const QString& sourcePath, bool clearBookmarks,
                                      const QString& copyPath) {
    // Never clean up a file we did not make.
    if (entryExists(copyPath)) {
        throw posixError(EEXIST, QStringLiteral("Could not write the copy to"), copyPath);
    }
    try {
        {
            // The inner block closes the source before the copy is opened.
            SQLite::Database source(sqliteFileName(sourcePath), kReadOnlyFlags);
            hardenConnection(source);
            // Writes a consistent snapshot that includes committed changes still in the "-wal"
            // file, which copying the main file alone would miss.
            SQLite::Statement vacuum(source, "VACUUM INTO ?");
            vacuum.bind(1, sqliteFileName(copyPath));
            vacuum.exec();
        }
        SQLite::Database copy(sqliteFileName(copyPath), kReadWriteFlags);
        hardenConnection(copy);
        // Every trigger and view of the source goes: the grid writes rows
        // the Launchpad's own triggers would rewrite behind its back.
        for (const std::string& name : schemaObjectNames(copy, "trigger")) {
            copy.exec("DROP TRIGGER IF EXISTS " + quotedIdentifier(name) + ";");
        }
        for (const std::string& name : schemaObjectNames(copy, "view")) {
            copy.exec("DROP VIEW IF EXISTS " + quotedIdentifier(name) + ";");
        }
        copy.exec("DELETE FROM image_cache;");
        if (clearBookmarks) {
            copy.exec("UPDATE apps SET bookmark = NULL;");
        }
        // The deletions above leave free pages behind; this rebuilds the file without them. It has
        // to run outside a transaction.
        copy.exec("VACUUM;");
        if (!quickCheckPasses(copy)) {
            throw creatorError(4, QStringLiteral("Imported database failed the integrity check"));
        }
        // The connection is moved away here, so copy must not be used after this line.
        LaunchpadDB::fromConnection(std::move(copy))->runMigrations();
        qCInfo(MosaroLogger::database(), "Successfully ran migrations on imported database");
    } catch (const std::exception& e) {
        // The check at the top refused an existing file, so what is removed here came from this
        // call.
        removeFileAndCompanions(copyPath);
        throw sqliteError(e);
    }
}

// No connection to the destination may be open: removing the journals under a live connection
// could lose its writes.
void DatabaseCreator::replaceDatabaseFile(const QString& preparedPath, const QString& destinationPath) {
    // Checked first, because otherwise a missing new file would be noticed after the old database
    // had already lost its journals.
    if (!entryExists(preparedPath)) {
        throw posixError(ENOENT, QStringLiteral("Could not find the new database"), preparedPath);
    }
    // The old file's journals must not be played into the new one.
    if (const int err = removeCompanions(destinationPath)) {
        throw posixError(err, QStringLiteral("Could not remove the journal files of"), destinationPath);
    }
    if (const int err = RegularFile::renameOver(preparedPath, destinationPath)) {
        throw posixError(err, QStringLiteral("Could not move the new database to"), destinationPath);
    }
    // The replacement has succeeded at this point, so a leftover that cannot be removed is not
    // reported.
    removeCompanions(preparedPath);
}

// The first of several equal entries stays, and the order is unchanged.
std::vector<OsxApp> DatabaseCreator::uniqueApps(const std::vector<OsxApp>& apps) {
    QSet<QString> seen;
    std::vector<OsxApp> kept;
    for (const OsxApp& app : apps) {
        // Entries with a path are compared by path, the others by identifier. Two installations of
        // one application in different folders therefore both stay.
        const QString key = app.customPath ? normalizedBundlePath(*app.customPath) : app.bundleId;
        if (seen.contains(key)) {
            continue;
        }
        seen.insert(key);
        kept.push_back(app);
    }
    return kept;
}

// A scan that was stopped becomes an exception, so it cannot be mistaken for a computer without
// applications, which yields a root without pages.
RootPtr DatabaseCreator::buildInitialTree(const std::optional<QStringList>& folders,
                                          const PageTitleGenerator::IconPages& iconPages,
                                          const Utils::StopCheck& stopped) {
    const std::optional<std::vector<OsxApp>> installed =
        Utils::installedApps(folders, Configuration::shared().useLocalizedAppNames(), stopped);
    if (!installed) {
        throw stoppedError();
    }
    // Duplicates go before the layout, so they take up no places on the pages.
    const std::vector<OsxApp> apps = uniqueApps(*installed);
    RootPtr root = LaunchpadRoot::create();
    PageTitleGenerator::organizeByCategory(apps, root, iconPages);
    return root;
}

Error DatabaseCreator::stoppedError() {
    return Error(QStringLiteral("DatabaseCreator"), 1, QStringLiteral("Stopped: the launcher is quitting"));
}

} // namespace mosaro

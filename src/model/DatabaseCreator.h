#pragma once

// Whole-file work on layout databases: validating a file, creating an empty
// one from the schema resource, building the first grid from the installed
// applications, and importing another layout database as our own.
//
// The live database is never removed or overwritten in place: an import
// (and a caller that creates a new database) writes a complete file beside
// it and then renames that file over it, so a failure at any step leaves
// the old database as it was.
//
// Failures are mosaro::Error values: domain "DatabaseCreator" with codes
// 1 to 5 for our own checks, "SQLite" or "NSPOSIXErrorDomain" for the
// library's and the file system's errors.

#include "discovery/PageTitleGenerator.h"
#include "model/MosaroNode.h"
#include "settings/Error.h"
#include "settings/OsxApp.h"
#include "settings/Utils.h"

#include <QString>
#include <QStringList>

#include <SQLiteCpp/Database.h>

#include <functional>
#include <optional>
#include <vector>

namespace mosaro {

class DatabaseCreator {
public:
    DatabaseCreator() = delete;

    static constexpr const char* errorDomain = "DatabaseCreator";

    // The tables that make a file a layout database, in the order tested.
    static const QStringList& requiredTables();

    // The application database: "db" in the application data folder.
    static QString applicationDatabasePath();

    // Throws code 1 when nothing exists at path, 2 when SQLite cannot open
    // it, 3 when a required table is missing or cannot be looked up. The
    // file is opened read-only.
    static void validateDatabase(const QString& path);

    // Throws unless the file at path is a layout the loader reads: it passes
    // validateDatabase, its quick check says "ok" (else code 4) and every
    // statement of the loader compiles against it (else code 5). An empty
    // file, which the quick check calls "ok", fails for its missing tables.
    static void validateLayoutFile(const QString& path);

    // What installLayoutFile does with a file already at the destination.
    enum class IfTaken {
        keepDatedCopy, // kept as "<destination>-<reason>-<date and time>", then replaced
        replace,       // replaced without a copy: only for a file of our own, never the layout
        writeBeside,   // left alone: the new file goes to "<destination>-<reason>-<date and time>"
    };
    struct Installed {
        QString path;                    // where the new file is now
        std::optional<QString> keptCopy; // where the file it replaced was kept
    };
    // The one way a finished file takes a layout's place: prepared, written
    // beside destination, is synced to disk and checked with
    // validateLayoutFile; what is at destination is then dealt with as
    // ifTaken says, and one rename puts prepared in place. Throws when a step
    // fails; destination is then as it was, and prepared is left to the
    // caller.
    static Installed installLayoutFile(const QString& prepared, const QString& destination, IfTaken ifTaken,
                                       const QString& reason = {});
    // How installLayoutFile puts a prepared file's content on disk: 0 or the
    // errno. fsync unless one is set; an empty one restores that.
    using FileSync = std::function<int(const QString& path)>;
    static void setFileSync(FileSync sync);

    // A new empty layout database at path (a file already there and its
    // "-journal", "-wal" and "-shm" companions are removed first), open for
    // reading and writing. Nothing, and nothing touched on disk, when the
    // schema resource is missing.
    static std::optional<SQLite::Database> createDatabase(const QString& path);

    // A fresh file name in destination's folder ("db" -> "db.new-<uuid>"),
    // so that a later rename onto destination stays on one file system.
    static QString temporaryPathBeside(const QString& destination);

    // Removes what a replacement killed part-way left beside destination:
    // files named as temporaryPathBeside names them, and their journal
    // files. Only regular files of exactly that form go; the database, its
    // kept copies and anything else stay. Returns how many were removed.
    static int removeLeftoverTemporaryFiles(const QString& destination);

    // Validates sourcePath, then writes a cleaned, migrated copy of it to
    // copyPath (which must not exist yet): no triggers, no views, no cached
    // icons, no bookmarks when clearBookmarks. The source is only read. On
    // failure the copy is removed and the error passed on.
    static void prepareImport(const QString& sourcePath, bool clearBookmarks, const QString& copyPath);

    // The first grid: the installed applications (of folders, default the
    // usual ones), one per resolved path or bundle identifier, laid out by
    // category, with the icons of the pages iconPages names (default all).
    // Writes nothing. A stop while the folders are listed throws
    // stoppedError.
    static RootPtr buildInitialTree(
        const std::optional<QStringList>& folders = std::nullopt,
        const PageTitleGenerator::IconPages& iconPages = {},
        const Utils::StopCheck& stopped = [] { return false; });
    static Error stoppedError();

    // The records in order, dropping each whose key (the resolved custom
    // path, else the bundle identifier) came before.
    static std::vector<OsxApp> uniqueApps(const std::vector<OsxApp>& apps);

    // Copies the file (with its journal files) to "<path>-<reason>-<date and
    // time>" beside it and returns that path. A folder or anything else that
    // is no file is moved there whole instead. Throws when that fails. Older
    // copies of that name beyond the newest few are removed, never the one
    // returned (it is for a message or the log).
    static QString keepDatedCopy(const QString& path, const QString& reason);

    // Removes path's "-journal", "-wal" and "-shm" files; false when one
    // exists and cannot be removed.
    static bool removeCompanionFiles(const QString& path);

private:
    // Removes destinationPath's "-journal", "-wal" and "-shm" and renames
    // preparedPath over destinationPath in one step. Every connection to
    // the destination must be closed before. On failure the destination
    // file stays as it was.
    static void replaceDatabaseFile(const QString& preparedPath, const QString& destinationPath);
    static void writeImportCopy(const QString& sourcePath, bool clearBookmarks, const QString& copyPath);
};

} // namespace mosaro

#pragma once

// The layout database: one SQLite file in the table layout of the system
// Launchpad (items, apps, groups, image_cache, ...) plus tables of our own.
// One connection per instance, shared by the threads that use it; a lock
// keeps each statement and each transaction whole. Saves run on the
// instance's own serial queue, one whole save per request, in request order.

#include "model/MosaroNode.h"
#include "platform/Dispatch.h"
#include "settings/Error.h"
#include "settings/OsxApp.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QImage>
#include <QSet>
#include <QString>
#include <QStringList>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

struct sqlite3_stmt;

namespace mosaro {

class LaunchpadDB : public std::enable_shared_from_this<LaunchpadDB> {
public:
    // Opens (creating) the file; falls back to a private temporary database
    // when the file cannot be opened. Throws only when that fails too.
    static std::shared_ptr<LaunchpadDB> open(const QString& path);
    // Takes over a connection the caller opened.
    static std::shared_ptr<LaunchpadDB> fromConnection(SQLite::Database&& connection);
    ~LaunchpadDB();
    LaunchpadDB(const LaunchpadDB&) = delete;
    LaunchpadDB& operator=(const LaunchpadDB&) = delete;

    static constexpr const char* persistenceQueueLabel = "com.mosaro.db.persistence";

    // Another program (a backup or sync tool) may hold the file locked for a
    // while: each statement waits up to waitMs for the lock, and a whole
    // load or check is tried attempts times before it counts as failed.
    struct BusyPolicy {
        int waitMs = 3000;
        int attempts = 3;
        // Called on the waiting thread when a statement starts waiting.
        std::function<void()> onWait;
    };
    static BusyPolicy busyPolicy();
    static void setBusyPolicy(BusyPolicy policy);
    // Whether the error is another connection's lock on the file.
    static bool isBusy(const std::exception& e);
    // Whether the error is a write refused because the file, or the folder
    // it needs for its journal, is read-only.
    static bool isReadOnly(const Error& error);
    // Runs f, again while it fails on another connection's lock.
    template <typename F> static auto retryWhileBusy(F&& f) {
        const int attempts = std::max(1, busyPolicy().attempts);
        for (int attempt = 1;; ++attempt) {
            try {
                return f();
            } catch (const std::exception& e) {
                if (attempt >= attempts || !isBusy(e)) {
                    throw;
                }
                logBusyRetry(attempt, attempts);
            }
        }
    }

    // The file behind the connection ("" for a temporary database).
    QString path() const;

    // Integrity and migrations. verifyIntegrity throws a busy error when the
    // file stays locked; a repair runs on a copy and is written back only
    // when the copy passes, the file as it was kept beside it. Until a load
    // succeeds, a file that failed the check is not saved over.
    bool verifyIntegrity();
    bool runIntegrityCheck();
    // For a file whose check could not be run: not saved over until a load
    // succeeds.
    void judgeUnusable();
    // The migrations run as one transaction, kept only when the loader's
    // statements still compile against the result: a file that would not
    // load is left as it was. A missing image_cache table (the icon cache)
    // is made again.
    void runMigrations();
    void clearImageCache();
    // Throws when a statement of the loader does not compile against the
    // file's tables (a missing table or column).
    void checkLoadStatements();
    static void checkLoadStatements(SQLite::Database& db);

    // Loading. A load that fails throws; until a later load succeeds, the
    // instance refuses to save over the file.
    RootPtr loadTree();
    std::vector<PagePtr> loadPages(qint64 parentId);
    void loadGroupPages(const GroupPtr& group, qint64 groupId);
    std::vector<ItemPtr> loadPageItems(qint64 pageId, const std::vector<qint64>& types);
    // On demand, loads leave the large icons in the database whatever the
    // optimisation mode; whoever draws one reads it back (cachedIcon).
    void setLargeIconsOnDemand(bool onDemand) { largeIconsOnDemand_ = onDemand; }
    // Rows the last load could not take as they are, each with the reason;
    // the first save after it keeps a dated copy of the file first.
    QStringList skippedRows() const;

    // The rows of one save, taken from the tree on the calling thread.
    struct PageRow {
        qint64 id;
        qint64 parentId;
        qint64 ordering;
        QString marker;
        std::optional<QString> title;
        std::optional<qint64> categoryId;
        QString description;
        bool inGroup;
    };
    struct ItemRow {
        qint64 id;
        QString uuid;
        qint64 parentId;
        qint64 ordering;
        qint64 type;
        std::optional<double> addedAt;
        qint64 openCount;
        std::optional<double> lastOpenedAt;
        QString description;
        bool inGroup;
    };
    struct AppRow {
        qint64 id;
        QString title;
        std::optional<QString> bundleId;
        std::optional<qint64> categoryId;
        std::optional<double> modDate;
        std::optional<QString> customPath;
        std::optional<QByteArray> bookmark;
        std::optional<bool> isTitleCustom;
    };
    struct GroupRow {
        qint64 id;
        QString title;
        std::optional<qint64> categoryId;
        QString description;
    };
    struct IconEntry {
        qint64 id;
        QString uuid;
        QString title;
        QImage icon;
        QImage smallIcon;
    };
    struct TreeSnapshot {
        qint64 rootId = 1;
        std::size_t pageCount = 0;
        std::vector<std::variant<PageRow, ItemRow, AppRow, GroupRow>> rows;
        std::vector<IconEntry> apps; // every application, in tree order
        // The hand-over the tree was taken in (see beginTreeHandOver); a save
        // taken before the file was read again is not written.
        std::optional<quint64> generation;
    };
    static TreeSnapshot snapshot(const RootPtr& root);

    // A tree read from the file is on its way to whoever shows it: until
    // endTreeHandOver, the tree shown is not the file's, so no save of it is
    // taken, and a save taken before is not written when its turn comes.
    void beginTreeHandOver();
    void endTreeHandOver();

    // Saving.
    void persistRoot(const RootPtr& root, bool persistIcons);
    // The save of the tree being handed over itself (a rebuilt tree, say).
    void persistHandedOverRoot(const RootPtr& root, bool persistIcons);
    void persistRootSync(const RootPtr& root, bool persistIcons);
    void runPersistRoot(const TreeSnapshot& tree, bool persistIcons,
                        const std::function<void(const std::optional<Error>&)>& completion);
    // A file that could only be opened for reading keeps that connection
    // read-only for good: a save refused as read-only opens the file again
    // and is written through the new connection once the file can be
    // written again.
    void writeTree(const TreeSnapshot& tree, bool persistIcons);
    void clearTree();
    void drainPersistenceQueue();
    // At quitting: a save stores no more missing icons after the one under
    // way (its rows are written as ever); the next start stores the rest.
    void stopStoringMissingIcons() { missingIconsStopped_.store(true); }
    // Called on the persistence queue with the error of a save nobody waits for.
    void setSaveFailureHandler(std::function<void(const Error&)> handler);
    // Hands a save's error to that handler, as a failed queued save does.
    void reportSaveFailure(const Error& error);
    // Called on the persistence queue after each save whose rows were written.
    void setSavedHandler(std::function<void()> handler);
    // Whether an AI change waits for a decision; a save made while none
    // waits clears the file's mark in the same transaction.
    void setAIChangeUndecided(std::function<bool()> undecided);
    // Marks the file as holding, from now on, the layout of an undecided AI
    // change (its snapshot lies beside). Throws when it cannot be written.
    void markAIChangeUndecided();
    // Whether the file at path carries that mark. Throws when unreadable.
    static bool marksAIChangeUndecided(const QString& path);

    // A save writes only to the file it opened. When the path names no file
    // any more (deleted, or its folder moved away), the grid is written
    // there as a new layout; when it names another file now, that file is
    // left alone and the grid goes beside it under a dated name. Later saves
    // go to the new file.
    struct FileChange {
        enum class Kind { madeAnew, keptBeside };
        Kind kind;
        QString path; // where the grid is now
    };
    static constexpr const char* keptBesideReason = "grid";
    // The error code (domain "LaunchpadDB") of a save that found its file
    // gone or replaced and could not write the grid anew.
    static constexpr int fileMovedErrorCode = 4;
    // Called on the persistence queue after a save wrote the grid to a new file.
    void setFileChangeHandler(std::function<void(const FileChange&)> handler);

    // Row writers: a refused row is logged and skipped.
    void insertPage(qint64 pageId, qint64 parentId, qint64 ordering, const QString& uuid,
                    const std::optional<QString>& title, const std::optional<qint64>& categoryId);
    void insertItem(const ItemRow& row);
    void insertItem(const MosaroItemNode& item, qint64 ordering);
    void insertApp(const AppRow& row);
    void insertApp(const MosaroAppNode& app);
    void insertGroup(const GroupRow& row);
    void insertGroup(const LaunchpadGroup& group);

    // Opens and icons.
    void recordOpen(const QString& uuid);
    void persistMissingIcons(const std::vector<IconEntry>& apps);
    void persistMissingIcons(const RootPtr& root);
    void persistIcons(const IconEntry& app);
    void persistIcons(const MosaroAppNode& app);
    static std::optional<QByteArray> pngData(const QImage& image);
    std::optional<QByteArray> cachedIconData(const QString& uuid);
    // The uuids with a stored large icon.
    QSet<QString> uuidsWithStoredIcon();
    // The stored large icon decoded; null when there is none or it is unreadable.
    QImage cachedIcon(const QString& uuid);
    std::optional<QByteArray> customIconData(const QString& appPath);
    void copyCustomIcons(LaunchpadDB& target);

    // Removed applications.
    void seedRemovedApps();
    static std::vector<OsxApp> installedAppsMissingFromTree(const RootPtr& root);
    void addRemovedApp(const QString& bundleId, double removedAt);
    void deleteRemovedApp(const QString& bundleId);
    QSet<QString> removedBundleIds();
    void copyRemovedApps(LaunchpadDB& target);
    void clearRemovedApps();

    // Runs f with the connection, holding the connection lock.
    template <typename F> auto withConnection(F&& f) {
        std::lock_guard lock(connectionMutex_);
        return f(*db_);
    }

private:
    explicit LaunchpadDB(std::unique_ptr<SQLite::Database> db);
    static void logBusyRetry(int attempt, int attempts);
    static int busyHandler(void* self, int count);
    bool checkIntegrity();
    bool repairOnCopy();
    // The steps of runMigrations, inside its transaction.
    void runMigrationSteps();
    RootPtr loadTreeRows();
    void noteSkipped(const QString& reason);
    void keepCopyBeforeDroppingRows();
    // The rows of one save as one transaction; the connection lock is held.
    void writeRows(const TreeSnapshot& tree);
    // Replaces a read-only connection by one that can write the same file;
    // false when the file is still read-only, is gone or is another file
    // now. The connection lock is held.
    bool reopenForWriting();
    // Whether the path still names the file the connection was opened on;
    // an answer that cannot be had (no permission to look) counts as yes.
    // The connection lock is held.
    bool pathNamesOpenedFile() const;
    // Writes the tree, with everything else the open file holds, to a new
    // file at the path or beside it (see FileChange) and goes on with that
    // file. The connection lock is held.
    FileChange writeToNewFile(const TreeSnapshot& tree);
    // Makes connection the one of this instance; the connection lock is held.
    void adoptConnection(std::unique_ptr<SQLite::Database> connection);
    void enqueueSave(const RootPtr& root, bool persistIcons,
                     std::function<void(const std::optional<Error>&)> completion,
                     std::function<void()> whenGone, bool ofHandedOverTree = false);
    // A save nobody waits for: a failure goes to the save failure handler.
    void enqueueReportedSave(const RootPtr& root, bool persistIcons, bool ofHandedOverTree);

    // A prepared statement kept for reuse, reset and unbound; the connection
    // lock must be held.
    SQLite::Statement& cached(const std::string& sql);
    // The same for the loader's row reads, which use SQLite's own calls to
    // read each column once.
    sqlite3_stmt* cachedRows(const std::string& sql);
    struct StatementFinalizer {
        void operator()(sqlite3_stmt* statement) const;
    };

    std::unique_ptr<SerialQueue> persistenceQueue_;
    std::atomic<bool> missingIconsStopped_{false};
    mutable std::recursive_mutex connectionMutex_;
    std::unique_ptr<SQLite::Database> db_;
    // Declared after the connection: finalised before it closes.
    std::unordered_map<std::string, std::unique_ptr<SQLite::Statement>> statements_;
    std::unordered_map<std::string, std::unique_ptr<sqlite3_stmt, StatementFinalizer>> rowStatements_;
    QElapsedTimer busySince_;
    // Guarded by the connection lock. Set by a failed check or load: the
    // file is not saved over until a load succeeds.
    bool judgedUnusable_ = false;
    // Guarded by the connection lock.
    bool handingOverTree_ = false;
    quint64 treeGeneration_ = 0;
    std::atomic<bool> largeIconsOnDemand_ = false;
    QStringList skipped_;
    std::function<void(const Error&)> saveFailureHandler_;
    std::function<void()> savedHandler_;
    std::function<bool()> aiChangeUndecided_;
    std::function<void(const FileChange&)> fileChangeHandler_;
    // The file the connection was opened on (device, inode); none for a
    // temporary database.
    std::optional<std::pair<quint64, quint64>> fileId_;
};

// The error of a failed SQLite call; an Error thrown on the way comes back
// as it is.
Error sqliteError(const std::exception& e);

} // namespace mosaro

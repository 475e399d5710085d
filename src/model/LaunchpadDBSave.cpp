// Saving the tree: a snapshot of the rows taken on the calling thread, written
// on the persistence queue as one transaction.

#include "model/DatabaseCreator.h"
#include "model/LaunchpadDB.h"
#include "model/LaunchpadGroup.h"
#include "model/LaunchpadRoot.h"
#include "model/MosaroAppNode.h"
#include "model/MosaroModel.h"
#include "model/MosaroPageNode.h"
#include "settings/MosaroLogger.h"

#include <QDateTime>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <sqlite3.h>

#include <condition_variable>

namespace mosaro {
namespace {

// Log texts only when database debug lines are written.
template <typename Node> QString describe(const Node& node) {
    // The empty text still goes into the row, so the log lines in writeRows rely on the same debug
    // switch that decides here whether the text is built.
    return MosaroLogger::database().isDebugEnabled() ? node.description() : QString();
}

// Copies an item's stored values so that the queue never reads the live node. An item without a
// parent is filed under the root id. writeRows uses inGroup to choose the log text.
LaunchpadDB::ItemRow itemRow(const MosaroItemNode& item, qint64 ordering, bool inGroup) {
    NodePtr parent = item.parentNode();
    return {item.id,        item.uuid,         parent ? parent->nodeId() : LaunchpadRoot::rootId,
            ordering,       item.type,         item.addedAt,
            item.openCount, item.lastOpenedAt, describe(item),
            inGroup};
}

LaunchpadDB::AppRow appRow(const MosaroAppNode& app) {
    return {app.id,      app.title,      app.bundleId, app.categoryId,
            app.modDate, app.customPath, app.bookmark, app.isTitleCustom};
}

LaunchpadDB::GroupRow groupRow(const LaunchpadGroup& group) {
    return {group.id, group.title, group.categoryId, describe(group)};
}

// Shared by enqueueSave and writeTree, so a file judged unusable is reported with the same code
// and text whichever of them refuses the save.
Error unusableFileError() {
    return Error(QStringLiteral("LaunchpadDB"), 2,
                 QStringLiteral("The layout could not be read, so it is not saved over"));
}

} // namespace

// Walks the live tree, so it has to run where the tree may be read; afterwards the queue works
// from the rows alone. Rows come out parent first: a page, then each item followed by its app or
// group row, then a group's pages and their items. writeRows inserts them in exactly this order.
LaunchpadDB::TreeSnapshot LaunchpadDB::snapshot(const RootPtr& root) {
    TreeSnapshot tree;
    tree.rootId = root->id;
    tree.pageCount = root->pages.size();
    // A row's ordering is its index within its parent, not a number kept in the node. The third
    // item of a page gets 2, and counting starts again at 0 on the next page.
    for (std::size_t i = 0; i < root->pages.size(); ++i) {
        const MosaroPageNode& page = *root->pages[i];
        tree.rows.emplace_back(PageRow{page.id, root->id, qint64(i), QStringLiteral("PAGE_%1").arg(page.id),
                                       page.title, page.categoryId, describe(page), false});
        for (std::size_t j = 0; j < page.items.size(); ++j) {
            const MosaroItemNode& item = *page.items[j];
            // An app or group takes two rows: this one for its place in the tree, and one under
            // the same id for what is particular to its kind.
            tree.rows.emplace_back(itemRow(item, qint64(j), false));
            if (item.kind() == NodeKind::app) {
                tree.rows.emplace_back(appRow(static_cast<const MosaroAppNode&>(item)));
            } else if (item.kind() == NodeKind::group) {
                const auto& group = static_cast<const LaunchpadGroup&>(item);
                tree.rows.emplace_back(groupRow(group));
                for (std::size_t k = 0; k < group.pages.size(); ++k) {
                    const MosaroPageNode& groupPage = *group.pages[k];
                    tree.rows.emplace_back(PageRow{
                        groupPage.id, group.id, qint64(k), QStringLiteral("GROUP_PAGE_%1").arg(groupPage.id),
                        groupPage.title, groupPage.categoryId, describe(groupPage), true});
                    for (std::size_t m = 0; m < groupPage.items.size(); ++m) {
                        const MosaroItemNode& inner = *groupPage.items[m];
                        tree.rows.emplace_back(itemRow(inner, qint64(m), true));
                        if (inner.kind() == NodeKind::app) {
                            tree.rows.emplace_back(appRow(static_cast<const MosaroAppNode&>(inner)));
                        }
                    }
                }
            }
        }
    }
    // Kept apart from the rows because writeRows does not need them: writeTree passes this list to
    // persistMissingIcons once the layout is written.
    for (const AppPtr& app : MosaroModel::allApps(root)) {
        tree.apps.push_back({app->id, app->uuid, app->title, app->iconCache, app->smallIconCache});
    }
    return tree;
}

// Raising the generation makes saves that are already queued stale. A save that took generation 4
// finds 5 in writeTree and is refused, so it cannot overwrite the layout now being read. The flag
// refuses the new ones that come in meanwhile.
void LaunchpadDB::beginTreeHandOver() {
    std::lock_guard lock(connectionMutex_);
    handingOverTree_ = true;
    ++treeGeneration_;
}

// Lets ordinary saves through again. The generation stays as it is, so saves queued before the
// hand-over remain refused.
void LaunchpadDB::endTreeHandOver() {
    std::lock_guard lock(connectionMutex_);
    handingOverTree_ = false;
}

// On a refusal the completion runs at once on the calling thread; otherwise it runs on the
// persistence queue after the write. If the database object is gone when its turn comes, whenGone
// runs in place of the completion.
void LaunchpadDB::enqueueSave(const RootPtr& root, bool persistIcons,
                              std::function<void(const std::optional<Error>&)> completion,
                              std::function<void()> whenGone, bool ofHandedOverTree) {
    auto tree = std::make_shared<TreeSnapshot>(snapshot(root));
    bool refused = false;
    bool unusable = false;
    {
        std::lock_guard lock(connectionMutex_);
        // While a tree is handed over, the tree on show is not the one in the
        // file (an empty one at start, the previous one during a reload):
        // saving it would write it over the layout being read.
        refused = handingOverTree_ && !ofHandedOverTree;
        unusable = judgedUnusable_;
        tree->generation = treeGeneration_;
    }
    // An unusable file alone does not refuse the save here, it only selects the text. Without a
    // hand-over the save is still queued, and writeTree then throws the unusable file error.
    if (refused) {
        const Error error =
            unusable ? unusableFileError()
                     : Error(QStringLiteral("LaunchpadDB"), 3,
                             QStringLiteral("The layout is still being read, so nothing is saved yet"));
        qCWarning(MosaroLogger::database(), "Save refused: %s", qUtf8Printable(error.description()));
        if (completion) {
            completion(error);
        }
        return;
    }
    // A weak pointer, so that a waiting save does not keep the database object alive.
    std::weak_ptr<LaunchpadDB> weak = weak_from_this();
    persistenceQueue_->async(
        [weak, tree, persistIcons, completion = std::move(completion), whenGone = std::move(whenGone)] {
            auto self = weak.lock();
            if (!self) {
                if (whenGone) {
                    whenGone();
                }
                return;
            }
            self->runPersistRoot(*tree, persistIcons, completion);
        });
}

// The handler is copied under the lock and called after it is released, so it does not run with
// connectionMutex_ held by this method.
void LaunchpadDB::reportSaveFailure(const Error& error) {
    std::function<void(const Error&)> handler;
    {
        std::lock_guard lock(connectionMutex_);
        handler = saveFailureHandler_;
    }
    if (handler) {
        handler(error);
    }
}

void LaunchpadDB::persistRoot(const RootPtr& root, bool persistIcons) {
    enqueueReportedSave(root, persistIcons, false);
}

// For the tree that is itself being handed over: it passes the hand-over check in enqueueSave that
// turns persistRoot away. The checks in writeTree still apply to it.
void LaunchpadDB::persistHandedOverRoot(const RootPtr& root, bool persistIcons) {
    enqueueReportedSave(root, persistIcons, true);
}

// For callers that do not wait. A success is silent and a failure goes to the save failure
// handler, either on the queue or, for a refused save, on the calling thread before this returns.
void LaunchpadDB::enqueueReportedSave(const RootPtr& root, bool persistIcons, bool ofHandedOverTree) {
    std::weak_ptr<LaunchpadDB> weak = weak_from_this();
    enqueueSave(
        root, persistIcons,
        [weak](const std::optional<Error>& error) {
            if (auto self = weak.lock(); error && self) {
                self->reportSaveFailure(*error);
            }
        },
        {}, ofHandedOverTree);
}

void LaunchpadDB::setSaveFailureHandler(std::function<void(const Error&)> handler) {
    std::lock_guard lock(connectionMutex_);
    saveFailureHandler_ = std::move(handler);
}

// Called by writeTree after the rows are committed and before missing icons are stored, outside
// the lock taken for the write.
void LaunchpadDB::setSavedHandler(std::function<void()> handler) {
    std::lock_guard lock(connectionMutex_);
    savedHandler_ = std::move(handler);
}

// writeRows asks this in the middle of its transaction, while writeTree holds connectionMutex_.
// The function should answer quickly and must not wait for a thread that needs that mutex.
void LaunchpadDB::setAIChangeUndecided(std::function<bool()> undecided) {
    std::lock_guard lock(connectionMutex_);
    aiChangeUndecided_ = std::move(undecided);
}

namespace {
constexpr const char* aiChangeMarkKey = "ai_change_undecided";

// Sets or clears the file's mark of an undecided AI change, inside the
// caller's transaction.
void writeAIChangeMark(SQLite::Database& db, bool undecided) {
    // With no table there is no mark to clear, so a file that never had one does not gain an empty
    // table.
    if (!undecided && !db.tableExists("dbinfo")) {
        return;
    }
    db.exec("CREATE TABLE IF NOT EXISTS dbinfo (key VARCHAR, value VARCHAR)");
    // The key column has no unique constraint. Deleting before inserting is what keeps a repeated
    // mark down to one row.
    SQLite::Statement clear(db, "DELETE FROM dbinfo WHERE key = ?");
    clear.bind(1, aiChangeMarkKey);
    clear.exec();
    if (undecided) {
        SQLite::Statement mark(db, "INSERT INTO dbinfo (key, value) VALUES (?, ?)");
        mark.bind(1, aiChangeMarkKey);
        // The time in UTC is only informative here: marksAIChangeUndecided counts rows with the
        // key and does not read the value.
        mark.bind(2, QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString());
        mark.exec();
    }
}
} // namespace

// Writes the mark without saving the tree. The transaction object rolls back when it is destroyed
// without a commit, so an exception between the delete and the insert leaves the earlier mark in
// place.
void LaunchpadDB::markAIChangeUndecided() {
    try {
        withConnection([](SQLite::Database& db) {
            SQLite::Transaction transaction(db);
            writeAIChangeMark(db, true);
            transaction.commit();
        });
    } catch (const std::exception& e) {
        throw sqliteError(e);
    }
}

// Opens its own read-only connection, so it can be asked about a file other than the one in use,
// and a missing file is not created. A file without the table has no mark; one that cannot be
// opened or read throws instead of answering false.
bool LaunchpadDB::marksAIChangeUndecided(const QString& path) {
    try {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
        if (!db.tableExists("dbinfo")) {
            return false;
        }
        SQLite::Statement query(db, "SELECT count(*) FROM dbinfo WHERE key = ?");
        query.bind(1, aiChangeMarkKey);
        return query.executeStep() && query.getColumn(0).getInt() > 0;
    } catch (const std::exception& e) {
        throw sqliteError(e);
    }
}

void LaunchpadDB::setFileChangeHandler(std::function<void(const FileChange&)> handler) {
    std::lock_guard lock(connectionMutex_);
    fileChangeHandler_ = std::move(handler);
}

// Blocks until the queued save has finished and throws its error. On the queue itself it throws at
// once, because waiting there would hold up the very queue the save has to run on.
void LaunchpadDB::persistRootSync(const RootPtr& root, bool persistIcons) {
    if (persistenceQueue_->isCurrent()) {
        throw Error(QStringLiteral("LaunchpadDB"), 1,
                    QStringLiteral("synchronous save requested on the persistence queue"));
    }
    struct Wait {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::optional<Error> error;
    };
    // Shared with the callbacks, so the mutex and condition outlive whichever side finishes last.
    auto wait = std::make_shared<Wait>();
    auto signal = [wait](const std::optional<Error>& error) {
        std::lock_guard lock(wait->mutex);
        wait->error = error;
        wait->finished = true;
        wait->done.notify_all();
    };
    // The second callback ends the wait without an error when the database object is gone;
    // otherwise nothing would ever set finished.
    enqueueSave(root, persistIcons, signal, [signal] { signal(std::nullopt); });
    // Locked only after enqueueSave has returned: a refused save calls signal on this very thread,
    // which takes the same mutex. In that case finished is already true and the wait ends at once.
    std::unique_lock lock(wait->mutex);
    wait->done.wait(lock, [&] { return wait->finished; });
    if (wait->error) {
        throw *wait->error;
    }
}

// Runs on the persistence queue and lets no standard exception from writeTree escape into it. The
// completion gets an empty optional on success and the converted error otherwise.
void LaunchpadDB::runPersistRoot(const TreeSnapshot& tree, bool persistIcons,
                                 const std::function<void(const std::optional<Error>&)>& completion) {
    qCInfo(MosaroLogger::database(), "Starting persistRoot operation");
    std::optional<Error> failure;
    try {
        writeTree(tree, persistIcons);
        qCInfo(MosaroLogger::database(), "Successfully persisted root with %ld pages", long(tree.pageCount));
    } catch (const std::exception& e) {
        failure = sqliteError(e);
        qCCritical(MosaroLogger::database(), "Error persisting root: %s",
                   qUtf8Printable(failure->description()));
    }
    if (completion) {
        completion(failure);
    }
}

// Opens no transaction itself. Within writeRows the deletes belong to the transaction begun there,
// so a later failure brings the old rows back. The dbinfo table is not touched.
void LaunchpadDB::clearTree() {
    qCInfo(MosaroLogger::database(), "Clearing all items, apps, and groups from database");
    try {
        withConnection([](SQLite::Database& db) {
            db.exec("DELETE FROM items");
            db.exec("DELETE FROM apps");
            db.exec("DELETE FROM groups");
        });
    } catch (const std::exception& e) {
        throw sqliteError(e);
    }
}

// Has to run before writeRows, which replaces all rows and so loses those the last load skipped.
// With nothing skipped no copy is made.
void LaunchpadDB::keepCopyBeforeDroppingRows() {
    if (skipped_.isEmpty()) {
        return;
    }
    const QString file = path();
    if (!file.isEmpty()) {
        const QString kept = DatabaseCreator::keepDatedCopy(file, QStringLiteral("before-save"));
        qCWarning(MosaroLogger::database(),
                  "This save drops %lld rows the last load could not use; the file as it was is kept at %s",
                  static_cast<long long>(skipped_.size()), qUtf8Printable(kept));
    }
    for (const QString& reason : std::as_const(skipped_)) {
        qCWarning(MosaroLogger::database(), "Not written back: %s", qUtf8Printable(reason));
    }
    // Cleared last: if making the copy throws, the list is still filled and the next save tries
    // again. Once cleared, later saves make no further copy.
    skipped_.clear();
}

// Checks, write and any change of file happen under one lock, so neither the generation nor the
// connection can change between the check and the write. The handlers are called after it is
// released, and are not reached when the write throws.
void LaunchpadDB::writeTree(const TreeSnapshot& tree, bool persistIcons) {
    std::optional<FileChange> change;
    std::function<void(const FileChange&)> fileChangeHandler;
    std::function<void()> savedHandler;
    {
        std::lock_guard lock(connectionMutex_);
        if (judgedUnusable_) {
            throw unusableFileError();
        }
        // Compared on the queue, because a reload may have begun after enqueueSave accepted the
        // save. A snapshot without a generation skips the check.
        if (tree.generation && *tree.generation != treeGeneration_) {
            throw Error(QStringLiteral("LaunchpadDB"), 3,
                        QStringLiteral("The layout was read again after this save was asked for, so it "
                                       "is not written over it"));
        }
        if (pathNamesOpenedFile()) {
            keepCopyBeforeDroppingRows();
            try {
                writeRows(tree);
            } catch (const Error& error) {
                // The domain is compared too, since errors from other domains may carry the same
                // number. After a move the rows go to a new file. For a read-only error the
                // connection is reopened and the write tried once more; reopening is not attempted
                // for other errors.
                if (error.code() == SQLITE_READONLY_DBMOVED && error.domain() == QLatin1String("SQLite")) {
                    // Moved between the look at the path and the write.
                    change = writeToNewFile(tree);
                } else if (!isReadOnly(error) || !reopenForWriting()) {
                    // Passes on the error of the first write, both when it was not about read-only
                    // access and when reopening did not help.
                    throw;
                } else {
                    // Read-only when it was opened, writable now: the save
                    // goes through a connection that can write.
                    writeRows(tree);
                }
            }
        } else {
            change = writeToNewFile(tree);
        }
        fileChangeHandler = fileChangeHandler_;
        savedHandler = savedHandler_;
    }
    // The change of file is announced before the save, so a listener to both already knows of the
    // new file when it hears of the save.
    if (change && fileChangeHandler) {
        fileChangeHandler(*change);
    }
    if (savedHandler) {
        savedHandler();
    }
    if (persistIcons) {
        persistMissingIcons(tree.apps);
    }
}

void LaunchpadDB::writeRows(const TreeSnapshot& tree) {
    // Clearing and rewriting are one transaction: a failure leaves the
    // previous layout whole. A row refused as a duplicate is skipped by
    // itself; any other failure of a row fails the save.
    try {
        // IMMEDIATE asks for the write lock now rather than at the first delete, so a competing
        // writer stops the save before any row is touched. It stands outside the next try block
        // because there is nothing to roll back if it fails.
        db_->exec("BEGIN IMMEDIATE TRANSACTION");
    } catch (const std::exception& e) {
        throw sqliteError(e);
    }
    try {
        clearTree();
        // The root has no row in the snapshot, so it is written here, with parent 0, ahead of the
        // pages that name it as their parent.
        insertPage(tree.rootId, 0, 0, QStringLiteral("ROOT_PAGE"), std::nullopt, std::nullopt);
        for (const auto& row : tree.rows) {
            if (const auto* page = std::get_if<PageRow>(&row)) {
                if (!page->inGroup) {
                    qCDebug(MosaroLogger::database(), "Inserting page into database: %lld",
                            static_cast<long long>(page->id));
                }
                insertPage(page->id, page->parentId, page->ordering, page->marker, page->title,
                           page->categoryId);
                if (page->inGroup) {
                    qCDebug(MosaroLogger::database(), "Inserting page into group: %s",
                            qUtf8Printable(page->description));
                } else {
                    qCDebug(MosaroLogger::database(), "Inserting page: %lld",
                            static_cast<long long>(page->id));
                }
            } else if (const auto* item = std::get_if<ItemRow>(&row)) {
                qCDebug(MosaroLogger::database(),
                        item->inGroup ? "Inserting item into group page: %s" : "Inserting item: %s",
                        qUtf8Printable(item->description));
                insertItem(*item);
            } else if (const auto* app = std::get_if<AppRow>(&row)) {
                insertApp(*app);
            } else if (const auto* group = std::get_if<GroupRow>(&row)) {
                insertGroup(*group);
            }
        }
        // The rows of an undecided change carry its mark, whichever file
        // they go to; a decided one's clear it.
        writeAIChangeMark(*db_, aiChangeUndecided_ && aiChangeUndecided_());
        // Inside the try block, so a commit that fails is rolled back like a failed row.
        db_->exec("COMMIT TRANSACTION");
    } catch (const std::exception& e) {
        const Error error = sqliteError(e);
        // tryExec returns a code instead of throwing. SQLite may already have rolled back by
        // itself, and a failing ROLLBACK must not replace the error that writeTree examines.
        db_->tryExec("ROLLBACK TRANSACTION");
        throw error;
    }
}

// Waits for a block placed on the same queue, so saves asked for earlier have run by the time it
// returns.
void LaunchpadDB::drainPersistenceQueue() {
    persistenceQueue_->sync(
        [] { qCDebug(MosaroLogger::database(), "Database persistence queue is now idle"); });
}

} // namespace mosaro

/*
 * Swaps the layout on show for another: a new one, an imported one, a tree built again, or the
 * live file read afresh. The slow work runs off the main thread on local values; a block on the
 * main queue then changes the state, once it has checked that the state still exists. New and
 * imported layouts are prepared as a separate file, which replaceLiveDatabase puts in place and
 * publishNewDatabase opens, while a rebuild saves through the connection already open. After a
 * failed creation or import, layoutOnShow_ helps decide between bringing the old grid back and
 * showing an error.
 */
#include "model/MosaroState.h"

#include "discovery/PageTitleGenerator.h"
#include "model/DatabaseCreator.h"
#include "model/LaunchpadDB.h"
#include "model/LaunchpadRoot.h"
#include "model/MosaroStateParts.h"
#include "platform/Dialogs.h"
#include "platform/Dispatch.h"
#include "platform/MemoryFootprint.h"
#include "settings/Error.h"
#include "settings/LanguageManager.h"
#include "settings/MosaroLogger.h"
#include "views/overlays/ToastManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// Replacing the grid: starting from scratch, imports, a rebuild, reopening.

namespace mosaro {
namespace {

// A layout made in the background that arrives after the quit began: it is
// not put in place, and the one there stays.
void dropLayoutMadeDuringQuit(const QString& made) {
    qCInfo(MosaroLogger::database(), "Quitting: the new layout is not put in place");
    QFile::remove(made);
}

} // namespace

using namespace statepart;

// Callers here ask refusesWhileAIChangeWaits before this call: once the loading state is set,
// something has to set State::ready again, and a plain early return would not.
void MosaroState::enterLoadingPhase() {
    stopBackgroundScanning();
    setIsReady(false);
    setState(State::loadingApps);
    closeOpenGroup();
}

// Draining comes before the reset so that changes still queued reach the file while the connection
// exists. Replacing and reopening both depend on this: the file they move or read must already
// hold the last edits. With no database open it does nothing.
void MosaroState::closeDatabase() {
    if (db_) {
        db_->drainPersistenceQueue();
    }
    db_.reset();
}

// toastKey is a localization key, not the text to show. Without a toast manager the failure is
// dropped here, so callers log it themselves.
void MosaroState::reportFailure(const char* toastKey) {
    if (toastManager) {
        toastManager->show(Toast{QUuid::createUuid(), localized(toastKey), ToastType::error, 3.0});
    }
}

// Completion gets true once the new grid is on show and its save has been requested, and false
// when the request is refused or the creation fails. It is not called when the state is gone or
// finished by the time the work ends. Whatever the outcome, it runs on the thread of the refusal
// or on the main queue, not on the worker.
void MosaroState::createNewDatabase(std::function<void(bool)> completion) {
    if (refusesWhileAIChangeWaits("A new layout")) {
        if (completion) {
            completion(false);
        }
        return;
    }
    enterLoadingPhase();
    // The worker touches no member of the state: the path and the icon pages are copied here, and
    // self is looked at again only on the main queue, where it is null if the state was destroyed
    // meanwhile.
    QPointer<MosaroState> self(this);
    const QString target = env_.databasePath;
    const PageTitleGenerator::IconPages iconPages = pagesNear(currentPageIndex_);
    layoutWork_.async(
        [self, target, completion, iconPages](const TaskGroup::StopFlag& stop) {
            // The new file is made beside the live one and checked; only then
            // does it replace it (on the main thread, after the old
            // connection has written everything and closed).
            const QString fresh = DatabaseCreator::temporaryPathBeside(target);
            RootPtr tree;
            std::optional<Error> failure;
            try {
                // The folder may not exist yet on a first start; mkpath also succeeds when it is
                // already there.
                QDir().mkpath(QFileInfo(target).absolutePath());
                // An empty result means the schema was not found. It is turned into an Error so
                // that it takes the same path as a thrown database failure.
                auto connection = DatabaseCreator::createDatabase(fresh);
                if (!connection) {
                    throw Error(QStringLiteral("Cant create empty DB"), 0,
                                QStringLiteral("The database schema is missing from the application"));
                }
                auto db = LaunchpadDB::fromConnection(std::move(*connection));
                db->clearRemovedApps();
                // The stop flag is handed over as a function that is asked during the build, so a
                // stop of layoutWork_ can be noticed before the whole tree is made.
                tree = DatabaseCreator::buildInitialTree(std::nullopt, iconPages,
                                                         [&stop] { return stop.load(); });
                tree->resetIdCounter();
                // The synchronous save matters here: the integrity check that follows has to see
                // the finished tree in the file, not an empty schema.
                db->persistRootSync(tree, false);
                if (!db->verifyIntegrity()) {
                    throw Error(QStringLiteral("Cant create empty DB"), 0,
                                QStringLiteral("The new database failed the integrity check"));
                }
            } catch (const std::exception& e) {
                // Exceptions end here and travel on as a value, because the main-queue block
                // decides what to show. The local db goes out of scope with the try block, before
                // the file is handed over for installation.
                failure = sqliteError(e);
            }
            // The block is mutable because replaceLiveDatabase may still fill in failure. A build
            // that failed and an installation that failed then share one branch; a build that
            // failed skips the installation, so the live connection is still open.
            MainQueue::async([self, fresh, tree, failure, completion]() mutable {
                if (!self || self->finished_) {
                    dropLayoutMadeDuringQuit(fresh);
                    return;
                }
                if (!failure) {
                    failure = self->replaceLiveDatabase(fresh);
                }
                if (failure) {
                    qCCritical(MosaroLogger::database(), "Error creating database: %s",
                               qUtf8Printable(failure->description()));
                    // The previous database, if any, was not touched: a grid
                    // read from it is shown again; else the set-up screen
                    // stays and says what went wrong.
                    if (self->layoutOnShow_ && QFileInfo::exists(self->env_.databasePath)) {
                        // Opens only what replaceLiveDatabase closed. If the build itself failed,
                        // db_ was never closed and this call changes nothing.
                        self->reopenLiveDatabaseIfClosed();
                        self->setState(State::ready);
                        self->setIsReady(true);
                    } else {
                        self->showSetupFailure(QStringLiteral("The new layout could not be created: ") +
                                               failure->description());
                    }
                    self->reportFailure("create_database_failed");
                    self->startBackgroundScanning();
                    if (completion) {
                        completion(false);
                    }
                    return;
                }
                // Publishing comes before the save: it makes db_ the new file and root_ the new
                // tree, and those are what the save has to work with.
                self->publishNewDatabase(tree);
                self->saveLayout(LayoutWriter::person);
                // The save holds its own copies of the icons it writes; their
                // memory goes back to the system once it has written them.
                self->releaseIconsOffScreen();
                // The weak pointer keeps this task from holding a database open that has been
                // replaced before the task starts. Draining runs on a background queue, so the
                // main thread does not wait for the write.
                GlobalQueue::async(
                    [saved = std::weak_ptr<LaunchpadDB>(self->db_)] {
                        if (auto db = saved.lock()) {
                            db->drainPersistenceQueue();
                        }
                        MemoryFootprint::returnFreedMemory();
                    },
                    QualityOfService::Utility);
                if (completion) {
                    completion(true);
                }
            });
        },
        QualityOfService::UserInitiated);
}

// Exactly one of success and failure is called on the main queue once the import has run, if it
// was given. A refusal, or a state that is gone or finished, calls neither.
void MosaroState::importDatabase(const QString& sourcePath, bool clearBookmarks, bool assignPageCategories,
                                 std::function<void()> success, std::function<void(const Error&)> failure) {
    if (refusesWhileAIChangeWaits("An imported layout")) {
        // A caller that entered the loading phase gets the grid back as it was.
        if (layoutOnShow_ && db_) {
            setState(State::ready);
            setIsReady(true);
        }
        return;
    }
    QPointer<MosaroState> self(this);
    const QString target = env_.databasePath;
    layoutWork_.async(
        [self, sourcePath, clearBookmarks, assignPageCategories, success, failure,
         target](const TaskGroup::StopFlag&) {
            // The copy is made and checked beside the live database; the live
            // file and the grid stay as they are until it has loaded.
            const QString copy = DatabaseCreator::temporaryPathBeside(target);
            RootPtr tree;
            std::optional<Error> error;
            try {
                QDir().mkpath(QFileInfo(target).absolutePath());
                // Preparing, opening and loading all act on the copy, so a source that cannot be
                // read fails here, with the live connection still open. The staged connection is
                // local to the try block and is released before the copy is installed.
                DatabaseCreator::prepareImport(sourcePath, clearBookmarks, copy);
                auto staged = LaunchpadDB::open(copy);
                tree = staged->loadTree();
                if (assignPageCategories) {
                    PageTitleGenerator::assignPageCategories(tree);
                }
            } catch (const std::exception& e) {
                error = sqliteError(e);
            }
            MainQueue::async([self, copy, tree, error, success, failure]() mutable {
                if (!self || self->finished_) {
                    dropLayoutMadeDuringQuit(copy);
                    return;
                }
                if (!error) {
                    error = self->replaceLiveDatabase(copy);
                }
                if (error) {
                    qCCritical(MosaroLogger::database(), "Error importing database: %s",
                               qUtf8Printable(error->description()));
                    self->recoverAfterFailedImport(failure, *error);
                    return;
                }
                // Both page positions go back to the start because they belong to the old grid:
                // someone on page index 5 may import a layout with only two pages. This is done
                // before the new tree is published, so it is not shown at an old position.
                self->setCurrentPageIndex(0);
                self->setCurrentGroupPageIndex(0);
                self->publishNewDatabase(tree);
                if (success) {
                    success();
                }
            });
        },
        QualityOfService::UserInitiated);
}

// Returns nothing on success and the error otherwise. The live connection is closed along the way,
// so the caller must open one again: publishNewDatabase does so after a success,
// reopenLiveDatabaseIfClosed after a failure. Must run on the main thread, since it changes
// members and shows a toast.
std::optional<Error> MosaroState::replaceLiveDatabase(const QString& prepared) {
    try {
        // The old connection has to finish writing and let go before its file is moved aside;
        // otherwise the kept copy could lack the latest edits.
        closeDatabase();
        // The file being replaced is kept beside it, never just overwritten.
        keptDatabaseCopy_.reset();
        // The member was emptied first, so a throw here leaves no name from an earlier
        // replacement. The label depends on errorMessage_, which publishNewDatabase clears later:
        // with a message standing the copy is marked "unusable", without one "replaced".
        keptDatabaseCopy_ = DatabaseCreator::installLayoutFile(
                                prepared, env_.databasePath, DatabaseCreator::IfTaken::keepDatedCopy,
                                errorMessage_ ? QStringLiteral("unusable") : QStringLiteral("replaced"))
                                .keptCopy;
        if (keptDatabaseCopy_ && toastManager) {
            // Its name says enough: the copy lies beside the layout file.
            toastManager->show(
                Toast{QUuid::createUuid(),
                      localizedFormat("previous_layout_kept", QFileInfo(*keptDatabaseCopy_).fileName()),
                      ToastType::info, 8.0});
        }
        return std::nullopt;
    } catch (const std::exception& e) {
        // The prepared file is of no use once the installation has failed, so it is not left
        // beside the live one. An error in removing it is ignored and the original cause is
        // returned.
        QFile::remove(prepared);
        return sqliteError(e);
    }
}

// Does nothing while db_ is set or when there is no file, so recovery code can call it without
// knowing how far the replacement got.
void MosaroState::reopenLiveDatabaseIfClosed() {
    if (!db_ && QFileInfo::exists(env_.databasePath)) {
        setDatabase(LaunchpadDB::open(env_.databasePath));
    }
}

// Expects the new file to be at env_.databasePath already and tree to be what that file holds. The
// database is set before the root, so the new tree is never paired with the old connection.
void MosaroState::publishNewDatabase(const RootPtr& tree) {
    setDatabase(LaunchpadDB::open(env_.databasePath));
    layoutOnShow_ = true;
    // This reference keeps the old tree alive past setRoot, so that it can be released explicitly
    // once the new one has taken its place.
    const RootPtr old = root_;
    setRoot(tree);
    emit objectWillChange();
    setState(State::ready);
    setIsReady(true);
    setErrorMessage(std::nullopt);
    // A layout read from elsewhere may carry empty groups or pages.
    cleanUpAfterEdit();
    startBackgroundScanning();
    // There is no old tree on a first start, and releasing the tree just published would strip the
    // grid on show; both cases are left out.
    if (old && old != tree) {
        MosaroModel::releaseTree(old);
    }
    precacheIcons(tree);
}

// For callers that show the loading state themselves before importDatabase. If that call is then
// refused, it sets the state back to ready, provided a layout is on show and its database is open.
void MosaroState::enterLoadingForImport() {
    stopBackgroundScanning();
    setIsReady(false);
    setState(State::loadingApps);
    closeOpenGroup();
}

// Three cases. With a grid on show and its file present, the grid comes back. With the file
// missing, layoutOnShow_ is cleared, the state becomes databaseNotFound and the error is shown.
// With a file present but no grid on show, the state is left as it is and only the error is shown.
// Scanning restarts and failure is called in all three.
void MosaroState::recoverAfterFailedImport(const std::function<void(const Error&)>& failure,
                                           const Error& error) {
    const bool exists = QFileInfo::exists(env_.databasePath);
    if (!exists) {
        layoutOnShow_ = false; // nothing on disk is behind the tree on show
    }
    if (layoutOnShow_) {
        // The previous database was kept; reopen it if it had been closed.
        reopenLiveDatabaseIfClosed();
        setState(State::ready);
        setIsReady(true);
    } else {
        if (!exists) {
            setState(State::databaseNotFound);
        }
        showLoadFailure(error);
    }
    startBackgroundScanning();
    if (failure) {
        failure(error);
    }
}

// Silent while a layout is on show, so an import that failed does not cover a usable grid with an
// error text. recoverAfterFailedImport therefore settles layoutOnShow_ before calling it.
void MosaroState::showLoadFailure(const Error& error) {
    if (!layoutOnShow_) {
        showSetupFailure(QStringLiteral("The layout could not be loaded: ") + error.description());
    }
}

// Leaves the State value alone; a caller that needs another screen sets it separately, as
// recoverAfterFailedImport does with databaseNotFound.
void MosaroState::showSetupFailure(const QString& text) {
    setErrorMessage(text);
    setIsReady(false);
}

// The refusal is tested here as well as in importDatabase, so that a refused import does not
// switch the grid to loading and back.
void MosaroState::runImport(const QString& sourcePath, bool clearBookmarks, bool assignPageCategories,
                            const char* failureLog, const char* failureToastKey) {
    if (refusesWhileAIChangeWaits("An imported layout")) {
        return;
    }
    enterLoadingPhase();
    QPointer<MosaroState> self(this);
    // The log format is copied because it is used after this method has returned, and it must
    // contain exactly one %s. The toast key is kept as a bare pointer, so it must stay valid until
    // the import ends; string literals do.
    const QByteArray failureFormat(failureLog);
    importDatabase(sourcePath, clearBookmarks, assignPageCategories, {},
                   [self, failureFormat, failureToastKey](const Error& error) {
                       qCCritical(MosaroLogger::database(), failureFormat.constData(),
                                  qUtf8Printable(error.description()));
                       if (self) {
                           self->reportFailure(failureToastKey);
                       }
                   });
}

void MosaroState::importLaunchpadDatabase() {
    const QString source = Utils::systemLaunchpadDatabasePath();
    const bool exists = QFileInfo::exists(source);
    // A missing source is caught before runImport, so the grid stays on show behind the alert and
    // scanning is not interrupted.
    if (!exists) {
        qCCritical(MosaroLogger::database(), "System Launchpad DB not found at: %s", qUtf8Printable(source));
        Dialogs::showAlert({localized("import_db_not_found_title"),
                            localized("import_launchpad_not_found_message"),
                            Dialogs::Alert::Style::warning,
                            {}});
        return;
    }
    qCInfo(MosaroLogger::database(), "Starting Launchpad DB import \u2014 src: %s", qUtf8Printable(source));
    qCInfo(MosaroLogger::database(), "Source exists: %d", QFileInfo::exists(source));
    // The two flags are clearBookmarks and assignPageCategories, in that order. This import asks
    // for both.
    runImport(source, true, true, "Failed to import Launchpad DB: %s", "import_launchpad_db_failed");
}

void MosaroState::importAppStoreDatabase() {
    const QString source = appStoreDatabasePath();
    if (!QFileInfo::exists(source)) {
        qCCritical(MosaroLogger::database(), "App Store DB not found at: %s", qUtf8Printable(source));
        Dialogs::showAlert({localized("import_db_not_found_title"),
                            localized("import_appstore_not_found_message"),
                            Dialogs::Alert::Style::warning,
                            {}});
        return;
    }
    qCInfo(MosaroLogger::database(), "Starting App Store DB import \u2014 src: %s", qUtf8Printable(source));
    // Here bookmarks are cleared too, but the pages get no categories assigned, unlike in the
    // Launchpad import.
    runImport(source, true, false, "Failed to import App Store DB: %s", "import_appstore_db_failed");
}

// Completion runs after success and after failure alike and carries no result; it is not called on
// a refusal or once the state is gone or finished. With no database open, the tree is still built
// and shown, but nothing is written.
void MosaroState::rebuildFromFileSystem(std::function<void()> completion) {
    if (refusesWhileAIChangeWaits("A rebuilt layout")) {
        return;
    }
    enterLoadingPhase();
    QPointer<MosaroState> self(this);
    // The worker holds its own reference, so the hand-over can be ended on this same database even
    // if the state has disappeared. Both main-queue blocks end it before they look at self.
    std::shared_ptr<LaunchpadDB> db = db_;
    if (db) {
        // Until the rebuilt tree is on show, only its own save is written.
        db->beginTreeHandOver();
    }
    const PageTitleGenerator::IconPages iconPages = pagesNear(currentPageIndex_);
    layoutWork_.async(
        [self, db, completion, iconPages](const TaskGroup::StopFlag& stop) {
            RootPtr tree;
            std::optional<Error> failure;
            try {
                // The tree is built before anything in the database is cleared: if the build
                // throws, the removed applications and the image cache are still as they were.
                tree = DatabaseCreator::buildInitialTree(std::nullopt, iconPages,
                                                         [&stop] { return stop.load(); });
                tree->resetIdCounter();
                if (db) {
                    db->clearRemovedApps();
                    db->clearImageCache();
                    db->persistHandedOverRoot(tree, true);
                }
            } catch (const std::exception& e) {
                failure = sqliteError(e);
            }
            if (failure) {
                qCCritical(MosaroLogger::filesystem(), "Error rebuilding from file system: %s",
                           qUtf8Printable(failure->description()));
                MainQueue::async([self, db, failure, completion] {
                    if (db) {
                        db->endTreeHandOver();
                    }
                    if (!self || self->finished_) {
                        return;
                    }
                    // From here on the old tree no longer counts as a layout on show, so a later
                    // failed import shows its error instead of returning to this grid.
                    self->layoutOnShow_ = false;
                    self->setErrorMessage(QStringLiteral("Failed to rebuild from file system: ") +
                                          failure->description());
                    self->setIsReady(false);
                    if (completion) {
                        completion();
                    }
                });
                return;
            }
            // The hand-over ends in the same main-queue block that sets the new root, so no other
            // main-thread work can slip in between and save the old tree over the rebuilt one.
            MainQueue::asyncAfter(0.5, [self, db, tree, completion] {
                if (db) {
                    db->endTreeHandOver();
                }
                if (!self || self->finished_) {
                    return;
                }
                const RootPtr old = self->root_;
                self->layoutOnShow_ = true;
                self->setRoot(tree);
                self->setState(State::ready);
                self->setIsReady(true);
                MosaroModel::releaseTree(old);
                self->precacheIcons(tree);
                self->startBackgroundScanning();
                if (completion) {
                    completion();
                }
            });
        },
        QualityOfService::UserInitiated);
}

void MosaroState::reopenDatabase() {
    if (refusesWhileAIChangeWaits("Reading the layout file again")) {
        return;
    }
    reopenDatabaseFrom(env_.databasePath);
}

// The steps before the worker starts matter: closing writes pending edits, so the file read back
// contains them, and clearing layoutOnShow_ makes the grid count as absent until a load succeeds.
void MosaroState::reopenDatabaseFrom(const QString& path) {
    stopBackgroundScanning();
    closeDatabase();
    layoutOnShow_ = false;
    setIsReady(false);
    setState(State::loadingApps);
    closeOpenGroup();
    QPointer<MosaroState> self(this);
    GlobalQueue::async(
        [self, path, verify = env_.verifyIntegrity] {
            // Only posts the error to the main queue; it does not leave the worker, so each call
            // is followed by a return.
            auto fail = [self](const QString& message) {
                MainQueue::async([self, message] {
                    if (!self) {
                        return;
                    }
                    self->failLoad(Error(QStringLiteral("MosaroState"), 1, message));
                });
            };
            if (!QFileInfo::exists(path)) {
                qCCritical(MosaroLogger::database(), "Database file not found during reload");
                fail(QStringLiteral("Database file not found"));
                return;
            }
            std::shared_ptr<LaunchpadDB> db;
            try {
                db = LaunchpadDB::open(path);
            } catch (const std::exception& e) {
                const Error error = sqliteError(e);
                qCCritical(MosaroLogger::database(), "Error reopening database: %s",
                           qUtf8Printable(error.description()));
                fail(QStringLiteral("Failed to reopen database: ") + error.description());
                return;
            }
            // The outcomes part here. In use: the connection is dropped and the load fails with a
            // message. Failed: the database is still handed to the state, with an error and
            // without loading the model. Passed: migrations run first, then the model is loaded.
            const Check check = checkDatabase(*db, verify);
            if (check == Check::inUse) {
                fail(QString::fromLatin1(databaseInUseMessage));
                return;
            }
            const bool healthy = check == Check::passed;
            if (healthy) {
                db->runMigrations();
                qCInfo(MosaroLogger::database(), "Successfully ran migrations on reopened database");
                qCInfo(MosaroLogger::database(), "Reopened database connection at %s", qUtf8Printable(path));
            } else {
                qCCritical(MosaroLogger::database(),
                           "Database failed integrity check even after REINDEX during reload");
            }
            MainQueue::async([self, db, healthy] {
                if (!self) {
                    return;
                }
                // Set for a damaged file too, but the return below then keeps loadModel from
                // reading it and leaves the error text standing.
                self->setDatabase(db);
                if (!healthy) {
                    self->setErrorMessage(QString::fromLatin1(integrityFailedMessage));
                    self->setIsReady(false);
                    return;
                }
                self->loadModel();
            });
        },
        QualityOfService::UserInitiated);
}

} // namespace mosaro

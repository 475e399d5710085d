/*
 * Owns the layout on show: it opens the database, loads the tree in the background, puts it on
 * show from the main queue and decides which saves may reach the file. Start-up runs from the
 * constructor through openDatabase and loadModel, and a successful load sets layoutOnShow_,
 * without which the scanner does not start. Background work holds its own shared pointer to the
 * database, and results that touch the state come back through MainQueue with a QPointer check, so
 * a state destroyed meanwhile is left alone. Shutdown waits for the workers before it takes back
 * unsettled AI changes.
 */
#include "model/MosaroState.h"

#include "discovery/PageTitleGenerator.h"
#include "model/DatabaseCreator.h"
#include "model/LaunchpadDB.h"
#include "model/LaunchpadGroup.h"
#include "model/LaunchpadRoot.h"
#include "model/MosaroAppNode.h"
#include "model/MosaroPageNode.h"
#include "model/MosaroStateParts.h"
#include "platform/Dispatch.h"
#include "platform/Folders.h"
#include "platform/MemoryFootprint.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "settings/Configuration.h"
#include "settings/Error.h"
#include "settings/LanguageManager.h"
#include "settings/MosaroLogger.h"
#include "settings/Utils.h"
#include "views/overlays/ToastManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace mosaro {
namespace {

// Guards the factory slot, which setDefaultScannerFactory replaces and Environment::standard
// copies.
std::mutex factoryMutex;
AppScannerFactory& defaultFactorySlot() {
    static AppScannerFactory factory;
    return factory;
}

// What the set-up screen says about a layout path that is no file.
QString notAFileMessage(const QString& path) {
    const QString what = QFileInfo(path).isDir() ? QStringLiteral("is a folder, not a layout file")
                                                 : QStringLiteral("is not a layout file");
    // Path and reason go into a single arg call, so a %1 or %2 inside the path itself stays plain
    // text.
    return QStringLiteral("The layout at %1 %2. Start from scratch or load a saved layout; it is kept "
                          "beside the new one.")
        .arg(path, what);
}

// A load that failed, in words for the set-up screen.
Error unreadableLayoutError(const Error& error) {
    // Domain and code are kept from the original error; only the wording changes.
    return Error(error.domain(), error.code(),
                 QStringLiteral("The layout could not be read (%1). Start from scratch or load a saved "
                                "layout; this file is kept as it is.")
                     .arg(error.description()));
}

} // namespace

using namespace statepart;

namespace statepart {

// Accepts the shown page and its direct neighbours: for 3 that is 2, 3 and 4. The comparison is
// signed, so for page 0 the lower bound is -1 and pages 0 and 1 pass.
PageTitleGenerator::IconPages pagesNear(qint64 shown) {
    return [shown](std::size_t page) { return qint64(page) >= shown - 1 && qint64(page) <= shown + 1; };
}

// A missing file is the wanted result and passes silently. A failed removal is only logged, and a
// null why leaves out the success line but not the warning.
void removeStaleSnapshot(const QString& snapshot, const char* why) {
    QFile file(snapshot);
    if (!file.exists()) {
        return;
    }
    if (!file.remove()) {
        qCWarning(MosaroLogger::general(),
                  "[AI] Could not remove the snapshot %s (%s); the next save removes it",
                  qUtf8Printable(snapshot), qUtf8Printable(file.errorString()));
    } else if (why) {
        qCInfo(MosaroLogger::general(), "[AI] Removed the snapshot %s: %s", qUtf8Printable(snapshot), why);
    }
}

Check checkDatabase(LaunchpadDB& db, const std::function<bool(LaunchpadDB&)>& verify) {
    try {
        // A verify function from the environment takes the place of the database's own integrity
        // check.
        return (verify ? verify(db) : db.verifyIntegrity()) ? Check::passed : Check::failed;
    } catch (const std::exception& e) {
        // Any exception marks the database unusable, even when it is merely busy. The busy case is
        // still told apart, so that the caller can say the file is in use and not that it is
        // damaged. A check that simply returns false does not come through here.
        db.judgeUnusable();
        if (LaunchpadDB::isBusy(e)) {
            return Check::inUse;
        }
        qCCritical(MosaroLogger::database(), "Failed to run database integrity check: %s",
                   qUtf8Printable(sqliteError(e).description()));
        return Check::failed;
    }
}

} // namespace statepart

// ---------------------------------------------------------------- construction

MosaroState::Environment MosaroState::Environment::standard() {
    Environment env;
    env.databasePath = defaultDatabasePath();
    env.launchArguments = QCoreApplication::arguments();
    {
        // The factory is copied under the lock, so a later setDefaultScannerFactory does not
        // affect an environment already made.
        std::lock_guard lock(factoryMutex);
        env.scannerFactory = defaultFactorySlot();
    }
    env.defaults = UserDefaults::standardShared();
    return env;
}

void MosaroState::setDefaultScannerFactory(AppScannerFactory factory) {
    std::lock_guard lock(factoryMutex);
    defaultFactorySlot() = std::move(factory);
}

QString MosaroState::defaultDatabasePath() {
    return Utils::appSupportDirectory() + QStringLiteral("/db");
}

QString MosaroState::appStoreDatabasePath() {
    return Folders::home() +
           QStringLiteral("/Library/Containers/com.quorvane.mosaro.app/Data/Library/Application Support/db");
}

MosaroState::MosaroState(Environment environment, QObject* parent)
    : QObject(parent), env_(std::move(environment)), root_(LaunchpadRoot::create()) {
    // An environment built by hand may leave the defaults out; the code below uses them without a
    // check.
    if (!env_.defaults) {
        env_.defaults = UserDefaults::standardShared();
    }
    qCDebug(MosaroLogger::general(), "Initializing MosaroState");
    if (QCoreApplication::instance()) {
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { shutDown(); });
    }
    // A replacement of the database cut short by a crash or a kill leaves
    // its unfinished new file beside it; nothing else would ever remove it.
    DatabaseCreator::removeLeftoverTemporaryFiles(env_.databasePath);
    // Flag and file together choose the start. With neither, onboarding is shown and no database
    // is opened. A file without the flag counts as onboarding done, so the flag is set. The flag
    // without a file goes on to openDatabase, which reports databaseNotFound.
    const bool completed = env_.defaults->boolean(QStringLiteral("OnboardingCompleted"));
    const bool exists = QFileInfo::exists(env_.databasePath);
    if (!completed && !exists) {
        setState(State::onboarding);
        return;
    }
    if (!completed) {
        env_.defaults->setBool(QStringLiteral("OnboardingCompleted"), true);
    }
    openDatabase();
}

MosaroState::~MosaroState() {
    // On a normal quit aboutToQuit may have run this already; finished_ then makes the background
    // part return at once.
    shutDown();
}

void MosaroState::shutDown() {
    // Background work ends before the file may go back to a snapshot.
    stopBackgroundWorkAndWait();
    revertUnsettledAIChanges();
}

// ---------------------------------------------------------------- properties

void MosaroState::setIsReady(bool value) {
    publish(isReady_, value, &MosaroState::isReadyChanged);
}

void MosaroState::setIsEditMode(bool value) {
    publish(isEditMode_, value, &MosaroState::isEditModeChanged);
    // Runs on every call, not just when the value changes, so setting the same mode again posts
    // EditModeChanged again.
    handleEditModeChange();
}

void MosaroState::handleEditModeChange() {
    NotificationCenter::defaultCenter().post(QStringLiteral("EditModeChanged"), QVariant(isEditMode_));
    if (isEditMode_) {
        setRevealRequest(std::nullopt);
    } else {
        QPointer<MosaroState> self(this);
        // The selection is cleared in a queued step after edit mode has ended, and the state may
        // be gone by then, hence the QPointer.
        MainQueue::async([self] {
            if (self) {
                self->setSelectedItemIds({});
            }
        });
    }
}

void MosaroState::setSelectedItemIds(const QList<qint64>& ids) {
    publish(selectedItemIds_, ids, &MosaroState::selectedItemIdsChanged);
}

void MosaroState::setOpenGroup(const GroupPtr& group) {
    // Must come before publish, because it compares the coming group with the one still stored in
    // openGroup_.
    openGroupWillChange(group);
    publish(openGroup_, group, &MosaroState::openGroupChanged);
}

void MosaroState::openGroupWillChange(const GroupPtr& next) {
    if (!rootGridLayout) {
        return;
    }
    // Closing drops the captured geometry. Going from no group to a group captures it once, and
    // switching from one group straight to another keeps what was captured from the grid.
    if (!next) {
        rootGridLayout->capturedGeometry.reset();
    } else if (!openGroup_ && !rootGridLayout->capturedGeometry) {
        // Groups opened from the grid keep the grid's geometry while shown.
        rootGridLayout->capturedGeometry = rootGridLayout->currentGeometry();
    }
}

void MosaroState::setCurrentPageIndex(qint64 index) {
    // Compared before publish overwrites the old index. Setting the same page again therefore
    // starts no icon clean-up.
    const bool moved = index != currentPageIndex_;
    publish(currentPageIndex_, index, &MosaroState::currentPageIndexChanged);
    if (moved) {
        releaseStoredIconsOffScreen();
    }
}

void MosaroState::setCurrentGroupPageIndex(qint64 index) {
    publish(currentGroupPageIndex_, index, &MosaroState::currentGroupPageIndexChanged);
}

void MosaroState::setRevealRequest(const std::optional<RevealRequest>& request) {
    publish(revealRequest_, request, &MosaroState::revealRequestChanged);
}

void MosaroState::setState(State value) {
    publish(state_, value, &MosaroState::stateChanged);
}

void MosaroState::setRoot(const RootPtr& tree) {
    publish(root_, tree, &MosaroState::rootChanged);
}

void MosaroState::setErrorMessage(const std::optional<QString>& message) {
    publish(errorMessage_, message, &MosaroState::errorMessageChanged);
}

// The open group takes precedence over the root. The reference does not keep its container alive,
// so it should not be held across a change of openGroup_ or root_.
MosaroPagesContainer& MosaroState::currentContainer() const {
    if (openGroup_) {
        return *openGroup_;
    }
    return *root_;
}

qint64 MosaroState::currentContainerPageIndex() const {
    return openGroup_ ? currentGroupPageIndex_ : currentPageIndex_;
}

void MosaroState::closeOpenGroup() {
    if (rootGridLayout) {
        rootGridLayout->capturedGeometry.reset();
    }
    setOpenGroup(nullptr);
    // The group page index goes back to 0, so the next group does not open on a page number left
    // over from this one.
    setCurrentGroupPageIndex(0);
    setRevealRequest(std::nullopt);
}

// ---------------------------------------------------------------- start-up

void MosaroState::openDatabase() {
    // Each early return leaves the scanner unstarted and the file unreplaced. The state changes
    // are queued, so a listener connected right after the constructor still receives them, whereas
    // error messages are set at once. A failed check keeps loadingApps as the state, with the
    // error message telling what went wrong.
    qCDebug(MosaroLogger::database(), "Database path: %s", qUtf8Printable(env_.databasePath));
    QPointer<MosaroState> self(this);
    if (!QFileInfo::exists(env_.databasePath)) {
        qCInfo(MosaroLogger::database(), "Database not found");
        MainQueue::async([self] {
            if (self) {
                self->setState(State::databaseNotFound);
            }
        });
        return;
    }
    MainQueue::async([self] {
        if (self) {
            self->setState(State::loadingApps);
        }
    });
    qCInfo(MosaroLogger::database(), "Database found at %s", qUtf8Printable(env_.databasePath));
    // Cleared before anything is opened, so that startBackgroundScanning refuses until loadModel
    // has put a real tree on show.
    layoutOnShow_ = false;
    if (!QFileInfo(env_.databasePath).isFile()) {
        // Nothing to open: SQLite would stand in an empty database for it,
        // and the screen would call it damaged.
        qCCritical(MosaroLogger::database(), "The layout path %s is no file",
                   qUtf8Printable(env_.databasePath));
        setErrorMessage(notAFileMessage(env_.databasePath));
        return;
    }
    setDatabase(LaunchpadDB::open(env_.databasePath));
    // The tree on show is an empty placeholder until the load hands over.
    db_->beginTreeHandOver();
    const Check check = checkDatabase(*db_, env_.verifyIntegrity);
    if (check == Check::inUse) {
        // Locked by another program: not damaged, and not to be replaced.
        setErrorMessage(QString::fromLatin1(databaseInUseMessage));
        return;
    }
    if (check == Check::failed) {
        qCCritical(MosaroLogger::database(), "Database failed integrity check even after REINDEX");
        setErrorMessage(QString::fromLatin1(integrityFailedMessage));
        return;
    }
    // Migrations change the file, so they run only after the integrity check has passed, and
    // before loadTree reads the result.
    db_->runMigrations();
    qCInfo(MosaroLogger::database(), "Successfully ran migrations on existing database");
    loadModel();
}

void MosaroState::loadModel() {
    qCDebug(MosaroLogger::general(), "Loading model data");
    QPointer<MosaroState> self(this);
    // The background job shares ownership of this database, so the load can finish even if db_ is
    // replaced meanwhile.
    std::shared_ptr<LaunchpadDB> db = db_;
    if (db) {
        db->beginTreeHandOver();
    }
    GlobalQueue::async(
        [self, db] {
            if (!db) {
                qCCritical(MosaroLogger::database(), "Can't load tree");
                return;
            }
            RootPtr tree;
            try {
                // A lock held by another program may be brief, so a busy database is tried again
                // before the load counts as failed.
                tree = LaunchpadDB::retryWhileBusy([&db] { return db->loadTree(); });
            } catch (const std::exception& e) {
                // A database still busy after the retries gets the in-use message. Any other
                // failure is described as an unreadable layout, while the log line below keeps the
                // original SQLite text.
                const Error error = LaunchpadDB::isBusy(e)
                                        ? Error(QStringLiteral("SQLite"), sqliteError(e).code(),
                                                QString::fromLatin1(databaseInUseMessage))
                                        : unreadableLayoutError(sqliteError(e));
                qCCritical(MosaroLogger::database(), "Error loading apps: %s",
                           qUtf8Printable(sqliteError(e).description()));
                MainQueue::async([self, error] {
                    if (self) {
                        self->failLoad(error);
                    }
                });
                return;
            }
            MainQueue::asyncAfter(0.1, [self, tree, db] {
                if (!self) {
                    return;
                }
                // The old tree is held here so that it outlives setRoot and can be released once
                // the new one is on show.
                const RootPtr old = self->root_;
                db->endTreeHandOver();
                // Must be set before startBackgroundScanning below, which returns without a
                // scanner while this is false.
                self->layoutOnShow_ = true;
                self->setRoot(tree);
                self->setState(State::ready);
                self->setIsReady(true);
                self->setErrorMessage(std::nullopt);
                self->startBackgroundScanning();
                // Reloading could hand back the same tree, which must not be released while it is
                // on show.
                if (old && old != tree) {
                    MosaroModel::releaseTree(old);
                }
                // Comes after setRoot and uses the current page index to decide which icons stay
                // in memory.
                self->precacheIcons(tree);
            });
        },
        QualityOfService::UserInitiated);
}

void MosaroState::failLoad(const Error& error) {
    // A failed load is shown as such: the scanner stays off and nothing is
    // saved until a load succeeds, so the file keeps the user's layout.
    layoutOnShow_ = false;
    // The hand-over begun in loadModel is not ended here; only a successful load calls
    // endTreeHandOver. The tree that was on show stays in root_.
    setErrorMessage(error.description());
    setIsReady(false);
}

void MosaroState::setDatabase(std::shared_ptr<LaunchpadDB> db) {
    // A null database is accepted and simply leaves the state without one; the set-up below is for
    // a real one.
    db_ = std::move(db);
    if (!db_) {
        return;
    }
    // Large icons stay stored until a page shows them.
    db_->setLargeIconsOnDemand(true);
    QPointer<MosaroState> self(this);
    // The handler hops to the main queue before it touches the state or its toast manager. The
    // self check has to happen there, since the state can be destroyed between the failure and the
    // toast.
    db_->setSaveFailureHandler([self](const Error& error) {
        MainQueue::async([self, error] {
            if (self && self->toastManager) {
                // The change stays in memory; the next save that works writes it.
                QString message = localizedFormat("layout_save_failed", error.description());
                // The general message with the error text is the default; a read-only file and a
                // moved file each replace it with a text of their own.
                if (LaunchpadDB::isReadOnly(error)) {
                    message = localized("layout_save_read_only");
                } else if (error.domain() == QLatin1String("LaunchpadDB") &&
                           error.code() == LaunchpadDB::fileMovedErrorCode) {
                    message = localized("layout_file_moved_not_saved");
                }
                self->toastManager->show(Toast{QUuid::createUuid(), message, ToastType::error, 5.0});
            }
        });
    });
    db_->setFileChangeHandler([self](const LaunchpadDB::FileChange& change) {
        MainQueue::async([self, change] {
            if (self && self->toastManager) {
                // A file made anew needs no name in its message. For a replaced one, the toast
                // shows just the file name of the path, without its folders.
                const QString message = change.kind == LaunchpadDB::FileChange::Kind::madeAnew
                                            ? localized("layout_file_gone_saved_anew")
                                            : localizedFormat("layout_file_replaced_saved_beside",
                                                              QFileInfo(change.path).fileName());
                self->toastManager->show(Toast{QUuid::createUuid(), message, ToastType::warning, 8.0});
            }
        });
    });
    // The flag is captured by itself and not through this, so the database can ask without
    // touching the state object.
    db_->setAIChangeUndecided([undecided = aiChangeUndecided_] { return undecided->load(); });
    // The snapshot path is fixed when the handler is set. While a change is undecided the snapshot
    // stays, because a Revert still needs it; the first save after the decision removes it.
    db_->setSavedHandler([undecided = aiChangeUndecided_, snapshot = snapshotPath()] {
        if (!undecided->load()) {
            removeStaleSnapshot(snapshot, "a layout was saved since, with no AI change undecided");
        }
    });
}

void MosaroState::precacheIcons(const RootPtr& tree) {
    if (Configuration::shared().optimizationMode() == OptimizationMode::memory) {
        qCDebug(MosaroLogger::general(), "Skipping icon pre-population (optimization mode: %s)", "memory");
        return;
    }
    qCDebug(MosaroLogger::general(), "Pre-populating icon cache for speed optimization");
    // The scanner changes the nodes on the main thread, so the background
    // work reads copies of what it needs, taken here. Only the pages near
    // the one on show keep their icons in memory; the others are stored for
    // the grid to read back when it shows them.
    struct Job {
        AppPtr node;
        MosaroAppNode probe;
        bool keep;
    };
    // Nearness is worked out once, on the main thread; turning the page while the job runs does
    // not change which icons it keeps.
    const QSet<const MosaroAppNode*> near = appsNearTheShownPage(tree);
    std::vector<Job> jobs;
    for (const NodePtr& node : MosaroModel::allNodes(tree)) {
        if (node->kind() == NodeKind::app) {
            auto app = std::static_pointer_cast<MosaroAppNode>(node);
            // Apps that already have an icon in memory are passed over, so a repeated call only
            // fills gaps.
            if (app->iconCache.isNull()) {
                MosaroAppNode probe(app->id, app->title, app->uuid);
                probe.bundleId = app->bundleId;
                probe.customPath = app->customPath;
                probe.smallIconCache = app->smallIconCache;
                jobs.push_back({app, std::move(probe), near.contains(app.get())});
            }
        }
    }
    qCDebug(MosaroLogger::general(), "Found %ld apps to pre-cache", long(jobs.size()));
    // Icons are read in the background and handed to the nodes on the main
    // queue, where the views read them.
    std::shared_ptr<LaunchpadDB> db = db_;
    iconPrecache_.async(
        [jobs = std::move(jobs), db](const TaskGroup::StopFlag& stop) {
            QElapsedTimer timer;
            timer.start();
            // Bundle id and custom path travel with the icon, so that the hand-over can tell
            // whether the node still stands for the same app.
            struct Loaded {
                AppPtr node;
                std::optional<QString> bundleId;
                std::optional<QString> customPath;
                QImage icon;
            };
            QSet<QString> stored;
            if (db) {
                try {
                    // If the list cannot be read, stored stays empty and the work goes on; icons
                    // already in the database are then loaded again.
                    stored = db->uuidsWithStoredIcon();
                } catch (const std::exception& e) {
                    qCWarning(MosaroLogger::database(), "Could not list the stored icons: %s", e.what());
                }
            }
            std::vector<Loaded> loaded;
            long storedNow = 0;
            for (const Job& job : jobs) {
                if (stop.load()) {
                    break; // quitting: the next start stores the rest
                }
                if (stored.contains(job.probe.uuid) || (!job.keep && !db)) {
                    continue; // read back from the database, or from the bundle, when shown
                }
                QImage icon = Utils::iconForApp(job.probe, db.get());
                if (icon.isNull()) {
                    continue;
                }
                if (job.keep) {
                    // Near pages keep the icon in memory and it is not written here.
                    loaded.push_back({job.node, job.probe.bundleId, job.probe.customPath, std::move(icon)});
                    continue;
                }
                // The database is non-null here, because a job without keep and without a database
                // was skipped above.
                try {
                    db->persistIcons(LaunchpadDB::IconEntry{job.probe.id, job.probe.uuid, job.probe.title,
                                                            icon, job.probe.smallIconCache});
                    // Two items can carry the same uuid; noting it here lets the loop skip the
                    // second.
                    stored.insert(job.probe.uuid);
                    ++storedNow;
                } catch (const std::exception& e) {
                    // One icon that cannot be written is logged and the loop goes on with the next
                    // app.
                    qCCritical(MosaroLogger::database(), "Failed to persist icon for app %s: %s",
                               qUtf8Printable(job.probe.title), e.what());
                }
            }
            qCDebug(MosaroLogger::general(), "Pre-cached %ld icons in %s seconds",
                    long(loaded.size()) + storedNow,
                    qUtf8Printable(QString::number(timer.elapsed() / 1000.0, 'f', 2)));
            if (storedNow > 0) {
                MemoryFootprint::returnFreedMemory();
            }
            // Also reached after a stop, so icons loaded before the break are still handed over.
            MainQueue::async([loaded = std::move(loaded)] {
                for (const Loaded& l : loaded) {
                    // An item the scanner pointed elsewhere meanwhile keeps
                    // waiting for its own icon.
                    if (l.node->iconCache.isNull() && l.node->bundleId == l.bundleId &&
                        l.node->customPath == l.customPath) {
                        l.node->iconCache = l.icon;
                    }
                }
            });
        },
        QualityOfService::Utility);
}

// Safe to call again, since a running scanner, missing factory or finished state makes it return.
// Those who lift one of the waiting conditions below have to call it again; nothing here tries
// later by itself.
void MosaroState::startBackgroundScanning() {
    if (finished_) {
        return;
    }
    if (env_.launchArguments.contains(QStringLiteral("-ui-testing"))) {
        qCInfo(MosaroLogger::general(), "Skipping background app scanning due to -ui-testing argument");
        return;
    }
    if (scanner_ || !env_.scannerFactory) {
        return;
    }
    if (isAIPendingConfirmation) {
        // What it found would be written with the change, or taken back with it.
        qCInfo(MosaroLogger::general(), "Background app scanning waits for Keep or Revert of the AI change");
        return;
    }
    if (!layoutOnShow_) {
        // It would fill the empty grid on show and save it over the file.
        qCInfo(MosaroLogger::general(), "Background app scanning waits for a layout read from the database");
        return;
    }
    scanner_ = env_.scannerFactory();
    // A factory may decline by returning null; scanner_ then stays empty and a later call asks it
    // again.
    if (!scanner_) {
        return;
    }
    scanner_->start(*this);
    qCInfo(MosaroLogger::general(), "Started background app scanning");
}

void MosaroState::stopBackgroundScanning() {
    if (scanner_) {
        scanner_->stop();
    }
    // With the scanner dropped, a later startBackgroundScanning gets a new one from the factory
    // and does not resume this one.
    scanner_.reset();
    qCInfo(MosaroLogger::general(), "Stopped background app scanning");
}

void MosaroState::stopBackgroundWorkAndWait() {
    if (finished_) {
        return;
    }
    // Set before the waits, so a second call returns at once and startBackgroundScanning cannot
    // bring up a new scanner during shutdown.
    finished_ = true;
    // Everything is told first, so that the waits below overlap.
    if (scanner_) {
        scanner_->stop();
    }
    iconPrecache_.cancel();
    layoutWork_.cancel();
    if (db_) {
        db_->stopStoringMissingIcons();
    }
    if (scanner_) {
        // The scanner must still exist for this wait, so it is dropped only afterwards, in
        // stopBackgroundScanning.
        scanner_->stopAndWait();
    }
    stopBackgroundScanning();
    iconPrecache_.cancelAndWait();
    layoutWork_.cancelAndWait();
    if (db_) {
        // Comes last, because the workers above may have queued writes up to the moment they
        // ended.
        db_->drainPersistenceQueue();
    }
    qCInfo(MosaroLogger::general(), "Background work finished");
}

// ---------------------------------------------------------------- icons

QSet<const MosaroAppNode*> MosaroState::appsNearTheShownPage(const RootPtr& tree) const {
    // The set holds raw pointers as identities only; it is good for as long as the tree and the
    // open group keep their nodes alive.
    QSet<const MosaroAppNode*> near;
    if (!tree) {
        return near;
    }
    auto add = [&near](const std::vector<AppPtr>& apps) {
        for (const AppPtr& app : apps) {
            near.insert(app.get());
        }
    };
    const PageTitleGenerator::IconPages isNear = pagesNear(currentPageIndex_);
    for (std::size_t i = 0; i < tree->pages.size(); ++i) {
        if (isNear(i)) {
            add(MosaroModel::allItems(tree->pages[i]));
        }
    }
    // The open group's apps count as near whatever page the group sits on, since they are what is
    // being shown.
    if (openGroup_) {
        add(MosaroModel::allAppsInGroup(openGroup_));
    }
    return near;
}

void MosaroState::releaseIconsOffScreen() {
    if (!root_) {
        return;
    }
    const QSet<const MosaroAppNode*> kept = appsNearTheShownPage(root_);
    // Drops the icon of every far app whether or not the database has a copy, unlike
    // releaseStoredIconsOffScreen. The small icons are left in place.
    for (const AppPtr& app : MosaroModel::allApps(root_)) {
        if (!kept.contains(app.get())) {
            app->iconCache = QImage();
        }
    }
    MemoryFootprint::returnFreedMemory();
}

void MosaroState::releaseStoredIconsOffScreen() {
    // Only speed mode with a database comes this far, as an icon is dropped below only if it can
    // be read back.
    if (!db_ || Configuration::shared().optimizationMode() != OptimizationMode::speed) {
        return;
    }
    QPointer<MosaroState> self(this);
    GlobalQueue::async(
        [self, db = db_] {
            QSet<QString> stored;
            try {
                // The query runs off the main thread, so turning a page does not wait for the
                // database. If it fails nothing is dropped, as no icon is then known to be stored.
                stored = db->uuidsWithStoredIcon();
            } catch (const std::exception& e) {
                qCWarning(MosaroLogger::database(), "Could not list the stored icons: %s", e.what());
                return;
            }
            MainQueue::async([self, db, stored = std::move(stored)] {
                // The list belongs to the database it was read from. If another one has been set
                // since, the uuids may have no icon there, so the result is thrown away.
                if (!self || self->db_ != db || !self->root_) {
                    return;
                }
                // Worked out again at this point and not when the job was queued. After a quick
                // move from page 1 to page 5, the icons around page 5 are the ones kept.
                const QSet<const MosaroAppNode*> near = self->appsNearTheShownPage(self->root_);
                for (const AppPtr& app : MosaroModel::allApps(self->root_)) {
                    if (!near.contains(app.get()) && stored.contains(app->uuid)) {
                        app->iconCache = QImage();
                    }
                }
            });
        },
        QualityOfService::Utility);
}

void MosaroState::regenerateIcons() {
    qCInfo(MosaroLogger::general(),
           "Regenerating icons - clearing image cache and all icon caches in memory");
    // The stored images are cleared before the ones in memory. Without a database only the nodes'
    // icons are emptied; nothing is reloaded here.
    if (db_) {
        db_->clearImageCache();
    }
    for (const AppPtr& app : MosaroModel::allApps(root_)) {
        app->iconCache = QImage();
        app->smallIconCache = QImage();
    }
    qCInfo(MosaroLogger::general(), "Icon caches cleared successfully");
}

// ---------------------------------------------------------------- housekeeping

void MosaroState::cleanUpAfterEdit() {
    QPointer<MosaroState> self(this);
    // The order of the two delays matters: a page whose only item is an empty group becomes empty
    // itself once the group is removed at 0.1 seconds, and the page step at 0.3 seconds can then
    // take it away.
    MainQueue::asyncAfter(0.1, [self] {
        if (self) {
            self->removeEmptyGroupsAndSave();
        }
    });
    MainQueue::asyncAfter(0.3, [self] {
        if (self) {
            self->removeEmptyPagesAndSave();
        }
    });
}

void MosaroState::removeEmptyGroupsAndSave() {
    const bool removed = root_ && MosaroModel::removeEmptyGroups(root_) > 0;
    // Checked even when nothing was removed here, since the open group may have left the tree some
    // other way.
    closeOpenGroupIfGone();
    if (!removed) {
        return;
    }
    // The tree was changed in place and root_ is still the same pointer, so the change is
    // announced by hand.
    emit objectWillChange();
    saveLayout(LayoutWriter::housekeeping);
}

bool MosaroState::closeOpenGroupIfGone() {
    // Returns true only when a group was really closed; no open group, or one still in the tree,
    // gives false.
    if (!openGroup_ || MosaroModel::holds(root_, openGroup_)) {
        return false;
    }
    qCInfo(MosaroLogger::general(), "The open group left the grid; closing it");
    closeOpenGroup();
    return true;
}

void MosaroState::removeEmptyPagesAndSave() {
    // Done before the container is chosen, so that the page count below is not taken from a group
    // that has left the grid.
    closeOpenGroupIfGone();
    MosaroPagesContainer& container = currentContainer();
    const std::size_t before = container.pages.size();
    if (MosaroModel::removeEmptyPages(root_) == 0) {
        return;
    }
    // Empty pages are removed from the whole tree, but the page index only needs adjusting if the
    // container on show lost some: 4 pages before and 3 after post the notice, while a loss
    // elsewhere just saves.
    if (container.pages.size() < before) {
        NotificationCenter::defaultCenter().post(QStringLiteral("PagesRemovedAdjustCurrentPage"),
                                                 QVariant::fromValue(static_cast<void*>(&container)));
    }
    emit objectWillChange();
    saveLayout(LayoutWriter::housekeeping);
}

namespace {

// Gives the words that end the log line when a save is refused.
const char* writerName(MosaroState::LayoutWriter writer) {
    switch (writer) {
    case MosaroState::LayoutWriter::person:
        return "an edit";
    case MosaroState::LayoutWriter::housekeeping:
        return "the clean-up";
    case MosaroState::LayoutWriter::scanner:
        return "the scanner";
    case MosaroState::LayoutWriter::aiDecision:
        return "the AI change's Keep";
    }
    return "";
}

} // namespace

// The gate for saveLayout and saveLayoutAndWait. Without a database or a tree nothing may be
// written. While an AI change waits for a decision, the only writer let through is the decision
// itself.
bool MosaroState::mayWriteLayout(LayoutWriter writer) const {
    if (!db_ || !root_) {
        return false;
    }
    if (!isAIPendingConfirmation || writer == LayoutWriter::aiDecision) {
        return true;
    }
    // Written now, it would be taken back with the change by a Revert, a
    // quit or a start after a crash.
    if (writer == LayoutWriter::housekeeping) {
        qCDebug(MosaroLogger::general(), "[AI] The clean-up is written with the AI change's Keep");
    } else {
        qCWarning(MosaroLogger::general(), "[AI] Not written while an AI change waits: %s",
                  writerName(writer));
    }
    return false;
}

bool MosaroState::saveLayout(LayoutWriter writer) {
    if (!mayWriteLayout(writer)) {
        return false;
    }
    db_->persistRoot(root_, true);
    // True means that the tree was handed to the database, not that the write worked. A failed
    // save is reported through the handler set in setDatabase.
    return true;
}

bool MosaroState::saveLayoutAndWait(LayoutWriter writer) {
    if (!mayWriteLayout(writer)) {
        return false;
    }
    // The database stays alive for the wait, whatever the state does meanwhile.
    const std::shared_ptr<LaunchpadDB> db = db_;
    // The second argument is false for the scanner alone; saveLayout passes true for every writer.
    db->persistRootSync(root_, writer != LayoutWriter::scanner);
    return true;
}

// Calls are not merged: two calls give two timers and two saves, and layoutSavesDue_ stands at 2
// until the first one fires. Whether the writer may save is judged when the timer fires, so an AI
// change that starts waiting in between blocks it.
void MosaroState::saveLayoutSoon(LayoutWriter writer, double seconds, const char* logLine) {
    ++layoutSavesDue_;
    QPointer<MosaroState> self(this);
    // The log line is captured as a bare pointer, so it must outlive the delay, as a string
    // literal does.
    MainQueue::asyncAfter(seconds, [self, writer, logLine] {
        if (!self) {
            return;
        }
        // Lowered before the save and regardless of its outcome, so a refused save does not leave
        // the count raised.
        --self->layoutSavesDue_;
        if (logLine) {
            qCDebug(MosaroLogger::database(), "%s", logLine);
        }
        self->saveLayout(writer);
    });
}

// ---------------------------------------------------------------- scanner counters

void MosaroState::incrementScannerScanCount() {
    // This one lock covers both the scan count and the diagnostics, so they can be updated and
    // read from different threads.
    std::lock_guard lock(scannerScanCountLock_);
    ++scannerScanCount_;
}

void MosaroState::addScannerDiagnostics(qint64 added, qint64 removed, qint64 pathUpdates,
                                        qint64 duplicateBundleIds, qint64 serializedIcons) {
    // The arguments are amounts to add, not new totals: 3 added apps and then 2 give 5. All five
    // sums change under one hold of the lock, so a reader never sees half an update.
    std::lock_guard lock(scannerScanCountLock_);
    scannerDiagnostics_.addedAppCount += added;
    scannerDiagnostics_.removedAppCount += removed;
    scannerDiagnostics_.pathUpdateCount += pathUpdates;
    scannerDiagnostics_.duplicateBundleIdCount += duplicateBundleIds;
    scannerDiagnostics_.serializedIconCount += serializedIcons;
}

qint64 MosaroState::scannerScanCount() const {
    std::lock_guard lock(scannerScanCountLock_);
    return scannerScanCount_;
}

MosaroState::ScannerCumulativeDiagnostics MosaroState::scannerDiagnostics() const {
    std::lock_guard lock(scannerScanCountLock_);
    // Returned as a copy made under the lock; later scans do not change what the caller holds.
    return scannerDiagnostics_;
}

} // namespace mosaro

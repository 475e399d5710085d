#include "model/MosaroState.h"

#include "discovery/PageTitleGenerator.h"
#include "model/DatabaseCreator.h"
#include "model/LaunchpadDB.h"
#include "model/LaunchpadGroup.h"
#include "model/LaunchpadRoot.h"
#include "model/MosaroAppNode.h"
#include "model/MosaroPageNode.h"
#include "platform/Dialogs.h"
#include "platform/Dispatch.h"
#include "platform/Folders.h"
#include "platform/MemoryFootprint.h"
#include "platform/NotificationCenter.h"
#include "platform/RegularFile.h"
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

#include <SQLiteCpp/Statement.h>

namespace mosaro {
namespace {

std::mutex factoryMutex;
AppScannerFactory& defaultFactorySlot() {
    static AppScannerFactory factory;
    return factory;
}

// The page on show and its neighbours: a new grid reads their icons at once
// (the others are read and stored in the background, precacheIcons), and
// their applications keep their icons in memory.
PageTitleGenerator::IconPages pagesNear(qint64 shown) {
    return [shown](std::size_t page) { return qint64(page) >= shown - 1 && qint64(page) <= shown + 1; };
}

Error asError(const std::exception& e) {
    if (const auto* error = dynamic_cast<const Error*>(&e)) {
        return *error;
    }
    return sqliteError(e);
}

// What the set-up screen says about a layout path that is no file.
QString notAFileMessage(const QString& path) {
    const QString what = QFileInfo(path).isDir() ? QStringLiteral("is a folder, not a layout file")
                                                 : QStringLiteral("is not a layout file");
    return QStringLiteral("The layout at %1 %2. Start from scratch or load a saved layout; it is kept "
                          "beside the new one.")
        .arg(path, what);
}

// A load that failed, in words for the set-up screen.
Error unreadableLayoutError(const Error& error) {
    return Error(error.domain(), error.code(),
                 QStringLiteral("The layout could not be read (%1). Start from scratch or load a saved "
                                "layout; this file is kept as it is.")
                     .arg(error.description()));
}

// Removes the snapshot once no AI change waits on it (why, when given, goes
// to the log); one that cannot be removed now goes with the next save that
// is written, so no later start can take it back.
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

// A layout made in the background that arrives after the quit began: it is
// not put in place, and the one there stays.
void dropLayoutMadeDuringQuit(const QString& made) {
    qCInfo(MosaroLogger::database(), "Quitting: the new layout is not put in place");
    QFile::remove(made);
}

// Whether the layout's last write happened while an AI change was undecided.
// A layout that cannot be read counts as undecided: putting the snapshot
// back keeps it beside.
bool markedUndecided(const QString& layout) {
    try {
        return LaunchpadDB::marksAIChangeUndecided(layout);
    } catch (const std::exception& e) {
        qCWarning(MosaroLogger::general(), "[AI] Could not read the layout's AI change mark: %s", e.what());
        return true;
    }
}

enum class Check { passed, failed, inUse };

// The check of a database just opened. Only another program's lock is "in
// use"; a check that cannot run for any other reason counts as failed, and
// the file is then not saved over.
Check checkDatabase(LaunchpadDB& db, const std::function<bool(LaunchpadDB&)>& verify) {
    try {
        return (verify ? verify(db) : db.verifyIntegrity()) ? Check::passed : Check::failed;
    } catch (const std::exception& e) {
        db.judgeUnusable();
        if (LaunchpadDB::isBusy(e)) {
            return Check::inUse;
        }
        qCCritical(MosaroLogger::database(), "Failed to run database integrity check: %s",
                   qUtf8Printable(asError(e).description()));
        return Check::failed;
    }
}

} // namespace

// ---------------------------------------------------------------- construction

MosaroState::Environment MosaroState::Environment::standard() {
    Environment env;
    env.databasePath = defaultDatabasePath();
    env.launchArguments = QCoreApplication::arguments();
    {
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
    shutDown();
}

void MosaroState::shutDown() {
    // Background work ends before the file may go back to a snapshot.
    stopBackgroundWorkAndWait();
    revertUnsettledAIChanges();
}

void MosaroState::revertUnsettledAIChanges() {
    // AI changes nobody settled do not outlive the window or the process: the
    // file goes back to the snapshot taken before them.
    if (isAIPendingConfirmation && QFileInfo::exists(snapshotPath())) {
        isAIPendingConfirmation = false;
        restoreAISnapshotFile();
    }
}

// ---------------------------------------------------------------- properties

void MosaroState::setIsReady(bool value) {
    publish(isReady_, value, &MosaroState::isReadyChanged);
}

void MosaroState::setIsEditMode(bool value) {
    publish(isEditMode_, value, &MosaroState::isEditModeChanged);
    handleEditModeChange();
}

void MosaroState::handleEditModeChange() {
    NotificationCenter::defaultCenter().post(QStringLiteral("EditModeChanged"), QVariant(isEditMode_));
    if (isEditMode_) {
        setRevealRequest(std::nullopt);
    } else {
        QPointer<MosaroState> self(this);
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
    openGroupWillChange(group);
    publish(openGroup_, group, &MosaroState::openGroupChanged);
}

void MosaroState::openGroupWillChange(const GroupPtr& next) {
    if (!rootGridLayout) {
        return;
    }
    if (!next) {
        rootGridLayout->capturedGeometry.reset();
    } else if (!openGroup_ && !rootGridLayout->capturedGeometry) {
        // Groups opened from the grid keep the grid's geometry while shown.
        rootGridLayout->capturedGeometry = rootGridLayout->currentGeometry();
    }
}

void MosaroState::setCurrentPageIndex(qint64 index) {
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
    setCurrentGroupPageIndex(0);
    setRevealRequest(std::nullopt);
}

// ---------------------------------------------------------------- start-up

void MosaroState::openDatabase() {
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
    db_->runMigrations();
    qCInfo(MosaroLogger::database(), "Successfully ran migrations on existing database");
    loadModel();
}

void MosaroState::loadModel() {
    qCDebug(MosaroLogger::general(), "Loading model data");
    QPointer<MosaroState> self(this);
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
                tree = LaunchpadDB::retryWhileBusy([&db] { return db->loadTree(); });
            } catch (const std::exception& e) {
                const Error error = LaunchpadDB::isBusy(e)
                                        ? Error(QStringLiteral("SQLite"), asError(e).code(),
                                                QString::fromLatin1(databaseInUseMessage))
                                        : unreadableLayoutError(asError(e));
                qCCritical(MosaroLogger::database(), "Error loading apps: %s",
                           qUtf8Printable(asError(e).description()));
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
                const RootPtr old = self->root_;
                db->endTreeHandOver();
                self->layoutOnShow_ = true;
                self->setRoot(tree);
                self->setState(State::ready);
                self->setIsReady(true);
                self->setErrorMessage(std::nullopt);
                self->startBackgroundScanning();
                if (old && old != tree) {
                    MosaroModel::releaseTree(old);
                }
                self->precacheIcons(tree);
            });
        },
        QualityOfService::UserInitiated);
}

void MosaroState::failLoad(const Error& error) {
    // A failed load is shown as such: the scanner stays off and nothing is
    // saved until a load succeeds, so the file keeps the user's layout.
    layoutOnShow_ = false;
    setErrorMessage(error.description());
    setIsReady(false);
}

void MosaroState::setDatabase(std::shared_ptr<LaunchpadDB> db) {
    db_ = std::move(db);
    if (!db_) {
        return;
    }
    // Large icons stay stored until a page shows them.
    db_->setLargeIconsOnDemand(true);
    QPointer<MosaroState> self(this);
    db_->setSaveFailureHandler([self](const Error& error) {
        MainQueue::async([self, error] {
            if (self && self->toastManager) {
                // The change stays in memory; the next save that works writes it.
                QString message = localizedFormat("layout_save_failed", error.description());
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
                const QString message = change.kind == LaunchpadDB::FileChange::Kind::madeAnew
                                            ? localized("layout_file_gone_saved_anew")
                                            : localizedFormat("layout_file_replaced_saved_beside",
                                                              QFileInfo(change.path).fileName());
                self->toastManager->show(Toast{QUuid::createUuid(), message, ToastType::warning, 8.0});
            }
        });
    });
    db_->setAIChangeUndecided([undecided = aiChangeUndecided_] { return undecided->load(); });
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
    const QSet<const MosaroAppNode*> near = appsNearTheShownPage(tree);
    std::vector<Job> jobs;
    for (const NodePtr& node : MosaroModel::allNodes(tree)) {
        if (node->kind() == NodeKind::app) {
            auto app = std::static_pointer_cast<MosaroAppNode>(node);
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
            struct Loaded {
                AppPtr node;
                std::optional<QString> bundleId;
                std::optional<QString> customPath;
                QImage icon;
            };
            QSet<QString> stored;
            if (db) {
                try {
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
                    loaded.push_back({job.node, job.probe.bundleId, job.probe.customPath, std::move(icon)});
                    continue;
                }
                try {
                    db->persistIcons(LaunchpadDB::IconEntry{job.probe.id, job.probe.uuid, job.probe.title,
                                                            icon, job.probe.smallIconCache});
                    stored.insert(job.probe.uuid);
                    ++storedNow;
                } catch (const std::exception& e) {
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
    if (!layoutOnShow_) {
        // It would fill the empty grid on show and save it over the file.
        qCInfo(MosaroLogger::general(), "Background app scanning waits for a layout read from the database");
        return;
    }
    scanner_ = env_.scannerFactory();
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
    scanner_.reset();
    qCInfo(MosaroLogger::general(), "Stopped background app scanning");
}

void MosaroState::stopBackgroundWorkAndWait() {
    if (finished_) {
        return;
    }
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
        scanner_->stopAndWait();
    }
    stopBackgroundScanning();
    iconPrecache_.cancelAndWait();
    layoutWork_.cancelAndWait();
    if (db_) {
        db_->drainPersistenceQueue();
    }
    qCInfo(MosaroLogger::general(), "Background work finished");
}

// ---------------------------------------------------------------- replacing the grid

void MosaroState::enterLoadingPhase() {
    stopBackgroundScanning();
    setIsReady(false);
    setState(State::loadingApps);
    closeOpenGroup();
}

void MosaroState::closeDatabase() {
    if (db_) {
        db_->drainPersistenceQueue();
    }
    db_.reset();
}

void MosaroState::reportFailure(const char* toastKey) {
    if (toastManager) {
        toastManager->show(Toast{QUuid::createUuid(), localized(toastKey), ToastType::error, 3.0});
    }
}

void MosaroState::createNewDatabase(std::function<void(bool)> completion) {
    if (refusesReplacingWhileAIChangeWaits("A new layout")) {
        if (completion) {
            completion(false);
        }
        return;
    }
    enterLoadingPhase();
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
                QDir().mkpath(QFileInfo(target).absolutePath());
                auto connection = DatabaseCreator::createDatabase(fresh);
                if (!connection) {
                    throw Error(QStringLiteral("Cant create empty DB"), 0,
                                QStringLiteral("The database schema is missing from the application"));
                }
                auto db = LaunchpadDB::fromConnection(std::move(*connection));
                db->clearRemovedApps();
                tree = DatabaseCreator::buildInitialTree(std::nullopt, iconPages,
                                                         [&stop] { return stop.load(); });
                tree->resetIdCounter();
                db->persistRootSync(tree, false);
                if (!db->verifyIntegrity()) {
                    throw Error(QStringLiteral("Cant create empty DB"), 0,
                                QStringLiteral("The new database failed the integrity check"));
                }
            } catch (const std::exception& e) {
                failure = asError(e);
            }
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
                self->publishNewDatabase(tree);
                self->db_->persistRoot(tree, true);
                // The save holds its own copies of the icons it writes; their
                // memory goes back to the system once it has written them.
                self->releaseIconsOffScreen();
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

void MosaroState::importDatabase(const QString& sourcePath, bool clearBookmarks, bool assignPageCategories,
                                 std::function<void()> success, std::function<void(const Error&)> failure) {
    if (refusesReplacingWhileAIChangeWaits("An imported layout")) {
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
                DatabaseCreator::prepareImport(sourcePath, clearBookmarks, copy);
                auto staged = LaunchpadDB::open(copy);
                tree = staged->loadTree();
                if (assignPageCategories) {
                    PageTitleGenerator::assignPageCategories(tree);
                }
            } catch (const std::exception& e) {
                error = asError(e);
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

std::optional<Error> MosaroState::replaceLiveDatabase(const QString& prepared) {
    try {
        closeDatabase();
        // The file being replaced is kept beside it, never just overwritten.
        keptDatabaseCopy_.reset();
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
        QFile::remove(prepared);
        return asError(e);
    }
}

void MosaroState::reopenLiveDatabaseIfClosed() {
    if (!db_ && QFileInfo::exists(env_.databasePath)) {
        setDatabase(LaunchpadDB::open(env_.databasePath));
    }
}

void MosaroState::publishNewDatabase(const RootPtr& tree) {
    setDatabase(LaunchpadDB::open(env_.databasePath));
    layoutOnShow_ = true;
    const RootPtr old = root_;
    setRoot(tree);
    emit objectWillChange();
    setState(State::ready);
    setIsReady(true);
    setErrorMessage(std::nullopt);
    // A layout read from elsewhere may carry empty groups or pages.
    cleanUpAfterEdit();
    startBackgroundScanning();
    if (old && old != tree) {
        MosaroModel::releaseTree(old);
    }
    precacheIcons(tree);
}

void MosaroState::enterLoadingForImport() {
    stopBackgroundScanning();
    setIsReady(false);
    setState(State::loadingApps);
    closeOpenGroup();
}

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

void MosaroState::showLoadFailure(const Error& error) {
    if (!layoutOnShow_) {
        showSetupFailure(QStringLiteral("The layout could not be loaded: ") + error.description());
    }
}

void MosaroState::showSetupFailure(const QString& text) {
    setErrorMessage(text);
    setIsReady(false);
}

void MosaroState::runImport(const QString& sourcePath, bool clearBookmarks, bool assignPageCategories,
                            const char* failureLog, const char* failureToastKey) {
    if (refusesReplacingWhileAIChangeWaits("An imported layout")) {
        return;
    }
    enterLoadingPhase();
    QPointer<MosaroState> self(this);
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
    runImport(source, true, false, "Failed to import App Store DB: %s", "import_appstore_db_failed");
}

void MosaroState::rebuildFromFileSystem(std::function<void()> completion) {
    if (refusesReplacingWhileAIChangeWaits("A rebuilt layout")) {
        return;
    }
    enterLoadingPhase();
    QPointer<MosaroState> self(this);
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
                tree = DatabaseCreator::buildInitialTree(std::nullopt, iconPages,
                                                         [&stop] { return stop.load(); });
                tree->resetIdCounter();
                if (db) {
                    db->clearRemovedApps();
                    db->clearImageCache();
                    db->persistHandedOverRoot(tree, true);
                }
            } catch (const std::exception& e) {
                failure = asError(e);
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
    if (refusesReplacingWhileAIChangeWaits("Reading the layout file again")) {
        return;
    }
    reopenDatabaseFrom(env_.databasePath);
}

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
                const Error error = asError(e);
                qCCritical(MosaroLogger::database(), "Error reopening database: %s",
                           qUtf8Printable(error.description()));
                fail(QStringLiteral("Failed to reopen database: ") + error.description());
                return;
            }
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

QSet<const MosaroAppNode*> MosaroState::appsNearTheShownPage(const RootPtr& tree) const {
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
    for (const AppPtr& app : MosaroModel::allApps(root_)) {
        if (!kept.contains(app.get())) {
            app->iconCache = QImage();
        }
    }
    MemoryFootprint::returnFreedMemory();
}

void MosaroState::releaseStoredIconsOffScreen() {
    if (!db_ || Configuration::shared().optimizationMode() != OptimizationMode::speed) {
        return;
    }
    QPointer<MosaroState> self(this);
    GlobalQueue::async(
        [self, db = db_] {
            QSet<QString> stored;
            try {
                stored = db->uuidsWithStoredIcon();
            } catch (const std::exception& e) {
                qCWarning(MosaroLogger::database(), "Could not list the stored icons: %s", e.what());
                return;
            }
            MainQueue::async([self, db, stored = std::move(stored)] {
                if (!self || self->db_ != db || !self->root_) {
                    return;
                }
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
    closeOpenGroupIfGone();
    if (!removed) {
        return;
    }
    emit objectWillChange();
    persistIfAllowed();
}

bool MosaroState::closeOpenGroupIfGone() {
    if (!openGroup_ || MosaroModel::holds(root_, openGroup_)) {
        return false;
    }
    qCInfo(MosaroLogger::general(), "The open group left the grid; closing it");
    closeOpenGroup();
    return true;
}

void MosaroState::removeEmptyPagesAndSave() {
    closeOpenGroupIfGone();
    MosaroPagesContainer& container = currentContainer();
    const std::size_t before = container.pages.size();
    if (MosaroModel::removeEmptyPages(root_) == 0) {
        return;
    }
    if (container.pages.size() < before) {
        NotificationCenter::defaultCenter().post(QStringLiteral("PagesRemovedAdjustCurrentPage"),
                                                 QVariant::fromValue(static_cast<void*>(&container)));
    }
    emit objectWillChange();
    persistIfAllowed();
}

void MosaroState::persistIfAllowed() {
    if (isAIPendingConfirmation) {
        qCDebug(MosaroLogger::general(), "[AI] persistIfAllowed skipped \u2014 AI confirmation pending");
        return;
    }
    if (db_) {
        db_->persistRoot(root_, true);
    }
}

// ---------------------------------------------------------------- AI snapshot

bool MosaroState::refusesReplacingWhileAIChangeWaits(const char* what) {
    if (!isAIPendingConfirmation) {
        return false;
    }
    qCWarning(MosaroLogger::general(), "[AI] %s was refused: an AI change waits for Keep or Revert", what);
    if (toastManager) {
        toastManager->show(Toast{QUuid::createUuid(), localized("ai_change_waits_keep_or_revert_first"),
                                 ToastType::warning, 5.0});
    }
    return true;
}

QString MosaroState::liveLayoutPath() const {
    return db_ && !db_->path().isEmpty() ? db_->path() : env_.databasePath;
}

bool MosaroState::createAISnapshot() {
    if (db_) {
        db_->drainPersistenceQueue();
    }
    // From here on no save may take the snapshot for a stale one.
    aiChangeUndecided_->store(true);
    // Of the file on show, which a save may have had to place beside the
    // layout file.
    const QString live = liveLayoutPath();
    const QString snapshot = snapshotPathFor(live);
    // Written whole beside the layout before it takes the snapshot's name:
    // a process killed meanwhile leaves the old snapshot or none, never half
    // of one (the next start removes the unfinished file).
    const QString written = DatabaseCreator::temporaryPathBeside(live);
    try {
        {
            SQLite::Database source(live.toStdString(), SQLite::OPEN_READONLY);
            SQLite::Statement vacuum(source, "VACUUM INTO ?");
            vacuum.bind(1, written.toStdString());
            vacuum.exec();
        }
        DatabaseCreator::installLayoutFile(written, snapshot, DatabaseCreator::IfTaken::replace);
    } catch (const std::exception& e) {
        qCCritical(MosaroLogger::general(), "[AI] Failed to create DB snapshot: %s",
                   qUtf8Printable(asError(e).description()));
        QFile::remove(written);
        DatabaseCreator::removeCompanionFiles(written);
        aiChangeUndecided_->store(false);
        return false;
    }
    qCInfo(MosaroLogger::general(), "[AI] DB snapshot created at %s", qUtf8Printable(snapshot));
    // The file says so until a save with the change decided; the snapshot,
    // taken before, is of an unmarked file, as Revert puts it back.
    try {
        if (db_) {
            db_->markAIChangeUndecided();
        }
    } catch (const std::exception& e) {
        // A file that takes no mark takes no save of the change either: a
        // start after a crash finds it as it was and sets the snapshot aside.
        qCWarning(MosaroLogger::general(), "[AI] Could not mark the layout for the change: %s",
                  qUtf8Printable(asError(e).description()));
    }
    return true;
}

void MosaroState::acceptAIMutations() {
    if (!isAIPendingConfirmation) {
        return;
    }
    isAIPendingConfirmation = false;
    aiChangeUndecided_->store(false);
    if (db_) {
        db_->persistRoot(root_, true);
    }
    discardAISnapshot();
    startBackgroundScanning();
    qCInfo(MosaroLogger::general(), "[AI] Mutations accepted and persisted");
}

void MosaroState::discardAISnapshot() {
    aiChangeUndecided_->store(false);
    removeStaleSnapshot(snapshotPath(), nullptr);
}

bool MosaroState::restoreLeftoverAISnapshot(const QString& databasePath) {
    const QString snapshot = snapshotPathFor(databasePath);
    if (!QFileInfo::exists(snapshot)) {
        return false;
    }
    QString notUsed;
    if (!QFileInfo::exists(databasePath)) {
        // The layout it belonged to is gone; it must not come back over a new one.
        notUsed = QStringLiteral("no layout database beside it");
    } else if (!markedUndecided(databasePath)) {
        // Saved since with the change decided (kept, maybe worked on after);
        // only the snapshot's removal failed. Putting it back would roll back
        // all of that.
        notUsed = QStringLiteral("the layout was saved after the change was decided");
    } else {
        try {
            const DatabaseCreator::Installed placed = DatabaseCreator::installLayoutFile(
                snapshot, databasePath, DatabaseCreator::IfTaken::keepDatedCopy,
                QString::fromLatin1(replacedByUndoReason));
            qCInfo(
                MosaroLogger::general(),
                "[AI] Restored the layout from the snapshot of an AI change left undecided at the last exit; "
                "the layout it replaced is kept at %s",
                qUtf8Printable(placed.keptCopy.value_or(QString())));
            return true;
        } catch (const std::exception& e) {
            notUsed = asError(e).description();
        }
    }
    // Never applied later: a snapshot not used now could only roll back
    // what is decided from here on.
    QString error;
    if (const auto aside = RegularFile::moveAside(snapshot, QStringLiteral("-unused"), &error)) {
        qCWarning(MosaroLogger::general(),
                  "[AI] Did not restore the snapshot of an undecided AI change (%s); set it aside as %s",
                  qUtf8Printable(notUsed), qUtf8Printable(*aside));
    } else {
        qCCritical(
            MosaroLogger::general(),
            "[AI] Did not restore the snapshot of an undecided AI change (%s) and could not set it aside "
            "(%s); the next save removes it",
            qUtf8Printable(notUsed), qUtf8Printable(error));
    }
    return false;
}

void MosaroState::rejectAIMutations() {
    if (!isAIPendingConfirmation) {
        return;
    }
    isAIPendingConfirmation = false;
    const QString snapshot = snapshotPath();
    if (!QFileInfo::exists(snapshot)) {
        aiChangeUndecided_->store(false);
        qCCritical(MosaroLogger::general(), "[AI] Snapshot not found on reject \u2014 cannot restore");
        startBackgroundScanning();
        return;
    }
    reopenDatabaseFrom(restoreAISnapshotFile());
}

QString MosaroState::restoreAISnapshotFile() {
    // Back into the file on show, the one the snapshot was taken of.
    const QString live = liveLayoutPath();
    try {
        closeDatabase();
        DatabaseCreator::installLayoutFile(snapshotPathFor(live), live,
                                           DatabaseCreator::IfTaken::keepDatedCopy,
                                           QString::fromLatin1(replacedByUndoReason));
        qCInfo(MosaroLogger::general(), "[AI] DB restored from snapshot");
    } catch (const std::exception& e) {
        qCCritical(MosaroLogger::general(), "[AI] Failed to restore snapshot: %s; the next save removes it",
                   qUtf8Printable(asError(e).description()));
    }
    // Settled either way: the layout on disk is what the user has from now.
    aiChangeUndecided_->store(false);
    return live;
}

// ---------------------------------------------------------------- scanner counters

void MosaroState::incrementScannerScanCount() {
    std::lock_guard lock(scannerScanCountLock_);
    ++scannerScanCount_;
}

void MosaroState::addScannerDiagnostics(qint64 added, qint64 removed, qint64 pathUpdates,
                                        qint64 duplicateBundleIds, qint64 serializedIcons) {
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
    return scannerDiagnostics_;
}

} // namespace mosaro

#pragma once

// The application-wide state of one launcher window: the grid on show, the
// start-up phase, edit mode and selection, the open group and page positions,
// a pending reveal request and the last error. It owns the open layout
// database, the background scanner and the undo snapshot of an AI change.
// Published properties change on the main thread only; each change is
// announced with objectWillChange first.

#include "discovery/AppScanner.h"
#include "model/GridGeometry.h"
#include "model/MosaroModel.h"
#include "model/MosaroNode.h"
#include "platform/TaskGroup.h"
#include "settings/Error.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace mosaro {

class LaunchpadDB;
class ToastManager;
class UserDefaults;

class MosaroState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isReady READ isReady NOTIFY isReadyChanged)
    Q_PROPERTY(bool isEditMode READ isEditMode WRITE setIsEditMode NOTIFY isEditModeChanged)
    Q_PROPERTY(qint64 currentPageIndex READ currentPageIndex WRITE setCurrentPageIndex NOTIFY
                   currentPageIndexChanged)
    Q_PROPERTY(qint64 currentGroupPageIndex READ currentGroupPageIndex WRITE setCurrentGroupPageIndex NOTIFY
                   currentGroupPageIndexChanged)

public:
    enum class State { initing, onboarding, databaseNotFound, creatingDatabase, loadingApps, ready };
    Q_ENUM(State)

    struct RevealRequest {
        QUuid id = QUuid::createUuid();
        qint64 itemId = 0;
        MosaroModel::ItemLocation location;
        friend bool operator==(const RevealRequest&, const RevealRequest&) = default;
    };

    struct ScannerCumulativeDiagnostics {
        qint64 addedAppCount = 0;
        qint64 removedAppCount = 0;
        qint64 pathUpdateCount = 0;
        qint64 duplicateBundleIdCount = 0;
        qint64 serializedIconCount = 0;
        friend bool operator==(const ScannerCumulativeDiagnostics&,
                               const ScannerCumulativeDiagnostics&) = default;
    };

    // What the state is made over; the defaults are the real ones.
    struct Environment {
        QString databasePath;        // "db" in the application data folder
        QStringList launchArguments; // "-ui-testing" keeps the scanner off
        AppScannerFactory scannerFactory;
        std::shared_ptr<UserDefaults> defaults;
        // The check of an opened database; LaunchpadDB::verifyIntegrity when empty.
        std::function<bool(LaunchpadDB&)> verifyIntegrity;
        static Environment standard();
    };

    // Decides between onboarding and opening the database. Throws the error
    // of opening an existing database file.
    explicit MosaroState(Environment environment = Environment::standard(), QObject* parent = nullptr);
    ~MosaroState() override;

    // The scanner the application uses; installed once at start.
    static void setDefaultScannerFactory(AppScannerFactory factory);
    // "db" in the application data folder.
    static QString defaultDatabasePath();
    // The store edition's layout database.
    static QString appStoreDatabasePath();

    // The error message while another program holds the database file.
    static constexpr const char* databaseInUseMessage =
        "The layout database is in use by another program. Close that program or wait until it is done, "
        "then start Mosaro again.";
    // The error message of a file that fails its integrity check.
    static constexpr const char* integrityFailedMessage = "Database integrity check failed";
    // Where the last replaced database file was kept, if one was.
    const std::optional<QString>& keptDatabaseCopy() const { return keptDatabaseCopy_; }

    // Published properties.
    bool isReady() const { return isReady_; }
    bool isEditMode() const { return isEditMode_; }
    void setIsEditMode(bool value);
    const QList<qint64>& selectedItemIds() const { return selectedItemIds_; }
    void setSelectedItemIds(const QList<qint64>& ids);
    GroupPtr openGroup() const { return openGroup_; }
    void setOpenGroup(const GroupPtr& group);
    qint64 currentPageIndex() const { return currentPageIndex_; }
    void setCurrentPageIndex(qint64 index);
    qint64 currentGroupPageIndex() const { return currentGroupPageIndex_; }
    void setCurrentGroupPageIndex(qint64 index);
    const std::optional<RevealRequest>& revealRequest() const { return revealRequest_; }
    void setRevealRequest(const std::optional<RevealRequest>& request);
    State state() const { return state_; }
    RootPtr root() const { return root_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    void setErrorMessage(const std::optional<QString>& message);

    // Other fields.
    std::shared_ptr<LaunchpadDB> db() const { return db_; }
    QPointer<GridLayoutReference> rootGridLayout;
    QPointer<ToastManager> toastManager;
    QPointer<QObject> actionManager;
    bool isAIPendingConfirmation = false;
    const QString& databasePath() const { return env_.databasePath; }
    bool isScanning() const { return scanner_ != nullptr; }

    // The open group, else the root, as a holder of pages.
    MosaroPagesContainer& currentContainer() const;
    qint64 currentContainerPageIndex() const;
    void closeOpenGroup();
    // Closes the open group when the tree no longer holds it; whether it did.
    bool closeOpenGroupIfGone();

    // Start-up.
    void openDatabase();
    void loadModel();
    void precacheIcons(const RootPtr& tree);
    void startBackgroundScanning();
    void stopBackgroundScanning();
    // At quitting: the scanner, the icon pre-cache and a layout being made
    // (start from scratch, import, rebuild) are all told to stop, then
    // waited for, then the saves already queued are written. Nothing of the
    // state runs in the background afterwards, and none of it starts again;
    // icons not yet stored are stored by the next start, and a layout made
    // only in part never replaces the one there.
    void stopBackgroundWorkAndWait();

    // Operations that replace the grid. Each runs in the background and
    // publishes its outcome on the main queue; completion (when given) runs
    // on the main queue after that.
    void createNewDatabase(std::function<void(bool)> completion = {});
    void importDatabase(const QString& sourcePath, bool clearBookmarks, bool assignPageCategories,
                        std::function<void()> success = {}, std::function<void(const Error&)> failure = {});
    // The loading phase before an import that the caller prepared itself:
    // scanner stopped, not ready, loading, no open group.
    void enterLoadingForImport();
    // A layout that could not be loaded in place of the one on show. With no
    // layout read from the file on show, the set-up screen says what went
    // wrong; a grid on show stays as it is (the caller reports the failure).
    void showLoadFailure(const Error& error);
    void importLaunchpadDatabase();
    void importAppStoreDatabase();
    void rebuildFromFileSystem(std::function<void()> completion = {});
    void reopenDatabase();
    void regenerateIcons();

    // Housekeeping. Every change to the tree but a start's load ends here:
    // empty groups go after 0.1 s, empty pages after 0.3 s, each removal
    // saved, and an open group that left the tree closes.
    void cleanUpAfterEdit();

    // Who asks for the tree to be written to the layout file.
    enum class LayoutWriter {
        person,       // an edit of the grid: a command, a drop, a rename, added applications
        housekeeping, // the clean-up after an edit
        scanner,      // what the scanner found on disk
        aiDecision,   // Keep of an AI change
    };
    // The one road from the tree to the layout file. While an AI change
    // waits only its Keep writes: a person's edit is refused before it
    // changes anything (refusesWhileAIChangeWaits), the scanner is stopped,
    // and the clean-up's removals are written by Keep with the rest. The
    // rows of an undecided change carry its mark in whatever file they go
    // to. Queued on the database's queue; whether a write was asked for.
    bool saveLayout(LayoutWriter writer);
    // The same, waiting for the write; throws its error.
    bool saveLayoutAndWait(LayoutWriter writer);
    // The same after a delay on the main queue (the tree is read when it
    // runs); logLine, when given, goes to the database log then. An AI
    // change's snapshot writes such a save at once, so that it holds the edit.
    void saveLayoutSoon(LayoutWriter writer, double seconds, const char* logLine = nullptr);

    // While an AI change waits for Keep or Revert, the layout is the
    // change's: nothing may edit the grid or put another layout in its
    // place. Says so (a toast) and is true then; what names the refused
    // command in the log.
    bool refusesWhileAIChangeWaits(const char* what);
    // The file the grid on show is read from and saved to: the layout file,
    // or the file a save had to be placed in beside it.
    QString liveLayoutPath() const;
    // The undo snapshot of an AI change: the one taken for the change that
    // waits, else where the file on show would have it.
    QString snapshotPath() const {
        return aiSnapshotPath_.isEmpty() ? snapshotPathFor(liveLayoutPath()) : aiSnapshotPath_;
    }
    static QString snapshotPathFor(const QString& databasePath) {
        return databasePath + QStringLiteral(".aisnapshot");
    }
    // Writes the snapshot under a temporary name and puts it in place only
    // once it is whole and loads.
    bool createAISnapshot();
    void acceptAIMutations();
    void rejectAIMutations();
    // At the end of the window or the process: pending AI changes go back to
    // the snapshot on disk at once (nothing is reloaded).
    void revertUnsettledAIChanges();
    // Removes the snapshot once nothing waits on it any more: the snapshot
    // file exists only while an AI change is undecided. One that cannot be
    // removed now goes with the next save that is written.
    void discardAISnapshot();
    // At start, before the database is opened: a snapshot left beside
    // databasePath by a process that ended while an AI change was undecided
    // is put back in place of the database, the layout it replaces kept
    // beside it. Only a snapshot the loader reads, of the arrangement the
    // layout still holds (no save since the change), is put back; any other
    // is set aside under a dated name. Whether it was put back.
    static bool restoreLeftoverAISnapshot(const QString& databasePath);
    // The name a restored snapshot's replaced layout is kept under.
    static constexpr const char* replacedByUndoReason = "before-ai-undo";
    // The same for a snapshot put back at start: a kind of its own, so that
    // Reverts never prune the work it holds.
    static constexpr const char* replacedAtStartReason = "before-interrupted-ai-undo";

    // Scanner counters, safe from any thread.
    void incrementScannerScanCount();
    void addScannerDiagnostics(qint64 added, qint64 removed, qint64 pathUpdates, qint64 duplicateBundleIds,
                               qint64 serializedIcons);
    qint64 scannerScanCount() const;
    ScannerCumulativeDiagnostics scannerDiagnostics() const;

    // Announces a change that is not a property assignment.
    void announceChange() { emit objectWillChange(); }

    // The applications of the page on show, its neighbours and the open
    // group: those whose large icons are kept decoded.
    QSet<const MosaroAppNode*> appsNearTheShownPage(const RootPtr& tree) const;

signals:
    void objectWillChange();
    void isReadyChanged();
    void isEditModeChanged();
    void selectedItemIdsChanged();
    void openGroupChanged();
    void currentPageIndexChanged();
    void currentGroupPageIndexChanged();
    void revealRequestChanged();
    void stateChanged();
    void rootChanged();
    void errorMessageChanged();

private:
    // Announces, stores, then emits the property's own signal.
    template <typename T> void publish(T& field, const T& value, void (MosaroState::*changed)()) {
        emit objectWillChange();
        field = value;
        emit(this->*changed)();
    }
    // At the quit and at the end of the state alike: the background work
    // is finished, then an undecided AI change is undone.
    void shutDown();
    void setIsReady(bool value);
    void setState(State value);
    void setRoot(const RootPtr& tree);
    void handleEditModeChange();
    void openGroupWillChange(const GroupPtr& next);
    void enterLoadingPhase();
    void runImport(const QString& sourcePath, bool clearBookmarks, bool assignPageCategories,
                   const char* failureLog, const char* failureToastKey);
    void recoverAfterFailedImport(const std::function<void(const Error&)>& failure, const Error& error);
    // Keeps the set-up screen up with text, which says what went wrong.
    void showSetupFailure(const QString& text);
    void reportFailure(const char* toastKey);
    // Holds db as the open database and shows the user its failed saves.
    void setDatabase(std::shared_ptr<LaunchpadDB> db);
    void failLoad(const Error& error);
    // Closes the open database after its pending saves.
    void closeDatabase();
    // Puts a prepared file in place of the live database; the error, if any.
    std::optional<Error> replaceLiveDatabase(const QString& prepared);
    void reopenLiveDatabaseIfClosed();
    // Shows a tree read from the (new) live database file.
    void publishNewDatabase(const RootPtr& tree);
    // Lets go of the large icons of every application but those on the page
    // on show, its neighbours and the open group; the grid reads them back
    // from the database when it shows them again.
    void releaseIconsOffScreen();
    // In speed mode, after the page on show changed: lets go of the large
    // icons of the applications away from it that the database holds.
    void releaseStoredIconsOffScreen();
    void removeEmptyGroupsAndSave();
    // Closes the database and puts the AI snapshot in place of its file;
    // the file it went back into.
    QString restoreAISnapshotFile();
    // Reads the layout again from the given file (the layout file's path
    // when none is given).
    void reopenDatabaseFrom(const QString& path);
    void removeEmptyPagesAndSave();
    // The rule of the one road: whether the writer's write goes to the file now.
    bool mayWriteLayout(LayoutWriter writer) const;

    Environment env_;
    bool isReady_ = false;
    bool isEditMode_ = false;
    QList<qint64> selectedItemIds_;
    GroupPtr openGroup_;
    qint64 currentPageIndex_ = 0;
    qint64 currentGroupPageIndex_ = 0;
    std::optional<RevealRequest> revealRequest_;
    State state_ = State::initing;
    RootPtr root_;
    std::optional<QString> errorMessage_;

    std::shared_ptr<LaunchpadDB> db_;
    // The tree on show is the one read from (or just written to) the live
    // file. Only then may the scanner run or a failed replacement go back
    // to the grid: anything else would be saved over a layout never read.
    bool layoutOnShow_ = false;
    std::optional<QString> keptDatabaseCopy_;
    // From the snapshot of an AI change until it is kept or undone; shared
    // with the saves, which remove a snapshot left while it is false.
    std::shared_ptr<std::atomic<bool>> aiChangeUndecided_ = std::make_shared<std::atomic<bool>>(false);
    // Fixed when the snapshot is taken: the snapshot belongs to the change,
    // wherever later saves put the layout.
    QString aiSnapshotPath_;
    // Delayed saves (saveLayoutSoon) not yet run.
    int layoutSavesDue_ = 0;
    std::unique_ptr<AppScanner> scanner_;
    // The pre-cache's work on the global queue.
    TaskGroup iconPrecache_;
    // Making a new layout (from scratch, an import, a rebuild).
    TaskGroup layoutWork_;
    bool finished_ = false;
    mutable std::mutex scannerScanCountLock_;
    qint64 scannerScanCount_ = 0;
    ScannerCumulativeDiagnostics scannerDiagnostics_;
};

} // namespace mosaro

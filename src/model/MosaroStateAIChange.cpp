#include "model/MosaroState.h"

#include "model/DatabaseCreator.h"
#include "model/LaunchpadDB.h"
#include "model/MosaroStateParts.h"
#include "platform/RegularFile.h"
#include "settings/LanguageManager.h"
#include "settings/MosaroLogger.h"
#include "views/overlays/ToastManager.h"

#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/Statement.h>

// An AI change: its snapshot, Keep, Revert and what a start finds of it.

namespace mosaro {
namespace {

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

} // namespace

using namespace statepart;

bool MosaroState::refusesWhileAIChangeWaits(const char* what) {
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
    if (layoutSavesDue_ > 0 && !isAIPendingConfirmation) {
        // An edit whose save is still to come is in the tree, not yet in the
        // file: the snapshot must hold it, or a Revert would undo it too.
        try {
            saveLayoutAndWait(LayoutWriter::person);
        } catch (const std::exception& e) {
            qCWarning(MosaroLogger::general(),
                      "[AI] The last edit could not be saved before the snapshot: %s",
                      qUtf8Printable(sqliteError(e).description()));
        }
    }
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
                   qUtf8Printable(sqliteError(e).description()));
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
        // Unmarked, the layout would not be taken back by a start after a
        // crash: the change is not made.
        qCCritical(MosaroLogger::general(), "[AI] Could not mark the layout for the change: %s",
                   qUtf8Printable(sqliteError(e).description()));
        aiChangeUndecided_->store(false);
        removeStaleSnapshot(snapshot, "the layout could not be marked for the change");
        return false;
    }
    aiSnapshotPath_ = snapshot;
    return true;
}

void MosaroState::acceptAIMutations() {
    if (!isAIPendingConfirmation) {
        return;
    }
    isAIPendingConfirmation = false;
    aiChangeUndecided_->store(false);
    // Written before the snapshot goes: a death in between then still
    // finds the snapshot and a marked file, never a Keep lost.
    try {
        saveLayoutAndWait(LayoutWriter::aiDecision);
    } catch (const std::exception& e) {
        const Error error = sqliteError(e);
        qCCritical(MosaroLogger::general(), "[AI] The kept change could not be saved: %s",
                   qUtf8Printable(error.description()));
        if (db_) {
            db_->reportSaveFailure(error);
        }
        // The snapshot stays until a save is written (it removes it then).
        startBackgroundScanning();
        return;
    }
    discardAISnapshot();
    startBackgroundScanning();
    qCInfo(MosaroLogger::general(), "[AI] Mutations accepted and persisted");
}

void MosaroState::discardAISnapshot() {
    aiChangeUndecided_->store(false);
    const QString snapshot = snapshotPath();
    removeStaleSnapshot(snapshot, nullptr);
    if (!QFileInfo::exists(snapshot)) {
        aiSnapshotPath_.clear();
    }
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
                QString::fromLatin1(replacedAtStartReason));
            qCInfo(
                MosaroLogger::general(),
                "[AI] Restored the layout from the snapshot of an AI change left undecided at the last exit; "
                "the layout it replaced is kept at %s",
                qUtf8Printable(placed.keptCopy.value_or(QString())));
            return true;
        } catch (const std::exception& e) {
            notUsed = sqliteError(e).description();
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
    const QString snapshot = snapshotPath();
    try {
        closeDatabase();
        DatabaseCreator::installLayoutFile(snapshot, live, DatabaseCreator::IfTaken::keepDatedCopy,
                                           QString::fromLatin1(replacedByUndoReason));
        qCInfo(MosaroLogger::general(), "[AI] DB restored from snapshot");
    } catch (const std::exception& e) {
        qCCritical(MosaroLogger::general(), "[AI] Failed to restore snapshot: %s; the next save removes it",
                   qUtf8Printable(sqliteError(e).description()));
    }
    // Settled either way: the layout on disk is what the user has from now.
    aiChangeUndecided_->store(false);
    aiSnapshotPath_.clear();
    return live;
}

void MosaroState::revertUnsettledAIChanges() {
    // AI changes nobody settled do not outlive the window or the process: the
    // file goes back to the snapshot taken before them.
    if (isAIPendingConfirmation && QFileInfo::exists(snapshotPath())) {
        isAIPendingConfirmation = false;
        restoreAISnapshotFile();
    }
}

} // namespace mosaro

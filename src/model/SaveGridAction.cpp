/*
 * Exports the current grid by building a complete temporary database, closing it, and copying it
 * to the chosen path. run asks for the path, saveGridFile turns exceptions into a log entry and an
 * alert, and writeGridFile does the work and throws on failure. Losing the tree or the final copy
 * fails the save, while custom icons and the removed applications list may be missing from the
 * result. The temporary files are removed at once after a failure and a little later after a
 * success.
 */
#include "model/SaveGridAction.h"

#include "model/DatabaseCreator.h"
#include "model/LaunchpadDB.h"
#include "model/LoadGridAction.h"
#include "model/MosaroState.h"
#include "platform/Dialogs.h"
#include "platform/Dispatch.h"
#include "platform/RegularFile.h"
#include "settings/LanguageManager.h"
#include "settings/MosaroLogger.h"
#include "views/overlays/ToastManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUuid>

#include <cerrno>

namespace mosaro {
namespace {

// Puts the parts into one sentence: the action "Could not replace", the path "/a/b.mosa" and the
// reason "disk full" give "Could not replace /a/b.mosa: disk full".
Error fileError(int code, const QString& action, const QString& path, const QString& reason) {
    return Error(QStringLiteral("NSPOSIXErrorDomain"), code,
                 action + QLatin1Char(' ') + path + QStringLiteral(": ") + reason);
}

// Copies source into a new file beside destination, then renames it over
// destination: whatever was there stays whole until the new file is complete.
void replaceFile(const QString& source, const QString& destination) {
    QString reason;
    // The helper reports only a text, not an error number, so EIO is given for every kind of
    // failure and the reason carries the detail.
    if (!RegularFile::replaceWithCopyOf(destination, source, &reason)) {
        throw fileError(EIO, QStringLiteral("Could not replace"), destination, reason);
    }
}

} // namespace

void SaveGridAction::run(MosaroState& state, ToastManager* toastManager) {
    Dialogs::FilePanel panel;
    panel.kind = Dialogs::FilePanel::Kind::save;
    panel.title = QStringLiteral("Save Grid File");
    panel.allowedExtensions = {QStringLiteral("mosa")};
    panel.suggestedName = QString::fromLatin1(defaultFileName);
    saveGridFile(Dialogs::runFilePanel(panel), state, toastManager);
}

void SaveGridAction::saveGridFile(const std::optional<QString>& path, MosaroState& state,
                                  ToastManager* toastManager) {
    // A cancelled panel is not an error: it ends without a log entry or an alert.
    if (!path) {
        return;
    }
    try {
        writeGridFile(*path, state, toastManager);
    } catch (const std::exception& e) {
        const Error error = sqliteError(e);
        qCCritical(MosaroLogger::general(), "Failed to save grid file: %s",
                   qUtf8Printable(error.description()));
        showErrorAlert(localized("failed_to_save_grid"),
                       localizedFormat("could_not_save_grid_file", error.description()));
    }
}

void SaveGridAction::writeGridFile(const QString& destination, MosaroState& state,
                                   ToastManager* toastManager) {
    qCInfo(MosaroLogger::general(), "Saving grid file: %s", qUtf8Printable(destination));
    // Local shared references keep the database and the tree alive for the whole save. Both are
    // needed: the tree comes from memory, the icons and removed applications from the live
    // database.
    const std::shared_ptr<LaunchpadDB> live = state.db();
    const RootPtr root = state.root();
    if (!live || !root) {
        throw Error(QString::fromLatin1(errorDomain), 1, QStringLiteral("No database available to save"));
    }

    // The fresh identifier gives each save its own file, so a delayed clean-up from one save
    // cannot delete the temporary file of the next.
    const QString temporary = QDir::tempPath() + QStringLiteral("/temp_grid_") + LoadGridAction::upperUuid() +
                              QStringLiteral(".db");
    try {
        {
            std::optional<SQLite::Database> connection = DatabaseCreator::createDatabase(temporary);
            if (!connection) {
                throw Error(QString::fromLatin1(errorDomain), 2,
                            QStringLiteral("The database schema is missing from the application"));
            }
            const std::shared_ptr<LaunchpadDB> file = LaunchpadDB::fromConnection(std::move(*connection));
            // Written synchronously and outside the inner try blocks: without the tree the file
            // would be worthless, so an error here ends the save.
            file->persistRootSync(root, false);

            try {
                live->copyCustomIcons(*file);
                qCDebug(MosaroLogger::general(), "Successfully copied custom icons to grid file");
            } catch (const std::exception& e) {
                qCCritical(
                    MosaroLogger::general(),
                    "Failed to copy custom icons to grid file: %s. Grid file will be saved without custom "
                    "icons.",
                    qUtf8Printable(sqliteError(e).description()));
            }
            // A separate try block, so that a failure with the icons does not also cost the list
            // of removed applications.
            try {
                live->copyRemovedApps(*file);
                qCDebug(MosaroLogger::general(), "Successfully copied removed apps list to grid file");
            } catch (const std::exception& e) {
                qCCritical(
                    MosaroLogger::general(),
                    "Failed to copy removed apps list to grid file: %s. Grid file will be saved without "
                    "removed apps history.",
                    qUtf8Printable(sqliteError(e).description()));
            }
            // Closed here, so the copy below reads a finished file.
        }

        // Affects only the log. The link test is needed because exists() follows links and is
        // false for one whose target is missing.
        if (QFileInfo(destination).exists() || QFileInfo(destination).isSymLink()) {
            qCDebug(MosaroLogger::general(), "Replacing existing file at: %s", qUtf8Printable(destination));
        }
        qCDebug(MosaroLogger::general(), "Copying database from %s to %s", qUtf8Printable(temporary),
                qUtf8Printable(destination));
        replaceFile(temporary, destination);
    } catch (...) {
        // Catches everything, so the temporary files go whatever was thrown; the rethrow leaves
        // reporting to the caller.
        cleanUpTemporaryDatabase(temporary);
        throw;
    }

    // The path is captured by value because this runs after the method has returned.
    MainQueue::asyncAfter(0.5, [temporary] { cleanUpTemporaryDatabase(temporary); });
    qCInfo(MosaroLogger::general(), "Successfully saved and optimized grid to: %s",
           qUtf8Printable(destination));

    // The toast is shown from a later main-queue turn, when the manager may be gone; the guarded
    // pointer is then null, as it is when none was passed.
    QPointer<ToastManager> toasts(toastManager);
    const QString name = QFileInfo(destination).fileName();
    MainQueue::async([toasts, name] {
        if (toasts) {
            toasts->show(Toast{QUuid::createUuid(), localizedFormat("grid_saved_to_file", name),
                               ToastType::success, 3.0, name});
        }
    });
}

// SQLite names its side files by adding a suffix to the full database name, so "x.db" may have
// "x.db-wal" beside it. Which of them exist depends on how the database was used; removing a
// missing one merely returns false, which is ignored.
void SaveGridAction::cleanUpTemporaryDatabase(const QString& temporaryPath) {
    QFile::remove(temporaryPath);
    QFile::remove(temporaryPath + QStringLiteral("-wal"));
    QFile::remove(temporaryPath + QStringLiteral("-shm"));
    QFile::remove(temporaryPath + QStringLiteral("-journal"));
    qCDebug(MosaroLogger::general(), "Cleaned up temporary database files");
}

} // namespace mosaro

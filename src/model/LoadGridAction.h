#pragma once

// Loads a layout file (".mosa") or a Launchpad archive (".lmy", a zip file
// holding a copy of Launchpad's database) as the application database.
//
// The file is copied or unpacked into the program's private folder for files
// being loaded and checked in the background; only then does the state's
// import take over, on the main thread. The chosen file itself is only read.
// An archive is unpacked within limits of size and time, so an archive bomb
// fails like any bad file.

#include "settings/Error.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

namespace mosaro {

class MosaroState;
class ToastManager;

class LoadGridAction {
public:
    LoadGridAction() = delete;

    static constexpr const char* errorDomain = "LoadGridError";
    static constexpr const char* unzipPath = "/usr/bin/unzip";

    // What unpacking an archive may take. A Launchpad database is a few
    // megabytes and unpacks in a moment.
    struct ArchiveLimits {
        qint64 maxTotalBytes = 512LL * 1024 * 1024;
        int timeLimitMs = 60000;
    };
    // The limits loads use (tests lower them).
    static ArchiveLimits archiveLimits();
    static void setArchiveLimits(const ArchiveLimits& limits);

    // Shows the open panel and loads when the user picks a file; whether
    // one was picked.
    static bool run(MosaroState& state, ToastManager* toastManager = nullptr);

    // Loads the path the panel gave back; nothing when it was cancelled.
    // Background scanning stops at once; the copy or unpacking and the check
    // run on a global queue, the import is started from the main queue.
    // Failures are logged and shown in an alert.
    static void loadGridFile(const std::optional<QString>& path, MosaroState& state,
                             ToastManager* toastManager);

    // The program's folder for copies of files being loaded, made private
    // (0700) to the user before use. Throws when it cannot be.
    static QString temporaryFolder();
    static QString temporaryFolderPath();
    // Removes what an earlier run left in that folder (it quit before it
    // cleaned up). Called once at start.
    static void removeLeftoverTemporaryFiles();
    // A new UUID in capitals, for the names of temporary files and folders.
    static QString upperUuid();

    // Unpacks the archive into a fresh folder in the private folder and
    // returns the path of the database found there (any thread). The sizes the
    // archive lists are checked first; unpacking stops as soon as the files
    // outgrow the limit (whatever the listing said) or the time is up. Throws
    // "LoadGridError" 1 when unzip fails, 2 when no entry looks like a
    // database, 3 when the content is too large, 4 when the time ran out; the
    // folder is removed on failure.
    static QString extractLmyArchive(const QString& archivePath);
    static QString extractLmyArchive(const QString& archivePath, const ArchiveLimits& limits);

    // The database among the names of unpacked files, in the order given:
    // a file named "db", else one with the extension "db" or named
    // "database", else one whose name contains "launchpad".
    static std::optional<QString> pickDatabase(const QStringList& names);

    // Copies the file to "temp_load_<UUID>.mosa" in the private folder and
    // returns the copy's path. Throws when the copy fails or the path is no
    // regular file of at most maxBytes.
    static QString copyToTemp(const QString& filePath, qint64 maxBytes = archiveLimits().maxTotalBytes);

    // Removes a temporary copy or an unpacking folder with its content.
    static void cleanUpTemporaryFiles(const QString& path);

private:
    // The import of a prepared database (main thread).
    static void startImport(MosaroState& state, const QString& databasePath, const QString& cleanUpPath,
                            const QString& fileName, bool isArchive, QPointer<ToastManager> toasts);
};

// The warning alert of both commands, with one "OK" button.
void showErrorAlert(const QString& title, const QString& informativeText);

} // namespace mosaro

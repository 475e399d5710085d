#pragma once

// Loads a layout file (".mosa") or a Launchpad archive (".lmy", a zip file
// holding a copy of Launchpad's database) as the application database.
//
// The file is copied or unpacked into the temporary folder and checked on
// the main thread; only then does the state's import take over. The chosen
// file itself is only read.

#include "settings/Error.h"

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

    // Shows the open panel and loads when the user picks a file.
    static void run(MosaroState& state, ToastManager* toastManager = nullptr);

    // Loads the path the panel gave back; nothing when it was cancelled.
    // Failures are logged and shown in an alert.
    static void loadGridFile(const std::optional<QString>& path, MosaroState& state,
                             ToastManager* toastManager);

    // Unpacks the archive into a fresh folder in the temporary folder and
    // returns the path of the database found there. Throws "LoadGridError" 1
    // when unzip fails, 2 when no entry looks like a database; the folder is
    // removed on failure.
    static QString extractLmyArchive(const QString& archivePath);

    // The database among the names of unpacked files, in the order given:
    // a file named "db", else one with the extension "db" or named
    // "database", else one whose name contains "launchpad".
    static std::optional<QString> pickDatabase(const QStringList& names);

    // Copies the file to "temp_load_<UUID>.mosa" in the temporary folder and
    // returns the copy's path. Throws when the copy fails.
    static QString copyToTemp(const QString& filePath);

    // Removes a temporary copy or an unpacking folder with its content.
    static void cleanUpTemporaryFiles(const QString& path);
};

// The warning alert of both commands, with one "OK" button.
void showErrorAlert(const QString& title, const QString& informativeText);

} // namespace mosaro

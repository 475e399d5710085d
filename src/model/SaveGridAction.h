#pragma once

// Saves the grid on show into a layout file (".mosa"): a fresh layout
// database holding the tree in memory, the custom icons and the removed
// applications of the live database, and no cached icons.
//
// Everything runs on the main thread. The file is written beside the chosen
// one and renamed over it, so an existing file stays whole if the save fails.

#include "settings/Error.h"

#include <QString>

#include <optional>

namespace mosaro {

class MosaroState;
class ToastManager;

class SaveGridAction {
public:
    SaveGridAction() = delete;

    static constexpr const char* errorDomain = "SaveGridError";
    static constexpr const char* defaultFileName = "MyGrid.mosa";

    // Shows the save panel and saves when the user picks a file.
    static void run(MosaroState& state, ToastManager* toastManager = nullptr);

    // Saves to the path the panel gave back; nothing when it was cancelled.
    // A failure is logged and shown in an alert.
    static void saveGridFile(const std::optional<QString>& path, MosaroState& state,
                             ToastManager* toastManager);

    // Writes the grid file at destination, schedules the clean-up of the
    // temporary database and the success toast. Throws on failure; the
    // temporary files are gone then.
    static void writeGridFile(const QString& destination, MosaroState& state, ToastManager* toastManager);

    // Removes the temporary database and its "-wal" and "-shm" files.
    static void cleanUpTemporaryDatabase(const QString& temporaryPath);
};

} // namespace mosaro

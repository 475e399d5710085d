/*
 * Opens the folders that hold the given paths through the desktop's URL opener, with one shared,
 * replaceable instance made on first use.
 */
#include "platform/FileViewer.h"

#include "settings/MosaroLogger.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include <mutex>

namespace mosaro {
namespace {

std::mutex sharedMutex;
std::shared_ptr<FileViewer>& sharedSlot() {
    static std::shared_ptr<FileViewer> slot;
    return slot;
}

} // namespace

std::shared_ptr<FileViewer> FileViewer::shared() {
    std::lock_guard lock(sharedMutex);
    if (!sharedSlot()) {
        sharedSlot() = std::make_shared<FileViewer>();
    }
    // The caller gets its own reference, so a viewer replaced by setShared lives on until its last
    // user lets go.
    return sharedSlot();
}

void FileViewer::setShared(std::shared_ptr<FileViewer> viewer) {
    std::lock_guard lock(sharedMutex);
    // Null clears the slot, and the next shared() makes a default viewer.
    sharedSlot() = std::move(viewer);
}

void FileViewer::activateFileViewerSelecting(const QStringList& paths) {
    QStringList folders;
    for (const QString& path : paths) {
        const QString folder = QFileInfo(path).absolutePath();
        // Each folder is opened once, in order of first appearance: /a/x, /a/y and /b/z open /a,
        // then /b.
        if (!folder.isEmpty() && !folders.contains(folder)) {
            folders << folder;
        }
    }
    for (const QString& folder : folders) {
        // A file URL, never a command line: the desktop's opener gets the folder as one argument.
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder))) {
            qCWarning(MosaroLogger::general(), "Could not open the folder %s", qUtf8Printable(folder));
        }
    }
}

} // namespace mosaro

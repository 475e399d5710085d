#pragma once

// Shows files in the file manager. There is no portable "select these
// files" request, so each distinct folder that holds one of them is opened
// once, in the order given. Tests install their own viewer with setShared.

#include <QStringList>

#include <memory>

namespace mosaro {

class FileViewer {
public:
    virtual ~FileViewer() = default;

    static std::shared_ptr<FileViewer> shared();
    // nullptr puts the system viewer back.
    static void setShared(std::shared_ptr<FileViewer> viewer);

    // paths: absolute local paths; nothing happens for an empty list.
    virtual void activateFileViewerSelecting(const QStringList& paths);
};

} // namespace mosaro

/*
 * Holds one descriptor for a folder and resolves names against it, so lookups stay with the opened
 * folder even if its path later names another. When the open failed, entry() returns nothing,
 * while readFile() falls back to the full path.
 */
#include "platform/OpenFolder.h"

#include "platform/RegularFile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mosaro {

// O_PATH gives a handle for relative lookups without needing read permission on the folder, and
// O_DIRECTORY makes the open fail for anything else.
OpenFolder::OpenFolder(const QString& path)
    : path_(path), fd_(::open(QFile::encodeName(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}

OpenFolder::~OpenFolder() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::optional<OpenFolder::Entry> OpenFolder::entry(const QString& name) const {
    struct stat st {};
    if (fd_ < 0 || name.isEmpty() || name.contains(QLatin1Char('/')) ||
        ::fstatat(fd_, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::nullopt;
    }
    // Whole seconds and nanoseconds are joined: 10 s and 500000000 ns give 10.5.
    return Entry{static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9,
                 S_ISLNK(st.st_mode)};
}

std::optional<QByteArray> OpenFolder::readFile(const QString& relativePath, qint64 maxBytes,
                                               QString* error) const {
    if (fd_ < 0) {
        return RegularFile::read(path_ + QLatin1Char('/') + relativePath, maxBytes, error);
    }
    return RegularFile::readAt(fd_, relativePath, maxBytes, error);
}

} // namespace mosaro

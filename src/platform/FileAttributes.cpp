/*
 * Answers each question about an item with direct system calls, keeping no state; a link at the
 * end of the path is not followed, and a failed call on the item comes back as nothing or false.
 */
#include "platform/FileAttributes.h"

#include <QFileInfo>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mosaro::FileAttributes {

std::optional<Immutability> immutability(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW makes the open fail on a link instead of reading its target's flags, and
    // O_NONBLOCK keeps a FIFO without a writer from hanging the caller.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return std::nullopt;
    }
    int flags = 0;
    const int rc = ::ioctl(fd, FS_IOC_GETFLAGS, &flags);
    ::close(fd);
    if (rc != 0) {
        return std::nullopt;
    }
    return Immutability{(flags & FS_IMMUTABLE_FL) != 0, (flags & FS_APPEND_FL) != 0};
}

std::optional<uid_t> owner(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return std::nullopt;
    }
    return info.st_uid;
}

bool isSymbolicLink(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool exists(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

bool isDeletable(const QString& path) {
    struct stat item {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &item) != 0) {
        return false;
    }
    const QString parent = QFileInfo(path).absolutePath();
    const QByteArray nativeParent = QFile::encodeName(parent);
    // Deleting changes the folder, not the item, so a read-only file in a writable folder still
    // passes.
    if (::access(nativeParent.constData(), W_OK | X_OK) != 0) {
        return false;
    }
    struct stat folder {};
    if (::stat(nativeParent.constData(), &folder) != 0) {
        return false;
    }
    // With the sticky bit, user 1000 may delete their own item in root's folder, but not one owned
    // by user 1001.
    if ((folder.st_mode & S_ISVTX) != 0) {
        const uid_t user = ::geteuid();
        return user == 0 || item.st_uid == user || folder.st_uid == user;
    }
    return true;
}

} // namespace mosaro::FileAttributes

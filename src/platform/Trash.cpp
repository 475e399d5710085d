/*
 * Moves items into a freedesktop-style Trash and back. trashItem asks trashFor for the place: the
 * home Trash if the item lies on the same mount, else a Trash at the top of the item's own mount.
 * It then prepares the folders, claims a name by creating the info file, and moves the item last,
 * so that each trashed item has its record. No state is kept in memory; the folders themselves
 * settle which names are free.
 */
#include "platform/Trash.h"

#include "platform/FileAttributes.h"
#include "platform/FileManager.h"
#include "platform/RegularFile.h"
#include "platform/TrashNaming.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mosaro::Trash {
namespace {

QString errnoText(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

void setError(QString* error, const QString& text) {
    if (error) {
        *error = text;
    }
}

// Which mount holds the folder at path (links followed); the device where
// the system gives no mount id.
std::optional<quint64> mountOf(const QString& path) {
    struct statx info {};
#ifdef STATX_MNT_ID
    const unsigned mask = STATX_MNT_ID;
#else
    const unsigned mask = 0;
#endif
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, mask, &info) != 0) {
        return std::nullopt;
    }
#ifdef STATX_MNT_ID
    // The kernel reports in stx_mask what it really filled in, so a mount id is used only when its
    // bit is set.
    if ((info.stx_mask & STATX_MNT_ID) != 0) {
        return info.stx_mnt_id;
    }
#endif
    // The top bit marks a device number, to keep it apart from ordinary mount ids. Device 8:1
    // becomes 0x8000000800000001.
    return (quint64(info.stx_dev_major) << 32 | info.stx_dev_minor) | (quint64(1) << 63);
}

// The nearest folder at or above path that exists.
QString existingFolder(const QString& path) {
    // Needed because the home Trash may not have been made yet: its mount is then that of the
    // closest parent that exists. The loop ends at "/" at the latest.
    QString folder = QDir::cleanPath(path);
    while (folder != QLatin1String("/") && !QFileInfo(folder).isDir()) {
        folder = QFileInfo(folder).path();
    }
    return folder;
}

// Takes the parent first and resolves only that, so an item that is itself a link is placed by
// where the link lies, not by where it points.
QString folderOf(const QString& path) {
    return FileManager::resolvedPath(QFileInfo(QDir::cleanPath(path)).path());
}

// The user's Trash at the top folder base ("" for "/"): in the shared
// ".Trash" or beside it.
QString topTrash(const QString& base, bool shared) {
    return base + QLatin1Char('/') +
           QFile::decodeName(QByteArray::fromStdString(TrashNaming::topTrashName(::geteuid(), shared)));
}

// Whether the user's folder in the shared Trash at base can serve: it is the
// user's own folder and no link, or it is missing and the user may make it.
bool canUseSharedTrash(const QString& base) {
    const QByteArray shared = QFile::encodeName(base + QStringLiteral("/.Trash"));
    struct stat info {};
    if (::lstat(shared.constData(), &info) != 0 || !TrashNaming::isSharedTopTrash(info)) {
        return false;
    }
    const QByteArray own = QFile::encodeName(topTrash(base, true));
    // info is reused here for the user's own folder; the shared one has already passed its check.
    if (::lstat(own.constData(), &info) == 0) {
        return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
    }
    // errno still comes from the lstat above, so only a missing folder counts as one that can be
    // made. AT_EACCESS tests with the effective user id, the same one topTrash and the owner check
    // use.
    return errno == ENOENT && ::faccessat(AT_FDCWD, shared.constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

// A top-folder Trash: made by its user with mode 0700 when missing, and
// used only when it is that user's own folder and no link.
bool prepareOneTopTrash(const QString& trash, QString* error) {
    const QByteArray native = QFile::encodeName(trash);
    // An existing entry is no failure yet. mkdir gives EEXIST for a file or a link as well, so the
    // lstat below decides whether it will do.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        setError(error,
                 QStringLiteral("The Trash folder %1 cannot be made: %2").arg(trash, errnoText(errno)));
        return false;
    }
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        setError(error, QStringLiteral("The Trash folder %1 is not yours to use.").arg(trash));
        return false;
    }
    for (const char* part : {"/files", "/info"}) {
        const QByteArray folder = native + part;
        if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST) {
            setError(error,
                     QStringLiteral("The Trash folder %1 cannot be made: %2").arg(trash, errnoText(errno)));
            return false;
        }
    }
    return true;
}

// The top-folder Trash trash, prepared, or when that fails at any point and
// it is the user's folder in the shared ".Trash", the user's own Trash beside
// that. The Trash prepared, or nothing with the reason in error.
std::optional<QString> prepareTopTrash(const QString& trash, QString* error) {
    if (prepareOneTopTrash(trash, error)) {
        return trash;
    }
    // For a Trash inside "/media/disk/.Trash" this is that ".Trash" folder, and the fallback is
    // made in "/media/disk". A Trash whose parent has another name has no fallback.
    const QString shared = QFileInfo(trash).path();
    if (QFileInfo(shared).fileName() != QLatin1String(".Trash")) {
        return std::nullopt;
    }
    const QString own = topTrash(QFileInfo(shared).path(), false);
    if (!prepareOneTopTrash(own, error)) {
        return std::nullopt;
    }
    return own;
}

} // namespace

QString homeTrash() {
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative value is ignored like an unset one. With "/data" the result is "/data/Trash",
    // otherwise the folder lies under ".local/share" in the home folder.
    if (data.isEmpty() || !QDir::isAbsolutePath(data)) {
        data = QDir::homePath() + QStringLiteral("/.local/share");
    }
    return QDir::cleanPath(data + QStringLiteral("/Trash"));
}

QString filesFolder() {
    return homeTrash() + QStringLiteral("/files");
}

QString infoFolder() {
    return homeTrash() + QStringLiteral("/info");
}

bool makeHomeTrash() {
    const QString trash = homeTrash();
    // Only the parents are made with default rights. The Trash itself and its two subfolders come
    // from mkdir below, so that they get mode 0700, and the outer one must come first.
    if (!QDir().mkpath(QFileInfo(trash).path())) {
        return false;
    }
    for (const QString& folder : {trash, filesFolder(), infoFolder()}) {
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    // EEXIST was accepted above whatever the entry was, so this makes sure that both are folders.
    return QFileInfo(filesFolder()).isDir() && QFileInfo(infoFolder()).isDir();
}

// Climbs from the item's folder as long as the parent is on the same mount. With a disk mounted at
// "/media/disk", the item "/media/disk/a/b.txt" starts at "/media/disk/a" and ends at
// "/media/disk". If the mount of the first folder is unknown, that folder is returned as it is.
QString mountTop(const QString& path) {
    QString top = folderOf(path);
    const std::optional<quint64> mount = mountOf(top);
    while (mount && top != QLatin1String("/")) {
        const QString up = QFileInfo(top).path();
        // A parent whose mount cannot be told counts as a different mount and ends the climb.
        if (mountOf(up) != mount) {
            break;
        }
        top = up;
    }
    return top;
}

// Only chooses a path and makes nothing on disk; trashItem prepares the folder afterwards. An item
// whose mount cannot be told goes to the home Trash.
QString trashFor(const QString& path, const QString& home) {
    const std::optional<quint64> mount = mountOf(folderOf(path));
    if (!mount || mount == mountOf(existingFolder(home))) {
        return home;
    }
    const QString top = mountTop(path);
    // topTrash adds the slash itself, so "/" must become empty here.
    const QString base = top == QLatin1String("/") ? QString() : top;
    return topTrash(base, canUseSharedTrash(base));
}

// Either half is enough: an item without a record and a record without an item both occupy the
// name. This is a mere look; trashItem claims its names by exclusive creation instead.
bool isNameTaken(const QString& trash, const QString& name) {
    return FileAttributes::exists(trash + QStringLiteral("/files/") + name) ||
           FileAttributes::exists(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
}

std::optional<QString> trashItem(const QString& path, QString* error) {
    // Cleaning drops a trailing slash, so a folder given as "/a/b/" still has the name "b". The
    // root folder has no name and is refused below.
    const QString source = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString name = QFileInfo(source).fileName();
    if (!FileAttributes::exists(source) || name.isEmpty()) {
        setError(error,
                 QStringLiteral("The file \u201C%1\u201D couldn\u2019t be moved to the Trash because it "
                                "doesn\u2019t exist.")
                     .arg(name));
        return std::nullopt;
    }
    const QString home = homeTrash();
    QString trash = trashFor(source, home);
    // The home Trash records where an item was by its absolute path, a
    // top-folder Trash relative to its top folder.
    QString original =
        QDir::cleanPath(FileManager::resolvedPath(QFileInfo(source).path()) + QLatin1Char('/') + name);
    if (trash == home) {
        if (!makeHomeTrash()) {
            setError(error, QStringLiteral("The Trash folder %1 cannot be made.").arg(home));
            return std::nullopt;
        }
        // The home Trash records the path as the caller gave it, made absolute but with links in
        // its folders left unresolved.
        original = source;
    } else {
        const std::optional<QString> prepared = prepareTopTrash(trash, error);
        if (!prepared) {
            return std::nullopt;
        }
        trash = *prepared;
        const QString top = mountTop(source);
        // Cuts off the top folder and the slash after it. With top "/media/disk" (11 characters),
        // "/media/disk/a/b.txt" loses 12 and "a/b.txt" is left. The parent was resolved above
        // because mountTop returns a resolved path too, so the two share their beginning.
        original = original.mid(top == QLatin1String("/") ? 1 : top.size() + 1);
    }
    const QString files = trash + QStringLiteral("/files/");
    const QString infos = trash + QStringLiteral("/info/");
    const std::string originalNative = QFile::encodeName(original).toStdString();
    const std::string baseName = QFile::encodeName(name).toStdString();
    // The first round tries the plain name, the following ones a numbered variant starting with 2.
    // The limit ends the search after 9999 names.
    for (int n = 1; n < 10000; ++n) {
        const std::string candidate = n == 1 ? baseName : TrashNaming::clashName(baseName, n);
        const QString candidateName = QFile::decodeName(QByteArray::fromStdString(candidate));
        const QByteArray info = QFile::encodeName(infos + candidateName + QStringLiteral(".trashinfo"));
        const QString target = files + candidateName;
        // The info file claims the name first, as the freedesktop Trash asks.
        const int fd = ::open(info.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            // The name already has a record, so the next one is tried. Other errors would not go
            // away with another name and end the attempt.
            if (errno == EEXIST) {
                continue;
            }
            setError(error, errnoText(errno));
            return std::nullopt;
        }
        const bool written = TrashNaming::writeTrashInfo(fd, originalNative, std::time(nullptr));
        ::close(fd);
        // The claim is withdrawn, so that no record without an item stays behind.
        if (!written) {
            ::unlink(info.constData());
            setError(error, QStringLiteral("The Trash information cannot be written."));
            return std::nullopt;
        }
        const int code = RegularFile::moveIfFree(source, target);
        if (code == 0) {
            return target;
        }
        ::unlink(info.constData());
        // The files folder can hold an item without a record. Its name is taken all the same, so
        // the claim just made was removed and the search goes on.
        if (code == EEXIST) {
            continue;
        }
        setError(error, QStringLiteral("\u201C%1\u201D couldn\u2019t be moved to the Trash: %2")
                            .arg(name, errnoText(code)));
        return std::nullopt;
    }
    setError(error, QStringLiteral("No free name for \u201C%1\u201D in the Trash.").arg(name));
    return std::nullopt;
}

// Moves first and removes the record only after that worked, so a failed move leaves the trashed
// item restorable. An existing item at originalPath makes the move fail if moveIfFree reports it
// as taken.
bool putBack(const QString& trashedPath, const QString& originalPath) {
    if (RegularFile::moveIfFree(trashedPath, originalPath) != 0) {
        return false;
    }
    // Two levels up from the item: "/t/files/a.txt" gives "/t", and the record is
    // "/t/info/a.txt.trashinfo". trashedPath must therefore lie directly in a files folder, as the
    // paths returned by trashItem do.
    const QString trash = QFileInfo(QFileInfo(trashedPath).path()).path();
    QFile::remove(trash + QStringLiteral("/info/") + QFileInfo(trashedPath).fileName() +
                  QStringLiteral(".trashinfo"));
    return true;
}

} // namespace mosaro::Trash

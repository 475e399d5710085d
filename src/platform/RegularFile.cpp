/*
 * Reads, copies, replaces and renames files through POSIX calls. Reads and copies open their
 * source with openRegular, which checks the opened descriptor, and then count bytes as they
 * arrive, because a file can grow after its size was seen. Replacing writes a temporary file
 * beside the path, flushes it, renames it over the path and then syncs the folder, in that order.
 * Moving aside takes a free dated name, records it in a process-wide set guarded by a mutex, and
 * only then prunes older names of the same base. Failures come back as an errno or as a reason in
 * an optional error string.
 */
#include "platform/RegularFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <mutex>
#include <tuple>
#include <vector>

namespace mosaro::RegularFile {
namespace {

// The result converts to any empty optional, so such functions can end with "return fail(...)";
// the bool and int functions call it and return their own failure value.
std::nullopt_t fail(QString* error, const QString& reason) {
    if (error) {
        *error = reason;
    }
    return std::nullopt;
}

QString systemError(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

QString tooLarge(qint64 maxBytes) {
    return QStringLiteral("larger than %1 bytes").arg(maxBytes);
}

// Owns one descriptor and closes it on every way out of a scope. A negative value is allowed and
// means nothing was opened, so callers test get() after construction. Copying is deleted because
// two owners would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Opens path for reading when it is a regular file of at most maxBytes;
// non-blocking, so that opening a FIFO without a writer returns at once.
// A relative path is taken from the folder open as folderFd. The size seen
// goes to size when given.
int openRegular(int folderFd, const QString& path, qint64 maxBytes, QString* error, qint64* size = nullptr) {
    // O_NOCTTY keeps a terminal at the path from becoming the controlling terminal, and O_CLOEXEC
    // keeps the descriptor out of programs started later. An absolute path ignores folderFd.
    const int fd =
        ::openat(folderFd, QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        fail(error, systemError(errno));
        return -1;
    }
    struct stat info {};
    QString reason;
    // Asking the descriptor, not the path, ties the answer to the file that will be read, even if
    // the path is renamed meanwhile. The errno is turned into text before close can change it.
    if (::fstat(fd, &info) != 0) {
        reason = systemError(errno);
    } else if (!S_ISREG(info.st_mode)) {
        reason = QStringLiteral("not a regular file");
    } else if (info.st_size > maxBytes) {
        reason = tooLarge(maxBytes);
    }
    if (!reason.isEmpty()) {
        ::close(fd);
        fail(error, reason);
        return -1;
    }
    if (size) {
        *size = info.st_size;
    }
    // The caller owns the descriptor from here on.
    return fd;
}

bool writeAll(int fd, const QByteArray& content, QString* error) {
    // write may take only part of the bytes: if 4 of 10 go out, the next round starts at offset 4
    // with 6 left. Empty content makes no call and succeeds.
    for (qsizetype written = 0; written < content.size();) {
        const ssize_t put = ::write(fd, content.constData() + written, size_t(content.size() - written));
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(error, systemError(errno));
            return false;
        }
        written += put;
    }
    return true;
}

// Makes a finished rename survive a crash; best effort.
void syncFolderOf(const QByteArray& path) {
    // The absolute path gives a bare file name a folder too, namely the current one. The folder
    // itself is synced because a rename changes its entries, not the file's content.
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(path)).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Renames from to to unless something is at to: 0, else the errno.
int renameNoReplace(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    // Only these two codes mean that the flag is not supported. Others, EEXIST among them, are
    // final answers, and moveToDatedName relies on EEXIST to try its next name.
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    // A file system without the flag: look first.
    struct stat info {};
    // lstat also finds a link whose target is gone, so such a link counts as taken.
    if (::lstat(to.constData(), &info) == 0) {
        return EEXIST;
    }
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

} // namespace

std::optional<QByteArray> read(const QString& path, qint64 maxBytes, QString* error) {
    return readAt(AT_FDCWD, path, maxBytes, error);
}

std::optional<QByteArray> readAt(int folderFd, const QString& path, qint64 maxBytes, QString* error) {
    qint64 size = 0;
    const Descriptor fd(openRegular(folderFd, path, maxBytes, error, &size));
    if (fd.get() < 0) {
        return std::nullopt;
    }
    // The file may grow while it is read: at most one byte past the limit.
    QByteArray content;
    // The spare byte lets the end of an unchanged file show without growing the buffer: 10 bytes
    // fill 10 of 11, and the next read returns 0.
    content.resize(static_cast<qsizetype>(size) + 1);
    qsizetype filled = 0;
    for (;;) {
        if (filled == content.size()) {
            if (filled > maxBytes) {
                return fail(error, tooLarge(maxBytes));
            }
            // Growth stops at maxBytes + 1, enough to prove the file too large. With a limit of
            // 100, an 11-byte buffer grows to min(101, 4118) = 101, and filling it ends in the
            // error above.
            content.resize(std::min<qint64>(maxBytes + 1, qint64(content.size()) * 2 + 4096));
        }
        const ssize_t got = ::read(fd.get(), content.data() + filled, size_t(content.size() - filled));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(error, systemError(errno));
        }
        if (got == 0) {
            break;
        }
        filled += got;
    }
    if (filled > maxBytes) {
        return fail(error, tooLarge(maxBytes));
    }
    content.truncate(filled);
    return content;
}

namespace {

// Copies what is left to read from in to out; false (and the reason) when a
// read or write fails or more than maxBytes come.
bool copyContent(int in, int out, qint64 maxBytes, QString* reason) {
    std::vector<char> buffer(1 << 16);
    qint64 total = 0;
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(reason, systemError(errno));
            return false;
        }
        if (got == 0) {
            return true;
        }
        // The file may grow while it is copied.
        total += got;
        // Checked before the write, so out never receives more than maxBytes.
        if (total > maxBytes) {
            fail(reason, tooLarge(maxBytes));
            return false;
        }
        // The wrapper shares the buffer without copying; writeAll is done with it before the next
        // read overwrites it.
        if (!writeAll(out, QByteArray::fromRawData(buffer.data(), qsizetype(got)), reason)) {
            return false;
        }
    }
}

} // namespace

bool copy(const QString& source, const QString& target, qint64 maxBytes, QString* error) {
    const Descriptor in(openRegular(AT_FDCWD, source, maxBytes, error));
    if (in.get() < 0) {
        return false;
    }
    const QByteArray targetName = QFile::encodeName(target);
    // O_EXCL fails when anything, even a link, is at target. The unlink after a failed copy
    // therefore concerns the file created here, not an earlier one.
    const Descriptor out(
        ::open(targetName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (out.get() < 0) {
        fail(error, systemError(errno));
        return false;
    }
    QString reason;
    if (copyContent(in.get(), out.get(), maxBytes, &reason)) {
        return true;
    }
    ::unlink(targetName.constData());
    fail(error, reason);
    return false;
}

namespace {

// Writes a new file beside path through write, flushed to disk, and renames
// it over path; what was at path stays as it was when a step fails.
bool replaceWith(const QString& path, const std::function<bool(int fd, QString* error)>& write,
                 QString* error) {
    const QByteArray target = QFile::encodeName(path);
    // The permissions of the file replaced; a new one gets the usual ones.
    mode_t mode = 0666;
    bool keepMode = false;
    struct stat old {};
    // A link at path is not followed, so its target's permissions are not taken over and the new
    // file gets the usual ones.
    if (::lstat(target.constData(), &old) == 0 && S_ISREG(old.st_mode)) {
        mode = old.st_mode & 07777;
        keepMode = true;
    }
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
        // The temporary file sits in the target's folder because rename cannot cross file systems.
        // A random part that is already taken leads to another try, up to 16.
        temporary = target + ".new-" + QUuid::createUuid().toString(QUuid::Id128).left(12).toLatin1();
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        fail(error, systemError(errno));
        return false;
    }
    const Descriptor out(fd);
    // The mode given to open was narrowed by the umask.
    QString reason;
    // With a umask of 022, a kept mode of 0664 would be created as 0644; this restores it before
    // any content is written.
    if (keepMode && ::fchmod(out.get(), mode) != 0) {
        reason = systemError(errno);
    }
    if (reason.isEmpty()) {
        // The returned bool is not used: an empty reason means success, so a write function must
        // set the reason whenever it fails.
        write(out.get(), &reason);
    }
    // The flush comes before the rename; otherwise a crash could leave the new name in place
    // without its content.
    if (reason.isEmpty() && ::fsync(out.get()) != 0) {
        reason = systemError(errno);
    }
    // rename replaces a link at the path, never its target.
    if (reason.isEmpty() && ::rename(temporary.constData(), target.constData()) != 0) {
        reason = systemError(errno);
    }
    if (!reason.isEmpty()) {
        ::unlink(temporary.constData());
        fail(error, reason);
        return false;
    }
    syncFolderOf(target);
    return true;
}

} // namespace

bool replace(const QString& path, const QByteArray& content, QString* error) {
    return replaceWith(
        path, [&content](int fd, QString* reason) { return writeAll(fd, content, reason); }, error);
}

bool replaceWithCopyOf(const QString& path, const QString& source, QString* error) {
    // Opened before the temporary file is made, so an unusable source leaves nothing beside path.
    // The open descriptor also keeps the old content readable if source and path are the same
    // file. The limit is the largest qint64, in effect none.
    const int in = openRegular(AT_FDCWD, source, std::numeric_limits<qint64>::max(), error);
    if (in < 0) {
        return false;
    }
    const Descriptor input(in);
    return replaceWith(
        path,
        [&input](int fd, QString* reason) {
            return copyContent(input.get(), fd, std::numeric_limits<qint64>::max(), reason);
        },
        error);
}

int syncContent(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    // The errno is saved before close can overwrite it.
    const int err = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return err;
}

void syncFolderOf(const QString& path) {
    syncFolderOf(QFile::encodeName(path));
}

int renameOver(const QString& from, const QString& to) {
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        return errno;
    }
    syncFolderOf(QFile::encodeName(to));
    return 0;
}

std::optional<QString> moveAside(const QString& path, const QString& suffix, QString* error,
                                 OlderNames older) {
    // The suffix becomes part of the base, so pruning looks only at names made with the same path
    // and suffix.
    return moveToDatedName(path, path + suffix, error, older);
}

int moveIfFree(const QString& from, const QString& to) {
    const int err = renameNoReplace(QFile::encodeName(from), QFile::encodeName(to));
    if (err == 0) {
        syncFolderOf(QFile::encodeName(to));
    }
    return err;
}

QString datedName(const QString& base, const QDateTime& at, int n) {
    // pruneDatedNames recognises its files by this exact shape, so the format and its pattern must
    // change together.
    const QString dated = base + QLatin1Char('-') + at.toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    return n <= 1 ? dated : dated + QLatin1Char('-') + QString::number(n);
}

namespace {

std::mutex keptNamesMutex;
// Touch the set only with keptNamesMutex held; it is shared by all threads of the process.
QSet<QString>& keptNames() {
    static QSet<QString> names;
    return names;
}

QString keyOf(const QString& path) {
    // Makes the path absolute and drops "." and ".." parts, so different spellings of one path
    // match. Links are not resolved.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

void keepNamed(const QString& path) {
    const std::lock_guard lock(keptNamesMutex);
    keptNames().insert(keyOf(path));
}

void forgetKeptNames() {
    const std::lock_guard lock(keptNamesMutex);
    keptNames().clear();
}

std::optional<QString> moveToDatedName(const QString& path, const QString& base, QString* error,
                                       OlderNames older) {
    const QByteArray from = QFile::encodeName(path);
    // Taken once, so every try shares one stamp and only the number changes. It stops at 999, the
    // largest that the three digits in the pruning pattern can hold.
    const QDateTime now = QDateTime::currentDateTime();
    for (int n = 1; n < 1000; ++n) {
        const QString aside = datedName(base, now, n);
        const int err = renameNoReplace(from, QFile::encodeName(aside));
        if (err == 0) {
            syncFolderOf(QFile::encodeName(aside));
            // Must come before pruning: a rename keeps the file's modification time, so the file
            // just moved may sort as the oldest and would otherwise be removed.
            keepNamed(aside);
            if (older == OlderNames::pruned) {
                pruneDatedNames(base);
            }
            return aside;
        }
        if (err != EEXIST) {
            return fail(error, systemError(err));
        }
    }
    return fail(error, QStringLiteral("no free name beside it"));
}

int pruneDatedNames(const QString& base, int keep) {
    const QFileInfo info(base);
    const QDir folder = info.absoluteDir();
    const QString prefix = info.fileName() + QLatin1Char('-');
    // Anchored at both ends: "<base>-<date and time>-notes" is someone's own.
    static const QRegularExpression stamp(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}-\\d{6})(?:-(\\d{1,3}))?$"));
    struct Dated {
        QString path;
        timespec modified;
        QString stamp;
        int n;
    };
    std::vector<Dated> found;
    // Files only, never what a link points at: a folder moved aside stays.
    for (const QString& name : folder.entryList(
             {prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
        // The wildcard also lets through names with other endings; the pattern decides on what
        // follows the prefix.
        const QRegularExpressionMatch match = stamp.match(name.mid(prefix.size()));
        struct stat status {};
        const QString path = folder.absoluteFilePath(name);
        if (match.hasMatch() && ::lstat(QFile::encodeName(path).constData(), &status) == 0 &&
            S_ISREG(status.st_mode)) {
            // A name without a number is the first try, so it counts as 1, as in datedName.
            found.push_back({path, status.st_mtim, match.captured(1),
                             match.captured(2).isEmpty() ? 1 : match.captured(2).toInt()});
        }
    }
    if (qsizetype(found.size()) <= keep) {
        return 0;
    }
    // Oldest first; names break a tie of times.
    std::sort(found.begin(), found.end(), [](const Dated& a, const Dated& b) {
        // The number is compared as an integer, so "-10" comes after "-2", which text order would
        // reverse.
        return std::tie(a.modified.tv_sec, a.modified.tv_nsec, a.stamp, a.n) <
               std::tie(b.modified.tv_sec, b.modified.tv_nsec, b.stamp, b.n);
    });
    QSet<QString> named;
    {
        const std::lock_guard lock(keptNamesMutex);
        // Working on a copy keeps the lock from being held during the deletions.
        named = keptNames();
    }
    // With 8 found and 5 to keep, 3 must go. A recorded name is skipped without lowering this
    // count, so if the oldest is recorded, the next three go instead. If too few are unrecorded,
    // more than keep remain. A negative keep acts as 0.
    std::size_t beyond = found.size() - std::size_t(std::max(keep, 0));
    int removed = 0;
    for (const Dated& dated : found) {
        if (beyond == 0) {
            break;
        }
        if (named.contains(keyOf(dated.path))) {
            continue;
        }
        // Counted before the unlink, so a file that cannot be removed uses up its turn and no
        // newer one is taken in its place.
        --beyond;
        if (::unlink(QFile::encodeName(dated.path).constData()) == 0) {
            ++removed;
            // Companions go only once their main file is gone; they are not counted, and a missing
            // one is ignored.
            for (const char* companion : {"-journal", "-wal", "-shm"}) {
                ::unlink(QFile::encodeName(dated.path + QLatin1String(companion)).constData());
            }
        }
    }
    return removed;
}

} // namespace mosaro::RegularFile

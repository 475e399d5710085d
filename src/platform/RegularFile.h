#pragma once

// Reading small files whole without trusting what sits at the path: only a
// regular file is read (checked on the opened file, so a FIFO, a device or a
// folder is refused without blocking), and only up to a size limit. Writing
// replaces what is at the path whole, never through a link.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace mosaro::RegularFile {

// The whole content; nothing (and the reason in error) when the path is no
// regular file, cannot be opened or holds more than maxBytes.
std::optional<QByteArray> read(const QString& path, qint64 maxBytes, QString* error = nullptr);
// The same with a relative path taken from the open folder folderFd.
std::optional<QByteArray> readAt(int folderFd, const QString& path, qint64 maxBytes,
                                 QString* error = nullptr);

// Copies the regular file at source to a new file at target (created, never
// replaced, readable by the owner only). False (and the reason in error) when
// the source is no regular file, holds more than maxBytes or a step fails; a
// partial target is removed.
bool copy(const QString& source, const QString& target, qint64 maxBytes, QString* error = nullptr);

// Writes content to a new file beside path, flushed to disk, and renames it
// over path: a link at path is replaced by the file, never followed, and a
// reader sees the old content or the new one whole. The new file keeps the
// permissions of a regular file it replaces. False (and the reason in error)
// when a step fails; what was at path is then left as it was.
bool replace(const QString& path, const QByteArray& content, QString* error = nullptr);

// The same with a copy of the regular file at source, read in pieces.
bool replaceWithCopyOf(const QString& path, const QString& source, QString* error = nullptr);

// Flushes the file's content to disk: 0, else the errno.
int syncContent(const QString& path);
// Makes a finished rename in path's folder survive a crash; best effort.
void syncFolderOf(const QString& path);
// Renames from over to (whatever is at to is replaced) and syncs the folder:
// 0, else the errno.
int renameOver(const QString& from, const QString& to);

// How many dated names of one base are kept: the newest.
inline constexpr int keptDatedNames = 5;
// "<base>-<date and time>", with "-2", "-3"... from the second try on.
QString datedName(const QString& base, const QDateTime& at, int n = 1);
// Removes the oldest files named datedName(base, ...) (with their journal
// files) until keep are left, oldest by the file's own modification time: the
// clock that stamped the names may have gone back since. A file handed out by
// keepNamed in this process is never removed; folders, links and other names
// stay. How many went.
int pruneDatedNames(const QString& base, int keep = keptDatedNames);
// Records a dated name just made, to be shown or logged: pruning leaves it.
void keepNamed(const QString& path);
// Forgets what keepNamed recorded, as a new process would start: for tests.
void forgetKeptNames();

// Whether moving to a dated name prunes the older files of its base.
enum class OlderNames { pruned, kept };

// Renames whatever is at path (a link itself, not its target) to
// "<path><suffix>-<date and time>" beside it, with "-2", "-3"... added when
// that name is taken: nothing is ever renamed over. The new path, or nothing
// (and the reason in error).
std::optional<QString> moveAside(const QString& path, const QString& suffix, QString* error = nullptr,
                                 OlderNames older = OlderNames::pruned);
// The same to "<base>-<date and time>", base being any path in the same folder.
// Older files of that base beyond the newest few are removed unless told to
// be kept; the new name is never among them.
std::optional<QString> moveToDatedName(const QString& path, const QString& base, QString* error = nullptr,
                                       OlderNames older = OlderNames::pruned);

// Renames from to to only when nothing is at to: 0, else the errno (EEXIST
// when something is there).
int moveIfFree(const QString& from, const QString& to);

} // namespace mosaro::RegularFile

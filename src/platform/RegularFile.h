#pragma once

// Reading small files whole without trusting what sits at the path: only a
// regular file is read (checked on the opened file, so a FIFO, a device or a
// folder is refused without blocking), and only up to a size limit.

#include <QByteArray>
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

} // namespace mosaro::RegularFile

#pragma once

// File questions behind the uninstaller: the immutable flags of an inode
// (the system flag is the inode's IMMUTABLE flag, the user flag its APPEND
// flag), the owner, and whether the current user may delete a file.

#include <QString>

#include <optional>
#include <sys/types.h>

namespace mosaro::FileAttributes {

struct Immutability {
    bool system = false;
    bool user = false;
};

// Nothing when the flags cannot be read (missing file, a symbolic link, a
// file system without inode flags).
std::optional<Immutability> immutability(const QString& path);

// The owner of the item itself (a link's own owner); nothing when missing.
std::optional<uid_t> owner(const QString& path);

// Whether the item itself is a symbolic link.
bool isSymbolicLink(const QString& path);

// Whether something, even a dangling link, is at path.
bool exists(const QString& path);

// Whether the current user may delete the item: it exists, its folder is
// writable and searchable, and in a folder with the sticky bit the user owns
// the item or the folder (or is root).
bool isDeletable(const QString& path);

} // namespace mosaro::FileAttributes

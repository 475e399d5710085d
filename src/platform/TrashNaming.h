#pragma once

// Names and records of the freedesktop Trash, in plain standard C++ so that
// the administrator helper program compiles them too.

#include <ctime>
#include <string>
#include <sys/stat.h>

namespace mosaro::TrashNaming {

// The n-th name (n >= 2) for an item whose own name is taken: "Name.app" ->
// "Name 2.app", "Name" -> "Name 2". A leading dot does not start an extension.
std::string clashName(const std::string& name, int n);

// The contents of "info/<name>.trashinfo" for an item that came from the
// absolute originalPath, deleted at the given local time.
std::string trashInfo(const std::string& originalPath, std::time_t deletionTime);

// originalPath with every byte outside the unreserved set and '/' written
// as %XX.
std::string percentEncodedPath(const std::string& originalPath);

// Whether "$topdir/.Trash", as lstat describes it, is the Trash folder the
// administrator made for every user of a file system: a folder, no link,
// with the sticky bit.
bool isSharedTopTrash(const struct stat& info);

// A user's Trash relative to the top folder of a file system: "$uid" in the
// shared ".Trash" when there is one, else ".Trash-$uid".
std::string topTrashName(unsigned long uid, bool shared);

// Writes trashInfo(originalPath, deletionTime) to fd whole, retrying after
// interruptions; false when a write fails.
bool writeTrashInfo(int fd, const std::string& originalPath, std::time_t deletionTime);

} // namespace mosaro::TrashNaming

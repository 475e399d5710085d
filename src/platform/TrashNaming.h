#pragma once

// Names and records of the freedesktop Trash, in plain standard C++ so that
// the administrator helper program compiles them too.

#include <ctime>
#include <string>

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

// Writes trashInfo(originalPath, deletionTime) to fd whole, retrying after
// interruptions; false when a write fails.
bool writeTrashInfo(int fd, const std::string& originalPath, std::time_t deletionTime);

} // namespace mosaro::TrashNaming

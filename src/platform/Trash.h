#pragma once

// The user's Trash, as freedesktop desktops keep it: the home Trash,
// $XDG_DATA_HOME/Trash (or ~/.local/share/Trash), for what lies on the home
// Trash's file system, and for what lies on another (a rename cannot cross
// file systems) that file system's own: "$topdir/.Trash/$uid" when the
// administrator made a sticky "$topdir/.Trash" and that folder is the user's
// own (or can be made by them), else, or when it fails at any point,
// "$topdir/.Trash-$uid". The folders made for the user are theirs alone
// (0700); nothing goes into one that is not theirs. Moved items go to
// files/, with one info/<name>.trashinfo each. A clashing name becomes
// "Name 2.app", "Name 3.app" and so on; nothing in a Trash is ever replaced.

#include <QString>

#include <optional>

namespace mosaro::Trash {

QString homeTrash();
QString filesFolder();
QString infoFolder();
// Makes the home Trash and its folders where missing; false when it cannot.
bool makeHomeTrash();

// The Trash an item at path goes to when home is the home Trash: home when
// the item's folder lies on the same mount as home, else the user's Trash on
// the item's own mount (which may not exist yet).
QString trashFor(const QString& path, const QString& home);
// The top folder of the mount that holds path's folder.
QString mountTop(const QString& path);

// Whether a new item called name would clash with what the trash holds.
bool isNameTaken(const QString& trash, const QString& name);

// Moves the item at path (a link is moved, not followed) into its Trash and
// returns its new path; nothing, with the reason in error, when it did not
// move.
std::optional<QString> trashItem(const QString& path, QString* error = nullptr);

// Puts an item that trashItem moved back where it was and drops its info
// file; false when something is in its old place by now.
bool putBack(const QString& trashedPath, const QString& originalPath);

} // namespace mosaro::Trash

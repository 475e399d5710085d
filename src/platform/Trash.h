#pragma once

// The user's Trash: the freedesktop home Trash, $XDG_DATA_HOME/Trash (or
// ~/.local/share/Trash), with the moved items in files/ and one
// info/<name>.trashinfo each. A clashing name becomes "Name 2.app",
// "Name 3.app" and so on; nothing in the Trash is ever replaced.

#include <QString>

#include <optional>

namespace mosaro::Trash {

QString homeTrash();
QString filesFolder();
QString infoFolder();

// Whether a new item called name would clash with what the Trash holds.
bool isNameTaken(const QString& name);

// Moves the item at path (a link is moved, not followed) into the Trash and
// returns its new path; nothing, with the reason in error, when it did not
// move.
std::optional<QString> trashItem(const QString& path, QString* error = nullptr);

} // namespace mosaro::Trash

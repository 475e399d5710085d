#pragma once

// The builders of the right-click menu of grid items, shared by a cell's own
// menu and the page's selection menu (edit mode). The menus change nothing
// themselves: each entry runs the callback it was built with, which gets
// the triggering action (its data() carries the page index, the group or
// the item the entry stands for). Every entry's objectName() is the key of
// its title ("context_menu_remove", ...); page and group entries are named
// "move_to_page_entry" and "move_to_group_entry".

#include "model/MosaroNode.h"

#include <QList>
#include <QString>
#include <QtWidgets/QMenu>

#include <functional>

namespace mosaro {

class MosaroState;

namespace ItemContextMenu {

using Action = std::function<void(QAction* sender)>;

// A new menu (owned by the caller, parent may be null); unless omitHeader,
// a disabled "x_selected" line with count, then a separator.
QMenu* makeItemContextMenu(qsizetype count, bool omitHeader, QWidget* parent = nullptr);
// Appended to menu.
QAction* makeRemoveMenuItem(QMenu& menu, Action action);
QAction* makeGroupMenuItem(QMenu& menu, Action action);
// The reveal entry of a search result.
QAction* makeShowInMosaroMenuItem(QMenu& menu, Action action);
// Appends Show in Finder when ids is not empty and every id is an
// application; answers whether it did (the caller then adds a separator).
bool addShowInFinderMenuItem(QMenu& menu, const QList<qint64>& ids, const RootPtr& root, Action action);
// The submenu of root-level groups the items may move into; nothing when
// none is offered. The state's selection, when not empty, stands for ids.
QMenu* addMoveToGroupSubmenu(QMenu& menu, MosaroState& state, const QList<qint64>& ids, Action action);
// The new-page entry and the pages of the current container that do not
// already hold every item; nothing without ids. The selection, when not
// empty, stands for ids.
QMenu* addMoveToPageSubmenu(QMenu& menu, MosaroState& state, const QList<qint64>& ids, Action pageAction,
                            Action newPageAction);
// Appends Uninstall when ids is not empty and every id is an application;
// it is enabled only when the installed uninstall flow can do something for them.
bool addUninstallMenuItem(QMenu& menu, const QList<qint64>& ids, const RootPtr& root, Action action);

// Shows the applications' bundles in the file manager, each bundle once.
void revealItemsInFinder(const QList<qint64>& ids, const RootPtr& root);
// The bundle paths revealItemsInFinder shows, in id order.
QStringList bundlePathsToReveal(const QList<qint64>& ids, const RootPtr& root);

// Whether the group entry may act on these selected ids: at least one, and
// none of them a group.
bool canGroup(const QList<qint64>& selectedIds, const RootPtr& root);

// The represented objects of the entries.
std::optional<qint64> pageIndexOf(const QAction* sender);
GroupPtr groupOf(const QAction* sender);
ItemPtr itemOf(const QAction* sender);

} // namespace ItemContextMenu
} // namespace mosaro

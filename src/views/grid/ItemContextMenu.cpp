/*
 * Builds the entries and submenus of the grid's item menu and holds the rules for when each is
 * offered. Callers create the menu, then add entries to it; a chosen entry hands its own QAction
 * to the caller's callback, which reads the target back with pageIndexOf or groupOf. The add
 * functions return false or null when they leave the menu unchanged. The two move submenus work on
 * the state's selection when there is one, otherwise on the ids passed in.
 */
#include "views/grid/ItemContextMenu.h"

#include "actions/UninstallHandler.h"
#include "model/LaunchpadGroup.h"
#include "model/LaunchpadRoot.h"
#include "model/MosaroAppNode.h"
#include "model/MosaroModel.h"
#include "model/MosaroPageNode.h"
#include "model/MosaroState.h"
#include "platform/FileViewer.h"
#include "platform/Workspace.h"
#include "settings/LanguageManager.h"
#include "settings/Utils.h"
#include "views/grid/PageSelectionData.h"
#include "views/overlays/SymbolImage.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QtWidgets/QApplication>

#include <algorithm>

namespace mosaro::ItemContextMenu {
namespace {

// The localization key doubles as the object name, so the entry can be found whatever the
// language. A null symbol gives no icon, and an empty action leaves the entry unconnected.
QAction* makeItem(QMenu& menu, const char* key, const char* symbol, const Action& action) {
    auto* item = menu.addAction(Utils::menuText(localized(key)));
    item->setObjectName(QString::fromLatin1(key));
    if (symbol) {
        const QPixmap image =
            symbolImage(QString::fromLatin1(symbol), 14, QApplication::palette().color(QPalette::WindowText));
        if (!image.isNull()) {
            item->setIcon(QIcon(image));
        }
    }
    if (action) {
        // The entry is also the connection's context, so the captured pointer can't outlive it.
        QObject::connect(item, &QAction::triggered, item, [item, action] { action(item); });
    }
    return item;
}

QMenu* makeSubmenu(QMenu& menu, const char* key, const char* symbol) {
    // Parented to the menu because addMenu doesn't take ownership; the submenu is deleted along
    // with it.
    auto* submenu = new QMenu(Utils::menuText(localized(key)), &menu);
    submenu->setObjectName(QString::fromLatin1(key));
    submenu->menuAction()->setObjectName(QString::fromLatin1(key));
    const QPixmap image =
        symbolImage(QString::fromLatin1(symbol), 14, QApplication::palette().color(QPalette::WindowText));
    if (!image.isNull()) {
        submenu->setIcon(QIcon(image));
    }
    menu.addMenu(submenu);
    return submenu;
}

bool allApplications(const QList<qint64>& ids, const RootPtr& root) {
    // Without this check an empty list would pass, since all_of is true for no elements. One
    // unknown id is enough to fail the whole list.
    if (ids.isEmpty() || !root) {
        return false;
    }
    return std::all_of(ids.begin(), ids.end(), [&](qint64 id) {
        ItemPtr item = MosaroModel::findItemInRoot(root, id);
        return item && item->kind() == NodeKind::app;
    });
}

// Ids not found in the tree are ignored, and without a root the answer is false.
bool anyGroup(const QList<qint64>& ids, const RootPtr& root) {
    return root && std::any_of(ids.begin(), ids.end(), [&](qint64 id) {
               ItemPtr item = MosaroModel::findItemInRoot(root, id);
               return item && item->kind() == NodeKind::group;
           });
}

QList<qint64> effectiveIds(const MosaroState& state, const QList<qint64>& ids) {
    // A selection replaces the ids entirely, even if they aren't part of it: with 3 and 4
    // selected, a call for 9 yields 3 and 4.
    return state.selectedItemIds().isEmpty() ? ids : state.selectedItemIds();
}

} // namespace

QMenu* makeItemContextMenu(qsizetype count, bool omitHeader, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("item_context_menu"));
    if (!omitHeader) {
        auto* header = menu->addAction(Utils::menuText(localizedFormat("x_selected", qint64(count))));
        header->setObjectName(QStringLiteral("x_selected"));
        // Disabled, so the count serves as a heading and can't be chosen.
        header->setEnabled(false);
        menu->addSeparator();
    }
    return menu;
}

QAction* makeRemoveMenuItem(QMenu& menu, Action action) {
    return makeItem(menu, "context_menu_remove", "trash", action);
}

QAction* makeGroupMenuItem(QMenu& menu, Action action) {
    return makeItem(menu, "context_menu_group", "folder.badge.plus", action);
}

QAction* makeShowInMosaroMenuItem(QMenu& menu, Action action) {
    return makeItem(menu, "context_menu_show_in_mosaro", "square.grid.3x3", action);
}

bool addShowInFinderMenuItem(QMenu& menu, const QList<qint64>& ids, const RootPtr& root, Action action) {
    if (!allApplications(ids, root)) {
        return false;
    }
    makeItem(menu, "context_menu_show_in_finder", "folder", action);
    return true;
}

// Offers the groups that lie directly on the pages, those of the current page first. Returns null
// if a group is among the moving items, since groups don't go into groups, or if there is no group
// to offer.
QMenu* addMoveToGroupSubmenu(QMenu& menu, MosaroState& state, const QList<qint64>& ids, Action action) {
    const QList<qint64> moving = effectiveIds(state, ids);
    const RootPtr root = state.root();
    if (!root || anyGroup(moving, root)) {
        return nullptr;
    }
    const GroupPtr openGroup = state.openGroup();
    struct Offer {
        GroupPtr group;
        qsizetype pageIndex;
    };
    std::vector<Offer> current;
    std::vector<Offer> others;
    for (std::size_t p = 0; p < root->pages.size(); ++p) {
        // While a group is open no page counts as current, so every offer lands in the second list
        // and shows its page number.
        const bool isCurrentPage = !openGroup && qint64(p) == state.currentPageIndex();
        for (const ItemPtr& item : root->pages[p]->items) {
            if (item->kind() != NodeKind::group || moving.contains(item->id) ||
                (openGroup && openGroup->id == item->id)) {
                continue;
            }
            (isCurrentPage ? current : others)
                .push_back({std::static_pointer_cast<LaunchpadGroup>(item), qsizetype(p)});
        }
    }
    if (current.empty() && others.empty()) {
        return nullptr;
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const auto byTitle = [&](const Offer& a, const Offer& b) {
        return collator.compare(a.group->title, b.group->title) < 0;
    };
    // Stable sorting keeps groups with equal titles in their order on the page.
    std::stable_sort(current.begin(), current.end(), byTitle);
    std::stable_sort(others.begin(), others.end(), [&](const Offer& a, const Offer& b) {
        // Page first, then title, so the entries of one page stay together.
        return a.pageIndex != b.pageIndex ? a.pageIndex < b.pageIndex : byTitle(a, b);
    });

    QMenu* submenu = makeSubmenu(menu, "context_menu_move_to_group", "folder");
    const auto addGroup = [&](const Offer& offer, bool withPage) {
        QString text = Utils::menuText(offer.group->title);
        if (withPage) {
            // After the tab: drawn right-aligned, in the shortcut column.
            text += QLatin1Char('\t') +
                    Utils::menuText(localizedFormat("context_menu_page_number", qint64(offer.pageIndex + 1)));
        }
        auto* entry = submenu->addAction(text);
        entry->setObjectName(QStringLiteral("move_to_group_entry"));
        // groupOf reads this back. The variant must hold exactly a GroupPtr, or groupOf returns
        // null.
        entry->setData(QVariant::fromValue(offer.group));
        if (action) {
            QObject::connect(entry, &QAction::triggered, entry, [entry, action] { action(entry); });
        }
    };
    for (const Offer& offer : current) {
        addGroup(offer, false);
    }
    if (!current.empty() && !others.empty()) {
        submenu->addSeparator();
    }
    for (const Offer& offer : others) {
        addGroup(offer, true);
    }
    return submenu;
}

// Returns null only when nothing is to be moved; otherwise the entry for a new page is there even
// if no other page exists.
QMenu* addMoveToPageSubmenu(QMenu& menu, MosaroState& state, const QList<qint64>& ids, Action pageAction,
                            Action newPageAction) {
    const QList<qint64> moving = effectiveIds(state, ids);
    if (moving.isEmpty()) {
        return nullptr;
    }
    QMenu* submenu = makeSubmenu(menu, "context_menu_move_to_page", "arrow.right.square");
    makeItem(*submenu, "context_menu_move_to_new_page", "plus.square", newPageAction);

    std::vector<PageSelectionRow> rows = PageSelectionData{&state, moving}.pages();
    // The current page goes before the separator is decided on, so a single page doesn't leave a
    // separator with nothing below it.
    std::erase_if(rows, [](const PageSelectionRow& row) { return row.isCurrent; });
    if (!rows.empty()) {
        submenu->addSeparator();
    }
    for (const PageSelectionRow& row : rows) {
        auto* entry = submenu->addAction(Utils::menuText(row.page->displayTitle(row.index)));
        entry->setObjectName(QStringLiteral("move_to_page_entry"));
        // Stored as qint64, one of the two types pageIndexOf accepts. This is the zero-based
        // index.
        entry->setData(QVariant::fromValue(qint64(row.index)));
        // Pages without enough room stay visible but can't be chosen.
        entry->setEnabled(row.canFit);
        if (row.canFit && pageAction) {
            QObject::connect(entry, &QAction::triggered, entry, [entry, pageAction] { pageAction(entry); });
        }
    }
    return submenu;
}

// The result tells whether the entry was added, not whether it is enabled.
bool addUninstallMenuItem(QMenu& menu, const QList<qint64>& ids, const RootPtr& root, Action action) {
    if (!allApplications(ids, root)) {
        return false;
    }
    // Shown disabled when asking would lead nowhere, or no uninstall flow is installed.
    const auto handler = UninstallHandler::instance();
    const bool available = handler && handler->canUninstall(ids, root);
    QAction* item = makeItem(menu, "context_menu_uninstall", "trash", available ? action : Action());
    item->setEnabled(available);
    return true;
}

// Resolves the ids to absolute bundle paths in the order given, without duplicates. Groups,
// unknown ids and applications without a path are skipped, so the list can be shorter than ids.
QStringList bundlePathsToReveal(const QList<qint64>& ids, const RootPtr& root) {
    QStringList paths;
    if (!root) {
        return paths;
    }
    for (qint64 id : ids) {
        ItemPtr item = MosaroModel::findItem(root, id);
        if (!item || item->kind() != NodeKind::app) {
            continue;
        }
        const auto& app = static_cast<const MosaroAppNode&>(*item);
        std::optional<QString> path;
        // A custom path counts only while something exists there; otherwise the bundle id is
        // looked up.
        if (app.customPath && !app.customPath->isEmpty() && QFileInfo::exists(*app.customPath)) {
            path = app.customPath;
        } else if (app.bundleId && !app.bundleId->isEmpty()) {
            path = Workspace::shared()->urlForApplication(*app.bundleId);
        }
        if (!path || path->isEmpty()) {
            continue;
        }
        // Normalized so that two spellings of one place count as the same: "/Applications/./A.app"
        // becomes "/Applications/A.app".
        const QString standard = QDir::cleanPath(QFileInfo(*path).absoluteFilePath());
        if (!paths.contains(standard)) {
            paths << standard;
        }
    }
    return paths;
}

void revealItemsInFinder(const QList<qint64>& ids, const RootPtr& root) {
    const QStringList paths = bundlePathsToReveal(ids, root);
    if (!paths.isEmpty()) {
        FileViewer::shared()->activateFileViewerSelecting(paths);
    }
}

bool canGroup(const QList<qint64>& selectedIds, const RootPtr& root) {
    // Follows the same rule as addMoveToGroupSubmenu: a single group in the selection rules
    // grouping out.
    return !selectedIds.isEmpty() && !anyGroup(selectedIds, root);
}

std::optional<qint64> pageIndexOf(const QAction* sender) {
    if (!sender) {
        return std::nullopt;
    }
    const QVariant data = sender->data();
    const int type = data.metaType().id();
    // The type is checked because toLongLong turns missing data into 0, which would read as the
    // first page. An entry without data, or one carrying a group, gives nothing instead.
    if (type == QMetaType::LongLong || type == QMetaType::Int) {
        return data.toLongLong();
    }
    return std::nullopt;
}

GroupPtr groupOf(const QAction* sender) {
    // Null without a sender, and also when the entry carries no data.
    return sender ? sender->data().value<GroupPtr>() : nullptr;
}

ItemPtr itemOf(const QAction* sender) {
    return sender ? sender->data().value<ItemPtr>() : nullptr;
}

} // namespace mosaro::ItemContextMenu

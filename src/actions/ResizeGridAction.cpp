/*
 * Stores a new grid size and pushes the items that no longer fit onto other pages. The new size
 * goes into the configuration first, then each root page is visited once: its groups are trimmed
 * through trimGroup, then its own surplus is cut off by takeOverflow and re-inserted through the
 * root. The layout is saved here, before the configuration notice is posted and the views are
 * refreshed.
 */
#include "actions/ResizeGridAction.h"

#include "model/LaunchpadDB.h"
#include "model/LaunchpadGroup.h"
#include "model/LaunchpadRoot.h"
#include "model/MosaroPageNode.h"
#include "model/MosaroState.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "settings/Configuration.h"
#include "settings/MosaroLogger.h"

#include <QPointer>

namespace mosaro {
namespace {

// Cuts the page down to max items and returns the rest, in order.
std::vector<ItemPtr> takeOverflow(MosaroPageNode& page, qint64 max) {
    if (qint64(page.items.size()) <= max) {
        return {};
    }
    // With max 3 and five items, items 0 to 2 stay and items 3 and 4 are returned; the copy must
    // be made before the erase.
    std::vector<ItemPtr> overflow(page.items.begin() + max, page.items.end());
    page.items.erase(page.items.begin() + max, page.items.end());
    return overflow;
}

void trimGroup(LaunchpadGroup& group, qint64 max) {
    // A copy of the page list, because insertItem may add a page to group.pages while the loop
    // runs.
    const std::vector<PagePtr> pages = group.pages;
    for (const PagePtr& page : pages) {
        if (qint64(page->items.size()) <= max) {
            continue;
        }
        qCDebug(MosaroLogger::ui(), "Group page %lld has %ld items, max allowed: %lld",
                static_cast<long long>(page->id), long(page->items.size()), static_cast<long long>(max));
        for (const ItemPtr& item : takeOverflow(*page, max)) {
            qCDebug(MosaroLogger::ui(), "Moving item %s from group page %lld to group %s",
                    qUtf8Printable(item->title), static_cast<long long>(page->id),
                    qUtf8Printable(group.title));
            group.insertItem(*item);
        }
    }
}

} // namespace

bool ResizeGridAction::execute() {
    // Tested before the setters run, so a refused size leaves both configuration and tree
    // untouched.
    if (newRows < 1 || newCols < 1) {
        qCWarning(MosaroLogger::general(), "Refusing grid size %lld×%lld", static_cast<long long>(newCols),
                  static_cast<long long>(newRows));
        return false;
    }
    Configuration& config = Configuration::shared();
    qCDebug(MosaroLogger::general(), "Resizing grid from %lld×%lld to %lld×%lld",
            static_cast<long long>(config.MAX_COLS()), static_cast<long long>(config.MAX_ROWS()),
            static_cast<long long>(newCols), static_cast<long long>(newRows));
    config.setMAX_COLS(newCols);
    config.setMAX_ROWS(newRows);

    const qint64 max = MosaroPageNode::capacity();
    qCDebug(MosaroLogger::ui(), "Handling grid resize - max items per page: %lld",
            static_cast<long long>(max));
    const RootPtr root = appState.root();
    const std::vector<PagePtr> pages = root->pages; // pages added below are not visited
    for (const PagePtr& page : pages) {
        // Groups are trimmed before their page is cut, so a group that overflows is handed to the
        // root with its pages already within capacity.
        for (const ItemPtr& item : std::vector<ItemPtr>(page->items)) {
            if (item->kind() == NodeKind::group) {
                trimGroup(static_cast<LaunchpadGroup&>(*item), max);
            }
        }
        if (qint64(page->items.size()) < max) {
            qCDebug(MosaroLogger::ui(), "No need to move items from page %lld %ld",
                    static_cast<long long>(page->id), long(page->items.size()));
            continue;
        }
        qCDebug(MosaroLogger::ui(), "Page %lld has %ld items, max allowed: %lld",
                static_cast<long long>(page->id), long(page->items.size()), static_cast<long long>(max));
        // The page is already down to max when the items go back in, so none of them can land on
        // it again; with max 20, a page of 23 passes on its last three.
        for (const ItemPtr& item : takeOverflow(*page, max)) {
            qCDebug(MosaroLogger::ui(), "Moving item %s from page %lld to parent container",
                    qUtf8Printable(item->title), static_cast<long long>(page->id));
            root->insertItem(*item);
        }
    }
    appState.saveLayout(MosaroState::LayoutWriter::person);

    NotificationCenter::defaultCenter().post(QStringLiteral("ConfigurationChanged"));
    QPointer<MosaroState> state(&appState);
    // The state may be destroyed within the 0.1 s, hence the QPointer and the test.
    MainQueue::asyncAfter(0.1, [state] {
        if (state) {
            state->announceChange();
        }
    });
    qCDebug(MosaroLogger::general(), "Grid successfully resized to %lld × %lld",
            static_cast<long long>(newCols), static_cast<long long>(newRows));
    return true;
}

} // namespace mosaro

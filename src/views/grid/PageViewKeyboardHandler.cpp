/*
 * Turns a direction into a new selected item: move() looks up the selected id in the coordinator's
 * list, newPosition() works out the next index from it, and the item there becomes the selection
 * before the page reloads. An id that is not in the list counts as no selection.
 */
#include "views/grid/PageViewKeyboardHandler.h"

#include "model/MosaroItemNode.h"
#include "settings/Configuration.h"
#include "views/grid/PageViewCoordinatorInterface.h"

#include <algorithm>

namespace mosaro {

qsizetype PageViewKeyboardHandler::newPosition(Move move, std::optional<qsizetype> current, qsizetype count,
                                               qint64 columns) {
    if (!current || *current < 0 || *current >= count) {
        return 0;
    }
    // At least one column, so that up and down still move when the setting is zero or negative.
    const qsizetype c = qsizetype(std::max<qint64>(columns, 1));
    switch (move) {
    case Move::up:
        return std::max<qsizetype>(*current - c, 0);
    case Move::down:
        // Clamped to the last item, not kept in its column: from 5 among 8 items in 4 columns,
        // down gives min(9, 7) = 7.
        return std::min<qsizetype>(*current + c, count - 1);
    case Move::left:
        return std::max<qsizetype>(*current - 1, 0);
    case Move::right:
        return std::min<qsizetype>(*current + 1, count - 1);
    }
    return 0;
}

void PageViewKeyboardHandler::move(Move move) {
    const std::vector<ItemPtr>& apps = coordinator_.apps();
    if (apps.empty()) {
        return;
    }
    std::optional<qsizetype> current;
    if (const auto selected = coordinator_.selectedItemId()) {
        auto it = std::find_if(apps.begin(), apps.end(),
                               [&](const ItemPtr& item) { return item->id == *selected; });
        if (it != apps.end()) {
            current = it - apps.begin();
        }
    }
    const qsizetype next =
        newPosition(move, current, qsizetype(apps.size()), Configuration::shared().MAX_COLS());
    coordinator_.setSelectedItemId(apps[std::size_t(next)]->id);
    coordinator_.reloadData();
}

} // namespace mosaro

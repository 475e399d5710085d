#pragma once

// What the page's keyboard and notification handlers use of the page's
// coordinator. The coordinator owns both handlers; they never outlive it.

#include "model/MosaroNode.h"

#include <optional>
#include <vector>

namespace mosaro {

class MosaroState;
class PageViewKeyboardHandler;

class PageViewCoordinatorInterface {
public:
    virtual ~PageViewCoordinatorInterface() = default;

    // The items shown, in display order.
    virtual const std::vector<ItemPtr>& apps() const = 0;
    // The keyboard selection: the id of at most one item.
    virtual std::optional<qint64> selectedItemId() const = 0;
    virtual void setSelectedItemId(std::optional<qint64> id) = 0;
    // The page belongs to the container that takes keyboard commands.
    virtual bool isEnabled() const = 0;
    virtual MosaroState* appState() const = 0;
    // What a click or Return on an item does.
    virtual void tapItem(const ItemPtr& item) = 0;
    virtual PageViewKeyboardHandler& keyboardHandler() = 0;

    // The page's collection view.
    virtual bool hasCollectionView() const = 0;
    virtual void reloadData() = 0;
    virtual void invalidateLayout() = 0;
    virtual void deselectAllItems() = 0;
    virtual void clearDropHighlight() = 0;
};

} // namespace mosaro

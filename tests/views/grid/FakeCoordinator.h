/*
 * Stands in for a real page behind the coordinator interface. A test sets the public fields, lets
 * a handler work on the interface, and then reads the counters and taps. Queries answer straight
 * from the fields; commands only store a value or count the call, so no view is ever touched.
 */
#pragma once

// A page coordinator without a collection view, for the handlers' tests: it
// counts reloads and records taps.

#include "model/MosaroItemNode.h"
#include "views/grid/PageViewCoordinatorInterface.h"
#include "views/grid/PageViewKeyboardHandler.h"

#include <QPointer>

#include <vector>

namespace mosaro::test {

class FakeCoordinator : public PageViewCoordinatorInterface {
public:
    std::vector<ItemPtr> items;
    std::optional<qint64> selection;
    bool enabled = true;
    bool hasView = true;
    QPointer<MosaroState> state;
    int reloads = 0;
    int invalidations = 0;
    int deselections = 0;
    int highlightClears = 0;
    std::vector<qint64> taps;

    const std::vector<ItemPtr>& apps() const override { return items; }
    std::optional<qint64> selectedItemId() const override { return selection; }
    void setSelectedItemId(std::optional<qint64> id) override { selection = id; }
    bool isEnabled() const override { return enabled; }
    MosaroState* appState() const override { return state; }
    void tapItem(const ItemPtr& item) override { taps.push_back(item->id); }
    PageViewKeyboardHandler& keyboardHandler() override { return keyboard_; }
    bool hasCollectionView() const override { return hasView; }
    void reloadData() override { ++reloads; }
    void invalidateLayout() override { ++invalidations; }
    void deselectAllItems() override { ++deselections; }
    void clearDropHighlight() override { ++highlightClears; }

private:
    // Takes *this while the coordinator is still being built; as the last member it finds every
    // field above already initialised.
    PageViewKeyboardHandler keyboard_{*this};
};

} // namespace mosaro::test

#pragma once

// A ready grid state whose root holds "Mail" and the group "Work" (Notes,
// Maps), and a shown window with an overlay stack that opens the state's open
// group; clicks beside the panel close it, clicks on the title are counted.
// Window mode, a 5 x 7 grid, no compact groups.

#include "model/LaunchpadGroup.h"
#include "settings/Configuration.h"
#include "support/GridStateFixture.h"
#include "views/overlays/OverlayContainer.h"

#include <QtWidgets/QWidget>

#include <memory>

namespace mosaro::test {

class GroupOverlayFixture : public GridStateTest {
protected:
    int renames = 0;
    std::unique_ptr<QWidget> window;
    OverlayContainer* overlay = nullptr;

    WindowMode savedMode = Configuration::shared().windowMode();
    bool savedCompact = Configuration::shared().compactGroupView();
    double savedIconSize = Configuration::shared().preferredIconSize();

    void SetUp() override {
        GridStateTest::SetUp();
        Configuration::shared().setWindowMode(WindowMode::window);
        Configuration::shared().setMAX_ROWS(5);
        Configuration::shared().setMAX_COLS(7);
        Configuration::shared().setCompactGroupView(false);
        open(tree({{"Mail", "Work[Notes,Maps]"}}));
        window = std::make_unique<QWidget>();
        window->resize(1200, 900);
        OverlayContainer::Inputs in;
        in.database = state.get();
        in.closeGroupWithAnimation = [this] { state->closeOpenGroup(); };
        in.launchApp = [](const ItemPtr&) {};
        in.handleRename = [this](const ItemPtr&) { ++renames; };
        overlay = new OverlayContainer(std::move(in), window.get());
        overlay->setGeometry(window->rect());
        QObject::connect(state.get(), &MosaroState::openGroupChanged, overlay,
                         [this] { overlay->setOpenGroup(state->openGroup()); });
        window->show();
    }
    void TearDown() override {
        window.reset();
        Configuration::shared().setWindowMode(savedMode);
        Configuration::shared().setCompactGroupView(savedCompact);
        Configuration::shared().setPreferredIconSize(savedIconSize);
        GridStateTest::TearDown();
    }
    GroupPtr work() const { return std::static_pointer_cast<LaunchpadGroup>(item("Work")); }
};

} // namespace mosaro::test

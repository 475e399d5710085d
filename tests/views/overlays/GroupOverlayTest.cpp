// The open group over the grid: its panel size, its pages and title, and
// closing it by a click beside the panel or by Escape.

#include "views/overlays/GroupOverlay.h"
#include "actions/ReorderItemsAction.h"
#include "model/LaunchpadGroup.h"
#include "model/MosaroPageNode.h"
#include "platform/Dispatch.h"
#include "settings/Configuration.h"
#include "shell/KeyEventMonitor.h"
#include "support/Contrast.h"
#include "support/GridStateFixture.h"
#include "views/main/BackgroundView.h"
#include "views/main/ContainerView.h"
#include "views/main/ContentView.h"
#include "views/overlays/GroupOverlayFixture.h"
#include "views/overlays/OverlayContainer.h"

#include <QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

using namespace mosaro;
using namespace mosaro::test;

namespace {

class GroupOverlayTest : public GroupOverlayFixture {};

TEST_F(GroupOverlayTest, OpeningAGroupShowsItsPagesOverTheGrid) {
    EXPECT_FALSE(overlay->isVisible());
    // The state signals the change, and the fixture's connection hands the group to the overlay
    // within this call, so the layer can be checked on the next line.
    state->setOpenGroup(work());
    ASSERT_TRUE(overlay->groupOverlay());
    EXPECT_TRUE(overlay->isVisible());
    ContainerView* pages = overlay->groupOverlay()->containerView();
    ASSERT_TRUE(pages);
    EXPECT_TRUE(pages->inputs().isGroupView);
    EXPECT_EQ(pages->inputs().container, std::static_pointer_cast<MosaroNode>(work()));
    EXPECT_FALSE(pages->inputs().showPageSelector); // one page
    EXPECT_TRUE(pages->isVisible());
    const QRect panel = overlay->groupOverlay()->panel()->geometry();
    EXPECT_TRUE(overlay->rect().contains(panel));
    // Some of the overlay stays free beside the panel, which is where a closing click can land.
    EXPECT_LT(panel.width(), overlay->width());
}

TEST_F(GroupOverlayTest, TitleIsPlainTextAndAClickAsksForRename) {
    GroupPtr group = work();
    // With its default format, QLabel would detect the tags and render them as bold text. A title
    // that contains markup therefore shows whether the label treats it as plain characters.
    group->title = QStringLiteral("<b>Work</b>");
    state->setOpenGroup(group);
    ASSERT_TRUE(overlay->groupOverlay());
    QLabel* title = overlay->groupOverlay()->titleLabel();
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_EQ(title->text(), QStringLiteral("<b>Work</b>"));
    // The click reaches the fixture's rename callback, which only counts. Had it been taken for a
    // click beside the panel, the group would have been closed.
    QTest::mouseClick(title, Qt::LeftButton);
    EXPECT_EQ(renames, 1);
    EXPECT_EQ(state->openGroup(), group); // still open
}

TEST_F(GroupOverlayTest, TheTitleFollowsARenameWhileTheGroupIsOpen) {
    state->setOpenGroup(work());
    ASSERT_TRUE(overlay->groupOverlay());
    QLabel* title = overlay->groupOverlay()->titleLabel();
    ASSERT_EQ(title->text(), QStringLiteral("Work"));
    renameNode(*work(), QStringLiteral("Projects"), *state);
    // Anything the rename posted to the main queue has to run before the label is read.
    MainQueue::drain();
    EXPECT_EQ(title->text(), QStringLiteral("Projects"));
    EXPECT_EQ(overlay->groupOverlay()->titleLabel(), title) << "the same panel, not a new one";
}

// The title against the panel as drawn over the window's background, for
// both panel styles in a light and a dark desktop: at least 4.5:1.
TEST_F(GroupOverlayTest, TheTitleReadsOnThePanelInALightAndADarkDesktop) {
    Configuration& config = Configuration::shared();
    const GroupBackgroundStyle savedStyle = config.groupBackgroundStyle();
    const QColor savedGlassColor = config.liquidGlassGroupColor();
    // The background joins a window that is already shown, after the overlay. It therefore has to
    // be lowered beneath the overlay and shown explicitly, since a child added late stays hidden.
    auto* background = new BackgroundView(window.get());
    background->setGeometry(window->rect());
    background->lower();
    background->show();
    // The overlay rests at scale 0.8 and opacity 0. Without these two calls the panel would be
    // invisible in the grab and the contrast would be measured against the background.
    overlay->setGroupContentScale(1);
    overlay->setGroupContentOpacity(1);
    for (const bool darkDesktop : {false, true}) {
        // The scope is filled only in the dark pass and ends with the pass, so it covers the
        // default glass colour and both panels built below.
        std::optional<DarkDesktopScope> dark;
        if (darkDesktop) {
            dark.emplace();
        }
        // The glass colour as a first start in this desktop sets it.
        config.setLiquidGlassGroupColor(Configuration::defaultLiquidGlassGroupColor());
        for (const auto style : {GroupBackgroundStyle::liquidGlass, GroupBackgroundStyle::solidColor}) {
            SCOPED_TRACE(std::string(darkDesktop ? "dark" : "light") + " desktop, " +
                         (style == GroupBackgroundStyle::liquidGlass ? "glass" : "solid") + " panel");
            config.setGroupBackgroundStyle(style);
            state->setOpenGroup(work());
            ASSERT_TRUE(overlay->groupOverlay());
            MainQueue::drain();
            QCoreApplication::processEvents();
            QLabel* title = overlay->groupOverlay()->titleLabel();
            const QImage shot = window->grab().toImage();
            // The grab covers the whole window, so the label's rectangle is mapped into window
            // coordinates before it is used on the picture.
            const QRect where(title->mapTo(window.get(), QPoint(0, 0)), title->size());
            // The ground is read from the drawn pixels, so a translucent panel counts together
            // with the background behind it. The ink is taken from the palette, because the edges
            // of drawn letters are blended with the ground.
            const QColor panel = readRegion(shot, where).ground;
            const QColor ink = title->palette().color(QPalette::WindowText);
            EXPECT_GE(contrastRatio(ink, panel), 4.5)
                << ink.name().toStdString() << " on " << panel.name().toStdString();
            // Closing drops the layer, so the next style is drawn by a newly built one.
            state->closeOpenGroup();
            MainQueue::drain();
        }
    }
    config.setGroupBackgroundStyle(savedStyle);
    config.setLiquidGlassGroupColor(savedGlassColor);
}

TEST_F(GroupOverlayTest, AClickBesideThePanelClosesTheGroup) {
    state->setOpenGroup(work());
    // The index is moved off 0 first, so the check below can tell that closing resets it.
    state->setCurrentGroupPageIndex(1);
    const QRect panel = overlay->groupOverlay()->panel()->geometry();
    // Half of the panel's left edge at mid-height always lies to the left of the panel: if it
    // began at x 300, the click would land at 150.
    QTest::mouseClick(overlay->groupOverlay(), Qt::LeftButton, {},
                      QPoint(panel.left() / 2, overlay->height() / 2));
    EXPECT_EQ(state->openGroup(), nullptr);
    EXPECT_EQ(state->currentGroupPageIndex(), 0);
    EXPECT_FALSE(overlay->groupOverlay());
    EXPECT_FALSE(overlay->isVisible());
}

TEST_F(GroupOverlayTest, AClickOnThePanelKeepsTheGroupOpen) {
    state->setOpenGroup(work());
    QWidget* panel = overlay->groupOverlay()->panel();
    // The point is 5 pixels above the panel's lower edge, still inside it, so the click must not
    // count as one beside it.
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(panel->width() / 2, panel->height() - 5));
    EXPECT_EQ(state->openGroup(), work());
}

TEST_F(GroupOverlayTest, EachOpeningBuildsAFreshLayer) {
    state->setOpenGroup(work());
    QPointer<GroupOverlay> first = overlay->groupOverlay();
    state->closeOpenGroup();
    EXPECT_FALSE(overlay->groupOverlay());
    // The overlay gives up its pointer at once, but an object released with deleteLater lives
    // until its posted event is handled. Sending those events here lets the QPointer become null
    // without a running event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    state->setOpenGroup(work());
    EXPECT_TRUE(overlay->groupOverlay());
}

// One row of the size table. The item count applies to the first page; further pages get one item
// each.
struct PanelCase {
    bool compact;
    int items;
    int pages;
    QSizeF available;
    QSizeF expected;
};

TEST_F(GroupOverlayTest, PanelSizeFollowsTheGridGeometry) {
    Configuration& config = Configuration::shared();
    config.setPreferredIconSize(64);
    // The height of one cell: the icon, its label and, when labels are shown, a gap of 4.
    const double h = 64 + config.labelHeight() + (config.showAppLabels() ? 4 : 0);
    // Seven icons, six gaps of 10 and 148 around them: 448 + 60 + 148 = 656.
    const double width7 = 7 * 64 + 6 * 10 + 148;
    // The space of 4000 is large enough that no limit applies, so those rows show the natural
    // size. In the compact case with 8 items, 7 columns need two rows and one gap, which gives 2h
    // + 10 + 180 + 8. In the last row 500 × 300 is smaller than the natural size, so the panel is
    // held to 400 × 260.
    const std::vector<PanelCase> cases = {
        // one page, full rows: + 8
        {false, 3, 1, {4000, 4000}, {width7, 5 * h + 4 * 10 + 180 + 8}},
        // two pages: + 72
        {false, 3, 2, {4000, 4000}, {width7, 5 * h + 4 * 10 + 180 + 72}},
        // compact, 5 items in 7 columns: one row
        {true, 5, 1, {4000, 4000}, {width7, h + 180 + 8}},
        // compact, 8 items: two rows
        {true, 8, 1, {4000, 4000}, {width7, 2 * h + 10 + 180 + 8}},
        // compact, no items: one row
        {true, 0, 1, {4000, 4000}, {width7, h + 180 + 8}},
        // compact is ignored for two pages
        {true, 3, 2, {4000, 4000}, {width7, 5 * h + 4 * 10 + 180 + 72}},
        // window mode limits: W - 100, H - 40
        {false, 3, 1, {500, 300}, {400, 260}},
    };
    for (const PanelCase& c : cases) {
        config.setCompactGroupView(c.compact);
        GroupPtr g = group(QStringLiteral("G"));
        for (int p = 0; p < c.pages; ++p) {
            PagePtr page = g->addPage();
            for (int i = 0; i < (p == 0 ? c.items : 1); ++i) {
                page->insertItem(*app(QStringLiteral("A%1").arg(i)));
            }
        }
        const QSizeF size = GroupOverlay::panelSize(*g, nullptr, c.available.width(), c.available.height());
        EXPECT_DOUBLE_EQ(size.width(), c.expected.width()) << c.compact << " " << c.items << " " << c.pages;
        EXPECT_DOUBLE_EQ(size.height(), c.expected.height()) << c.compact << " " << c.items << " " << c.pages;
    }
    config.setWindowMode(WindowMode::fullScreen);
    GroupPtr g = group(QStringLiteral("G"));
    g->addPage();
    // The same 300 points of height that allowed 260 in window mode allow 180 in full screen.
    EXPECT_DOUBLE_EQ(GroupOverlay::panelSize(*g, nullptr, 500, 300).height(), 180);
}

} // namespace

namespace {

// This builds on the plain grid state, without the ready-made overlay, because the real window
// brings its own.
class GroupInWindowTest : public GridStateTest {};

// The window's own wiring: a tap on a group opens it in the overlay, Escape closes it.
TEST_F(GroupInWindowTest, TapOpensTheGroupAndEscapeClosesIt) {
    open(tree({{"Mail", "Work[Notes,Maps]"}}));
    // The window opens the same database file with a state of its own. Pending writes are
    // therefore finished while the first state still exists, and only then is that state released;
    // otherwise the tree might not be on disk when it is loaded again.
    manager.reset();
    state->db()->drainPersistenceQueue();
    state.reset();
    MainQueue::drain();

    ToastManager windowToasts;
    KeyEventMonitor monitor;
    MosaroState::Environment e;
    e.databasePath = dbPath;
    e.launchArguments = {"MosaroMac", "-ui-testing"};
    e.defaults = UserDefaults::standardShared();
    // The toasts and the monitor are declared before the window that holds pointers to them, so
    // they are destroyed after it.
    ContentView window(&windowToasts, nullptr, &monitor, e);
    window.resize(1200, 900);
    window.show();
    ASSERT_TRUE(window.appState());
    settle([&] { return window.screen() == ContentView::Screen::grid; });
    // The window's state has loaded its own nodes, so the group is looked up there by title and
    // not taken from the fixture.
    ItemPtr group = find(window.appState()->root(), QStringLiteral("Work"));
    ASSERT_TRUE(group);

    window.containerView()->inputs().onAppTap(group);
    EXPECT_EQ(window.appState()->openGroup(), group);
    ASSERT_TRUE(window.overlay()->groupOverlay());
    EXPECT_TRUE(window.overlay()->isVisible());
    EXPECT_EQ(window.overlay()->groupOverlay()->titleLabel()->text(), QStringLiteral("Work"));

    window.appState()->setCurrentGroupPageIndex(1);
    // Calling the monitor's handler stands for the key press. The queue and the 0.2 seconds that
    // follow let the closing finish before the state is checked.
    monitor.onEscapeKey();
    MainQueue::drain();
    time.advance(0.2);
    EXPECT_EQ(window.appState()->openGroup(), nullptr);
    EXPECT_EQ(window.appState()->currentGroupPageIndex(), 0);
    EXPECT_FALSE(window.overlay()->groupOverlay());
}

} // namespace

// The grid cell on its own: frames, plate looks, icons and the folder icon.

#include "views/grid/SimpleCollectionViewItem.h"
#include "model/LaunchpadDB.h"
#include "model/LaunchpadGroup.h"
#include "platform/Appearance.h"
#include "support/Images.h"
#include "support/TestEnvironment.h"
#include "views/GridTestSupport.h"
#include "views/grid/CollectionView.h"
#include "views/grid/FixedColumnsFlowLayout.h"
#include "views/grid/IconLoader.h"

#include "make-sample-apps/SampleApps.h"
#include "model/LaunchpadFixture.h"

#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

using namespace mosaro;

namespace {

// A one-item view that hands out a cell for a given item.
class OneItem : public CollectionViewDataSource {
public:
    // A null item stands for an empty view, which is how the source starts out before the first
    // show().
    qsizetype numberOfItems(CollectionView&) override { return item ? 1 : 0; }
    CollectionViewCell* cellForItem(CollectionView& view, qsizetype index) override {
        auto* cell = static_cast<SimpleCollectionViewItem*>(
            view.dequeueReusableCell(QString::fromLatin1(SimpleCollectionViewItem::identifier), index));
        // The item and state go in before configure(), which works from them; a dequeued cell may
        // still carry those of an earlier item.
        cell->itemData = item;
        cell->appState = state;
        cell->configure();
        return cell;
    }
    ItemPtr item;
    // A QPointer turns null when its state is destroyed. Tests put a local state here that dies
    // before this source does, and a raw pointer would be left dangling.
    QPointer<MosaroState> state;
};

// Puts one real cell into a CollectionView with the flow layout, so frames, highlight and icon
// loading run as they do in a grid. A test hands an item to show(), the view reloads and asks
// source for a cell, and source configures that cell with the item and its state. Tests that need
// a database replace source.state before calling show().
class CellTest : public test::EnvironmentTest {
protected:
    void SetUp() override {
        auto layout = std::make_unique<FixedColumnsFlowLayout>();
        view.setCollectionViewLayout(std::move(layout));
        // The identifier has to match the one OneItem dequeues with, and must be registered before
        // the first reload asks for a cell.
        view.registerCell(QString::fromLatin1(SimpleCollectionViewItem::identifier),
                          [] { return std::make_unique<SimpleCollectionViewItem>(); });
        view.setDataSource(&source);
        view.resize(1440, 900);
        source.state = state.get();
    }
    // Reloads the view around the item and returns the cell now at index 0. The view keeps the
    // cell, and another reload may hand out a different one, so fetch the pointer again after
    // reloading.
    SimpleCollectionViewItem* show(const ItemPtr& item) {
        source.item = item;
        view.reloadData();
        return static_cast<SimpleCollectionViewItem*>(view.cellForItem(0));
    }

    // The settings scope and the manual clock are declared ahead of state and view, so they are in
    // place when those are built and outlive them.
    test::GridSettingsScope settings;
    test::ManualClockScope time;
    std::unique_ptr<MosaroState> state = test::emptyState(env->home());
    CollectionView view;
    OneItem source;
};

// Rounds the point to the nearest whole pixel; the result has to lie inside the image.
QRgb pixel(const QImage& image, QPointF at) {
    return image.pixel(at.toPoint());
}

} // namespace

TEST_F(CellTest, WithLabelsTheIconSitsAboveALabelBandAtTheBottom) {
    SimpleCollectionViewItem* cell = show(test::sampleApp("Mail"));
    ASSERT_TRUE(cell);
    // Font 12: label height ceil(30) + 3 = 33, item height = icon + 37.
    EXPECT_EQ(cell->frame().size(), QSizeF(128, 165));
    // The band starts at 165 - 2 - 33 = 130, just where the icon ends (2 + 128), and reaches 8
    // beyond the 128 wide cell on either side.
    EXPECT_EQ(cell->titleFrame(), QRectF(-8, 165 - 2 - 33, 144, 33));
    EXPECT_EQ(cell->iconFrame(), QRectF(0, 2, 128, 128));
    EXPECT_TRUE(cell->isTitleShown());
    EXPECT_EQ(cell->accessibleName(), "Mail");

    Configuration::shared().setShowAppLabels(false);
    // The changed setting is picked up by configuring the cell again, and the reload may supply
    // another cell, hence the new lookup.
    view.reloadData();
    cell = static_cast<SimpleCollectionViewItem*>(view.cellForItem(0));
    EXPECT_EQ(cell->iconFrame(), QRectF(QPointF(0, 0), cell->frame().size()));
    EXPECT_FALSE(cell->isTitleShown());
}

TEST_F(CellTest, ThePlateLooksByStateInThisOrder) {
    SimpleCollectionViewItem* cell = show(test::sampleApp("Notes"));
    const QColor accent = QApplication::palette().color(QPalette::Highlight);
    struct Case {
        const char* name;
        bool dragTarget;
        bool selected;
        bool editMode;
        bool dark;
        bool visible;
        QRgb top;
        double topAlpha;
        double borderWidth;
    };
    // Goes through the same float conversion as a colour given in fractions and comes out as 209,
    // 71, 0.
    const QRgb orangeRed = QColor::fromRgbF(0.82f, 0.28f, 0.0f).rgb();
    // The flags overlap on purpose. The first row sets all three and must still show the drag
    // colour, while selection changes its look with edit mode. The last row has edit mode alone
    // and shows no plate, so its colour, opacity and border go unchecked.
    const Case cases[] = {
        {"drag target wins", true, true, true, false, true, accent.rgb(), 0.26, 1.5},
        {"selected in edit mode, light", false, true, true, false, true, orangeRed, 0.42, 2.5},
        {"selected in edit mode, dark", false, true, true, true, true, QColor(255, 159, 10).rgb(), 0.3, 1.5},
        {"keyboard selection", false, true, false, false, true, QColor(Qt::black).rgb(), 0.34, 0},
        {"nothing", false, false, true, false, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Appearance::overrideDark(c.dark);
        state->setIsEditMode(c.editMode);
        cell->isDragTarget = c.dragTarget;
        cell->isItemSelected = c.selected;
        // The marks are plain fields, so the look follows them only after this call. One cell
        // serves all the cases, so each look must fully replace the one before.
        cell->updateHighlight();
        const auto& look = cell->highlightLook();
        EXPECT_EQ(look.visible, c.visible);
        if (c.visible) {
            // QColor::rgb() reports full opacity whatever the alpha is, so the colour is compared
            // here and the opacity on its own below.
            EXPECT_EQ(look.top.rgb(), c.top);
            EXPECT_NEAR(look.top.alphaF(), c.topAlpha, 0.01);
            EXPECT_DOUBLE_EQ(look.borderWidth, c.borderWidth);
        }
    }
    // The override is not tied to the cell or the fixture, so it is lifted here and does not reach
    // later tests.
    Appearance::overrideDark(std::nullopt);
    // The plate hugs the cell in edit mode and reaches past it otherwise.
    const QSizeF size = cell->frame().size();
    state->setIsEditMode(true);
    // For the 128x165 cell this is 140x161 in edit mode, and 160x181 outside it. The frame follows
    // the state's edit mode without another updateHighlight().
    EXPECT_EQ(cell->highlightFrame(), QRectF(-6, 2, size.width() + 12, size.height() - 4));
    state->setIsEditMode(false);
    EXPECT_EQ(cell->highlightFrame(), QRectF(-16, -8, size.width() + 32, size.height() + 16));
}

TEST_F(CellTest, ConfiguringClearsTheMarksAndTheHover) {
    SimpleCollectionViewItem* cell = show(test::sampleApp("Maps"));
    cell->isDragTarget = true;
    cell->isItemSelected = true;
    cell->updateHighlight();
    cell->mouseEntered();
    EXPECT_TRUE(cell->isMouseHovering);
    EXPECT_DOUBLE_EQ(cell->targetIconScale(), 1.05);
    // Stands for the cell being reused for another item, which must not inherit the marks or the
    // hover of the last one.
    cell->configure();
    EXPECT_FALSE(cell->isDragTarget || cell->isItemSelected || cell->isMouseHovering);
    EXPECT_FALSE(cell->highlightLook().visible);
    // The manual clock has not moved since configure(), so the scale returns to 1 at once and not
    // through an animation.
    EXPECT_DOUBLE_EQ(cell->iconScale(), 1.0);

    // No hover growth in edit mode.
    state->setIsEditMode(true);
    cell->mouseEntered();
    EXPECT_FALSE(cell->isMouseHovering);
}

TEST_F(CellTest, AnIconNotYetCachedIsDecodedInTheBackgroundAndKeptInTheNode) {
    tools::SampleOptions options;
    options.root = env->systemRoot();
    options.count = 2;
    const auto samples = tools::makeSampleApps(options);
    ASSERT_TRUE(samples.ok()) << samples.errors.join("; ").toStdString();
    // Carries the identifier of a bundle that was just made under the system root, so its icon can
    // be found. The next one has an identifier that no sample uses, and the third has none at all.
    AppPtr installed = test::sampleApp(samples.bundles[0].name, samples.bundles[0].bundleId);
    AppPtr missing = test::sampleApp("Gone", QStringLiteral("com.example.not-installed"));
    AppPtr anonymous = test::sampleApp("Anonymous");
    anonymous->bundleId.reset();

    ASSERT_TRUE(
        test::settle([&] { return IconLoader::shared().pendingCount() == 0; })); // earlier tests' loads
    SimpleCollectionViewItem* cell = show(installed);
    EXPECT_TRUE(cell->shownIcon().isNull()); // transparent until decoded
    EXPECT_EQ(IconLoader::shared().pendingCount(), 1);
    ASSERT_TRUE(test::settle([&] { return IconLoader::shared().pendingCount() == 0; }));
    EXPECT_FALSE(installed->iconCache.isNull());
    // Equal cache keys mean that the cell and the node share the same image data, which equal
    // pixels alone would not show.
    EXPECT_EQ(cell->shownIcon().cacheKey(), installed->iconCache.cacheKey());

    cell = show(missing);
    ASSERT_TRUE(test::settle([&] { return IconLoader::shared().pendingCount() == 0; }));
    // The placeholder stays with the cell. The node's cache remains empty, so the grey picture is
    // not mistaken for the application's icon.
    EXPECT_TRUE(missing->iconCache.isNull());
    EXPECT_EQ(cell->shownIcon().size(), QSize(128, 128)); // the grey placeholder, 64...128
    // 0.3 * 255 is 76.5, so an alpha of 76 or 77 passes, whichever way it was rounded.
    EXPECT_NEAR(qAlpha(cell->shownIcon().pixel(64, 64)), 0.3 * 255, 1);

    cell = show(anonymous);
    EXPECT_EQ(IconLoader::shared().pendingCount(), 0); // no identifier: nothing to look up
    EXPECT_TRUE(cell->shownIcon().isNull());
}

namespace {

// A state over a layout database whose one page holds one installed sample
// application, in memory mode (no icons read ahead); the icon stored for it,
// if any.
std::unique_ptr<MosaroState> stateWithOneSample(test::TempEnvironment& env, test::ManualClockScope& time,
                                                const QImage& storedIcon = {}) {
    tools::SampleOptions options;
    options.root = env.systemRoot();
    options.count = 1;
    const auto samples = tools::makeSampleApps(options);
    if (!samples.ok()) {
        // A null result means the samples could not be made or the state never became ready; the
        // callers assert on it before they use the state.
        return nullptr;
    }
    const QString dbPath = env.home() + "/db/layout";
    QDir().mkpath(env.home() + "/db");
    {
        // Lives in its own block so that this handle is released before MosaroState opens the same
        // path.
        auto db = test::emptyLayoutDatabase(dbPath);
        RootPtr root = LaunchpadRoot::create();
        AppPtr app = test::sampleApp(samples.bundles[0].name, samples.bundles[0].bundleId);
        root->addPage()->insertItem(*app);
        db->persistRootSync(root, false);
        if (!storedIcon.isNull()) {
            // Filed with the application's uuid, by which cachedIconData() looks icons up.
            db->persistIcons(LaunchpadDB::IconEntry{app->id, app->uuid, app->title, storedIcon, QImage()});
        }
    }
    MosaroState::Environment e;
    e.databasePath = dbPath;
    e.launchArguments = {"MosaroMac", "-ui-testing"};
    e.defaults = UserDefaults::standardShared();
    // This and the optimization mode are set before the state is constructed, so it starts up with
    // them already in place.
    UserDefaults::standard().setBool("OnboardingCompleted", true);
    Configuration::shared().setOptimizationMode(OptimizationMode::memory); // no pre-caching of icons
    auto state = std::make_unique<MosaroState>(e);
    // The state runs under the manual clock, so waiting alone would not let its delays pass. Each
    // poll moves the time on by 0.1 seconds.
    if (!test::settle([&] {
            time.advance(0.1);
            return state->isReady();
        })) {
        return nullptr;
    }
    return state;
}

} // namespace

TEST_F(CellTest, ANewlyDecodedIconIsWrittenToTheDatabaseOnce) {
    auto dbState = stateWithOneSample(*env, time);
    ASSERT_TRUE(dbState);
    auto app = std::static_pointer_cast<MosaroAppNode>(dbState->root()->pages[0]->items[0]);
    ASSERT_TRUE(app->iconCache.isNull());
    // With no icon in the node or the database, the only source left is the sample bundle itself.
    EXPECT_FALSE(dbState->db()->cachedIconData(app->uuid));

    // Replaces the fixture's own state, which knows nothing of this database; set before show(),
    // as the cell takes its state while it is configured.
    source.state = dbState.get();
    show(app);
    // Waits for the stored row and not just for the loader, as the decoded icon has to reach the
    // database as well.
    ASSERT_TRUE(test::settle([&] { return dbState->db()->cachedIconData(app->uuid).has_value(); }));
    EXPECT_FALSE(app->iconCache.isNull());
}

TEST_F(CellTest, AnIconTheNodeLetGoOfIsReadBackFromTheDatabase) {
    const QImage stored = test::letterIcon(Qt::blue, 'S');
    auto dbState = stateWithOneSample(*env, time, stored);
    ASSERT_TRUE(dbState);
    auto app = std::static_pointer_cast<MosaroAppNode>(dbState->root()->pages[0]->items[0]);
    ASSERT_TRUE(app->iconCache.isNull());

    // The loader is shared between tests. Leftover loads are drained first, so the later wait
    // concerns this cell alone.
    ASSERT_TRUE(test::settle([&] { return IconLoader::shared().pendingCount() == 0; }));
    source.state = dbState.get();
    SimpleCollectionViewItem* cell = show(app);
    ASSERT_TRUE(test::settle([&] { return IconLoader::shared().pendingCount() == 0; }));
    ASSERT_EQ(app->iconCache.size(), stored.size());
    // The stored picture, not the sample bundle's own icon.
    EXPECT_EQ(app->iconCache.convertToFormat(QImage::Format_ARGB32),
              stored.convertToFormat(QImage::Format_ARGB32));
    // The cell shows the very image kept in the node, not a second copy read for display.
    EXPECT_EQ(cell->shownIcon().cacheKey(), app->iconCache.cacheKey());
}

TEST_F(CellTest, AStoredIconIsShownWithoutATransparentFrameFirst) {
    const QImage stored = test::letterIcon(Qt::blue, 'S');
    auto dbState = stateWithOneSample(*env, time, stored);
    ASSERT_TRUE(dbState);
    auto app = std::static_pointer_cast<MosaroAppNode>(dbState->root()->pages[0]->items[0]);
    ASSERT_TRUE(app->iconCache.isNull());

    source.state = dbState.get();
    SimpleCollectionViewItem* cell = show(app);
    // No turn of the event loop: the first frame already has the picture.
    ASSERT_FALSE(cell->shownIcon().isNull());
    // Both sides are brought to one format because QImage also compares formats, and a picture
    // read from a database need not keep the one it was stored with.
    EXPECT_EQ(cell->shownIcon().convertToFormat(QImage::Format_ARGB32),
              stored.convertToFormat(QImage::Format_ARGB32));
    // Nothing is queued either, so the picture was fetched within show() itself and not handed to
    // the background loader.
    EXPECT_EQ(IconLoader::shared().pendingCount(), 0);
}

TEST_F(CellTest, InMemoryModeANodesIconGoesTenSecondsAfterItsCell) {
    struct Case {
        OptimizationMode mode;
        bool kept;
    };
    // The two modes differ only in the outcome: memory mode drops the icon after the delay and
    // speed mode keeps it.
    for (const Case& c : {Case{OptimizationMode::memory, false}, Case{OptimizationMode::speed, true}}) {
        Configuration::shared().setOptimizationMode(c.mode);
        AppPtr app = test::sampleApp("Photos");
        // Set directly, so the cell has an icon from the start and no load can refill the node
        // during the test.
        app->iconCache = test::letterIcon(Qt::red, 'P');
        {
            // A view of its own, destroyed at the end of this block together with its cell, which
            // starts the ten seconds. The fixture's view would keep the cell alive.
            CollectionView scratch;
            scratch.setCollectionViewLayout(std::make_unique<FixedColumnsFlowLayout>());
            scratch.registerCell(QString::fromLatin1(SimpleCollectionViewItem::identifier),
                                 [] { return std::make_unique<SimpleCollectionViewItem>(); });
            OneItem one;
            one.item = app;
            scratch.setDataSource(&one);
            scratch.resize(1440, 900);
            scratch.reloadData();
            ASSERT_TRUE(scratch.cellForItem(0));
        }
        // Tests both sides of the limit: at 9.9 seconds the icon is still there in either mode,
        // and the next 0.1 completes the ten.
        time.advance(9.9);
        EXPECT_FALSE(app->iconCache.isNull());
        time.advance(0.1);
        EXPECT_EQ(app->iconCache.isNull(), !c.kept);
    }
}

TEST_F(CellTest, AFolderShowsItsFirstNineApplicationsTopLeftFirst) {
    // A solid plate has the same colour throughout, which the comparison of two plate pixels at
    // the end depends on.
    Configuration::shared().setGroupBackgroundStyle(GroupBackgroundStyle::solidColor);
    auto folder = std::make_shared<LaunchpadGroup>(1, "Tools", "uuid-tools");
    RootPtr root = LaunchpadRoot::create();
    root->addPage()->insertItem(*folder);
    auto group = std::static_pointer_cast<LaunchpadGroup>(root->pages[0]->items[0]);
    // Two pages of six make twelve children, so the nine shown are the whole first page and three
    // from the second. The highest red level is 20 * 11 = 220, still within 255.
    for (int p = 0; p < 2; ++p) {
        PagePtr page = group->addPage();
        for (int i = 0; i < 6; ++i) {
            AppPtr app = test::sampleApp(QStringLiteral("T%1").arg(p * 6 + i));
            // Child n carries a red level of 20 n, so the position of each is known.
            app->iconCache = test::solidImage(64, 64, QColor(20 * (p * 6 + i), 0, 200));
            page->insertItem(*app);
        }
    }
    const QImage icon = SimpleCollectionViewItem::makeFolderIcon(*group);
    ASSERT_EQ(icon.size(), QSize(192, 192));
    for (int n = 0; n < 9; ++n) {
        const int column = n % 3;
        const int row = n / 3;
        // Finds the middle of tile n. Rows are placed from the bottom, hence 2 - row and the
        // subtraction from 192. For n = 0 this gives x = 36 + 17.5 = 53.5 and y = 192 - 120 - 17.5
        // = 54.5; for n = 8 it gives 137.5 and 138.5.
        const QPointF centre(std::round(36.2 + 42 * column) + 17.5,
                             192 - std::round(36.2 + 42 * (2 - row)) - 17.5);
        SCOPED_TRACE(n);
        EXPECT_EQ(qRed(pixel(icon, centre)), 20 * n);
        EXPECT_EQ(qBlue(pixel(icon, centre)), 200);
    }
    // A group of groups shows the bare plate there.
    auto empty = std::make_shared<LaunchpadGroup>(2, "Nested", "uuid-nested");
    empty->addPage(10)->insertItem(LaunchpadGroup(3, "Inner", "uuid-inner"), 11);
    const QImage plate = SimpleCollectionViewItem::makeFolderIcon(*empty);
    // Both points lie where the first and the middle tile would be drawn, so equal pixels show the
    // plate with nothing on it.
    EXPECT_EQ(pixel(plate, QPointF(53, 53)), pixel(plate, QPointF(96, 96)));
    EXPECT_EQ(qAlpha(pixel(plate, QPointF(5, 5))), 0); // outside the plate
}

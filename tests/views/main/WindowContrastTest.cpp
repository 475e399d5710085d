// What is drawn straight on the window's background (item titles, the
// toolbar's glyphs, the edit button, the page bubbles) reads on it, whatever
// the background: the glass pane in a light or dark desktop, a plain black
// colour, a dark picture. A label colour of the user's own is used as given.

#include "views/main/ContentView.h"

#include "settings/Configuration.h"
#include "support/Contrast.h"
#include "support/GridStateFixture.h"
#include "support/Images.h"
#include "support/RecordingShellBridge.h"
#include "views/GridTestSupport.h"
#include "views/grid/NonFocusCollectionView.h"
#include "views/grid/PageView.h"
#include "views/grid/SimpleCollectionViewItem.h"
#include "views/main/BackgroundView.h"
#include "views/main/CategoryPageSelectorView.h"
#include "views/main/ContainerView.h"
#include "views/toolbar/EditModeButtonView.h"
#include "views/toolbar/SearchToolbarView.h"
#include "views/toolbar/ToolbarIconButton.h"

#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// WCAG AA: text 4.5:1, glyphs (graphical objects) 3:1.
constexpr double textRatio = 4.5;
constexpr double glyphRatio = 3.0;

class WindowContrastTest : public GridStateTest {
public:
    KeyEventMonitor monitor;
    RecordingShellBridge::Scope shell;
    GridSettingsScope settings;
    std::unique_ptr<ContentView> view;
    QColor solidColor = Configuration::shared().solidBackgroundColor();
    double solidOpacity = Configuration::shared().solidBackgroundOpacity();
    bool customLabel = Configuration::shared().useCustomLabelColor();
    QColor labelColor = Configuration::shared().appLabelColor();
    std::optional<QString> picture = Configuration::shared().customBackgroundImageName();
    bool blur = Configuration::shared().blurCustomBackground();

    // The window goes, and its database with it: the next one starts afresh.
    void closeWindow() {
        if (!view) {
            return;
        }
        if (view->appState() && view->appState()->db()) {
            view->appState()->db()->drainPersistenceQueue();
        }
        view.reset();
        finishBackgroundWork();
        for (const char* suffix : {"", "-wal", "-shm"}) {
            QFile::remove(dbPath + suffix);
        }
    }

    void TearDown() override {
        closeWindow();
        Configuration& c = Configuration::shared();
        c.setSolidBackgroundColor(solidColor);
        c.setSolidBackgroundOpacity(solidOpacity);
        c.setUseCustomLabelColor(customLabel);
        c.setAppLabelColor(labelColor);
        c.setCustomBackgroundImageName(picture);
        c.setBlurCustomBackground(blur);
        GridStateTest::TearDown();
    }

    // The whole window over a ready database: two pages, so that the page
    // bubbles show.
    void openWindow() {
        closeWindow();
        Configuration::shared().setPageSelectorStyle(PageSelectorStyle::category);
        open(tree({{"Mail", "Notes", "Maps", "Calendar"}, {"Music", "Books"}}));
        manager.reset();
        state->db()->drainPersistenceQueue();
        state.reset();
        MainQueue::drain();
        view = std::make_unique<ContentView>(toasts.get(), nullptr, &monitor, environment());
        view->resize(1200, 900);
        view->show();
        settle([&] { return view->screen() == ContentView::Screen::grid; });
        time.advance(1.0);
        MainQueue::drain();
        QCoreApplication::processEvents();
    }

    QImage shoot() {
        time.advance(1.0);
        MainQueue::drain();
        QCoreApplication::processEvents();
        return view->grab().toImage();
    }

    QRect inWindow(const QWidget* widget, QRectF rect) const {
        return QRect(widget->mapTo(view.get(), rect.toAlignedRect().topLeft()), rect.toAlignedRect().size());
    }
    QRect inWindow(const QWidget* widget) const { return inWindow(widget, widget->rect()); }

    struct Region {
        std::string what;
        QRect rect;
        double minimum;
    };

    // Every text and glyph drawn on the window's background, where it is.
    std::vector<Region> regions() const {
        std::vector<Region> out;
        NonFocusCollectionView* grid = view->containerView()->pageView()->collectionView();
        for (CollectionViewCell* cell : grid->visibleCells()) {
            auto* item = static_cast<SimpleCollectionViewItem*>(cell);
            const QRectF title = item->titleFrame().translated(item->frame().topLeft());
            out.push_back(
                {"title of " + item->itemData->title.toStdString(), inWindow(grid, title), textRatio});
        }
        auto* menu = view->findChild<ToolbarIconButton*>(QStringLiteral("menu"));
        auto* search = view->findChild<QToolButton*>(QStringLiteral("search_expand"));
        auto* edit = view->findChild<EditModeButtonView*>(QStringLiteral("edit_mode_button"));
        if (menu && search && edit) {
            out.push_back({"command menu glyph", inWindow(menu), glyphRatio});
            out.push_back({"search glyph", inWindow(search), glyphRatio});
            out.push_back({"edit button glyph", inWindow(edit), glyphRatio});
        } else {
            ADD_FAILURE() << "toolbar buttons missing";
        }
        CategoryPageSelectorView* bubbles = view->containerView()->categorySelector();
        if (bubbles && bubbles->isVisible()) {
            for (qsizetype i = 0; i < 2; ++i) {
                out.push_back({"page bubble " + std::to_string(i + 1),
                               inWindow(bubbles, bubbles->bubbleRect(i)), textRatio});
            }
        } else {
            ADD_FAILURE() << "page bubbles missing";
        }
        return out;
    }

    // Every region's ink against its ground.
    void expectReadable() {
        const QImage shot = shoot();
        const auto all = regions();
        EXPECT_EQ(all.size(), 9u); // four titles, three glyphs, two bubbles
        for (const Region& region : all) {
            const Reading reading = readRegion(shot, region.rect);
            EXPECT_GE(reading.ratio, region.minimum) << region.what << ": " << reading;
        }
    }

    // A background picture of one colour, shown unblurred.
    static void usePicture(const QString& name, const QColor& colour) {
        Configuration& c = Configuration::shared();
        const auto folder = c.backgroundImagesDirectory();
        ASSERT_TRUE(folder);
        ASSERT_TRUE(test::solidImage(64, 40, colour).save(*folder + "/" + name));
        c.setCustomBackgroundImageName(name);
        c.setBlurCustomBackground(false);
        c.setBackgroundMode(BackgroundMode::customImage);
    }
};

TEST_F(WindowContrastTest, TextsAndGlyphsReadOnEveryBackground) {
    struct Case {
        const char* name;
        bool darkDesktop;
        std::function<void()> background;
    };
    const auto glass = [] { Configuration::shared().setBackgroundMode(BackgroundMode::liquidGlass); };
    const auto black = [] {
        Configuration& c = Configuration::shared();
        c.setBackgroundMode(BackgroundMode::solidColor);
        c.setSolidBackgroundColor(Configuration::defaultSolidBackgroundColor());
        c.setSolidBackgroundOpacity(1.0);
    };
    const Case cases[] = {
        {"the glass pane in a light desktop", false, glass},
        {"the glass pane in a dark desktop", true, glass},
        {"plain black (the default colour)", false, black},
        {"a dark picture", false, [] { usePicture(QStringLiteral("night.png"), QColor(24, 28, 40)); }},
        {"a light picture in a dark desktop", true,
         [] { usePicture(QStringLiteral("snow.png"), QColor(236, 240, 244)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<DarkDesktopScope> dark;
        if (c.darkDesktop) {
            dark.emplace();
        }
        c.background();
        openWindow();
        auto* background = view->findChild<BackgroundView*>();
        ASSERT_TRUE(background);
        if (Configuration::shared().backgroundMode() == BackgroundMode::customImage) {
            ASSERT_TRUE(test::settle([&] { return background->hasPicture(); }));
        }
        expectReadable();
        closeWindow();
    }
}

// A background chosen while the window is open: what was drawn for the old
// one (titles, the search symbols) follows.
TEST_F(WindowContrastTest, AnOpenWindowFollowsANewBackground) {
    openWindow();
    expectReadable();
    Configuration& c = Configuration::shared();
    c.setBackgroundMode(BackgroundMode::solidColor);
    c.setSolidBackgroundColor(Configuration::defaultSolidBackgroundColor());
    c.setSolidBackgroundOpacity(1.0);
    {
        SCOPED_TRACE("plain black");
        expectReadable();
    }
    c.setBackgroundMode(BackgroundMode::liquidGlass);
    {
        SCOPED_TRACE("the glass pane again");
        expectReadable();
    }
    usePicture(QStringLiteral("night.png"), QColor(24, 28, 40));
    auto* background = view->findChild<BackgroundView*>();
    ASSERT_TRUE(background);
    ASSERT_TRUE(test::settle([&] { return background->hasPicture(); }));
    {
        SCOPED_TRACE("a dark picture");
        expectReadable();
    }
}

// Only the titles take the user's colour; the glyphs and bubbles still
// follow the dark background.
TEST_F(WindowContrastTest, TheUsersLabelColourIsUsedForTitlesOnly) {
    Configuration& c = Configuration::shared();
    c.setBackgroundMode(BackgroundMode::solidColor);
    c.setSolidBackgroundColor(Configuration::defaultSolidBackgroundColor());
    const QColor mine(255, 196, 0);
    c.setUseCustomLabelColor(true);
    c.setAppLabelColor(mine);
    openWindow();
    const QImage shot = shoot();
    for (const Region& region : regions()) {
        if (region.what.starts_with("title of ")) {
            EXPECT_LE(closestTo(shot, region.rect, mine), 6) << region.what;
        } else {
            // The rest keeps the window's own label colour.
            const Reading reading = readRegion(shot, region.rect);
            EXPECT_GE(reading.ratio, region.minimum) << region.what << ": " << reading;
        }
    }
}

} // namespace

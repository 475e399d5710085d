// What is drawn straight on the window's background (item titles, the
// toolbar's glyphs, the edit button, the page bubbles, the edit toolbar)
// reads on it, whatever the background: the glass pane in a light or dark
// desktop, a plain black colour, a dark picture, a picture light in one half
// and dark in the other. A label colour of the user's own is used as given.
// What lies on a panel (an open group's titles) reads on the panel, and the
// popups' main buttons read in every language and desktop.

#include "views/main/ContentView.h"

#include "model/LaunchpadGroup.h"
#include "settings/Configuration.h"
#include "settings/LanguageManager.h"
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
#include "views/overlays/GroupOverlay.h"
#include "views/overlays/OverlayContainer.h"
#include "views/toolbar/EditModeButtonView.h"
#include "views/toolbar/SearchToolbarView.h"
#include "views/toolbar/ToolbarIconButton.h"

#include <QPainter>
#include <QVariantAnimation>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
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
    QColor glassGroupColor = Configuration::shared().liquidGlassGroupColor();

    // The window goes, and its database with it: the next one starts afresh.
    void closeWindow() {
        if (!view) {
            return;
        }
        if (view->appState() && view->appState()->db()) {
            view->appState()->db()->drainPersistenceQueue();
        }
        view.reset();
        stopBackgroundWorkAndWait();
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
        c.setLiquidGlassGroupColor(glassGroupColor);
        LanguageManager::shared().setCurrentLanguage(QStringLiteral("en"));
        GridStateTest::TearDown();
    }

    // The whole window over a ready database: two pages, so that the page
    // bubbles show.
    void openWindow(const std::vector<QStringList>& pages = {{"Mail", "Notes", "Maps", "Calendar"},
                                                             {"Music", "Books"}}) {
        closeWindow();
        Configuration::shared().setPageSelectorStyle(PageSelectorStyle::category);
        open(tree(pages));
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

    // The title of each cell the grid shows, where it is.
    void addCellTitles(NonFocusCollectionView* grid, std::vector<Region>& out) const {
        for (CollectionViewCell* cell : grid->visibleCells()) {
            auto* item = static_cast<SimpleCollectionViewItem*>(cell);
            const QRectF title = item->titleFrame().translated(item->frame().topLeft());
            out.push_back(
                {"title of " + item->itemData->title.toStdString(), inWindow(grid, title), textRatio});
        }
    }

    // Every text and glyph drawn on the window's background, where it is.
    std::vector<Region> regions() const {
        std::vector<Region> out;
        addCellTitles(view->containerView()->pageView()->collectionView(), out);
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
    static void expectReadable(const QImage& shot, const std::vector<Region>& all) {
        for (const Region& region : all) {
            const Reading reading = readRegion(shot, region.rect);
            EXPECT_GE(reading.ratio, region.minimum) << region.what << ": " << reading;
        }
    }
    void expectReadable(std::size_t titles = 4) {
        const auto all = regions();
        EXPECT_EQ(all.size(), titles + 5); // the titles, three glyphs, two bubbles
        expectReadable(shoot(), all);
    }

    // The edit toolbar's glyphs that an item selected enables, the
    // move-to-page button among them (a disabled one is faded on purpose).
    void expectEditToolbarReadable() {
        MosaroState* s = view->appState();
        ASSERT_TRUE(s);
        s->setIsEditMode(true);
        s->setSelectedItemIds({s->root()->pages.front()->items.front()->id});
        const QImage shot = shoot();
        std::vector<Region> glyphs;
        for (const char* name : {"move_to_page_button", "group_selected_items", "rename_selected_item",
                                 "remove_selected_items"}) {
            QWidget* glyph = view->findChild<QWidget*>(QString::fromLatin1(name));
            if (glyph && glyph->isVisible() && glyph->isEnabled()) {
                glyphs.push_back({name, inWindow(glyph), glyphRatio});
            }
        }
        ASSERT_FALSE(glyphs.empty());
        EXPECT_EQ(glyphs.front().what, "move_to_page_button") << "the move-to-page button is shown";
        expectReadable(shot, glyphs);
        s->setSelectedItemIds({});
        s->setIsEditMode(false);
    }

    // A background picture, shown unblurred.
    static void usePicture(const QString& name, const QImage& image) {
        Configuration& c = Configuration::shared();
        const auto folder = c.backgroundImagesDirectory();
        ASSERT_TRUE(folder);
        ASSERT_TRUE(image.save(*folder + "/" + name));
        c.setCustomBackgroundImageName(name);
        c.setBlurCustomBackground(false);
        c.setBackgroundMode(BackgroundMode::customImage);
    }
    static void usePicture(const QString& name, const QColor& colour) {
        usePicture(name, test::solidImage(64, 40, colour));
    }
    // One colour above the picture's middle, another below it.
    static QImage halves(const QColor& top, const QColor& bottom) {
        QImage image(600, 450, QImage::Format_RGB32);
        image.fill(bottom);
        QPainter(&image).fillRect(0, 0, 600, 225, top);
        return image;
    }

    void waitForPicture() {
        auto* background = view->findChild<BackgroundView*>();
        ASSERT_TRUE(background);
        if (Configuration::shared().backgroundMode() == BackgroundMode::customImage) {
            ASSERT_TRUE(test::settle([&] { return background->hasPicture(); }));
        }
    }
};

const QColor night(24, 28, 40);
const QColor snow(236, 240, 244);

TEST_F(WindowContrastTest, TextsAndGlyphsReadOnEveryBackground) {
    struct Case {
        const char* name;
        bool darkDesktop;
        std::function<void()> background;
        // A full first page: titles in its top and bottom rows.
        bool fullPage = false;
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
        {"a dark picture", false, [] { usePicture(QStringLiteral("night.png"), night); }},
        {"a light picture in a dark desktop", true, [] { usePicture(QStringLiteral("snow.png"), snow); }},
        // Light on the whole (mean luminance 0.51), dark under the bottom
        // rows and the bubbles.
        {"a picture light above and dark below", false,
         [] { usePicture(QStringLiteral("dusk.png"), halves(Qt::white, night)); }, true},
        {"a picture dark above and light below, in a dark desktop", true,
         [] { usePicture(QStringLiteral("dawn.png"), halves(night, Qt::white)); }, true},
    };
    const qint64 perPage = Configuration::shared().MAX_ROWS() * Configuration::shared().MAX_COLS();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<DarkDesktopScope> dark;
        if (c.darkDesktop) {
            dark.emplace();
        }
        c.background();
        if (c.fullPage) {
            openWindow({test::numbered(QStringLiteral("App"), int(perPage)), {"Music", "Books"}});
        } else {
            openWindow();
        }
        waitForPicture();
        if (c.fullPage) {
            // Half and half: as a whole the picture is light.
            const auto lightness = Configuration::shared().backgroundPictureLuminance();
            ASSERT_TRUE(lightness);
            EXPECT_NEAR(*lightness, 0.51, 0.02);
            EXPECT_FALSE(Configuration::shared().windowIsDark());
        }
        expectReadable(c.fullPage ? std::size_t(perPage) : 4);
        expectEditToolbarReadable();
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

// The titles in an open group lie on its panel: they read on the panel as
// the group's own title does, whatever lies beneath the panel.
TEST_F(WindowContrastTest, AnOpenGroupsTitlesReadOnItsPanel) {
    struct Case {
        const char* name;
        bool darkDesktop;
        std::function<void()> background;
    };
    const Case cases[] = {
        {"the glass pane in a light desktop", false,
         [] { Configuration::shared().setBackgroundMode(BackgroundMode::liquidGlass); }},
        {"the glass pane in a dark desktop", true,
         [] { Configuration::shared().setBackgroundMode(BackgroundMode::liquidGlass); }},
        {"a dark picture", false, [] { usePicture(QStringLiteral("night.png"), night); }},
        {"a dark picture in a dark desktop", true, [] { usePicture(QStringLiteral("night.png"), night); }},
        {"a light picture in a dark desktop", true, [] { usePicture(QStringLiteral("snow.png"), snow); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<DarkDesktopScope> dark;
        if (c.darkDesktop) {
            dark.emplace();
        }
        // The glass colour as a first start in this desktop sets it.
        Configuration::shared().setLiquidGlassGroupColor(Configuration::defaultLiquidGlassGroupColor());
        c.background();
        openWindow({{"Work[Mail,Notes,Maps]", "Music"}, {"Books"}});
        waitForPicture();
        const auto work =
            std::dynamic_pointer_cast<LaunchpadGroup>(view->appState()->root()->pages.front()->items.front());
        ASSERT_TRUE(work);
        view->handleAppTap(work);
        ASSERT_TRUE(view->groupAnimation());
        view->groupAnimation()->setCurrentTime(view->groupAnimation()->duration());
        GroupOverlay* group = view->overlay()->groupOverlay();
        ASSERT_TRUE(group);
        QImage shot = shoot();
        std::vector<Region> texts{{"the group's title", inWindow(group->titleLabel()), textRatio}};
        addCellTitles(group->containerView()->pageView()->collectionView(), texts);
        EXPECT_EQ(texts.size(), 4u);
        expectReadable(shot, texts);
        closeWindow();
    }
}

// The main buttons of the rebuild confirmation and the rename popup, and
// every other text of theirs, in English and German, light and dark.
TEST_F(WindowContrastTest, ThePopupsMainButtonsRead) {
    struct Popup {
        const char* name;
        const char* mainButton;
        std::function<void(ContentView&, bool)> show;
    };
    const Popup popups[] = {
        {"the rebuild confirmation", "confirm_dialog_confirm",
         [](ContentView& v, bool show) { v.setShowRebuildConfirm(show); }},
        {"the rename popup", "rename_popup_rename",
         [](ContentView& v, bool show) {
             if (show) {
                 v.handleRename(v.appState()->root()->pages.front()->items.front());
             } else {
                 v.setShowRenamePopup(false);
             }
         }},
    };
    for (const bool darkDesktop : {false, true}) {
        std::optional<DarkDesktopScope> dark;
        if (darkDesktop) {
            dark.emplace();
        }
        openWindow();
        for (const char* language : {"en", "de"}) {
            LanguageManager::shared().setCurrentLanguage(QString::fromLatin1(language));
            for (const Popup& popup : popups) {
                SCOPED_TRACE(std::string(popup.name) + ", " + language +
                             (darkDesktop ? ", dark desktop" : ", light desktop"));
                popup.show(*view, true);
                // The one on show: a closed popup's may wait to be deleted.
                const auto shown = [&]() -> QPushButton* {
                    for (QPushButton* b :
                         view->findChildren<QPushButton*>(QString::fromLatin1(popup.mainButton))) {
                        if (b->isVisible()) {
                            return b;
                        }
                    }
                    return nullptr;
                };
                ASSERT_TRUE(test::settle([&] { return shown() != nullptr; }));
                QPushButton* button = shown();
                QWidget* card = button->parentWidget();
                const QImage shot = shoot();
                // Inside the button's edge, where a focus ring may lie.
                std::vector<Region> texts{{"the main button \"" + button->text().toStdString() + "\"",
                                           inWindow(button).adjusted(3, 3, -3, -3), textRatio}};
                for (const QLabel* label : card->findChildren<QLabel*>()) {
                    if (label->isVisible() && !label->text().isEmpty()) {
                        texts.push_back({label->text().toStdString(), inWindow(label), textRatio});
                    }
                }
                for (const QPushButton* other : card->findChildren<QPushButton*>()) {
                    if (other != button && other->isVisible()) {
                        texts.push_back({"the button \"" + other->text().toStdString() + "\"",
                                         inWindow(other).adjusted(3, 3, -3, -3), textRatio});
                    }
                }
                EXPECT_GE(texts.size(), 3u);
                expectReadable(shot, texts);
                popup.show(*view, false);
                ASSERT_TRUE(test::settle([&] { return shown() == nullptr; })) << "the popup stays";
            }
        }
        closeWindow();
    }
}

} // namespace

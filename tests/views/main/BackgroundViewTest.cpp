// The window background as the settings choose it.

#include "views/main/BackgroundView.h"
#include "platform/Appearance.h"
#include "platform/Dispatch.h"
#include "platform/ScreenSource.h"
#include "shell/ScreenManager.h"
#include "support/Images.h"
#include "support/PictureFiles.h"
#include "support/TestEnvironment.h"
#include "views/GridTestSupport.h"
#include "views/main/CustomImageBackgroundView.h"

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace mosaro;

namespace {

// Holds what the background tests share: one way to paint a view, and the settings scope that
// lives as long as each test.
class BackgroundTest : public test::EnvironmentTest {
protected:
    // Paints the view at 200 by 100 over white, so a pixel the view leaves clear stays white. Only
    // DrawChildren is passed: with the default flags Qt would also fill the widget's own window
    // background, and a clear corner could no longer be told from a painted one. The view keeps
    // the new size afterwards.
    QImage paint(BackgroundView& view) {
        view.resize(200, 100);
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
    test::GridSettingsScope settings;
};

} // namespace

TEST_F(BackgroundTest, GlassRoundsItsCornersOnlyInWindowMode) {
    Configuration& config = Configuration::shared();
    BackgroundView view;
    EXPECT_EQ(view.layer(), BackgroundView::Layer::glass);
    EXPECT_DOUBLE_EQ(view.cornerRadius(), 0);
    QImage full = paint(view);
    EXPECT_NE(full.pixel(0, 0), qRgb(255, 255, 255)); // tinted up to the corner

    // The view was built before this change and is read right after it, so it has to follow the
    // setting without being made again or waiting for the event loop.
    config.setWindowMode(WindowMode::window);
    EXPECT_DOUBLE_EQ(view.cornerRadius(), 16);
    QImage windowed = paint(view);
    EXPECT_EQ(windowed.pixel(0, 0), qRgb(255, 255, 255)); // the rounded corner leaves it clear
    // The centre matches the full-screen picture, so the mode changes the corner and not the tint.
    EXPECT_EQ(windowed.pixel(100, 50), full.pixel(100, 50));

    // A plain colour stays square in both modes.
    config.setBackgroundMode(BackgroundMode::solidColor);
    EXPECT_EQ(view.layer(), BackgroundView::Layer::solidColor);
    // Window mode is still set here, so a rounded corner would let the white fill through instead
    // of black.
    EXPECT_EQ(paint(view).pixel(0, 0), qRgb(0, 0, 0));
}

TEST_F(BackgroundTest, APictureWithoutAFileFallsBackToGlassAndANewIdentityLoadsAgain) {
    Configuration& config = Configuration::shared();
    config.setBackgroundMode(BackgroundMode::customImage);
    config.setCustomBackgroundImageName(std::nullopt);
    BackgroundView view;
    EXPECT_EQ(view.layer(), BackgroundView::Layer::glass);

    const auto folder = config.backgroundImagesDirectory();
    ASSERT_TRUE(folder);
    // The file has to exist before its name goes into the settings, because the name is what
    // starts the load.
    ASSERT_TRUE(test::solidImage(40, 20, QColor(10, 200, 30)).save(*folder + "/green.png"));
    config.setCustomBackgroundImageName(QStringLiteral("green.png"));
    config.setBlurCustomBackground(false);
    // The identity joins the file name and the blur flag, and it changes with the settings at
    // once, before the picture itself has arrived.
    EXPECT_EQ(view.pictureIdentity(), "green.png_false");
    // Loading ends later than the setting change, so the layer and the pixels can be checked only
    // after this wait.
    ASSERT_TRUE(test::settle([&] { return view.hasPicture(); }));
    EXPECT_EQ(view.layer(), BackgroundView::Layer::picture);
    EXPECT_EQ(paint(view).pixel(100, 50), qRgb(10, 200, 30));

    // Counted relative to this value, because the name and the blur were set one after the other
    // and may already have caused more than one load.
    const int loads = view.loadCount();
    config.setBlurCustomBackground(true);
    EXPECT_EQ(view.pictureIdentity(), "green.png_true");
    MainQueue::drain();
    EXPECT_EQ(view.loadCount(), loads + 1); // a new identity: the picture is made again
    // loadCount counts loads begun and finishedLoads those that ended. Waiting on hasPicture would
    // not do here, as the sharp picture may still be in place.
    ASSERT_TRUE(test::settle([&] { return view.finishedLoads() == loads + 1; }));
    EXPECT_TRUE(view.hasPicture());
    // Resizing or another window mode alone loads nothing.
    config.setWindowMode(WindowMode::window);
    paint(view);
    // Runs what is queued first, since a load that was still waiting would otherwise be missed by
    // the count.
    MainQueue::drain();
    EXPECT_EQ(view.loadCount(), loads + 1);
    config.setCustomBackgroundImageName(std::nullopt);
    config.setBlurCustomBackground(true);
}

TEST(CustomImageBackground, LargePicturesAreReducedToTheTargetAndNeverEnlarged) {
    struct Case {
        const char* name;
        QSizeF picture;
        QSizeF target;
        QSizeF drawn;
    };
    // The target comes from the class, while the expected 800 below is a plain number, so changing
    // the window mode target makes that case fail.
    const QSizeF window = CustomImageBackgroundView::windowModeTarget;
    const Case cases[] = {
        {"a photograph on a laptop screen", {6000, 4000}, {1512, 982}, {6000 * 982.0 / 4000, 982}},
        {"the same in window mode", {6000, 4000}, window, {800, 4000 * 800.0 / 6000}},
        {"small enough: unchanged", {640, 480}, window, {640, 480}},
        {"exactly the target: unchanged", {1512, 982}, {1512, 982}, {1512, 982}},
        {"only taller than the target", {1000, 3000}, {1512, 982}, {1000 * 982.0 / 3000, 982}},
        {"only wider than the target", {3000, 500}, {1512, 982}, {1512, 500 * 1512.0 / 3000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QSizeF drawn = CustomImageBackgroundView::drawnSize(c.picture, c.target);
        EXPECT_NEAR(drawn.width(), c.drawn.width(), 0.01);
        EXPECT_NEAR(drawn.height(), c.drawn.height(), 0.01);
    }
    // The cast cuts off the fraction, so a scale rounded slightly low would give 1472 here,
    // although the tolerance above would accept it.
    EXPECT_EQ(int(CustomImageBackgroundView::drawnSize({6000, 4000}, {1512, 982}).width()), 1473);

    ScreenInfo screen;
    screen.frame = QRectF(0, 0, 1512, 982);
    // Full screen takes the size of the screen's frame, window mode has its fixed target whatever
    // the screen, and full screen without a screen has no target at all.
    EXPECT_EQ(CustomImageBackgroundView::targetSize(screen, WindowMode::fullScreen), QSizeF(1512, 982));
    EXPECT_EQ(CustomImageBackgroundView::targetSize(screen, WindowMode::window), window);
    EXPECT_EQ(CustomImageBackgroundView::targetSize(std::nullopt, WindowMode::fullScreen), std::nullopt);
}

TEST(CustomImageBackground, TheDarkBlurSoftensEdgesAndDarkens) {
    QTemporaryDir dir;
    // Left half white, right half black: a hard edge in the middle.
    QImage picture(600, 400, QImage::Format_RGB32);
    picture.fill(Qt::black);
    // The painter is a temporary that ends with this statement, so the picture is no longer being
    // painted on when it is saved.
    QPainter(&picture).fillRect(0, 0, 300, 400, Qt::white);
    const QString path = dir.filePath("edge.png");
    ASSERT_TRUE(picture.save(path));

    // The scale 0.2455 turns 600 x 400 into 147.3 x 98.2, which becomes 147 x 98 whole pixels. The
    // edge moves from column 300 to about 73.7, which is why columns 68 and 78 are read on its two
    // sides.
    const QImage sharp = CustomImageBackgroundView::load(path, {151.2, 98.2}, false);
    EXPECT_EQ(sharp.size(), QSize(147, 98)); // reduced by min(98.2 / 400, 151.2 / 600)
    const QImage blurred = CustomImageBackgroundView::load(path, {151.2, 98.2}, true);
    ASSERT_EQ(blurred.size(), sharp.size());
    // The middle row of 98, away from the top and bottom borders, where a blur could behave
    // differently.
    const int y = 49;
    EXPECT_EQ(qGray(sharp.pixel(10, y)), 255);
    // Column 10 lies more than 60 pixels from the edge, so the drop from 255 is not black mixed in
    // from the other half.
    EXPECT_LT(qGray(blurred.pixel(10, y)), 200); // darkened
    // Across the edge the blur mixes both sides where the sharp picture does not.
    EXPECT_EQ(qGray(sharp.pixel(68, y)), 255);
    // Both columns are white in the sharp picture and darkened alike, so a lower value at 68 comes
    // from the black side.
    EXPECT_LT(qGray(blurred.pixel(68, y)), qGray(blurred.pixel(10, y)));
    // Darkening cannot lift black above 0, so this light was carried over from the white side.
    EXPECT_GT(qGray(blurred.pixel(78, y)), 0);

    EXPECT_TRUE(CustomImageBackgroundView::load(dir.filePath("missing.png"), {100, 100}, false).isNull());
    // The name ends in .png but the content is text, so here the file opens and the decoding
    // fails. Both failures give a null image.
    test::TempEnvironment::writeFile(dir.filePath("text.png"), "not a picture");
    EXPECT_TRUE(CustomImageBackgroundView::load(dir.filePath("text.png"), {100, 100}, true).isNull());
}

TEST_F(BackgroundTest, ThePictureIsStretchedAndABrokenOneLeavesTheLastGoodPicture) {
    Configuration& config = Configuration::shared();
    const auto folder = config.backgroundImagesDirectory();
    ASSERT_TRUE(folder);
    // A quarter green on the left, blue elsewhere.
    QImage picture = test::solidImage(40, 20, QColor(0, 0, 255));
    QPainter(&picture).fillRect(0, 0, 10, 20, QColor(0, 255, 0));
    ASSERT_TRUE(picture.save(*folder + "/quarter.png"));
    config.setBackgroundMode(BackgroundMode::customImage);
    config.setBlurCustomBackground(false);
    config.setCustomBackgroundImageName(QStringLiteral("quarter.png"));
    BackgroundView view;
    ASSERT_TRUE(test::settle([&] { return view.hasPicture(); }));
    view.resize(200, 200);
    QImage shown(view.size(), QImage::Format_ARGB32_Premultiplied);
    view.render(&shown);
    // Stretched to 200 wide, the 10 green columns of 40 cover 0 to 50. Scaled to fill and cropped
    // around the centre, only source columns 10 to 30 would show, and this pixel would be blue.
    EXPECT_EQ(shown.pixel(25, 100), qRgb(0, 255, 0)); // stretched, not cropped
    EXPECT_EQ(shown.pixel(175, 100), qRgb(0, 0, 255));

    // Another file that is no picture: the last good one stays, nothing is written.
    test::TempEnvironment::writeFile(*folder + "/broken.png", "not a picture");
    // Listed after broken.png was written, so the later comparison shows files added or removed by
    // the failed load.
    const QStringList files = QDir(*folder).entryList(QDir::Files);
    const int loads = view.finishedLoads();
    config.setCustomBackgroundImageName(QStringLiteral("broken.png"));
    // Waits for one more finished load, since hasPicture is true already from the first picture
    // and would end the wait at once.
    ASSERT_TRUE(test::settle([&] { return view.finishedLoads() > loads; }));
    EXPECT_EQ(view.layer(), BackgroundView::Layer::picture);
    // Read in the picture's own coordinates: 40 x 20 is not enlarged, and column 1 is in the green
    // quarter.
    EXPECT_EQ(view.picture().pixel(1, 10), qRgb(0, 255, 0));
    // A failed load leaves the setting alone, so the name chosen by the user is not lost.
    EXPECT_EQ(config.customBackgroundImageName(), QStringLiteral("broken.png"));
    EXPECT_EQ(QDir(*folder).entryList(QDir::Files), files);

    // A missing file without any picture before: the plain pane.
    config.setCustomBackgroundImageName(QStringLiteral("gone.png"));
    // A new view has no earlier picture to keep, unlike the one above, so the same kind of failure
    // ends in glass.
    BackgroundView fresh;
    EXPECT_EQ(fresh.layer(), BackgroundView::Layer::glass);
    config.setCustomBackgroundImageName(std::nullopt);
}

TEST_F(BackgroundTest, APhotographTooLargeToDecodeWholeIsShownReducedToTheScreen) {
    Configuration& config = Configuration::shared();
    const auto folder = config.backgroundImagesDirectory();
    ASSERT_TRUE(folder);
    const QString photo = *folder + "/photo.jpg";
    ASSERT_TRUE(test::writeLargePicture(photo, "JPEG"));
    // Guards the setup: if this file could be decoded whole, the checks below would pass without
    // reaching the case they are for.
    ASSERT_TRUE(test::refusedWhole(photo));
    config.setBackgroundMode(BackgroundMode::customImage);
    config.setBlurCustomBackground(false);
    config.setCustomBackgroundImageName(QStringLiteral("photo.jpg"));

    BackgroundView view;
    // Waits for the end of the load rather than for a picture, so a failed load is reported by the
    // next line and not as a timeout.
    ASSERT_TRUE(test::settle([&] { return view.finishedLoads() == view.loadCount(); }));
    ASSERT_TRUE(view.hasPicture());
    // Worked out from the current screen, so the limits fit whatever display the test runs on.
    const auto target = CustomImageBackgroundView::targetSize(ScreenManager::shared().currentScreen(),
                                                              WindowMode::fullScreen);
    ASSERT_TRUE(target);
    const QSize size = view.picture().size();
    EXPECT_LE(size.width(), std::lround(target->width()));
    EXPECT_LE(size.height(), std::lround(target->height()));
    // The reduction keeps the proportions; the tolerance leaves room for rounding to whole pixels.
    EXPECT_NEAR(double(size.width()) / size.height(), 1.6, 0.01);
    // The whole photograph, stretched: its green quarter on the left.
    const QImage shown = paint(view);
    EXPECT_EQ(view.layer(), BackgroundView::Layer::picture);
    // Column 20 of 200 is inside the left quarter and column 150 well outside it. JPEG loses some
    // colour accuracy, so limits are checked instead of exact values.
    EXPECT_LE(qRed(shown.pixel(20, 50)) + qBlue(shown.pixel(20, 50)), 60);
    EXPECT_GT(qGreen(shown.pixel(20, 50)), 170);
    EXPECT_GT(qBlue(shown.pixel(150, 50)), 200);
    config.setCustomBackgroundImageName(std::nullopt);
}

TEST_F(BackgroundTest, ARemovedDarkPictureTakesItsDarkAppearanceWithIt) {
    Configuration& config = Configuration::shared();
    const auto folder = config.backgroundImagesDirectory();
    ASSERT_TRUE(folder);
    ASSERT_TRUE(test::solidImage(40, 20, QColor(5, 5, 10)).save(*folder + "/night.png"));
    config.setBackgroundMode(BackgroundMode::customImage);
    config.setCustomBackgroundImageName(QStringLiteral("night.png"));
    BackgroundView view;
    // The appearance is checked after the picture has arrived, because it depends on the loaded
    // picture and not on the file name.
    ASSERT_TRUE(test::settle([&] { return view.hasPicture(); }));
    EXPECT_TRUE(config.windowIsDark()) << "a dark picture gives the dark appearance";

    config.setCustomBackgroundImageName(std::nullopt);
    MainQueue::drain();
    // Compared with the system's own value rather than with false, so the test also holds where
    // the system is dark.
    EXPECT_EQ(config.windowIsDark(), Appearance::isDark()) << "the glass pane follows the system again";
}

TEST_F(BackgroundTest, RemovingThePictureTakesItOffTheScreenAtOnce) {
    Configuration& config = Configuration::shared();
    const auto folder = config.backgroundImagesDirectory();
    ASSERT_TRUE(folder);
    ASSERT_TRUE(test::solidImage(40, 20, QColor(10, 200, 30)).save(*folder + "/green.png"));
    config.setBackgroundMode(BackgroundMode::customImage);
    config.setBlurCustomBackground(false);
    config.setCustomBackgroundImageName(QStringLiteral("green.png"));
    BackgroundView view;
    ASSERT_TRUE(test::settle([&] { return view.hasPicture(); }));
    // Makes sure the green was really on screen, as its absence below would otherwise say nothing.
    ASSERT_EQ(paint(view).pixel(100, 50), qRgb(10, 200, 30));

    config.setCustomBackgroundImageName(std::nullopt);
    MainQueue::drain();
    EXPECT_EQ(view.layer(), BackgroundView::Layer::glass);
    // Removing the name drops the picture, while a name whose file cannot be read keeps the last
    // one.
    EXPECT_FALSE(view.hasPicture());
    EXPECT_NE(paint(view).pixel(100, 50), qRgb(10, 200, 30));
    EXPECT_TRUE(QFileInfo::exists(*folder + "/green.png")); // the file stays

    // Chosen again and removed while it loads: the late result is not shown.
    config.setCustomBackgroundImageName(QStringLiteral("green.png"));
    // Lets the load begin before the name is taken away again, so a result is still due when there
    // is no picture to show it for.
    MainQueue::drain();
    config.setCustomBackgroundImageName(std::nullopt);
    ASSERT_TRUE(test::settle([&] { return view.finishedLoads() == view.loadCount(); }));
    // Drained once more, so anything the finished load left in the queue has run before the view
    // is checked.
    MainQueue::drain();
    EXPECT_FALSE(view.hasPicture());
    EXPECT_EQ(view.layer(), BackgroundView::Layer::glass);

    // The same picture chosen once more shows again.
    config.setCustomBackgroundImageName(QStringLiteral("green.png"));
    // The name and blur are the same as before the removal, so a remembered identity must not keep
    // the picture from being loaded again.
    ASSERT_TRUE(test::settle([&] { return view.hasPicture(); }));
    EXPECT_EQ(paint(view).pixel(100, 50), qRgb(10, 200, 30));
    config.setCustomBackgroundImageName(std::nullopt);
}

// The window background as the settings choose it.

#include "views/main/BackgroundView.h"
#include "platform/Dispatch.h"
#include "support/Images.h"
#include "support/TestEnvironment.h"
#include "views/GridTestSupport.h"

#include <gtest/gtest.h>

using namespace mosaro;

namespace {

class BackgroundTest : public test::EnvironmentTest {
protected:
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

    config.setWindowMode(WindowMode::window);
    EXPECT_DOUBLE_EQ(view.cornerRadius(), 16);
    QImage windowed = paint(view);
    EXPECT_EQ(windowed.pixel(0, 0), qRgb(255, 255, 255)); // the rounded corner leaves it clear
    EXPECT_EQ(windowed.pixel(100, 50), full.pixel(100, 50));

    // A plain colour stays square in both modes.
    config.setBackgroundMode(BackgroundMode::solidColor);
    EXPECT_EQ(view.layer(), BackgroundView::Layer::solidColor);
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
    ASSERT_TRUE(test::solidImage(40, 20, QColor(10, 200, 30)).save(*folder + "/green.png"));
    config.setCustomBackgroundImageName(QStringLiteral("green.png"));
    config.setBlurCustomBackground(false);
    EXPECT_EQ(view.pictureIdentity(), "green.png_false");
    ASSERT_TRUE(test::settle([&] { return view.hasPicture(); }));
    EXPECT_EQ(view.layer(), BackgroundView::Layer::picture);
    EXPECT_EQ(paint(view).pixel(100, 50), qRgb(10, 200, 30));

    config.setBlurCustomBackground(true);
    EXPECT_EQ(view.pictureIdentity(), "green.png_true");
    MainQueue::drain();
    EXPECT_FALSE(view.hasPicture()); // a new identity: the picture is made again
    ASSERT_TRUE(test::settle([&] { return view.hasPicture(); }));
    config.setCustomBackgroundImageName(std::nullopt);
    config.setBlurCustomBackground(true);
}

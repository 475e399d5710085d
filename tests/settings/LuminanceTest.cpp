// How light colours and pictures are.

#include "settings/Luminance.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace mosaro;

TEST(Luminance, ColoursAndContrastFollowTheSrgbFormula) {
    EXPECT_DOUBLE_EQ(Luminance::of(Qt::black), 0.0);
    EXPECT_DOUBLE_EQ(Luminance::of(Qt::white), 1.0);
    // 119 / 255 is 0.467, which the sRGB curve turns into about 0.1845 of linear light. For a grey
    // the three channel weights add up to 1, so that is the result.
    EXPECT_NEAR(Luminance::of(QColor(119, 119, 119)), 0.1845, 0.0005);
    // Contrast is (lighter + 0.05) / (darker + 0.05): 1.05 / 0.05 = 21 here, and 1.05 / 0.2345 =
    // 4.48 for the grey below.
    EXPECT_NEAR(Luminance::contrast(Qt::white, Qt::black), 21.0, 1e-9);
    EXPECT_NEAR(Luminance::contrast(QColor(119, 119, 119), Qt::white), 4.48, 0.01);
    // Alpha 128 of 255 covers about half, leaving 255 x 127 / 255 = 127 of the white.
    EXPECT_EQ(Luminance::over(QColor(0, 0, 0, 128), Qt::white), QColor(127, 127, 127));
    // Light text wins on black and navy, dark text on white and mid grey.
    EXPECT_TRUE(Luminance::isDark(Luminance::of(Qt::black)));
    EXPECT_TRUE(Luminance::isDark(Luminance::of(QColor(0, 0, 128))));
    EXPECT_FALSE(Luminance::isDark(Luminance::of(Qt::white)));
    EXPECT_FALSE(Luminance::isDark(Luminance::of(QColor(128, 128, 128))));
}

TEST(Luminance, APicturesMeanCountsEveryPartAlike) {
    EXPECT_DOUBLE_EQ(Luminance::mean(QImage()), 0.0);
    QImage halves(1200, 800, QImage::Format_RGB32); // larger than the sampling grid
    halves.fill(Qt::black);
    // The painter is a temporary that ends with this statement, so the drawing is complete before
    // the picture is read.
    QPainter(&halves).fillRect(0, 0, 600, 800, Qt::white);
    // The tolerance leaves room for samples that fall on the border between the halves.
    EXPECT_NEAR(Luminance::mean(halves), 0.5, 0.01);
    QImage navy(10, 10, QImage::Format_ARGB32);
    navy.fill(QColor(0, 0, 128));
    EXPECT_NEAR(Luminance::mean(navy), Luminance::of(QColor(0, 0, 128)), 1e-9);
    QImage clear(10, 10, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    EXPECT_DOUBLE_EQ(Luminance::mean(clear), 0.0); // nothing drawn: black
}

TEST(Luminance, APicturesMapGivesTheMeanOfEachPart) {
    // White above, black below; the map is finer than the picture is tall.
    QImage halves(1200, 800, QImage::Format_RGB32);
    halves.fill(Qt::black);
    QPainter(&halves).fillRect(0, 0, 1200, 400, Qt::white);
    const Luminance::Map map = Luminance::Map::of(halves);
    struct Case {
        const char* part;
        QRectF area;
        double mean;
    };
    // Areas are fractions of the picture, and what reaches beyond it is cut off. Across the
    // middle, 0.25 to 1.25 becomes 0.25 to 1: a height of 0.75 with 0.25 of it white, hence 1/3.
    // An area with nothing left inside gives the mean of the whole.
    const Case cases[] = {
        {"the whole", QRectF(0, 0, 1, 1), 0.5},
        {"the top strip", QRectF(0, 0, 1, 0.1), 1.0},
        {"a row near the bottom", QRectF(0.2, 0.9, 0.6, 0.05), 0.0},
        {"across the middle, a quarter above", QRectF(0, 0.25, 1, 1.0), 1.0 / 3},
        {"reaching past the edge", QRectF(-0.5, 0.75, 2, 1), 0.0},
        {"empty: the whole", QRectF(), 0.5},
        {"outside: the whole", QRectF(2, 2, 1, 1), 0.5},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(map.mean(c.area), c.mean, 0.01) << c.part;
    }
    EXPECT_NEAR(map.mean(), Luminance::mean(halves), 1e-9);

    // A picture smaller than the grid: one cell a pixel.
    QImage tiny(2, 2, QImage::Format_RGB32);
    tiny.fill(Qt::black);
    // One white pixel of four: the lower right quarter is fully white, the left half black, and
    // the whole 0.25.
    tiny.setPixelColor(1, 1, Qt::white);
    const Luminance::Map small = Luminance::Map::of(tiny);
    EXPECT_NEAR(small.mean(QRectF(0.5, 0.5, 0.5, 0.5)), 1.0, 1e-9);
    EXPECT_NEAR(small.mean(QRectF(0, 0, 0.5, 1)), 0.0, 1e-9);
    EXPECT_NEAR(small.mean(), 0.25, 1e-9);
    // One lightness everywhere.
    EXPECT_DOUBLE_EQ(Luminance::Map(0.3).mean(QRectF(0.1, 0.1, 0.2, 0.2)), 0.3);
}

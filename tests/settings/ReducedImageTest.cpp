// Pictures decoded already reduced: a photograph too large to decode whole
// still comes out at the size it is needed at, turned as it is shown; a
// file that only looks like a picture comes out null with a reason, and a
// pipe is never opened.

#include "settings/ReducedImage.h"
#include "support/PictureFiles.h"

#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace mosaro;

namespace {

bool near(QRgb pixel, const QColor& colour, int tolerance = 24) {
    return std::abs(qRed(pixel) - colour.red()) <= tolerance &&
           std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
           std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

} // namespace

TEST(ReducedImage, APictureTooLargeToDecodeWholeComesOutReducedAndWhole) {
    QTemporaryDir dir;
    const QSizeF target(1512, 982);
    for (const char* format : {"JPEG", "PNG"}) {
        SCOPED_TRACE(format);
        const QString path = dir.filePath(QStringLiteral("large.") + QString::fromLatin1(format).toLower());
        ASSERT_TRUE(test::writeLargePicture(path, format));
        ASSERT_TRUE(test::refusedWhole(path)); // what a plain read gives

        QString error;
        const QImage image = ReducedImage::read(path, target, &error);
        ASSERT_FALSE(image.isNull()) << error.toStdString();
        // min(982 / 5000, 1512 / 8000) = 0.189: 1512 x 945.
        EXPECT_EQ(image.size(), QSize(1512, 945));
        // The whole picture, not a part of it: the green quarter ends at 378.
        EXPECT_TRUE(near(image.pixel(10, 470), test::largePictureLeft));
        EXPECT_TRUE(near(image.pixel(360, 470), test::largePictureLeft));
        EXPECT_TRUE(near(image.pixel(400, 470), test::largePictureRest));
        EXPECT_TRUE(near(image.pixel(1500, 940), test::largePictureRest));
    }
}

TEST(ReducedImage, SizesFollowTheShownOrientationAndSmallPicturesAreNotEnlarged) {
    QTemporaryDir dir;
    // Stored 600 x 400 with its top half red; shown a quarter turn clockwise,
    // 400 x 600 with its right half red.
    QImage stored(600, 400, QImage::Format_RGB32);
    stored.fill(Qt::white);
    QPainter(&stored).fillRect(0, 0, 600, 200, Qt::red);
    const QString turned = dir.filePath("portrait.jpg");
    ASSERT_TRUE(test::writeBytes(turned, test::jpegTurnedClockwise(stored)));
    const QString small = dir.filePath("small.png");
    ASSERT_TRUE(test::detailedPicture(640, 480).save(small));

    struct Case {
        const char* name;
        QString path;
        QSizeF target;
        QSize expected;
    };
    const Case cases[] = {
        {"turned, reduced to the height", turned, {300, 150}, {100, 150}},
        {"turned, reduced to the width", turned, {200, 1000}, {200, 300}},
        {"turned, fits as shown", turned, {400, 600}, {400, 600}},
        {"small enough: unchanged", small, {800, 600}, {640, 480}},
        {"only wider than the target", small, {320, 1000}, {320, 240}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = ReducedImage::read(c.path, c.target);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), c.expected);
    }
    const QImage shown = ReducedImage::read(turned, {300, 150});
    EXPECT_TRUE(near(shown.pixel(90, 75), QColor(Qt::red)));
    EXPECT_TRUE(near(shown.pixel(10, 75), QColor(Qt::white)));
}

TEST(ReducedImage, FilesThatAreNoReadablePictureComeOutNullWithAReason) {
    QTemporaryDir dir;
    const QByteArray png = test::encoded(test::detailedPicture(), "PNG");
    const QByteArray jpeg = test::encoded(test::detailedPicture(), "JPEG");
    struct Case {
        const char* name;
        QString path;
    };
    auto file = [&dir](const char* name, const QByteArray& bytes) {
        const QString path = dir.filePath(QLatin1String(name));
        EXPECT_TRUE(test::writeBytes(path, bytes));
        return path;
    };
    const QString fifo = dir.filePath("pipe.png");
    ASSERT_TRUE(test::makeFifo(fifo));
    const Case cases[] = {
        {"text", file("notes.png", "plain text, not a picture")},
        {"empty", file("empty.jpg", {})},
        {"a PNG cut in half", file("cut.png", png.left(png.size() / 2))},
        {"a JPEG cut inside its header", file("cut.jpg", jpeg.left(200))},
        {"a header claiming 60000 x 60000", file("huge.png", test::pngClaiming(60000, 60000))},
        {"a header claiming the largest size", file("huger.png", test::pngClaiming(0x7fffffff, 0x7fffffff))},
        {"a pipe", fifo},
        {"a folder", dir.path()},
        {"missing", dir.filePath("missing.png")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_TRUE(ReducedImage::read(c.path, {800, 600}, &error).isNull());
        EXPECT_FALSE(error.isEmpty());
    }
}

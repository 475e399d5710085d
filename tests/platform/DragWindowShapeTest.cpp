// The shape kept on the drag image's window: where the image has any colour,
// in its device-independent pixels, given to the drag windows there are once
// the loop runs and to every drag window whose native window is made while
// it lives, and to no other window.

#include "platform/DragWindowShape.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRasterWindow>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using namespace mosaro;

namespace {

// 40 x 30, clear but for an opaque block and one faint pixel.
QPixmap pictureOf(qreal ratio) {
    QImage image((QSizeF(40, 30) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.fillRect(QRectF(10, 5, 20, 10), Qt::red);
        painter.fillRect(QRectF(35, 25, 1, 1), QColor(255, 255, 255, 3));
    }
    return QPixmap::fromImage(image);
}

QRegion expectedShape() {
    return QRegion(QRect(10, 5, 20, 10)) + QRegion(QRect(35, 25, 1, 1));
}

TEST(DragWindowShape, TheShapeIsWhereTheImageHasAnyColour) {
    for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const QRegion shape = DragWindowShape::shapeOf(pictureOf(ratio));
        EXPECT_EQ(shape, expectedShape());
        EXPECT_FALSE(shape.contains(QPoint(0, 0)));
        EXPECT_FALSE(shape.contains(QPoint(39, 0)));
    }
    // An image without alpha is its whole rectangle.
    QPixmap opaque(12, 8);
    opaque.fill(Qt::blue);
    EXPECT_EQ(DragWindowShape::shapeOf(opaque), QRegion(0, 0, 12, 8));
    EXPECT_TRUE(DragWindowShape::shapeOf(QPixmap()).isEmpty());
}

TEST(DragWindowShape, DragWindowsAreShapedWhileItLivesAndNoOtherWindow) {
    // Plain QWindows stand for Qt's drag window here.
    QWindow drag;
    drag.create();
    QRasterWindow other;
    other.create();
    {
        DragWindowShape shape(pictureOf(1.0), "QWindow", true);
        EXPECT_EQ(shape.shape(), expectedShape());
        // Once the (drag) loop runs.
        EXPECT_TRUE(drag.mask().isEmpty());
        QTest::qWait(1);
        EXPECT_EQ(drag.mask(), expectedShape());
        EXPECT_TRUE(other.mask().isEmpty());

        // A native window made anew gets the shape again.
        drag.setMask(QRegion());
        drag.destroy();
        drag.create();
        EXPECT_EQ(drag.mask(), expectedShape());
        // So does a drag window made while the drag runs.
        QWindow later;
        later.create();
        EXPECT_EQ(later.mask(), expectedShape());
    }
    // Gone: windows are left as they are made.
    QWindow after;
    after.create();
    EXPECT_TRUE(after.mask().isEmpty());
    EXPECT_TRUE(other.mask().isEmpty());
}

TEST(DragWindowShape, OnlyOnXcb) {
    ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QWindow drag;
    drag.create();
    DragWindowShape shape(pictureOf(1.0), "QWindow");
    EXPECT_TRUE(shape.shape().isEmpty());
    QTest::qWait(1);
    EXPECT_TRUE(drag.mask().isEmpty());
}

} // namespace

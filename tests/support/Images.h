/*
 * Makes single-colour images in memory and encodes images as PNG through a buffer, so tests need
 * no picture file on disk.
 */
#pragma once

// Small images for tests.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

namespace mosaro::test {

inline QImage solidImage(int width, int height, QColor colour) {
    // Premultiplied: a translucent colour is stored with its channels scaled by alpha.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

inline QByteArray pngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace mosaro::test

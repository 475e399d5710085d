#pragma once

// A decoded application icon for the drawing benchmarks: a 256-pixel rounded
// square whose hue depends on n.

#include <QColor>
#include <QImage>
#include <QPainter>

namespace mosaro::bench {

inline QImage sampleIcon(int n) {
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromHsv((n * 37) % 360, 160, 210));
    painter.drawRoundedRect(QRectF(16, 16, 224, 224), 50, 50);
    return image;
}

} // namespace mosaro::bench

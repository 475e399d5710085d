#pragma once

// Reading text against its background in pictures of widgets: the contrast
// ratio of two colours (relative luminance of sRGB, ratios 1 to 21), the ink
// and the ground of a region of a picture, and a dark desktop palette.

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPalette>
#include <QRect>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cmath>
#include <ostream>

namespace mosaro::test {

inline double relativeLuminance(const QColor& color) {
    auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const QColor c = color.toRgb();
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

inline double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What a region of a picture shows: its most frequent colour (the ground) and
// the pixel that stands out most from it (the ink, the core of the strokes).
struct Reading {
    QColor ground;
    QColor ink;
    double ratio = 1;
};

inline std::ostream& operator<<(std::ostream& os, const Reading& r) {
    return os << "ink " << r.ink.name().toStdString() << " on " << r.ground.name().toStdString() << " ("
              << r.ratio << ":1)";
}

inline Reading readRegion(const QImage& shot, QRect region) {
    const QImage image = shot.convertToFormat(QImage::Format_RGB32);
    region = region.intersected(image.rect());
    Reading reading;
    if (region.isEmpty()) {
        return reading;
    }
    QHash<QRgb, int> counts;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    QRgb ground = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    }
    reading.ground = QColor(ground);
    reading.ink = reading.ground;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double ratio = contrastRatio(QColor(it.key()), reading.ground);
        if (ratio > reading.ratio) {
            reading.ratio = ratio;
            reading.ink = QColor(it.key());
        }
    }
    return reading;
}

// The nearest a region's pixels come to a colour (sum of channel differences).
inline int closestTo(const QImage& shot, QRect region, const QColor& color) {
    const QImage image = shot.convertToFormat(QImage::Format_RGB32);
    region = region.intersected(image.rect());
    int best = 3 * 255;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            const QColor p(image.pixel(x, y));
            best = std::min(best, std::abs(p.red() - color.red()) + std::abs(p.green() - color.green()) +
                                      std::abs(p.blue() - color.blue()));
        }
    }
    return best;
}

// A dark desktop for the scope: the application's palette turns dark, and
// with it the system appearance.
class DarkDesktopScope {
public:
    DarkDesktopScope() : saved_(QApplication::palette()) {
        QPalette dark(QColor(255, 255, 255), QColor(60, 60, 60), QColor(90, 90, 90), QColor(30, 30, 30),
                      QColor(45, 45, 45), QColor(255, 255, 255), QColor(255, 255, 255), QColor(30, 30, 30),
                      QColor(50, 50, 50));
        dark.setColor(QPalette::ButtonText, QColor(255, 255, 255));
        dark.setColor(QPalette::Highlight, QColor(10, 132, 255));
        dark.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
        dark.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 128));
        dark.setColor(QPalette::Midlight, QColor(70, 70, 70));
        QApplication::setPalette(dark);
    }
    ~DarkDesktopScope() { QApplication::setPalette(saved_); }
    DarkDesktopScope(const DarkDesktopScope&) = delete;
    DarkDesktopScope& operator=(const DarkDesktopScope&) = delete;

private:
    QPalette saved_;
};

} // namespace mosaro::test

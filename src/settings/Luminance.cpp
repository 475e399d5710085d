#include "settings/Luminance.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace mosaro::Luminance {
namespace {

// 8-bit sRGB channel to linear light.
const std::array<double, 256>& linear() {
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            t[std::size_t(i)] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        }
        return t;
    }();
    return table;
}

double ofRgb(int r, int g, int b) {
    const auto& l = linear();
    return 0.2126 * l[std::size_t(r)] + 0.7152 * l[std::size_t(g)] + 0.0722 * l[std::size_t(b)];
}

// Where light and dark text contrast equally: (1 + 0.05) / (L + 0.05) = (L + 0.05) / 0.05.
const double evenPoint = std::sqrt(1.05 * 0.05) - 0.05;

} // namespace

double of(const QColor& color) {
    const QColor rgb = color.toRgb();
    return ofRgb(rgb.red(), rgb.green(), rgb.blue());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = of(a);
    const double lb = of(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor over(const QColor& top, const QColor& bottom) {
    const QColor t = top.toRgb();
    const QColor u = bottom.toRgb();
    const double a = std::clamp(t.alphaF(), 0.0f, 1.0f);
    auto mix = [a](int x, int y) { return int(std::lround(x * a + y * (1 - a))); };
    return QColor(mix(t.red(), u.red()), mix(t.green(), u.green()), mix(t.blue(), u.blue()));
}

double mean(const QImage& image) {
    if (image.isNull()) {
        return 0;
    }
    // Sampled in place: no copy of a large picture is made.
    constexpr int samples = 256;
    const int stepX = std::max(1, (image.width() + samples - 1) / samples);
    const int stepY = std::max(1, (image.height() + samples - 1) / samples);
    double sum = 0;
    qint64 count = 0;
    for (int y = stepY / 2; y < image.height(); y += stepY) {
        for (int x = stepX / 2; x < image.width(); x += stepX) {
            // Over black, as a transparent part shows nothing.
            const QColor c = image.pixelColor(x, y);
            const float a = c.alphaF();
            sum += ofRgb(int(std::lround(c.red() * a)), int(std::lround(c.green() * a)),
                         int(std::lround(c.blue() * a)));
            ++count;
        }
    }
    return count ? sum / double(count) : 0;
}

bool isDark(double luminance) {
    return luminance < evenPoint;
}

} // namespace mosaro::Luminance

/*
 * Scores colours and pictures by relative luminance, so that a caller can choose light or dark
 * text. Each path ends in ofRgb(), which weighs three channels made linear by a table. For a
 * picture, Map::of() samples pixels once into a coarse grid of means plus one overall mean, and
 * later questions about any part are answered from that grid without the image.
 */
#include "settings/Luminance.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace mosaro::Luminance {
namespace {

// 8-bit sRGB channel to linear light.
const std::array<double, 256>& linear() {
    // Built on the first call and then shared; the language makes this initialisation thread-safe.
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

// The channels index the table unchecked, so each must lie in 0 to 255. The weights add up to 1,
// which puts white at 1.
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

// The order of the arguments does not matter. White on black gives 1.05 / 0.05 = 21, and the added
// 0.05 keeps the divisor above zero.
double contrast(const QColor& a, const QColor& b) {
    const double la = of(a);
    const double lb = of(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Mixes the encoded channels, not linear light: 200 at alpha 0.2 over 100 gives 120. The bottom's
// alpha is ignored and the result is opaque.
QColor over(const QColor& top, const QColor& bottom) {
    const QColor t = top.toRgb();
    const QColor u = bottom.toRgb();
    const double a = std::clamp(t.alphaF(), 0.0f, 1.0f);
    auto mix = [a](int x, int y) { return int(std::lround(x * a + y * (1 - a))); };
    return QColor(mix(t.red(), u.red()), mix(t.green(), u.green()), mix(t.blue(), u.blue()));
}

double mean(const QImage& image) {
    return Map::of(image).mean();
}

// evenPoint is about 0.179, so grey 117 (0.178) counts as dark and grey 118 (0.181) does not.
bool isDark(double luminance) {
    return luminance < evenPoint;
}

Map::Map(double luminance) : cells_{luminance}, whole_(luminance) {}

Map Map::of(const QImage& image) {
    if (image.isNull()) {
        return Map();
    }
    Map map;
    // Never more cells than pixels along a side, so that a small picture leaves no cell without a
    // sample.
    map.columns_ = std::min(image.width(), maxCells);
    map.rows_ = std::min(image.height(), maxCells);
    const std::size_t count = std::size_t(map.columns_) * std::size_t(map.rows_);
    std::vector<double> sums(count, 0.0);
    std::vector<int> samples(count, 0);
    constexpr int grid = 256;
    // Rounded up, to stay within 256 samples a side: a width of 1000 gives a step of 4 and samples
    // at 2, 6, ... 998, each in the middle of its step.
    const int stepX = std::max(1, (image.width() + grid - 1) / grid);
    const int stepY = std::max(1, (image.height() + grid - 1) / grid);
    double total = 0;
    qint64 taken = 0;
    for (int y = stepY / 2; y < image.height(); y += stepY) {
        const int row = int(qint64(y) * map.rows_ / image.height());
        for (int x = stepX / 2; x < image.width(); x += stepX) {
            const int column = int(qint64(x) * map.columns_ / image.width());
            // Over black, as a transparent part shows nothing.
            const QColor c = image.pixelColor(x, y);
            // Alpha scales the encoded channels before the table is read, as over() mixes them:
            // white at half alpha becomes 128, luminance about 0.22, not 0.5.
            const float a = c.alphaF();
            const double l = ofRgb(int(std::lround(c.red() * a)), int(std::lround(c.green() * a)),
                                   int(std::lround(c.blue() * a)));
            const std::size_t cell = std::size_t(row) * std::size_t(map.columns_) + std::size_t(column);
            sums[cell] += l;
            ++samples[cell];
            total += l;
            ++taken;
        }
    }
    map.whole_ = taken ? total / double(taken) : 0;
    map.cells_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        map.cells_[i] = samples[i] ? sums[i] / samples[i] : map.whole_;
    }
    return map;
}

double Map::mean(const QRectF& area) const {
    const QRectF part = area.normalized().intersected(QRectF(0, 0, 1, 1));
    if (part.isEmpty()) {
        return whole_;
    }
    // Each cell counts with the share of it that the part covers.
    const int firstColumn = std::clamp(int(part.left() * columns_), 0, columns_ - 1);
    // The right edge is exclusive: with 4 columns, a part from 0.25 to 0.625 takes columns 1 and
    // 2, and column 2 weighs half as much as column 1. The lower bound firstColumn keeps the range
    // from being empty.
    const int lastColumn = std::clamp(int(std::ceil(part.right() * columns_)) - 1, firstColumn, columns_ - 1);
    const int firstRow = std::clamp(int(part.top() * rows_), 0, rows_ - 1);
    const int lastRow = std::clamp(int(std::ceil(part.bottom() * rows_)) - 1, firstRow, rows_ - 1);
    double sum = 0;
    double weights = 0;
    for (int row = firstRow; row <= lastRow; ++row) {
        const double top = std::max(part.top(), double(row) / rows_);
        const double bottom = std::min(part.bottom(), double(row + 1) / rows_);
        for (int column = firstColumn; column <= lastColumn; ++column) {
            const double left = std::max(part.left(), double(column) / columns_);
            const double right = std::min(part.right(), double(column + 1) / columns_);
            const double weight = std::max(0.0, right - left) * std::max(0.0, bottom - top);
            sum += weight * cells_[std::size_t(row) * std::size_t(columns_) + std::size_t(column)];
            weights += weight;
        }
    }
    return weights > 0 ? sum / weights : whole_;
}

} // namespace mosaro::Luminance

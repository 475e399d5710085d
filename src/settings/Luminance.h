#pragma once

// How light colours and pictures are, for choosing text that reads on them:
// relative luminance and contrast ratio of sRGB colours (0 black .. 1 white,
// ratios 1 to 21), source-over mixing as the painter does it, and the mean
// luminance of a picture, whole or part by part.

#include <QColor>
#include <QImage>
#include <QRectF>

#include <vector>

namespace mosaro::Luminance {

// The colour's own channels; its alpha is ignored.
double of(const QColor& color);
// Between two opaque colours, the lighter one's luminance first: (L1 + 0.05) / (L2 + 0.05).
double contrast(const QColor& a, const QColor& b);
// The top colour drawn at its alpha over an opaque bottom colour.
QColor over(const QColor& top, const QColor& bottom);
// The picture's mean luminance, transparent parts counting as black; large
// pictures are sampled on a grid of at most 256 x 256 pixels.
double mean(const QImage& image);
// Whether light text reads better than dark text on a background this light.
bool isDark(double luminance);

// How light a picture is part by part: the mean luminance of each cell of a
// grid of at most 32 x 32 laid over it, sampled as mean() samples.
class Map {
public:
    static constexpr int maxCells = 32;

    // A picture of one lightness.
    explicit Map(double luminance = 0);
    static Map of(const QImage& image);

    double mean() const { return whole_; }
    // The mean over a part of the picture in unit coordinates (0 to 1 both
    // ways, the picture stretched over that square); the whole picture's
    // mean for a part that lies outside or is empty.
    double mean(const QRectF& area) const;

    bool operator==(const Map&) const = default;

private:
    int columns_ = 1;
    int rows_ = 1;
    std::vector<double> cells_;
    double whole_ = 0;
};

} // namespace mosaro::Luminance

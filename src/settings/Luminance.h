#pragma once

// How light colours and pictures are, for choosing text that reads on them:
// relative luminance and contrast ratio of sRGB colours (0 black .. 1 white,
// ratios 1 to 21), source-over mixing as the painter does it, and the mean
// luminance of a picture.

#include <QColor>
#include <QImage>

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

} // namespace mosaro::Luminance

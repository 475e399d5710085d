/*
 * Prepares a custom background picture for the grid. The window mode and the screen give a target
 * size, load reads the file reduced to that target, and on request the result is blurred and
 * darkened. The blur shrinks the picture, averages neighbouring pixels there and scales it back
 * up, which costs far less than blurring at full size. Nothing is kept between calls.
 */
#include "views/main/CustomImageBackgroundView.h"

#include "platform/ScreenSource.h"
#include "settings/ReducedImage.h"

#include <QPainter>

#include <algorithm>
#include <vector>

namespace mosaro::CustomImageBackgroundView {
namespace {

// Blurring works on a small copy: radius in pixels of the small copy, three
// box passes each way approach a Gaussian.
constexpr int blurShrink = 8;
// Each pass averages 2 * 3 + 1 = 7 small pixels, about 56 pixels of the full picture.
constexpr int blurRadius = 3;
// Opacity of the black laid over the blur: a channel of 200 comes out near 110.
constexpr double darkening = 0.45;

// Works in place and needs a format of 32 bits per pixel, as the rows are read as QRgb.
void boxBlur(QImage& image, int radius) {
    const int w = image.width();
    const int h = image.height();
    std::vector<int> line(std::size_t(std::max(w, h)) * 4);
    auto pass = [&](bool horizontal) {
        const int outer = horizontal ? h : w;
        const int inner = horizontal ? w : h;
        for (int o = 0; o < outer; ++o) {
            auto pixel = [&](int i) -> QRgb& {
                return reinterpret_cast<QRgb*>(image.scanLine(horizontal ? o : i))[horizontal ? i : o];
            };
            // The line is copied out first, because its pixels are overwritten while later sums
            // still need the old values.
            for (int i = 0; i < inner; ++i) {
                const QRgb p = pixel(i);
                line[std::size_t(i) * 4] = qRed(p);
                line[std::size_t(i) * 4 + 1] = qGreen(p);
                line[std::size_t(i) * 4 + 2] = qBlue(p);
                line[std::size_t(i) * 4 + 3] = qAlpha(p);
            }
            int sum[4] = {0, 0, 0, 0};
            // Past either end the edge pixel repeats, so the divisor is the same everywhere.
            auto at = [&](int i, int c) {
                return line[std::size_t(std::clamp(i, 0, inner - 1)) * 4 + std::size_t(c)];
            };
            for (int c = 0; c < 4; ++c) {
                for (int i = -radius; i <= radius; ++i) {
                    sum[c] += at(i, c);
                }
            }
            const int span = 2 * radius + 1;
            for (int i = 0; i < inner; ++i) {
                pixel(i) = qRgba(sum[0] / span, sum[1] / span, sum[2] / span, sum[3] / span);
                for (int c = 0; c < 4; ++c) {
                    // Slides the window instead of summing anew: at i = 5 with radius 3, pixel 9
                    // enters and pixel 2 leaves.
                    sum[c] += at(i + radius + 1, c) - at(i - radius, c);
                }
            }
        }
    };
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
}

} // namespace

QSizeF drawnSize(QSizeF image, QSizeF target) {
    return ReducedImage::fittedSize(image, target);
}

// Without a screen there is no size, not even in window mode, whose target is otherwise fixed.
std::optional<QSizeF> targetSize(const std::optional<ScreenInfo>& screen, WindowMode mode) {
    if (!screen) {
        return std::nullopt;
    }
    return mode == WindowMode::fullScreen ? screen->frame.size() : windowModeTarget;
}

QImage darkBlur(const QImage& image) {
    // Rounded up: a width of 1001 gives 126.
    const QSize small((image.width() + blurShrink - 1) / blurShrink,
                      (image.height() + blurShrink - 1) / blurShrink);
    // Premultiplied, so the colour of transparent pixels does not bleed into the averages.
    QImage blurred =
        image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
            .scaled(small.expandedTo(QSize(1, 1)), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    boxBlur(blurred, blurRadius);
    blurred = blurred.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&blurred);
    painter.fillRect(blurred.rect(), QColor::fromRgbF(0, 0, 0, float(darkening)));
    return blurred;
}

QImage load(const QString& path, QSizeF target, bool blur) {
    // Decoded already reduced: a photograph larger than the decoder's memory
    // limit still shows.
    const QImage image = ReducedImage::read(path, target);
    if (image.isNull()) {
        return {};
    }
    return blur ? darkBlur(image) : image;
}

} // namespace mosaro::CustomImageBackgroundView

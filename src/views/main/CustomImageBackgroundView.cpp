#include "views/main/CustomImageBackgroundView.h"

#include "platform/ScreenSource.h"

#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace mosaro::CustomImageBackgroundView {
namespace {

// Blurring works on a small copy: radius in pixels of the small copy, three
// box passes each way approach a Gaussian.
constexpr int blurShrink = 8;
constexpr int blurRadius = 3;
constexpr double darkening = 0.45;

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
            for (int i = 0; i < inner; ++i) {
                const QRgb p = pixel(i);
                line[std::size_t(i) * 4] = qRed(p);
                line[std::size_t(i) * 4 + 1] = qGreen(p);
                line[std::size_t(i) * 4 + 2] = qBlue(p);
                line[std::size_t(i) * 4 + 3] = qAlpha(p);
            }
            int sum[4] = {0, 0, 0, 0};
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
    if (image.width() <= target.width() && image.height() <= target.height()) {
        return image; // never enlarged
    }
    const double scale = std::min(target.height() / image.height(), target.width() / image.width());
    return QSizeF(image.width() * scale, image.height() * scale);
}

std::optional<QSizeF> targetSize(const std::optional<ScreenInfo>& screen, WindowMode mode) {
    if (!screen) {
        return std::nullopt;
    }
    return mode == WindowMode::fullScreen ? screen->frame.size() : windowModeTarget;
}

QImage darkBlur(const QImage& image) {
    const QSize small((image.width() + blurShrink - 1) / blurShrink,
                      (image.height() + blurShrink - 1) / blurShrink);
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
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) {
        return {};
    }
    const QSizeF size = drawnSize(QSizeF(image.size()), target);
    if (size != QSizeF(image.size())) {
        const QSize pixels(std::max(1, int(std::lround(size.width()))),
                           std::max(1, int(std::lround(size.height()))));
        QImage reduced = image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (!reduced.isNull()) {
            image = reduced;
        }
    }
    return blur ? darkBlur(image) : image;
}

} // namespace mosaro::CustomImageBackgroundView

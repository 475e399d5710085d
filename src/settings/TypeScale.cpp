/*
 * Maps text styles to fixed sizes and builds fonts from them. The style and ratio variants both
 * end in the overload that takes a size, so rounding and pixel sizing happen in one place.
 */
#include "settings/TypeScale.h"

#include <QFontInfo>
#include <QGuiApplication>

#include <cmath>

namespace mosaro::TypeScale {

int size(Style style) {
    switch (style) {
    case Style::largeTitle:
        return 26;
    case Style::title:
        return 22;
    case Style::title2:
        return 17;
    case Style::title3:
        return 15;
    case Style::headline:
    case Style::body:
        return 13;
    case Style::callout:
        return 12;
    case Style::subheadline:
        return 11;
    case Style::footnote:
    case Style::caption:
        return 10;
    }
    return 13;
}

QFont font(qreal points, QFont::Weight weight, const QFont& base) {
    QFont f = base;
    // QFont refuses pixel sizes of zero or less, hence the lower bound of 1.
    f.setPixelSize(std::max(1, int(std::lround(points))));
    f.setWeight(weight);
    return f;
}

QFont font(Style style, QFont::Weight weight, const QFont& base) {
    // An explicit Normal cannot be told from the default, so it also gives a semibold headline.
    if (style == Style::headline && weight == QFont::Normal) {
        weight = QFont::DemiBold;
    }
    return font(size(style), weight, base);
}

QFont scaled(qreal ratio, QFont::Weight weight, const QFont& base) {
    // A ratio of 0.85 gives 11.05, drawn at 11 pixels.
    return font(size(Style::body) * ratio, weight, base);
}

int pixelSize(const QFont& font) {
    return QFontInfo(font).pixelSize();
}

void installApplicationFont() {
    QGuiApplication::setFont(font(Style::body, QFont::Normal, QGuiApplication::font()));
}

} // namespace mosaro::TypeScale

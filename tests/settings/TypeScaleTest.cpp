// The interface's type scale: points are device-independent pixels, the text
// styles have the platform's sizes, and the application font is body.

#include "settings/TypeScale.h"

#include <QFontInfo>
#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace mosaro;
using Style = TypeScale::Style;

TEST(TypeScale, StylesAndSizesArePixelsWhateverTheScreen) {
    const struct {
        Style style;
        int pixels;
        QFont::Weight weight;
    } cases[] = {
        {Style::largeTitle, 26, QFont::Normal}, {Style::title, 22, QFont::Normal},
        {Style::title2, 17, QFont::Normal},     {Style::title3, 15, QFont::Normal},
        {Style::headline, 13, QFont::DemiBold}, {Style::body, 13, QFont::Normal},
        {Style::callout, 12, QFont::Normal},    {Style::subheadline, 11, QFont::Normal},
        {Style::footnote, 10, QFont::Normal},   {Style::caption, 10, QFont::Normal},
    };
    for (const auto& c : cases) {
        const QFont font = TypeScale::font(c.style);
        EXPECT_EQ(QFontInfo(font).pixelSize(), c.pixels) << int(c.style);
        EXPECT_EQ(font.weight(), c.weight) << int(c.style);
    }
    // A size in points is that many pixels; Qt's own points would be a third more at 96 dpi.
    for (int points : {10, 12, 14, 16}) {
        EXPECT_EQ(QFontInfo(TypeScale::font(points, QFont::Medium)).pixelSize(), points);
    }
    EXPECT_EQ(TypeScale::font(Style::headline, QFont::Medium).weight(), QFont::Medium);
    // The program and the tests start every widget from body.
    EXPECT_EQ(QFontInfo(QGuiApplication::font()).pixelSize(), 13);
}

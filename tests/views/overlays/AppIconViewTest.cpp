// A tile's title: on one line while it fits the 80 points, wrapped into two
// whole lines when it does not, cut only after the second line.

#include "views/overlays/AppIconView.h"
#include "views/main/TextFit.h"

#include <QFontMetrics>
#include <QTest>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

using namespace mosaro;

namespace {

// The height of n lines of the label's font, as the label lays them out.
int linesHeight(const QLabel& label, int n) {
    const QString lines = QStringList(n, QStringLiteral("Xg")).join(QLatin1Char('\n'));
    return label.fontMetrics()
        .boundingRect(QRect(0, 0, 1000, 1000), Qt::AlignLeft | Qt::AlignTop, lines)
        .height();
}

} // namespace

TEST(AppIconViewTest, TitlesTakeOneLineUpToTheirWidthAndTwoWholeLinesBeyond) {
    const struct {
        const char* title;
        int lines; // as laid out in the tile, when whole
        bool whole;
    } cases[] = {
        {"Mail", 1, true},
        {"Disk Doctor", 1, true},           // two words that fit one line stay on it
        {"Spy Gadget Laboratory", 2, true}, // the second line's descenders too
        {"Photography Studio Professional Edition Deluxe", 2, false}, // cut after two lines
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        OsxApp app;
        app.title = QString::fromUtf8(c.title);
        app.bundleId = QStringLiteral("com.example.tile");
        AppIconView tile(app, false, {});
        tile.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tile));
        QLabel* title = tile.titleLabel();
        EXPECT_LE(title->width(), AppIconView::titleWidth);
        EXPECT_LE(title->height(), linesHeight(*title, 2));
        const std::vector<TextFit> fits = TextFit::measure(*title);
        ASSERT_EQ(fits.size(), 1u);
        if (c.whole) {
            EXPECT_EQ(fits[0].needed.height(), linesHeight(*title, c.lines)) << "laid out in that many lines";
        } else {
            EXPECT_EQ(title->height(), linesHeight(*title, 2)) << "two whole lines shown";
        }
        EXPECT_EQ(fits[0].fits(), c.whole)
            << "needs " << fits[0].needed.width() << "x" << fits[0].needed.height() << ", has "
            << fits[0].room.width() << "x" << fits[0].room.height();
    }
}

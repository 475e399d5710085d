// Icons scaled once per size and shared, and scaled ahead in the background.

#include "views/grid/ScaledIconCache.h"
#include "views/GridTestSupport.h"

#include <QPixmapCache>

#include <gtest/gtest.h>

using namespace mosaro;

// Fits icons into a box, scales them once per pixel size and queues the same work ahead of time
// through PreparedPixmaps. The box is multiplied by the device pixel ratio and the proportions are
// kept: 256x128 in a 100x100 box at ratio 2 gives 200x100. Direct calls and prefetching fill the
// same cache, so either one spares the other the work.
TEST(ScaledIconCache, FitsKeepingProportionsAndScalesEachSizeOnce) {
    EXPECT_EQ(ScaledIconCache::fittedPixels(QSize(256, 256), QSizeF(128, 128), 1), QSize(128, 128));
    EXPECT_EQ(ScaledIconCache::fittedPixels(QSize(256, 128), QSizeF(100, 100), 2), QSize(200, 100));
    EXPECT_EQ(ScaledIconCache::fittedPixels(QSize(256, 256), QSizeF(59, 59.5), 1), QSize(59, 59));

    const QImage icon = test::letterIcon(Qt::darkCyan, 'Q');
    const QPixmap first = ScaledIconCache::pixmap(icon, QSize(64, 64));
    EXPECT_EQ(first.size(), QSize(64, 64));
    EXPECT_TRUE(ScaledIconCache::contains(icon, QSize(64, 64)));
    EXPECT_FALSE(ScaledIconCache::contains(icon, QSize(65, 65)));
    EXPECT_EQ(ScaledIconCache::pixmap(icon, QSize(64, 64)).cacheKey(), first.cacheKey()); // the same pixels
}

TEST(ScaledIconCache, PrefetchingScalesInTheBackgroundAndSkipsWhatIsThere) {
    QPixmapCache::clear();
    std::vector<QImage> icons;
    for (int i = 0; i < 5; ++i) {
        icons.push_back(test::letterIcon(QColor::fromHsv(i * 60, 200, 200), QChar('a' + i)));
    }
    icons.push_back(QImage()); // an application whose icon is not there yet
    // One of the five icons is now scaled already and the null image yields no job, so 6 - 1 - 1 =
    // 4 remain for prefetch.
    ScaledIconCache::pixmap(icons[0], QSize(100, 100));
    ScaledIconCache::prefetch(icons, QSizeF(100, 100), 1);
    EXPECT_EQ(PreparedPixmaps::pendingCount(), 4);
    ScaledIconCache::prefetch(icons, QSizeF(100, 100), 1); // asked twice: still four
    EXPECT_EQ(PreparedPixmaps::pendingCount(), 4);
    // The background results count as cached only once nothing is pending, so contains() is asked
    // after this wait.
    ASSERT_TRUE(test::settle([] { return PreparedPixmaps::pendingCount() == 0; }));
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(ScaledIconCache::contains(icons[std::size_t(i)], QSize(100, 100))) << i;
    }
}

// Pixmaps made ahead of the frame that draws them: in the background, or at
// once over the cores; titles drawn the same on any thread.

#include "views/grid/PreparedPixmaps.h"
#include "platform/Dispatch.h"
#include "settings/Configuration.h"
#include "support/TestEnvironment.h"
#include "views/GridTestSupport.h"
#include "views/grid/TitleImage.h"

#include <QPixmapCache>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace mosaro;

namespace {

// Checks that pixmaps made before a frame land in QPixmapCache under their keys, that drawing then
// finds them there, and that titles come out the same on pool threads as on the main thread. Jobs
// pair a key with a function returning a QImage; makeNow runs them, and the results are read back
// straight from QPixmapCache and through PreparedPixmaps::pixmap. The cache is shared by the whole
// process, so the tests clear it or put its limit back. The title tests compare whole images and
// keys.
QImage filled(QColor colour) {
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

} // namespace

TEST(PreparedPixmaps, MadeNowOnceEachAndOnlyWhatIsNotCachedYet) {
    QPixmapCache::clear();
    QPixmapCache::insert(QStringLiteral("test-there"), QPixmap::fromImage(filled(Qt::blue)));
    // Jobs can run on several cores at once, so a plain int here would be a data race.
    std::atomic<int> calls{0};
    std::vector<PreparedPixmaps::Job> jobs;
    // Four jobs but two calls: "test-there" is cached already and the second "test-a" repeats a
    // key, so 4 - 1 - 1 = 2.
    for (const char* key : {"test-there", "test-a", "test-b", "test-a"}) { // "test-a" twice
        jobs.push_back({QString::fromLatin1(key), [&calls] {
                            ++calls;
                            return filled(Qt::red);
                        }});
    }
    // The counter may already hold work from other tests, so only the difference from this point
    // counts.
    const quint64 drawnBefore = PreparedPixmaps::madeWhileDrawing();
    PreparedPixmaps::makeNow(std::move(jobs));
    EXPECT_EQ(calls.load(), 2);
    for (const char* key : {"test-a", "test-b"}) {
        QPixmap found;
        ASSERT_TRUE(QPixmapCache::find(QString::fromLatin1(key), &found)) << key;
        EXPECT_EQ(found.toImage().pixelColor(4, 4), QColor(Qt::red)) << key;
    }
    QPixmap there;
    ASSERT_TRUE(QPixmapCache::find(QStringLiteral("test-there"), &there));
    EXPECT_EQ(there.toImage().pixelColor(4, 4), QColor(Qt::blue)); // left as it was

    // Drawing then finds them: nothing is made in the frame.
    PreparedPixmaps::pixmap(QStringLiteral("test-b"), [] { return filled(Qt::green); });
    EXPECT_EQ(PreparedPixmaps::madeWhileDrawing(), drawnBefore);
    // No job was queued for "test-c", so it is made on the spot: the caller still gets its pixmap,
    // and the counter rises by one.
    const QPixmap late = PreparedPixmaps::pixmap(QStringLiteral("test-c"), [] { return filled(Qt::green); });
    EXPECT_EQ(PreparedPixmaps::madeWhileDrawing(), drawnBefore + 1);
    EXPECT_EQ(late.toImage().pixelColor(4, 4), QColor(Qt::green));
}

TEST(PreparedPixmaps, TheCacheGrowsToWhatIsAskedAndNeverShrinks) {
    const int before = QPixmapCache::cacheLimit();
    PreparedPixmaps::makeRoomFor(before + 1000);
    EXPECT_EQ(QPixmapCache::cacheLimit(), before + 1000);
    PreparedPixmaps::makeRoomFor(10);
    EXPECT_EQ(QPixmapCache::cacheLimit(), before + 1000);
    // The limit holds for the whole process; left raised, it would carry over into later tests.
    QPixmapCache::setCacheLimit(before);
}

TEST(TitleImage, DrawnOnOtherThreadsSideBySideItIsTheImageTheMainThreadDraws) {
    // Taken once and then only read, so all drawing threads share the same const style.
    const TitleImage::Style style = TitleImage::Style::current(QSizeF(96, 33), 2);
    const std::vector<QString> titles{
        QStringLiteral("Calculator"),
        QStringLiteral("A title long enough to need a second line and an ellipsis"),
        QStringLiteral("Überweisung Ärzte"), QStringLiteral("日本語のタイトル")};
    std::vector<QImage> onMain;
    for (const QString& title : titles) {
        onMain.push_back(TitleImage(title, style).draw());
    }
    // Many at once, on every pool thread.
    std::vector<QString> many;
    // 16 rounds of 4 titles give 64 drawings, and number i shows titles[i % 4], which the
    // comparison below relies on.
    for (int round = 0; round < 16; ++round) {
        many.insert(many.end(), titles.begin(), titles.end());
    }
    // Sized before the threads start: each index writes its own element and the vector never
    // reallocates, so no lock is needed.
    std::vector<QImage> drawn(many.size());
    GlobalQueue::concurrentPerform(many.size(),
                                   [&](std::size_t i) { drawn[i] = TitleImage(many[i], style).draw(); });
    for (std::size_t i = 0; i < many.size(); ++i) {
        EXPECT_EQ(drawn[i], onMain[i % titles.size()]) << many[i].toStdString();
    }
    EXPECT_EQ(onMain[0].size(), QSize(192, 66)); // at the device pixel ratio
    EXPECT_EQ(onMain[0].devicePixelRatio(), 2);
    // Something was drawn, and the long title differs from the short one.
    EXPECT_NE(onMain[0], QImage(onMain[0].size(), onMain[0].format()));
    EXPECT_NE(onMain[0], onMain[1]);
}

class TitleImageTest : public test::EnvironmentTest {};

TEST_F(TitleImageTest, TheKeyChangesWithEverythingThatChangesThePixels) {
    // Takes a fresh style on each call, so a setting changed between two calls can reach the key.
    auto keyOf = [](const QString& text, QSizeF size, qreal dpr) {
        return TitleImage(text, TitleImage::Style::current(size, dpr)).key();
    };
    const QString mail = QStringLiteral("Mail");
    const QString key = keyOf(mail, QSizeF(96, 33), 1);
    EXPECT_EQ(keyOf(mail, QSizeF(96, 33), 1), key);
    EXPECT_NE(keyOf(QStringLiteral("Maps"), QSizeF(96, 33), 1), key);
    EXPECT_NE(keyOf(mail, QSizeF(97, 33), 1), key);
    EXPECT_NE(keyOf(mail, QSizeF(96, 33), 2), key);

    Configuration& config = Configuration::shared();
    config.setAppLabelFontSize(config.appLabelFontSize() + 3);
    const QString larger = keyOf(mail, QSizeF(96, 33), 1);
    EXPECT_NE(larger, key);
    config.setUseCustomLabelColor(true);
    config.setAppLabelColor(QColor(12, 200, 90));
    // Compared with larger, not with key: the font size alone already sets it apart from key,
    // which would hide a colour that is left out.
    EXPECT_NE(keyOf(mail, QSizeF(96, 33), 1), larger);
}

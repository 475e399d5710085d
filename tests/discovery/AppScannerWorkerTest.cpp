// The scanner inside a ready state, on the manual clock: debounced scans,
// icon refreshes, grace periods, applying and publishing, the check of
// applications outside the folders, and stopping. The stream is simulated:
// tests hand batches of paths to the scanner themselves.

#include "ScannerFixture.h"

#include "actions/ActionManager.h"
#include "model/LoadGridAction.h"
#include "model/ModelFixtures.h"
#include "platform/NotificationCenter.h"
#include "settings/Configuration.h"
#include "settings/Utils.h"
#include "support/Images.h"
#include "uninstall/UninstallFlow.h"
#include "views/overlays/AppIdentity.h"

#include <QFile>
#include <QSignalSpy>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// Counts "AppIconsRefreshed" posts made for one state.
class IconPosts {
public:
    // The observer hears the posts of every sender, so the lambda compares the posted object with
    // the given state and drops the rest. It captures this, so the object has to stay where it was
    // built until the destructor has removed the token.
    explicit IconPosts(const MosaroState* state) {
        token_ = NotificationCenter::defaultCenter().addObserver(
            "AppIconsRefreshed", nullptr, [this, state](const Notification& n) {
                if (qvariant_cast<QObject*>(n.object) == state) {
                    ++count;
                }
            });
    }
    // The registered lambda writes to count, so the observer has to go before the counter does.
    ~IconPosts() { NotificationCenter::defaultCenter().removeObserver(token_); }
    int count = 0;

private:
    NotificationCenter::Token token_;
};

// A null image gives 0, a fully transparent pixel, which never equals the rgb() of an opaque
// colour. A missing icon thus fails a comparison instead of reading outside an image. With the 16
// by 16 solid images used here the pixel read is (8, 8).
QRgb centre(const QImage& image) {
    return image.isNull() ? 0 : image.pixel(image.width() / 2, image.height() / 2);
}

// The fixture adds a place outside the scanned folders and a time origin to ScannerTest. The test
// thread moves the manual clock, the scanner does its bookkeeping on its own queue and reads icons
// on a second one, so the tests flush a queue or wait for it before they look at a result.
class WorkerTest : public ScannerTest {
protected:
    // Bundles here belong to none of the scanned folders. Their items are judged by the outside
    // check, which removes a missing one at once, and not by the grace period that applies inside
    // the folders.
    QString elsewhere = Folders::system("/Volumes/Disk");
    Seconds t0 = 0;

    void SetUp() override {
        ScannerTest::SetUp();
        QDir().mkpath(elsewhere);
    }

    // Called after startWith, so that the times given to at() count from the end of the start and
    // not from whatever the clock reached during it.
    void markTime() { t0 = time.clock().now(); }
    // Drops the state and its layout, for a test that starts again.
    void startOver() {
        // The state goes first: it owns the scanner that worker points to, and it has the database
        // file open. Only then is the borrowed pointer cleared and the file removed.
        state.reset();
        worker = nullptr;
        // SQLite keeps a write-ahead log and a shared-memory file beside the database. Left
        // behind, they would belong to a layout that no longer exists while a new file is made
        // under the same name.
        for (const char* suffix : {"", "-wal", "-shm"}) {
            QFile::remove(dbPath + suffix);
        }
    }
    // Times are absolute from t0 and do not add up: at(2.05) followed by at(10.0) ends 10 s after
    // the mark, not 12.05 s. The calls of a test therefore come in rising order.
    void at(Seconds seconds) { advanceTo(t0 + seconds); }
    // Shared body of two tests. It is a void member so that the ASSERT macros, which return from
    // the function on failure, can be used in it.
    void deletedApplication(bool returns);
    void manualBundleAway(bool moves);

    // Icon reads held, a change of bundle makes its refresh start: the icon
    // queue stays in it until the reads are let go.
    void holdIconQueueOn(const QString& bundle) {
        // The reads are held before the event is handed over, otherwise the refresh could read its
        // icon and be over before anything waits on it. On return the caller has to let the reads
        // go itself before it flushes the icon queue.
        workspace->holdIconReads(true);
        worker->performOnQueue(
            [w = worker, bundle] { w->streamCallback({bundle + "/Contents/Info.plist"}); });
        // The callback has to run before the clock moves, since the refresh is timed from the
        // moment the batch arrives. Only the scanner queue is flushed in this helper: waiting for
        // the icon queue would not end while its read is held.
        flushScannerQueue();
        time.advance(AppScannerWorker::iconRefreshDelay + 0.05);
        flushScannerQueue();
        // The read starts on another thread, so the clock having passed the delay does not yet
        // mean that the queue is occupied.
        waitUntil([&] { return workspace->waitingIconReads() == 1; });
    }
};

// ---------------------------------------------------------------- debounce

TEST_F(WorkerTest, ScansAreDebouncedFromTheFirstEventOfABurst) {
    // The interval is 2 s and counts from the first event of a burst. The event at 0.0 sets the
    // scan for 2.0, and those at 1.0 and 1.9 do not move it: still 1 scan at 1.95, 2 at 2.05. The
    // event at 2.5 opens a new burst due at 4.5, so the count is 2 at 4.45 and 3 at 4.55. At 20.0
    // nothing more has run.
    startWith({{installedItem(applications, "Alpha")}});
    markTime();
    // Event times, and the scans counted just after each point in time
    // (the first pass at start is scan 1).
    struct Step {
        Seconds at;
        bool event;
        // The total expected once the clock stands at this step and its event, if it has one, has
        // been handed over.
        qint64 scans;
    };
    const std::vector<Step> steps = {
        {0.0, true, 1}, {1.0, true, 1},   {1.9, true, 1},   {1.95, false, 1}, {2.05, false, 2},
        {2.5, true, 2}, {4.45, false, 2}, {4.55, false, 3}, {20.0, false, 3},
    };
    for (const Step& step : steps) {
        // The clock moves before the event is sent, so the event carries exactly the time of its
        // step.
        at(step.at);
        if (step.event) {
            streamEvent();
        }
        EXPECT_EQ(state->scannerScanCount(), step.scans) << "at " << step.at << " s";
    }
}

// A change request is made from inside a running scan, through the signal that the scan itself
// sends while it applies its changes. The request has to be refused without a trace: neither run
// at once nor kept for later.
TEST_F(WorkerTest, ARequestDuringARunningScanIsDropped) {
    startWith({{installedItem(applications, "Alpha")}});
    // The next scan records the title flag again, which is announced while
    // the scan applies its changes on the main thread.
    gridApp("com.example.alpha")->isTitleCustom = std::nullopt;
    // The counter lets the handler make its request once only. If the request were run, it could
    // announce changes again and bring the handler back into itself.
    int nested = 0;
    // Stays -1 if the handler never finds a scan in progress. The expected value is 2, because the
    // running scan is counted before it applies its changes: the start was scan 1, this one is
    // scan 2, and a nested run would have made it 3.
    qint64 countInside = -1;
    QObject::connect(state.get(), &MosaroState::objectWillChange, [&] {
        if (worker->isProcessingChange() && nested == 0) {
            ++nested;
            worker->handleFilesystemChange();
            countInside = state->scannerScanCount();
        }
    });
    streamEvent();
    advance(2.05);
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(countInside, 2);
    EXPECT_EQ(state->scannerScanCount(), 2) << "the request was run instead of dropped";
    // The flag emptied above has been filled in again, which shows that the outer scan finished
    // its work despite the request in its middle.
    EXPECT_EQ(gridApp("com.example.alpha")->isTitleCustom, false);
}

// A second start on a running worker has to return without a first pass of its own. Such a pass
// would raise the count to 2.
TEST_F(WorkerTest, StartingTwiceChangesNothing) {
    startWith({{installedItem(applications, "Alpha")}});
    worker->start(*state);
    flush();
    EXPECT_TRUE(worker->isStarted());
    EXPECT_EQ(state->scannerScanCount(), 1);
}

// ---------------------------------------------------------------- icons

TEST_F(WorkerTest, EventPathsAreCutDownToTheirBundles) {
    startWith({{installedItem(applications, "Alpha")}});
    // The target has to exist for the link to resolve. An event below the link is booked under the
    // path of the real bundle, so the same bundle reached by two paths gets one refresh.
    QDir().mkpath(elsewhere + "/Real.app/Contents");
    ASSERT_TRUE(QFile::link(elsewhere + "/Real.app", applications + "/Link.app"));
    const QString a = applications;
    struct Row {
        const char* name;
        QStringList paths;
        QStringList bundles;
    };
    // Each row gives a batch of event paths and the bundles that should be waiting for a refresh
    // after it. A path is cut at its first folder ending in ".app", compared with case, and hidden
    // bundles are skipped. A path that no longer exists is kept as written, since there is nothing
    // to resolve.
    const std::vector<Row> rows = {
        {"two files of one bundle",
         {a + "/Alpha.app/Contents/Info.plist", a + "/Alpha.app/Contents/MacOS/Alpha"},
         {a + "/Alpha.app"}},
        {"a hidden bundle", {a + "/.Alpha.app/Contents/x"}, {}},
        {"an upper-case suffix", {a + "/Alpha.APP/x"}, {}},
        {"no bundle at all", {a + "/.DS_Store"}, {}},
        {"a link to a bundle elsewhere", {a + "/Link.app/Contents/Info.plist"}, {elsewhere + "/Real.app"}},
        {"the outermost bundle counts",
         {a + "/Utilities/Tool.app/Contents/x", a + "/Alpha.app/Contents/Helpers/Inner.app/Contents/y"},
         {a + "/Utilities/Tool.app", a + "/Alpha.app"}},
        {"a bundle that is gone",
         {homeApplications + "/Gone.app/Contents/Info.plist"},
         {homeApplications + "/Gone.app"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        streamEvent(row.paths);
        // The bookkeeping belongs to the scanner queue, so it is read there and the result brought
        // back. Both lists are sorted because the order of the pending refreshes is not part of
        // the rule.
        QStringList pending = onQueue([this] { return worker->pendingIconRefreshes(); });
        QStringList expected = row.bundles;
        pending.sort();
        expected.sort();
        EXPECT_EQ(pending, expected);
        EXPECT_TRUE(onQueue([this] { return worker->isScanPending(); })) << "every batch arms a scan";
        // All rows share one worker. Passing the 5 s refresh delay, and with it the 2 s scan
        // interval, empties the bookkeeping, so the next row sees only its own bundles.
        advance(5.05);
        EXPECT_TRUE(onQueue([this] { return worker->pendingIconRefreshes(); }).isEmpty());
    }
}

// Unlike the scan, which keeps the time set by the first event, a bundle's refresh starts its 5 s
// anew with each batch. Batches at 0 and 3.0 make it due at 8.0: nothing at 5.05 or 7.95, one post
// at 8.05.
TEST_F(WorkerTest, AnIconRefreshIsPushedBackByEachBatchForItsBundle) {
    const QString bundle = writeBundle(applications, "Alpha", "com.example.alpha");
    workspace->setIcon(bundle, solidImage(16, 16, Qt::red));
    startWith({{appItem("Alpha", "com.example.alpha", bundle)}});
    // Start reads every icon once, 5 s in.
    advance(5.05);
    EXPECT_EQ(centre(gridApp("com.example.alpha")->iconCache), QColor(Qt::red).rgb());

    // The picture changes on disk before the first batch, so a refresh that ran too early would
    // already find blue and post. The count of posts therefore shows when the read took place.
    workspace->setIcon(bundle, solidImage(16, 16, Qt::blue));
    IconPosts posts(state.get());
    markTime();
    streamEvent({bundle + "/Contents/Info.plist"});
    at(3.0);
    streamEvent({bundle + "/Contents/Resources/AppIcon.icns"});
    at(5.05);
    EXPECT_EQ(posts.count, 0) << "the first batch's refresh was not pushed back";
    EXPECT_EQ(onQueue([this] { return worker->pendingIconRefreshes(); }), QStringList{bundle});
    at(7.95);
    EXPECT_EQ(posts.count, 0);
    at(8.05);
    EXPECT_EQ(posts.count, 1);
    const AppPtr app = gridApp("com.example.alpha");
    EXPECT_EQ(centre(app->iconCache), QColor(Qt::blue).rgb());
    // The small image may have been made from the old icon, so none may be left once the large one
    // has been replaced.
    EXPECT_TRUE(app->smallIconCache.isNull());
    // The database holds the PNG form of the same image, so encoding the cached icon again has to
    // give exactly the stored bytes.
    EXPECT_EQ(state->db()->cachedIconData(app->uuid), LaunchpadDB::pngData(app->iconCache));
    at(30.0);
    EXPECT_EQ(posts.count, 1) << "refreshed once";
}

// Two items get the same change, one on the page on show and one four pages away. Both new icons
// are stored, but only the near item may keep the decoded image in memory.
TEST_F(WorkerTest, ARefreshedIconIsKeptDecodedOnlyNearThePageOnShow) {
    // Page 0 is on show; page 4 is far from it.
    std::vector<std::vector<ItemPtr>> pages(5);
    QStringList bundles;
    for (int page : {0, 4}) {
        const QString name = page == 0 ? QStringLiteral("Near") : QStringLiteral("Far");
        bundles << writeBundle(applications, name, "com.example." + name.toLower());
        workspace->setIcon(bundles.back(), solidImage(16, 16, Qt::red));
        pages[std::size_t(page)].push_back(appItem(name, "com.example." + name.toLower(), bundles.back()));
    }
    // The pages between need an item each: an empty page is taken by the clean-up after a change,
    // which would bring the far page next to the one on show.
    for (int page : {1, 2, 3}) {
        pages[std::size_t(page)].push_back(installedItem(applications, QStringLiteral("Filler%1").arg(page)));
    }
    startWith(pages);
    advance(5.05);
    const AppPtr near = gridApp("com.example.near");
    const AppPtr far = gridApp("com.example.far");
    ASSERT_TRUE(near && far);
    far->iconCache = QImage(); // as the off-screen release leaves it

    for (const QString& bundle : bundles) {
        workspace->setIcon(bundle, solidImage(16, 16, Qt::blue));
    }
    IconPosts posts(state.get());
    // Both bundles are in one batch, so their refreshes fall due at the same moment and the two
    // items are handled under the same conditions.
    streamEvent({bundles[0] + "/Contents/Info.plist", bundles[1] + "/Contents/Info.plist"});
    advance(5.05);
    // How many posts the two refreshes are gathered into is left open. What counts is that the
    // grid was told at all.
    EXPECT_GE(posts.count, 1);
    EXPECT_EQ(centre(near->iconCache), QColor(Qt::blue).rgb());
    EXPECT_TRUE(far->iconCache.isNull()) << "a far page's item keeps no decoded icon";
    // Both new icons are stored, so the far one is read back when drawn.
    for (const AppPtr& app : {near, far}) {
        const auto stored = state->db()->cachedIconData(app->uuid);
        ASSERT_TRUE(stored);
        EXPECT_EQ(centre(QImage::fromData(*stored)), QColor(Qt::blue).rgb()) << app->title.toStdString();
    }
}

// Scanning and icon reading use separate queues, so a read that hangs must not delay a new
// application. The icon queue is blocked for the whole test while Beta goes through first
// sighting, grace period and rescan.
TEST_F(WorkerTest, ANewApplicationArrivesWhileIconsAreStillBeingRead) {
    const QString alpha = writeBundle(applications, "Alpha", "com.example.alpha");
    workspace->setIcon(alpha, solidImage(16, 16, Qt::red));
    startWith({{appItem("Alpha", "com.example.alpha", alpha)}});
    // The start's icon pass begins and its first read does not end.
    workspace->holdIconReads(true);
    // The pass over all icons begins 5 s after the start. The clock is moved directly and only the
    // scanner queue is flushed, because the icon queue cannot become idle from here on.
    time.advance(5.05);
    flushScannerQueue();
    waitUntil([&] { return workspace->waitingIconReads() == 1; });

    markTime();
    const QString beta = writeBundle(applications, "Beta", "com.example.beta");
    worker->performOnQueue([w = worker, beta] { w->streamCallback({beta}); });
    flushScannerQueue();
    // Half-second steps let each timer, and the work it starts, run before the clock goes on. The
    // scan at 2 s sees Beta first and sets its deadline 15 s later, at 17 s, and the loop ends
    // just beyond that at 17.5 s.
    for (double at = 0.5; at <= 17.5; at += 0.5) {
        time.advance(0.5);
        flushScannerQueue();
    }
    EXPECT_TRUE(gridApp("com.example.beta")) << "the new application waited for the icons";
    // Checked so that the test cannot pass merely because the icon queue got free in the meantime.
    EXPECT_EQ(workspace->waitingIconReads(), 1) << "the icon read was still held";
    // The reads are let go before the flush, which could otherwise not come to an end.
    workspace->holdIconReads(false);
    flush();
}

// Far falls due before Near, yet Near has to be read first because it shares the page on show.
// Held occupies the icon queue so that both are waiting when the next icon is chosen. Without it
// Far could be read before Near was due.
TEST_F(WorkerTest, IconsDueTogetherAreReadNearThePageOnShowFirst) {
    std::vector<std::vector<ItemPtr>> pages(5);
    const QString held = writeBundle(applications, "Held", "com.example.held");
    const QString far = writeBundle(applications, "Far", "com.example.far");
    const QString near = writeBundle(applications, "Near", "com.example.near");
    pages[0] = {appItem("Held", "com.example.held", held), appItem("Near", "com.example.near", near)};
    for (int page : {1, 2, 3}) {
        pages[std::size_t(page)].push_back(installedItem(applications, QStringLiteral("Filler%1").arg(page)));
    }
    pages[4] = {appItem("Far", "com.example.far", far)};
    for (const QString& bundle : {held, far, near}) {
        workspace->setIcon(bundle, solidImage(16, 16, Qt::red));
    }
    startWith(pages);
    // The start's own pass over the icons is let through first. The blue icons set next are then
    // new to every item, and each refresh writes the log line from which the order is taken.
    advance(5.05);

    for (const QString& bundle : {held, far, near}) {
        workspace->setIcon(bundle, solidImage(16, 16, Qt::blue));
    }
    LogCapture log;
    // One refresh holds the icon queue while the far, then the near item
    // become due.
    holdIconQueueOn(held);
    worker->performOnQueue([w = worker, far] { w->streamCallback({far + "/Contents/Info.plist"}); });
    flushScannerQueue();
    // The 0.1 s puts Far ahead of Near by time, so an order by due time would give Far, Near and
    // fail the test.
    time.advance(0.1);
    worker->performOnQueue([w = worker, near] { w->streamCallback({near + "/Contents/Info.plist"}); });
    flushScannerQueue();
    // Far is due 5 s after its batch and Near 5.1 s after that same moment. With the 0.1 s already
    // passed, this step ends at 5.15 s, beyond both.
    time.advance(5.05);
    flushScannerQueue();
    workspace->holdIconReads(false);
    flush();

    QStringList order;
    for (const QString& line : log.lines()) {
        if (line.startsWith("Refreshed cached icon for")) {
            // The title stands between the first pair of quotes: "Refreshed cached icon for 'Near'
            // after bundle changes" gives Near.
            order << line.section('\'', 1, 1);
        }
    }
    EXPECT_EQ(order, (QStringList{"Held", "Near", "Far"}));
}

// The paths are relative to a scanned folder. Outside bundles every folder is watched at any
// depth. Within one only the bundle folder itself, Contents and Contents/Resources are, and
// nothing below them, not even another bundle. The function is static, so no scanner has to be
// started.
TEST(ScannerWatchRule, InsideABundleOnlyContentsAndResourcesAreWatched) {
    const struct {
        const char* path;
        bool watched;
    } cases[] = {
        {"Utilities", true},
        {"Utilities/Deep", true},
        {"Foo.app", true},
        {"Foo.app/Contents", true},
        {"Foo.app/Contents/Resources", true},
        {"Utilities/Foo.app/Contents/Resources", true},
        {"Foo.app/Contents/MacOS", false},
        {"Foo.app/Contents/Resources/en.lproj", false},
        {"Foo.app/Contents/Frameworks", false},
        {"Foo.app/Other", false},
        {"Foo.app/Contents/Applications/Bar.app", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppScannerWorker::watchesFolder(QString::fromLatin1(c.path)), c.watched) << c.path;
    }
}

// The event makes the refresh run, but the icon read is equal to the stored one. Such a refresh
// must end silently: no post to redraw the grid, no log line and no change to the stored bytes.
TEST_F(WorkerTest, AnUnchangedIconIsNotWrittenAgain) {
    const QString bundle = writeBundle(applications, "Alpha", "com.example.alpha");
    workspace->setIcon(bundle, solidImage(16, 16, Qt::red));
    startWith({{appItem("Alpha", "com.example.alpha", bundle)}});
    advance(5.05);
    const auto stored = state->db()->cachedIconData(gridApp("com.example.alpha")->uuid);
    ASSERT_TRUE(stored);
    IconPosts posts(state.get());
    LogCapture log;
    streamEvent({bundle + "/Contents/Info.plist"});
    advance(5.05);
    EXPECT_EQ(posts.count, 0);
    EXPECT_EQ(log.count("Refreshed cached icon for 'Alpha' after bundle changes"), 0);
    EXPECT_EQ(state->db()->cachedIconData(gridApp("com.example.alpha")->uuid), stored);
}

// ---------------------------------------------------------------- grace periods

TEST_F(WorkerTest, ANewApplicationComesInWithTheRescanAfterItsGracePeriod) {
    // The timeline: the event at 0 leads to the scan at 2, where Beta is first seen. Its deadline
    // is 15 s later, at 17. The event at 10 leads to another sighting at 12, which must not push
    // the deadline to 27. Beta is absent at 16.95 and present at 17.2 without any further event,
    // through the rescan armed at the first sighting.
    startWith({{installedItem(applications, "Alpha")}});
    QSignalSpy attention(worker, &AppScannerWorker::userAttentionRequested);
    markTime();
    const QString beta = writeBundle(applications, "Beta", "com.example.beta");
    streamEvent({beta});
    at(2.05); // first sighting
    EXPECT_FALSE(gridApp("com.example.beta"));
    const auto deadlines = onQueue([this] { return worker->pendingAdditionDeadlines(); });
    ASSERT_EQ(deadlines.keys(), QStringList{beta});
    // The tolerance covers the 0.05 s by which the clock overshoots the scan: the sighting may be
    // stamped 2.05 instead of 2.0, which gives 17.05.
    EXPECT_NEAR(deadlines.value(beta), t0 + 17, 0.1);
    at(10.0);
    streamEvent();
    at(12.05); // a later sighting keeps the first deadline
    EXPECT_FALSE(gridApp("com.example.beta"));
    EXPECT_NEAR(onQueue([this] { return worker->pendingAdditionDeadlines(); }).value(beta), t0 + 17, 0.1);
    at(16.95);
    EXPECT_FALSE(gridApp("com.example.beta"));
    at(17.2); // the rescan armed at first sighting
    const AppPtr added = gridApp("com.example.beta");
    ASSERT_TRUE(added);
    EXPECT_EQ(added->title, "Beta");
    EXPECT_EQ(added->customPath, beta);
    // The title came from the bundle, so it is recorded as not custom and later scans may go on
    // updating it.
    EXPECT_EQ(added->isTitleCustom, false);
    EXPECT_EQ(added->openCount, 0);
    EXPECT_TRUE(added->addedAt);
    EXPECT_FALSE(added->categoryId);
    // fromString gives a null UUID for text it cannot parse, so this checks that the item was
    // given a well-formed one.
    EXPECT_FALSE(QUuid::fromString(added->uuid).isNull());
    EXPECT_EQ(worker->lastAddedAppsCount(), 1);
    EXPECT_EQ(attention.count(), 1);
    EXPECT_TRUE(onQueue([this] { return worker->pendingAdditionDeadlines(); }).isEmpty());
    EXPECT_TRUE(onQueue([this] { return worker->pendingIconRefreshes(); }).contains(beta))
        << "its icon is read soon";
    // Saved.
    bool saved = false;
    // The tree is read from the database and not taken from the grid, so an addition that stayed
    // in memory would be noticed.
    for (const AppPtr& app : MosaroModel::allApps(state->db()->loadTree())) {
        saved = saved || app->bundleId == "com.example.beta";
    }
    EXPECT_TRUE(saved);
    EXPECT_EQ(state->scannerDiagnostics().addedAppCount, 1);
}

// While an AI change waits for Keep or Revert the scanner stays stopped and
// nothing starts it again: a bundle copied in meanwhile reaches neither the
// grid nor the file, where a Revert, a quit or a kill would take it back with
// the change. The scan after Keep or Revert brings it in.
TEST_F(WorkerTest, ABundleAddedWhileAnAIChangeWaitsArrivesAfterKeepOrRevert) {
    // Each round builds its own state and folder, as the decision of the first round has already
    // brought Beta into both the grid and the file.
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "Keep" : "Revert");
        state.reset();
        worker = nullptr;
        QDir(applications).removeRecursively();
        QDir().mkpath(applications);
        QFile::remove(dbPath);
        startWith({{installedItem(applications, "Alpha")}});
        ASSERT_TRUE(state->createAISnapshot());
        // The scanner is stopped before the flag is set. No scan that is already running can then
        // write to the layout between the snapshot and the bytes read below.
        state->stopBackgroundScanning();
        state->isAIPendingConfirmation = true;
        // Stopping drops the scanner, so the pointer is cleared. It becomes non-null again only
        // when the state makes a new scanner, which is what the check after the waiting loop
        // relies on.
        worker = nullptr;
        // The whole file is kept as bytes, so any write to it while the change waits shows up
        // later, even one that leaves the grid as it was.
        const QByteArray file = [&] {
            QFile f(dbPath);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();

        writeBundle(applications, "Beta", "com.example.beta");
        state->startBackgroundScanning(); // what a failed load or import does
        // Sixty seconds cover the scan interval, the grace period for new bundles and the one for
        // missing ones. Each step also serves the main queue, where a scanner started by mistake
        // would apply its changes.
        for (int second = 0; second < 60; ++second) {
            time.advance(1.0);
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(worker, nullptr) << "the scanner started again while the change waits";
        EXPECT_EQ(gridTitles(), QStringList{"Alpha"});
        // A save still queued would make the comparison pass too early, so the queue is emptied
        // before the file is read.
        state->db()->drainPersistenceQueue();
        QFile f(dbPath);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), file) << "the layout was written while the change waits";

        if (keep) {
            state->acceptAIMutations();
        } else {
            state->rejectAIMutations();
        }
        // The limit is 30 s of real time, while each round moves the manual clock by half a
        // second. The decision may replace the scanner, so the state must be ready, a worker must
        // exist and Beta must have passed its grace period. The flush needs a worker and is
        // skipped until there is one.
        QDeadlineTimer deadline(30000);
        while (!(state->isReady() && worker && gridApp("com.example.beta")) && !deadline.hasExpired()) {
            time.advance(0.5);
            QCoreApplication::processEvents();
            if (worker) {
                flush();
            }
        }
        ASSERT_TRUE(gridApp("com.example.beta")) << "not brought in after the decision";
        state->db()->drainPersistenceQueue();
        bool saved = false;
        for (const AppPtr& app : MosaroModel::allApps(state->db()->loadTree())) {
            saved = saved || app->bundleId == "com.example.beta";
        }
        EXPECT_TRUE(saved);
    }
}

// A bundle deleted from the folders; whether it comes back within 30 s.
void WorkerTest::deletedApplication(bool returns) {
    // The scan at 2 finds Alpha missing and sets its removal for 32, 30 s later. If it returns, it
    // is written at 10 and the scan at 12 drops the deadline. At 31.95 it is present in both
    // cases, and at 32.2 only if it came back.
    startWith({{installedItem(applications, "Alpha"), installedItem(applications, "Beta")}});
    QSignalSpy attention(worker, &AppScannerWorker::userAttentionRequested);
    LogCapture log;
    markTime();
    ASSERT_TRUE(QDir(applications + "/Alpha.app").removeRecursively());
    streamEvent({applications + "/Alpha.app"});
    at(2.05);
    EXPECT_TRUE(gridApp("com.example.alpha"));
    EXPECT_EQ(log.count(QString::fromUtf8(
                  "'com.example.alpha' is temporarily unavailable \u2014 waiting 30s before "
                  "removing")),
              1);
    // Missing applications are booked by identifier with the end of their grace period as the
    // value. New ones are booked by path instead, as in the test of a new application.
    EXPECT_NEAR(onQueue([this] { return worker->pendingUnavailableBundleIds(); }).value("com.example.alpha"),
                t0 + 32, 0.1);
    if (returns) {
        at(10.0);
        writeBundle(applications, "Alpha", "com.example.alpha");
        streamEvent({applications + "/Alpha.app"});
        at(12.05);
        EXPECT_EQ(log.count(QString::fromUtf8("'com.example.alpha' reappeared during removal grace period "
                                              "\u2014 keeping its grid position")),
                  1);
        // The deadline has to go when the bundle is seen again. An entry left behind would still
        // take Alpha out at 32.
        EXPECT_TRUE(onQueue([this] { return worker->pendingUnavailableBundleIds(); }).isEmpty());
    }
    at(31.95);
    EXPECT_TRUE(gridApp("com.example.alpha"));
    at(32.2);
    EXPECT_EQ(bool(gridApp("com.example.alpha")), returns);
    EXPECT_EQ(worker->lastRemovedAppsCount(), returns ? 0 : 1);
    EXPECT_EQ(attention.count(), 0) << "removals alone ask for no attention";
    // Alpha is still ahead of Beta after its return: it was kept in its place, not removed and
    // added again at the end.
    EXPECT_EQ(gridTitles(), returns ? (QStringList{"Alpha", "Beta"}) : QStringList{"Beta"});
}

TEST_F(WorkerTest, ADeletedApplicationGoesAfterItsGracePeriod) {
    deletedApplication(false);
}

TEST_F(WorkerTest, ADeletedApplicationThatReturnsWithinItsGracePeriodStays) {
    deletedApplication(true);
}

TEST_F(WorkerTest, AnUninstalledApplicationInstalledAgainComesBack) {
    // The freedesktop trash lies below XDG_DATA_HOME. Pointing it into the test's home keeps the
    // real trash untouched and fixes the path looked up after the uninstall. The old value returns
    // at the end of the scope.
    const ScopedEnvironmentVariable data("XDG_DATA_HOME", QFile::encodeName(env->home() + "/.local/share"));
    startWith({{installedItem(applications, "Alpha"), installedItem(applications, "Beta")}});
    ActionManager manager(state.get());
    UninstallFlow* flow = UninstallFlow::of(manager);
    // The request only prepares a plan to be shown. Nothing is moved until it is confirmed, so the
    // test makes sure that a plan is there first.
    flow->requestUninstall({gridApp("com.example.alpha")->id});
    ASSERT_TRUE(flow->presentation() &&
                std::holds_alternative<UninstallAppsAction::Plan>(*flow->presentation()));
    flow->confirmUninstall({});
    waitUntil([&] { return !flow->isWorking(); });
    ASSERT_TRUE(QFileInfo::exists(env->home() + "/.local/share/Trash/files/Alpha.app"));
    EXPECT_EQ(gridTitles(), QStringList{"Beta"});

    // The move's own folder change brings nothing back; a copy installed
    // later is a new application like any other.
    markTime();
    // By the time this event is scanned the uninstall has already removed the item, so the missing
    // bundle matches nothing in the grid and at 20 Beta is still alone.
    streamEvent({applications + "/Alpha.app"});
    at(20.0);
    EXPECT_EQ(gridTitles(), QStringList{"Beta"});
    // The new copy is written at 20, first seen by the scan at 22 and due 15 s later at 37. It is
    // treated as new, so it lands behind Beta and not in its old place in front.
    writeBundle(applications, "Alpha", "com.example.alpha");
    streamEvent({applications + "/Alpha.app"});
    at(22.05);
    EXPECT_EQ(gridTitles(), QStringList{"Beta"}) << "new, within its grace period";
    at(37.2);
    EXPECT_EQ(gridTitles(), (QStringList{"Beta", "Alpha"}));
}

TEST_F(WorkerTest, ManualAndOutsideItemsGoAtOnceUnlessInstalledHere) {
    // None of the three bundles below elsewhere exists on disk, so the first pass finds Tool,
    // Viewer and Gone missing. Only Viewer has its identifier installed in a scanned folder, which
    // gives it a path to follow.
    const QString viewer = writeBundle(applications, "Viewer", "com.example.viewer");
    startWith({{installedItem(applications, "Alpha"),
                appItem("Tool", manualAppId(elsewhere + "/Tool.app"), elsewhere + "/Tool.app"),
                appItem("Viewer", "com.example.viewer", elsewhere + "/Viewer.app"),
                appItem("Gone", "com.example.gone", elsewhere + "/Gone.app")}});
    // The first pass removed the manual item and the one installed nowhere
    // without a grace period; the one installed in a folder follows it there.
    EXPECT_EQ(gridTitles(), (QStringList{"Alpha", "Viewer"}));
    EXPECT_EQ(worker->lastRemovedAppsCount(), 2);
    const AppPtr followed = gridApp("com.example.viewer");
    ASSERT_TRUE(followed);
    EXPECT_EQ(followed->customPath, viewer);
    // The same object is compared, not just an equal one. Viewer stood at index 2, and with Tool
    // gone it moves up to 1, keeping everything else the item holds.
    EXPECT_EQ(state->root()->pages[0]->items[1], followed) << "in its place";
}

// ---------------------------------------------------------------- applying

TEST_F(WorkerTest, AddNewAppsAutomaticallyOnlyStopsAdditionsWhenFalse) {
    // The changes are made by hand and applied directly, so neither files on disk nor grace
    // periods are needed. Only a stored boolean false switches additions off. A missing value, the
    // number 0 and the text "NO" all leave them on.
    startWith({{installedItem(applications, "Alpha")}});
    struct Row {
        const char* name;
        std::optional<QVariant> value;
        bool adds;
    };
    const std::vector<Row> rows = {
        {"missing", std::nullopt, true},
        {"false", QVariant(false), false},
        {"true", QVariant(true), true},
        {"the number 0", QVariant(qint64(0)), true},
        {"the text NO", QVariant(QStringLiteral("NO")), true},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row uses a new identifier and path. An application added by an earlier row would
        // otherwise be refused as already present, whatever the setting says.
        ++n;
        if (row.value) {
            UserDefaults::standard().setObject("AddNewAppsAutomatically", *row.value);
        } else {
            UserDefaults::standard().remove("AddNewAppsAutomatically");
        }
        const QString id = QStringLiteral("com.example.new%1").arg(n);
        AppChanges changes;
        changes.additions = {
            OsxApp{"New", id, 0, applications + QStringLiteral("/New%1.app").arg(n), std::nullopt}};
        const QString title = QStringLiteral("Renamed %1").arg(n);
        // A renaming travels with each addition, to show that the setting holds back the additions
        // alone and not the whole set of changes.
        changes.titleUpdates = {TitleUpdate{gridApp("com.example.alpha"), title, true}};
        const auto result = worker->applyChanges(*state, changes);
        EXPECT_EQ(result.added.size(), row.adds ? 1u : 0u);
        EXPECT_EQ(bool(gridApp(id)), row.adds);
        EXPECT_EQ(gridApp("com.example.alpha")->title, title) << "other changes still apply";
        EXPECT_FALSE(result.error);
    }
}

TEST_F(WorkerTest, NewApplicationsTakeTheFirstPageWithRoom) {
    // A grid of one by two gives pages of two items. It is set before the start so that the layout
    // is built under that size: pages one and three are full and the middle one has a free place.
    GridSize size(1, 2);
    startWith({{installedItem(applications, "A"), installedItem(applications, "B")},
               {installedItem(applications, "C")},
               {installedItem(applications, "D"), installedItem(applications, "E")}});
    auto add = [&](const QString& name) {
        return worker->addApp(OsxApp{name, "com.example." + name.toLower(), 0,
                                     applications + "/" + name + ".app", std::nullopt},
                              *state);
    };
    auto pageTitles = [&] {
        std::vector<QStringList> pages;
        for (const PagePtr& page : state->root()->pages) {
            pages.push_back(titles(page));
        }
        return pages;
    };
    // F goes to the first page with room, the middle one, although it is not the last. After that
    // all three are full, so G opens a fourth page at the end.
    ASSERT_TRUE(add("F"));
    EXPECT_EQ(pageTitles(), (std::vector<QStringList>{{"A", "B"}, {"C", "F"}, {"D", "E"}}));
    ASSERT_TRUE(add("G"));
    EXPECT_EQ(pageTitles(), (std::vector<QStringList>{{"A", "B"}, {"C", "F"}, {"D", "E"}, {"G"}}));
}

// Two independent reasons refuse an addition: an identifier already used anywhere in the tree,
// groups included, and a path that resolves to the bundle of an existing item. Each row meets just
// one of them, so neither check can cover for the other.
TEST_F(WorkerTest, AnApplicationTheGridHoldsIsNotAddedAgain) {
    const ItemPtr alpha = installedItem(applications, "Alpha");
    const ItemPtr inner = installedItem(applications, "Inner");
    startWithTree([&](const RootPtr& root) {
        PagePtr page = root->addPage();
        page->insertItem(*alpha);
        std::static_pointer_cast<LaunchpadGroup>(page->insertItem(*group("Tools")))
            ->addPage()
            ->insertItem(*inner);
    });
    ASSERT_TRUE(gridApp("com.example.inner"));
    // The link is a second path to the bundle that Alpha's item holds. The record in the second
    // row has an identifier of its own, so only resolving the link shows that the two are the
    // same.
    ASSERT_TRUE(QFile::link(applications + "/Alpha.app", applications + "/AlphaLink.app"));
    struct Row {
        const char* name;
        OsxApp record;
    };
    const std::vector<Row> rows = {
        {"the identifier is used inside a group",
         OsxApp{"Inner", "com.example.inner", 0, homeApplications + "/Inner.app", std::nullopt}},
        {"the same bundle through a link",
         OsxApp{"Other", "com.example.other", 0, applications + "/AlphaLink.app", std::nullopt}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto before = gridApps().size();
        EXPECT_FALSE(worker->addApp(row.record, *state));
        EXPECT_EQ(gridApps().size(), before);
    }
}

// The removals themselves leave the emptied page and group; the clean-up
// that ends every change takes them, in the file too.
TEST_F(WorkerTest, RemovalsReachIntoGroupsAndTheCleanUpTakesWhatTheyEmptied) {
    const ItemPtr alpha = installedItem(applications, "Alpha");
    const ItemPtr inner = installedItem(applications, "Inner");
    startWithTree([&](const RootPtr& root) {
        root->addPage()->insertItem(*alpha);
        std::static_pointer_cast<LaunchpadGroup>(root->addPage()->insertItem(*group("Tools")))
            ->addPage()
            ->insertItem(*inner);
    });
    ASSERT_TRUE(gridApp("com.example.inner"));
    ASSERT_TRUE(gridApp("com.example.alpha"));
    // This item was never put into the tree. It is passed as a removal to show that the result
    // lists what was really taken out and not what was asked for.
    const AppPtr detached = appItem("Detached", "com.example.detached", std::nullopt);
    AppChanges changes;
    changes.removals = {gridApp("com.example.alpha"), gridApp("com.example.inner"), detached};
    const auto result = worker->applyChanges(*state, changes);
    EXPECT_EQ(titlesOf(result.removed), (QStringList{"Alpha", "Inner"}))
        << "an item not in the tree is not reported";
    // Straight after applyChanges the emptied page, and the group with its own emptied page, are
    // still in place. The clean-up comes in a later step, which the advance below lets run.
    ASSERT_EQ(state->root()->pages.size(), 2u);
    EXPECT_TRUE(state->root()->pages[0]->items.empty());
    ASSERT_EQ(state->root()->pages[1]->items.size(), 1u);
    auto stillThere = std::static_pointer_cast<LaunchpadGroup>(state->root()->pages[1]->items[0]);
    ASSERT_EQ(stillThere->pages.size(), 1u);
    EXPECT_TRUE(stillThere->pages[0]->items.empty());

    advance(0.5);
    ASSERT_EQ(state->root()->pages.size(), 1u);
    EXPECT_TRUE(state->root()->pages[0]->items.empty());
    state->db()->drainPersistenceQueue();
    // The file is opened a second time once the queue has been emptied, so the tree comes from
    // what was written and not from anything the first connection keeps in memory.
    const RootPtr saved = LaunchpadDB::open(state->db()->path())->loadTree();
    EXPECT_EQ(saved->pages.size(), 1u);
    EXPECT_TRUE(MosaroModel::allNodes(saved).size() == 2u) << "the root and one empty page";
}

// The bundle moves between two scanned folders and its identifier stays installed, so the scan
// records neither an addition nor a removal. The new path is stored and the scan is published, but
// objectWillChange is not sent.
TEST_F(WorkerTest, APathChangeAloneIsSavedButNotAnnounced) {
    startWith({{installedItem(applications, "Alpha")}});
    QDir().mkpath(homeApplications);
    ASSERT_TRUE(QDir().rename(applications + "/Alpha.app", homeApplications + "/Alpha.app"));
    // Both spies are made after the start, whose own announcements would otherwise be counted.
    QSignalSpy willChange(state.get(), &MosaroState::objectWillChange);
    QSignalSpy published(worker, &AppScannerWorker::lastScanTimeChanged);
    streamEvent({applications + "/Alpha.app", homeApplications + "/Alpha.app"});
    advance(2.05);
    EXPECT_EQ(gridApp("com.example.alpha")->customPath, homeApplications + "/Alpha.app");
    EXPECT_EQ(willChange.count(), 0);
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(worker->lastAddedAppsCount(), 0);
    EXPECT_EQ(worker->lastRemovedAppsCount(), 0);
    EXPECT_EQ(state->scannerDiagnostics().pathUpdateCount, 1);
    std::optional<QString> saved;
    for (const AppPtr& app : MosaroModel::allApps(state->db()->loadTree())) {
        if (app->bundleId == "com.example.alpha") {
            saved = app->customPath;
        }
    }
    EXPECT_EQ(saved, homeApplications + "/Alpha.app");
}

// ---------------------------------------------------------------- publishing

TEST_F(WorkerTest, TheSummaryAndTheAttentionRequest) {
    // Old and Older lie outside the folders and are removed without a grace period once missing.
    // That lets the test place a removal in the very pass in which new applications arrive.
    const QString old = writeBundle(elsewhere, "Old", "com.example.old");
    const QString older = writeBundle(elsewhere, "Older", "com.example.older");
    startWith({{installedItem(applications, "Alpha"), appItem("Old", "com.example.old", old),
                appItem("Older", "com.example.older", older)}});
    QSignalSpy attention(worker, &AppScannerWorker::userAttentionRequested);
    LogCapture log;
    markTime();
    // The event at 0 gives the first sighting of Beta and Gamma at 2 and their deadline at 17. Old
    // disappears at 16, so the rescan at 17 removes one and adds two and writes a single summary
    // for both.
    writeBundle(applications, "Beta", "com.example.beta");
    writeBundle(applications, "Gamma", "com.example.gamma");
    streamEvent();
    at(2.05);
    // Gone from outside the folders just before the rescan adds the two.
    at(16.0);
    ASSERT_TRUE(QDir(old).removeRecursively());
    at(17.2);
    EXPECT_EQ(worker->lastAddedAppsCount(), 2);
    EXPECT_EQ(worker->lastRemovedAppsCount(), 1);
    EXPECT_EQ(log.count("Removed 1 unavailable apps, Added 2 newly installed apps"), 1);
    EXPECT_EQ(attention.count(), 1);

    ASSERT_TRUE(QDir(older).removeRecursively());
    streamEvent();
    // The event came at 17.2, so its scan ran at 19.2. The next event comes at 19.3 and its scan
    // runs at 21.3, just before the last point in time.
    at(19.3);
    EXPECT_EQ(log.count("Removed 1 unavailable apps"), 1);
    EXPECT_EQ(attention.count(), 1) << "removals alone ask for no attention";

    const QStringList before = log.lines();
    QSignalSpy published(worker, &AppScannerWorker::lastScanTimeChanged);
    streamEvent();
    at(21.4);
    // A scan that changes nothing is still published and sets both of the last counts back to 0.
    // It writes no summary line.
    EXPECT_EQ(published.count(), 1);
    EXPECT_TRUE(worker->lastScanTime().isValid());
    EXPECT_EQ(worker->lastAddedAppsCount(), 0);
    EXPECT_EQ(worker->lastRemovedAppsCount(), 0);
    // Only lines logged after the earlier ones were copied are examined, since the two summaries
    // from before are still in the log.
    for (const QString& line : log.lines().mid(before.size())) {
        EXPECT_FALSE(line.startsWith("Removed") || line.startsWith("Added")) << line.toStdString();
    }
    // The diagnostics add up over all scans while the last counts describe one scan: Old and Older
    // make 2 removals, Beta and Gamma 2 additions.
    const auto totals = state->scannerDiagnostics();
    EXPECT_EQ(totals.addedAppCount, 2);
    EXPECT_EQ(totals.removedAppCount, 2);
}

TEST_F(WorkerTest, AFailedSaveStillShowsTheChangeButCountsNothing) {
    const QString old = writeBundle(elsewhere, "Old", "com.example.old");
    startWith({{installedItem(applications, "Alpha"), appItem("Old", "com.example.old", old)}});
    // Without its table the layout cannot be saved, while the scan itself still runs. The table is
    // dropped after the start, so the start's own saves are not affected.
    state->db()->withConnection([](SQLite::Database& db) { db.exec("DROP TABLE apps"); });
    ASSERT_TRUE(QDir(old).removeRecursively());
    LogCapture log;
    QSignalSpy willChange(state.get(), &MosaroState::objectWillChange);
    QSignalSpy published(worker, &AppScannerWorker::lastScanTimeChanged);
    streamEvent();
    advance(2.05);
    EXPECT_EQ(gridTitles(), QStringList{"Alpha"}) << "the tree keeps the change";
    EXPECT_GE(willChange.count(), 1) << "and the grid is told";
    // A scan whose save failed counts as failed: it is not published and adds nothing to the
    // totals, although the item has already left the tree. The failure is logged twice, once for
    // the save and once for the scan.
    EXPECT_EQ(published.count(), 0);
    EXPECT_EQ(state->scannerDiagnostics().removedAppCount, 0);
    bool persistFailed = false;
    bool scanFailed = false;
    for (const QString& line : log.lines()) {
        persistFailed = persistFailed || line.startsWith("Persist failed: ");
        scanFailed = scanFailed || line.startsWith("Error scanning for app changes: ");
    }
    EXPECT_TRUE(persistFailed);
    EXPECT_TRUE(scanFailed);
}

// ---------------------------------------------------------------- without a database

TEST_F(WorkerTest, WithoutADatabaseScansFailButTheBookkeepingGoesOn) {
    // A state that never opened a database, its grid filled by hand.
    MosaroState::Environment e;
    // The path is given, but nothing here asks the state to open it, so db() stays empty for the
    // whole test.
    e.databasePath = dbPath;
    e.defaults = UserDefaults::standardShared();
    state = std::make_unique<MosaroState>(std::move(e));
    ASSERT_FALSE(state->db());
    PagePtr page = state->root()->addPage();
    // The two items take different ways. The one without a path is judged by the scan and given a
    // grace period, while the one with a path outside the folders is judged by the outside check.
    page->insertItem(*appItem("Uninstalled", "com.example.uninstalled", std::nullopt));
    page->insertItem(*appItem("Ejected", "com.example.ejected", elsewhere + "/Ejected.app"));
    // The test owns this scanner instead of the state. It has to destroy it itself at the end,
    // while the state it works on still exists, and then clear the fixture's pointer to it.
    auto own = std::make_unique<AppScannerWorker>(options);
    worker = own.get();
    LogCapture log;
    QSignalSpy willChange(state.get(), &MosaroState::objectWillChange);
    markTime();
    worker->start(*state);
    flush();
    flush();
    EXPECT_EQ(state->scannerScanCount(), 1);
    EXPECT_TRUE(log.lines().contains("Error scanning for app changes: Database not available"));
    EXPECT_FALSE(worker->lastScanTime().isValid());
    // The scan failed, yet the missing application is booked with its grace period. The rescan at
    // about 30 s depends on this.
    EXPECT_TRUE(onQueue([this] {
                    return worker->pendingUnavailableBundleIds();
                }).contains("com.example.uninstalled"));
    // The outside check still takes the ejected item away, and says so.
    EXPECT_EQ(gridTitles(), QStringList{"Uninstalled"});
    EXPECT_GE(willChange.count(), 1);
    // The rescan at the end of the grace period fails the same way.
    at(30.05);
    // The second scan is the rescan armed by that grace period. It fails as the first did, so the
    // item stays although its time is over.
    EXPECT_EQ(state->scannerScanCount(), 2);
    EXPECT_EQ(gridTitles(), QStringList{"Uninstalled"});
    own.reset();
    worker = nullptr;
}

// ---------------------------------------------------------------- stopping

TEST_F(WorkerTest, StopCancelsPendingWorkAndClearsTheBookkeeping) {
    // One scan fills both kinds of bookkeeping: Alpha has been deleted and Beta added. A further
    // event then arms a new scan and an icon refresh, so every kind of pending work exists when
    // the scanner is stopped.
    const QString alpha = writeBundle(applications, "Alpha", "com.example.alpha");
    workspace->setIcon(alpha, solidImage(8, 8, Qt::green));
    startWith({{appItem("Alpha", "com.example.alpha", alpha)}});
    const QString beta = writeBundle(applications, "Beta", "com.example.beta");
    ASSERT_TRUE(QDir(alpha).removeRecursively());
    streamEvent();
    advance(2.05);
    ASSERT_FALSE(onQueue([this] { return worker->pendingAdditionDeadlines(); }).isEmpty());
    ASSERT_FALSE(onQueue([this] { return worker->pendingUnavailableBundleIds(); }).isEmpty());
    streamEvent({beta + "/Contents/Info.plist"});
    ASSERT_TRUE(onQueue([this] { return worker->isScanPending(); }));
    ASSERT_FALSE(onQueue([this] { return worker->pendingIconRefreshes(); }).isEmpty());

    IconPosts posts(state.get());
    QSignalSpy willChange(state.get(), &MosaroState::objectWillChange);
    const qint64 scans = state->scannerScanCount();
    worker->stop();
    // The scanner counts as stopped as soon as stop() returns. Its bookkeeping is looked at only
    // after the flush, because that belongs to the scanner queue.
    EXPECT_FALSE(worker->isStarted());
    flush();
    EXPECT_TRUE(onQueue([this] { return worker->pendingAdditionDeadlines(); }).isEmpty());
    EXPECT_TRUE(onQueue([this] { return worker->pendingUnavailableBundleIds(); }).isEmpty());
    EXPECT_TRUE(onQueue([this] { return worker->pendingIconRefreshes(); }).isEmpty());
    EXPECT_FALSE(onQueue([this] { return worker->isScanPending(); }));
    // Two minutes go past every deadline that was pending, Beta's 15 s, Alpha's 30 s and the 5 s
    // refresh, and past the outside check that runs each minute.
    advance(120);
    EXPECT_EQ(state->scannerScanCount(), scans) << "a scan ran after stop";
    EXPECT_EQ(posts.count, 0);
    EXPECT_EQ(willChange.count(), 0);
    // The grid stays as it was before the stop: Alpha is kept although its bundle is gone, and
    // Beta is not added although it is on disk.
    EXPECT_TRUE(gridApp("com.example.alpha"));
    EXPECT_FALSE(gridApp("com.example.beta"));
}

// The stop comes when Beta's refresh is due but still queued behind Alpha's held read. If a record
// of that queued work outlived the stop, the next start could take Beta as already on its way and
// never read it.
TEST_F(WorkerTest, IconsAreReadAgainAfterAStopThatFoundThemQueued) {
    const QString alpha = writeBundle(applications, "Alpha", "com.example.alpha");
    const QString beta = writeBundle(applications, "Beta", "com.example.beta");
    workspace->setIcon(alpha, solidImage(16, 16, Qt::red));
    workspace->setIcon(beta, solidImage(16, 16, Qt::red));
    startWith({{appItem("Alpha", "com.example.alpha", alpha), appItem("Beta", "com.example.beta", beta)}});
    advance(5.05);

    // Alpha's read holds the icon queue while Beta's waits behind it.
    holdIconQueueOn(alpha);
    worker->performOnQueue([w = worker, beta] { w->streamCallback({beta + "/Contents/Info.plist"}); });
    flushScannerQueue();
    time.advance(5.05);
    flushScannerQueue();
    // The scanner is stopped while the read is still held, and the reads are let go afterwards. In
    // the other order Beta's refresh could run before the stop.
    worker->stop();
    flushScannerQueue();
    workspace->holdIconReads(false);
    flush();

    // The icon turns blue only after the old work is over, so a blue pixel can only come from a
    // read made by the second start.
    workspace->setIcon(beta, solidImage(16, 16, Qt::blue));
    worker->start(*state);
    flush();
    advance(5.05);
    EXPECT_EQ(centre(gridApp("com.example.beta")->iconCache), QColor(Qt::blue).rgb())
        << "no icon was read after the scanner started again";
}

// Four icons are due in one pass and its first read is held. The finish has to wait for that read,
// but the pass must then end without reading the other three.
TEST_F(WorkerTest, FinishingAtQuitWaitsForTheIconPassWhichEndsAtItsNextItem) {
    std::vector<ItemPtr> items;
    QStringList bundles;
    for (const QString name : {"Alpha", "Beta", "Gamma", "Delta"}) {
        const QString bundle = writeBundle(applications, name, "com.example." + name.toLower());
        workspace->setIcon(bundle, solidImage(16, 16, Qt::red));
        items.push_back(appItem(name, "com.example." + name.toLower(), bundle));
        bundles << bundle;
    }
    startWith({items});
    advance(5.05); // the start's own pass is over
    // The bundles change; the icon pass over them begins and its first read
    // does not end.
    for (const QString& bundle : bundles) {
        workspace->setIcon(bundle, solidImage(16, 16, Qt::blue));
    }
    workspace->holdIconReads(true);
    // All four paths are handed over as one batch, so the refreshes fall due together and the pass
    // still has three icons ahead of it when its first read blocks.
    worker->performOnQueue([w = worker, bundles] {
        QStringList plists;
        for (const QString& bundle : bundles) {
            plists << bundle + "/Contents/Info.plist";
        }
        w->streamCallback(plists);
    });
    flushScannerQueue();
    time.advance(AppScannerWorker::iconRefreshDelay + 0.05);
    flushScannerQueue();
    waitUntil([&] { return workspace->waitingIconReads() == 1; });

    LogCapture log;
    // The read is let go from the main queue only: a finish that does not
    // wait (serving the main queue) returns before it.
    bool released = false;
    // This block runs only when the main queue is served, and from here on nothing but the finish
    // does that. If released is set on return, the finish did wait and kept the main queue going
    // while it waited.
    MainQueue::async([&] {
        released = true;
        workspace->holdIconReads(false);
    });
    worker = nullptr; // dropped by the finish
    state->stopBackgroundWorkAndWait();
    EXPECT_TRUE(released) << "finishing returned while the icon pass still ran";
    EXPECT_EQ(workspace->waitingIconReads(), 0);
    EXPECT_FALSE(state->isScanning());
    const auto refreshed = [&] {
        const QStringList lines = log.lines();
        return std::count_if(lines.cbegin(), lines.cend(), [](const QString& line) {
            return line.startsWith("Refreshed cached icon for");
        });
    };
    // The read under way may be stored or left to the next start; nothing after it.
    const long stored = refreshed();
    EXPECT_LE(stored, 1) << "the pass went on past the read under way";

    // Nothing of the scanner runs afterwards, nor starts again.
    state->startBackgroundScanning();
    // The finish is final: asking for scanning again must not create a scanner, unlike after an
    // ordinary stop.
    EXPECT_FALSE(state->isScanning());
    time.advance(120);
    QCoreApplication::processEvents();
    // Compared with the number taken just after the finish, so a refresh that completes late would
    // be noticed as well.
    EXPECT_EQ(refreshed(), stored);
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.startsWith("App directory change detected")) << "a scan ran after finishing";
    }
}

// The same demand as for the icon pass, made of the pre-cache, which fills the stored icons of the
// pages away from the one on show. Fifteen items on five pages leave it enough to do.
TEST_F(WorkerTest, FinishingAtQuitStopsTheIconPreCacheAtItsNextIcon) {
    // Icons of items away from the page on show are read and stored by the
    // pre-cache; the first read of its pass does not end.
    std::vector<std::vector<ItemPtr>> pages(5);
    for (int page = 0; page < 5; ++page) {
        for (int i = 0; i < 3; ++i) {
            const QString name = QStringLiteral("App%1x%2").arg(page).arg(i);
            const QString bundle = writeBundle(applications, name, "com.example." + name.toLower());
            workspace->setIcon(bundle, solidImage(16, 16, Qt::red));
            pages[std::size_t(page)].push_back(appItem(name, "com.example." + name.toLower(), bundle));
        }
    }
    // Held before the start, because the pre-cache begins with the start itself and not after the
    // refresh delay.
    workspace->holdIconReads(true);
    startWith(pages);
    waitUntil([&] { return workspace->waitingIconReads() == 1; });

    bool released = false;
    MainQueue::async([&] {
        released = true;
        workspace->holdIconReads(false);
    });
    worker = nullptr;
    state->stopBackgroundWorkAndWait();
    EXPECT_TRUE(released) << "finishing returned while the pre-cache still ran";
    EXPECT_EQ(workspace->waitingIconReads(), 0);
    // The pre-cache works on the global thread pool. Waiting for the pool brings out any store
    // that is still under way, so the empty result below cannot be a matter of timing.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(state->db()->uuidsWithStoredIcon().isEmpty())
        << "the pre-cache went on storing icons after it was told to stop";
    // Nor does it start again.
    state->precacheIcons(state->root());
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(state->db()->uuidsWithStoredIcon().isEmpty());
}

// Twelve items have a decoded icon in memory and none stored. The save queued at the quit would
// write the layout and all missing icons. The layout must reach the file, while the icons can be
// read again at the next start.
TEST_F(WorkerTest, FinishingAtQuitWritesTheQueuedSaveButLeavesMissingIconsToTheNextStart) {
    std::vector<ItemPtr> items;
    for (int i = 0; i < 12; ++i) {
        items.push_back(installedItem(applications, QStringLiteral("App%1").arg(i)));
    }
    startWith({items});
    QThreadPool::globalInstance()->waitForDone(); // the pre-cache stored nothing: all are on show
    ASSERT_TRUE(state->db()->uuidsWithStoredIcon().isEmpty());
    for (const AppPtr& app : MosaroModel::allApps(state->root())) {
        app->iconCache = solidImage(16, 16, Qt::red);
    }
    // A save that stores the icons still missing, queued as the quit comes.
    state->root()->pages[0]->removeChild(*state->root()->pages[0]->items.back());
    // Removing one item makes the queued save recognisable: the file holds 12 applications before
    // it and 11 after. The second argument asks for the missing icons to be stored too.
    state->db()->persistRoot(state->root(), true);
    worker = nullptr;
    state->stopBackgroundWorkAndWait();

    // One icon is allowed because the save may already be storing it when it is told to stop.
    EXPECT_LE(state->db()->uuidsWithStoredIcon().size(), 1) << "the quit waited for every missing icon";
    // The database is opened anew by its path, so the count comes from the file and not from the
    // tree in memory.
    const auto saved = LaunchpadDB::open(dbPath)->loadTree();
    EXPECT_EQ(MosaroModel::allApps(saved).size(), items.size() - 1) << "the queued save was not written";
}

// The order inside the finish is at stake. If the save queue were told to stop only after the
// scanner had been waited for, the save queued during that wait would store all twelve icons.
TEST_F(WorkerTest, FinishingAtQuitTellsEveryQueueToStopBeforeWaitingForAny) {
    std::vector<ItemPtr> items;
    for (int i = 0; i < 12; ++i) {
        items.push_back(installedItem(applications, QStringLiteral("App%1").arg(i)));
    }
    startWith({items});
    advance(5.05); // the start's own pass is over
    const QString changed = *std::static_pointer_cast<MosaroAppNode>(items.front())->customPath;
    workspace->setIcon(changed, solidImage(16, 16, Qt::blue));
    holdIconQueueOn(changed);
    // The stored icons are cleared and every item is given a decoded one, so the save below finds
    // all twelve missing.
    state->db()->clearImageCache();
    for (const AppPtr& app : MosaroModel::allApps(state->root())) {
        app->iconCache = solidImage(16, 16, Qt::red);
    }

    // While the quit waits for the held icon pass, a save with every icon
    // missing is queued and written; only then does the pass go on.
    bool released = false;
    // This runs from inside the finish, which serves the main queue while the icon read is held.
    // The drain makes sure that the save is complete before the read is let go, so its icons are
    // decided while the finish is still waiting.
    MainQueue::async([&] {
        state->db()->persistRoot(state->root(), true);
        state->db()->drainPersistenceQueue();
        released = true;
        workspace->holdIconReads(false);
    });
    worker = nullptr;
    state->stopBackgroundWorkAndWait();
    // If the block had not run, no save would have been queued and the small number of icons below
    // would prove nothing.
    ASSERT_TRUE(released);
    // The save's missing icons were told to stop before the scanner was waited for.
    EXPECT_LE(state->db()->uuidsWithStoredIcon().size(), 1)
        << "the save stored its missing icons while the quit waited for the scanner";
}

// The quit returns only once the icon pass under way has ended: a mark
// queued behind it on the icon queue has run by then. The pass, with one
// changed icon, ends with a hop to the main thread, so it cannot end by
// itself while the quit is no longer serving the main queue.
TEST_F(WorkerTest, FinishingAtQuitReturnsOnlyOnceTheIconQueueIsDone) {
    const QString alpha = writeBundle(applications, "Alpha", "com.example.alpha");
    workspace->setIcon(alpha, solidImage(16, 16, Qt::red));
    startWith({{appItem("Alpha", "com.example.alpha", alpha)}});
    advance(5.05); // the start's own pass is over
    // The pre-cache has to be out of the way, so that the one waiting read in holdIconQueueOn
    // belongs to the icon queue.
    QThreadPool::globalInstance()->waitForDone();
    workspace->setIcon(alpha, solidImage(16, 16, Qt::blue));
    holdIconQueueOn(alpha);
    // The flag is written on the icon queue and read here, so it is atomic. It is shared with the
    // block, which may still be queued if the test ends early.
    auto passEnded = std::make_shared<std::atomic<bool>>(false);
    // The queue runs its blocks in order, so this one cannot run before the held pass has ended,
    // its hop to the main thread included.
    worker->performOnIconQueue([passEnded] { *passEnded = true; });

    bool released = false;
    MainQueue::async([&] {
        released = true;
        workspace->holdIconReads(false);
    });
    worker = nullptr; // dropped by the finish
    state->stopBackgroundWorkAndWait();
    EXPECT_TRUE(released);
    EXPECT_TRUE(passEnded->load()) << "finishing returned while the icon queue still ran";
}

namespace {

// Holds the thread that logs a line containing marker until let go; the
// other lines pass on.
class LogLineLatch {
public:
    // The latch is made current before the handler is installed, so the first line to arrive
    // already finds it. The handler it replaces is kept, to pass lines on to and to put back
    // later.
    explicit LogLineLatch(QString marker) : marker_(std::move(marker)) {
        current() = this;
        previous_ = qInstallMessageHandler(&LogLineLatch::handle);
    }
    // A thread still held is let go first, as it waits on members that are about to be destroyed.
    // Then the earlier handler returns, and only after that is the pointer cleared.
    ~LogLineLatch() {
        release();
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    bool isHeld() {
        std::lock_guard lock(mutex_);
        return held_;
    }
    // The release lasts: a line that matches only afterwards finds released_ already set and does
    // not wait at all.
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    // The lines logged after the held one.
    QStringList linesAfter() {
        std::lock_guard lock(mutex_);
        return after_;
    }

private:
    // A Qt message handler is a plain function and carries no data of its own, so it finds its
    // latch through this static pointer. There can be only one latch at a time.
    static LogLineLatch*& current() {
        static LogLineLatch* latch = nullptr;
        return latch;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        LogLineLatch* latch = current();
        if (latch) {
            // The lock covers the decision and the wait but ends before the line is passed on, so
            // the earlier handler runs without it.
            std::unique_lock lock(latch->mutex_);
            // Only the first matching line is held. From then on every line, from whatever thread
            // and whether it matches or not, is just recorded.
            if (latch->held_) {
                latch->after_ << message;
            } else if (message.contains(latch->marker_)) {
                latch->held_ = true;
                latch->changed_.notify_all();
                // The wait gives up the mutex, so isHeld(), release() and the lines of other
                // threads go on meanwhile. After 30 s the thread goes on by itself, so a test that
                // never releases it still ends.
                latch->changed_.wait_for(lock, std::chrono::seconds(30),
                                         [latch] { return latch->released_; });
            }
        }
        if (latch && latch->previous_) {
            latch->previous_(type, context, message);
        }
    }

    const QString marker_;
    QtMessageHandler previous_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Never set back, not even by the release: it marks the point in the log after which
    // linesAfter() collects.
    bool held_ = false;
    bool released_ = false;
    QStringList after_;
};

} // namespace

// A quit that comes while a scan lists a large tree of applications stops
// the listing at its next entry. The listing is held on an unreadable
// bundle in the first folder; the large tree, all unreadable too (each
// logs a line as it is read), is in a later one.
TEST_F(WorkerTest, AQuitDuringTheListingStopsItAtTheNextEntry) {
    // The scan is held at Held.app in a folder that is listed early, and the quit comes during
    // that hold. None of the 200 bundles in the later folder may be read after it. Each would
    // leave a line with "Broken", so the log shows how far the listing went.
    startWith({{installedItem(applications, "Alpha")}});
    advance(5.05);
    QThreadPool::globalInstance()->waitForDone();
    // An Info.plist that is a folder: refused, with a line in the log.
    QDir().mkpath(applications + "/Held.app/Contents/Info.plist");
    for (int i = 0; i < 200; ++i) {
        QDir().mkpath(systemApplications + QStringLiteral("/Broken%1.app/Contents/Info.plist").arg(i));
    }
    // Installed only now, with the start over, so that the first line naming Held.app comes from
    // the scan armed below.
    LogLineLatch latch("Held.app");
    streamEvent(); // arms the debounced scan
    // The clock is moved directly, without waiting for the scan to finish, because the scan is
    // meant to stop halfway at the latch.
    time.advance(AppScannerWorker::filesystemScanInterval + 0.05);
    // The scan hops to the main thread before it lists.
    waitUntil([&latch] { return latch.isHeld(); });

    // Let go from the main queue, which the quit serves while it waits.
    MainQueue::async([&latch] { latch.release(); });
    worker = nullptr;
    state->stopBackgroundWorkAndWait();
    const QStringList after = latch.linesAfter();
    EXPECT_EQ(after.filter("Broken").size(), 0) << "the listing went on after the quit";
}

TEST_F(WorkerTest, AStateDroppedMidwayStopsItsScanner) {
    // The scan at 2 sees Beta and arms a rescan for 17. The state is dropped before that, so the
    // 60 s that follow would set off the rescan if it had outlived its scanner.
    startWith({{installedItem(applications, "Alpha")}});
    writeBundle(applications, "Beta", "com.example.beta");
    streamEvent();
    advance(2.05); // Beta seen: its rescan is armed
    LogCapture log;
    // Dropping the state stops and drops the scanner while work is pending;
    // none of it may run afterwards.
    state.reset();
    worker = nullptr;
    time.advance(60);
    QCoreApplication::processEvents();
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.startsWith("App directory change detected"))
            << "a scan ran after the state was gone";
    }
    // The state is gone and has closed its layout, so the file is opened anew to see that Beta was
    // not written either.
    auto db = LaunchpadDB::open(dbPath);
    for (const AppPtr& app : MosaroModel::allApps(db->loadTree())) {
        EXPECT_NE(app->bundleId, "com.example.beta");
    }
}

// ---------------------------------------------------------------- outside the folders

TEST_F(WorkerTest, TheOutsideCheckRunsEveryMinute) {
    // Six outside items each stand for one outcome of the check: Ejected and Foo are gone, Moved
    // has a copy in a scanned folder, Auto has a new name, Custom has a title set by the user and
    // Unset lacks its title flag.
    const QString ejected = writeBundle(elsewhere, "Ejected", "com.example.ejected");
    // The folder's name begins like "Applications". A comparison of paths without the separator
    // would take it for a scanned folder and leave Foo to the wrong check.
    const QString oldFolder = writeBundle(env->systemRoot() + "/ApplicationsOld", "Foo", "com.example.foo");
    const QString custom = writeBundle(elsewhere, "Custom", "com.example.custom");
    const QString automatic = writeBundle(elsewhere, "Auto", "com.example.auto");
    const QString unset = writeBundle(elsewhere, "Unset", "com.example.unset");
    writeBundle(elsewhere, "Moved", "com.example.moved");
    const QString movedHere = writeBundle(homeApplications, "Moved", "com.example.moved");
    // The setting is shared by the whole process. The destructor puts it back even when a failed
    // ASSERT leaves the test early.
    struct Restore {
        ~Restore() { Configuration::shared().setUseLocalizedAppNames(true); }
    } restore;
    // With localized names off the start keeps the titles as they are. Switching them on later
    // gives the check a title to change without any event from the folders.
    Configuration::shared().setUseLocalizedAppNames(false);
    startWith({{installedItem(applications, "Alpha"), appItem("Ejected", "com.example.ejected", ejected),
                appItem("Foo", "com.example.foo", oldFolder),
                appItem("My Custom", "com.example.custom", custom, true),
                appItem("Auto", "com.example.auto", automatic, false),
                appItem("Unset", "com.example.unset", unset, false),
                appItem("Moved", "com.example.moved", elsewhere + "/Moved.app", false)}});
    markTime();
    // The check at start found nothing to do.
    EXPECT_EQ(gridApps().size(), 7u);
    gridApp("com.example.unset")->isTitleCustom = std::nullopt;

    // The volume goes, "/ApplicationsOld" with it, and localized names are
    // switched on.
    ASSERT_TRUE(QDir(elsewhere + "/Ejected.app").removeRecursively());
    ASSERT_TRUE(QDir(elsewhere + "/Moved.app").removeRecursively());
    ASSERT_TRUE(QDir(env->systemRoot() + "/ApplicationsOld").removeRecursively());
    // Both files get a display name, but only Auto takes it. The title "My Custom" is marked as
    // the user's and must survive.
    PropertyList::writeFile(
        automatic + "/Contents/Info.plist",
        QVariantMap{{"CFBundleIdentifier", "com.example.auto"}, {"CFBundleDisplayName", "Auto Pro"}});
    PropertyList::writeFile(
        custom + "/Contents/Info.plist",
        QVariantMap{{"CFBundleIdentifier", "com.example.custom"}, {"CFBundleDisplayName", "Custom Pro"}});
    Configuration::shared().setUseLocalizedAppNames(true);
    LogCapture log;
    // No event is sent, so no folder scan is armed and only the periodic check can make the
    // changes. At 59.95 all seven items are unchanged, and at 60.05 the check has run.
    at(59.95);
    EXPECT_EQ(gridApps().size(), 7u);
    at(60.05);
    // The one installed in a folder under its identifier follows that copy.
    EXPECT_EQ(gridTitles(), (QStringList{"Alpha", "My Custom", "Auto Pro", "Unset", "Moved"}));
    const AppPtr moved = gridApp("com.example.moved");
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->customPath, movedHere);
    // The two are Ejected and Foo. Moved is missing from its old place as well but follows its
    // identifier to the home folder, so it is not counted.
    EXPECT_EQ(log.count("checkExternalApps: 2 external apps no longer exist, removing"), 1);
    EXPECT_EQ(gridApp("com.example.unset")->isTitleCustom, false) << "the flag is recorded";
    EXPECT_EQ(gridApp("com.example.custom")->isTitleCustom, true);
    std::map<QString, std::pair<QString, std::optional<bool>>> saved;
    for (const AppPtr& app : MosaroModel::allApps(state->db()->loadTree())) {
        saved[app->bundleId.value_or("")] = {app->title, app->isTitleCustom};
        if (app->bundleId == "com.example.moved") {
            EXPECT_EQ(app->customPath, movedHere);
        }
    }
    EXPECT_TRUE(saved.count("com.example.moved"));
    EXPECT_FALSE(saved.count("com.example.ejected"));
    EXPECT_FALSE(saved.count("com.example.foo"));
    EXPECT_EQ(saved["com.example.auto"], (std::pair<QString, std::optional<bool>>{"Auto Pro", false}));
    EXPECT_EQ(saved["com.example.unset"], (std::pair<QString, std::optional<bool>>{"Unset", false}));

    // With nothing left to change, the next check changes and saves nothing.
    QSignalSpy willChange(state.get(), &MosaroState::objectWillChange);
    // The check after the first one falls at about 120 s. It finds every item settled and must not
    // announce anything.
    at(121);
    EXPECT_EQ(willChange.count(), 0);
    EXPECT_EQ(gridTitles(), (QStringList{"Alpha", "My Custom", "Auto Pro", "Unset", "Moved"}));
}

// An outside application that is gone takes its group and page with it.
TEST_F(WorkerTest, AnOutsideApplicationThatIsGoneLeavesNoEmptyGroupOrPage) {
    // The group's only application lies outside the folders, and the group is alone on its page.
    // Removing that one item thus empties the group's page, the group and the page around it.
    const QString ejected = writeBundle(elsewhere, "Ejected", "com.example.ejected");
    const ItemPtr alpha = installedItem(applications, "Alpha");
    startWithTree([&](const RootPtr& root) {
        root->addPage()->insertItem(*alpha);
        std::static_pointer_cast<LaunchpadGroup>(root->addPage()->insertItem(*group("Drive")))
            ->addPage()
            ->insertItem(*appItem("Ejected", "com.example.ejected", ejected));
    });
    markTime();
    ASSERT_EQ(state->root()->pages.size(), 2u);
    ASSERT_TRUE(QDir(ejected).removeRecursively());
    // The check takes the application out at 60. The further second lets the clean-up, which comes
    // after the removal, take what was emptied.
    at(60.05);
    at(61);
    state->db()->drainPersistenceQueue();
    // The same is asked of the tree in memory and of the file opened anew, since the clean-up has
    // to be saved too.
    for (const RootPtr& tree : {state->root(), LaunchpadDB::open(state->db()->path())->loadTree()}) {
        QStringList titles;
        for (const AppPtr& app : MosaroModel::allApps(tree)) {
            titles << app->title;
        }
        EXPECT_EQ(titles, QStringList{"Alpha"});
        EXPECT_EQ(tree->pages.size(), 1u) << "the page of the group went with it";
    }
}

// Each item as "page.index title path", a group's items as
// "page.index/groupPage.index title path".
QStringList placesOf(const RootPtr& root) {
    // Example: an application on the first page of a group that is third on the first page reads
    // "0.2/0.0 My Editor" and its path. Comparing these lists checks order, nesting, title and
    // path at once. An item without a path shows "-". Whatever is not a group is taken to be an
    // application.
    QStringList out;
    const auto app = [](const ItemPtr& item) {
        const auto node = std::static_pointer_cast<MosaroAppNode>(item);
        return node->title + " " + node->customPath.value_or("-");
    };
    for (std::size_t p = 0; p < root->pages.size(); ++p) {
        const std::vector<ItemPtr>& items = root->pages[p]->items;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const QString at = QString("%1.%2").arg(p).arg(i);
            if (items[i]->kind() != NodeKind::group) {
                out << at + " " + app(items[i]);
                continue;
            }
            const auto group = std::static_pointer_cast<LaunchpadGroup>(items[i]);
            out << at + " [" + group->title + "]";
            for (std::size_t gp = 0; gp < group->pages.size(); ++gp) {
                for (std::size_t gi = 0; gi < group->pages[gp]->items.size(); ++gi) {
                    out << QString("%1/%2.%3 ").arg(at).arg(gp).arg(gi) + app(group->pages[gp]->items[gi]);
                }
            }
        }
    }
    return out;
}

TEST_F(WorkerTest, ALayoutFromAnotherHomeKeepsTheApplicationsInstalledHere) {
    startWith({{installedItem(applications, "Alpha")}});
    // Saved by someone whose own Applications folder lies outside the
    // folders here; the same bundles are installed here in other places.
    const QString theirs = Folders::system("/Users/other/Applications");
    const QString alpha = applications + "/Alpha.app";
    const QString viewer = writeBundle(applications, "Viewer", "com.example.viewer");
    const QString editor = writeBundle(homeApplications, "Editor", "com.example.editor");
    const QString notes = writeBundle(systemApplications, "Notes", "com.example.notes");
    const QString file = env->home() + "/theirs.mosa";
    {
        // The block closes this database before the file is loaded or copied below.
        auto db = emptyLayoutDatabase(file);
        db->clearRemovedApps();
        RootPtr root = LaunchpadRoot::create();
        PagePtr first = root->addPage();
        first->insertItem(*appItem("Alpha", "com.example.alpha", alpha));
        first->insertItem(*appItem("Viewer", "com.example.viewer", theirs + "/Viewer.app"));
        std::static_pointer_cast<LaunchpadGroup>(first->insertItem(*group("Work")))
            ->addPage()
            ->insertItem(*appItem("My Editor", "com.example.editor", theirs + "/Editor.app", true));
        PagePtr second = root->addPage();
        second->insertItem(*appItem("Notes", "com.example.notes", theirs + "/Notes.app"));
        second->insertItem(*appItem("Gone", "com.example.gone", theirs + "/Gone.app"));
        db->persistRootSync(root, false);
    }
    // Every application installed here keeps its place and gets the local path, whichever scanned
    // folder it is in. The title marked as custom stays. Gone is installed nowhere here and leaves
    // without a gap, since it was last on its page.
    const QStringList expected{"0.0 Alpha " + alpha, "0.1 Viewer " + viewer, "0.2 [Work]",
                               "0.2/0.0 My Editor " + editor, "1.0 Notes " + notes};

    const struct {
        const char* name;
        std::function<void()> load;
    } ways[] = {
        {"loaded from a file", [&] { LoadGridAction::loadGridFile(file, *state, nullptr); }},
        {"imported at set-up",
         [&] {
             // The import reads from a fixed place, so the layout is put there first. QFile::copy
             // does not overwrite, hence the removal before it.
             const QString launchpad = Utils::systemLaunchpadDatabasePath();
             QDir().mkpath(QFileInfo(launchpad).absolutePath());
             QFile::remove(launchpad);
             ASSERT_TRUE(QFile::copy(file, launchpad));
             state->importLaunchpadDatabase();
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // The count is taken before loading, because the state may already be ready from the round
        // before. Only a further scan shows that the new layout has been gone over.
        const qint64 scans = state->scannerScanCount();
        way.load();
        waitUntil([&] { return state->isReady() && state->scannerScanCount() > scans; });
        settle();
        EXPECT_EQ(placesOf(state->root()), expected);
        EXPECT_EQ(placesOf(state->db()->loadTree()), expected) << "saved so";
        EXPECT_FALSE(gridApp("com.example.gone")) << "installed nowhere here";
    }
}

// A bundle without identifier moved to the home folder, or deleted and
// put back 5 s later at the same path.
void WorkerTest::manualBundleAway(bool moves) {
    // Without an identifier the item is known by one made from its normalized path, so a move
    // changes the very thing it is recognised by. The item must still keep its place between Alpha
    // and Beta.
    QDir().mkpath(homeApplications);
    const QString before = writeBundle(applications, "Tool", "");
    const QString after = homeApplications + "/Tool.app";
    const QString alpha = applications + "/Alpha.app";
    const QString beta = applications + "/Beta.app";
    startWith({{installedItem(applications, "Alpha"),
                appItem("Tool", manualAppId(normalizedBundlePath(before)), before),
                installedItem(applications, "Beta")}});
    markTime();
    if (moves) {
        ASSERT_TRUE(QDir().rename(before, after));
        streamEvent({before, after});
    } else {
        ASSERT_TRUE(QDir(before).removeRecursively());
        streamEvent({before});
    }
    at(2.05);
    // After the first scan the item is there in both cases: it has followed the move, or it is
    // within its grace period.
    EXPECT_EQ(gridTitles(), (QStringList{"Alpha", "Tool", "Beta"}));
    if (!moves) {
        at(5.0);
        writeBundle(applications, "Tool", "");
        streamEvent({before});
    }
    // Late enough for every deadline. If the item had been booked as missing at 2, it would go at
    // 32, and a bundle seen as new by the scan at 7 would be added at 22. One Tool in its old
    // place shows that neither happened.
    at(40.0);
    const QStringList places{"0.0 Alpha " + alpha, "0.1 Tool " + (moves ? after : before),
                             "0.2 Beta " + beta};
    EXPECT_EQ(placesOf(state->root()), places);
    EXPECT_EQ(placesOf(state->db()->loadTree()), places) << "saved so";
    EXPECT_EQ(state->scannerDiagnostics().removedAppCount, 0);
}

TEST_F(WorkerTest, AnApplicationWithoutIdentifierFollowsItsBundleToAnotherFolder) {
    manualBundleAway(true);
}

TEST_F(WorkerTest, AnApplicationWithoutIdentifierReplacedInPlaceKeepsItsItem) {
    manualBundleAway(false);
}

TEST_F(WorkerTest, ATwinWhoseCopyWentGoesAndRecordsNothingWhileTheOtherHoldsTheApplication) {
    // The home copy's file system is unmounted: its item can neither follow
    // onto the other twin's path nor find its copy again.
    const QString alpha = applications + "/Alpha.app";
    const QString system = applications + "/Twin.app";
    const QString home = homeApplications + "/Twin.app";
    const struct {
        const char* name;
        bool byThePerson; // taken out by the person within the grace, else by the scanner after it
    } ways[] = {{"the scanner, after the grace period", false}, {"the person, within it", true}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // The way before leaves one twin, a record of the removal and no home copy. State, layout
        // and both bundles are therefore made afresh.
        startOver();
        QDir().mkpath(homeApplications);
        writeBundle(homeApplications, "Twin", "com.example.twin");
        writeBundle(applications, "Twin", "com.example.twin");
        startWith(
            {{installedItem(applications, "Alpha"), appItem("Twin Home", "com.example.twin", home, true),
              appItem("Twin", "com.example.twin", system)}});
        ActionManager manager(state.get());
        markTime();
        ASSERT_TRUE(QDir(home).removeRecursively());
        // The scan at 2 finds the home copy missing and starts its 30 s, so the item is still
        // there at 29 and the scanner would remove it at 32. The person's removal at 29 comes
        // before that.
        streamEvent({home});
        at(2.05);
        at(29.0);
        const QStringList both{"0.0 Alpha " + alpha, "0.1 Twin Home " + home, "0.2 Twin " + system};
        // The application is still installed at the other path, but that path already has an item.
        // Following it there would leave two items for one bundle.
        EXPECT_EQ(placesOf(state->root()), both) << "no item follows onto a path another holds";
        if (way.byThePerson) {
            manager.removeItems({state->root()->pages[0]->items[1]->id});
        }
        at(40.0);
        state->db()->drainPersistenceQueue();
        const QStringList one{"0.0 Alpha " + alpha, "0.1 Twin " + system};
        EXPECT_EQ(placesOf(state->root()), one);
        EXPECT_EQ(placesOf(state->db()->loadTree()), one) << "saved so";
        // Only a removal made by the scanner counts in its diagnostics. By 40 the item is gone
        // either way.
        EXPECT_EQ(state->scannerDiagnostics().removedAppCount, way.byThePerson ? 0 : 1);
        // A record would mean that the person does not want the application, which cannot be said
        // while its other item is in the grid.
        EXPECT_FALSE(state->db()->removedBundleIds().contains("com.example.twin"));
        // The last one is recorded.
        manager.removeItems({state->root()->pages[0]->items[1]->id});
        EXPECT_TRUE(state->db()->removedBundleIds().contains("com.example.twin"));
    }
}

TEST_F(WorkerTest, AnOutsideTwinWhoseCopyWentDoesNotFollowOntoTheOtherTwin) {
    // An outside item follows its identifier into a scanned folder when no item holds that copy.
    // Here Viewer already does, so the item whose bundle is missing is removed instead, custom
    // title or not.
    const QString viewer = writeBundle(applications, "Viewer", "com.example.viewer");
    const QString alpha = applications + "/Alpha.app";
    startWith({{installedItem(applications, "Alpha"),
                appItem("Viewer There", "com.example.viewer", elsewhere + "/Viewer.app", true),
                appItem("Viewer", "com.example.viewer", viewer)}});
    // The outside check took out the item whose volume is gone, as any
    // outside item whose bundle is missing; the other keeps the application.
    EXPECT_EQ(placesOf(state->root()), (QStringList{"0.0 Alpha " + alpha, "0.1 Viewer " + viewer}));
}

TEST_F(WorkerTest, ARowWithNeitherIdentifierNorPathIsRecognisedByItsBundlesNames) {
    const QString alpha = applications + "/Alpha.app";
    const struct {
        const char* name;
        QString bundle;   // file name without ".app"
        QString shown;    // the name the bundle shows, localised
        QString rowTitle; // the row's title as stored
    } rows[] = {
        {"by its title", "Beta", "", "Beta"},
        {"by its bundle's name while the localised one is listed", "Chess", "Schach", "Chess"},
    };
    ASSERT_TRUE(Configuration::shared().useLocalizedAppNames()) << "the listing gives localised names";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        startOver();
        // The bundle of the round before would be listed as well and added as a new application,
        // so the folder is emptied too.
        QDir(applications).removeRecursively();
        // The second row gives the bundle two names: the listing shows "Schach", while the stored
        // title is "Chess". The row can only be matched through CFBundleName.
        QVariantMap info{{"CFBundleName", row.bundle}, {"CFBundleIdentifier", "com.example.app"}};
        if (!row.shown.isEmpty()) {
            info["CFBundleDisplayName"] = row.shown;
        }
        const QString path = applications + "/" + row.bundle + ".app";
        ASSERT_TRUE(PropertyList::writeFile(path + "/Contents/Info.plist", info));
        startWith({{installedItem(applications, "Alpha"),
                    appItem(row.rowTitle, std::nullopt, std::nullopt, std::nullopt)}});
        // The first pass gave it the application's identifier and path.
        const AppPtr recognised = gridApp("com.example.app");
        ASSERT_TRUE(recognised);
        EXPECT_EQ(recognised->customPath, path);
        markTime();
        streamEvent();
        // A bundle that was not matched would be seen as new at 2 and added at 17. At 40 both that
        // deadline and the 30 s for missing ones are over.
        at(40.0);
        // The title is the stored one, so the second row still reads "Chess" although the bundle
        // shows another name.
        const QStringList places{"0.0 Alpha " + alpha, "0.1 " + row.rowTitle + " " + path};
        EXPECT_EQ(placesOf(state->root()), places) << "one icon, not added a second time";
        EXPECT_EQ(placesOf(state->db()->loadTree()), places);
        EXPECT_EQ(state->scannerDiagnostics().addedAppCount, 0);
    }
}

TEST_F(WorkerTest, TheOutsideCheckFollowsABundleToTheSamePlaceInAFolder) {
    // Bundles on a volume that are put into the home folder before the
    // volume goes; no folder change is seen, so the outside check decides.
    QDir().mkpath(homeApplications);
    // The identifier made from this path is put on the list of removed applications below. It is
    // the one Refused would get by following its bundle there.
    const QString removedOnes = homeApplications + "/Refused.app";
    const struct {
        const char* name;
        QString title;
        QString bundleId; // empty: none, the item's is made from its path
        QString movedTo;  // empty: nowhere
        bool follows;
    } rows[] = {
        {"an identifier installed here", "Viewer", "com.example.viewer", homeApplications + "/Viewer.app",
         true},
        {"without identifier, put into the home folder", "Tool", "", homeApplications + "/Tool.app", true},
        {"without identifier, put into a subfolder there", "Deep", "", homeApplications + "/Sub/Deep.app",
         false},
        {"without identifier, put where the person removed it", "Refused", "", removedOnes, false},
        {"gone", "Gone", "com.example.gone", "", false},
    };
    std::vector<ItemPtr> items{installedItem(applications, "Alpha")};
    for (const auto& row : rows) {
        const QString path = writeBundle(elsewhere, row.title, row.bundleId);
        items.push_back(
            appItem(row.title,
                    row.bundleId.isEmpty() ? manualAppId(normalizedBundlePath(path)) : row.bundleId, path));
    }
    startWith({items});
    // Recorded after the start and before the move, so that only the outside check meets it.
    state->db()->addRemovedApp(manualAppId(normalizedBundlePath(removedOnes)), 0);
    markTime();
    for (const auto& row : rows) {
        const QString path = elsewhere + "/" + row.title + ".app";
        if (row.movedTo.isEmpty()) {
            ASSERT_TRUE(QDir(path).removeRecursively());
        } else {
            QDir().mkpath(QFileInfo(row.movedTo).path());
            ASSERT_TRUE(QDir().rename(path, row.movedTo));
        }
    }
    // No event was sent for the moves, so the check at 60 s decides alone. With an identifier the
    // item goes wherever that is installed. Without one only the same file name directly in a
    // scanned folder counts, so the copy in the subfolder is not followed.
    at(60.05);
    state->db()->drainPersistenceQueue();
    const RootPtr saved = state->db()->loadTree();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Gone has no new place, but it has an identifier of its own, so its empty path is never
        // used here.
        const QString bundleId =
            row.bundleId.isEmpty() ? manualAppId(normalizedBundlePath(row.movedTo)) : row.bundleId;
        // Grid and saved layout are searched by title, as the identifier of an item that followed
        // its bundle has changed.
        for (const RootPtr& tree : {state->root(), saved}) {
            AppPtr found;
            for (const AppPtr& app : MosaroModel::allApps(tree)) {
                if (app->title == row.title) {
                    found = app;
                }
            }
            ASSERT_EQ(bool(found), row.follows);
            if (found) {
                EXPECT_EQ(found->customPath, row.movedTo);
                EXPECT_EQ(found->bundleId, bundleId) << "the identifier of its new place";
            }
        }
    }
}

TEST_F(WorkerTest, TheOutsideCheckWaitsWhileTheRemovedApplicationsCannotBeRead) {
    // Whether the user removed the application it would follow is unknown:
    // the missing item stays until a check can tell.
    QDir().mkpath(homeApplications);
    const QString outside = writeBundle(elsewhere, "Tool", "");
    // In itself this is the case of Tool that follows its bundle into the home folder. The only
    // difference is that the list of removed applications cannot be read when the check comes.
    startWith({{installedItem(applications, "Alpha"),
                appItem("Tool", manualAppId(normalizedBundlePath(outside)), outside)}});
    markTime();
    ASSERT_TRUE(QDir().rename(outside, homeApplications + "/Tool.app"));
    state->db()->withConnection([](SQLite::Database& db) { db.exec("DROP TABLE removed_apps"); });
    LogCapture log;
    at(60.05);
    // Neither of the two decisions may be taken: following could bring back what the user removed,
    // and removing could lose an item that should follow. So both the item and its old path are
    // left alone.
    ASSERT_EQ(gridTitles(), (QStringList{"Alpha", "Tool"}));
    EXPECT_EQ(gridApps()[1]->customPath, outside) << "left as it was";
    const QStringList lines = log.lines();
    // The log line shows that the check did run and chose to wait. Without it an unchanged grid
    // could also mean that no check took place.
    EXPECT_TRUE(std::any_of(lines.cbegin(), lines.cend(), [](const QString& line) {
        return line.startsWith("checkExternalApps: removed applications unreadable");
    }));
}

} // namespace

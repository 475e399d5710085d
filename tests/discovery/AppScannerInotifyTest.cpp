// The scanner with its real folder watcher on a temporary tree: a generated
// bundle copied in, moved to the home folder's "Applications" (made after
// start) and deleted. The kernel's events are awaited within a bound while
// the manual clock moves on.

#include "ScannerFixture.h"

#include "make-sample-apps/SampleApps.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace mosaro;
using namespace mosaro::test;

namespace {

class InotifyScannerTest : public ScannerTest {
protected:
    QTemporaryDir samples;

    void SetUp() override {
        options.watchFileSystem = true;
        ScannerTest::SetUp();
    }

    // Moves the clock on in half seconds until done; the kernel's events
    // arrive meanwhile.
    void runUntil(const std::function<bool()>& done) {
        QDeadlineTimer deadline(30000);
        while (!done() && !deadline.hasExpired()) {
            advance(0.5);
        }
        ASSERT_TRUE(done()) << "timed out";
    }

    bool iconRefreshPendingFor(const QString& bundle) {
        return onQueue([this] { return worker->pendingIconRefreshes(); }).contains(bundle);
    }
};

TEST_F(InotifyScannerTest, ABundleCopiedInMovedAndDeletedReachesTheGrid) {
    ASSERT_FALSE(QFileInfo::exists(homeApplications));
    startWith({{installedItem(applications, "Alpha")}});
    waitUntil([this] { return worker->isWatchingFolders(); });

    tools::SampleOptions sampleOptions;
    sampleOptions.root = samples.path();
    sampleOptions.count = 1;
    sampleOptions.icons = false;
    const auto tree = tools::makeSampleApps(sampleOptions);
    ASSERT_TRUE(tree.ok());
    ASSERT_EQ(tree.bundles.size(), 1u);
    const tools::SampleBundle& sample = tree.bundles.front();
    const QString name = QFileInfo(sample.path).fileName();
    ASSERT_FALSE(gridApp(sample.bundleId));

    // Copied in: its events name the bundle, and after its grace period it
    // is in the grid at that path.
    const QString copied = applications + "/" + name;
    ASSERT_TRUE(copyTree(sample.path, copied));
    runUntil([&] { return iconRefreshPendingFor(copied); });
    runUntil([&] { return gridApp(sample.bundleId) != nullptr; });
    EXPECT_EQ(gridApp(sample.bundleId)->customPath, copied);

    // Moved into a home "Applications" folder that did not exist at start:
    // the item follows it.
    ASSERT_TRUE(QDir().mkpath(homeApplications));
    const QString moved = homeApplications + "/" + name;
    ASSERT_TRUE(QDir().rename(copied, moved));
    runUntil([&] { return iconRefreshPendingFor(moved); });
    runUntil([&] { return gridApp(sample.bundleId)->customPath == moved; });
    EXPECT_EQ(gridApps().size(), 2u) << "followed, not added again";

    // Deleted: gone after its grace period.
    ASSERT_TRUE(QDir(moved).removeRecursively());
    runUntil([&] { return gridApp(sample.bundleId) == nullptr; });
    EXPECT_EQ(gridTitles(), QStringList{"Alpha"});
}

} // namespace

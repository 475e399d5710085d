// The folder watcher against the real kernel: events on a temporary tree,
// batched for the latency on the manual clock and handed over on the queue.

#include "platform/FolderWatcher.h"

#include "make-sample-apps/SampleApps.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using namespace mosaro;
using namespace mosaro::test;

namespace {

constexpr Seconds latency = 2.0;

// What the watcher handed over, batch by batch.
struct Received {
    std::mutex mutex;
    std::vector<QStringList> batches;
    std::atomic<bool> offQueue{false};

    std::size_t count() {
        std::lock_guard lock(mutex);
        return batches.size();
    }
    QStringList all() {
        std::lock_guard lock(mutex);
        QStringList out;
        for (const QStringList& batch : batches) {
            out += batch;
        }
        return out;
    }
};

class FolderWatcherTest : public EnvironmentTest {
protected:
    ManualClockScope time;
    SerialQueue queue{"com.mosaro.test.watcher"};
    std::shared_ptr<Received> received = std::make_shared<Received>();
    QString applications = env->systemRoot() + "/Applications";
    QString homeApplications = env->home() + "/Applications";
    QTemporaryDir samples;

    std::unique_ptr<FolderWatcher> watch(const QStringList& folders) {
        auto sink = received;
        auto* q = &queue;
        auto watcher =
            std::make_unique<FolderWatcher>(folders, latency, queue, [sink, q](const QStringList& paths) {
                if (!q->isCurrent()) {
                    sink->offQueue = true;
                }
                std::lock_guard lock(sink->mutex);
                sink->batches.push_back(paths);
            });
        EXPECT_TRUE(watcher->start());
        wait([&] { return watcher->isWatching(); });
        return watcher;
    }

    // Waits (bounded) for something a background thread does.
    void wait(const std::function<bool()>& done) {
        QDeadlineTimer deadline(20000);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            QThread::yieldCurrentThread();
        }
        ASSERT_TRUE(done()) << "timed out";
    }

    // Lets the kernel's events reach the watcher, then the latency pass,
    // until a batch from the given one on holds path (or, with under, a
    // path at or below it).
    void waitForPath(const QString& path, std::size_t fromBatch = 0, bool under = false) {
        auto seen = [&] {
            std::lock_guard lock(received->mutex);
            for (std::size_t i = fromBatch; i < received->batches.size(); ++i) {
                for (const QString& p : received->batches[i]) {
                    if (p == path || (under && p.startsWith(path + "/"))) {
                        return true;
                    }
                }
            }
            return false;
        };
        QDeadlineTimer deadline(20000);
        while (!seen() && !deadline.hasExpired()) {
            time.advance(latency);
            QThread::yieldCurrentThread();
        }
        ASSERT_TRUE(seen()) << "never reported: " << path.toStdString() << "\nreported:\n"
                            << received->all().join("\n").toStdString();
    }

    QString sampleBundle() {
        tools::SampleOptions options;
        options.root = samples.path();
        options.count = 1;
        options.icons = false;
        const auto tree = tools::makeSampleApps(options);
        EXPECT_TRUE(tree.ok()) << tree.errors.join("; ").toStdString();
        EXPECT_EQ(tree.bundles.size(), 1u);
        return tree.bundles.empty() ? QString() : tree.bundles.front().path;
    }
};

TEST_F(FolderWatcherTest, ABundleCopiedInMovedAndDeletedIsReportedByItsPaths) {
    QDir().mkpath(applications);
    auto watcher = watch({applications});
    const QString source = sampleBundle();
    const QString name = QFileInfo(source).fileName();

    const QString copied = applications + "/" + name;
    ASSERT_TRUE(copyTree(source, copied));
    waitForPath(copied);
    // Its folders come in their own batch when the reader lags behind the copy.
    waitForPath(copied + "/Contents");

    const QString moved = applications + "/Renamed.app";
    std::size_t before = received->count();
    ASSERT_TRUE(QDir().rename(copied, moved));
    waitForPath(moved, before);
    waitForPath(copied, before); // the old place, too

    // Changes inside the moved bundle carry its new path (once its folders
    // are watched again: they are reported then).
    waitForPath(moved + "/Contents", before);
    const QString plist = moved + "/Contents/Info.plist";
    before = received->count();
    {
        QFile file(plist);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("\n");
    }
    waitForPath(plist, before);

    before = received->count();
    ASSERT_TRUE(QDir(moved).removeRecursively());
    waitForPath(moved, before);
    EXPECT_FALSE(received->offQueue) << "a batch was handed over off the queue";
}

TEST_F(FolderWatcherTest, EventsAreGatheredForTheLatencyFromTheFirstOne) {
    QDir().mkpath(applications);
    auto watcher = watch({applications});
    TempEnvironment::writeFile(applications + "/one", "1");
    // The first event arms the hand-over on the clock.
    wait([&] { return time.clock().pendingCount() == 1; });
    TempEnvironment::writeFile(applications + "/two", "2");
    time.advance(latency - 0.1);
    EXPECT_EQ(time.clock().pendingCount(), 1u) << "handed over before the latency passed";
    EXPECT_EQ(received->count(), 0u);
    wait([&] {
        time.advance(0.1);
        return received->count() == 1;
    });
    const QStringList batch = received->batches.front();
    EXPECT_TRUE(batch.contains(applications + "/one"));
    // Each path once per batch, however many events it had.
    EXPECT_EQ(batch.count(applications + "/one"), 1);
}

TEST_F(FolderWatcherTest, AFolderCreatedAfterStartIsPickedUp) {
    ASSERT_FALSE(QFileInfo::exists(homeApplications));
    auto watcher = watch({homeApplications});
    ASSERT_TRUE(QDir().mkpath(homeApplications));
    waitForPath(homeApplications);
    const QString bundle = homeApplications + "/Later.app";
    TempEnvironment::writeFile(bundle + "/Contents/Info.plist", "<plist/>");
    waitForPath(bundle + "/Contents");
    // Inside the new folder too: a later change is seen as itself.
    const std::size_t before = received->count();
    TempEnvironment::writeFile(bundle + "/Contents/Info.plist", "<plist></plist>");
    waitForPath(bundle + "/Contents/Info.plist", before);
}

TEST_F(FolderWatcherTest, AWatchedFolderThatGoesAwayIsWatchedForAgain) {
    QDir().mkpath(applications);
    auto watcher = watch({applications});
    ASSERT_TRUE(QDir(applications).removeRecursively());
    waitForPath(applications);
    ASSERT_TRUE(QDir().mkpath(applications));
    TempEnvironment::writeFile(applications + "/Back.app/Contents/Info.plist", "<plist/>");
    waitForPath(applications + "/Back.app", 0, true);
}

TEST_F(FolderWatcherTest, NothingIsHandedOverOnceStopped) {
    QDir().mkpath(applications);
    auto watcher = watch({applications});
    TempEnvironment::writeFile(applications + "/early", "1");
    wait([&] { return time.clock().pendingCount() == 1; });
    watcher->stop();
    EXPECT_FALSE(watcher->isRunning());
    time.advance(latency);
    // Whatever the queue still had runs; nothing of it reaches the callback.
    std::atomic<bool> drained{false};
    queue.async([&] { drained = true; });
    wait([&] { return drained.load(); });
    EXPECT_EQ(received->count(), 0u);
    EXPECT_FALSE(watcher->start()) << "a stopped watcher stays stopped";
}

} // namespace

TEST_F(FolderWatcherTest, AStopDuringTheFirstWalkDoesNotWaitForTheRestOfTheTree) {
    // 20 folders of 15 each.
    constexpr int folderCount = 20 * 16;
    for (int i = 0; i < 20; ++i) {
        for (int j = 0; j < 15; ++j) {
            ASSERT_TRUE(QDir().mkpath(applications + QStringLiteral("/F%1/G%2").arg(i).arg(j)));
        }
    }
    auto sink = received;
    FolderWatcher watcher({applications}, latency, queue, [sink](const QStringList& paths) {
        std::lock_guard lock(sink->mutex);
        sink->batches.push_back(paths);
    });
    // The rule is asked once per folder of the walk; a slow walk, as over
    // thousands of bundles.
    std::atomic<int> asked{0};
    watcher.setWatchRule([&asked](const QString&) {
        ++asked;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return true;
    });
    ASSERT_TRUE(watcher.start());
    while (asked.load() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    watcher.stop(); // as at quitting
    EXPECT_LT(asked.load(), folderCount) << "the stop waited for the whole walk";
}

TEST_F(FolderWatcherTest, ARuleLeavesFoldersUnwatchedAndTheirChangesUnseen) {
    QDir().mkpath(applications);
    const QString source = sampleBundle();
    const QString name = QFileInfo(source).fileName();
    ASSERT_TRUE(copyTree(source, applications + "/" + name));
    ASSERT_TRUE(QFileInfo(applications + "/" + name + "/Contents/MacOS").isDir());
    // Every folder but those named MacOS.
    auto folders = [](const QString& root) {
        int all = 1;
        int kept = 1;
        QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            ++all;
            kept += path.contains("/MacOS") ? 0 : 1;
        }
        return std::make_pair(all, kept);
    };
    const auto [all, kept] = folders(applications);
    ASSERT_LT(kept, all);

    auto sink = received;
    FolderWatcher watcher({applications}, latency, queue, [sink](const QStringList& paths) {
        std::lock_guard lock(sink->mutex);
        sink->batches.push_back(paths);
    });
    QStringList asked;
    watcher.setWatchRule([&asked](const QString& relative) {
        asked << relative;
        return !relative.split('/').contains("MacOS");
    });
    ASSERT_TRUE(watcher.start());
    wait([&] { return watcher.isWatching(); });
    EXPECT_EQ(watcher.watchCount(), kept);
    EXPECT_TRUE(asked.contains(name + "/Contents")) << "the rule gets paths relative to the watched folder";

    // A change in an unwatched folder is not seen; one beside it is.
    const QString bundle = applications + "/" + name;
    TempEnvironment::writeFile(bundle + "/Contents/MacOS/unseen", "x");
    TempEnvironment::writeFile(bundle + "/Contents/Resources/seen", "x");
    waitForPath(bundle + "/Contents/Resources/seen");
    EXPECT_FALSE(received->all().contains(bundle + "/Contents/MacOS/unseen"));

    // A bundle copied in later is watched by the same rule; its refused
    // folder is still reported as made.
    const QString later = applications + "/Later.app";
    const std::size_t before = received->count();
    ASSERT_TRUE(copyTree(source, later));
    waitForPath(later + "/Contents/MacOS", before);
    wait([&] {
        time.advance(latency);
        return watcher.watchCount() == folders(applications).second;
    });
}

#pragma once

// A ready application state over a temporary layout database, with the
// scanner the state starts (its stream only simulated unless a test asks for
// the real one), on the manual clock. Bundles are written into the temporary
// system root and HOME.

#include "discovery/AppScannerWorker.h"
#include "model/LaunchpadDB.h"
#include "model/LaunchpadFixture.h"
#include "model/LaunchpadGroup.h"
#include "model/LaunchpadRoot.h"
#include "model/MosaroAppNode.h"
#include "model/MosaroModel.h"
#include "model/MosaroPageNode.h"
#include "model/MosaroState.h"
#include "platform/Folders.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>

namespace mosaro::test {

// Icons by bundle path, so that tests decide what a bundle's icon is.
class FakeWorkspace : public Workspace {
public:
    QImage iconForFile(const QString& path) override {
        {
            // While held, a read waits (bounded) until released.
            std::unique_lock lock(gateMutex);
            ++waiting;
            gate.wait_for(lock, std::chrono::seconds(30), [this] { return !held; });
            --waiting;
        }
        QMutexLocker lock(&mutex);
        return icons.value(path);
    }
    void holdIconReads(bool hold) {
        std::lock_guard lock(gateMutex);
        held = hold;
        gate.notify_all();
    }
    int waitingIconReads() {
        std::lock_guard lock(gateMutex);
        return waiting;
    }
    std::optional<QString> urlForApplication(const QString&) override { return std::nullopt; }
    void setIcon(const QString& path, const QImage& icon) {
        QMutexLocker lock(&mutex);
        icons.insert(path, icon);
    }

private:
    QMutex mutex;
    QHash<QString, QImage> icons;
    std::mutex gateMutex;
    std::condition_variable gate;
    bool held = false;
    int waiting = 0;
};

// Log lines of one category while in scope (any thread).
class LogCapture {
public:
    explicit LogCapture(const char* category = "Mosaro.filesystem") : category_(category) {
        QMutexLocker lock(&globalMutex());
        current() = this;
        previous_ = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() {
        QMutexLocker lock(&globalMutex());
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    QStringList lines() const {
        QMutexLocker lock(&globalMutex());
        return lines_;
    }
    int count(const QString& line) const { return int(lines().count(line)); }

private:
    static QMutex& globalMutex() {
        static QMutex mutex;
        return mutex;
    }
    static LogCapture*& current() {
        static LogCapture* capture = nullptr;
        return capture;
    }
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message) {
        QMutexLocker lock(&globalMutex());
        LogCapture* capture = current();
        if (capture && context.category && capture->category_ == context.category) {
            capture->lines_ << message;
        }
    }

    QByteArray category_;
    QtMessageHandler previous_ = nullptr;
    QStringList lines_;
};

class ScannerTest : public EnvironmentTest {
protected:
    ManualClockScope time;
    QString dbPath = env->home() + "/Library/Application Support/com.quorvane.mosaro.app.dovozi/db";
    QString applications = Folders::system("/Applications");
    QString systemApplications = Folders::system("/System/Applications");
    QString homeApplications = Folders::userApplications();
    std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
    AppScannerWorker::Options options = [] {
        AppScannerWorker::Options o;
        o.watchFileSystem = false;
        return o;
    }();
    AppScannerWorker* worker = nullptr;
    std::unique_ptr<MosaroState> state;

    void SetUp() override {
        QDir().mkpath(QFileInfo(dbPath).absolutePath());
        QDir().mkpath(applications);
        QDir().mkpath(systemApplications);
        Workspace::setShared(workspace);
    }
    void TearDown() override {
        state.reset();
        Workspace::setShared(nullptr);
    }

    // A bundle with an identifier (none when empty) in folder; its path.
    QString writeBundle(const QString& folder, const QString& name, const QString& bundleId) {
        QVariantMap info{{"CFBundleName", name}};
        if (!bundleId.isEmpty()) {
            info["CFBundleIdentifier"] = bundleId;
        }
        const QString path = folder + "/" + name + ".app";
        EXPECT_TRUE(PropertyList::writeFile(path + "/Contents/Info.plist", info));
        return path;
    }

    // An application item as the scanner itself would have added it.
    static AppPtr appItem(const QString& title, const std::optional<QString>& bundleId,
                          const std::optional<QString>& path, std::optional<bool> isTitleCustom = false) {
        auto node = std::make_shared<MosaroAppNode>(0, title, "uuid-" + title);
        node->bundleId = bundleId;
        node->customPath = path;
        node->isTitleCustom = isTitleCustom;
        return node;
    }

    // A bundle and the item the scanner would have made for it.
    ItemPtr installedItem(const QString& folder, const QString& name) {
        const QString path = writeBundle(folder, name, "com.example." + name.toLower());
        return appItem(name, "com.example." + name.toLower(), path);
    }

    // Saves a grid of pages holding the items, then makes a ready state over it
    // and lets the scanner's first pass finish.
    void startWith(const std::vector<std::vector<ItemPtr>>& pages) {
        startWithTree([&](const RootPtr& root) {
            for (const auto& items : pages) {
                PagePtr page = root->addPage();
                for (const ItemPtr& item : items) {
                    EXPECT_TRUE(page->insertItem(*item)) << "page full";
                }
            }
        });
    }

    // The same with a tree the test builds itself.
    void startWithTree(const std::function<void(const RootPtr&)>& build) {
        {
            auto db = emptyLayoutDatabase(dbPath);
            db->clearRemovedApps(); // nothing was removed by the user
            RootPtr root = LaunchpadRoot::create();
            build(root);
            db->persistRootSync(root, false);
        }
        UserDefaults::standard().setBool("OnboardingCompleted", true);
        state = std::make_unique<MosaroState>(environment());
        QDeadlineTimer deadline(20000);
        while (!(state->isReady() && worker) && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            time.advance(0.1);
        }
        ASSERT_TRUE(state->isReady() && worker) << "state never became ready";
        settle();
        ASSERT_EQ(state->scannerScanCount(), 1) << "first pass";
    }

    MosaroState::Environment environment() {
        MosaroState::Environment e;
        e.databasePath = dbPath;
        e.defaults = UserDefaults::standardShared();
        e.scannerFactory = [this] {
            auto made = std::make_unique<AppScannerWorker>(options);
            worker = made.get();
            return made;
        };
        return e;
    }

    // Waits (bounded) until done, serving the main queue meanwhile.
    void waitUntil(const std::function<bool()>& done) {
        QDeadlineTimer deadline(30000);
        QTimer tick; // wakes the loop now and then
        tick.start(10);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
        ASSERT_TRUE(done()) << "timed out";
    }

    // Lets everything queued on the scanner's queue (and the main-queue
    // work it hands over) run, whatever the icon queue is doing.
    void flushScannerQueue() {
        auto done = std::make_shared<std::atomic<bool>>(false);
        worker->performOnQueue([done] { MainQueue::async([done] { *done = true; }); });
        waitUntil([done] { return done->load(); });
        QCoreApplication::processEvents();
    }

    // Lets everything queued on the scanner's queue, then on its icon queue
    // (and the main-queue work they hand over) run.
    void flush() {
        for (int round = 0; round < 2; ++round) {
            for (const bool icons : {false, true}) {
                auto done = std::make_shared<std::atomic<bool>>(false);
                Task mark = [done] { MainQueue::async([done] { *done = true; }); };
                if (icons) {
                    worker->performOnIconQueue(std::move(mark));
                } else {
                    worker->performOnQueue(std::move(mark));
                }
                waitUntil([done] { return done->load(); });
                QCoreApplication::processEvents();
            }
        }
    }
    void settle() { flush(); }

    // Moves the manual clock and lets what came due run.
    void advance(Seconds seconds) {
        time.advance(seconds);
        flush();
    }
    // Steps the clock to an absolute time.
    void advanceTo(Seconds at) {
        const Seconds now = time.clock().now();
        if (at > now) {
            advance(at - now);
        }
    }

    // Runs f on the scanner's queue and waits for it.
    template <typename F> auto onQueue(F f) {
        using R = decltype(f());
        auto result = std::make_shared<std::optional<R>>();
        auto done = std::make_shared<std::atomic<bool>>(false);
        worker->performOnQueue([result, done, f] {
            result->emplace(f());
            MainQueue::async([done] { *done = true; });
        });
        waitUntil([done] { return done->load(); });
        return result->value();
    }

    // What a batch of the stream does, at the present time.
    void streamEvent(const QStringList& paths = {}) {
        AppScannerWorker* w = worker;
        worker->performOnQueue([w, paths] { w->streamCallback(paths); });
        flush();
    }

    std::vector<AppPtr> gridApps() const {
        std::vector<AppPtr> out;
        for (const NodePtr& node : MosaroModel::allNodes(state->root())) {
            if (node->kind() == NodeKind::app) {
                out.push_back(std::static_pointer_cast<MosaroAppNode>(node));
            }
        }
        return out;
    }
    AppPtr gridApp(const QString& bundleId) const {
        for (const AppPtr& app : gridApps()) {
            if (app->bundleId == bundleId) {
                return app;
            }
        }
        return nullptr;
    }
    QStringList gridTitles() const {
        QStringList out;
        for (const AppPtr& app : gridApps()) {
            out << app->title;
        }
        return out;
    }
};

} // namespace mosaro::test

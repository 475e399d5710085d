// One full scan of the application scanner with nothing changed (listing,
// snapshot of the grid, diff, empty apply), next to the listing of the
// installed applications alone, which every scan has to do: the floor.
//
// newBundleDuringIconPass: from a bundle copied in while the icons of every
// other bundle are due to be read (as in the start's icon pass) to its item
// in the grid, at 1,000 and 20,000 bundles with icons. The manual clock
// passes the debounce and the grace period at once; what is measured is the
// wall time the scanner needs, beside the icon reading.
//
// The grid already holds every sample bundle, as it does after the first
// start. The scan runs on the scanner's queue and hops to the main thread as
// it does in the application; the manual clock keeps delayed work (icon
// refreshes, the outside check) from running meanwhile.

#include "BenchEnvironment.h"

#include "discovery/AppScannerWorker.h"
#include "make-sample-apps/SampleApps.h"
#include "model/DatabaseCreator.h"
#include "model/LaunchpadDB.h"
#include "model/MosaroAppNode.h"
#include "model/MosaroModel.h"
#include "model/MosaroState.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "settings/Configuration.h"
#include "settings/Utils.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <map>
#include <memory>

namespace {

using namespace mosaro;

constexpr int sizes[] = {100, 1000, 10000};

std::shared_ptr<ManualClock> manualClock() {
    static const auto clock = [] {
        auto c = std::make_shared<ManualClock>();
        Dispatch::setClock(c);
        return c;
    }();
    return clock;
}

// Serves the main queue until done (bounded).
bool serveUntil(const std::function<bool()>& done, int milliseconds = 600000) {
    QDeadlineTimer deadline(milliseconds);
    QTimer tick;
    tick.start(5);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return done();
}

// A sample tree, a database holding all of it and a ready state with its
// scanner past the first pass.
struct Setup {
    QTemporaryDir root;
    QString dbPath;
    AppScannerWorker* worker = nullptr;
    std::unique_ptr<MosaroState> state;
    QString sampleBundle; // with icons: one bundle to copy in as a new one
};

Setup* useSetup(int count, benchmark::State& bench, bool icons = false) {
    bench::setUpOnce();
    auto clock = manualClock();
    static std::map<std::pair<int, bool>, std::unique_ptr<Setup>> setups;
    auto& setup = setups[{count, icons}];
    if (setup) {
        qputenv("MOSARO_SYSTEM_ROOT", QFile::encodeName(setup->root.path()));
        return setup.get();
    }
    setup = std::make_unique<Setup>();
    tools::SampleOptions options;
    options.root = setup->root.path();
    options.count = count;
    options.icons = icons;
    const auto tree = tools::makeSampleApps(options);
    if (!tree.ok() || int(tree.bundles.size()) != count) {
        bench.SkipWithError("could not write the sample tree");
        setup.reset();
        return nullptr;
    }
    setup->sampleBundle = tree.bundles.front().path;
    qputenv("MOSARO_SYSTEM_ROOT", QFile::encodeName(setup->root.path()));

    setup->dbPath = setup->root.path() + QStringLiteral("/db");
    {
        auto connection = DatabaseCreator::createDatabase(setup->dbPath);
        if (!connection) {
            bench.SkipWithError("no database schema");
            setup.reset();
            return nullptr;
        }
        auto db = LaunchpadDB::fromConnection(std::move(*connection));
        db->persistRootSync(DatabaseCreator::buildInitialTree(), false);
    }
    UserDefaults::standard().setBool(QStringLiteral("OnboardingCompleted"), true);
    MosaroState::Environment env;
    env.databasePath = setup->dbPath;
    env.defaults = UserDefaults::standardShared();
    Setup* raw = setup.get();
    env.scannerFactory = [raw] {
        AppScannerWorker::Options scannerOptions;
        scannerOptions.watchFileSystem = false;
        auto worker = std::make_unique<AppScannerWorker>(scannerOptions);
        raw->worker = worker.get();
        return worker;
    };
    setup->state = std::make_unique<MosaroState>(std::move(env));
    const bool ready = serveUntil([&] {
        if (!(raw->state->isReady() && raw->worker)) {
            clock->advance(0.1);
            return false;
        }
        return raw->worker->lastScanTime().isValid();
    });
    QThreadPool::globalInstance()->waitForDone(); // the icon pre-cache
    QCoreApplication::processEvents();
    if (!ready) {
        bench.SkipWithError("the state or its first scan never finished");
        setup.reset();
        return nullptr;
    }
    return raw;
}

// One scan on the queue, the main thread serving its hops; false when it
// failed or changed something.
bool scanOnce(AppScannerWorker& worker) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto unchanged = std::make_shared<std::atomic<bool>>(false);
    AppScannerWorker* w = &worker;
    worker.performOnQueue([w, done, unchanged] {
        try {
            const auto result = w->snapshotAndDiff();
            *unchanged = result.added.empty() && result.removed.empty() && result.pathUpdates == 0;
        } catch (const std::exception&) {
            *unchanged = false;
        }
        *done = true;
        MainQueue::async([] {}); // wakes the main loop
    });
    serveUntil([&] { return done->load(); });
    return done->load() && unchanged->load();
}

void fullScan(benchmark::State& state) {
    const int count = int(state.range(0));
    Setup* setup = useSetup(count, state);
    if (!setup) {
        return;
    }
    if (MosaroModel::allApps(setup->state->root()).size() != std::size_t(count)) {
        state.SkipWithError("the grid does not hold every bundle");
        return;
    }
    for (auto _ : state) {
        if (!scanOnce(*setup->worker)) {
            state.SkipWithError("the scan failed or found changes");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void listingFloor(benchmark::State& state) {
    const int count = int(state.range(0));
    if (!useSetup(count, state)) {
        return;
    }
    const QStringList folders = Utils::applicationFolders();
    const bool localized = Configuration::shared().useLocalizedAppNames();
    for (auto _ : state) {
        auto apps = Utils::installedApps(folders, localized);
        if (int(apps.size()) != count) {
            state.SkipWithError("listing missed bundles");
            break;
        }
        benchmark::DoNotOptimize(apps);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

bool inGrid(MosaroState& state, const QString& bundleId) {
    for (const AppPtr& app : MosaroModel::allApps(state.root())) {
        if (app->bundleId == bundleId) {
            return true;
        }
    }
    return false;
}

// Copies the folder tree at from to to; false on a failure.
bool copyBundle(const QString& from, const QString& to) {
    QDir().mkpath(to);
    const QDir source(from);
    for (const QFileInfo& entry :
         source.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entry.isDir() ? !copyBundle(entry.filePath(), target) : !QFile::copy(entry.filePath(), target)) {
            return false;
        }
    }
    return true;
}

void newBundleDuringIconPass(benchmark::State& state) {
    const int count = int(state.range(0));
    Setup* setup = useSetup(count, state, true);
    if (!setup) {
        return;
    }
    auto clock = manualClock();
    AppScannerWorker* worker = setup->worker;
    // Every bundle's icons are due: the icon queue has them all to read.
    QStringList bundles;
    for (const AppPtr& app : MosaroModel::allApps(setup->state->root())) {
        if (app->customPath) {
            bundles << *app->customPath;
        }
    }
    worker->performOnQueue([worker, bundles] { worker->handleEventPaths(bundles); });
    clock->advance(AppScannerWorker::iconRefreshDelay + 0.05);
    QCoreApplication::processEvents();

    int added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString name = QStringLiteral("Arrival %1").arg(++added);
        const QString path =
            setup->root.path() + QStringLiteral("/Applications/") + name + QStringLiteral(".app");
        const QString bundleId = QStringLiteral("com.example.arrival%1").arg(added);
        if (!copyBundle(setup->sampleBundle, path)) {
            state.SkipWithError("could not copy the new bundle");
            break;
        }
        QFile plist(path + QStringLiteral("/Contents/Info.plist"));
        QByteArray text;
        if (plist.open(QIODevice::ReadOnly)) {
            text = plist.readAll();
            plist.close();
        }
        const auto from = text.indexOf("<key>CFBundleIdentifier</key>");
        const auto start = text.indexOf("<string>", from) + 8;
        const auto end = text.indexOf("</string>", start);
        if (from < 0 || start < 8 || end < 0 || !plist.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            state.SkipWithError("could not give the new bundle its identifier");
            break;
        }
        plist.write(text.left(start) + bundleId.toUtf8() + text.mid(end));
        plist.close();
        state.ResumeTiming();
        worker->performOnQueue([worker, path] { worker->streamCallback({path}); });
        const bool arrived = serveUntil([&] {
            if (inGrid(*setup->state, bundleId)) {
                return true;
            }
            clock->advance(0.5);
            return false;
        });
        if (!arrived) {
            state.SkipWithError("the new bundle never reached the grid");
            break;
        }
    }
    // Whatever icons are left are not read any more; the icon being read
    // ends before the program does.
    worker->stop();
    auto idle = std::make_shared<std::atomic<bool>>(false);
    worker->performOnIconQueue([idle] {
        *idle = true;
        MainQueue::async([] {});
    });
    serveUntil([&] { return idle->load(); });
    setup->state->stopBackgroundScanning();
    setup->worker = nullptr;
}

void sized(benchmark::internal::Benchmark* b) {
    for (const int n : sizes) {
        b->Arg(n);
    }
    b->Unit(benchmark::kMillisecond);
}

// The scan runs on the scanner's queue: wall time is what counts.
BENCHMARK(fullScan)->Apply(sized)->UseRealTime();
BENCHMARK(listingFloor)->Apply(sized);
BENCHMARK(newBundleDuringIconPass)
    ->Arg(1000)
    ->Arg(20000)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

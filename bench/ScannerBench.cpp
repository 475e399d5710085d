// One full scan of the application scanner with nothing changed (listing,
// snapshot of the grid, diff, empty apply), next to the listing of the
// installed applications alone, which every scan has to do: the floor.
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
#include "model/MosaroModel.h"
#include "model/MosaroState.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "settings/Configuration.h"
#include "settings/Utils.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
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
};

Setup* useSetup(int count, benchmark::State& bench) {
    bench::setUpOnce();
    auto clock = manualClock();
    static std::map<int, std::unique_ptr<Setup>> setups;
    auto& setup = setups[count];
    if (setup) {
        qputenv("MOSARO_SYSTEM_ROOT", QFile::encodeName(setup->root.path()));
        return setup.get();
    }
    setup = std::make_unique<Setup>();
    tools::SampleOptions options;
    options.root = setup->root.path();
    options.count = count;
    options.icons = false;
    const auto tree = tools::makeSampleApps(options);
    if (!tree.ok() || int(tree.bundles.size()) != count) {
        bench.SkipWithError("could not write the sample tree");
        setup.reset();
        return nullptr;
    }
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

void sized(benchmark::internal::Benchmark* b) {
    for (const int n : sizes) {
        b->Arg(n);
    }
    b->Unit(benchmark::kMillisecond);
}

// The scan runs on the scanner's queue: wall time is what counts.
BENCHMARK(fullScan)->Apply(sized)->UseRealTime();
BENCHMARK(listingFloor)->Apply(sized);

} // namespace

BENCHMARK_MAIN();

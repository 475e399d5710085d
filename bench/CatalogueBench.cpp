// How long listing the installed applications takes, next to the floor: a
// walk over the same folders that only parses each Info.plist.
//
// Trees of sample bundles (no icons) are written once per size into a
// temporary system root; HOME is a temporary folder, so the settings read are
// the defaults.

#include "make-sample-apps/SampleApps.h"
#include "platform/PropertyList.h"
#include "settings/Utils.h"

#include "BenchEnvironment.h"
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

constexpr int sizes[] = {100, 1000, 10000};

// Points MOSARO_SYSTEM_ROOT at a tree of count bundles, writing it the first
// time; false when it could not be written.
bool useTree(int count, benchmark::State& state) {
    mosaro::bench::setUpOnce();
    static std::map<int, std::unique_ptr<QTemporaryDir>> roots;
    auto& root = roots[count];
    if (!root) {
        root = std::make_unique<QTemporaryDir>();
        mosaro::tools::SampleOptions options;
        options.root = root->path();
        options.count = count;
        options.icons = false;
        const auto tree = mosaro::tools::makeSampleApps(options);
        if (!tree.ok() || int(tree.bundles.size()) != count) {
            state.SkipWithError("could not write the sample tree");
            root.reset();
            return false;
        }
    }
    qputenv("MOSARO_SYSTEM_ROOT", QFile::encodeName(root->path()));
    return true;
}

void installedApps(benchmark::State& state) {
    const int count = int(state.range(0));
    if (!useTree(count, state)) {
        return;
    }
    for (auto _ : state) {
        auto apps = mosaro::Utils::installedApps();
        if (int(apps.size()) != count) {
            state.SkipWithError("listing missed bundles");
            break;
        }
        benchmark::DoNotOptimize(apps);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void plistFloor(benchmark::State& state) {
    const int count = int(state.range(0));
    if (!useTree(count, state)) {
        return;
    }
    const QStringList folders = mosaro::Utils::applicationFolders();
    for (auto _ : state) {
        int parsed = 0;
        for (const QString& folder : folders) {
            QDirIterator it(folder, {QStringLiteral("*.app")}, QDir::Dirs | QDir::NoDotAndDotDot);
            while (it.hasNext()) {
                auto info =
                    mosaro::PropertyList::readFile(it.next() + QStringLiteral("/Contents/Info.plist"));
                parsed += info ? 1 : 0;
                benchmark::DoNotOptimize(info);
            }
        }
        if (parsed != count) {
            state.SkipWithError("walk missed bundles");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void sized(benchmark::internal::Benchmark* b) {
    for (const int n : sizes) {
        b->Arg(n);
    }
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(installedApps)->Apply(sized);
BENCHMARK(plistFloor)->Apply(sized);

} // namespace

BENCHMARK_MAIN();

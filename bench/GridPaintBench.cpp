// How long the grid takes to draw, per frame (the budget at 60 Hz is 16.7 ms):
// a full repaint of a page of 35 icons (7 x 5) and of 96 icons (12 x 8) at
// 1440 x 900; a page turn (the next page built and drawn for the first
// time); and one frame in the middle of the animated turn. Icons are cached
// in the nodes, as they are once a page has been seen. A turn reports, beside
// the CPU time of the window's thread, its wall time (wall_ms) and the CPU
// time of all the process's threads over the turn (all_threads_cpu_ms).
//
// Offscreen raster painting into an image, default settings otherwise.

#include "BenchEnvironment.h"
#include "SampleIcons.h"
#include "model/LaunchpadRoot.h"
#include "model/MosaroAppNode.h"
#include "model/MosaroPageNode.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "settings/Configuration.h"
#include "views/grid/FixedColumnsFlowLayout.h"
#include "views/grid/NonFocusCollectionView.h"
#include "views/grid/PageView.h"
#include "views/grid/ScaledIconCache.h"
#include "views/grid/SimpleCollectionViewItem.h"
#include "views/main/ContainerView.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QVariantAnimation>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <vector>

namespace {

using namespace mosaro;

constexpr QSize screen(1440, 900);

// pages x perPage applications with their icons cached.
RootPtr tree(int pages, int perPage) {
    RootPtr root = LaunchpadRoot::create();
    int n = 0;
    for (int p = 0; p < pages; ++p) {
        PagePtr page = root->addPage();
        for (int i = 0; i < perPage; ++i, ++n) {
            auto app = std::make_shared<MosaroAppNode>(0, QStringLiteral("Application %1").arg(n),
                                                       QStringLiteral("uuid-%1").arg(n));
            app->bundleId = QStringLiteral("com.example.app%1").arg(n);
            app->iconCache = mosaro::bench::sampleIcon(n);
            page->insertItem(*app);
        }
    }
    return root;
}

void gridOf(int icons) {
    Configuration& config = Configuration::shared();
    config.setMAX_ROWS(icons == 96 ? 8 : 5);
    config.setMAX_COLS(icons == 96 ? 12 : 7);
}

void paintPage(benchmark::State& state) {
    mosaro::bench::setUpOnce<QApplication>();
    const int icons = int(state.range(0));
    gridOf(icons);
    RootPtr root = tree(1, icons);
    PageView::Inputs in;
    in.page = root->pages[0];
    in.apps = in.page->items;
    PageView page(in);
    page.resize(screen);
    page.show();
    QCoreApplication::processEvents();
    if (page.collectionView()->visibleCells().size() != std::size_t(icons)) {
        state.SkipWithError("not every cell is on the page");
        return;
    }
    QImage frame(screen, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        frame.fill(Qt::black);
        page.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.SetItemsProcessed(state.iterations() * icons);
}

// A container of three pages, shown and laid out.
struct Container {
    explicit Container(int icons) : root(tree(3, icons)) {
        ContainerView::Inputs in;
        in.container = root;
        view = std::make_unique<ContainerView>(std::move(in));
        view->resize(screen);
        view->show();
        QCoreApplication::processEvents();
    }
    RootPtr root;
    std::unique_ptr<ContainerView> view;
};

// seen: the page was shown before; seenAfterWork: the same, with the work a
// neighbour made ahead has before its turn (new icons for every item, and the
// items next to the page on show made in the background) done on items of
// another tree; prefetched: its icons and titles were prepared ahead while the
// page next to it was on show; cold: nothing of its content was drawn or
// prepared.
enum class Cache { seen, seenAfterWork, prefetched, cold };

// Delivers every posted event, as the window's event loop does between two
// turns, and lets the background work they start end. Without it the events
// the benchmark never delivers pile up, and every later post and delivery
// walks them all.
void settle() {
    for (;;) {
        QCoreApplication::sendPostedEvents();
        if (QThreadPool::globalInstance()->activeThreadCount() == 0 && PreparedPixmaps::pendingCount() == 0) {
            return;
        }
        QThreadPool::globalInstance()->waitForDone(1);
    }
}

// Gives every item of the tree an icon and a title never drawn before, as a
// page the user has not seen yet has. The rest of the window (its selector,
// search field and the style's cached drawings) stays as it was.
void freshContent(const RootPtr& root, int round) {
    for (const PagePtr& page : root->pages) {
        for (const ItemPtr& item : page->items) {
            auto app = std::static_pointer_cast<MosaroAppNode>(item);
            app->iconCache = app->iconCache.copy(); // a new image: nothing scaled from it yet
            const QString base = app->title.section(QLatin1Char(' '), 0, 1);
            app->title = QStringLiteral("%1 %2").arg(base).arg(round);
        }
    }
}

// What the container asks for when the page before target is on show, made
// in the background for the same pages of another tree.
void makeNeighboursAhead(const Container& c, const RootPtr& other) {
    const auto* page = c.view->findChild<PageView*>();
    const qsizetype shown = c.view->currentPage();
    std::vector<PreparedPixmaps::Job> jobs;
    for (qsizetype index : {shown - 1, shown + 1}) {
        if (index >= 0 && index < qsizetype(other->pages.size())) {
            std::ranges::move(SimpleCollectionViewItem::preparation(other->pages[std::size_t(index)]->items,
                                                                    page->gridLayout()->itemSize,
                                                                    c.view->devicePixelRatioF()),
                              std::back_inserter(jobs));
        }
    }
    PreparedPixmaps::makeAhead(std::move(jobs));
}

// Pushes the pixels of earlier turns out of the processor's caches, as the
// user's other work does between two turns; without it, a page drawn in the
// turn before looks cheaper than any page the user really turns to. Some
// server processors have 96 MB of last-level cache; 64 MB left part of the
// floor's pixels in it on this machine.
void evictProcessorCaches() {
    static std::vector<unsigned char> other(std::size_t(256) << 20);
    for (std::size_t i = 0; i < other.size(); i += 64) {
        other[i] = static_cast<unsigned char>(other[i] + 1);
    }
    benchmark::DoNotOptimize(other.data());
}

void turnPage(benchmark::State& state, Cache cache) {
    mosaro::bench::setUpOnce<QApplication>();
    const int icons = int(state.range(0));
    gridOf(icons);
    Container c(icons);
    const RootPtr other = tree(3, icons);
    QImage frame(screen, QImage::Format_ARGB32_Premultiplied);
    qsizetype target = 1;
    int round = 0;
    std::chrono::steady_clock::duration wall{};
    double processCpu = 0; // seconds, every thread of the process
    for (auto _ : state) {
        state.PauseTiming();
        settle(); // what the last turn left to do, as between two turns of the user's
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the old page goes
        if (cache == Cache::seenAfterWork) {
            freshContent(other, ++round);
            makeNeighboursAhead(c, other);
            settle();
        } else if (cache != Cache::seen) {
            freshContent(c.root, ++round);
        }
        if (cache == Cache::prefetched) {
            c.view->refresh(); // asks for the neighbours' icons and titles after its frame...
            settle();          // ...which are ready before the turn
        }
        evictProcessorCaches();
        state.ResumeTiming();
        const auto wallBefore = std::chrono::steady_clock::now();
        const std::clock_t cpuBefore = std::clock();
        c.view->setCurrentPage(target, false); // the new page built...
        c.view->render(&frame);                // ...and drawn for the first time
        benchmark::DoNotOptimize(frame.constBits());
        const std::clock_t cpuAfter = std::clock();
        wall += std::chrono::steady_clock::now() - wallBefore;
        processCpu += double(cpuAfter - cpuBefore) / CLOCKS_PER_SEC;
        target = target == 1 ? 0 : 1;
    }
    // The CPU column counts the window's thread alone; the pool's threads
    // share the making of a page never drawn, so the turn is also given as
    // the time the user waits and as the CPU time of every thread.
    state.counters["wall_ms"] = benchmark::Counter(std::chrono::duration<double, std::milli>(wall).count(),
                                                   benchmark::Counter::kAvgIterations);
    state.counters["all_threads_cpu_ms"] =
        benchmark::Counter(processCpu * 1000.0, benchmark::Counter::kAvgIterations);
}

void turnToASeenPage(benchmark::State& state) {
    turnPage(state, Cache::seen);
}

void turnToASeenPageAfterTheSameWork(benchmark::State& state) {
    turnPage(state, Cache::seenAfterWork);
}

void turnToAPrefetchedPage(benchmark::State& state) {
    turnPage(state, Cache::prefetched);
}

void turnToANewPage(benchmark::State& state) {
    turnPage(state, Cache::cold);
}

void transitionFrame(benchmark::State& state) {
    mosaro::bench::setUpOnce<QApplication>();
    const int icons = int(state.range(0));
    gridOf(icons);
    Container c(icons);
    c.view->turnToPage(1);
    auto* animation = c.view->findChild<QVariantAnimation*>();
    if (!animation || !c.view->isTransitionRunning()) {
        state.SkipWithError("no transition");
        return;
    }
    animation->pause();
    animation->setCurrentTime(animation->duration() / 2); // half way: both pages on screen
    QImage frame(screen, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        c.view->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}

void sized(benchmark::internal::Benchmark* b) {
    b->Arg(35)->Arg(96)->Unit(benchmark::kMillisecond);
}

BENCHMARK(paintPage)->Apply(sized);
BENCHMARK(turnToASeenPage)->Apply(sized);
BENCHMARK(turnToASeenPageAfterTheSameWork)->Apply(sized);
BENCHMARK(turnToAPrefetchedPage)->Apply(sized);
BENCHMARK(turnToANewPage)->Apply(sized);
BENCHMARK(transitionFrame)->Apply(sized);

} // namespace

BENCHMARK_MAIN();

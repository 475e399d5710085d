// How long a keystroke in the search takes, over 1,000 and 10,000
// application titles, while a word ("photo") is typed one character at a
// time; each benchmark iteration is one keystroke, the five prefixes in turn.
//
// - searchKeystroke: `SearchEngine::search` ranking every title and keeping
//   one page of results (35, the default 7 x 5 grid).
// - searchFloor: the least any search has to do, done the way the engine
//   does it: every title folded once before the first keystroke and kept in
//   one flat array; each keystroke folds the typed text and compares it with
//   the folded titles, and a keystroke that only adds characters to the text
//   before compares it with the matches of the keystroke before alone.
// - keystrokeToResultsPage: a key press sent to the search field up to the
//   pages container's results page drawn into an image (1440 x 900,
//   offscreen raster), against the budget of one frame at 60 Hz, 16.7 ms.
//   Icons are decoded and cached in the nodes, as they are once seen.
//
// The titles are made of common words of application names, one to three
// per title, the same every run.

#include "BenchEnvironment.h"
#include "SampleIcons.h"
#include "model/LaunchpadRoot.h"
#include "model/MosaroAppNode.h"
#include "model/MosaroModel.h"
#include "model/MosaroPageNode.h"
#include "platform/Dispatch.h"
#include "settings/Configuration.h"
#include "views/main/ContainerView.h"
#include "views/toolbar/SearchEngine.h"
#include "views/toolbar/SearchField.h"

#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QStringList>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using namespace mosaro;

constexpr QSize screen(1440, 900);
const QString typedWord = QStringLiteral("photo");

const QStringList words = {
    QStringLiteral("Photo"),      QStringLiteral("Studio"),   QStringLiteral("Pro"),
    QStringLiteral("Mail"),       QStringLiteral("Calendar"), QStringLiteral("Notes"),
    QStringLiteral("Music"),      QStringLiteral("Video"),    QStringLiteral("Editor"),
    QStringLiteral("Code"),       QStringLiteral("Terminal"), QStringLiteral("Maps"),
    QStringLiteral("Weather"),    QStringLiteral("Finance"),  QStringLiteral("Chess"),
    QStringLiteral("Office"),     QStringLiteral("Word"),     QStringLiteral("Sheets"),
    QStringLiteral("Slides"),     QStringLiteral("Browser"),  QStringLiteral("Safe"),
    QStringLiteral("Cloud"),      QStringLiteral("Drive"),    QStringLiteral("Sync"),
    QStringLiteral("Player"),     QStringLiteral("Recorder"), QStringLiteral("Capture"),
    QStringLiteral("Paint"),      QStringLiteral("Draw"),     QStringLiteral("Design"),
    QStringLiteral("Font"),       QStringLiteral("Book"),     QStringLiteral("Reader"),
    QStringLiteral("Chat"),       QStringLiteral("Meet"),     QStringLiteral("Phone"),
    QStringLiteral("Photos"),     QStringLiteral("Lab"),      QStringLiteral("Light"),
    QStringLiteral("Dark"),       QStringLiteral("Task"),     QStringLiteral("Manager"),
    QStringLiteral("Monitor"),    QStringLiteral("Disk"),     QStringLiteral("Utility"),
    QStringLiteral("Archive"),    QStringLiteral("Zip"),      QStringLiteral("Translate"),
    QStringLiteral("Dictionary"), QStringLiteral("Voice"),    QStringLiteral("Memo"),
    QStringLiteral("Clock"),      QStringLiteral("Timer"),    QStringLiteral("Fitness"),
    QStringLiteral("Health"),     QStringLiteral("Game"),     QStringLiteral("Racing"),
    QStringLiteral("Puzzle"),     QStringLiteral("Tower"),    QStringLiteral("Pixel"),
    QStringLiteral("Shop"),       QStringLiteral("Bank"),     QStringLiteral("Budget"),
    QStringLiteral("Scanner"),
};

QStringList makeTitles(int count) {
    QStringList titles;
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int i = 0; i < count; ++i) {
        const int length = 1 + int(next() % 3);
        QStringList parts;
        for (int w = 0; w < length; ++w) {
            parts << words[qsizetype(next() % std::uint32_t(words.size()))];
        }
        // Some names carry a number, as editions do.
        if (next() % 7 == 0) {
            parts << QString::number(2 + next() % 30);
        }
        titles << parts.join(QLatin1Char(' '));
    }
    return titles;
}

// count applications on pages of 35, their icons decoded (a few images shared).
RootPtr makeTree(int count) {
    static const std::array<QImage, 16> icons = [] {
        std::array<QImage, 16> out;
        for (int i = 0; i < int(out.size()); ++i) {
            out[std::size_t(i)] = mosaro::bench::sampleIcon(i);
        }
        return out;
    }();
    const QStringList titles = makeTitles(count);
    RootPtr root = LaunchpadRoot::create();
    PagePtr page;
    for (int n = 0; n < count; ++n) {
        if (!page || qsizetype(page->items.size()) >= MosaroPageNode::capacity()) {
            page = root->addPage();
        }
        auto app = std::make_shared<MosaroAppNode>(0, titles[n], QStringLiteral("uuid-%1").arg(n));
        app->bundleId = QStringLiteral("com.example.app%1").arg(n);
        app->iconCache = icons[std::size_t(n) % icons.size()];
        page->insertItem(*app);
    }
    return root;
}

std::vector<QString> prefixes() {
    std::vector<QString> out;
    for (qsizetype i = 1; i <= typedWord.size(); ++i) {
        out.push_back(typedWord.left(i));
    }
    return out;
}

qsizetype pageLimit() {
    const Configuration& config = Configuration::shared();
    return qsizetype(config.MAX_ROWS() * config.MAX_COLS());
}

// Lets go of what the searches left on the main queue (their analytics
// events), outside the timing.
void drainQueue(benchmark::State& state) {
    state.PauseTiming();
    QCoreApplication::processEvents();
    MainQueue::drain();
    state.ResumeTiming();
}

void searchKeystroke(benchmark::State& state) {
    mosaro::bench::setUpOnce<QGuiApplication>();
    RootPtr root = makeTree(int(state.range(0)));
    const std::vector<AppPtr> apps = MosaroModel::allItems(root);
    const std::vector<ItemPtr> items(apps.begin(), apps.end());
    const std::vector<QString> typed = prefixes();
    const qsizetype limit = pageLimit();
    std::size_t k = 0;
    std::int64_t found = 0;
    std::int64_t done = 0;
    for (auto _ : state) {
        const std::vector<ItemPtr> results = SearchEngine::search(typed[k], items, limit);
        found += qint64(results.size());
        benchmark::DoNotOptimize(results.data());
        k = (k + 1) % typed.size();
        if (++done % 1000 == 0) {
            drainQueue(state);
        }
    }
    state.counters["results"] = benchmark::Counter(double(found), benchmark::Counter::kAvgIterations);
}

// The titles case-folded once, packed one after the other.
struct FoldedTitles {
    explicit FoldedTitles(const QStringList& titles) {
        for (const QString& title : titles) {
            const QString folded = title.toCaseFolded();
            at.push_back(text.size());
            text.insert(text.end(), folded.utf16(), folded.utf16() + folded.size());
        }
        at.push_back(text.size());
    }
    QStringView title(std::size_t i) const { return {text.data() + at[i], qsizetype(at[i + 1] - at[i])}; }
    std::size_t size() const { return at.size() - 1; }

    std::vector<char16_t> text;
    std::vector<std::size_t> at;
};

void searchFloor(benchmark::State& state) {
    mosaro::bench::setUpOnce<QGuiApplication>();
    const FoldedTitles titles(makeTitles(int(state.range(0))));
    const std::vector<QString> typed = prefixes();
    QString last;
    std::vector<std::uint32_t> matches;
    std::vector<std::uint32_t> narrowed;
    std::size_t k = 0;
    for (auto _ : state) {
        const QString query = typed[k].toCaseFolded();
        narrowed.clear();
        if (!last.isEmpty() && query.startsWith(last)) {
            for (const std::uint32_t i : matches) {
                if (titles.title(i).contains(query)) {
                    narrowed.push_back(i);
                }
            }
        } else {
            for (std::uint32_t i = 0; i < titles.size(); ++i) {
                if (titles.title(i).contains(query)) {
                    narrowed.push_back(i);
                }
            }
        }
        matches.swap(narrowed);
        last = query;
        benchmark::DoNotOptimize(matches.data());
        k = (k + 1) % typed.size();
    }
}

void keystrokeToResultsPage(benchmark::State& state) {
    mosaro::bench::setUpOnce<QApplication>();
    RootPtr root = makeTree(int(state.range(0)));
    QWidget window;
    window.resize(screen.width(), screen.height() + int(SearchFieldView::size));
    auto* field = new SearchFieldView(&window);
    ContainerView::Inputs in;
    in.container = root;
    auto* container = new ContainerView(std::move(in), &window);
    container->setGeometry(0, int(SearchFieldView::size), screen.width(), screen.height());
    QObject::connect(field, &SearchFieldView::textChanged, container, &ContainerView::setSearchText);
    window.show();
    QCoreApplication::processEvents();
    QImage frame(screen, QImage::Format_ARGB32_Premultiplied);
    container->render(&frame);

    // Starts from the grid with an empty field.
    auto clear = [&] {
        field->setText(QString());
        QCoreApplication::processEvents();
        MainQueue::drain();
        container->render(&frame);
    };
    std::size_t k = 0;
    for (auto _ : state) {
        const QString character = typedWord.mid(qsizetype(k), 1);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (character[0].toUpper().unicode() - u'A'),
                        Qt::NoModifier, character);
        QApplication::sendEvent(field->textField(), &press);
        container->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
        k = (k + 1) % std::size_t(typedWord.size());
        if (k == 0) {
            state.PauseTiming();
            if (field->text() != typedWord || container->pageView() == nullptr) {
                state.SkipWithError("the typed text did not reach the results page");
                break;
            }
            clear();
            state.ResumeTiming();
        }
    }
}

void sized(benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(10000);
}

BENCHMARK(searchKeystroke)->Apply(sized)->Unit(benchmark::kMicrosecond);
BENCHMARK(searchFloor)->Apply(sized)->Unit(benchmark::kMicrosecond);
BENCHMARK(keystrokeToResultsPage)->Apply(sized)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

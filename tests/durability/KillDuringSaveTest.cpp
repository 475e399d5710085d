// Writes killed with SIGKILL at spread-out moments. A child program of ours
// makes one write per writer it forks (a layout save, a user-defaults write,
// or a replacement of the whole database); each round kills a writer at
// another point of its write, then opens what is on disk: it must be whole,
// and hold exactly what was there before that write or what that write
// wrote, never a mix, never less, never an older one. Every write has
// content of its own (a generation), so that a fall-back shows.
//
// Where each kill landed is read from the dead writer itself: the bytes it
// had written since its write began, against what a whole write writes.
// Half the kills come after a share of the write's time, half once the
// writer has written a share of its bytes; each test then asserts that the
// kills caught its write at each of the points that write has.

#include "DurabilityLayouts.h"

#include "model/DatabaseCreator.h"
#include "model/LaunchpadDB.h"
#include "model/MosaroModel.h"
#include "model/MosaroState.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "support/StateTestSupport.h"
#include "support/TestEnvironment.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mosaro::test {
namespace {

constexpr int kRounds = 100;

// The bytes in "<word> <bytes>", or nothing when line is not such a line.
std::optional<qint64> bytesOf(const QString& line, const char* word) {
    const QStringList parts = line.split(QLatin1Char(' '));
    bool ok = false;
    const qint64 bytes = parts.value(1).toLongLong(&ok);
    if (parts.size() != 2 || parts[0] != QLatin1String(word) || !ok) {
        return std::nullopt;
    }
    return bytes;
}

// Where in its write a kill caught the writer.
struct Landing {
    // Bytes written since the begin line, not counting that line.
    qint64 bytes = 0;
    // It had said its end line.
    bool ended = false;
};

// The child program: a server that forks writers on request (starting a
// program for each kill would cost more than the writes). The test kills a
// writer with SIGKILL and waits until the server has seen it end.
class Writers {
public:
    explicit Writers(const QStringList& arguments) {
        process_.setProgram(QStringLiteral(MOSARO_SAVE_LOOP));
        process_.setArguments(arguments);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start();
    }
    ~Writers() {
        // A writer dies with the server.
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(30000);
        }
    }

    // Forks a writer of generation; false when the server is not there.
    bool start(int generation) {
        if (!waitFor([&] { return ready_; })) {
            return false;
        }
        pid_ = 0;
        killSent_ = false;
        ended_ = false;
        death_ = -1;
        lines_.clear();
        process_.write(QStringLiteral("go %1\n").arg(generation).toLatin1());
        return waitFor([&] { return pid_ != 0; });
    }

    // Lets a writer that said "started" go on.
    void goOn() { process_.write("\n"); }

    // Waits for the writer's line that starts with word; false when the
    // writer ended or a minute passed.
    bool waitForLine(const char* word) {
        return waitFor([&] { return ended_ || lineOf(word); }) && !ended_;
    }

    // Kills the writer as soon as it has written bytes since its begin
    // line, reading its counts as fast as it can, or when timeoutNs have
    // passed; kill() then waits for its end.
    void killAtBytes(qint64 bytes, qint64 timeoutNs) {
        const std::optional<qint64> begin = beginBytes();
        if (!begin) {
            return;
        }
        const int fd = ::open(QStringLiteral("/proc/%1/io").arg(pid_).toLatin1().constData(), O_RDONLY);
        if (fd < 0) {
            return;
        }
        const qint64 target = *begin + beginLineBytes() + bytes;
        QElapsedTimer timer;
        timer.start();
        char text[512];
        while (timer.nsecsElapsed() < timeoutNs) {
            const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
            if (got <= 0) {
                break;
            }
            text[got] = '\0';
            const char* written = std::strstr(text, "wchar:");
            if (!written || std::strtoll(written + 6, nullptr, 10) >= target) {
                break;
            }
        }
        ::close(fd);
        if (!ended_) {
            ::kill(pid_, SIGKILL);
            killSent_ = true;
        }
    }

    // Kills the writer (unless killAtBytes has); true when it ended by that
    // kill (not before, of its own failure) and the server has reaped it.
    bool kill() {
        if (!killSent_ && !sendKill()) {
            return false; // ended of its own accord: errors() says why
        }
        return waitFor([&] { return ended_; }) && WIFSIGNALED(status_) && WTERMSIG(status_) == SIGKILL;
    }

    // Where the killed writer was; nothing when it had not begun or its
    // counts are missing.
    std::optional<Landing> landing() const {
        const std::optional<qint64> begin = beginBytes();
        if (!begin || death_ < 0) {
            return std::nullopt;
        }
        return Landing{death_ - *begin - beginLineBytes(), lineOf(durability::endLine) != nullptr};
    }

    // The bytes of the writer's whole write, between its begin and end
    // lines (without the begin line).
    std::optional<qint64> wholeBytes() const {
        const std::optional<qint64> begin = beginBytes();
        const QString* endText = lineOf(durability::endLine);
        const std::optional<qint64> end = endText ? bytesOf(*endText, durability::endLine) : std::nullopt;
        if (!begin || !end) {
            return std::nullopt;
        }
        return *end - *begin - beginLineBytes();
    }

    std::string errors() { return QString::fromUtf8(process_.readAllStandardError()).toStdString(); }

private:
    bool killed() const { return ended_ && WIFSIGNALED(status_) && WTERMSIG(status_) == SIGKILL; }
    bool sendKill() {
        readLines();
        if (pid_ <= 0 || ended_) {
            return false;
        }
        ::kill(pid_, SIGKILL);
        killSent_ = true;
        return true;
    }
    const QString* lineOf(const char* word) const {
        for (const QString& line : lines_) {
            if (line.section(QLatin1Char(' '), 0, 0) == QLatin1String(word)) {
                return &line;
            }
        }
        return nullptr;
    }
    std::optional<qint64> beginBytes() const {
        const QString* text = lineOf(durability::beginLine);
        return text ? bytesOf(*text, durability::beginLine) : std::nullopt;
    }
    // The begin line as written, with its line feed.
    qint64 beginLineBytes() const {
        const QString* text = lineOf(durability::beginLine);
        return text ? text->toUtf8().size() + 1 : 0;
    }
    bool waitFor(const std::function<bool()>& done) {
        QDeadlineTimer deadline(60000);
        for (;;) {
            readLines();
            if (done()) {
                return true;
            }
            if (deadline.hasExpired() || process_.state() == QProcess::NotRunning) {
                return false;
            }
            process_.waitForReadyRead(100);
        }
    }
    void readLines() {
        while (process_.canReadLine()) {
            const QString line = QString::fromUtf8(process_.readLine()).trimmed();
            if (line == QLatin1String("ready")) {
                ready_ = true;
            } else if (line.startsWith(QLatin1String("pid "))) {
                pid_ = line.mid(4).toInt();
            } else if (line.startsWith(QLatin1String("ended "))) {
                const QStringList parts = line.split(QLatin1Char(' '));
                status_ = parts.value(2).toInt();
                death_ = parts.value(3, QStringLiteral("-1")).toLongLong();
                ended_ = true;
            } else {
                lines_ << line;
            }
        }
    }

    QProcess process_;
    bool ready_ = false;
    pid_t pid_ = 0;
    bool killSent_ = false;
    bool ended_ = false;
    int status_ = 0;
    qint64 death_ = -1;
    QStringList lines_;
};

// The points of a write a kill can catch the writer at: before it wrote a
// byte; in the first, second or last third of a whole write's bytes; after
// its end.
enum Point { nothingWritten, firstThird, secondThird, lastThird, afterEnd, kPoints };
const char* const kPointNames[kPoints] = {"before anything was written", "in the first third of its bytes",
                                          "in the second third", "in the last third", "after its end"};

Point pointOf(const Landing& landing, qint64 wholeBytes) {
    if (landing.ended) {
        return afterEnd;
    }
    if (landing.bytes <= 0) {
        return nothingWritten;
    }
    if (landing.bytes * 3 < wholeBytes) {
        return firstThird;
    }
    return landing.bytes * 3 < wholeBytes * 2 ? secondThird : lastThird;
}

// Kills at each point a test names; fewer means the rounds did not test
// what they are for.
constexpr int kKillsPerPoint = 2;

// What one test's writes are.
struct Writes {
    // The child's arguments.
    QStringList arguments;
    // Writes of generation g are of kind g % kinds; kinds differ in what
    // they write, and are timed and measured apart.
    int kinds = 1;
    // Puts in place what a write of generation needs; the content that
    // write leaves.
    std::function<QString(int generation)> prepare;
    // The content on disk, opened as the launcher opens it.
    std::function<QString()> onDisk;
    // The points its kills must have caught the write at.
    std::set<Point> points;
    // Looks at a replacing writer once it has started, before it goes on.
    std::function<void()> started = {};
};

class KillDuringWrite : public EnvironmentTest {
protected:
    // Runs a few rounds that time and measure a whole write of each kind,
    // then kRounds rounds. Each forks a writer of the next generation, waits
    // for its write to begin, then for a share of that write's time or of
    // its bytes (spread over the whole write, in mixed order), kills it and
    // opens what is on disk: the content of the generation before, or that
    // of the write's own. Then asserts where the kills landed.
    void killRounds(const Writes& writes, const QString& initial) {
        Writers writers(writes.arguments);
        std::map<int, QString> contents{{0, initial}};
        int current = 0;
        int next = 1;

        // One round; wait lets the write run. Where the kill landed and
        // whether it left the new content.
        auto round = [&](const std::function<void()>& wait) -> std::optional<std::pair<Landing, bool>> {
            const int generation = next++;
            contents[generation] = writes.prepare(generation);
            if (HasFatalFailure()) {
                return std::nullopt;
            }
            if (!writers.start(generation)) {
                ADD_FAILURE() << "no writer: " << writers.errors();
                return std::nullopt;
            }
            if (writes.started) {
                if (!writers.waitForLine("started")) {
                    ADD_FAILURE() << "the writer did not start: " << writers.errors();
                    return std::nullopt;
                }
                writes.started();
                writers.goOn();
            }
            if (!writers.waitForLine(durability::beginLine)) {
                ADD_FAILURE() << "the write did not begin: " << writers.errors();
                return std::nullopt;
            }
            wait();
            if (!writers.kill()) {
                ADD_FAILURE() << "the writer was not killed: " << writers.errors();
                return std::nullopt;
            }
            const std::optional<Landing> landing = writers.landing();
            if (!landing) {
                ADD_FAILURE() << "no counts of the killed writer";
                return std::nullopt;
            }
            const QString text = writes.onDisk();
            if (text != contents[current] && text != contents[generation]) {
                const auto older = std::find_if(contents.begin(), contents.end(),
                                                [&](const auto& entry) { return entry.second == text; });
                ADD_FAILURE() << "a kill during the write of generation " << generation << " over generation "
                              << current << " left "
                              << (older != contents.end()
                                      ? "that of generation " + std::to_string(older->first)
                                      : "something else (" + std::to_string(text.size()) + " chars)");
                return std::nullopt;
            }
            const bool isNew = text == contents[generation];
            if (landing->ended && !isNew) {
                ADD_FAILURE() << "the finished write of generation " << generation << " is not on disk";
                return std::nullopt;
            }
            // Else where a kill landed is not measured right.
            if (landing->bytes <= 0 && isNew) {
                ADD_FAILURE() << "the write of generation " << generation
                              << " is on disk, yet the writer had written nothing";
                return std::nullopt;
            }
            if (isNew) {
                current = generation;
            }
            return std::make_pair(*landing, isNew);
        };

        // Whole writes as the rounds' writers make them: each by a fresh
        // writer, after the previous kill (its journal to roll back).
        const auto kinds = static_cast<std::size_t>(writes.kinds);
        std::vector<std::vector<qint64>> timed(kinds);
        std::vector<std::vector<qint64>> measured(kinds);
        for (std::size_t i = 0; i < std::max<std::size_t>(3, kinds); ++i) {
            const auto kind = static_cast<std::size_t>(next) % kinds;
            const auto result = round([&] {
                QElapsedTimer timer;
                timer.start();
                EXPECT_TRUE(writers.waitForLine(durability::endLine)) << writers.errors();
                timed[kind].push_back(timer.nsecsElapsed());
                if (const auto bytes = writers.wholeBytes()) {
                    measured[kind].push_back(*bytes);
                }
            });
            if (!result || HasFailure()) {
                return;
            }
        }
        auto median = [](std::vector<qint64> values) {
            std::sort(values.begin(), values.end());
            return values.at(values.size() / 2);
        };
        std::vector<qint64> writeNs;
        std::vector<qint64> writeBytes;
        for (std::size_t kind = 0; kind < kinds; ++kind) {
            ASSERT_FALSE(measured[kind].empty()) << "no counts of a whole write";
            writeNs.push_back(std::max<qint64>(median(timed[kind]), 1000));
            writeBytes.push_back(median(measured[kind]));
            // A write that writes nothing could not be caught part-way.
            ASSERT_GT(writeBytes.back(), 0);
        }

        int caught[kPoints][2] = {};
        for (int r = 0; r < kRounds; ++r) {
            SCOPED_TRACE(QStringLiteral("round %1").arg(r).toStdString());
            const auto kind = static_cast<std::size_t>(next) % kinds;
            // In mixed order over the whole write.
            const qint64 share = (r * 37) % kRounds;
            const auto result = round([&] {
                if (r % 10 == 9) {
                    // Now and then after a whole write, so that the new
                    // content is seen too however slow the machine is at
                    // the moment.
                    EXPECT_TRUE(writers.waitForLine(durability::endLine)) << writers.errors();
                } else if (r % 2 == 0) {
                    // After a share of the time a write takes: also the
                    // moments the writer computes or waits for the disk.
                    QThread::usleep(
                        static_cast<unsigned long>(writeNs[kind] * (2 * share + 1) / (2 * kRounds) / 1000));
                } else {
                    // Once a share of its bytes is written, however fast or
                    // slow each part of the write is on this machine.
                    writers.killAtBytes(writeBytes[kind] * (2 * share + 1) / (2 * kRounds),
                                        writeNs[kind] * 2 + 50000000);
                }
            });
            if (!result || HasFailure()) {
                return;
            }
            const auto& [landing, isNew] = *result;
            ++caught[pointOf(landing, writeBytes[kind])][isNew ? 1 : 0];
        }

        std::printf("Where %d kills caught the write (a whole write took about", kRounds);
        for (std::size_t kind = 0; kind < kinds; ++kind) {
            std::printf(" %lld us for %lld bytes", static_cast<long long>(writeNs[kind] / 1000),
                        static_cast<long long>(writeBytes[kind]));
        }
        std::printf("):\n");
        for (int point = 0; point < kPoints; ++point) {
            std::printf("  %-32s %3d, leaving the old content %d times, the new %d times\n",
                        kPointNames[point], caught[point][0] + caught[point][1], caught[point][0],
                        caught[point][1]);
        }
        for (const Point point : writes.points) {
            EXPECT_GE(caught[point][0] + caught[point][1], kKillsPerPoint)
                << "too few kills caught the write " << kPointNames[point];
        }
    }

    // The layout as it loads back from a database of its own.
    static QString savedText(const RootPtr& tree, const QString& path) {
        auto db = freshDatabase(path);
        db->persistRootSync(tree, false);
        return durability::layoutText(db->loadTree()->pages);
    }

    static std::shared_ptr<LaunchpadDB> freshDatabase(const QString& path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        auto connection = DatabaseCreator::createDatabase(path);
        EXPECT_TRUE(connection);
        return LaunchpadDB::fromConnection(std::move(*connection));
    }

    // Opens the database as the launcher does: the check passes and the
    // tree loads; its text.
    static QString openedText(const QString& path) {
        auto db = LaunchpadDB::open(path);
        EXPECT_TRUE(db->runIntegrityCheck());
        RootPtr tree;
        try {
            tree = db->loadTree();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the database does not load: " << e.what();
            return {};
        }
        return durability::layoutText(tree->pages);
    }

    // The text of layouts of apps applications by generation: each shape's
    // as it loads back, once; a generation's follows from its shape's.
    struct LayoutTexts {
        LayoutTexts(int apps, const QString& scratch)
            : shapes{savedText(durability::layout(0, apps), scratch + "/0/db"),
                     savedText(durability::layout(1, apps), scratch + "/1/db")} {}
        QString operator()(int generation) const {
            return durability::withGeneration(shapes[static_cast<std::size_t>(generation % 2)],
                                              generation % 2, generation);
        }
        std::array<QString, 2> shapes;
    };
};

TEST_F(KillDuringWrite, ALayoutSaveLeavesTheWholeOldOrTheWholeNewLayout) {
    constexpr int apps = 3000;
    const QString path = env->home() + "/layout/db";
    const LayoutTexts textOf(apps, env->home() + "/scratch");
    ASSERT_NE(textOf(0), textOf(1));
    freshDatabase(path)->persistRootSync(durability::layout(0, apps), false);
    ASSERT_EQ(openedText(path), textOf(0));

    // The save rolls the old rows into the journal, writes the new ones,
    // then the database's pages: killed in each, and before it wrote.
    killRounds({{"layout", path, QString::number(apps)},
                1,
                textOf,
                [&] { return openedText(path); },
                {firstThird, secondThird, lastThird}},
               textOf(0));
}

TEST_F(KillDuringWrite, AUserDefaultsWriteLeavesTheWholeOldOrTheWholeNewFile) {
    constexpr int entries = 3000;
    const QString path = env->home() + "/Library/Preferences/kill.plist";
    auto join = [](const QVariantList& value) {
        QStringList texts;
        for (const QVariant& entry : value) {
            texts << entry.toString();
        }
        return texts.join(QLatin1Char('\n'));
    };
    {
        UserDefaults defaults(path);
        defaults.setObject("Stable", QStringLiteral("kept through every write"));
        defaults.setObject("Layout", durability::defaultsValue(0, entries));
    }
    // The file is written in one call: killed before it, after it while
    // the new file is not in place yet, and once it is.
    killRounds({{"defaults", path, QString::number(entries)},
                1,
                [&](int generation) { return join(durability::defaultsValue(generation, entries)); },
                [&] {
                    const auto parsed = PropertyList::readFile(path);
                    if (!parsed) {
                        ADD_FAILURE() << "the file is missing or torn";
                        return QString();
                    }
                    const QVariantMap map = parsed->toMap();
                    EXPECT_EQ(map.value("Stable").toString(), "kept through every write");
                    // As the launcher opens it: nothing is moved aside.
                    UserDefaults reopened(path);
                    EXPECT_EQ(
                        QFileInfo(path).dir().entryList({"kill.plist.broken*"}, QDir::Files | QDir::Hidden),
                        QStringList());
                    return join(map.value("Layout").toList());
                },
                {nothingWritten, lastThird}},
               join(durability::defaultsValue(0, entries)));
}

TEST_F(KillDuringWrite, ReplacingTheDatabaseLeavesTheWholeOldOrTheWholeNewDatabase) {
    constexpr int apps = 1000;
    // The installed applications a new database is made from; before each
    // new database one more, so that each is a database of its own.
    auto install = [&](const QString& name, int i) {
        const QVariantMap info{{"CFBundleIdentifier", QStringLiteral("com.example.sample%1").arg(i)},
                               {"LSApplicationCategoryType",
                                i % 2 ? "public.app-category.games" : "public.app-category.utilities"}};
        EXPECT_TRUE(PropertyList::writeFile(
            env->systemRoot() + "/Applications/" + name + ".app/Contents/Info.plist", info));
    };
    for (int i = 0; i < 40; ++i) {
        install(QStringLiteral("Sample %1").arg(i), i);
    }
    const QString path = layoutDatabasePath(*env);
    const QString launchpad = env->home() + "/launchpad.db";
    const QString layoutFile = env->home() + "/Grids/Mine.mosa";
    const LayoutTexts textOf(apps, env->home() + "/scratch");
    freshDatabase(path)->persistRootSync(durability::layout(0, apps), false);
    freshDatabase(launchpad);
    freshDatabase(layoutFile);

    int leftBehind = 0;
    const QDir folder = QFileInfo(path).absoluteDir();
    auto unfinished = [&] { return folder.entryList({"db.new-*"}, QDir::Files | QDir::Hidden); };
    killRounds(
        {{"replace", path, launchpad, layoutFile},
         3,
         [&](int generation) {
             switch (generation % 3) {
             case 0:
                 install(QStringLiteral("Round %1").arg(generation), 100 + generation);
                 return durability::layoutText(DatabaseCreator::buildInitialTree()->pages);
             case 1:
                 LaunchpadDB::open(launchpad)->persistRootSync(durability::layout(generation, apps), false);
                 return textOf(generation);
             default:
                 LaunchpadDB::open(layoutFile)->persistRootSync(durability::layout(generation, apps), false);
                 return textOf(generation);
             }
         },
         [&] {
             if (!QFileInfo::exists(path)) {
                 ADD_FAILURE() << "no database";
                 return QString();
             }
             const QString text = openedText(path);
             if (!unfinished().isEmpty()) {
                 ++leftBehind;
             }
             // The copies kept of each replaced file are not what this test counts.
             for (const QString& name : folder.entryList({"db-*"}, QDir::Files)) {
                 QFile::remove(folder.filePath(name));
             }
             return text;
         },
         // A new file is made and checked beside the old one, then
         // takes its place, then is saved to: killed in each.
         {firstThird, secondThird, lastThird},
         // The next start removes what a killed replacement left unfinished.
         [&] { EXPECT_EQ(unfinished(), QStringList()); }},
        textOf(0));
    std::printf("%d kills left an unfinished new file\n", leftBehind);
    EXPECT_GT(leftBehind, 0);
}

TEST_F(KillDuringWrite, AnAISnapshotLeavesTheWholeOldOrTheWholeNewSnapshot) {
    constexpr int apps = 3000;
    const QString path = layoutDatabasePath(*env);
    const QString snapshot = MosaroState::snapshotPathFor(path);
    const LayoutTexts textOf(apps, env->home() + "/scratch");
    freshDatabase(path)->persistRootSync(durability::layout(0, apps), false);
    ASSERT_TRUE(QFile::copy(path, snapshot));
    // Each snapshot is of the layout the parent saved before it; a kill
    // must leave the snapshot before it or the new one, whole and as the
    // next start would put it back, never a part of one or none.
    killRounds({{"snapshot", path},
                1,
                [&](int generation) {
                    LaunchpadDB::open(path)->persistRootSync(durability::layout(generation, apps), false);
                    return textOf(generation);
                },
                [&] {
                    if (!QFileInfo::exists(snapshot)) {
                        ADD_FAILURE() << "no snapshot";
                        return QString();
                    }
                    EXPECT_NO_THROW(DatabaseCreator::validateLayoutFile(snapshot));
                    return openedText(snapshot);
                },
                {firstThird, secondThird, lastThird}},
               textOf(0));
}

} // namespace
} // namespace mosaro::test

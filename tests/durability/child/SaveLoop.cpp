// Writes for the kill tests: the parent kills a writer with SIGKILL at a
// moment of its choosing and checks what is left on disk.
//
//   save_loop layout <database> <apps>
//       saves the layout of generation <g> of <apps> applications over the
//       database
//   save_loop defaults <plist> <entries>
//       sets "Layout" to the defaults value of generation <g>
//   save_loop replace <database> <launchpad database> <layout file>
//       replaces the database, as the commands of the launcher do, by a new
//       one made from the installed applications (<g> % 3 == 0), by an import
//       of the Launchpad database (1) or by a load of the layout file (2);
//       the parent has put what generation <g> brings in place beforehand
//   save_loop snapshot <database>
//       takes the snapshot an AI change is undone from, of the database the
//       parent has saved generation <g> to
//
// Starting a program a hundred times costs more than the writes, so this
// one is a server: it does what every writer shares once and says "ready";
// each "go <g>" line on standard input forks a writer, which says "pid <n>",
// makes one write framed by a "begin <bytes>" and an "end <bytes>" line,
// the bytes its process had written so far, and then waits to be killed. A
// replacing writer says "started" once its state has loaded and goes on at
// the next line on standard input. When the writer has ended, the server
// says "ended <n> <wait status> <bytes>", the bytes the writer had written
// when it ended, and reads the next command. It ends at the end of
// standard input; a writer dies with it.

#include "DurabilityLayouts.h"

#include "discovery/AppScanner.h"
#include "model/LaunchpadDB.h"
#include "model/LoadGridAction.h"
#include "model/MosaroState.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace mosaro;

namespace {

[[noreturn]] void quit(const char* why) {
    std::fprintf(stderr, "save_loop: %s\n", why);
    std::fflush(stderr);
    std::_Exit(3);
}

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// The bytes process pid has written with write(2) and its kin, every
// thread's, as the kernel counts them (also of a process that has ended but
// is not reaped yet); -1 when they cannot be read.
long long writtenBytes(pid_t pid) {
    long long bytes = -1;
    const std::string path = "/proc/" + std::to_string(pid) + "/io";
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file) {
        return bytes;
    }
    char line[128];
    while (std::fgets(line, sizeof line, file)) {
        std::sscanf(line, "wchar: %lld", &bytes);
    }
    std::fclose(file);
    return bytes;
}

// A begin or end line: the word and the bytes written before the line.
void sayBytes(const char* word) {
    const long long bytes = writtenBytes(::getpid());
    if (bytes < 0) {
        quit("no counts of written bytes in /proc");
    }
    std::printf("%s %lld\n", word, bytes);
    std::fflush(stdout);
}

// After its write a writer waits for the kill.
[[noreturn]] void waitForKill() {
    for (;;) {
        ::pause();
    }
}

// One line of standard input, read a byte at a time: the server and its
// writer share the descriptor, and neither may read ahead of its line.
bool readLine(std::string& line) {
    line.clear();
    char c = 0;
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        if (c == '\n') {
            return true;
        }
        line += c;
    }
}

class IdleScanner : public AppScanner {
public:
    void start(MosaroState&) override {}
    void stop() override {}
};

// Runs the event loop until done; a replacement that does not finish in a
// minute is a failure of its own.
void runUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(60000);
    while (!done()) {
        if (deadline.hasExpired()) {
            quit("a replacement did not finish");
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

using Writer = std::function<void(int generation)>;

Writer layoutWriter(const QString& path, int apps) {
    // Both shapes are built once, before any writer is forked; a writer
    // titles its own copy.
    const RootPtr layouts[2] = {durability::layout(0, apps), durability::layout(1, apps)};
    return [path, layouts](int generation) {
        const RootPtr& root = layouts[generation % 2];
        durability::setGeneration(root, generation);
        auto db = LaunchpadDB::open(path);
        sayBytes(durability::beginLine);
        db->persistRootSync(root, false);
        sayBytes(durability::endLine);
    };
}

Writer defaultsWriter(const QString& path, int entries) {
    return [path, entries](int generation) {
        const QVariantList value = durability::defaultsValue(generation, entries);
        UserDefaults defaults(path);
        sayBytes(durability::beginLine);
        defaults.setObject(QStringLiteral("Layout"), value);
        if (!defaults.lastError().isEmpty()) {
            quit("a write failed");
        }
        sayBytes(durability::endLine);
    };
}

// The launcher's state over the database at path, loaded.
std::unique_ptr<MosaroState> loadedState(const QString& path) {
    LoadGridAction::removeLeftoverTemporaryFiles();
    MosaroState::Environment environment;
    environment.databasePath = path;
    environment.scannerFactory = [] { return std::make_unique<IdleScanner>(); };
    environment.defaults = UserDefaults::standardShared();
    auto state = std::make_unique<MosaroState>(environment);
    runUntil([&] { return state->state() == MosaroState::State::ready || state->errorMessage(); });
    if (!state->isReady()) {
        quit("the database did not load");
    }
    return state;
}

Writer snapshotWriter(const QString& path) {
    return [path](int) {
        const std::unique_ptr<MosaroState> state = loadedState(path);
        sayBytes(durability::beginLine);
        if (!state->createAISnapshot()) {
            quit("the snapshot failed");
        }
        sayBytes(durability::endLine);
    };
}

Writer replacingWriter(const QString& path, const QString& launchpad, const QString& layoutFile) {
    return [=](int generation) {
        // As the launcher starts: its state loads the database.
        const std::unique_ptr<MosaroState> loaded = loadedState(path);
        MosaroState& state = *loaded;
        say("started");
        std::string line;
        if (!readLine(line)) {
            quit("no word to go on");
        }
        sayBytes(durability::beginLine);
        bool finished = false;
        bool succeeded = false;
        switch (generation % 3) {
        case 0:
            state.createNewDatabase([&](bool ok) {
                finished = true;
                succeeded = ok;
            });
            break;
        case 1:
            state.importDatabase(
                launchpad, true, false,
                [&] {
                    finished = true;
                    succeeded = true;
                },
                [&](const Error&) { finished = true; });
            break;
        default: {
            const RootPtr before = state.root();
            LoadGridAction::loadGridFile(layoutFile, state, nullptr);
            runUntil([&] { return state.isReady() && state.root() != before; });
            finished = true;
            succeeded = true;
            break;
        }
        }
        runUntil([&] { return finished; });
        if (!succeeded) {
            quit("a replacement failed");
        }
        // The new database's first save has been written.
        state.db()->drainPersistenceQueue();
        sayBytes(durability::endLine);
    };
}

// Forks a writer for each "go <generation>" line and waits for it to end.
// The server has started no thread when it forks, so the writer starts
// whole.
int serve(const Writer& writer) {
    const pid_t server = ::getpid();
    say("ready");
    std::string line;
    while (readLine(line)) {
        int generation = 0;
        if (std::sscanf(line.c_str(), "go %d", &generation) != 1) {
            quit("unknown command");
        }
        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t pid = ::fork();
        if (pid < 0) {
            quit("fork failed");
        }
        if (pid == 0) {
            // Never outlive the server (the test kills it when it ends).
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != server) {
                std::_Exit(3);
            }
            std::printf("pid %d\n", static_cast<int>(::getpid()));
            std::fflush(stdout);
            writer(generation);
            waitForKill();
        }
        // The counts are read while the writer is still there to read them
        // from, ended but not reaped.
        siginfo_t info;
        std::memset(&info, 0, sizeof info);
        while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0) {
            if (errno != EINTR) {
                quit("lost the writer");
            }
        }
        const long long bytes = writtenBytes(pid);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR) {
                quit("lost the writer");
            }
        }
        std::printf("ended %d %d %lld\n", static_cast<int>(pid), status, bytes);
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    Bundle::setMainBundlePath(QStringLiteral(MOSARO_TEST_BUNDLE_PATH));
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("layout")) {
        return serve(layoutWriter(args[2], args[3].toInt()));
    }
    if (args.size() == 4 && args[1] == QLatin1String("defaults")) {
        return serve(defaultsWriter(args[2], args[3].toInt()));
    }
    if (args.size() == 5 && args[1] == QLatin1String("replace")) {
        return serve(replacingWriter(args[2], args[3], args[4]));
    }
    if (args.size() == 3 && args[1] == QLatin1String("snapshot")) {
        return serve(snapshotWriter(args[2]));
    }
    std::fprintf(stderr, "usage: save_loop layout|defaults|replace|snapshot ...\n");
    return 2;
}

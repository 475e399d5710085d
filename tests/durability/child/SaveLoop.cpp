// Writes without end, for the kill tests: the parent kills a writer with
// SIGKILL at a moment of its choosing and checks what is left on disk.
//
//   save_loop layout <database> <apps>
//       saves layouts <first>, the other one, <first>, ... of <apps>
//       applications over the database
//   save_loop defaults <plist> <entries>
//       sets "Layout" to the defaults values <first>, the other one, ...
//   save_loop replace <database> <launchpad database> <layout file>
//       replaces the database in turn by a new one made from the installed
//       applications (0), by an import of the Launchpad database (1) and by
//       a load of the layout file (2), as the commands of the launcher do,
//       starting with <first>
//
// Starting a program a hundred times costs more than the writes, so this
// one is a server: it does what every writer shares once and says "ready";
// each "go <first>" line on standard input forks a writer, which says
// "pid <n>" and then frames each write or replacement by a "begin" and an
// "end" line. A replacing writer says "started" once its state has loaded
// and goes on at the next line on standard input. When the writer has ended
// (killed), the server says "ended <n> <wait status>" and reads the next
// command. It ends at the end of standard input; a writer dies with it.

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
#include <cstdio>
#include <functional>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace mosaro;

namespace {

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

[[noreturn]] void quit(const char* why) {
    std::fprintf(stderr, "save_loop: %s\n", why);
    std::fflush(stderr);
    std::_Exit(3);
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

using Writer = std::function<void(int first)>;

Writer layoutWriter(const QString& path, int apps) {
    // Both layouts are built once, before any writer is forked.
    const RootPtr layouts[2] = {durability::layout(0, apps), durability::layout(1, apps)};
    return [path, layouts](int first) {
        auto db = LaunchpadDB::open(path);
        for (int generation = first;; ++generation) {
            say(durability::beginLine);
            db->persistRootSync(layouts[generation % 2], false);
            say(durability::endLine);
        }
    };
}

Writer defaultsWriter(const QString& path, int entries) {
    const QVariantList values[2] = {durability::defaultsValue(0, entries),
                                    durability::defaultsValue(1, entries)};
    return [path, values](int first) {
        UserDefaults defaults(path);
        for (int generation = first;; ++generation) {
            say(durability::beginLine);
            defaults.setObject(QStringLiteral("Layout"), values[generation % 2]);
            if (!defaults.lastError().isEmpty()) {
                quit("a write failed");
            }
            say(durability::endLine);
        }
    };
}

Writer replacingWriter(const QString& path, const QString& launchpad, const QString& layoutFile) {
    return [=](int first) {
        // As the launcher starts: its state loads the database.
        LoadGridAction::removeLeftoverTemporaryFiles();
        MosaroState::Environment environment;
        environment.databasePath = path;
        environment.scannerFactory = [] { return std::make_unique<IdleScanner>(); };
        environment.defaults = UserDefaults::standardShared();
        MosaroState state(environment);
        runUntil([&] { return state.state() == MosaroState::State::ready || state.errorMessage(); });
        if (!state.isReady()) {
            quit("the database did not load");
        }
        say("started");
        std::string line;
        if (!readLine(line)) {
            quit("no word to go on");
        }
        for (int round = first;; ++round) {
            say(durability::beginLine);
            bool finished = false;
            bool succeeded = false;
            switch (round % 3) {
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
            say(durability::endLine);
        }
    };
}

// Forks a writer for each "go <first>" line and waits for it to end. The
// server has started no thread when it forks, so the writer starts whole.
int serve(const Writer& writer) {
    const pid_t server = ::getpid();
    say("ready");
    std::string line;
    while (readLine(line)) {
        int first = 0;
        if (std::sscanf(line.c_str(), "go %d", &first) != 1) {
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
            writer(first);
            std::_Exit(0);
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR) {
                quit("lost the writer");
            }
        }
        std::printf("ended %d %d\n", static_cast<int>(pid), status);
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
    std::fprintf(stderr, "usage: save_loop layout|defaults|replace ...\n");
    return 2;
}

// Writes without end, for the kill tests: the parent kills this program with
// SIGKILL at a moment of its choosing and checks what is left on disk.
//
//   save_loop layout <database> <apps> <first>
//       saves layouts <first>, the other one, <first>, ... of <apps>
//       applications over the database
//   save_loop defaults <plist> <entries> <first>
//       sets "Layout" to the defaults values <first>, the other one, ...
//   save_loop replace <database> <launchpad database> <layout file> <first>
//       replaces the database in turn by a new one made from the installed
//       applications (0), by an import of the Launchpad database (1) and by
//       a load of the layout file (2), as the commands of the launcher do,
//       starting with <first>
//
// Each write or replacement is framed by a "begin" and an "end" line.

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

#include <cstdio>
#include <functional>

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

int saveLayouts(const QString& path, int apps, int first) {
    RootPtr layouts[2];
    auto db = LaunchpadDB::open(path);
    for (int generation = first;; ++generation) {
        RootPtr& layout = layouts[generation % 2];
        if (!layout) {
            layout = durability::layout(generation % 2, apps);
        }
        say(durability::beginLine);
        db->persistRootSync(layout, false);
        say(durability::endLine);
    }
}

int writeDefaults(const QString& path, int entries, int first) {
    const QVariantList values[2] = {durability::defaultsValue(0, entries),
                                    durability::defaultsValue(1, entries)};
    UserDefaults defaults(path);
    for (int generation = first;; ++generation) {
        say(durability::beginLine);
        defaults.setObject(QStringLiteral("Layout"), values[generation % 2]);
        if (!defaults.lastError().isEmpty()) {
            quit("a write failed");
        }
        say(durability::endLine);
    }
}

int replaceDatabase(const QString& path, const QString& launchpad, const QString& layoutFile, int first) {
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
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    Bundle::setMainBundlePath(QStringLiteral(MOSARO_TEST_BUNDLE_PATH));
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == QLatin1String("layout")) {
        return saveLayouts(args[2], args[3].toInt(), args[4].toInt());
    }
    if (args.size() == 5 && args[1] == QLatin1String("defaults")) {
        return writeDefaults(args[2], args[3].toInt(), args[4].toInt());
    }
    if (args.size() == 6 && args[1] == QLatin1String("replace")) {
        return replaceDatabase(args[2], args[3], args[4], args[5].toInt());
    }
    std::fprintf(stderr, "usage: save_loop layout|defaults|replace ...\n");
    return 2;
}

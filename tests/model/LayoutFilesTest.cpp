// Saving the grid to a layout file and loading layout files and Launchpad
// archives back, through the file panels and alerts that tests answer.

#include "LaunchpadFixture.h"
#include "ModelFixtures.h"
#include "model/DatabaseCreator.h"
#include "model/LoadGridAction.h"
#include "model/MosaroState.h"
#include "model/SaveGridAction.h"
#include "platform/Bundle.h"
#include "platform/Dialogs.h"
#include "platform/UserDefaults.h"
#include "settings/LanguageManager.h"
#include "settings/MosaroLogger.h"
#include "support/StateTestSupport.h"
#include "support/TestEnvironment.h"
#include "views/overlays/ToastManager.h"

#include <SQLiteCpp/Statement.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// Lines logged in the "general" category, from any thread.
struct GeneralLog {
    // Built on first use, which the language makes thread-safe, so a background thread may log
    // before the test thread has touched it.
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    // Takes no lock itself: a caller must hold mutex() for as long as it uses the reference, as
    // take() and handler() do.
    static QStringList& lines() {
        static QStringList l;
        return l;
    }
    // Returns the lines and empties the list under one lock, so a line logged meanwhile lands
    // either in this result or in the next one. Tests also call it and drop the result, to forget
    // what was logged before the step they look at.
    static QStringList take() {
        std::lock_guard lock(mutex());
        return std::exchange(lines(), {});
    }
    // Qt calls this on the thread that logs, hence the lock. The category can be null, and it is
    // compared by text because equal names need not share a pointer. Nothing is passed on to the
    // earlier handler, so messages of other categories vanish while a test runs.
    static void handler(QtMsgType, const QMessageLogContext& context, const QString& message) {
        if (context.category && std::strcmp(context.category, MosaroLogger::general().categoryName()) == 0) {
            std::lock_guard lock(mutex());
            lines() << message;
        }
    }
};

// The table name is joined into the SQL because SQLite cannot bind an identifier as a parameter.
// Opening read-only makes an absent file throw instead of being created empty and counted.
// COUNT(*) yields a row even for an empty table, so the result of the step needs no check.
int rowCount(const QString& path, const char* table) {
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement count(db, std::string("SELECT COUNT(*) FROM ") + table);
    count.executeStep();
    return count.getColumn(0).getInt();
}

// Zips entries (relative to folder) into archive; links stored as links.
void zipInto(const QString& folder, const QString& archive, const QStringList& entries) {
    QProcess zip;
    // The names in the archive are relative to this folder: without it, zip would look for the
    // entries in the test's own working directory.
    zip.setWorkingDirectory(folder);
    zip.start(QStringLiteral("zip"), QStringList{"-q", "-r", "-y", archive} + entries);
    // A failed ASSERT leaves this helper, not the test that called it; the test is marked failed
    // and carries on.
    ASSERT_TRUE(zip.waitForFinished(-1));
    ASSERT_EQ(zip.exitCode(), 0) << zip.readAllStandardError().toStdString();
}

// A Launchpad database whose apps all carry a bookmark.
void makeBookmarkedLaunchpadDatabase(const QString& path) {
    // SQLite creates the database file but not the folders above it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    makeLaunchpadDatabase(path);
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
    // There is no WHERE, so apps the loader skips get a bookmark too.
    db.exec("UPDATE apps SET bookmark = x'0102'");
}

// What the sample rows give once loaded, in grid order. Page 7 has Alpha, then Beta inside the
// group Tools; page 9 has Gamma inside its group, then Delta. Held stays out with its holding
// page, as do the app without an apps row, the one with a NULL title and the one with a NULL uuid.
// Gamma stays although its bundle id is NULL.
const QStringList launchpadTitles{"Alpha", "Beta", "Gamma", "Delta"};

// Points the main bundle elsewhere for one test.
class BundleOverride {
public:
    explicit BundleOverride(const QString& path) { Bundle::setMainBundlePath(path); }
    // Goes back to the test bundle, not to whatever was set before, so overrides do not nest. As a
    // destructor it also runs when a failed assertion leaves the scope.
    ~BundleOverride() { Bundle::setMainBundlePath(QStringLiteral(MOSARO_TEST_BUNDLE_PATH)); }
};

// Runs each test in a scratch home with its own temporary folder, a clock that moves when told to,
// and dialogs that are recorded and answered at once. Work therefore goes on in two ways: settle()
// for what waits on the clock, waitFor() for what runs on other threads.
class LayoutFilesTest : public EnvironmentTest {
protected:
    ManualClockScope time;
    // Shared by the scanners of every state made through environment(), so with two states in a
    // test its counts are sums. Compare with a count taken beforehand rather than with a fixed
    // number.
    std::shared_ptr<ScannerLog> scanner = std::make_shared<ScannerLog>();
    QString dbPath = layoutDatabasePath(*env);
    QString tmp = env->home() + "/tmp";
    // Null when the variable was not set, which differs from set but empty; TearDown() relies on
    // the difference.
    QByteArray oldTmp = qgetenv("TMPDIR");
    QtMessageHandler oldHandler = nullptr;
    std::vector<Dialogs::Alert> alerts;
    std::vector<Dialogs::FilePanel> panels;
    // Given to save and open panels alike. Empty means the user cancelled, and it stays in force
    // until a test changes it.
    std::optional<QString> panelAnswer;

    void SetUp() override {
        QDir().mkpath(QFileInfo(dbPath).absolutePath());
        QDir().mkpath(tmp);
        qputenv("TMPDIR", QFile::encodeName(tmp));
        // Stops the test if Qt did not take up the new TMPDIR; otherwise the checks for leftovers
        // would look in a folder the program does not use.
        ASSERT_EQ(QDir::tempPath(), QDir::cleanPath(tmp));
        UserDefaults::standard().setBool("OnboardingCompleted", true);
        Dialogs::setAlertHandler([this](const Dialogs::Alert& a) {
            alerts.push_back(a);
            return 0;
        });
        Dialogs::setFilePanelHandler([this](const Dialogs::FilePanel& p) {
            panels.push_back(p);
            return panelAnswer;
        });
        // The list is static and outlives a test, so lines from the test before are dropped here,
        // before the handler begins to collect.
        GeneralLog::take();
        oldHandler = qInstallMessageHandler(&GeneralLog::handler);
    }

    void TearDown() override {
        qInstallMessageHandler(oldHandler);
        // Both dialog handlers capture this fixture, so they must be gone before it is destroyed.
        Dialogs::setAlertHandler(nullptr);
        Dialogs::setFilePanelHandler(nullptr);
        // Setting an unset variable to an empty string would not restore it, so the two cases part
        // here.
        if (oldTmp.isNull()) {
            qunsetenv("TMPDIR");
        } else {
            qputenv("TMPDIR", oldTmp);
        }
    }

    // States differ in their database path alone; they share the scanner log and the user
    // defaults.
    MosaroState::Environment environment(const QString& path) {
        MosaroState::Environment e;
        e.databasePath = path;
        e.scannerFactory = countingScannerFactory(scanner);
        e.defaults = UserDefaults::standardShared();
        return e;
    }

    // Moves the manual clock until the condition holds. The name is qualified because this member
    // hides the function of the same name in the namespace.
    void settle(const std::function<bool()>& done) { test::settle(time, done); }

    // Waits for work on other threads without moving the clock.
    void waitFor(const std::function<bool()>& done) {
        // Twenty seconds of real time, independent of the manual clock, so delayed work on that
        // clock stays put while a test waits here.
        QDeadlineTimer deadline(20000);
        while (!done() && !deadline.hasExpired()) {
            // Results of background work come back through the main thread's event loop, so
            // sleeping alone would wait for something that cannot arrive.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(2);
        }
        // Asks once more after the loop, so a condition that turns true at the very end still
        // counts. On failure it ends this helper and not the test.
        ASSERT_TRUE(done()) << "never happened";
    }

    // The copy or unpacking and its check run in the background: until the
    // import starts (or the load failed).
    void awaitPreparation(const MosaroState& state) {
        // An alert left from an earlier load would end the wait at once, so a test that loads
        // repeatedly clears the alerts before each attempt.
        waitFor([&] { return state.state() == MosaroState::State::loadingApps || !alerts.empty(); });
    }

    // A ready state over a saved tree: the titles on one page, and a group
    // "Tools" holding "Hammer".
    std::unique_ptr<MosaroState> readyState(const QString& path, const QStringList& pageTitles) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        // The tree is written through a connection of its own, and the state then reads it from
        // disk as it would at a normal start.
        auto db = emptyLayoutDatabase(path);
        RootPtr root = rootWithPages(1);
        for (const QString& t : pageTitles) {
            root->pages[0]->insertItem(*app(t));
        }
        // The group goes in after the titles, so {"Keep", "Me"} reads back as Keep, Me, Hammer.
        // The pointer insertItem() returns is the one in the tree, so the page added next belongs
        // to the inserted group.
        auto g = std::static_pointer_cast<LaunchpadGroup>(root->pages[0]->insertItem(*group("Tools")));
        g->addPage()->insertItem(*app("Hammer"));
        db->persistRootSync(root, false);
        // Lets go of this connection before the state opens the same file.
        db.reset();
        auto state = std::make_unique<MosaroState>(environment(path));
        settle([&] { return state->state() == MosaroState::State::ready && state->isReady(); });
        return state;
    }

    // The program's private folder for copies of files being loaded.
    QString loadFolder() const { return LoadGridAction::temporaryFolderPath(); }
    // What lies in the shared temporary folder and in the private one.
    QStringList tempEntries() const {
        // Hidden and System are included so that dot files, FIFOs and dangling links count as
        // leftovers too. A folder that does not exist lists as empty. The names come back bare, so
        // a test puts loadFolder() in front to reach a file.
        const auto all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
        return QDir(tmp).entryList(all) + QDir(loadFolder()).entryList(all);
    }

    void expectLoadAlert() {
        // An ASSERT, because the lines below read alerts[0].
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].title, localized("failed_to_load_grid"));
        // The text is the same for every failed load; the actual reason goes to the log, where the
        // tests look for it.
        EXPECT_EQ(alerts[0].informativeText, localized("invalid_mosaro_file"));
        EXPECT_EQ(alerts[0].style, Dialogs::Alert::Style::warning);
        EXPECT_EQ(alerts[0].buttons, QStringList{"OK"});
    }

    void expectSaveAlertMentioning(const QString& text) {
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].title, localized("failed_to_save_grid"));
        // Unlike the load alert, this one carries the reason in its text, so a test names the part
        // it expects.
        EXPECT_TRUE(alerts[0].informativeText.contains(text)) << alerts[0].informativeText.toStdString();
        EXPECT_EQ(alerts[0].style, Dialogs::Alert::Style::warning);
        EXPECT_EQ(alerts[0].buttons, QStringList{"OK"});
    }
};

} // namespace

// ------------------------------------------------------------------ round trip

TEST_F(LayoutFilesTest, AGridSavedToAFileComesBackInAnotherState) {
    auto source = readyState(dbPath, {"Alpha", "Beta"});
    // An icon and a removed app live outside the tree of pages. They are added here to show that a
    // save takes along more than the grid itself.
    source->db()->withConnection([](SQLite::Database& c) {
        c.exec("INSERT INTO custom_icons (app_path, icon_data, icon_data_mini) "
               "VALUES ('/Applications/Beta.app', x'AABB', x'CC')");
    });
    source->db()->addRemovedApp("com.example.gone", 42.5);
    // An edit the live database has not received.
    AppPtr marked =
        std::static_pointer_cast<MosaroAppNode>(source->root()->pages[0]->insertItem(*app("Unsaved")));
    marked->bookmark = QByteArray("\x01\x02\x03", 3);
    // Lets queued writes finish first. If the edit were merely waiting in the queue, the next
    // check would pass for the wrong reason.
    source->db()->drainPersistenceQueue();
    // The database lacks "Unsaved", so when it turns up in the target later, the saved file must
    // have been made from the tree in memory.
    ASSERT_FALSE(allAppTitles(source->db()->loadTree()).contains("Unsaved"));

    const QString file = env->home() + "/Grids/MyGrid.mosa";
    QDir().mkpath(QFileInfo(file).absolutePath());
    panelAnswer = file;
    ToastManager saveToasts;
    // The save is done when this returns, alerts included; just the toast and the removal of the
    // temporary database come later.
    SaveGridAction::run(*source, &saveToasts);

    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].kind, Dialogs::FilePanel::Kind::save);
    EXPECT_EQ(panels[0].title, "Save Grid File");
    EXPECT_EQ(panels[0].allowedExtensions, QStringList{"mosa"});
    // The suggestion exists before the panel is answered, so it is the program's default name. The
    // test merely picks the same one.
    EXPECT_EQ(panels[0].suggestedName, "MyGrid.mosa");
    EXPECT_TRUE(alerts.empty());
    EXPECT_NO_THROW(DatabaseCreator::validateDatabase(file));
    EXPECT_EQ(rowCount(file, "image_cache"), 0);
    EXPECT_EQ(rowCount(file, "custom_icons"), 1);
    EXPECT_EQ(rowCount(file, "removed_apps"), 1);
    EXPECT_EQ(source->state(), MosaroState::State::ready);
    EXPECT_TRUE(source->isScanning());
    EXPECT_TRUE(GeneralLog::take().contains("Saving grid file: " + file));

    // The toast is posted to the main queue, and the manager adds it on a later turn.
    EXPECT_TRUE(saveToasts.toasts().empty());
    // The first drain runs the posted toast, which posts the manager's own step; the second drain
    // runs that.
    MainQueue::drain();
    MainQueue::drain();
    ASSERT_EQ(saveToasts.toasts().size(), 1u);
    EXPECT_EQ(saveToasts.toasts()[0].message,
              localizedFormat("grid_saved_to_file", QStringLiteral("MyGrid.mosa")));
    EXPECT_TRUE(saveToasts.toasts()[0].message.contains("MyGrid.mosa"));
    EXPECT_EQ(saveToasts.toasts()[0].name, QStringLiteral("MyGrid.mosa")) << "the row may shorten it";
    EXPECT_EQ(saveToasts.toasts()[0].type, ToastType::success);
    EXPECT_EQ(saveToasts.toasts()[0].duration, 3.0);

    // The temporary database goes half a second later.
    ASSERT_EQ(tempEntries().filter(QRegularExpression("^temp_grid_[0-9A-F-]{36}\\.db$")).size(), 1);
    // 0.4 is short of the half second, and 0.2 more makes 0.6, just past it.
    time.advance(0.4);
    EXPECT_EQ(tempEntries().filter("temp_grid_").size(), 1);
    time.advance(0.2);
    EXPECT_TRUE(tempEntries().isEmpty()) << tempEntries().join(", ").toStdString();

    // A second state with a grid of its own loads the file.
    const QString otherDb = env->home() + "/other/db";
    auto target = readyState(otherDb, {"Old"});
    // Away from the first page, so that the return to page 0 after the import can be seen.
    target->setCurrentPageIndex(1);
    const int stopsBefore = scanner->stopped;
    panelAnswer = file;
    // Taken before the load and compared afterwards, since a database opened for writing could
    // change even when no row does.
    const QByteArray originalBytes = fileBytes(file);
    ToastManager loadToasts;
    LoadGridAction::run(*target, &loadToasts);
    // Scanning stops within the call, before the copy is made, so a scan cannot alter the grid
    // while the import is prepared.
    EXPECT_FALSE(target->isScanning());
    awaitPreparation(*target);

    ASSERT_EQ(panels.size(), 2u);
    EXPECT_EQ(panels[1].kind, Dialogs::FilePanel::Kind::open);
    EXPECT_EQ(panels[1].title, "Load Grid File");
    EXPECT_EQ(panels[1].allowedExtensions, (QStringList{"mosa", "lmy"}));
    EXPECT_EQ(target->state(), MosaroState::State::loadingApps);
    EXPECT_FALSE(target->isReady());
    EXPECT_FALSE(target->isScanning());
    EXPECT_GT(scanner->stopped, stopsBefore);
    // The pattern asks for the 36 characters of a UUID in capitals; the name is kept to follow
    // this one copy until it is removed.
    const QStringList copies = tempEntries().filter(QRegularExpression("^temp_load_[0-9A-F-]{36}\\.mosa$"));
    ASSERT_EQ(copies.size(), 1);

    settle([&] { return target->isReady(); });
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(target->state(), MosaroState::State::ready);
    EXPECT_TRUE(target->isScanning());
    EXPECT_EQ(target->currentPageIndex(), 0);
    // "Old" and the target's own Tools group are gone: a load replaces the grid and does not
    // merge. Hammer comes from the file's group, and Unsaved follows it because it was inserted
    // after the group.
    EXPECT_EQ(allAppTitles(target->root()), (QStringList{"Alpha", "Beta", "Hammer", "Unsaved"}));
    AppPtr loaded;
    // The titles were compared as text; this finds the node itself so that its bookmark can be
    // read.
    for (const AppPtr& a : MosaroModel::allApps(target->root())) {
        if (a->title == "Unsaved") {
            loaded = a;
        }
    }
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->bookmark, QByteArray("\x01\x02\x03", 3)); // a layout file keeps bookmarks
    EXPECT_EQ(target->db()->customIconData("/Applications/Beta.app"), QByteArray("\xAA\xBB", 2));
    EXPECT_EQ(target->db()->removedBundleIds(), QSet<QString>{"com.example.gone"});
    EXPECT_EQ(fileBytes(file), originalBytes); // the chosen file is only read

    MainQueue::drain();
    ASSERT_EQ(loadToasts.toasts().size(), 1u);
    EXPECT_EQ(loadToasts.toasts()[0].message,
              localizedFormat("grid_loaded_from_file", QStringLiteral("MyGrid.mosa")));
    EXPECT_EQ(loadToasts.toasts()[0].name, QStringLiteral("MyGrid.mosa")) << "the row may shorten it";
    EXPECT_EQ(loadToasts.toasts()[0].type, ToastType::success);
    EXPECT_EQ(loadToasts.toasts()[0].duration, 3.0);

    // The copy stays for five seconds after the import, then goes.
    EXPECT_TRUE(QFileInfo::exists(loadFolder() + "/" + copies[0]));
    // 4.8 seconds is short of five, and 0.3 more makes 5.1. The drain in between gives a removal
    // that came too early the chance to show.
    time.advance(4.8);
    MainQueue::drain();
    EXPECT_TRUE(QFileInfo::exists(loadFolder() + "/" + copies[0]));
    time.advance(0.3);
    // The clock only starts the removal; the file may go on another thread, so it is polled for in
    // real time.
    waitFor([&] { return !QFileInfo::exists(loadFolder() + "/" + copies[0]); });
    EXPECT_TRUE(tempEntries().isEmpty()) << tempEntries().join(", ").toStdString();
}

TEST_F(LayoutFilesTest, WithoutAToastManagerSaveAndLoadStillWork) {
    auto state = readyState(dbPath, {"Alpha"});
    const QString file = env->home() + "/quiet.mosa";
    panelAnswer = file;
    SaveGridAction::run(*state, nullptr);
    MainQueue::drain();
    EXPECT_TRUE(alerts.empty());
    EXPECT_NO_THROW(DatabaseCreator::validateDatabase(file));

    // Added after the save, so its absence at the end proves that the grid came from the file and
    // not from the state as it stood.
    state->root()->pages[0]->insertItem(*app("Later"));
    LoadGridAction::run(*state, nullptr);
    awaitPreparation(*state);
    settle([&] { return state->isReady(); });
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(allAppTitles(state->root()), (QStringList{"Alpha", "Hammer"}));
}

TEST_F(LayoutFilesTest, SavingOverAFileReplacesItWhole) {
    auto state = readyState(dbPath, {"Alpha"});
    const QString file = env->home() + "/Grids/Over.mosa";
    // Plain text, not a database: were it opened and written into rather than replaced, the save
    // would fail or leave something that does not validate.
    TempEnvironment::writeFile(file, "an older file");
    panelAnswer = file;
    SaveGridAction::run(*state, nullptr);
    EXPECT_TRUE(alerts.empty());
    EXPECT_NO_THROW(DatabaseCreator::validateDatabase(file));
    // Hidden files are listed too, so a half-written neighbour or a leftover journal would show up
    // here.
    EXPECT_EQ(QDir(env->home() + "/Grids").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"Over.mosa"});
    auto saved = LaunchpadDB::open(file);
    EXPECT_EQ(allAppTitles(saved->loadTree()), (QStringList{"Alpha", "Hammer"}));
}

// ------------------------------------------------------------------ save failures

TEST_F(LayoutFilesTest, SavingWithoutADatabaseShowsTheAlert) {
    // No database exists at this path, so the state comes up without one; the next check makes
    // sure of that.
    MosaroState state(environment(dbPath + "-missing"));
    MainQueue::drain();
    ASSERT_FALSE(state.db());
    const QString file = env->home() + "/none.mosa";
    panelAnswer = file;
    ToastManager toasts;
    SaveGridAction::run(state, &toasts);
    // Two turns are what a success toast needs to arrive, so the empty list below means that none
    // was sent.
    MainQueue::drain();
    MainQueue::drain();
    expectSaveAlertMentioning("No database available to save");
    EXPECT_EQ(alerts[0].informativeText,
              localizedFormat("could_not_save_grid_file", QStringLiteral("No database available to save")));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(toasts.toasts().empty());
    EXPECT_TRUE(GeneralLog::take().contains("Failed to save grid file: No database available to save"));
}

TEST_F(LayoutFilesTest, AFailedSaveKeepsTheOldFileAndLeavesNoTemporaryFiles) {
    auto state = readyState(dbPath, {"Alpha"});
    // Compared as a pointer later: a failed save must leave the very same tree object in place,
    // not an equal copy.
    const RootPtr before = state->root();
    const QByteArray dbBefore = fileBytes(dbPath);
    // The string tables are read once, from the real bundle.
    ASSERT_NE(localized("could_not_save_grid_file"), "could_not_save_grid_file");
    // A bundle with a Resources folder but no schema in it, so the lookup itself works and finds
    // nothing.
    const QString emptyBundle = env->home() + "/Empty.app";
    QDir().mkpath(emptyBundle + "/Contents/Resources");

    struct Case {
        const char* name;
        QString destination;
        bool withoutSchema;
        QString mentioned;
    };
    // The cases stop the save at different points: without the schema no temporary database can be
    // built, without the folder there is nowhere to put the result, and a folder at the
    // destination cannot be replaced by a file. The last column is a piece of the alert's text.
    const std::vector<Case> cases{
        {"schema missing", env->home() + "/Grids/Keep.mosa", true, "schema"},
        {"folder missing", env->home() + "/Nowhere/Keep.mosa", false, env->home() + "/Nowhere"},
        {"destination is a folder", env->home() + "/Grids/Folder.mosa", false, "Folder.mosa"},
    };
    TempEnvironment::writeFile(env->home() + "/Grids/Keep.mosa", "the old layout");
    // A folder that bears the name of a layout file.
    QDir().mkpath(env->home() + "/Grids/Folder.mosa");

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.clear();
        panelAnswer = c.destination;
        ToastManager toasts;
        {
            // Filled in for one case and empty for the others. The inner scope ends right after
            // the save, so the checks below run with the normal bundle again.
            std::optional<BundleOverride> bundle;
            if (c.withoutSchema) {
                bundle.emplace(emptyBundle);
            }
            SaveGridAction::run(*state, &toasts);
        }
        MainQueue::drain();
        MainQueue::drain();
        expectSaveAlertMentioning(c.mentioned);
        EXPECT_TRUE(toasts.toasts().empty());
        // No clock has moved, so after a failure the temporary database must go at once and not
        // after the usual half second.
        EXPECT_TRUE(tempEntries().isEmpty()) << tempEntries().join(", ").toStdString();
        EXPECT_EQ(state->root(), before);
        EXPECT_EQ(state->state(), MosaroState::State::ready);
    }
    // The old content survives, which means the destination is not touched until the new file is
    // complete.
    EXPECT_EQ(fileBytes(env->home() + "/Grids/Keep.mosa"), "the old layout");
    EXPECT_TRUE(QFileInfo(env->home() + "/Grids/Folder.mosa").isDir());
    EXPECT_EQ(QDir(env->home() + "/Grids").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"Folder.mosa", "Keep.mosa"}));
    EXPECT_EQ(fileBytes(dbPath), dbBefore);
    // The schema is found again afterwards.
    EXPECT_TRUE(Bundle::main().pathForResource("db", "schema"));
}

// ------------------------------------------------------------------ cancelling

TEST_F(LayoutFilesTest, CancellingEitherPanelDoesNothing) {
    auto state = readyState(dbPath, {"Alpha"});
    const RootPtr before = state->root();
    const QByteArray dbBefore = fileBytes(dbPath);
    const int stopsBefore = scanner->stopped;
    // Drops what start-up logged, so that the empty log further down speaks for the cancelled
    // calls alone.
    GeneralLog::take();
    panelAnswer = std::nullopt;
    ToastManager toasts;

    SaveGridAction::run(*state, &toasts);
    LoadGridAction::run(*state, &toasts);
    // These two take the panel's answer directly and must treat an empty one as cancelled. They
    // open no panel, which is why the count below is two and not four.
    SaveGridAction::saveGridFile(std::nullopt, *state, &toasts);
    LoadGridAction::loadGridFile(std::nullopt, *state, &toasts);
    // Longer than both clean-up delays, half a second and five seconds, so work scheduled by
    // mistake would have run by now.
    time.advance(6.0);

    EXPECT_EQ(panels.size(), 2u);
    EXPECT_TRUE(alerts.empty());
    EXPECT_TRUE(toasts.toasts().empty());
    EXPECT_TRUE(GeneralLog::take().isEmpty());
    EXPECT_EQ(scanner->stopped, stopsBefore);
    EXPECT_TRUE(state->isScanning());
    EXPECT_TRUE(state->isReady());
    EXPECT_EQ(state->root(), before);
    EXPECT_EQ(fileBytes(dbPath), dbBefore);
    EXPECT_TRUE(tempEntries().isEmpty());
}

// ------------------------------------------------------------------ archives

TEST_F(LayoutFilesTest, TheDatabaseOfAnArchiveIsPickedInThreePasses) {
    struct Case {
        QStringList names;
        std::optional<QString> picked;
    };
    // An exact "db" beats an earlier Launchpad.db. After it, "database" and names ending in .db
    // rank alike and the earlier one wins, as the second and third lists show with their order
    // swapped. A name containing "launchpad" comes last. Capitals do not match, so DB and
    // Launchpad are passed over, and a bare ".db" does not count as a name with that ending.
    const std::vector<Case> cases{
        {{"Launchpad.db", "db"}, "db"},
        {{"notes.txt", "database", "x.db"}, "database"},
        {{"x.db", "database"}, "x.db"},
        {{"my launchpad copy", "db.sqlite"}, "my launchpad copy"},
        {{"LaunchpadBackup.sqlite"}, std::nullopt},
        {{"DB", "Database", "copy.DB", "Launchpad"}, std::nullopt},
        {{".db", "db.bak"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.join(", ").toStdString());
        EXPECT_EQ(LoadGridAction::pickDatabase(c.names), c.picked);
    }
}

TEST_F(LayoutFilesTest, AnArchiveIsUnpackedFlatAndItsDatabaseFound) {
    struct Entry {
        QString path;
        bool database;
    };
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        std::optional<QString> found; // nothing: "LoadGridError" 2
    };
    // Entries marked false hold plain text. If the wrong one were picked, the validation would
    // fail as well as the name check.
    const std::vector<Case> cases{
        {"db inside a folder", {{"folder/db", true}}, "db"},
        {"db wins over Launchpad.db", {{"Launchpad.db", false}, {"db", true}}, "db"},
        {"a .db file deep down", {{"a/b/Copy.db", true}, {"readme.txt", false}}, "Copy.db"},
        {"only a backup", {{"LaunchpadBackup.sqlite", true}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The position in the list gives each case its own folder, so files of one case cannot end
        // up in the archive of the next.
        const QString stage = env->home() + "/stage-" + QString::number(&c - cases.data());
        QStringList tops;
        for (const Entry& e : c.entries) {
            const QString path = stage + "/" + e.path;
            QDir().mkpath(QFileInfo(path).absolutePath());
            if (e.database) {
                makeLaunchpadDatabase(path);
            } else {
                TempEnvironment::writeFile(path, "not it");
            }
            // zip is given the top-level names and walks down from there: "a/b/Copy.db" becomes
            // "a".
            tops << e.path.section('/', 0, 0);
        }
        // Two files under one top folder would otherwise list that folder twice.
        tops.removeDuplicates();
        const QString archive = stage + ".lmy";
        zipInto(stage, archive, tops);

        if (c.found) {
            const QString db = LoadGridAction::extractLmyArchive(archive);
            EXPECT_EQ(QFileInfo(db).fileName(), *c.found);
            // Going up twice from the database leads to the private folder, so each archive is
            // unpacked in a subfolder of its own directly below it.
            EXPECT_EQ(QFileInfo(QFileInfo(db).absolutePath()).absolutePath(), loadFolder());
            EXPECT_NO_THROW(DatabaseCreator::validateDatabase(db));
            // Flat: no folders came out of the archive.
            EXPECT_TRUE(
                QDir(QFileInfo(db).absolutePath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
            // On success the caller owns the unpacked folder and has to remove it. On an error the
            // extraction removes it itself, which the check after the branches confirms.
            LoadGridAction::cleanUpTemporaryFiles(QFileInfo(db).absolutePath());
        } else {
            try {
                LoadGridAction::extractLmyArchive(archive);
                // Reached when nothing was thrown; without it a silent success would pass the
                // test.
                ADD_FAILURE() << "no error";
            } catch (const Error& e) {
                EXPECT_EQ(e.domain(), "LoadGridError");
                EXPECT_EQ(e.code(), 2);
                EXPECT_EQ(e.description(), "No database file found in .lmy archive");
            }
        }
        EXPECT_TRUE(tempEntries().isEmpty()) << tempEntries().join(", ").toStdString();
    }
}

TEST_F(LayoutFilesTest, LinksInAnArchiveAreNotTakenForTheDatabase) {
    // "a.db" points outside the folder, "db" at a file inside it; only
    // "real.db" is a file of its own.
    const QString decoy = env->home() + "/decoy/db";
    QDir().mkpath(QFileInfo(decoy).absolutePath());
    // Made without rows: if the link to it were followed, the load at the end would give an empty
    // grid instead of the sample titles.
    makeLaunchpadDatabase(decoy, false);
    const QString stage = env->home() + "/stage";
    QDir().mkpath(stage);
    makeLaunchpadDatabase(stage + "/real.db");
    // The names are chosen to tempt the picker: "db" would win by name and "a.db" also has a
    // matching ending, so nothing but being links rules them out.
    ASSERT_TRUE(QFile::link(decoy, stage + "/a.db"));
    ASSERT_TRUE(QFile::link("real.db", stage + "/db"));
    zipInto(stage, env->home() + "/linked.lmy", {"a.db", "db", "real.db"});

    const QString db = LoadGridAction::extractLmyArchive(env->home() + "/linked.lmy");
    EXPECT_EQ(QFileInfo(db).fileName(), "real.db");
    const QString folder = QFileInfo(db).absolutePath();
    // unzip did make the links
    ASSERT_TRUE(QFileInfo(folder + "/a.db").isSymLink());
    // Without these checks the test would also pass if the links had been lost on the way into the
    // archive, and would then prove nothing.
    ASSERT_TRUE(QFileInfo(folder + "/db").isSymLink());
    LoadGridAction::cleanUpTemporaryFiles(folder);
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(QFileInfo::exists(decoy)); // the link went, not its target

    // The same archive once more, now through the whole load, to show that the picked database is
    // the one imported.
    auto state = readyState(dbPath, {"Mine"});
    panelAnswer = env->home() + "/linked.lmy";
    LoadGridAction::run(*state, nullptr);
    awaitPreparation(*state);
    settle([&] { return state->isReady(); });
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(allAppTitles(state->root()), launchpadTitles);
}

TEST_F(LayoutFilesTest, LoadingAnArchiveClearsBookmarksAndCleansUpLater) {
    auto state = readyState(dbPath, {"Mine"});
    const QString stage = env->home() + "/stage";
    // Bookmarks are set so that their absence after the load means something. A .mosa file keeps
    // its bookmarks, an archive loses them.
    makeBookmarkedLaunchpadDatabase(stage + "/Backup/db");
    const QString archive = env->home() + "/My Layout.lmy";
    zipInto(stage, archive, {"Backup"});
    const QByteArray archiveBytes = fileBytes(archive);

    panelAnswer = archive;
    ToastManager toasts;
    LoadGridAction::run(*state, &toasts);
    awaitPreparation(*state);
    EXPECT_EQ(state->state(), MosaroState::State::loadingApps);
    // The archive is read where it lies and not copied first, so the unpacked folder is the one
    // entry.
    const QStringList folders = tempEntries();
    ASSERT_EQ(folders.size(), 1);
    EXPECT_TRUE(QFileInfo(loadFolder() + "/" + folders[0]).isDir());
    // The folder's name must parse as a UUID, and the next line wants it in capitals.
    EXPECT_FALSE(QUuid::fromString(folders[0]).isNull());
    EXPECT_EQ(folders[0], folders[0].toUpper());

    settle([&] { return state->isReady(); });
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(allAppTitles(state->root()), launchpadTitles);
    for (const AppPtr& a : MosaroModel::allApps(state->root())) {
        EXPECT_FALSE(a->bookmark) << a->title.toStdString();
    }
    EXPECT_EQ(fileBytes(archive), archiveBytes);
    MainQueue::drain();
    ASSERT_EQ(toasts.toasts().size(), 1u);
    EXPECT_EQ(toasts.toasts()[0].message,
              localizedFormat("grid_loaded_from_file", QStringLiteral("My Layout.lmy")));

    // The unpacked folder follows the same five-second rule as a copied layout file: still there
    // at 4.8 seconds, gone after 5.1.
    time.advance(4.8);
    MainQueue::drain();
    EXPECT_TRUE(QFileInfo(loadFolder() + "/" + folders[0]).isDir());
    time.advance(0.3);
    waitFor([&] { return tempEntries().isEmpty(); });
}

// ------------------------------------------------------------------ archive limits

namespace {

// A file of zeros that takes no room on disk.
void sparseFile(const QString& path, qint64 size) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Growing an empty file leaves a hole that reads as zeros. It compresses to very little, so a
    // small archive can hold a large entry.
    ASSERT_TRUE(file.resize(size));
}

// Makes the archive claim every entry unpacks to `claimed` bytes.
void understateSizes(const QString& archive, quint32 claimed) {
    // Finds the headers by their signatures in the raw bytes and overwrites the size fields in
    // place. No byte is added or removed, so the offsets stored in the archive still hold.
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // Zip stores numbers with the low byte first, whatever the machine's own order. The field is
    // four bytes long, which is why the parameter is a quint32.
    auto put = [&](qsizetype at) { qToLittleEndian(claimed, bytes.data() + at); };
    // The unpacked size is stored twice, once before the entry's data and once in the directory at
    // the end, so both are changed to agree. It lies 22 bytes into the first header and 24 into
    // the second, counted from the signature.
    for (qsizetype at = bytes.indexOf("PK\x03\x04"); at >= 0; at = bytes.indexOf("PK\x03\x04", at + 4)) {
        put(at + 22); // local header
    }
    for (qsizetype at = bytes.indexOf("PK\x01\x02"); at >= 0; at = bytes.indexOf("PK\x01\x02", at + 4)) {
        put(at + 24); // central directory
    }
    // Reading left the position at the end; without going back, the changed bytes would be
    // appended instead of replacing the old ones.
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

} // namespace

TEST_F(LayoutFilesTest, AnArchiveIsUnpackedOnlyWithinItsLimits) {
    const QString stage = env->home() + "/stage";
    QDir().mkpath(stage);
    makeLaunchpadDatabase(stage + "/db");
    // 30 MB, or 31457280 bytes, against a limit of 1048576 in the cases that are meant to fail.
    sparseFile(stage + "/zeros", 30 * 1024 * 1024);
    zipInto(stage, env->home() + "/good.lmy", {"db"});
    zipInto(stage, env->home() + "/bomb.lmy", {"db", "zeros"});
    QFile::copy(env->home() + "/bomb.lmy", env->home() + "/liar.lmy");
    // Two entries claiming 1000 bytes add up to 2000, well below the limit. The listing therefore
    // raises no objection, and the size has to be caught while the data comes out.
    understateSizes(env->home() + "/liar.lmy", 1000);
    const QString fifo = env->home() + "/fifo.lmy";
    // Nothing ever writes to this FIFO, so unzip waits on it without end and the time limit has to
    // stop it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    const qint64 megabyte = 1024 * 1024;
    struct Case {
        QString archive;
        LoadGridAction::ArchiveLimits limits;
        int code; // 0: unpacked
    };
    // Each case gives the byte limit, then the time limit. bomb.lmy appears twice: refused at 1 MB
    // and unpacked at 64 MB, which shows that the limit decides and not the file.
    const std::vector<Case> cases{
        {env->home() + "/good.lmy", {megabyte, 60000}, 0},
        {env->home() + "/bomb.lmy", {megabyte, 60000}, 3}, // by the listing
        {env->home() + "/liar.lmy", {megabyte, 60000}, 3}, // while unpacking
        {env->home() + "/bomb.lmy", {64 * megabyte, 60000}, 0},
        {fifo, {megabyte, 300}, 4}, // never ends by itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1 within %2 bytes").arg(c.archive).arg(c.limits.maxTotalBytes).toStdString());
        try {
            const QString db = LoadGridAction::extractLmyArchive(c.archive, c.limits);
            // Fails when an archive that should have been refused gets through.
            EXPECT_EQ(c.code, 0) << "unpacked";
            EXPECT_EQ(QFileInfo(db).fileName(), "db");
            LoadGridAction::cleanUpTemporaryFiles(QFileInfo(db).absolutePath());
        } catch (const Error& e) {
            EXPECT_EQ(e.domain(), "LoadGridError");
            EXPECT_EQ(e.code(), c.code) << e.description().toStdString();
        }
        // Holds for the refused archives too, so what was unpacked before the limit struck has
        // been removed.
        EXPECT_TRUE(tempEntries().isEmpty()) << tempEntries().join(", ").toStdString();
    }
}

TEST_F(LayoutFilesTest, AnArchiveIsUnpackedWhileTheWindowStaysLiveAndABombKeepsTheLayout) {
    auto state = readyState(dbPath, {"Keep", "Me"});
    const RootPtr before = state->root();
    const QByteArray dbBefore = fileBytes(dbPath);
    // An archive that is not there until the test writes it.
    const QString fifo = env->home() + "/slow.lmy";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ToastManager toasts;
    // The FIFO has no writer yet, so unpacking cannot finish. That the call returns at all shows
    // that the work is done elsewhere.
    LoadGridAction::loadGridFile(fifo, *state, &toasts);

    bool ranMeanwhile = false;
    // A task posted now can run only if the main thread is free while unzip waits.
    MainQueue::async([&] { ranMeanwhile = true; });
    waitFor([&] { return ranMeanwhile; });
    EXPECT_TRUE(alerts.empty());
    EXPECT_TRUE(state->isReady());
    // Now the archive arrives, empty: a writer comes (once unzip waits to
    // read) and goes.
    QDeadlineTimer deadline(20000);
    int writer = -1;
    while (writer < 0 && !deadline.hasExpired()) {
        // Opening a FIFO for writing without blocking fails until someone has it open for reading.
        // The loop thus retries until unzip is there; a blocking open could hang the test if unzip
        // never came.
        writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        QThread::msleep(5);
    }
    ASSERT_GE(writer, 0);
    ::close(writer);
    awaitPreparation(*state);
    MainQueue::drain();
    expectLoadAlert();

    // A bomb: far more inside than the limit allows.
    LoadGridAction::setArchiveLimits({1024 * 1024, 60000});
    // The limits are static and would carry over into later tests. The destructor puts the
    // defaults back even when an ASSERT ends the test early.
    struct Restore {
        ~Restore() { LoadGridAction::setArchiveLimits({}); }
    } restore;
    const QString stage = env->home() + "/stage";
    QDir().mkpath(stage);
    makeLaunchpadDatabase(stage + "/db");
    sparseFile(stage + "/zeros", 30 * 1024 * 1024);
    zipInto(stage, env->home() + "/bomb.lmy", {"db", "zeros"});
    // With the sizes understated the listing passes, so the load fails in the middle of unpacking.
    understateSizes(env->home() + "/bomb.lmy", 1000);
    // The alert of the first load would end the next wait at once and spoil the count of one.
    alerts.clear();
    GeneralLog::take();
    LoadGridAction::loadGridFile(env->home() + "/bomb.lmy", *state, &toasts);
    awaitPreparation(*state);
    MainQueue::drain();
    expectLoadAlert();
    // 1024 * 1024 is the 1048576 in the message.
    EXPECT_EQ(GeneralLog::take().filter("The .lmy archive unpacks to more than 1048576 bytes").size(), 1);

    EXPECT_TRUE(state->isScanning());
    EXPECT_EQ(state->state(), MosaroState::State::ready);
    // Checked after both failures together: neither the empty archive nor the oversized one
    // replaced the tree.
    EXPECT_EQ(state->root(), before);
    EXPECT_EQ(fileBytes(dbPath), dbBefore);
    EXPECT_TRUE(toasts.toasts().empty());
    EXPECT_TRUE(tempEntries().isEmpty()) << tempEntries().join(", ").toStdString();
}

// ------------------------------------------------------------------ load failures

TEST_F(LayoutFilesTest, AFileThatCannotBeLoadedChangesNothing) {
    const QString files = env->home() + "/files";
    QDir().mkpath(files);
    // A zip archive with a good database, named in capitals.
    QDir().mkpath(files + "/zipped");
    QDir().mkpath(files + "/backup");
    makeLaunchpadDatabase(files + "/zipped/db");
    zipInto(files + "/zipped", files + "/Layout.LMY", {"db"});
    // A backup without anything that looks like the database.
    makeLaunchpadDatabase(files + "/backup/LaunchpadBackup.sqlite");
    zipInto(files + "/backup", files + "/backup.lmy", {"LaunchpadBackup.sqlite"});
    TempEnvironment::writeFile(files + "/text.lmy", "this is not a zip archive");
    // The right size for a database page but without SQLite's header, so the file opens and the
    // first query fails.
    TempEnvironment::writeFile(files + "/garbage.mosa", QByteArray(4096, '\x5a'));
    {
        // The block closes the connection, so the file is complete before it is loaded.
        SQLite::Database partial((files + "/partial.mosa").toStdString(),
                                 SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // These three tables get the check as far as categories, the one named in the expected log
        // line.
        partial.exec("CREATE TABLE items (x); CREATE TABLE apps (y); CREATE TABLE groups (z);");
    }

    struct Case {
        QString file;
        QString logged; // in the "Failed to load grid file" line
    };
    // Each reason differs in the log while the alert stays the same. Layout.LMY shows that the
    // ending is matched with its case: in capitals it is not treated as an archive, so the zip
    // itself is checked as a database and refused although its content is good.
    const std::vector<Case> cases{
        {files + "/Layout.LMY", "Failed to validate table items"},
        {files + "/backup.lmy", "No database file found in .lmy archive"},
        {files + "/text.lmy", "Failed to extract .lmy file"},
        {files + "/garbage.mosa", "Failed to validate table items"},
        {files + "/partial.mosa", "Missing required table: categories"},
        {files + "/absent.mosa", "absent.mosa"},
        {files, "files"},
    };

    auto state = readyState(dbPath, {"Keep", "Me"});
    // A successful load goes back to page 0, so staying on page 1 shows that none took place.
    state->setCurrentPageIndex(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const RootPtr before = state->root();
        const QByteArray dbBefore = fileBytes(dbPath);
        const QByteArray fileBefore = fileBytes(c.file);
        alerts.clear();
        GeneralLog::take();
        ToastManager toasts;

        LoadGridAction::loadGridFile(c.file, *state, &toasts);
        EXPECT_FALSE(state->isScanning()); // until the alert's turn
        // Even for a file that does not exist the alert comes on a later turn, not from within the
        // call.
        EXPECT_TRUE(alerts.empty());
        EXPECT_TRUE(state->isReady());
        awaitPreparation(*state);

        expectLoadAlert();
        EXPECT_TRUE(state->isScanning());
        EXPECT_TRUE(state->isReady());
        EXPECT_EQ(state->state(), MosaroState::State::ready);
        EXPECT_EQ(state->root(), before);
        EXPECT_EQ(state->currentPageIndex(), 1);
        EXPECT_EQ(allAppTitles(state->root()), (QStringList{"Keep", "Me", "Hammer"}));
        EXPECT_EQ(fileBytes(dbPath), dbBefore);
        EXPECT_EQ(fileBytes(c.file), fileBefore);
        EXPECT_TRUE(toasts.toasts().empty());
        EXPECT_TRUE(tempEntries().isEmpty()) << tempEntries().join(", ").toStdString();
        // One line per failure: the error must not be logged again on its way up.
        const QStringList failures = GeneralLog::take().filter("Failed to load grid file: ");
        ASSERT_EQ(failures.size(), 1);
        EXPECT_TRUE(failures[0].contains(c.logged)) << failures[0].toStdString();
    }
    ASSERT_TRUE(state->db());
    // Read back through the state's own connection, which shows that the database is still open
    // and usable after the whole series of failures.
    EXPECT_EQ(allAppTitles(state->db()->loadTree()), (QStringList{"Keep", "Me", "Hammer"}));
}

TEST_F(LayoutFilesTest, AnImportThatFailsAfterTheCheckShowsTheAlertAndCleansUpAtOnce) {
    // All six tables are there, but the rows cannot be read as a grid.
    const QString file = env->home() + "/odd.mosa";
    {
        SQLite::Database odd(file.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // The check looks for the tables by name and not at their columns, so one made-up column
        // in each is enough to pass it.
        odd.exec("CREATE TABLE items (x); CREATE TABLE apps (y); CREATE TABLE groups (z);"
                 "CREATE TABLE categories (c); CREATE TABLE app_sources (s); CREATE TABLE image_cache (i);");
    }
    EXPECT_NO_THROW(DatabaseCreator::validateDatabase(file));

    auto state = readyState(dbPath, {"Keep"});
    const QByteArray dbBefore = fileBytes(dbPath);
    ToastManager toasts;
    panelAnswer = file;
    LoadGridAction::run(*state, &toasts);
    awaitPreparation(*state);
    // The import has begun, so the check let the file through and what fails next is the import
    // itself.
    EXPECT_EQ(state->state(), MosaroState::State::loadingApps);
    settle([&] { return !alerts.empty(); });

    expectLoadAlert();
    // Unlike after a success, the copy does not stay for five seconds.
    EXPECT_TRUE(tempEntries().isEmpty()) << tempEntries().join(", ").toStdString();
    EXPECT_EQ(state->state(), MosaroState::State::ready);
    EXPECT_TRUE(state->isReady());
    EXPECT_TRUE(state->isScanning());
    // Byte for byte the same, so the failed import wrote nothing to the live database.
    EXPECT_EQ(fileBytes(dbPath), dbBefore);
    ASSERT_TRUE(state->db());
    EXPECT_EQ(allAppTitles(state->db()->loadTree()), (QStringList{"Keep", "Hammer"}));
    MainQueue::drain();
    EXPECT_TRUE(toasts.toasts().empty());
    EXPECT_EQ(GeneralLog::take().filter("Failed to load grid file: ").size(), 1);
}

// ------------------------------------------------------------------ temporary files

TEST_F(LayoutFilesTest, TemporaryCopiesNeverShareANameAndCleanUpReportsWhatIsGone) {
    const QString file = env->home() + "/a.mosa";
    TempEnvironment::writeFile(file, "layout");
    const QString first = LoadGridAction::copyToTemp(file);
    // The same source twice in quick succession: a name made from the file name or the time could
    // collide here.
    const QString second = LoadGridAction::copyToTemp(file);
    EXPECT_NE(first, second);
    EXPECT_EQ(fileBytes(first), "layout");
    EXPECT_EQ(QFileInfo(first).absolutePath(), loadFolder());

    GeneralLog::take();
    LoadGridAction::cleanUpTemporaryFiles(first);
    // The second call finds nothing to remove and reports that in the log instead of throwing.
    // Exactly one line is expected, so the first call, which succeeded, must have logged nothing.
    LoadGridAction::cleanUpTemporaryFiles(first);
    const QStringList lines = GeneralLog::take();
    EXPECT_TRUE(lines.filter("Failed to clean up temporary files at " + first).size() == 1)
        << lines.join("\n").toStdString();
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_TRUE(QFileInfo::exists(second));
    EXPECT_EQ(fileBytes(file), "layout");
}

TEST_F(LayoutFilesTest, OnlyARegularFileWithinTheLimitIsCopiedForLoading) {
    const QString small = env->home() + "/small.mosa";
    TempEnvironment::writeFile(small, "layout");
    const QString big = env->home() + "/big.mosa";
    // 2 MB, twice the limit passed to copyToTemp() below.
    sparseFile(big, 2 * 1024 * 1024);
    const QString fifo = env->home() + "/fifo.mosa";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString device = env->home() + "/zero.mosa";
    // A link to a device that never ends. It has no useful size, so a size check made beforehand
    // would not stop the copy.
    ASSERT_TRUE(QFile::link("/dev/zero", device));
    const QString folder = env->home() + "/folder.mosa";
    ASSERT_TRUE(QDir().mkpath(folder));

    const qint64 megabyte = 1024 * 1024;
    struct Case {
        QString path;
        const char* reason; // empty: copied
    };
    // A FIFO without a writer and an endless device must fail at once, not
    // block the queue or fill the disk.
    const std::vector<Case> cases{
        {small, ""},
        {big, "larger than"},
        {fifo, "not a regular file"},
        {device, "not a regular file"},
        {folder, "not a regular file"},
        {env->home() + "/missing.mosa", "No such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        try {
            const QString copy = LoadGridAction::copyToTemp(c.path, megabyte);
            // Fails when something was copied that has a reason to be refused.
            EXPECT_STREQ(c.reason, "") << "copied";
            EXPECT_EQ(fileBytes(copy), "layout");
            LoadGridAction::cleanUpTemporaryFiles(copy);
        } catch (const Error& e) {
            EXPECT_TRUE(e.description().contains(c.reason)) << e.description().toStdString();
            // An empty reason is contained in every text, so the line above would let a failure of
            // small.mosa through. This one catches it.
            EXPECT_NE(*c.reason, '\0') << e.description().toStdString();
        }
        EXPECT_TRUE(tempEntries().isEmpty()) << tempEntries().join(", ").toStdString();
    }
}

TEST_F(LayoutFilesTest, ChoosingAFifoAsALayoutFileEndsInAnAlertAndKeepsTheLayout) {
    auto state = readyState(dbPath, {"Keep", "Me"});
    const QByteArray dbBefore = fileBytes(dbPath);
    const QString fifo = env->home() + "/pipe.mosa";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ToastManager toasts;
    // Opening a FIFO without a writer for reading would block, so the kind of file has to be known
    // before anything is read from it.
    LoadGridAction::loadGridFile(fifo, *state, &toasts);
    awaitPreparation(*state);
    settle([&] { return !alerts.empty(); });

    expectLoadAlert();
    EXPECT_TRUE(state->isScanning());
    EXPECT_EQ(fileBytes(dbPath), dbBefore);
    EXPECT_TRUE(tempEntries().isEmpty()) << tempEntries().join(", ").toStdString();
}

TEST_F(LayoutFilesTest, CopiesOfLoadedFilesStayInAPrivateFolderAndGoAtTheNextStart) {
    const QString file = env->home() + "/a.mosa";
    TempEnvironment::writeFile(file, "layout");
    auto modeOf = [](const QString& path) {
        // lstat looks at a link itself rather than its target, so a link in place of the folder
        // would not pass for it. EXPECT is used because ASSERT cannot stand in a lambda that
        // returns a value; info starts as zeros, so a failure gives mode 0.
        struct stat info {};
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
        // Drops the file type and keeps the permission bits, so a folder open to its owner alone
        // gives 0700.
        return info.st_mode & 07777;
    };
    const QString copy = LoadGridAction::copyToTemp(file);
    EXPECT_EQ(QFileInfo(copy).absolutePath(), loadFolder());
    EXPECT_EQ(modeOf(loadFolder()), 0700u);
    EXPECT_EQ(QFileInfo(loadFolder()).ownerId(), ::geteuid());
    // The shared temporary folder stays empty, so the private folder is not inside it and other
    // programs do not meet the copies there.
    EXPECT_TRUE(QDir(tmp).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

    // A folder opened up to others is closed again before anything goes in.
    ASSERT_EQ(::chmod(QFile::encodeName(loadFolder()).constData(), 0755), 0);
    // The copy has to put the mode back itself, because the folder already exists and creating it
    // would change nothing.
    const QString second = LoadGridAction::copyToTemp(file);
    EXPECT_EQ(modeOf(loadFolder()), 0700u);

    // The program quit before it cleaned up: the next start does.
    LoadGridAction::removeLeftoverTemporaryFiles();
    // Neither copy was cleaned up by name, so the sweep goes by what lies in the folder and needs
    // no record of what was put there.
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_FALSE(QFileInfo::exists(second));
    EXPECT_EQ(fileBytes(file), "layout");
}

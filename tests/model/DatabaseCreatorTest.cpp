/*
 * The tests run DatabaseCreator on real SQLite files: creating an empty layout, validating a file,
 * importing a cleaned copy, installing a file over an existing one, keeping dated copies, and
 * building the first tree of apps. Most of them note the bytes and folder listings, make one call,
 * then compare again, so a stray journal or leftover copy fails the test as surely as a wrong row.
 * An import goes through three calls in order: a temporary name beside the destination, a prepared
 * copy under that name, then its installation. The bundle path, the message handler, the file sync
 * hook and HOME are shared by the whole process, so whatever changes one has to see it put back
 * before the next test.
 */
#include "model/DatabaseCreator.h"
#include "LaunchpadFixture.h"
#include "ModelFixtures.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "platform/RegularFile.h"
#include "settings/Error.h"
#include "settings/Utils.h"
#include "support/StateTestSupport.h"
#include "support/TestEnvironment.h"

#include <SQLiteCpp/Statement.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// A missing file or a folder gives the same marker text on each call, so before-and-after
// comparisons work for them too. The marker also keeps an unreadable file apart from an empty one,
// which gives no bytes.
QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Hidden and system entries are listed as well, so dot files and dangling links cannot slip past a
// test that expects an exact listing. Sorting by name lets callers compare against a fixed list.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

qint64 countOf(SQLite::Database& db, const std::string& sql) {
    SQLite::Statement s(db, sql);
    // The step's result is not checked because a COUNT query gives exactly one row, even over an
    // empty table. Pass only queries that are sure to give a row.
    s.executeStep();
    return s.getColumn(0).getInt64();
}

// "type:name" of every schema object, with its SQL.
QStringList schemaOf(const QString& path) {
    // Opening read-only keeps the snapshot from changing the bytes that the caller compares
    // afterwards.
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
    // Ordering by type and name makes two snapshots comparable whatever order the objects were
    // created in.
    SQLite::Statement s(db, "SELECT type, name, sql FROM sqlite_master ORDER BY type, name");
    QStringList out;
    while (s.executeStep()) {
        out << QString::fromStdString(s.getColumn(0).getString() + ":" + s.getColumn(1).getString() + " " +
                                      s.getColumn(2).getString());
    }
    return out;
}

QStringList columnsOf(SQLite::Database& db, const std::string& table) {
    SQLite::Statement s(db, "SELECT name FROM pragma_table_info(?) ORDER BY cid");
    s.bind(1, table);
    QStringList names;
    while (s.executeStep()) {
        names << QString::fromStdString(s.getColumn(0).getString());
    }
    return names;
}

// Runs f and hands back the Error it threw; fails the test when it threw none.
std::optional<Error> errorOf(const std::function<void()>& f) {
    // Only Error is caught here. Another exception type passes through and fails the test under
    // its own message.
    try {
        f();
    } catch (const Error& e) {
        return e;
    }
    // ADD_FAILURE marks the test as failed but does not stop it, so callers must check the
    // optional before they read it.
    ADD_FAILURE() << "no error thrown";
    return std::nullopt;
}

// Info and higher lines of the database logger while alive.
class LogCapture {
public:
    // Qt has one message handler for the whole process. While this object lives, messages of every
    // category come here and are not passed on to the previous handler. Captures must not be
    // nested, because the inner one empties the shared list when it ends.
    LogCapture() { previous_ = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture() {
        qInstallMessageHandler(previous_);
        // The list outlives the object, so it is emptied here to let the next capture start with
        // no lines.
        lines().clear();
    }
    // The handler is a plain function pointer without an instance, so the lines have to live in
    // static storage.
    static QStringList& lines() {
        static QStringList captured;
        return captured;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        // The category is compared as a QByteArray, by content; comparing the two char pointers
        // would only test their addresses.
        if (type != QtDebugMsg && QByteArray(context.category) == "Mosaro.database") {
            lines() << message;
        }
    }
    QtMessageHandler previous_ = nullptr;
};

// Points the main bundle elsewhere for a test, then back at the built one.
class MainBundleScope {
public:
    explicit MainBundleScope(const QString& path) { Bundle::setMainBundlePath(path); }
    // The path restored is the one set at build time, not the one in force before, so an inner
    // scope would undo an outer one.
    ~MainBundleScope() { Bundle::setMainBundlePath(QStringLiteral(MOSARO_TEST_BUNDLE_PATH)); }
};

// Fixture for all the tests here. It gives each one a folder below the environment's home, and a
// way to make a source database full of things an import has to strip.
class DatabaseFiles : public EnvironmentTest {
protected:
    void SetUp() override { QDir().mkpath(dir()); }
    // A folder of the test's own, so listings hold only what the test made.
    QString dir() const { return env->home() + "/files"; }

    // A Launchpad database with every trigger the Launchpad keeps, one with
    // an awkward name, a view, bookmarks and cached icons.
    QString makeImportSource(const QString& path) {
        // The file has to exist before the next line, which opens it without the create flag and
        // would throw otherwise.
        makeLaunchpadDatabase(path);
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
        for (const char* name : {"update_items_order_backwards", "update_item_parent", "insert_item",
                                 "app_inserted", "app_deleted", "item_deleted"}) {
            // The triggers share one body and differ only in name. The import tests expect no
            // trigger at all to remain, so clean-up that missed one of these names would show in
            // the count.
            db.exec(std::string("CREATE TRIGGER ") + name +
                    " AFTER DELETE ON groups BEGIN DELETE FROM dbinfo WHERE key = 'x'; END;");
        }
        // The doubled quote stands for a single one inside the name, so a DROP statement that
        // pasted the name in unescaped would be malformed. If this trigger survived, the first
        // insert into apps would empty items.
        db.exec("CREATE TRIGGER \"odd \"\" name\" AFTER INSERT ON apps BEGIN DELETE FROM items; END;");
        db.exec("CREATE VIEW app_titles AS SELECT title FROM apps;");
        // The apostrophe needs no escape inside double quotes, but it would end a single-quoted
        // SQL string early.
        db.exec("CREATE VIEW \"it's a view\" AS SELECT uuid FROM items;");
        // Two rows get a bookmark. That is where the expected count of 2 comes from when an import
        // keeps bookmarks, against 0 when it clears them.
        db.exec("UPDATE apps SET bookmark = x'0102' WHERE item_id IN (10, 14);");
        // One cached icon is enough to make the later count of zero in image_cache mean that rows
        // were really removed.
        db.exec("INSERT INTO image_cache (item_id, size_big, size_mini, image_data) VALUES (14, 256, 60, "
                "x'01');");
        return path;
    }
};

} // namespace

TEST_F(DatabaseFiles, RequiredTablesInTestOrder) {
    // The order is part of the contract: validation names the first missing table in this
    // sequence, and the expected messages in the next test depend on it.
    EXPECT_EQ(DatabaseCreator::requiredTables(),
              QStringList({"items", "apps", "groups", "categories", "app_sources", "image_cache"}));
}

TEST_F(DatabaseFiles, ValidationReportsTheFirstProblemAndNeverWrites) {
    const QString folder = dir() + "/folder.db";
    QDir().mkpath(folder);
    // Eight times 41 characters make 328 bytes, more than SQLite's 100-byte file header. SQLite
    // does not look at the header on opening but at the first query, which is why the expected
    // message speaks of validating items.
    TempEnvironment::writeFile(dir() + "/text.db",
                               QByteArray("plain text, certainly no database header ").repeated(8));
    // SQLite takes a zero-byte file for a database without tables, so this case fails on a missing
    // table and not as a foreign file.
    TempEnvironment::writeFile(dir() + "/empty.db", {});
    makeLaunchpadDatabase(dir() + "/launchpad.db");
    {
        // The inner scope closes the connection before validation runs, so no open handle can
        // affect the bytes or the listing.
        SQLite::Database partial((dir() + "/partial.db").toStdString(),
                                 SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // image_cache is absent too, but categories comes before it in the required order and is
        // therefore the one reported.
        partial.exec(
            "CREATE TABLE items (rowid INTEGER PRIMARY KEY); CREATE TABLE apps (item_id INTEGER);"
            "CREATE TABLE groups (item_id INTEGER); CREATE TABLE app_sources (rowid INTEGER PRIMARY KEY);"
            "CREATE VIEW categories AS SELECT 1;");
    }

    struct Case {
        const char* file;
        int code; // 0: valid
        QString text;
        // Set where the text ends in SQLite's own message, so that only the beginning is compared.
        bool textIsPrefix = false;
    };
    const Case cases[] = {
        {"missing.db", 1, "Database file not found at " + dir() + "/missing.db"},
        {"folder.db", 2, "File is not a valid SQLite database"},
        {"text.db", 3, "Failed to validate table items: file is not a database", true},
        {"empty.db", 3, "Missing required table: items"},
        // categories exists only as a view; later tables are not looked at
        {"partial.db", 3, "Missing required table: categories"},
        {"launchpad.db", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = dir() + "/" + c.file;
        // The listing and the bytes are taken anew for each case, right before the call, so a
        // change is pinned to the case that made it.
        const QStringList before = entriesOf(dir());
        const QByteArray bytes = bytesOf(path);
        if (c.code == 0) {
            EXPECT_NO_THROW(DatabaseCreator::validateDatabase(path));
        } else if (auto error = errorOf([&] { DatabaseCreator::validateDatabase(path); })) {
            EXPECT_EQ(error->domain(), "DatabaseCreator");
            EXPECT_EQ(error->code(), c.code);
            if (c.textIsPrefix) {
                EXPECT_TRUE(error->description().startsWith(c.text)) << error->description().toStdString();
            } else {
                EXPECT_EQ(error->description(), c.text);
            }
        }
        // Checked for rejected files as well as for the valid one, since a failed validation must
        // not write either.
        EXPECT_EQ(bytesOf(path), bytes);
        EXPECT_EQ(entriesOf(dir()), before); // no journal left behind, nothing made
    }
}

TEST_F(DatabaseFiles, SchemaMakesAValidEmptyLayoutThatMigrationsLeaveAlone) {
    const QString path = dir() + "/new.db";
    {
        // The connection lives only in this block. The file has to be closed before it is
        // validated and its bytes are noted below.
        auto db = DatabaseCreator::createDatabase(path);
        ASSERT_TRUE(db.has_value());
        EXPECT_EQ(countOf(*db, "SELECT COUNT(*) FROM sqlite_master WHERE type IN ('trigger', 'view')"), 0);
        // WAL mode is stored in the database file and would bring -wal and -shm files with it. The
        // value "delete" shows that the new layout stands as a single file between transactions.
        SQLite::Statement mode(*db, "PRAGMA journal_mode");
        ASSERT_TRUE(mode.executeStep());
        EXPECT_EQ(mode.getColumn(0).getString(), "delete");
        // The columns the loader, the savers and the migrations name.
        EXPECT_EQ(columnsOf(*db, "items"),
                  QStringList({"rowid", "uuid", "flags", "type", "parent_id", "ordering", "added_at",
                               "open_count", "last_opened_at"}));
        // The layout starts out with the columns that an import gains by migration, such as
        // custom_path, so migrations find nothing to add.
        EXPECT_EQ(columnsOf(*db, "apps"),
                  QStringList({"item_id", "title", "bundleid", "storeid", "category_id", "moddate",
                               "bookmark", "custom_path", "title_is_custom"}));
        EXPECT_EQ(columnsOf(*db, "groups"), QStringList({"item_id", "category_id", "title"}));
        EXPECT_EQ(columnsOf(*db, "dbinfo"), QStringList({"key", "value"}));
        EXPECT_EQ(columnsOf(*db, "image_cache"),
                  QStringList({"item_id", "size_big", "size_mini", "image_data", "image_data_mini", "uuid"}));
        EXPECT_EQ(columnsOf(*db, "custom_icons"), QStringList({"app_path", "icon_data", "icon_data_mini"}));
        EXPECT_EQ(columnsOf(*db, "removed_apps"), QStringList({"bundle_id", "removed_at"}));
        // For these two tables only their existence matters, so their columns are not pinned.
        EXPECT_FALSE(columnsOf(*db, "categories").isEmpty());
        EXPECT_FALSE(columnsOf(*db, "app_sources").isEmpty());
    }
    EXPECT_NO_THROW(DatabaseCreator::validateDatabase(path));

    // Both snapshots come before LaunchpadDB opens the file, so they cover opening, the integrity
    // check, migration and loading together.
    const QStringList schema = schemaOf(path);
    const QByteArray bytes = bytesOf(path);
    {
        LogCapture log;
        auto db = LaunchpadDB::open(path);
        ASSERT_TRUE(db->verifyIntegrity());
        db->runMigrations();
        // The whole list is compared, not just searched, so one extra line from a migration that
        // did some work would fail the test.
        EXPECT_EQ(LogCapture::lines(),
                  QStringList({"Initializing database with path: " + path, "Running database migrations",
                               "Database migrations completed"}));
        RootPtr root = db->loadTree();
        // A fresh layout has no rows at all. Loading still has to give a root, with no pages,
        // instead of failing.
        EXPECT_TRUE(root->pages.empty());
    }
    EXPECT_EQ(schemaOf(path), schema);
    // Equal bytes say more than an equal schema: SQLite raises a change counter in the header with
    // a committed write, so even a write that altered no table definition would show.
    EXPECT_EQ(bytesOf(path), bytes);
}

TEST_F(DatabaseFiles, SchemaTakesASaveBeforeAnyMigration) {
    GridSize size(5, 7);
    const QString path = dir() + "/new.db";
    auto connection = DatabaseCreator::createDatabase(path);
    ASSERT_TRUE(connection);
    // The connection goes straight from creation into LaunchpadDB with no call to runMigrations. A
    // save that named a column added only by a migration would fail here.
    auto db = LaunchpadDB::fromConnection(std::move(*connection));

    RootPtr root = rootWithPages(2);
    root->pages[0]->categoryId = 3;
    fill(root->pages[0], {app("Xcode"), group("Tools")});
    fill(root->pages[1], {app("Notes")});
    db->persistRootSync(root, true);
    db->addRemovedApp("com.example.gone", 12.5);

    RootPtr loaded = db->loadTree();
    // An ASSERT, because the lines below index the pages and would read out of range if there were
    // fewer.
    ASSERT_EQ(loaded->pages.size(), 2u);
    EXPECT_EQ(loaded->pages[0]->categoryId, 3);
    EXPECT_EQ(titles(loaded->pages[0]), QStringList({"Xcode", "Tools"}));
    EXPECT_EQ(titles(loaded->pages[1]), QStringList({"Notes"}));
    EXPECT_EQ(db->removedBundleIds(), QSet<QString>({"com.example.gone"}));
}

TEST_F(DatabaseFiles, CreateReplacesAFileAndItsJournals) {
    const QString path = dir() + "/db";
    {
        SQLite::Database old(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // The table serves as a marker: if it is still there afterwards, the old file was opened
        // and extended instead of replaced.
        old.exec("CREATE TABLE old (x);");
    }
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        TempEnvironment::writeFile(path + suffix, "stale");
    }
    auto db = DatabaseCreator::createDatabase(path);
    ASSERT_TRUE(db);
    EXPECT_EQ(countOf(*db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'old'"), 0);
    EXPECT_EQ(countOf(*db, "SELECT COUNT(*) FROM items"), 0);
    // Closing the connection first means the listing shows what stays on disk, without files
    // SQLite keeps only while a database is open.
    db.reset();
    EXPECT_EQ(entriesOf(dir()), QStringList({"db"}));
    EXPECT_NO_THROW(DatabaseCreator::validateDatabase(path));
}

TEST_F(DatabaseFiles, CreateWithoutTheSchemaResourceTouchesNothing) {
    const QString path = dir() + "/db";
    TempEnvironment::writeFile(path, "keep me");
    TempEnvironment::writeFile(path + "-wal", "keep me too");
    // The folder has the shape of a bundle but no schema in it, so the lookup itself succeeds or
    // fails exactly as in a damaged installation.
    const QString bare = dir() + "/Bare.app";
    QDir().mkpath(bare + "/Contents/Resources");
    {
        MainBundleScope scope(bare);
        // Confirms the precondition. If a schema were still found, creation would go ahead and the
        // checks below would test something else.
        ASSERT_FALSE(Bundle::main().pathForResource("db", "schema"));
        LogCapture log;
        // A missing schema is reported by an empty result and a log line, not by an exception, so
        // callers have to test the optional.
        EXPECT_FALSE(DatabaseCreator::createDatabase(path).has_value());
        EXPECT_TRUE(LogCapture::lines().contains("db_schema asset not found in bundle"));
    }
    // The schema must be looked up before the old file or its journals are removed; otherwise a
    // failed creation would cost the user the layout.
    EXPECT_EQ(bytesOf(path), "keep me");
    EXPECT_EQ(bytesOf(path + "-wal"), "keep me too");
    EXPECT_TRUE(Bundle::main().pathForResource("db", "schema")); // restored
}

TEST_F(DatabaseFiles, PrepareImportCleansACopyAndOnlyReadsTheSource) {
    const QString source = makeImportSource(dir() + "/source.db");
    // Both rounds use the same source, which works only because the import never writes to it. A
    // first round that cleared the source's bookmarks would break the byte comparison.
    for (bool clearBookmarks : {false, true}) {
        SCOPED_TRACE(clearBookmarks ? "clearing bookmarks" : "keeping bookmarks");
        const QByteArray sourceBytes = bytesOf(source);
        // The temporary name keeps the destination's own name in front and stays in its folder.
        // Being in the same folder puts both on one file system, as a rename needs.
        const QString copy = DatabaseCreator::temporaryPathBeside(dir() + "/db");
        EXPECT_TRUE(QFileInfo(copy).fileName().startsWith("db.new-"));
        EXPECT_EQ(QFileInfo(copy).absolutePath(), dir());

        DatabaseCreator::prepareImport(source, clearBookmarks, copy);

        EXPECT_EQ(bytesOf(source), sourceBytes);
        // The exact listing also shows that neither database left a journal beside it.
        EXPECT_EQ(entriesOf(dir()), QStringList({QFileInfo(copy).fileName(), "source.db"}));
        SQLite::Database db(copy.toStdString(), SQLite::OPEN_READONLY);
        EXPECT_EQ(countOf(db, "SELECT COUNT(*) FROM sqlite_master WHERE type IN ('trigger', 'view')"), 0);
        EXPECT_EQ(countOf(db, "SELECT COUNT(*) FROM image_cache"), 0);
        EXPECT_EQ(countOf(db, "SELECT COUNT(*) FROM apps WHERE bookmark IS NOT NULL"),
                  clearBookmarks ? 0 : 2);
        // The full number of rows in the source; clean-up must take away triggers, views and
        // cached icons but no items.
        EXPECT_EQ(countOf(db, "SELECT COUNT(*) FROM items"), 16);
        // Migrated: the columns and tables of our own are there.
        EXPECT_TRUE(columnsOf(db, "apps").contains("custom_path"));
        EXPECT_TRUE(columnsOf(db, "items").contains("open_count"));
        EXPECT_EQ(
            countOf(db, "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('custom_icons', 'removed_apps')"),
            2);
        EXPECT_EQ(countOf(db, "SELECT COUNT(*) FROM items WHERE added_at IS NULL"), 0);
        // Removed so that the next round's exact listing does not find it. The connection is still
        // open, but on Unix the name goes at once.
        QFile::remove(copy);
    }
}

TEST_F(DatabaseFiles, PrepareImportRefusesAnExistingCopyPath) {
    const QString source = makeImportSource(dir() + "/source.db");
    const QString copy = dir() + "/taken";
    TempEnvironment::writeFile(copy, "someone else's");
    // The path belongs to somebody else, so failing is not enough: the error path must not
    // overwrite or delete a file the import did not create.
    auto error = errorOf([&] { DatabaseCreator::prepareImport(source, true, copy); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "NSPOSIXErrorDomain");
    EXPECT_EQ(bytesOf(copy), "someone else's");
}

// An import as the launcher makes one: a cleaned copy beside the layout,
// then put in its place, the layout it replaces kept.
SQLite::Database importInto(const QString& source, bool clearBookmarks, const QString& destination) {
    // The copy is prepared under a temporary name, so the destination is untouched until the
    // finished file is installed.
    const QString copy = DatabaseCreator::temporaryPathBeside(destination);
    try {
        DatabaseCreator::prepareImport(source, clearBookmarks, copy);
        DatabaseCreator::installLayoutFile(copy, destination, DatabaseCreator::IfTaken::keepDatedCopy,
                                           "before-import");
    } catch (...) {
        // Whichever step failed, the half-made copy goes and the error travels on unchanged. If
        // validation failed before a copy existed, the removal simply finds nothing.
        QFile::remove(copy);
        throw;
    }
    // Opened without the create flag, so it throws if nothing was installed instead of quietly
    // making an empty database.
    return SQLite::Database(destination.toStdString(), SQLite::OPEN_READWRITE);
}

TEST_F(DatabaseFiles, ImportReplacesTheApplicationDatabase) {
    const QString destination = DatabaseCreator::applicationDatabasePath();
    EXPECT_EQ(destination, Utils::appSupportDirectory() + "/db");
    {
        auto old = DatabaseCreator::createDatabase(destination);
        ASSERT_TRUE(old);
        // One row against the 16 of the source tells the old layout and the imported one apart by
        // count alone.
        old->exec(
            "INSERT INTO items (rowid, uuid, type, parent_id, ordering) VALUES (1, 'ROOT_PAGE', 3, 0, 0);");
    }
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        TempEnvironment::writeFile(destination + suffix, "stale");
    }
    const QString source = makeImportSource(dir() + "/source.db");

    LogCapture log;
    SQLite::Database db = importInto(source, true, destination);
    EXPECT_TRUE(LogCapture::lines().contains("Successfully ran migrations on imported database"));
    EXPECT_EQ(countOf(db, "SELECT COUNT(*) FROM items"), 16);
    EXPECT_EQ(countOf(db, "SELECT COUNT(*) FROM apps WHERE bookmark IS NOT NULL"), 0);
    db.exec("INSERT INTO removed_apps (bundle_id, removed_at) VALUES ('com.example.x', 1);"); // writable
    // The old layout is kept with its journals, which are not played into the new one.
    const QStringList entries = entriesOf(QFileInfo(destination).absolutePath());
    ASSERT_FALSE(entries.isEmpty());
    // Plain "db" sorts before the longer names that begin with it, so the active layout is first
    // and the rest must belong to the kept copy.
    EXPECT_EQ(entries[0], "db");
    EXPECT_EQ(entries.filter(QRegularExpression("^db-before-import-[0-9-]+$")).size(), 1)
        << entries.join(" ").toStdString();
    // Every entry except "db" has to match, so a leftover temporary file or a journal still under
    // the active name would make the count too small. With three journals kept, for example, there
    // are five entries and four matches.
    EXPECT_EQ(entries.filter(QRegularExpression("^db-before-import-[0-9-]+(-journal|-wal|-shm)?$")).size(),
              entries.size() - 1)
        << entries.join(" ").toStdString();

    auto loaded = LaunchpadDB::fromConnection(std::move(db))->loadTree();
    ASSERT_EQ(loaded->pages.size(), 2u);
    EXPECT_EQ(loaded->pages[0]->title, "Work");
}

TEST_F(DatabaseFiles, FailedImportLeavesTheApplicationDatabaseAsItWas) {
    const QString destination = DatabaseCreator::applicationDatabasePath();
    const QString folder = QFileInfo(destination).absolutePath();
    {
        auto old = DatabaseCreator::createDatabase(destination);
        ASSERT_TRUE(old);
        // A recognisable row, so that the old layout's bytes differ from those of a freshly
        // created one.
        old->exec("INSERT INTO removed_apps (bundle_id, removed_at) VALUES ('com.example.kept', 1);");
    }
    const QByteArray before = bytesOf(destination);

    // Each source fails at another step: validation, the copy, the clean-up.
    const QString noCategories = dir() + "/no-categories.db";
    {
        SQLite::Database db(noCategories.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // Three of the required tables are missing, so validation turns this source down with code
        // 3 before any SQL is run on a copy.
        db.exec("CREATE TABLE items (x); CREATE TABLE apps (x); CREATE TABLE groups (x);");
    }
    const QString noBookmarks = dir() + "/no-bookmarks.db";
    {
        SQLite::Database db(noBookmarks.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // All six required tables exist, so the table check passes. The failure comes later, from
        // SQL that names a column this layout lacks; SQLite reports that as its general error,
        // code 1.
        db.exec("CREATE TABLE items (x); CREATE TABLE apps (title); CREATE TABLE groups (x);"
                "CREATE TABLE categories (x); CREATE TABLE app_sources (x); CREATE TABLE image_cache (x);");
    }
    struct Case {
        QString source;
        QString domain;
        int code;
    };
    const Case cases[] = {
        {dir() + "/missing.db", "DatabaseCreator", 1},
        {noCategories, "DatabaseCreator", 3},
        {noBookmarks, "SQLite", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        const QByteArray sourceBytes = bytesOf(c.source);
        auto error = errorOf([&] { importInto(c.source, true, destination); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), c.domain);
        EXPECT_EQ(error->code(), c.code);
        EXPECT_EQ(bytesOf(destination), before);
        // Nothing but the layout may remain: no temporary copy, and no dated copy of a layout that
        // was never replaced.
        EXPECT_EQ(entriesOf(folder), QStringList({"db"}));
        EXPECT_EQ(bytesOf(c.source), sourceBytes);
    }
}

TEST_F(DatabaseFiles, PathsWithSingleQuotes) {
    // Quotes in the folder, the source and the destination cover each path that might end up
    // inside an SQL string, where an unescaped quote would cut it short.
    const QString quoted = dir() + "/it's 'here'";
    QDir().mkpath(quoted);
    const QString source = makeImportSource(quoted + "/o'source.db");
    const QString copy = DatabaseCreator::temporaryPathBeside(quoted + "/d'b");
    DatabaseCreator::prepareImport(source, false, copy);
    // The label for dated copies is left out, since replacing keeps none.
    DatabaseCreator::installLayoutFile(copy, quoted + "/d'b", DatabaseCreator::IfTaken::replace);
    EXPECT_NO_THROW(DatabaseCreator::validateDatabase(quoted + "/d'b"));
    EXPECT_EQ(entriesOf(quoted), QStringList({"d'b", "o'source.db"}));

    // The application data folder itself may hold a quote.
    const QString home = dir() + "/home 'q'";
    QDir().mkpath(home);
    qputenv("HOME", QFile::encodeName(home)); // restored by the environment
    // Asked for only after HOME has changed, because the path is derived from it.
    const QString destination = DatabaseCreator::applicationDatabasePath();
    EXPECT_EQ(destination,
              home + "/Library/Application Support/" + Bundle::main().identifierOrDefault() + "/db");
    // The temporary copy is written beside the destination, so the folder has to exist before the
    // import starts.
    QDir().mkpath(QFileInfo(destination).absolutePath());
    SQLite::Database db = importInto(source, false, destination);
    EXPECT_EQ(countOf(db, "SELECT COUNT(*) FROM items"), 16);
}

// The one way a finished file takes a layout's place: only a file the
// loader reads goes in, and what stood at the destination is kept under a
// dated name, replaced, or left alone with the new file beside it, as the
// caller asks. A refused file changes nothing.
TEST_F(DatabaseFiles, InstallingALayoutFileDealsWithWhatStandsThereAsAsked) {
    using IfTaken = DatabaseCreator::IfTaken;
    // One usable layout and three that must be refused: a zero-byte file, a database without
    // tables, and one with its tables but a column renamed.
    enum class Prepared { layout, empty, tableless, columnMissing };
    const struct {
        const char* name;
        bool taken;
        IfTaken ifTaken;
        Prepared prepared;
        QStringList entries; // with the destination "db", the new file "new", a dated name "dated"
    } cases[] = {
        {"nothing there, kept", false, IfTaken::keepDatedCopy, Prepared::layout, {"db"}},
        {"a file there, kept", true, IfTaken::keepDatedCopy, Prepared::layout, {"db", "dated"}},
        {"a file there, replaced", true, IfTaken::replace, Prepared::layout, {"db"}},
        {"nothing there, beside", false, IfTaken::writeBeside, Prepared::layout, {"db"}},
        {"a file there, beside", true, IfTaken::writeBeside, Prepared::layout, {"db", "dated"}},
        {"an empty file", true, IfTaken::keepDatedCopy, Prepared::empty, {"db", "new"}},
        {"a file without tables", false, IfTaken::writeBeside, Prepared::tableless, {"new"}},
        {"a layout without a column the loader reads",
         true,
         IfTaken::keepDatedCopy,
         Prepared::columnMissing,
         {"db", "new"}},
    };
    const QString folder = dir() + "/install";
    const QString destination = folder + "/db";
    const QString prepared = DatabaseCreator::temporaryPathBeside(destination);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from an empty folder lets the cases share one destination and one prepared name
        // without seeing each other's files.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        if (c.taken) {
            // Plain text on purpose: what stands at the destination need not be a database to be
            // kept, replaced or left alone.
            TempEnvironment::writeFile(destination, "the file that was there");
            TempEnvironment::writeFile(destination + "-journal", "its journal");
        }
        switch (c.prepared) {
        case Prepared::layout:
            ASSERT_TRUE(DatabaseCreator::createDatabase(prepared));
            break;
        case Prepared::empty:
            TempEnvironment::writeFile(prepared, QByteArray());
            break;
        case Prepared::tableless:
            // Setting user_version writes the header, so the file is a real, non-empty database
            // that still holds no table. The temporary object closes it at the end of the
            // statement.
            SQLite::Database(prepared.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE)
                .exec("PRAGMA user_version = 3");
            break;
        case Prepared::columnMissing:
            ASSERT_TRUE(DatabaseCreator::createDatabase(prepared));
            // Every required table is still there, so a check of table names alone would accept
            // this file. Only a look at the columns finds the fault, which is why it has its own
            // code, 5.
            SQLite::Database(prepared.toStdString(), SQLite::OPEN_READWRITE)
                .exec("ALTER TABLE groups RENAME COLUMN category_id TO kind");
            break;
        }
        const QByteArray newBytes = bytesOf(prepared);

        std::optional<DatabaseCreator::Installed> placed;
        std::optional<Error> error;
        // Both outcomes are legitimate here, so the error is caught by hand; errorOf would fail
        // the test for each successful install.
        try {
            placed = DatabaseCreator::installLayoutFile(prepared, destination, c.ifTaken, "kept");
        } catch (const Error& e) {
            error = e;
        }
        QStringList entries;
        for (const QString& name : entriesOf(folder)) {
            // Journals are left out of the listing and checked on their own at the end of the
            // loop.
            if (name.endsWith("-journal")) {
                continue;
            }
            // Names that vary from run to run become fixed words, so each case can state its
            // listing. A name that fits no pattern is kept as it is and shows up in the failure
            // message.
            entries << (name == "db"                             ? "db"
                        : name == QFileInfo(prepared).fileName() ? "new"
                        : QRegularExpression("^db-kept-[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{6}$")
                                .match(name)
                                .hasMatch()
                            ? "dated"
                            : name);
        }
        EXPECT_EQ(entries, c.entries);
        if (c.prepared != Prepared::layout) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->domain(), "DatabaseCreator");
            EXPECT_EQ(error->code(), c.prepared == Prepared::columnMissing ? 5 : 3);
            // A refused file stays the caller's, unchanged, so the caller decides whether to
            // delete it.
            EXPECT_EQ(bytesOf(prepared), newBytes);
            if (c.taken) {
                EXPECT_EQ(bytesOf(destination), "the file that was there");
            }
            continue;
        }
        // The stream after the assertion is evaluated only when it fails, which is when error
        // holds a value.
        ASSERT_TRUE(placed) << error->description().toStdString();
        // With nothing at the destination, writeBeside has nothing to avoid and installs under the
        // plain name, so both conditions are needed.
        const bool beside = c.taken && c.ifTaken == IfTaken::writeBeside;
        const bool kept = c.taken && c.ifTaken == IfTaken::keepDatedCopy;
        // Compares two truth values: the file sits at the destination in every case but the one
        // where it was put beside an existing file.
        EXPECT_EQ(placed->path == destination, !beside);
        EXPECT_EQ(bytesOf(placed->path), newBytes);
        EXPECT_EQ(placed->keptCopy.has_value(), kept);
        if (kept) {
            EXPECT_EQ(bytesOf(*placed->keptCopy), "the file that was there");
        }
        if (c.taken) {
            // The journal of the file that was there goes with it, never into the new one.
            EXPECT_EQ(QFileInfo::exists(destination + "-journal"), beside);
            if (beside) {
                EXPECT_EQ(bytesOf(destination), "the file that was there");
            }
        }
    }
}

// Dated copies of the layout go oldest first by their own time: copies
// stamped ahead of the clock (it went back since) do not push out the new
// one. A copy whose name was handed out stays however old its file is.
TEST_F(DatabaseFiles, KeptCopiesGoByTheirTimeAndNeverOneWhoseNameWasHandedOut) {
    const QString layout = dir() + "/db";
    TempEnvironment::writeFile(layout, "the layout");
    const QString first = DatabaseCreator::keepDatedCopy(layout, "replaced");
    // Makes the first copy the oldest of all by file time, so only the protection of a handed-out
    // name can save it.
    TempEnvironment::setModified(first, QDateTime(QDate(2001, 1, 1), QTime(0, 0)));
    const QDateTime stamped(QDate(2090, 1, 1), QTime(12, 0));
    const QDateTime written(QDate(2020, 1, 1), QTime(12, 0));
    QStringList others;
    for (int day = 0; day < RegularFile::keptDatedNames; ++day) {
        // Names and file times run in opposite directions: a higher day gives a later name but an
        // earlier modification time. Pruning by name and pruning by time would therefore remove
        // different files.
        others << RegularFile::datedName(layout + "-replaced", stamped.addDays(day));
        TempEnvironment::writeFile(others.last(), "an older copy");
        TempEnvironment::setModified(others.last(), written.addDays(RegularFile::keptDatedNames - day));
    }

    const QString second = DatabaseCreator::keepDatedCopy(layout, "replaced");
    EXPECT_EQ(bytesOf(first), "the layout");
    EXPECT_EQ(bytesOf(second), "the layout");
    for (int day = 0; day < others.size(); ++day) {
        // With a limit of K there are K older copies plus the two handed out, so two must go. The
        // first is the oldest but protected, and the second is new, which leaves the last two of
        // the others, the oldest by file time.
        const bool oldest = day >= others.size() - 2;
        // The two values must differ: the oldest copies are gone and the others exist.
        EXPECT_NE(QFileInfo::exists(others[day]), oldest) << others[day].toStdString();
    }
    // The layout itself plus exactly as many copies as the limit allows.
    EXPECT_EQ(entriesOf(dir()).size(), 1 + RegularFile::keptDatedNames);
}

// A rename that fails leaves both sides as they were.
TEST_F(DatabaseFiles, AFolderInTheWayOfAReplacementStaysAsItWas) {
    const QString folder = dir() + "/folder";
    // The file inside makes the folder non-empty and lets the test prove that its content
    // survived.
    TempEnvironment::writeFile(folder + "/inside", "x");
    const QString prepared = DatabaseCreator::temporaryPathBeside(folder);
    // A valid layout, so that the checks on its content pass and the failure comes from the file
    // system.
    ASSERT_TRUE(DatabaseCreator::createDatabase(prepared));
    const QByteArray newBytes = bytesOf(prepared);
    auto error = errorOf(
        [&] { DatabaseCreator::installLayoutFile(prepared, folder, DatabaseCreator::IfTaken::replace); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "NSPOSIXErrorDomain");
    EXPECT_EQ(bytesOf(folder + "/inside"), "x");
    EXPECT_EQ(bytesOf(prepared), newBytes);
}

// A prepared file whose content cannot be put on disk takes no one's place:
// a crash after the rename could leave the layout with nothing in it.
TEST_F(DatabaseFiles, AFileThatCannotBeSyncedIsNotInstalled) {
    using IfTaken = DatabaseCreator::IfTaken;
    struct Restore {
        // A failed ASSERT leaves the test at once, but this destructor still runs. Without it the
        // failing hook would stay set for the tests that follow.
        ~Restore() { DatabaseCreator::setFileSync({}); }
    } restore;
    QStringList synced;
    DatabaseCreator::setFileSync([&synced](const QString& path) {
        synced << path;
        return EIO;
    });
    const QString folder = dir() + "/install";
    const QString destination = folder + "/db";
    const QString prepared = DatabaseCreator::temporaryPathBeside(destination);
    for (const bool taken : {false, true}) {
        // Two states of the destination times three policies make six runs, since the sync has to
        // come first whatever the policy is.
        for (const IfTaken ifTaken : {IfTaken::keepDatedCopy, IfTaken::replace, IfTaken::writeBeside}) {
            SCOPED_TRACE(testing::Message()
                         << (taken ? "a file there, " : "nothing there, ") << int(ifTaken));
            QDir(folder).removeRecursively();
            QDir().mkpath(folder);
            if (taken) {
                TempEnvironment::writeFile(destination, "the file that was there");
            }
            ASSERT_TRUE(DatabaseCreator::createDatabase(prepared));
            const QByteArray newBytes = bytesOf(prepared);
            // Forgets any path recorded while the file was being created, so the list holds only
            // what the install asked for.
            synced.clear();
            auto error =
                errorOf([&] { DatabaseCreator::installLayoutFile(prepared, destination, ifTaken, "kept"); });
            ASSERT_TRUE(error);
            EXPECT_EQ(error->domain(), "NSPOSIXErrorDomain");
            EXPECT_EQ(error->code(), EIO);
            // Exactly one call, for the prepared file. The install must stop at this failure and
            // go no further.
            EXPECT_EQ(synced, QStringList{prepared});
            EXPECT_EQ(bytesOf(prepared), newBytes) << "the prepared file is the caller's";
            QStringList expected{QFileInfo(prepared).fileName()};
            if (taken) {
                expected.prepend("db");
                EXPECT_EQ(bytesOf(destination), "the file that was there");
            }
            // No dated name may appear, even when a copy was asked for: the old file must not be
            // moved aside until the new one is known to be on disk.
            EXPECT_EQ(entriesOf(folder), expected);
        }
    }
}

// The journal a deleted layout file left behind is "hot": the next open of
// whatever file has that name plays it back. A file placed there must load
// its own rows.
TEST_F(DatabaseFiles, AFilePlacedWhereALayoutWasDeletedIgnoresTheJournalItLeft) {
    const QString folder = dir() + "/install";
    QDir().mkpath(folder);
    const QString destination = folder + "/db";
    // The deleted layout and the new one are built the same way and differ only in their titles,
    // so pages played back from the old journal would show up as Old1 to Old3.
    const auto layoutWith = [](const QString& path, const QStringList& titles) {
        auto db = emptyLayoutDatabase(path);
        RootPtr root = rootWithPages(1);
        for (const QString& title : titles) {
            root->pages[0]->insertItem(*app(title));
        }
        db->persistRootSync(root, false);
    };
    // The deleted file was in the middle of a transaction: its journal holds
    // the pages as they were before it, and its header is on disk.
    const QString deleted = folder + "/deleted";
    layoutWith(deleted, {"Old1", "Old2", "Old3"});
    {
        SQLite::Database db(deleted.toStdString(), SQLite::OPEN_READWRITE);
        // In this mode SQLite keeps the earlier pages in a -journal file, the one copied below.
        db.exec("PRAGMA journal_mode = DELETE");
        // Without syncing, SQLite writes a complete journal header at the start. Otherwise the
        // record count is filled in only at the sync, and a copy taken in mid-transaction might
        // count as holding no pages.
        db.exec("PRAGMA synchronous = OFF");
        db.exec("BEGIN IMMEDIATE");
        // The deletions make SQLite put the affected pages, rows still in them, into the journal
        // before changing them.
        db.exec("DELETE FROM apps");
        db.exec("DELETE FROM items");
        db.exec("DELETE FROM groups");
        // Copied before the rollback, which deletes the original journal. Naming the copy after
        // the destination is what ties it to whatever file is placed there.
        ASSERT_TRUE(QFile::copy(deleted + "-journal", destination + "-journal"));
        db.exec("ROLLBACK");
    }
    // The header fills a 512-byte sector, so a larger file shows that page records follow. Without
    // them the journal would be harmless and the test would prove nothing.
    ASSERT_GT(QFileInfo(destination + "-journal").size(), 512);

    const QString prepared = DatabaseCreator::temporaryPathBeside(destination);
    layoutWith(prepared, {"Fresh"});
    const DatabaseCreator::Installed placed = DatabaseCreator::installLayoutFile(
        prepared, destination, DatabaseCreator::IfTaken::writeBeside, "kept");
    // Only the journal stood there, not a database, so even writeBeside uses the plain name.
    EXPECT_EQ(placed.path, destination);
    EXPECT_FALSE(QFileInfo::exists(destination + "-journal"));
    // Reading through a new connection is the moment when a leftover journal would be played back.
    auto db = LaunchpadDB::open(destination);
    EXPECT_EQ(allAppTitles(db->loadTree()), QStringList{"Fresh"});
}

TEST_F(DatabaseFiles, UniqueAppsKeepTheFirstOfEachPathOrIdentifier) {
    // The root is resolved first, so the only links in play are those the test makes itself.
    const QString apps = QDir(env->systemRoot()).canonicalPath() + "/Applications";
    QDir().mkpath(apps + "/Real.app");
    QDir().mkpath(apps + "/Other.app");
    // A second name for the same bundle, which can be recognised only by following the link.
    QFile::link(apps + "/Real.app", apps + "/Link.app");

    struct Case {
        const char* name;
        std::vector<OsxApp> input;
        QStringList keptTitles;
    };
    auto rec = [](const QString& title, const QString& id, std::optional<QString> path = std::nullopt) {
        return OsxApp{title, id, 0, std::move(path), std::nullopt};
    };
    // A path decides when there is one, and the identifier counts only without it. Two entries
    // with com.x and no path collapse to A, while Real.app and Other.app both stay although they
    // share com.x. The Sub folder in the dotted path does not exist, so that path has to be
    // matched without it.
    const Case cases[] = {
        {"same identifier, no path", {rec("A", "com.x"), rec("B", "com.x"), rec("C", "com.y")}, {"A", "C"}},
        {"same bundle through a link",
         {rec("A", "com.x", apps + "/Real.app"), rec("B", "com.z", apps + "/Link.app")},
         {"A"}},
        {"same bundle through dot folders",
         {rec("A", "com.x", apps + "/./Sub/../Real.app"), rec("B", "com.x", apps + "/Real.app")},
         {"A"}},
        {"same identifier, different bundles",
         {rec("A", "com.x", apps + "/Real.app"), rec("B", "com.x", apps + "/Other.app")},
         {"A", "B"}},
        {"a path and an identifier never collide",
         {rec("A", "com.x", apps + "/Real.app"), rec("B", "com.x")},
         {"A", "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList kept;
        // The result keeps the input order, so the first of several equal entries is the one that
        // stays.
        for (const OsxApp& app : DatabaseCreator::uniqueApps(c.input)) {
            kept << app.title;
        }
        EXPECT_EQ(kept, c.keptTitles);
    }
}

TEST_F(DatabaseFiles, InitialTreeHoldsEachInstalledAppOnceByCategory) {
    GridSize size(3, 3);
    const QString apps = env->systemRoot() + "/Applications";
    auto bundle = [&](const QString& name, const QString& id, const QString& category = {}) {
        QVariantMap info{{"CFBundleIdentifier", id}};
        if (!category.isEmpty()) {
            info["LSApplicationCategoryType"] = category;
        }
        // A failed ASSERT here leaves only the lambda, not the test; the bundle would then be
        // missing from the layout compared at the end.
        ASSERT_TRUE(PropertyList::writeFile(apps + "/" + name + ".app/Contents/Info.plist", info));
    };
    bundle("Safari", "com.apple.safari");
    bundle("Xcode", "com.apple.dt.xcode");
    bundle("Chess", "com.apple.chess");
    bundle("Quiet", "com.example.quiet", "public.app-category.games");
    bundle("Plain", "com.example.plain");
    bundle("Twin", "com.example.twin");
    // Shares its identifier with the bundle before it but has its own folder, so it counts as a
    // separate app.
    bundle("Twin Copy", "com.example.twin");
    QFile::link(apps + "/Xcode.app", apps + "/Xcode Link.app");

    RootPtr root = DatabaseCreator::buildInitialTree();
    // Either name of the linked bundle may come first; only one may stay.
    QStringList layout;
    for (const PagePtr& page : root->pages) {
        EXPECT_TRUE(page->title.isEmpty());
        // Each page becomes one string, its category and its titles in order, with a dash for no
        // category. The first page, for example, reads "1:Safari".
        layout << QString("%1:%2").arg(page->categoryId ? QString::number(*page->categoryId) : "-",
                                       titles(page).join(","));
    }
    // Internet, Development, Games (by keyword and by category type), then
    // the rest; the link to Xcode adds nothing, both twins stay.
    layout.replaceInStrings("Xcode Link", "Xcode");
    EXPECT_EQ(layout, QStringList({"1:Safari", "3:Xcode", "6:Chess,Quiet", "-:Plain,Twin Copy,Twin"}));
}

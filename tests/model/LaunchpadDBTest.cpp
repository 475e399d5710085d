/*
 * Checks LaunchpadDB against real SQLite files in a home folder made for the test. Most tests save
 * a tree built with the model fixtures, change or lock the file through SQL, load it again and
 * compare titles, signatures or raw rows. Saves go through a queue: persistRoot only asks for one,
 * persistRootSync waits and throws its error, and drainPersistenceQueue must come before a result
 * of persistRoot is read. The later tests hold to one rule: a layout that could not be read whole,
 * or rows about to be dropped, must not be lost by a save.
 */
#include "LaunchpadFixture.h"
#include "LockedFile.h"
#include "ModelFixtures.h"
#include "UnprivilegedUser.h"
#include "platform/PropertyList.h"
#include "shell/LogLines.h"
#include "support/Images.h"
#include "support/StateTestSupport.h"
#include "support/TestEnvironment.h"

#include <SQLiteCpp/Statement.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

using namespace mosaro;
using namespace mosaro::test;

namespace {

// The shape and content of a tree, without ids.
QString signature(const NodePtr& node) {
    // Walks the tree from the given node down and writes children in their stored order, so two
    // trees give the same string only if order, titles and the listed fields agree. Ids are left
    // out because loading numbers the items anew.
    switch (node->kind()) {
    case NodeKind::root:
    case NodeKind::group: {
        QString out = node->kind() == NodeKind::root
                          ? QStringLiteral("root")
                          : QStringLiteral("G:") + std::static_pointer_cast<LaunchpadGroup>(node)->title;
        QStringList pages;
        for (const auto& child : node->children()) {
            pages << signature(child);
        }
        return out + "{" + pages.join(" ") + "}";
    }
    case NodeKind::page: {
        auto page = std::static_pointer_cast<MosaroPageNode>(node);
        QStringList items;
        for (const auto& item : page->items) {
            items << signature(item);
        }
        // A page titled Work with category 2 starts as P[Work|2]; a page without a category shows
        // "-" in that place.
        return QString("P[%1|%2](%3)")
            .arg(page->title, page->categoryId ? QString::number(*page->categoryId) : "-", items.join(", "));
    }
    case NodeKind::app: {
        auto app = std::static_pointer_cast<MosaroAppNode>(node);
        // "-" stands for a missing value, while an empty string stays empty: Bare<-|-|0> has no
        // bundle id, Empty<|-|0> has an empty one.
        return QString("%1<%2|%3|%4>")
            .arg(app->title, app->bundleId.value_or("-"), app->customPath.value_or("-"))
            .arg(app->openCount);
    }
    }
    return {};
}

// Short queries for the checks. It only refers to the connection, so it must not outlive the
// withConnection callback it is made in.
struct Rows {
    SQLite::Database& db;
    // Reads the first column of the first row without looking whether there is one, which suits
    // COUNT(*): that yields a row even for an empty table.
    qint64 count(const char* sql) {
        SQLite::Statement s(db, sql);
        s.executeStep();
        return s.getColumn(0).getInt64();
    }
    QStringList columns(const char* table) {
        QStringList names;
        // A table name cannot be bound as a parameter here, so it is joined into the text. Column
        // 1 of each result row is the column's name.
        SQLite::Statement s(db, std::string("PRAGMA table_info(") + table + ")");
        while (s.executeStep()) {
            names << QString::fromStdString(s.getColumn(1).getString());
        }
        return names;
    }
    // Gives the first row only, its values joined by "|". NULL is spelled out, so it can be told
    // from an empty text, and a query without a result gives "<no row>".
    QString text(const std::string& sql) {
        SQLite::Statement s(db, sql);
        if (!s.executeStep()) {
            return "<no row>";
        }
        QStringList values;
        for (int i = 0; i < s.getColumnCount(); ++i) {
            values << (s.getColumn(i).isNull() ? QString("NULL")
                                               : QString::fromStdString(s.getColumn(i).getString()));
        }
        return values.join("|");
    }
};

// Only names a path in the test's own home; each test decides what file is made there, if any.
class LayoutDatabase : public EnvironmentTest {
protected:
    QString path() const { return env->home() + "/db"; }
};

} // namespace

TEST_F(LayoutDatabase, MigrationsBringALaunchpadDatabaseUpToDateAndSeedTheRemovedList) {
    // Both applications are installed, but only Alpha is in the layout, so the seeded list must
    // name Zeta alone.
    for (const char* name : {"Alpha", "Zeta"}) {
        PropertyList::writeFile(
            env->systemRoot() + "/Applications/" + name + ".app/Contents/Info.plist",
            QVariantMap{{"CFBundleIdentifier", QString("com.example.") + QString(name).toLower()}});
    }
    makeLaunchpadDatabase(path());

    auto db = LaunchpadDB::open(path());
    ASSERT_TRUE(db->verifyIntegrity());
    db->runMigrations();
    db->withConnection([](SQLite::Database& c) {
        Rows rows{c};
        EXPECT_TRUE(rows.columns("image_cache").contains("uuid"));
        EXPECT_TRUE(rows.columns("apps").contains("custom_path"));
        EXPECT_TRUE(rows.columns("apps").contains("title_is_custom"));
        for (const char* column : {"added_at", "open_count", "last_opened_at"}) {
            EXPECT_TRUE(rows.columns("items").contains(column)) << column;
        }
        EXPECT_EQ(rows.count("SELECT COUNT(*) FROM image_cache"), 0); // emptied with the new column
        // A row with NULL would not match open_count = 0, so equal counts mean that the new column
        // was filled in all rows.
        EXPECT_EQ(rows.count("SELECT COUNT(*) FROM items WHERE open_count = 0"),
                  rows.count("SELECT COUNT(*) FROM items"));
        // One time for all old rows. COUNT(DISTINCT ...) passes over NULL, which is why the next
        // check is needed too.
        EXPECT_EQ(rows.count("SELECT COUNT(DISTINCT added_at) FROM items"), 1);
        EXPECT_EQ(rows.count("SELECT COUNT(*) FROM items WHERE added_at IS NULL"), 0);
        EXPECT_EQ(rows.text("SELECT bundle_id FROM removed_apps"), "com.example.zeta");
        EXPECT_EQ(rows.count("SELECT COUNT(*) FROM sqlite_master WHERE name = 'custom_icons'"), 1);
        // Sets up the second run: a cached icon that must survive it, and an item without a time
        // that must get one.
        c.exec(
            "INSERT INTO image_cache (item_id, uuid, size_big, size_mini) VALUES (10, 'U-ALPHA', 256, 60)");
        c.exec("INSERT INTO items (rowid, uuid, type, parent_id, ordering) VALUES (50, 'U-NEW', 4, 9, 5)");
    });

    // A second run changes only rows without a time; the cache stays.
    const QString before = db->withConnection(
        [](SQLite::Database& c) { return Rows{c}.text("SELECT added_at FROM items WHERE rowid = 10"); });
    db->runMigrations();
    db->withConnection([&](SQLite::Database& c) {
        Rows rows{c};
        EXPECT_EQ(rows.count("SELECT COUNT(*) FROM image_cache"), 1);
        EXPECT_EQ(rows.text("SELECT added_at FROM items WHERE rowid = 10"), before);
        EXPECT_EQ(rows.count("SELECT COUNT(*) FROM items WHERE added_at IS NULL"), 0);
        // Still one entry: the second run adds nothing to the removed list.
        EXPECT_EQ(rows.count("SELECT COUNT(*) FROM removed_apps"), 1);
    });
}

TEST_F(LayoutDatabase, LoadingSkipsWhatCannotBeAnItemAndNumbersItemsAfterThePages) {
    makeLaunchpadDatabase(path());
    // The migrations come before the load, which reads columns that an old file does not have yet.
    auto db = LaunchpadDB::open(path());
    db->runMigrations();
    db->withConnection([](SQLite::Database& c) {
        // Two icon rows for one application.
        c.exec("INSERT INTO image_cache (item_id, uuid, size_big, size_mini, image_data_mini) VALUES "
               "(10, 'U-ALPHA', 256, 60, NULL), (10, 'U-ALPHA', 256, 60, NULL)");
    });
    RootPtr root = db->loadTree();
    // Alpha appears once although two icon rows match it; a plain join over both tables would have
    // given it twice.
    EXPECT_EQ(signature(root),
              "root{P[Work|2](Alpha<com.example.alpha|-|0>, G:Tools{P[|-](Beta<com.example.beta|-|0>)}) "
              "P[|-](G:Untitled Group{P[|-](Gamma<-|-|0>)}, Delta<com.example.delta|-|0>)}");
    ASSERT_EQ(root->pages.size(), 2u);
    // Pages keep the row ids they have in the file, 7 and 9.
    EXPECT_EQ(root->pages[0]->id, 7);
    EXPECT_EQ(root->pages[1]->id, 9);
    QList<qint64> ids;
    for (const NodePtr& node : MosaroModel::allNodes(root)) {
        ids << node->nodeId();
    }
    // Depth first: root 1, page 7 with its items, then page 9 with its own. Items and group pages
    // are numbered from 10, one past the highest page id, in the order they are met, up to 17 for
    // Delta.
    EXPECT_EQ(ids, (QList<qint64>{1, 7, 10, 11, 12, 13, 9, 14, 15, 16, 17}));
    EXPECT_EQ(root->nextIdCounter(), 0); // reset after the load
    // With the counter at 0 the next id is worked out from the tree: the highest in use is 17, so
    // 18 follows.
    EXPECT_EQ(root->nextId(), 18);
    auto alpha = std::static_pointer_cast<MosaroAppNode>(root->pages[0]->items[0]);
    EXPECT_EQ(alpha->modDate, 100.5);
    EXPECT_FALSE(alpha->isTitleCustom);
}

TEST_F(LayoutDatabase, ItemsThatDoNotFitTheirPageMoveToTheFollowingPages) {
    // Two places a page. Page 7 already holds Alpha and Tools, so the X and Y added below are two
    // too many.
    GridSize size(1, 2);
    makeLaunchpadDatabase(path());
    auto db = LaunchpadDB::open(path());
    db->runMigrations();
    db->withConnection([](SQLite::Database& c) {
        c.exec("INSERT INTO items (rowid, uuid, type, parent_id, ordering) VALUES (30, 'U-X', 4, 7, 4), "
               "(31, 'U-Y', 4, 7, 5)");
        c.exec("INSERT INTO apps (item_id, title, bundleid) VALUES (30, 'X', 'x'), (31, 'Y', 'y')");
    });
    RootPtr root = db->loadTree();
    QStringList all;
    for (const AppPtr& a : MosaroModel::allApps(root)) {
        all << a->title;
    }
    // Sorted, because the check is that nothing is lost; where the overflow lands is left open.
    all.sort();
    EXPECT_EQ(all, (QStringList{"Alpha", "Beta", "Delta", "Gamma", "X", "Y"})); // nothing dropped
    for (const PagePtr& page : root->pages) {
        EXPECT_LE(page->items.size(), 2u);
    }
    // Those that fit keep their places; the later ones move on.
    EXPECT_EQ(titles(root->pages[0]), (QStringList{"Alpha", "Tools"}));
}

TEST_F(LayoutDatabase, ASaveWritesTheRowsTheLoaderReadsBack) {
    auto db = emptyLayoutDatabase(path());
    RootPtr root = rootWithPages(2);
    root->pages[1]->title = "Games";
    auto a = std::static_pointer_cast<MosaroAppNode>(root->pages[0]->insertItem(*app("A")));
    a->customPath = "/Applications/A.app";
    a->openCount = 4;
    a->isTitleCustom = false;
    // Made without the app() helper, which would give it a bundle id.
    auto bare = std::make_shared<MosaroAppNode>(0, "Bare", "uuid-Bare");
    root->pages[0]->insertItem(*bare);
    auto empty = std::make_shared<MosaroAppNode>(0, "Empty", "uuid-Empty");
    empty->bundleId = "";
    root->pages[0]->insertItem(*empty);
    auto g = std::static_pointer_cast<LaunchpadGroup>(root->pages[1]->insertItem(*group("G")));
    fill(g->addPage(), {app("B")});
    fill(g->addPage(), {app("C")});
    db->persistRootSync(root, false);

    // An application without a bundle id is written with NULL and read back
    // without one; an empty one stays empty.
    const char* const expected =
        "root{P[|-](A<com.example.a|/Applications/A.app|4>, Bare<-|-|0>, Empty<|-|0>) "
        "P[Games|-](G:G{P[|-](B<com.example.b|-|0>) P[|-](C<com.example.c|-|0>)})}";
    // Saving must leave the tree in memory as it was.
    EXPECT_EQ(signature(root), expected);
    RootPtr loaded = db->loadTree();
    EXPECT_EQ(signature(loaded), expected);

    db->withConnection([&](SQLite::Database& c) {
        Rows rows{c};
        // The root is a row of its own with id 1 and parent 0. It has the same type 3 as a page,
        // so the parent is what tells them apart.
        EXPECT_EQ(rows.text("SELECT uuid, parent_id, ordering, type FROM items WHERE rowid = 1"),
                  "ROOT_PAGE|0|0|3");
        EXPECT_EQ(rows.count("SELECT COUNT(*) FROM groups WHERE item_id = 1"), 0);
        const qint64 page2 = root->pages[1]->id;
        // A page's uuid is made from its id, its parent is the root's row 1, and its ordering is
        // its place counted from 0.
        EXPECT_EQ(rows.text("SELECT uuid, parent_id, ordering, type FROM items WHERE rowid = " +
                            std::to_string(page2)),
                  QString("PAGE_%1|1|1|3").arg(page2));
        // A page without a category is written as NULL, but a group gets 0, as the next check
        // shows.
        EXPECT_EQ(rows.text("SELECT title, category_id FROM groups WHERE item_id = " + std::to_string(page2)),
                  "Games|NULL");
        EXPECT_EQ(rows.text("SELECT title, category_id FROM groups WHERE item_id = " + std::to_string(g->id)),
                  "G|0");
        // A page inside a group has the group's row as its parent and a prefix of its own in the
        // uuid.
        EXPECT_EQ(
            rows.text("SELECT uuid, parent_id FROM items WHERE rowid = " + std::to_string(g->pages[1]->id)),
            QString("GROUP_PAGE_%1|%2").arg(g->pages[1]->id).arg(g->id));
        EXPECT_EQ(
            rows.text(
                "SELECT bundleid, category_id, moddate, custom_path, bookmark, title_is_custom FROM apps "
                "WHERE title = 'Bare'"),
            "NULL|0|0.0|NULL|NULL|1");
        // An empty text and NULL look alike in many readers; typeof() shows that the empty bundle
        // id was stored as a text.
        EXPECT_EQ(rows.text("SELECT typeof(bundleid) FROM apps WHERE title = 'Empty'"), "text");
        EXPECT_EQ(rows.text("SELECT title_is_custom, custom_path FROM apps WHERE title = 'A'"),
                  "0|/Applications/A.app");
        // Type 3 rows are pages and the root; the time an item was added is not kept for them.
        EXPECT_EQ(rows.count("SELECT COUNT(*) FROM items WHERE type = 3 AND added_at IS NOT NULL"), 0);
    });

    // Saving what was just loaded must change nothing. A reader that turned NULL into an empty
    // text would show up here.
    db->persistRootSync(loaded, false);
    EXPECT_EQ(signature(db->loadTree()), expected) << "written back as read";
    db->withConnection([&](SQLite::Database& c) {
        EXPECT_EQ(Rows{c}.text("SELECT bundleid FROM apps WHERE title = 'Bare'"), "NULL");
    });
}

TEST_F(LayoutDatabase, SavesRunInRequestOrderAndTheSynchronousOneWaitsForThoseBefore) {
    auto db = emptyLayoutDatabase(path());
    RootPtr root = rootWithPages(1);
    // One page at first and 20 more from the loop make 21; the synchronous save below writes 22.
    // Were an earlier request to run after it, the load would find fewer.
    for (int i = 0; i < 20; ++i) {
        root->addPage(); // each request sees one more page
        db->persistRoot(root, true);
    }
    root->addPage();
    db->persistRootSync(root, false); // 22 pages
    db->drainPersistenceQueue();
    EXPECT_EQ(db->loadTree()->pages.size(), 22u);

    // Requests are snapshots: a change after the request is not written by it.
    root->addPage();
    db->persistRoot(root, false);
    // The tree is emptied while the request may still be waiting. The 23 pages it had when the
    // save was asked for are what must be written.
    root->pages.clear();
    db->drainPersistenceQueue();
    EXPECT_EQ(db->loadTree()->pages.size(), 23u);
}

TEST_F(LayoutDatabase, AFailedSaveReportsItsErrorAndLeavesThePreviousLayoutWhole) {
    auto db = emptyLayoutDatabase(path());
    RootPtr root = rootWithPages(2);
    fill(root->pages[0], {app("A"), app("B")});
    db->persistRootSync(root, false);

    db->withConnection([](SQLite::Database& c) {
        // The trigger breaks the save where it clears the old groups rows. It fires per deleted
        // row, so the two saved pages, which have rows there, are needed for it to act.
        c.exec("CREATE TRIGGER no_clear BEFORE DELETE ON groups BEGIN SELECT RAISE(ABORT, 'locked'); END");
    });
    root->pages.clear();
    EXPECT_THROW(db->persistRootSync(root, false), Error);
    // Both pages and their items are back, so whatever the save had already removed was rolled
    // back with it.
    RootPtr loaded = db->loadTree();
    ASSERT_EQ(loaded->pages.size(), 2u);
    EXPECT_EQ(titles(loaded->pages[0]), (QStringList{"A", "B"}));
}

// A layout opened read-only is opened again for a save only when it is the
// same file and can be written now; a file put in its place meanwhile is
// never written: the grid goes beside it.
TEST_F(LayoutDatabase, AReadOnlyLayoutIsOpenedAgainForASaveOnlyWhenItIsTheSameFileAndWritable) {
    QTemporaryDir top;
    // The temporary folder belongs to the account running the test; another user must be able to
    // pass through it to reach the layout.
    UnprivilegedUser::openToEveryone(top.path());
    const QString folder = top.path() + "/layout";
    const QString file = folder + "/db";
    QDir().mkpath(folder);
    RootPtr root = rootWithPages(1);
    fill(root->pages[0], {app("A")});
    emptyLayoutDatabase(file)->persistRootSync(root, false);
    UnprivilegedUser::handOver(folder);
    UnprivilegedUser::setMode(file, 0444);

    // Mode 0444 binds only an ordinary user. Root may write such a file all the same, and the
    // first save below would then go through.
    UnprivilegedUser user;
    auto db = LaunchpadDB::open(file);
    ASSERT_EQ(titles(db->loadTree()->pages[0]), QStringList{"A"});
    // Adds to the page, so the tree now holds A and B while the file still holds A.
    fill(root->pages[0], {app("B")});
    // True only for an error that says read-only. A save that succeeds and one that fails for
    // another cause both give false.
    auto saveFails = [&] {
        try {
            db->persistRootSync(root, false);
        } catch (const Error& e) {
            return LaunchpadDB::isReadOnly(e);
        }
        return false;
    };
    EXPECT_TRUE(saveFails()) << "still read-only";

    // The same file, writable now: the save goes through.
    UnprivilegedUser::setMode(file, 0644);
    EXPECT_NO_THROW(db->persistRootSync(root, false));
    EXPECT_EQ(titles(LaunchpadDB::open(file)->loadTree()->pages[0]), (QStringList{"A", "B"}));

    // Another layout renamed into its place: not written, though writable;
    // the grid is saved beside it.
    const QString other = folder + "/other";
    RootPtr otherRoot = rootWithPages(1);
    fill(otherRoot->pages[0], {app("Other")});
    emptyLayoutDatabase(other)->persistRootSync(otherRoot, false);
    // rename() replaces the target in one step: the path stays the same, but another file is
    // behind it now, while db still belongs to the old one.
    ASSERT_EQ(std::rename(QFile::encodeName(other).constData(), QFile::encodeName(file).constData()), 0);
    fill(root->pages[0], {app("C")});
    EXPECT_NO_THROW(db->persistRootSync(root, false));
    EXPECT_EQ(titles(LaunchpadDB::open(file)->loadTree()->pages[0]), QStringList{"Other"});
    const QStringList beside = QDir(folder).entryList({"db-grid-*"}, QDir::Files);
    ASSERT_EQ(beside.size(), 1);
    // db now names the new file as its own, so a caller that shows or keeps the path has to ask
    // for it again after a save.
    EXPECT_EQ(db->path(), folder + "/" + beside[0]);
    // The file beside it holds the whole tree, A and B as well as the C that was added last.
    EXPECT_EQ(titles(LaunchpadDB::open(db->path())->loadTree()->pages[0]), (QStringList{"A", "B", "C"}));
}

TEST_F(LayoutDatabase, WhileATreeIsHandedOverOnlyItsOwnSaveIsWritten) {
    auto db = emptyLayoutDatabase(path());
    auto rootOf = [](std::vector<QString> names) {
        RootPtr root = rootWithPages(1);
        for (const QString& n : names) {
            root->pages[0]->insertItem(*app(n));
        }
        return root;
    };
    // Reads through the same db, so each call is also a load, and that affects the refusals
    // further down.
    auto saved = [&] { return titles(db->loadTree()->pages[0]); };
    db->persistRootSync(rootOf({"A", "B"}), false);

    // A save asked for before the file is read again reaches the writer
    // after: it is not written (the connection lock keeps the writer waiting).
    db->withConnection([&](SQLite::Database&) {
        // The queued save of an empty tree cannot get the connection until this callback ends, and
        // by then the hand-over has begun. If it were still written, A and B would be gone.
        db->persistRoot(rootOf({}), false);
        db->beginTreeHandOver();
    });
    db->drainPersistenceQueue();
    EXPECT_EQ(saved(), (QStringList{"A", "B"}));

    // During the hand-over only the handed-over tree's own save goes through;
    // a refusal says why.
    auto refusal = [&] {
        // Gives the text of the error, or an empty string if the save goes through, which then
        // fails the comparison.
        try {
            db->persistRootSync(rootOf({}), false);
        } catch (const Error& e) {
            return e.description();
        }
        return QString();
    };
    EXPECT_EQ(refusal(), QStringLiteral("The layout is still being read, so nothing is saved yet"));
    db->judgeUnusable(); // as a failed load leaves it
    EXPECT_EQ(refusal(), QStringLiteral("The layout could not be read, so it is not saved over"));
    EXPECT_EQ(saved(), (QStringList{"A", "B"})); // a load that succeeds lifts that
    // This request has no caller to throw to, so it is dropped quietly; that X is missing in the
    // end shows it was refused.
    db->persistRoot(rootOf({"X"}), false);
    db->persistHandedOverRoot(rootOf({"C"}), false);
    db->drainPersistenceQueue();
    EXPECT_EQ(saved(), QStringList{"C"});

    db->endTreeHandOver();
    // Ordinary saves are written again once the hand-over has ended.
    db->persistRootSync(rootOf({"C", "D"}), false);
    EXPECT_EQ(saved(), (QStringList{"C", "D"}));
}

TEST_F(LayoutDatabase, ARefusedRowIsSkippedAndTheRestIsWritten) {
    auto db = emptyLayoutDatabase(path());
    RootPtr root = rootWithPages(1);
    ItemPtr a = root->pages[0]->insertItem(*app("A"));
    // The id becomes the row id, which must be unique, so the row for Twin is refused by the
    // database.
    root->pages[0]->insertItem(*app("Twin"), a->id); // same id twice
    root->pages[0]->insertItem(*app("C"));
    db->persistRootSync(root, false);
    // C comes after the refused row and is there, so one bad row does not end the save.
    EXPECT_EQ(titles(db->loadTree()->pages[0]), (QStringList{"A", "C"}));
}

TEST_F(LayoutDatabase, RecordOpenCountsInTheRowOnly) {
    auto db = emptyLayoutDatabase(path());
    RootPtr root = rootWithPages(1);
    ItemPtr a = root->pages[0]->insertItem(*app("A"));
    db->persistRootSync(root, false);
    db->recordOpen(a->uuid);
    // Taken between the two opens: a last_opened_at at or after it must come from the second one.
    // The first alone would leave an earlier time.
    const double between = currentTime();
    db->recordOpen(a->uuid);
    // An unknown uuid matches no row and must not throw.
    db->recordOpen("no-such-uuid");
    db->withConnection([&](SQLite::Database& c) {
        SQLite::Statement s(c, "SELECT open_count, last_opened_at FROM items WHERE uuid = ?");
        s.bind(1, a->uuid.toStdString());
        ASSERT_TRUE(s.executeStep());
        EXPECT_EQ(s.getColumn(0).getInt64(), 2);
        EXPECT_GE(s.getColumn(1).getDouble(), between);
    });
}

TEST_F(LayoutDatabase, IconRowsHoldALargeAndA60PixelImageOncePerUuid) {
    auto db = emptyLayoutDatabase(path());
    RootPtr root = rootWithPages(1);
    auto a = std::static_pointer_cast<MosaroAppNode>(root->pages[0]->insertItem(*app("A")));
    a->iconCache = solidImage(256, 256, Qt::red);
    a->smallIconCache = solidImage(128, 128, Qt::blue);
    // insertItem copies the application, uuid included, so two nodes now claim the same icon row.
    // The green icon tells which one was written.
    auto twin = std::static_pointer_cast<MosaroAppNode>(root->pages[0]->insertItem(*a)); // same uuid
    twin->iconCache = solidImage(256, 256, Qt::green);
    root->pages[0]->insertItem(*app("NoIcon"));

    db->persistRootSync(root, true);
    db->withConnection([&](SQLite::Database& c) {
        Rows rows{c};
        EXPECT_EQ(rows.count("SELECT COUNT(*) FROM image_cache"), 1);
        // The small image was 128 pixels wide and is stored at 60.
        EXPECT_EQ(rows.text("SELECT size_big, size_mini FROM image_cache"), "256|60");
        SQLite::Statement s(c, "SELECT image_data, image_data_mini FROM image_cache");
        ASSERT_TRUE(s.executeStep());
        // SQLite owns the blob's memory and may free it at the next step, so the bytes are copied
        // into a QByteArray before they are decoded.
        const QImage big = QImage::fromData(
            QByteArray(static_cast<const char*>(s.getColumn(0).getBlob()), s.getColumn(0).getBytes()));
        const QImage mini = QImage::fromData(
            QByteArray(static_cast<const char*>(s.getColumn(1).getBlob()), s.getColumn(1).getBytes()));
        EXPECT_EQ(big.size(), QSize(256, 256));
        // Red, not green: the first node with the uuid supplies the icon, and the twin adds no
        // second row.
        EXPECT_EQ(big.pixelColor(10, 10), QColor(Qt::red));
        EXPECT_EQ(mini.size(), QSize(60, 60));
        EXPECT_EQ(mini.pixelColor(30, 30), QColor(Qt::blue));
    });

    a->iconCache = solidImage(256, 256, Qt::yellow);
    // Writes this application's icons without a save of the tree, replacing the row that is there.
    db->persistIcons(*a);
    EXPECT_EQ(QImage::fromData(*db->cachedIconData(a->uuid)).pixelColor(1, 1), QColor(Qt::yellow));
    EXPECT_FALSE(db->cachedIconData("no-such-uuid"));

    // The mode is shared by the whole process, so it is set just around the load and put back
    // before anything is checked.
    Configuration::shared().setOptimizationMode(OptimizationMode::memory);
    RootPtr lean = db->loadTree();
    Configuration::shared().setOptimizationMode(OptimizationMode::speed);
    auto loaded = std::static_pointer_cast<MosaroAppNode>(lean->pages[0]->items[0]);
    // In memory mode the load brings only the small icon; the large one stays in the file.
    EXPECT_TRUE(loaded->iconCache.isNull());
    EXPECT_FALSE(loaded->smallIconCache.isNull());
}

TEST_F(LayoutDatabase, CustomIconsAreReadAndCopiedByPath) {
    auto source = emptyLayoutDatabase(path());
    auto target = emptyLayoutDatabase(env->home() + "/target");
    const QByteArray icon = pngBytes(solidImage(16, 16, Qt::red));
    source->withConnection([&](SQLite::Database& c) {
        SQLite::Statement s(c, "INSERT INTO custom_icons (app_path, icon_data) VALUES (?, ?)");
        s.bind(1, "/Applications/X.app");
        s.bind(2, icon.constData(), int(icon.size()));
        s.exec();
    });
    target->withConnection([](SQLite::Database& c) {
        // The target already has a one-byte value for the same path, so the copy has to replace it
        // rather than fail or pass over it.
        c.exec("INSERT INTO custom_icons VALUES ('/Applications/X.app', x'00', NULL)");
    });
    EXPECT_EQ(source->customIconData("/Applications/X.app"), icon);
    EXPECT_FALSE(source->customIconData("/Applications/Y.app"));
    source->copyCustomIcons(*target);
    EXPECT_EQ(target->customIconData("/Applications/X.app"), icon);
}

TEST_F(LayoutDatabase, RemovedApplicationsKeepOneTimePerIdentifier) {
    auto db = emptyLayoutDatabase(path());
    auto other = emptyLayoutDatabase(env->home() + "/other");
    db->addRemovedApp("com.example.a", 10);
    // The same identifier again: its time becomes 20 and no second row is made, as the copied list
    // shows below.
    db->addRemovedApp("com.example.a", 20);
    db->addRemovedApp("com.example.b", 30);
    db->deleteRemovedApp("com.example.none");
    EXPECT_EQ(db->removedBundleIds(), (QSet<QString>{"com.example.a", "com.example.b"}));
    // Copied before the deletions, so other keeps both entries for the last check.
    db->copyRemovedApps(*other);
    other->withConnection([](SQLite::Database& c) {
        EXPECT_EQ(Rows{c}.text("SELECT removed_at FROM removed_apps WHERE bundle_id = 'com.example.a'"),
                  "20.0");
    });
    db->deleteRemovedApp("com.example.a");
    EXPECT_EQ(db->removedBundleIds(), QSet<QString>{"com.example.b"});
    db->clearRemovedApps();
    EXPECT_TRUE(db->removedBundleIds().isEmpty());
    // The seeding runs only on an empty list.
    other->seedRemovedApps();
    EXPECT_EQ(other->removedBundleIds().size(), 2);
}

TEST_F(LayoutDatabase, UnusableFilesFailTheChecksInsteadOfCrashing) {
    // A page-sized block without the SQLite header: the file opens, and the check finds the fault.
    TempEnvironment::writeFile(path(), QByteArray(4096, 'x'));
    auto garbage = LaunchpadDB::open(path());
    EXPECT_FALSE(garbage->verifyIntegrity());

    auto fallback = LaunchpadDB::open(env->home() + "/no/such/folder/db");
    // open() does not throw when the folder is missing. It gives an object without a path, and the
    // error comes at the first load.
    EXPECT_EQ(fallback->path(), "");
    EXPECT_THROW(fallback->loadTree(), Error);
    fallback->runMigrations(); // logs its failures, never throws

    auto fresh = emptyLayoutDatabase(env->home() + "/fresh");
    EXPECT_TRUE(fresh->verifyIntegrity());
    // An empty layout is a valid result without pages, unlike the failed load above, which throws.
    EXPECT_TRUE(fresh->loadTree()->pages.empty());
}

TEST_F(LayoutDatabase, ASaveWaitsForAnotherConnectionsReadInsteadOfFailing) {
    auto db = emptyLayoutDatabase(path());
    RootPtr root = rootWithPages(1);
    root->pages[0]->insertItem(*app("A"));
    {
        // Someone else reads the file (another program, a copy being taken).
        SQLite::Database reader(path().toStdString(), SQLite::OPEN_READONLY);
        // A plain BEGIN takes no lock yet. The step of the SELECT takes the read lock, and the
        // open transaction holds it until COMMIT.
        reader.exec("BEGIN");
        SQLite::Statement read(reader, "SELECT COUNT(*) FROM items");
        read.executeStep();
        // Must be the queued form: a synchronous save would block this thread, which is the one
        // that has to end the read.
        db->persistRoot(root, false);
        // The save has reached the lock once it holds the file's write lock
        // and waits to commit: a third connection can then start no write.
        SQLite::Database probe(path().toStdString(), SQLite::OPEN_READWRITE);
        // BEGIN IMMEDIATE asks for the write lock at once. It fails while the save holds it; if it
        // succeeds, the ROLLBACK gives the lock back so that the probe does not hold up the save
        // itself.
        const auto saveWaitsOnTheReader = [&probe] {
            try {
                probe.exec("BEGIN IMMEDIATE");
                probe.exec("ROLLBACK");
                return false;
            } catch (const SQLite::Exception&) {
                return true;
            }
        };
        ASSERT_TRUE(QTest::qWaitFor(saveWaitsOnTheReader, 20000))
            << "the save never reached the reader's lock";
        reader.exec("COMMIT");
    }
    // Outside the block, where the reader's statement and connection are gone. Draining inside it
    // before the COMMIT would wait on a lock this very thread holds.
    db->drainPersistenceQueue();
    EXPECT_EQ(titles(db->loadTree()->pages[0]), QStringList{"A"});
}

namespace {

// The layout rows of the file, for "nothing was written over them".
QString layoutRows(const QString& file) {
    // Opens a connection of its own, so it sees what is committed to the file and not what a db
    // object holds. The queries sort by id, which makes two results comparable as plain text.
    SQLite::Database c(file.toStdString(), SQLite::OPEN_READONLY);
    QStringList out;
    for (const char* sql : {"SELECT rowid, uuid, type, parent_id, ordering FROM items ORDER BY rowid",
                            "SELECT item_id, title FROM apps ORDER BY item_id",
                            "SELECT item_id, title FROM groups ORDER BY item_id"}) {
        SQLite::Statement s(c, sql);
        while (s.executeStep()) {
            QStringList row;
            for (int i = 0; i < s.getColumnCount(); ++i) {
                row << QString::fromStdString(s.getColumn(i).getString());
            }
            out << row.join("|");
        }
    }
    return out.join("\n");
}

// Files kept beside path under a dated name for reason.
QStringList keptCopies(const QString& path, const QString& reason) {
    // For a file db and the reason before-save, a match is db-before-save- followed by groups of
    // 4, 2, 2 and 6 digits, with a further -2 or the like allowed at the end. Other files with the
    // same start are filtered out.
    const QFileInfo info(path);
    return QDir(info.absolutePath())
        .entryList({info.fileName() + "-" + reason + "-*"}, QDir::Files, QDir::Name)
        .filter(QRegularExpression("-\\d{4}-\\d\\d-\\d\\d-\\d{6}(-\\d+)?$"));
}

} // namespace

TEST_F(LayoutDatabase, ALoadThatFailsPartWayFailsWholeAndIsNeverSavedOver) {
    // One case lacks the table for icons, the other a column of the page query, so the load breaks
    // at different points.
    const struct {
        const char* name;
        const char* damage;
    } cases[] = {
        {"no icon table", "DROP TABLE image_cache"},
        {"a page query that fails", "ALTER TABLE groups RENAME COLUMN category_id TO kind"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path());
        {
            // The block closes this db before the file is damaged from outside and opened afresh.
            auto db = emptyLayoutDatabase(path());
            RootPtr root = rootWithPages(2);
            fill(root->pages[0], {app("A"), app("B")});
            fill(root->pages[1], {app("C")});
            db->persistRootSync(root, false);
        }
        SQLite::Database(path().toStdString(), SQLite::OPEN_READWRITE).exec(c.damage);
        // Taken after the damage, so a later difference can only come from the load or the saves.
        const QString before = layoutRows(path());

        auto db = LaunchpadDB::open(path());
        EXPECT_THROW(db->loadTree(), Error);
        // What a caller might still hold (an empty or partial tree) never
        // replaces the layout.
        RootPtr partial = rootWithPages(2);
        // The failed load alone is enough for the refusal; the test does not call judgeUnusable().
        EXPECT_THROW(db->persistRootSync(partial, false), Error);
        // The queued form has nobody to throw to, so the rows themselves have to show that nothing
        // was written.
        db->persistRoot(partial, true);
        db->drainPersistenceQueue();
        EXPECT_EQ(layoutRows(path()), before);
    }
}

TEST_F(LayoutDatabase, ALockedFileIsWaitedOutThenLoads) {
    {
        auto db = emptyLayoutDatabase(path());
        RootPtr root = rootWithPages(1);
        fill(root->pages[0], {app("A"), app("B")});
        db->persistRootSync(root, false);
    }
    auto db = LaunchpadDB::open(path());
    LockedFile lock(path(), 30000, 1);
    // The lock goes away only after someone has waited on it, so the check below is certain to
    // meet it.
    lock.releaseWhenWaitedOn();
    EXPECT_TRUE(db->verifyIntegrity());
    EXPECT_EQ(titles(db->loadTree()->pages[0]), (QStringList{"A", "B"}));
    // Proves that the lock was met; without this the test could pass on a file that was free all
    // along.
    EXPECT_GE(lock.waits(), 1);
}

TEST_F(LayoutDatabase, AFileLockedPastTheBudgetIsInUseNotDamaged) {
    {
        auto db = emptyLayoutDatabase(path());
        db->persistRootSync(rootWithPages(1), false);
    }
    const QByteArray before = fileBytes(path());
    auto db = LaunchpadDB::open(path());
    LockedFile lock(path(), 20, 2);
    try {
        db->verifyIntegrity();
        // Either answer would be wrong: true vouches for a file that was not read, and false calls
        // it damaged. Only a busy error fits.
        ADD_FAILURE() << "a locked file passed or failed the check";
    } catch (const Error& e) {
        EXPECT_TRUE(LaunchpadDB::isBusy(e)) << qPrintable(e.description());
    }
    const int checkWaits = lock.waits();
    EXPECT_GE(checkWaits, 2); // waited, then tried again
    // Loading through the retry helper gives up as well once its tries are used, instead of
    // waiting without end.
    EXPECT_THROW(LaunchpadDB::retryWhileBusy([&] { return db->loadTree(); }), Error);
    // Counted on from the check's own waits, so these two or more belong to the load.
    EXPECT_GE(lock.waits(), checkWaits + 2);
    EXPECT_EQ(fileBytes(path()), before);
    // No copy means that the check did not take the lock for damage and start a repair.
    EXPECT_TRUE(keptCopies(path(), "before-repair").isEmpty());
}

TEST_F(LayoutDatabase, ARepairRunsOnACopyAndKeepsTheFileAsItWas) {
    {
        auto db = emptyLayoutDatabase(path());
        RootPtr root = rootWithPages(1);
        fill(root->pages[0], {app("A"), app("B"), app("C")});
        db->persistRootSync(root, false);
    }
    {
        // An index that no longer matches its table: REINDEX mends it.
        SQLite::Database c(path().toStdString(), SQLite::OPEN_READWRITE);
        // The index is built in rising order of title; the edit of the schema below then declares
        // it as falling. The stored entries stay as they are, so index and table no longer agree,
        // while the table rows are intact.
        c.exec("CREATE INDEX apps_title ON apps (title)");
        // SQLite refuses changes to its schema table unless this is on for the connection.
        c.exec("PRAGMA writable_schema = ON");
        c.exec("UPDATE sqlite_master SET sql = 'CREATE INDEX apps_title ON apps (title DESC)' "
               "WHERE name = 'apps_title'");
    }
    const QByteArray damaged = fileBytes(path());
    auto db = LaunchpadDB::open(path());
    // runIntegrityCheck() only looks, whereas verifyIntegrity() also tries a repair. The order
    // matters: after the next line the damage is gone.
    ASSERT_FALSE(db->runIntegrityCheck());
    EXPECT_TRUE(db->verifyIntegrity());
    EXPECT_TRUE(db->runIntegrityCheck());
    EXPECT_EQ(titles(db->loadTree()->pages[0]), (QStringList{"A", "B", "C"}));
    const QStringList kept = keptCopies(path(), "before-repair");
    ASSERT_EQ(kept.size(), 1);
    // The kept file is the damaged one, byte for byte.
    EXPECT_EQ(fileBytes(QFileInfo(path()).absolutePath() + "/" + kept[0]), damaged);
    // The working copy of the repair must not stay behind.
    EXPECT_TRUE(QDir(QFileInfo(path()).absolutePath()).entryList({"db.new-*"}).isEmpty());

    // Damage REINDEX cannot mend: the file stays exactly as it was.
    const QString other = env->home() + "/other";
    TempEnvironment::writeFile(other, QByteArray(4096, 'x'));
    // Bytes that are no database cannot be mended, so the answer is false here and not an error.
    EXPECT_FALSE(LaunchpadDB::open(other)->verifyIntegrity());
    EXPECT_EQ(fileBytes(other), QByteArray(4096, 'x'));
}

TEST_F(LayoutDatabase, ASaveWhoseRowsFailRollsBackAndNamesTheCause) {
    const struct {
        const char* name;
        const char* damage;
        const char* cause;
    } cases[] = {
        {"items lacks a column", "ALTER TABLE items DROP COLUMN last_opened_at",
         "no column named last_opened_at"},
        {"apps lacks a column", "ALTER TABLE apps DROP COLUMN custom_path", "no column named custom_path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path());
        auto db = emptyLayoutDatabase(path());
        RootPtr root = rootWithPages(1);
        fill(root->pages[0], {app("A"), app("B")});
        db->persistRootSync(root, false);
        // The column goes after a good save, so there are rows to lose when the next save fails.
        db->withConnection([&](SQLite::Database& connection) { connection.exec(c.damage); });
        const QString before = layoutRows(path());

        fill(root->pages[0], {app("C")});
        LogLines log("Mosaro.database");
        EXPECT_THROW(db->persistRootSync(root, false), Error);
        EXPECT_EQ(layoutRows(path()), before);
        // A missing column is not a duplicate row. Skipping each row as one would end in a save
        // that succeeds with an empty layout.
        EXPECT_EQ(log.containing("Skipping duplicate"), 0);
        EXPECT_GE(log.containing(c.cause), 1) << qPrintable(log.lines().join("\n"));
    }
}

TEST_F(LayoutDatabase, RowsTheLoaderCannotUseAreKeptInACopyBeforeASaveDropsThem) {
    makeLaunchpadDatabase(path(), false);
    {
        SQLite::Database c(path().toStdString(), SQLite::OPEN_READWRITE);
        // Row 10 is good and each later one has one fault: no uuid, no title, a text as type, a
        // text as parent, and a title with the byte ff, which UTF-8 does not allow.
        c.exec(R"sql(
INSERT INTO items (rowid, uuid, type, parent_id, ordering) VALUES
  (1, 'ROOT_PAGE', 3, 0, 0), (7, 'PAGE_7', 3, 1, 0),
  (10, 'U-GOOD', 4, 7, 0), (11, NULL, 4, 7, 1), (12, 'U-NOTITLE', 4, 7, 2),
  (13, 'U-ODDTYPE', 'app', 7, 3), (14, 'U-ODDPARENT', 4, 'seven', 4),
  (15, 'U-BADTEXT', 4, 7, 5);
INSERT INTO apps (item_id, title) VALUES (10, 'Good'), (11, 'No uuid'), (12, NULL), (13, 'Odd type'),
  (14, 'Odd parent'), (15, CAST(x'4261ff64' AS TEXT));
)sql");
    }
    auto db = LaunchpadDB::open(path());
    db->runMigrations();
    // Taken after the migrations, which change the file themselves, so that the copy made by the
    // save can be compared byte for byte.
    const QByteArray original = fileBytes(path());
    RootPtr root = db->loadTree();
    EXPECT_EQ(allAppTitles(root).size(), 2); // "Good" and the one with replaced bytes
    // Row 15 is listed although it was loaded: its title has replaced bytes, so a save would not
    // write back what the file held.
    const QString skipped = db->skippedRows().join("\n");
    for (const char* reason : {"row 11", "row 12 (U-NOTITLE): an application without a title",
                               "row 13: a type that is not a number", "row 14: a parent that is not a number",
                               "row 15 (U-BADTEXT): text that is not UTF-8"}) {
        EXPECT_TRUE(skipped.contains(reason)) << reason << "\n" << qPrintable(skipped);
    }

    LogLines log("Mosaro.database");
    db->persistRootSync(root, false);
    const QStringList kept = keptCopies(path(), "before-save");
    // One copy is made before the first save, because the save rewrites the tables from the tree
    // and drops what the tree lacks.
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(fileBytes(QFileInfo(path()).absolutePath() + "/" + kept[0]), original);
    // One line for each of the rows 11 to 15.
    EXPECT_EQ(log.containing("Not written back: "), 5);
    EXPECT_GE(log.containing(kept[0]), 1);

    // Later saves drop nothing more: no second copy.
    db->persistRootSync(root, false);
    EXPECT_EQ(keptCopies(path(), "before-save").size(), 1);
}

TEST_F(LayoutDatabase, ASeedingThatCannotReadTheTreeRecordsNoApplication) {
    for (const char* name : {"Alpha", "Zeta"}) {
        PropertyList::writeFile(
            env->systemRoot() + "/Applications/" + name + ".app/Contents/Info.plist",
            QVariantMap{{"CFBundleIdentifier", QString("com.example.") + QString(name).toLower()}});
    }
    makeLaunchpadDatabase(path());
    // Without category_id the page query fails, so the tree cannot be read when the migrations
    // come to the seeding.
    SQLite::Database(path().toStdString(), SQLite::OPEN_READWRITE)
        .exec("ALTER TABLE groups RENAME COLUMN category_id TO kind");
    auto db = LaunchpadDB::open(path());
    db->runMigrations();
    // An error, not an empty set: to a caller, an empty set would mean that nothing was removed.
    EXPECT_THROW(db->removedBundleIds(), Error); // no list: it is made at an open that can read the tree

    db->withConnection(
        [](SQLite::Database& c) { c.exec("ALTER TABLE groups RENAME COLUMN kind TO category_id"); });
    db->runMigrations();
    // Alpha is in the layout, so it is not listed. A seeding on the unreadable tree would have
    // found no application in it and recorded both.
    EXPECT_EQ(db->removedBundleIds(), QSet<QString>{"com.example.zeta"});
}

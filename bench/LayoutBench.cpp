// How long loading and saving the grid layout takes, each next to its floor:
// plain SQLite loops that run the same statements and keep only the values.
//
// Per size, a tree of that many applications (root pages of MAX_ROWS x
// MAX_COLS items, one group of a page of five applications on each page) is
// built in memory and saved once into a temporary layout database. HOME is a
// temporary folder, so the settings read are the defaults.

#include "LayoutFixture.h"

#include "model/LaunchpadDB.h"
#include "model/LaunchpadGroup.h"
#include "model/LaunchpadRoot.h"
#include "model/MosaroAppNode.h"
#include "model/MosaroModel.h"
#include "model/MosaroPageNode.h"

#include "BenchEnvironment.h"
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace {

using namespace mosaro;

// Each size is an argument of all four benchmarks and the key under which useLayout keeps its tree
// and two databases.
constexpr int sizes[] = {1000, 10000};
// Also the least number of applications that must still be unplaced for makeTree to open a group.
constexpr int groupSize = 5;

// ---- The tree -------------------------------------------------------------

MosaroAppNode sampleApp(int n) {
    // The number is padded to twelve digits, so 42 ends in 000000000042. Uuids must differ because
    // itemsSql groups by uuid and would fold two equal ones on a page into one row; groups use
    // 9000 where applications use 8000, so application 1 and group 1 stay apart.
    MosaroAppNode app(0, QStringLiteral("Sample App %1").arg(n),
                      QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
    app.bundleId = QStringLiteral("com.example.sample%1").arg(n);
    app.modDate = 700000000.0 + n;
    app.isTitleCustom = false;
    return app;
}

// Root pages filled to capacity; the middle slot of each page is a group
// holding one page of five applications while enough applications are left.
RootPtr makeTree(int count) {
    // Ids are handed out here, counting up from just past the root's, so no two nodes of the tree
    // are given the same one.
    RootPtr root = LaunchpadRoot::create();
    const qint64 capacity = MosaroPageNode::capacity();
    // With a capacity of 35 the group sits in slot 17, and a full page holds 34 single
    // applications and 5 grouped ones, 39 in all. A count of 1000 then takes 25 full pages (975)
    // and a 26th with the last 25.
    const qint64 groupSlot = capacity / 2;
    qint64 nextId = LaunchpadRoot::rootId + 1;
    int made = 0;
    int groups = 0;
    while (made < count) {
        PagePtr page = root->addPage(nextId++);
        for (qint64 slot = 0; slot < capacity && made < count; ++slot) {
            // A group uses one slot but five applications. With fewer than five left the slot
            // takes a single application, so made ends exactly at count and no group is part
            // filled.
            if (slot == groupSlot && count - made >= groupSize) {
                ++groups;
                auto group = std::make_shared<LaunchpadGroup>(
                    0, QStringLiteral("Group %1").arg(groups),
                    QStringLiteral("00000000-0000-4000-9000-%1").arg(groups, 12, 10, QLatin1Char('0')));
                // The inner page takes its id first, then its five applications, then the group
                // itself, so a group's id is higher than those of its contents.
                PagePtr inner = group->addPage(nextId++);
                for (int k = 0; k < groupSize; ++k) {
                    inner->insertItem(sampleApp(made++), nextId++);
                }
                page->insertItem(*group, nextId++);
            } else {
                page->insertItem(sampleApp(made++), nextId++);
            }
        }
    }
    return root;
}

int appCount(const RootPtr& root) {
    // Must include the applications inside groups, since makeTree counts those towards the size
    // that callers compare this with.
    return int(MosaroModel::allApps(root).size());
}

// ---- Plain SQLite ---------------------------------------------------------

class Prepared {
public:
    // The persistent flag tells SQLite that the statement will be kept and reused many times. A
    // failed prepare leaves a null statement rather than throwing, so callers test the object
    // before using it.
    Prepared(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) != SQLITE_OK) {
            stmt_ = nullptr;
        }
    }
    // Finalizing a null statement does nothing, so a failed prepare needs no special case.
    ~Prepared() { sqlite3_finalize(stmt_); }
    // Each object owns its statement; a copy would finalize it a second time.
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;
    sqlite3_stmt* get() const { return stmt_; }
    explicit operator bool() const { return stmt_ != nullptr; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

std::string textAt(sqlite3_stmt* s, int column) {
    // The text is asked for before its length, because the read may convert the value to UTF-8 and
    // the length must be that of the converted form. The bytes are copied since SQLite's pointer
    // ends with the next step or reset. NULL becomes an empty string.
    const auto* text = sqlite3_column_text(s, column);
    return text ? std::string(reinterpret_cast<const char*>(text),
                              std::size_t(sqlite3_column_bytes(s, column)))
                : std::string();
}

std::string blobAt(sqlite3_stmt* s, int column) {
    // SQLite returns a null pointer for a blob of no bytes as well as for NULL, so both read as an
    // empty string.
    const auto* blob = static_cast<const char*>(sqlite3_column_blob(s, column));
    return blob ? std::string(blob, std::size_t(sqlite3_column_bytes(s, column))) : std::string();
}

std::optional<qint64> intAt(sqlite3_stmt* s, int column) {
    // The type is checked first because sqlite3_column_int64 returns 0 for NULL, which could not
    // be told from a stored 0.
    if (sqlite3_column_type(s, column) != SQLITE_INTEGER) {
        return std::nullopt;
    }
    return sqlite3_column_int64(s, column);
}

std::optional<double> realAt(sqlite3_stmt* s, int column) {
    const int type = sqlite3_column_type(s, column);
    // Integers count as well: a column of numeric affinity stores a whole number such as
    // 700000001.0 as an integer.
    if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) {
        return std::nullopt;
    }
    return sqlite3_column_double(s, column);
}

void bindText(sqlite3_stmt* s, int index, const std::string& text) {
    // SQLITE_STATIC makes SQLite keep the pointer instead of copying the bytes, so the text must
    // stay alive and unchanged until the statement has been stepped. An empty string is bound as
    // empty text, not as NULL.
    sqlite3_bind_text(s, index, text.data(), int(text.size()), SQLITE_STATIC);
}

void bindOptionalText(sqlite3_stmt* s, int index, const std::optional<std::string>& text) {
    if (text) {
        bindText(s, index, *text);
    } else {
        // The NULL has to be bound explicitly: bindings survive a reset, so without it a row with
        // no value would be written with the value of the row before.
        sqlite3_bind_null(s, index);
    }
}

void bindOptionalReal(sqlite3_stmt* s, int index, const std::optional<double>& value) {
    if (value) {
        // A present 0.0 is stored as 0.0; only a missing value becomes NULL.
        sqlite3_bind_double(s, index, *value);
    } else {
        sqlite3_bind_null(s, index);
    }
}

// Runs a bound insert; false when refused.
bool step(sqlite3_stmt* s) {
    // The result is kept before the reset, which is needed even after a failure: SQLite refuses
    // new bindings on a statement that has been stepped and not reset.
    const bool ok = sqlite3_step(s) == SQLITE_DONE;
    sqlite3_reset(s);
    return ok;
}

// ---- The loader's statements, read into plain values ------------------------

constexpr const char* pagesSql = "SELECT rowid, title, category_id FROM items LEFT OUTER JOIN groups "
                                 "ON rowid = item_id WHERE type = 3 AND parent_id = ? "
                                 "AND uuid IS NOT 'HOLDINGPAGE' ORDER BY ordering ASC";

// readItems reads these columns by position, 0 to 16, so the two must change together. The outer
// joins keep rows with no match: an application has a NULL group title, a group has NULL
// application columns, and an item without a cached image is still listed.
constexpr const char* itemsSql =
    "SELECT i.rowid, i.type, i.parent_id, i.uuid, a.title, g.title, a.bundleid, a.custom_path, a.moddate, "
    "a.bookmark, a.title_is_custom, ordering, ic.image_data, ic.image_data_mini, i.added_at, i.open_count, "
    "i.last_opened_at FROM items i LEFT OUTER JOIN apps a ON i.rowid = a.item_id "
    "LEFT OUTER JOIN groups g ON i.rowid = g.item_id LEFT OUTER JOIN image_cache ic ON i.uuid = ic.uuid "
    "WHERE i.type IN (?, ?) AND i.parent_id = ? GROUP BY i.uuid ORDER BY ordering ASC";

struct PageValues {
    qint64 id;
    std::string title;
    // Empty when the page has no row in groups, or has one with a NULL category.
    std::optional<qint64> categoryId;
};

// The fields stand in the order of the columns of itemsSql, because readItems fills them by
// position. Optional fields keep NULL apart from zero; the plain integers read NULL as 0, and the
// strings read it as empty.
struct ItemValues {
    qint64 id;
    qint64 type;
    qint64 parentId;
    std::string uuid;
    std::string appTitle;
    std::string groupTitle;
    std::string bundleId;
    std::string customPath;
    std::optional<double> modDate;
    std::string bookmark;
    std::optional<qint64> titleIsCustom;
    qint64 ordering;
    std::string icon;
    std::string smallIcon;
    std::optional<double> addedAt;
    qint64 openCount;
    std::optional<double> lastOpenedAt;
};

struct LoadedValues {
    std::vector<PageValues> pages;
    std::vector<ItemValues> items;
    // Counted while reading, for loadFloor to compare with the expected number. It stays 0 when
    // the reading could not begin and is -1 when the transaction could not be ended, neither of
    // which equals a benchmark size.
    int apps = 0;
};

std::vector<PageValues> readPages(sqlite3_stmt* s, qint64 parentId) {
    // The whole list is collected and the statement reset before returning, so the caller can run
    // the same statement for another parent while it walks this list.
    std::vector<PageValues> pages;
    sqlite3_bind_int64(s, 1, parentId);
    while (sqlite3_step(s) == SQLITE_ROW) {
        pages.push_back({sqlite3_column_int64(s, 0), textAt(s, 1), intAt(s, 2)});
    }
    sqlite3_reset(s);
    return pages;
}

// The items of one page, appended to out; returns where they start.
std::size_t readItems(sqlite3_stmt* s, qint64 pageId, LoadedValues& out) {
    // A position rather than a pointer, since out.items may move in memory as it grows.
    const std::size_t first = out.items.size();
    // The first two parameters are the types the query accepts, which leaves out pages; the third
    // is the parent.
    sqlite3_bind_int64(s, 1, MosaroItemNode::groupType);
    sqlite3_bind_int64(s, 2, MosaroItemNode::appType);
    sqlite3_bind_int64(s, 3, pageId);
    while (sqlite3_step(s) == SQLITE_ROW) {
        // Braces evaluate their values from left to right, so the columns are read in the order of
        // the SELECT.
        ItemValues item{sqlite3_column_int64(s, 0),
                        sqlite3_column_int64(s, 1),
                        sqlite3_column_int64(s, 2),
                        textAt(s, 3),
                        textAt(s, 4),
                        textAt(s, 5),
                        textAt(s, 6),
                        textAt(s, 7),
                        realAt(s, 8),
                        blobAt(s, 9),
                        intAt(s, 10),
                        sqlite3_column_int64(s, 11),
                        blobAt(s, 12),
                        blobAt(s, 13),
                        realAt(s, 14),
                        sqlite3_column_int64(s, 15),
                        realAt(s, 16)};
        out.apps += item.type == MosaroItemNode::appType ? 1 : 0;
        out.items.push_back(std::move(item));
    }
    sqlite3_reset(s);
    return first;
}

// Root pages, their items, and the pages and items of each group on them,
// in the order the loader asks for them, in one read transaction as the
// loader reads them.
LoadedValues loadValues(sqlite3* db) {
    LoadedValues out;
    // Both statements are prepared once per load and reused for every page and group, so preparing
    // them is a small, fixed part of the measured time.
    Prepared pages(db, pagesSql);
    Prepared items(db, itemsSql);
    if (!pages || !items ||
        sqlite3_exec(db, "BEGIN DEFERRED TRANSACTION", nullptr, nullptr, nullptr) != SQLITE_OK) {
        return out;
    }
    out.pages = readPages(pages.get(), LaunchpadRoot::rootId);
    // Fixed before the loop because the pages of groups are appended to the same vector; a bound
    // read anew each time would walk them as if they were root pages.
    const std::size_t rootPages = out.pages.size();
    for (std::size_t p = 0; p < rootPages; ++p) {
        const std::size_t first = readItems(items.get(), out.pages[p].id, out);
        // Also fixed before groups are opened, since their items go to the end of the same vector.
        // If the first page holds 35 items with its group at 17, the loop runs over 0 to 34, the
        // group's five land at 35 to 39, and the next root page starts at 40.
        const std::size_t last = out.items.size();
        for (std::size_t i = first; i < last; ++i) {
            if (out.items[i].type != MosaroItemNode::groupType) {
                continue;
            }
            // The returned list lives until the loop ends and does not depend on the statement.
            // Each page's id is used to read its items before the page is moved into the result.
            for (PageValues& groupPage : readPages(pages.get(), out.items[i].id)) {
                readItems(items.get(), groupPage.id, out);
                out.pages.push_back(std::move(groupPage));
            }
        }
    }
    if (sqlite3_exec(db, "COMMIT TRANSACTION", nullptr, nullptr, nullptr) != SQLITE_OK) {
        // Makes the caller's count check fail, although the values themselves were read.
        out.apps = -1;
    }
    return out;
}

// ---- The rows of one save, as plain values ----------------------------------

struct PageInsert {
    qint64 id;
    qint64 parentId;
    qint64 ordering;
    // Written to the uuid column of the page's row in items.
    std::string marker;
    // When the title or the category is present, the page takes a row in groups besides the one in
    // items.
    std::optional<std::string> title;
    std::optional<qint64> categoryId;
};

// An application or group takes two rows: this one in items, and one in apps or groups whose
// item_id is the same id, which is how itemsSql joins them.
struct ItemInsert {
    qint64 id;
    std::string uuid;
    qint64 parentId;
    qint64 ordering;
    qint64 type;
    std::optional<double> addedAt;
    qint64 openCount;
    std::optional<double> lastOpenedAt;
};

struct AppInsert {
    qint64 id;
    std::string title;
    std::string bundleId;
    qint64 categoryId;
    double modDate;
    // Unlike the category and the date, for which rowsOf puts a default in place of a missing
    // value, these two stay optional and are written as NULL.
    std::optional<std::string> customPath;
    std::optional<std::string> bookmark;
    bool isTitleCustom;
};

struct GroupInsert {
    qint64 id;
    std::string title;
    qint64 categoryId;
};

using RowInsert = std::variant<PageInsert, ItemInsert, AppInsert, GroupInsert>;

std::optional<std::string> utf8(const std::optional<QString>& text) {
    // A present but empty text stays present, so it is not turned into NULL.
    return text ? std::optional<std::string>(text->toStdString()) : std::nullopt;
}

// The rows the save writes, in its order (the root marker first).
std::vector<RowInsert> rowsOf(const RootPtr& root) {
    // The snapshot and the conversions to plain strings happen once, while useLayout builds the
    // layout, so saveFloor times only the database work.
    const LaunchpadDB::TreeSnapshot tree = LaunchpadDB::snapshot(root);
    std::vector<RowInsert> rows;
    // The root has parent 0 and ordering 0, and with neither title nor category it gets no row in
    // groups.
    rows.emplace_back(PageInsert{tree.rootId, 0, 0, "ROOT_PAGE", std::nullopt, std::nullopt});
    for (const auto& row : tree.rows) {
        if (const auto* page = std::get_if<LaunchpadDB::PageRow>(&row)) {
            rows.emplace_back(PageInsert{page->id, page->parentId, page->ordering, page->marker.toStdString(),
                                         utf8(page->title), page->categoryId});
        } else if (const auto* item = std::get_if<LaunchpadDB::ItemRow>(&row)) {
            rows.emplace_back(ItemInsert{item->id, item->uuid.toStdString(), item->parentId, item->ordering,
                                         item->type, item->addedAt, item->openCount, item->lastOpenedAt});
        } else if (const auto* app = std::get_if<LaunchpadDB::AppRow>(&row)) {
            std::optional<std::string> bookmark;
            if (app->bookmark) {
                bookmark = app->bookmark->toStdString();
            }
            // Missing values take fixed defaults: an empty bundle id, category 0, date 0.0 and a
            // custom title. The sample applications set that last flag to false, so theirs is
            // stored as 0.
            rows.emplace_back(AppInsert{app->id, app->title.toStdString(),
                                        app->bundleId.value_or(QString()).toStdString(),
                                        app->categoryId.value_or(0), app->modDate.value_or(0.0),
                                        utf8(app->customPath), bookmark, app->isTitleCustom.value_or(true)});
        } else if (const auto* group = std::get_if<LaunchpadDB::GroupRow>(&row)) {
            rows.emplace_back(
                GroupInsert{group->id, group->title.toStdString(), group->categoryId.value_or(0)});
        }
    }
    return rows;
}

struct RowCounts {
    qint64 items = 0;
    qint64 apps = 0;
    qint64 groups = 0;
    qint64 total() const { return items + apps + groups; }
    // Compares table by table, so 10 items and 5 apps do not equal 9 items and 6 apps, though both
    // total 15.
    friend bool operator==(const RowCounts&, const RowCounts&) = default;
};

RowCounts countRows(sqlite3* db) {
    auto count = [db](const char* sql) {
        Prepared s(db, sql);
        // -1 marks a count that could not be read, as against 0 for an empty table.
        return s && sqlite3_step(s.get()) == SQLITE_ROW ? qint64(sqlite3_column_int64(s.get(), 0))
                                                        : qint64(-1);
    };
    return {count("SELECT COUNT(*) FROM items"), count("SELECT COUNT(*) FROM apps"),
            count("SELECT COUNT(*) FROM groups")};
}

// One transaction: the three tables emptied, then every row inserted with
// statements prepared once for the whole save. False on any failure.
bool writeValues(sqlite3* db, const std::vector<RowInsert>& rows) {
    // Pages have their own statement with the type fixed at 3; it leaves out the added and opened
    // columns, which take the table's defaults.
    Prepared pageItem(db,
                      "INSERT INTO items (rowid, uuid, parent_id, ordering, type) VALUES (?, ?, ?, ?, 3)");
    Prepared item(db, "INSERT INTO items (rowid, uuid, parent_id, ordering, type, added_at, open_count, "
                      "last_opened_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    Prepared app(db, "INSERT INTO apps (item_id, title, bundleid, category_id, moddate, custom_path, "
                     "bookmark, title_is_custom) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    Prepared group(db, "INSERT INTO groups (item_id, title, category_id) VALUES (?, ?, ?)");
    // Checked before the transaction begins, so this return leaves none open.
    if (!pageItem || !item || !app || !group) {
        return false;
    }
    // IMMEDIATE takes the write lock at once, so a database that is locked by another writer fails
    // here, before anything is deleted.
    if (sqlite3_exec(db, "BEGIN IMMEDIATE TRANSACTION", nullptr, nullptr, nullptr) != SQLITE_OK) {
        return false;
    }
    // sqlite3_exec runs the three deletions in turn and stops at the first error.
    bool ok = sqlite3_exec(db, "DELETE FROM items; DELETE FROM apps; DELETE FROM groups", nullptr, nullptr,
                           nullptr) == SQLITE_OK;
    for (const RowInsert& row : rows) {
        if (const auto* p = std::get_if<PageInsert>(&row)) {
            sqlite3_bind_int64(pageItem.get(), 1, p->id);
            bindText(pageItem.get(), 2, p->marker);
            sqlite3_bind_int64(pageItem.get(), 3, p->parentId);
            sqlite3_bind_int64(pageItem.get(), 4, p->ordering);
            // The step stands before ok so that it runs even after an earlier failure; the && then
            // keeps that failure, and the transaction is rolled back at the end.
            ok = step(pageItem.get()) && ok;
            if (p->title || p->categoryId) {
                sqlite3_bind_int64(group.get(), 1, p->id);
                bindText(group.get(), 2, p->title.value_or(std::string()));
                if (p->categoryId) {
                    sqlite3_bind_int64(group.get(), 3, *p->categoryId);
                } else {
                    sqlite3_bind_null(group.get(), 3);
                }
                ok = step(group.get()) && ok;
            }
        } else if (const auto* i = std::get_if<ItemInsert>(&row)) {
            sqlite3_bind_int64(item.get(), 1, i->id);
            bindText(item.get(), 2, i->uuid);
            sqlite3_bind_int64(item.get(), 3, i->parentId);
            sqlite3_bind_int64(item.get(), 4, i->ordering);
            sqlite3_bind_int64(item.get(), 5, i->type);
            bindOptionalReal(item.get(), 6, i->addedAt);
            sqlite3_bind_int64(item.get(), 7, i->openCount);
            bindOptionalReal(item.get(), 8, i->lastOpenedAt);
            ok = step(item.get()) && ok;
        } else if (const auto* a = std::get_if<AppInsert>(&row)) {
            sqlite3_bind_int64(app.get(), 1, a->id);
            bindText(app.get(), 2, a->title);
            bindText(app.get(), 3, a->bundleId);
            sqlite3_bind_int64(app.get(), 4, a->categoryId);
            sqlite3_bind_double(app.get(), 5, a->modDate);
            bindOptionalText(app.get(), 6, a->customPath);
            if (a->bookmark) {
                // The bytes are not copied; they belong to rows, which outlives this call. A
                // bookmark of no bytes is stored as an empty blob, apart from the NULL of a
                // missing one.
                sqlite3_bind_blob(app.get(), 7, a->bookmark->data(), int(a->bookmark->size()), SQLITE_STATIC);
            } else {
                sqlite3_bind_null(app.get(), 7);
            }
            sqlite3_bind_int(app.get(), 8, a->isTitleCustom ? 1 : 0);
            ok = step(app.get()) && ok;
        } else if (const auto* g = std::get_if<GroupInsert>(&row)) {
            sqlite3_bind_int64(group.get(), 1, g->id);
            bindText(group.get(), 2, g->title);
            sqlite3_bind_int64(group.get(), 3, g->categoryId);
            ok = step(group.get()) && ok;
        }
    }
    const char* end = ok ? "COMMIT TRANSACTION" : "ROLLBACK TRANSACTION";
    // The && ok is needed because a rollback that succeeds also returns SQLITE_OK, and the save
    // must still be reported as failed.
    return sqlite3_exec(db, end, nullptr, nullptr, nullptr) == SQLITE_OK && ok;
}

// ---- One layout per size ------------------------------------------------------

struct Layout {
    // Declared first so that it is destroyed last: members go in reverse order, so the layout lets
    // go of both databases before the folder is removed.
    QTemporaryDir folder;
    RootPtr tree;
    std::shared_ptr<LaunchpadDB> loadDb; // holds the saved tree, only read
    std::shared_ptr<LaunchpadDB> saveDb; // rewritten by the saving benchmarks
    std::vector<RowInsert> rows;
    // What the real save wrote, which the plain save has to match.
    RowCounts saved;
};

// The layout of count applications, made the first time; null when it
// could not be made.
Layout* useLayout(int count, benchmark::State& state) {
    // Comes first because building the tree reads the page capacity, which must come from the
    // default settings under the temporary HOME.
    mosaro::bench::setUpOnce();
    static std::map<int, std::unique_ptr<Layout>> layouts;
    // The benchmark library may call a benchmark several times while it looks for a suitable
    // number of iterations; keeping the layout here means it is built only once. After a failure
    // the slot stays null and the next call tries again.
    auto& layout = layouts[count];
    if (layout) {
        return layout.get();
    }
    // Built aside and moved into the map only when complete, so an early return never leaves a
    // half-made layout for later calls.
    auto made = std::make_unique<Layout>();
    try {
        made->tree = makeTree(count);
        if (appCount(made->tree) != count) {
            state.SkipWithError("the tree misses applications");
            return nullptr;
        }
        made->loadDb = bench::makeLayoutDatabase(made->folder.filePath(QStringLiteral("load.db")));
        made->saveDb = bench::makeLayoutDatabase(made->folder.filePath(QStringLiteral("save.db")));
        made->loadDb->persistRootSync(made->tree, false);
        made->saveDb->persistRootSync(made->tree, false);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return nullptr;
    }
    made->rows = rowsOf(made->tree);
    // Counted right after the real save, before any benchmark rewrites this database.
    made->saved =
        made->saveDb->withConnection([](SQLite::Database& db) { return countRows(db.getHandle()); });
    layout = std::move(made);
    return layout.get();
}

// ---- Benchmarks ------------------------------------------------------------------

void loadTree(benchmark::State& state) {
    const int count = int(state.range(0));
    Layout* layout = useLayout(count, state);
    if (!layout) {
        return;
    }
    // One load is checked outside the timed loop, so that counting the applications adds nothing
    // to the measured time.
    if (appCount(layout->loadDb->loadTree()) != count) {
        state.SkipWithError("loading missed applications");
        return;
    }
    for (auto _ : state) {
        // The tree is destroyed at the end of each pass, so the time includes freeing it, as
        // loadFloor's includes freeing its values.
        RootPtr root = layout->loadDb->loadTree();
        benchmark::DoNotOptimize(root);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void loadFloor(benchmark::State& state) {
    const int count = int(state.range(0));
    Layout* layout = useLayout(count, state);
    if (!layout) {
        return;
    }
    for (auto _ : state) {
        // The plain reads go through the same database object as loadTree, so both work on the
        // same file and connection.
        LoadedValues values =
            layout->loadDb->withConnection([](SQLite::Database& db) { return loadValues(db.getHandle()); });
        // Cheap enough to stay in the timed loop: it compares two integers, the counting having
        // been done during the read.
        if (values.apps != count) {
            state.SkipWithError("the plain reads missed applications");
            break;
        }
        benchmark::DoNotOptimize(values);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void saveTree(benchmark::State& state) {
    const int count = int(state.range(0));
    Layout* layout = useLayout(count, state);
    if (!layout) {
        return;
    }
    for (auto _ : state) {
        try {
            // Each pass replaces the same rows with the same tree, so the database does not grow
            // from one pass to the next.
            layout->saveDb->persistRootSync(layout->tree, false);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["rows"] = double(layout->saved.total());
}

void saveFloor(benchmark::State& state) {
    const int count = int(state.range(0));
    Layout* layout = useLayout(count, state);
    if (!layout) {
        return;
    }
    // An untimed trial shows that the plain save writes as many rows to each table as the real
    // one; otherwise the two times could not be compared. The counts are read only if the write
    // succeeded.
    const bool same = layout->saveDb->withConnection([&](SQLite::Database& db) {
        return writeValues(db.getHandle(), layout->rows) && countRows(db.getHandle()) == layout->saved;
    });
    if (!same) {
        state.SkipWithError("the plain save wrote other rows than the save");
        return;
    }
    for (auto _ : state) {
        const bool ok = layout->saveDb->withConnection(
            [&](SQLite::Database& db) { return writeValues(db.getHandle(), layout->rows); });
        if (!ok) {
            state.SkipWithError("the plain save failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["rows"] = double(layout->saved.total());
}

void sized(benchmark::internal::Benchmark* b) {
    for (const int n : sizes) {
        b->Arg(n);
    }
    // Saves run on the database's own queue: wall time is what counts.
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

// Registered in pairs, so each operation is followed by its floor in the results.
BENCHMARK(loadTree)->Apply(sized);
BENCHMARK(loadFloor)->Apply(sized);
BENCHMARK(saveTree)->Apply(sized);
BENCHMARK(saveFloor)->Apply(sized);

} // namespace

// Stands outside the unnamed namespace because it defines main, which must be in the global one.
BENCHMARK_MAIN();

// Loading the tree from the layout database.

#include "model/LaunchpadDB.h"
#include "model/LaunchpadGroup.h"
#include "model/LaunchpadRoot.h"
#include "model/MosaroAppNode.h"
#include "model/MosaroPageNode.h"
#include "settings/Configuration.h"
#include "settings/MosaroLogger.h"

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>

#include <sqlite3.h>

#include <QStringList>
#include <QUtf8StringView>

namespace mosaro {
namespace {

// One column of the current row, read once: its storage class and, for
// text and blobs, its bytes (valid until the next step).
struct Cell {
    // The storage class is asked for first, since SQLite leaves it undefined once a value has been
    // converted. A NULL column matches no branch, so data stays null and bytes 0, and every reader
    // below reports it as missing.
    Cell(sqlite3_stmt* s, int column) : type(sqlite3_column_type(s, column)) {
        if (type == SQLITE_INTEGER) {
            integer = sqlite3_column_int64(s, column);
        } else if (type == SQLITE_FLOAT) {
            real = sqlite3_column_double(s, column);
        } else if (type == SQLITE_TEXT) {
            // Text is fetched before its length: sqlite3_column_text may convert the value to
            // UTF-8, and sqlite3_column_bytes then counts the bytes of that form.
            data = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
            bytes = sqlite3_column_bytes(s, column);
        } else if (type == SQLITE_BLOB) {
            // A blob of zero length comes back as a null pointer with 0 bytes, so only type tells
            // it from a NULL column.
            data = static_cast<const char*>(sqlite3_column_blob(s, column));
            bytes = sqlite3_column_bytes(s, column);
        }
    }
    int type;
    qint64 integer = 0;
    double real = 0;
    const char* data = nullptr;
    int bytes = 0;
};

// Steps through the rows of a statement and resets it when done with it.
class RowCursor {
public:
    RowCursor(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}
    // The statement is shared through the cache, so it is reset here, on an exception too. Until
    // then it would keep its read open and stand on a row when the next user of the same SQL gets
    // it.
    ~RowCursor() { sqlite3_reset(statement_); }
    RowCursor(const RowCursor&) = delete;
    RowCursor& operator=(const RowCursor&) = delete;

    // Parameters count from 1, while the columns of operator[] count from 0.
    void bind(int index, qint64 value) { check(sqlite3_bind_int64(statement_, index, value)); }
    // False past the last row; a failed step throws.
    bool next() {
        const int result = sqlite3_step(statement_);
        if (result == SQLITE_ROW) {
            return true;
        }
        // Anything but a row or the end is an error, a lock held by another connection included.
        // Taking it for the end would pass off a partly read result as complete.
        if (result != SQLITE_DONE) {
            throw SQLite::Exception(db_, result);
        }
        return false;
    }
    Cell operator[](int column) const { return Cell(statement_, column); }

private:
    void check(int result) const {
        if (result != SQLITE_OK) {
            throw SQLite::Exception(db_, result);
        }
    }
    sqlite3* db_;
    sqlite3_stmt* statement_;
};

// A column value of the expected storage class; anything else is missing.
std::optional<qint64> intOf(const Cell& c) {
    // Strict on purpose of the callers' checks: the text '5' or the real 5.0 counts as missing,
    // not as 5.
    return c.type == SQLITE_INTEGER ? std::optional<qint64>(c.integer) : std::nullopt;
}
std::optional<double> realOf(const Cell& c) {
    if (c.type == SQLITE_FLOAT) {
        return c.real;
    }
    // A whole number stored as an integer is accepted here as well: 700 reads as 700.0.
    return c.type == SQLITE_INTEGER ? std::optional<double>(double(c.integer)) : std::nullopt;
}
std::optional<QString> textOf(const Cell& c) {
    // Empty text gives an empty string, not a missing value; callers that need content test for
    // both.
    return c.type == SQLITE_TEXT ? std::optional<QString>(QString::fromUtf8(c.data, c.bytes)) : std::nullopt;
}
// Text whose bytes are not UTF-8 reads with replacement characters.
bool isUndecodable(const Cell& c) {
    return c.type == SQLITE_TEXT && !QUtf8StringView(c.data, c.bytes).isValidUtf8();
}
QString rowName(const Cell& rowId) {
    // An integer id of 42 gives "row 42"; an id of another class is shown by its bytes, which for
    // NULL leaves the number blank.
    return QStringLiteral("row %1").arg(rowId.type == SQLITE_INTEGER
                                            ? QString::number(rowId.integer)
                                            : QString::fromUtf8(rowId.data, rowId.bytes));
}
std::optional<QByteArray> blobOf(const Cell& c) {
    return c.type == SQLITE_BLOB ? std::optional<QByteArray>(QByteArray(c.data, c.bytes)) : std::nullopt;
}

// Missing bytes and bytes that do not decode both end as a null image, so a broken icon does not
// fail the load.
QImage imageOf(const std::optional<QByteArray>& bytes) {
    return bytes ? QImage::fromData(*bytes) : QImage();
}

// The item query for a number of item types. Without the large icons, their
// column reads NULL: the grouping and ordering then never copy the stored
// images.
std::string pageItemsSql(std::size_t typeCount, bool largeIcons) {
    // One placeholder per type, then one for the parent: two types give "?, ?" as parameters 1 and
    // 2, and the parent is parameter 3.
    std::string placeholders;
    for (std::size_t i = 0; i < typeCount; ++i) {
        placeholders += i == 0 ? "?" : ", ?";
    }
    // loadPageItems reads these columns by position, so any change here must be made there too.
    // NULL holds the place of the large icon at column 12, which keeps the small icon at 13 in
    // both forms. The outer joins keep an item that has no apps, groups or image_cache row. GROUP
    // BY folds rows of one page with the same uuid into a single row, and does the same with those
    // whose uuid is NULL.
    return "SELECT i.rowid, i.type, i.parent_id, i.uuid, a.title, g.title, a.bundleid, a.custom_path, "
           "a.moddate, "
           "a.bookmark, a.title_is_custom, ordering, " +
           std::string(largeIcons ? "ic.image_data" : "NULL") +
           ", ic.image_data_mini, i.added_at, "
           "i.open_count, "
           "i.last_opened_at FROM items i LEFT OUTER JOIN apps a ON i.rowid = a.item_id "
           "LEFT OUTER JOIN groups g ON i.rowid = g.item_id LEFT OUTER JOIN image_cache ic ON i.uuid = "
           "ic.uuid "
           "WHERE i.type IN (" +
           placeholders + ") AND i.parent_id = ? GROUP BY i.uuid ORDER BY ordering ASC";
}

// The pages of a parent, titled from their groups rows.
const char* const kPagesSql = "SELECT rowid, title, category_id FROM items LEFT OUTER JOIN groups "
                              "ON rowid = item_id WHERE type = 3 AND parent_id = ? "
                              "AND uuid IS NOT 'HOLDINGPAGE' ORDER BY ordering ASC";
// Rows no page query can select.
const char* const kOddRowsSql = "SELECT rowid, typeof(type), typeof(parent_id) FROM items "
                                "WHERE typeof(type) != 'integer' OR typeof(parent_id) != 'integer'";

// Items that did not fit their page go onto the following pages (new ones
// when needed) once every page holds its own items.
struct Overflow {
    ItemPtr item;
    // The id of the item's row in the file, which finds the pages of a group once the item has
    // been placed.
    qint64 rowId;
    // Index of the page after the full one, where the search for room starts; it equals the page
    // count when the last page was full.
    qsizetype pageIndex;
};

} // namespace

// Returns bare pages, without their items. All rows are read before it returns, so the shared
// statement is free again when a caller goes on to load a group with the same SQL. The lock is
// recursive, which lets loadTree call in while holding it.
std::vector<PagePtr> LaunchpadDB::loadPages(qint64 parentId) {
    std::lock_guard lock(connectionMutex_);
    try {
        RowCursor query(db_->getHandle(), cachedRows(kPagesSql));
        query.bind(1, parentId);
        std::vector<PagePtr> pages;
        while (query.next()) {
            auto id = intOf(query[0]);
            if (!id) {
                continue;
            }
            auto page = std::make_shared<MosaroPageNode>(*id);
            // A page without a groups row, or with a title that is not text, gets an empty title
            // and stays in the tree.
            page->title = textOf(query[1]).value_or(QString());
            page->categoryId = intOf(query[2]);
            pages.push_back(std::move(page));
        }
        return pages;
    } catch (const std::exception& e) {
        throw sqliteError(e);
    }
}

std::vector<ItemPtr> LaunchpadDB::loadPageItems(qint64 pageId, const std::vector<qint64>& types) {
    // Decided once per call, so the SQL and the reading of column 12 below agree even if the
    // setting changes meanwhile.
    const bool loadLargeIcons =
        !largeIconsOnDemand_ && Configuration::shared().optimizationMode() == OptimizationMode::speed;
    const std::string sql = pageItemsSql(types.size(), loadLargeIcons);

    std::vector<ItemPtr> items;
    std::lock_guard lock(connectionMutex_);
    try {
        RowCursor query(db_->getHandle(), cachedRows(sql));
        // With the types group and app, they go to parameters 1 and 2, and the page id to 3, in
        // the order pageItemsSql lays out.
        int index = 1;
        for (qint64 type : types) {
            query.bind(index++, type);
        }
        query.bind(index, pageId);
        while (query.next()) {
            // Each column is read once; a row name is made only for a row
            // that is reported.
            const Cell rowIdCell = query[0];
            const auto type = intOf(query[1]);
            const auto rowId = intOf(rowIdCell);
            const Cell uuidCell = query[3];
            const auto uuid = textOf(uuidCell);
            if (!type || !rowId || !uuid) {
                noteSkipped(rowName(rowIdCell) +
                            QStringLiteral(" on page %1: no uuid, or one that is not text").arg(pageId));
                continue; // cannot become a node
            }
            const Cell appTitle = query[4];
            const Cell groupTitle = query[5];
            // Such a row is still loaded, the note only reports it. A row with several bad texts
            // is noted once for each of them.
            for (const Cell* cell : {&uuidCell, &appTitle, &groupTitle}) {
                if (isUndecodable(*cell)) {
                    noteSkipped(rowName(rowIdCell) +
                                QStringLiteral(" (%1): text that is not UTF-8, written back with "
                                               "replacement characters")
                                    .arg(*uuid));
                }
            }
            if (*type == MosaroItemNode::appType) {
                const auto title = textOf(appTitle);
                if (!title || title->isEmpty()) {
                    noteSkipped(rowName(rowIdCell) +
                                QStringLiteral(" (%1): an application without a title").arg(*uuid));
                    continue;
                }
                auto app = std::make_shared<MosaroAppNode>(*rowId, *title, *uuid);
                app->bundleId = textOf(query[6]);
                app->customPath = textOf(query[7]);
                app->modDate = realOf(query[8]);
                app->bookmark = blobOf(query[9]);
                // NULL or a value that is not an integer leaves the node's own default in place.
                if (auto custom = intOf(query[10])) {
                    app->isTitleCustom = *custom != 0;
                }
                app->openCount = intOf(query[15]).value_or(0);
                app->lastOpenedAt = realOf(query[16]);
                app->addedAt = realOf(query[14]);
                // Skipped when the query put NULL in the column, so the node's large icon is left
                // as constructed.
                if (loadLargeIcons) {
                    app->iconCache = imageOf(blobOf(query[12]));
                }
                app->smallIconCache = imageOf(blobOf(query[13]));
                items.push_back(std::move(app));
            } else if (*type == MosaroItemNode::groupType) {
                const QString title = textOf(groupTitle).value_or(QStringLiteral("Untitled Group"));
                // Only the group itself is made here. Its pages are read by loadTreeRows after the
                // group has been stored, when this query is finished.
                auto group = std::make_shared<LaunchpadGroup>(*rowId, title, *uuid);
                group->openCount = intOf(query[15]).value_or(0);
                group->lastOpenedAt = realOf(query[16]);
                group->addedAt = realOf(query[14]);
                items.push_back(std::move(group));
            }
        }
    } catch (const std::exception& e) {
        // A page read in part is not a page: the whole load fails.
        const Error error = sqliteError(e);
        qCCritical(MosaroLogger::database(), "Failed to get items for page %lld: %s",
                   static_cast<long long>(pageId), qUtf8Printable(error.description()));
        throw error;
    }
    return items;
}

void LaunchpadDB::noteSkipped(const QString& reason) {
    // The loaders already hold this lock on the same thread; the mutex is recursive, so taking it
    // again does not block.
    std::lock_guard lock(connectionMutex_);
    skipped_ << reason;
}

QStringList LaunchpadDB::skippedRows() const {
    std::lock_guard lock(connectionMutex_);
    return skipped_;
}

// Fills a group that already stands in the tree. The row id comes separately because it is the key
// of the group's pages in the file, whatever id the stored node carries.
void LaunchpadDB::loadGroupPages(const GroupPtr& group, qint64 groupId) {
    const std::vector<PagePtr> read = loadPages(groupId);
    if (MosaroLogger::database().isDebugEnabled()) {
        QStringList descriptions;
        for (const PagePtr& page : read) {
            descriptions << page->description();
        }
        qCDebug(MosaroLogger::database(), "Pages in group: [%s]",
                qUtf8Printable(descriptions.join(QStringLiteral(", "))));
    }

    const RootPtr root = group->findRoot();
    std::vector<std::pair<ItemPtr, qsizetype>> overflow;
    for (const PagePtr& readPage : read) {
        // The group makes its own page and takes over title and category; the page that was read
        // serves only for its id in the item query.
        PagePtr page = group->addPage();
        page->title = readPage->title;
        page->categoryId = readPage->categoryId;
        const qsizetype pageIndex = qsizetype(group->pages.size()) - 1;
        // The nodes just read are stored as they are, not copied.
        for (ItemPtr& item :
             loadPageItems(readPage->id, {MosaroItemNode::groupType, MosaroItemNode::appType})) {
            if (page->isFull()) {
                qCCritical(MosaroLogger::database(),
                           "Failed to insert item %s into group page - page may be full",
                           qUtf8Printable(item->title));
                // An item refused by page 0 is to start at page 1. It waits until all pages are
                // read, so it cannot take a place that belongs to a later page's own items.
                overflow.emplace_back(std::move(item), pageIndex + 1);
                continue;
            }
            // A group with no root above it has no id counter to draw from, and 0 is passed
            // instead.
            page->appendItem(std::move(item), root ? root->nextId() : 0);
        }
    }
    for (const auto& [item, startPage] : overflow) {
        group->insertItem(*item, startPage);
    }
}

void LaunchpadDB::checkLoadStatements() {
    std::lock_guard lock(connectionMutex_);
    checkLoadStatements(*db_);
}

void LaunchpadDB::checkLoadStatements(SQLite::Database& db) {
    // The form with large icons is checked because it names every column the other form uses, and
    // image_data besides. One type is enough, as the count changes only the number of
    // placeholders.
    for (const std::string& sql : {std::string(kPagesSql), std::string(kOddRowsSql), pageItemsSql(1, true)}) {
        sqlite3_stmt* statement = nullptr;
        const int result =
            sqlite3_prepare_v2(db.getHandle(), sql.c_str(), int(sql.size()), &statement, nullptr);
        // Compiling is the whole test; nothing is run. The statement is released before the throw,
        // and after a failed compile it is null, which finalize ignores.
        sqlite3_finalize(statement);
        if (result != SQLITE_OK) {
            throw sqliteError(SQLite::Exception(db.getHandle(), result));
        }
    }
}

RootPtr LaunchpadDB::loadTree() {
    std::lock_guard lock(connectionMutex_);
    // Cleared before reading, so skippedRows speaks of the latest load alone, also when that load
    // fails.
    skipped_.clear();
    // One read transaction for the whole load: the file's lock is taken
    // once, and every page is read from the same state of the file.
    const bool ownTransaction = sqlite3_get_autocommit(db_->getHandle()) != 0;
    auto exec = [this](const std::string& sql) {
        try {
            cached(sql).exec();
        } catch (const std::exception& e) {
            throw sqliteError(e);
        }
    };
    try {
        if (ownTransaction) {
            exec("BEGIN DEFERRED TRANSACTION");
        }
        RootPtr root = loadTreeRows();
        if (ownTransaction) {
            exec("COMMIT TRANSACTION");
        }
        // Reached only after the commit, so a load that fails at its last step still leaves the
        // file barred from being saved over.
        judgedUnusable_ = false;
        return root;
    } catch (...) {
        // Asked again because BEGIN may have failed, or SQLite may have rolled back by itself;
        // there is then nothing to undo. tryExec does not throw, so the first error is the one
        // passed on.
        if (ownTransaction && sqlite3_get_autocommit(db_->getHandle()) == 0) {
            db_->tryExec("ROLLBACK TRANSACTION");
        }
        judgedUnusable_ = true;
        throw;
    }
}

RootPtr LaunchpadDB::loadTreeRows() {
    try {
        RowCursor odd(db_->getHandle(), cachedRows(kOddRowsSql));
        while (odd.next()) {
            const Cell typeName = odd[1];
            // The query returns a row when either value is not an integer, so an integer type
            // means the parent is at fault. If both are wrong, the type is the one reported.
            const bool typeIsNumber = QByteArrayView(typeName.data, typeName.bytes) == "integer";
            noteSkipped(rowName(odd[0]) + (typeIsNumber ? QStringLiteral(": a parent that is not a number")
                                                        : QStringLiteral(": a type that is not a number")));
        }
    } catch (const std::exception& e) {
        throw sqliteError(e);
    }
    RootPtr root = LaunchpadRoot::create();
    for (const PagePtr& page : loadPages(LaunchpadRoot::rootId)) {
        // The page goes straight into the list, so its link to the root is set by hand. It keeps
        // its row id, which the item query below needs.
        page->parent = root;
        root->pages.push_back(page);
    }
    std::vector<Overflow> overflow;
    // A copy of the list, so the loop covers exactly the pages read from the file and index stays
    // their position among them.
    const std::vector<PagePtr> pages = root->pages;
    for (qsizetype index = 0; index < qsizetype(pages.size()); ++index) {
        const PagePtr& page = pages[index];
        // The nodes just read are stored as they are, not copied.
        for (ItemPtr& item : loadPageItems(page->id, {MosaroItemNode::groupType, MosaroItemNode::appType})) {
            // Taken before the item is moved away; both the overflow entry and the group's page
            // query need it.
            const qint64 rowId = item->id;
            if (page->isFull()) {
                qCCritical(MosaroLogger::database(),
                           "Failed to insert item %s into page %lld - page may be full",
                           qUtf8Printable(item->title), static_cast<long long>(page->id));
                overflow.push_back({std::move(item), rowId, index + 1});
                continue;
            }
            ItemPtr stored = page->appendItem(std::move(item), root->nextId());
            if (stored->kind() == NodeKind::group) {
                // Comes after the group is stored, because loadGroupPages looks up the root from
                // the group to draw ids.
                loadGroupPages(std::static_pointer_cast<LaunchpadGroup>(stored), rowId);
            }
        }
    }
    for (const Overflow& entry : overflow) {
        // The tree holds a copy, so a group's pages must be loaded into the returned node and not
        // into the entry's. A null result means nothing was stored, and no pages are read for it.
        ItemPtr stored = root->insertItemCopy(*entry.item, entry.pageIndex);
        if (stored && stored->kind() == NodeKind::group) {
            loadGroupPages(std::static_pointer_cast<LaunchpadGroup>(stored), entry.rowId);
        }
    }
    // Done last, since the loops above still draw ids from the counter while they place items and
    // fill groups.
    root->resetIdCounter();
    return root;
}

} // namespace mosaro

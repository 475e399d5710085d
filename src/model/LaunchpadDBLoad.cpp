// Loading the tree from the layout database.

#include "model/LaunchpadDB.h"
#include "model/LaunchpadGroup.h"
#include "model/LaunchpadRoot.h"
#include "model/MosaroAppNode.h"
#include "model/MosaroPageNode.h"
#include "settings/Configuration.h"
#include "settings/MosaroLogger.h"

#include <SQLiteCpp/Statement.h>

#include <QStringList>
#include <QUtf8StringView>

namespace mosaro {
namespace {

// A column value of the expected storage class; anything else is missing.
std::optional<qint64> intOf(const SQLite::Column& c) {
    return c.isInteger() ? std::optional<qint64>(c.getInt64()) : std::nullopt;
}
std::optional<double> realOf(const SQLite::Column& c) {
    if (c.isFloat() || c.isInteger()) {
        return c.getDouble();
    }
    return std::nullopt;
}
std::optional<QString> textOf(const SQLite::Column& c) {
    return c.isText() ? std::optional<QString>(QString::fromUtf8(c.getText(), c.getBytes())) : std::nullopt;
}
// Text whose bytes are not UTF-8 reads with replacement characters.
bool isUndecodable(const SQLite::Column& c) {
    return c.isText() && !QUtf8StringView(c.getText(), c.getBytes()).isValidUtf8();
}
QString rowName(const SQLite::Column& rowId) {
    return QStringLiteral("row %1").arg(rowId.isInteger() ? QString::number(rowId.getInt64())
                                                          : QString::fromUtf8(rowId.getText()));
}
std::optional<QByteArray> blobOf(const SQLite::Column& c) {
    if (!c.isBlob()) {
        return std::nullopt;
    }
    return QByteArray(static_cast<const char*>(c.getBlob()), c.getBytes());
}

QImage imageOf(const std::optional<QByteArray>& bytes) {
    return bytes ? QImage::fromData(*bytes) : QImage();
}

// Items that did not fit their page go onto the following pages (new ones
// when needed) once every page holds its own items.
struct Overflow {
    ItemPtr item;
    qint64 rowId;
    qsizetype pageIndex;
};

} // namespace

std::vector<PagePtr> LaunchpadDB::loadPages(qint64 parentId) {
    std::lock_guard lock(connectionMutex_);
    try {
        SQLite::Statement& query =
            cached("SELECT rowid, title, category_id FROM items LEFT OUTER JOIN groups "
                   "ON rowid = item_id WHERE type = 3 AND parent_id = ? "
                   "AND uuid IS NOT 'HOLDINGPAGE' ORDER BY ordering ASC");
        query.bind(1, static_cast<int64_t>(parentId));
        std::vector<PagePtr> pages;
        while (query.executeStep()) {
            auto id = intOf(query.getColumn(0));
            if (!id) {
                continue;
            }
            auto page = std::make_shared<MosaroPageNode>(*id);
            page->title = textOf(query.getColumn(1)).value_or(QString());
            page->categoryId = intOf(query.getColumn(2));
            pages.push_back(page);
        }
        return pages;
    } catch (const std::exception& e) {
        throw sqliteError(e);
    }
}

std::vector<ItemPtr> LaunchpadDB::loadPageItems(qint64 pageId, const std::vector<qint64>& types) {
    const bool loadLargeIcons = Configuration::shared().optimizationMode() == OptimizationMode::speed;
    QStringList placeholders;
    for (std::size_t i = 0; i < types.size(); ++i) {
        placeholders << QStringLiteral("?");
    }
    const std::string sql =
        "SELECT i.rowid, i.type, i.parent_id, i.uuid, a.title, g.title, a.bundleid, a.custom_path, "
        "a.moddate, "
        "a.bookmark, a.title_is_custom, ordering, ic.image_data, ic.image_data_mini, i.added_at, "
        "i.open_count, "
        "i.last_opened_at FROM items i LEFT OUTER JOIN apps a ON i.rowid = a.item_id "
        "LEFT OUTER JOIN groups g ON i.rowid = g.item_id LEFT OUTER JOIN image_cache ic ON i.uuid = ic.uuid "
        "WHERE i.type IN (" +
        placeholders.join(QStringLiteral(", ")).toStdString() +
        ") AND i.parent_id = ? GROUP BY i.uuid ORDER BY ordering ASC";

    std::vector<ItemPtr> items;
    std::lock_guard lock(connectionMutex_);
    try {
        SQLite::Statement& query = cached(sql);
        int index = 1;
        for (qint64 type : types) {
            query.bind(index++, static_cast<int64_t>(type));
        }
        query.bind(index, static_cast<int64_t>(pageId));
        while (query.executeStep()) {
            const auto type = intOf(query.getColumn(1));
            const auto rowId = intOf(query.getColumn(0));
            const auto uuid = textOf(query.getColumn(3));
            const QString name = rowName(query.getColumn(0));
            if (!type || !rowId || !uuid) {
                noteSkipped(name +
                            QStringLiteral(" on page %1: no uuid, or one that is not text").arg(pageId));
                continue; // cannot become a node
            }
            for (int column : {3, 4, 5}) {
                if (isUndecodable(query.getColumn(column))) {
                    noteSkipped(name + QStringLiteral(" (%1): text that is not UTF-8, written back with "
                                                      "replacement characters")
                                           .arg(*uuid));
                }
            }
            if (*type == MosaroItemNode::appType) {
                const auto title = textOf(query.getColumn(4));
                if (!title || title->isEmpty()) {
                    noteSkipped(name + QStringLiteral(" (%1): an application without a title").arg(*uuid));
                    continue;
                }
                auto app = std::make_shared<MosaroAppNode>(*rowId, *title, *uuid);
                app->bundleId = textOf(query.getColumn(6));
                app->customPath = textOf(query.getColumn(7));
                app->modDate = realOf(query.getColumn(8));
                app->bookmark = blobOf(query.getColumn(9));
                if (auto custom = intOf(query.getColumn(10))) {
                    app->isTitleCustom = *custom != 0;
                }
                app->openCount = intOf(query.getColumn(15)).value_or(0);
                app->lastOpenedAt = realOf(query.getColumn(16));
                app->addedAt = realOf(query.getColumn(14));
                if (loadLargeIcons) {
                    app->iconCache = imageOf(blobOf(query.getColumn(12)));
                }
                app->smallIconCache = imageOf(blobOf(query.getColumn(13)));
                items.push_back(app);
            } else if (*type == MosaroItemNode::groupType) {
                const QString title = textOf(query.getColumn(5)).value_or(QStringLiteral("Untitled Group"));
                auto group = std::make_shared<LaunchpadGroup>(*rowId, title, *uuid);
                group->openCount = intOf(query.getColumn(15)).value_or(0);
                group->lastOpenedAt = realOf(query.getColumn(16));
                group->addedAt = realOf(query.getColumn(14));
                items.push_back(group);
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
    std::lock_guard lock(connectionMutex_);
    skipped_ << reason;
}

QStringList LaunchpadDB::skippedRows() const {
    std::lock_guard lock(connectionMutex_);
    return skipped_;
}

void LaunchpadDB::loadGroupPages(const GroupPtr& group, qint64 groupId) {
    const std::vector<PagePtr> read = loadPages(groupId);
    QStringList descriptions;
    for (const PagePtr& page : read) {
        descriptions << page->description();
    }
    qCDebug(MosaroLogger::database(), "Pages in group: [%s]",
            qUtf8Printable(descriptions.join(QStringLiteral(", "))));

    std::vector<std::pair<ItemPtr, qsizetype>> overflow;
    for (const PagePtr& readPage : read) {
        PagePtr page = group->addPage();
        page->title = readPage->title;
        page->categoryId = readPage->categoryId;
        const qsizetype pageIndex = qsizetype(group->pages.size()) - 1;
        for (const ItemPtr& item :
             loadPageItems(readPage->id, {MosaroItemNode::groupType, MosaroItemNode::appType})) {
            if (!page->insertItem(*item)) {
                qCCritical(MosaroLogger::database(),
                           "Failed to insert item %s into group page - page may be full",
                           qUtf8Printable(item->title));
                overflow.emplace_back(item, pageIndex + 1);
            }
        }
    }
    for (const auto& [item, startPage] : overflow) {
        group->insertItem(*item, startPage);
    }
}

RootPtr LaunchpadDB::loadTree() {
    std::lock_guard lock(connectionMutex_);
    skipped_.clear();
    try {
        RootPtr root = loadTreeRows();
        judgedUnusable_ = false;
        return root;
    } catch (...) {
        judgedUnusable_ = true;
        throw;
    }
}

RootPtr LaunchpadDB::loadTreeRows() {
    try {
        // Rows no page query can select.
        SQLite::Statement odd(*db_, "SELECT rowid, typeof(type), typeof(parent_id) FROM items "
                                    "WHERE typeof(type) != 'integer' OR typeof(parent_id) != 'integer'");
        while (odd.executeStep()) {
            noteSkipped(rowName(odd.getColumn(0)) +
                        (odd.getColumn(1).getString() != "integer"
                             ? QStringLiteral(": a type that is not a number")
                             : QStringLiteral(": a parent that is not a number")));
        }
    } catch (const std::exception& e) {
        throw sqliteError(e);
    }
    RootPtr root = LaunchpadRoot::create();
    for (const PagePtr& readPage : loadPages(LaunchpadRoot::rootId)) {
        auto page = std::make_shared<MosaroPageNode>(readPage->id);
        page->parent = root;
        page->title = readPage->title;
        page->categoryId = readPage->categoryId;
        root->pages.push_back(page);
    }
    std::vector<Overflow> overflow;
    const std::vector<PagePtr> pages = root->pages;
    for (qsizetype index = 0; index < qsizetype(pages.size()); ++index) {
        const PagePtr& page = pages[index];
        for (const ItemPtr& item :
             loadPageItems(page->id, {MosaroItemNode::groupType, MosaroItemNode::appType})) {
            ItemPtr stored = page->insertItem(*item);
            if (!stored) {
                qCCritical(MosaroLogger::database(),
                           "Failed to insert item %s into page %lld - page may be full",
                           qUtf8Printable(item->title), static_cast<long long>(page->id));
                overflow.push_back({item, item->id, index + 1});
                continue;
            }
            if (stored->kind() == NodeKind::group) {
                loadGroupPages(std::static_pointer_cast<LaunchpadGroup>(stored), item->id);
            }
        }
    }
    for (const Overflow& entry : overflow) {
        ItemPtr stored = root->insertItemCopy(*entry.item, entry.pageIndex);
        if (stored && stored->kind() == NodeKind::group) {
            loadGroupPages(std::static_pointer_cast<LaunchpadGroup>(stored), entry.rowId);
        }
    }
    root->resetIdCounter();
    return root;
}

} // namespace mosaro

/*
 * Implements the top of the tree: it owns the pages and hands out the ids for new nodes. Pages and
 * items added here take their parent and id from this object, so it must be held by a shared
 * pointer before anything is added. Ids come from one counter behind a lock, set up by a scan of
 * the tree when first needed.
 */
#include "model/LaunchpadRoot.h"

#include "model/MosaroItemNode.h"
#include "model/MosaroModel.h"
#include "model/MosaroPageNode.h"
#include "settings/MosaroLogger.h"

#include <algorithm>

namespace mosaro {

RootPtr LaunchpadRoot::create(std::optional<std::vector<PagePtr>> pages) {
    auto root = std::make_shared<LaunchpadRoot>();
    if (pages) {
        qCDebug(MosaroLogger::general(), "Initializing root with %ld pages", long(pages->size()));
        root->pages = *pages;
        for (const PagePtr& page : root->pages) {
            page->parent = root;
        }
    }
    return root;
}

std::vector<NodePtr> LaunchpadRoot::children() const {
    return {pages.begin(), pages.end()};
}

bool LaunchpadRoot::removeChild(const NodePtr& child) {
    if (!child || child->kind() != NodeKind::page) {
        return false;
    }
    std::erase_if(pages, [&](const PagePtr& p) { return p.get() == child.get(); });
    return true;
}

QString LaunchpadRoot::description() const {
    return QStringLiteral("LaunchpadRoot(pages: %1)").arg(pages.size());
}

qint64 LaunchpadRoot::nextId() {
    std::lock_guard lock(idLock_);
    // Zero means not yet set up. If the largest id in the tree is 41, the counter becomes 42, this
    // call returns 42 and the next one 43.
    if (nextIdCounter_ == 0) {
        qint64 largest = id;
        auto self = std::static_pointer_cast<LaunchpadRoot>(shared_from_this());
        for (const NodePtr& node : MosaroModel::allNodes(self)) {
            largest = std::max(largest, node->nodeId());
        }
        nextIdCounter_ = largest + 1;
        qCDebug(MosaroLogger::general(), "Initialized ID counter to %lld",
                static_cast<long long>(nextIdCounter_));
    }
    return nextIdCounter_++;
}

// Needed when nodes arrive with ids the counter did not give out: the next call to nextId scans
// the tree again and continues above them.
void LaunchpadRoot::resetIdCounter() {
    std::lock_guard lock(idLock_);
    nextIdCounter_ = 0;
    qCDebug(MosaroLogger::general(), "Reset ID counter");
}

qint64 LaunchpadRoot::nextIdCounter() const {
    std::lock_guard lock(idLock_);
    return nextIdCounter_;
}

ItemPtr LaunchpadRoot::insertItemCopy(const MosaroItemNode& item, std::optional<qsizetype> startPage) {
    return insertIntoPages(item, startPage, [this] { return addPage(nextId()); });
}

PagePtr LaunchpadRoot::addPage(std::optional<qint64> pageId) {
    // An id passed in does not advance the counter.
    const qint64 newId = pageId ? *pageId : nextId();
    auto page = std::make_shared<MosaroPageNode>(newId);
    page->parent = std::static_pointer_cast<MosaroNode>(shared_from_this());
    pages.push_back(page);
    return page;
}

} // namespace mosaro

/*
 * Implements a tree node that holds items on pages of its own. Insertion looks for room through
 * insertIntoPages and falls back to addPage, which draws its id from the root; removal tries the
 * pages in order until one gives the item up. Pages point back to their group, so adding and
 * copying both have to set that parent.
 */
#include "model/LaunchpadGroup.h"

#include "model/LaunchpadRoot.h"
#include "model/MosaroModel.h"
#include "model/MosaroPageNode.h"
#include "settings/MosaroLogger.h"

namespace mosaro {

LaunchpadGroup::LaunchpadGroup(qint64 id, QString title, QString uuid)
    : MosaroItemNode(id, std::move(title), std::move(uuid), groupType) {}

std::vector<NodePtr> LaunchpadGroup::children() const {
    return {pages.begin(), pages.end()};
}

bool LaunchpadGroup::removeChild(const NodePtr& child) {
    if (!child) {
        return false;
    }
    if (child->kind() == NodeKind::page) {
        // Pages are matched by address, not by id, so another page object with an equal id stays.
        std::erase_if(pages, [&](const PagePtr& p) { return p.get() == child.get(); });
        return true;
    }
    if (child->isItem()) {
        return removeItem(static_cast<const MosaroItemNode&>(*child));
    }
    return false;
}

QString LaunchpadGroup::description() const {
    return QStringLiteral("LaunchpadGroup(id: %1, type: %2, parentId: %3 title: %4)")
        .arg(id)
        .arg(type)
        .arg(parentIdOf(*this))
        .arg(title);
}

ItemPtr LaunchpadGroup::insertItemCopy(const MosaroItemNode& item, std::optional<qsizetype> startPage) {
    return insertIntoPages(item, startPage, [this] { return addPage(); });
}

bool LaunchpadGroup::removeItem(const MosaroItemNode& item) {
    qCDebug(MosaroLogger::general(), "Removing item %s from group %s", qUtf8Printable(item.description()),
            qUtf8Printable(description()));
    // Keep the node alive while it is released.
    NodePtr keep = std::const_pointer_cast<MosaroNode>(item.weak_from_this().lock());
    bool removed = false;
    // Goes over a copy of the list, so a change to pages during a removal cannot upset the loop.
    for (const PagePtr& page : std::vector<PagePtr>(pages)) {
        qCDebug(MosaroLogger::general(), "Trying to remove from page %s",
                qUtf8Printable(page->description()));
        if (page->removeChild(item)) {
            removed = true;
            break;
        }
    }
    if (removed && item.kind() == NodeKind::group) {
        MosaroModel::releaseTree(keep);
    }
    qCDebug(MosaroLogger::general(), "Gone through all the pages, success: %d", removed);
    return removed;
}

PagePtr LaunchpadGroup::addPage(std::optional<qint64> id) {
    RootPtr root = findRoot();
    // A given id wins. Otherwise the root supplies the next one, and a group not yet in a tree
    // gives 0.
    const qint64 pageId = id ? *id : (root ? root->nextId() : 0);
    auto page = std::make_shared<MosaroPageNode>(pageId);
    page->parent = std::static_pointer_cast<MosaroNode>(shared_from_this());
    pages.push_back(page);
    return page;
}

GroupPtr LaunchpadGroup::copy() const {
    auto c = std::make_shared<LaunchpadGroup>(id, title, uuid);
    c->addedAt = addedAt;
    c->openCount = openCount;
    c->lastOpenedAt = lastOpenedAt;
    // Copies the pointers, not the pages: both groups list the same page objects, and the loop
    // below makes the copy their parent.
    c->pages = pages;
    // The copy is the group that ends up in the tree; its pages belong to it.
    for (const PagePtr& page : c->pages) {
        page->parent = c;
    }
    return c;
}

} // namespace mosaro

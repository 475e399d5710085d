/*
 * Lets callers walk and change the grid tree without knowing which container they hold. Climbing
 * follows parentNode until it runs out, while page moves and inserts work on the pages vector that
 * the root and groups share. An insert tries existing pages in order and asks the caller's addPage
 * for another when none accepts the item.
 */
#include "model/MosaroNode.h"

#include "model/LaunchpadGroup.h"
#include "model/LaunchpadRoot.h"
#include "model/MosaroPageNode.h"
#include "settings/MosaroLogger.h"

#include <algorithm>
#include <chrono>

namespace mosaro {

RootPtr MosaroNode::findRoot() const {
    // The node must already be held by a shared_ptr, since shared_from_this throws otherwise. The
    // cast at the end gives null when the topmost ancestor is not a root.
    NodePtr node = std::const_pointer_cast<MosaroNode>(shared_from_this());
    while (NodePtr up = node->parentNode()) {
        node = up;
    }
    return std::dynamic_pointer_cast<LaunchpadRoot>(node);
}

MosaroPagesContainer* MosaroNode::asPagesContainer() {
    switch (kind()) {
    case NodeKind::root:
        return static_cast<LaunchpadRoot*>(this);
    case NodeKind::group:
        return static_cast<LaunchpadGroup*>(this);
    default:
        return nullptr;
    }
}

void MosaroPagesContainer::movePage(qsizetype from, qsizetype to) {
    const auto count = qsizetype(pages.size());
    if (from < 0 || from >= count) {
        return;
    }
    const qsizetype target = std::clamp<qsizetype>(to, 0, count - 1);
    if (from == target) {
        return;
    }
    PagePtr page = pages[from];
    // Erasing first makes target the final index: moving 0 to 2 in A, B, C leaves B, C and then
    // gives B, C, A.
    pages.erase(pages.begin() + from);
    pages.insert(pages.begin() + target, page);
}

ItemPtr MosaroPagesContainer::insertIntoPages(const MosaroItemNode& item, std::optional<qsizetype> startPage,
                                              const std::function<PagePtr()>& addPage) {
    qCDebug(MosaroLogger::general(),
            containerNode().kind() == NodeKind::root ? "Inserting item %s into root %s"
                                                     : "Inserting item %s into group %s",
            qUtf8Printable(item.description()), qUtf8Printable(containerNode().description()));
    // A negative start becomes 0; one past the end becomes pages.size(), which skips the loop and
    // goes straight to addPage.
    const qsizetype start = std::min<qsizetype>(std::max<qsizetype>(startPage.value_or(0), 0), pages.size());
    ItemPtr stored;
    for (qsizetype i = start; i < qsizetype(pages.size()) && !stored; ++i) {
        qCDebug(MosaroLogger::general(), "Trying to insert into page %s",
                qUtf8Printable(pages[i]->description()));
        stored = pages[i]->insertItem(item);
    }
    if (!stored) {
        qCDebug(MosaroLogger::general(), "Could not find any space to insert the item, adding new page");
        // The page from addPage should already hang in the tree, because insertItem looks for the
        // root through the parents to draw an id.
        stored = addPage()->insertItem(item);
    }
    qCDebug(MosaroLogger::general(), "Gone through all the pages, success: %d", stored != nullptr);
    return stored;
}

qint64 parentIdOf(const MosaroNode& node) {
    NodePtr parent = node.parentNode();
    return parent ? parent->nodeId() : -1;
}

double currentTime() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

} // namespace mosaro

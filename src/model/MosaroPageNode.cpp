/*
 * Keeps a page's items in order and builds the texts that name the page. Inserts first ask isFull,
 * then set the stored node's id and its weak parent link, so findRoot works from the new item too.
 * Fresh ids come from the root's counter, which is reached through the parents; a page outside a
 * tree gives its items id 0.
 */
#include "model/MosaroPageNode.h"

#include "discovery/CategoryManager.h"
#include "model/LaunchpadRoot.h"
#include "model/MosaroItemNode.h"
#include "model/MosaroModel.h"
#include "settings/Configuration.h"
#include "settings/LanguageManager.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace mosaro {
namespace {

// Only spaces and tabs count as blank, and so does empty text; a line break makes the title count
// as set.
bool isBlank(const QString& text) {
    for (QChar c : text) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t')) {
            return false;
        }
    }
    return true;
}

QString pageNumberText(qsizetype index) {
    // Indexes start at 0 but are shown from 1, so index 0 is numbered 1.
    return localizedFormat("page_number", qint64(index + 1));
}

QString categoryName(qint64 categoryId) {
    // A custom name wins over the built-in one for the same category id.
    const auto names = CategoryManager::shared().customCategoryNames();
    auto it = names.constFind(int(categoryId));
    if (it != names.constEnd()) {
        return *it;
    }
    return categoryDisplayName(int(categoryId));
}

} // namespace

MosaroPageNode::MosaroPageNode(qint64 id) : id(id) {}

std::vector<NodePtr> MosaroPageNode::children() const {
    return {items.begin(), items.end()};
}

QString MosaroPageNode::description() const {
    return QStringLiteral("LaunchpadPage(id: %1, parent: %2)").arg(id).arg(parentIdOf(*this));
}

qint64 MosaroPageNode::capacity() {
    const Configuration& config = Configuration::shared();
    qint64 product = 0;
    if (__builtin_mul_overflow(config.MAX_ROWS(), config.MAX_COLS(), &product)) {
        // A product too large for qint64 becomes the largest value, so the page never counts as
        // full.
        return std::numeric_limits<qint64>::max();
    }
    return product;
}

ItemPtr MosaroPageNode::insertItem(const MosaroItemNode& item, std::optional<qint64> newId) {
    if (isFull()) {
        return nullptr;
    }
    RootPtr root = findRoot();
    // A given id is used as it is and leaves the root's counter untouched.
    const qint64 copyId = newId ? *newId : (root ? root->nextId() : 0);
    return appendItem(item.copyItem(), copyId);
}

ItemPtr MosaroPageNode::appendItem(ItemPtr item, qint64 newId) {
    if (!item || isFull()) {
        return nullptr;
    }
    item->id = newId;
    item->parent = std::static_pointer_cast<MosaroNode>(shared_from_this());
    items.push_back(item);
    return item;
}

bool MosaroPageNode::insertItemAt(const MosaroItemNode& item, qsizetype index) {
    return insertItemAtReturningCopy(item, index) != nullptr;
}

ItemPtr MosaroPageNode::insertItemAtReturningCopy(const MosaroItemNode& item, qsizetype index) {
    if (isFull()) {
        return nullptr;
    }
    RootPtr root = findRoot();
    ItemPtr stored = item.copyItem();
    stored->id = root ? root->nextId() : 0;
    stored->parent = std::static_pointer_cast<MosaroNode>(shared_from_this());
    const qsizetype at = std::clamp<qsizetype>(index, 0, qsizetype(items.size()));
    items.insert(items.begin() + at, stored);
    return stored;
}

bool MosaroPageNode::removeChild(const MosaroItemNode& item) {
    // The id is copied before the erase because item may refer to a node that only this vector
    // keeps alive.
    const qint64 target = item.id;
    const auto before = items.size();
    std::erase_if(items, [target](const ItemPtr& i) { return i->id == target; });
    return items.size() != before;
}

bool MosaroPageNode::removeChildWitness(const NodePtr& node) {
    if (!node || !node->isItem()) {
        std::printf("Can't remove child from LaunchpadPage: %lld\n",
                    node ? static_cast<long long>(node->nodeId()) : -1LL);
        std::fflush(stdout);
        return false;
    }
    const bool removed = removeChild(static_cast<const MosaroItemNode&>(*node));
    // Only a group has a subtree to release, and only once it has really left the page; node keeps
    // it alive until then.
    if (removed && node->kind() == NodeKind::group) {
        MosaroModel::releaseTree(node);
    }
    return removed;
}

void MosaroPageNode::moveItem(qsizetype from, qsizetype to) {
    const auto count = qsizetype(items.size());
    if (from == to || from < 0 || to < 0 || from >= count || to > count) {
        return;
    }
    ItemPtr item = items[from];
    items.erase(items.begin() + from);
    // The insertion point is counted with the item still in place. In A, B, C, D, moving 0 to 2
    // erases A and inserts at 1, giving B, A, C, D; moving 0 to 4 inserts at 3, the new end.
    const qsizetype target = to == count ? qsizetype(items.size()) : (from < to ? to - 1 : to);
    items.insert(items.begin() + target, item);
}

QString MosaroPageNode::displayTitle(qsizetype index) const {
    QString text = pageNumberText(index);
    if (!isBlank(title)) {
        return text + QStringLiteral(" (") + title + QLatin1Char(')');
    }
    // The category is added here only in the category selector style, whereas shortTitle uses it
    // in every style.
    if (categoryId && Configuration::shared().pageSelectorStyle() == PageSelectorStyle::category) {
        return text + QStringLiteral(" (") + categoryName(*categoryId) + QLatin1Char(')');
    }
    return text;
}

QString MosaroPageNode::shortTitle(qsizetype index) const {
    if (!isBlank(title)) {
        return title;
    }
    if (categoryId) {
        return categoryName(*categoryId);
    }
    return pageNumberText(index);
}

} // namespace mosaro

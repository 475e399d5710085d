// The appliers: one change of an answer each, on the live tree.

#include "actions/ActionSupport.h"
#include "actions/MoveItemsToPageAction.h"
#include "actions/RemoveItemsAction.h"
#include "ai/AIRearrangeAction.h"
#include "ai/UserCharacters.h"
#include "model/LaunchpadGroup.h"
#include "model/LaunchpadRoot.h"
#include "model/MosaroAppNode.h"
#include "model/MosaroModel.h"
#include "model/MosaroPageNode.h"

#include <QCollator>

#include <algorithm>

namespace mosaro {

namespace {

using Applied = AIRearrangeAction::Applied;
using Mutations = AIRearrangeAction::Mutations;

// The ids of a change, each once, in first-seen order.
QList<qint64> idsOf(const std::optional<QList<qint64>>& ids) {
    // An absent list and an empty one both come back empty, so the appliers need a single isEmpty
    // check.
    return ids ? distinctIds(*ids) : QList<qint64>();
}

// Page numbers in an answer count from 1. An absent value is out of range, and so is every value
// when last is 0.
bool isInRange(const std::optional<qint64>& value, qint64 last) {
    return value && *value >= 1 && *value <= last;
}

// The cast to a signed type lets the count be compared with page numbers without a signed/unsigned
// mix.
qint64 pageCount(const RootPtr& root) {
    return qint64(root->pages.size());
}

// Empty pages are appended until the root has number pages; returns page number.
PagePtr pageCreatingUpTo(const RootPtr& root, qint64 number) {
    // With 3 pages and number 5 two pages are appended; with enough pages already there the loop
    // does nothing.
    while (pageCount(root) < number) {
        root->addPage(root->nextId());
    }
    // Needs number >= 1: 0 would wrap to a huge index. Callers check with isInRange first, or use
    // page 1.
    return root->pages[std::size_t(number - 1)];
}

// The application items the ids name, anywhere in the tree, in id order.
std::vector<AppPtr> applicationsNamed(const QList<qint64>& ids, const RootPtr& root) {
    // Ids that match nothing, or match something other than an application, are skipped, so the
    // result can be shorter than ids. The kind check is what makes the static cast valid.
    std::vector<AppPtr> apps;
    for (const qint64 id : ids) {
        const ItemPtr item = MosaroModel::findItemInRoot(root, id);
        if (item && item->kind() == NodeKind::app) {
            apps.push_back(std::static_pointer_cast<MosaroAppNode>(item));
        }
    }
    return apps;
}

// Looks only at the page's own items; an application inside a group on the page does not count, as
// it takes no slot of its own there.
bool liesDirectlyOn(const PagePtr& page, qint64 id) {
    return std::any_of(page->items.begin(), page->items.end(),
                       [id](const ItemPtr& i) { return i->id == id; });
}

// Both title sorts share this collator so that they agree on which titles are equal: "mail" and
// "Mail" compare as the same.
QCollator titleCollator() {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

} // namespace

// The limit counts characters as a user sees them, not UTF-16 units, so QString::size() cannot
// stand in for the count.
bool AIRearrangeAction::isAcceptableName(const std::optional<QString>& name) {
    return name && !name->isEmpty() && UserCharacters::count(*name) <= longestName;
}

QString AIRearrangeAction::pageFullMessage(qint64 page, qint64 itemCount, qint64 maxItemsPerPage) {
    return QStringLiteral("Page %1 is full (%2/%3 slots). Free up some space first.")
        .arg(page)
        .arg(itemCount)
        .arg(maxItemsPerPage);
}

// Pages are searched in order, then items in order. If two groups share a title, rename, ungroup
// and move_to_group all reach the earlier one.
GroupPtr AIRearrangeAction::findGroupNamed(const RootPtr& root, const QString& name) {
    const QString wanted = name.toLower();
    for (const PagePtr& page : root->pages) {
        for (const ItemPtr& item : page->items) {
            if (item->kind() == NodeKind::group && item->title.toLower() == wanted) {
                return std::static_pointer_cast<LaunchpadGroup>(item);
            }
        }
    }
    return nullptr;
}

Applied AIRearrangeAction::applyRemove(const Mutations& m, const RootPtr& root) {
    const QList<qint64> ids = idsOf(m.appIds);
    if (ids.isEmpty()) {
        return {};
    }
    // The applications are looked up before the removal, because afterwards their ids could no
    // longer be found in the tree. The shared pointers keep them usable for bundleIdsToRecord,
    // which then sees the tree without them.
    const std::vector<AppPtr> apps = applicationsNamed(ids, root);
    MosaroModel::removeItems(ids, root);
    return Applied{qint64(apps.size()), std::nullopt, RemoveItemsAction::bundleIdsToRecord(apps, root)};
}

Applied AIRearrangeAction::applyMoveToPage(const Mutations& m, const RootPtr& root, qint64 maxItemsPerPage) {
    const QList<qint64> ids = idsOf(m.appIds);
    if (ids.isEmpty() || !isInRange(m.targetPage, highestPage)) {
        return {};
    }
    const PagePtr target = pageCreatingUpTo(root, *m.targetPage);
    // Items already on the target are left out: they need no new slot and must not use up the free
    // ones.
    QList<qint64> candidates;
    for (const qint64 id : ids) {
        if (!liesDirectlyOn(target, id)) {
            candidates << id;
        }
    }
    const qint64 itemCount = qint64(target->items.size());
    const qint64 freeSlots = maxItemsPerPage - itemCount;
    if (freeSlots <= 0) {
        return {0, pageFullMessage(*m.targetPage, itemCount, maxItemsPerPage), {}};
    }
    // Takes only as many as fit, in the order the answer gave them. With 35 slots, 33 items and 5
    // candidates, the first 2 move and the other 3 stay where they are. The min also keeps first()
    // within the list.
    candidates = candidates.first(std::min(freeSlots, qint64(candidates.size())));
    const std::vector<NodePtr> placed =
        MoveItemsToPageAction::reparentItems(candidates, target, target->items.size());
    // Counts the entries of placed that are the target page itself, so the result is what
    // reparentItems reports and not the number requested.
    return {qint64(std::count(placed.begin(), placed.end(), std::static_pointer_cast<MosaroNode>(target))),
            std::nullopt,
            {}};
}

// Serves create_group and move_to_group, which share their checks on ids, group name and page. An
// absent target page is allowed and means page 1, but one that is given must lie in 1 to
// highestPage.
Applied AIRearrangeAction::applyCreateGroup(const Mutations& m, const QString& action, const RootPtr& root,
                                            qint64 maxItemsPerPage) {
    const QList<qint64> ids = idsOf(m.appIds);
    if (ids.isEmpty() || !isAcceptableName(m.groupName) ||
        (m.targetPage && !isInRange(m.targetPage, highestPage))) {
        return {};
    }
    const qint64 targetNumber = m.targetPage.value_or(1);
    const PagePtr target = pageCreatingUpTo(root, targetNumber);
    const std::vector<AppPtr> apps = applicationsNamed(ids, root);
    if (apps.empty()) {
        return {};
    }

    // Filling an existing group adds nothing to a root page, so this branch returns before the
    // capacity check. An unknown group name changes no application's place.
    if (action == QLatin1String("move_to_group")) {
        const GroupPtr group = findGroupNamed(root, *m.groupName);
        if (!group) {
            return {};
        }
        // Each application leaves its old parent before it is inserted, so it is not listed in two
        // places. One that is already in the group is taken out, inserted again and counted.
        for (const AppPtr& app : apps) {
            if (const NodePtr parent = app->parentNode()) {
                parent->removeChild(app);
            }
            group->insertItem(*app);
        }
        return {qint64(apps.size()), std::nullopt, {}};
    }

    // The new group takes one slot; applications that leave the page free theirs.
    const qint64 itemCount = qint64(target->items.size());
    const auto leaving = std::count_if(apps.begin(), apps.end(),
                                       [&](const AppPtr& a) { return liesDirectlyOn(target, a->id); });
    // With 35 slots, a full page and 2 of its applications going into the group, 35 - 2 + 1 = 34
    // fits. If all the applications come from elsewhere, 35 + 1 = 36 is refused. The check
    // precedes any move, so a refusal leaves the applications in place.
    if (itemCount - leaving + 1 > maxItemsPerPage) {
        return {0, pageFullMessage(targetNumber, itemCount, maxItemsPerPage), {}};
    }
    const std::vector<ItemPtr> items(apps.begin(), apps.end());
    const GroupPtr group = MosaroModel::createEmptyGroup(target, nullptr, items);
    if (!group) {
        return {};
    }
    group->title = *m.groupName;
    return {qint64(apps.size()), std::nullopt, {}};
}

// The stable sort keeps items with equal titles in their present order, so sorting again changes
// nothing.
void AIRearrangeAction::sortItemsAlphabetically(std::vector<ItemPtr>& items) {
    const QCollator collator = titleCollator();
    std::stable_sort(items.begin(), items.end(), [&](const ItemPtr& a, const ItemPtr& b) {
        return collator.compare(a->title, b->title) < 0;
    });
}

// Compares with > 0 instead of reversing the ascending result, which would also flip equal titles:
// b, B, a stays b, B, a here, while a reversed ascending sort would give B, b, a.
void AIRearrangeAction::sortItemsReverseAlphabetically(std::vector<ItemPtr>& items) {
    const QCollator collator = titleCollator();
    std::stable_sort(items.begin(), items.end(), [&](const ItemPtr& a, const ItemPtr& b) {
        return collator.compare(a->title, b->title) > 0;
    });
}

// Only a page that exists can be sorted; none is created. An absent order means alphabetical, and
// an unknown one changes nothing. A sort counts as one change however many items it moves.
Applied AIRearrangeAction::applySortPage(const Mutations& m, const RootPtr& root) {
    if (!isInRange(m.page, pageCount(root))) {
        return {};
    }
    const PagePtr page = root->pages[std::size_t(*m.page - 1)];
    const QString order = m.order.value_or(QStringLiteral("alphabetical"));
    if (order == QLatin1String("alphabetical")) {
        sortItemsAlphabetically(page->items);
    } else if (order == QLatin1String("reverse_alphabetical")) {
        sortItemsReverseAlphabetically(page->items);
    } else if (order == QLatin1String("category")) {
        // The ids are distinct, so no item can enter the sorted list twice.
        const QList<qint64> ordered = idsOf(m.orderedAppIds);
        if (ordered.isEmpty()) {
            return {};
        }
        std::vector<ItemPtr> sorted;
        for (const qint64 id : ordered) {
            const auto it = std::find_if(page->items.begin(), page->items.end(),
                                         [id](const ItemPtr& i) { return i->id == id; });
            if (it != page->items.end()) {
                sorted.push_back(*it);
            }
        }
        // Items the answer did not mention follow in their old order, so none is lost when the
        // list is replaced. Items 1, 2, 3, 4 with the ids 3, 9, 1 become 3, 1, 2, 4; the unknown 9
        // is ignored.
        for (const ItemPtr& item : page->items) {
            if (!ordered.contains(item->id)) {
                sorted.push_back(item);
            }
        }
        page->items = std::move(sorted);
    } else {
        return {};
    }
    return {1, std::nullopt, {}};
}

// Counts as one change even when the page already has that title.
Applied AIRearrangeAction::applyRenamePage(const Mutations& m, const RootPtr& root) {
    if (!isInRange(m.page, pageCount(root)) || !isAcceptableName(m.newName)) {
        return {};
    }
    root->pages[std::size_t(*m.page - 1)]->title = *m.newName;
    return {1, std::nullopt, {}};
}

Applied AIRearrangeAction::applyRenameGroup(const Mutations& m, const RootPtr& root) {
    // Only the new name has to be acceptable; the current one is just a search key and may be
    // longer than the limit.
    if (!m.currentName || !isAcceptableName(m.newName)) {
        return {};
    }
    const GroupPtr group = findGroupNamed(root, *m.currentName);
    if (!group) {
        return {};
    }
    group->title = *m.newName;
    return {1, std::nullopt, {}};
}

bool AIRearrangeAction::removeGroupFromPage(const GroupPtr& group, const PagePtr& page) {
    return page->removeChildWitness(group);
}

// Puts the group's items at the end of the page that holds the group, then removes the group. It
// moves all of them or none, unlike applyMoveToPage, which moves as many as fit.
Applied AIRearrangeAction::applyUngroup(const Mutations& m, const RootPtr& root, qint64 maxItemsPerPage) {
    if (!m.groupName) {
        return {};
    }
    const GroupPtr group = findGroupNamed(root, *m.groupName);
    if (!group) {
        return {};
    }
    // The items are copied out of the group's pages first, because the loop below takes them out
    // of those pages and would otherwise change the lists it walks.
    std::vector<ItemPtr> items;
    for (const PagePtr& groupPage : group->pages) {
        items.insert(items.end(), groupPage->items.begin(), groupPage->items.end());
    }
    // The cast gives null when the parent is not a page; then, as for a group without items,
    // nothing is changed.
    const auto page = std::dynamic_pointer_cast<MosaroPageNode>(group->parentNode());
    if (items.empty() || !page) {
        return {};
    }
    const qint64 n = qint64(items.size());
    // The + 1 is the slot the group itself gives up. With 35 slots and 33 items on the page, 3 are
    // free: 33 - 1 + 3 = 35.
    const qint64 freeSlots = maxItemsPerPage - qint64(page->items.size()) + 1;
    if (freeSlots < n) {
        return {0,
                QStringLiteral(
                    "Not enough space on page to ungroup '%1' \u2014 %2 apps need %2 slots but only %3 "
                    "available. Move some apps to another page first.")
                    .arg(*m.groupName)
                    .arg(n)
                    .arg(freeSlots),
                {}};
    }
    for (const ItemPtr& item : items) {
        if (const NodePtr parent = item->parentNode()) {
            parent->removeChild(item);
        }
        // The item is added to the list directly, so its parent has to be set by hand on the next
        // line; otherwise later lookups through parentNode would not lead to this page.
        page->items.push_back(item);
        item->parent = page;
    }
    removeGroupFromPage(group, page);
    return {n, std::nullopt, {}};
}

// Names must match exactly, including case. The slot limit goes only to the appliers that can add
// items to a page.
Applied AIRearrangeAction::apply(const QString& action, const Mutations& m, const RootPtr& root,
                                 qint64 maxItemsPerPage) {
    if (action == QLatin1String("remove")) {
        return applyRemove(m, root);
    }
    if (action == QLatin1String("move_to_page")) {
        return applyMoveToPage(m, root, maxItemsPerPage);
    }
    if (action == QLatin1String("create_group") || action == QLatin1String("move_to_group")) {
        return applyCreateGroup(m, action, root, maxItemsPerPage);
    }
    if (action == QLatin1String("sort_page")) {
        return applySortPage(m, root);
    }
    if (action == QLatin1String("rename_page")) {
        return applyRenamePage(m, root);
    }
    if (action == QLatin1String("rename_group")) {
        return applyRenameGroup(m, root);
    }
    if (action == QLatin1String("ungroup")) {
        return applyUngroup(m, root, maxItemsPerPage);
    }
    return {};
}

} // namespace mosaro

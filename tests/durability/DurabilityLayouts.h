#pragma once

// The layouts the kill tests write and recognise, shared by the test and by
// the child program that saves them. Two layouts of the same applications
// that differ everywhere: page titles, order, and which items sit in groups.

#include "model/LaunchpadGroup.h"
#include "model/LaunchpadRoot.h"
#include "model/MosaroAppNode.h"
#include "model/MosaroPageNode.h"

#include <QStringList>
#include <QVariantList>

namespace mosaro::durability {

// What the child prints, one line each, flushed: before and after each
// write or replacement.
inline constexpr const char* beginLine = "begin";
inline constexpr const char* endLine = "end";

// Layout 0 or 1 of apps applications: pages of 35 cells, every seventh cell
// a group of four more applications.
inline RootPtr layout(int which, int apps) {
    RootPtr root = LaunchpadRoot::create();
    std::vector<int> order(static_cast<std::size_t>(apps));
    for (int i = 0; i < apps; ++i) {
        order[static_cast<std::size_t>(i)] = which == 0 ? i : apps - 1 - i;
    }
    PagePtr page;
    std::size_t next = 0;
    int cell = 0;
    auto appNode = [which](int i) {
        auto node = std::make_shared<MosaroAppNode>(0, QStringLiteral("App %1").arg(i),
                                                    QStringLiteral("uuid-%1-%2").arg(which).arg(i));
        node->bundleId = QStringLiteral("com.example.app%1").arg(i);
        return node;
    };
    while (next < order.size()) {
        if (!page || page->isFull()) {
            page = root->addPage();
            page->title = QStringLiteral("Layout %1 page %2").arg(which).arg(root->pages.size());
        }
        if (cell++ % 7 == 3 + which && next + 4 <= order.size()) {
            auto stored = std::static_pointer_cast<LaunchpadGroup>(
                page->insertItem(LaunchpadGroup(0, QStringLiteral("Group %1-%2").arg(which).arg(cell),
                                                QStringLiteral("group-%1-%2").arg(which).arg(cell))));
            PagePtr inner = stored->addPage();
            for (int k = 0; k < 4; ++k) {
                inner->insertItem(*appNode(order[next++]));
            }
            continue;
        }
        page->insertItem(*appNode(order[next++]));
    }
    return root;
}

// The whole tree as text: pages with their titles, items in order, groups
// with their pages.
inline QString layoutText(const std::vector<PagePtr>& pages);
inline QString layoutText(const MosaroItemNode& item) {
    if (item.kind() == NodeKind::group) {
        return QStringLiteral("G[%1]{%2}")
            .arg(item.title, layoutText(static_cast<const LaunchpadGroup&>(item).pages));
    }
    const auto& app = static_cast<const MosaroAppNode&>(item);
    return app.title + QLatin1Char('<') + app.bundleId.value_or(QString()) + QLatin1Char('>');
}
inline QString layoutText(const std::vector<PagePtr>& pages) {
    QStringList out;
    for (const PagePtr& page : pages) {
        QStringList items;
        for (const ItemPtr& item : page->items) {
            items << layoutText(*item);
        }
        out << QStringLiteral("P[%1](%2)").arg(page->title, items.join(QLatin1Char(',')));
    }
    return out.join(QLatin1Char(' '));
}

// User-defaults value number which: entries texts, each naming its value.
inline QVariantList defaultsValue(int which, int entries) {
    QVariantList list;
    for (int i = 0; i < entries; ++i) {
        list << QStringLiteral("value %1 entry %2 of %3").arg(which).arg(i).arg(entries);
    }
    return list;
}

} // namespace mosaro::durability

#pragma once

// The layouts the kill tests write and recognise, shared by the test and by
// the child program that saves them. Layouts of the same applications in two
// shapes that differ everywhere (order, which items sit in groups), their
// pages titled by the write's generation.

#include "model/LaunchpadGroup.h"
#include "model/LaunchpadRoot.h"
#include "model/MosaroAppNode.h"
#include "model/MosaroPageNode.h"

#include <QStringList>
#include <QVariantList>

namespace mosaro::durability {

// What a writer prints, one line each, flushed, before and after its
// write: the word, then how many bytes its process had written so far (as
// /proc/<pid>/io counts them, every thread's).
inline constexpr const char* beginLine = "begin";
inline constexpr const char* endLine = "end";

// Top-level page titles carry the generation of the write, so that every
// write leaves a layout of its own.
inline QString pageTitle(int generation, std::size_t page) {
    return QStringLiteral("Layout %1 page %2").arg(generation).arg(page);
}

inline void setGeneration(const RootPtr& root, int generation) {
    for (std::size_t i = 0; i < root->pages.size(); ++i) {
        root->pages[i]->title = pageTitle(generation, i + 1);
    }
}

// layoutText of a layout of generation from, turned into that of generation
// to of the same shape (generation % 2).
inline QString withGeneration(QString text, int from, int to) {
    return text.replace(QStringLiteral("P[Layout %1 page ").arg(from),
                        QStringLiteral("P[Layout %1 page ").arg(to));
}

// The layout of generation of apps applications: pages of 35 cells, every
// seventh cell a group of four more applications. Generations alternate
// between two shapes.
inline RootPtr layout(int generation, int apps) {
    const int which = generation % 2;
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
            page->title = pageTitle(generation, root->pages.size());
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

// The user-defaults value of generation: entries texts, each naming it.
inline QVariantList defaultsValue(int generation, int entries) {
    QVariantList list;
    for (int i = 0; i < entries; ++i) {
        list << QStringLiteral("value %1 entry %2 of %3").arg(generation).arg(i).arg(entries);
    }
    return list;
}

} // namespace mosaro::durability

#pragma once

// Small trees for the model tests.

#include "model/LaunchpadGroup.h"
#include "model/LaunchpadRoot.h"
#include "model/MosaroAppNode.h"
#include "model/MosaroModel.h"
#include "model/MosaroPageNode.h"
#include "settings/Configuration.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace mosaro::test {

// Sets the grid size for one test and restores the defaults afterwards.
class GridSize {
public:
    GridSize(qint64 rows, qint64 cols) { set(rows, cols); }
    ~GridSize() { set(5, 7); }
    static void set(qint64 rows, qint64 cols) {
        Configuration::shared().setMAX_ROWS(rows);
        Configuration::shared().setMAX_COLS(cols);
    }
};

inline AppPtr app(const QString& title, const QString& bundleId = {}) {
    auto node = std::make_shared<MosaroAppNode>(0, title, QStringLiteral("uuid-") + title);
    node->bundleId = bundleId.isEmpty() ? QStringLiteral("com.example.") + title.toLower() : bundleId;
    return node;
}

inline GroupPtr group(const QString& title) {
    return std::make_shared<LaunchpadGroup>(0, title, QStringLiteral("uuid-") + title);
}

// Stores a copy of each item on the page; returns the stored copies.
inline std::vector<ItemPtr> fill(const PagePtr& page, const std::vector<ItemPtr>& items) {
    std::vector<ItemPtr> stored;
    for (const ItemPtr& item : items) {
        stored.push_back(page->insertItem(*item));
        EXPECT_TRUE(stored.back()) << "page full";
    }
    return stored;
}

inline QStringList titles(const std::vector<ItemPtr>& items) {
    QStringList out;
    for (const auto& i : items) {
        out << i->title;
    }
    return out;
}

inline QStringList titles(const PagePtr& page) {
    return titles(page->items);
}

template <typename T> QStringList titlesOf(const std::vector<std::shared_ptr<T>>& items) {
    QStringList out;
    for (const auto& i : items) {
        out << i->title;
    }
    return out;
}

// A root with n empty pages.
inline RootPtr rootWithPages(int n) {
    RootPtr root = LaunchpadRoot::create();
    for (int i = 0; i < n; ++i) {
        root->addPage();
    }
    return root;
}

} // namespace mosaro::test

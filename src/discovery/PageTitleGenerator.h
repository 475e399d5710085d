#pragma once

// Which of the eight built-in categories an application belongs to, and the
// two uses of it: laying out a new grid by category, and giving untitled
// pages of an imported grid the category most of their applications share.
// Works on trees no view shows yet; takes no lock.

#include "model/MosaroNode.h"
#include "settings/OsxApp.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace mosaro {

class PageTitleGenerator {
public:
    PageTitleGenerator() = delete;

    // One row of the keyword table: a built-in category name and its
    // lower-case keywords. Row order decides between categories.
    struct KeywordRow {
        QString category;
        QStringList keywords;
    };
    static const std::vector<KeywordRow>& categoryKeywords();
    // "LSApplicationCategoryType" value -> built-in category name.
    static const QHash<QString, QString>& systemCategoryMap();

    // The category type when we know it, else the first keyword row that the
    // title or the bundle identifier contains.
    static std::optional<QString> categoryFor(const QString& title, const std::optional<QString>& bundleId,
                                              const std::optional<QString>& categoryType);

    // Whether the applications of the root page at an index get their icons
    // now; empty: every page.
    using IconPages = std::function<bool(std::size_t page)>;
    // Appends pages to root: one run of full pages per category in table
    // order, then the applications without a category.
    static void organizeByCategory(const std::vector<OsxApp>& apps, const RootPtr& root,
                                   const IconPages& iconPages = {});

    // Gives each untitled root page without a category the category of most
    // of its applications, when at least a quarter of them (rounded up) have
    // it. Equal counts go to the category that comes first in the table.
    static void assignPageCategories(const RootPtr& root);

    // A positive id that stays the same for a bundle identifier across runs.
    static qint64 bundleIdHash(const QString& bundleId);
};

} // namespace mosaro

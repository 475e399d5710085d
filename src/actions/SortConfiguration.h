#pragma once

// What the sort dialog asks for.

#include <QSet>
#include <QString>

#include <array>
#include <optional>

namespace mosaro {

enum class SortCriteria { alphabetical, mostOpened, recentlyOpened };
enum class SortDirection { ascending, descending };
enum class GroupPlacementPolicy { beginning, end, mixed };

inline constexpr std::array<SortCriteria, 3> allSortCriteria{
    SortCriteria::alphabetical, SortCriteria::mostOpened, SortCriteria::recentlyOpened};
inline constexpr std::array<SortDirection, 2> allSortDirections{SortDirection::ascending,
                                                                SortDirection::descending};

QString rawValue(SortCriteria criteria);
QString rawValue(SortDirection direction);
// Nothing for any other text.
std::optional<SortCriteria> sortCriteriaFromRaw(const QString& raw);
std::optional<SortDirection> sortDirectionFromRaw(const QString& raw);

// Which pages of the container are sorted.
struct PageScope {
    enum class Kind { specificPages, allPages, currentPageOnly };
    Kind kind = Kind::allPages;
    QSet<qint64> indices; // page indices from 0; specificPages only

    static PageScope specificPages(QSet<qint64> indices) { return {Kind::specificPages, std::move(indices)}; }
    static PageScope allPages() { return {Kind::allPages, {}}; }
    static PageScope currentPageOnly() { return {Kind::currentPageOnly, {}}; }

    friend bool operator==(const PageScope& a, const PageScope& b) {
        return a.kind == b.kind && (a.kind != Kind::specificPages || a.indices == b.indices);
    }
};

struct SortConfiguration {
    SortCriteria criteria = SortCriteria::alphabetical;
    SortDirection direction = SortDirection::ascending; // the key only, never the tie-break
    GroupPlacementPolicy groupPlacement = GroupPlacementPolicy::mixed;
    bool sortInsideGroups = false;
    PageScope pageScope = PageScope::allPages();
    // true: each page sorted by itself; false: the pages' items sorted as one
    // list and dealt over the pages again.
    bool keepOnPages = false;

    friend bool operator==(const SortConfiguration&, const SortConfiguration&) = default;
};

} // namespace mosaro

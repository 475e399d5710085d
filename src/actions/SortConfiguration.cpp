/*
 * Turns the sort criteria and directions into fixed text names and back, each reader comparing its
 * input with what rawValue gives.
 */
#include "actions/SortConfiguration.h"

namespace mosaro {

QString rawValue(SortCriteria criteria) {
    switch (criteria) {
    case SortCriteria::alphabetical:
        return QStringLiteral("alphabetical");
    case SortCriteria::mostOpened:
        return QStringLiteral("mostOpened");
    case SortCriteria::recentlyOpened:
        return QStringLiteral("recentlyOpened");
    }
    return {};
}

QString rawValue(SortDirection direction) {
    return direction == SortDirection::ascending ? QStringLiteral("ascending") : QStringLiteral("descending");
}

// Matches exactly, case included: "mostOpened" gives its criteria, "MostOpened" gives nothing. A
// criteria absent from allSortCriteria would not be found here.
std::optional<SortCriteria> sortCriteriaFromRaw(const QString& raw) {
    for (SortCriteria c : allSortCriteria) {
        if (rawValue(c) == raw) {
            return c;
        }
    }
    return std::nullopt;
}

std::optional<SortDirection> sortDirectionFromRaw(const QString& raw) {
    for (SortDirection d : allSortDirections) {
        if (rawValue(d) == raw) {
            return d;
        }
    }
    return std::nullopt;
}

} // namespace mosaro

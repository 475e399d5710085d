#pragma once

// A stand-in for the search engine until it lands: the applications whose
// title contains the query, ignoring case, in tree order, at most limit of them.

#include "model/MosaroNode.h"

#include <QString>

#include <vector>

namespace mosaro {

class SimpleTitleSearch {
public:
    SimpleTitleSearch() = delete;
    static std::vector<ItemPtr> search(const QString& query, const std::vector<AppPtr>& items,
                                       qsizetype limit);
};

} // namespace mosaro

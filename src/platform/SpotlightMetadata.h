#pragma once

// The file metadata index the sort by use reads: per application bundle, how
// often and when it was last used. Nothing on this platform keeps such an
// index, so the standard source reports no value for every path and the
// grid's own counters decide. Tests install their own source.

#include <QString>

#include <memory>
#include <optional>

namespace mosaro {

class SpotlightMetadata {
public:
    // What the index holds for one file.
    struct Item {
        std::optional<qint64> useCount;     // "kMDItemUseCount"
        std::optional<double> lastUsedDate; // "kMDItemLastUsedDate", seconds since 1970
    };

    virtual ~SpotlightMetadata() = default;

    static std::shared_ptr<SpotlightMetadata> shared();
    // nullptr puts the standard source back.
    static void setShared(std::shared_ptr<SpotlightMetadata> source);

    // The index entry of the file at path; nothing when it has none.
    virtual std::optional<Item> itemForPath(const QString& path);
};

} // namespace mosaro

#pragma once

#include "model/MosaroItemNode.h"

namespace mosaro {

class LaunchpadGroup : public MosaroItemNode, public MosaroPagesContainer {
public:
    LaunchpadGroup(qint64 id, QString title, QString uuid);

    NodeKind kind() const override { return NodeKind::group; }
    std::vector<NodePtr> children() const override;
    bool removeChild(const NodePtr& child) override;
    QString description() const override;
    MosaroNode& containerNode() override { return *this; }

    // Stores a copy of item on the first page with room from startPage on,
    // adding a page when none has room. Returns the stored copy.
    ItemPtr insertItemCopy(const MosaroItemNode& item, std::optional<qsizetype> startPage = std::nullopt);
    bool insertItem(const MosaroItemNode& item, std::optional<qsizetype> startPage = std::nullopt) {
        return insertItemCopy(item, startPage) != nullptr;
    }
    // Removes the item (by id) from the first page that has it; a removed
    // group is released.
    bool removeItem(const MosaroItemNode& item);
    PagePtr addPage(std::optional<qint64> id = std::nullopt);

    ItemPtr copyItem() const override { return copy(); }
    // A copy that takes over the pages: they now belong to the copy.
    GroupPtr copy() const;

    friend bool operator==(const LaunchpadGroup& a, const LaunchpadGroup& b) { return a.id == b.id; }
};

} // namespace mosaro

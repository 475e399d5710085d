#pragma once

#include "model/MosaroNode.h"

#include <mutex>
#include <optional>

namespace mosaro {

class LaunchpadRoot : public MosaroNode, public MosaroPagesContainer {
public:
    static constexpr qint64 rootId = 1;

    // A root without pages.
    LaunchpadRoot() = default;
    // A root taking the given pages (their parent becomes the root).
    static RootPtr create(std::optional<std::vector<PagePtr>> pages = std::nullopt);

    const qint64 id = rootId;

    NodeKind kind() const override { return NodeKind::root; }
    qint64 nodeId() const override { return id; }
    std::vector<NodePtr> children() const override;
    NodePtr parentNode() const override { return nullptr; }
    bool removeChild(const NodePtr& child) override;
    QString description() const override;
    MosaroNode& containerNode() override { return *this; }

    // A fresh id: the first call after creation or a reset scans the tree.
    qint64 nextId();
    void resetIdCounter();
    qint64 nextIdCounter() const;

    ItemPtr insertItemCopy(const MosaroItemNode& item, std::optional<qsizetype> startPage = std::nullopt);
    bool insertItem(const MosaroItemNode& item, std::optional<qsizetype> startPage = std::nullopt) {
        return insertItemCopy(item, startPage) != nullptr;
    }
    PagePtr addPage(std::optional<qint64> id = std::nullopt);

private:
    mutable std::mutex idLock_;
    qint64 nextIdCounter_ = 0;
};

} // namespace mosaro

#pragma once

// One page of the root or of a group: items in display order, at most
// MAX_ROWS x MAX_COLS of them (read at every insert). Inserts store copies.

#include "model/MosaroNode.h"

#include <QString>

#include <optional>

namespace mosaro {

class MosaroPageNode : public MosaroNode {
public:
    explicit MosaroPageNode(qint64 id);

    std::vector<ItemPtr> items;
    const qint64 id;
    std::weak_ptr<MosaroNode> parent;
    QString title;
    std::optional<qint64> categoryId;

    NodeKind kind() const override { return NodeKind::page; }
    qint64 nodeId() const override { return id; }
    std::vector<NodePtr> children() const override;
    NodePtr parentNode() const override { return parent.lock(); }
    bool removeChild(const NodePtr& child) override { return removeChildWitness(child); }
    QString description() const override;

    // MAX_ROWS x MAX_COLS as currently set (saturating).
    static qint64 capacity();
    bool isFull() const { return qint64(items.size()) == capacity(); }

    // Appends a copy with the given id (else a fresh one); nothing when full.
    ItemPtr insertItem(const MosaroItemNode& item, std::optional<qint64> id = std::nullopt);
    // Appends the node itself, not a copy, under the given id; nothing when
    // full. For a node no other container holds (one just read from the file).
    ItemPtr appendItem(ItemPtr item, qint64 id);
    // Inserts a copy with a fresh id at index (clamped); false when full.
    bool insertItemAt(const MosaroItemNode& item, qsizetype index);
    ItemPtr insertItemAtReturningCopy(const MosaroItemNode& item, qsizetype index);
    // Removes every item with the item's id; parents are left, nothing released.
    bool removeChild(const MosaroItemNode& item);
    // The answer to removeChild of the node protocol: releases a removed group.
    bool removeChildWitness(const NodePtr& node);
    // Moves the item at from to the insertion point to (counted before the move).
    void moveItem(qsizetype from, qsizetype to);

    QString displayTitle(qsizetype index) const;
    QString shortTitle(qsizetype index) const;
};

} // namespace mosaro

#pragma once

// The base of both kinds of grid item.

#include "model/MosaroNode.h"

#include <QString>

#include <optional>

namespace mosaro {

class MosaroItemNode : public MosaroNode {
public:
    // Item types as stored: 4 application, 2 group (pages are stored as 3).
    static constexpr qint64 appType = 4;
    static constexpr qint64 groupType = 2;
    static constexpr qint64 pageType = 3;

    MosaroItemNode(qint64 id, QString title, QString uuid, qint64 type);

    qint64 id;
    QString title;
    const QString uuid;
    const qint64 type;
    std::optional<qint64> categoryId;
    std::weak_ptr<MosaroNode> parent;
    std::optional<double> addedAt;
    qint64 openCount = 0;
    std::optional<double> lastOpenedAt;

    qint64 nodeId() const override { return id; }
    NodePtr parentNode() const override { return parent.lock(); }
    std::vector<NodePtr> children() const override { return {}; }
    bool removeChild(const NodePtr&) override { return false; }

    // A copy of the item as a page stores it: same id fields, no category, no parent.
    virtual ItemPtr copyItem() const = 0;
};

// Seconds since 1970 from the process clock.
double currentTime();

} // namespace mosaro

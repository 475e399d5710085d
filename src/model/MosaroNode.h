#pragma once

// The grid tree: a LaunchpadRoot holds pages, a page holds items, an item is an
// application or a group, and a group holds pages of its own. Containers own
// their children; a child refers back to its container weakly. The tree belongs
// to the main thread; only the root's id counter is locked.

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace mosaro {

class MosaroNode;
class MosaroItemNode;
class MosaroAppNode;
class LaunchpadGroup;
class MosaroPageNode;
class LaunchpadRoot;
class MosaroPagesContainer;

using NodePtr = std::shared_ptr<MosaroNode>;
using ItemPtr = std::shared_ptr<MosaroItemNode>;
using AppPtr = std::shared_ptr<MosaroAppNode>;
using GroupPtr = std::shared_ptr<LaunchpadGroup>;
using PagePtr = std::shared_ptr<MosaroPageNode>;
using RootPtr = std::shared_ptr<LaunchpadRoot>;

enum class NodeKind { root, page, app, group };

class MosaroNode : public std::enable_shared_from_this<MosaroNode> {
public:
    virtual ~MosaroNode() = default;

    virtual NodeKind kind() const = 0;
    virtual qint64 nodeId() const = 0;
    // Root and group: their pages; page: its items; application: none.
    virtual std::vector<NodePtr> children() const = 0;
    virtual NodePtr parentNode() const = 0;
    virtual bool removeChild(const NodePtr& child) = 0;
    // The text used in log lines.
    virtual QString description() const = 0;

    // Follows the parents up to the root; nothing for a detached node.
    RootPtr findRoot() const;

    bool isItem() const { return kind() == NodeKind::app || kind() == NodeKind::group; }
    // The root or a group seen as a holder of pages; nothing otherwise.
    MosaroPagesContainer* asPagesContainer();
};

// The root and groups: nodes that hold pages.
class MosaroPagesContainer {
public:
    virtual ~MosaroPagesContainer() = default;
    std::vector<PagePtr> pages;

    // Moves one page to its final index (clamped); out-of-range sources are ignored.
    void movePage(qsizetype from, qsizetype to);
    virtual MosaroNode& containerNode() = 0;

protected:
    // Stores a copy of item on the first page with room from startPage on;
    // when none has room, on a page made by addPage. Returns the copy.
    ItemPtr insertIntoPages(const MosaroItemNode& item, std::optional<qsizetype> startPage,
                            const std::function<PagePtr()>& addPage);
};

// The id of a node's parent, -1 without one.
qint64 parentIdOf(const MosaroNode& node);

} // namespace mosaro

#include "model/MosaroNode.h"

#include "model/LaunchpadGroup.h"
#include "model/LaunchpadRoot.h"

#include <algorithm>
#include <chrono>

namespace mosaro {

RootPtr MosaroNode::findRoot() const {
    NodePtr node = std::const_pointer_cast<MosaroNode>(shared_from_this());
    while (NodePtr up = node->parentNode()) {
        node = up;
    }
    return std::dynamic_pointer_cast<LaunchpadRoot>(node);
}

MosaroPagesContainer* MosaroNode::asPagesContainer() {
    switch (kind()) {
    case NodeKind::root:
        return static_cast<LaunchpadRoot*>(this);
    case NodeKind::group:
        return static_cast<LaunchpadGroup*>(this);
    default:
        return nullptr;
    }
}

void MosaroPagesContainer::movePage(qsizetype from, qsizetype to) {
    const auto count = qsizetype(pages.size());
    if (from < 0 || from >= count) {
        return;
    }
    const qsizetype target = std::clamp<qsizetype>(to, 0, count - 1);
    if (from == target) {
        return;
    }
    PagePtr page = pages[from];
    pages.erase(pages.begin() + from);
    pages.insert(pages.begin() + target, page);
}

qint64 parentIdOf(const MosaroNode& node) {
    NodePtr parent = node.parentNode();
    return parent ? parent->nodeId() : -1;
}

double currentTime() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

} // namespace mosaro

/*
 * Builds an application item, renders it as text and duplicates it detached from the tree.
 */
#include "model/MosaroAppNode.h"

namespace mosaro {

MosaroAppNode::MosaroAppNode(qint64 id, QString title, QString uuid)
    : MosaroItemNode(id, std::move(title), std::move(uuid), appType) {}

QString MosaroAppNode::description() const {
    return QStringLiteral("LaunchpadApp(id: %1, type: %2, parentId: %3 title: %4) icon: %5")
        .arg(id)
        .arg(type)
        .arg(parentIdOf(*this))
        .arg(title, iconCache.isNull() ? QStringLiteral("false") : QStringLiteral("true"));
}

AppPtr MosaroAppNode::copy() const {
    auto c = std::make_shared<MosaroAppNode>(id, title, uuid);
    // The constructor stamped the copy with the present time; the source's own value replaces it.
    c->addedAt = addedAt;
    c->openCount = openCount;
    c->lastOpenedAt = lastOpenedAt;
    c->bundleId = bundleId;
    c->customPath = customPath;
    c->modDate = modDate;
    c->bookmark = bookmark;
    c->isTitleCustom = isTitleCustom;
    c->iconCache = iconCache;
    c->smallIconCache = smallIconCache;
    return c;
}

} // namespace mosaro

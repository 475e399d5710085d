/*
 * Sets an item's identity and stamps addedAt with the time of construction.
 */
#include "model/MosaroItemNode.h"

namespace mosaro {

MosaroItemNode::MosaroItemNode(qint64 id, QString title, QString uuid, qint64 type)
    : id(id), title(std::move(title)), uuid(std::move(uuid)), type(type), addedAt(currentTime()) {}

} // namespace mosaro

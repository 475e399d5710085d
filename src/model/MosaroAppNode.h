/*
 * Adds the application's own data to a grid item; the optional fields keep "not set" apart from an
 * empty or zero value.
 */
#pragma once

#include "model/MosaroItemNode.h"

#include <QByteArray>
#include <QImage>

namespace mosaro {

class MosaroAppNode : public MosaroItemNode {
public:
    MosaroAppNode(qint64 id, QString title, QString uuid);

    std::optional<QString> bundleId;
    std::optional<QString> customPath;
    std::optional<double> modDate;
    std::optional<QByteArray> bookmark;
    std::optional<bool> isTitleCustom;
    // Icons once loaded; null images until then.
    QImage iconCache;
    QImage smallIconCache;

    NodeKind kind() const override { return NodeKind::app; }
    QString description() const override;
    // For callers that hold only the base type; it hands on to copy().
    ItemPtr copyItem() const override { return copy(); }
    AppPtr copy() const;
};

} // namespace mosaro

#pragma once

// The geometry of the root grid that open groups reuse while they are shown.

#include <QObject>
#include <QSizeF>

#include <optional>

namespace mosaro {

struct GridGeometry {
    double iconSize = 0;
    QSizeF itemSize;
    double columnGap = 0;
    double rowGap = 0;
};

// The root grid's page layout as the application state sees it.
class GridLayoutReference : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    std::optional<GridGeometry> capturedGeometry;
    virtual GridGeometry currentGeometry() const = 0;
};

} // namespace mosaro

#pragma once

// Pictures decoded already reduced to the size they are needed at, so that a
// large photograph never has to fit in memory whole (the image decoders
// refuse an allocation over their limit).

#include <QImage>
#include <QSizeF>
#include <QString>

namespace mosaro::ReducedImage {

// A picture's size reduced to fit the target: scaled by min(H / h, W / w)
// when it is larger either way, else unchanged (never enlarged).
QSizeF fittedSize(QSizeF image, QSizeF target);

// Decodes the file at most as large as the target, in the orientation it is
// shown in, keeping its aspect ratio. A null image when the path is not a
// regular file (a folder or a pipe is never opened) or does not decode; the
// reason then goes to *error. Safe on any thread.
QImage read(const QString& path, QSizeF target, QString* error = nullptr);

} // namespace mosaro::ReducedImage

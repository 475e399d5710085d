#pragma once

// How colours are kept in the user defaults. The platform's keyed archive of a
// colour object cannot be reproduced here, so colours are stored in an
// encoding of our own: UTF-8 JSON data {"space": "srgb" | "extended-srgb",
// "rgba": [r, g, b, a]}. It round-trips the components, the opacity and the
// colour space; anything else decodes as a failure.

#include <QByteArray>
#include <QColor>

#include <optional>

namespace mosaro::ColorCoding {

// Nothing for an invalid colour.
std::optional<QByteArray> encode(const QColor& color);
std::optional<QColor> decode(const QByteArray& data);

} // namespace mosaro::ColorCoding

/*
 * Converts colours to compact JSON and back. Decoding is strict: malformed data, an unknown space,
 * a wrong number of components or a value out of range gives nothing, so callers can use their own
 * default.
 */
#include "settings/ColorCoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace mosaro::ColorCoding {

std::optional<QByteArray> encode(const QColor& color) {
    if (!color.isValid()) {
        return std::nullopt;
    }
    const bool extended = color.spec() == QColor::ExtendedRgb;
    // Other specs, such as HSV, become plain RGB; extended colours are left alone to keep
    // components outside 0 to 1.
    const QColor rgb = extended ? color : color.toRgb();
    QJsonObject object{
        {QStringLiteral("space"), extended ? QStringLiteral("extended-srgb") : QStringLiteral("srgb")},
        {QStringLiteral("rgba"), QJsonArray{rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()}},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<QColor> decode(const QByteArray& data) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = doc.object();
    const QString space = object.value(QStringLiteral("space")).toString();
    const QJsonArray rgba = object.value(QStringLiteral("rgba")).toArray();
    if ((space != QLatin1String("srgb") && space != QLatin1String("extended-srgb")) || rgba.size() != 4) {
        return std::nullopt;
    }
    double c[4];
    for (int i = 0; i < 4; ++i) {
        if (!rgba[i].isDouble() || !std::isfinite(rgba[i].toDouble())) {
            return std::nullopt;
        }
        c[i] = rgba[i].toDouble();
    }
    // Opacity is limited to 0 to 1 in both spaces; the colour components below are limited for
    // "srgb" alone.
    if (c[3] < 0 || c[3] > 1) {
        return std::nullopt;
    }
    if (space == QLatin1String("srgb")) {
        for (int i = 0; i < 3; ++i) {
            if (c[i] < 0 || c[i] > 1) {
                return std::nullopt;
            }
        }
        return QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2]), float(c[3]));
    }
    QColor color = QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2]), float(c[3]));
    // Converted even when the components all fit 0 to 1, so that encoding the colour again writes
    // "extended-srgb" and not "srgb".
    return color.convertTo(QColor::ExtendedRgb);
}

} // namespace mosaro::ColorCoding

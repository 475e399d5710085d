#pragma once

// Property lists (XML and binary) as QVariant trees. Types stay distinct:
// bool, qint64 (integers), double (reals), QString, QByteArray (data),
// QDateTime (dates), QVariantList (arrays), QVariantMap (dictionaries).

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

namespace mosaro::PropertyList {

enum class Format { Xml, Binary };

// Parses XML or binary data; nothing (and a message in error) when it is not
// a property list.
std::optional<QVariant> parse(const QByteArray& data, QString* error = nullptr);
std::optional<QVariant> readFile(const QString& path, QString* error = nullptr);

// Serialises a value made of the types above. Values of other types are
// written as their string form.
QByteArray serialize(const QVariant& value, Format format = Format::Xml);

// Writes through a temporary file renamed into place.
bool writeFile(const QString& path, const QVariant& value, Format format = Format::Xml,
               QString* error = nullptr);

} // namespace mosaro::PropertyList

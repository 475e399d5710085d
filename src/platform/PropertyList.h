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

// Lists nested deeper than this, or that would parse into more objects, are
// refused before parsing; real ones nest a handful of levels and hold at most
// thousands of objects.
constexpr int maxNestingDepth = 512;
constexpr quint64 maxObjects = 1 << 20;
// Far above any real Info.plist or defaults file.
constexpr qint64 maxFileBytes = 32 * 1024 * 1024;

// Parses XML or binary data; nothing (and a message in error) when it is not
// a property list or nests too deeply.
std::optional<QVariant> parse(const QByteArray& data, QString* error = nullptr);
// Reads a regular file of at most maxBytes (anything else is refused, a FIFO
// without blocking) and parses it.
std::optional<QVariant> readFile(const QString& path, QString* error = nullptr,
                                 qint64 maxBytes = maxFileBytes);

// Serialises a value made of the types above. Values of other types are
// written as their string form.
QByteArray serialize(const QVariant& value, Format format = Format::Xml);

// Writes through a temporary file renamed into place.
bool writeFile(const QString& path, const QVariant& value, Format format = Format::Xml,
               QString* error = nullptr);

} // namespace mosaro::PropertyList

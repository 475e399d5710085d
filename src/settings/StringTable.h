#pragma once

// One string table ("Localizable.strings"): lines of
//   "key" = "value";
// with /* */ and // comments, and the escapes \" \\ \n \t \r \Uxxxx.

#include <QHash>
#include <QString>

#include <optional>

namespace mosaro {

class StringTable {
public:
    StringTable() = default;
    explicit StringTable(QHash<QString, QString> entries) : entries_(std::move(entries)) {}

    // Nothing, with a message naming the line, when the text is malformed.
    static std::optional<StringTable> parse(const QString& text, QString* error = nullptr);
    static std::optional<StringTable> load(const QString& path, QString* error = nullptr);

    // The text of key; the key itself when the table lacks it.
    QString lookup(const QString& key) const { return entries_.value(key, key); }
    bool contains(const QString& key) const { return entries_.contains(key); }
    const QHash<QString, QString>& entries() const { return entries_; }

private:
    QHash<QString, QString> entries_;
};

} // namespace mosaro

#pragma once

// A symbolic link read one level, as stored, without following it.

#include <QString>

#include <optional>

namespace mosaro::SymbolicLink {

struct Item {
    bool isLink = false;
    QString destination; // as stored in the link; empty for anything else
};

// The item at path itself (a link is not followed). Nothing, and the reason
// in error, when it cannot be read.
std::optional<Item> read(const QString& path, QString* error = nullptr);

} // namespace mosaro::SymbolicLink

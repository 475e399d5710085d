#pragma once

// Well-known shortcuts of the system and of common applications, so that a
// newly recorded hot key can be warned about. Looking a combination up
// ignores the order of its modifier symbols ("⇧⌘Z" finds "⌘⇧Z").

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace mosaro::HotkeyConflictDetector {

enum class ConflictSeverity { low, medium, high, critical };

struct ConflictInfo {
    QString application;
    QString function;
    ConflictSeverity severity = ConflictSeverity::low;
    friend bool operator==(const ConflictInfo&, const ConflictInfo&) = default;
};

class ConflictTable {
public:
    // The entry for a display string, whatever the order of its symbols.
    std::optional<ConflictInfo> lookup(const QString& displayString) const;
    // The keys as the table writes them, in its order.
    const QStringList& keys() const { return keys_; }
    qsizetype size() const { return keys_.size(); }

private:
    friend const ConflictTable& knownConflicts();
    ConflictTable();

    QStringList keys_;
    QHash<QString, ConflictInfo> byCombination_; // by normalised key
};

// Built on first use; lives until exit.
const ConflictTable& knownConflicts();

} // namespace mosaro::HotkeyConflictDetector

/*
 * Answers whether a recorded hot key is already a well-known shortcut. Rows written by hand are
 * loaded once into a hash whose keys have passed through HotkeyNotation::normalized, and a lookup
 * passes its argument through the same function, so both sides meet in one spelling. A caller goes
 * through knownConflicts(), which builds the table on first use and afterwards hands out the same
 * constant object.
 */
#include "shell/HotkeyConflictDetector.h"

#include "shell/HotkeyNotation.h"

namespace mosaro::HotkeyConflictDetector {
namespace {

// The key is UTF-16 because the modifier and arrow symbols lie outside Latin-1. The two texts are
// read as Latin-1, so they must stay within it.
struct Row {
    const char16_t* key;
    const char* application;
    const char* function;
    ConflictSeverity severity;
};

constexpr auto low = ConflictSeverity::low;
constexpr auto medium = ConflictSeverity::medium;
constexpr auto high = ConflictSeverity::high;
constexpr auto critical = ConflictSeverity::critical;

// Modifiers may stand in any order here, but the key name must be spelled as
// HotkeyNotation::keyName spells it ("Space", "Delete", "↑") for a recorded combination to match.
constexpr Row rows[] = {
    {u"⌘⇧⌃4", "System", "Screenshot to clipboard", high},
    {u"⌘⇧4", "System", "Screenshot", high},
    {u"⌘⇧3", "System", "Full screenshot", high},
    {u"⌘⌃Q", "System", "Lock screen", critical},
    {u"⌘⌃F", "System", "Full screen", high},
    {u"⌘⌃D", "System", "Dictionary lookup", medium},
    {u"⌘⌃Space", "System", "Character viewer", medium},
    {u"⌘Space", "System", "Spotlight search", critical},
    {u"⌃Space", "System", "Input source switch", high},
    {u"⌘⌥Space", "System", "Finder search", medium},
    {u"⌘⌥⌃Space", "System", "Emoji picker", medium},
    {u"⌘⌥Esc", "System", "Force quit applications", high},
    {u"⌘⌥D", "System", "Dock show/hide", medium},
    {u"⌘⌃A", "System", "Accessibility options", medium},
    {u"⌃↑", "System", "Mission Control", high},
    {u"⌃↓", "System", "Application windows", high},
    {u"⌃←", "System", "Move left a space", high},
    {u"⌃→", "System", "Move right a space", high},
    {u"F3", "System", "Mission Control", high},
    {u"F4", "System", "Launchpad", high},
    {u"⌘T", "Many apps", "New tab", high},
    {u"⌘W", "Many apps", "Close window/tab", critical},
    {u"⌘Q", "Many apps", "Quit application", critical},
    {u"⌘N", "Many apps", "New document/window", high},
    {u"⌘O", "Many apps", "Open file", high},
    {u"⌘S", "Many apps", "Save", critical},
    {u"⌘Z", "Many apps", "Undo", critical},
    {u"⌘⇧Z", "Many apps", "Redo", high},
    {u"⌘C", "Many apps", "Copy", critical},
    {u"⌘V", "Many apps", "Paste", critical},
    {u"⌘X", "Many apps", "Cut", critical},
    {u"⌘A", "Many apps", "Select all", high},
    {u"⌘F", "Many apps", "Find", high},
    {u"⌘R", "Many apps", "Refresh/Reload", medium},
    {u"⌘⇧C", "Xcode/IDEs", "Commit/Console", medium},
    {u"⌘⇧K", "Xcode", "Clean build folder", low},
    {u"⌘⇧R", "Xcode", "Run without building", low},
    {u"⌘⇧B", "Xcode/IDEs", "Build", low},
    {u"⌘D", "Terminal", "Split pane", medium},
    {u"⌘L", "Browsers", "Focus address bar", high},
    {u"⌘⇧T", "Browsers/Terminal", "New/Reopen tab", medium},
    {u"⌘⇧N", "Browsers", "New private window", medium},
    {u"⌘⇧Delete", "Browsers", "Clear browsing data", low},
    {u"⌘⇧→", "Text editors", "Select to end of line", medium},
    {u"⌘⇧←", "Text editors", "Select to beginning of line", medium},
    {u"⌘⇧↑", "Text editors", "Select to beginning", medium},
    {u"⌘⇧↓", "Text editors", "Select to end", medium},
};

} // namespace

// The row "⌘⇧Z" is listed in keys_ as written and hashed as "⇧⌘Z". Two rows that normalise alike
// would both count in size(), while the later one would replace the earlier in the hash.
ConflictTable::ConflictTable() {
    for (const Row& row : rows) {
        const QString key = QString::fromUtf16(row.key);
        keys_.append(key);
        byCombination_.insert(HotkeyNotation::normalized(key),
                              ConflictInfo{QString::fromLatin1(row.application),
                                           QString::fromLatin1(row.function), row.severity});
    }
}

// The key name is compared with its case, so "⌘z" does not find "⌘Z". An empty string matches no
// row and gives nothing.
std::optional<ConflictInfo> ConflictTable::lookup(const QString& displayString) const {
    const auto it = byCombination_.constFind(HotkeyNotation::normalized(displayString));
    if (it == byCombination_.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

const ConflictTable& knownConflicts() {
    static const ConflictTable table;
    return table;
}

} // namespace mosaro::HotkeyConflictDetector

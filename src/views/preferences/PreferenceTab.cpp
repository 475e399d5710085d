/*
 * Maps each preferences tab to its raw text and symbol name through one constant table, indexed by
 * the enum's number in one direction and searched by text in the other.
 */
#include "views/preferences/PreferenceTab.h"

#include "settings/LanguageManager.h"

namespace mosaro {
namespace {

struct TabInfo {
    PreferenceTab tab;
    const char* raw;
    const char* symbol;
};

// Rows must stand in the order of the enum, since rawValue and symbolName use the tab's number as
// the index: gridLayout is 1 and finds "layout". A new tab needs a row here and an entry in
// allPreferenceTabs.
constexpr std::array<TabInfo, 5> tabInfo{{
    {PreferenceTab::appearance, LocalizationKey("appearance"), "paintbrush"},
    {PreferenceTab::gridLayout, LocalizationKey("layout"), "grid"},
    {PreferenceTab::categories, LocalizationKey("categories"), "folder.fill"},
    {PreferenceTab::keyboard, LocalizationKey("activation"), "keyboard"},
    {PreferenceTab::others, LocalizationKey("others"), "gear"},
}};

} // namespace

const std::array<PreferenceTab, 5>& allPreferenceTabs() {
    static const std::array<PreferenceTab, 5> all{PreferenceTab::appearance, PreferenceTab::gridLayout,
                                                  PreferenceTab::categories, PreferenceTab::keyboard,
                                                  PreferenceTab::others};
    return all;
}

QString rawValue(PreferenceTab tab) {
    return QString::fromLatin1(tabInfo[size_t(tab)].raw);
}

// The comparison is case-sensitive, so "Layout" gives nothing.
std::optional<PreferenceTab> preferenceTabFromRaw(const QString& raw) {
    for (const TabInfo& info : tabInfo) {
        if (raw == QLatin1String(info.raw)) {
            return info.tab;
        }
    }
    return std::nullopt;
}

QString symbolName(PreferenceTab tab) {
    return QString::fromLatin1(tabInfo[size_t(tab)].symbol);
}

} // namespace mosaro

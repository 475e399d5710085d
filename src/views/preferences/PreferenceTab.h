#pragma once

// The five sections of the preferences panel, in sidebar order. The raw
// value is also the key of the section's sidebar label.

#include <QString>

#include <array>
#include <optional>

namespace mosaro {

enum class PreferenceTab { appearance, gridLayout, categories, keyboard, others };

const std::array<PreferenceTab, 5>& allPreferenceTabs();
QString rawValue(PreferenceTab tab);
// Exactly the five raw values; nothing for any other text.
std::optional<PreferenceTab> preferenceTabFromRaw(const QString& raw);
// The name of the sidebar symbol.
QString symbolName(PreferenceTab tab);

} // namespace mosaro

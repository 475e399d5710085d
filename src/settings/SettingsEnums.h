/*
 * Ties each settings enumeration to its stored strings through one table per type. The macro fills
 * a specialisation of EnumCases, and the three function templates walk that table to parse, write
 * or list the cases. A new case therefore needs both an enumerator and a table entry.
 */
#pragma once

// The enumerations of the settings store. Each is stored as its snake_case raw
// string; a missing or unknown stored string reads as the first case.

#include <QString>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace mosaro {

enum class OptimizationMode { speed, memory };
enum class BackgroundMode { liquidGlass, customImage, solidColor };
enum class WindowMode { fullScreen, window };
enum class GroupBackgroundStyle { liquidGlass, solidColor };
enum class PageSelectorStyle { circle, category, hidden };
enum class MenuBarIconStyle { monochrome, colored };

// Declared without a body, so using the helpers with an enumeration that has no table fails to
// compile.
template <typename E> struct EnumCases;

// N must equal the number of entries. Too small does not compile; too large pads the array with a
// zero value and a null name, which enumAllCases() would list as a second first case.
#define MOSARO_ENUM_CASES(Type, N, ...)                                                                      \
    template <> struct EnumCases<Type> {                                                                     \
        static constexpr std::array<std::pair<Type, const char*>, N> cases{{__VA_ARGS__}};                   \
    };

// These strings are what is stored: changing one makes values saved under the old spelling
// unknown. Different types may share a string, as "liquid_glass" does, because each lookup stays
// in its own table.
MOSARO_ENUM_CASES(OptimizationMode, 2, {OptimizationMode::speed, "speed"},
                  {OptimizationMode::memory, "memory"})
MOSARO_ENUM_CASES(BackgroundMode, 3, {BackgroundMode::liquidGlass, "liquid_glass"},
                  {BackgroundMode::customImage, "custom_image"}, {BackgroundMode::solidColor, "solid_color"})
MOSARO_ENUM_CASES(WindowMode, 2, {WindowMode::fullScreen, "full_screen"}, {WindowMode::window, "window"})
MOSARO_ENUM_CASES(GroupBackgroundStyle, 2, {GroupBackgroundStyle::liquidGlass, "liquid_glass"},
                  {GroupBackgroundStyle::solidColor, "solid_color"})
MOSARO_ENUM_CASES(PageSelectorStyle, 3, {PageSelectorStyle::circle, "circle"},
                  {PageSelectorStyle::category, "category"}, {PageSelectorStyle::hidden, "hidden"})
MOSARO_ENUM_CASES(MenuBarIconStyle, 2, {MenuBarIconStyle::monochrome, "monochrome"},
                  {MenuBarIconStyle::colored, "colored"})

#undef MOSARO_ENUM_CASES

// The case whose raw string is exactly raw (case-sensitive), if any.
template <typename E> std::optional<E> enumFromRaw(const QString& raw) {
    // Returns nullopt rather than a default, so falling back to the first case is up to the
    // caller.
    for (const auto& [value, name] : EnumCases<E>::cases) {
        if (raw == QLatin1String(name)) {
            return value;
        }
    }
    return std::nullopt;
}

// A value without a table entry, such as one cast from an out-of-range integer, gives a null
// string.
template <typename E> QString enumRaw(E value) {
    for (const auto& [v, name] : EnumCases<E>::cases) {
        if (v == value) {
            return QString::fromLatin1(name);
        }
    }
    return {};
}

// The order is that of the table, not of the enum declaration, and each call builds a new vector.
template <typename E> std::vector<E> enumAllCases() {
    std::vector<E> all;
    for (const auto& entry : EnumCases<E>::cases) {
        all.push_back(entry.first);
    }
    return all;
}

} // namespace mosaro

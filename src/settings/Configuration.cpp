/*
 * Holds the application's settings in memory, loaded once from the user defaults and written back
 * on each change. Loading replaces missing or unreadable values with defaults and sets the fields
 * directly; later changes go through setters that announce the change, update the field, store it
 * and then signal it. From these fields come derived values such as label height, minimum window
 * size and whether the window looks dark, with a signal when that last answer changes. It also
 * manages the folder and the copy of a chosen background picture.
 */
#include "settings/Configuration.h"

#include "platform/Appearance.h"
#include "platform/Dispatch.h"
#include "platform/Folders.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "settings/ColorCoding.h"
#include "settings/Luminance.h"
#include "settings/ReducedImage.h"
#include "shell/WindowSizeHook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QScreen>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

namespace mosaro {
namespace {

// Keys, in table order.
const QString kMaxRows = QStringLiteral("MAX_ROWS");
const QString kMaxCols = QStringLiteral("MAX_COLS");
const QString kOptimizationMode = QStringLiteral("OptimizationMode");
const QString kBackgroundMode = QStringLiteral("BackgroundMode");
// The setters for colours repeat their key as a literal for writeColor(), so this string and the
// other colour keys have to match those literals. If they differ, a saved colour is not found at
// the next load.
const QString kLiquidGlassBackgroundColor = QStringLiteral("LiquidGlassBackgroundColor");
const QString kLiquidGlassBackgroundOpacity = QStringLiteral("LiquidGlassBackgroundOpacity");
const QString kSolidBackgroundColor = QStringLiteral("SolidBackgroundColor");
const QString kSolidBackgroundOpacity = QStringLiteral("SolidBackgroundOpacity");
const QString kWindowMode = QStringLiteral("WindowMode");
const QString kCustomBackgroundImageName = QStringLiteral("CustomBackgroundImageName");
const QString kBlurCustomBackground = QStringLiteral("BlurCustomBackground");
const QString kCompactGroupView = QStringLiteral("CompactGroupView");
const QString kGroupBackgroundStyle = QStringLiteral("GroupBackgroundStyle");
const QString kLiquidGlassGroupColor = QStringLiteral("LiquidGlassGroupColor");
const QString kLiquidGlassGroupOpacity = QStringLiteral("LiquidGlassGroupOpacity");
const QString kSolidGroupColor = QStringLiteral("SolidGroupColor");
const QString kSolidGroupOpacity = QStringLiteral("SolidGroupOpacity");
const QString kAutoHideTopControls = QStringLiteral("AutoHideTopControls");
const QString kPageSelectorStyle = QStringLiteral("PageSelectorStyle");
const QString kMenuBarIconStyle = QStringLiteral("MenuBarIconStyle");
const QString kWindowSidePaddingPercent = QStringLiteral("WindowSidePaddingPercent");
const QString kPageSidePaddingPercent = QStringLiteral("PageSidePaddingPercent");
const QString kPreferredIconSize = QStringLiteral("PreferredIconSize");
const QString kAppLabelFontSize = QStringLiteral("AppLabelFontSize");
const QString kShowAppLabels = QStringLiteral("ShowAppLabels");
const QString kUseLocalizedAppNames = QStringLiteral("UseLocalizedAppNames");
const QString kUseCustomLabelColor = QStringLiteral("UseCustomLabelColor");
const QString kAppLabelColor = QStringLiteral("AppLabelColor");
// Read and removed in the constructor; no setter writes it.
const QString kUseCustomIconSize = QStringLiteral("UseCustomIconSize");

// Checked on the stored type because QVariant would also convert text: a stored "5" is a string
// and does not count as a number here.
bool isIntegerType(int id) {
    return id == QMetaType::Int || id == QMetaType::UInt || id == QMetaType::LongLong ||
           id == QMetaType::ULongLong || id == QMetaType::Long || id == QMetaType::ULong;
}

// A stored number as a double, when it converts without loss. Booleans are
// numbers here, as they are in the user defaults.
std::optional<double> losslessDouble(const std::optional<QVariant>& value) {
    if (!value) {
        return std::nullopt;
    }
    const int id = value->metaType().id();
    if (id == QMetaType::Double || id == QMetaType::Float) {
        return value->toDouble();
    }
    if (id == QMetaType::Bool) {
        return value->toBool() ? 1.0 : 0.0;
    }
    if (isIntegerType(id)) {
        const qint64 n = value->toLongLong();
        // Large integers may round: 9007199254740993 becomes 9007199254740992 as a double, does
        // not compare equal on the way back, and is refused.
        const double d = static_cast<double>(n);
        // Exact when the double converts back to the same integer.
        if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && static_cast<qint64>(d) == n) {
            return d;
        }
    }
    return std::nullopt;
}

std::optional<qint64> losslessInteger(const std::optional<QVariant>& value) {
    if (!value) {
        return std::nullopt;
    }
    const int id = value->metaType().id();
    if (id == QMetaType::Bool) {
        return value->toBool() ? 1 : 0;
    }
    if (isIntegerType(id)) {
        return value->toLongLong();
    }
    if (id == QMetaType::Double || id == QMetaType::Float) {
        const double d = value->toDouble();
        // 5.0 passes and 5.5 does not. The upper bound is exclusive because 2 to the power 63
        // exists as a double but not as a qint64, and casting it would be undefined.
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0 &&
            d < 9223372036854775808.0) {
            return static_cast<qint64>(d);
        }
    }
    return std::nullopt;
}

// Limits a stored number to low...high. For the icon size, 300 reads as 192 and 10 as 48, while
// text, NaN or an infinity gives the fallback and not the nearest limit.
double boundedNumber(const UserDefaults& d, const QString& key, double fallback, double low, double high) {
    auto number = losslessDouble(d.object(key));
    if (!number || !std::isfinite(*number)) {
        return fallback;
    }
    if (*number < low) {
        return low;
    }
    if (*number >= high) {
        return high;
    }
    return *number;
}

// Applies no range, so a stored opacity of 1.5 comes through as it is; windowBackgroundColor()
// clamps the background opacities where it uses them.
double plainNumber(const UserDefaults& d, const QString& key, double fallback) {
    auto number = losslessDouble(d.object(key));
    return number ? *number : fallback;
}

// Rows and columns: integers without loss; a stored count below 1 reads as the
// default, since a page capacity of 0 would drop every item on the next save.
qint64 gridCount(const UserDefaults& d, const QString& key, qint64 fallback) {
    auto number = losslessInteger(d.object(key));
    return number && *number >= 1 ? *number : fallback;
}

bool booleanSetting(const UserDefaults& d, const QString& key, bool fallback) {
    // The presence test keeps an absent key apart from a stored false, which matters for the
    // settings whose default is true.
    return d.contains(key) ? d.boolean(key) : fallback;
}

// A missing or unknown raw value gives the first case that enumAllCases() lists. Reordering those
// cases therefore changes the default of each setting read this way.
template <typename E> E enumSetting(const UserDefaults& d, const QString& key) {
    auto raw = d.string(key);
    if (raw) {
        if (auto value = enumFromRaw<E>(*raw)) {
            return *value;
        }
    }
    return enumAllCases<E>().front();
}

QColor colorSetting(const UserDefaults& d, const QString& key, const QColor& fallback) {
    auto data = d.data(key);
    if (!data) {
        return fallback;
    }
    auto color = ColorCoding::decode(*data);
    return color ? *color : fallback;
}

// Shortest decimal that reads back as the same double, with at least one
// fractional digit.
QString shortestDecimal(double value) {
    // A whole number such as 128 comes out as "128" and gets ".0" added, while 0.5 stays "0.5".
    // The 'f' format avoids an exponent, which suits the file name this goes into.
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.'))) {
        text += QStringLiteral(".0");
    }
    return text;
}

// The size a chosen picture is decoded at to check it.
constexpr QSizeF importCheckSize(800, 600);

// A stored image name that names a file directly inside the images folder.
bool isBareFileName(const QString& name) {
    // The name comes from the defaults and is used to delete a file. A slash could lead the path
    // out of the folder, and "." and ".." name folders themselves.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

void say(const QString& line) {
    std::fputs(qUtf8Printable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// Computes count * factor + offset, held at the qint64 limits: 7, 60, 200 gives 620, and the
// largest count gives the largest qint64. The limit is picked by the sign of count, which is right
// for a positive factor; a negative one would need the opposite limit.
qint64 saturatingAffine(qint64 count, qint64 factor, qint64 offset) {
    qint64 product = 0;
    qint64 sum = 0;
    if (__builtin_mul_overflow(count, factor, &product)) {
        product = count < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    }
    if (__builtin_add_overflow(product, offset, &sum)) {
        sum = product < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    }
    return sum;
}

} // namespace

// Fields are set directly and not through the setters, so loading sends no signals or
// notifications. The defaults are written here just to retire the old icon size switch. The
// appearance connections come last, once the fields they depend on are loaded.
Configuration::Configuration(UserDefaults& defaults, QObject* parent) : QObject(parent), defaults_(defaults) {
    const UserDefaults& d = defaults_;
    customBackgroundImageName_ = std::nullopt;
    categorySelectorWidth_ = 0;

    windowSidePaddingPercent_ = boundedNumber(d, kWindowSidePaddingPercent, 4.0, 0, 25);
    pageSidePaddingPercent_ = boundedNumber(d, kPageSidePaddingPercent, defaultPageSidePaddingPercent, 0, 25);

    // Older versions kept a switch for a custom icon size; without it the size
    // was 128. The switch goes away once read.
    if (auto legacy = d.object(kUseCustomIconSize)) {
        // The switch may be stored as a boolean or as a number equal to 0 or 1. Anything else
        // leaves flag empty, and then neither the switch nor the size is touched.
        const int id = legacy->metaType().id();
        std::optional<bool> flag;
        if (id == QMetaType::Bool) {
            flag = legacy->toBool();
        } else if (auto n = losslessDouble(legacy);
                   n && (isIntegerType(id) || id == QMetaType::Double) && (*n == 0.0 || *n == 1.0)) {
            flag = *n == 1.0;
        }
        if (flag) {
            // An old switch that was off means the stored size was not in use, so 128 replaces it.
            // Doing this before the removal means the size is settled by the time the switch is
            // gone.
            if (!*flag) {
                defaults_.setDouble(kPreferredIconSize, 128.0);
            }
            defaults_.remove(kUseCustomIconSize);
        }
    }

    // Has to follow the switch handling above, which may just have written this key; d refers to
    // the same defaults and sees the new value.
    preferredIconSize_ = boundedNumber(d, kPreferredIconSize, 128.0, 48, 192);
    appLabelFontSize_ = boundedNumber(d, kAppLabelFontSize, 12.0, 8, 24);
    maxRows_ = gridCount(d, kMaxRows, 5);
    maxCols_ = gridCount(d, kMaxCols, 7);
    optimizationMode_ = enumSetting<OptimizationMode>(d, kOptimizationMode);
    backgroundMode_ = enumSetting<BackgroundMode>(d, kBackgroundMode);
    liquidGlassBackgroundColor_ =
        colorSetting(d, kLiquidGlassBackgroundColor, defaultLiquidGlassBackgroundColor());
    liquidGlassBackgroundOpacity_ = plainNumber(d, kLiquidGlassBackgroundOpacity, 0.3);
    solidBackgroundColor_ = colorSetting(d, kSolidBackgroundColor, defaultSolidBackgroundColor());
    solidBackgroundOpacity_ = plainNumber(d, kSolidBackgroundOpacity, 1.0);
    {
        // The retired name "full_screen_behind" is read as full_screen. It is changed in this
        // local value alone, so the stored text stays until the mode is next set. An unknown name
        // gives fullScreen explicitly, not the first case as in enumSetting().
        auto raw = d.string(kWindowMode);
        if (raw && *raw == QLatin1String("full_screen_behind")) {
            raw = QStringLiteral("full_screen");
        }
        auto mode = raw ? enumFromRaw<WindowMode>(*raw) : std::nullopt;
        windowMode_ = mode ? *mode : WindowMode::fullScreen;
    }
    // The stored type is checked as well, so the name is taken from an actual string and not from
    // some other value read as text.
    if (auto name = d.string(kCustomBackgroundImageName);
        name && d.object(kCustomBackgroundImageName)->metaType().id() == QMetaType::QString) {
        customBackgroundImageName_ = *name;
    }
    blurCustomBackground_ = booleanSetting(d, kBlurCustomBackground, true);
    compactGroupView_ = booleanSetting(d, kCompactGroupView, true);
    groupBackgroundStyle_ = enumSetting<GroupBackgroundStyle>(d, kGroupBackgroundStyle);
    {
        // The appearance is asked only when no readable colour is stored.
        auto data = d.data(kLiquidGlassGroupColor);
        auto color = data ? ColorCoding::decode(*data) : std::nullopt;
        liquidGlassGroupColor_ = color ? *color : defaultLiquidGlassGroupColor();
    }
    liquidGlassGroupOpacity_ = plainNumber(d, kLiquidGlassGroupOpacity, 0.5);
    solidGroupColor_ = colorSetting(d, kSolidGroupColor, defaultSolidGroupColor());
    solidGroupOpacity_ = plainNumber(d, kSolidGroupOpacity, 0.7);
    autoHideTopControls_ = booleanSetting(d, kAutoHideTopControls, false);
    pageSelectorStyle_ = enumSetting<PageSelectorStyle>(d, kPageSelectorStyle);
    menuBarIconStyle_ = enumSetting<MenuBarIconStyle>(d, kMenuBarIconStyle);
    showAppLabels_ = booleanSetting(d, kShowAppLabels, true);
    useLocalizedAppNames_ = booleanSetting(d, kUseLocalizedAppNames, true);
    useCustomLabelColor_ = booleanSetting(d, kUseCustomLabelColor, false);
    appLabelColor_ = colorSetting(d, kAppLabelColor, defaultAppLabelColor());

    // Needs the background mode, colour and opacity, so it comes after them. It is the starting
    // point that noteWindowAppearance() compares with at the first change.
    windowWasDark_ = windowIsDark();
    // The glass colour and opacity are not connected, because windowIsDark() follows the system's
    // appearance when the glass pane is the background, whatever its colour.
    for (auto changed :
         {&Configuration::solidBackgroundColorChanged, &Configuration::solidBackgroundOpacityChanged}) {
        connect(this, changed, this, [this] { noteWindowAppearance(); });
    }
    // A picture measured part by part comes or goes with its mode.
    connect(this, &Configuration::backgroundModeChanged, this,
            [this] { noteWindowAppearance(backgroundPictureLightness_.has_value()); });
}

Configuration& Configuration::shared() {
    // Lives until exit, with the defaults it was made over.
    static auto defaults = UserDefaults::standardShared();
    static auto* instance = new Configuration(*defaults);
    return *instance;
}

QColor Configuration::defaultLiquidGlassBackgroundColor() {
    return QColor::fromRgbF(0, 0, 0, 1);
}
QColor Configuration::defaultSolidBackgroundColor() {
    return QColor::fromRgbF(0, 0, 0, 1);
}
QColor Configuration::defaultSolidGroupColor() {
    return QColor::fromRgbF(0.6f, 0.6f, 0.6f, 1.0f);
}
QColor Configuration::defaultAppLabelColor() {
    return QColor::fromRgbF(1, 1, 1, 1);
}
// Answers for the appearance at the time of the call. The constructor stores the result as an
// ordinary colour, so the field does not follow a later switch between light and dark by itself.
QColor Configuration::defaultLiquidGlassGroupColor() {
    return Appearance::isDark() ? QColor::fromRgbF(0, 0, 0, 1) : QColor::fromRgbF(1, 1, 1, 1);
}

// The shared path of nearly all setters, and its order matters. objectWillChange goes out while
// the old value is still in place; the specific signal and the notifications follow once field and
// defaults both hold the new one, so a listener can read either. There is no test for equality:
// assigning the same value again stores and signals again.
template <typename T, typename Write>
void Configuration::assign(T& field, const T& value, Write write, void (Configuration::*changed)(),
                           std::initializer_list<const char*> notifications) {
    emit objectWillChange();
    field = value;
    write();
    emit(this->*changed)();
    for (const char* name : notifications) {
        NotificationCenter::defaultCenter().post(QString::fromLatin1(name));
    }
}

void Configuration::writeColor(const char* key, const QColor& color) {
    // Our own colour encoding (see ColorCoding.h); a colour that cannot be
    // encoded removes the key, so the next load uses the default.
    auto data = ColorCoding::encode(color);
    // The key comes as plain characters, which is why the colour setters pass a literal and not
    // one of the QString constants.
    defaults_.setObject(QString::fromLatin1(key), data ? QVariant(*data) : QVariant());
}

// The signal and the notification list travel together as the variable arguments. Braces do not
// protect commas from the preprocessor, so a list of two names, as in setShowAppLabels, would
// otherwise be split into separate macro parameters.
#define MOSARO_INT_SETTER(Name, field, key, ...)                                                             \
    void Configuration::Name(qint64 value) {                                                                 \
        assign(                                                                                              \
            field, value, [&] { defaults_.setInteger(key, value); }, __VA_ARGS__);                           \
    }
#define MOSARO_DOUBLE_SETTER(Name, field, key, ...)                                                          \
    void Configuration::Name(double value) {                                                                 \
        assign(                                                                                              \
            field, value, [&] { defaults_.setDouble(key, value); }, __VA_ARGS__);                            \
    }
#define MOSARO_BOOL_SETTER(Name, field, key, ...)                                                            \
    void Configuration::Name(bool value) {                                                                   \
        assign(                                                                                              \
            field, value, [&] { defaults_.setBool(key, value); }, __VA_ARGS__);                              \
    }
// Stores the raw string of the case, the form in which enumSetting() looks it up at the next load.
#define MOSARO_ENUM_SETTER(Name, Type, field, key, ...)                                                      \
    void Configuration::Name(Type value) {                                                                   \
        assign(                                                                                              \
            field, value, [&] { defaults_.setObject(key, enumRaw(value)); }, __VA_ARGS__);                   \
    }
#define MOSARO_COLOR_SETTER(Name, field, key, ...)                                                           \
    void Configuration::Name(const QColor& value) {                                                          \
        assign(                                                                                              \
            field, value, [&] { writeColor(key, value); }, __VA_ARGS__);                                     \
    }

// These setters keep the value as given; the ranges are applied on loading. An icon size set to
// 300 is held and stored as 300 and reads as 192 at the next start. Settings that affect item
// layout also post itemSizingChangedNotification, label settings post
// labelSettingsChangedNotification and group looks post groupBackgroundStyleChangedNotification,
// so a new setting of such a kind needs the same list.
MOSARO_INT_SETTER(setMAX_ROWS, maxRows_, kMaxRows, &Configuration::MAX_ROWSChanged, {})
MOSARO_INT_SETTER(setMAX_COLS, maxCols_, kMaxCols, &Configuration::MAX_COLSChanged, {})
MOSARO_ENUM_SETTER(setOptimizationMode, OptimizationMode, optimizationMode_, kOptimizationMode,
                   &Configuration::optimizationModeChanged, {})
MOSARO_ENUM_SETTER(setBackgroundMode, BackgroundMode, backgroundMode_, kBackgroundMode,
                   &Configuration::backgroundModeChanged, {})
MOSARO_COLOR_SETTER(setLiquidGlassBackgroundColor, liquidGlassBackgroundColor_, "LiquidGlassBackgroundColor",
                    &Configuration::liquidGlassBackgroundColorChanged, {})
MOSARO_DOUBLE_SETTER(setLiquidGlassBackgroundOpacity, liquidGlassBackgroundOpacity_,
                     kLiquidGlassBackgroundOpacity, &Configuration::liquidGlassBackgroundOpacityChanged, {})
MOSARO_COLOR_SETTER(setSolidBackgroundColor, solidBackgroundColor_, "SolidBackgroundColor",
                    &Configuration::solidBackgroundColorChanged, {})
MOSARO_DOUBLE_SETTER(setSolidBackgroundOpacity, solidBackgroundOpacity_, kSolidBackgroundOpacity,
                     &Configuration::solidBackgroundOpacityChanged, {})
MOSARO_ENUM_SETTER(setWindowMode, WindowMode, windowMode_, kWindowMode, &Configuration::windowModeChanged,
                   {itemSizingChangedNotification})
MOSARO_BOOL_SETTER(setBlurCustomBackground, blurCustomBackground_, kBlurCustomBackground,
                   &Configuration::blurCustomBackgroundChanged, {})
MOSARO_BOOL_SETTER(setCompactGroupView, compactGroupView_, kCompactGroupView,
                   &Configuration::compactGroupViewChanged, {})
MOSARO_ENUM_SETTER(setGroupBackgroundStyle, GroupBackgroundStyle, groupBackgroundStyle_,
                   kGroupBackgroundStyle, &Configuration::groupBackgroundStyleChanged,
                   {groupBackgroundStyleChangedNotification})
MOSARO_COLOR_SETTER(setLiquidGlassGroupColor, liquidGlassGroupColor_, "LiquidGlassGroupColor",
                    &Configuration::liquidGlassGroupColorChanged, {groupBackgroundStyleChangedNotification})
MOSARO_DOUBLE_SETTER(setLiquidGlassGroupOpacity, liquidGlassGroupOpacity_, kLiquidGlassGroupOpacity,
                     &Configuration::liquidGlassGroupOpacityChanged,
                     {groupBackgroundStyleChangedNotification})
MOSARO_COLOR_SETTER(setSolidGroupColor, solidGroupColor_, "SolidGroupColor",
                    &Configuration::solidGroupColorChanged, {groupBackgroundStyleChangedNotification})
MOSARO_DOUBLE_SETTER(setSolidGroupOpacity, solidGroupOpacity_, kSolidGroupOpacity,
                     &Configuration::solidGroupOpacityChanged, {groupBackgroundStyleChangedNotification})
MOSARO_BOOL_SETTER(setAutoHideTopControls, autoHideTopControls_, kAutoHideTopControls,
                   &Configuration::autoHideTopControlsChanged, {})
MOSARO_ENUM_SETTER(setMenuBarIconStyle, MenuBarIconStyle, menuBarIconStyle_, kMenuBarIconStyle,
                   &Configuration::menuBarIconStyleChanged, {})
MOSARO_DOUBLE_SETTER(setWindowSidePaddingPercent, windowSidePaddingPercent_, kWindowSidePaddingPercent,
                     &Configuration::windowSidePaddingPercentChanged, {itemSizingChangedNotification})
MOSARO_DOUBLE_SETTER(setPageSidePaddingPercent, pageSidePaddingPercent_, kPageSidePaddingPercent,
                     &Configuration::pageSidePaddingPercentChanged, {itemSizingChangedNotification})
MOSARO_DOUBLE_SETTER(setPreferredIconSize, preferredIconSize_, kPreferredIconSize,
                     &Configuration::preferredIconSizeChanged, {itemSizingChangedNotification})
MOSARO_DOUBLE_SETTER(setAppLabelFontSize, appLabelFontSize_, kAppLabelFontSize,
                     &Configuration::appLabelFontSizeChanged, {itemSizingChangedNotification})
MOSARO_BOOL_SETTER(setShowAppLabels, showAppLabels_, kShowAppLabels, &Configuration::showAppLabelsChanged,
                   {itemSizingChangedNotification, labelSettingsChangedNotification})
MOSARO_BOOL_SETTER(setUseCustomLabelColor, useCustomLabelColor_, kUseCustomLabelColor,
                   &Configuration::useCustomLabelColorChanged, {labelSettingsChangedNotification})
MOSARO_COLOR_SETTER(setAppLabelColor, appLabelColor_, "AppLabelColor", &Configuration::appLabelColorChanged,
                    {labelSettingsChangedNotification})

#undef MOSARO_INT_SETTER
#undef MOSARO_DOUBLE_SETTER
#undef MOSARO_BOOL_SETTER
#undef MOSARO_ENUM_SETTER
#undef MOSARO_COLOR_SETTER

void Configuration::setCustomBackgroundImageName(const std::optional<QString>& value) {
    // No name is stored as an invalid variant, which removes the key as in writeColor(), so the
    // next load finds no picture.
    assign(customBackgroundImageName_, value,
           [&] { defaults_.setObject(kCustomBackgroundImageName, value ? QVariant(*value) : QVariant()); },
           &Configuration::customBackgroundImageNameChanged, {});
}

void Configuration::setPageSelectorStyle(PageSelectorStyle value) {
    // The style bears on the minimum size because the category style adds the selector's width to
    // the calculation in minimumWindowSize().
    assign(pageSelectorStyle_, value, [&] { defaults_.setObject(kPageSelectorStyle, enumRaw(value)); },
           &Configuration::pageSelectorStyleChanged, {});
    // One minimum-size update per assignment, after the current main-thread work.
    MainQueue::async([] { WindowSizeHook::updateWindowMinimumSize(); });
}

// Repeats the order of assign() by hand. The field is written through store(), so its type differs
// from the plain bool, while assign() takes field and value as one type.
void Configuration::setUseLocalizedAppNames(bool value) {
    emit objectWillChange();
    useLocalizedAppNames_.store(value);
    defaults_.setBool(kUseLocalizedAppNames, value);
    emit useLocalizedAppNamesChanged();
}

// ---------------------------------------------------------------- derived values

double Configuration::labelHeight() const {
    if (!showAppLabels_) {
        return 0;
    }
    // Rounded up to whole units before the 3 are added: a font size of 12 gives 30 + 3 = 33, and
    // 13 gives 32.5, so 33 + 3 = 36.
    return std::ceil(appLabelFontSize_ * 2.5) + 3;
}

QColor Configuration::effectiveLabelColor() const {
    return useCustomLabelColor_ ? appLabelColor_ : windowLabelColor();
}

void Configuration::setBackgroundPictureLightness(std::optional<Luminance::Map> lightness) {
    // Compared before the move below, which overwrites the old map. The result counts just in
    // picture mode, since in the other modes the picture is not what the window shows.
    const bool changed = lightness != backgroundPictureLightness_;
    backgroundPictureLightness_ = std::move(lightness);
    noteWindowAppearance(changed && backgroundMode_ == BackgroundMode::customImage);
}

std::optional<double> Configuration::backgroundPictureLuminance() const {
    if (!backgroundPictureLightness_) {
        return std::nullopt;
    }
    return backgroundPictureLightness_->mean();
}

void Configuration::setBackgroundPictureLuminance(std::optional<double> luminance) {
    // A single number becomes a map made from that one value, so the rest of the class deals with
    // maps alone.
    setBackgroundPictureLightness(luminance ? std::optional(Luminance::Map(*luminance)) : std::nullopt);
}

QColor Configuration::windowBackgroundColor(const QRectF& area) const {
    const QColor system = Appearance::windowBackgroundColor(Appearance::isDark());
    QColor glass = liquidGlassBackgroundColor_;
    // The opacity field has no range of its own, and setAlphaF expects 0 to 1. It replaces the
    // colour's own alpha here, unlike the solid colour below, where the two are multiplied.
    glass.setAlphaF(float(std::clamp(liquidGlassBackgroundOpacity_, 0.0, 1.0)));
    switch (backgroundMode_) {
    case BackgroundMode::solidColor: {
        // What lies behind a see-through colour is unknown: the system's window colour stands in.
        QColor colour = solidBackgroundColor_;
        // The colour's alpha and the setting combine: 0.5 and 0.5 leave 0.25, and the system
        // colour makes up the remainder.
        colour.setAlphaF(float(colour.alphaF() * std::clamp(solidBackgroundOpacity_, 0.0, 1.0)));
        return Luminance::over(colour, system);
    }
    case BackgroundMode::customImage:
        if (backgroundPictureLightness_) {
            // The grey of that luminance.
            const double l = std::clamp(backgroundPictureLightness_->mean(area), 0.0, 1.0);
            // The sRGB transfer curve, from linear light to a stored component: a luminance of 0.5
            // becomes a grey of about 0.735. The straight piece covers the darkest values, where
            // the power curve does not apply.
            const double c = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
            return QColor::fromRgbF(float(c), float(c), float(c));
        }
        break; // the glass pane until the picture is on show
    case BackgroundMode::liquidGlass:
        break;
    }
    return Luminance::over(glass, system);
}

bool Configuration::windowIsDark(const QRectF& area) const {
    // The window is judged by its own colour when that is a solid colour or a picture already
    // measured. Otherwise, and so for a picture not yet measured, the system's appearance decides.
    const bool ownBackground =
        backgroundMode_ == BackgroundMode::solidColor ||
        (backgroundMode_ == BackgroundMode::customImage && backgroundPictureLightness_);
    if (!ownBackground) {
        return Appearance::isDark();
    }
    return Luminance::isDark(Luminance::of(windowBackgroundColor(area)));
}

QColor Configuration::windowLabelColor(const QRectF& area) const {
    return Appearance::labelColor(windowIsDark(area));
}

void Configuration::noteWindowAppearance(bool groundChanged) {
    const bool dark = windowIsDark();
    // Without groundChanged the signal marks a flip: black to white sends it, black to a slightly
    // lighter dark colour does not. With groundChanged it goes out even when the overall answer
    // stays, because labels placed over parts of a picture may need another colour.
    if (dark != windowWasDark_ || groundChanged) {
        windowWasDark_ = dark;
        emit windowAppearanceChanged();
    }
}

// With 7 columns, 7 * 60 + 200 = 620 is raised to the floor of 900, while 12 columns give 920.
// With 5 rows the height is 5 * 85 + 175 = 600. The screen limits the width, even below 900, but
// not the height.
QSizeF Configuration::minimumWindowSize(std::optional<double> screenAvailableWidth) const {
    // Integer arithmetic that saturates instead of overflowing.
    qint64 width = std::max<qint64>(saturatingAffine(maxCols_, 60, 200), 900);
    if (pageSelectorStyle_ == PageSelectorStyle::category) {
        // The selector's width is a measured value, so NaN and infinities count as 0. A width of
        // 1000.2 becomes 1001 + 60 = 1061. The bounds of 9.0e18 lie inside the qint64 range, so
        // the cast below stays defined.
        const double measured =
            std::isfinite(categorySelectorWidth_) ? std::ceil(categorySelectorWidth_) : 0.0;
        const qint64 selector =
            measured >= 9.0e18 ? std::numeric_limits<qint64>::max()
                               : saturatingAffine(static_cast<qint64>(std::max(measured, -9.0e18)), 1, 60);
        width = std::max(width, selector);
    }
    const qint64 height = saturatingAffine(maxRows_, 85, 175);
    double w = static_cast<double>(width);
    if (screenAvailableWidth) {
        w = std::min(w, *screenAvailableWidth);
    }
    return QSizeF(w, static_cast<double>(height));
}

QSizeF Configuration::minimumWindowSize(const QScreen* screen) const {
    if (!screen) {
        // The explicit empty optional picks the other overload; without a screen the width has no
        // upper limit.
        return minimumWindowSize(std::optional<double>());
    }
    return minimumWindowSize(std::optional<double>(screen->availableGeometry().width()));
}

QColor Configuration::effectiveGroupColor() const {
    return groupBackgroundStyle_ == GroupBackgroundStyle::solidColor ? solidGroupColor_
                                                                     : liquidGlassGroupColor_;
}

double Configuration::effectiveGroupOpacity() const {
    // Comes before the style, so with reduced transparency both styles are opaque and the stored
    // opacities are kept but not used.
    if (Appearance::shouldReduceTransparency()) {
        return 1.0;
    }
    return groupBackgroundStyle_ == GroupBackgroundStyle::solidColor ? solidGroupOpacity_
                                                                     : liquidGlassGroupOpacity_;
}

// ---------------------------------------------------------------- background images

std::optional<QString> Configuration::backgroundImagesDirectory() const {
    const QString support = Folders::userApplicationSupport();
    if (support.isEmpty()) {
        return std::nullopt;
    }
    const QString folder = support + QStringLiteral("/BackgroundImages");
    // The folder is made on demand, so asking for a picture's path may create it. A path that
    // already exists is returned without a check that it is a folder.
    if (QFileInfo::exists(folder)) {
        return folder;
    }
    if (!QDir().mkpath(folder)) {
        say(QStringLiteral("Failed to create background images directory: could not create ") + folder);
        return std::nullopt;
    }
    return folder;
}

// Joins folder and stored name and does not look whether the file is there; the caller has to
// expect a path that cannot be read.
std::optional<QString> Configuration::customBackgroundImagePath() const {
    if (!customBackgroundImageName_) {
        return std::nullopt;
    }
    auto folder = backgroundImagesDirectory();
    if (!folder) {
        return std::nullopt;
    }
    return *folder + QLatin1Char('/') + *customBackgroundImageName_;
}

// Copies a chosen picture into the images folder and makes it the background. The steps run from
// check to copy to removal of the old file to the new setting, so a failure at any step up to the
// copy returns false with the previous picture and setting untouched.
bool Configuration::importBackgroundImage(const QString& sourcePath) {
    auto folder = backgroundImagesDirectory();
    if (!folder) {
        say(QStringLiteral("Failed to get background images directory"));
        return false;
    }
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The time in the name gives a new picture a new name, so the setting changes even when the
    // same file is chosen twice. At time 1234.5, photo.png becomes custom_background_1234.5.png;
    // suffix() takes what follows the last dot.
    const QString name = QStringLiteral("custom_background_") + shortestDecimal(now) + QLatin1Char('.') +
                         QFileInfo(sourcePath).suffix();
    const QString destination = *folder + QLatin1Char('/') + name;

    auto fail = [&](const QString& reason) {
        say(QStringLiteral("Failed to copy background image: ") + reason);
        say(QStringLiteral("Source: ") + sourcePath);
        say(QStringLiteral("Destination: ") + destination);
        return false;
    };

    // Only a picture that decodes whole may become the background; it is
    // decoded reduced, as it is shown, so a large photograph passes. Nothing
    // is copied or deleted before that.
    QString unreadable;
    if (ReducedImage::read(sourcePath, importCheckSize, &unreadable).isNull()) {
        return fail(QStringLiteral("the file is not a readable image (") + unreadable + QLatin1Char(')'));
    }
    QFile source(sourcePath);
    // QFile::copy does not overwrite either; testing first gives a plain reason in the log.
    if (QFileInfo::exists(destination)) {
        return fail(QStringLiteral("a file with that name already exists"));
    }
    if (!source.copy(destination)) {
        return fail(source.errorString());
    }

    // The previous copy goes only after the new one is in place, and only
    // when its stored name is a plain file name inside the folder.
    if (customBackgroundImageName_ && *customBackgroundImageName_ != name &&
        isBareFileName(*customBackgroundImageName_)) {
        if (auto again = backgroundImagesDirectory()) {
            QFile::remove(*again + QLatin1Char('/') + *customBackgroundImageName_);
        }
    }
    // Set last, because its signals may make listeners load the picture, and the file has to be in
    // place by then.
    setCustomBackgroundImageName(name);
    say(QStringLiteral("Successfully copied background image to: ") + destination);
    return true;
}

} // namespace mosaro

/*
 * Keeps the user's own names and colours for application categories and merges them with a fixed
 * catalogue of eight built-in ones. Both custom maps live in memory and are stored as JSON byte
 * data in the defaults, with the category id as member name. The constructor loads them; an edit
 * copies a map, hands the copy to the map's setter, which signals the change, and then writes the
 * whole map back. Lookups try the custom entry first and the catalogue second. A stored value that
 * cannot be decoded is copied to a second key before a save or reset replaces it.
 */
#include "discovery/CategoryManager.h"

#include "platform/UserDefaults.h"
#include "settings/LanguageManager.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QRgba64>

#include <algorithm>
#include <array>
#include <cmath>

namespace mosaro {

namespace {

// The colour parts run from 0 to 255, as QColor::fromRgb takes them. The strings are plain
// literals so that the table can be constexpr; builtInCategories() turns them into QString once.
struct CatalogueRow {
    int id;
    const char* name;
    const char* displayNameKey;
    int red, green, blue;
};

// The keys are listed literally so the string-table check sees them; the
// lookup derives the same key from the name.
constexpr std::array<CatalogueRow, 8> kCatalogue{{
    {1, "Internet", LocalizationKey("category_internet"), 65, 186, 228},
    {2, "Productivity", LocalizationKey("category_productivity"), 137, 188, 109},
    {3, "Development", LocalizationKey("category_development"), 233, 145, 105},
    {4, "Graphics & Design", LocalizationKey("category_graphics_design"), 141, 167, 247},
    {5, "Entertainment", LocalizationKey("category_entertainment"), 232, 138, 168},
    {6, "Games", LocalizationKey("category_games"), 200, 167, 71},
    {7, "Social Media", LocalizationKey("category_social_media"), 57, 195, 174},
    {8, "Finance", LocalizationKey("category_finance"), 199, 147, 223},
}};

// These member names are part of the stored format: saveColors() writes them and
// decodeComponents() requires them, so changing one makes colours already saved undecodable.
const QString kRed = QStringLiteral("red");
const QString kGreen = QStringLiteral("green");
const QString kBlue = QStringLiteral("blue");
const QString kOpacity = QStringLiteral("opacity");

// A member name must be a decimal integer that fits an id; anything else
// fails the whole map.
std::optional<int> parseId(const QString& text) {
    // toInt() alone would also accept surrounding white space. The pattern checks only the shape:
    // "99999999999" matches it and is then turned down by toInt() as too large. "7" and "+7" give
    // the same id, so in a map holding both, the member visited later wins.
    static const QRegularExpression decimal(QStringLiteral(R"(^[+-]?[0-9]+$)"));
    if (!decimal.match(text).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const int id = text.toInt(&ok);
    return ok ? std::optional<int>(id) : std::nullopt;
}

// Gives nothing for malformed JSON and for a valid document whose top level is not an object. An
// empty object is a success, so callers can tell "no entries" from "unreadable".
std::optional<QJsonObject> parseObject(const QByteArray& data) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

// All or nothing: one bad id or one value that is not a string rejects the whole map, so a partly
// read map never replaces the one in memory. Names are taken as stored, without trimming.
std::optional<CategoryNameMap> decodeNames(const QByteArray& data) {
    const auto object = parseObject(data);
    if (!object) {
        return std::nullopt;
    }
    CategoryNameMap names;
    for (auto it = object->begin(); it != object->end(); ++it) {
        const auto id = parseId(it.key());
        if (!id || !it.value().isString()) {
            return std::nullopt;
        }
        names.insert(*id, it.value().toString());
    }
    return names;
}

// Stored components are read as sRGB; values outside 0...1 are pinned.
std::optional<QColor> decodeComponents(const QJsonValue& value) {
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    std::array<quint16, 4> channels{};
    const std::array<const QString*, 4> names{&kRed, &kGreen, &kBlue, &kOpacity};
    for (std::size_t i = 0; i < names.size(); ++i) {
        const QJsonValue component = object.value(*names[i]);
        // A missing member reads as undefined, which is not a double, so all four components are
        // required, opacity too.
        if (!component.isDouble() || !std::isfinite(component.toDouble())) {
            return std::nullopt;
        }
        // Clamping comes before the scaling so that the result fits 16 bits: 1.7 becomes 65535,
        // -0.2 becomes 0, and 0.5 gives 32767.5, rounded to 32768.
        channels[i] = quint16(std::lround(std::clamp(component.toDouble(), 0.0, 1.0) * 65535.0));
    }
    return QColor::fromRgba64(channels[0], channels[1], channels[2], channels[3]);
}

std::optional<CategoryColorMap> decodeColors(const QByteArray& data) {
    const auto object = parseObject(data);
    if (!object) {
        return std::nullopt;
    }
    CategoryColorMap colors;
    for (auto it = object->begin(); it != object->end(); ++it) {
        const auto id = parseId(it.key());
        const auto color = decodeComponents(it.value());
        if (!id || !color) {
            return std::nullopt;
        }
        colors.insert(*id, *color);
    }
    return colors;
}

// The type is checked first because toByteArray() would also convert a string, while a value of
// any type but byte data counts as unreadable here.
bool storedNamesDecode(const QVariant& value) {
    return value.metaType().id() == QMetaType::QByteArray && decodeNames(value.toByteArray()).has_value();
}

bool storedColorsDecode(const QVariant& value) {
    return value.metaType().id() == QMetaType::QByteArray && decodeColors(value.toByteArray()).has_value();
}

// The Unicode space category takes in the no-break space but not line breaks, so a newline at the
// edge of a name stays.
bool isSpaceOrTab(QChar c) {
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// The second loop stops at begin, so a text of nothing but spaces ends with both indexes equal and
// gives an empty string. For a tab, "Work" and two spaces, begin is 1 and end is 5, which leaves
// the four letters.
QString trimSpacesAndTabs(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceOrTab(text.at(begin))) {
        ++begin;
    }
    while (end > begin && isSpaceOrTab(text.at(end - 1))) {
        --end;
    }
    return text.mid(begin, end - begin);
}

} // namespace

CategoryManager::CategoryManager(UserDefaults& defaults, QObject* parent)
    : QObject(parent), defaults_(defaults) {
    // Nothing can be connected to the object yet, so the change signals sent while loading reach
    // no one; users read the maps after construction.
    CategoryManager::load();
}

CategoryManager& CategoryManager::shared() {
    // Lives until exit, with the defaults it was made over.
    static auto defaults = UserDefaults::standardShared();
    // Built on the first call, after the defaults, because the constructor already reads from
    // them.
    static auto* instance = new CategoryManager(*defaults);
    return *instance;
}

const std::vector<BuiltInCategory>& CategoryManager::builtInCategories() {
    static const std::vector<BuiltInCategory> categories = [] {
        std::vector<BuiltInCategory> rows;
        for (const CatalogueRow& row : kCatalogue) {
            rows.push_back({row.id, QString::fromUtf8(row.name), QString::fromUtf8(row.displayNameKey),
                            QColor::fromRgb(row.red, row.green, row.blue)});
            // Ties the key listed in the table to the derived one, which is what
            // categoryDisplayName() looks up. A new row whose two keys differ stops a build with
            // assertions on.
            Q_ASSERT(localizationKey(rows.back().name) == rows.back().displayNameKey);
        }
        return rows;
    }();
    return categories;
}

// Keyed by the internal English name, not by the translated one, so it does not depend on the
// language.
const QHash<QString, int>& CategoryManager::builtInCategoryIds() {
    static const QHash<QString, int> ids = [] {
        QHash<QString, int> map;
        for (const BuiltInCategory& category : builtInCategories()) {
            map.insert(category.name, category.id);
        }
        return map;
    }();
    return ids;
}

const QMap<int, QColor>& CategoryManager::defaultCategoryColors() {
    static const QMap<int, QColor> colors = [] {
        QMap<int, QColor> map;
        for (const BuiltInCategory& category : builtInCategories()) {
            map.insert(category.id, category.defaultColor);
        }
        return map;
    }();
    return colors;
}

QString CategoryManager::localizationKey(const QString& internalName) {
    QString key = internalName.toLower();
    // Has to run before the single spaces are replaced, or the ampersand would stay in the key.
    // "Graphics & Design" goes from "graphics & design" to "graphics_design" and ends as
    // "category_graphics_design".
    key.replace(QStringLiteral(" & "), QStringLiteral("_"));
    key.replace(QLatin1Char(' '), QLatin1Char('_'));
    return QStringLiteral("category_") + key;
}

// Changes memory only; callers save afterwards. The first signal goes out while the old map is
// still in place, the second once the new one is. Both are sent even when the maps are equal.
void CategoryManager::setCustomCategoryNames(const CategoryNameMap& names) {
    emit objectWillChange();
    customCategoryNames_ = names;
    emit customCategoryNamesChanged();
}

void CategoryManager::setCustomCategoryColors(const CategoryColorMap& colors) {
    emit objectWillChange();
    customCategoryColors_ = colors;
    emit customCategoryColorsChanged();
}

// A name that is empty after trimming removes the entry, so the category shows its built-in name
// again. Listeners are told before the map is written to the defaults.
void CategoryManager::setCustomName(const QString& name, int categoryId) {
    const QString trimmed = trimSpacesAndTabs(name);
    CategoryNameMap names = customCategoryNames_;
    if (trimmed.isEmpty()) {
        names.remove(categoryId);
    } else {
        names.insert(categoryId, trimmed);
    }
    setCustomCategoryNames(names);
    saveNames();
}

std::optional<QString> CategoryManager::customName(int categoryId) const {
    const auto it = customCategoryNames_.constFind(categoryId);
    return it == customCategoryNames_.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

std::optional<QColor> CategoryManager::customColor(int categoryId) const {
    const auto it = customCategoryColors_.constFind(categoryId);
    return it == customCategoryColors_.constEnd() ? std::nullopt : std::optional<QColor>(*it);
}

// The two values are independent: if one is absent or undecodable, its map stays as it was and the
// other still loads. The stored bytes are left alone until the next save or reset.
void CategoryManager::load() {
    if (const auto data = defaults_.data(QString::fromLatin1(customNamesKey))) {
        if (auto names = decodeNames(*data)) {
            setCustomCategoryNames(*names);
        }
    }
    if (const auto data = defaults_.data(QString::fromLatin1(customColorsKey))) {
        if (auto colors = decodeColors(*data)) {
            setCustomCategoryColors(*colors);
        }
    }
}

void CategoryManager::saveNames() {
    QJsonObject object;
    for (auto it = customCategoryNames_.constBegin(); it != customCategoryNames_.constEnd(); ++it) {
        object.insert(QString::number(it.key()), it.value());
    }
    const QString key = QString::fromLatin1(customNamesKey);
    // Must come before setObject(), which overwrites the value to be kept. An empty map is written
    // as an empty object; only resetAll() removes the key.
    keepUnreadable(key, storedNamesDecode);
    defaults_.setObject(key, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void CategoryManager::saveColors() {
    QJsonObject object;
    for (auto it = customCategoryColors_.constBegin(); it != customCategoryColors_.constEnd(); ++it) {
        // An invalid colour has no components worth keeping.
        const QColor rgb = it.value().toRgb();
        if (!rgb.isValid()) {
            continue;
        }
        // The 16-bit channels give the exact fractions (65 / 255 and so on).
        const QRgba64 channels = rgb.rgba64();
        // Stored as fractions from 0 to 1, which decodeComponents() scales back to the same
        // channels: a red of 65 is 16705 in 16 bits, and 16705 / 65535 reads back as 16705.
        object.insert(QString::number(it.key()), QJsonObject{
                                                     {kRed, channels.red() / 65535.0},
                                                     {kGreen, channels.green() / 65535.0},
                                                     {kBlue, channels.blue() / 65535.0},
                                                     {kOpacity, channels.alpha() / 65535.0},
                                                 });
    }
    const QString key = QString::fromLatin1(customColorsKey);
    keepUnreadable(key, storedColorsDecode);
    defaults_.setObject(key, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void CategoryManager::resetAll() {
    setCustomCategoryNames({});
    setCustomCategoryColors({});
    const QString namesKey = QString::fromLatin1(customNamesKey);
    const QString colorsKey = QString::fromLatin1(customColorsKey);
    // Unreadable values are set aside before the keys go. The copies made here or by earlier saves
    // outlive the reset.
    keepUnreadable(namesKey, storedNamesDecode);
    keepUnreadable(colorsKey, storedColorsDecode);
    defaults_.remove(namesKey);
    defaults_.remove(colorsKey);
}

void CategoryManager::setCustomColor(const std::optional<QColor>& color, int categoryId) {
    CategoryColorMap colors = customCategoryColors_;
    if (color) {
        colors.insert(categoryId, *color);
    } else {
        colors.remove(categoryId);
    }
    setCustomCategoryColors(colors);
    saveColors();
}

void CategoryManager::removeCustomName(int categoryId) {
    CategoryNameMap names = customCategoryNames_;
    names.remove(categoryId);
    setCustomCategoryNames(names);
    saveNames();
}

// With no custom colour, id 1 gives the catalogue's 65, 186, 228; an id outside the catalogue,
// such as 9, gives nothing.
std::optional<QColor> CategoryManager::displayColor(int categoryId) const {
    if (auto custom = customColor(categoryId)) {
        return custom;
    }
    const auto& defaults = defaultCategoryColors();
    const auto it = defaults.constFind(categoryId);
    return it == defaults.constEnd() ? std::nullopt : std::optional<QColor>(*it);
}

// Does nothing when the key is absent or its value decodes, so ordinary saves leave an earlier
// copy untouched. There is one copy per key: a later unreadable value replaces it. The value is
// kept as found, whatever its type.
void CategoryManager::keepUnreadable(const QString& key, bool (*decodes)(const QVariant&)) {
    const auto stored = defaults_.object(key);
    if (stored && !decodes(*stored)) {
        defaults_.setObject(key + QString::fromLatin1(unreadableSuffix), *stored);
    }
}

QString categoryDisplayName(int categoryId, const CategoryManager& manager) {
    if (auto custom = manager.customName(categoryId)) {
        return *custom;
    }
    const auto& ids = CategoryManager::builtInCategoryIds();
    // The map runs from name to id, so the id is searched by value; catalogue ids are unique,
    // which makes the hash order irrelevant. The text is fetched on each call rather than kept
    // here.
    for (auto it = ids.constBegin(); it != ids.constEnd(); ++it) {
        if (it.value() == categoryId) {
            return LanguageManager::shared().localizedString(CategoryManager::localizationKey(it.key()));
        }
    }
    return QStringLiteral("Unknown");
}

QString categoryDisplayName(int categoryId) {
    return categoryDisplayName(categoryId, CategoryManager::shared());
}

} // namespace mosaro

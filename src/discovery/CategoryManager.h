#pragma once

// The eight built-in categories and the user's own names and colours for
// them. Overrides live in the user defaults as UTF-8 JSON data under
// "CustomCategoryNames" ({"2": "Work"}) and "CustomCategoryColors"
// ({"2": {"red": .., "green": .., "blue": .., "opacity": ..}}), each written
// whole on every save. Every assignment of one of the two maps announces
// objectWillChange, stores the map and emits the map's changed signal.
// Main thread only.

#include <QColor>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

namespace mosaro {

class UserDefaults;

using CategoryNameMap = QMap<int, QString>;
using CategoryColorMap = QMap<int, QColor>;

// One row of the fixed catalogue.
struct BuiltInCategory {
    int id;
    QString name;           // internal English name, e.g. "Graphics & Design"
    QString displayNameKey; // e.g. "category_graphics_design"
    QColor defaultColor;    // sRGB, opaque
};

class CategoryManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(mosaro::CategoryNameMap customCategoryNames READ customCategoryNames WRITE
                   setCustomCategoryNames NOTIFY customCategoryNamesChanged)
    Q_PROPERTY(mosaro::CategoryColorMap customCategoryColors READ customCategoryColors WRITE
                   setCustomCategoryColors NOTIFY customCategoryColorsChanged)

public:
    // Loads the stored overrides from defaults.
    explicit CategoryManager(UserDefaults& defaults, QObject* parent = nullptr);

    // The one manager of the process, over the standard user defaults.
    static CategoryManager& shared();

    static constexpr const char* customNamesKey = "CustomCategoryNames";
    static constexpr const char* customColorsKey = "CustomCategoryColors";
    // Where stored data that could not be read is kept before a save or a
    // reset replaces it: the key plus this suffix.
    static constexpr const char* unreadableSuffix = ".broken";

    // The catalogue, ids 1 to 8 in order.
    static const std::vector<BuiltInCategory>& builtInCategories();
    // Internal name (matched exactly) -> id.
    static const QHash<QString, int>& builtInCategoryIds();
    // Id -> default colour.
    static const QMap<int, QColor>& defaultCategoryColors();
    // "category_" + the name lower-cased, " & " and then blanks turned into "_".
    static QString localizationKey(const QString& internalName);

    // The published maps. Setting one publishes it but does not save it;
    // call saveNames() / saveColors() afterwards.
    CategoryNameMap customCategoryNames() const { return customCategoryNames_; }
    CategoryColorMap customCategoryColors() const { return customCategoryColors_; }
    void setCustomCategoryNames(const CategoryNameMap& names);
    void setCustomCategoryColors(const CategoryColorMap& colors);

    // Trims spaces and tabs (not line breaks) from both ends; an empty result
    // drops the id's name, anything else becomes it. Then saves the names.
    virtual void setCustomName(const QString& name, int categoryId);
    virtual std::optional<QString> customName(int categoryId) const;
    virtual std::optional<QColor> customColor(int categoryId) const;
    // Replaces each map with its stored form when that decodes; a missing
    // or unreadable value leaves the map as it is.
    virtual void load();
    virtual void saveNames();
    virtual void saveColors();
    // Empties both maps and removes both keys.
    virtual void resetAll();

    // Shorthands for the edits the preferences make: change one entry, then save.
    void setCustomColor(const std::optional<QColor>& color, int categoryId);
    void removeCustomName(int categoryId);

    // The custom colour when set, else the default one; nothing outside 1...8
    // without an override.
    std::optional<QColor> displayColor(int categoryId) const;

signals:
    void objectWillChange();
    void customCategoryNamesChanged();
    void customCategoryColorsChanged();

private:
    // Keeps a copy of what is stored under key when it does not decode, so
    // overwriting or removing it loses nothing.
    void keepUnreadable(const QString& key, bool (*decodes)(const QVariant&));

    UserDefaults& defaults_;
    CategoryNameMap customCategoryNames_;
    CategoryColorMap customCategoryColors_;
};

// The name shown for a category: the custom name when one is set (for any
// id), else the localised built-in name, else "Unknown".
QString categoryDisplayName(int categoryId, const CategoryManager& manager);
// The same over CategoryManager::shared().
QString categoryDisplayName(int categoryId);

} // namespace mosaro

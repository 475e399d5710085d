#pragma once

// The interface language chosen inside the launcher, independent of the
// system's, and the string table every visible text is looked up in.
// Assigning currentLanguage (even the current code) announces
// objectWillChange, stores the code, writes "MosaroLanguage" to the user
// defaults, loads that language's table and emits currentLanguageChanged.
// Lookups may come from any thread and see the old or the new table whole.

#include "settings/StringTable.h"

#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <mutex>
#include <optional>

namespace mosaro {

class UserDefaults;

class LanguageManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        QString currentLanguage READ currentLanguage WRITE setCurrentLanguage NOTIFY currentLanguageChanged)

public:
    // resourcesPath holds the "<code>.lproj" folders.
    LanguageManager(UserDefaults& defaults, QString resourcesPath, QObject* parent = nullptr);

    static LanguageManager& shared();

    static const QStringList& supportedLanguages();
    static constexpr const char* languageKey = "MosaroLanguage";

    // The code to use when none is stored: "LANG" first, then the first
    // preferred language, then "en".
    static QString detectSystemLanguage(const std::optional<QString>& langVariable,
                                        const QStringList& preferredLanguages);
    static QString detectSystemLanguage();

    QString currentLanguage() const;
    void setCurrentLanguage(const QString& code);

    // The table of the current language.
    std::shared_ptr<const StringTable> bundle() const;
    // Whether the table is the code's own (false when its folder is missing
    // and another language's table stands in).
    bool bundleMatchesLanguage() const;
    QString localizedString(const QString& key) const;

    // The table of code's folder; when it has none, the first preferred
    // system language that has one, else English.
    std::shared_ptr<const StringTable> bundleForLanguage(const QString& code, bool* exact = nullptr) const;

signals:
    void objectWillChange();
    void currentLanguageChanged();

private:
    UserDefaults& defaults_;
    QString resourcesPath_;
    mutable std::mutex mutex_;
    QString currentLanguage_;
    std::shared_ptr<const StringTable> bundle_;
    bool exact_ = false;
};

// Lookup in the shared manager's current table.
QString localized(const char* key);

// printf-style placeholders of the looked-up text, filled with args:
// %@ (any value as text), %d %i %ld %lld %u %lu (integers), %f and %.Nf
// (reals), %% and positional forms such as %1$@. No locale is applied.
QString formatLocalized(const QString& format, const QVariantList& args);

template <typename... Args> QString localizedFormat(const char* key, Args&&... args) {
    return formatLocalized(localized(key), QVariantList{QVariant::fromValue(args)...});
}

// Marks a key that is held in data rather than looked up at once, so the
// string-table check finds it.
constexpr const char* LocalizationKey(const char* key) {
    return key;
}

} // namespace mosaro

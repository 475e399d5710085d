/*
 * Picks the interface language, loads its string table and answers text lookups from it. The
 * constructor takes the stored code or detects one, then loads a table through bundleForLanguage,
 * which falls back step by step and never returns null. setCurrentLanguage repeats that load for a
 * new code and swaps the result in under the mutex. formatLocalized works on text already looked
 * up and touches no manager state.
 */
#include "settings/LanguageManager.h"

#include "platform/Bundle.h"
#include "platform/Locale.h"
#include "platform/UserDefaults.h"
#include "settings/MosaroLogger.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace mosaro {

LanguageManager::LanguageManager(UserDefaults& defaults, QString resourcesPath, QObject* parent)
    : QObject(parent), defaults_(defaults), resourcesPath_(std::move(resourcesPath)) {
    // A stored code is used as it stands, without a check against supportedLanguages(). A detected
    // code is not written back, so detection runs again at the next start until setCurrentLanguage
    // stores a choice.
    auto stored = defaults_.string(QString::fromLatin1(languageKey));
    currentLanguage_ = stored ? *stored : detectSystemLanguage();
    bundle_ = bundleForLanguage(currentLanguage_, &exact_);
}

LanguageManager& LanguageManager::shared() {
    // Lives until exit, with the defaults it was made over.
    static auto defaults = UserDefaults::standardShared();
    static auto* instance = new LanguageManager(*defaults, Bundle::main().resourcesPath());
    return *instance;
}

const QStringList& LanguageManager::supportedLanguages() {
    // Dutch and Italian can be chosen but are never detected.
    static const QStringList codes{QStringLiteral("en"), QStringLiteral("hu"), QStringLiteral("zh-Hans"),
                                   QStringLiteral("de"), QStringLiteral("ja"), QStringLiteral("fr")};
    return codes;
}

QString LanguageManager::detectSystemLanguage(const std::optional<QString>& langVariable,
                                              const QStringList& preferredLanguages) {
    if (langVariable) {
        // "de_DE.UTF-8" is cut to "de" and returned. "zh_CN.UTF-8" is cut to "zh", which is not in
        // the list, so the preferred languages decide.
        const QString prefix = langVariable->left(2);
        if (supportedLanguages().contains(prefix)) {
            return prefix;
        }
    }
    const QString first = preferredLanguages.isEmpty() ? QStringLiteral("en") : preferredLanguages.first();
    if (first.startsWith(QLatin1String("zh-Hans")) || first.startsWith(QLatin1String("zh-CN"))) {
        return QStringLiteral("zh-Hans");
    }
    const QString prefix = first.left(2);
    if (supportedLanguages().contains(prefix)) {
        return prefix;
    }
    return QStringLiteral("en");
}

QString LanguageManager::detectSystemLanguage() {
    const auto env = QProcessEnvironment::systemEnvironment();
    std::optional<QString> lang;
    if (env.contains(QStringLiteral("LANG"))) {
        lang = env.value(QStringLiteral("LANG"));
    }
    return detectSystemLanguage(lang, Locale::preferredLanguages());
}

QString LanguageManager::currentLanguage() const {
    std::lock_guard lock(mutex_);
    return currentLanguage_;
}

void LanguageManager::setCurrentLanguage(const QString& code) {
    emit objectWillChange();
    bool exact = false;
    // The table is read from disk before the mutex is taken, so lookups on other threads don't
    // wait for the file. The mutex is not recursive and is free again before each signal, so a
    // slot may call currentLanguage() or bundle() directly.
    auto table = bundleForLanguage(code, &exact);
    {
        std::lock_guard lock(mutex_);
        currentLanguage_ = code;
    }
    defaults_.setObject(QString::fromLatin1(languageKey), code);
    {
        std::lock_guard lock(mutex_);
        bundle_ = std::move(table);
        exact_ = exact;
    }
    emit currentLanguageChanged();
}

std::shared_ptr<const StringTable> LanguageManager::bundle() const {
    std::lock_guard lock(mutex_);
    return bundle_;
}

bool LanguageManager::bundleMatchesLanguage() const {
    std::lock_guard lock(mutex_);
    return exact_;
}

QString LanguageManager::localizedString(const QString& key) const {
    // bundle() copies the pointer under the lock and the lookup runs outside it. The copy keeps
    // the table alive if setCurrentLanguage replaces it meanwhile.
    return bundle()->lookup(key);
}

std::shared_ptr<const StringTable> LanguageManager::bundleForLanguage(const QString& code,
                                                                      bool* exact) const {
    auto tableOf = [this](const QString& c) -> std::shared_ptr<const StringTable> {
        // Codes name folders; nothing that could leave the resources folder.
        if (c.isEmpty() || c.contains(QLatin1Char('/')) || c.startsWith(QLatin1Char('.'))) {
            return nullptr;
        }
        const QString path =
            resourcesPath_ + QLatin1Char('/') + c + QStringLiteral(".lproj/Localizable.strings");
        if (!QFileInfo::exists(path)) {
            return nullptr;
        }
        QString error;
        auto table = StringTable::load(path, &error);
        if (!table) {
            qCCritical(MosaroLogger::general(), "String table %s is unreadable: %s", qUtf8Printable(path),
                       qUtf8Printable(error));
            // An existing but unreadable file gives an empty table rather than null. The caller
            // therefore takes it as the code's own, reports an exact match and tries no other
            // language.
            return std::make_shared<StringTable>();
        }
        return std::make_shared<StringTable>(std::move(*table));
    };
    if (auto own = tableOf(code)) {
        if (exact) {
            *exact = true;
        }
        return own;
    }
    if (exact) {
        *exact = false;
    }
    // No folder for the code: the system's language, then the development
    // language, as the platform's main bundle would do.
    for (const QString& preferred : Locale::preferredLanguages()) {
        // Here the folder decides, not supportedLanguages(): "it-IT" tries it.lproj although
        // Italian is never detected.
        const QString candidate =
            preferred.startsWith(QLatin1String("zh-Hans")) || preferred.startsWith(QLatin1String("zh-CN"))
                ? QStringLiteral("zh-Hans")
                : preferred.left(2);
        if (auto table = tableOf(candidate)) {
            return table;
        }
    }
    if (auto english = tableOf(QStringLiteral("en"))) {
        return english;
    }
    // With no usable folder at all the result is an empty table, so localizedString can
    // dereference it without a null check.
    return std::make_shared<StringTable>();
}

QString localized(const char* key) {
    return LanguageManager::shared().localizedString(QString::fromUtf8(key));
}

QString formatLocalized(const QString& format, const QVariantList& args) {
    // Group 1 is the position, group 2 the conversion and group 3 the precision. A sequence that
    // doesn't match, such as "%x", stays in the output unchanged.
    static const QRegularExpression placeholder(
        QStringLiteral(R"(%(?:(\d+)\$)?(%|@|(?:\.(\d+))?f|(?:l{0,2})[diu]))"));
    QString out;
    qsizetype last = 0;
    int next = 0;
    auto it = placeholder.globalMatch(format);
    while (it.hasNext()) {
        const auto m = it.next();
        out += format.mid(last, m.capturedStart() - last);
        last = m.capturedEnd();
        const QString conv = m.captured(2);
        if (conv == QLatin1String("%")) {
            out += QLatin1Char('%');
            continue;
        }
        // Positions count from 1: "%2$@ of %1$d" with {8, "a"} gives "a of 8". A positional form
        // doesn't advance next, and "%%" has already continued above, so neither uses up a
        // sequential argument.
        const int index = m.captured(1).isEmpty() ? next++ : m.captured(1).toInt() - 1;
        // An index outside args yields an invalid QVariant, which prints as empty text for %@ and
        // as 0 for numbers.
        const QVariant arg = index >= 0 && index < args.size() ? args.at(index) : QVariant();
        if (conv.endsWith(QLatin1Char('f'))) {
            const int precision = m.captured(3).isEmpty() ? 6 : m.captured(3).toInt();
            out += QString::number(arg.toDouble(), 'f', precision);
        } else if (conv == QLatin1String("@")) {
            out += arg.toString();
        } else if (conv.endsWith(QLatin1Char('u'))) {
            out += QString::number(arg.toULongLong());
        } else {
            out += QString::number(arg.toLongLong());
        }
    }
    out += format.mid(last);
    return out;
}

} // namespace mosaro

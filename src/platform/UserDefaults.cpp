/*
 * Keeps the settings as a map in memory, read from the file once by the constructor. The typed
 * getters convert a copy fetched through object(), and the setters all go through store(), which
 * changes the map, writes the whole of it to disk and then posts a notification. mutex_ guards the
 * map and the last error of one instance, while standardMutex guards which instance is the
 * standard one. Changes made to the file by others after loading are not seen.
 */
#include "platform/UserDefaults.h"

#include "platform/Bundle.h"
#include "platform/Folders.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/RegularFile.h"
#include "platform/UserDefaultsChange.h"
#include "settings/MosaroLogger.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <limits>

namespace mosaro {
namespace {

// Must be held by whoever calls standardSlot(), since the slot is both read and replaced through
// the reference it returns.
std::mutex standardMutex;
std::shared_ptr<UserDefaults>& standardSlot() {
    static std::shared_ptr<UserDefaults> slot;
    return slot;
}

// The getters read a yes or no as the number 1 or 0.
bool readsAsNumber(const QVariant& v) {
    return UserDefaults::isNumber(v) || v.metaType().id() == QMetaType::Bool;
}

} // namespace

// Goes by the stored type alone: the string "12" is not a number here, though integer() reads it
// as 12.
bool UserDefaults::isNumber(const QVariant& v) {
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

UserDefaults::UserDefaults(QString path) : path_(std::move(path)) {
    // A missing file is no error: the values start empty, and nothing is written until the first
    // change.
    if (!QFileInfo::exists(path_)) {
        return;
    }
    QString error;
    auto parsed = PropertyList::readFile(path_, &error);
    if (parsed && parsed->metaType().id() == QMetaType::QVariantMap) {
        values_ = parsed->toMap();
        return;
    }
    // Two cases get a reason of their own: a failed read that gave no text, and a list that parsed
    // but is not a dictionary.
    if (!parsed && error.isEmpty()) {
        error = QStringLiteral("unreadable");
    } else if (parsed) {
        error = QStringLiteral("top level is not a dictionary");
    }
    // Each unreadable file is kept under a name of its own: an older one is
    // never deleted or renamed over.
    QString moveError;
    // values_ is empty at this point, so the next store() would replace the old contents with
    // nearly nothing; moving the file away first keeps them.
    const std::optional<QString> aside =
        RegularFile::moveAside(path_, QStringLiteral(".broken"), &moveError, RegularFile::OlderNames::kept);
    if (!aside) {
        qCCritical(MosaroLogger::general(), "User defaults at %s could not be read (%s) nor moved aside: %s",
                   qUtf8Printable(path_), qUtf8Printable(error), qUtf8Printable(moveError));
        return;
    }
    qCCritical(MosaroLogger::general(), "User defaults at %s could not be read (%s); moved aside to %s",
               qUtf8Printable(path_), qUtf8Printable(error), qUtf8Printable(*aside));
}

QString UserDefaults::standardPath() {
    return Folders::userPreferences() + QLatin1Char('/') + Bundle::main().identifierOrDefault() +
           QStringLiteral(".plist");
}

// The first use creates the instance, so a setStandard() call before it keeps the file at
// standardPath() from being read. The constructor runs with standardMutex held and must not ask
// for the standard defaults itself, or it would deadlock.
std::shared_ptr<UserDefaults> UserDefaults::standardShared() {
    std::lock_guard lock(standardMutex);
    auto& slot = standardSlot();
    if (!slot) {
        slot = std::make_shared<UserDefaults>(standardPath());
    }
    return slot;
}

// The reference is valid only while the slot or another owner holds the instance. Code that keeps
// it beyond a possible setStandard() needs standardShared().
UserDefaults& UserDefaults::standard() {
    return *standardShared();
}

// Passing null empties the slot, and the next use loads standardPath() afresh.
void UserDefaults::setStandard(std::shared_ptr<UserDefaults> defaults) {
    std::lock_guard lock(standardMutex);
    standardSlot() = std::move(defaults);
}

std::optional<QVariant> UserDefaults::object(const QString& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.constFind(key);
    if (it == values_.constEnd()) {
        return std::nullopt;
    }
    // Returns a copy, so callers convert the value without holding the lock.
    return *it;
}

std::optional<QString> UserDefaults::string(const QString& key) const {
    auto v = object(key);
    if (!v) {
        return std::nullopt;
    }
    if (v->metaType().id() == QMetaType::QString) {
        return v->toString();
    }
    if (readsAsNumber(*v)) {
        // QVariant would turn a yes or no into "true" or "false"; the number form is given
        // instead.
        if (v->metaType().id() == QMetaType::Bool) {
            return QString::number(v->toBool() ? 1 : 0);
        }
        return v->toString();
    }
    return std::nullopt;
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const {
    auto v = object(key);
    if (v && v->metaType().id() == QMetaType::QByteArray) {
        return v->toByteArray();
    }
    return std::nullopt;
}

bool UserDefaults::boolean(const QString& key) const {
    auto v = object(key);
    if (!v) {
        return false;
    }
    if (readsAsNumber(*v)) {
        // A double is compared as it is, so 0.3 counts as yes, where a conversion to a whole
        // number would make it 0.
        return v->metaType().id() == QMetaType::Double ? v->toDouble() != 0.0 : v->toLongLong() != 0;
    }
    if (v->metaType().id() == QMetaType::QString) {
        const QString s = v->toString().trimmed();
        if (s.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0 ||
            s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
            return true;
        }
        bool ok = false;
        // Only whole numbers count here: "2" is true, while "0", "1.5" and "on" are false.
        const long long n = s.toLongLong(&ok);
        return ok && n != 0;
    }
    return false;
}

qint64 UserDefaults::integer(const QString& key) const {
    auto v = object(key);
    if (!v) {
        return 0;
    }
    if (readsAsNumber(*v)) {
        if (v->metaType().id() != QMetaType::Double) {
            return v->toLongLong();
        }
        // A stored real beyond the integers saturates; not a number is 0.
        const double d = v->toDouble();
        if (std::isnan(d)) {
            return 0;
        }
        // The bound is 2^63, one above the largest qint64, which a double cannot hold exactly. The
        // lower bound -2^63 is itself a valid qint64, hence < there and >= here. Casting a value
        // outside this range would be undefined; within it the fraction is cut off, so 2.9 gives
        // 2.
        if (d >= 9223372036854775808.0) {
            return std::numeric_limits<qint64>::max();
        }
        if (d < -9223372036854775808.0) {
            return std::numeric_limits<qint64>::min();
        }
        return static_cast<qint64>(d);
    }
    if (v->metaType().id() == QMetaType::QString) {
        // Text that is not a whole number gives 0: " 42 " is 42, but "4.5" is 0.
        return v->toString().trimmed().toLongLong();
    }
    return 0;
}

double UserDefaults::real(const QString& key) const {
    auto v = object(key);
    if (!v) {
        return 0;
    }
    // Text with a fraction is kept here: "4.5" gives 4.5. Text that is no number gives 0.
    if (readsAsNumber(*v) || v->metaType().id() == QMetaType::QString) {
        return v->toDouble();
    }
    return 0;
}

bool UserDefaults::contains(const QString& key) const {
    return object(key).has_value();
}

QStringList UserDefaults::keys() const {
    std::lock_guard lock(mutex_);
    return values_.keys();
}

void UserDefaults::setInteger(const QString& key, qint64 value) {
    store(key, QVariant(value));
}
void UserDefaults::setDouble(const QString& key, double value) {
    store(key, QVariant(value));
}
void UserDefaults::setBool(const QString& key, bool value) {
    store(key, QVariant(value));
}

void UserDefaults::setObject(const QString& key, const QVariant& value) {
    // Only an invalid QVariant removes the key; an empty string is a valid value and is stored.
    if (!value.isValid()) {
        store(key, std::nullopt);
    } else {
        store(key, value);
    }
}

void UserDefaults::remove(const QString& key) {
    store(key, std::nullopt);
}

QString UserDefaults::lastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

void UserDefaults::store(const QString& key, std::optional<QVariant> value) {
    {
        // The lock covers the change and the write together, so changes from two threads reach the
        // file in the order they were made, and the later file holds both.
        std::lock_guard lock(mutex_);
        if (value) {
            values_.insert(key, *value);
        } else {
            values_.remove(key);
        }
        // A new file renamed over the path: a link there is replaced, its
        // target left alone.
        QString error;
        QDir().mkpath(QFileInfo(path_).absolutePath());
        // If the write fails, the new value still stays in memory and the getters return it. Since
        // each write carries the whole map, the next one that succeeds saves it too.
        if (!RegularFile::replace(
                path_, PropertyList::serialize(QVariant(values_), PropertyList::Format::Xml), &error)) {
            lastError_ = error;
            qCCritical(MosaroLogger::general(), "Failed to write user defaults to %s: %s",
                       qUtf8Printable(path_), qUtf8Printable(error));
        } else {
            lastError_.clear();
        }
    }
    // Told outside the lock: an observer reads the new value.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    const QString name = QLatin1String(userDefaultsDidChangeNotification);
    // The notification follows a failed write and an unchanged value as well; observers that care
    // about the disk have to ask lastError(). mutex_ is not recursive, so posting under it would
    // deadlock an observer that calls a getter on the same thread.
    if (center.observerCount(name) > 0) {
        center.post(name, path_, {{QStringLiteral("key"), key}});
    }
}

} // namespace mosaro

#pragma once

// The user defaults: typed values kept in an XML property list and written
// through to disk on every change, as a new file renamed over the path (a
// link there is replaced, never written through). The standard instance
// lives at $HOME/Library/Preferences/<bundle id>.plist.
//
// The getters follow the platform's rules: object() is whatever is stored;
// string() gives strings, and numbers in their text form; data() gives data
// only; boolean() reads numbers as non-zero and strings "YES"/"true"/numbers.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <optional>

namespace mosaro {

class UserDefaults {
public:
    // Loads the file at path. A file that is not a readable property list is
    // moved aside (path + ".broken-<date and time>", each under a name of its
    // own) so that the next write loses nothing.
    explicit UserDefaults(QString path);

    static UserDefaults& standard();
    // The standard defaults as a shared owner, for objects that keep them.
    static std::shared_ptr<UserDefaults> standardShared();
    // Tests point the standard defaults at a file of their own.
    static void setStandard(std::shared_ptr<UserDefaults> defaults);
    static QString standardPath();
    // Whether a stored value is a number; a yes or no is not, though the
    // getters read it as 1 or 0.
    static bool isNumber(const QVariant& value);

    const QString& path() const { return path_; }

    std::optional<QVariant> object(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;
    bool boolean(const QString& key) const;
    qint64 integer(const QString& key) const;
    double real(const QString& key) const;
    bool contains(const QString& key) const;
    QStringList keys() const;

    void setInteger(const QString& key, qint64 value);
    void setDouble(const QString& key, double value);
    void setBool(const QString& key, bool value);
    // An invalid (null) value removes the key.
    void setObject(const QString& key, const QVariant& value);
    void remove(const QString& key);

    // The last write error, empty after a successful write.
    QString lastError() const;

private:
    void store(const QString& key, std::optional<QVariant> value);

    QString path_;
    mutable std::mutex mutex_;
    QVariantMap values_;
    QString lastError_;
};

} // namespace mosaro

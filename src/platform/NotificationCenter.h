#pragma once

// Named notifications between subsystems: a plain string name, an optional
// object and a user-info map. Observers always run on the main thread: a post
// made there calls them at once, in the order they were added; a post from
// another thread is handed to the main queue.

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace mosaro {

struct Notification {
    QString name;
    QVariant object;
    QVariantMap userInfo;
};

class NotificationCenter : public QObject {
    Q_OBJECT
public:
    using Observer = std::function<void(const Notification&)>;
    using Token = std::uint64_t;

    static NotificationCenter& defaultCenter();

    // Adds an observer of one name. With a context object, the observer is
    // removed when that object is destroyed.
    Token addObserver(const QString& name, QObject* context, Observer observer);
    void removeObserver(Token token);
    void post(const QString& name, const QVariant& object = {}, const QVariantMap& userInfo = {});
    std::size_t observerCount(const QString& name) const;

private:
    void deliver(const Notification& notification);

    struct Entry {
        Token token;
        QString name;
        Observer observer;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    Token nextToken_ = 1;
};

} // namespace mosaro

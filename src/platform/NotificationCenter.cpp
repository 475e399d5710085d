/*
 * Keeps a list of observers under one mutex and calls those whose name matches a posted
 * notification. On the main thread a post delivers before it returns; from another thread a copy
 * of the notification travels to the main queue. Delivery first copies the matching observers,
 * then calls them with the mutex released, so an observer can add, remove or post without
 * deadlocking.
 */
#include "platform/NotificationCenter.h"

#include "platform/Dispatch.h"

#include <algorithm>

namespace mosaro {

NotificationCenter& NotificationCenter::defaultCenter() {
    static auto* center = new NotificationCenter; // lives until exit
    return *center;
}

NotificationCenter::Token NotificationCenter::addObserver(const QString& name, QObject* context,
                                                          Observer observer) {
    Token token;
    {
        std::lock_guard lock(mutex_);
        token = nextToken_++;
        entries_.push_back({token, name, std::move(observer)});
    }
    if (context) {
        // The direct connection removes the entry while the context is being destroyed, on
        // whichever thread destroys it. A queued removal would leave the observer in the list
        // after its context is gone.
        connect(
            context, &QObject::destroyed, this, [this, token] { removeObserver(token); },
            Qt::DirectConnection);
    }
    return token;
}

void NotificationCenter::removeObserver(Token token) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [token](const Entry& e) { return e.token == token; });
}

void NotificationCenter::post(const QString& name, const QVariant& object, const QVariantMap& userInfo) {
    Notification notification{name, object, userInfo};
    if (Dispatch::isMainThread()) {
        deliver(notification);
    } else {
        MainQueue::async([this, notification] { deliver(notification); });
    }
}

std::size_t NotificationCenter::observerCount(const QString& name) const {
    std::lock_guard lock(mutex_);
    return std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == name; });
}

void NotificationCenter::deliver(const Notification& notification) {
    std::vector<std::pair<Token, Observer>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& e : entries_) {
            if (e.name == notification.name) {
                targets.emplace_back(e.token, e.observer);
            }
        }
    }
    // The copied list fixes who can be called in this round: an observer added by an earlier one
    // first hears the next post.
    for (auto& [token, observer] : targets) {
        // An observer removed by an earlier one in this round is skipped.
        bool stillThere;
        {
            std::lock_guard lock(mutex_);
            stillThere = std::any_of(entries_.begin(), entries_.end(),
                                     [t = token](const Entry& e) { return e.token == t; });
        }
        if (stillThere) {
            observer(notification);
        }
    }
}

} // namespace mosaro

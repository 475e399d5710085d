#pragma once

// The page's observers of the default notification centre: layout and
// settings changes, refreshed icons, keyboard moves and Return, cleared
// highlighting and selection, and edit-mode changes. Keyboard notifications
// act only on an enabled page.

#include "platform/NotificationCenter.h"

#include <vector>

namespace mosaro {

class PageViewCoordinatorInterface;

class PageViewNotificationHandler {
public:
    explicit PageViewNotificationHandler(PageViewCoordinatorInterface& coordinator)
        : coordinator_(coordinator) {}
    ~PageViewNotificationHandler();
    PageViewNotificationHandler(const PageViewNotificationHandler&) = delete;
    PageViewNotificationHandler& operator=(const PageViewNotificationHandler&) = delete;

    // (Re)registers the eleven observers.
    void startObserving();
    void removeObservers();
    std::size_t observerCount() const { return observers_.size(); }

private:
    void observe(const char* name, NotificationCenter::Observer observer);

    PageViewCoordinatorInterface& coordinator_;
    std::vector<NotificationCenter::Token> observers_;
};

} // namespace mosaro

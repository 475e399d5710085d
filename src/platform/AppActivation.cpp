/*
 * Tracks which application is in front and can bring another one forward, over Qt's own X11
 * connection. Qt's application state drives the signals about this process, while a native event
 * filter on the root window drives the one about other applications. Without an X11 connection
 * there is no filter: isActive then relies on Qt alone and activate returns false. One shared
 * instance is made on first use and can be replaced under a mutex. The policy, menu-bar and
 * own-activation calls change nothing on the desktop.
 */
#include "platform/AppActivation.h"

#include "platform/InputFocus.h"
#include "settings/MosaroLogger.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace mosaro {
namespace {

// Held while shared() constructs the instance, so the constructor must not call shared() or
// setShared() itself.
std::mutex sharedMutex;
std::shared_ptr<AppActivation>& sharedSlot() {
    static std::shared_ptr<AppActivation> slot;
    return slot;
}

const char* policyName(ActivationPolicy policy) {
    switch (policy) {
    case ActivationPolicy::regular:
        return "regular";
    case ActivationPolicy::accessory:
        return "accessory";
    case ActivationPolicy::prohibited:
        return "prohibited";
    }
    return "?";
}

// Null when there is no GUI application or Qt runs on a platform other than X11. The connection
// belongs to Qt and must not be closed here.
xcb_connection_t* qtConnection() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Waits for the server's reply. The 0 asks the server to create a name it does not know yet, so a
// failed request is what leads to XCB_ATOM_NONE.
xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    if (!reply) {
        return XCB_ATOM_NONE;
    }
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

// The 32-bit values of a window property (at most 4096 of them).
std::vector<uint32_t> cardinals(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    std::vector<uint32_t> values;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr);
    // A property that is not set comes back with format 0, so it gives an empty list just like a
    // failed request.
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        // The length is in bytes: 12 bytes make 3 values. They are copied because the data lives
        // inside the reply, which is freed next.
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

} // namespace

// Watches the root window's _NET_ACTIVE_WINDOW, which the window manager
// updates whenever another client gets the focus.
struct AppActivation::X11Watch : QAbstractNativeEventFilter {
    // The owner holds this watch in x11_, so the pointer stays valid for as long as the watch
    // exists.
    AppActivation* owner = nullptr;
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    xcb_atom_t activeWindow = XCB_ATOM_NONE;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit marks an event sent by another client, so it is masked off before comparing:
        // 0x9C becomes 0x1C, which is XCB_PROPERTY_NOTIFY (28).
        if ((event->response_type & ~0x80) != XCB_PROPERTY_NOTIFY) {
            return false;
        }
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (notify->window == root && notify->atom == activeWindow) {
            // The event only says that the property changed, so the workspace is asked who is in
            // front. This process is left out, since its own activation is announced through Qt's
            // state change.
            if (auto front = Workspace::shared()->frontmostApplication();
                front && front->processId != QCoreApplication::applicationPid()) {
                emit owner->didActivateApplication(*front);
            }
        }
        return false; // Qt wants it too
    }
};

AppActivation::AppActivation(bool watchSystem) {
    if (!watchSystem) {
        return;
    }
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // Every state other than active, hidden and suspended included, counts as resigning. With
        // this object as the context, the connection ends when it is destroyed.
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) {
                emit didBecomeActive();
            } else {
                emit didResignActive();
            }
        });
    }
    if (xcb_connection_t* c = qtConnection()) {
        // The iterator stands at the first screen, and only that screen's root is watched.
        const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
        if (screens.data) {
            x11_ = std::make_unique<X11Watch>();
            x11_->owner = this;
            x11_->connection = c;
            x11_->root = screens.data->root;
            x11_->activeWindow = internAtom(c, "_NET_ACTIVE_WINDOW");
            // Add property changes to whatever Qt already selected on the root.
            uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
            if (xcb_get_window_attributes_reply_t* attributes =
                    xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, x11_->root), nullptr)) {
                // Setting the event mask replaces this client's whole mask for the window. Without
                // the bits already selected, Qt would stop getting its own root events.
                mask |= attributes->your_event_mask;
                std::free(attributes);
            }
            xcb_change_window_attributes(c, x11_->root, XCB_CW_EVENT_MASK, &mask);
            xcb_flush(c);
            QCoreApplication::instance()->installNativeEventFilter(x11_.get());
        }
    }
}

AppActivation::~AppActivation() {
    // The shared instance sits in a static slot and can outlive the application object, in which
    // case there is nothing left to remove the filter from.
    if (x11_ && QCoreApplication::instance()) {
        QCoreApplication::instance()->removeNativeEventFilter(x11_.get());
    }
}

std::shared_ptr<AppActivation> AppActivation::shared() {
    std::lock_guard lock(sharedMutex);
    auto& slot = sharedSlot();
    if (!slot) {
        slot = std::make_shared<AppActivation>();
    }
    return slot;
}

void AppActivation::setShared(std::shared_ptr<AppActivation> activation) {
    std::lock_guard lock(sharedMutex);
    sharedSlot() = std::move(activation);
}

// The server's answer first: while the focus passes from one window of ours
// to another (the grid to an alert), Qt can call the application inactive.
bool AppActivation::isActive() const {
    if (x11_) {
        std::vector<std::uint32_t> own;
        for (QWindow* window : QGuiApplication::allWindows()) {
            // winId() would create a native window for a QWindow that has none yet, so those are
            // skipped.
            if (window->handle()) {
                own.push_back(std::uint32_t(window->winId()));
            }
        }
        switch (InputFocus::holder(x11_->connection, own)) {
        case InputFocus::Holder::own:
            return true;
        case InputFocus::Holder::other:
            return false;
        // With no holder to go by, Qt's application state below decides.
        case InputFocus::Holder::none:
            break;
        }
    }
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void AppActivation::activateIgnoringOtherApps() {
    qCDebug(MosaroLogger::ui(), "Activating the application");
}

void AppActivation::setActivationPolicy(ActivationPolicy policy) {
    policy_ = policy;
    qCDebug(MosaroLogger::ui(), "Activation policy: %s (no Dock here)", policyName(policy));
}

void AppActivation::setMenuBarInsetAndAlpha(double inset, double alpha, double third) {
    lastMenuBarCall_ = MenuBarCall{inset, alpha, third};
    qCDebug(MosaroLogger::ui(), "Menu-bar call %.3f, %.3f, %.3f (no global menu bar here)", inset, alpha,
            third);
}

// Works in two stages: a request to the window manager if it publishes a client list, otherwise
// direct stacking and focus calls. True means that the request was sent, not that the window has
// already come forward.
bool AppActivation::activate(const RunningApplication& application) {
    xcb_connection_t* c = x11_ ? x11_->connection : nullptr;
    if (!c || application.processId <= 0) {
        return false;
    }
    const xcb_atom_t pidAtom = internAtom(c, "_NET_WM_PID");
    const auto belongs = [&](xcb_window_t window) {
        const auto pid = cardinals(c, window, pidAtom);
        // A window that does not state its process id never matches.
        return !pid.empty() && qint64(pid.front()) == application.processId;
    };
    // With a window manager: ask it, as a pager would.
    const std::vector<uint32_t> clients = cardinals(c, x11_->root, internAtom(c, "_NET_CLIENT_LIST"));
    for (const uint32_t window : clients) {
        if (!belongs(window)) {
            continue;
        }
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = x11_->activeWindow;
        message.data.data32[0] = 2; // source: pager (acting for the user)
        message.data.data32[1] = XCB_CURRENT_TIME;
        // Sent to the root with the substructure masks, because that is where a window manager
        // listens for such requests; the target window itself does not act on it.
        xcb_send_event(c, 0, x11_->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(c);
        return true;
    }
    // A filled list means that a window manager is running and knows no window of this
    // application, so the direct way below is not tried.
    if (!clients.empty()) {
        return false;
    }
    // Without one: raise and focus its first mapped top-level window.
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, x11_->root), nullptr);
    bool done = false;
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        // The server lists children from bottom to top, so walking backwards finds the topmost
        // matching window first.
        for (int i = xcb_query_tree_children_length(tree) - 1; i >= 0 && !done; --i) {
            xcb_get_window_attributes_reply_t* attributes =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
            // A window can vanish between the two requests, which leaves attributes null. Unmapped
            // windows must be passed over because the server refuses to focus them.
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            if (viewable && belongs(children[i])) {
                const uint32_t above = XCB_STACK_MODE_ABOVE;
                xcb_configure_window(c, children[i], XCB_CONFIG_WINDOW_STACK_MODE, &above);
                xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, children[i], XCB_CURRENT_TIME);
                done = true;
            }
        }
        std::free(tree);
    }
    xcb_flush(c);
    return done;
}

} // namespace mosaro

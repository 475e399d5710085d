/*
 * Grabs key combinations on the X11 root window and turns the resulting events into calls of the
 * base class's deliverPress. Registration translates a key code and modifiers into X keycodes and
 * a modifier mask, grabs them, and records the result in grabs_; handleEvent matches incoming key
 * events against those records. Events arrive through Qt's native event filter or, with a caller's
 * own connection, straight from the caller. A null connection_ marks the object as unusable, and
 * the methods that talk to the server check it.
 */
#include "platform/XcbGlobalHotKey.h"

#include "platform/KeyCodes.h"
#include "settings/MosaroLogger.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <cstdlib>

namespace mosaro {
namespace {

constexpr quint16 lockMask = XCB_MOD_MASK_LOCK;
// Shift, Control, Alt (Mod1) and Super (Mod4): the modifiers a combination
// is made of. Everything else (locks, mouse buttons, AltGr) is ignored.
constexpr quint16 comboMask = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

// Null when there is no QGuiApplication yet or it does not run on X11, so the application object
// must exist before the default constructor is used.
xcb_connection_t* qtConnection() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace

XcbGlobalHotKey::XcbGlobalHotKey() : connection_(qtConnection()) {
    setUp();
    // Checked after setUp, which clears connection_ when it cannot be used; the filter then stays
    // out of Qt's event path.
    if (connection_ && QCoreApplication::instance()) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        filtering_ = true;
    }
}

// No filter is installed here. The connection remains the caller's and has to outlive this object,
// since the destructor still sends requests over it.
XcbGlobalHotKey::XcbGlobalHotKey(xcb_connection_t* connection) : connection_(connection) {
    setUp();
}

XcbGlobalHotKey::~XcbGlobalHotKey() {
    // The filter goes first so that no event reaches a half-destroyed object. The ungrab requests
    // are only queued by xcb, hence the flush after them.
    if (filtering_ && QCoreApplication::instance()) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
    for (const Grab& grab : grabs_) {
        ungrab(grab.keycodes, grab.modifiers);
    }
    if (connection_) {
        xcb_flush(connection_);
    }
    if (symbols_) {
        xcb_key_symbols_free(symbols_);
    }
}

void XcbGlobalHotKey::setUp() {
    if (!connection_ || xcb_connection_has_error(connection_)) {
        connection_ = nullptr;
        return;
    }
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    if (!screens.data) {
        connection_ = nullptr;
        return;
    }
    // Grabs are made on the first screen's root window only.
    root_ = screens.data->root;
    symbols_ = xcb_key_symbols_alloc(connection_);
    numLock_ = numLockMask();
}

// The modifier bit that Num Lock sits on (Mod2 on nearly every setup).
quint16 XcbGlobalHotKey::numLockMask() {
    quint16 mask = 0;
    xcb_keycode_t* numLockCodes = xcb_key_symbols_get_keycode(symbols_, XK_Num_Lock);
    xcb_get_modifier_mapping_reply_t* mapping =
        xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr);
    if (numLockCodes && mapping) {
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping);
        const int perModifier = mapping->keycodes_per_modifier;
        // The mapping is a table of eight rows, one for each modifier bit, with perModifier
        // keycodes in each. With four per row and Num Lock's keycode at index 16, the row is 16 /
        // 4 = 4 and the mask 1 << 4 = 16, which is Mod2.
        for (int modifier = 0; modifier < 8 && !mask; ++modifier) {
            for (int i = 0; i < perModifier; ++i) {
                const xcb_keycode_t code = codes[modifier * perModifier + i];
                for (const xcb_keycode_t* n = numLockCodes; code != XCB_NO_SYMBOL && *n != XCB_NO_SYMBOL;
                     ++n) {
                    if (*n == code) {
                        mask = quint16(1u << modifier);
                    }
                }
            }
        }
    }
    std::free(mapping);
    std::free(numLockCodes);
    // Falls back to Mod2 when the keyboard has no Num Lock key or it is bound to no modifier.
    return mask ? mask : quint16(XCB_MOD_MASK_2);
}

void XcbGlobalHotKey::ungrab(const std::vector<std::uint8_t>& keycodes, quint16 modifiers) {
    if (!connection_) {
        return;
    }
    // Has to list the same four lock states as registerHotKey, or some of its grabs would stay on
    // the server.
    for (const quint16 locks : {quint16(0), lockMask, numLock_, quint16(lockMask | numLock_)}) {
        for (const std::uint8_t code : keycodes) {
            xcb_ungrab_key(connection_, code, root_, modifiers | locks);
        }
    }
}

int XcbGlobalHotKey::registerHotKey(quint32 keyCode, quint32 modifiers, HotKeyID hotKeyId, HotKeyRef* ref) {
    if (!connection_) {
        return unavailableErr;
    }
    const auto keysym = KeyCodes::keysymForKeyCode(keyCode);
    if (!keysym) {
        return paramErr;
    }
    std::vector<std::uint8_t> keycodes;
    // One keysym can sit on several physical keys, and each of them is grabbed. The list ends with
    // XCB_NO_SYMBOL and is ours to free.
    if (xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, *keysym)) {
        for (const xcb_keycode_t* c = codes; *c != XCB_NO_SYMBOL; ++c) {
            if (std::find(keycodes.begin(), keycodes.end(), *c) == keycodes.end()) {
                keycodes.push_back(*c);
            }
        }
        std::free(codes);
    }
    if (keycodes.empty()) {
        return paramErr; // the keyboard has no such key
    }
    const quint16 mods = KeyCodes::x11Modifiers(modifiers);
    int status = noErr;
    // The server matches modifiers exactly, so a key with one keycode needs four grabs: no lock,
    // Caps Lock, Num Lock and both.
    for (const quint16 locks : {quint16(0), lockMask, numLock_, quint16(lockMask | numLock_)}) {
        for (const std::uint8_t code : keycodes) {
            // The checked form lets xcb_request_check wait for the server's verdict on each grab.
            // The asynchronous modes keep keyboard and pointer events flowing while the grab is
            // active.
            xcb_void_cookie_t cookie = xcb_grab_key_checked(connection_, 1, root_, mods | locks, code,
                                                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
                // XCB_ACCESS means that another client already holds this combination.
                status = error->error_code == XCB_ACCESS ? eventHotKeyExistsErr : eventHotKeyInvalidErr;
                std::free(error);
            }
        }
    }
    // One refused grab fails the whole registration, and the ones that did succeed are released,
    // so a hot key does not work under some lock states only.
    if (status != noErr) {
        ungrab(keycodes, mods);
        xcb_flush(connection_);
        return status;
    }
    xcb_flush(connection_);
    Grab grab;
    // References count up from 1, which leaves 0, the default in Grab, for no registration.
    grab.ref = nextRef_++;
    grab.id = hotKeyId;
    grab.keycodes = std::move(keycodes);
    grab.modifiers = mods;
    grabs_.push_back(grab);
    if (ref) {
        *ref = grab.ref;
    }
    return noErr;
}

int XcbGlobalHotKey::unregisterHotKey(HotKeyRef ref) {
    const auto it = std::find_if(grabs_.begin(), grabs_.end(), [&](const Grab& g) { return g.ref == ref; });
    if (it == grabs_.end()) {
        return eventHotKeyInvalidErr;
    }
    // Copied because erasing invalidates the iterator, while the keycodes are still needed for the
    // comparison and the ungrab.
    const Grab grab = *it;
    grabs_.erase(it);
    // Another registration of the same combination keeps the grab.
    const bool shared = std::any_of(grabs_.begin(), grabs_.end(), [&](const Grab& g) {
        return g.modifiers == grab.modifiers && g.keycodes == grab.keycodes;
    });
    if (!shared) {
        ungrab(grab.keycodes, grab.modifiers);
        xcb_flush(connection_);
    }
    return noErr;
}

bool XcbGlobalHotKey::handleEvent(const void* message) {
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks events sent by another client with SendEvent; the type is in the
    // rest.
    const std::uint8_t type = event->response_type & ~0x80;
    if (type == XCB_MAPPING_NOTIFY) {
        // The keyboard layout changed, so the cached symbol table is renewed for later
        // registrations. False lets Qt handle the event as well.
        xcb_refresh_keyboard_mapping(
            symbols_, reinterpret_cast<xcb_mapping_notify_event_t*>(const_cast<xcb_generic_event_t*>(event)));
        return false;
    }
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) {
        return false;
    }
    // Press and release events share one layout, so this cast serves both.
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
    // Drops the lock bits that the grabs were multiplied over. Control with Num Lock on Mod2
    // arrives as 4 + 16 = 20 and becomes 4, the value stored in the grab.
    const quint16 mods = key->state & comboMask;
    for (const Grab& grab : grabs_) {
        if (grab.modifiers != mods ||
            std::find(grab.keycodes.begin(), grab.keycodes.end(), key->detail) == grab.keycodes.end()) {
            continue;
        }
        // A release is swallowed without a call, so the handler hears of presses only. The first
        // matching grab takes the event.
        if (type == XCB_KEY_PRESS) {
            deliverPress(grab.id);
        }
        return true;
    }
    return false;
}

bool XcbGlobalHotKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) {
    Q_UNUSED(result);
    // Qt names the message type, and only under this name does message point to an xcb event.
    // Returning true keeps Qt from processing the event further.
    if (eventType != "xcb_generic_event_t" || grabs_.empty()) {
        return false;
    }
    return handleEvent(message);
}

} // namespace mosaro

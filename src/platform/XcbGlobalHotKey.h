#pragma once

// The global hot key on X11: the key is grabbed on the root window (also
// with Caps Lock and Num Lock held, which the server would otherwise count
// as different combinations), and the grabbed presses are picked out of the
// event stream by a native event filter.

#include "platform/GlobalHotKey.h"

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <vector>

struct xcb_connection_t;
struct _XCBKeySymbols;

namespace mosaro {

class XcbGlobalHotKey : public GlobalHotKey, private QAbstractNativeEventFilter {
public:
    // Over Qt's own X11 connection, filtering Qt's events. Without one (the
    // offscreen platform, Wayland) every registration fails.
    XcbGlobalHotKey();
    // Over the caller's connection; the caller feeds events to handleEvent.
    explicit XcbGlobalHotKey(xcb_connection_t* connection);
    ~XcbGlobalHotKey() override;

    int registerHotKey(quint32 keyCode, quint32 modifiers, HotKeyID hotKeyId, HotKeyRef* ref) override;
    int unregisterHotKey(HotKeyRef ref) override;

    // Takes one xcb_generic_event_t; true when it was a press or release of
    // a registered combination (a press is delivered to the handler).
    bool handleEvent(const void* event);

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    void setUp();
    quint16 numLockMask();
    void ungrab(const std::vector<std::uint8_t>& keycodes, quint16 modifiers);

    struct Grab {
        HotKeyRef ref = 0;
        HotKeyID id;
        std::vector<std::uint8_t> keycodes;
        quint16 modifiers = 0;
    };

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    _XCBKeySymbols* symbols_ = nullptr;
    bool filtering_ = false;
    quint16 numLock_ = 0;
    std::vector<Grab> grabs_;
    HotKeyRef nextRef_ = 1;
};

} // namespace mosaro

#pragma once

// The event tap: a source of trackpad gesture events for the pinch helper.
// Installed, it calls its handler on the main thread for every event; the
// handler answers whether the event is to be swallowed. Our backends only
// listen, so the answer never keeps an event from the desktop.

#include "platform/gesture/GestureEvent.h"

#include <functional>

namespace mosaro {

class GestureTap {
public:
    using Handler = std::function<bool(const GestureEvent&)>;
    using LostHandler = std::function<void()>;

    virtual ~GestureTap() = default;

    // Whether an install could succeed now (a touchpad is there and readable).
    virtual bool isAvailable() = 0;
    // Starts delivering events. activeFilter asks for a tap that may swallow
    // events (four fingers); false when no source can be opened. lost is
    // called once when the source dies on its own (the device went away).
    virtual bool install(bool activeFilter, Handler handler, LostHandler lost) = 0;
    // Stops delivering; nothing when not installed.
    virtual void remove() = 0;
};

} // namespace mosaro

#pragma once

// What the gesture tap hands to the pinch recogniser: one event per touch
// frame of the trackpad, in the shape of the system's gesture events (type 29
// with a set of touches) and of the Dock's swipe events (type 30, HID type 23,
// with a motion).

#include <cstdint>
#include <optional>
#include <vector>

namespace mosaro {

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

struct TouchPoint {
    double x = 0;
    double y = 0;
};

struct Touch {
    // Tells touches apart across frames; none when the source could not give
    // one (such a touch is left out of positions and classification).
    std::optional<std::uint64_t> identity;
    // Normalised position on the trackpad, both axes 0...1.
    TouchPoint position;
    TouchPhase phase = TouchPhase::Moved;
    // A resting thumb or palm.
    bool resting = false;

    // Began, moved or stationary.
    bool isTouching() const {
        return phase == TouchPhase::Began || phase == TouchPhase::Moved || phase == TouchPhase::Stationary;
    }
};

struct GestureEvent {
    static constexpr int gestureType = 29;
    static constexpr int dockSwipeEventType = 30;

    int type = gestureType;
    // Field 110: the HID event type of a type-30 event (23 marks a Dock swipe).
    std::int64_t hidType = 0;
    // Field 123: the motion of a Dock swipe (1 horizontal, 2 vertical, 3 pinch).
    std::int64_t swipeMotion = 0;
    // The touch set; none when the event does not convert to one.
    std::optional<std::vector<Touch>> touches;
    // When the source saw the event, in seconds of its own clock.
    double timestamp = 0;
};

} // namespace mosaro

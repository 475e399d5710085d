#pragma once

// The gesture tap over a touchpad's multitouch slotStates (libevdev). The first
// device named event* in the input folder that has multitouch slotStates with
// positions, is not a touchscreen, and is a pointer or reports finger tools
// is opened read-only and never grabbed: we only listen, the desktop keeps
// its pointer. Each report of the device becomes one event with the touches
// of that moment. Positions are normalised to 0...1 on each axis (y grows
// downwards); a palm counts as a resting touch; the kernel's tracking id is
// a touch's identity. Pads that report more fingers than they have slotStates
// show only the fingers in their slotStates.

#include "platform/gesture/GestureTap.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mosaro {

// Turns the slot states at each report into touches with phases.
class TouchSlotFrames {
public:
    struct Slot {
        int trackingId = -1; // -1: no finger in the slot
        int x = 0;
        int y = 0;
        bool palm = false;
    };

    void setRange(int minX, int maxX, int minY, int maxY);
    // The touches of this report: a finger new in its slot began, one that
    // changed position moved, else stationary; one that left its slot (or was
    // replaced by another) ended, at its last position. None when no finger
    // is or was on the pad.
    std::optional<std::vector<Touch>> frame(const std::vector<Slot>& slotStates);
    void reset() { previous_.clear(); }

private:
    Touch touchFor(const Slot& slot, TouchPhase phase) const;

    int minX_ = 0;
    int maxX_ = 1;
    int minY_ = 0;
    int maxY_ = 1;
    std::vector<Slot> previous_;
};

class EvdevGestureTap : public GestureTap {
public:
    explicit EvdevGestureTap(std::string inputFolder = "/dev/input");
    ~EvdevGestureTap() override;

    bool isAvailable() override;
    bool install(bool activeFilter, Handler handler, LostHandler lost) override;
    void remove() override;

    // The device path in use, empty when not installed.
    std::string devicePath() const;

private:
    struct Device;
    void readEvents();

    std::string inputFolder_;
    std::shared_ptr<Device> device_;
};

} // namespace mosaro

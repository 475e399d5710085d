/*
 * Reads a touchpad's multitouch state through libevdev and hands it on as gesture events.
 * Installing picks a device, opens it and attaches a socket notifier; whenever the descriptor
 * becomes readable, readEvents drains it, and at the end of each report the slot states go through
 * TouchSlotFrames, which compares them with the previous report to give each touch a phase. The
 * open device with its handlers lives in a shared Device, so that a handler can remove or
 * reinstall the tap in the middle of reading.
 */
#include "platform/gesture/EvdevGestureTap.h"

#include <QSocketNotifier>

#include <libevdev/libevdev.h>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace mosaro {

// Keeps each maximum above its minimum, so touchFor divides by at least 1 even when a device
// declares an empty range.
void TouchSlotFrames::setRange(int minX, int maxX, int minY, int maxY) {
    minX_ = minX;
    maxX_ = maxX > minX ? maxX : minX + 1;
    minY_ = minY;
    maxY_ = maxY > minY ? maxY : minY + 1;
}

// Maps a position to its share of the axis range: x = 1500 in a range of 1000 to 2000 gives 500 /
// 1000 = 0.5. Values outside the declared range are clamped to the edge. Callers pass only slots
// with a finger, so the tracking id is not negative when it is cast.
Touch TouchSlotFrames::touchFor(const Slot& slot, TouchPhase phase) const {
    Touch touch;
    touch.identity = static_cast<std::uint64_t>(slot.trackingId);
    touch.position.x = std::clamp(static_cast<double>(slot.x - minX_) / (maxX_ - minX_), 0.0, 1.0);
    touch.position.y = std::clamp(static_cast<double>(slot.y - minY_) / (maxY_ - minY_), 0.0, 1.0);
    touch.phase = phase;
    touch.resting = slot.palm;
    return touch;
}

std::optional<std::vector<Touch>> TouchSlotFrames::frame(const std::vector<Slot>& slotStates) {
    // Added slots start with tracking id -1, so a finger in one of them counts as new.
    if (previous_.size() < slotStates.size()) {
        previous_.resize(slotStates.size());
    }
    std::vector<Touch> touches;
    for (std::size_t i = 0; i < slotStates.size(); ++i) {
        const Slot& before = previous_[i];
        const Slot& now = slotStates[i];
        const bool wasDown = before.trackingId >= 0;
        const bool isDown = now.trackingId >= 0;
        const bool sameFinger = wasDown && isDown && before.trackingId == now.trackingId;
        // A slot can change fingers between two reports without being seen empty. If it held id 7
        // and now holds 8, this reports 7 as ended at its old position, and the block below
        // reports 8 as begun, both in one frame.
        if (wasDown && !sameFinger) {
            touches.push_back(touchFor(before, TouchPhase::Ended));
        }
        if (isDown) {
            TouchPhase phase = TouchPhase::Began;
            if (sameFinger) {
                phase = before.x == now.x && before.y == now.y ? TouchPhase::Stationary : TouchPhase::Moved;
            }
            touches.push_back(touchFor(now, phase));
        }
    }
    // A slot that vanished from the list altogether lifted too.
    for (std::size_t i = slotStates.size(); i < previous_.size(); ++i) {
        if (previous_[i].trackingId >= 0) {
            touches.push_back(touchFor(previous_[i], TouchPhase::Ended));
        }
    }
    // Stored even when there is nothing to report, because the next call takes its phases from it.
    previous_ = slotStates;
    if (touches.empty()) {
        return std::nullopt;
    }
    return touches;
}

namespace {

// Asks for slots, both positions and tracking ids because slotStates reads them all. Direct
// devices are ruled out next, and the last test keeps devices that act as a pointer or report a
// finger tool.
bool isTouchpad(libevdev* dev) {
    if (!libevdev_has_event_code(dev, EV_ABS, ABS_MT_SLOT) ||
        !libevdev_has_event_code(dev, EV_ABS, ABS_MT_POSITION_X) ||
        !libevdev_has_event_code(dev, EV_ABS, ABS_MT_POSITION_Y) ||
        !libevdev_has_event_code(dev, EV_ABS, ABS_MT_TRACKING_ID)) {
        return false;
    }
    if (libevdev_has_property(dev, INPUT_PROP_DIRECT)) {
        return false; // a touchscreen
    }
    return libevdev_has_property(dev, INPUT_PROP_POINTER) ||
           libevdev_has_event_code(dev, EV_KEY, BTN_TOOL_FINGER);
}

// A plain holder without a destructor: whoever receives it has to free dev and then close fd.
struct Candidate {
    int fd = -1;
    libevdev* dev = nullptr;
    std::string path;
};

// The first touchpad that opens read-only, or none.
Candidate findTouchpad(const std::string& folder) {
    std::vector<std::pair<int, std::string>> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            // Accepts "event" followed by one to seven digits. The limit of 12 characters keeps
            // the number within an int, so std::stoi does not throw.
            if (name.rfind("event", 0) != 0 || name.size() == 5 ||
                name.find_first_not_of("0123456789", 5) != std::string::npos || name.size() > 12) {
                continue;
            }
            // Paired with the number so that sorting puts event2 before event10, which plain name
            // order would not.
            names.emplace_back(std::stoi(name.substr(5)), name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    for (const auto& [number, name] : names) {
        const std::string path = folder + "/" + name;
        // Non-blocking, because readEvents reads until nothing is left and would otherwise hang
        // there. A device we may not open is passed over.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        libevdev* dev = nullptr;
        if (libevdev_new_from_fd(fd, &dev) == 0 && isTouchpad(dev)) {
            // Both the descriptor and the libevdev object now belong to the caller; the other
            // candidates are released below.
            return {fd, dev, path};
        }
        if (dev) {
            libevdev_free(dev);
        }
        ::close(fd);
    }
    return {};
}

} // namespace

// Owns all that belongs to one installation. The tap holds one reference and a running readEvents
// another, so the descriptor is closed only when both are gone.
struct EvdevGestureTap::Device {
    int fd = -1;
    libevdev* dev = nullptr;
    std::string path;
    QSocketNotifier* notifier = nullptr;
    Handler handler;
    LostHandler lost;
    TouchSlotFrames frames;

    ~Device() {
        // The notifier is switched off before its descriptor closes. It is deleted later, not at
        // once, because this may run from inside its own activated signal.
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
        if (dev) {
            libevdev_free(dev);
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }

    // Takes the values libevdev has tracked from the events read so far; it does not read from the
    // device itself.
    std::vector<TouchSlotFrames::Slot> slotStates() const {
        std::vector<TouchSlotFrames::Slot> result;
        const int count = libevdev_get_num_slots(dev);
        for (int i = 0; i < count; ++i) {
            TouchSlotFrames::Slot slot;
            slot.trackingId = libevdev_get_slot_value(dev, static_cast<unsigned>(i), ABS_MT_TRACKING_ID);
            slot.x = libevdev_get_slot_value(dev, static_cast<unsigned>(i), ABS_MT_POSITION_X);
            slot.y = libevdev_get_slot_value(dev, static_cast<unsigned>(i), ABS_MT_POSITION_Y);
            slot.palm =
                libevdev_get_slot_value(dev, static_cast<unsigned>(i), ABS_MT_TOOL_TYPE) == MT_TOOL_PALM;
            result.push_back(slot);
        }
        return result;
    }
};

EvdevGestureTap::EvdevGestureTap(std::string inputFolder) : inputFolder_(std::move(inputFolder)) {}

EvdevGestureTap::~EvdevGestureTap() {
    remove();
}

// Does a full search and closes the device again, so a true result reserves nothing and install
// searches anew.
bool EvdevGestureTap::isAvailable() {
    Candidate found = findTouchpad(inputFolder_);
    if (!found.dev) {
        return false;
    }
    libevdev_free(found.dev);
    ::close(found.fd);
    return true;
}

bool EvdevGestureTap::install(bool /*activeFilter*/, Handler handler, LostHandler lost) {
    // Listen only, whatever was asked: a grab would take the pointer away.
    remove();
    Candidate found = findTouchpad(inputFolder_);
    if (!found.dev) {
        return false;
    }
    auto device = std::make_shared<Device>();
    device->fd = found.fd;
    device->dev = found.dev;
    device->path = found.path;
    device->handler = std::move(handler);
    device->lost = std::move(lost);
    // Without axis information the range falls back to 0 to 1.
    const input_absinfo* xInfo = libevdev_get_abs_info(found.dev, ABS_MT_POSITION_X);
    const input_absinfo* yInfo = libevdev_get_abs_info(found.dev, ABS_MT_POSITION_Y);
    device->frames.setRange(xInfo ? xInfo->minimum : 0, xInfo ? xInfo->maximum : 1,
                            yInfo ? yInfo->minimum : 0, yInfo ? yInfo->maximum : 1);
    device->notifier = new QSocketNotifier(found.fd, QSocketNotifier::Read);
    device_ = device;
    // The notifier is also the context object, so the connection ends when it is deleted.
    QObject::connect(device->notifier, &QSocketNotifier::activated, device->notifier,
                     [this] { readEvents(); });
    return true;
}

// Called from a handler, this drops only the tap's own reference; readEvents notices the change
// and returns.
void EvdevGestureTap::remove() {
    device_.reset();
}

std::string EvdevGestureTap::devicePath() const {
    return device_ ? device_->path : std::string();
}

void EvdevGestureTap::readEvents() {
    // Hold the device: a handler may remove the tap while we read.
    const std::shared_ptr<Device> device = device_;
    if (!device) {
        return;
    }
    const auto deliver = [&](double timestamp) {
        // No event is sent when no finger is or was on the pad, as for a report that carries only
        // a button.
        auto touches = device->frames.frame(device->slotStates());
        if (!touches) {
            return;
        }
        GestureEvent event;
        event.type = GestureEvent::gestureType;
        event.touches = std::move(touches);
        event.timestamp = timestamp;
        device->handler(event);
    };
    for (;;) {
        // Checked on each round because the handler may have removed the tap or installed another
        // device, and this one must then not be read further.
        if (device_ != device) {
            return;
        }
        input_event ev{};
        int rc = libevdev_next_event(device->dev, LIBEVDEV_READ_FLAG_NORMAL, &ev);
        if (rc == LIBEVDEV_READ_STATUS_SYNC) {
            // Events were dropped: bring the slots up to date, then report them.
            do {
                rc = libevdev_next_event(device->dev, LIBEVDEV_READ_FLAG_SYNC, &ev);
            } while (rc == LIBEVDEV_READ_STATUS_SYNC);
            deliver(static_cast<double>(ev.input_event_sec) + ev.input_event_usec / 1e6);
            // Here -EAGAIN only says that the resynchronisation is complete. Normal reading goes
            // on, since newer events may already be waiting.
            if (rc == -EAGAIN) {
                continue;
            }
        }
        if (rc == -EAGAIN) {
            return;
        }
        // The notifier is disabled before lost is called, as a failed descriptor can stay readable
        // and would fire again and again.
        if (rc < 0) {
            // The device went away.
            device->notifier->setEnabled(false);
            if (device->lost) {
                device->lost();
            }
            return;
        }
        // Slot values change one event at a time, so they form a consistent picture only at
        // SYN_REPORT. The time is in seconds: 12 s and 500000 µs give 12.5.
        if (ev.type == EV_SYN && ev.code == SYN_REPORT) {
            deliver(static_cast<double>(ev.input_event_sec) + ev.input_event_usec / 1e6);
        }
    }
}

} // namespace mosaro

#pragma once

// A gesture tap that plays touch frames from a text file, for tests and for
// trying the helper without a touchpad. The helper uses it when
// MOSARO_PINCH_REPLAY names a file.
//
// One entry per line; blank lines and lines starting with '#' are skipped:
//
//   frame <t> [<touch> ...]   a gesture event with this touch set (may be empty)
//   untouched <t>             a gesture event that carries no touch set
//   swipe <t> <motion>        a Dock swipe event (type 30, HID type 23), motion
//                             1 horizontal, 2 vertical, 3 pinch
//   wait                      deliver nothing more until resume() (the helper
//                             resumes once the waiting gesture got its anchor)
//
// <t> is in seconds from the start of the replay. A touch is
// <id>:<phase>:<x>,<y>[:rest] with id a decimal number or '-' (no identity),
// phase one of began, moved, stationary, ended, cancelled, x and y the
// normalised position, and "rest" marking a resting touch. Example:
//
//   frame 0.00 1:began:0.3,0.3 2:began:0.7,0.3 3:began:0.3,0.7 4:began:0.7,0.7
//
// With Pace::frameClock the entries up to the next wait are delivered
// together, as soon as the loop runs, and the helper's clock reads each
// entry's time (setTime gets it before the delivery). With Pace::realTime
// they come at their times on the real clock (counted again from each
// resume). A line that does not read is logged and skipped.

#include "platform/gesture/GestureTap.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QObject;

namespace mosaro {

class ReplayGestureTap : public GestureTap {
public:
    enum class Pace { frameClock, realTime };

    struct Entry {
        enum class Kind { event, wait };
        Kind kind = Kind::event;
        double time = 0;
        GestureEvent event;
    };

    ReplayGestureTap(std::string path, Pace pace, std::function<void(double)> setTime = {});
    ~ReplayGestureTap() override;

    bool isAvailable() override;
    bool install(bool activeFilter, Handler handler, LostHandler lost) override;
    void remove() override;

    // Goes on after a wait line; nothing when not waiting.
    void resume();
    bool isWaiting() const { return waiting_; }

    // One line of the file; none for blank and comment lines and, with error
    // set, for lines that do not read.
    static std::optional<Entry> parseLine(std::string_view line, std::string& error);

private:
    void scheduleNext();
    void deliverBatch();
    void deliverOne(const Entry& entry);

    std::string path_;
    Pace pace_;
    std::function<void(double)> setTime_;
    Handler handler_;
    std::vector<Entry> entries_;
    std::size_t next_ = 0;
    bool installed_ = false;
    bool waiting_ = false;
    unsigned generation_ = 0;
    double realBase_ = 0;
    double timeBase_ = 0;
    QObject* context_ = nullptr;
};

} // namespace mosaro

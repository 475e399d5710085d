/*
 * Turns a text file of gesture entries into calls of an event handler. Installing parses the whole
 * file up front. Deliveries then go through the event loop, one entry per timer on the real clock
 * or a whole run up to the next wait on the frame clock, and a wait parks the replay until it is
 * resumed. A handler may remove or reinstall the tap in the middle of a delivery, so a queued call
 * carries the generation it was made under and does nothing once that number has moved on.
 */
#include "platform/gesture/ReplayGestureTap.h"

#include <QLoggingCategory>
#include <QObject>
#include <QTimer>

#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>

namespace mosaro {

namespace {

const QLoggingCategory& replayLog() {
    static const QLoggingCategory logger("com.quorvane.mosaro.pinchhelper.replay", QtInfoMsg);
    return logger;
}

double realNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::vector<std::string_view> splitWords(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t start = line.find_first_not_of(" \t", at);
        if (start == std::string_view::npos) {
            break;
        }
        // For the last word end is npos; substr cuts the oversized count down to the rest of the
        // line.
        const std::size_t end = line.find_first_of(" \t", start);
        words.push_back(line.substr(start, end - start));
        at = end == std::string_view::npos ? line.size() : end;
    }
    return words;
}

std::optional<double> readNumber(std::string_view text) {
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be used up, so "0.5x" is refused. The finite check is needed because
    // from_chars also reads "inf" and "nan".
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<TouchPhase> readPhase(std::string_view text) {
    if (text == "began") {
        return TouchPhase::Began;
    }
    if (text == "moved") {
        return TouchPhase::Moved;
    }
    if (text == "stationary") {
        return TouchPhase::Stationary;
    }
    if (text == "ended") {
        return TouchPhase::Ended;
    }
    if (text == "cancelled") {
        return TouchPhase::Cancelled;
    }
    return std::nullopt;
}

// <id>:<phase>:<x>,<y>[:rest]
std::optional<Touch> readTouch(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    for (;;) {
        const std::size_t colon = text.find(':', at);
        // Empty fields are kept, so "1::0.5,0.5" still splits in three and then fails on its empty
        // phase.
        fields.push_back(text.substr(at, colon - at));
        if (colon == std::string_view::npos) {
            break;
        }
        at = colon + 1;
    }
    if (fields.size() != 3 && !(fields.size() == 4 && fields[3] == "rest")) {
        return std::nullopt;
    }
    Touch touch;
    if (fields[0] != "-") {
        std::uint64_t id = 0;
        const auto result = std::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), id);
        // from_chars takes no sign for an unsigned type, so an identity such as "-3" is refused; a
        // lone "-" was handled above.
        if (fields[0].empty() || result.ec != std::errc() ||
            result.ptr != fields[0].data() + fields[0].size()) {
            return std::nullopt;
        }
        touch.identity = id;
    }
    const auto phase = readPhase(fields[1]);
    const std::size_t comma = fields[2].find(',');
    if (!phase || comma == std::string_view::npos) {
        return std::nullopt;
    }
    const auto x = readNumber(fields[2].substr(0, comma));
    // The split is at the first comma; a second one lands in y, which then does not read as a
    // number.
    const auto y = readNumber(fields[2].substr(comma + 1));
    if (!x || !y) {
        return std::nullopt;
    }
    touch.phase = *phase;
    touch.position = {*x, *y};
    touch.resting = fields.size() == 4;
    return touch;
}

} // namespace

ReplayGestureTap::ReplayGestureTap(std::string path, Pace pace, std::function<void(double)> setTime)
    : path_(std::move(path)), pace_(pace), setTime_(std::move(setTime)) {}

ReplayGestureTap::~ReplayGestureTap() {
    remove();
}

std::optional<ReplayGestureTap::Entry> ReplayGestureTap::parseLine(std::string_view line,
                                                                   std::string& error) {
    error.clear();
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    const auto words = splitWords(line);
    // splitWords() yields no empty words, so front() has a character to look at.
    if (words.empty() || words[0].front() == '#') {
        return std::nullopt;
    }
    Entry entry;
    const std::string_view kind = words[0];
    if (kind == "wait") {
        if (words.size() != 1) {
            error = "wait takes nothing after it";
            return std::nullopt;
        }
        entry.kind = Entry::Kind::wait;
        return entry;
    }
    if (kind != "frame" && kind != "untouched" && kind != "swipe") {
        error = "unknown entry";
        return std::nullopt;
    }
    const auto time = words.size() > 1 ? readNumber(words[1]) : std::nullopt;
    if (!time) {
        error = "missing or bad time";
        return std::nullopt;
    }
    entry.time = *time;
    entry.event.timestamp = *time;
    // The touch set stays nullopt here, unlike "frame 0.5", which carries an empty set. Receivers
    // can tell the two apart.
    if (kind == "untouched") {
        if (words.size() != 2) {
            error = "untouched takes only a time";
            return std::nullopt;
        }
        entry.event.type = GestureEvent::gestureType;
        return entry;
    }
    if (kind == "swipe") {
        std::int64_t motion = 0;
        if (words.size() != 3) {
            error = "swipe takes a time and a motion";
            return std::nullopt;
        }
        const auto result = std::from_chars(words[2].data(), words[2].data() + words[2].size(), motion);
        if (result.ec != std::errc() || result.ptr != words[2].data() + words[2].size()) {
            error = "bad swipe motion";
            return std::nullopt;
        }
        entry.event.type = GestureEvent::dockSwipeEventType;
        entry.event.hidType = 23;
        entry.event.swipeMotion = motion;
        return entry;
    }
    std::vector<Touch> touches;
    for (std::size_t i = 2; i < words.size(); ++i) {
        const auto touch = readTouch(words[i]);
        if (!touch) {
            error = "bad touch \"" + std::string(words[i]) + "\"";
            return std::nullopt;
        }
        touches.push_back(*touch);
    }
    entry.event.type = GestureEvent::gestureType;
    entry.event.touches = std::move(touches);
    return entry;
}

bool ReplayGestureTap::isAvailable() {
    std::ifstream file(path_);
    return file.good();
}

bool ReplayGestureTap::install(bool /*activeFilter*/, Handler handler, LostHandler /*lost*/) {
    // Runs before the file is opened, so an install that fails leaves the tap stopped, not running
    // on its old entries.
    remove();
    std::ifstream file(path_);
    if (!file.good()) {
        return false;
    }
    entries_.clear();
    std::string line;
    int number = 0;
    while (std::getline(file, line)) {
        ++number;
        std::string error;
        auto entry = parseLine(line, error);
        if (entry) {
            entries_.push_back(std::move(*entry));
        } else if (!error.empty()) {
            qCWarning(replayLog(), "[Pinch] replay line %d skipped: %s", number, error.c_str());
        }
    }
    handler_ = std::move(handler);
    next_ = 0;
    installed_ = true;
    waiting_ = false;
    ++generation_;
    context_ = new QObject;
    realBase_ = realNow();
    timeBase_ = 0;
    scheduleNext();
    return true;
}

void ReplayGestureTap::remove() {
    installed_ = false;
    waiting_ = false;
    ++generation_;
    if (context_) {
        // May run inside a delivery that the context carries.
        context_->deleteLater();
        context_ = nullptr;
    }
}

void ReplayGestureTap::resume() {
    if (!installed_ || !waiting_) {
        return;
    }
    waiting_ = false;
    realBase_ = realNow();
    // The clock restarts at the next entry: if that is at 2.5, it is due at once, and one at 2.6
    // follows 0.1 seconds later, however long the wait lasted.
    timeBase_ = next_ < entries_.size() ? entries_[next_].time : 0;
    scheduleNext();
}

void ReplayGestureTap::scheduleNext() {
    if (!installed_ || waiting_ || next_ >= entries_.size()) {
        return;
    }
    const unsigned generation = generation_;
    // A wait has no time of its own (it stays 0), so it is queued at once in either pace. Queuing
    // also keeps the handler from running inside install() or resume().
    if (pace_ == Pace::frameClock || entries_[next_].kind == Entry::Kind::wait) {
        QMetaObject::invokeMethod(
            context_,
            [this, generation] {
                if (generation == generation_) {
                    deliverBatch();
                }
            },
            Qt::QueuedConnection);
        return;
    }
    // Due times count from the base and not from the previous delivery, so timer delays do not add
    // up; an entry already late gets a delay of 0.
    const double due = realBase_ + (entries_[next_].time - timeBase_);
    const double delay = std::max(0.0, due - realNow());
    QTimer::singleShot(static_cast<int>(std::lround(delay * 1000)), context_, [this, generation] {
        if (generation == generation_) {
            deliverBatch();
        }
    });
}

void ReplayGestureTap::deliverBatch() {
    const unsigned generation = generation_;
    while (installed_ && generation == generation_ && next_ < entries_.size()) {
        // A copy, because a handler that reinstalls the tap clears entries_ while this entry is
        // still in use. The index moves on first, so whatever the handler starts finds the next
        // entry.
        const Entry entry = entries_[next_++];
        if (entry.kind == Entry::Kind::wait) {
            waiting_ = true;
            return;
        }
        deliverOne(entry);
        if (pace_ == Pace::realTime) {
            // After a reinstall the new generation has queued its own delivery; scheduling here
            // too would queue a second one.
            if (generation == generation_) {
                scheduleNext();
            }
            return;
        }
    }
}

void ReplayGestureTap::deliverOne(const Entry& entry) {
    if (setTime_) {
        setTime_(entry.time);
    }
    // Held by copy, since the handler may call install(), which replaces handler_ while the old
    // one is still running.
    const Handler handler = handler_;
    if (handler) {
        handler(entry.event);
    }
}

} // namespace mosaro

#pragma once

// Mouse-moved events for the whole screen, as event monitors see them: a
// global monitor hears movements while another application is in front, a
// local one while this application is. Handlers get no position; they read
// the pointer from ScreenSource::mouseLocation, as the platform's class-level
// mouse location. The standard source polls that position on the dispatch
// clock while any monitor is installed and reports each change. Tests
// install their own source and move the pointer themselves.

#include <QObject>

#include <functional>
#include <map>
#include <memory>

namespace mosaro {

class PointerMotionSource : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void()>;
    using Token = quint64;

    static constexpr double pollInterval = 1.0 / 30.0;

    // poll false: no polling; movements come only from deliverMouseMoved.
    explicit PointerMotionSource(bool poll = true);
    ~PointerMotionSource() override;

    static std::shared_ptr<PointerMotionSource> shared();
    // nullptr puts the standard one back.
    static void setShared(std::shared_ptr<PointerMotionSource> source);

    // Tokens are never 0.
    Token addGlobalMonitor(Handler handler);
    Token addLocalMonitor(Handler handler);
    // Unknown tokens are ignored.
    void removeMonitor(Token token);
    std::size_t monitorCount() const { return monitors_.size(); }

    // One mouse-moved event: to the local monitors when local, else to the
    // global ones.
    void deliverMouseMoved(bool local);

private:
    struct Monitor {
        bool local = false;
        Handler handler;
    };

    Token add(bool local, Handler handler);
    void schedulePoll();
    void poll();

    bool polling_;
    std::map<Token, Monitor> monitors_;
    Token nextToken_ = 1;
    quint64 pollGeneration_ = 0;
    bool pollScheduled_ = false;
    bool hasLastPosition_ = false;
    double lastX_ = 0;
    double lastY_ = 0;
};

} // namespace mosaro

/*
 * Picks a screen, keeps the per-screen window frames in the user defaults, and moves a window when
 * the screen layout changes. Loading and window-mode placement try the screen under the pointer
 * first and the current screen second; saving does so only when the caller names no screen. Stored
 * frames pass through readFrames, so the later steps see only entries with four numbers. The
 * change signal leads to updateWindowFrame, which does not consult the saved frames. There refit_
 * ties each glide to its delayed end step, so that only the newest refit may finish.
 */
#include "shell/ScreenManager.h"

#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "settings/MosaroLogger.h"

#include <QEasingCurve>
#include <QPropertyAnimation>

#include <algorithm>

namespace mosaro {
namespace {

// A strict type test, because toMap gives an empty map for a value it cannot convert, which would
// look like a dictionary without entries.
bool isMap(const QVariant& value) {
    return value.metaType().id() == QMetaType::QVariantMap;
}

} // namespace

ScreenManager::ScreenManager(std::shared_ptr<ScreenSource> source, QObject* parent)
    : QObject(parent), source_(std::move(source)) {}

ScreenManager::~ScreenManager() = default;

ScreenManager& ScreenManager::shared() {
    static auto* instance = new ScreenManager; // lives until exit
    return *instance;
}

std::shared_ptr<ScreenSource> ScreenManager::source() const {
    return source_ ? source_ : ScreenSource::shared();
}

void ScreenManager::startObserving(QWidget* window) {
    targetWindow_ = window;
    // A second call must drop the earlier connection, or one screen change would run the handler
    // twice. The handler reads targetWindow_ when the signal comes, so setTargetWindow works
    // without registering again, and a destroyed window reads as null.
    if (screenObserver_) {
        disconnect(screenObserver_);
    }
    screenObserver_ = connect(source().get(), &ScreenSource::screenParametersChanged, this, [this] {
        qCInfo(MosaroLogger::ui(), "Screen configuration changed");
        if (targetWindow_ && targetWindow_->isVisible()) {
            updateWindowFrame(targetWindow_);
        }
    });
}

std::vector<ScreenInfo> ScreenManager::screens() const {
    return source()->screens();
}

// Screens side by side share an edge, and the half-open test gives a point on it to one of them:
// with widths of 1920 starting at x 0 and 1920, x = 1920 belongs to the second only.
bool ScreenManager::frameContains(const QRectF& frame, const QPointF& point) {
    return point.x() >= frame.x() && point.x() < frame.x() + frame.width() && point.y() >= frame.y() &&
           point.y() < frame.y() + frame.height();
}

std::optional<ScreenInfo> ScreenManager::screenUnderMouse() const {
    const auto src = source();
    const QPointF pointer = src->mouseLocation();
    for (const ScreenInfo& screen : src->screens()) {
        if (frameContains(screen.frame, pointer)) {
            return screen;
        }
    }
    return std::nullopt;
}

std::optional<ScreenInfo> ScreenManager::topmostScreen(const std::vector<ScreenInfo>& screens) {
    if (screens.empty()) {
        return std::nullopt;
    }
    std::vector<ScreenInfo> sorted = screens;
    // The highest top edge is the smallest y here.
    std::stable_sort(sorted.begin(), sorted.end(), [](const ScreenInfo& a, const ScreenInfo& b) {
        if (a.frame.top() != b.frame.top()) {
            return a.frame.top() < b.frame.top();
        }
        return a.frame.x() == 0 && b.frame.x() != 0;
    });
    return sorted.front();
}

std::optional<ScreenInfo> ScreenManager::currentScreen() const {
    const auto src = source();
    if (auto main = src->mainScreen()) {
        return main;
    }
    return topmostScreen(src->screens());
}

std::optional<ScreenInfo> ScreenManager::screenForFrame(const QRectF& frame) const {
    std::optional<ScreenInfo> best;
    double bestArea = 0;
    for (const ScreenInfo& screen : screens()) {
        const QRectF overlap = screen.frame.intersected(frame);
        const double area = overlap.width() * overlap.height();
        // A screen that misses the frame has area 0, so the result stays empty when none overlaps,
        // and the first screen wins a tie. A window 1000 by 800 with 300 of its width on one
        // screen and 700 on the next gives 240000 against 560000, so the second is taken.
        if (area > bestArea) {
            bestArea = area;
            best = screen;
        }
    }
    return best;
}

std::optional<quint32> ScreenManager::screenNumber(const ScreenInfo& screen) {
    return screen.displayNumber;
}

QString ScreenManager::legacyScreenKey(const ScreenInfo& screen) {
    if (const auto number = screenNumber(screen)) {
        return QStringLiteral("screen_%1").arg(*number);
    }
    return QStringLiteral("screen_%1_%2").arg(qint64(screen.frame.x())).arg(qint64(screen.frame.y()));
}

// Falls back to legacyScreenKey, which yields for example screen_3 for display number 3, or
// screen_-1920_0 for a screen without a number at x -1920, y 0. In that case both keys are equal,
// which code removing the legacy entry must allow for.
QString ScreenManager::screenKey(const ScreenInfo& screen) {
    if (screenNumber(screen) && screen.displayUUID && !screen.displayUUID->isEmpty()) {
        return QStringLiteral("display_") + *screen.displayUUID;
    }
    return legacyScreenKey(screen);
}

QString ScreenManager::rectText(const QRectF& frame) {
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height());
}

std::optional<QVariantMap> ScreenManager::readFrames(const std::optional<QVariant>& stored) {
    if (!stored || !isMap(*stored)) {
        return std::nullopt;
    }
    // One odd entry costs only itself: every entry holding a frame is kept.
    QVariantMap frames = stored->toMap();
    for (auto it = frames.begin(); it != frames.end();) {
        if (frameFromEntry(it.value())) {
            ++it;
        } else {
            qCDebug(MosaroLogger::ui(), "Ignoring unreadable window frame for screen %s",
                    qUtf8Printable(it.key()));
            it = frames.erase(it);
        }
    }
    return frames;
}

std::optional<QRectF> ScreenManager::frameFromEntry(const QVariant& entry) {
    if (!isMap(entry)) {
        return std::nullopt;
    }
    const QVariantMap map = entry.toMap();
    for (const char* key : {"x", "y", "width", "height"}) {
        if (!map.contains(QLatin1String(key)) || !UserDefaults::isNumber(map.value(QLatin1String(key)))) {
            return std::nullopt;
        }
    }
    return QRectF(map.value(QStringLiteral("x")).toDouble(), map.value(QStringLiteral("y")).toDouble(),
                  map.value(QStringLiteral("width")).toDouble(),
                  map.value(QStringLiteral("height")).toDouble());
}

QVariantMap ScreenManager::entryFromFrame(const QRectF& frame) {
    return {{QStringLiteral("x"), frame.x()},
            {QStringLiteral("y"), frame.y()},
            {QStringLiteral("width"), frame.width()},
            {QStringLiteral("height"), frame.height()}};
}

std::optional<QRectF> ScreenManager::loadWindowFrame() {
    auto screen = screenUnderMouse();
    if (!screen) {
        screen = currentScreen();
    }
    if (!screen) {
        return std::nullopt;
    }
    const QString key = screenKey(*screen);
    UserDefaults& defaults = UserDefaults::standard();
    auto frames = readFrames(defaults.object(QLatin1String(framesDefaultsKey)));
    if (!frames) {
        return std::nullopt;
    }
    const QString legacy = legacyScreenKey(*screen);
    // Moves an old entry only when the new key has none, so a newer frame is not overwritten; with
    // equal keys the condition cannot hold. The write stores the filtered map, so unreadable
    // entries leave the defaults here too.
    if (!frames->isEmpty() && !frames->contains(key) && frames->contains(legacy)) {
        frames->insert(key, frames->value(legacy));
        frames->remove(legacy);
        defaults.setObject(QLatin1String(framesDefaultsKey), *frames);
        qCInfo(MosaroLogger::ui(), "Migrated window frame from %s to %s", qUtf8Printable(legacy),
               qUtf8Printable(key));
    }
    if (!frames->contains(key)) {
        return std::nullopt;
    }
    const auto frame = frameFromEntry(frames->value(key));
    if (frame) {
        qCDebug(MosaroLogger::ui(), "Loaded window frame for screen %s: %s", qUtf8Printable(key),
                qUtf8Printable(rectText(*frame)));
    }
    return frame;
}

// With a visible frame of 1440 by 900 at 0, 0 and nothing saved, the result is 1340 by 800 at 50,
// 50. A saved 1600 by 500 at 0, 0 is too wide: the width becomes min(1390, 1600) = 1390, the
// height stays 500, and centring puts it at 25, 200. A saved frame that merely lies off the screen
// keeps its size, if within these limits, and is centred.
QRectF ScreenManager::fittedFrame(const QRectF& visible, const std::optional<QRectF>& saved) {
    if (!saved) {
        return visible.adjusted(50, 50, -50, -50);
    }
    const QRectF& s = *saved;
    if (s.left() >= visible.left() && s.top() >= visible.top() && s.right() <= visible.right() &&
        s.bottom() <= visible.bottom()) {
        return s;
    }
    const double width = std::min(visible.width() - 50, s.width());
    const double height = std::min(visible.height() - 50, s.height());
    return QRectF(visible.x() + (visible.width() - width) / 2, visible.y() + (visible.height() - height) / 2,
                  width, height);
}

QRectF ScreenManager::windowModeFrame() {
    auto screen = screenUnderMouse();
    if (!screen) {
        screen = currentScreen();
    }
    if (!screen) {
        return QRectF(0, 0, 1024, 768);
    }
    // loadWindowFrame finds the screen again by the same rule; change both together, or a frame
    // saved for one screen is fitted into another.
    return fittedFrame(screen->visibleFrame, loadWindowFrame());
}

void ScreenManager::saveWindowFrame(const std::optional<ScreenInfo>& given, const QRectF& frame) {
    std::optional<ScreenInfo> screen = given;
    if (!screen) {
        screen = screenUnderMouse();
    }
    if (!screen) {
        screen = currentScreen();
    }
    if (!screen) {
        return;
    }
    const QString key = screenKey(*screen);
    UserDefaults& defaults = UserDefaults::standard();
    QVariantMap frames =
        readFrames(defaults.object(QLatin1String(framesDefaultsKey))).value_or(QVariantMap());
    frames.insert(key, entryFromFrame(frame));
    // Without a usable UUID both keys are the same, and removing would delete the entry just
    // inserted.
    if (const QString legacy = legacyScreenKey(*screen); legacy != key) {
        frames.remove(legacy);
    }
    defaults.setObject(QLatin1String(framesDefaultsKey), frames);
    qCDebug(MosaroLogger::ui(), "Saved window frame for screen %s: %s", qUtf8Printable(key),
            qUtf8Printable(rectText(frame)));
}

void ScreenManager::updateWindowFrame(QWidget* window) {
    const auto screen = currentScreen();
    if (!screen || !window) {
        return;
    }
    const QRectF target = screen->visibleFrame.adjusted(25, 25, -25, -25);
    qCInfo(MosaroLogger::ui(), "Updating window frame to: %s", qUtf8Printable(rectText(target)));
    // Two animations on one geometry property would work against each other, so the earlier one is
    // stopped before the new one starts.
    if (refit_) {
        refit_->stop();
        refit_->deleteLater();
    }
    // With no start value set, the glide begins at the geometry the window has when the animation
    // starts.
    auto* animation = new QPropertyAnimation(window, "geometry", this);
    animation->setDuration(int(refitDuration * 1000));
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setEndValue(target.toRect());
    animation->start();
    refit_ = animation;
    // The end of the glide is the clock's, so it lands also where no
    // animation runs.
    QPointer<QWidget> guard(window);
    QPointer<QPropertyAnimation> mine(animation);
    QPointer<ScreenManager> self(this);
    MainQueue::asyncAfter(refitDuration, [self, guard, mine, target] {
        if (!self || !mine || self->refit_ != mine) {
            return; // a later refit took over
        }
        // Stopping first keeps a still running animation from overwriting the final geometry set
        // below.
        mine->stop();
        if (guard) {
            guard->setGeometry(target.toRect());
        }
    });
}

} // namespace mosaro

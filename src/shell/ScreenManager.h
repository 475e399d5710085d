#pragma once

// Which screen the grid window opens on, and where a window-mode window goes
// on it: the screen under the pointer, else the current one; one saved
// window-mode frame per screen in "WindowModeFramesPerScreen", kept under the
// screen's display key (older keys are moved over, unreadable entries
// dropped, all others kept); a saved frame that no longer fits is shrunk and
// centred. When the screens change while the window is shown, the window
// glides to the current screen's visible frame.
// Frames are in Qt's global coordinates (y downwards).

#include "platform/ScreenSource.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QVariantMap>
#include <QtWidgets/QWidget>

#include <memory>
#include <optional>

class QPropertyAnimation;

namespace mosaro {

class ScreenManager : public QObject {
    Q_OBJECT
public:
    static constexpr const char* framesDefaultsKey = "WindowModeFramesPerScreen";
    static constexpr double refitDuration = 0.3;

    // source: the screens to use; nothing takes ScreenSource::shared() at
    // every call.
    explicit ScreenManager(std::shared_ptr<ScreenSource> source = nullptr, QObject* parent = nullptr);
    ~ScreenManager() override;

    static ScreenManager& shared();

    // Makes window the refit target and (re)registers for screen changes.
    void startObserving(QWidget* window);
    QWidget* targetWindow() const { return targetWindow_; }
    void setTargetWindow(QWidget* window) { targetWindow_ = window; }

    std::vector<ScreenInfo> screens() const;
    std::optional<ScreenInfo> screenUnderMouse() const;
    std::optional<ScreenInfo> currentScreen() const;
    // The screen holding the largest part of a frame (a window's screen).
    std::optional<ScreenInfo> screenForFrame(const QRectF& frame) const;

    static QString screenKey(const ScreenInfo& screen);
    static QString legacyScreenKey(const ScreenInfo& screen);
    static std::optional<quint32> screenNumber(const ScreenInfo& screen);

    QRectF windowModeFrame();
    std::optional<QRectF> loadWindowFrame();
    void saveWindowFrame(const std::optional<ScreenInfo>& screen, const QRectF& frame);
    // The refit after a screen change: 25 points inside the current screen's
    // visible frame, animated.
    void updateWindowFrame(QWidget* window);

    // The pure pieces.
    // Minimum edges inside, maximum edges outside.
    static bool frameContains(const QRectF& frame, const QPointF& point);
    // Topmost first; at equal tops, origin x exactly 0 first; stable otherwise.
    static std::optional<ScreenInfo> topmostScreen(const std::vector<ScreenInfo>& screens);
    // The window-mode frame in a visible frame for a saved frame (or none).
    static QRectF fittedFrame(const QRectF& visible, const std::optional<QRectF>& saved);
    // The saved frames that can be read (entries holding the four numbers);
    // nothing when the stored value is not a dictionary.
    static std::optional<QVariantMap> readFrames(const std::optional<QVariant>& stored);
    static std::optional<QRectF> frameFromEntry(const QVariant& entry);
    static QVariantMap entryFromFrame(const QRectF& frame);
    // "{{x, y}, {w, h}}"
    static QString rectText(const QRectF& frame);

private:
    std::shared_ptr<ScreenSource> source() const;
    void connectSource();

    std::shared_ptr<ScreenSource> source_;
    QPointer<QWidget> targetWindow_;
    QMetaObject::Connection screenObserver_;
    QPointer<QPropertyAnimation> refit_;
};

} // namespace mosaro

/*
 * Builds plain ScreenInfo values from Qt's screens and relays Qt's various screen signals as the
 * single screenParametersChanged. Nothing is cached: screens() and mainScreen() go through infoOf
 * at each call, so a receiver of the signal asks again to see the new state. The instance that
 * callers share sits in a slot guarded by a mutex; it is made at the first request and can be
 * replaced by setShared.
 */
#include "platform/ScreenSource.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QUuid>
#include <QWindow>

#include <mutex>

namespace mosaro {
namespace {

std::mutex sharedMutex;
// Callers hold sharedMutex for as long as they use the returned reference.
std::shared_ptr<ScreenSource>& sharedSlot() {
    static std::shared_ptr<ScreenSource> slot;
    return slot;
}

ScreenInfo infoOf(const QScreen* screen) {
    ScreenInfo info;
    info.name = screen->name();
    info.frame = QRectF(screen->geometry());
    info.visibleFrame = QRectF(screen->availableGeometry());
    info.displayNumber = ScreenSource::displayNumberFor(screen->name());
    info.displayUUID = ScreenSource::displayUUIDFor(screen->name(), screen->manufacturer(), screen->model(),
                                                    screen->serialNumber());
    return info;
}

} // namespace

ScreenSource::ScreenSource() {
    // The cast gives null both without an application object and with a non-GUI one. The source
    // then watches nothing, and screens() returns an empty list.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) {
        return;
    }
    const auto watch = [this](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, &ScreenSource::screenParametersChanged);
        connect(screen, &QScreen::availableGeometryChanged, this, &ScreenSource::screenParametersChanged);
    };
    for (QScreen* screen : QGuiApplication::screens()) {
        watch(screen);
    }
    // The lambda copies watch, because the local is gone when the signal fires. The new screen is
    // watched before the change is announced.
    connect(app, &QGuiApplication::screenAdded, this, [this, watch](QScreen* screen) {
        watch(screen);
        emit screenParametersChanged();
    });
    connect(app, &QGuiApplication::screenRemoved, this, &ScreenSource::screenParametersChanged);
    connect(app, &QGuiApplication::primaryScreenChanged, this, &ScreenSource::screenParametersChanged);
}

ScreenSource::~ScreenSource() = default;

std::shared_ptr<ScreenSource> ScreenSource::shared() {
    std::lock_guard lock(sharedMutex);
    auto& slot = sharedSlot();
    if (!slot) {
        slot = std::make_shared<ScreenSource>();
    }
    return slot;
}

void ScreenSource::setShared(std::shared_ptr<ScreenSource> source) {
    std::lock_guard lock(sharedMutex);
    // After a null source the slot is empty, so the next shared() makes a standard one. Holders of
    // the former source keep it alive through their own pointers.
    sharedSlot() = std::move(source);
}

std::vector<ScreenInfo> ScreenSource::screens() const {
    std::vector<ScreenInfo> list;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return list;
    }
    for (const QScreen* screen : QGuiApplication::screens()) {
        list.push_back(infoOf(screen));
    }
    return list;
}

std::optional<ScreenInfo> ScreenSource::mainScreen() const {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return std::nullopt;
    }
    const QWindow* focus = QGuiApplication::focusWindow();
    // There is no fallback to the primary screen: without a focus window the caller gets nothing.
    if (!focus || !focus->screen()) {
        return std::nullopt;
    }
    return infoOf(focus->screen());
}

QPointF ScreenSource::mouseLocation() const {
    return QPointF(QCursor::pos());
}

quint32 ScreenSource::displayNumberFor(const QString& name) {
    // FNV-1a over the connector name; never 0.
    quint32 hash = 2166136261u;
    // The cast to quint8 matters where char is signed: a byte of 0x80 or more would otherwise be
    // sign-extended and change the upper 24 bits too. The product wraps modulo 2^32.
    for (const char byte : name.toUtf8()) {
        hash = (hash ^ quint8(byte)) * 16777619u;
    }
    return hash ? hash : 1;
}

QString ScreenSource::displayUUIDFor(const QString& name, const QString& manufacturer, const QString& model,
                                     const QString& serialNumber) {
    static const QUuid space(QStringLiteral("{7b1d3f52-5c4e-4a8e-9a43-2f0e6d1c8b90}"));
    // The separator keeps neighbouring facts apart, so "ab" and "c" differ from "a" and "bc".
    // Changing the order, the separator or the namespace UUID changes the resulting ids.
    const QString facts = QStringList{name, manufacturer, model, serialNumber}.join(QLatin1Char('\n'));
    return QUuid::createUuidV5(space, facts).toString(QUuid::WithoutBraces).toUpper();
}

} // namespace mosaro
